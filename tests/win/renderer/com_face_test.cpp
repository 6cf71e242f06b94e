// The renderer's COM face: interface lookup, the delegating IUnknown entries
// on their own and aggregated in a test outer object, GetPages, and the
// object count returning to where it was when the last reference goes.
#include "malloc_spy.h"
#include "renderer_test_support.h"

#include "page_uids.h"

namespace {

// Reads the count without changing it: Release returns what is left after the extra reference is
// gone.
ULONG RefCount(IUnknown* p) {
    p->AddRef();
    return p->Release();
}

TEST(QueryInterface, ChainOfTheRenderersInterfacesAddsOneReferenceEach) {
    camsim::Cameras none;
    TestRenderer r = NewRenderer();
    IUnknown* pConfig = r.config.Get();
    const ULONG start = RefCount(pConfig);
    ComPtr<ISpecifyPropertyPages> pPages;
    ASSERT_EQ(S_OK,
              r.config->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(pPages.GetAddressOf())));
    EXPECT_EQ(start + 1, RefCount(pConfig));
    ComPtr<IBaseFilter> pFilter;
    ASSERT_EQ(S_OK, pPages->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(pFilter.GetAddressOf())));
    EXPECT_EQ(start + 2, RefCount(pConfig));
    ComPtr<IZeloRenderConfig> pAgain;
    ASSERT_EQ(S_OK, pFilter->QueryInterface(IID_IZeloRenderConfig, reinterpret_cast<void**>(pAgain.GetAddressOf())));
    EXPECT_EQ(r.config.Get(), pAgain.Get());
    // One object: the same IUnknown from every interface.
    ComPtr<IUnknown> a, b, c;
    ASSERT_EQ(S_OK, r.config.As(&a));
    ASSERT_EQ(S_OK, pPages.As(&b));
    ASSERT_EQ(S_OK, pFilter.As(&c));
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_EQ(a.Get(), c.Get());
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(S_OK, pFilter->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualGUID(CLSID_ZeloRenderer, clsid));
}

TEST(QueryInterface, NullResultPointerGivesEPointerForEveryIdentifier) {
    camsim::Cameras none;
    TestRenderer r = NewRenderer();
    const ULONG start = RefCount(r.config.Get());
    for (const IID* iid : {&IID_IZeloRenderConfig, &IID_ISpecifyPropertyPages, &IID_IBaseFilter, &IID_IUnknown,
                           &IID_IMediaSeeking, &IID_IPersistStream}) {
        EXPECT_EQ(E_POINTER, r.impl->NonDelegatingQueryInterface(*iid, nullptr));
        EXPECT_EQ(E_POINTER, r.config->QueryInterface(*iid, nullptr));
    }
    EXPECT_EQ(start, RefCount(r.config.Get()));
}

TEST(QueryInterface, UnknownIdentifierGivesENoInterfaceAndNull) {
    camsim::Cameras none;
    TestRenderer r = NewRenderer();
    // A non-null start value, so that the null afterwards proves the failing call wrote to it.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, r.config->QueryInterface(IID_IPersistStream, &p));
    EXPECT_EQ(nullptr, p);
}

TEST(QueryInterface, BaseRendererInterfacesAreAnswered) {
    camsim::Cameras none;
    TestRenderer r = NewRenderer();
    for (const IID* iid : {&IID_IMediaFilter, &IID_IPersist, &IID_IMediaSeeking, &IID_IMediaPosition}) {
        // Only a holder that releases the reference on each round; the pointer inside is of the
        // interface asked for.
        ComPtr<IUnknown> p;
        EXPECT_EQ(S_OK, r.config->QueryInterface(*iid, reinterpret_cast<void**>(p.GetAddressOf())));
        EXPECT_NE(nullptr, p.Get());
    }
}

// A controlling outer object that aggregates a renderer and hands out its
// IZeloRenderConfig as its own.
class OuterObject : public com_test::CountedObject<IUnknown> {
public:
    // IPersistStream stands for an interface only the outer answers.
    OuterObject() : CountedObject<IUnknown>({IID_IUnknown, IID_IPersistStream}) {
        HRESULT hr = S_OK;
        m_pInner = CCameraFeedRenderer::CreateInstance(this, &hr);
        EXPECT_EQ(S_OK, hr);
        m_pInner->NonDelegatingAddRef();
    }
    ~OuterObject() { m_pInner->NonDelegatingRelease(); }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv != nullptr && IsEqualGUID(riid, IID_IZeloRenderConfig))
            return m_pInner->NonDelegatingQueryInterface(riid, ppv);
        return CountedObject<IUnknown>::QueryInterface(riid, ppv);
    }

    CUnknown* m_pInner = nullptr;
};

