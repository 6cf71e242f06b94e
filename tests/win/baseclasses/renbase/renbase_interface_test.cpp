// The base renderer's interface table and its pin's streaming checks.
#include "counted_object.h"
#include "graph_fixture.h"

#include <thread>
#include <vector>

namespace {

void* Query(CTestRenderer* pRenderer, REFIID riid, HRESULT* phr) {
    void* pv = reinterpret_cast<void*>(0x1);
    *phr = pRenderer->NonDelegatingQueryInterface(riid, &pv);
    return pv;
}

TEST_F(RendererAlone, NullResultPointerIsRefusedForEveryIdentifier) {
    for (REFIID riid : {IID_IUnknown, IID_IBaseFilter, IID_IMediaSeeking, IID_IMediaPosition, IID_IPin}) {
        EXPECT_EQ(E_POINTER, m_pRenderer->NonDelegatingQueryInterface(riid, nullptr));
    }
    EXPECT_EQ(1, m_pRenderer->ReferenceCount());
}

TEST_F(RendererAlone, FilterIdentifiersAnswerWithTheBaseFilterInterface) {
    HRESULT hr = E_FAIL;
    for (REFIID riid : {IID_IBaseFilter, IID_IMediaFilter, IID_IPersist}) {
        void* pv = Query(m_pRenderer, riid, &hr);
        ASSERT_EQ(S_OK, hr);
        EXPECT_EQ(static_cast<void*>(static_cast<IBaseFilter*>(m_pRenderer)), pv);
        EXPECT_EQ(2, m_pRenderer->ReferenceCount());
        static_cast<IUnknown*>(pv)->Release();
    }
    void* pv = Query(m_pRenderer, IID_IAMovieSetup, &hr);
    ASSERT_EQ(S_OK, hr);
    EXPECT_EQ(static_cast<void*>(static_cast<IAMovieSetup*>(m_pRenderer)), pv);
    static_cast<IUnknown*>(pv)->Release();

    CLSID clsid = GUID_NULL;
    EXPECT_EQ(S_OK, m_pRenderer->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualCLSID(CLSID_TestRenderer, clsid));
}

TEST_F(RendererAlone, UnknownAnswersWithTheNonDelegatingSide) {
    HRESULT hr = E_FAIL;
    void* pv = Query(m_pRenderer, IID_IUnknown, &hr);
    ASSERT_EQ(S_OK, hr);
    EXPECT_EQ(static_cast<void*>(static_cast<INonDelegatingUnknown*>(m_pRenderer)), pv);
    EXPECT_EQ(2, m_pRenderer->ReferenceCount());
    m_pRenderer->NonDelegatingRelease();
}

TEST_F(RendererAlone, UnknownIdentifiersAnswerNoInterfaceWithNull) {
    for (REFIID riid :
         {IID_IPin, IID_IMemInputPin, IID_IQualityControl, IID_IAMFilterMiscFlags, IID_IClassFactory, IID_IDispatch}) {
        HRESULT hr = S_OK;
        EXPECT_EQ(nullptr, Query(m_pRenderer, riid, &hr));
        EXPECT_EQ(E_NOINTERFACE, hr);
    }
    EXPECT_EQ(1, m_pRenderer->ReferenceCount());
}

TEST_F(RendererAlone, PositionPassThroughIsCreatedOnceAndKept) {
    HRESULT hr = E_FAIL;
    auto* pSeeking = static_cast<IMediaSeeking*>(Query(m_pRenderer, IID_IMediaSeeking, &hr));
    ASSERT_EQ(S_OK, hr);
    auto* pPosition = static_cast<IMediaPosition*>(Query(m_pRenderer, IID_IMediaPosition, &hr));
    ASSERT_EQ(S_OK, hr);
    auto* pSeekingAgain = static_cast<IMediaSeeking*>(Query(m_pRenderer, IID_IMediaSeeking, &hr));
    ASSERT_EQ(S_OK, hr);
    EXPECT_EQ(pSeeking, pSeekingAgain);
    EXPECT_EQ(4, m_pRenderer->ReferenceCount()); // each answer counts on the renderer
    // Both belong to the renderer: asking them for IBaseFilter reaches its table.
    IBaseFilter* pFilter = nullptr;
    ASSERT_EQ(S_OK, pPosition->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&pFilter)));
    EXPECT_EQ(static_cast<IBaseFilter*>(m_pRenderer), pFilter);
    pFilter->Release();
    pSeekingAgain->Release();
    pPosition->Release();
    pSeeking->Release();
    EXPECT_EQ(1, m_pRenderer->ReferenceCount());
}

