// Samples that announce a new media type: accepted, or refused as a stream
// error by either hook.
#include "graph_fixture.h"

#include <algorithm>

namespace {

const REFERENCE_TIME kFrame = 200000; // 20 ms
// Zero-based, so frames 0, 1 and 2 arrive with the connection's type and frame 3 is the first of
// the new one. The expected counts and indexes in these tests follow from this value and the six
// frames.
const int kChangeAt = 3;

class TypeChange : public RendererGraph {
protected:
    // Six frames of 32 x 24; frame kChangeAt announces 16 x 24.
    void BuildWithChange() {
        // The type lives in the fixture because the config takes just its address; a local here
        // would be gone before the graph streams. An ASSERT in this helper leaves the helper
        // alone, and the calling test goes on.
        ASSERT_EQ(S_OK, MakeRgb24VideoType(16, 24, false, kFrame, &m_mtChange));
        TestSourceConfig config;
        config.nFrames = 6;
        config.rtFrameDuration = kFrame;
        config.nTypeChangeAt = kChangeAt;
        config.pmtChange = &m_mtChange;
        // The source has to keep delivering after the refusal, since the checks below expect
        // results for all six frames, including those after the refused one.
        config.bStopOnFailure = false;
        Build(config);
    }

    // The two results are separate because they can differ: hrError is what the EC_ERRORABORT
    // event carries, hrRefused is what Receive returns to the source for frame 3.
    void ExpectStreamErrorCarrying(HRESULT hrError, HRESULT hrRefused) {
        ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
        ASSERT_TRUE(WaitForEvent(EC_ERRORABORT, kLongWait));
        EXPECT_EQ(hrError, static_cast<HRESULT>(FindEvent(EC_ERRORABORT)->lParam1));
        // End of stream is signalled while the graph runs.
        EXPECT_TRUE(WaitForEvent(EC_COMPLETE, kLongWait));
        // The delivery list is read only after the stream has ended, otherwise it could still be
        // growing while it is counted.
        ASSERT_TRUE(m_pSource->WaitForStreamEnd(kLongWait));

        const auto deliveries = m_pSource->Deliveries();
        ASSERT_EQ(6u, deliveries.size());
        for (int i = 0; i < kChangeAt; ++i) EXPECT_EQ(S_OK, deliveries[i].hrReceive) << "frame " << i;
        EXPECT_EQ(hrRefused, deliveries[kChangeAt].hrReceive);
        // Frames 4 and 5 have to fail, but with no particular code: the error lasts beyond the
        // sample that caused it.
        for (int i = kChangeAt + 1; i < 6; ++i) EXPECT_TRUE(FAILED(deliveries[i].hrReceive)) << "frame " << i;
        const auto rendered = Rendered();
        // Three rendered frames, numbered 0 to 2: neither the refused sample nor a later one got
        // as far as DoRenderSample.
        ASSERT_EQ(static_cast<size_t>(kChangeAt), rendered.size());
        for (int i = 0; i < kChangeAt; ++i) EXPECT_EQ(i, rendered[i].nFrame);
    }

    // After a stop the stream is accepted again up to the refused type.
    void ExpectAcceptedAgainAfterStop() {
        ASSERT_TRUE(SUCCEEDED(m_pControl->Stop()));
        m_pRenderer->ClearCalls();
        ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
        // Deliveries add up over both runs: six from the first plus three new ones make nine, so
        // indexes 6 to 8 are frames 0 to 2 of the second run. The wait ends there because the next
        // frame announces the refused type again.
        ASSERT_TRUE(m_pSource->WaitForDeliveries(6 + kChangeAt, kLongWait));
        const auto deliveries = m_pSource->Deliveries();
        for (int i = 6; i < 6 + kChangeAt; ++i) EXPECT_EQ(S_OK, deliveries[i].hrReceive) << "delivery " << i;
    }

