// A real filter graph (Wine's filter graph manager with its system clock)
// holding a test renderer and a test source.
#pragma once

#include "test_renderer.h"
#include "test_source_filter.h"

#include <gtest/gtest.h>
#include <control.h>
#include <wrl/client.h>

#include <functional>
#include <vector>

using Microsoft::WRL::ComPtr;

const REFERENCE_TIME kTestFrame = 200000; // 20 ms
// Bounds each wait for what must happen: only a fault lets one run out, never
// a slow or busy machine.
const DWORD kLongWait = 60000; // ms

// A source of nFrames frames of rtDuration each, otherwise as configured by default.
inline TestSourceConfig Frames(int nFrames, REFERENCE_TIME rtDuration = kTestFrame) {
    TestSourceConfig config;
    config.nFrames = nFrames;
    config.rtFrameDuration = rtDuration;
    return config;
}

struct GraphEvent {
    long lCode;
    LONG_PTR lParam1;
    LONG_PTR lParam2;
};

class RendererGraph : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds the renderer and a source made from config to the graph.
    void AddFilters(const TestSourceConfig& config);
    // Adds them and connects the source's pin to the renderer's "In" with
    // the source's own type.
    void Build(const TestSourceConfig& config);
    HRESULT ConnectDirect(const AM_MEDIA_TYPE* pmt);

    // The graph's state after waiting up to dwTimeout for it to settle.
    HRESULT GraphState(DWORD dwTimeout, OAFilterState* pState);
    // Collects graph events until lCode arrives or dwTimeout passes; TRUE
    // when it arrived. Every event seen is appended to m_Events; with a
    // time-out of 0 the events queued so far are collected.
    bool WaitForEvent(long lCode, DWORD dwTimeout);
    // Forgets the events seen and drops those still queued.
    void DiscardEvents();
    bool HasEvent(long lCode) const;
    const GraphEvent* FindEvent(long lCode) const;

    std::vector<HookCall> Rendered() { return m_pRenderer->Calls(Hook::DoRenderSample); }
    bool WaitForRendered(size_t nSamples, DWORD dwTimeout);
    // TRUE once the renderer holds a sample that waits to be rendered.
    bool WaitForHeldSample(DWORD dwTimeout);
    // Runs the graph, waits for started() and pauses it. A test thread held
    // up by a busy machine may pause later than the moment the test needs;
    // tooLate() tells, and the graph is then stopped, the renderer's records
    // and the events cleared, and the run tried again, for up to kLongWait.
    // TRUE once the graph is paused in time; FALSE when a step failed.
    bool RunThenPauseInTime(const std::function<bool()>& started, const std::function<bool()>& tooLate);
    // With the graph paused at the end of the source's stream: once the
    // source's last call has returned no EC_COMPLETE has come, and Run
    // brings exactly one, sent while running.
    void ExpectCompleteOnlyOnceRunning();

    LONG m_nObjectsAtStart = 0;
    ComPtr<IGraphBuilder> m_pGraph;
    ComPtr<IMediaControl> m_pControl;
    ComPtr<IMediaEventEx> m_pEvent;
    ComPtr<IMediaSeeking> m_pSeeking;
    CTestRenderer* m_pRenderer = nullptr; // one reference of ours
    CTestSourceFilter* m_pSource = nullptr;
    std::vector<GraphEvent> m_Events;
};

// A renderer on its own, with one reference of ours, for tests without a graph.
class RendererAlone : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    LONG m_nObjectsAtStart = 0;
    CTestRenderer* m_pRenderer = nullptr;
};
