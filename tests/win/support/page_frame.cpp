#include "page_frame.h"

#include <chrono>

namespace {

struct FindDialog {
    const char* caption;
    bool bContains;
    HWND found;
};

BOOL CALLBACK FindDialogProc(HWND hwnd, LPARAM lParam) {
    auto* pFind = reinterpret_cast<FindDialog*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    char text[256] = {};
    char cls[64] = {};
    GetWindowTextA(hwnd, text, sizeof(text));
    GetClassNameA(hwnd, cls, sizeof(cls));
    if (pid == GetCurrentProcessId() && std::string(cls) == "#32770" &&
        (pFind->bContains ? std::string(text).find(pFind->caption) != std::string::npos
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
    : m_hwnd(CreateWindowExA(0, ParentClass(), "page test frame", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 640, 480,
                             nullptr, nullptr, GetModuleHandleA(nullptr), nullptr)) {}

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
    PumpMessages();
}

DialogCloser::DialogCloser(std::string caption, std::function<void(HWND)> inspect, bool bContains)
    : m_Thread([this, caption, inspect, bContains] {
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
          FindDialog find = {caption.c_str(), bContains, nullptr};
          while (find.found == nullptr && std::chrono::steady_clock::now() < deadline) {
              EnumWindows(FindDialogProc, reinterpret_cast<LPARAM>(&find));
              if (find.found == nullptr) Sleep(20);
          }
          if (find.found == nullptr) return;
          inspect(find.found);
          m_bFound = true;
          PostMessageA(find.found, WM_COMMAND, IDOK, 0);
      }) {}

bool DialogCloser::Join() {
    if (m_Thread.joinable()) m_Thread.join();
    return m_bFound;
}

std::vector<ChildWindow> Children(HWND hwnd) {
    std::vector<ChildWindow> children;
    EnumChildWindows(hwnd, CollectChild, reinterpret_cast<LPARAM>(&children));
    return children;
}
