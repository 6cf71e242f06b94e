#include "renderer_settings_page.h"

#include "camera_settings.h"
#include "resource.h"
#include "wxutil.h"

#include <oleauto.h>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// One buffer per operation: every number is formatted into it and every text
// read into it. The read count includes the terminating zero.
constexpr int kTextBufferBytes = 1024;
constexpr int kTextReadCount = 1023;

constexpr int kSizeTypeCount = static_cast<int>(sizeof(g_SizeTypeNames) / sizeof(g_SizeTypeNames[0]));

void SetNumber(HWND hDlg, int id, long value, char* buffer) {
    std::snprintf(buffer, kTextBufferBytes, "%d", static_cast<int>(value));
    SetDlgItemTextA(hDlg, id, buffer);
}

// The text's leading number as atoi reads it (white space, a sign, digits);
// a value beyond 32 bits saturates at LONG_MIN or LONG_MAX instead of being
// undefined.
long GetNumber(HWND hDlg, int id, char* buffer) {
    buffer[0] = '\0';
    GetDlgItemTextA(hDlg, id, buffer, kTextReadCount);
    return std::strtol(buffer, nullptr, 10);
}

long IsChecked(HWND hDlg, int id) { return IsDlgButtonChecked(hDlg, id) == BST_CHECKED ? 1 : 0; }

UINT CheckState(long value) { return value != 0 ? BST_CHECKED : BST_UNCHECKED; }

// A BSTR of a single-byte text in the system ANSI code page, or null with
// the reason in *phr.
BSTR AnsiToBstr(const char* pszText, HRESULT* phr) {
    const int cch = MultiByteToWideChar(CP_ACP, 0, pszText, -1, nullptr, 0);
    if (cch <= 0) {
        *phr = HResultFromLastError();
        return nullptr;
    }
    BSTR bstr = SysAllocStringLen(nullptr, static_cast<UINT>(cch - 1));
    if (bstr == nullptr) {
        *phr = E_OUTOFMEMORY;
        return nullptr;
    }
    if (MultiByteToWideChar(CP_ACP, 0, pszText, -1, bstr, cch) == 0) {
        *phr = HResultFromLastError();
        SysFreeString(bstr);
        return nullptr;
    }
    return bstr;
}

} // namespace

CRendererSettingsPage::CRendererSettingsPage(LPUNKNOWN pUnk)
    : CBasePropertyPage(nullptr, pUnk, IDD_RENDERER_SETTINGS_PAGE, IDS_RENDERER_PAGE_TITLE), m_bActivated(FALSE) {}

CUnknown* WINAPI CRendererSettingsPage::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
    CUnknown* pPage = new (std::nothrow) CRendererSettingsPage(pUnk);
    if (pPage == nullptr && phr != nullptr) *phr = E_OUTOFMEMORY;
    return pPage;
}

HRESULT CRendererSettingsPage::OnConnect(IUnknown* pUnknown) {
    if (pUnknown == nullptr) return E_POINTER;
    // A frame may connect again without disconnecting first: the interface
    // held from before is let go.
    m_pConfig.Reset();
    if (FAILED(pUnknown->QueryInterface(IID_IZeloRenderConfig, reinterpret_cast<void**>(m_pConfig.GetAddressOf())))) {
        // A failed QueryInterface hands out no reference, whatever it left
        // in the slot.
        m_pConfig.Detach();
        return E_NOINTERFACE;
    }
    m_bActivated = FALSE;
    return S_OK;
}

HRESULT CRendererSettingsPage::OnDisconnect() {
    m_pConfig.Reset();
    return S_OK;
}

HRESULT CRendererSettingsPage::OnActivate() {
    // Set before the refill on purpose: the edits' change notifications then
    // mark the page dirty, so a frame offers Apply at once.
    m_bActivated = TRUE;
    UpdateControls();
    return S_OK;
}

HRESULT CRendererSettingsPage::OnDeactivate() {
    m_bActivated = FALSE;
    ApplySettings();
    return S_OK;
}

HRESULT CRendererSettingsPage::OnApplyChanges() { return ApplySettings(); }

