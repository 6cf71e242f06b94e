#include "camsim_filter.h"

#include <stdio.h>

#include <new>

#include "camsim_control.h"
#include "camsim_filter_ids.h"

// {6F0A3C2E-8B1D-4E57-9C44-2D7B1E5A9F31}, CAMSIM_FILTER_CLSID_TEXT
const CLSID CLSID_CamSimFilter = {0x6f0a3c2e, 0x8b1d, 0x4e57, {0x9c, 0x44, 0x2d, 0x7b, 0x1e, 0x5a, 0x9f, 0x31}};

volatile LONG CCamSimFilter::m_cLive = 0;
volatile LONG CCamSimFilter::m_cReferences = 0;

namespace {

// The filter has no pins: its enumerator is always at the end.
class CEmptyPinEnum : public CUnknown, public IEnumPins {
public:
    DECLARE_IUNKNOWN
    CEmptyPinEnum() : CUnknown(TEXT("CamSim pin enumerator"), nullptr) {}

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IEnumPins)) return GetInterface(static_cast<IEnumPins*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    STDMETHODIMP Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) override {
        // pcFetched may be left out only when one pin is asked for, as the return code then tells
        // the whole result.
        if (ppPins == nullptr || (cPins != 1 && pcFetched == nullptr)) return E_POINTER;
        if (pcFetched != nullptr) *pcFetched = 0;
        return cPins == 0 ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG cPins) override { return cPins == 0 ? S_OK : S_FALSE; }
    STDMETHODIMP Reset() override { return S_OK; }
    STDMETHODIMP Clone(IEnumPins** ppEnum) override { return Create(ppEnum); }

    static HRESULT Create(IEnumPins** ppEnum) {
        if (ppEnum == nullptr) return E_POINTER;
        CEmptyPinEnum* pEnum = new (std::nothrow) CEmptyPinEnum();
        if (pEnum == nullptr) {
            *ppEnum = nullptr;
            return E_OUTOFMEMORY;
        }
        // A new CUnknown starts with a count of 0, so this query takes the one reference that the
        // caller then owns.
        return pEnum->NonDelegatingQueryInterface(IID_IEnumPins, reinterpret_cast<void**>(ppEnum));
    }
};

// Reads a VT_I4 (or convertible) value of the property bag.
HRESULT ReadBagLong(IPropertyBag* pBag, LPCOLESTR pszName, LONG* pValue) {
    VARIANT var;
    VariantInit(&var);
    var.vt = VT_I4;
    HRESULT hr = pBag->Read(pszName, &var, nullptr);
    // The bag may answer in another type; the in-place conversion turns the string "3" into the
    // number 3, for example. On failure *pValue keeps the caller's default.
    if (SUCCEEDED(hr)) hr = VariantChangeType(&var, &var, 0, VT_I4);
    if (SUCCEEDED(hr)) *pValue = var.lVal;
    VariantClear(&var);
    return hr;
}

} // namespace

CCamSimFilter::CCamSimFilter(LPUNKNOWN pUnkOuter) : CUnknown(TEXT("CamSim capture filter"), pUnkOuter) {
    InterlockedIncrement(&m_cLive);
}

CCamSimFilter::~CCamSimFilter() {
    if (m_hObject != nullptr) CloseHandle(m_hObject);
    InterlockedDecrement(&m_cLive);
}

CUnknown* CALLBACK CCamSimFilter::CreateInstance(LPUNKNOWN pUnkOuter, HRESULT* phr) {
    CCamSimFilter* pFilter = new (std::nothrow) CCamSimFilter(pUnkOuter);
    // phr is written on failure alone. The new object has a count of 0 until its creator queries
    // it.
    if (pFilter == nullptr && phr != nullptr) *phr = E_OUTOFMEMORY;
    return pFilter;
}

