#include "amfilter.h"

#include <cwchar>
#include <new>

namespace {

// A copy of a COM-supplied type; FAILED when it cannot be copied.
HRESULT CopyIn(const AM_MEDIA_TYPE* pmt, CMediaType& mt) {
    // Rejects null before the dereference. Connect, ReceiveConnection and QueryAccept all pass
    // caller-supplied types through here, so the later steps work on a private CMediaType.
    if (pmt == nullptr) return E_POINTER;
    return mt.Set(*pmt);
}

// A partial type matches when each GUID it names (not GUID_NULL) agrees.
bool MatchesPartial(const CMediaType& candidate, const CMediaType* pPartial) {
    // A null partial type places no restriction. One that names just a major type, with GUID_NULL
    // for subtype and format type, matches each candidate of that major type. Only the three GUIDs
    // are compared; the format block plays no part.
    if (pPartial == nullptr) return true;
    auto agrees = [](const GUID& wanted, const GUID& got) {
        return IsEqualGUID(wanted, GUID_NULL) || IsEqualGUID(wanted, got);
    };
    return agrees(pPartial->majortype, candidate.majortype) && agrees(pPartial->subtype, candidate.subtype) &&
           agrees(pPartial->formattype, candidate.formattype);
}

// Decides how AgreeMediaType proceeds. One GUID_NULL among the three is enough to make the type a
// filter for enumerated candidates; a type with all three set is tried once exactly as given.
bool IsPartial(const CMediaType* pmt) {
    return pmt == nullptr || IsEqualGUID(pmt->majortype, GUID_NULL) || IsEqualGUID(pmt->subtype, GUID_NULL) ||
           IsEqualGUID(pmt->formattype, GUID_NULL);
}

} // namespace

// ---------------------------------------------------------------- CBaseFilter

CBaseFilter::CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid)
    : CUnknown(pName, pUnk),
      m_State(State_Stopped),
      m_pClock(nullptr),
      m_tStart(0),
      m_clsid(clsid),
      m_pLock(pLock),
      m_szName{},
      m_pGraph(nullptr),
      m_pSink(nullptr),
      m_PinVersion(1) {}

// The HRESULT pointer is accepted for callers that pass one and is ignored, since nothing here can
// fail.
CBaseFilter::CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT*)
    : CBaseFilter(pName, pUnk, pLock, clsid) {}

CBaseFilter::~CBaseFilter() {
    // The clock is the one counted pointer the filter holds. The graph and its sink are borrowed
    // and must not be released here.
    if (m_pClock != nullptr) m_pClock->Release();
}

STDMETHODIMP CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    // IBaseFilter derives from IMediaFilter, which derives from IPersist, so one interface pointer
    // serves all three requests.
    if (IsEqualIID(riid, IID_IBaseFilter) || IsEqualIID(riid, IID_IMediaFilter) || IsEqualIID(riid, IID_IPersist))
        return GetInterface(static_cast<IBaseFilter*>(this), ppv);
    if (IsEqualIID(riid, IID_IAMovieSetup)) return GetInterface(static_cast<IAMovieSetup*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseFilter::GetClassID(CLSID* pClsID) {
    if (pClsID == nullptr) return E_POINTER;
    *pClsID = m_clsid;
    return S_OK;
}

STDMETHODIMP CBaseFilter::Stop() {
    CAutoLock lock(m_pLock);
    HRESULT hrResult = S_OK;
    // Stopping a stopped filter skips the pins, so Inactive is not called twice for one
    // activation.
    if (m_State != State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pPin = GetPin(i);
            if (pPin == nullptr || !pPin->IsConnected()) continue;
            const HRESULT hr = pPin->Inactive();
            // The first failure is remembered but the loop goes on, so the remaining pins still
            // get their Inactive call. If the second of three pins fails, the third is stopped as
            // well, the filter ends up stopped, and the second pin's error is returned.
            if (FAILED(hr) && SUCCEEDED(hrResult)) hrResult = hr;
        }
    }
    m_State = State_Stopped;
    return hrResult;
}

STDMETHODIMP CBaseFilter::Pause() {
    CAutoLock lock(m_pLock);
    // Pins are activated only on the way out of the stopped state; pausing a running filter just
    // changes m_State. While Active runs, m_State still says stopped, so a pin that asks IsStopped
    // there gets TRUE.
    if (m_State == State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pPin = GetPin(i);
            if (pPin == nullptr || !pPin->IsConnected()) continue;
            const HRESULT hr = pPin->Active();
            if (FAILED(hr)) return hr;
        }
    }
    m_State = State_Paused;
    return S_OK;
}

