// The About page driven as a property frame drives it: its banner, its
// information box (found, read and closed by a helper thread) and the web
// address opened through a recording URL handler.
#include "page_harness.h"
#include "fake_render_config.h"
#include "filter_about_page.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Runs the About page inside a frame and checks its text, the effect of its commands and its dirty
// state. Most tests call OpenPage, send WM_COMMAND straight to the page's message handler and then
// read both IsPageDirty and the statuses recorded by m_Site. A command that shows the modal
// information box needs a DialogCloser started beforehand, which passes the box to Inspect and
// closes it. The website test swaps the registered URL handler for a recorder program and waits
// for the file that it writes.
const std::string kNotice = LEGAL_NOTICE;
const std::string kUrl = WEBSITE_URL;
const std::string kBanner = "-=< Zelo Filter Property Page >=-\n\n" + kNotice;
const std::string kMessage = "Zelo Filter property page\n\n" + kNotice + "\n" + std::string(66, '-') +
                             "\n\nPlease contact us if you have any questions on this filter.\n" + kUrl;

// What the helper thread saw of the information box.
struct SeenBox {
    std::string text;
    bool infoIcon = false;
    std::vector<std::string> buttons;
    HWND owner = nullptr;
    bool ownerDisabled = false;
};

// Builds the callback that examines the box. It keeps only the pointer, so the SeenBox must
// outlive the closer, and its fields should be read only after Join.
std::function<void(HWND)> Inspect(SeenBox* pSeen) {
    return [pSeen](HWND hBox) {
        pSeen->owner = GetWindow(hBox, GW_OWNER);
        // This has to be sampled while the box is up, since a modal box enables its owner again
        // when it closes.
        pSeen->ownerDisabled = pSeen->owner != nullptr && !IsWindowEnabled(pSeen->owner);
        for (const ChildWindow& child : Children(hBox)) {
            if (!IsWindowVisible(child.hwnd)) continue;
            if (child.cls == "Button") pSeen->buttons.push_back(child.text);
            if (child.cls != "Static") continue;
            // Icon and message are both Static controls. The type bits form a number, not separate
            // flags, so they are masked and compared as a whole.
            if ((child.style & SS_TYPEMASK) == SS_ICON) {
                const auto hIcon = reinterpret_cast<HICON>(SendMessageA(child.hwnd, STM_GETICON, 0, 0));
                // LoadIconA returns a shared handle for a system icon, so equal handles mean the
                // same icon.
                pSeen->infoIcon = hIcon != nullptr && hIcon == LoadIconA(nullptr, IDI_INFORMATION);
            } else if (!child.text.empty()) {
                pSeen->text = child.text;
            }
        }
    };
}

// Points the handler of the web address's scheme at the recorder for the
// life of the object and puts the prefix's own handler back afterwards.
class UrlHandlerOverride {
public:
    UrlHandlerOverride(const std::string& scheme, const std::string& command)
        : m_Key(scheme + "\\shell\\open\\command") {
        HKEY hKey;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, m_Key.c_str(), 0, KEY_READ, &hKey) == ERROR_SUCCESS) {
            char value[1024] = {};
            // One byte is held back from the zeroed buffer, so the value stays terminated even if
            // it was stored without a terminator.
            DWORD cb = sizeof(value) - 1;
            if (RegQueryValueExA(hKey, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &cb) ==
                ERROR_SUCCESS) {
                m_bHadValue = true;
                m_Previous = value;
            }
            RegCloseKey(hKey);
        } else {
            // Without a command key, it still matters whether the scheme itself exists: that
            // decides how much the destructor may delete. The handle is open, and has to be
            // closed, only if the scheme was found.
            m_bCreatedScheme = RegOpenKeyExA(HKEY_CLASSES_ROOT, scheme.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS;
            if (!m_bCreatedScheme) RegCloseKey(hKey);
            m_Scheme = scheme;
        }
        // RegSetValueA writes the default value of the named subkey and creates the missing keys
        // on the way.
        m_bSet = RegSetValueA(HKEY_CLASSES_ROOT, m_Key.c_str(), REG_SZ, command.c_str(),
                              static_cast<DWORD>(command.size())) == ERROR_SUCCESS;
    }
    ~UrlHandlerOverride() {
        // A previous command is written back. A scheme that did not exist before is removed as a
        // whole, with the shell and open levels beneath it; under an existing scheme only the
        // command key is deleted.
        if (m_bHadValue)
            RegSetValueA(HKEY_CLASSES_ROOT, m_Key.c_str(), REG_SZ, m_Previous.c_str(),
                         static_cast<DWORD>(m_Previous.size()));
        else if (m_bCreatedScheme)
            RegDeleteTreeA(HKEY_CLASSES_ROOT, m_Scheme.c_str());
        else
            RegDeleteTreeA(HKEY_CLASSES_ROOT, m_Key.c_str());
    }
    // Tells whether the recorder was installed; the test must check it before opening the address,
    // or another handler could run.
    bool Set() const { return m_bSet; }

