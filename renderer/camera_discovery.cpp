// Device discovery: walks the video input devices, probes each capture filter
// with the driver's state query and chooses the first answering device whose
// friendly name equals m_szDeviceName, or else the last device that answered.
// The whole run holds m_FrameLock; every reference it takes is released on
// every way out.
#include "camera_feed_renderer.h"

#include <string.h>

#include <new>

#include "driver_link.h"
#include "ks_object.h"
#include "wxutil.h"

using Microsoft::WRL::ComPtr;

namespace {

// The ANSI form (CP_ACP) of text up to its first zero character; null is the
// empty text, as for any BSTR.
HRESULT ToAnsi(const WCHAR* text, std::unique_ptr<char[]>* pAnsi) {
    if (!text) text = L"";
    int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return HResultFromLastError();
    std::unique_ptr<char[]> ansi(new (std::nothrow) char[bytes]);
    if (!ansi) return E_OUTOFMEMORY;
    if (WideCharToMultiByte(CP_ACP, 0, text, -1, ansi.get(), bytes, nullptr, nullptr) <= 0) {
        return HResultFromLastError();
    }
    *pAnsi = std::move(ansi);
    return S_OK;
}

// A device's "FriendlyName", preset to VT_BSTR before it is read. Clear()
// reports the failure of clearing it; the destructor clears it on the early
// ways out.
class FriendlyNameVariant {
public:
    FriendlyNameVariant() {
        VariantInit(&m_var);
        m_var.vt = VT_BSTR;
        m_var.bstrVal = nullptr;
    }
    ~FriendlyNameVariant() { VariantClear(&m_var); }
    FriendlyNameVariant(const FriendlyNameVariant&) = delete;
    FriendlyNameVariant& operator=(const FriendlyNameVariant&) = delete;

    VARIANT* Get() { return &m_var; }
    HRESULT Clear() { return VariantClear(&m_var); }

    // The name as ANSI text; a value that is not a string is changed to text first.
    HRESULT ToAnsiText(std::unique_ptr<char[]>* pAnsi) {
        if (m_var.vt != VT_BSTR) {
            HRESULT hr = VariantChangeType(&m_var, &m_var, 0, VT_BSTR);
            if (FAILED(hr)) return hr;
        }
        return ToAnsi(m_var.bstrVal, pAnsi);
    }

private:
    VARIANT m_var;
};

} // namespace

BOOL CCameraFeedRenderer::OpenCameraDevice(HRESULT* phr) {
    CAutoLock lock(&m_FrameLock);
    *phr = S_OK;
    // Drop the held device; its handle goes with its filter and is not closed.
    m_hDevice = nullptr;
    m_pCameraFilter.Reset();

    ComPtr<ICreateDevEnum> pDevEnum;
    HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                  reinterpret_cast<void**>(pDevEnum.GetAddressOf()));
    if (FAILED(hr)) return FALSE;
    if (!pDevEnum) {
        *phr = E_POINTER;
        return FALSE;
    }
    ComPtr<IEnumMoniker> pEnum;
    hr = pDevEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, pEnum.GetAddressOf(), 0);
    // S_FALSE without an enumerator: the category is empty.
    if (FAILED(hr) || !pEnum) return FALSE;
    pEnum->Reset();

    for (;;) {
        ComPtr<IMoniker> pMoniker;
        ULONG fetched = 0;
        if (pEnum->Next(1, pMoniker.GetAddressOf(), &fetched) != S_OK) break;
        if (!pMoniker) {
            *phr = E_POINTER;
            return FALSE;
        }
        BOOL bEndWalk = FALSE;
        BOOL bMatched = FALSE;
        hr = ExamineCameraDevice(pMoniker.Get(), &bEndWalk, &bMatched);
        if (FAILED(hr)) {
            // The run stops; the device held by now stays held.
            *phr = hr;
            return FALSE;
        }
        if (bMatched) return TRUE;
        if (bEndWalk) break;
    }

    // No name matched: the last device that answered, if any, with its
    // handle taken from the held filter once more.
    if (!m_pCameraFilter) return FALSE;
    ComPtr<IKsObject> pKsObject;
    if (FAILED(m_pCameraFilter.As(&pKsObject)) || !pKsObject) return FALSE;
    m_hDevice = pKsObject->KsGetObjectHandle();
    return TRUE;
}

// One device's turn of the walk. *pbEndWalk: the property bag could not be
// opened, so no later device is examined. *pbMatched: the device answered and
// its name equals the target; it is held. A failure code ends the whole run.
HRESULT CCameraFeedRenderer::ExamineCameraDevice(IMoniker* pMoniker, BOOL* pbEndWalk, BOOL* pbMatched) {
    ComPtr<IPropertyBag> pBag;
    HRESULT hr =
        pMoniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(pBag.GetAddressOf()));
    if (FAILED(hr)) {
        *pbEndWalk = TRUE;
        return S_OK;
    }
    if (!pBag) return E_POINTER;

    FriendlyNameVariant name;
    hr = S_OK;
    if (SUCCEEDED(pBag->Read(L"FriendlyName", name.Get(), nullptr))) {
        // Only whether a filter comes back counts, not the result code.
        ComPtr<IBaseFilter> pFilter;
        pMoniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(pFilter.GetAddressOf()));
        ComPtr<IKsObject> pKsObject;
        if (pFilter && SUCCEEDED(pFilter.As(&pKsObject)) && pKsObject) {
            HANDLE hDevice = pKsObject->KsGetObjectHandle();
            CAMERA_STATE probe;
            BOOL bAnswered = RequestCameraState(hDevice, &probe);
            pKsObject.Reset();
            if (bAnswered) {
                // Each answering device replaces the one held before it.
                m_pCameraFilter = pFilter;
                m_hDevice = hDevice;
                std::unique_ptr<char[]> ansiName;
                hr = name.ToAnsiText(&ansiName);
                if (SUCCEEDED(hr) && lstrcmpA(ansiName.get(), m_szDeviceName) == 0) *pbMatched = TRUE;
            }
        }
    }
    HRESULT hrClear = name.Clear();
    return FAILED(hr) ? hr : hrClear;
}

STDMETHODIMP CCameraFeedRenderer::SetZeloDeviceName(BSTR devName) {
    std::unique_ptr<char[]> ansiName;
    HRESULT hr = ToAnsi(devName, &ansiName);
    if (FAILED(hr)) return hr;
    // A longer name is refused rather than cut: a cut name could never equal
    // the device's full friendly name, and discovery would silently fall back.
    if (strlen(ansiName.get()) >= sizeof(m_szDeviceName)) return E_INVALIDARG;
    {
        CAutoLock lock(&m_FrameLock);
        memcpy(m_szDeviceName, ansiName.get(), strlen(ansiName.get()) + 1);
    }
    ansiName.reset();
    // The walk runs again even for an unchanged name.
    OpenCameraDevice(&hr);
    return hr;
}