TEST_F(RendererAlone, PassThroughIsCreatedOnceWhenThreadsAskAtOnce) {
    IMediaSeeking* apSeeking[8] = {};
    std::vector<std::thread> threads;
    for (IMediaSeeking*& pSeeking : apSeeking)
        threads.emplace_back([this, &pSeeking] {
            m_pRenderer->NonDelegatingQueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&pSeeking));
        });
    for (std::thread& thread : threads) thread.join();
    for (IMediaSeeking* pSeeking : apSeeking) {
        ASSERT_NE(nullptr, pSeeking);
        EXPECT_EQ(apSeeking[0], pSeeking);
    }
    for (IMediaSeeking* pSeeking : apSeeking) pSeeking->Release();
    EXPECT_EQ(1, m_pRenderer->ReferenceCount());
}

TEST_F(RendererAlone, PassThroughThatCannotBeBuiltIsDiscardedAndTriedAgainLater) {
    m_pRenderer->m_bNoPin = true;
    HRESULT hr = S_OK;
    EXPECT_EQ(nullptr, Query(m_pRenderer, IID_IMediaSeeking, &hr));
    EXPECT_EQ(E_NOINTERFACE, hr);
    EXPECT_EQ(1, m_pRenderer->ReferenceCount());
    m_pRenderer->m_bNoPin = false;
    auto* pSeeking = static_cast<IMediaSeeking*>(Query(m_pRenderer, IID_IMediaSeeking, &hr));
    ASSERT_EQ(S_OK, hr);
    ASSERT_NE(nullptr, pSeeking);
    pSeeking->Release();
}

TEST(RendererAggregated, InterfacesCountOnTheOuterObjectButUnknownOnTheRenderer) {
    const LONG nObjects = CBaseObject::ObjectsActive();
    com_test::CountingOuter outer;
    auto* pRenderer = new CTestRenderer(&outer);
    pRenderer->NonDelegatingAddRef();
    IMediaSeeking* pSeeking = nullptr;
    ASSERT_EQ(S_OK, pRenderer->NonDelegatingQueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&pSeeking)));
    EXPECT_EQ(2, outer.m_cRef);
    EXPECT_EQ(1, pRenderer->ReferenceCount());
    IBaseFilter* pFilter = nullptr;
    ASSERT_EQ(S_OK, pRenderer->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&pFilter)));
    EXPECT_EQ(3, outer.m_cRef);
    pFilter->Release();
    pSeeking->Release();
    EXPECT_EQ(1, outer.m_cRef);
    IUnknown* pInner = nullptr;
    ASSERT_EQ(S_OK, pRenderer->NonDelegatingQueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pInner)));
    EXPECT_EQ(static_cast<void*>(static_cast<INonDelegatingUnknown*>(pRenderer)), static_cast<void*>(pInner));
    EXPECT_EQ(2, pRenderer->ReferenceCount());
    EXPECT_EQ(1, outer.m_cRef);
    pInner->Release();
    EXPECT_EQ(0u, pRenderer->NonDelegatingRelease());
    EXPECT_EQ(nObjects, CBaseObject::ObjectsActive());
}

TEST_F(RendererAlone, ConstructionLeavesTheResultSlotUntouched) {
    HRESULT hr = static_cast<HRESULT>(0x12345678);
    auto* pRenderer = new CTestRenderer(nullptr, &hr);
    EXPECT_EQ(static_cast<HRESULT>(0x12345678), hr);
    pRenderer->NonDelegatingAddRef();
    EXPECT_EQ(0u, pRenderer->NonDelegatingRelease());
}

