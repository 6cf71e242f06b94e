// The property-page base driven as a frame drives it, through a small page
// that records its hooks, on dialogs and titles of its own (base_page.rc).
#include "page_harness.h"
#include "base_page_resource.h"
#include "dialog_template.h"
#include "counted_object.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Not among the identifiers in base_page_resource.h, which are 3001 and 3002, so loading either a
// template or a string by this number fails.
const int kMissingId = 9999;

// The object a frame hands the page: nothing the base asks of it but IUnknown.
class PlainObject : public com_test::CountedObject<IUnknown> {};

// Each hook appends a line to a log and returns a result the test chose. The log belongs to the
// test and not to the page, because the last line, "destroyed", is written while the page deletes
// itself and has to be read afterwards.
class RecordingPage : public CBasePropertyPage {
public:
    // pLog is kept as a plain pointer and must outlive the page, since the destructor still writes
    // through it.
    RecordingPage(LPUNKNOWN pUnk, int dialogId, int titleId, std::vector<std::string>* pLog)
        : CBasePropertyPage(TEXT("recording page"), pUnk, dialogId, titleId), m_pLog(pLog) {}
    ~RecordingPage() override { m_pLog->push_back("destroyed"); }

    // SetObjects passes this result on to its caller, so m_ConnectResult lets a test play a page
    // that refuses the object.
    HRESULT OnConnect(IUnknown* pUnknown) override {
        m_pLog->push_back(pUnknown != nullptr ? "OnConnect" : "OnConnect(null)");
        return m_ConnectResult;
    }
    HRESULT OnDisconnect() override {
        m_pLog->push_back("OnDisconnect");
        return m_DisconnectResult;
    }
    // The line written tells the state of the window at the time of the call. A bare "OnActivate"
    // means that the dialog exists and its WS_VISIBLE bit is still clear; anything else adds a
    // suffix, so comparing the log with the bare name checks the order as well.
    HRESULT OnActivate() override {
        // Shown only after the hook: what it sets up is never seen half done.
        m_pLog->push_back(std::string("OnActivate") + (IsWindow(m_Dlg) ? "" : " without dialog") +
                          (GetWindowLongA(m_Dlg, GWL_STYLE) & WS_VISIBLE ? " while visible" : ""));
        return E_FAIL; // ignored by Activate
    }
    // A bare "OnDeactivate" proves that the dialog was still a window during the hook, so a page
    // may read its controls here.
    HRESULT OnDeactivate() override {
        m_pLog->push_back(std::string("OnDeactivate") + (IsWindow(m_Dlg) ? "" : " without dialog"));
        return E_FAIL; // ignored by Deactivate
    }
    HRESULT OnApplyChanges() override {
        m_pLog->push_back("OnApplyChanges");
        return m_ApplyResult;
    }
    // Messages are counted before any of them is handled, so a count of zero means that no dialog
    // ever reached this page. WM_INITDIALOG ends here and never goes to the base handler; the
    // other messages do.
    INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        ++m_nMessages;
        if (uMsg == WM_INITDIALOG) {
            m_pLog->push_back("WM_INITDIALOG");
            // Both handles are kept, the member and the argument, so that a test can show that
            // m_Dlg is already set when the first hook message arrives.
            m_DlgAtInit = m_Dlg;
            m_HwndAtInit = hwnd;
            // The base has not recorded the page window yet.
            m_BaseAnswerDuringInit = CBasePropertyPage::OnReceiveMessage(hwnd, WM_QUERYOPEN, 0, 0);
            // TRUE lets the dialog manager give the keyboard focus to the first control.
            return TRUE;
        }
        return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
    }

    // Makes the page dirty directly, without a control or a message.
    void MarkDirtyNow() { MarkDirty(); }
    HWND Dlg() const { return m_Dlg; }
    BOOL Dirty() const { return m_bDirty; }

    std::vector<std::string>* m_pLog;
    // The three results are read anew at each hook call, so a test can change them between two
    // calls on the same page.
    HRESULT m_ConnectResult = S_OK;
    HRESULT m_DisconnectResult = S_OK;
    HRESULT m_ApplyResult = S_OK;
    int m_nMessages = 0;
    HWND m_DlgAtInit = nullptr;
    HWND m_HwndAtInit = nullptr;
    // Starts at a value that is neither 0 nor TRUE, so an expectation of 0 also fails when
    // WM_INITDIALOG never came.
    INT_PTR m_BaseAnswerDuringInit = -1;
};

