// The settings page connected to the real renderer, which feeds the
// simulated camera: the page shows what the camera reports, and what the
// page applies reaches the camera.
#include "page_harness.h"
#include "renderer_settings_page.h"
#include "camera_feed_renderer.h"
#include "camera_settings.h"
#include "camsim.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <string>

namespace {

// One default-named simulated camera and a renderer that found it; the page
// is connected to the renderer and active.
class RendererPageTest : public FramedPageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // Set before the page is activated, because activation reads the values: size index 2, 15
        // frames per second, custom size on, 800 by 600.
        m_Camera.camera().SetSettings(2, 15, 1, 800, 600);
        HRESULT hr = S_OK;
        CUnknown* pRenderer = CCameraFeedRenderer::CreateInstance(nullptr, &hr);
        ASSERT_NE(nullptr, pRenderer);
        ASSERT_EQ(S_OK, hr);
        // This query gives the test its own reference on the renderer, which TearDown hands back.
        ASSERT_EQ(S_OK,
                  pRenderer->NonDelegatingQueryInterface(IID_IZeloRenderConfig, reinterpret_cast<void**>(&m_pConfig)));
        CreatePage(CRendererSettingsPage::CreateInstance);
        ASSERT_EQ(S_OK, Connect(m_pConfig));
        ASSERT_EQ(S_OK, ActivatePage());
    }
    void TearDown() override {
        // The page has to go first. What remains is the test's own reference, so Release must
        // return 0; a reference kept by the page would make it 1.
        ReleasePage();
        if (m_pConfig != nullptr) {
            EXPECT_EQ(0u, m_pConfig->Release()) << "the page released the renderer";
        }
        FramedPageTest::TearDown();
    }

    camsim::CameraWith m_Camera{640, 480};
    IZeloRenderConfig* m_pConfig = nullptr;
};

TEST_F(RendererPageTest, ShowsWhatTheCameraReports) {
    EXPECT_EQ("15", ControlText(Dlg(), IDC_FPS));
    // Position and text are both checked because the combo box has the CBS_SORT style: a sorted
    // insertion could put another size at position 2.
    EXPECT_EQ(2, SendDlgItemMessageA(Dlg(), IDC_SIZE, CB_GETCURSEL, 0, 0));
    EXPECT_EQ("320 x 240", ControlText(Dlg(), IDC_SIZE));
    EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(Dlg(), IDC_USE_CUSTOM_SIZE));
    EXPECT_EQ("800", ControlText(Dlg(), IDC_CUSTOM_WIDTH));
    EXPECT_EQ("600", ControlText(Dlg(), IDC_CUSTOM_HEIGHT));
    LONG interlaced = -1, keepAspect = -1;
    // The test sets neither flag, so the boxes are compared with whatever the renderer reports,
    // any non-zero value counting as checked.
    m_pConfig->GetResizeParam(&interlaced, &keepAspect);
    EXPECT_EQ(interlaced != 0, IsDlgButtonChecked(Dlg(), IDC_INTERLACED) == BST_CHECKED);
    EXPECT_EQ(keepAspect != 0, IsDlgButtonChecked(Dlg(), IDC_KEEP_ASPECT) == BST_CHECKED);
    EXPECT_EQ(DEFAULT_DEVICE_NAME, ControlText(Dlg(), IDC_DEVICE_NAME));
}

TEST_F(RendererPageTest, ApplyReachesTheCamera) {
    SetDlgItemTextA(Dlg(), IDC_FPS, "25");
    SendDlgItemMessageA(Dlg(), IDC_SIZE, CB_SETCURSEL, 5, 0);
    // SetUp turned the custom size on, so one click turns it off. The 1024 by 768 typed next is
    // still stored, but the camera's current size follows index 5.
    ClickButton(Dlg(), IDC_USE_CUSTOM_SIZE);
    SetDlgItemTextA(Dlg(), IDC_CUSTOM_WIDTH, "1024");
    SetDlgItemTextA(Dlg(), IDC_CUSTOM_HEIGHT, "768");
    ASSERT_EQ(S_OK, m_pPage->IsPageDirty());
    ASSERT_EQ(S_OK, m_pPage->Apply());
    const CAMERA_STATE state = m_Camera.camera().State();
    EXPECT_EQ(25, state.DefaultFps);
    EXPECT_EQ(5, state.DefaultSizeIndex);
    EXPECT_EQ(0, state.UseCustomSize);
    EXPECT_EQ(1024, state.CustomWidth);
    EXPECT_EQ(768, state.CustomHeight);
    EXPECT_EQ(720, state.CurrentWidth) << "the camera now sends index 5, 720 x 480";
    EXPECT_EQ(480, state.CurrentHeight);
}

TEST_F(RendererPageTest, TheResizeBoxesReachTheRendererAtOnce) {
    LONG interlaced = -1, keepAspect = -1;
    // Reading the pair first makes the test independent of the starting state. From (0,1), for
    // example, the click must give (1,1), with no Apply in between.
    m_pConfig->GetResizeParam(&interlaced, &keepAspect);
    ClickButton(Dlg(), IDC_INTERLACED);
    LONG interlacedAfter = -1, keepAspectAfter = -1;
    m_pConfig->GetResizeParam(&interlacedAfter, &keepAspectAfter);
    EXPECT_EQ(interlaced != 0 ? 0 : 1, interlacedAfter);
    EXPECT_EQ(keepAspect != 0 ? 1 : 0, keepAspectAfter);
}

TEST_F(RendererPageTest, LeavingThePageSendsTheSettings) {
    SetDlgItemTextA(Dlg(), IDC_FPS, "12");
    ASSERT_EQ(S_OK, m_pPage->Deactivate());
    EXPECT_EQ(12, m_Camera.camera().State().DefaultFps);
    // The default device name that the page sent found the same camera again.
    m_Camera.camera().SetCurrentSize(352, 288);
    LONG width = 0, height = 0;
    // The camera's size changed after the page was left, so getting 352 by 288 here shows that the
    // renderer is reading this camera and not a remembered size.
    EXPECT_EQ(S_OK, m_pConfig->GetCurrentZeloSize(&width, &height));
    EXPECT_EQ(352, width);
    EXPECT_EQ(288, height);
}

} // namespace

// The pages live in a single-threaded apartment, as a property frame's thread.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Must come before the tests run, as they create and use COM objects on this thread.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int result = RUN_ALL_TESTS();
    CoUninitialize();
    return result;
}