STDMETHODIMP CBaseFilter::Run(REFERENCE_TIME tStart) {
    CAutoLock lock(m_pLock);
    // Stored before the pins are told to run, so a pin that calls StreamTime from its Run already
    // gets time relative to the new start. Calling Run on a running filter replaces this value and
    // does not call the pins again.
    m_tStart = tStart;
    if (m_State == State_Stopped) {
        // Pause takes m_pLock a second time on this thread, so the lock has to be re-entrant. It
        // activates the pins and leaves the filter paused, from where the loop below takes it to
        // running.
        const HRESULT hr = Pause();
        if (FAILED(hr)) return hr;
    }
    if (m_State != State_Running) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pPin = GetPin(i);
            if (pPin == nullptr || !pPin->IsConnected()) continue;
            const HRESULT hr = pPin->Run(tStart);
            if (FAILED(hr)) return hr;
        }
    }
    m_State = State_Running;
    return S_OK;
}

// The timeout is ignored: state changes complete inside Stop, Pause and Run under the same lock,
// so there is no intermediate state to wait for.
STDMETHODIMP CBaseFilter::GetState(DWORD, FILTER_STATE* State) {
    if (State == nullptr) return E_POINTER;
    CAutoLock lock(m_pLock);
    *State = m_State;
    return S_OK;
}

STDMETHODIMP CBaseFilter::SetSyncSource(IReferenceClock* pClock) {
    CAutoLock lock(m_pLock);
    // The new clock is counted before the old one is released. If both are the same object, the
    // reverse order could destroy it in between. Null is accepted and leaves the filter without a
    // clock.
    if (pClock != nullptr) pClock->AddRef();
    if (m_pClock != nullptr) m_pClock->Release();
    m_pClock = pClock;
    return S_OK;
}

// Having no clock is not an error: the caller gets S_OK and a null pointer. A non-null clock is
// counted for the caller, who must release it.
STDMETHODIMP CBaseFilter::GetSyncSource(IReferenceClock** pClock) {
    if (pClock == nullptr) return E_POINTER;
    CAutoLock lock(m_pLock);
    *pClock = m_pClock;
    if (m_pClock != nullptr) m_pClock->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseFilter::EnumPins(IEnumPins** ppEnum) {
    if (ppEnum == nullptr) return E_POINTER;
    // The null source makes the enumerator start at position 0 with the filter's current pin
    // version.
    auto* pEnum = new (std::nothrow) CEnumPins(this, nullptr);
    if (pEnum == nullptr) {
        *ppEnum = nullptr;
        return E_OUTOFMEMORY;
    }
    return GetInterface(static_cast<IEnumPins*>(pEnum), reinterpret_cast<void**>(ppEnum));
}

// A pin is identified by its name, the same string that QueryId returns. The comparison is exact
// and case-sensitive, and the first match in pin order wins, so duplicate names hide the later
// pins.
STDMETHODIMP CBaseFilter::FindPin(LPCWSTR Id, IPin** ppPin) {
    if (ppPin == nullptr) return E_POINTER;
    *ppPin = nullptr;
    if (Id == nullptr) return E_POINTER;
    CAutoLock lock(m_pLock);
    for (int i = 0; i < GetPinCount(); ++i) {
        CBasePin* pPin = GetPin(i);
        if (pPin != nullptr && wcscmp(pPin->Name(), Id) == 0)
            return GetInterface(static_cast<IPin*>(pPin), reinterpret_cast<void**>(ppPin));
    }
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP CBaseFilter::QueryFilterInfo(FILTER_INFO* pInfo) {
    if (pInfo == nullptr) return E_POINTER;
    CAutoLock lock(m_pLock);
    // The copy needs no length check because JoinFilterGraph keeps m_szName terminated within
    // MAX_FILTER_NAME characters, the size of achName.
    wcscpy(pInfo->achName, m_szName);
    pInfo->pGraph = m_pGraph;
    // The filter does not count the graph for itself, but the pointer handed out here is counted
    // and the caller must release it.
    if (m_pGraph != nullptr) m_pGraph->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) {
    CAutoLock lock(m_pLock);
    m_pGraph = pGraph;
    // Cleared first, so that leaving the graph (null pGraph) or joining one without an event sink
    // leaves no stale pointer and NotifyEvent answers E_NOTIMPL.
    m_pSink = nullptr;
    if (pGraph != nullptr) {
        IMediaEventSink* pSink = nullptr;
        if (SUCCEEDED(pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&pSink))) &&
            pSink != nullptr) {
            m_pSink = pSink;
            // Drops the reference QueryInterface added while keeping the pointer, which stays
            // usable as long as the graph does. The graph must therefore call JoinFilterGraph with
            // null before it goes away.
            pSink->Release();
        }
    }
    m_szName[0] = L'\0';
    if (pName != nullptr) {
        wcsncpy(m_szName, pName, MAX_FILTER_NAME - 1);
        // wcsncpy writes no terminator when the name fills the given length, so one is set here.
        // Longer names are cut to MAX_FILTER_NAME - 1 characters.
        m_szName[MAX_FILTER_NAME - 1] = L'\0';
    }
    return S_OK;
}

