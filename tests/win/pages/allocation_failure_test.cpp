// The pages when memory cannot be had. The creation functions: the
// non-throwing allocation that they use is replaced for this program and
// fails while a test asks it to. The device name's BSTR: OLE Automation takes
// it from the task allocator, whose allocations a registered malloc spy can
// refuse.
#include "page_harness.h"
#include "fake_render_config.h"
#include "filter_about_page.h"
#include "malloc_spy.h"
#include "renderer_settings_page.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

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

// Refuses every task-memory allocation while m_bRefuse is set and counts
// the refusals; lets everything else through unchanged.
class RefusingMallocSpy : public com_test::PassThroughMallocSpy {
public:
    // A zero count for a request that is not empty makes the allocation fail.
    STDMETHODIMP_(SIZE_T) PreAlloc(SIZE_T cbRequest) override {
        if (!m_bRefuse || cbRequest == 0) return cbRequest;
        ++m_nRefused;
        return 0;
    }

    bool m_bRefuse = false;
    int m_nRefused = 0;
};

// The settings page connected to the fake renderer and active, with a spy
// on the task allocator. OLE Automation keeps freed strings for reuse and
// would hand one out without asking the allocator: the cache is switched off
// for this process (oleaut32's SetOaNoCache, ordinal 327, which its headers
// do not declare).
class DeviceNameMemoryTest : public FramedPageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        using PFN_SETOANOCACHE = void(WINAPI*)();
        const auto setOaNoCache = reinterpret_cast<PFN_SETOANOCACHE>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("oleaut32.dll"), "SetOaNoCache")));
        ASSERT_NE(nullptr, setOaNoCache);
        setOaNoCache();
        ASSERT_EQ(S_OK, CoRegisterMallocSpy(&m_Spy));
        m_bSpying = true;
        CreatePage(CRendererSettingsPage::CreateInstance);
        ASSERT_EQ(S_OK, Connect(&m_Config));
        ASSERT_EQ(S_OK, ActivatePage());
        m_Config.ClearCalls();
    }
    void TearDown() override {
        m_Spy.m_bRefuse = false;
        FramedPageTest::TearDown();
        if (m_bSpying) {
            EXPECT_EQ(S_OK, CoRevokeMallocSpy()) << "every string the page made was freed";
        }
        EXPECT_EQ(1, m_Config.m_cRef);
    }
    // The page's call with task memory refused throughout.
    template <class F>
    HRESULT WithoutMemory(F call) {
        m_Spy.m_bRefuse = true;
        const HRESULT hr = call();
        m_Spy.m_bRefuse = false;
        return hr;
    }

    RefusingMallocSpy m_Spy;
    bool m_bSpying = false;
    FakeRenderConfig m_Config;
};

// What the page sends for the fake's values before it reaches the device name.
const std::vector<std::string> kSentBeforeTheName = {"SetResizeParam(0,1)", "SetDefaultZeloSize(3)",
                                                     "SetDefaultFPS(30)", "SetCustomSize(0,800,600)"};

TEST_F(DeviceNameMemoryTest, ApplyStopsAtTheNameAndStaysDirty) {
    SetDlgItemTextA(Dlg(), IDC_DEVICE_NAME, "Another Camera");
    ASSERT_EQ(S_OK, m_pPage->IsPageDirty());
    EXPECT_EQ(E_OUTOFMEMORY, WithoutMemory([&] { return m_pPage->Apply(); }));
    EXPECT_GT(m_Spy.m_nRefused, 0) << "the name's string was asked for";
    EXPECT_EQ(kSentBeforeTheName, m_Config.Calls("Set")) << "sent before the name, and no name";
    EXPECT_EQ(S_OK, m_pPage->IsPageDirty()) << "the failed apply keeps the changes";

    // With memory back, the same page sends the name.
    m_Config.ClearCalls();
    EXPECT_EQ(S_OK, m_pPage->Apply());
    std::vector<std::string> withName = kSentBeforeTheName;
    withName.push_back("SetZeloDeviceName");
    EXPECT_EQ(withName, m_Config.Calls("Set"));
    ASSERT_EQ(1u, m_Config.m_DeviceNames.size());
    EXPECT_EQ(L"Another Camera", m_Config.m_DeviceNames[0]);
    EXPECT_EQ(S_FALSE, m_pPage->IsPageDirty());
}

TEST_F(DeviceNameMemoryTest, LeavingThePageStopsAtTheNameAndSucceeds) {
    EXPECT_EQ(S_OK, WithoutMemory([&] { return m_pPage->Deactivate(); }));
    EXPECT_GT(m_Spy.m_nRefused, 0);
    EXPECT_EQ(kSentBeforeTheName, m_Config.Calls("Set"));
    EXPECT_EQ(nullptr, PageWindow(m_Parent)) << "the page window is gone all the same";
}

} // namespace