// A recording page held by one reference, as a frame holds it.
class BasePageTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        m_pPage = MakePage(IDD_BASE_TEST_PAGE, IDS_BASE_TEST_PAGE_TITLE);
    }
    // The page goes first because it may still hold the site or the object. The counts of both
    // must then be back at 1, the fixture's own reference; a higher count means that the page
    // leaked one. This runs after every test of the fixture, so each of them checks for leaks.
    void TearDown() override {
        if (m_pPage != nullptr) Release();
        EXPECT_EQ(1, m_Site.m_cRef);
        EXPECT_EQ(1, m_Object.m_cRef);
        PageTest::TearDown();
    }

    // The page is created with no reference counted, and the explicit call adds the one that the
    // caller owns. Releasing that one destroys the page, so the caller must not delete it.
    RecordingPage* MakePage(int dialogId, int titleId) {
        auto* pPage = new RecordingPage(nullptr, dialogId, titleId, &m_Log);
        pPage->NonDelegatingAddRef();
        return pPage;
    }
    // Clearing the pointer keeps TearDown from releasing the same reference twice when a test has
    // already ended the page.
    void Release() {
        static_cast<IPropertyPage*>(m_pPage)->Release();
        m_pPage = nullptr;
    }
    IPropertyPage* Page() { return m_pPage; }
    // Returns what the OnConnect hook answered. The array lives only for the length of the call,
    // so the page has to keep the object itself and not the array.
    HRESULT Connect() {
        IUnknown* objects[] = {&m_Object};
        return Page()->SetObjects(1, objects);
    }
    HRESULT ActivatePage() {
        const RECT rc = PageRect();
        return Page()->Activate(m_Parent.hwnd(), &rc, FALSE);
    }

    std::vector<std::string> m_Log;
    RecordingPage* m_pPage = nullptr;
    TestPageSite m_Site;
    PlainObject m_Object;
    HiddenParent m_Parent;
};

TEST_F(BasePageTest, AnswersPropertyPageAndUnknownOnly) {
    IPropertyPage* pPage = nullptr;
    ASSERT_EQ(S_OK, m_pPage->NonDelegatingQueryInterface(IID_IPropertyPage, reinterpret_cast<void**>(&pPage)));
    EXPECT_EQ(static_cast<IPropertyPage*>(m_pPage), pPage);
    pPage->Release();
    IUnknown* pUnk = nullptr;
    ASSERT_EQ(S_OK, Page()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pUnk)));
    pUnk->Release();
    // Preset to a non-null value, so that the null expected below must have been written by the
    // failing query.
    void* pOther = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, Page()->QueryInterface(IID_IPropertyPage2, &pOther));
    EXPECT_EQ(nullptr, pOther);
    EXPECT_EQ(E_NOTIMPL, Page()->Help(L"dir"));
    MSG msg = {};
    EXPECT_EQ(E_NOTIMPL, Page()->TranslateAccelerator(&msg));
}

