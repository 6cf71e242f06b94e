// The base renderer's three media hooks: which types the input pin accepts,
// taking over a connected type, and rendering one sample.
#include "camera_feed_renderer.h"

#include <string.h>

#include "camera_protocol.h"
#include "deinterlace.h"

namespace {

// Where the bitmap header sits in the two accepted format blocks.
const ULONG kVideoInfoHeaderOffset = 48;
const ULONG kVideoInfoHeader2Offset = 72;

// Copies the bitmap header that starts at offset into the format block.
// E_UNEXPECTED for a missing block and for one too short to hold the header.
HRESULT CopyBitmapHeader(const AM_MEDIA_TYPE* pmt, ULONG offset, BITMAPINFOHEADER* pbmi) {
    if (!pmt->pbFormat || pmt->cbFormat < offset + sizeof(BITMAPINFOHEADER)) return E_UNEXPECTED;
    memcpy(pbmi, pmt->pbFormat + offset, sizeof(BITMAPINFOHEADER));
    return S_OK;
}

} // namespace

// Only the three identifiers are examined: any width and height pass, and so
// does a type without a format block.
HRESULT CCameraFeedRenderer::CheckMediaType(const CMediaType* pmt) {
    if (!pmt) return E_POINTER;
    if (!IsEqualGUID(pmt->majortype, MEDIATYPE_Video)) return E_INVALIDARG;
    if (!IsEqualGUID(pmt->subtype, MEDIASUBTYPE_RGB24)) return E_INVALIDARG;
    if (IsEqualGUID(pmt->formattype, FORMAT_VideoInfo) || IsEqualGUID(pmt->formattype, FORMAT_VideoInfo2)) {
        return S_OK;
    }
    return E_INVALIDARG;
}

// Runs under the base's filter lock; m_FrameLock is taken inside
// UpdateFrameBuffer and the driver link only.
HRESULT CCameraFeedRenderer::SetMediaType(const CMediaType* pmt) {
    if (!pmt) return E_POINTER;
    HRESULT hr = S_OK;
    if (IsEqualGUID(pmt->formattype, FORMAT_VideoInfo)) {
        hr = CopyBitmapHeader(pmt, kVideoInfoHeaderOffset, &m_bmiInput);
    } else if (IsEqualGUID(pmt->formattype, FORMAT_VideoInfo2)) {
        hr = CopyBitmapHeader(pmt, kVideoInfoHeader2Offset, &m_bmiInput);
    }
    if (FAILED(hr)) return hr;

    hr = UpdateFrameBuffer();
    if (FAILED(hr)) return hr;
    // The driver is told the camera size, not the input size: every frame is
    // fitted to the camera size before it is sent.
    return SetDriverFrameSize(m_nCameraWidth, m_nCameraHeight);
}

// Runs on the streaming thread under the base's filter and sample locks.
HRESULT CCameraFeedRenderer::DoRenderSample(IMediaSample* pMediaSample) {
    CAutoLock lock(&m_FrameLock);
    if (!pMediaSample) return E_POINTER;
    BYTE* pBits = nullptr;
    HRESULT hr = pMediaSample->GetPointer(&pBits);
    if (FAILED(hr)) return hr;
    if (!pBits) return E_POINTER;

    const int32_t width = m_bmiInput.biWidth;
    const int32_t height = m_bmiInput.biHeight;
    // Nothing reads past the sample's data: a sample shorter than the frame
    // of the connected format is dropped. A top-down frame (negative height)
    // holds |height| rows.
    const int64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
    int32_t stride = 0;
    int32_t length = 0;
    if (width > 0 && rows > 0 &&
        (rows > INT32_MAX || !CameraRowLengthChecked(width, &stride) ||
         !CameraFrameLengthChecked(width, static_cast<int32_t>(rows), &length))) {
        return E_INVALIDARG;
    }
    if (pMediaSample->GetActualDataLength() < length) return E_INVALIDARG;

    // In the sample's own buffer; the routine needs positive sizes.
    if (m_bInterlaced && width > 0 && height > 0) DeinterlaceRgb24(pBits, pBits, width, height, stride);

    // Through the renderer's own interface, the road that hosts' frames take.
    return static_cast<IZeloRenderConfig*>(this)->SendFrameToDriverEx(pBits, width, height);
}
