#include "test_source_filter.h"

#include "camera_protocol.h"

#include <amvideo.h>
#include <dvdmedia.h>
#include <wrl/client.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <thread>

using Microsoft::WRL::ComPtr;

namespace {

// {6A1C3E52-7B0D-4F61-9C84-2E5D7A9B3F11}
const CLSID CLSID_TestSourceFilter = {0x6a1c3e52, 0x7b0d, 0x4f61, {0x9c, 0x84, 0x2e, 0x5d, 0x7a, 0x9b, 0x3f, 0x11}};

// Finds the bitmap header inside the type's own format block, so the result lives only as long as
// that block. A missing block, another format type or a block too short for its structure gives
// null.
const BITMAPINFOHEADER* VideoHeader(const AM_MEDIA_TYPE& mt) {
    if (mt.pbFormat == nullptr) return nullptr;
    if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo) && mt.cbFormat >= sizeof(VIDEOINFOHEADER))
        return &reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
    if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo2) && mt.cbFormat >= sizeof(VIDEOINFOHEADER2))
        return &reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat)->bmiHeader;
    return nullptr;
}

// An RGB24 frame, bottom-up or top-down, is laid out as a camera frame; 0 for
// a size that has no such frame.
LONG FrameLength(LONG nWidth, LONG nHeight) {
    int32_t length = 0;
    if (nHeight == LONG_MIN || !CameraFrameLengthChecked(nWidth, nHeight < 0 ? -nHeight : nHeight, &length)) return 0;
    return length;
}

} // namespace

