// Connection handshake of the base renderer's input pin, in a real graph.
#include "graph_fixture.h"

#include <amvideo.h>
#include <dvdmedia.h>

#include <ostream>
#include <string>

namespace {

// Release returns the count after undoing the AddRef, which is the count before the call. The
// tests compare two such readings and do not rely on the absolute number.
ULONG RefCount(IUnknown* pUnk) {
    pUnk->AddRef();
    return pUnk->Release();
}

TEST_F(RendererGraph, ConnectsWithTheSourceTypeUnderTheFilterLock) {
    Build(TestSourceConfig());

    ComPtr<IPin> pPeer;
    ASSERT_EQ(S_OK, m_pRenderer->InputPin()->ConnectedTo(&pPeer));
    EXPECT_EQ(m_pSource->OutputPin(), pPeer.Get());
    AM_MEDIA_TYPE mt = {};
    ASSERT_EQ(S_OK, m_pRenderer->InputPin()->ConnectionMediaType(&mt));
    EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_RGB24, mt.subtype));
    EXPECT_TRUE(IsEqualGUID(FORMAT_VideoInfo, mt.formattype));
    FreeMediaType(mt);
    // Agreeing on an allocator is the last part of the handshake, so the source must have one by
    // now.
    EXPECT_NE(nullptr, m_pSource->Allocator());

    const auto checks = m_pRenderer->Calls(Hook::CheckMediaType);
    const auto sets = m_pRenderer->Calls(Hook::SetMediaType);
    // One check and one set mean that the first type offered was taken. The sizes are asserted
    // because the loop below indexes both lists.
    ASSERT_EQ(1u, checks.size());
    ASSERT_EQ(1u, sets.size());
    for (const HookCall& call : {checks[0], sets[0]}) {
        // The handshake runs synchronously on the thread that asked for the connection.
        EXPECT_EQ(GetCurrentThreadId(), call.dwThread);
        EXPECT_TRUE(call.bFilterLock);
        EXPECT_FALSE(call.bSampleLock);
        EXPECT_EQ(32, call.nWidth);
    }
    EXPECT_TRUE(sets[0].bTypeIsStored);
}

TEST_F(RendererGraph, RefusedTypeReachesTheConnectingPinAsTypeNotAccepted) {
    // Matches the width of the 32 x 24 type offered below, so the renderer's own check turns it
    // down.
    m_pRenderer->m_nRefuseWidth = 32;
    AddFilters(TestSourceConfig());
    CMediaType mt;
    // A complete type makes this the one type to try, so the refusal is not hidden behind a search
    // through the source's other proposals.
    ASSERT_EQ(S_OK, MakeRgb24VideoType(32, 24, false, 400000, &mt));
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, ConnectDirect(&mt));
    ComPtr<IPin> pPeer;
    EXPECT_EQ(VFW_E_NOT_CONNECTED, m_pRenderer->InputPin()->ConnectedTo(&pPeer));
    EXPECT_EQ(nullptr, pPeer.Get());
    EXPECT_EQ(VFW_E_NOT_CONNECTED, m_pSource->OutputPin()->ConnectedTo(&pPeer));
    // The refusal falls in the check, so the type must never get as far as being set.
    EXPECT_TRUE(m_pRenderer->Calls(Hook::SetMediaType).empty());
}

TEST_F(RendererGraph, ReceiveConnectionWithARefusedTypeAnswersTypeNotAccepted) {
    m_pRenderer->m_nRefuseWidth = 32;
    AddFilters(TestSourceConfig());
    CMediaType mt;
    ASSERT_EQ(S_OK, MakeRgb24VideoType(32, 24, false, 400000, &mt));
    // Base class pins pass their references on to their filter, so a reference kept on the
    // source's output pin would show in the filter's count.
    const ULONG nSourceRefs = RefCount(static_cast<IBaseFilter*>(m_pSource));
    // Calls the input pin directly, so the result is its own answer and not one passed on by the
    // source or the graph.
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, m_pRenderer->InputPin()->ReceiveConnection(m_pSource->OutputPin(), &mt));
    EXPECT_EQ(nSourceRefs, RefCount(static_cast<IBaseFilter*>(m_pSource)));
    // A type of another major type fails the renderer's own check the same way.
    mt.SetType(&MEDIATYPE_Audio);
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, m_pRenderer->InputPin()->ReceiveConnection(m_pSource->OutputPin(), &mt));
}