TEST_F(BasePageTest, SetObjectsByCount) {
    // Both entries are the same valid object, so the case with two of them can fail only because
    // of the count.
    IUnknown* objects[] = {&m_Object, &m_Object};
    struct Case {
        ULONG count;
        IUnknown** array;
        HRESULT connectResult;
        HRESULT expected;
        const char* hook;
    } cases[] = {
        {1, objects, S_OK, S_OK, "OnConnect"},
        {1, objects, E_NOINTERFACE, E_NOINTERFACE, "OnConnect"},
        {0, nullptr, S_OK, S_OK, "OnDisconnect"},
        {2, objects, S_OK, E_UNEXPECTED, nullptr},
        {1, nullptr, S_OK, E_POINTER, nullptr},
        // Too many objects is the answer whether or not the array is there.
        {2, nullptr, S_OK, E_UNEXPECTED, nullptr},
        {3, nullptr, S_OK, E_UNEXPECTED, nullptr},
        {0x80000000u, nullptr, S_OK, E_UNEXPECTED, nullptr},
    };
    // Log and scripted result are renewed for each row, so no row sees the calls of the one
    // before. A row without a hook expects an empty log: a refused call must not reach the page's
    // code. The last row's count would be negative as a signed number, -2147483648, and would slip
    // past a signed "more than one" check.
    for (const Case& c : cases) {
        m_Log.clear();
        m_pPage->m_ConnectResult = c.connectResult;
        EXPECT_EQ(c.expected, Page()->SetObjects(c.count, c.array)) << c.count;
        EXPECT_EQ(c.hook ? std::vector<std::string>{c.hook} : std::vector<std::string>{}, m_Log) << c.count;
    }
    // Here the array is present but its only entry is null, which is answered like a missing
    // array.
    IUnknown* missing[] = {nullptr};
    EXPECT_EQ(E_POINTER, Page()->SetObjects(1, missing));
    // A failure of the disconnect hook reaches the caller too.
    m_pPage->m_DisconnectResult = E_FAIL;
    EXPECT_EQ(E_FAIL, Page()->SetObjects(0, nullptr));
    m_pPage->m_DisconnectResult = S_OK;
}

TEST_F(BasePageTest, ActivateNeedsAnObjectEvenARefusedOne) {
    EXPECT_EQ(E_UNEXPECTED, ActivatePage());
    EXPECT_EQ(nullptr, PageWindow(m_Parent));
    // The page keeps an object that its hook refused: SetObjects reports the failure, yet
    // activation works afterwards. Only SetObjects with a count of zero takes the right to
    // activate away again.
    m_pPage->m_ConnectResult = E_NOINTERFACE;
    EXPECT_EQ(E_NOINTERFACE, Connect());
    EXPECT_EQ(S_OK, ActivatePage());
    EXPECT_NE(nullptr, PageWindow(m_Parent));
    EXPECT_EQ(S_OK, Page()->Deactivate());
    ASSERT_EQ(S_OK, Page()->SetObjects(0, nullptr));
    EXPECT_EQ(E_UNEXPECTED, ActivatePage());
    // The object is gone at this point, so two errors apply at once, and the null rectangle is the
    // one reported.
    EXPECT_EQ(E_POINTER, Page()->Activate(m_Parent.hwnd(), nullptr, FALSE));
}

TEST_F(BasePageTest, ActivateCreatesInitialisesThenActivatesMovesAndShows) {
    ASSERT_EQ(S_OK, Connect());
    m_Log.clear();
    ASSERT_EQ(S_OK, ActivatePage());
    const HWND hPage = PageWindow(m_Parent);
    ASSERT_NE(nullptr, hPage);
    EXPECT_EQ((std::vector<std::string>{"WM_INITDIALOG", "OnActivate"}), m_Log);
    // The hook's argument, m_Dlg during WM_INITDIALOG and m_Dlg after activation must all name the
    // same window.
    EXPECT_EQ(hPage, m_pPage->m_HwndAtInit);
    EXPECT_EQ(hPage, m_pPage->m_DlgAtInit);
    EXPECT_EQ(hPage, m_pPage->Dlg());
    // The default procedure would answer TRUE to the WM_QUERYOPEN sent from inside WM_INITDIALOG,
    // so 0 shows that the base did not forward it that early.
    EXPECT_EQ(0, m_pPage->m_BaseAnswerDuringInit);
    // IsWindowVisible is false as long as a parent is hidden, so the page's own style bit has to
    // count as well.
    EXPECT_TRUE(IsWindowVisible(hPage) || (GetWindowLongA(hPage, GWL_STYLE) & WS_VISIBLE));
    RECT rc;
    GetWindowRect(hPage, &rc);
    // GetWindowRect gives screen coordinates while Activate took them relative to the parent.
    // Converting the two corner points makes them comparable.
    MapWindowPoints(nullptr, m_Parent.hwnd(), reinterpret_cast<POINT*>(&rc), 2);
    const RECT expected = PageRect();
    EXPECT_EQ(expected.left, rc.left);
    EXPECT_EQ(expected.top, rc.top);
    EXPECT_EQ(expected.right, rc.right);
    EXPECT_EQ(expected.bottom, rc.bottom);
    // A second activation while the page window exists is refused.
    EXPECT_EQ(E_UNEXPECTED, ActivatePage());
    EXPECT_EQ(S_OK, Page()->Deactivate());
}