// RefCount for the renderer's own count. Through an ordinary interface of an aggregated renderer
// one would read the outer's count instead.
ULONG InnerCount(CUnknown* pInner) {
    pInner->NonDelegatingAddRef();
    return pInner->NonDelegatingRelease();
}

TEST(Aggregation, AddRefAndReleaseReachTheOuterObjectOnly) {
    camsim::Cameras none;
    OuterObject outer;
    ComPtr<IZeloRenderConfig> pConfig;
    ASSERT_EQ(S_OK, outer.QueryInterface(IID_IZeloRenderConfig, reinterpret_cast<void**>(pConfig.GetAddressOf())));
    const ULONG inner = InnerCount(outer.m_pInner);
    EXPECT_EQ(2, outer.m_cRef);
    pConfig->AddRef();
    EXPECT_EQ(3, outer.m_cRef);
    pConfig->Release();
    EXPECT_EQ(2, outer.m_cRef);

    ComPtr<ISpecifyPropertyPages> pPages;
    ASSERT_EQ(S_OK, outer.m_pInner->NonDelegatingQueryInterface(IID_ISpecifyPropertyPages,
                                                                reinterpret_cast<void**>(pPages.GetAddressOf())));
    EXPECT_EQ(3, outer.m_cRef);
    pPages->AddRef();
    EXPECT_EQ(4, outer.m_cRef);
    pPages->Release();
    EXPECT_EQ(inner, InnerCount(outer.m_pInner));
}

TEST(Aggregation, QueryInterfaceThroughTheInnerInterfacesIsAnsweredByTheOuter) {
    camsim::Cameras none;
    OuterObject outer;
    ComPtr<IZeloRenderConfig> pConfig;
    ASSERT_EQ(S_OK, outer.QueryInterface(IID_IZeloRenderConfig, reinterpret_cast<void**>(pConfig.GetAddressOf())));
    ComPtr<IUnknown> pOuterOnly;
    EXPECT_EQ(S_OK, pConfig->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(pOuterOnly.GetAddressOf())));
    EXPECT_EQ(static_cast<IUnknown*>(&outer), pOuterOnly.Get());
    // The outer does not hand out ISpecifyPropertyPages, so neither does the
    // renderer's interface on its behalf.
    ComPtr<IUnknown> pPages;
    EXPECT_EQ(E_NOINTERFACE,
              pConfig->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(pPages.GetAddressOf())));
    ComPtr<IUnknown> pIdentity;
    EXPECT_EQ(S_OK, pConfig->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(pIdentity.GetAddressOf())));
    EXPECT_EQ(static_cast<IUnknown*>(&outer), pIdentity.Get());
}

TEST(Aggregation, InnerIUnknownIsTheNonDelegatingSideItself) {
    camsim::Cameras none;
    OuterObject outer;
    const LONG outerCount = outer.m_cRef;
    const ULONG inner = InnerCount(outer.m_pInner);
    void* p = nullptr;
    ASSERT_EQ(S_OK, outer.m_pInner->NonDelegatingQueryInterface(IID_IUnknown, &p));
    EXPECT_EQ(static_cast<INonDelegatingUnknown*>(outer.m_pInner), p);
    EXPECT_EQ(inner + 1, InnerCount(outer.m_pInner));
    EXPECT_EQ(outerCount, outer.m_cRef);
    outer.m_pInner->NonDelegatingRelease();
}