TEST_F(RendererGraph, FailingSetMediaTypeRefusesTheConnectionAndLetsGoOfTheUpstreamPin) {
    // The type passes the check and fails only when it is set. By that point the connection is
    // partly made and has to be undone on both pins.
    m_pRenderer->m_nFailSetWidth = 32;
    m_pRenderer->m_hrSetMediaType = E_UNEXPECTED;
    AddFilters(TestSourceConfig());
    const ULONG nSourceRefs = RefCount(static_cast<IBaseFilter*>(m_pSource));
    // The error from the hook must come out unchanged, not replaced by a general connection error.
    EXPECT_EQ(E_UNEXPECTED, ConnectDirect(nullptr));
    EXPECT_EQ(nSourceRefs, RefCount(static_cast<IBaseFilter*>(m_pSource)));
    ComPtr<IPin> pPeer;
    EXPECT_EQ(VFW_E_NOT_CONNECTED, m_pRenderer->InputPin()->ConnectedTo(&pPeer));
    EXPECT_EQ(VFW_E_NOT_CONNECTED, m_pSource->OutputPin()->ConnectedTo(&pPeer));
    AM_MEDIA_TYPE mt = {};
    EXPECT_EQ(VFW_E_NOT_CONNECTED, m_pRenderer->InputPin()->ConnectionMediaType(&mt));
    ASSERT_EQ(1u, m_pRenderer->Calls(Hook::SetMediaType).size());
    EXPECT_TRUE(m_pRenderer->Calls(Hook::SetMediaType)[0].bFilterLock);

    // Called directly, the refusal comes back with the same result and no reference kept.
    CMediaType mtOffered;
    ASSERT_EQ(S_OK, MakeRgb24VideoType(32, 24, false, 400000, &mtOffered));
    EXPECT_EQ(E_UNEXPECTED, m_pRenderer->InputPin()->ReceiveConnection(m_pSource->OutputPin(), &mtOffered));
    EXPECT_EQ(nSourceRefs, RefCount(static_cast<IBaseFilter*>(m_pSource)));
}

TEST_F(RendererGraph, QueryAcceptAnswersSFalseForARefusedTypeAndTakesNoLock) {
    // Differs from the 32 pixel width the source connects with, so Build succeeds and only the
    // later query for 64 meets the refusal.
    m_pRenderer->m_nRefuseWidth = 64;
    Build(TestSourceConfig());
    // Drops the check made while connecting, so that the three counted below belong to the three
    // QueryAccept calls.
    m_pRenderer->ClearCalls();
    CMediaType mt;
    ASSERT_EQ(S_OK, MakeRgb24VideoType(64, 48, false, 400000, &mt));
    EXPECT_EQ(S_FALSE, m_pRenderer->InputPin()->QueryAccept(&mt));
    ASSERT_EQ(S_OK, MakeRgb24VideoType(16, 48, true, 400000, &mt));
    EXPECT_EQ(S_OK, m_pRenderer->InputPin()->QueryAccept(&mt));
    // Only the subtype changes from the type just accepted, so it alone explains the refusal.
    mt.SetSubtype(&MEDIASUBTYPE_RGB32);
    EXPECT_EQ(S_FALSE, m_pRenderer->InputPin()->QueryAccept(&mt));
    const auto checks = m_pRenderer->Calls(Hook::CheckMediaType);
    ASSERT_EQ(3u, checks.size());
    for (const HookCall& call : checks) {
        // Without the filter lock, a query need not wait for another thread that holds it.
        EXPECT_FALSE(call.bFilterLock);
        EXPECT_FALSE(call.bSampleLock);
        EXPECT_EQ(GetCurrentThreadId(), call.dwThread);
    }
    EXPECT_EQ(E_POINTER, m_pRenderer->InputPin()->QueryAccept(nullptr));
}

TEST_F(RendererGraph, PartialTypeConnectsWithAMatchingProposalOnly) {
    AddFilters(TestSourceConfig());
    AM_MEDIA_TYPE partial = {};
    // The subtype and format type stay GUID_NULL, which matches anything. Only the major type
    // filters the source's proposals.
    partial.majortype = MEDIATYPE_Audio;
    EXPECT_EQ(VFW_E_NO_ACCEPTABLE_TYPES, ConnectDirect(&partial));
    // None of the source's proposals is audio, so nothing was offered to the renderer.
    EXPECT_TRUE(m_pRenderer->Calls(Hook::CheckMediaType).empty());
    partial.majortype = MEDIATYPE_Video;
    ASSERT_EQ(S_OK, ConnectDirect(&partial));
    AM_MEDIA_TYPE mt = {};
    ASSERT_EQ(S_OK, m_pRenderer->InputPin()->ConnectionMediaType(&mt));
    EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_RGB24, mt.subtype));
    FreeMediaType(mt);
}

