// The renderer settings page driven as a property frame drives it, against a
// recording stand-in for the renderer's configuration interface.
#include "page_harness.h"
#include "fake_render_config.h"
#include "renderer_settings_page.h"
#include "camera_settings.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// The calls one fill of the controls makes, in order. An activation makes this sequence twice.
const Calls kGetters = {"GetDefaultFPS", "GetDefaultZeloSize", "GetResizeParam", "GetCustomSize"};

std::wstring Widen(const std::string& text) {
    std::wstring wide(text.size() + 1, L'\0');
    const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
    // Passing -1 makes the conversion count the terminator, which is dropped here: "abc" reserves
    // 4, returns 4 and ends with length 3. A failed conversion returns 0 and gives an empty
    // string.
    wide.resize(n > 0 ? n - 1 : 0);
    return wide;
}

// A settings page created through its class-table function, with a site,
// connected to the fake renderer and activated in a hidden frame window.
class SettingsPageTest : public FramedPageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        CreatePage(CRendererSettingsPage::CreateInstance);
    }
    void TearDown() override {
        FramedPageTest::TearDown();
        // Read after the base teardown, when the page should hold nothing. Both fakes are back at
        // the one reference they started with, and 2 would mean a leak.
        EXPECT_EQ(1, m_Config.m_cRef) << "the page released the renderer";
        EXPECT_EQ(1, m_Plain.m_cRef);
    }

    // Connected to the fake renderer and active, with the calls so far forgotten.
    void OpenPage() {
        ASSERT_EQ(S_OK, Connect(&m_Config));
        ASSERT_EQ(S_OK, ActivatePage());
        ASSERT_NE(nullptr, Dlg());
        // Forgets the getter calls of the activation. The page itself stays dirty, so an Apply
        // straight after this helper sends all the settings.
        m_Config.ClearCalls();
    }
    LRESULT Combo(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
        return SendDlgItemMessageA(Dlg(), IDC_SIZE, msg, wParam, lParam);
    }
    std::vector<std::string> ComboTexts() {
        std::vector<std::string> texts;
        const LRESULT n = Combo(CB_GETCOUNT);
        for (LRESULT i = 0; i < n; ++i) {
            char text[64] = {};
            Combo(CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            texts.push_back(text);
        }
        return texts;
    }
    bool Checked(int id) { return IsDlgButtonChecked(Dlg(), id) == BST_CHECKED; }
    // Sends only the notification, with no control handle, so the control itself does not change.
    // ClickButton is the one to use when a box must really toggle.
    void Command(int id, int code = 0) { SendMessageA(Dlg(), WM_COMMAND, MAKEWPARAM(id, code), 0); }
    Calls Setters() const { return m_Config.Calls("Set"); }
    // What an apply sends for the fake's values with the untouched device name.
    Calls DefaultApply() const {
        // The order is part of what is tested: other tests pick out the size at index 1, the frame
        // rate at 2 and the custom size at 3.
        return {"SetResizeParam(0,1)", "SetDefaultZeloSize(3)", "SetDefaultFPS(30)", "SetCustomSize(0,800,600)",
                "SetZeloDeviceName"};
    }

    FakeRenderConfig m_Config;
    PlainObject m_Plain;
};

TEST_F(SettingsPageTest, CreateInstanceLeavesTheResultAlone) {
    // S_FALSE serves as a marker, since a page that wrote S_OK on success would otherwise go
    // unnoticed.
    HRESULT hr = S_FALSE;
    CUnknown* pUnk = CRendererSettingsPage::CreateInstance(nullptr, &hr);
    ASSERT_NE(nullptr, pUnk);
    EXPECT_EQ(S_FALSE, hr);
    // A new object has no reference yet, so this pair takes the count to one and back to zero,
    // which destroys it.
    pUnk->NonDelegatingAddRef();
    pUnk->NonDelegatingRelease();
    pUnk = CRendererSettingsPage::CreateInstance(nullptr, nullptr);
    ASSERT_NE(nullptr, pUnk);
    pUnk->NonDelegatingAddRef();
    pUnk->NonDelegatingRelease();
}

TEST_F(SettingsPageTest, PageInfoHasTheRendererTitle) {
    PROPPAGEINFO info = {};
    ASSERT_EQ(S_OK, m_pPage->GetPageInfo(&info));
    EXPECT_STREQ(L"Zelo Renderer page", info.pszTitle);
    EXPECT_GT(info.size.cx, 0);
    EXPECT_NE(340, info.size.cx);
    // The page allocates the title with the COM task allocator and the caller owns it.
    CoTaskMemFree(info.pszTitle);
}