// Fills pmt, which then owns the format block. The signs of width and height are kept in the
// header, so tests can describe top-down or invalid pictures; such a type may have a frame size of
// 0. When the block cannot be allocated, pmt is left with its GUIDs set but without a format.
HRESULT MakeRgb24VideoType(LONG nWidth, LONG nHeight, bool bVideoInfo2, REFERENCE_TIME rtFrameDuration,
                           CMediaType* pmt) {
    if (pmt == nullptr) return E_POINTER;
    *pmt = CMediaType();
    pmt->SetType(&MEDIATYPE_Video);
    pmt->SetSubtype(&MEDIASUBTYPE_RGB24);
    pmt->SetFormatType(bVideoInfo2 ? &FORMAT_VideoInfo2 : &FORMAT_VideoInfo);
    const LONG cbFrame = FrameLength(nWidth, nHeight);
    pmt->SetSampleSize(static_cast<ULONG>(cbFrame));
    BITMAPINFOHEADER* pHeader = nullptr;
    if (bVideoInfo2) {
        auto* pvi = reinterpret_cast<VIDEOINFOHEADER2*>(pmt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
        if (pvi == nullptr) return E_OUTOFMEMORY;
        pvi->AvgTimePerFrame = rtFrameDuration;
        // The aspect fields are unsigned, so a top-down height of -48 must be entered as 48.
        pvi->dwPictAspectRatioX = static_cast<DWORD>(nWidth < 0 ? -nWidth : nWidth);
        pvi->dwPictAspectRatioY = static_cast<DWORD>(nHeight < 0 ? -nHeight : nHeight);
        pHeader = &pvi->bmiHeader;
    } else {
        auto* pvi = reinterpret_cast<VIDEOINFOHEADER*>(pmt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
        if (pvi == nullptr) return E_OUTOFMEMORY;
        pvi->AvgTimePerFrame = rtFrameDuration;
        pHeader = &pvi->bmiHeader;
    }
    pHeader->biSize = sizeof(BITMAPINFOHEADER);
    pHeader->biWidth = nWidth;
    pHeader->biHeight = nHeight;
    pHeader->biPlanes = 1;
    pHeader->biBitCount = 24;
    pHeader->biCompression = BI_RGB;
    pHeader->biSizeImage = static_cast<DWORD>(cbFrame);
    return S_OK;
}

// Counts 24 bits per pixel whatever subtype or bit count the type names. Without a usable header
// the result is 0.
LONG Rgb24FrameLength(const AM_MEDIA_TYPE& mt) {
    const BITMAPINFOHEADER* pHeader = VideoHeader(mt);
    return pHeader == nullptr ? 0 : FrameLength(pHeader->biWidth, pHeader->biHeight);
}

// The output pin. The filter lock serialises state changes, connection and
// seeking; m_RecordLock guards only the records, so that calls arriving from
// downstream while its locks are held (quality messages) never wait for us.
class CTestSourcePin : public CBasePin, public IMediaSeeking {
public:
    // The stop position starts at the end of the stream: 10 frames of 400000 units give 4000000. A
    // failure to build the offered type is reported through phr, upon which the filter's
    // constructor deletes the pin.
    CTestSourcePin(CTestSourceFilter* pFilter, const TestSourceConfig& config, HRESULT* phr)
        : CBasePin(TEXT("test source pin"), pFilter, &pFilter->m_Lock, phr, L"Out", PINDIR_OUTPUT),
          m_Config(config),
          m_evRecorded(TRUE),
          m_rtCurrent(0),
          m_rtStop(static_cast<REFERENCE_TIME>(config.nFrames) * config.rtFrameDuration),
          m_dRate(1.0) {
        if (FAILED(MakeRgb24VideoType(config.nWidth, config.nHeight, config.bVideoInfo2, config.rtFrameDuration,
                                      &m_mtOffered)) &&
            phr != nullptr)
            *phr = E_OUTOFMEMORY;
    }

    // The worker uses this object's members, and destroying a std::thread that is still joinable
    // ends the process, so it is joined first.
    ~CTestSourcePin() override { StopStreaming(); }

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        // Seeking is offered on the pin because downstream filters pass their seeks to the output
        // pin they are connected to.
        if (IsEqualIID(riid, IID_IMediaSeeking)) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
        return CBasePin::NonDelegatingQueryInterface(riid, ppv);
    }

    // IPin: an output pin takes no flush or end of stream from downstream.
    STDMETHODIMP BeginFlush() override { return E_UNEXPECTED; }
    STDMETHODIMP EndFlush() override { return E_UNEXPECTED; }
    STDMETHODIMP EndOfStream() override { return E_UNEXPECTED; }

    // IQualityControl
    STDMETHODIMP Notify(IBaseFilter*, Quality q) override {
        CAutoLock lock(&m_RecordLock);
        // Quality messages are only recorded; they do not change the pace or the frames.
        m_Quality.push_back(q);
        return S_OK;
    }

    // CBasePin
    HRESULT CheckMediaType(const CMediaType* pmt) override {
        if (pmt == nullptr) return E_POINTER;
        // Only the major type is checked, so a video type with another subtype or format than the
        // offered one also passes.
        return IsEqualGUID(*pmt->Type(), MEDIATYPE_Video) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override {
        if (pMediaType == nullptr) return E_POINTER;
        if (iPosition < 0) return E_INVALIDARG;
        if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
        return pMediaType->Set(m_mtOffered);
    }

    HRESULT CompleteConnect(IPin* pReceivePin) override {
        ComPtr<IMemInputPin> pInput;
        if (FAILED(pReceivePin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(pInput.GetAddressOf()))))
            return VFW_E_NO_TRANSPORT;
        ComPtr<IMemAllocator> pAllocator;
        if (FAILED(pInput->GetAllocator(&pAllocator)) || !pAllocator) {
            pAllocator.Reset();
            const HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                                reinterpret_cast<void**>(pAllocator.GetAddressOf()));
            if (FAILED(hr)) return hr;
        }
        ALLOCATOR_PROPERTIES request = {};
        request.cBuffers = m_Config.cBuffers;
        request.cbBuffer = std::max<LONG>(1, Rgb24FrameLength(m_mt));
        request.cbAlign = 1;
        ALLOCATOR_PROPERTIES actual = {};
        HRESULT hr = pAllocator->SetProperties(&request, &actual);
        if (FAILED(hr)) return hr;
        hr = pInput->NotifyAllocator(pAllocator.Get(), FALSE);
        if (FAILED(hr)) return hr;
        m_pInput = pInput;
        m_pAllocator = pAllocator;
        return S_OK;
    }

    HRESULT BreakConnect() override {
        m_pInput.Reset();
        m_pAllocator.Reset();
        return S_OK;
    }

    HRESULT Active() override {
        if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
        // The commit must come before the worker starts, because GetBuffer fails on an allocator
        // that is not committed and the stream would end at once.
        const HRESULT hr = m_pAllocator->Commit();
        if (FAILED(hr)) return hr;
        StartStreaming();
        return S_OK;
    }

    HRESULT Inactive() override {
        // Decommitting first wakes a worker that is blocked in GetBuffer. In the other order the
        // join in StopStreaming could wait forever.
        if (m_pAllocator) m_pAllocator->Decommit();
        StopStreaming();
        return CBasePin::Inactive();
    }

    // IMediaSeeking
    STDMETHODIMP GetCapabilities(DWORD* pCapabilities) override {
        if (pCapabilities == nullptr) return E_POINTER;
        *pCapabilities = kCapabilities;
        return S_OK;
    }
    STDMETHODIMP CheckCapabilities(DWORD* pCapabilities) override {
        if (pCapabilities == nullptr) return E_POINTER;
        const DWORD dwAsked = *pCapabilities;
        *pCapabilities &= kCapabilities;
        if (*pCapabilities == dwAsked) return S_OK;
        return *pCapabilities != 0 ? S_FALSE : E_FAIL;
    }
    STDMETHODIMP IsFormatSupported(const GUID* pFormat) override {
        if (pFormat == nullptr) return E_POINTER;
        return IsEqualGUID(*pFormat, TIME_FORMAT_MEDIA_TIME) ? S_OK : S_FALSE;
    }
    STDMETHODIMP QueryPreferredFormat(GUID* pFormat) override { return GetTimeFormat(pFormat); }
    STDMETHODIMP GetTimeFormat(GUID* pFormat) override {
        if (pFormat == nullptr) return E_POINTER;
        *pFormat = TIME_FORMAT_MEDIA_TIME;
        return S_OK;
    }
    STDMETHODIMP IsUsingTimeFormat(const GUID* pFormat) override { return IsFormatSupported(pFormat); }
    STDMETHODIMP SetTimeFormat(const GUID* pFormat) override {
        if (pFormat == nullptr) return E_POINTER;
        return IsEqualGUID(*pFormat, TIME_FORMAT_MEDIA_TIME) ? S_OK : E_INVALIDARG;
    }
    STDMETHODIMP GetDuration(LONGLONG* pDuration) override {
        if (pDuration == nullptr) return E_POINTER;
        *pDuration = static_cast<LONGLONG>(m_Config.nFrames) * m_Config.rtFrameDuration;
        return S_OK;
    }
    STDMETHODIMP GetStopPosition(LONGLONG* pStop) override {
        if (pStop == nullptr) return E_POINTER;
        CAutoLock lock(m_pLock);
        *pStop = m_rtStop;
        return S_OK;
    }
    STDMETHODIMP GetCurrentPosition(LONGLONG* pCurrent) override {
        if (pCurrent == nullptr) return E_POINTER;
        CAutoLock lock(m_pLock);
        *pCurrent = m_rtCurrent;
        return S_OK;
    }
    STDMETHODIMP ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                   const GUID* pSourceFormat) override {
        if (pTarget == nullptr) return E_POINTER;
        auto isMediaTime = [](const GUID* p) { return p == nullptr || IsEqualGUID(*p, TIME_FORMAT_MEDIA_TIME); };
        if (!isMediaTime(pTargetFormat) || !isMediaTime(pSourceFormat)) return E_INVALIDARG;
        *pTarget = Source;
        return S_OK;
    }
    STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) override {
        CAutoLock lock(m_pLock);
        {
            CAutoLock record(&m_RecordLock);
            m_Seeks.push_back(
                {pCurrent != nullptr ? *pCurrent : 0, dwCurrentFlags, pStop != nullptr ? *pStop : 0, dwStopFlags});
        }
        REFERENCE_TIME rtCurrent = m_rtCurrent;
        REFERENCE_TIME rtStop = m_rtStop;
        if (!ApplyPosition(pCurrent, dwCurrentFlags, &rtCurrent) || !ApplyPosition(pStop, dwStopFlags, &rtStop))
            return E_INVALIDARG;
        const bool bRestart = m_Thread.joinable() && !IsStopped();
        if (bRestart && m_Connected != nullptr) {
            m_Connected->BeginFlush();
            {
                CAutoLock record(&m_RecordLock);
                ++m_nBeginFlush;
            }
            StopStreaming();
            m_Connected->EndFlush();
        }
        m_rtCurrent = rtCurrent;
        m_rtStop = rtStop;
        if (bRestart) StartStreaming();
        return S_OK;
    }
    STDMETHODIMP GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override {
        CAutoLock lock(m_pLock);
        if (pCurrent != nullptr) *pCurrent = m_rtCurrent;
        if (pStop != nullptr) *pStop = m_rtStop;
        return S_OK;
    }
    STDMETHODIMP GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override {
        if (pEarliest != nullptr) *pEarliest = 0;
        return pLatest != nullptr ? GetDuration(pLatest) : S_OK;
    }
    STDMETHODIMP SetRate(double dRate) override {
        if (dRate <= 0.0) return E_INVALIDARG;
        CAutoLock lock(m_pLock);
        m_dRate = dRate;
        return S_OK;
    }
    STDMETHODIMP GetRate(double* pdRate) override {
        if (pdRate == nullptr) return E_POINTER;
        CAutoLock lock(m_pLock);
        *pdRate = m_dRate;
        return S_OK;
    }
    STDMETHODIMP GetPreroll(LONGLONG* pllPreroll) override {
        if (pllPreroll == nullptr) return E_POINTER;
        *pllPreroll = 0;
        return S_OK;
    }

    // Returns a borrowed pointer without adding a reference; it is null while no connection has
    // set an allocator.
    IMemAllocator* Allocator() const { return m_pAllocator.Get(); }

    std::vector<TestDelivery> Deliveries() {
        CAutoLock lock(&m_RecordLock);
        // Returning a copy made under the lock lets a test examine the records while the worker
        // adds more.
        return m_Deliveries;
    }
    std::vector<TestSeek> Seeks() {
        CAutoLock lock(&m_RecordLock);
        return m_Seeks;
    }
    std::vector<Quality> QualityMessages() {
        CAutoLock lock(&m_RecordLock);
        return m_Quality;
    }
    int BeginFlushCount() {
        CAutoLock lock(&m_RecordLock);
        return m_nBeginFlush;
    }
    int EndOfStreamCount() {
        CAutoLock lock(&m_RecordLock);
        return m_nEndOfStream;
    }

    // Waits until the total number of records reaches nDeliveries. Records are kept across seeks
    // and restarts, so a test that waits after a seek must count the earlier deliveries too.
    BOOL WaitForDeliveries(size_t nDeliveries, DWORD dwTimeout) {
        const DWORD dwStart = GetTickCount();
        for (;;) {
            {
                CAutoLock lock(&m_RecordLock);
                if (m_Deliveries.size() >= nDeliveries) return TRUE;
                // The reset happens under the same lock as the size check. Record adds and signals
                // under that lock, so a delivery made after the check still wakes the wait below.
                m_evRecorded.Reset();
            }
            // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
            // is 32 ms.
            const DWORD dwElapsed = GetTickCount() - dwStart;
            if (dwElapsed >= dwTimeout) return FALSE;
            m_evRecorded.Wait(dwTimeout - dwElapsed);
        }
    }

    // The event is set however the worker ends, whether by completion, failure or a stop request,
    // and stays set until the next start.
    BOOL WaitForStreamEnd(DWORD dwTimeout) { return m_evStreamEnded.Wait(dwTimeout); }

