#include "posthru.h"

#include <uuids.h>
#include <vfwmsgs.h>
#include <wrl/client.h>

#include <cmath>

using Microsoft::WRL::ComPtr;

namespace {

// Media time counts 100 ns units, so 1.5 s is 15000000.
const double kUnitsPerSecond = 10000000.0;
// The Automation booleans of IMediaPosition.
const LONG kOaTrue = -1;
const LONG kOaFalse = 0;

} // namespace

// A missing pin is reported through phr alone. The object still exists then but must be discarded,
// because GetPeerSeeking dereferences m_pPin.
CPosPassThru::CPosPassThru(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr, IPin* pPin)
    : CUnknown(pName, pUnk), m_pPin(pPin) {
    if (pPin == nullptr && phr != nullptr) *phr = E_POINTER;
}

STDMETHODIMP CPosPassThru::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    // Both interfaces derive from IUnknown separately, so the cast picks which vtable the caller
    // receives.
    if (IsEqualIID(riid, IID_IMediaSeeking)) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    if (IsEqualIID(riid, IID_IMediaPosition)) return GetInterface(static_cast<IMediaPosition*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CPosPassThru::GetPeerSeeking(IMediaSeeking** ppSeeking) {
    *ppSeeking = nullptr;
    ComPtr<IPin> pPeer;
    if (FAILED(m_pPin->ConnectedTo(&pPeer)) || !pPeer) return VFW_E_NOT_CONNECTED;
    if (FAILED(pPeer->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(ppSeeking))) ||
        *ppSeeking == nullptr) {
        *ppSeeking = nullptr;
        return E_NOTIMPL;
    }
    return S_OK;
}

#define PASS_UPSTREAM(call)                           \
    ComPtr<IMediaSeeking> pSeeking;                   \
    const HRESULT hrPeer = GetPeerSeeking(&pSeeking); \
    if (FAILED(hrPeer)) return hrPeer;                \
    return pSeeking->call

STDMETHODIMP CPosPassThru::GetCapabilities(DWORD* pCapabilities) {
    if (pCapabilities == nullptr) return E_POINTER;
    PASS_UPSTREAM(GetCapabilities(pCapabilities));
}

STDMETHODIMP CPosPassThru::CheckCapabilities(DWORD* pCapabilities) {
    if (pCapabilities == nullptr) return E_POINTER;
    PASS_UPSTREAM(CheckCapabilities(pCapabilities));
}

STDMETHODIMP CPosPassThru::IsFormatSupported(const GUID* pFormat) {
    if (pFormat == nullptr) return E_POINTER;
    PASS_UPSTREAM(IsFormatSupported(pFormat));
}

STDMETHODIMP CPosPassThru::QueryPreferredFormat(GUID* pFormat) {
    if (pFormat == nullptr) return E_POINTER;
    PASS_UPSTREAM(QueryPreferredFormat(pFormat));
}

STDMETHODIMP CPosPassThru::GetTimeFormat(GUID* pFormat) {
    if (pFormat == nullptr) return E_POINTER;
    PASS_UPSTREAM(GetTimeFormat(pFormat));
}

STDMETHODIMP CPosPassThru::IsUsingTimeFormat(const GUID* pFormat) {
    if (pFormat == nullptr) return E_POINTER;
    PASS_UPSTREAM(IsUsingTimeFormat(pFormat));
}

STDMETHODIMP CPosPassThru::SetTimeFormat(const GUID* pFormat) {
    if (pFormat == nullptr) return E_POINTER;
    PASS_UPSTREAM(SetTimeFormat(pFormat));
}

STDMETHODIMP CPosPassThru::GetDuration(LONGLONG* pDuration) {
    if (pDuration == nullptr) return E_POINTER;
    PASS_UPSTREAM(GetDuration(pDuration));
}

STDMETHODIMP CPosPassThru::GetStopPosition(LONGLONG* pStop) {
    if (pStop == nullptr) return E_POINTER;
    PASS_UPSTREAM(GetStopPosition(pStop));
}