TEST_F(BasePageTest, DeactivateRunsTheHookWhileTheDialogExistsThenDestroysIt) {
    // No activation has happened yet, so there is nothing to take down.
    EXPECT_EQ(E_UNEXPECTED, Page()->Deactivate());
    ASSERT_EQ(S_OK, Connect());
    ASSERT_EQ(S_OK, ActivatePage());
    const HWND hPage = PageWindow(m_Parent);
    m_Log.clear();
    EXPECT_EQ(S_OK, Page()->Deactivate());
    EXPECT_EQ((std::vector<std::string>{"OnDeactivate"}), m_Log);
    EXPECT_FALSE(IsWindow(hPage));
    EXPECT_EQ(hPage, m_pPage->Dlg()) << "m_Dlg keeps naming the destroyed dialog";
    EXPECT_EQ(E_UNEXPECTED, Page()->Deactivate());
    // Because m_Dlg still holds the old handle, a non-null m_Dlg does not mean that the page is
    // active; Show and Move must refuse all the same.
    EXPECT_EQ(E_UNEXPECTED, Page()->Show(SW_SHOW));
    const RECT rc = PageRect();
    EXPECT_EQ(E_UNEXPECTED, Page()->Move(&rc));
    // A new activation builds a new dialog.
    m_Log.clear();
    ASSERT_EQ(S_OK, ActivatePage());
    EXPECT_EQ((std::vector<std::string>{"WM_INITDIALOG", "OnActivate"}), m_Log);
    EXPECT_TRUE(IsWindow(PageWindow(m_Parent)));
    EXPECT_EQ(S_OK, Page()->Deactivate());
}

TEST_F(BasePageTest, ShowAndMoveTheActivePage) {
    ASSERT_EQ(S_OK, Connect());
    ASSERT_EQ(S_OK, ActivatePage());
    const HWND hPage = PageWindow(m_Parent);
    EXPECT_EQ(S_OK, Page()->Show(SW_HIDE));
    EXPECT_FALSE(GetWindowLongA(hPage, GWL_STYLE) & WS_VISIBLE);
    EXPECT_EQ(S_OK, Page()->Show(SW_SHOW));
    EXPECT_TRUE(GetWindowLongA(hPage, GWL_STYLE) & WS_VISIBLE);
    // Refused even though the page is active: the command is wrong here, not the state.
    EXPECT_EQ(E_INVALIDARG, Page()->Show(SW_MAXIMIZE));
    // The width is 105 - 5 = 100 and the height 56 - 6 = 50, the sizes expected below.
    const RECT moved = {5, 6, 105, 56};
    EXPECT_EQ(S_OK, Page()->Move(&moved));
    RECT rc;
    GetWindowRect(hPage, &rc);
    EXPECT_EQ(100, rc.right - rc.left);
    EXPECT_EQ(50, rc.bottom - rc.top);
    EXPECT_EQ(E_POINTER, Page()->Move(nullptr));
    EXPECT_EQ(S_OK, Page()->Deactivate());
}