private:
    std::string m_Key;
    std::string m_Scheme;
    std::string m_Previous;
    bool m_bHadValue = false;
    bool m_bCreatedScheme = false;
    bool m_bSet = false;
};

std::string ProgramDirectory() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path);
    // The result has no trailing backslash: "C:\t\a.exe" gives "C:\t", and callers add their own
    // separator.
    return dir.substr(0, dir.find_last_of('\\'));
}

// The lines the recorder wrote, waiting for it to start and finish.
std::vector<std::string> WaitForRecord(const std::string& file) {
    // A steady clock keeps the 20 second limit unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(file);
        if (in) {
            std::vector<std::string> lines;
            for (std::string line; std::getline(in, line);) lines.push_back(line);
            return lines;
        }
        Sleep(50);
    }
    // A timeout gives an empty list, which the caller's check for two lines reports.
    return {};
}

// An About page created through its class-table function, with a site,
// connected to an object and active in a hidden frame window.
class AboutPageTest : public FramedPageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        CreatePage(CFilterAboutPage::CreateInstance);
    }
    void TearDown() override {
        FramedPageTest::TearDown();
        // Checked after the base teardown, so references given up there no longer count.
        EXPECT_EQ(1, m_Object.m_cRef) << "the page took no reference on its object";
    }
    void OpenPage() {
        // Connecting comes before activating because a connect clears the activation, and commands
        // would then no longer mark the page dirty.
        ASSERT_EQ(S_OK, Connect(&m_Object));
        ASSERT_EQ(S_OK, ActivatePage());
        ASSERT_NE(nullptr, Dlg());
    }
    INT_PTR Command(WPARAM wParam, LPARAM lParam = 0) {
        // Calls the handler directly instead of sending a window message, so the test sees the
        // handler's own return value.
        return AsBase(m_pPage)->OnReceiveMessage(Dlg(), WM_COMMAND, wParam, lParam);
    }
    // Runs a command that shows the information box and closes the box.
    INT_PTR CommandWithBox(WPARAM wParam, LPARAM lParam, SeenBox* pSeen, bool* pFound) {
        // The closer must be watching before the command starts: the command does not return until
        // the modal box has been closed.
        DialogCloser closer("Zelo Filters", Inspect(pSeen));
        const INT_PTR result = Command(wParam, lParam);
        *pFound = closer.Join();
        return result;
    }

    FakeRenderConfig m_Object;
};

TEST_F(AboutPageTest, CreateInstanceLeavesTheResultAlone) {
    // S_FALSE is neither the usual success code nor an error, so any write to hr by CreateInstance
    // would show.
    HRESULT hr = S_FALSE;
    CUnknown* pUnk = CFilterAboutPage::CreateInstance(nullptr, &hr);
    ASSERT_NE(nullptr, pUnk);
    EXPECT_EQ(S_FALSE, hr);
    // A CUnknown starts with a count of zero; the pair takes it to one and back, and the release
    // destroys the object.
    pUnk->NonDelegatingAddRef();
    pUnk->NonDelegatingRelease();
}

TEST_F(AboutPageTest, PageInfoHasTheFilterTitle) {
    PROPPAGEINFO info = {};
    ASSERT_EQ(S_OK, m_pPage->GetPageInfo(&info));
    EXPECT_STREQ(L"Zelo Filter page", info.pszTitle);
    // GetPageInfo allocates the title with the COM allocator and leaves it to the caller to free.
    CoTaskMemFree(info.pszTitle);
}

