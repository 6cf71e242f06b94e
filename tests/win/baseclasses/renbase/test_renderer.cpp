/*
 * Records what the base renderer does to its hooks and lets a test choose the answers. A hook
 * override fills a record with Begin, adds what it alone knows and stores it with Record before it
 * answers or calls the base, so refused and failing calls are listed too. Events take a second
 * path: JoinFilterGraph puts a recording sink between the base and the graph. Both lists share
 * m_CallLock, which is taken last and briefly, and readers get copies, so a test can look at them
 * while the streaming thread goes on.
 */
#include "test_renderer.h"

#include <amvideo.h>
#include <dvdmedia.h>

namespace {

// Gives 0 for a null type, a missing format block, another format or a block too short for its
// header. Since 0 also means "none" in the refusal settings, such a type never matches one of
// them.
LONG HeaderWidth(const CMediaType* pmt) {
    if (pmt == nullptr || pmt->Format() == nullptr) return 0;
    if (IsEqualGUID(*pmt->FormatType(), FORMAT_VideoInfo) && pmt->FormatLength() >= sizeof(VIDEOINFOHEADER))
        return reinterpret_cast<const VIDEOINFOHEADER*>(pmt->Format())->bmiHeader.biWidth;
    if (IsEqualGUID(*pmt->FormatType(), FORMAT_VideoInfo2) && pmt->FormatLength() >= sizeof(VIDEOINFOHEADER2))
        return reinterpret_cast<const VIDEOINFOHEADER2*>(pmt->Format())->bmiHeader.biWidth;
    return 0;
}

// The records that keep() accepts, in their order.
template <typename Record, typename Keep>
std::vector<Record> Kept(const std::vector<Record>& records, Keep keep) {
    std::vector<Record> kept;
    for (const Record& record : records)
        if (keep(record)) kept.push_back(record);
    return kept;
}

} // namespace

CTestRenderer::CTestRenderer(LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseRenderer(CLSID_TestRenderer, TEXT("test renderer"), pUnk, phr) {}

HookCall CTestRenderer::Begin(Hook hook) const {
    // Zeroed first, so fields that a hook does not fill read 0 or false. The two times start at -1
    // instead, because 0 is a valid time.
    HookCall call = {};
    call.hook = hook;
    call.dwThread = GetCurrentThreadId();
    // CritCheckIn answers for the calling thread, so Begin has to run on the hook's own thread.
    call.bFilterLock = CritCheckIn(&m_InterfaceLock) != FALSE;
    call.bSampleLock = CritCheckIn(&m_RendererLock) != FALSE;
    call.rtStart = -1;
    call.rtStreamTime = -1;
    call.state = m_State;
    return call;
}

void CTestRenderer::Record(const HookCall& call) {
    CAutoLock lock(&m_CallLock);
    m_Calls.push_back(call);
}

HRESULT CTestRenderer::CheckMediaType(const CMediaType* pmt) {
    HookCall call = Begin(Hook::CheckMediaType);
    call.nWidth = HeaderWidth(pmt);
    Record(call);
    if (pmt == nullptr) return E_POINTER;
    if (!IsEqualGUID(*pmt->Type(), MEDIATYPE_Video) || !IsEqualGUID(*pmt->Subtype(), MEDIASUBTYPE_RGB24))
        return E_INVALIDARG;
    // With m_nRefuseWidth at 16, a 16 x 24 type is refused and a 32 x 24 one passes; at 0 no width
    // is refused.
    if (m_nRefuseWidth != 0 && call.nWidth == m_nRefuseWidth) return E_INVALIDARG;
    return S_OK;
}

HRESULT CTestRenderer::SetMediaType(const CMediaType* pmt) {
    HookCall call = Begin(Hook::SetMediaType);
    call.nWidth = HeaderWidth(pmt);
    // Compares with what the pin holds at this moment, which tells whether the base stored the
    // type before or after calling the hook.
    call.bTypeIsStored = pmt != nullptr && m_pInputPin != nullptr && m_pInputPin->CurrentMediaType() == *pmt;
    Record(call);
    if (m_nFailSetWidth != 0 && call.nWidth == m_nFailSetWidth) return m_hrSetMediaType;
    return S_OK;
}

HRESULT CTestRenderer::DoRenderSample(IMediaSample* pMediaSample) {
    HookCall call = Begin(Hook::DoRenderSample);
    BYTE* pBuffer = nullptr;
    // The frame number is the sample's first byte, so it ranges from 0 to 255. A sample without
    // data leaves 0 and looks like frame 0.
    if (SUCCEEDED(pMediaSample->GetPointer(&pBuffer)) && pBuffer != nullptr && pMediaSample->GetActualDataLength() > 0)
        call.nFrame = pBuffer[0];
    REFERENCE_TIME rtEnd = 0;
    // Resets the start on failure, in case the call wrote to it before failing.
    if (FAILED(pMediaSample->GetTime(&call.rtStart, &rtEnd))) call.rtStart = -1;
    REFERENCE_TIME rtNow = 0;
    if (SUCCEEDED(StreamTime(rtNow))) call.rtStreamTime = rtNow;
    Record(call);
    return m_hrRender;
}

HRESULT CTestRenderer::Active() {
    // Recorded ahead of the base's own work, so the state in the record is the one on entry.
    Record(Begin(Hook::Active));
    return CBaseRenderer::Active();
}

HRESULT CTestRenderer::Inactive() {
    Record(Begin(Hook::Inactive));
    return CBaseRenderer::Inactive();
}

CBasePin* CTestRenderer::GetPin(int n) { return m_bNoPin ? nullptr : CBaseRenderer::GetPin(n); }

STDMETHODIMP CTestRenderer::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) {
    // Held over both the base call and the swap, so that a thread taking the filter lock does not
    // find the bare sink in between.
    CAutoLock lock(&m_InterfaceLock);
    const HRESULT hr = CBaseRenderer::JoinFilterGraph(pGraph, pName);
    // The base fetches the sink afresh on every join, so the wrapper does not wrap itself. On
    // leaving the graph the sink is null, and it stays null here too.
    m_RecordingSink.m_pGraphSink = m_pSink;
    if (m_pSink != nullptr) m_pSink = &m_RecordingSink;
    return hr;
}