TEST_F(BasePageTest, BaseHandlerKeepsControlParentAndDefaultsTheRest) {
    ASSERT_EQ(S_OK, Connect());
    ASSERT_EQ(S_OK, ActivatePage());
    const HWND hPage = PageWindow(m_Parent);
    // Changing the style sends WM_STYLECHANGING to the dialog, and the handler puts
    // WS_EX_CONTROLPARENT back before the new value is stored. Without that bit, keyboard
    // navigation would not go into the page's controls.
    SetWindowLongA(hPage, GWL_EXSTYLE, 0);
    EXPECT_TRUE(GetWindowLongA(hPage, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
    // The default window procedure answers TRUE to WM_QUERYOPEN.
    EXPECT_EQ(TRUE, AsBase(Page())->CBasePropertyPage::OnReceiveMessage(hPage, WM_QUERYOPEN, 0, 0));
    // The same rule without a real style change: the old style is 0, the new one lacks the bit,
    // and the handler must add it in place while keeping WS_EX_TOOLWINDOW. The qualified call goes
    // past the override in RecordingPage straight to the base.
    STYLESTRUCT style = {0, WS_EX_TOOLWINDOW};
    EXPECT_EQ(0, AsBase(Page())->CBasePropertyPage::OnReceiveMessage(hPage, WM_STYLECHANGING, GWL_EXSTYLE,
                                                                     reinterpret_cast<LPARAM>(&style)));
    EXPECT_EQ(static_cast<DWORD>(WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT), style.styleNew);
    EXPECT_EQ(S_OK, Page()->Deactivate());
}

TEST_F(BasePageTest, ApplyNeedsObjectAndSiteAndRunsOnlyWhileDirty) {
    EXPECT_EQ(E_UNEXPECTED, Page()->Apply());
    ASSERT_EQ(S_OK, Connect());
    EXPECT_EQ(E_UNEXPECTED, Page()->Apply()) << "no site";
    ASSERT_EQ(S_OK, Page()->SetPageSite(&m_Site));
    m_Log.clear();
    // S_FALSE means clean. Applying a clean page succeeds without calling the hook.
    EXPECT_EQ(S_FALSE, Page()->IsPageDirty());
    EXPECT_EQ(S_OK, Page()->Apply());
    EXPECT_TRUE(m_Log.empty());

    m_pPage->MarkDirtyNow();
    EXPECT_EQ(S_OK, Page()->IsPageDirty());
    m_pPage->m_ApplyResult = E_FAIL;
    EXPECT_EQ(E_FAIL, Page()->Apply());
    EXPECT_EQ(S_OK, Page()->IsPageDirty()) << "a failed apply keeps the changes";
    // S_FALSE is a success code, so it clears the dirty state, unlike E_FAIL above, and is still
    // handed to the caller.
    m_pPage->m_ApplyResult = S_FALSE;
    EXPECT_EQ(S_FALSE, Page()->Apply());
    EXPECT_EQ(S_FALSE, Page()->IsPageDirty());
    // Three calls of Apply since the log was cleared, but only the two on a dirty page reached the
    // hook.
    EXPECT_EQ((std::vector<std::string>{"OnApplyChanges", "OnApplyChanges"}), m_Log);
    ASSERT_EQ(S_OK, Page()->SetPageSite(nullptr));
}

TEST_F(BasePageTest, MarkDirtyTellsTheSiteEveryTime) {
    // Without a site there is nobody to tell, yet the flag must be set. The two later calls each
    // notify the site, although the page is dirty already.
    m_pPage->MarkDirtyNow();
    EXPECT_TRUE(m_pPage->Dirty());
    ASSERT_EQ(S_OK, Page()->SetPageSite(&m_Site));
    m_pPage->MarkDirtyNow();
    m_pPage->MarkDirtyNow();
    EXPECT_EQ((std::vector<DWORD>{PROPPAGESTATUS_DIRTY, PROPPAGESTATUS_DIRTY}), m_Site.m_Status);
    ASSERT_EQ(S_OK, Page()->SetPageSite(nullptr));
}

TEST_F(BasePageTest, SetPageSiteHoldsOneReference) {
    // Taking away a site that was never set is an error, not a harmless repeat.
    EXPECT_EQ(E_UNEXPECTED, Page()->SetPageSite(nullptr));
    ASSERT_EQ(S_OK, Page()->SetPageSite(&m_Site));
    EXPECT_EQ(2, m_Site.m_cRef);
    // A second site is refused while the first is held, and its count stays at 1, so the page took
    // no reference to it.
    TestPageSite other;
    EXPECT_EQ(E_UNEXPECTED, Page()->SetPageSite(&other));
    EXPECT_EQ(1, other.m_cRef);
    ASSERT_EQ(S_OK, Page()->SetPageSite(nullptr));
    EXPECT_EQ(1, m_Site.m_cRef);
}

TEST_F(BasePageTest, LastReleaseLeavesSiteAndObjectsThenDestroys) {
    ASSERT_EQ(S_OK, Page()->SetPageSite(&m_Site));
    ASSERT_EQ(S_OK, Connect());
    // An extra pair of calls must not trigger the clean-up: the count goes from 1 to 2 and back,
    // and the site is still held. Only the release that brings it to zero lets go of site and
    // objects.
    Page()->AddRef();
    Page()->Release();
    EXPECT_EQ(2, m_Site.m_cRef);
    m_Log.clear();
    Release();
    EXPECT_EQ((std::vector<std::string>{"OnDisconnect", "destroyed"}), m_Log);
    EXPECT_EQ(1, m_Site.m_cRef);
}

// A derived page must therefore cope with OnDisconnect without an earlier OnConnect.
TEST_F(BasePageTest, LastReleaseOfAnUnconnectedPageStillDisconnects) {
    m_Log.clear();
    Release();
    EXPECT_EQ((std::vector<std::string>{"OnDisconnect", "destroyed"}), m_Log);
}

TEST_F(BasePageTest, ReleasingAnActivePageTakesItsWindowAlong) {
    ASSERT_EQ(S_OK, Connect());
    ASSERT_EQ(S_OK, ActivatePage());
    const HWND hPage = PageWindow(m_Parent);
    // Deactivate is left out on purpose; the final release has to destroy the dialog by itself.
    Release();
    EXPECT_FALSE(IsWindow(hPage));
}

TEST_F(BasePageTest, AggregatedPageDelegatesToItsOwner) {
    PlainObject outer;
    auto* pInner = new RecordingPage(&outer, IDD_BASE_TEST_PAGE, IDS_BASE_TEST_PAGE_TITLE, &m_Log);
    // This reference is the inner page's own. The interface queried below counts on the outer
    // object instead, 1 to 2 and back, so the page survives pPage->Release() and ends only with
    // NonDelegatingRelease.
    pInner->NonDelegatingAddRef();
    IPropertyPage* pPage = nullptr;
    ASSERT_EQ(S_OK, pInner->NonDelegatingQueryInterface(IID_IPropertyPage, reinterpret_cast<void**>(&pPage)));
    EXPECT_EQ(2, outer.m_cRef) << "the interface counts on the owner";
    pPage->Release();
    EXPECT_EQ(1, outer.m_cRef);
    pInner->NonDelegatingRelease();
}

// The slot of a virtual member function in the primary table. With the
// Itanium C++ ABI of g++, a pointer to a virtual member holds 1 plus the
// slot's byte offset, followed by the this-adjustment.
template <class F>
ptrdiff_t SlotOf(F f) {
    struct {
        uintptr_t ptr;
        ptrdiff_t adj;
    } rep;
    static_assert(sizeof(f) == sizeof(rep), "pointer to member function of the Itanium ABI");
    // Copying the bytes reads the representation without a cast that the language forbids.
    std::memcpy(&rep, &f, sizeof(rep));
    // With 8-byte pointers, slot 3 is stored as 3 * 8 + 1 = 25, and (25 - 1) / 8 gives 3 again.
    return static_cast<ptrdiff_t>((rep.ptr - 1) / sizeof(void*));
}

// IUnknown fills slots 0 to 2 and the eleven methods of IPropertyPage slots 3 to 13, so the six
// hooks must take 14 to 19. Reordering them, or declaring another virtual function among them,
// breaks this layout.
TEST(BasePageLayout, HooksContinueThePropertyPageTable) {
    EXPECT_EQ(3, SlotOf(&CBasePropertyPage::SetPageSite));
    EXPECT_EQ(13, SlotOf(&CBasePropertyPage::TranslateAccelerator));
    const ptrdiff_t hooks[] = {
        SlotOf(&CBasePropertyPage::OnConnect),      SlotOf(&CBasePropertyPage::OnDisconnect),
        SlotOf(&CBasePropertyPage::OnActivate),     SlotOf(&CBasePropertyPage::OnDeactivate),
        SlotOf(&CBasePropertyPage::OnApplyChanges), SlotOf(&CBasePropertyPage::OnReceiveMessage)};
    for (ptrdiff_t i = 0; i < 6; ++i) EXPECT_EQ(14 + i, hooks[i]) << "hook " << i;
}

// GetPageInfo: the title from the string table, the size from the template.
class PageInfoTest : public BasePageTest {};

// Takes over the title that GetPageInfo allocated, copies it and frees it. A null title comes back
// as "(none)", which keeps it apart from an empty one.
std::wstring TitleOf(IPropertyPage* pPage, SIZE* pSize) {
    PROPPAGEINFO info = {};
    EXPECT_EQ(S_OK, pPage->GetPageInfo(&info));
    EXPECT_EQ(sizeof(PROPPAGEINFO), info.cb);
    EXPECT_EQ(nullptr, info.pszDocString);
    EXPECT_EQ(nullptr, info.pszHelpFile);
    EXPECT_EQ(0u, info.dwHelpContext);
    if (pSize != nullptr) *pSize = info.size;
    if (info.pszTitle == nullptr) return L"(none)";
    IMalloc* pMalloc = nullptr;
    CoGetMalloc(1, &pMalloc);
    EXPECT_EQ(1, pMalloc->DidAlloc(info.pszTitle)) << "the title is in task memory";
    pMalloc->Release();
    std::wstring title(info.pszTitle);
    CoTaskMemFree(info.pszTitle);
    return title;
}

TEST_F(PageInfoTest, TitleFromTheStringTableOnEitherPlatform) {
    EXPECT_EQ(L"Base test page", TitleOf(Page(), nullptr));
    // The platform is a global that the title loading reads. It is set back below, and the check
    // in between does not end the test on failure, so later tests find the usual value.
    g_amPlatform = VER_PLATFORM_WIN32_WINDOWS;
    EXPECT_EQ(L"Base test page", TitleOf(Page(), nullptr)) << "loaded single-byte and converted";
    g_amPlatform = VER_PLATFORM_WIN32_NT;
    EXPECT_EQ(E_POINTER, Page()->GetPageInfo(nullptr));
}

TEST_F(PageInfoTest, SizeOfTheTemplateInPixels) {
    struct Case {
        int dialogId, titleId, cx, cy, points;
        const wchar_t* title;
    } cases[] = {
        {IDD_BASE_TEST_PAGE, IDS_BASE_TEST_PAGE_TITLE, 200, 120, 8, L"Base test page"},
        {IDD_BASE_TEST_PAGE_LARGE, IDS_BASE_TEST_PAGE_LARGE_TITLE, 260, 90, 10, L"Large base test page"},
    };
    for (const Case& c : cases) {
        // Each case needs a page of its own, as the identifiers are fixed at construction; it is
        // released at the end of the round.
        RecordingPage* pPage = MakePage(c.dialogId, c.titleId);
        SIZE size;
        EXPECT_EQ(c.title, TitleOf(pPage, &size));
        const SIZE expected = DialogUnitsToPixels(c.cx, c.cy, "Tahoma", c.points);
        EXPECT_EQ(expected.cx, size.cx) << c.dialogId;
        EXPECT_EQ(expected.cy, size.cy) << c.dialogId;
        EXPECT_EQ(0, pPage->m_nMessages) << "the measuring dialog never reaches the page";
        static_cast<IPropertyPage*>(pPage)->Release();
    }
}

TEST_F(PageInfoTest, MissingTemplateAndTitleFallBack) {
    RecordingPage* pPage = MakePage(kMissingId, kMissingId);
    SIZE size;
    // The title must be an allocated empty string, since a null one would read "(none)".
    EXPECT_EQ(L"", TitleOf(pPage, &size));
    EXPECT_EQ(340, size.cx);
    EXPECT_EQ(150, size.cy);
    static_cast<IPropertyPage*>(pPage)->Release();
}

} // namespace
