// The simulated camera's capture filter as a renderer holds it: its
// variants, the handle it hands out, its life in a real filter graph and the
// counts that prove every reference was released.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camsim.h"
#include "camsim_com_util.h"
#include "camsim_filter_ids.h"

namespace {

using namespace camsim_test;

class CaptureFilter : public ComTest {};

// Sends the state query straight to a raw handle and reports just whether it was answered. The
// call is synchronous, and without an OVERLAPPED the byte count pointer must not be null.
BOOL Probe(HANDLE device) {
    CAMERA_STATE state = {};
    DWORD returned = 0;
    return DeviceIoControl(device, IOCTL_CAMERA_GET_STATE, &state, sizeof(state), &state, sizeof(state), &returned,
                           nullptr);
}

// Follows two counts: filters alive, and references held on them all together. They run 2 and 2
// after binding, 2 and 3 with the extra interface, and 0 and 0 at the end.
TEST_F(CaptureFilter, CountsFollowEveryReferenceUntilTheLastRelease) {
    camsim::Cameras cams({{"A"}, {"B"}});
    EXPECT_EQ(camsim::LiveFilters(), 0);
    ComPtr<IBaseFilter> first;
    *first.out() = BindFilter(0);
    ASSERT_NE(first.get(), nullptr);
    ComPtr<IBaseFilter> second;
    *second.out() = BindFilter(1);
    ASSERT_NE(second.get(), nullptr);
    EXPECT_EQ(camsim::FilterObjects().live, 2);
    EXPECT_EQ(camsim::FilterObjects().references, 2);

    ComPtr<IKsObject> ksObject;
    // A second interface on the first filter adds a reference but no object.
    ASSERT_EQ(first->QueryInterface(IID_IKsObject, reinterpret_cast<void**>(ksObject.out())), S_OK);
    EXPECT_EQ(camsim::FilterObjects().references, 3);
    first.Reset();
    // The IKsObject reference alone keeps the filter alive.
    EXPECT_EQ(camsim::FilterObjects().live, 2);
    // The handle must still work here, after the IBaseFilter reference it was not obtained from
    // has gone.
    EXPECT_TRUE(Probe(ksObject->KsGetObjectHandle()));
    ksObject.Reset();
    EXPECT_EQ(camsim::FilterObjects().live, 1);
    second.Reset();
    EXPECT_EQ(camsim::FilterObjects().live, 0);
    EXPECT_EQ(camsim::FilterObjects().references, 0);
}

TEST_F(CaptureFilter, FilterWithoutKsObjectIsBoundButGivesNoHandle) {
    camsim::Cameras cams({{"No KS", 640, 480, camsim::Variant::NoKsObject}});
    ComPtr<IBaseFilter> filter;
    *filter.out() = BindFilter(0);
    ASSERT_NE(filter.get(), nullptr);
    // Starts out as a non-null dummy, so the null check below proves that the failed query cleared
    // it. A ComPtr would not do, as out() sets it to null beforehand.
    IKsObject* ksObject = reinterpret_cast<IKsObject*>(1);
    EXPECT_EQ(filter->QueryInterface(IID_IKsObject, reinterpret_cast<void**>(&ksObject)), E_NOINTERFACE);
    EXPECT_EQ(ksObject, nullptr);
    // Everything else a bound capture filter answers is there.
    ComPtr<IPersistPropertyBag> persist;
    EXPECT_EQ(filter->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(persist.out())), S_OK);
    // Releasing the filter first leaves persist as the last reference; the count of 0 comes after
    // both are gone.
    filter.Reset();
    persist.Reset();
    EXPECT_EQ(camsim::LiveFilters(), 0);
    // Binding, querying and releasing a filter send no request to the camera.
    EXPECT_TRUE(cams[0].Log().empty());
}

TEST_F(CaptureFilter, DeadHandleDoesNotAnswerTheProbeAndNothingReachesTheDriver) {
    camsim::Cameras cams({{"Dead", 640, 480, camsim::Variant::DeadHandle}, {"Alive", 320, 240}});
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ComPtr<IBaseFilter> filter;
        *filter.out() = BindFilter(i);
        ASSERT_NE(filter.get(), nullptr);
        ComPtr<IKsObject> ksObject;
        ASSERT_EQ(filter->QueryInterface(IID_IKsObject, reinterpret_cast<void**>(ksObject.out())), S_OK);
        HANDLE device = ksObject->KsGetObjectHandle();
        // Even the dead camera hands out a non-null handle, so a null check cannot tell the two
        // apart; it takes the probe.
        EXPECT_NE(device, nullptr);
        // Expected to fail for index 0, the dead camera, and to succeed for index 1.
        EXPECT_EQ(Probe(device) != FALSE, i == 1);
        // The handle stays the filter's: asked again, the same one.
        EXPECT_EQ(ksObject->KsGetObjectHandle(), device);
    }
    // The dead camera's failed probe left no trace in its log. The live one shows a single entry,
    // its one probe; asking twice for the handle added nothing.
    EXPECT_TRUE(cams[0].Log().empty());
    EXPECT_EQ(cams[1].Log().size(), 1u);
    EXPECT_EQ(camsim::LiveFilters(), 0);
}

