// The renderer filter that feeds the virtual camera: it finds the camera
// device, fits every frame to the camera's current output size and hands it
// to the camera driver through the driver's private device-control protocol.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <stdint.h>
#include <wrl/client.h>

#include <memory>

#include "ZeloFilter.h"
#include "renbase.h"

// Lock order: the base renderer's filter lock, then its sample lock, then
// m_FrameLock. Nothing that holds m_FrameLock takes a lock of the base.
class CCameraFeedRenderer : public CBaseRenderer, public IZeloRenderConfig, public ISpecifyPropertyPages {
public:
    // Creation function of the class table: the new renderer's
    // non-delegating side with a reference count of 0, or null.
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    ~CCameraFeedRenderer() override;

    // CBaseRenderer
    HRESULT Active() override;
    HRESULT Inactive() override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT DoRenderSample(IMediaSample* pMediaSample) override;
    HRESULT CheckMediaType(const CMediaType* pmt) override;

    // IZeloRenderConfig
    STDMETHODIMP GetCurrentZeloSize(LONG* width, LONG* height) override;
    STDMETHODIMP GetDefaultZeloSize(LONG* szType) override;
    STDMETHODIMP GetDefaultFPS(LONG* fps) override;
    STDMETHODIMP GetCustomSize(LONG* use_custom_size, LONG* width, LONG* height) override;
    STDMETHODIMP GetResizeParam(LONG* interlaced, LONG* keep_aspect) override;
    STDMETHODIMP SetDefaultZeloSize(LONG szType) override;
    STDMETHODIMP SetDefaultFPS(LONG fps) override;
    STDMETHODIMP SetCustomSize(LONG use_custom_size, LONG width, LONG height) override;
    STDMETHODIMP SendFrameToDriverEx(unsigned char* pRgb24Bits, LONG width, LONG height) override;
    STDMETHODIMP SetResizeParam(LONG interlaced, LONG keep_aspect) override;
    STDMETHODIMP SetZeloDeviceName(BSTR devName) override;

    // ISpecifyPropertyPages
    STDMETHODIMP GetPages(CAUUID* pPages) override;

private:
    CCameraFeedRenderer(LPUNKNOWN pUnk, HRESULT* phr);

    // The first seven fields of the driver's last state reply that was taken.
    struct CachedCameraState {
        int32_t CurrentWidth;
        int32_t CurrentHeight;
        int32_t DefaultSizeIndex;
        int32_t DefaultFps;
        int32_t UseCustomSize;
        int32_t CustomWidth;
        int32_t CustomHeight;
    };

    // Driver link.
    HRESULT QueryDriverState();
    HRESULT SetDriverFrameSize(LONG width, LONG height);
    HRESULT SendCameraParameter(uint32_t code, LONG value1, LONG value2, LONG value3);
    HRESULT SendFrame(unsigned char* pFrame, int32_t length);

    // Device discovery. Returns TRUE when a device was chosen by name or the
    // fallback device gave its handle again; *phr receives S_OK or the
    // failure of the name and value handling that ended the run.
    BOOL OpenCameraDevice(HRESULT* phr);
    HRESULT ExamineCameraDevice(IMoniker* pMoniker, BOOL* pbEndWalk, BOOL* pbMatched);

    // Brings the frame buffer to the camera's current size.
    HRESULT UpdateFrameBuffer();

    // Serialises discovery, every driver request, the frame operation with the
    // frame buffer and the resize options, and the render operation.
    // Re-entrant: the streaming thread takes it again on its way from the
    // render operation into the frame operation and the driver link.
    CCritSec m_FrameLock;
    // The chosen camera's capture filter. m_hDevice is borrowed from it:
    // never closed, valid only while the filter is held, null without it.
    Microsoft::WRL::ComPtr<IBaseFilter> m_pCameraFilter;
    HANDLE m_hDevice;
    char m_szDeviceName[256]; // ANSI, at most 255 bytes of text
    BITMAPINFOHEADER m_bmiInput;
    // The camera size m_pFrameBuffer is allocated for; its length is
    // (m_nCameraWidth + 3) * m_nCameraHeight * 3 bytes.
    int32_t m_nCameraWidth;
    int32_t m_nCameraHeight;
    std::unique_ptr<uint8_t[]> m_pFrameBuffer;
    // Each 0 or 1; GetResizeParam reads them without the lock.
    BOOL m_bInterlaced;
    BOOL m_bKeepAspect;
    CachedCameraState m_CameraState;
};
