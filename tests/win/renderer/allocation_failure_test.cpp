// Allocation failures inside the renderer, made by this program's own
// replacement of the non-throwing operator new (the form the renderer
// allocates with): the renderer object, the frame buffer and the ANSI copy of
// a device name.
#include "renderer_test_support.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Allocations to let through before one fails; negative: none fails.
std::atomic<int> g_nAllocationsBeforeFailure{-1};

void* AllocateOrFail(std::size_t size) {
    int before = g_nAllocationsBeforeFailure.load();
    while (before >= 0 && !g_nAllocationsBeforeFailure.compare_exchange_weak(before, before - 1)) {
    }
    if (before == 0) return nullptr;
    return std::malloc(size ? size : 1);
}

// Fails the next non-throwing allocation after skip others.
struct FailingAllocation {
    explicit FailingAllocation(int skip = 0) { g_nAllocationsBeforeFailure = skip; }
    ~FailingAllocation() { g_nAllocationsBeforeFailure = -1; }
    bool Happened() const { return g_nAllocationsBeforeFailure.load() < 0; }
};

} // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrFail(size); }

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrFail(size); }

namespace {

TEST(AllocationFailure, CreateInstanceReturnsNullAndLeavesTheResultSlot) {
    camsim::Cameras none;
    const LONG before = CBaseObject::ObjectsActive();
    HRESULT hr = S_OK;
    CUnknown* pUnknown = nullptr;
    {
        FailingAllocation failing;
        pUnknown = CCameraFeedRenderer::CreateInstance(nullptr, &hr);
        EXPECT_TRUE(failing.Happened());
    }
    EXPECT_EQ(nullptr, pUnknown);
    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ(before, CBaseObject::ObjectsActive());
}

TEST(AllocationFailure, FrameBufferThatCannotBeAllocatedSendsNothingAndChangesNothing) {
    camsim::CameraWith cam(64, 48);
    TestRenderer r = NewRenderer();
    SourceFrame small(32, 24, 1);
    ASSERT_EQ(S_OK, r.config->SendFrameToDriverEx(small.data(), 32, 24));
    const std::vector<uint8_t> first = cam.camera().LastFrame();

    cam.camera().SetCurrentSize(80, 60);
    cam.camera().ClearLog();
    {
        FailingAllocation failing;
        EXPECT_EQ(E_OUTOFMEMORY, r.config->SendFrameToDriverEx(small.data(), 32, 24));
        EXPECT_TRUE(failing.Happened());
    }
    ExpectOnlyStateQuery(cam.camera());
    // The old buffer was kept: back at the old size, bars show the first frame.
    ExpectFrameBufferKept(r, cam.camera(), first);

    // And the new size works once memory is there.
    cam.camera().SetCurrentSize(80, 60);
    EXPECT_EQ(S_OK, r.config->SendFrameToDriverEx(small.data(), 32, 24));
    EXPECT_EQ(static_cast<size_t>(FrameLength(80, 60)), cam.camera().LastFrame().size());
}

TEST(AllocationFailure, NameCopyThatCannotBeAllocatedKeepsTheNameAndRunsNoDiscovery) {
    camsim::Cameras cams({{"A"}, {"B"}});
    TestRenderer r = NewRenderer();
    BSTR a = MakeBstr(L"A");
    ASSERT_EQ(S_OK, r.config->SetZeloDeviceName(a));
    cams[0].ClearLog();
    cams[1].ClearLog();
    BSTR other = MakeBstr(L"B");
    {
        FailingAllocation failing;
        EXPECT_EQ(E_OUTOFMEMORY, r.config->SetZeloDeviceName(other));
        EXPECT_TRUE(failing.Happened());
    }
    // No discovery ran: nothing was probed, and A is still the camera fed.
    EXPECT_TRUE(cams[0].Log().empty());
    EXPECT_TRUE(cams[1].Log().empty());
    LONG fps = 0;
    EXPECT_EQ(S_OK, r.config->GetDefaultFPS(&fps));
    EXPECT_EQ(1u, cams[0].Log().size());
    EXPECT_TRUE(cams[1].Log().empty());
    SysFreeString(a);
    SysFreeString(other);
}

} // namespace
