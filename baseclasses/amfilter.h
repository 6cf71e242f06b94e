// Filters and pins of the base-class layer: CBaseFilter (IBaseFilter state
// machine, graph membership, clock, events), CBasePin (the IPin connection
// handshake from either side), CBaseInputPin (IMemInputPin with a real
// allocator) and the pin and media-type enumerators.
//
// Pins live inside their filter: a pin's references count on the filter, and
// the filter deletes its pins. Every pin of a filter shares the filter's lock.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <control.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <evcode.h>

#include "combase.h"
#include "mtype.h"
#include "wxutil.h"

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
public:
    // pLock is the filter lock; it must outlive the filter and is never taken
    // by the constructor. phr is never written.
    CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid);
    CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT* phr);
    ~CBaseFilter() override;

    DECLARE_IUNKNOWN
    // Answers IBaseFilter, IMediaFilter and IPersist with IBaseFilter, and
    // IAMovieSetup; IUnknown through CUnknown.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IPersist
    STDMETHODIMP GetClassID(CLSID* pClsID) override;

    // IMediaFilter. Leaving the stopped state calls Active on every connected
    // pin, entering it calls Inactive, both under the filter lock.
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;
    STDMETHODIMP GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* pClock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** pClock) override;

    // IBaseFilter
    STDMETHODIMP EnumPins(IEnumPins** ppEnum) override;
    STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* pInfo) override;
    // The graph is not counted: it holds the filter, and a reference back
    // would keep both alive. The same holds for the graph's event sink.
    STDMETHODIMP JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR* pVendorInfo) override;

    // IAMovieSetup. Filters of this layer are registered through their
    // module's class table, so these have no record of their own to write.
    STDMETHODIMP Register() override;
    STDMETHODIMP Unregister() override;

    // Pins of the filter; the filter keeps them for its whole life.
    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int n) = 0;

    // Changes whenever the set of pins changes; pin enumerators compare it.
    virtual LONG GetPinVersion();
    void IncrementPinVersion();

    BOOL IsActive();
    BOOL IsStopped();
    // Stream time now, in 100 ns units: the clock's time less the run start.
    // VFW_E_NO_CLOCK without a clock.
    HRESULT StreamTime(REFERENCE_TIME& rtStream);
    // Passes an event to the graph's IMediaEventSink. EC_COMPLETE without a
    // second parameter carries this filter's IBaseFilter (not counted).
    HRESULT NotifyEvent(long EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2);
    IFilterGraph* GetFilterGraph() const { return m_pGraph; }

protected:
    FILTER_STATE m_State;
    IReferenceClock* m_pClock; // counted
    REFERENCE_TIME m_tStart;   // reference time at which stream time 0 runs
    const CLSID m_clsid;
    CCritSec* const m_pLock;
    WCHAR m_szName[MAX_FILTER_NAME];
    IFilterGraph* m_pGraph;   // not counted
    IMediaEventSink* m_pSink; // not counted
    LONG m_PinVersion;
};

class CBasePin : public CUnknown, public IPin, public IQualityControl {
public:
    // pName is the pin's name and identifier. phr receives E_OUTOFMEMORY
    // when the name cannot be kept.
    CBasePin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName,
             PIN_DIRECTION dir);
    ~CBasePin() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    // A pin's references are its filter's.
    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

    // IPin
    STDMETHODIMP Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin** pPin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO* pInfo) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* pPinDir) override;
    STDMETHODIMP QueryId(LPWSTR* Id) override;
    // S_OK when CheckMediaType accepts the type, S_FALSE otherwise. Takes no lock.
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    STDMETHODIMP QueryInternalConnections(IPin** apPin, ULONG* nPin) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override = 0;
    STDMETHODIMP EndFlush() override = 0;
    STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

    // IQualityControl. The sink is not counted (it is usually upstream of us
    // and holds us already).
    STDMETHODIMP Notify(IBaseFilter* pSender, Quality q) override;
    STDMETHODIMP SetSink(IQualityControl* piqc) override;

    // Hooks of the connection handshake.
    virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
    // Stores the type as the connection type.
    virtual HRESULT SetMediaType(const CMediaType* pmt);
    // Refuses a peer of the same direction.
    virtual HRESULT CheckConnect(IPin* pPin);
    virtual HRESULT BreakConnect();
    virtual HRESULT CompleteConnect(IPin* pReceivePin);
    // The pin's preferred types, position 0 first; VFW_S_NO_MORE_ITEMS past
    // the last. The default proposes none.
    virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType);
    virtual LONG GetMediaTypeVersion();
    void IncrementTypeVersion();

    // State changes, called by the filter under its lock for connected pins.
    virtual HRESULT Active();
    virtual HRESULT Inactive();
    virtual HRESULT Run(REFERENCE_TIME tStart);

    BOOL IsConnected() const { return m_Connected != nullptr; }
    IPin* GetConnected() const { return m_Connected; }
    BOOL IsStopped() const { return m_pFilter->IsStopped(); }
    LPCWSTR Name() const { return m_pName; }
    const CMediaType& CurrentMediaType() const { return m_mt; }
    REFERENCE_TIME CurrentStartTime() const { return m_tStart; }
    REFERENCE_TIME CurrentStopTime() const { return m_tStop; }
    double CurrentRate() const { return m_dRate; }

