/*
 * Serves the two page classes to COM through factories that one object owns: building it registers
 * both and keeps the cookies, and destroying it revokes them. COM must therefore be initialized
 * before it is built and stay so until it is gone. The two functions at the end work on a property
 * frame's tab control, and the second finds it through the first.
 */
#include "registered_pages.h"

#include "page_harness.h"

#include "page_uids.h"

HRESULT STDMETHODCALLTYPE PageFactory::CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    HRESULT hr = S_OK;
    CUnknown* pObject = m_Create(pOuter, &hr);
    if (pObject == nullptr) return E_OUTOFMEMORY;
    // Holding a reference across the query means a refused interface destroys the object at the
    // release, while a granted one leaves just the caller's.
    pObject->NonDelegatingAddRef();
    hr = pObject->NonDelegatingQueryInterface(riid, ppv);
    pObject->NonDelegatingRelease();
    return hr;
}

RegisteredPages::RegisteredPages()
    : m_Settings(CRendererSettingsPage::CreateInstance), m_About(CFilterAboutPage::CreateInstance) {
    CoRegisterClassObject(CLSID_RendererSettingsPage, &m_Settings, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                          &m_dwSettings);
    CoRegisterClassObject(CLSID_FilterAboutPage, &m_About, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_dwAbout);
}

RegisteredPages::~RegisteredPages() {
    CoRevokeClassObject(m_dwSettings);
    CoRevokeClassObject(m_dwAbout);
}

HWND FrameTabs(HWND hFrame) {
    for (const ChildWindow& child : Children(hFrame))
        if (child.cls == "SysTabControl32") return child.hwnd;
    return nullptr;
}

void SelectFrameTab(HWND hFrame, int index) {
    HWND hTab = FrameTabs(hFrame);
    if (hTab == nullptr) return;
    SendMessageA(hTab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    // TCM_SETCURSEL moves the highlight without sending TCN_SELCHANGE, so the frame would keep
    // showing the old page unless it is notified here.
    NMHDR notify = {hTab, static_cast<UINT_PTR>(GetDlgCtrlID(hTab)), static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageA(hFrame, WM_NOTIFY, notify.idFrom, reinterpret_cast<LPARAM>(&notify));
}
