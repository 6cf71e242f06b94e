/*
 * Builds a real filter graph around one renderer and one source, and offers bounded waits on what
 * the two do. SetUp has to succeed first. AddFilters, or Build which calls it, comes before
 * ConnectDirect, because that call reads the m_pSource it fills. Events travel from the graph's
 * queue through WaitForEvent into m_Events, which HasEvent and FindEvent search. TearDown lets go
 * of the graph before it checks the filters' last references, so a leaked reference or object
 * shows up as a failed expectation.
 */
#include "graph_fixture.h"

#include <uuids.h>

void RendererGraph::SetUp() {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    // Taken before the renderer exists, so that TearDown's comparison covers each base object the
    // test creates.
    m_nObjectsAtStart = CBaseObject::ObjectsActive();
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                     reinterpret_cast<void**>(m_pGraph.GetAddressOf())));
    ASSERT_EQ(S_OK, m_pGraph.As(&m_pControl));
    ASSERT_EQ(S_OK, m_pGraph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(m_pEvent.GetAddressOf())));
    ASSERT_EQ(S_OK, m_pGraph.As(&m_pSeeking));
    m_pRenderer = new CTestRenderer();
    m_pRenderer->NonDelegatingAddRef();
}

void RendererGraph::TearDown() {
    // m_pControl is still null when SetUp failed early. Stopping comes first so that no streaming
    // is left when the interfaces go.
    if (m_pControl) m_pControl->Stop();
    m_pSeeking.Reset();
    m_pEvent.Reset();
    m_pControl.Reset();
    // The graph holds references to its filters. It has to go before the two releases below, or
    // they would not return 0.
    m_pGraph.Reset();
    // Stays null in tests that never call AddFilters.
    if (m_pSource != nullptr) {
        EXPECT_EQ(0u, m_pSource->Release());
        m_pSource = nullptr;
    }
    if (m_pRenderer != nullptr) {
        EXPECT_EQ(0u, m_pRenderer->NonDelegatingRelease());
        m_pRenderer = nullptr;
    }
    EXPECT_EQ(m_nObjectsAtStart, CBaseObject::ObjectsActive());
    CoUninitialize();
}

void RendererGraph::AddFilters(const TestSourceConfig& config) {
    ASSERT_EQ(S_OK, CTestSourceFilter::CreateInstance(config, &m_pSource));
    ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pRenderer, L"renderer"));
    ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pSource, L"source"));
}

void RendererGraph::Build(const TestSourceConfig& config) {
    AddFilters(config);
    ASSERT_EQ(S_OK, ConnectDirect(nullptr));
}

HRESULT RendererGraph::ConnectDirect(const AM_MEDIA_TYPE* pmt) {
    return m_pGraph->ConnectDirect(m_pSource->OutputPin(), m_pRenderer->InputPin(), pmt);
}

HRESULT RendererGraph::GraphState(DWORD dwTimeout, OAFilterState* pState) {
    return m_pControl->GetState(static_cast<LONG>(dwTimeout), pState);
}

bool RendererGraph::WaitForEvent(long lCode, DWORD dwTimeout) {
    const DWORD dwStart = GetTickCount();
    // An event collected by an earlier call satisfies the wait at once, without reading the queue.
    while (!HasEvent(lCode)) {
        // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 gives 32
        // ms.
        const DWORD dwElapsed = GetTickCount() - dwStart;
        const DWORD dwLeft = dwElapsed < dwTimeout ? dwTimeout - dwElapsed : 0;
        long lEvent = 0;
        LONG_PTR lParam1 = 0;
        LONG_PTR lParam2 = 0;
        if (m_pEvent->GetEvent(&lEvent, &lParam1, &lParam2, static_cast<long>(dwLeft)) != S_OK) {
            // Gives up only after a try with no time left. A longer wait that ends empty goes
            // round again, so the last look at the queue is one that does not block.
            if (dwLeft == 0) return false;
            continue;
        }
        m_Events.push_back({lEvent, lParam1, lParam2});
        // Frees what the parameters may own, such as strings or interfaces. The values kept in
        // m_Events can be compared afterwards but not dereferenced.
        m_pEvent->FreeEventParams(lEvent, lParam1, lParam2);
    }
    return true;
}