STDMETHODIMP CBaseFilter::QueryVendorInfo(LPWSTR* pVendorInfo) {
    if (pVendorInfo == nullptr) return E_POINTER;
    *pVendorInfo = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CBaseFilter::Register() { return S_FALSE; }

STDMETHODIMP CBaseFilter::Unregister() { return S_FALSE; }

LONG CBaseFilter::GetPinVersion() { return m_PinVersion; }

// Must be called by a filter whose pin set changes. Live pin enumerators then return
// VFW_E_ENUM_OUT_OF_SYNC until they are reset.
void CBaseFilter::IncrementPinVersion() { InterlockedIncrement(&m_PinVersion); }

BOOL CBaseFilter::IsActive() {
    CAutoLock lock(m_pLock);
    return m_State != State_Stopped;
}

BOOL CBaseFilter::IsStopped() { return m_State == State_Stopped; }

HRESULT CBaseFilter::StreamTime(REFERENCE_TIME& rtStream) {
    CAutoLock lock(m_pLock);
    if (m_pClock == nullptr) return VFW_E_NO_CLOCK;
    REFERENCE_TIME now = 0;
    const HRESULT hr = m_pClock->GetTime(&now);
    if (FAILED(hr)) return hr;
    // With the clock at 5,000,000 and a start of 2,000,000 the result is 3,000,000, or 0.3 s. The
    // value is negative while the start time still lies ahead. On the failure paths above,
    // rtStream is left untouched.
    rtStream = now - m_tStart;
    return S_OK;
}

HRESULT CBaseFilter::NotifyEvent(long EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) {
    IMediaEventSink* pSink = m_pSink;
    if (pSink == nullptr) return E_NOTIMPL;
    // The graph needs to know which filter completed, so a zero second parameter is filled in.
    // Other event codes pass through unchanged.
    if (EventCode == EC_COMPLETE && EventParam2 == 0)
        EventParam2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    return pSink->Notify(EventCode, EventParam1, EventParam2);
}

// ------------------------------------------------------------------- CBasePin

CBasePin::CBasePin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName,
                   PIN_DIRECTION dir)
    : CUnknown(pObjectName, nullptr),
      m_pName(nullptr),
      m_Connected(nullptr),
      m_dir(dir),
      m_pLock(pLock),
      m_bRunTimeError(FALSE),
      m_bCanReconnectWhenActive(FALSE),
      m_bTryMyTypesFirst(FALSE),
      m_pFilter(pFilter),
      m_pQSink(nullptr),
      m_TypeVersion(1),
      m_tStart(0),
      m_tStop(MAXLONGLONG),
      m_dRate(1.0) {
    // The name is copied, so the caller's string need not outlive the constructor. If the
    // allocation fails, m_pName stays null, which QueryId and QueryPinInfo report as an empty
    // name.
    if (pName != nullptr) {
        const size_t cch = wcslen(pName) + 1;
        m_pName = new (std::nothrow) WCHAR[cch];
        if (m_pName != nullptr)
            wcscpy(m_pName, pName);
        else if (phr != nullptr)
            *phr = E_OUTOFMEMORY;
    }
}

// Releases a peer that is still connected. BreakConnect is not called, and overrides in derived
// classes could no longer be reached from here, so each derived class frees its own resources in
// its destructor.
CBasePin::~CBasePin() {
    if (m_Connected != nullptr) m_Connected->Release();
    delete[] m_pName;
}

STDMETHODIMP CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IPin)) return GetInterface(static_cast<IPin*>(this), ppv);
    if (IsEqualIID(riid, IID_IQualityControl)) return GetInterface(static_cast<IQualityControl*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// Holding a pin keeps its whole filter alive, and releasing the last such reference may destroy
// the filter and this pin with it.
STDMETHODIMP_(ULONG) CBasePin::NonDelegatingAddRef() { return m_pFilter->AddRef(); }

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingRelease() { return m_pFilter->Release(); }

STDMETHODIMP CBasePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
    if (pReceivePin == nullptr) return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected != nullptr) return VFW_E_ALREADY_CONNECTED;
    // The lock taken above stays held through the whole negotiation, calls into the peer included,
    // so the state tested here cannot be changed by another thread that goes through the filter
    // lock.
    if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;
    if (pmt == nullptr) return AgreeMediaType(pReceivePin, nullptr);
    CMediaType mt;
    const HRESULT hr = CopyIn(pmt, mt);
    if (FAILED(hr)) return hr;
    return AgreeMediaType(pReceivePin, &mt);
}