TEST_F(SettingsPageTest, ConnectHoldsTheConfigurationUntilDisconnect) {
    ASSERT_EQ(S_OK, Connect(&m_Config));
    EXPECT_EQ(2, m_Config.m_cRef);
    // The second connect must give up the reference of the first. Otherwise the count would reach
    // 3 and one SetObjects(0, nullptr) could not bring it back to 1.
    ASSERT_EQ(S_OK, Connect(&m_Config)) << "connecting again keeps one reference";
    EXPECT_EQ(2, m_Config.m_cRef);
    EXPECT_EQ(S_OK, m_pPage->SetObjects(0, nullptr));
    EXPECT_EQ(1, m_Config.m_cRef);
    EXPECT_EQ(E_POINTER, AsBase(m_pPage)->OnConnect(nullptr));
    // Connecting only stores the interface; the renderer's values are not read before activation.
    EXPECT_TRUE(m_Config.m_Calls.empty());
}

TEST_F(SettingsPageTest, LastReleaseDisconnects) {
    ASSERT_EQ(S_OK, Connect(&m_Config));
    ASSERT_EQ(S_OK, m_pPage->SetPageSite(nullptr));
    EXPECT_EQ(0u, m_pPage->Release());
    // Keeps the teardown from using the page that the line above destroyed.
    m_pPage = nullptr;
    EXPECT_EQ(1, m_Config.m_cRef);
}

TEST_F(SettingsPageTest, ControlsShowTheRenderersValues) {
    // The rows cover both ends of the list (0 and 6), indexes just outside it (7 and -1, nothing
    // selected), flags other than 0 and 1 (5, 7 and 9 show as checked) and the extreme numbers,
    // which must appear in full.
    struct Case {
        LONG sizeType, fps, interlaced, keepAspect, useCustom, width, height;
        LRESULT selection;
        const char* fpsText;
        const char* widthText;
    } cases[] = {
        {3, 30, 0, 1, 0, 800, 600, 3, "30", "800"},
        {0, 15, 1, 0, 1, 320, 200, 0, "15", "320"},
        {6, -25, 5, 7, 9, -640, 0, 6, "-25", "-640"},
        {7, 0, 0, 0, 0, 0, 0, CB_ERR, "0", "0"},
        {-1, INT_MIN, 0, 0, 0, INT_MAX, 1, CB_ERR, "-2147483648", "2147483647"},
    };
    ASSERT_EQ(S_OK, Connect(&m_Config));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sizeType);
        // The whole fake is set again for each row, so nothing that the previous Deactivate sent
        // can carry over.
        m_Config.m_SizeType = c.sizeType;
        m_Config.m_Fps = c.fps;
        m_Config.m_Interlaced = c.interlaced;
        m_Config.m_KeepAspect = c.keepAspect;
        m_Config.m_UseCustomSize = c.useCustom;
        m_Config.m_Width = c.width;
        m_Config.m_Height = c.height;
        ASSERT_EQ(S_OK, ActivatePage());
        // Seven entries and not fourteen, although activation reads the values twice: the names
        // are added at WM_INITDIALOG alone.
        EXPECT_EQ(std::vector<std::string>(g_SizeTypeNames, g_SizeTypeNames + 7), ComboTexts());
        EXPECT_EQ(c.selection, Combo(CB_GETCURSEL));
        EXPECT_EQ(c.fpsText, ControlText(Dlg(), IDC_FPS));
        EXPECT_EQ(c.interlaced != 0, Checked(IDC_INTERLACED));
        EXPECT_EQ(c.keepAspect != 0, Checked(IDC_KEEP_ASPECT));
        EXPECT_EQ(c.useCustom != 0, Checked(IDC_USE_CUSTOM_SIZE));
        EXPECT_EQ(c.widthText, ControlText(Dlg(), IDC_CUSTOM_WIDTH));
        EXPECT_EQ(std::to_string(c.height), ControlText(Dlg(), IDC_CUSTOM_HEIGHT));
        EXPECT_EQ(DEFAULT_DEVICE_NAME, ControlText(Dlg(), IDC_DEVICE_NAME));
        // Destroys the dialog, so the next row starts with new controls.
        ASSERT_EQ(S_OK, m_pPage->Deactivate());
    }
}