TEST_F(AboutPageTest, ConnectNeitherQueriesNorHoldsTheObject) {
    EXPECT_EQ(E_POINTER, AsBase(m_pPage)->OnConnect(nullptr));
    EXPECT_EQ(S_OK, Connect(&m_Object));
    EXPECT_EQ(1, m_Object.m_cRef);
    EXPECT_TRUE(m_Object.m_Calls.empty());
    // Zero objects disconnects the page, which must also succeed.
    EXPECT_EQ(S_OK, m_pPage->SetObjects(0, nullptr));
}

TEST_F(AboutPageTest, BannerReplacesTheTemplateText) {
    OpenPage();
    EXPECT_EQ(kBanner, ControlText(Dlg(), IDC_ABOUT_TEXT));
    EXPECT_EQ(static_cast<DWORD>(SS_CENTER),
              GetWindowLongA(GetDlgItem(Dlg(), IDC_ABOUT_TEXT), GWL_STYLE) & SS_TYPEMASK);
    EXPECT_EQ(S_FALSE, m_pPage->IsPageDirty()) << "activation alone changes nothing";
    // A new activation sets the banner on the new dialog.
    ASSERT_EQ(S_OK, m_pPage->Deactivate());
    ASSERT_EQ(S_OK, ActivatePage());
    EXPECT_EQ(kBanner, ControlText(Dlg(), IDC_ABOUT_TEXT));
}

TEST_F(AboutPageTest, AboutShowsTheInformationBoxThenMarksDirty) {
    OpenPage();
    SeenBox seen;
    bool found = false;
    // Whatever the notification code and lParam.
    EXPECT_EQ(1, CommandWithBox(MAKEWPARAM(IDC_ABOUT, 0x1234), 0x5678, &seen, &found));
    ASSERT_TRUE(found) << "no box captioned \"Zelo Filters\"";
    EXPECT_EQ(kMessage, seen.text);
    EXPECT_TRUE(seen.infoIcon);
    EXPECT_EQ(std::vector<std::string>{"OK"}, seen.buttons);
    EXPECT_EQ(GetAncestor(Dlg(), GA_ROOT), seen.owner) << "owned by the page dialog's frame";
    EXPECT_TRUE(seen.ownerDisabled) << "modal to its owner";
    EXPECT_EQ(S_OK, m_pPage->IsPageDirty());
    // A list of exactly one entry shows that the site was told once, not merely that it was told.
    EXPECT_EQ(std::vector<DWORD>{PROPPAGESTATUS_DIRTY}, m_Site.m_Status);
}

TEST_F(AboutPageTest, ClickOnTheAboutButton) {
    OpenPage();
    SeenBox seen;
    DialogCloser closer("Zelo Filters", Inspect(&seen));
    // Goes through the real button, so the path from the control's notification to the handler is
    // covered too, which Command skips.
    ClickButton(Dlg(), IDC_ABOUT);
    ASSERT_TRUE(closer.Join());
    EXPECT_EQ(kMessage, seen.text);
    EXPECT_EQ(S_OK, m_pPage->IsPageDirty());
}

TEST_F(AboutPageTest, WebsiteOpensTheAddressWithTheShell) {
    const std::string scheme = kUrl.substr(0, kUrl.find(':'));
    ASSERT_FALSE(scheme.empty());
    const std::string record = ProgramDirectory() + "\\url_record.txt";
    DeleteFileA(record.c_str());
    UrlHandlerOverride handler(scheme,
                               "\"" + ProgramDirectory() + "\\zelo_url_recorder.exe\" \"" + record + "\" \"%1\"");
    ASSERT_TRUE(handler.Set());
    OpenPage();
    EXPECT_EQ(1, Command(MAKEWPARAM(IDC_WEBSITE, BN_CLICKED)));
    const std::vector<std::string> lines = WaitForRecord(record);
    ASSERT_EQ(2u, lines.size()) << "the URL handler did not run";
    EXPECT_EQ(std::to_string(SW_SHOW), lines[0]);
    EXPECT_EQ(kUrl, lines[1]);
    EXPECT_EQ(S_OK, m_pPage->IsPageDirty());
    DeleteFileA(record.c_str());
}

