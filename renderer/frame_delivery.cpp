// Frame fitting and delivery: the frame buffer at the camera's current size,
// the two resize options, and the frame operation that fits one RGB24 frame
// to the camera size and hands it to the driver.
#include "camera_feed_renderer.h"

#include <string.h>

#include <new>

#include "camera_protocol.h"
#include "frame_fitting.h"
#include "ippi_resize.h"

HRESULT CCameraFeedRenderer::UpdateFrameBuffer() {
    CAutoLock lock(&m_FrameLock);
    LONG width = 0;
    LONG height = 0;
    HRESULT hr = GetCurrentZeloSize(&width, &height);
    if (FAILED(hr)) return hr;
    if (width == m_nCameraWidth && height == m_nCameraHeight && m_pFrameBuffer) return S_OK;

    // A negative size or one whose buffer does not fit in 32 bits is refused,
    // and a failed allocation changes nothing: the members keep describing
    // the buffer that is held.
    int32_t length = 0;
    if (!FrameBufferLengthChecked(width, height, &length)) return E_UNEXPECTED;
    std::unique_ptr<uint8_t[]> pBuffer(new (std::nothrow) uint8_t[length]());
    if (!pBuffer) return E_OUTOFMEMORY;
    m_nCameraWidth = width;
    m_nCameraHeight = height;
    m_pFrameBuffer = std::move(pBuffer);
    return S_OK;
}

STDMETHODIMP CCameraFeedRenderer::SendFrameToDriverEx(unsigned char* pRgb24Bits, LONG width, LONG height) {
    if (!pRgb24Bits) return E_POINTER;
    CAutoLock lock(&m_FrameLock);

    // The source is read only when both dimensions are positive; such a frame
    // must have a stride and a length that fit in 32 bits.
    int32_t srcStride = 0;
    int32_t srcLength = 0;
    if (width >= 0 && height >= 0 &&
        !(CameraRowLengthChecked(width, &srcStride) && CameraFrameLengthChecked(width, height, &srcLength))) {
        return E_INVALIDARG;
    }

    HRESULT hr = UpdateFrameBuffer();
    if (FAILED(hr)) return hr;
    const int32_t camWidth = m_nCameraWidth;
    const int32_t camHeight = m_nCameraHeight;

    unsigned char* pFrame = pRgb24Bits;
    int32_t frameLength = srcLength;
    if (width != camWidth || height != camHeight) {
        // UpdateFrameBuffer has proved that the camera frame fits in 32 bits.
        int32_t dstStride = 0;
        CameraRowLengthChecked(camWidth, &dstStride);
        CameraFrameLengthChecked(camWidth, camHeight, &frameLength);
        FrameFit fit;
        // Sizes that are not positive give the resize nothing to write, so it
        // is not called for them and the buffer goes out unchanged. Its
        // status does not matter either: the frame goes out regardless.
        if (FitFrame(width, height, camWidth, camHeight, dstStride, m_bKeepAspect != FALSE, &fit)) {
            IppiSize srcSize = {width, height};
            IppiRect srcRoi = {0, 0, width, height};
            IppiSize dstRoiSize = {camWidth, camHeight};
            ippiResize_8u_C3R(pRgb24Bits, srcSize, srcStride, srcRoi, m_pFrameBuffer.get() + fit.offset, dstStride,
                              dstRoiSize, fit.xFactor, fit.yFactor, fit.interpolation);
        }
        pFrame = m_pFrameBuffer.get();
    }

    // Every frame follows its own frame-size command; the frame call decides
    // the result.
    SetDriverFrameSize(camWidth, camHeight);
    return SendFrame(pFrame, frameLength);
}

STDMETHODIMP CCameraFeedRenderer::SetResizeParam(LONG interlaced, LONG keep_aspect) {
    CAutoLock lock(&m_FrameLock);
    m_bInterlaced = interlaced ? TRUE : FALSE;
    m_bKeepAspect = keep_aspect ? TRUE : FALSE;
    // Every call makes the whole buffer black again, changed values or not.
    int32_t length = 0;
    if (m_pFrameBuffer && FrameBufferLengthChecked(m_nCameraWidth, m_nCameraHeight, &length)) {
        memset(m_pFrameBuffer.get(), 0, length);
    }
    return S_OK;
}

// Reads the two flags without the lock: each is one aligned 32-bit value.
STDMETHODIMP CCameraFeedRenderer::GetResizeParam(LONG* interlaced, LONG* keep_aspect) {
    if (!interlaced || !keep_aspect) return E_POINTER;
    *interlaced = m_bInterlaced ? 1 : 0;
    *keep_aspect = m_bKeepAspect ? 1 : 0;
    return S_OK;
}