void RendererGraph::DiscardEvents() {
    long lEvent = 0;
    LONG_PTR lParam1 = 0;
    LONG_PTR lParam2 = 0;
    while (m_pEvent->GetEvent(&lEvent, &lParam1, &lParam2, 0) == S_OK)
        m_pEvent->FreeEventParams(lEvent, lParam1, lParam2);
    m_Events.clear();
}

bool RendererGraph::HasEvent(long lCode) const { return FindEvent(lCode) != nullptr; }

// Gives the earliest match. The pointer goes into m_Events, so it is good only until the next
// event is collected or DiscardEvents runs.
const GraphEvent* RendererGraph::FindEvent(long lCode) const {
    for (const GraphEvent& event : m_Events)
        if (event.lCode == lCode) return &event;
    return nullptr;
}

bool RendererGraph::WaitForRendered(size_t nSamples, DWORD dwTimeout) {
    const DWORD dwStart = GetTickCount();
    while (Rendered().size() < nSamples) {
        if (GetTickCount() - dwStart >= dwTimeout) return false;
        Sleep(5);
    }
    return true;
}

bool RendererGraph::WaitForHeldSample(DWORD dwTimeout) {
    const DWORD dwStart = GetTickCount();
    while (!m_pRenderer->HaveCurrentSample()) {
        if (GetTickCount() - dwStart >= dwTimeout) return false;
        Sleep(5);
    }
    return true;
}

void RendererGraph::ExpectCompleteOnlyOnceRunning() {
    ASSERT_TRUE(m_pSource->WaitForStreamEnd(kLongWait));
    // A zero time-out is enough to prove the absence, because the source has already made its last
    // call.
    EXPECT_FALSE(WaitForEvent(EC_COMPLETE, 0));
    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    EXPECT_TRUE(WaitForEvent(EC_COMPLETE, kLongWait));
    // Asks the renderer's own record, since WaitForEvent stops at the first match and would not
    // notice a second one.
    const auto sent = m_pRenderer->SentEvents(EC_COMPLETE);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(State_Running, sent[0].state);
}

bool RendererGraph::RunThenPauseInTime(const std::function<bool()>& started, const std::function<bool()>& tooLate) {
    const DWORD dwStart = GetTickCount();
    for (;;) {
        if (FAILED(m_pControl->Run()) || !started() || FAILED(m_pControl->Pause())) return false;
        OAFilterState state = State_Stopped;
        // Demands plain S_OK: a success code that reports an unfinished transition also counts as
        // a failed step.
        if (GraphState(kLongWait, &state) != S_OK || state != State_Paused) return false;
        if (!tooLate()) return true;
        // A stopped graph goes on from where it stopped: back to the start.
        LONGLONG llStart = 0;
        // The limit is tested only after a late attempt, so at least one attempt is made.
        if (GetTickCount() - dwStart >= kLongWait || FAILED(m_pControl->Stop()) ||
            FAILED(
                m_pSeeking->SetPositions(&llStart, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning)))
            return false;
        // Without this, started() could be satisfied by the calls or events of the attempt just
        // abandoned.
        m_pRenderer->ClearCalls();
        DiscardEvents();
    }
}

void RendererAlone::SetUp() {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    m_nObjectsAtStart = CBaseObject::ObjectsActive();
    m_pRenderer = new CTestRenderer();
    m_pRenderer->NonDelegatingAddRef();
}

void RendererAlone::TearDown() {
    // No graph shares this renderer, so the fixture's reference must be the last one.
    EXPECT_EQ(0u, m_pRenderer->NonDelegatingRelease());
    EXPECT_EQ(m_nObjectsAtStart, CBaseObject::ObjectsActive());
    CoUninitialize();
}
