#include "renbase.h"

#include <new>

namespace {

// Below this lead (100 ns units) EC_COMPLETE goes out at once.
const REFERENCE_TIME kEndOfStreamSlack = 10000;

} // namespace

// --------------------------------------------------------- CRendererInputPin

CRendererInputPin::CRendererInputPin(CBaseRenderer* pRenderer, HRESULT* phr, LPCWSTR Name)
    : CBaseInputPin(TEXT("renderer input pin"), pRenderer, &pRenderer->m_InterfaceLock, phr, Name),
      m_pRenderer(pRenderer) {}

STDMETHODIMP CRendererInputPin::EndOfStream() {
    CAutoLock lock(m_pLock);
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK) return hr;
    return m_pRenderer->EndOfStream();
}

// The pin enters its flush before the renderer drops the sample; EndFlush undoes the two in
// reverse order. m_pLock is the renderer's m_InterfaceLock, so the renderer's flush code already
// runs under it.
STDMETHODIMP CRendererInputPin::BeginFlush() {
    CAutoLock lock(m_pLock);
    CBaseInputPin::BeginFlush();
    return m_pRenderer->BeginFlush();
}

STDMETHODIMP CRendererInputPin::EndFlush() {
    CAutoLock lock(m_pLock);
    const HRESULT hr = m_pRenderer->EndFlush();
    CBaseInputPin::EndFlush();
    return hr;
}

// No lock is taken here. The renderer's Receive blocks until the sample is due, and holding
// m_pLock meanwhile would keep BeginFlush and Stop out.
STDMETHODIMP CRendererInputPin::Receive(IMediaSample* pSample) { return m_pRenderer->Receive(pSample); }

HRESULT CRendererInputPin::CheckMediaType(const CMediaType* pmt) { return m_pRenderer->CheckMediaType(pmt); }

HRESULT CRendererInputPin::SetMediaType(const CMediaType* pmt) {
    // The renderer sees the new type already stored; a type it refuses does
    // not stay the connection type.
    CMediaType mtPrevious;
    // The backup comes first, so running out of memory here leaves the connection type untouched.
    HRESULT hr = mtPrevious.Set(m_mt);
    if (FAILED(hr)) return hr;
    hr = CBaseInputPin::SetMediaType(pmt);
    if (FAILED(hr)) return hr;
    hr = m_pRenderer->SetMediaType(pmt);
    if (FAILED(hr)) m_mt.Set(mtPrevious);
    return hr;
}

HRESULT CRendererInputPin::BreakConnect() {
    CBaseInputPin::BreakConnect();
    return m_pRenderer->BreakConnect();
}

HRESULT CRendererInputPin::CompleteConnect(IPin* pReceivePin) {
    const HRESULT hr = CBaseInputPin::CompleteConnect(pReceivePin);
    if (FAILED(hr)) return hr;
    return m_pRenderer->CompleteConnect(pReceivePin);
}

HRESULT CRendererInputPin::Active() { return m_pRenderer->Active(); }

HRESULT CRendererInputPin::Inactive() {
    CBaseInputPin::Inactive();
    return m_pRenderer->Inactive();
}

// -------------------------------------------------------------- CBaseRenderer

CBaseRenderer::CBaseRenderer(REFCLSID RenderClass, LPCTSTR pName, LPUNKNOWN pUnk, HRESULT*)
    : CBaseFilter(pName, pUnk, &m_InterfaceLock, RenderClass),
      m_pPosition(nullptr),
      m_pInputPin(nullptr),
      m_RenderEvent(FALSE),
      m_ThreadSignal(FALSE),
      m_evComplete(TRUE),
      m_pMediaSample(nullptr),
      m_dwAdvise(0),
      m_bScheduled(FALSE),
      m_bDue(FALSE),
      m_bEOS(FALSE),
      m_bEOSDelivered(FALSE),
      m_SignalTime(0),
      m_hTimerQueue(CreateTimerQueue()),
      m_hEndOfStreamTimer(nullptr) {
    // A new renderer is stopped and has no pause to complete.
    Ready();
}