STDMETHODIMP CPosPassThru::GetCurrentPosition(LONGLONG* pCurrent) {
    if (pCurrent == nullptr) return E_POINTER;
    ComPtr<IMediaSeeking> pSeeking;
    const HRESULT hrPeer = GetPeerSeeking(&pSeeking);
    if (FAILED(hrPeer)) return hrPeer;
    // Our own media time is in 100 ns units; it only answers for that format.
    LONGLONG llStart = 0;
    LONGLONG llEnd = 0;
    // GetMediaTime is virtual. The base version returns S_FALSE and the question goes upstream;
    // the renderer version returns the registered sample, so with a sample from 5000000 to 5400000
    // the answer is 5000000. If upstream counts in another format, such as frames, the stored time
    // would have the wrong unit and is not used.
    if (pSeeking->IsUsingTimeFormat(&TIME_FORMAT_MEDIA_TIME) == S_OK && GetMediaTime(&llStart, &llEnd) == S_OK) {
        *pCurrent = llStart;
        return S_OK;
    }
    return pSeeking->GetCurrentPosition(pCurrent);
}

STDMETHODIMP CPosPassThru::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                             const GUID* pSourceFormat) {
    if (pTarget == nullptr) return E_POINTER;
    PASS_UPSTREAM(ConvertTimeFormat(pTarget, pTargetFormat, Source, pSourceFormat));
}

STDMETHODIMP CPosPassThru::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) {
    PASS_UPSTREAM(SetPositions(pCurrent, dwCurrentFlags, pStop, dwStopFlags));
}

STDMETHODIMP CPosPassThru::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
    PASS_UPSTREAM(GetPositions(pCurrent, pStop));
}

STDMETHODIMP CPosPassThru::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
    PASS_UPSTREAM(GetAvailable(pEarliest, pLatest));
}

// A zero rate is refused before upstream is asked; negative rates are left for upstream to judge.
STDMETHODIMP CPosPassThru::SetRate(double dRate) {
    if (dRate == 0.0) return E_INVALIDARG;
    PASS_UPSTREAM(SetRate(dRate));
}

STDMETHODIMP CPosPassThru::GetRate(double* pdRate) {
    if (pdRate == nullptr) return E_POINTER;
    PASS_UPSTREAM(GetRate(pdRate));
}

STDMETHODIMP CPosPassThru::GetPreroll(LONGLONG* pllPreroll) {
    if (pllPreroll == nullptr) return E_POINTER;
    PASS_UPSTREAM(GetPreroll(pllPreroll));
}

#undef PASS_UPSTREAM

HRESULT CPosPassThru::GetMediaTime(LONGLONG*, LONGLONG*) { return S_FALSE; }

// Loads the registered type library on each call, so the Automation methods fail with the loader's
// error where it is not registered. The caller receives a counted reference.
HRESULT CPosPassThru::GetPositionTypeInfo(ITypeInfo** ppTInfo) {
    *ppTInfo = nullptr;
    ComPtr<ITypeLib> pTypeLib;
    HRESULT hr = LoadRegTypeLib(LIBID_QuartzTypeLib, 1, 0, LOCALE_SYSTEM_DEFAULT, &pTypeLib);
    if (FAILED(hr)) return hr;
    return pTypeLib->GetTypeInfoOfGuid(IID_IMediaPosition, ppTInfo);
}

STDMETHODIMP CPosPassThru::GetTypeInfoCount(UINT* pctinfo) {
    if (pctinfo == nullptr) return E_POINTER;
    *pctinfo = 1;
    return S_OK;
}

STDMETHODIMP CPosPassThru::GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo) {
    if (ppTInfo == nullptr) return E_POINTER;
    *ppTInfo = nullptr;
    if (iTInfo != 0) return DISP_E_BADINDEX;
    return GetPositionTypeInfo(ppTInfo);
}

STDMETHODIMP CPosPassThru::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) {
    // IDispatch reserves riid and requires IID_NULL.
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    ComPtr<ITypeInfo> pTypeInfo;
    const HRESULT hr = GetPositionTypeInfo(&pTypeInfo);
    if (FAILED(hr)) return hr;
    return DispGetIDsOfNames(pTypeInfo.Get(), rgszNames, cNames, rgDispId);
}