TEST(GetPages, SettingsPageFirstAboutPageSecondInANewArrayEachTime) {
    camsim::Cameras none;
    TestRenderer r = NewRenderer();
    ComPtr<ISpecifyPropertyPages> pPages;
    ASSERT_EQ(S_OK, r.config.As(&pPages));
    CAUUID first = {}, second = {};
    ASSERT_EQ(S_OK, pPages->GetPages(&first));
    ASSERT_EQ(S_OK, pPages->GetPages(&second));
    for (const CAUUID* pages : {&first, &second}) {
        ASSERT_EQ(2u, pages->cElems);
        EXPECT_TRUE(IsEqualGUID(CLSID_RendererSettingsPage, pages->pElems[0]));
        EXPECT_TRUE(IsEqualGUID(CLSID_FilterAboutPage, pages->pElems[1]));
    }
    EXPECT_NE(first.pElems, second.pElems);
    CoTaskMemFree(first.pElems);
    CoTaskMemFree(second.pElems);
    EXPECT_EQ(E_POINTER, pPages->GetPages(nullptr));
}

// A malloc spy that makes the next allocation fail, the platform's own hook
// into CoTaskMemAlloc.
class FailingMallocSpy : public com_test::PassThroughMallocSpy {
public:
    bool m_bFailNext = false;
    STDMETHODIMP_(void*) PostAlloc(void* pActual) override {
        if (!m_bFailNext) return pActual;
        m_bFailNext = false;
        m_pWithheld = pActual;
        return nullptr;
    }

    void* m_pWithheld = nullptr;
};

TEST(GetPages, WithoutTaskMemoryGivesEOutOfMemoryNullArrayAndCountTwo) {
    camsim::Cameras none;
    TestRenderer r = NewRenderer();
    ComPtr<ISpecifyPropertyPages> pPages;
    ASSERT_EQ(S_OK, r.config.As(&pPages));
    FailingMallocSpy spy;
    // Registration can be refused, for instance while another spy is active; the failure cannot be
    // provoked then and the test is skipped.
    if (FAILED(CoRegisterMallocSpy(&spy))) GTEST_SKIP() << "no malloc spy on this platform";
    // Armed only after the registration and directly before GetPages, so that the allocation to
    // fail is the one made there.
    spy.m_bFailNext = true;
    // The pointer starts as non-null and the count as 0, so both results below must have been
    // written by GetPages.
    CAUUID pages = {0, reinterpret_cast<GUID*>(1)};
    HRESULT hr = pPages->GetPages(&pages);
    // Comes before the assertions: a failing ASSERT leaves the test at once, and the spy on the
    // stack must not stay registered.
    CoRevokeMallocSpy();
    // With the flag still set no allocation was failed, and the checks below would prove nothing.
    ASSERT_FALSE(spy.m_bFailNext) << "the spy saw no allocation";
    EXPECT_EQ(E_OUTOFMEMORY, hr);
    EXPECT_EQ(nullptr, pages.pElems);
    EXPECT_EQ(2u, pages.cElems);
}

TEST(Lifetime, FreshRendererWithoutCameraHoldsNothing) {
    camsim::Cameras none;
    // The object count covers the whole process, so it is compared with its earlier value and not
    // with 0.
    const LONG before = CBaseObject::ObjectsActive();
    {
        TestRenderer r = NewRenderer();
        EXPECT_GT(CBaseObject::ObjectsActive(), before);
        // Starting at -1 shows that the zeros were written by the call.
        LONG width = -1, height = -1;
        EXPECT_EQ(S_OK, r.config->GetCurrentZeloSize(&width, &height));
        EXPECT_EQ(0, width);
        EXPECT_EQ(0, height);
    }
    EXPECT_EQ(before, CBaseObject::ObjectsActive());
}

TEST(Lifetime, RendererWithACameraReleasesEverythingAtTheLastRelease) {
    camsim::CameraWith cam(64, 48);
    // Taken after the simulated camera is set up, so that only what the renderer adds has to be
    // gone at the end.
    const LONG before = CBaseObject::ObjectsActive();
    {
        TestRenderer r = NewRenderer();
        // Creating the renderer is enough to bring up the camera's filter; no frame has been sent
        // yet.
        EXPECT_EQ(1, camsim::LiveFilters());
        // A further reference, dropped at the end of the block before r goes, as locals are
        // destroyed in reverse order.
        ComPtr<IMediaSeeking> pSeeking;
        ASSERT_EQ(S_OK, r.config.As(&pSeeking));
        SourceFrame frame(32, 24);
        EXPECT_EQ(S_OK, r.config->SendFrameToDriverEx(frame.data(), 32, 24));
    }
    EXPECT_EQ(0, camsim::LiveFilters());
    EXPECT_EQ(before, CBaseObject::ObjectsActive());
}

} // namespace
