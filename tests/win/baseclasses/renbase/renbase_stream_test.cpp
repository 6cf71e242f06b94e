// Streaming through the base renderer in a real graph: scheduling, states,
// end of stream, flushing, seeking, type changes and stream errors.
#include "graph_fixture.h"

#include <amvideo.h>

namespace {

const REFERENCE_TIME kFrame = kTestFrame;

TEST_F(RendererGraph, RunRendersEverySampleInOrderNotBeforeItsTimeThenCompletes) {
    Build(Frames(20));
    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    ASSERT_TRUE(WaitForEvent(EC_COMPLETE, kLongWait));

    const auto rendered = Rendered();
    ASSERT_EQ(20u, rendered.size());
    for (size_t i = 0; i < rendered.size(); ++i) {
        EXPECT_EQ(static_cast<int>(i), rendered[i].nFrame);
        EXPECT_EQ(static_cast<REFERENCE_TIME>(i) * kFrame, rendered[i].rtStart);
        EXPECT_GE(rendered[i].rtStreamTime, rendered[i].rtStart) << "sample " << i << " rendered early";
        EXPECT_EQ(State_Running, rendered[i].state);
        EXPECT_TRUE(rendered[i].bFilterLock);
        EXPECT_TRUE(rendered[i].bSampleLock);
        EXPECT_NE(GetCurrentThreadId(), rendered[i].dwThread);
    }
    for (const TestDelivery& delivery : m_pSource->Deliveries()) EXPECT_EQ(S_OK, delivery.hrReceive);
    EXPECT_EQ(1, m_pSource->EndOfStreamCount());
}

TEST_F(RendererGraph, CompleteComesNoEarlierThanTheEndOfTheLastSample) {
    Build(Frames(3, 1000000)); // 100 ms frames: the last one ends at 300 ms
    ComPtr<IMediaFilter> pGraphFilter;
    ASSERT_EQ(S_OK, m_pGraph.As(&pGraphFilter));
    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    ASSERT_TRUE(WaitForEvent(EC_COMPLETE, kLongWait));
    ComPtr<IReferenceClock> pClock;
    ASSERT_EQ(S_OK, pGraphFilter->GetSyncSource(&pClock));
    ASSERT_NE(nullptr, pClock.Get());
    REFERENCE_TIME rtStream = 0;
    ASSERT_EQ(S_OK, m_pRenderer->StreamTime(rtStream));
    EXPECT_GE(rtStream, 3 * 1000000);
}

TEST_F(RendererGraph, CompleteWaitingForTheLastSampleToEndIsHeldBackWhilePaused) {
    const REFERENCE_TIME kLength = 10000000; // one frame of 1 s: EC_COMPLETE is due at stream time 1 s
    Build(Frames(1, kLength));
    // End of stream is in before the pause, and the pause comes before the
    // frame has ended.
    int nEnds = 0;
    ASSERT_TRUE(RunThenPauseInTime(
        [&] {
            const int nBefore = nEnds;
            if (!WaitForRendered(1, kLongWait) || !m_pSource->WaitForStreamEnd(kLongWait)) return false;
            nEnds = m_pSource->EndOfStreamCount();
            return nEnds == nBefore + 1;
        },
        [&] {
            for (const SentEvent& sent : m_pRenderer->SentEvents(EC_COMPLETE))
                if (sent.state == State_Running) return true;
            return false;
        }));
    // Past the frame's end had the graph kept running.
    ASSERT_TRUE(m_pRenderer->WaitForStreamTime(kLength + kTestFrame, kLongWait));
    EXPECT_FALSE(WaitForEvent(EC_COMPLETE, 0));
    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    EXPECT_TRUE(WaitForEvent(EC_COMPLETE, kLongWait));
    REFERENCE_TIME rtStream = 0;
    ASSERT_EQ(S_OK, m_pRenderer->StreamTime(rtStream));
    EXPECT_GE(rtStream, kLength);
    // Whenever it came, it came once and from a running renderer.
    const auto sent = m_pRenderer->SentEvents(EC_COMPLETE);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(State_Running, sent[0].state);
}

TEST_F(RendererGraph, PauseHoldsTheFirstSampleAndRendersNothingUntilRun) {
    Build(Frames(5));
    ASSERT_TRUE(SUCCEEDED(m_pControl->Pause()));
    OAFilterState state = State_Stopped;
    ASSERT_EQ(S_OK, GraphState(kLongWait, &state));
    EXPECT_EQ(State_Paused, state);
    EXPECT_TRUE(m_pRenderer->HaveCurrentSample());
    EXPECT_TRUE(Rendered().empty());
    EXPECT_EQ(0u, m_pSource->Deliveries().size()); // the first Receive is still blocked

    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    ASSERT_TRUE(WaitForEvent(EC_COMPLETE, kLongWait));
    // Each call records the state it came in, so a sample rendered at any
    // time during the pause shows here; and the first one is not lost.
    const auto rendered = Rendered();
    ASSERT_EQ(5u, rendered.size());
    for (size_t i = 0; i < rendered.size(); ++i) {
        EXPECT_EQ(static_cast<int>(i), rendered[i].nFrame);
        EXPECT_EQ(State_Running, rendered[i].state) << "sample " << i;
    }
    for (const TestDelivery& delivery : m_pSource->Deliveries()) EXPECT_EQ(S_OK, delivery.hrReceive);
}

TEST_F(RendererGraph, PauseStaysIntermediateUntilASampleArrives) {
    TestSourceConfig config = Frames(0);
    config.bEndOfStream = false;
    Build(config);
    ASSERT_TRUE(SUCCEEDED(m_pControl->Pause()));
    FILTER_STATE state = State_Stopped;
    EXPECT_EQ(VFW_S_STATE_INTERMEDIATE, m_pRenderer->GetState(50, &state));
    EXPECT_EQ(State_Paused, state);
    EXPECT_EQ(E_POINTER, m_pRenderer->GetState(0, nullptr));
}

TEST_F(RendererGraph, EndOfStreamCompletesAPauseAndIsReportedOnlyWhenRunning) {
    Build(Frames(0));
    ASSERT_TRUE(SUCCEEDED(m_pControl->Pause()));
    FILTER_STATE state = State_Stopped;
    EXPECT_EQ(S_OK, m_pRenderer->GetState(kLongWait, &state));
    EXPECT_EQ(State_Paused, state);
    EXPECT_TRUE(m_pRenderer->IsEndOfStream());
    // The source's EndOfStream call has returned: whatever it led to is sent.
    ASSERT_NO_FATAL_FAILURE(ExpectCompleteOnlyOnceRunning());
}

TEST_F(RendererGraph, StopReleasesTheWaitingSampleAndUnblocksTheSource) {
    Build(Frames(5));
    ASSERT_TRUE(SUCCEEDED(m_pControl->Pause()));
    OAFilterState state = State_Stopped;
    ASSERT_EQ(S_OK, GraphState(kLongWait, &state));
    ASSERT_TRUE(m_pRenderer->HaveCurrentSample());
    ASSERT_TRUE(SUCCEEDED(m_pControl->Stop()));
    EXPECT_FALSE(m_pRenderer->HaveCurrentSample());
    EXPECT_TRUE(m_pSource->WaitForStreamEnd(kLongWait));
    EXPECT_TRUE(Rendered().empty());
    ASSERT_EQ(1u, m_pRenderer->Calls(Hook::Inactive).size());
    EXPECT_TRUE(m_pRenderer->Calls(Hook::Inactive)[0].bFilterLock);
}

TEST_F(RendererGraph, StopWhileASampleWaitsForItsTimeReleasesItAndUnblocksTheSource) {
    // Frames of 10 minutes: the second sample cannot come due while the test lasts.
    Build(Frames(3, 6000000000LL));
    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    ASSERT_TRUE(WaitForRendered(1, kLongWait));
    ASSERT_TRUE(WaitForHeldSample(kLongWait));
    ASSERT_TRUE(SUCCEEDED(m_pControl->Stop()));
    ASSERT_TRUE(m_pSource->WaitForStreamEnd(kLongWait));
    const auto deliveries = m_pSource->Deliveries();
    ASSERT_EQ(2u, deliveries.size());
    EXPECT_EQ(S_OK, deliveries[0].hrReceive);
    EXPECT_EQ(S_FALSE, deliveries[1].hrReceive);
    EXPECT_EQ(1u, Rendered().size());
    EXPECT_FALSE(m_pRenderer->HaveCurrentSample());
}

TEST_F(RendererGraph, PauseWhileASampleWaitsForItsTimeKeepsItForTheNextRun) {
    const REFERENCE_TIME kLength = 10000000; // 1 s frames: the second is due at stream time 1 s
    Build(Frames(2, kLength));
    // The pause comes while the second sample waits for its time.
    ASSERT_TRUE(RunThenPauseInTime([&] { return WaitForRendered(1, kLongWait); },
                                   [&] {
                                       const auto rendered = Rendered();
                                       return rendered.size() > 1 && rendered[1].state == State_Running;
                                   }));
    EXPECT_TRUE(m_pRenderer->HaveCurrentSample());
    // Past the sample's end had the graph kept running.
    ASSERT_TRUE(m_pRenderer->WaitForStreamTime(2 * kLength, kLongWait));
    EXPECT_EQ(1u, Rendered().size());
    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    ASSERT_TRUE(WaitForEvent(EC_COMPLETE, kLongWait));
    const auto rendered = Rendered();
    ASSERT_EQ(2u, rendered.size());
    EXPECT_EQ(1, rendered[1].nFrame);
    EXPECT_EQ(State_Running, rendered[1].state);
    EXPECT_GE(rendered[1].rtStreamTime, rendered[1].rtStart);
}

TEST_F(RendererGraph, InactiveReleasesTheWaitingSample) {
    Build(Frames(5));
    ASSERT_TRUE(SUCCEEDED(m_pControl->Pause()));
    OAFilterState state = State_Stopped;
    ASSERT_EQ(S_OK, GraphState(kLongWait, &state));
    ASSERT_TRUE(m_pRenderer->HaveCurrentSample());
    EXPECT_EQ(S_OK, m_pRenderer->CBaseRenderer::Inactive());
    EXPECT_FALSE(m_pRenderer->HaveCurrentSample());
    // The blocked delivery returns without the sample having been rendered.
    ASSERT_TRUE(m_pSource->WaitForDeliveries(1, kLongWait));
    EXPECT_EQ(S_FALSE, m_pSource->Deliveries()[0].hrReceive);
    EXPECT_TRUE(Rendered().empty());
}

TEST_F(RendererGraph, ActiveAndInactiveFollowLeavingAndEnteringTheStoppedState) {
    Build(Frames(3));
    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    ASSERT_TRUE(WaitForEvent(EC_COMPLETE, kLongWait));
    ASSERT_TRUE(SUCCEEDED(m_pControl->Pause()));
    ASSERT_TRUE(SUCCEEDED(m_pControl->Stop()));
    const auto calls = m_pRenderer->Calls();
    std::vector<Hook> stateHooks;
    for (const HookCall& call : calls)
        if (call.hook == Hook::Active || call.hook == Hook::Inactive) stateHooks.push_back(call.hook);
    EXPECT_EQ((std::vector<Hook>{Hook::Active, Hook::Inactive}), stateHooks);
}

TEST_F(RendererGraph, WithoutAClockSamplesAreRenderedAtOnce) {
    Build(Frames(10, 100000000)); // 10 s frames: with a clock this would take 100 s
    ComPtr<IMediaFilter> pGraphFilter;
    ASSERT_EQ(S_OK, m_pGraph.As(&pGraphFilter));
    ASSERT_EQ(S_OK, pGraphFilter->SetSyncSource(nullptr));
    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    ASSERT_TRUE(WaitForEvent(EC_COMPLETE, kLongWait));
    const auto rendered = Rendered();
    ASSERT_EQ(10u, rendered.size());
    for (const HookCall& call : rendered) EXPECT_EQ(-1, call.rtStreamTime);
}

TEST_F(RendererGraph, SamplesWithoutTimeStampsAreRenderedAtOnce) {
    TestSourceConfig config = Frames(10, 100000000);
    config.bTimeStamps = false;
    Build(config);
    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    ASSERT_TRUE(WaitForEvent(EC_COMPLETE, kLongWait));
    const auto rendered = Rendered();
    ASSERT_EQ(10u, rendered.size());
    for (const HookCall& call : rendered) EXPECT_EQ(-1, call.rtStart);
}

TEST_F(RendererGraph, FailingDoRenderSampleIsIgnored) {
    m_pRenderer->m_hrRender = E_FAIL;
    Build(Frames(5));
    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    ASSERT_TRUE(WaitForEvent(EC_COMPLETE, kLongWait));
    EXPECT_EQ(5u, Rendered().size());
    for (const TestDelivery& delivery : m_pSource->Deliveries()) EXPECT_EQ(S_OK, delivery.hrReceive);
    EXPECT_FALSE(HasEvent(EC_ERRORABORT));
}

TEST_F(RendererGraph, QualityMessagesGoUpstreamForEachRenderedSample) {
    Build(Frames(4));
    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    ASSERT_TRUE(WaitForEvent(EC_COMPLETE, kLongWait));
    const auto quality = m_pSource->QualityMessages();
    ASSERT_EQ(4u, quality.size());
    for (size_t i = 0; i < quality.size(); ++i) {
        EXPECT_EQ(static_cast<REFERENCE_TIME>(i) * kFrame, quality[i].TimeStamp);
        EXPECT_GE(quality[i].Late, 0);
        EXPECT_EQ(1000, quality[i].Proportion);
    }
}

// A quality sink that only records.
class RecordingQualitySink : public com_test::CountedObject<IQualityControl> {
public:
    explicit RecordingQualitySink(CTestRenderer* pRenderer) : m_pRenderer(pRenderer) {}
    STDMETHODIMP Notify(IBaseFilter* pSelf, Quality q) override {
        m_pSender = pSelf;
        m_Messages.push_back(q);
        if (m_pRenderer->HoldsALock()) m_bLockHeld = true;
        return S_OK;
    }
    STDMETHODIMP SetSink(IQualityControl*) override { return S_OK; }
    CTestRenderer* const m_pRenderer;
    IBaseFilter* m_pSender = nullptr;
    std::vector<Quality> m_Messages;
    bool m_bLockHeld = false;
};

TEST_F(RendererGraph, QualityMessagesGoToTheSinkWhenOneIsSetWithNoRendererLockHeld) {
    Build(Frames(3));
    RecordingQualitySink sink(m_pRenderer);
    ComPtr<IQualityControl> pQuality;
    ASSERT_EQ(S_OK, m_pRenderer->InputPin()->QueryInterface(IID_IQualityControl,
                                                            reinterpret_cast<void**>(pQuality.GetAddressOf())));
    ASSERT_EQ(S_OK, pQuality->SetSink(&sink));
    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    ASSERT_TRUE(WaitForEvent(EC_COMPLETE, kLongWait));
    ASSERT_TRUE(SUCCEEDED(m_pControl->Stop()));
    EXPECT_EQ(3u, sink.m_Messages.size());
    EXPECT_EQ(static_cast<IBaseFilter*>(m_pRenderer), sink.m_pSender);
    EXPECT_FALSE(sink.m_bLockHeld);
    EXPECT_TRUE(m_pSource->QualityMessages().empty());
}

} // namespace