TEST_F(SettingsPageTest, SizeIndexThreeSelects352x288) {
    OpenPage();
    char text[64] = {};
    GetDlgItemTextA(Dlg(), IDC_SIZE, text, sizeof(text));
    EXPECT_STREQ("352 x 288", text);
}

TEST_F(SettingsPageTest, ActivationFillsTwiceAndLeavesThePageDirty) {
    ASSERT_EQ(S_OK, Connect(&m_Config));
    // IsPageDirty answers S_OK for dirty and S_FALSE for clean. Both are success codes, so
    // SUCCEEDED cannot tell them apart.
    EXPECT_EQ(S_FALSE, m_pPage->IsPageDirty());
    ASSERT_EQ(S_OK, ActivatePage());
    Calls twice = kGetters;
    twice.insert(twice.end(), kGetters.begin(), kGetters.end());
    EXPECT_EQ(twice, m_Config.m_Calls) << "at WM_INITDIALOG and at OnActivate, and no setter";
    EXPECT_EQ(S_OK, m_pPage->IsPageDirty());
    ASSERT_FALSE(m_Site.m_Status.empty());
    for (DWORD status : m_Site.m_Status) EXPECT_EQ(static_cast<DWORD>(PROPPAGESTATUS_DIRTY), status);
}

TEST_F(SettingsPageTest, ApplySendsEverySettingInOrderAndCleans) {
    OpenPage();
    EXPECT_EQ(S_OK, m_pPage->Apply());
    EXPECT_EQ(DefaultApply(), Setters());
    ASSERT_EQ(1u, m_Config.m_DeviceNames.size());
    EXPECT_EQ(Widen(DEFAULT_DEVICE_NAME), m_Config.m_DeviceNames[0]);
    EXPECT_EQ(S_FALSE, m_pPage->IsPageDirty());
    m_Config.ClearCalls();
    EXPECT_EQ(S_OK, m_pPage->Apply());
    EXPECT_TRUE(m_Config.m_Calls.empty()) << "a clean page sends nothing";
}

TEST_F(SettingsPageTest, ApplyReportsSuccessWhenTheRendererRefuses) {
    OpenPage();
    // A refusal neither stops the sequence nor reaches the caller: all five setters are still
    // called and the page counts as clean.
    m_Config.m_SetResult = E_FAIL;
    EXPECT_EQ(S_OK, m_pPage->Apply());
    EXPECT_EQ(DefaultApply(), Setters());
    EXPECT_EQ(S_FALSE, m_pPage->IsPageDirty());
}

TEST_F(SettingsPageTest, DeactivateSendsTheSameAndKeepsTheDirtyFlag) {
    OpenPage();
    // Makes the page clean first, to show that Deactivate sends regardless of the flag. The second
    // half repeats it on a dirty page, where the flag must survive.
    ASSERT_EQ(S_OK, m_pPage->Apply());
    m_Config.ClearCalls();
    EXPECT_EQ(S_OK, m_pPage->Deactivate());
    EXPECT_EQ(DefaultApply(), Setters()) << "sent although nothing changed";
    EXPECT_EQ(S_FALSE, m_pPage->IsPageDirty());

    ASSERT_EQ(S_OK, ActivatePage());
    EXPECT_EQ(S_OK, m_pPage->IsPageDirty());
    m_Config.ClearCalls();
    EXPECT_EQ(S_OK, m_pPage->Deactivate());
    EXPECT_EQ(DefaultApply(), Setters());
    EXPECT_EQ(S_OK, m_pPage->IsPageDirty());
}

TEST_F(SettingsPageTest, ApplyAfterDeactivateReadsNoDestroyedControls) {
    OpenPage();
    ASSERT_EQ(S_OK, m_pPage->Deactivate());
    // Deactivate has destroyed the dialog but left the flag set, so the Apply below does run.
    // Reading the missing controls would send empty values over the good ones.
    ASSERT_EQ(S_OK, m_pPage->IsPageDirty());
    m_Config.ClearCalls();
    EXPECT_EQ(S_OK, m_pPage->Apply());
    EXPECT_TRUE(m_Config.m_Calls.empty()) << "leaving the page already sent everything";
    EXPECT_EQ(S_FALSE, m_pPage->IsPageDirty());
}

