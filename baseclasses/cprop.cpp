#include "cprop.h"

#include "dllentry.h"
#include "wxutil.h"

namespace {

// Longest page title that GetPageInfo loads, terminating zero included.
constexpr int kTitleChars = 256;

// Loads string resource id into pszTitle (kTitleChars wide characters); an
// id that is missing gives the empty string.
void LoadTitle(int id, WCHAR* pszTitle) {
    // Emptied first, because the early return for a missing ANSI string leaves this buffer
    // untouched.
    pszTitle[0] = L'\0';
    if (g_amPlatform == VER_PLATFORM_WIN32_NT) {
        LoadStringW(g_hInst, static_cast<UINT>(id), pszTitle, kTitleChars);
        return;
    }
    char szAnsi[kTitleChars];
    if (LoadStringA(g_hInst, static_cast<UINT>(id), szAnsi, kTitleChars) <= 0) return;
    if (MultiByteToWideChar(CP_ACP, 0, szAnsi, -1, pszTitle, kTitleChars) == 0) pszTitle[0] = L'\0';
}

} // namespace

CBasePropertyPage::CBasePropertyPage(LPCTSTR pName, LPUNKNOWN pUnk, int DialogId, int TitleId)
    : CUnknown(pName, pUnk),
      m_hwnd(nullptr),
      m_Dlg(nullptr),
      m_bDirty(FALSE),
      m_pPageSite(nullptr),
      m_TitleId(TitleId),
      m_DialogId(DialogId),
      m_bObjectSet(FALSE) {}