STDMETHODIMP CPosPassThru::Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                                  VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    ComPtr<ITypeInfo> pTypeInfo;
    const HRESULT hr = GetPositionTypeInfo(&pTypeInfo);
    if (FAILED(hr)) return hr;
    // DispInvoke calls through the vtable that the type information describes, so the object must
    // be passed as IMediaPosition; a pointer to another base would reach the wrong methods.
    return DispInvoke(static_cast<IMediaPosition*>(this), pTypeInfo.Get(), dispIdMember, wFlags, pDispParams,
                      pVarResult, pExcepInfo, puArgErr);
}

HRESULT CPosPassThru::ToSeconds(IMediaSeeking* pSeeking, LONGLONG llTime, REFTIME* pSeconds) {
    LONGLONG llMedia = llTime;
    if (pSeeking->IsUsingTimeFormat(&TIME_FORMAT_MEDIA_TIME) != S_OK) {
        // A null source format means the peer's current one. The result is in 100 ns units, so
        // 25000000 becomes 2.5 s.
        const HRESULT hr = pSeeking->ConvertTimeFormat(&llMedia, &TIME_FORMAT_MEDIA_TIME, llTime, nullptr);
        if (FAILED(hr)) return hr;
    }
    *pSeconds = static_cast<double>(llMedia) / kUnitsPerSecond;
    return S_OK;
}

HRESULT CPosPassThru::FromSeconds(IMediaSeeking* pSeeking, REFTIME seconds, LONGLONG* pTime) {
    const double units = seconds * kUnitsPerSecond;
    // The range is tested while the value is still a double, because llround has no defined result
    // beyond 64 bits. The limit lies just under the LONGLONG maximum of about 9.22e18; NaN and
    // infinity are refused too.
    if (!std::isfinite(units) || std::fabs(units) >= 9.2e18) return E_INVALIDARG;
    const LONGLONG llMedia = static_cast<LONGLONG>(std::llround(units));
    *pTime = llMedia;
    // A null target format means the peer's current one. For 0.1 s, llMedia is 1000000, which is
    // the final answer when the peer already uses media time.
    if (pSeeking->IsUsingTimeFormat(&TIME_FORMAT_MEDIA_TIME) != S_OK)
        return pSeeking->ConvertTimeFormat(pTime, nullptr, llMedia, &TIME_FORMAT_MEDIA_TIME);
    return S_OK;
}

// pGet names one of this class's IMediaSeeking getters. That getter finds the peer by itself; the
// pointer obtained here serves the conversion of its result. Calling through the member pointer
// keeps virtual dispatch, so get_CurrentPosition also benefits from the renderer's stored time.
HRESULT CPosPassThru::GetSeconds(HRESULT (STDMETHODCALLTYPE CPosPassThru::*pGet)(LONGLONG*), REFTIME* pSeconds) {
    if (pSeconds == nullptr) return E_POINTER;
    ComPtr<IMediaSeeking> pSeeking;
    HRESULT hr = GetPeerSeeking(&pSeeking);
    if (FAILED(hr)) return hr;
    LONGLONG llTime = 0;
    hr = (this->*pGet)(&llTime);
    if (FAILED(hr)) return hr;
    return ToSeconds(pSeeking.Get(), llTime, pSeconds);
}