TEST_F(AboutPageTest, OtherCommandsOnlyMark) {
    OpenPage();
    // The low word is the control id and the high word the notification code; none of these ids
    // belongs to a button with an action of its own.
    const WPARAM commands[] = {MAKEWPARAM(IDC_ABOUT_TEXT, 0), MAKEWPARAM(0, 0), MAKEWPARAM(4242, 1)};
    for (WPARAM wParam : commands) EXPECT_EQ(1, Command(wParam)) << wParam;
    EXPECT_EQ(S_OK, m_pPage->IsPageDirty());
    // Three commands give three notices: a page that is already dirty still tells its site.
    EXPECT_EQ(std::vector<DWORD>(3, PROPPAGESTATUS_DIRTY), m_Site.m_Status) << "told again on every command";
}

TEST_F(AboutPageTest, InactiveCommandsRunTheirActionButMarkNothing) {
    OpenPage();
    // The dialog from OpenPage still exists, so commands can be sent to it although the page
    // counts as inactive.
    ASSERT_EQ(S_OK, Connect(&m_Object)) << "connecting clears the activation";
    SeenBox seen;
    bool found = false;
    EXPECT_EQ(1, CommandWithBox(MAKEWPARAM(IDC_ABOUT, BN_CLICKED), 0, &seen, &found));
    EXPECT_TRUE(found);
    EXPECT_EQ(1, Command(MAKEWPARAM(4242, 0)));
    EXPECT_EQ(S_FALSE, m_pPage->IsPageDirty());
    EXPECT_TRUE(m_Site.m_Status.empty());
    // After OnDeactivate too.
    ASSERT_EQ(S_OK, m_pPage->Deactivate());
    // Deactivating destroys the dialog, so the message goes in without a window.
    EXPECT_EQ(1, AsBase(m_pPage)->OnReceiveMessage(nullptr, WM_COMMAND, MAKEWPARAM(4242, 0), 0));
    EXPECT_EQ(S_FALSE, m_pPage->IsPageDirty());
}

TEST_F(AboutPageTest, WithoutASiteCommandsMarkButTellNobody) {
    ASSERT_EQ(S_OK, m_pPage->SetPageSite(nullptr));
    OpenPage();
    EXPECT_EQ(1, Command(MAKEWPARAM(4242, 0)));
    EXPECT_EQ(S_OK, m_pPage->IsPageDirty());
    EXPECT_TRUE(m_Site.m_Status.empty());
    // Puts the site back so that teardown finds the fixture as setup left it.
    ASSERT_EQ(S_OK, m_pPage->SetPageSite(&m_Site));
}

TEST_F(AboutPageTest, OtherMessagesGetTheBaseAnswer) {
    OpenPage();
    CBasePropertyPage* pBase = AsBase(m_pPage);
    const UINT messages[] = {WM_INITDIALOG, WM_QUERYOPEN, WM_USER + 1, WM_GETDLGCODE};
    for (UINT msg : messages)
        EXPECT_EQ(pBase->CBasePropertyPage::OnReceiveMessage(Dlg(), msg, 0, 0),
                  pBase->OnReceiveMessage(Dlg(), msg, 0, 0))
            << msg;
    EXPECT_EQ(TRUE, pBase->OnReceiveMessage(Dlg(), WM_QUERYOPEN, 0, 0));
}

TEST_F(AboutPageTest, ApplyOnlyClearsTheFlag) {
    OpenPage();
    // Applying a page with no changes succeeds as well.
    EXPECT_EQ(S_OK, m_pPage->Apply());
    EXPECT_EQ(1, Command(MAKEWPARAM(4242, 0)));
    ASSERT_EQ(S_OK, m_pPage->IsPageDirty());
    ASSERT_EQ(S_OK, m_pPage->Deactivate());
    EXPECT_EQ(S_OK, m_pPage->IsPageDirty()) << "leaving keeps the flag";
    // Apply works without a dialog too, and it is what clears the flag that deactivation kept.
    EXPECT_EQ(S_OK, m_pPage->Apply());
    EXPECT_EQ(S_FALSE, m_pPage->IsPageDirty());
}

} // namespace