TEST_F(RendererAlone, UnconnectedPinRefusesSamplesAndEndOfStream) {
    ComPtr<IMemInputPin> pInput;
    ASSERT_EQ(S_OK, m_pRenderer->InputPin()->QueryInterface(IID_IMemInputPin,
                                                            reinterpret_cast<void**>(pInput.GetAddressOf())));
    EXPECT_EQ(E_POINTER, pInput->Receive(nullptr));
    EXPECT_EQ(VFW_E_NOT_CONNECTED, m_pRenderer->InputPin()->EndOfStream());
    EXPECT_EQ(S_OK, pInput->ReceiveCanBlock());
    ComPtr<IMemAllocator> pAllocator;
    ASSERT_EQ(S_OK, pInput->GetAllocator(&pAllocator));
    EXPECT_NE(nullptr, pAllocator.Get());
    EXPECT_EQ(E_POINTER, pInput->NotifyAllocator(nullptr, FALSE));
}

TEST_F(RendererAlone, UnconnectedRendererPausesAtOnce) {
    EXPECT_EQ(S_OK, m_pRenderer->Pause());
    FILTER_STATE state = State_Stopped;
    EXPECT_EQ(S_OK, m_pRenderer->GetState(0, &state));
    EXPECT_EQ(State_Paused, state);
    EXPECT_TRUE(m_pRenderer->Calls(Hook::Active).empty()); // Active goes through a connected pin only
    EXPECT_EQ(S_OK, m_pRenderer->Stop());
}

TEST_F(RendererGraph, UnconnectedRendererCompletesWhenTheGraphRuns) {
    ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pRenderer, L"renderer"));
    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    EXPECT_TRUE(WaitForEvent(EC_COMPLETE, kLongWait));
}

TEST_F(RendererGraph, StoppedPinRefusesSamplesWithWrongState) {
    Build(Frames(3));
    ComPtr<IMemInputPin> pInput;
    ASSERT_EQ(S_OK, m_pRenderer->InputPin()->QueryInterface(IID_IMemInputPin,
                                                            reinterpret_cast<void**>(pInput.GetAddressOf())));
    ComPtr<IMemAllocator> pAllocator;
    ASSERT_EQ(S_OK, pInput->GetAllocator(&pAllocator));
    ASSERT_EQ(S_OK, pAllocator->Commit());
    ComPtr<IMediaSample> pSample;
    ASSERT_EQ(S_OK, pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0));
    EXPECT_EQ(VFW_E_WRONG_STATE, pInput->Receive(pSample.Get()));
    pSample.Reset();
    pAllocator->Decommit();
    EXPECT_TRUE(Rendered().empty());
}

TEST_F(RendererGraph, ConnectedPinCannotBeDisconnectedOrReconnectedWhileActive) {
    Build(Frames(3));
    ASSERT_TRUE(SUCCEEDED(m_pControl->Pause()));
    EXPECT_EQ(VFW_E_NOT_STOPPED, m_pRenderer->InputPin()->Disconnect());
    CMediaType mt;
    ASSERT_EQ(S_OK, MakeRgb24VideoType(32, 24, false, kTestFrame, &mt));
    EXPECT_EQ(VFW_E_ALREADY_CONNECTED, m_pRenderer->InputPin()->ReceiveConnection(m_pSource->OutputPin(), &mt));
    ASSERT_TRUE(SUCCEEDED(m_pControl->Stop()));
    EXPECT_EQ(S_OK, m_pGraph->Disconnect(m_pRenderer->InputPin()));
    EXPECT_EQ(S_FALSE, m_pRenderer->InputPin()->Disconnect());
}

TEST_F(RendererGraph, CompleteEventNamesTheRendererToTheGraph) {
    Build(Frames(2));
    ASSERT_EQ(S_OK, m_pEvent->CancelDefaultHandling(EC_COMPLETE));
    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    ASSERT_TRUE(WaitForEvent(EC_COMPLETE, kLongWait));
    EXPECT_EQ(S_OK, static_cast<HRESULT>(FindEvent(EC_COMPLETE)->lParam1));
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(m_pRenderer)), FindEvent(EC_COMPLETE)->lParam2);
}

} // namespace
