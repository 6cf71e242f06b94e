// Property-page base of the base-class layer: IPropertyPage on CUnknown,
// with a modeless dialog as the page window. A derived page overrides the
// hooks below; the base does the frame's protocol around them.
#pragma once

#include "combase.h"

#include <ocidl.h>
#include <olectl.h>

// Size handed out by GetPageInfo when the dialog template cannot be measured.
#define PROPPAGE_FALLBACK_WIDTH 340
#define PROPPAGE_FALLBACK_HEIGHT 150

class CBasePropertyPage : public IPropertyPage, public CUnknown {
public:
    // pName: debug name (may be null); pUnk: outer object or null; DialogId
    // and TitleId: the page's dialog template and title string in the module.
    CBasePropertyPage(LPCTSTR pName, LPUNKNOWN pUnk, int DialogId, int TitleId);

    DECLARE_IUNKNOWN

    // IPropertyPage
    STDMETHODIMP SetPageSite(LPPROPERTYPAGESITE pPageSite) override;
    STDMETHODIMP Activate(HWND hwndParent, LPCRECT pRect, BOOL bModal) override;
    STDMETHODIMP Deactivate() override;
    STDMETHODIMP GetPageInfo(LPPROPPAGEINFO pPageInfo) override;
    STDMETHODIMP SetObjects(ULONG cObjects, LPUNKNOWN* ppUnk) override;
    STDMETHODIMP Show(UINT nCmdShow) override;
    STDMETHODIMP Move(LPCRECT pRect) override;
    STDMETHODIMP IsPageDirty() override;
    STDMETHODIMP Apply() override;
    STDMETHODIMP Help(LPCOLESTR pszHelpDir) override;
    STDMETHODIMP TranslateAccelerator(LPMSG pMsg) override;

    // Hooks of a derived page. They continue the IPropertyPage table in this
    // order, so keep them right after the interface's methods.
    virtual HRESULT OnConnect(IUnknown* pUnknown);
    virtual HRESULT OnDisconnect();
    virtual HRESULT OnActivate();
    virtual HRESULT OnDeactivate();
    virtual HRESULT OnApplyChanges();
    // Every message of the page dialog from WM_INITDIALOG on; the result is
    // the dialog procedure's result.
    virtual INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    // INonDelegatingUnknown
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    // The last release leaves the site and the objects before the page goes.
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

    ~CBasePropertyPage() override;

protected:
    // Records unapplied changes and tells the site (when there is one), on
    // every call: a frame enables its Apply button from this.
    void MarkDirty();

    HWND m_hwnd;                    // the page window from Activate until Deactivate, else null
    HWND m_Dlg;                     // the page dialog, recorded while it is created; kept after Deactivate
    BOOL m_bDirty;                  // unapplied changes
    LPPROPERTYPAGESITE m_pPageSite; // the frame's site, one reference

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    // The template's size in pixels, measured by creating it once unattached.
    BOOL MeasureDialog(SIZE* pSize) const;

    const int m_TitleId;
    const int m_DialogId;
    BOOL m_bObjectSet; // SetObjects recorded one object
};