HRESULT CPosPassThru::SetSeconds(REFTIME seconds, bool bCurrent) {
    ComPtr<IMediaSeeking> pSeeking;
    HRESULT hr = GetPeerSeeking(&pSeeking);
    if (FAILED(hr)) return hr;
    LONGLONG llTime = 0;
    hr = FromSeconds(pSeeking.Get(), seconds, &llTime);
    if (FAILED(hr)) return hr;
    // The position not being set is passed as null with no-positioning flags, so moving the
    // current position leaves the stop position alone, and the reverse.
    if (bCurrent)
        return pSeeking->SetPositions(&llTime, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    return pSeeking->SetPositions(nullptr, AM_SEEKING_NoPositioning, &llTime, AM_SEEKING_AbsolutePositioning);
}

HRESULT CPosPassThru::CanSeek(DWORD dwCapability, LONG* pCanSeek) {
    if (pCanSeek == nullptr) return E_POINTER;
    // CheckCapabilities writes the bits it found back into its argument, hence the local copy.
    // Exactly S_OK gives -1 and another success code gives 0; a failure is returned with pCanSeek
    // unwritten.
    DWORD dwCaps = dwCapability;
    const HRESULT hr = CheckCapabilities(&dwCaps);
    if (FAILED(hr)) return hr;
    *pCanSeek = hr == S_OK ? kOaTrue : kOaFalse;
    return S_OK;
}

STDMETHODIMP CPosPassThru::get_Duration(REFTIME* plength) { return GetSeconds(&CPosPassThru::GetDuration, plength); }

STDMETHODIMP CPosPassThru::put_CurrentPosition(REFTIME llTime) { return SetSeconds(llTime, true); }

STDMETHODIMP CPosPassThru::get_CurrentPosition(REFTIME* pllTime) {
    return GetSeconds(&CPosPassThru::GetCurrentPosition, pllTime);
}

STDMETHODIMP CPosPassThru::get_StopTime(REFTIME* pllTime) {
    return GetSeconds(&CPosPassThru::GetStopPosition, pllTime);
}

STDMETHODIMP CPosPassThru::put_StopTime(REFTIME llTime) { return SetSeconds(llTime, false); }

STDMETHODIMP CPosPassThru::get_PrerollTime(REFTIME* pllTime) { return GetSeconds(&CPosPassThru::GetPreroll, pllTime); }

// IMediaSeeking has no way to set a preroll.
STDMETHODIMP CPosPassThru::put_PrerollTime(REFTIME) { return E_NOTIMPL; }

STDMETHODIMP CPosPassThru::put_Rate(double dRate) { return SetRate(dRate); }

STDMETHODIMP CPosPassThru::get_Rate(double* pdRate) { return GetRate(pdRate); }

STDMETHODIMP CPosPassThru::CanSeekForward(LONG* pCanSeekForward) {
    return CanSeek(AM_SEEKING_CanSeekForwards, pCanSeekForward);
}

STDMETHODIMP CPosPassThru::CanSeekBackward(LONG* pCanSeekBackward) {
    return CanSeek(AM_SEEKING_CanSeekBackwards, pCanSeekBackward);
}

// ------------------------------------------------------ CRendererPosPassThru

CRendererPosPassThru::CRendererPosPassThru(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr, IPin* pPin)
    : CPosPassThru(pName, pUnk, phr, pPin), m_StartMedia(0), m_EndMedia(0), m_bReset(TRUE) {}

// Called by the renderer when it accepts a sample, so the reported position moves on at
// acceptance, before the sample is drawn.
HRESULT CRendererPosPassThru::RegisterMediaTime(LONGLONG StartTime, LONGLONG EndTime) {
    CAutoLock lock(&m_PositionLock);
    m_StartMedia = StartTime;
    m_EndMedia = EndTime;
    m_bReset = FALSE;
    return S_OK;
}

HRESULT CRendererPosPassThru::ResetMediaTime() {
    CAutoLock lock(&m_PositionLock);
    m_StartMedia = 0;
    m_EndMedia = 0;
    m_bReset = TRUE;
    return S_OK;
}

HRESULT CRendererPosPassThru::EOS() {
    CAutoLock lock(&m_PositionLock);
    if (m_bReset) return S_FALSE;
    // With a last sample from 0 to 400000, the position reported from now on is 400000. Without a
    // registered sample there is no end to move to, and S_FALSE says so.
    m_StartMedia = m_EndMedia;
    return S_OK;
}

HRESULT CRendererPosPassThru::GetMediaTime(LONGLONG* pStartTime, LONGLONG* pEndTime) {
    if (pStartTime == nullptr || pEndTime == nullptr) return E_POINTER;
    CAutoLock lock(&m_PositionLock);
    // Both times are read under the lock, so they belong to the same sample. S_FALSE sends
    // GetCurrentPosition upstream.
    if (m_bReset) return S_FALSE;
    *pStartTime = m_StartMedia;
    *pEndTime = m_EndMedia;
    return S_OK;
}
