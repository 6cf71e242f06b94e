// Shared equipment of the renderer's Windows tests: a renderer made through
// its creation function, source frames in guard-page memory, and readers of
// the simulated camera driver's request log.
#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "camera_feed_renderer.h"

#include <amvideo.h>
#include <dvdmedia.h>

#include "camera_frames.h"
#include "camera_protocol.h"
#include "camsim.h"
#include "counted_object.h"

using Microsoft::WRL::ComPtr;

// A renderer as a host holds it: its configuration interface carries the only
// reference; impl reaches the base renderer's hooks.
struct TestRenderer {
    CCameraFeedRenderer* impl = nullptr;
    ComPtr<IZeloRenderConfig> config;
};
TestRenderer NewRenderer();

// Memory whose last byte is followed by a PAGE_NOACCESS page, so that any
// read or write past it faults.
class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t size);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    uint8_t* data() const { return m_pData; }
    size_t size() const { return m_cbSize; }
    std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(m_pData, m_pData + m_cbSize); }

private:
    uint8_t* m_pBase;
    uint8_t* m_pData;
    size_t m_cbSize;
};

// A bottom-up RGB24 frame of stride * height bytes in guarded memory. Pixel
// bytes follow a pattern seeded by seed, each in 16..255 so that a scaled
// picture never holds black; row padding bytes are 0xEE.
class SourceFrame : public GuardedBuffer {
public:
    SourceFrame(int32_t width, int32_t height, uint32_t seed = 1);
    // The same size in one colour.
    SourceFrame(int32_t width, int32_t height, uint8_t blue, uint8_t green, uint8_t red);
    int32_t width() const { return m_nWidth; }
    int32_t height() const { return m_nHeight; }

private:
    int32_t m_nWidth;
    int32_t m_nHeight;
};

// A media type whose format block is the caller's memory; the block is
// detached again before the type is destroyed.
class TestMediaType {
public:
    TestMediaType(const GUID& major, const GUID& sub, const GUID& format, uint8_t* pBlock = nullptr, ULONG cbBlock = 0);
    ~TestMediaType();
    const CMediaType* get() const { return &m_mt; }

private:
    CMediaType m_mt;
};

// A format block of exactly size bytes in guarded memory, filled with 0xCD.
class FormatBlock : public GuardedBuffer {
public:
    explicit FormatBlock(size_t size);
    // Writes a 24-bit bitmap header of width x height at offset.
    void PutHeader(size_t offset, LONG width, LONG height);
};

// Sets a VIDEOINFOHEADER type of width x height on the renderer.
HRESULT Connect(const TestRenderer& r, LONG width, LONG height);

// A media sample over the caller's bytes; the caller keeps it alive.
class TestSample : public com_test::CountedObject<IMediaSample> {
public:
    TestSample(uint8_t* pBits, long actualLength) : m_pBits(pBits), m_lActual(actualLength) {}
    HRESULT m_hrGetPointer = S_OK;

    STDMETHODIMP GetPointer(BYTE** ppBuffer) override;
    STDMETHODIMP_(LONG) GetSize() override { return m_lActual; }
    STDMETHODIMP GetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return VFW_E_SAMPLE_TIME_NOT_SET; }
    STDMETHODIMP SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return E_NOTIMPL; }
    STDMETHODIMP IsSyncPoint() override { return S_OK; }
    STDMETHODIMP SetSyncPoint(WINBOOL) override { return E_NOTIMPL; }
    STDMETHODIMP IsPreroll() override { return S_FALSE; }
    STDMETHODIMP SetPreroll(WINBOOL) override { return E_NOTIMPL; }
    STDMETHODIMP_(LONG) GetActualDataLength() override { return m_lActual; }
    STDMETHODIMP SetActualDataLength(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** ppType) override;
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP IsDiscontinuity() override { return S_FALSE; }
    STDMETHODIMP SetDiscontinuity(WINBOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetMediaTime(LONGLONG*, LONGLONG*) override { return VFW_E_MEDIA_TIME_NOT_SET; }
    STDMETHODIMP SetMediaTime(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }

private:
    uint8_t* m_pBits;
    long m_lActual;
};

BSTR MakeBstr(const std::wstring& text);

// Protocol requests of one camera since its log was last cleared.
struct Requests {
    explicit Requests(const camsim::Camera& camera) : log(camera.Log()) {}
    size_t size() const { return log.size(); }
    const camsim::LogEntry& operator[](size_t i) const { return log.at(i); }
    size_t Count(uint32_t code) const;
    std::vector<camsim::LogEntry> log;
};

// Expects entry i to be a frame-size command for width x height and entry
// i + 1 the frame of that size that follows it.
void ExpectSizedFrame(const Requests& requests, size_t i, int32_t width, int32_t height);

// For a 64 x 48 camera whose renderer kept the frame buffer that produced
// earlier: sends a 64 x 24 frame, whose 12 bar rows before the picture must
// still hold earlier's rows.
void ExpectFrameBufferKept(const TestRenderer& r, const camsim::Camera& camera, const std::vector<uint8_t>& earlier);

// Expects the camera's log to hold one state query and nothing else.
void ExpectOnlyStateQuery(const camsim::Camera& camera);

// The pixel at column x of row y (memory order) of a camera frame.
const uint8_t* PixelAt(const std::vector<uint8_t>& frame, int32_t width, int32_t x, int32_t y);