HRESULT CBasePin::AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt) {
    if (!IsPartial(pmt)) return AttemptConnection(pReceivePin, pmt);

    HRESULT hrLast = VFW_E_NO_ACCEPTABLE_TYPES;
    for (int pass = 0; pass < 2; ++pass) {
        // Picks whose types are tried in this pass. With m_bTryMyTypesFirst FALSE, pass 0 gives
        // true == false, so the peer's types come first, and pass 1 gives false == false, so our
        // own follow. With TRUE the order is reversed.
        const bool bMine = (pass == 0) == (m_bTryMyTypesFirst != FALSE);
        IEnumMediaTypes* pEnum = nullptr;
        const HRESULT hrEnum = bMine ? EnumMediaTypes(&pEnum) : pReceivePin->EnumMediaTypes(&pEnum);
        // A side that cannot enumerate its types is skipped, not treated as a failure, because the
        // other side may still offer a type that works.
        if (FAILED(hrEnum) || pEnum == nullptr) continue;
        const HRESULT hr = TryMediaTypes(pReceivePin, pmt, pEnum);
        pEnum->Release();
        if (SUCCEEDED(hr)) return S_OK;
        // Keeps the more telling error. If pass 0 fails with VFW_E_TYPE_NOT_ACCEPTED and pass 1
        // finds no candidate, the caller sees the former; when both passes fail with specific
        // errors, the later one is returned.
        if (hr != VFW_E_NO_ACCEPTABLE_TYPES) hrLast = hr;
    }
    return hrLast;
}

// Attempts a full connection with each enumerated type that fits pmt and stops at the first
// success. Otherwise it returns the error of the last attempt, or VFW_E_NO_ACCEPTABLE_TYPES if no
// candidate fitted. The enumerator stays owned by the caller.
HRESULT CBasePin::TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum) {
    HRESULT hrLast = VFW_E_NO_ACCEPTABLE_TYPES;
    for (;;) {
        AM_MEDIA_TYPE* pCandidate = nullptr;
        ULONG cFetched = 0;
        if (pEnum->Next(1, &pCandidate, &cFetched) != S_OK || cFetched != 1 || pCandidate == nullptr) {
            DeleteMediaType(pCandidate);
            return hrLast;
        }
        CMediaType candidate;
        const HRESULT hrCopy = candidate.Set(*pCandidate);
        // Next hands over task memory. It is freed as soon as the copy has been tried, so none of
        // the exits below has to deal with it.
        DeleteMediaType(pCandidate);
        if (FAILED(hrCopy)) return hrCopy;
        if (!MatchesPartial(candidate, pmt)) continue;
        const HRESULT hr = AttemptConnection(pReceivePin, &candidate);
        if (SUCCEEDED(hr)) return S_OK;
        hrLast = hr;
    }
}

HRESULT CBasePin::AttemptConnection(IPin* pReceivePin, const CMediaType* pmt) {
    HRESULT hr = CheckConnect(pReceivePin);
    if (FAILED(hr)) {
        // CheckConnect overrides may acquire things from the peer, and BreakConnect is where they
        // are given up, so it runs even though no connection was made. Overrides must cope with
        // being called in that state, and repeatedly, once per failed attempt.
        BreakConnect();
        return hr;
    }
    if (FAILED(CheckMediaType(pmt))) {
        BreakConnect();
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    // The peer is recorded and counted before the type is set and the peer is called, so
    // IsConnected, and ConnectedTo on this thread, already answer for hooks and for a peer that
    // calls back during the handshake.
    m_Connected = pReceivePin;
    m_Connected->AddRef();
    hr = SetMediaType(pmt);
    if (SUCCEEDED(hr)) {
        hr = pReceivePin->ReceiveConnection(static_cast<IPin*>(this), pmt);
        if (SUCCEEDED(hr)) {
            hr = CompleteConnect(pReceivePin);
            if (SUCCEEDED(hr)) return S_OK;
            // At this point the peer has accepted and regards itself as connected. Without this
            // call it would keep a reference to a pin that has given up, and would answer the next
            // attempt with VFW_E_ALREADY_CONNECTED.
            pReceivePin->Disconnect();
        }
    }
    // Returns the pin to its unconnected state, so TryMediaTypes can go on to the next candidate.
    DisconnectInternal();
    return hr;
}

// The accepting side of the handshake, called from the peer's AttemptConnection. It runs the same
// checks in the same order but proposes no types. On failure it undoes just its own half; the
// connector sees the error and undoes the other.
STDMETHODIMP CBasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
    if (pConnector == nullptr || pmt == nullptr) return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected != nullptr) return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;
    HRESULT hr = CheckConnect(pConnector);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    CMediaType mt;
    hr = CopyIn(pmt, mt);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    if (FAILED(CheckMediaType(&mt))) {
        BreakConnect();
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    m_Connected = pConnector;
    m_Connected->AddRef();
    // Only now is the type stored in m_mt, after CheckMediaType has accepted it and the peer has
    // been recorded.
    hr = SetMediaType(&mt);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(pConnector);
        if (SUCCEEDED(hr)) return S_OK;
    }
    DisconnectInternal();
    return hr;
}

