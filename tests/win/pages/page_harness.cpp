/*
 * Takes a property page through the calls a frame makes and gives tests access to the windows that
 * result. CreatePage has to succeed before ActivatePage, because it sets the m_pPage that the
 * later steps use. Dlg looks up the page window afresh as the parent's first child, and
 * ReleasePage reads a null result as "not active". DialogCloser searches from a second thread
 * through EnumWindows and FindDialogProc, since a modal dialog holds the test's thread.
 */
#include "page_harness.h"

#include <chrono>

namespace {

struct FindDialog {
    const char* caption;
    bool bContains;
    HWND found;
};

// The first match wins, because returning FALSE ends the enumeration. "#32770" is the system's
// dialog class, and the process id keeps out a dialog of another program with the same caption.
BOOL CALLBACK FindDialogProc(HWND hwnd, LPARAM lParam) {
    auto* pFind = reinterpret_cast<FindDialog*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    char text[256] = {};
    char cls[64] = {};
    GetWindowTextA(hwnd, text, sizeof(text));
    GetClassNameA(hwnd, cls, sizeof(cls));
    if (pid == GetCurrentProcessId() && std::string(cls) == "#32770" && (pFind->bContains ? std::string(text).find(pFind->caption) != std::string::npos
                           : std::string(text) == pFind->caption) &&
        IsWindowVisible(hwnd)) {
        pFind->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK CollectChild(HWND hwnd, LPARAM lParam) {
    char text[2048] = {};
    char cls[64] = {};
    GetWindowTextA(hwnd, text, sizeof(text));
    GetClassNameA(hwnd, cls, sizeof(cls));
    reinterpret_cast<std::vector<ChildWindow>*>(lParam)->push_back(
        {hwnd, cls, text, GetDlgCtrlID(hwnd), static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE))});
    return TRUE;
}

LRESULT CALLBACK ParentProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, uMsg, wParam, lParam);
}

const char* ParentClass() {
    // The static's initializer runs once, so later calls return the name without registering the
    // class a second time, which would fail.
    static const char* const name = [] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ParentProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "ZeloPageTestParent";
        RegisterClassA(&wc);
        return "ZeloPageTestParent";
    }();
    return name;
}

} // namespace

HiddenParent::HiddenParent()
    : m_hwnd(CreateWindowExA(0, ParentClass(), "page test frame", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0,
                             640, 480, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr)) {}

void PageTest::SetUp() {
    g_hInst = GetModuleHandleA(nullptr);
    g_amPlatform = VER_PLATFORM_WIN32_NT;
    m_ObjectsAtStart = CBaseObject::ObjectsActive();
}

void PageTest::TearDown() { EXPECT_EQ(m_ObjectsAtStart, CBaseObject::ObjectsActive()) << "a page was not destroyed"; }

void FramedPageTest::CreatePage(LPFNNewCOMObject create) {
    HRESULT hr = S_OK;
    CUnknown* pUnk = create(nullptr, &hr);
    ASSERT_NE(nullptr, pUnk);
    ASSERT_EQ(S_OK, hr);
    // This query takes the one reference the fixture owns, which is why Release in ReleasePage is
    // expected to return 0.
    ASSERT_EQ(S_OK, pUnk->NonDelegatingQueryInterface(IID_IPropertyPage, reinterpret_cast<void**>(&m_pPage)));
    ASSERT_EQ(S_OK, m_pPage->SetPageSite(&m_Site));
}

void FramedPageTest::ReleasePage() {
    if (m_pPage == nullptr) return;
    // A test may have deactivated the page already; there is then no child window and the call is
    // skipped.
    if (Dlg() != nullptr) m_pPage->Deactivate();
    // Makes the page give up its site, so that TearDown finds m_cRef back at 1.
    m_pPage->SetPageSite(nullptr);
    EXPECT_EQ(0u, m_pPage->Release());
    m_pPage = nullptr;
}

void FramedPageTest::TearDown() {
    ReleasePage();
    EXPECT_EQ(1, m_Site.m_cRef);
    PageTest::TearDown();
}

HRESULT FramedPageTest::ActivatePage() {
    const RECT rc = PageRect();
    return m_pPage->Activate(m_Parent.hwnd(), &rc, FALSE);
}

HWND FramedPageTest::Dlg() const { return PageWindow(m_Parent); }

HWND PageWindow(const HiddenParent& parent) { return GetWindow(parent.hwnd(), GW_CHILD); }

std::string ControlText(HWND hDlg, int id) {
    char buffer[4096] = {};
    GetDlgItemTextA(hDlg, id, buffer, sizeof(buffer));
    return buffer;
}

void PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void ClickButton(HWND hDlg, int id) {
    SendMessageA(GetDlgItem(hDlg, id), BM_CLICK, 0, 0);
    // BM_CLICK has been handled when SendMessageA returns, but messages posted by its handler are
    // still queued.
    PumpMessages();
}

DialogCloser::DialogCloser(std::string caption, std::function<void(HWND)> inspect, bool bContains)
    : m_Thread([this, caption, inspect, bContains] {
          // Polls about every 20 ms for at most 20 seconds; after that the thread ends and Join
          // returns false.
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
          FindDialog find = {caption.c_str(), bContains, nullptr};
          while (find.found == nullptr && std::chrono::steady_clock::now() < deadline) {
              EnumWindows(FindDialogProc, reinterpret_cast<LPARAM>(&find));
              if (find.found == nullptr) Sleep(20);
          }
          if (find.found == nullptr) return;
          inspect(find.found);
          m_bFound = true;
          // Posted rather than sent, so this thread can end without waiting for the dialog to
          // handle it.
          PostMessageA(find.found, WM_COMMAND, IDOK, 0);
      }) {}

bool DialogCloser::Join() {
    // The destructor calls Join again after a test did; joinable() is false by then and the same
    // answer is returned.
    if (m_Thread.joinable()) m_Thread.join();
    return m_bFound;
}

std::vector<ChildWindow> Children(HWND hwnd) {
    std::vector<ChildWindow> children;
    EnumChildWindows(hwnd, CollectChild, reinterpret_cast<LPARAM>(&children));
    return children;
}