TEST_F(CaptureFilter, UnbindableCameraGivesNoFilterAndLeavesNoneAlive) {
    camsim::Cameras cams({{"Broken", 640, 480, camsim::Variant::Unbindable}, {"Tevuro Virtual Camera"}});
    std::vector<IMoniker*> monikers = VideoInputMonikers();
    ASSERT_EQ(monikers.size(), 2u);
    // The name is still readable, because it comes from the moniker's property bag and needs no
    // filter.
    EXPECT_EQ(FriendlyName(monikers[0]), L"Broken");
    // A non-null dummy again, to show that the failed bind sets the pointer to null.
    IBaseFilter* filter = reinterpret_cast<IBaseFilter*>(1);
    EXPECT_TRUE(
        FAILED(monikers[0]->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter))));
    EXPECT_EQ(filter, nullptr);
    // A failed bind must not leave a half-made filter behind.
    EXPECT_EQ(camsim::LiveFilters(), 0);
    ReleaseAll(monikers);
    // One broken camera does not keep its neighbour in the category from being bound.
    ComPtr<IBaseFilter> other;
    *other.out() = BindFilter(1);
    EXPECT_NE(other.get(), nullptr);
}

TEST_F(CaptureFilter, EachBindingOpensItsOwnHandleToTheSameCamera) {
    camsim::Cameras cams({{"Tevuro Virtual Camera"}});
    ComPtr<IBaseFilter> a, b;
    *a.out() = BindFilter(0);
    *b.out() = BindFilter(0);
    ASSERT_NE(a.get(), nullptr);
    ASSERT_NE(b.get(), nullptr);
    ComPtr<IKsObject> ka, kb;
    ASSERT_EQ(a->QueryInterface(IID_IKsObject, reinterpret_cast<void**>(ka.out())), S_OK);
    ASSERT_EQ(b->QueryInterface(IID_IKsObject, reinterpret_cast<void**>(kb.out())), S_OK);
    // Both handles are open at the same time here, so different values mean two separate handles.
    EXPECT_NE(ka->KsGetObjectHandle(), kb->KsGetObjectHandle());
    EXPECT_TRUE(Probe(ka->KsGetObjectHandle()));
    EXPECT_TRUE(Probe(kb->KsGetObjectHandle()));
    // One request per probe, both counted at the same camera although they came through different
    // handles.
    EXPECT_EQ(cams[0].Info().Requests[CAMSIM_GET_STATE], 2u);
}

TEST_F(CaptureFilter, CreatedWithoutADevicePropertyBagItHasNoHandle) {
    // No camera is declared, yet the filter's class can still be created directly by its CLSID.
    camsim::Cameras cams;
    CLSID clsid;
    ASSERT_EQ(CLSIDFromString(const_cast<LPOLESTR>(CAMSIM_FILTER_CLSID_TEXT), &clsid), S_OK);
    ComPtr<IBaseFilter> filter;
    // Goes round the device moniker, which is what normally loads a new filter with the device's
    // property bag. The filter therefore never learns which camera it stands for.
    ASSERT_EQ(
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(filter.out())),
        S_OK);
    CLSID reported = {};
    EXPECT_EQ(filter->GetClassID(&reported), S_OK);
    EXPECT_TRUE(IsEqualCLSID(reported, clsid));
    ComPtr<IKsObject> ksObject;
    ASSERT_EQ(filter->QueryInterface(IID_IKsObject, reinterpret_cast<void**>(ksObject.out())), S_OK);
    // Null here, unlike the dead camera's handle, which has a value but does not answer.
    EXPECT_EQ(ksObject->KsGetObjectHandle(), nullptr);
    // One filter, although two interface pointers hold it.
    EXPECT_EQ(camsim::LiveFilters(), 1);
}

// The inner block matters: its ComPtrs go in reverse order, the graph last, and the graph's final
// release drops its own reference to the filter. The counts can reach 0 only after that.
TEST_F(CaptureFilter, LivesInARealFilterGraphAndLeavesWithIt) {
    camsim::Cameras cams({{"Tevuro Virtual Camera"}});
    {
        ComPtr<IGraphBuilder> graph;
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(graph.out())),
                  S_OK);
        ComPtr<IBaseFilter> filter;
        *filter.out() = BindFilter(0);
        ASSERT_NE(filter.get(), nullptr);
        ASSERT_EQ(graph->AddFilter(filter.get(), L"Camera"), S_OK);
        FILTER_INFO info = {};
        ASSERT_EQ(filter->QueryFilterInfo(&info), S_OK);
        EXPECT_EQ(std::wstring(info.achName), L"Camera");
        EXPECT_NE(info.pGraph, nullptr);
        // QueryFilterInfo adds a reference to the graph it returns. Kept, it would hold the graph,
        // and with it the filter, beyond the block.
        if (info.pGraph != nullptr) info.pGraph->Release();

        ComPtr<IEnumPins> pins;
        ASSERT_EQ(filter->EnumPins(pins.out()), S_OK);
        IPin* pin = nullptr;
        // Starts at 5, so that the 0 expected below must have been written by Next. The filter has
        // no pins, hence S_FALSE at the first request.
        ULONG fetched = 5;
        EXPECT_EQ(pins->Next(1, &pin, &fetched), S_FALSE);
        EXPECT_EQ(fetched, 0u);

        ComPtr<IMediaControl> control;
        ASSERT_EQ(graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(control.out())), S_OK);
        // Run may answer S_FALSE while the change of state is still going on, so any success code
        // will do.
        EXPECT_TRUE(SUCCEEDED(control->Run()));
        FILTER_STATE state = State_Stopped;
        // A timeout of 0 does not wait: S_OK means that the filter has already finished changing
        // state.
        EXPECT_EQ(filter->GetState(0, &state), S_OK);
        EXPECT_EQ(state, State_Running);
        EXPECT_TRUE(SUCCEEDED(control->Stop()));
        EXPECT_EQ(filter->GetState(0, &state), S_OK);
        EXPECT_EQ(state, State_Stopped);
    }
    EXPECT_EQ(camsim::LiveFilters(), 0);
    EXPECT_EQ(camsim::FilterObjects().references, 0);
}

} // namespace
