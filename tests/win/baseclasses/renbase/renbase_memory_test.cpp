// Out of memory where the base classes allocate with new (std::nothrow):
// this program replaces that allocation function so a test can make the
// next allocations fail.
#include "graph_fixture.h"

#include <cstdlib>
#include <new>

namespace {

volatile LONG g_nFailingAllocations = 0;

// Makes the next n nothrow allocations of the calling test fail.
void FailNextAllocations(LONG n) { InterlockedExchange(&g_nFailingAllocations, n); }

} // namespace

void* operator new(std::size_t cb, const std::nothrow_t&) noexcept {
    for (;;) {
        const LONG n = g_nFailingAllocations;
        if (n <= 0) break;
        if (InterlockedCompareExchange(&g_nFailingAllocations, n - 1, n) == n) return nullptr;
    }
    return std::malloc(cb != 0 ? cb : 1);
}

namespace {

TEST_F(RendererAlone, PassThroughWithoutMemoryAnswersOutOfMemoryAndALaterRequestTriesAgain) {
    ASSERT_NE(nullptr, m_pRenderer->InputPin()); // the pin exists: only the pass-through is allocated below
    FailNextAllocations(1);
    void* pv = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(E_OUTOFMEMORY, m_pRenderer->NonDelegatingQueryInterface(IID_IMediaPosition, &pv));
    EXPECT_EQ(nullptr, pv);
    EXPECT_EQ(1, m_pRenderer->ReferenceCount());
    ASSERT_EQ(S_OK, m_pRenderer->NonDelegatingQueryInterface(IID_IMediaPosition, &pv));
    ASSERT_NE(nullptr, pv);
    static_cast<IMediaPosition*>(pv)->Release();
}

TEST_F(RendererAlone, RendererWithoutMemoryForItsPinPausesAsUnconnectedAndMakesThePinLater) {
    HRESULT hr = S_OK;
    auto* pRenderer = new CTestRenderer(nullptr, &hr);
    pRenderer->NonDelegatingAddRef();
    FailNextAllocations(1);
    EXPECT_EQ(nullptr, pRenderer->GetPin(0));
    FailNextAllocations(0);
    FILTER_STATE state = State_Running;
    EXPECT_EQ(S_OK, pRenderer->Pause()); // an unconnected renderer pauses at once
    EXPECT_EQ(S_OK, pRenderer->GetState(0, &state));
    EXPECT_EQ(State_Paused, state);
    EXPECT_EQ(S_OK, pRenderer->Stop());
    // The pin is made on a later request.
    EXPECT_NE(nullptr, pRenderer->GetPin(0));
    EXPECT_EQ(0u, pRenderer->NonDelegatingRelease());
}

TEST_F(RendererAlone, EnumeratorsWithoutMemoryAnswerOutOfMemory) {
    IPin* pPin = m_pRenderer->InputPin();
    ASSERT_NE(nullptr, pPin);
    IEnumPins* pPins = reinterpret_cast<IEnumPins*>(0x1);
    FailNextAllocations(1);
    EXPECT_EQ(E_OUTOFMEMORY, m_pRenderer->EnumPins(&pPins));
    EXPECT_EQ(nullptr, pPins);
    IEnumMediaTypes* pTypes = reinterpret_cast<IEnumMediaTypes*>(0x1);
    FailNextAllocations(1);
    EXPECT_EQ(E_OUTOFMEMORY, pPin->EnumMediaTypes(&pTypes));
    EXPECT_EQ(nullptr, pTypes);
    EXPECT_EQ(1, m_pRenderer->ReferenceCount());
}

} // namespace