void CBasePin::DisconnectInternal() {
    // Runs while m_Connected is still set, so an override can still reach the peer through
    // GetConnected. This function does not test the filter state itself; that is left to
    // Disconnect, since failed handshakes also end here.
    BreakConnect();
    if (m_Connected != nullptr) {
        m_Connected->Release();
        m_Connected = nullptr;
    }
    m_mt = CMediaType();
}

STDMETHODIMP CBasePin::Disconnect() {
    CAutoLock lock(m_pLock);
    if (!IsStopped()) return VFW_E_NOT_STOPPED;
    // Disconnecting an unconnected pin is harmless and reported with the success code S_FALSE.
    if (m_Connected == nullptr) return S_FALSE;
    DisconnectInternal();
    return S_OK;
}

STDMETHODIMP CBasePin::ConnectedTo(IPin** pPin) {
    if (pPin == nullptr) return E_POINTER;
    CAutoLock lock(m_pLock);
    *pPin = m_Connected;
    // The output has already been set to null here, so a caller that ignores the error does not
    // read a stale pointer.
    if (m_Connected == nullptr) return VFW_E_NOT_CONNECTED;
    m_Connected->AddRef();
    return S_OK;
}

STDMETHODIMP CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
    if (pmt == nullptr) return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected == nullptr) {
        *pmt = AM_MEDIA_TYPE{};
        return VFW_E_NOT_CONNECTED;
    }
    // The caller receives a copy with its own format block and must free it. In the unconnected
    // case above the structure is zeroed instead.
    return CopyMediaType(pmt, &m_mt);
}

STDMETHODIMP CBasePin::QueryPinInfo(PIN_INFO* pInfo) {
    if (pInfo == nullptr) return E_POINTER;
    pInfo->pFilter = static_cast<IBaseFilter*>(m_pFilter);
    // The filter pointer is counted for the caller, who must release it.
    pInfo->pFilter->AddRef();
    pInfo->achName[0] = L'\0';
    if (m_pName != nullptr) {
        wcsncpy(pInfo->achName, m_pName, MAX_PIN_NAME - 1);
        pInfo->achName[MAX_PIN_NAME - 1] = L'\0';
    }
    pInfo->dir = m_dir;
    return S_OK;
}

STDMETHODIMP CBasePin::QueryDirection(PIN_DIRECTION* pPinDir) {
    if (pPinDir == nullptr) return E_POINTER;
    *pPinDir = m_dir;
    return S_OK;
}

STDMETHODIMP CBasePin::QueryId(LPWSTR* Id) {
    if (Id == nullptr) return E_POINTER;
    const WCHAR* pName = m_pName != nullptr ? m_pName : L"";
    // Size in bytes, terminator included: a name of 2 characters needs (2 + 1) * 2 = 6 bytes.
    // Unlike in QueryPinInfo the name is never cut. The caller frees the string with
    // CoTaskMemFree.
    const size_t cb = (wcslen(pName) + 1) * sizeof(WCHAR);
    *Id = static_cast<LPWSTR>(CoTaskMemAlloc(cb));
    if (*Id == nullptr) return E_OUTOFMEMORY;
    memcpy(*Id, pName, cb);
    return S_OK;
}

STDMETHODIMP CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
    if (pmt == nullptr) return E_POINTER;
    CMediaType mt;
    // A type that cannot be copied is answered with S_FALSE, the same as a refused one.
    if (FAILED(CopyIn(pmt, mt))) return S_FALSE;
    return SUCCEEDED(CheckMediaType(&mt)) ? S_OK : S_FALSE;
}

STDMETHODIMP CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
    if (ppEnum == nullptr) return E_POINTER;
    auto* pEnum = new (std::nothrow) CEnumMediaTypes(this, nullptr);
    if (pEnum == nullptr) {
        *ppEnum = nullptr;
        return E_OUTOFMEMORY;
    }
    return GetInterface(static_cast<IEnumMediaTypes*>(pEnum), reinterpret_cast<void**>(ppEnum));
}

STDMETHODIMP CBasePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

STDMETHODIMP CBasePin::EndOfStream() { return S_OK; }