private:
    static const DWORD kCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                                       AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetCurrentPos |
                                       AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;

    static bool ApplyPosition(const LONGLONG* pTime, DWORD dwFlags, REFERENCE_TIME* pPosition) {
        switch (dwFlags & AM_SEEKING_PositioningBitsMask) {
        case AM_SEEKING_NoPositioning:
            return true;
        case AM_SEEKING_AbsolutePositioning:
            if (pTime == nullptr) return false;
            *pPosition = *pTime;
            return true;
        case AM_SEEKING_RelativePositioning:
        case AM_SEEKING_IncrementalPositioning:
            if (pTime == nullptr) return false;
            *pPosition += *pTime;
            return true;
        }
        return false;
    }

    // Filter lock held.
    void StartStreaming() {
        // Assigning to a joinable std::thread ends the process, so any earlier worker is joined
        // here. Only then may the stop flag be cleared, or the old worker could miss it.
        StopStreaming();
        m_bStopRequested = FALSE;
        // Reset before the thread exists, so that the signal of a very short stream is not lost.
        m_evStreamEnded.Reset();
        m_Thread = std::thread([this] { Stream(); });
    }

    // Asks the worker to stop and waits for it; calling it again does no harm. It does not wake a
    // blocked worker, so callers first decommit the allocator or begin a flush.
    void StopStreaming() {
        m_bStopRequested = TRUE;
        if (m_Thread.joinable()) m_Thread.join();
    }

    void Record(const TestDelivery& delivery) {
        CAutoLock lock(&m_RecordLock);
        m_Deliveries.push_back(delivery);
        m_evRecorded.Set();
    }

    void Stream() {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        const REFERENCE_TIME rtDuration = m_Config.rtFrameDuration > 0 ? m_Config.rtFrameDuration : 1;
        const REFERENCE_TIME rtSegment = m_rtCurrent;
        int nFirst = static_cast<int>(std::max<REFERENCE_TIME>(0, rtSegment / rtDuration));
        const int nEnd =
            static_cast<int>(std::min<REFERENCE_TIME>(m_Config.nFrames, (m_rtStop + rtDuration - 1) / rtDuration));
        m_Connected->NewSegment(rtSegment, m_rtStop, m_dRate);
        bool bCompleted = true;
        LONG cbFrame = Rgb24FrameLength(m_mt);
        for (int nFrame = nFirst; nFrame < nEnd; ++nFrame) {
            if (m_bStopRequested) {
                bCompleted = false;
                break;
            }
            IMediaSample* pSample = nullptr;
            if (FAILED(m_pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0)) || pSample == nullptr) {
                bCompleted = false;
                break;
            }
            if (nFrame == m_Config.nTypeChangeAt && m_Config.pmtChange != nullptr) {
                pSample->SetMediaType(m_Config.pmtChange);
                cbFrame = Rgb24FrameLength(*m_Config.pmtChange);
            }
            BYTE* pBuffer = nullptr;
            pSample->GetPointer(&pBuffer);
            const long cbData = std::min<long>(pSample->GetSize(), cbFrame);
            if (m_Config.generator)
                m_Config.generator(nFrame, pBuffer, cbData);
            else
                memset(pBuffer, nFrame & 0xff, static_cast<size_t>(cbData));
            pSample->SetActualDataLength(cbData);
            REFERENCE_TIME rtStart = nFrame * rtDuration - rtSegment;
            REFERENCE_TIME rtEnd = rtStart + rtDuration;
            if (m_Config.bTimeStamps)
                pSample->SetTime(&rtStart, &rtEnd);
            else
                rtStart = rtEnd = 0;
            pSample->SetSyncPoint(TRUE);
            pSample->SetDiscontinuity(nFrame == nFirst);
            const HRESULT hr = m_pInput->Receive(pSample);
            pSample->Release();
            Record({nFrame, rtStart, rtEnd, hr});
            if (hr != S_OK && m_Config.bStopOnFailure) {
                bCompleted = false;
                break;
            }
        }
        if (bCompleted && m_Config.bEndOfStream && !m_bStopRequested) {
            m_Connected->EndOfStream();
            CAutoLock lock(&m_RecordLock);
            ++m_nEndOfStream;
        }
        m_evStreamEnded.Set();
        CoUninitialize();
    }

    const TestSourceConfig m_Config;
    CMediaType m_mtOffered;
    ComPtr<IMemInputPin> m_pInput;
    ComPtr<IMemAllocator> m_pAllocator;
    std::thread m_Thread;
    volatile BOOL m_bStopRequested = FALSE;
    CAMEvent m_evStreamEnded{TRUE};

    CCritSec m_RecordLock;
    CAMEvent m_evRecorded;
    std::vector<TestDelivery> m_Deliveries;
    std::vector<TestSeek> m_Seeks;
    std::vector<Quality> m_Quality;
    int m_nBeginFlush = 0;
    int m_nEndOfStream = 0;

    REFERENCE_TIME m_rtCurrent; // media time of the segment start
    REFERENCE_TIME m_rtStop;
    double m_dRate;
};

