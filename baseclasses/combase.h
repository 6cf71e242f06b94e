// COM object core of the base-class layer: the non-delegating unknown, the
// reference-counted base object with the module's live-object count, and the
// helpers every COM class of a filter module is written with.
#pragma once

#include <windows.h>
#include <unknwn.h>

// The inner IUnknown of an aggregatable object. It has the same slot layout
// as IUnknown, so a pointer to it can be handed out as IUnknown*.
struct INonDelegatingUnknown {
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};
typedef INonDelegatingUnknown* PNDUNKNOWN;

// Counts every live object built on the layer (class factories included):
// DllCanUnloadNow answers from it.
class CBaseObject {
public:
    explicit CBaseObject(LPCTSTR pName);
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;
    virtual ~CBaseObject();

    static LONG ObjectsActive() { return m_cObjects; }

private:
    static volatile LONG m_cObjects;
};

// The reference-counted COM object. Its owner is the outer object when it is
// aggregated, otherwise its own non-delegating side; the owner never changes.
class CUnknown : public INonDelegatingUnknown, public CBaseObject {
public:
    CUnknown(LPCTSTR pName, LPUNKNOWN pUnk);
    CUnknown(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);

    LPUNKNOWN GetOwner() const { return m_pUnknown; }

    // INonDelegatingUnknown: answers IID_IUnknown with the non-delegating
    // side itself; derived classes add their interfaces and fall back here.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

protected:
    volatile LONG m_cRef;

private:
    LPUNKNOWN const m_pUnknown;
};

// Hands out pUnk through ppv with one reference added on pUnk itself.
HRESULT GetInterface(LPUNKNOWN pUnk, void** ppv);

// The delegating IUnknown of an interface that a CUnknown-derived class adds:
// every call goes to the owner.
#define DECLARE_IUNKNOWN                                                                                            \
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return GetOwner()->QueryInterface(riid, ppv); } \
    STDMETHODIMP_(ULONG) AddRef() override { return GetOwner()->AddRef(); }                                         \
    STDMETHODIMP_(ULONG) Release() override { return GetOwner()->Release(); }

// Creation function of a class-table entry: the new object's non-delegating
// side with a reference count of 0, or null.
typedef CUnknown*(CALLBACK* LPFNNewCOMObject)(LPUNKNOWN pUnkOuter, HRESULT* phr);
typedef void(CALLBACK* LPFNInitRoutine)(BOOL bLoading, const CLSID* rclsid);