// Records the segment for CurrentStartTime, CurrentStopTime and CurrentRate. Nothing is passed
// downstream here.
STDMETHODIMP CBasePin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
    m_tStart = tStart;
    m_tStop = tStop;
    m_dRate = dRate;
    return S_OK;
}

STDMETHODIMP CBasePin::Notify(IBaseFilter*, Quality) { return E_NOTIMPL; }

STDMETHODIMP CBasePin::SetSink(IQualityControl* piqc) {
    CAutoLock lock(m_pLock);
    m_pQSink = piqc;
    return S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* pmt) {
    if (pmt == nullptr) return E_POINTER;
    return m_mt.Set(*pmt);
}

HRESULT CBasePin::CheckConnect(IPin* pPin) {
    if (pPin == nullptr) return E_POINTER;
    PIN_DIRECTION dir;
    const HRESULT hr = pPin->QueryDirection(&dir);
    if (FAILED(hr)) return hr;
    // A connection needs one input and one output, so an equal direction is refused. Overrides
    // that add checks should call this version to keep that rule.
    return dir == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::BreakConnect() { return S_OK; }

HRESULT CBasePin::CompleteConnect(IPin*) { return S_OK; }

HRESULT CBasePin::GetMediaType(int iPosition, CMediaType*) {
    // VFW_S_NO_MORE_ITEMS is a success code, so callers must compare the result with S_OK;
    // SUCCEEDED would take the end of the list for a type.
    return iPosition < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}

LONG CBasePin::GetMediaTypeVersion() { return m_TypeVersion; }

void CBasePin::IncrementTypeVersion() { InterlockedIncrement(&m_TypeVersion); }

HRESULT CBasePin::Active() { return S_OK; }

HRESULT CBasePin::Inactive() {
    // Stopping ends the effect of StreamError, so samples are accepted again after the next start.
    m_bRunTimeError = FALSE;
    return S_OK;
}

HRESULT CBasePin::Run(REFERENCE_TIME) { return S_OK; }

// -------------------------------------------------------------- CBaseInputPin

CBaseInputPin::CBaseInputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_INPUT),
      m_pAllocator(nullptr),
      m_bReadOnly(FALSE),
      m_bFlushing(FALSE) {}

CBaseInputPin::~CBaseInputPin() {
    // Covers a pin destroyed while it still holds an allocator, since BreakConnect is not run on
    // destruction.
    if (m_pAllocator != nullptr) m_pAllocator->Release();
}

STDMETHODIMP CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IMemInputPin)) return GetInterface(static_cast<IMemInputPin*>(this), ppv);
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseInputPin::GetAllocator(IMemAllocator** ppAllocator) {
    if (ppAllocator == nullptr) return E_POINTER;
    *ppAllocator = nullptr;
    CAutoLock lock(m_pLock);
    // Created on first demand and then kept, so repeated calls return the same allocator until
    // NotifyAllocator replaces it or BreakConnect drops it.
    if (m_pAllocator == nullptr) {
        const HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                            reinterpret_cast<void**>(&m_pAllocator));
        if (FAILED(hr)) {
            m_pAllocator = nullptr;
            return hr;
        }
    }
    *ppAllocator = m_pAllocator;
    // One reference belongs to m_pAllocator, this second one to the caller.
    m_pAllocator->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) {
    if (pAllocator == nullptr) return E_POINTER;
    CAutoLock lock(m_pLock);
    // Counted before the old allocator is released, because the upstream pin may announce the very
    // allocator that GetAllocator gave it.
    pAllocator->AddRef();
    if (m_pAllocator != nullptr) m_pAllocator->Release();
    m_pAllocator = pAllocator;
    m_bReadOnly = bReadOnly;
    return S_OK;
}

STDMETHODIMP CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) {
    if (pProps == nullptr) return E_POINTER;
    return E_NOTIMPL;
}

// The order of the tests decides the answer when several apply: a flushing pin with a stream error
// reports S_FALSE, not the error. As S_FALSE passes SUCCEEDED, callers must test for S_OK.
HRESULT CBaseInputPin::CheckStreaming() {
    if (!IsConnected()) return VFW_E_NOT_CONNECTED;
    if (IsStopped()) return VFW_E_WRONG_STATE;
    if (m_bFlushing) return S_FALSE;
    if (m_bRunTimeError) return VFW_E_RUNTIME_ERROR;
    return S_OK;
}

void CBaseInputPin::StreamError(HRESULT hrError) {
    m_pFilter->NotifyEvent(EC_ERRORABORT, hrError, 0);
    EndOfStream();
    // Set after EndOfStream, so an override of it that consults CheckStreaming is not refused
    // because of this very error.
    m_bRunTimeError = TRUE;
}

