// The pages' creation functions when memory for the page cannot be had: the
// non-throwing allocation that they use is replaced for this program and
// fails while a test asks it to.
#include "page_harness.h"
#include "filter_about_page.h"
#include "renderer_settings_page.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {
bool g_bFailAllocation = false;
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (g_bFailAllocation) return nullptr;
    return std::malloc(size != 0 ? size : 1);
}

namespace {

class FailedAllocationTest : public PageTest {
protected:
    void TearDown() override {
        g_bFailAllocation = false;
        PageTest::TearDown();
    }
};

TEST_F(FailedAllocationTest, NoPageAndOutOfMemory) {
    const LPFNNewCOMObject creators[] = {CRendererSettingsPage::CreateInstance, CFilterAboutPage::CreateInstance};
    for (LPFNNewCOMObject create : creators) {
        HRESULT hr = S_OK;
        g_bFailAllocation = true;
        CUnknown* pPage = create(nullptr, &hr);
        EXPECT_EQ(nullptr, pPage);
        EXPECT_EQ(E_OUTOFMEMORY, hr);
        EXPECT_EQ(nullptr, create(nullptr, nullptr)) << "no result to store it in";
        g_bFailAllocation = false;
        // The same function succeeds again once memory is there.
        pPage = create(nullptr, &hr);
        ASSERT_NE(nullptr, pPage);
        pPage->NonDelegatingAddRef();
        pPage->NonDelegatingRelease();
    }
}

} // namespace
