#include "camera_feed_renderer.h"

#include <string.h>

#include <new>

#include "camera_settings.h"
#include "ippi_resize.h"
#include "page_uids.h"

CUnknown* WINAPI CCameraFeedRenderer::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
    // Out of memory: null with the result slot untouched, which the class
    // factory reports as E_OUTOFMEMORY.
    return new (std::nothrow) CCameraFeedRenderer(pUnk, phr);
}

CCameraFeedRenderer::CCameraFeedRenderer(LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseRenderer(CLSID_ZeloRenderer, nullptr, pUnk, phr),
      m_pCameraFilter(),
      m_hDevice(nullptr),
      m_szDeviceName(),
      m_bmiInput(),
      m_nCameraWidth(0),
      m_nCameraHeight(0),
      m_pFrameBuffer(),
      m_bInterlaced(FALSE),
      m_bKeepAspect(TRUE),
      m_CameraState() {
    // Selects the resize's code path for this processor; every construction
    // makes the same choice, so the result does not matter.
    ippStaticInit();
    lstrcpynA(m_szDeviceName, DEFAULT_DEVICE_NAME, sizeof(m_szDeviceName));
    // Construction goes on with whatever device state the run left, also
    // when the name handling failed: the renderer exists with or without a
    // camera.
    HRESULT hrDiscovery = S_OK;
    OpenCameraDevice(&hrDiscovery);
    // Discovery does not touch the cache; it starts at zero whatever it found.
    m_CameraState = CachedCameraState();
}

// Members go in reverse order of declaration: the frame buffer is freed, then
// the camera filter released (its handle goes with it, never closed here),
// then m_FrameLock deleted, and the base renderer last.
CCameraFeedRenderer::~CCameraFeedRenderer() = default;

STDMETHODIMP CCameraFeedRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualGUID(riid, IID_IZeloRenderConfig)) {
        return GetInterface(static_cast<IZeloRenderConfig*>(this), ppv);
    }
    if (IsEqualGUID(riid, IID_ISpecifyPropertyPages)) {
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    }
    return CBaseRenderer::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CCameraFeedRenderer::Active() { return S_OK; }

HRESULT CCameraFeedRenderer::Inactive() { return CBaseRenderer::Inactive(); }

STDMETHODIMP CCameraFeedRenderer::GetPages(CAUUID* pPages) {
    if (!pPages) return E_POINTER;
    pPages->cElems = 2;
    // Without task memory the count keeps its 2 and the array stays null.
    pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(2 * sizeof(GUID)));
    if (!pPages->pElems) return E_OUTOFMEMORY;
    pPages->pElems[0] = CLSID_RendererSettingsPage;
    pPages->pElems[1] = CLSID_FilterAboutPage;
    return S_OK;
}