STDMETHODIMP CBaseInputPin::Receive(IMediaSample* pSample) {
    if (pSample == nullptr) return E_POINTER;
    HRESULT hr = CheckStreaming();
    if (hr != S_OK) return hr;
    AM_MEDIA_TYPE* pmt = nullptr;
    // A sample carries a type only when the format changes at that sample. The new type is checked
    // here but not stored, so m_mt stays as it was; a derived pin that wants to switch has to do
    // so itself.
    if (pSample->GetMediaType(&pmt) == S_OK && pmt != nullptr) {
        CMediaType mt;
        hr = mt.Set(*pmt);
        DeleteMediaType(pmt);
        if (FAILED(hr) || FAILED(CheckMediaType(&mt))) {
            StreamError(VFW_E_TYPE_NOT_ACCEPTED);
            return E_FAIL;
        }
    }
    return S_OK;
}

STDMETHODIMP CBaseInputPin::ReceiveMultiple(IMediaSample** pSamples, long nSamples, long* nSamplesProcessed) {
    if (pSamples == nullptr || nSamplesProcessed == nullptr) return E_POINTER;
    *nSamplesProcessed = 0;
    HRESULT hr = S_OK;
    while (*nSamplesProcessed < nSamples) {
        hr = Receive(pSamples[*nSamplesProcessed]);
        // Any result but S_OK ends the batch, S_FALSE during a flush included. If the second of
        // three samples is refused, the count is 1 and that sample's result is returned. With
        // nSamples zero or negative, nothing is delivered and S_OK is returned.
        if (hr != S_OK) break;
        ++*nSamplesProcessed;
    }
    return hr;
}

// S_OK tells the upstream pin that Receive may block; S_FALSE would promise that it does not.
STDMETHODIMP CBaseInputPin::ReceiveCanBlock() { return S_OK; }

STDMETHODIMP CBaseInputPin::BeginFlush() {
    CAutoLock lock(m_pLock);
    // From here CheckStreaming answers S_FALSE and Receive turns samples away until EndFlush or
    // Inactive clears the flag.
    m_bFlushing = TRUE;
    return S_OK;
}

STDMETHODIMP CBaseInputPin::EndFlush() {
    CAutoLock lock(m_pLock);
    m_bFlushing = FALSE;
    return S_OK;
}

// Also called after failed connection attempts, when there may be no allocator. The pointer is
// cleared, so a second call does nothing and the next connection negotiates afresh.
HRESULT CBaseInputPin::BreakConnect() {
    if (m_pAllocator != nullptr) {
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    return S_OK;
}

HRESULT CBaseInputPin::Inactive() {
    // A flush that was begun but not ended before the stop must not block samples after the next
    // start.
    m_bFlushing = FALSE;
    CBasePin::Inactive();
    // Wakes an upstream thread that waits for a buffer.
    if (m_pAllocator != nullptr) m_pAllocator->Decommit();
    return S_OK;
}

// ------------------------------------------------------------------ CEnumPins

CEnumPins::CEnumPins(CBaseFilter* pFilter, const CEnumPins* pSource)
    : CUnknown(TEXT("pin enumerator"), nullptr),
      m_pFilter(pFilter),
      m_Position(pSource != nullptr ? pSource->m_Position : 0),
      m_Version(pSource != nullptr ? pSource->m_Version : pFilter->GetPinVersion()) {
    // Keeps the filter, and with it the pins, alive as long as the enumerator exists.
    m_pFilter->AddRef();
}

CEnumPins::~CEnumPins() { m_pFilter->Release(); }

STDMETHODIMP CEnumPins::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IEnumPins)) return GetInterface(static_cast<IEnumPins*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CEnumPins::Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) {
    if (ppPins == nullptr) return E_POINTER;
    // Without pcFetched the caller could not learn of a partial result, so null is allowed just
    // for a single pin, where the return code says enough.
    if (pcFetched == nullptr && cPins != 1) return E_POINTER;
    if (pcFetched != nullptr) *pcFetched = 0;
    if (m_Version != m_pFilter->GetPinVersion()) return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG cFetched = 0;
    while (cFetched < cPins && m_Position < m_pFilter->GetPinCount()) {
        CBasePin* pPin = m_pFilter->GetPin(m_Position++);
        // An index without a pin is passed over and does not count as fetched.
        if (pPin == nullptr) continue;
        ppPins[cFetched] = static_cast<IPin*>(pPin);
        ppPins[cFetched]->AddRef();
        ++cFetched;
    }
    if (pcFetched != nullptr) *pcFetched = cFetched;
    // Asking for 3 pins of a filter with 2 yields 2 pins, a count of 2 and S_FALSE. The pins
    // already written are counted and must be released even then.
    return cFetched == cPins ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumPins::Skip(ULONG cPins) {
    if (m_Version != m_pFilter->GetPinVersion()) return VFW_E_ENUM_OUT_OF_SYNC;
    const int cLeft = m_pFilter->GetPinCount() - m_Position;
    // The remainder is clamped at zero before the cast, as a negative value would turn into a huge
    // unsigned one. With 3 pins at position 1, Skip(3) finds 2 left, moves to position 3 and
    // returns S_FALSE, while Skip(2) reaches the same position with S_OK.
    if (cPins > static_cast<ULONG>(cLeft > 0 ? cLeft : 0)) {
        m_Position = m_pFilter->GetPinCount();
        return S_FALSE;
    }
    m_Position += static_cast<int>(cPins);
    return S_OK;
}

STDMETHODIMP CEnumPins::Reset() {
    // Taking the current version is what makes an out-of-sync enumerator usable again.
    m_Version = m_pFilter->GetPinVersion();
    m_Position = 0;
    return S_OK;
}

STDMETHODIMP CEnumPins::Clone(IEnumPins** ppEnum) {
    if (ppEnum == nullptr) return E_POINTER;
    *ppEnum = nullptr;
    if (m_Version != m_pFilter->GetPinVersion()) return VFW_E_ENUM_OUT_OF_SYNC;
    // The copy takes over this enumerator's position and version, then advances independently.
    auto* pEnum = new (std::nothrow) CEnumPins(m_pFilter, this);
    if (pEnum == nullptr) return E_OUTOFMEMORY;
    return GetInterface(static_cast<IEnumPins*>(pEnum), reinterpret_cast<void**>(ppEnum));
}

// ------------------------------------------------------------ CEnumMediaTypes

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pPin, const CEnumMediaTypes* pSource)
    : CUnknown(TEXT("media type enumerator"), nullptr),
      m_pPin(pPin),
      m_Position(pSource != nullptr ? pSource->m_Position : 0),
      m_Version(pSource != nullptr ? pSource->m_Version : pPin->GetMediaTypeVersion()) {
    // A pin's count is its filter's, so this keeps the filter alive along with the pin.
    static_cast<IPin*>(m_pPin)->AddRef();
}

