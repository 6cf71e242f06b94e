// Seeking through the graph reaches the source through the renderer's
// position pass-through; flushing releases and unblocks.
#include "graph_fixture.h"

namespace {

const REFERENCE_TIME kFrame = kTestFrame;

TEST_F(RendererGraph, GraphSeekWhileRunningIsPassedUpstreamAndPlayingGoesOnFromThere) {
    Build(Frames(40));
    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    ASSERT_TRUE(WaitForRendered(3, kLongWait));
    LONGLONG llPosition = 30 * kFrame;
    ASSERT_TRUE(SUCCEEDED(
        m_pSeeking->SetPositions(&llPosition, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning)));
    ASSERT_TRUE(WaitForEvent(EC_COMPLETE, kLongWait));

    bool bSeekSeen = false;
    for (const TestSeek& seek : m_pSource->Seeks())
        if ((seek.dwCurrentFlags & AM_SEEKING_PositioningBitsMask) == AM_SEEKING_AbsolutePositioning &&
            seek.llCurrent == 30 * kFrame)
            bSeekSeen = true;
    EXPECT_TRUE(bSeekSeen);
    EXPECT_GE(m_pSource->BeginFlushCount(), 1);

    // Frames before the seek, then 30 to 39 once each and in order.
    const auto rendered = Rendered();
    ASSERT_GE(rendered.size(), 13u);
    size_t first = 0;
    while (first < rendered.size() && rendered[first].nFrame != 30) ++first;
    ASSERT_LT(first, rendered.size());
    for (size_t i = 1; i < first; ++i) EXPECT_EQ(rendered[i - 1].nFrame + 1, rendered[i].nFrame);
    ASSERT_EQ(first + 10, rendered.size());
    for (size_t i = first; i < rendered.size(); ++i) EXPECT_EQ(static_cast<int>(30 + i - first), rendered[i].nFrame);
}

TEST_F(RendererGraph, SeekWhilePausedFlushesTheHeldSampleAndHoldsTheNewFirstOne) {
    Build(Frames(20));
    ASSERT_TRUE(SUCCEEDED(m_pControl->Pause()));
    OAFilterState state = State_Stopped;
    ASSERT_EQ(S_OK, GraphState(kLongWait, &state));
    LONGLONG llPosition = 12 * kFrame;
    ASSERT_TRUE(SUCCEEDED(
        m_pSeeking->SetPositions(&llPosition, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning)));
    ASSERT_EQ(S_OK, GraphState(kLongWait, &state));
    EXPECT_EQ(State_Paused, state);
    EXPECT_TRUE(m_pRenderer->HaveCurrentSample());
    // The flushed first sample came back without being rendered.
    const auto deliveries = m_pSource->Deliveries();
    ASSERT_GE(deliveries.size(), 1u);
    EXPECT_EQ(0, deliveries[0].nFrame);
    EXPECT_EQ(S_FALSE, deliveries[0].hrReceive);
    EXPECT_TRUE(Rendered().empty());

    // The renderer reports the position of the sample it holds.
    ComPtr<IMediaSeeking> pRendererSeeking;
    ASSERT_EQ(S_OK, m_pRenderer->NonDelegatingQueryInterface(
                        IID_IMediaSeeking, reinterpret_cast<void**>(pRendererSeeking.GetAddressOf())));
    LONGLONG llCurrent = 0;
    ASSERT_EQ(S_OK, pRendererSeeking->GetCurrentPosition(&llCurrent));
    EXPECT_EQ(12 * kFrame, llCurrent);

    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    ASSERT_TRUE(WaitForEvent(EC_COMPLETE, kLongWait));
    const auto rendered = Rendered();
    ASSERT_EQ(8u, rendered.size());
    for (size_t i = 0; i < rendered.size(); ++i) EXPECT_EQ(static_cast<int>(12 + i), rendered[i].nFrame);
}

TEST_F(RendererGraph, CurrentPositionIsTheHeldSampleUntilInactiveResetsIt) {
    Build(Frames(40));
    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    ASSERT_TRUE(WaitForRendered(5, kLongWait));
    ASSERT_TRUE(SUCCEEDED(m_pControl->Pause()));
    OAFilterState state = State_Stopped;
    ASSERT_EQ(S_OK, GraphState(kLongWait, &state));
    ASSERT_TRUE(m_pRenderer->HaveCurrentSample());
    ComPtr<IMediaSeeking> pSeeking;
    ASSERT_EQ(S_OK, m_pRenderer->NonDelegatingQueryInterface(IID_IMediaSeeking,
                                                             reinterpret_cast<void**>(pSeeking.GetAddressOf())));
    LONGLONG llCurrent = 0;
    ASSERT_EQ(S_OK, pSeeking->GetCurrentPosition(&llCurrent));
    // The held sample comes after every rendered one; the source itself says 0.
    EXPECT_GT(llCurrent, Rendered().back().rtStart);
    EXPECT_EQ(0, llCurrent % kFrame);
    EXPECT_EQ(S_OK, m_pRenderer->CBaseRenderer::Inactive());
    ASSERT_EQ(S_OK, pSeeking->GetCurrentPosition(&llCurrent));
    EXPECT_EQ(0, llCurrent);
}

TEST_F(RendererGraph, RendererSeekingAnswersFromUpstream) {
    Build(Frames(25));
    ComPtr<IMediaSeeking> pSeeking;
    ASSERT_EQ(S_OK, m_pRenderer->NonDelegatingQueryInterface(IID_IMediaSeeking,
                                                             reinterpret_cast<void**>(pSeeking.GetAddressOf())));
    LONGLONG llDuration = 0;
    ASSERT_EQ(S_OK, pSeeking->GetDuration(&llDuration));
    EXPECT_EQ(25 * kFrame, llDuration);
    GUID format = GUID_NULL;
    ASSERT_EQ(S_OK, pSeeking->GetTimeFormat(&format));
    EXPECT_TRUE(IsEqualGUID(TIME_FORMAT_MEDIA_TIME, format));
    EXPECT_EQ(S_FALSE, pSeeking->IsFormatSupported(&TIME_FORMAT_FRAME));
    DWORD dwCaps = 0;
    ASSERT_EQ(S_OK, pSeeking->GetCapabilities(&dwCaps));
    EXPECT_TRUE(dwCaps & AM_SEEKING_CanSeekAbsolute);
    LONGLONG llStop = 20 * kFrame;
    ASSERT_EQ(S_OK, pSeeking->SetPositions(nullptr, AM_SEEKING_NoPositioning, &llStop, AM_SEEKING_AbsolutePositioning));
    const auto seeks = m_pSource->Seeks();
    ASSERT_FALSE(seeks.empty());
    EXPECT_EQ(20 * kFrame, seeks.back().llStop);
    EXPECT_EQ(static_cast<DWORD>(AM_SEEKING_AbsolutePositioning), seeks.back().dwStopFlags);
    EXPECT_EQ(E_POINTER, pSeeking->GetDuration(nullptr));
}

TEST_F(RendererGraph, RendererPositionInSecondsMapsOntoUpstreamSeeking) {
    Build(Frames(25));
    ComPtr<IMediaPosition> pPosition;
    ASSERT_EQ(S_OK, m_pRenderer->NonDelegatingQueryInterface(IID_IMediaPosition,
                                                             reinterpret_cast<void**>(pPosition.GetAddressOf())));
    REFTIME duration = 0;
    ASSERT_EQ(S_OK, pPosition->get_Duration(&duration));
    EXPECT_DOUBLE_EQ(0.5, duration);
    ASSERT_EQ(S_OK, pPosition->put_CurrentPosition(0.25));
    const auto seeks = m_pSource->Seeks();
    ASSERT_FALSE(seeks.empty());
    EXPECT_EQ(2500000, seeks.back().llCurrent);
    EXPECT_EQ(static_cast<DWORD>(AM_SEEKING_AbsolutePositioning),
              seeks.back().dwCurrentFlags & AM_SEEKING_PositioningBitsMask);
    LONG bCanSeek = 0;
    ASSERT_EQ(S_OK, pPosition->CanSeekBackward(&bCanSeek));
    EXPECT_EQ(-1, bCanSeek);
    double dRate = 0;
    ASSERT_EQ(S_OK, pPosition->get_Rate(&dRate));
    EXPECT_DOUBLE_EQ(1.0, dRate);
}

TEST_F(RendererGraph, RendererPositionIsScriptableThroughItsTypeInformation) {
    Build(Frames(25));
    ComPtr<IMediaPosition> pDispatch;
    ASSERT_EQ(S_OK, m_pRenderer->NonDelegatingQueryInterface(IID_IMediaPosition,
                                                             reinterpret_cast<void**>(pDispatch.GetAddressOf())));
    UINT cTypeInfo = 0;
    ASSERT_EQ(S_OK, pDispatch->GetTypeInfoCount(&cTypeInfo));
    EXPECT_EQ(1u, cTypeInfo);
    WCHAR szName[] = L"Duration";
    LPOLESTR pszName = szName;
    DISPID dispid = DISPID_UNKNOWN;
    ASSERT_EQ(S_OK, pDispatch->GetIDsOfNames(IID_NULL, &pszName, 1, LOCALE_USER_DEFAULT, &dispid));
    DISPPARAMS noArgs = {};
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(S_OK, pDispatch->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &noArgs, &result,
                                      nullptr, nullptr));
    EXPECT_EQ(VT_R8, result.vt);
    EXPECT_DOUBLE_EQ(0.5, result.dblVal);
}