// Hands the caller one reference. The object is built with a count of zero, so a failed one is
// deleted directly and a good one gets its first reference here.
HRESULT CTestSourceFilter::CreateInstance(const TestSourceConfig& config, CTestSourceFilter** ppFilter) {
    if (ppFilter == nullptr) return E_POINTER;
    *ppFilter = nullptr;
    auto* pFilter = new (std::nothrow) CTestSourceFilter(config);
    if (pFilter == nullptr) return E_OUTOFMEMORY;
    if (pFilter->m_pPin == nullptr) {
        delete pFilter;
        return E_OUTOFMEMORY;
    }
    pFilter->NonDelegatingAddRef();
    *ppFilter = pFilter;
    return S_OK;
}

CTestSourceFilter::CTestSourceFilter(const TestSourceConfig& config)
    : CBaseFilter(TEXT("test source"), nullptr, &m_Lock, CLSID_TestSourceFilter), m_pPin(nullptr) {
    HRESULT hr = S_OK;
    m_pPin = new (std::nothrow) CTestSourcePin(this, config, &hr);
    // A pin that reported failure is deleted and m_pPin left null, which is what CreateInstance
    // checks.
    if (m_pPin != nullptr && FAILED(hr)) {
        delete m_pPin;
        m_pPin = nullptr;
    }
}