TEST_F(SettingsPageTest, NumbersAreReadAsAtoiReadsThem) {
    struct Case {
        const char* text;
        LONG value;
    } cases[] = {
        {"", 0},
        {"25", 25},
        {"  42x", 42},
        {"-7", -7},
        {"+8", 8},
        {"abc", 0},
        {"2147483647", INT_MAX},
        // Beyond 32 bits the value saturates.
        {"99999999999", LONG_MAX},
        {"-99999999999", LONG_MIN},
    };
    OpenPage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Text set by a program passes the ES_NUMBER filter, so signs and letters reach the
        // conversion. The change also notifies the page and makes it dirty again, without which
        // the Apply of later rounds would send nothing.
        SetDlgItemTextA(Dlg(), IDC_FPS, c.text);
        SetDlgItemTextA(Dlg(), IDC_CUSTOM_WIDTH, c.text);
        SetDlgItemTextA(Dlg(), IDC_CUSTOM_HEIGHT, "12");
        m_Config.ClearCalls();
        ASSERT_EQ(S_OK, m_pPage->Apply());
        const Calls setters = Setters();
        // Checked before the list is indexed, as a shorter one would be read past its end.
        ASSERT_EQ(5u, setters.size());
        EXPECT_EQ("SetDefaultFPS(" + std::to_string(c.value) + ")", setters[2]);
        EXPECT_EQ("SetCustomSize(0," + std::to_string(c.value) + ",12)", setters[3]);
    }
}

TEST_F(SettingsPageTest, TheSelectedPositionIsTheSizeSent) {
    OpenPage();
    const struct {
        WPARAM select;
        const char* sent;
    } cases[] = {{5, "SetDefaultZeloSize(5)"},
                 {0, "SetDefaultZeloSize(0)"},
                 {static_cast<WPARAM>(-1), "SetDefaultZeloSize(-1)"}};
    for (const auto& c : cases) {
        Combo(CB_SETCURSEL, c.select);
        // CB_SETCURSEL does not notify the parent, so the notification is sent by hand. Without it
        // the page would stay clean after the first round and Apply would send nothing.
        Command(IDC_SIZE, CBN_SELCHANGE);
        m_Config.ClearCalls();
        ASSERT_EQ(S_OK, m_pPage->Apply());
        ASSERT_EQ(5u, Setters().size());
        EXPECT_EQ(c.sent, Setters()[1]);
    }
}

TEST_F(SettingsPageTest, AnIndexOutsideTheListSendsMinusOne) {
    // Has to be set before the page opens, because the selection is made during activation. Index
    // 9 is beyond the last entry, 6, so nothing is selected, and the resulting CB_ERR, which is
    // -1, is what gets sent in its place.
    m_Config.m_SizeType = 9;
    OpenPage();
    EXPECT_EQ(CB_ERR, Combo(CB_GETCURSEL));
    ASSERT_EQ(S_OK, m_pPage->Apply());
    ASSERT_EQ(5u, Setters().size());
    EXPECT_EQ("SetDefaultZeloSize(-1)", Setters()[1]);
}

TEST_F(SettingsPageTest, ResizeBoxesAreSentAtOnce) {
    OpenPage();
    // Starts from a clean page with an empty record, so the flag and the statuses checked below
    // come from the clicks alone.
    ASSERT_EQ(S_OK, m_pPage->Apply());
    m_Site.m_Status.clear();
    m_Config.ClearCalls();

    ClickButton(Dlg(), IDC_INTERLACED);
    EXPECT_EQ(Calls{"SetResizeParam(1,1)"}, m_Config.m_Calls) << "the new interlace state and the kept aspect";
    EXPECT_EQ(S_OK, m_pPage->IsPageDirty());
    EXPECT_EQ(std::vector<DWORD>{PROPPAGESTATUS_DIRTY}, m_Site.m_Status);

    ClickButton(Dlg(), IDC_KEEP_ASPECT);
    // Each click sends both boxes as they now stand: (0,1) becomes (1,1) with the first and (1,0)
    // with the second.
    EXPECT_EQ((Calls{"SetResizeParam(1,1)", "SetResizeParam(1,0)"}), m_Config.m_Calls);

    m_Config.ClearCalls();
    ClickButton(Dlg(), IDC_USE_CUSTOM_SIZE);
    EXPECT_TRUE(m_Config.m_Calls.empty()) << "the custom size waits for an apply";
    // One status for each of the three clicks, including the last, which sent nothing to the
    // renderer.
    EXPECT_EQ(3u, m_Site.m_Status.size()) << "every command tells the site again";

    ASSERT_EQ(S_OK, m_pPage->Apply());
    EXPECT_EQ((Calls{"SetResizeParam(1,0)", "SetDefaultZeloSize(3)", "SetDefaultFPS(30)", "SetCustomSize(1,800,600)",
                     "SetZeloDeviceName"}),
              Setters());
}

