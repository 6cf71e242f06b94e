// Shows both pages in Wine's property frame, one tab after the other, for
// scripts/page-screenshots.sh: for each tab it creates MARKDIR\ready<N> and
// waits for MARKDIR\shot<N> before going on; then it closes the frame.
//   page_showcase MARKDIR
#include "page_harness.h"
#include "fake_render_config.h"
#include "registered_pages.h"

#include "page_uids.h"

#include <olectl.h>

#include <string>
#include <thread>

namespace {

bool WaitForFile(const std::string& path, DWORD timeoutMs) {
    for (DWORD waited = 0; waited < timeoutMs; waited += 50) {
        if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
        Sleep(50);
    }
    return false;
}

void Touch(const std::string& path) {
    HANDLE hFile = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (hFile != INVALID_HANDLE_VALUE) CloseHandle(hFile);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string marks = argv[1];
    g_hInst = GetModuleHandleA(nullptr);
    g_amPlatform = VER_PLATFORM_WIN32_NT;
    if (FAILED(OleInitialize(nullptr))) return 1;
    int result = 0;
    {
        RegisteredPages pages;
        FakeRenderConfig config;
        config.m_SizeType = 4;
        config.m_Fps = 25;
        config.m_Width = 1280;
        config.m_Height = 720;
        IUnknown* objects[] = {&config};
        CLSID clsids[] = {CLSID_RendererSettingsPage, CLSID_FilterAboutPage};
        DialogCloser closer(
            "Zelo Renderer",
            [&marks](HWND hFrame) {
                for (int tab = 0; tab < 2; ++tab) {
                    SelectFrameTab(hFrame, tab);
                    Sleep(500); // let the frame paint
                    Touch(marks + "\\ready" + std::to_string(tab));
                    WaitForFile(marks + "\\shot" + std::to_string(tab), 60000);
                }
            },
            true);
        const HRESULT hr = OleCreatePropertyFrame(nullptr, 40, 40, L"Zelo Renderer", 1, objects, 2, clsids,
                                                  LOCALE_USER_DEFAULT, 0, nullptr);
        if (!closer.Join() || FAILED(hr)) result = 1;
    }
    OleUninitialize();
    return result;
}
