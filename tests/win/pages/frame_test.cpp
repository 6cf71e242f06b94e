// Both pages inside Wine's own property frame (OleCreatePropertyFrame), which
// creates them by class identifier, closed by a helper thread.
#include "page_harness.h"
#include "fake_render_config.h"
#include "registered_pages.h"
#include "camera_settings.h"
#include "resource.h"

#include "page_uids.h"

#include <olectl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the helper thread saw of the frame.
struct SeenFrame {
    std::string caption;
    std::vector<std::string> tabs;

    std::string fps;
    std::string banner;
};

std::string TextOfControl(HWND hFrame, int id) {
    for (const ChildWindow& child : Children(hFrame))
        if (child.id == id && IsWindowVisible(child.hwnd)) return child.text;
    return "(none)";
}

void InspectFrame(HWND hFrame, SeenFrame* pSeen) {
    char caption[256] = {};
    GetWindowTextA(hFrame, caption, sizeof(caption));
    pSeen->caption = caption;
    HWND hTab = FrameTabs(hFrame);
    const LRESULT count = hTab != nullptr ? SendMessageA(hTab, TCM_GETITEMCOUNT, 0, 0) : 0;
    for (LRESULT i = 0; i < count; ++i) {
        char text[128] = {};
        TCITEMA item = {};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = sizeof(text);
        SendMessageA(hTab, TCM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        pSeen->tabs.push_back(text);
    }
    // The user ticks the custom size. (Wine's frame, seen here, leaves its
    // Apply button disabled whatever the page's site is told.)
    for (const ChildWindow& child : Children(hFrame))
        if (child.id == IDC_USE_CUSTOM_SIZE) SendMessageA(child.hwnd, BM_CLICK, 0, 0);
    pSeen->fps = TextOfControl(hFrame, IDC_FPS);
    if (hTab == nullptr || count < 2) return;
    SelectFrameTab(hFrame, 1);
    pSeen->banner = TextOfControl(hFrame, IDC_ABOUT_TEXT);
}

// The frame runs in a single-threaded apartment of the test's thread.
class PropertyFrameTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        ASSERT_EQ(S_OK, OleInitialize(nullptr));
    }
    void TearDown() override {
        OleUninitialize();
        PageTest::TearDown();
    }
};

TEST_F(PropertyFrameTest, BothPagesInTheFrame) {
    RegisteredPages pages;
    FakeRenderConfig config;
    IUnknown* objects[] = {&config};
    CLSID clsids[] = {CLSID_RendererSettingsPage, CLSID_FilterAboutPage};
    SeenFrame seen;
    DialogCloser closer(
        "Zelo Test", [&seen](HWND hFrame) { InspectFrame(hFrame, &seen); }, true);
    const HRESULT hr =
        OleCreatePropertyFrame(nullptr, 0, 0, L"Zelo Test", 1, objects, 2, clsids, LOCALE_USER_DEFAULT, 0, nullptr);
    ASSERT_TRUE(closer.Join()) << "no frame appeared";
    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ((std::vector<std::string>{"Zelo Renderer page", "Zelo Filter page"}), seen.tabs) << seen.caption;
    EXPECT_EQ("30", seen.fps) << "the settings page shows the renderer's values";
    EXPECT_EQ("-=< Zelo Filter Property Page >=-\n\n" LEGAL_NOTICE, seen.banner);
    // Leaving the settings page sends every setting, the ticked box included.
    const std::vector<std::string> setters = config.Calls("Set");
    ASSERT_GE(setters.size(), 5u);
    EXPECT_EQ((std::vector<std::string>{"SetResizeParam(0,1)", "SetDefaultZeloSize(3)", "SetDefaultFPS(30)",
                                        "SetCustomSize(1,800,600)", "SetZeloDeviceName"}),
              std::vector<std::string>(setters.begin(), setters.begin() + 5));
    ASSERT_FALSE(config.m_DeviceNames.empty());
    EXPECT_EQ(L"" DEFAULT_DEVICE_NAME, config.m_DeviceNames[0]);
    EXPECT_EQ(1, config.m_cRef) << "the frame's pages released the renderer";
}

} // namespace