protected:
    // The output side of the handshake.
    HRESULT AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt);
    HRESULT TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum);
    HRESULT AttemptConnection(IPin* pReceivePin, const CMediaType* pmt);
    void DisconnectInternal();

    WCHAR* m_pName;
    IPin* m_Connected; // counted
    const PIN_DIRECTION m_dir;
    CCritSec* const m_pLock;
    BOOL m_bRunTimeError; // a stream error: samples are refused until the filter stops
    BOOL m_bCanReconnectWhenActive;
    BOOL m_bTryMyTypesFirst;
    CBaseFilter* const m_pFilter;
    IQualityControl* m_pQSink; // not counted
    LONG m_TypeVersion;
    CMediaType m_mt;
    REFERENCE_TIME m_tStart; // the current segment, from NewSegment
    REFERENCE_TIME m_tStop;
    double m_dRate;
};

class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName);
    ~CBaseInputPin() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMemInputPin. GetAllocator hands out the allocator that the upstream
    // pin chose, or a new CLSID_MemoryAllocator.
    STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
    // Checks that the pin streams and that a type the sample announces is
    // acceptable; a refused type is a stream error.
    STDMETHODIMP Receive(IMediaSample* pSample) override;
    STDMETHODIMP ReceiveMultiple(IMediaSample** pSamples, long nSamples, long* nSamplesProcessed) override;
    STDMETHODIMP ReceiveCanBlock() override;

    // IPin
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

    // CBasePin
    HRESULT BreakConnect() override;
    HRESULT Inactive() override;

    // S_OK when samples may be delivered now; S_FALSE while flushing;
    // VFW_E_NOT_CONNECTED, VFW_E_WRONG_STATE (stopped) or VFW_E_RUNTIME_ERROR.
    virtual HRESULT CheckStreaming();
    // A stream error: EC_ERRORABORT carrying hrError, end of stream, and
    // every later sample refused until the filter stops.
    void StreamError(HRESULT hrError);

    BOOL IsFlushing() const { return m_bFlushing; }
    BOOL IsReadOnly() const { return m_bReadOnly; }
    IMemAllocator* Allocator() const { return m_pAllocator; }

protected:
    IMemAllocator* m_pAllocator; // counted
    BOOL m_bReadOnly;
    BOOL m_bFlushing;
};

// Enumerates a filter's pins; out of sync when the filter's pins change.
class CEnumPins : public CUnknown, public IEnumPins {
public:
    CEnumPins(CBaseFilter* pFilter, const CEnumPins* pSource);
    ~CEnumPins() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) override;
    STDMETHODIMP Skip(ULONG cPins) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumPins** ppEnum) override;

private:
    CBaseFilter* const m_pFilter; // counted
    int m_Position;
    LONG m_Version;
};

// Enumerates a pin's preferred types; out of sync when they change.
class CEnumMediaTypes : public CUnknown, public IEnumMediaTypes {
public:
    CEnumMediaTypes(CBasePin* pPin, const CEnumMediaTypes* pSource);
    ~CEnumMediaTypes() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // Each type is handed out in task memory; the caller deletes it.
    STDMETHODIMP Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) override;
    STDMETHODIMP Skip(ULONG cMediaTypes) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumMediaTypes** ppEnum) override;

private:
    CBasePin* const m_pPin; // counted (on its filter)
    int m_Position;
    LONG m_Version;
};