INT_PTR CRendererSettingsPage::OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_INITDIALOG) {
        // The list is sorted; the texts sort in index order, so a text's
        // position is its size index.
        for (int i = 0; i < kSizeTypeCount; ++i)
            SendDlgItemMessageA(m_Dlg, IDC_SIZE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(g_SizeTypeNames[i]));
        UpdateControls();
        return 1;
    }
    if (uMsg == WM_COMMAND) {
        const int id = LOWORD(wParam);
        if (HIWORD(wParam) == BN_CLICKED && (id == IDC_INTERLACED || id == IDC_KEEP_ASPECT)) SendResizeParam();
        if (m_bActivated) MarkDirty();
    }
    return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}

void CRendererSettingsPage::SendResizeParam() {
    if (!m_pConfig) return;
    const long keepAspect = IsChecked(m_Dlg, IDC_KEEP_ASPECT);
    const long interlaced = IsChecked(m_Dlg, IDC_INTERLACED);
    m_pConfig->SetResizeParam(interlaced, keepAspect);
}

void CRendererSettingsPage::UpdateControls() {
    if (!m_pConfig) return;
    char buffer[kTextBufferBytes];

    long fps = 0;
    m_pConfig->GetDefaultFPS(&fps);
    SetNumber(m_Dlg, IDC_FPS, fps, buffer);

    // An index outside the list clears the selection.
    long sizeType = -1;
    m_pConfig->GetDefaultZeloSize(&sizeType);
    SendDlgItemMessageA(m_Dlg, IDC_SIZE, CB_SETCURSEL, static_cast<WPARAM>(sizeType), 0);

    long interlaced = 0, keepAspect = 0;
    m_pConfig->GetResizeParam(&interlaced, &keepAspect);
    CheckDlgButton(m_Dlg, IDC_INTERLACED, CheckState(interlaced));
    CheckDlgButton(m_Dlg, IDC_KEEP_ASPECT, CheckState(keepAspect));

    long useCustomSize = 0, width = 0, height = 0;
    m_pConfig->GetCustomSize(&useCustomSize, &width, &height);
    CheckDlgButton(m_Dlg, IDC_USE_CUSTOM_SIZE, CheckState(useCustomSize));
    SetNumber(m_Dlg, IDC_CUSTOM_WIDTH, width, buffer);
    SetNumber(m_Dlg, IDC_CUSTOM_HEIGHT, height, buffer);

    // The renderer's current device name cannot be read back.
    SetDlgItemTextA(m_Dlg, IDC_DEVICE_NAME, DEFAULT_DEVICE_NAME);
}

HRESULT CRendererSettingsPage::ApplySettings() {
    // Without a page window (an Apply after Deactivate) m_Dlg names a
    // destroyed dialog; leaving the page has already sent every setting.
    if (!m_pConfig || m_hwnd == nullptr) return S_OK;
    char buffer[kTextBufferBytes];

    SendResizeParam();

    const LRESULT selected = SendDlgItemMessageA(m_Dlg, IDC_SIZE, CB_GETCURSEL, 0, 0);
    m_pConfig->SetDefaultZeloSize(static_cast<long>(selected));

    m_pConfig->SetDefaultFPS(GetNumber(m_Dlg, IDC_FPS, buffer));

    const long useCustomSize = IsChecked(m_Dlg, IDC_USE_CUSTOM_SIZE);
    const long width = GetNumber(m_Dlg, IDC_CUSTOM_WIDTH, buffer);
    const long height = GetNumber(m_Dlg, IDC_CUSTOM_HEIGHT, buffer);
    m_pConfig->SetCustomSize(useCustomSize, width, height);

    buffer[0] = '\0';
    GetDlgItemTextA(m_Dlg, IDC_DEVICE_NAME, buffer, kTextReadCount);
    if (buffer[0] == '\0') return S_OK;
    HRESULT hr = S_OK;
    BSTR devName = AnsiToBstr(buffer, &hr);
    if (devName == nullptr) return hr;
    m_pConfig->SetZeloDeviceName(devName);
    SysFreeString(devName);
    return S_OK;
}
