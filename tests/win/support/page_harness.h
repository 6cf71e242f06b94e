// A driver that walks a page of this program through the frame's protocol,
// over what page_frame.h gives a page.
#pragma once

#include "page_frame.h"

#include "cprop.h"
#include "dllentry.h"

#include <gtest/gtest.h>

// The test program is the module that carries its pages' resources; the
// layer's live-object count is compared before and after each test.
class PageTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    LONG m_ObjectsAtStart = 0;
};

// A page created through its class-table function, with a site and a hidden
// frame window; TearDown leaves the page as a frame does and releases it.
class FramedPageTest : public PageTest {
protected:
    void CreatePage(LPFNNewCOMObject create);
    // Deactivates (when active), leaves the site and drops the last reference.
    void ReleasePage();
    void TearDown() override;

    HRESULT Connect(IUnknown* pObject) { return m_pPage->SetObjects(1, &pObject); }
    HRESULT ActivatePage();
    HWND Dlg() const;

    IPropertyPage* m_pPage = nullptr;
    TestPageSite m_Site;
    HiddenParent m_Parent;
};

// The non-delegating side's pointer as the base, to call the page's hooks
// directly (their results are what the dialog procedure returns).
inline CBasePropertyPage* AsBase(IPropertyPage* pPage) { return static_cast<CBasePropertyPage*>(pPage); }