HRESULT STDMETHODCALLTYPE CCamSimFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IBaseFilter) || IsEqualIID(riid, IID_IMediaFilter) || IsEqualIID(riid, IID_IPersist))
        return GetInterface(static_cast<IBaseFilter*>(this), ppv);
    if (IsEqualIID(riid, IID_IPersistPropertyBag)) return GetInterface(static_cast<IPersistPropertyBag*>(this), ppv);
    if (IsEqualIID(riid, IID_IKsObject)) {
        CAutoLock lock(&m_Lock);
        if (m_nVariant != CAMSIM_VARIANT_NO_KSOBJECT) return GetInterface(static_cast<IKsObject*>(this), ppv);
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// Every reference on the filter, through any of its interfaces, ends here.
ULONG STDMETHODCALLTYPE CCamSimFilter::NonDelegatingAddRef() {
    InterlockedIncrement(&m_cReferences);
    return CUnknown::NonDelegatingAddRef();
}

ULONG STDMETHODCALLTYPE CCamSimFilter::NonDelegatingRelease() {
    InterlockedDecrement(&m_cReferences);
    return CUnknown::NonDelegatingRelease();
}

STDMETHODIMP CCamSimFilter::GetClassID(CLSID* pClsID) {
    if (pClsID == nullptr) return E_POINTER;
    *pClsID = CLSID_CamSimFilter;
    return S_OK;
}

STDMETHODIMP CCamSimFilter::Stop() {
    CAutoLock lock(&m_Lock);
    // There are no pins and so no streaming to wind down, which lets the state change at once, as
    // in Pause and Run.
    m_State = State_Stopped;
    return S_OK;
}

STDMETHODIMP CCamSimFilter::Pause() {
    CAutoLock lock(&m_Lock);
    m_State = State_Paused;
    return S_OK;
}

STDMETHODIMP CCamSimFilter::Run(REFERENCE_TIME) {
    CAutoLock lock(&m_Lock);
    m_State = State_Running;
    return S_OK;
}

STDMETHODIMP CCamSimFilter::GetState(DWORD, FILTER_STATE* State) {
    if (State == nullptr) return E_POINTER;
    CAutoLock lock(&m_Lock);
    *State = m_State;
    return S_OK;
}

STDMETHODIMP CCamSimFilter::SetSyncSource(IReferenceClock* pClock) {
    CAutoLock lock(&m_Lock);
    m_pClock = pClock;
    return S_OK;
}

STDMETHODIMP CCamSimFilter::GetSyncSource(IReferenceClock** pClock) {
    if (pClock == nullptr) return E_POINTER;
    CAutoLock lock(&m_Lock);
    return m_pClock.CopyTo(pClock);
}

STDMETHODIMP CCamSimFilter::EnumPins(IEnumPins** ppEnum) { return CEmptyPinEnum::Create(ppEnum); }

STDMETHODIMP CCamSimFilter::FindPin(LPCWSTR Id, IPin** ppPin) {
    if (Id == nullptr || ppPin == nullptr) return E_POINTER;
    *ppPin = nullptr;
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP CCamSimFilter::QueryFilterInfo(FILTER_INFO* pInfo) {
    if (pInfo == nullptr) return E_POINTER;
    CAutoLock lock(&m_Lock);
    lstrcpynW(pInfo->achName, m_szName, MAX_FILTER_NAME);
    pInfo->pGraph = m_pGraph;
    // The caller gets its own reference and has to release it.
    if (m_pGraph != nullptr) m_pGraph->AddRef();
    return S_OK;
}

STDMETHODIMP CCamSimFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) {
    CAutoLock lock(&m_Lock);
    // Held without a reference: the graph holds its filters, so a counted pointer back would keep
    // both alive. It is null when the filter leaves the graph.
    m_pGraph = pGraph;
    if (pName != nullptr)
        lstrcpynW(m_szName, pName, MAX_FILTER_NAME);
    else
        m_szName[0] = L'\0';
    return S_OK;
}

STDMETHODIMP CCamSimFilter::QueryVendorInfo(LPWSTR* pVendorInfo) {
    if (pVendorInfo == nullptr) return E_POINTER;
    *pVendorInfo = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CCamSimFilter::InitNew() { return S_OK; }

STDMETHODIMP CCamSimFilter::Load(IPropertyBag* pPropBag, IErrorLog*) {
    if (pPropBag == nullptr) return E_POINTER;
    CAutoLock lock(&m_Lock);
    if (m_bLoaded) return E_UNEXPECTED;
    LONG nCamera = -1;
    LONG nVariant = CAMSIM_VARIANT_NORMAL;
    HRESULT hr = ReadBagLong(pPropBag, CAMSIM_BAG_CAMERA, &nCamera);
    if (FAILED(hr)) return hr;
    if (nCamera < 0 || nCamera >= CAMSIM_CAMERA_COUNT) return E_INVALIDARG;
    // A missing or unreadable variant counts as normal, whereas the camera number is required.
    if (FAILED(ReadBagLong(pPropBag, CAMSIM_BAG_VARIANT, &nVariant))) nVariant = CAMSIM_VARIANT_NORMAL;

    if (nVariant == CAMSIM_VARIANT_UNBINDABLE) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

    HANDLE hObject = nullptr;
    if (nVariant == CAMSIM_VARIANT_DEAD_HANDLE) {
        // A valid handle of the wrong kind: DeviceIoControl on it fails.
        hObject = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    } else {
        WCHAR szPath[64];
        // Camera 3 gives the path \\.\ZeloCamSim3. The empty wide literal makes the whole
        // concatenation wide.
        swprintf(szPath, 64, L"" CAMSIM_DEVICE_PATH_PREFIX "%ld", nCamera);
        hObject = CreateFileW(szPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
        // CreateFileW signals failure with INVALID_HANDLE_VALUE and CreateEventW with null;
        // mapping one to the other lets a single test below serve both.
        if (hObject == INVALID_HANDLE_VALUE) hObject = nullptr;
    }
    if (hObject == nullptr) return HRESULT_FROM_WIN32(GetLastError());
    // Stored only once everything has succeeded, so a failed Load leaves the filter as it was and
    // may be tried again.
    m_hObject = hObject;
    m_nCamera = nCamera;
    m_nVariant = nVariant;
    m_bLoaded = true;
    return S_OK;
}

STDMETHODIMP CCamSimFilter::Save(IPropertyBag*, BOOL, BOOL) { return E_NOTIMPL; }

STDMETHODIMP_(HANDLE) CCamSimFilter::KsGetObjectHandle() {
    CAutoLock lock(&m_Lock);
    return m_hObject;
}
