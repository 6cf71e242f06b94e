// The module's class table and the class factory that DllGetClassObject
// hands out for one of its entries.
#pragma once

#include "combase.h"
#include "dllsetup.h"

// One entry of the class table. An aggregate, so that a module writes its
// table as a constant initialiser list.
class CFactoryTemplate {
public:
    LPCWSTR m_Name; // display name, written at registration
    const CLSID* m_ClsID;
    LPFNNewCOMObject m_lpfnNew;
    LPFNInitRoutine m_lpfnInit;                      // null for none
    const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter; // null for a class that is no filter

    BOOL IsClassID(REFCLSID rclsid) const { return IsEqualCLSID(*m_ClsID, rclsid); }
    CUnknown* CreateInstance(LPUNKNOWN pUnkOuter, HRESULT* phr) const { return m_lpfnNew(pUnkOuter, phr); }
};

// Supplied by the module: its class table, in lookup and registration order.
extern const CFactoryTemplate g_Templates[];
extern const int g_cTemplates;

// The factory of one class-table entry. It counts as a live object from
// construction to destruction, so a module with a factory out is not unloaded.
class CClassFactory : public IClassFactory, public CBaseObject {
public:
    explicit CClassFactory(const CFactoryTemplate* pTemplate);

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IClassFactory
    STDMETHODIMP CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void** ppv) override;
    STDMETHODIMP LockServer(BOOL fLock) override;

    // TRUE while more LockServer(TRUE) than LockServer(FALSE) calls were made.
    static BOOL IsLocked() { return m_cLocked > 0; }

private:
    ~CClassFactory() override = default; // only the last Release destroys a factory

    volatile LONG m_cRef;
    const CFactoryTemplate* const m_pTemplate;

    // Signed: more unlocks than locks drive it below 0, which counts as unlocked.
    static volatile LONG m_cLocked;
};