TEST_F(RendererGraph, InputPinProposesNoMediaTypes) {
    AddFilters(TestSourceConfig());
    ComPtr<IEnumMediaTypes> pEnum;
    ASSERT_EQ(S_OK, m_pRenderer->InputPin()->EnumMediaTypes(&pEnum));
    AM_MEDIA_TYPE* pmt = nullptr;
    // Starts at a value other than 0, so that the 0 expected below proves Next wrote it.
    ULONG cFetched = 7;
    EXPECT_EQ(S_FALSE, pEnum->Next(1, &pmt, &cFetched));
    EXPECT_EQ(0u, cFetched);
    EXPECT_EQ(nullptr, pmt);
    EXPECT_EQ(S_FALSE, pEnum->Skip(1));
}

TEST_F(RendererGraph, PinIsNamedInAndIsAnInputPinOfTheRenderer) {
    AddFilters(TestSourceConfig());
    PIN_INFO info = {};
    ASSERT_EQ(S_OK, m_pRenderer->InputPin()->QueryPinInfo(&info));
    EXPECT_STREQ(L"In", info.achName);
    EXPECT_EQ(PINDIR_INPUT, info.dir);
    EXPECT_EQ(static_cast<IBaseFilter*>(m_pRenderer), info.pFilter);
    // QueryPinInfo hands out a reference to the filter. Kept, it would make TearDown's final
    // release return more than 0.
    info.pFilter->Release();
    ComPtr<IPin> pFound;
    ASSERT_EQ(S_OK, m_pRenderer->FindPin(L"In", &pFound));
    EXPECT_EQ(m_pRenderer->InputPin(), pFound.Get());
    EXPECT_EQ(VFW_E_NOT_FOUND, m_pRenderer->FindPin(L"Out", &pFound));
    ComPtr<IEnumPins> pEnum;
    ASSERT_EQ(S_OK, m_pRenderer->EnumPins(&pEnum));
    IPin* apPins[2] = {};
    ULONG cFetched = 0;
    // Asking for two pins and getting one with S_FALSE shows that the renderer has a single pin.
    EXPECT_EQ(S_FALSE, pEnum->Next(2, apPins, &cFetched));
    ASSERT_EQ(1u, cFetched);
    EXPECT_EQ(m_pRenderer->InputPin(), apPins[0]);
    apPins[0]->Release();
}

// Connections with each format and frame shape the renderer sees in practice.
struct FormatCase {
    LONG nWidth;
    // Negative for a top-down image, where the first row in memory is the top one.
    LONG nHeight;
    bool bVideoInfo2;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FormatCase. Without it a failing case is printed as raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.nWidth << " x " << c.nHeight << (c.bVideoInfo2 ? " VIDEOINFOHEADER2" : " VIDEOINFOHEADER");
}

// The fixture already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class RendererFormats : public RendererGraph, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(RendererFormats, ConnectsAndRendersEveryFrame) {
    TestSourceConfig config;
    config.nWidth = GetParam().nWidth;
    config.nHeight = GetParam().nHeight;
    config.bVideoInfo2 = GetParam().bVideoInfo2;
    config.nFrames = 5;
    // 10 ms per frame, so the five frames take 50 ms of stream time.
    config.rtFrameDuration = 100000;
    Build(config);
    AM_MEDIA_TYPE mt = {};
    ASSERT_EQ(S_OK, m_pRenderer->InputPin()->ConnectionMediaType(&mt));
    EXPECT_TRUE(IsEqualGUID(GetParam().bVideoInfo2 ? FORMAT_VideoInfo2 : FORMAT_VideoInfo, mt.formattype));
    FreeMediaType(mt);
    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    ASSERT_TRUE(WaitForEvent(EC_COMPLETE, kLongWait));
    // Read only after EC_COMPLETE, when no frame can still be on its way.
    ASSERT_EQ(5u, Rendered().size());
}

// The odd sizes exercise row padding: at 24 bits, 33 pixels take 99 bytes and are padded to 100,
// and a single pixel takes 3 and is padded to 4.
INSTANTIATE_TEST_SUITE_P(Shapes, RendererFormats,
                         ::testing::Values(FormatCase{32, 24, false}, FormatCase{32, -24, false},
                                           FormatCase{33, 7, true}, FormatCase{1, -1, true},
                                           FormatCase{640, 480, false}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                             const FormatCase& c = info.param;
                             // Test names may hold only letters, digits and underscores and must
                             // be unique, so the sign is spelled out: 32 by -24 becomes
                             // VideoInfo_32xminus24. Dropping the sign would make it clash with
                             // the first case.
                             return std::string(c.bVideoInfo2 ? "VideoInfo2_" : "VideoInfo_") +
                                    std::to_string(c.nWidth) + "x" + (c.nHeight < 0 ? "minus" : "") +
                                    std::to_string(c.nHeight < 0 ? -c.nHeight : c.nHeight);
                         });

} // namespace
