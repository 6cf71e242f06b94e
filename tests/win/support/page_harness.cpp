#include "page_harness.h"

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
    ASSERT_EQ(S_OK, pUnk->NonDelegatingQueryInterface(IID_IPropertyPage, reinterpret_cast<void**>(&m_pPage)));
    ASSERT_EQ(S_OK, m_pPage->SetPageSite(&m_Site));
}

void FramedPageTest::ReleasePage() {
    if (m_pPage == nullptr) return;
    if (Dlg() != nullptr) m_pPage->Deactivate();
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