STDMETHODIMP CTestRenderer::CRecordingSink::Notify(LONG lCode, LONG_PTR lParam1, LONG_PTR lParam2) {
    {
        // The inner block drops the lock before the event is passed on, so the graph's sink runs
        // without m_CallLock and may cause further calls that record.
        CAutoLock lock(&m_pRenderer->m_CallLock);
        m_pRenderer->m_SentEvents.push_back({lCode, m_pRenderer->m_State});
    }
    return m_pGraphSink != nullptr ? m_pGraphSink->Notify(lCode, lParam1, lParam2) : E_NOTIMPL;
}

std::vector<HookCall> CTestRenderer::Calls() {
    CAutoLock lock(&m_CallLock);
    return m_Calls;
}

std::vector<HookCall> CTestRenderer::Calls(Hook hook) {
    CAutoLock lock(&m_CallLock);
    return Kept(m_Calls, [hook](const HookCall& call) { return call.hook == hook; });
}

std::vector<SentEvent> CTestRenderer::SentEvents(long lCode) {
    CAutoLock lock(&m_CallLock);
    return Kept(m_SentEvents, [lCode](const SentEvent& event) { return event.lCode == lCode; });
}

void CTestRenderer::ClearCalls() {
    CAutoLock lock(&m_CallLock);
    m_Calls.clear();
    m_SentEvents.clear();
}

bool CTestRenderer::WaitForStreamTime(REFERENCE_TIME rtStream, DWORD dwTimeout) {
    IReferenceClock* pClock = nullptr;
    REFERENCE_TIME tStart = 0;
    {
        // Clock and start time are taken together under the filter lock, and the clock gets a
        // reference of its own. The wait then runs without the lock, which would otherwise hold up
        // state changes and the streaming thread.
        CAutoLock lock(&m_InterfaceLock);
        if (m_pClock == nullptr) return false;
        pClock = m_pClock;
        pClock->AddRef();
        tStart = m_tStart;
    }
    CAMEvent evReached;
    DWORD_PTR dwAdvise = 0;
    bool bReached = false;
    // Fires at tStart + rtStream: with rtStream at 200000, that is 20 ms after the start of the
    // run.
    if (SUCCEEDED(pClock->AdviseTime(tStart, rtStream, reinterpret_cast<HEVENT>(static_cast<HANDLE>(evReached)),
                                     &dwAdvise))) {
        bReached = evReached.Wait(dwTimeout) != FALSE;
        // A one-shot advise is used up once it fires. After a timeout it is still pending and
        // would signal an event that is destroyed on return, so it must be cancelled.
        if (!bReached) pClock->Unadvise(dwAdvise);
    }
    pClock->Release();
    return bReached;
}
