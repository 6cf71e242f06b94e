// A small renderer on CBaseRenderer for the base renderer's tests: it records
// every call of each hook (thread, which base locks were held, the type or
// the frame) and every event it sends to the graph, and can be told to refuse
// types or fail its hooks.
#pragma once

#include "counted_object.h"
#include "renbase.h"

#include <vector>

// {0E3B5D71-92A4-4C1F-8B6D-5A7C9E2F4D33}
const CLSID CLSID_TestRenderer = {0x0e3b5d71, 0x92a4, 0x4c1f, {0x8b, 0x6d, 0x5a, 0x7c, 0x9e, 0x2f, 0x4d, 0x33}};

enum class Hook { CheckMediaType, SetMediaType, DoRenderSample, Active, Inactive };

struct HookCall {
    Hook hook;
    DWORD dwThread;
    bool bFilterLock;
    bool bSampleLock;
    LONG nWidth;                 // width of the type's video header (type hooks), 0 otherwise
    bool bTypeIsStored;          // SetMediaType: the pin's connection type already equals the new type
    int nFrame;                  // DoRenderSample: first byte of the sample
    REFERENCE_TIME rtStart;      // DoRenderSample: the sample's start time, or -1 without one
    REFERENCE_TIME rtStreamTime; // DoRenderSample: stream time at the call, or -1 without a clock
    FILTER_STATE state;          // the filter's state at the call
};

// An event the base sent to the graph, with the filter's state when it went.
struct SentEvent {
    long lCode;
    FILTER_STATE state;
};

class CTestRenderer : public CBaseRenderer {
public:
    explicit CTestRenderer(LPUNKNOWN pUnk = nullptr, HRESULT* phr = nullptr);

    // CBaseRenderer
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT DoRenderSample(IMediaSample* pMediaSample) override;
    HRESULT Active() override;
    HRESULT Inactive() override;
    // CBaseFilter: no pin at all while m_bNoPin is set.
    CBasePin* GetPin(int n) override;
    // IBaseFilter: the graph's event sink is wrapped, so that each event the
    // base sends is recorded on its way.
    STDMETHODIMP JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;

    // Types whose header has this width are refused by CheckMediaType (0: none).
    LONG m_nRefuseWidth = 0;
    // SetMediaType answers m_hrSetMediaType for types of this width (0: none).
    LONG m_nFailSetWidth = 0;
    HRESULT m_hrSetMediaType = E_FAIL;
    // What DoRenderSample answers.
    HRESULT m_hrRender = S_OK;
    bool m_bNoPin = false;

    std::vector<HookCall> Calls();
    std::vector<HookCall> Calls(Hook hook);
    std::vector<SentEvent> SentEvents(long lCode);
    // Forgets the hook calls and the sent events.
    void ClearCalls();
    // Waits until the reference clock reaches stream time rtStream of the
    // latest run, whether the filter still runs or not; FALSE without a
    // clock or once dwTimeout has passed.
    bool WaitForStreamTime(REFERENCE_TIME rtStream, DWORD dwTimeout);
    IPin* InputPin() { return GetPin(0); }
    // Whether the calling thread holds the filter lock or the sample lock.
    bool HoldsALock() const { return CritCheckIn(&m_InterfaceLock) || CritCheckIn(&m_RendererLock); }
    LONG ReferenceCount() const { return m_cRef; }
    using CBaseRenderer::HaveCurrentSample;
    using CBaseRenderer::IsEndOfStream;

private:
    // Records an event, then hands it on to the graph's own sink. A member
    // of the renderer, which outlives every use of it by the base.
    class CRecordingSink : public com_test::CountedObject<IMediaEventSink> {
    public:
        explicit CRecordingSink(CTestRenderer* pRenderer) : m_pRenderer(pRenderer) {}
        STDMETHODIMP Notify(LONG lCode, LONG_PTR lParam1, LONG_PTR lParam2) override;

        CTestRenderer* const m_pRenderer;
        IMediaEventSink* m_pGraphSink = nullptr; // not counted, as the base's own
    };

    HookCall Begin(Hook hook) const;
    void Record(const HookCall& call);

    CRecordingSink m_RecordingSink{this};
    CCritSec m_CallLock; // taken after both base locks
    std::vector<HookCall> m_Calls;
    std::vector<SentEvent> m_SentEvents;
};