CBaseRenderer::~CBaseRenderer() {
    // The derived part is already destroyed, so its overrides are not reached from here. A derived
    // class that needs its own Inactive to run has to stop in its own destructor.
    CBaseRenderer::Stop();
    {
        CAutoLock lock(&m_InterfaceLock);
        CAutoLock sampleLock(&m_RendererLock);
        // Repeated because Stop returns at once when the filter was already stopped.
        ClearPendingSample();
        CancelEndOfStreamTimer();
    }
    // Waits for a timer callback in flight; it needs the locks, so none is held.
    if (m_hTimerQueue != nullptr) DeleteTimerQueueEx(m_hTimerQueue, INVALID_HANDLE_VALUE);
    // The position object keeps an uncounted pointer to the pin, so it goes first.
    delete m_pPosition;
    delete m_pInputPin;
}

STDMETHODIMP CBaseRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IMediaPosition) || IsEqualIID(riid, IID_IMediaSeeking)) {
        // GetPin takes the same lock again on this thread, so the lock has to be re-entrant.
        CAutoLock lock(&m_ObjectCreationLock);
        if (m_pPosition == nullptr) {
            HRESULT hr = S_OK;
            CBasePin* pPin = GetPin(0);
            // With the renderer's owner as outer unknown, references to the position object count
            // on the owner, and the destructor can delete it directly. If GetPin returned null,
            // the constructor reports E_POINTER and the caller sees E_NOINTERFACE.
            auto* pPosition = new (std::nothrow)
                CRendererPosPassThru(TEXT("renderer position"), GetOwner(), &hr, static_cast<IPin*>(pPin));
            *ppv = nullptr;
            if (pPosition == nullptr) return E_OUTOFMEMORY;
            if (FAILED(hr)) {
                delete pPosition;
                return E_NOINTERFACE;
            }
            m_pPosition = pPosition;
        }
        // The delegating version would come back to this method through the owner and recurse
        // without end.
        return m_pPosition->NonDelegatingQueryInterface(riid, ppv);
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int CBaseRenderer::GetPinCount() { return 1; }

CBasePin* CBaseRenderer::GetPin(int n) {
    if (n != 0) return nullptr;
    // The pin is made on first request. After a failure m_pInputPin stays null and the next call
    // tries again.
    CAutoLock lock(&m_ObjectCreationLock);
    if (m_pInputPin == nullptr) {
        HRESULT hr = S_OK;
        auto* pPin = new (std::nothrow) CRendererInputPin(this, &hr, L"In");
        if (pPin != nullptr && FAILED(hr)) {
            delete pPin;
            pPin = nullptr;
        }
        m_pInputPin = pPin;
    }
    return m_pInputPin;
}

STDMETHODIMP CBaseRenderer::Stop() {
    CAutoLock lock(&m_InterfaceLock);
    if (m_State == State_Stopped) return S_OK;
    const HRESULT hr = CBaseFilter::Stop();
    CAutoLock sampleLock(&m_RendererLock);
    // Also when a derived Inactive did not get here: nothing may stay held.
    ClearPendingSample();
    CancelEndOfStreamTimer();
    // Forgetting the old end of stream lets the next run accept samples and announce its own
    // completion.
    m_bEOS = FALSE;
    m_bEOSDelivered = FALSE;
    m_SignalTime = 0;
    Ready();
    return hr;
}

STDMETHODIMP CBaseRenderer::Pause() {
    CAutoLock lock(&m_InterfaceLock);
    const FILTER_STATE oldState = m_State;
    // Pausing again changes nothing and just reports whether the first pause has completed.
    if (oldState == State_Paused) return m_evComplete.Check() ? S_OK : S_FALSE;
    const HRESULT hr = CBaseFilter::Pause();
    if (FAILED(hr)) return hr;
    CAutoLock sampleLock(&m_RendererLock);
    if (oldState == State_Running) {
        // The sample in hand waits again; it is scheduled anew at the next run.
        CancelSchedule();
        CancelEndOfStreamTimer();
        m_ThreadSignal.Set();
    }
    // Without a connection, with a sample in hand or after end of stream there is nothing to wait
    // for. Otherwise S_FALSE tells the graph that the pause completes when a sample arrives.
    if (m_pInputPin == nullptr || !m_pInputPin->IsConnected() || m_pMediaSample != nullptr || m_bEOS) {
        Ready();
        return S_OK;
    }
    NotReady();
    return S_FALSE;
}

STDMETHODIMP CBaseRenderer::Run(REFERENCE_TIME tStart) {
    CAutoLock lock(&m_InterfaceLock);
    if (m_State == State_Running) return S_OK;
    const HRESULT hr = CBaseFilter::Run(tStart);
    if (FAILED(hr)) return hr;
    CAutoLock sampleLock(&m_RendererLock);
    Ready();
    if (m_pInputPin == nullptr || !m_pInputPin->IsConnected()) {
        // Nothing will ever arrive: the graph must not wait for this renderer.
        NotifyEvent(EC_COMPLETE, S_OK, 0);
        return S_OK;
    }
    // Wakes a Receive that has held its sample through the pause, so that it gets scheduled. The
    // call after it covers a stream that ended while paused.
    m_ThreadSignal.Set();
    SendEndOfStream();
    return S_OK;
}

STDMETHODIMP CBaseRenderer::GetState(DWORD dwMSecs, FILTER_STATE* State) {
    if (State == nullptr) return E_POINTER;
    {
        CAutoLock lock(&m_InterfaceLock);
        if (m_State != State_Paused) {
            *State = m_State;
            return S_OK;
        }
    }
    // The wait holds no lock: the streaming thread needs them to deliver.
    m_evComplete.Wait(dwMSecs);
    // The state may have changed during the wait, so it is read again. VFW_S_STATE_INTERMEDIATE is
    // a success code: the pause is still waiting for data.
    CAutoLock lock(&m_InterfaceLock);
    *State = m_State;
    if (m_State == State_Paused && !m_evComplete.Check()) return VFW_S_STATE_INTERMEDIATE;
    return S_OK;
}

HRESULT CBaseRenderer::SetMediaType(const CMediaType*) { return S_OK; }

HRESULT CBaseRenderer::BreakConnect() { return S_OK; }

HRESULT CBaseRenderer::CompleteConnect(IPin*) { return S_OK; }

HRESULT CBaseRenderer::Active() { return S_OK; }

HRESULT CBaseRenderer::Inactive() {
    if (m_pPosition != nullptr) m_pPosition->ResetMediaTime();
    CAutoLock sampleLock(&m_RendererLock);
    ClearPendingSample();
    return S_OK;
}

// S_FALSE means the sample has no usable time, for want of a clock or of time stamps;
// ScheduleSample then treats it as due at once and RenderSample reports no quality.
HRESULT CBaseRenderer::GetSampleTimes(IMediaSample* pMediaSample, REFERENCE_TIME* pStartTime,
                                      REFERENCE_TIME* pEndTime) {
    if (pMediaSample == nullptr || pStartTime == nullptr || pEndTime == nullptr) return E_POINTER;
    if (m_pClock == nullptr) return S_FALSE;
    if (FAILED(pMediaSample->GetTime(pStartTime, pEndTime))) return S_FALSE;
    return S_OK;
}

HRESULT CBaseRenderer::PrepareReceive(IMediaSample* pMediaSample) {
    CAutoLock lock(&m_InterfaceLock);
    // The explicit class name matters: the pin's own Receive calls the renderer's Receive, which
    // would lead back here.
    HRESULT hr = m_pInputPin->CBaseInputPin::Receive(pMediaSample);
    if (hr != S_OK) return hr;

    AM_MEDIA_TYPE* pmt = nullptr;
    // A type attached to a sample applies from that sample on, so it is set before the sample is
    // accepted. GetMediaType hands out a record that the caller frees, which happens as soon as
    // the copy is made.
    if (pMediaSample->GetMediaType(&pmt) == S_OK && pmt != nullptr) {
        CMediaType mt;
        hr = mt.Set(*pmt);
        DeleteMediaType(pmt);
        if (SUCCEEDED(hr)) hr = m_pInputPin->SetMediaType(&mt);
        if (FAILED(hr)) {
            m_pInputPin->StreamError(hr);
            return hr;
        }
    }

    CAutoLock sampleLock(&m_RendererLock);
    if (m_bEOS) return VFW_E_SAMPLE_REJECTED_EOS;
    // One sample is held at a time; a second delivery while Receive still waits is refused.
    if (m_pMediaSample != nullptr) return E_UNEXPECTED;
    m_pMediaSample = pMediaSample;
    // This reference lasts until ClearPendingSample.
    m_pMediaSample->AddRef();
    m_bScheduled = FALSE;
    m_bDue = FALSE;
    REFERENCE_TIME tStart = 0;
    REFERENCE_TIME tEnd = 0;
    if (m_pPosition != nullptr && SUCCEEDED(pMediaSample->GetTime(&tStart, &tEnd))) {
        // Stream time to media position: the segment start plus the rate-scaled offset.
        const double dRate = m_pInputPin->CurrentRate();
        const REFERENCE_TIME tSegment = m_pInputPin->CurrentStartTime();
        // With a segment start of 50000000, rate 2.0 and a stream start of 400000, the registered
        // start is 50800000.
        m_pPosition->RegisterMediaTime(tSegment + static_cast<REFERENCE_TIME>(tStart * dRate),
                                       tSegment + static_cast<REFERENCE_TIME>(tEnd * dRate));
    }
    return S_OK;
}

HRESULT CBaseRenderer::Receive(IMediaSample* pMediaSample) {
    if (pMediaSample == nullptr) return E_POINTER;
    if (m_pInputPin == nullptr) return VFW_E_NOT_CONNECTED;
    HRESULT hr = PrepareReceive(pMediaSample);
    if (hr != S_OK) return hr;

    // The clock's event comes first because the wait returns the lowest signalled index, so a due
    // time wins over a wake-up that arrives together with it.
    const HANDLE events[2] = {m_RenderEvent, m_ThreadSignal};
    bool bAdviseFired = false;
    Quality q = {};
    bool bQuality = false;
    for (;;) {
        {
            CAutoLock lock(&m_InterfaceLock);
            CAutoLock sampleLock(&m_RendererLock);
            // Dropped by a flush or a stop while we waited.
            if (m_pMediaSample != pMediaSample) return S_FALSE;
            // The signal counts only for a schedule that still stands: a pause in between cleared
            // m_bScheduled. The advise has fired and is spent, and m_bDue keeps CancelSchedule
            // from cancelling it.
            if (bAdviseFired && m_bScheduled && !m_bDue) {
                m_dwAdvise = 0;
                m_bDue = TRUE;
            }
            if (m_State == State_Running) {
                if (!m_bScheduled) ScheduleSample(pMediaSample);
                if (m_bDue) {
                    bQuality = RenderSample(pMediaSample, &q);
                    break;
                }
            } else {
                // A paused renderer that holds a sample has completed its pause.
                Ready();
            }
        }
        // Both locks were released at the end of the block above, so a flush, stop or pause can
        // get in. A leftover m_ThreadSignal costs one extra pass, since the state is checked anew
        // under the locks.
        bAdviseFired = WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0;
    }
    // Upstream may take its own locks to handle the message (and hold them
    // while it flushes us), so it goes out with none of ours held.
    if (bQuality) SendQuality(q);
    return S_OK;
}

void CBaseRenderer::ScheduleSample(IMediaSample* pMediaSample) {
    m_bScheduled = TRUE;
    m_bDue = FALSE;
    REFERENCE_TIME tStart = 0;
    REFERENCE_TIME tEnd = 0;
    if (GetSampleTimes(pMediaSample, &tStart, &tEnd) != S_OK) {
        m_bDue = TRUE;
        return;
    }
    // Cleared before the advise, because the clock may signal at once for a time already past and
    // a later reset would lose that signal.
    m_RenderEvent.Reset();
    DWORD_PTR dwAdvise = 0;
    // The event fires at m_tStart + tStart: a run begun at 1000000000 and a sample at 400000 give
    // 1000400000. If the clock refuses, the sample is drawn at once, as nothing would end the
    // wait.
    if (FAILED(m_pClock->AdviseTime(m_tStart, tStart, reinterpret_cast<HEVENT>(static_cast<HANDLE>(m_RenderEvent)),
                                    &dwAdvise))) {
        m_bDue = TRUE;
        return;
    }
    m_dwAdvise = dwAdvise;
}

// Just an advise that is still pending is withdrawn; a sample that is due has none outstanding.
// Clearing m_bScheduled makes Receive schedule the sample anew if it is still held at the next
// run.
void CBaseRenderer::CancelSchedule() {
    if (m_bScheduled && !m_bDue && m_pClock != nullptr) m_pClock->Unadvise(m_dwAdvise);
    // A signal that came before the advise was cancelled must not count later.
    m_RenderEvent.Reset();
    m_dwAdvise = 0;
    m_bScheduled = FALSE;
    m_bDue = FALSE;
}

// Callers hold m_RendererLock. The signal wakes a waiting Receive, which finds m_pMediaSample
// changed and returns S_FALSE.
void CBaseRenderer::ClearPendingSample() {
    CancelSchedule();
    if (m_pMediaSample != nullptr) {
        m_pMediaSample->Release();
        m_pMediaSample = nullptr;
    }
    m_ThreadSignal.Set();
}

bool CBaseRenderer::RenderSample(IMediaSample* pMediaSample, Quality* pQuality) {
    DoRenderSample(pMediaSample);
    REFERENCE_TIME tStart = 0;
    REFERENCE_TIME tEnd = 0;
    REFERENCE_TIME tNow = 0;
    bool bQuality = false;
    if (GetSampleTimes(pMediaSample, &tStart, &tEnd) == S_OK) {
        // SendEndOfStream uses this time to hold back EC_COMPLETE until the last sample has ended.
        m_SignalTime = tEnd;
        if (SUCCEEDED(StreamTime(tNow))) {
            // A sample due at 400000 and drawn by 550000 is 150000 late, which is Famine; one
            // finished on time or early gives zero or less, which is Flood.
            pQuality->Late = tNow - tStart;
            pQuality->Type = pQuality->Late > 0 ? Famine : Flood;
            pQuality->Proportion = 1000;
            pQuality->TimeStamp = tStart;
            bQuality = true;
        }
    }
    // Must come before SendEndOfStream, which does nothing while a sample is held.
    ClearPendingSample();
    SendEndOfStream();
    return bQuality;
}

// A sink set on the pin takes the message; otherwise it goes to the upstream output pin, and is
// dropped if that pin has no IQualityControl.
void CBaseRenderer::SendQuality(const Quality& q) {
    IBaseFilter* pSelf = static_cast<IBaseFilter*>(this);
    if (IQualityControl* pSink = m_pInputPin->QualitySink()) {
        pSink->Notify(pSelf, q);
        return;
    }
    IPin* pUpstream = nullptr;
    if (FAILED(m_pInputPin->ConnectedTo(&pUpstream)) || pUpstream == nullptr) return;
    IQualityControl* pUpstreamQuality = nullptr;
    if (SUCCEEDED(pUpstream->QueryInterface(IID_IQualityControl, reinterpret_cast<void**>(&pUpstreamQuality))) &&
        pUpstreamQuality != nullptr) {
        pUpstreamQuality->Notify(pSelf, q);
        pUpstreamQuality->Release();
    }
    pUpstream->Release();
}

HRESULT CBaseRenderer::EndOfStream() {
    CAutoLock lock(&m_InterfaceLock);
    CAutoLock sampleLock(&m_RendererLock);
    // A repeated end of stream is ignored. If a sample is still held, SendEndOfStream returns
    // without effect and RenderSample calls it again after drawing.
    if (m_State == State_Stopped || m_bEOS) return S_OK;
    m_bEOS = TRUE;
    if (m_pPosition != nullptr) m_pPosition->EOS();
    Ready();
    SendEndOfStream();
    return S_OK;
}

// Reached from Run, EndOfStream, RenderSample and the timer, whichever finds the conditions met
// first; m_bEOSDelivered keeps the event from going out twice. Callers hold both locks.
void CBaseRenderer::SendEndOfStream() {
    if (!m_bEOS || m_bEOSDelivered || m_State != State_Running || m_pMediaSample != nullptr) return;
    REFERENCE_TIME tNow = 0;
    if (m_pClock != nullptr && m_hTimerQueue != nullptr && SUCCEEDED(StreamTime(tNow)) &&
        m_SignalTime > tNow + kEndOfStreamSlack) {
        // The last sample still plays: EC_COMPLETE goes out when it ends.
        CancelEndOfStreamTimer();
        // Units of 100 ns become milliseconds, plus one so that the timer does not fire early:
        // 300000 units left give 31 ms. A wait cut to the cap is harmless, as the callback
        // measures again and starts another timer.
        const REFERENCE_TIME tWait = (m_SignalTime - tNow) / 10000 + 1;
        const DWORD dwWait = tWait > 0x7fffffff ? 0x7fffffffu : static_cast<DWORD>(tWait);
        // If no timer can be made, the event goes out now instead of being lost.
        if (CreateTimerQueueTimer(&m_hEndOfStreamTimer, m_hTimerQueue, EndOfStreamTimerProc, this, dwWait, 0,
                                  WT_EXECUTEONLYONCE))
            return;
        m_hEndOfStreamTimer = nullptr;
    }
    CancelEndOfStreamTimer();
    m_bEOSDelivered = TRUE;
    NotifyEvent(EC_COMPLETE, S_OK, 0);
}

// Waiting for the callback here would deadlock: the caller holds m_RendererLock, which the
// callback needs, and the callback itself arrives here through SendEndOfStream.
void CBaseRenderer::CancelEndOfStreamTimer() {
    if (m_hEndOfStreamTimer == nullptr) return;
    // Does not wait: a callback in flight finds nothing left to do.
    DeleteTimerQueueTimer(m_hTimerQueue, m_hEndOfStreamTimer, nullptr);
    m_hEndOfStreamTimer = nullptr;
}

void CALLBACK CBaseRenderer::EndOfStreamTimerProc(PVOID pContext, BOOLEAN) {
    auto* pRenderer = static_cast<CBaseRenderer*>(pContext);
    CAutoLock lock(&pRenderer->m_InterfaceLock);
    CAutoLock sampleLock(&pRenderer->m_RendererLock);
    // Checks everything again under the locks, so a callback that fires after a flush, pause or
    // stop sends nothing.
    pRenderer->SendEndOfStream();
}

HRESULT CBaseRenderer::BeginFlush() {
    CAutoLock sampleLock(&m_RendererLock);
    ClearPendingSample();
    CancelEndOfStreamTimer();
    // The flush also discards a pending end of stream; otherwise PrepareReceive would reject the
    // samples that follow.
    m_bEOS = FALSE;
    m_bEOSDelivered = FALSE;
    // A paused renderer waits for the first sample after the flush again.
    if (m_State == State_Paused) NotReady();
    return S_OK;
}

HRESULT CBaseRenderer::EndFlush() {
    if (m_pPosition != nullptr) m_pPosition->ResetMediaTime();
    CAutoLock sampleLock(&m_RendererLock);
    // A leftover end time from before the flush would delay EC_COMPLETE if the new segment ended
    // without a sample.
    m_SignalTime = 0;
    return S_OK;
}

BOOL CBaseRenderer::IsEndOfStream() {
    CAutoLock sampleLock(&m_RendererLock);
    return m_bEOS;
}

// A snapshot: the answer can be out of date once the lock is released.
BOOL CBaseRenderer::HaveCurrentSample() {
    CAutoLock sampleLock(&m_RendererLock);
    return m_pMediaSample != nullptr;
}
