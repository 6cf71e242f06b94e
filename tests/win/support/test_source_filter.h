// A push source filter for graph tests and the demo.
//
// One output pin "Out" offers one uncompressed RGB24 video type (its format
// block a VIDEOINFOHEADER or a VIDEOINFOHEADER2), negotiates a real allocator
// with the downstream pin (the pin's own, or CLSID_MemoryAllocator), and once
// the filter leaves the stopped state delivers frames from its own streaming
// thread: each frame filled by a generator callback, time-stamped relative to
// the current segment, handed to IMemInputPin::Receive, and the result
// recorded. After the last frame it sends end of stream.
//
// The pin answers IMediaSeeking in TIME_FORMAT_MEDIA_TIME, records every
// SetPositions call and, while streaming, flushes downstream and restarts
// from the new position with a new segment. It records the quality messages
// that reach it through IQualityControl::Notify.
//
// Stopping joins the streaming thread, so the downstream filter must stop
// first (a filter graph stops downstream filters first) or the thread may
// still be blocked in its Receive.
//
// Usage:
//   TestSourceConfig config;            // 32 x 24, 10 frames of 40 ms
//   config.nFrames = 300;
//   CTestSourceFilter* pSource = nullptr;
//   CTestSourceFilter::CreateInstance(config, &pSource);  // one reference
//   pGraph->AddFilter(pSource, L"source");
//   pGraphBuilder->ConnectDirect(pSource->OutputPin(), pRendererPin, nullptr);
//   ... run the graph; pSource->WaitForDeliveries(300, 5000); pSource->Deliveries() ...
//   pSource->Release();
#pragma once

#include "amfilter.h"

#include <functional>
#include <vector>

// Fills frame nFrame (its index in the whole stream, counted from position
// 0) into pBuffer, which holds cbBuffer bytes.
using TestFrameGenerator = std::function<void(int nFrame, BYTE* pBuffer, long cbBuffer)>;

struct TestSourceConfig {
    LONG nWidth = 32;
    LONG nHeight = 24; // negative for a top-down frame
    bool bVideoInfo2 = false;
    REFERENCE_TIME rtFrameDuration = 400000; // 100 ns units
    int nFrames = 10;
    bool bTimeStamps = true;
    long cBuffers = 2;
    bool bEndOfStream = true;   // send EndOfStream after the last frame
    bool bStopOnFailure = true; // stop delivering when Receive answers anything but S_OK
    // Frame whose sample announces mtChange through IMediaSample::SetMediaType;
    // -1 for none. Later frames are sized by the new type.
    int nTypeChangeAt = -1;
    AM_MEDIA_TYPE* pmtChange = nullptr; // not owned; must outlive the filter's streaming
    // When null, every byte of frame n holds n modulo 256.
    TestFrameGenerator generator;
};

// The RGB24 video type of a width x height frame, with the frame length
// (stride x |height|) as sample size and rtFrameDuration as AvgTimePerFrame.
HRESULT MakeRgb24VideoType(LONG nWidth, LONG nHeight, bool bVideoInfo2, REFERENCE_TIME rtFrameDuration,
                           CMediaType* pmt);
// Bytes of an RGB24 frame of the type's header: 32-bit aligned rows times
// |height|; 0 for a type without a video header or a frame beyond 2 GB.
LONG Rgb24FrameLength(const AM_MEDIA_TYPE& mt);

struct TestDelivery {
    int nFrame;
    REFERENCE_TIME rtStart; // as stamped, relative to the segment
    REFERENCE_TIME rtEnd;
    HRESULT hrReceive;
};

struct TestSeek {
    LONGLONG llCurrent;
    DWORD dwCurrentFlags;
    LONGLONG llStop;
    DWORD dwStopFlags;
};

class CTestSourcePin;

class CTestSourceFilter : public CBaseFilter {
public:
    // A new source with one reference, or E_OUTOFMEMORY.
    static HRESULT CreateInstance(const TestSourceConfig& config, CTestSourceFilter** ppFilter);

    // CBaseFilter
    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

    // The output pin (not counted: it lives as long as the filter).
    IPin* OutputPin();
    // The allocator agreed at connection, or null (not counted).
    IMemAllocator* Allocator();

    std::vector<TestDelivery> Deliveries();
    std::vector<TestSeek> Seeks();
    std::vector<Quality> QualityMessages();
    int BeginFlushCount();
    int EndOfStreamCount();
    // TRUE once at least nDeliveries deliveries are recorded.
    BOOL WaitForDeliveries(size_t nDeliveries, DWORD dwTimeout);
    // TRUE once the streaming thread has ended (last frame, failure or stop).
    BOOL WaitForStreamEnd(DWORD dwTimeout);

private:
    explicit CTestSourceFilter(const TestSourceConfig& config);
    ~CTestSourceFilter() override;

    friend class CTestSourcePin;
    CCritSec m_Lock;
    CTestSourcePin* m_pPin;
};
