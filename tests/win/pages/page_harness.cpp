#include "page_harness.h"

namespace {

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
    : m_hwnd(CreateWindowExA(0, ParentClass(), "page test frame", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0,
                             640, 480, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr)) {}

void PageTest::SetUp() {
    g_hInst = GetModuleHandleA(nullptr);
    g_amPlatform = VER_PLATFORM_WIN32_NT;
    m_ObjectsAtStart = CBaseObject::ObjectsActive();
}

void PageTest::TearDown() { EXPECT_EQ(m_ObjectsAtStart, CBaseObject::ObjectsActive()) << "a page was not destroyed"; }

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
