// Both pages inside Wine's own property frame (OleCreatePropertyFrame), which
// creates them by class identifier, closed by a helper thread.
#include "page_harness.h"
#include "fake_render_config.h"
#include "filter_about_page.h"
#include "renderer_settings_page.h"
#include "camera_settings.h"
#include "resource.h"

#include <initguid.h>

#include "zelo_uids.h"

#include <commctrl.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Creates pages through a class-table function, as the module's factory does.
class PageFactory : public IClassFactory {
public:
    explicit PageFactory(LPFNNewCOMObject create) : m_Create(create) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        HRESULT hr = S_OK;
        CUnknown* pObject = m_Create(pOuter, &hr);
        if (pObject == nullptr) return E_OUTOFMEMORY;
        pObject->NonDelegatingAddRef();
        hr = pObject->NonDelegatingQueryInterface(riid, ppv);
        pObject->NonDelegatingRelease();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    LPFNNewCOMObject m_Create;
};

// Both page classes registered with COM for the life of the object.
class RegisteredPages {
public:
    RegisteredPages()
        : m_Settings(CRendererSettingsPage::CreateInstance), m_About(CFilterAboutPage::CreateInstance) {
        CoRegisterClassObject(CLSID_RendererSettingsPage, &m_Settings, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                              &m_dwSettings);
        CoRegisterClassObject(CLSID_FilterAboutPage, &m_About, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_dwAbout);
    }
    ~RegisteredPages() {
        CoRevokeClassObject(m_dwSettings);
        CoRevokeClassObject(m_dwAbout);
    }

private:
    PageFactory m_Settings;
    PageFactory m_About;
    DWORD m_dwSettings = 0;
    DWORD m_dwAbout = 0;
};

// What the helper thread saw of the frame.
struct SeenFrame {
    std::string caption;
    std::vector<std::string> tabs;

    std::string fps;
    std::string banner;
};

HWND FindChild(HWND hwnd, const char* cls) {
    for (const ChildWindow& child : Children(hwnd))
        if (child.cls == cls) return child.hwnd;
    return nullptr;
}

std::string TextOfControl(HWND hFrame, int id) {
    for (const ChildWindow& child : Children(hFrame))
        if (child.id == id && IsWindowVisible(child.hwnd)) return child.text;
    return "(none)";
}

void InspectFrame(HWND hFrame, SeenFrame* pSeen) {
    char caption[256] = {};
    GetWindowTextA(hFrame, caption, sizeof(caption));
    pSeen->caption = caption;
    HWND hTab = FindChild(hFrame, "SysTabControl32");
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
    // The user picks the second tab.
    SendMessageA(hTab, TCM_SETCURSEL, 1, 0);
    NMHDR notify = {hTab, static_cast<UINT_PTR>(GetDlgCtrlID(hTab)), static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageA(hFrame, WM_NOTIFY, notify.idFrom, reinterpret_cast<LPARAM>(&notify));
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
    DialogCloser closer("Zelo Test", [&seen](HWND hFrame) { InspectFrame(hFrame, &seen); }, true);
    const HRESULT hr = OleCreatePropertyFrame(nullptr, 0, 0, L"Zelo Test", 1, objects, 2, clsids,
                                              LOCALE_USER_DEFAULT, 0, nullptr);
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