CEnumMediaTypes::~CEnumMediaTypes() { static_cast<IPin*>(m_pPin)->Release(); }

STDMETHODIMP CEnumMediaTypes::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IEnumMediaTypes)) return GetInterface(static_cast<IEnumMediaTypes*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CEnumMediaTypes::Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) {
    if (ppMediaTypes == nullptr) return E_POINTER;
    if (pcFetched == nullptr && cMediaTypes != 1) return E_POINTER;
    if (pcFetched != nullptr) *pcFetched = 0;
    if (m_Version != m_pPin->GetMediaTypeVersion()) return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG cFetched = 0;
    while (cFetched < cMediaTypes) {
        CMediaType mt;
        // The pin offers no count of its types, so the end of the list is found by asking for the
        // next position until the answer is not S_OK.
        if (m_pPin->GetMediaType(m_Position, &mt) != S_OK) break;
        AM_MEDIA_TYPE* pmt = CreateMediaType(&mt);
        if (pmt == nullptr) break;
        // Advanced only after the copy exists. If CreateMediaType fails, the call ends early with
        // S_FALSE and the next call offers the same type again.
        ++m_Position;
        ppMediaTypes[cFetched++] = pmt;
    }
    if (pcFetched != nullptr) *pcFetched = cFetched;
    return cFetched == cMediaTypes ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumMediaTypes::Skip(ULONG cMediaTypes) {
    if (m_Version != m_pPin->GetMediaTypeVersion()) return VFW_E_ENUM_OUT_OF_SYNC;
    while (cMediaTypes > 0) {
        CMediaType mt;
        // Each skipped type is actually fetched to learn whether it exists. On S_FALSE the
        // position rests just past the last type.
        if (m_pPin->GetMediaType(m_Position, &mt) != S_OK) return S_FALSE;
        ++m_Position;
        --cMediaTypes;
    }
    return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Reset() {
    m_Version = m_pPin->GetMediaTypeVersion();
    m_Position = 0;
    return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Clone(IEnumMediaTypes** ppEnum) {
    if (ppEnum == nullptr) return E_POINTER;
    *ppEnum = nullptr;
    if (m_Version != m_pPin->GetMediaTypeVersion()) return VFW_E_ENUM_OUT_OF_SYNC;
    auto* pEnum = new (std::nothrow) CEnumMediaTypes(m_pPin, this);
    if (pEnum == nullptr) return E_OUTOFMEMORY;
    return GetInterface(static_cast<IEnumMediaTypes*>(pEnum), reinterpret_cast<void**>(ppEnum));
}