CBasePropertyPage::~CBasePropertyPage() {
    // A frame that releases an active page without Deactivate would leave the
    // dialog calling into freed memory: cut it loose before it goes.
    if (m_hwnd != nullptr && IsWindow(m_hwnd)) {
        // With the slot at 0, DialogProc answers FALSE to the messages DestroyWindow sends, so
        // none reaches a virtual hook after the derived part of the page is gone.
        SetWindowLongPtrA(m_hwnd, DWLP_USER, 0);
        DestroyWindow(m_hwnd);
    }
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    // The reference is added through the delegating AddRef and so counts on the owner, which is
    // the outer object under aggregation.
    if (IsEqualIID(riid, IID_IPropertyPage)) return GetInterface(static_cast<IPropertyPage*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

ULONG STDMETHODCALLTYPE CBasePropertyPage::NonDelegatingRelease() {
    const LONG lRef = InterlockedDecrement(&m_cRef);
    if (lRef == 0) {
        // Held at 1 so that references taken and dropped while leaving the
        // site and the objects cannot destroy the page twice.
        m_cRef = 1;
        // Both calls must come before the delete: from the destructor, OnDisconnect would no
        // longer reach a derived override. SetObjects calls it even if no object was ever
        // connected, so an override must cope with that.
        SetPageSite(nullptr);
        SetObjects(0, nullptr);
        delete this;
        return 0;
    }
    return static_cast<ULONG>(lRef > 0 ? lRef : 1);
}

void CBasePropertyPage::MarkDirty() {
    m_bDirty = TRUE;
    if (m_pPageSite != nullptr) m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

HRESULT CBasePropertyPage::OnConnect(IUnknown*) { return S_OK; }
HRESULT CBasePropertyPage::OnDisconnect() { return S_OK; }
HRESULT CBasePropertyPage::OnActivate() { return S_OK; }
HRESULT CBasePropertyPage::OnDeactivate() { return S_OK; }
HRESULT CBasePropertyPage::OnApplyChanges() { return S_OK; }

INT_PTR CBasePropertyPage::OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // Messages that arrive while the dialog is still being created.
    if (m_hwnd == nullptr) return 0;
    if (uMsg == WM_STYLECHANGING && wParam == static_cast<WPARAM>(GWL_EXSTYLE)) {
        // The frame tabs into the page's controls only while it keeps this.
        auto* pStyle = reinterpret_cast<STYLESTRUCT*>(lParam);
        if (pStyle != nullptr) pStyle->styleNew |= WS_EX_CONTROLPARENT;
        return 0;
    }
    return DefWindowProcA(hwnd, uMsg, wParam, lParam);
}

INT_PTR CALLBACK CBasePropertyPage::DialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    CBasePropertyPage* pPage;
    if (uMsg == WM_INITDIALOG) {
        // lParam is the page, or null for the dialog that GetPageInfo measures.
        SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
        pPage = reinterpret_cast<CBasePropertyPage*>(lParam);
        if (pPage == nullptr) return FALSE;
        // Recorded before the message is passed on, so a derived page handling WM_INITDIALOG can
        // use m_Dlg while m_hwnd is still NULL.
        pPage->m_Dlg = hwnd;
    } else {
        pPage = reinterpret_cast<CBasePropertyPage*>(GetWindowLongPtrA(hwnd, DWLP_USER));
        // Messages sent before WM_INITDIALOG, such as WM_SETFONT, find the slot still 0.
        if (pPage == nullptr) return FALSE;
    }
    return pPage->OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}

BOOL CBasePropertyPage::MeasureDialog(SIZE* pSize) const {
    // The 0 as last argument keeps all messages of this temporary dialog away from the page, so
    // measuring disturbs neither m_Dlg nor a page already on screen.
    HWND hwnd = CreateDialogParamA(g_hInst, MAKEINTRESOURCEA(m_DialogId), GetDesktopWindow(), DialogProc, 0);
    if (hwnd == nullptr) return FALSE;
    RECT rc;
    const BOOL bMeasured = GetWindowRect(hwnd, &rc);
    DestroyWindow(hwnd);
    if (!bMeasured) return FALSE;
    pSize->cx = rc.right - rc.left;
    pSize->cy = rc.bottom - rc.top;
    return TRUE;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::SetPageSite(LPPROPERTYPAGESITE pPageSite) {
    if (pPageSite != nullptr) {
        // A second site is refused until the first has been dropped with a NULL call.
        if (m_pPageSite != nullptr) return E_UNEXPECTED;
        m_pPageSite = pPageSite;
        m_pPageSite->AddRef();
        return S_OK;
    }
    if (m_pPageSite == nullptr) return E_UNEXPECTED;
    LPPROPERTYPAGESITE pOld = m_pPageSite;
    // Cleared before the Release, so that a call coming back into the page during it no longer
    // sees the old site.
    m_pPageSite = nullptr;
    pOld->Release();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Activate(HWND hwndParent, LPCRECT pRect, BOOL) {
    if (pRect == nullptr) return E_POINTER;
    if (!m_bObjectSet || m_hwnd != nullptr) return E_UNEXPECTED;

    HWND hwnd = CreateDialogParamA(g_hInst, MAKEINTRESOURCEA(m_DialogId), hwndParent, DialogProc,
                                   reinterpret_cast<LPARAM>(this));
    if (hwnd == nullptr) return HResultFromLastError();
    m_hwnd = hwnd;

    // Runs once m_hwnd is set but before the page is placed and shown; its result does not stop
    // activation.
    OnActivate();
    Move(pRect);
    return Show(SW_SHOWNORMAL);
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Deactivate() {
    if (m_hwnd == nullptr) return E_UNEXPECTED;
    OnDeactivate();
    HWND hwnd = m_hwnd;
    // Cleared before the window is destroyed, so the base OnReceiveMessage answers 0 to the
    // messages of destruction and a nested Deactivate is refused.
    m_hwnd = nullptr;
    DestroyWindow(hwnd);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::GetPageInfo(LPPROPPAGEINFO pPageInfo) {
    if (pPageInfo == nullptr) return E_POINTER;

    WCHAR szTitle[kTitleChars];
    LoadTitle(m_TitleId, szTitle);
    // Counts bytes with the terminator: a title of 5 characters takes (5 + 1) * 2 = 12. The copy
    // is in task memory because the caller takes it over and frees it.
    const size_t cbTitle = (lstrlenW(szTitle) + 1) * sizeof(WCHAR);
    auto* pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc(cbTitle));
    if (pszTitle == nullptr) return E_OUTOFMEMORY;
    CopyMemory(pszTitle, szTitle, cbTitle);

    SIZE size;
    if (!MeasureDialog(&size)) {
        size.cx = PROPPAGE_FALLBACK_WIDTH;
        size.cy = PROPPAGE_FALLBACK_HEIGHT;
    }

    pPageInfo->cb = sizeof(PROPPAGEINFO);
    pPageInfo->pszTitle = pszTitle;
    pPageInfo->size = size;
    pPageInfo->pszDocString = nullptr;
    pPageInfo->pszHelpFile = nullptr;
    pPageInfo->dwHelpContext = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::SetObjects(ULONG cObjects, LPUNKNOWN* ppUnk) {
    // More than one object is refused whatever the array holds, a missing
    // array included.
    if (cObjects > 1) return E_UNEXPECTED;
    if (cObjects == 1) {
        if (ppUnk == nullptr || ppUnk[0] == nullptr) return E_POINTER;
        // Recorded even when the page refuses the object: a frame may still
        // show the page.
        m_bObjectSet = TRUE;
        return OnConnect(ppUnk[0]);
    }
    m_bObjectSet = FALSE;
    return OnDisconnect();
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Show(UINT nCmdShow) {
    if (m_hwnd == nullptr) return E_UNEXPECTED;
    if (nCmdShow != SW_SHOW && nCmdShow != SW_SHOWNORMAL && nCmdShow != SW_HIDE) return E_INVALIDARG;
    ShowWindow(m_hwnd, static_cast<int>(nCmdShow));
    InvalidateRect(m_hwnd, nullptr, TRUE);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Move(LPCRECT pRect) {
    if (pRect == nullptr) return E_POINTER;
    if (m_hwnd == nullptr) return E_UNEXPECTED;
    // A RECT holds edges while MoveWindow takes a size: left 10 and right 350 give a width of 340.
    MoveWindow(m_hwnd, pRect->left, pRect->top, pRect->right - pRect->left, pRect->bottom - pRect->top, TRUE);
    return S_OK;
}

// S_FALSE is also a success code, so callers must compare with S_OK rather than use SUCCEEDED.
HRESULT STDMETHODCALLTYPE CBasePropertyPage::IsPageDirty() { return m_bDirty ? S_OK : S_FALSE; }

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Apply() {
    if (!m_bObjectSet || m_pPageSite == nullptr) return E_UNEXPECTED;
    if (!m_bDirty) return S_OK;
    const HRESULT hr = OnApplyChanges();
    // A failed apply keeps the flag, so the next Apply calls OnApplyChanges again instead of
    // returning S_OK early.
    if (SUCCEEDED(hr)) m_bDirty = FALSE;
    return hr;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Help(LPCOLESTR) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE CBasePropertyPage::TranslateAccelerator(LPMSG) { return E_NOTIMPL; }
