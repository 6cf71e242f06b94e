// The base renderer: a filter with one input pin "In" that holds each sample
// until its presentation time on the graph's reference clock and hands it to
// DoRenderSample, completes a pause on the first sample, reports end of
// stream to the graph as EC_COMPLETE, sends quality messages upstream, and
// answers IMediaSeeking/IMediaPosition by passing them upstream.
//
// Locks, always taken in this order: m_InterfaceLock (the filter lock: state
// changes, connections, the checks of each delivery), then m_RendererLock
// (the sample lock: the sample in hand and its schedule). A derived class's
// own lock comes after both. m_ObjectCreationLock guards only the lazy
// creation of the pin and the position pass-through.
#pragma once

#include "amfilter.h"
#include "posthru.h"

class CBaseRenderer;

class CRendererInputPin : public CBaseInputPin {
public:
    CRendererInputPin(CBaseRenderer* pRenderer, HRESULT* phr, LPCWSTR Name);

    // IPin
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

    // IMemInputPin: blocks until the sample has been rendered, dropped by a
    // flush, or the filter stops.
    STDMETHODIMP Receive(IMediaSample* pSample) override;

    // CBasePin: every hook goes to the renderer.
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    IQualityControl* QualitySink() const { return m_pQSink; }

private:
    CBaseRenderer* const m_pRenderer;
};

class CBaseRenderer : public CBaseFilter {
public:
    // Never writes phr. The pin is made on the first GetPin; without memory
    // for it GetPin answers null (and the position pass-through cannot be
    // built) until a later request succeeds.
    CBaseRenderer(REFCLSID RenderClass, LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
    ~CBaseRenderer() override;

    // IMediaPosition and IMediaSeeking through the position pass-through
    // (created on the first request and kept), then CBaseFilter's table.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMediaFilter. Pause answers S_FALSE until a sample (or end of stream)
    // arrives; GetState answers VFW_S_STATE_INTERMEDIATE until then.
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;
    STDMETHODIMP GetState(DWORD dwMSecs, FILTER_STATE* State) override;

    // CBaseFilter
    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

    // Hooks of a renderer. CheckMediaType and SetMediaType run under the
    // filter lock, at connection or on the streaming thread for a sample that
    // announces a new type; DoRenderSample runs on the streaming thread under
    // the filter lock and the sample lock, and its result is ignored.
    virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
    virtual HRESULT DoRenderSample(IMediaSample* pMediaSample) = 0;
    virtual HRESULT SetMediaType(const CMediaType* pmt);
    virtual HRESULT BreakConnect();
    virtual HRESULT CompleteConnect(IPin* pReceivePin);
    // Called through the input pin when the filter leaves and enters the
    // stopped state.
    virtual HRESULT Active();
    // Resets the pass-through's media time and releases the waiting sample.
    virtual HRESULT Inactive();

    // Streaming, from the input pin.
    virtual HRESULT Receive(IMediaSample* pMediaSample);
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();

    // The times the sample is scheduled by: S_OK to wait for pStart on the
    // clock, S_FALSE to render at once (no clock or no time stamps).
    virtual HRESULT GetSampleTimes(IMediaSample* pMediaSample, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime);

    BOOL IsEndOfStream();
    BOOL HaveCurrentSample();

protected:
    // Holds the sample after the checks of a delivery; filter lock taken.
    HRESULT PrepareReceive(IMediaSample* pMediaSample);
    // With no lock held: to the quality sink if one is set, else upstream.
    void SendQuality(const Quality& q);
    // The parts below expect both locks to be held.
    void ScheduleSample(IMediaSample* pMediaSample);
    void CancelSchedule();
    void ClearPendingSample();
    // Renders the due sample; TRUE with the quality message to send upstream.
    bool RenderSample(IMediaSample* pMediaSample, Quality* pQuality);
    void SendEndOfStream();
    void CancelEndOfStreamTimer();
    void Ready() { m_evComplete.Set(); }
    void NotReady() { m_evComplete.Reset(); }

    static void CALLBACK EndOfStreamTimerProc(PVOID pContext, BOOLEAN bTimerOrWaitFired);

    friend class CRendererInputPin;

    CCritSec m_InterfaceLock;
    CCritSec m_RendererLock;
    CCritSec m_ObjectCreationLock;

    CRendererPosPassThru* m_pPosition; // owned; its references are ours
    CRendererInputPin* m_pInputPin;    // owned; its references are ours
    CAMEvent m_RenderEvent;            // set by the clock when the sample is due
    CAMEvent m_ThreadSignal;           // wakes the streaming thread to look again
    CAMEvent m_evComplete;             // set while no state change is pending
    IMediaSample* m_pMediaSample;      // the sample in hand, counted
    DWORD_PTR m_dwAdvise;              // the clock's advise while scheduled and not due
    BOOL m_bScheduled;                 // scheduled for this run
    BOOL m_bDue;                       // its time has come
    BOOL m_bEOS;                       // end of stream received
    BOOL m_bEOSDelivered;              // EC_COMPLETE sent for this stream
    REFERENCE_TIME m_SignalTime;       // stream time at which EC_COMPLETE is due
    HANDLE m_hTimerQueue;
    HANDLE m_hEndOfStreamTimer; // armed while EC_COMPLETE waits for m_SignalTime
};