TEST_F(SettingsPageTest, EveryCommandWhileActiveMarksAndTellsTheSite) {
    OpenPage();
    // Includes an unknown id and a plain zero: the page marks itself on any WM_COMMAND, whatever
    // control it names.
    const WPARAM commands[] = {MAKEWPARAM(IDC_FPS, EN_CHANGE), MAKEWPARAM(IDC_SIZE, CBN_SELCHANGE),
                               MAKEWPARAM(IDC_DEVICE_NAME, EN_KILLFOCUS), MAKEWPARAM(12345, 77), 0};
    for (WPARAM wParam : commands) {
        ASSERT_EQ(S_OK, m_pPage->Apply());
        m_Site.m_Status.clear();
        SendMessageA(Dlg(), WM_COMMAND, wParam, 0);
        EXPECT_EQ(S_OK, m_pPage->IsPageDirty()) << wParam;
        EXPECT_EQ(std::vector<DWORD>{PROPPAGESTATUS_DIRTY}, m_Site.m_Status) << wParam;
    }
}

TEST_F(SettingsPageTest, OnlyAClickNotificationSendsTheResizeBoxes) {
    OpenPage();
    // First the right box with the wrong notification, then the right notification from the wrong
    // control. Neither may send.
    Command(IDC_INTERLACED, BN_SETFOCUS);
    Command(IDC_FPS, BN_CLICKED);
    EXPECT_TRUE(m_Config.m_Calls.empty());
    Command(IDC_KEEP_ASPECT, BN_CLICKED);
    // The command did not toggle the box, so the pair sent is the unchanged (0,1).
    EXPECT_EQ(Calls{"SetResizeParam(0,1)"}, m_Config.m_Calls);
}

TEST_F(SettingsPageTest, TheCustomSizeTakesItsOwnBox) {
    // The two flags differ on purpose: if the custom size were sent with the interlace box's
    // state, its first value would be 1.
    m_Config.m_Interlaced = 1;
    m_Config.m_UseCustomSize = 0;
    OpenPage();
    ASSERT_EQ(S_OK, m_pPage->Apply());
    ASSERT_EQ(5u, Setters().size());
    EXPECT_EQ("SetResizeParam(1,1)", Setters()[0]);
    EXPECT_EQ("SetCustomSize(0,800,600)", Setters()[3]);
}

TEST_F(SettingsPageTest, AnEmptyDeviceNameSendsNoName) {
    OpenPage();
    SetDlgItemTextA(Dlg(), IDC_DEVICE_NAME, "");
    ASSERT_EQ(S_OK, m_pPage->Apply());
    // Only the last of the five calls drops out; the other settings are sent as usual.
    EXPECT_EQ((Calls{"SetResizeParam(0,1)", "SetDefaultZeloSize(3)", "SetDefaultFPS(30)", "SetCustomSize(0,800,600)"}),
              Setters());
}

TEST_F(SettingsPageTest, DeviceNamesReachTheRendererAsBstrs) {
    // Eight characters more than the longest name the page sends, so the cut at 1022 becomes
    // visible.
    const std::string longName(1030, 'n');
    const struct {
        std::string text;
        std::string sent;
    } cases[] = {
        {"My Camera", "My Camera"},
        {"Cam\xe9ra \xb5", "Cam\xe9ra \xb5"}, // through the ANSI code page
        {longName, longName.substr(0, 1022)},
    };
    OpenPage();
    for (const auto& c : cases) {
        SetDlgItemTextA(Dlg(), IDC_DEVICE_NAME, c.text.c_str());
        m_Config.ClearCalls();
        ASSERT_EQ(S_OK, m_pPage->Apply());
        ASSERT_EQ(1u, m_Config.m_DeviceNames.size());
        // The expected text goes through the same ANSI code page as the page's, so the accented
        // name compares equal under whichever code page is active.
        EXPECT_EQ(Widen(c.sent), m_Config.m_DeviceNames[0]);
    }
}

TEST_F(SettingsPageTest, EachActivationFillsANewList) {
    OpenPage();
    ASSERT_EQ(S_OK, m_pPage->Deactivate());
    ASSERT_EQ(S_OK, ActivatePage());
    // Seven again, not fourteen, since leaving the page destroyed the first list.
    EXPECT_EQ(7, Combo(CB_GETCOUNT));
    EXPECT_EQ(3, Combo(CB_GETCURSEL));
}

