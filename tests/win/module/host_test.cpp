// The module as a user's application meets it: registered with regsvr32, the
// renderer created by its class identifier into a filter graph, its property
// pages created by the identifiers it names, everything released, and the
// module then free to be unloaded.
#include "regsvr32.h"

#include <dshow.h>
#include <ocidl.h>
#include <olectl.h>
#include <wrl/client.h>

#include <initguid.h>
#include "ZeloFilter.h"
#include "camsim.h"
#include "page_uids.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// The module as COM loaded it into this process, or null.
HMODULE LoadedModuleHandle() { return GetModuleHandleW(ModuleFile().c_str()); }

HRESULT ModuleCanUnloadNow() {
    const HMODULE hModule = LoadedModuleHandle();
    if (!hModule) return E_UNEXPECTED;
    const auto pCanUnload = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void*>(GetProcAddress(hModule, "DllCanUnloadNow")));
    return pCanUnload ? pCanUnload() : E_UNEXPECTED;
}

class ModuleHost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0u, Regsvr32(false));
        ASSERT_EQ(S_OK, CoInitialize(nullptr));
    }
    void TearDown() override {
        CoFreeUnusedLibrariesEx(0, 0);
        CoUninitialize();
        EXPECT_EQ(0u, Regsvr32(true));
    }
};

TEST_F(ModuleHost, RendererInAGraphWithItsPages) {
    camsim::CameraWith camera(320, 240);

    ComPtr<IGraphBuilder> pGraph;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&pGraph)));
    ComPtr<IBaseFilter> pRenderer;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ZeloRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&pRenderer)));
    ASSERT_NE(nullptr, LoadedModuleHandle());
    ASSERT_EQ(S_OK, pGraph->AddFilter(pRenderer.Get(), L"Zelo Renderer"));

    // The renderer found the camera: its size, and a frame reaches the driver.
    ComPtr<IZeloRenderConfig> pConfig;
    ASSERT_EQ(S_OK, pRenderer.As(&pConfig));
    long width = 0, height = 0;
    EXPECT_EQ(S_OK, pConfig->GetCurrentZeloSize(&width, &height));
    EXPECT_EQ(320, width);
    EXPECT_EQ(240, height);
    std::vector<unsigned char> frame(320 * 240 * 3, 0x5A);
    EXPECT_EQ(S_OK, pConfig->SendFrameToDriverEx(frame.data(), 320, 240));
    EXPECT_EQ(frame.size(), camera.camera().LastFrame().size());

    ComPtr<ISpecifyPropertyPages> pSpecify;
    ASSERT_EQ(S_OK, pRenderer.As(&pSpecify));
    CAUUID pages = {};
    ASSERT_EQ(S_OK, pSpecify->GetPages(&pages));
    ASSERT_EQ(2u, pages.cElems);
    EXPECT_TRUE(IsEqualCLSID(CLSID_RendererSettingsPage, pages.pElems[0]));
    EXPECT_TRUE(IsEqualCLSID(CLSID_FilterAboutPage, pages.pElems[1]));

    const wchar_t* const kTitles[] = {L"Zelo Renderer page", L"Zelo Filter page"};
    for (ULONG i = 0; i < pages.cElems; ++i) {
        SCOPED_TRACE(i);
        ComPtr<IPropertyPage> pPage;
        ASSERT_EQ(S_OK, CoCreateInstance(pages.pElems[i], nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&pPage)));
        PROPPAGEINFO info{};
        info.cb = sizeof(info);
        ASSERT_EQ(S_OK, pPage->GetPageInfo(&info));
        EXPECT_STREQ(kTitles[i], info.pszTitle);
        EXPECT_GT(info.size.cx, 0);
        EXPECT_GT(info.size.cy, 0);
        CoTaskMemFree(info.pszTitle);
        CoTaskMemFree(info.pszDocString);
        CoTaskMemFree(info.pszHelpFile);

        IUnknown* pObject = pRenderer.Get();
        EXPECT_EQ(S_OK, pPage->SetObjects(1, &pObject));
        EXPECT_EQ(S_OK, pPage->SetObjects(0, nullptr));
    }
    CoTaskMemFree(pages.pElems);

    EXPECT_EQ(S_FALSE, ModuleCanUnloadNow());
    pSpecify.Reset();
    pConfig.Reset();
    ASSERT_EQ(S_OK, pGraph->RemoveFilter(pRenderer.Get()));
    pRenderer.Reset();
    pGraph.Reset();

    // Nothing of the module is alive any more; COM may unload it.
    EXPECT_EQ(S_OK, ModuleCanUnloadNow());
    EXPECT_EQ(0, camsim::LiveFilters());
    CoFreeUnusedLibrariesEx(0, 0);
    EXPECT_EQ(nullptr, LoadedModuleHandle());
}

// Registered with threading model "Both", the renderer is created directly in
// a multithreaded apartment: a host there reaches its private interface,
// which has no proxy and could not cross an apartment boundary.
TEST_F(ModuleHost, RendererWorksInTheMultithreadedApartment) {
    HRESULT hrInit = E_UNEXPECTED, hrCreate = E_UNEXPECTED, hrQuery = E_UNEXPECTED, hrCall = E_UNEXPECTED;
    std::thread([&] {
        hrInit = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (FAILED(hrInit)) return;
        {
            ComPtr<IBaseFilter> pRenderer;
            hrCreate = CoCreateInstance(CLSID_ZeloRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&pRenderer));
            ComPtr<IZeloRenderConfig> pConfig;
            if (SUCCEEDED(hrCreate)) hrQuery = pRenderer.As(&pConfig);
            long interlaced = -1, keepAspect = -1;
            if (SUCCEEDED(hrQuery)) hrCall = pConfig->GetResizeParam(&interlaced, &keepAspect);
        }
        CoUninitialize();
    }).join();
    EXPECT_EQ(S_OK, hrInit);
    EXPECT_EQ(S_OK, hrCreate);
    EXPECT_EQ(S_OK, hrQuery);
    EXPECT_EQ(S_OK, hrCall);
}

} // namespace