TEST_F(RendererGraph, PositionWithoutAConnectionAnswersNotConnected) {
    AddFilters(Frames(5));
    ComPtr<IMediaSeeking> pSeeking;
    ASSERT_EQ(S_OK, m_pRenderer->NonDelegatingQueryInterface(IID_IMediaSeeking,
                                                             reinterpret_cast<void**>(pSeeking.GetAddressOf())));
    LONGLONG llDuration = 0;
    EXPECT_EQ(VFW_E_NOT_CONNECTED, pSeeking->GetDuration(&llDuration));
    ComPtr<IMediaPosition> pPosition;
    ASSERT_EQ(S_OK, pSeeking->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(pPosition.GetAddressOf())));
    REFTIME duration = 0;
    EXPECT_EQ(VFW_E_NOT_CONNECTED, pPosition->get_Duration(&duration));
}

// Hundreds of samples through run, pause, seek and stop cycles.
TEST_F(RendererGraph, LongPlayWithPauseSeekAndStopCyclesKeepsEveryReferenceBalanced) {
    const REFERENCE_TIME kShort = 50000; // 5 ms
    Build(Frames(400, kShort));
    size_t nExpectedAtLeast = 0;
    for (int cycle = 0; cycle < 4; ++cycle) {
        ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
        nExpectedAtLeast += 20;
        ASSERT_TRUE(WaitForRendered(nExpectedAtLeast, kLongWait)) << "cycle " << cycle;
        ASSERT_TRUE(SUCCEEDED(m_pControl->Pause()));
        OAFilterState state = State_Stopped;
        ASSERT_EQ(S_OK, GraphState(kLongWait, &state));
        EXPECT_EQ(State_Paused, state);
        LONGLONG llPosition = (50 + 60 * cycle) * kShort;
        ASSERT_TRUE(SUCCEEDED(
            m_pSeeking->SetPositions(&llPosition, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning)));
        ASSERT_EQ(S_OK, GraphState(kLongWait, &state));
        ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
        nExpectedAtLeast += 20;
        ASSERT_TRUE(WaitForRendered(nExpectedAtLeast, kLongWait)) << "cycle " << cycle;
        ASSERT_TRUE(SUCCEEDED(m_pControl->Stop()));
        nExpectedAtLeast = Rendered().size();
    }
    // Play from the start to the end.
    LONGLONG llStart = 0;
    ASSERT_TRUE(SUCCEEDED(
        m_pSeeking->SetPositions(&llStart, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning)));
    m_pRenderer->ClearCalls();
    m_Events.clear();
    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    ASSERT_TRUE(WaitForEvent(EC_COMPLETE, kLongWait));
    const auto rendered = Rendered();
    ASSERT_EQ(400u, rendered.size());
    for (size_t i = 0; i < rendered.size(); ++i) ASSERT_EQ(static_cast<int>(i & 0xff), rendered[i].nFrame);
    // TearDown checks that every object is gone once the graph is released.
}

} // namespace
