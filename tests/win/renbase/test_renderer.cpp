/*
 * Logs the hooks the base renderer calls. Each hook takes a snapshot with Begin, adds its own
 * details and passes it to Record before it applies a configured refusal or result, so refused and
 * failed calls are logged as well. Active and Inactive then continue into the base class. The
 * streaming thread writes the log while a test reads it, so m_CallLock guards it and Calls hands
 * out copies.
 */
#include "test_renderer.h"

#include <amvideo.h>
#include <dvdmedia.h>

namespace {

// Gives 0 for a null type, a missing or too short format block and other format types. The length
// is checked before the cast so that no header is read past the block's end.
LONG HeaderWidth(const CMediaType* pmt) {
    if (pmt == nullptr || pmt->Format() == nullptr) return 0;
    if (IsEqualGUID(*pmt->FormatType(), FORMAT_VideoInfo) && pmt->FormatLength() >= sizeof(VIDEOINFOHEADER))
        return reinterpret_cast<const VIDEOINFOHEADER*>(pmt->Format())->bmiHeader.biWidth;
    if (IsEqualGUID(*pmt->FormatType(), FORMAT_VideoInfo2) && pmt->FormatLength() >= sizeof(VIDEOINFOHEADER2))
        return reinterpret_cast<const VIDEOINFOHEADER2*>(pmt->Format())->bmiHeader.biWidth;
    return 0;
}

}  // namespace

CTestRenderer::CTestRenderer(LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseRenderer(CLSID_TestRenderer, TEXT("test renderer"), pUnk, phr) {}

// Has to run on the hook's own thread, because the thread id and both lock checks describe the
// caller. The times start at -1 since 0 is a valid start time.
HookCall CTestRenderer::Begin(Hook hook) const {
    HookCall call = {};
    call.hook = hook;
    call.dwThread = GetCurrentThreadId();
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
    if (m_nRefuseWidth != 0 && call.nWidth == m_nRefuseWidth) return E_INVALIDARG;
    return S_OK;
}

HRESULT CTestRenderer::SetMediaType(const CMediaType* pmt) {
    HookCall call = Begin(Hook::SetMediaType);
    call.nWidth = HeaderWidth(pmt);
    // Compared during the call, as the pin's type may change again afterwards.
    call.bTypeIsStored = pmt != nullptr && m_pInputPin != nullptr && m_pInputPin->CurrentMediaType() == *pmt;
    Record(call);
    if (m_nFailSetWidth != 0 && call.nWidth == m_nFailSetWidth) return m_hrSetMediaType;
    return S_OK;
}

HRESULT CTestRenderer::DoRenderSample(IMediaSample* pMediaSample) {
    HookCall call = Begin(Hook::DoRenderSample);
    BYTE* pBuffer = nullptr;
    // Without readable data nFrame keeps its 0, which looks the same as frame 0.
    if (SUCCEEDED(pMediaSample->GetPointer(&pBuffer)) && pBuffer != nullptr && pMediaSample->GetActualDataLength() > 0)
        call.nFrame = pBuffer[0];
    REFERENCE_TIME rtEnd = 0;
    if (FAILED(pMediaSample->GetTime(&call.rtStart, &rtEnd))) call.rtStart = -1;
    REFERENCE_TIME rtNow = 0;
    // On failure, as without a clock, the -1 from Begin stays.
    if (SUCCEEDED(StreamTime(rtNow))) call.rtStreamTime = rtNow;
    Record(call);
    return m_hrRender;
}

HRESULT CTestRenderer::Active() {
    Record(Begin(Hook::Active));
    return CBaseRenderer::Active();
}

HRESULT CTestRenderer::Inactive() {
    Record(Begin(Hook::Inactive));
    return CBaseRenderer::Inactive();
}

CBasePin* CTestRenderer::GetPin(int n) { return m_bNoPin ? nullptr : CBaseRenderer::GetPin(n); }

std::vector<HookCall> CTestRenderer::Calls() {
    CAutoLock lock(&m_CallLock);
    return m_Calls;
}

std::vector<HookCall> CTestRenderer::Calls(Hook hook) {
    CAutoLock lock(&m_CallLock);
    std::vector<HookCall> calls;
    for (const HookCall& call : m_Calls)
        if (call.hook == hook) calls.push_back(call);
    return calls;
}

void CTestRenderer::ClearCalls() {
    CAutoLock lock(&m_CallLock);
    m_Calls.clear();
}