// The filter owns the pin. Deleting it here joins any worker while the filter's lock still exists.
CTestSourceFilter::~CTestSourceFilter() { delete m_pPin; }

int CTestSourceFilter::GetPinCount() { return 1; }

CBasePin* CTestSourceFilter::GetPin(int n) { return n == 0 ? m_pPin : nullptr; }

// The pointer is borrowed: no reference is added, and it is valid only while the filter lives.
IPin* CTestSourceFilter::OutputPin() { return m_pPin; }

IMemAllocator* CTestSourceFilter::Allocator() { return m_pPin->Allocator(); }

std::vector<TestDelivery> CTestSourceFilter::Deliveries() { return m_pPin->Deliveries(); }

std::vector<TestSeek> CTestSourceFilter::Seeks() { return m_pPin->Seeks(); }

std::vector<Quality> CTestSourceFilter::QualityMessages() { return m_pPin->QualityMessages(); }

int CTestSourceFilter::BeginFlushCount() { return m_pPin->BeginFlushCount(); }

int CTestSourceFilter::EndOfStreamCount() { return m_pPin->EndOfStreamCount(); }

BOOL CTestSourceFilter::WaitForDeliveries(size_t nDeliveries, DWORD dwTimeout) {
    return m_pPin->WaitForDeliveries(nDeliveries, dwTimeout);
}

BOOL CTestSourceFilter::WaitForStreamEnd(DWORD dwTimeout) { return m_pPin->WaitForStreamEnd(dwTimeout); }
