// The simulated camera's capture filter: bound through a video input device
// moniker, it opens the camera device its property bag names and hands out
// that device's handle through IKsObject. It has no pins and produces nothing.
//
// It stands for a camera maker's filter, which nobody here wrote, so it takes
// from the base layer only the COM object and the lock (CUnknown, CCritSec)
// and writes its IBaseFilter, class factory and registration (camsim_module.cpp)
// by hand instead of using CBaseFilter, the class table and the DLL entry
// points. The renderer and the module are built on those and are tested
// against this filter and its live and reference counts: sharing that code, a
// fault in it would show on both sides alike and hide.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <ocidl.h>
#include <wrl/client.h>

#include "combase.h"
#include "ks_object.h"
#include "wxutil.h"

extern const CLSID CLSID_CamSimFilter;

class CCamSimFilter : public CUnknown, public IBaseFilter, public IPersistPropertyBag, public IKsObject {
public:
    DECLARE_IUNKNOWN
    static CUnknown* CALLBACK CreateInstance(LPUNKNOWN pUnkOuter, HRESULT* phr);
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

    // IPersist (shared by IBaseFilter and IPersistPropertyBag)
    STDMETHODIMP GetClassID(CLSID* pClsID) override;

    // IMediaFilter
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
    STDMETHODIMP JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR* pVendorInfo) override;

    // IPersistPropertyBag: Load reads the camera index and the variant.
    STDMETHODIMP InitNew() override;
    STDMETHODIMP Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog) override;
    STDMETHODIMP Save(IPropertyBag* pPropBag, BOOL fClearDirty, BOOL fSaveAllProperties) override;

    // IKsObject
    STDMETHODIMP_(HANDLE) KsGetObjectHandle() override;

    // Filters alive in this process and the references held on them.
    static LONG LiveCount() { return m_cLive; }
    static LONG ReferenceCount() { return m_cReferences; }

private:
    explicit CCamSimFilter(LPUNKNOWN pUnkOuter);
    ~CCamSimFilter() override;

    CCritSec m_Lock;
    bool m_bLoaded = false;
    LONG m_nCamera = -1;
    LONG m_nVariant = 0;
    HANDLE m_hObject = nullptr; // owned: the camera device, or an event for the dead variant
    FILTER_STATE m_State = State_Stopped;
    Microsoft::WRL::ComPtr<IReferenceClock> m_pClock;
    IFilterGraph* m_pGraph = nullptr; // not counted: the graph holds the filter
    WCHAR m_szName[MAX_FILTER_NAME] = {};

    static volatile LONG m_cLive;
    static volatile LONG m_cReferences;
};