TEST_F(SettingsPageTest, ConnectingWhileActiveStopsMarking) {
    OpenPage();
    ASSERT_EQ(S_OK, m_pPage->Apply());
    // Connecting again while the page is active switches marking off, so the two commands below
    // neither set the flag nor tell the site.
    ASSERT_EQ(S_OK, Connect(&m_Config));
    m_Site.m_Status.clear();
    Command(IDC_FPS, EN_CHANGE);
    ClickButton(Dlg(), IDC_USE_CUSTOM_SIZE);
    EXPECT_EQ(S_FALSE, m_pPage->IsPageDirty());
    EXPECT_TRUE(m_Site.m_Status.empty());
    // The resize boxes do not depend on activation.
    m_Config.ClearCalls();
    ClickButton(Dlg(), IDC_INTERLACED);
    EXPECT_EQ(Calls{"SetResizeParam(1,1)"}, m_Config.m_Calls);
}

TEST_F(SettingsPageTest, WithoutASiteCommandsMarkButTellNobody) {
    ASSERT_EQ(S_OK, m_pPage->SetPageSite(nullptr));
    ASSERT_EQ(S_OK, Connect(&m_Config));
    ASSERT_EQ(S_OK, ActivatePage());
    EXPECT_EQ(S_OK, m_pPage->IsPageDirty());
    EXPECT_TRUE(m_Site.m_Status.empty());
    // Puts the site back so that the teardown meets the page as other tests leave it.
    ASSERT_EQ(S_OK, m_pPage->SetPageSite(&m_Site));
}

TEST_F(SettingsPageTest, MessageResults) {
    OpenPage();
    CBasePropertyPage* pBase = AsBase(m_pPage);
    EXPECT_EQ(1, pBase->OnReceiveMessage(Dlg(), WM_INITDIALOG, 0, 0));
    // Activation already added seven, so sending the message by hand a second time makes fourteen.
    EXPECT_EQ(14, Combo(CB_GETCOUNT)) << "WM_INITDIALOG adds the seven sizes";
    const struct {
        UINT msg;
        WPARAM wParam;
    } cases[] = {{WM_COMMAND, MAKEWPARAM(IDC_FPS, EN_CHANGE)}, {WM_COMMAND, 0}, {WM_QUERYOPEN, 0}, {WM_USER + 5, 0}};
    for (const auto& c : cases) {
        // The qualified call bypasses the override and gives the base class's own answer. The
        // override must return the same for these messages, even for those it acts on.
        EXPECT_EQ(pBase->CBasePropertyPage::OnReceiveMessage(Dlg(), c.msg, c.wParam, 0),
                  pBase->OnReceiveMessage(Dlg(), c.msg, c.wParam, 0))
            << c.msg;
    }
    EXPECT_EQ(TRUE, pBase->OnReceiveMessage(Dlg(), WM_QUERYOPEN, 0, 0));
}

TEST_F(SettingsPageTest, AnObjectWithoutTheInterface) {
    EXPECT_EQ(E_NOINTERFACE, Connect(&m_Plain));
    EXPECT_EQ(1, m_Plain.m_cRef);
    // The failed connect does not prevent activation. The list is filled because its names need no
    // renderer, while the fields that show renderer values stay empty.
    ASSERT_EQ(S_OK, ActivatePage());
    EXPECT_EQ(7, Combo(CB_GETCOUNT));
    EXPECT_EQ(CB_ERR, Combo(CB_GETCURSEL));
    EXPECT_EQ("", ControlText(Dlg(), IDC_FPS));
    EXPECT_EQ("", ControlText(Dlg(), IDC_DEVICE_NAME));
    EXPECT_FALSE(Checked(IDC_INTERLACED) || Checked(IDC_KEEP_ASPECT) || Checked(IDC_USE_CUSTOM_SIZE));
    ClickButton(Dlg(), IDC_INTERLACED);
    EXPECT_EQ(S_OK, m_pPage->IsPageDirty());
    // With nobody to send to, Apply still succeeds and cleans the page.
    EXPECT_EQ(S_OK, m_pPage->Apply());
    EXPECT_EQ(S_FALSE, m_pPage->IsPageDirty());
    EXPECT_EQ(S_OK, m_pPage->Deactivate());
    EXPECT_TRUE(m_Config.m_Calls.empty());
}

} // namespace
