/*
 * Shows fixed text on a property page and answers its two buttons. OnActivate fills the text and
 * sets m_bActivated; OnConnect and OnDeactivate clear it. OnReceiveMessage handles commands in
 * either state, but the flag decides whether they mark the page dirty.
 */
#include "filter_about_page.h"

#include "resource.h"

#include <shellapi.h>

#include <new>

// WEBSITE_URL and LEGAL_NOTICE are the maker's build settings (see the CMake
// cache variables ZELO_WEBSITE_URL and ZELO_LEGAL_NOTICE). Lines are separated
// by a line feed alone.
#define ABOUT_RULE "------------------------------------------------------------------"
// Joined by literal concatenation, so LEGAL_NOTICE must expand to a narrow string literal, not a
// variable.
#define ABOUT_BANNER_TEXT "-=< Zelo Filter Property Page >=-\n\n" LEGAL_NOTICE
#define ABOUT_MESSAGE_TEXT                                       \
    "Zelo Filter property page\n\n" LEGAL_NOTICE "\n" ABOUT_RULE \
    "\n\n"                                                       \
    "Please contact us if you have any questions on this filter.\n" WEBSITE_URL

// sizeof also counts the terminating null: 67 - 1 = 66.
static_assert(sizeof(ABOUT_RULE) - 1 == 66, "the rule is 66 hyphens");

CFilterAboutPage::CFilterAboutPage(LPUNKNOWN pUnk)
    : CBasePropertyPage(nullptr, pUnk, IDD_FILTER_ABOUT_PAGE, IDS_FILTER_PAGE_TITLE), m_bActivated(FALSE) {}

CUnknown* WINAPI CFilterAboutPage::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
    // The nothrow form yields null on exhaustion, reported through phr; on success *phr is left
    // untouched.
    CUnknown* pPage = new (std::nothrow) CFilterAboutPage(pUnk);
    if (pPage == nullptr && phr != nullptr) *phr = E_OUTOFMEMORY;
    return pPage;
}

HRESULT CFilterAboutPage::OnConnect(IUnknown* pUnknown) {
    if (pUnknown == nullptr) return E_POINTER;
    m_bActivated = FALSE;
    return S_OK;
}

HRESULT CFilterAboutPage::OnActivate() {
    // Set before the flag, so a WM_COMMAND sent while the text changes does not mark the page
    // dirty.
    SetDlgItemTextA(m_Dlg, IDC_ABOUT_TEXT, ABOUT_BANNER_TEXT);
    m_bActivated = TRUE;
    return S_OK;
}

HRESULT CFilterAboutPage::OnDeactivate() {
    m_bActivated = FALSE;
    return S_OK;
}

INT_PTR CFilterAboutPage::OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg != WM_COMMAND) return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);

    switch (LOWORD(wParam)) {
    case IDC_ABOUT:
        // Modal: the page is marked dirty once the user has closed the box.
        MessageBoxA(m_Dlg, ABOUT_MESSAGE_TEXT, "Zelo Filters", MB_OK | MB_ICONINFORMATION);
        break;
    case IDC_WEBSITE:
        ShellExecuteA(nullptr, "Open", WEBSITE_URL, nullptr, nullptr, SW_SHOW);
        break;
    default:
        break;
    }
    // Reached by every command, including identifiers without a case; returning 1 keeps them all
    // from the base class.
    if (m_bActivated) MarkDirty();
    return 1;
}