    CMediaType m_mtChange;
};

TEST_F(TypeChange, AcceptedTypeGoesThroughCheckThenSetOnTheStreamingThreadBeforeItsSample) {
    BuildWithChange();
    // Drops the hook calls made while the graph was built, so that the counts below cover
    // streaming alone.
    m_pRenderer->ClearCalls();
    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    ASSERT_TRUE(WaitForEvent(EC_COMPLETE, kLongWait));

    EXPECT_FALSE(HasEvent(EC_ERRORABORT));
    const auto calls = m_pRenderer->Calls();
    std::vector<HookCall> order;
    for (const HookCall& call : calls)
        if (call.hook != Hook::Active) order.push_back(call);
    // Six renders, one check and one set. Expected order: frames 0 to 2 at indexes 0 to 2, the
    // check at 3, the set at 4, then frames 3 to 5 at indexes 5 to 7.
    ASSERT_EQ(8u, order.size());
    for (int i = 0; i < kChangeAt; ++i) EXPECT_EQ(Hook::DoRenderSample, order[i].hook);
    const HookCall& check = order[kChangeAt];
    const HookCall& set = order[kChangeAt + 1];
    EXPECT_EQ(Hook::CheckMediaType, check.hook);
    EXPECT_EQ(Hook::SetMediaType, set.hook);
    EXPECT_EQ(kChangeAt, order[kChangeAt + 2].nFrame);
    // Both hooks must run under the filter lock but without the sample lock, on the thread that
    // rendered frame 0 and not on the test's own.
    for (const HookCall& call : {check, set}) {
        EXPECT_EQ(16, call.nWidth);
        EXPECT_TRUE(call.bFilterLock);
        EXPECT_FALSE(call.bSampleLock);
        EXPECT_EQ(order[0].dwThread, call.dwThread);
        EXPECT_NE(GetCurrentThreadId(), call.dwThread);
    }
    EXPECT_TRUE(set.bTypeIsStored);
    for (const TestDelivery& delivery : m_pSource->Deliveries()) EXPECT_EQ(S_OK, delivery.hrReceive);

    AM_MEDIA_TYPE mt = {};
    ASSERT_EQ(S_OK, m_pRenderer->InputPin()->ConnectionMediaType(&mt));
    // ConnectionMediaType hands out a format block that the caller must free. CMediaType makes its
    // own deep copy, so mt can be freed before the comparison.
    CMediaType connected(mt);
    FreeMediaType(mt);
    EXPECT_TRUE(connected == m_mtChange);
}

TEST_F(TypeChange, RefusedByCheckMediaTypeIsAStreamErrorUntilStop) {
    // Set before the graph is built, yet the connection still succeeds, because its type is 32
    // wide and just the announced one is 16.
    m_pRenderer->m_nRefuseWidth = 16;
    BuildWithChange();
    // The hook itself answers E_INVALIDARG, but that code shows up in neither place: the event
    // reports VFW_E_TYPE_NOT_ACCEPTED and Receive returns E_FAIL.
    ExpectStreamErrorCarrying(VFW_E_TYPE_NOT_ACCEPTED, E_FAIL);
    const auto checks = m_pRenderer->Calls(Hook::CheckMediaType);
    // Entry 0 is the check made for the connection, entry 1 the one for frame 3.
    ASSERT_EQ(2u, checks.size());
    EXPECT_TRUE(checks[1].bFilterLock);
    EXPECT_NE(GetCurrentThreadId(), checks[1].dwThread);
    EXPECT_EQ(1u, m_pRenderer->Calls(Hook::SetMediaType).size()); // the connection's only
    // Has to come last, as it clears the recorded calls that the counts above rely on.
    ExpectAcceptedAgainAfterStop();
}

TEST_F(TypeChange, RefusedBySetMediaTypeIsAStreamErrorCarryingItsResult) {
    m_pRenderer->m_nFailSetWidth = 16;
    // Differs from the member's default E_FAIL, so the test can tell that the hook's own result
    // reaches both the event and Receive.
    m_pRenderer->m_hrSetMediaType = E_UNEXPECTED;
    BuildWithChange();
    ExpectStreamErrorCarrying(E_UNEXPECTED, E_UNEXPECTED);
    const auto sets = m_pRenderer->Calls(Hook::SetMediaType);
    ASSERT_EQ(2u, sets.size());
    EXPECT_TRUE(sets[1].bFilterLock);
    // During the failing call the pin already holds the 16 wide type; the comparison further down
    // shows that the 32 wide one is back afterwards.
    EXPECT_TRUE(sets[1].bTypeIsStored);
    EXPECT_NE(GetCurrentThreadId(), sets[1].dwThread);
    // The refused type does not stay the connection type.
    AM_MEDIA_TYPE mt = {};
    ASSERT_EQ(S_OK, m_pRenderer->InputPin()->ConnectionMediaType(&mt));
    CMediaType connected(mt);
    FreeMediaType(mt);
    CMediaType original;
    // The comparison covers the whole format block, so the frame duration must match the source's
    // as well as the size.
    ASSERT_EQ(S_OK, MakeRgb24VideoType(32, 24, false, kFrame, &original));
    EXPECT_TRUE(connected == original);
    ExpectAcceptedAgainAfterStop();
}

// Builds its own config, since the change has to hit frame 0. No sample is ever accepted, so the
// pause cannot complete by means of one.
TEST_F(TypeChange, StreamErrorWhilePausedSignalsEndOfStreamOnlyOnceRunning) {
    m_pRenderer->m_nRefuseWidth = 16;
    ASSERT_EQ(S_OK, MakeRgb24VideoType(16, 24, false, kFrame, &m_mtChange));
    TestSourceConfig config;
    config.nFrames = 3;
    config.nTypeChangeAt = 0; // the very first sample, delivered while paused
    config.pmtChange = &m_mtChange;
    Build(config);
    ASSERT_TRUE(SUCCEEDED(m_pControl->Pause()));
    ASSERT_TRUE(WaitForEvent(EC_ERRORABORT, kLongWait));
    FILTER_STATE state = State_Stopped;
    EXPECT_EQ(S_OK, m_pRenderer->GetState(kLongWait, &state)); // end of stream completes the pause
    // The source has stopped streaming: whatever the refusal led to is sent.
    ASSERT_NO_FATAL_FAILURE(ExpectCompleteOnlyOnceRunning());
    EXPECT_TRUE(Rendered().empty());
}

} // namespace
