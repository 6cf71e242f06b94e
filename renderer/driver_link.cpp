// The driver link: the state query with its cache, the configuration getters
// that answer from the cache, the set commands and the frame transfer. Every
// request holds m_FrameLock from the read of m_hDevice until it returns, so no
// request reaches the handle of a device that discovery has dropped.
#include "driver_link.h"

#include "camera_feed_renderer.h"

BOOL RequestCameraState(HANDLE hDevice, CAMERA_STATE* pState) {
    *pState = CAMERA_STATE();
    DWORD returned = 0;
    return DeviceIoControl(hDevice, IOCTL_CAMERA_GET_STATE, pState, sizeof(*pState), pState, sizeof(*pState), &returned,
                           nullptr);
}

HRESULT CCameraFeedRenderer::QueryDriverState() {
    CAutoLock lock(&m_FrameLock);
    if (!m_hDevice) return E_INVALIDARG;
    CAMERA_STATE reply;
    if (!RequestCameraState(m_hDevice, &reply)) return E_UNEXPECTED;
    // A zero width is no news: nothing of the reply is taken.
    if (reply.CurrentWidth == 0) return S_OK;
    m_CameraState.CurrentWidth = reply.CurrentWidth;
    m_CameraState.CurrentHeight = reply.CurrentHeight;
    m_CameraState.DefaultSizeIndex = reply.DefaultSizeIndex;
    m_CameraState.DefaultFps = reply.DefaultFps;
    m_CameraState.UseCustomSize = reply.UseCustomSize;
    m_CameraState.CustomWidth = reply.CustomWidth;
    m_CameraState.CustomHeight = reply.CustomHeight;
    return S_OK;
}

// Each getter holds the lock from its state query until its values are
// written, so the values of one call come from one reply. The query's result
// does not matter: without news the cached values stand.
STDMETHODIMP CCameraFeedRenderer::GetCurrentZeloSize(LONG* width, LONG* height) {
    if (!width || !height) return E_POINTER;
    CAutoLock lock(&m_FrameLock);
    QueryDriverState();
    *width = m_CameraState.CurrentWidth;
    *height = m_CameraState.CurrentHeight;
    return S_OK;
}

STDMETHODIMP CCameraFeedRenderer::GetDefaultZeloSize(LONG* szType) {
    if (!szType) return E_POINTER;
    CAutoLock lock(&m_FrameLock);
    QueryDriverState();
    *szType = m_CameraState.DefaultSizeIndex;
    return S_OK;
}

STDMETHODIMP CCameraFeedRenderer::GetDefaultFPS(LONG* fps) {
    if (!fps) return E_POINTER;
    CAutoLock lock(&m_FrameLock);
    QueryDriverState();
    *fps = m_CameraState.DefaultFps;
    return S_OK;
}

STDMETHODIMP CCameraFeedRenderer::GetCustomSize(LONG* use_custom_size, LONG* width, LONG* height) {
    if (!use_custom_size || !width || !height) return E_POINTER;
    CAutoLock lock(&m_FrameLock);
    QueryDriverState();
    *use_custom_size = m_CameraState.UseCustomSize;
    *width = m_CameraState.CustomWidth;
    *height = m_CameraState.CustomHeight;
    return S_OK;
}

// Values go to the driver exactly as passed; the driver judges them.
HRESULT CCameraFeedRenderer::SendCameraParameter(uint32_t code, LONG value1, LONG value2, LONG value3) {
    CAutoLock lock(&m_FrameLock);
    if (!m_hDevice) return E_FAIL;
    CAMERA_PARAMETER parameter = {code, value1, value2, value3};
    DWORD returned = 0;
    if (!DeviceIoControl(m_hDevice, IOCTL_CAMERA_SET_PARAMETER, &parameter, CameraParameterLength(code), nullptr, 0,
                         &returned, nullptr)) {
        return E_FAIL;
    }
    return S_OK;
}

STDMETHODIMP CCameraFeedRenderer::SetDefaultZeloSize(LONG szType) {
    return SendCameraParameter(CAMERA_PARAM_DEFAULT_SIZE, szType, 0, 0);
}

STDMETHODIMP CCameraFeedRenderer::SetDefaultFPS(LONG fps) {
    return SendCameraParameter(CAMERA_PARAM_DEFAULT_FPS, fps, 0, 0);
}

STDMETHODIMP CCameraFeedRenderer::SetCustomSize(LONG use_custom_size, LONG width, LONG height) {
    return SendCameraParameter(CAMERA_PARAM_CUSTOM_SIZE, use_custom_size, width, height);
}

HRESULT CCameraFeedRenderer::SetDriverFrameSize(LONG width, LONG height) {
    return SendCameraParameter(CAMERA_PARAM_FRAME_SIZE, width, height, 0);
}

// Called by the frame operation with m_FrameLock held; the frame's size is
// the one that the preceding frame-size command announced.
HRESULT CCameraFeedRenderer::SendFrame(unsigned char* pFrame, int32_t length) {
    CAutoLock lock(&m_FrameLock);
    if (!m_hDevice) return E_FAIL;
    DWORD returned = 0;
    if (!DeviceIoControl(m_hDevice, IOCTL_CAMERA_SEND_FRAME, pFrame, static_cast<DWORD>(length), nullptr, 0, &returned,
                         nullptr)) {
        return E_FAIL;
    }
    return S_OK;
}
