// The simulated cameras as the renderer's discovery sees them: listed by
// Wine's real system device enumerator, bound through their monikers, asked
// for IKsObject and probed with the state query on the kernel object handle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camsim.h"
#include "camsim_com_util.h"

namespace {

using namespace camsim_test;

class DeviceEnumeration : public ComTest {};

// The friendly names of the category's devices, in the enumerator's order.
std::vector<std::wstring> ListedNames() {
    // The names are copied into strings of their own, so the monikers can be released before the
    // list is returned.
    std::vector<IMoniker*> monikers = VideoInputMonikers();
    std::vector<std::wstring> names;
    for (IMoniker* m : monikers) names.push_back(FriendlyName(m));
    ReleaseAll(monikers);
    return names;
}

TEST_F(DeviceEnumeration, EmptyCategoryHasNoDevices) {
    camsim::Cameras none;
    ComPtr<ICreateDevEnum> devEnum;
    ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                               reinterpret_cast<void**>(devEnum.out())),
              S_OK);
    // A non-null dummy, so the null check shows that the call cleared it. S_FALSE passes
    // SUCCEEDED, which is why callers have to compare with S_OK before they use the enumerator.
    IEnumMoniker* enumMoniker = reinterpret_cast<IEnumMoniker*>(1);
    // What discovery relies on for "no video input device at all".
    EXPECT_EQ(devEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &enumMoniker, 0), S_FALSE);
    EXPECT_EQ(enumMoniker, nullptr);
}

TEST_F(DeviceEnumeration, ListsDeclaredCamerasByNameInDeclaredOrder) {
    // The names are deliberately out of alphabetical order: a sorted list would begin with Alpha
    // and end with Zeta.
    camsim::Cameras cams(
        {{"Tevuro Virtual Camera", 640, 480}, {"Other", 320, 240}, {"Zeta", 160, 120}, {"Alpha", 176, 144}});
    EXPECT_EQ(ListedNames(), (std::vector<std::wstring>{L"Tevuro Virtual Camera", L"Other", L"Zeta", L"Alpha"}));
}

TEST_F(DeviceEnumeration, NamesAreListedAsDeclaredAlsoTwiceAndBeyondAnsi) {
    // Equal names must stay two devices and an empty name must still be listed. The first name has
    // characters outside ASCII, which would show a lossy conversion on the way.
    camsim::Cameras cams({{L"Cam\u00e9ra \u2603"}, {"Tevuro Virtual Camera"}, {"Tevuro Virtual Camera"}, {""}});
    EXPECT_EQ(ListedNames(), (std::vector<std::wstring>{L"Cam\u00e9ra \u2603", L"Tevuro Virtual Camera",
                                                        L"Tevuro Virtual Camera", L""}));
}

TEST_F(DeviceEnumeration, EightCamerasAreListedInOrder) {
    std::vector<camsim::CameraSpec> specs;
    std::vector<std::wstring> expected;
    for (int i = 0; i < camsim::kMaxCameras; ++i) {
        // Counts down from 'H': i = 0 gives "Camera H" and i = 7 gives "Camera A". The declared
        // order is thus the reverse of the alphabetical one, and sorting would be noticed.
        std::wstring name = L"Camera " + std::wstring(1, static_cast<wchar_t>(L'H' - i));
        specs.emplace_back(name.c_str());
        expected.push_back(name);
    }
    camsim::Cameras cams(specs);
    EXPECT_EQ(ListedNames(), expected);
}

TEST_F(DeviceEnumeration, CamerasOfAnEarlierDeclarationAreGone) {
    {
        camsim::Cameras earlier({{"One"}, {"Two"}, {"Three"}});
        // Declared while the earlier object still exists: the new set replaces the old one and is
        // not added to it.
        camsim::Cameras now({{"Only"}});
        EXPECT_EQ(ListedNames(), (std::vector<std::wstring>{L"Only"}));
    }
    // Both objects are gone by now, the later one first. Destroying the earlier one must not bring
    // its three cameras back.
    EXPECT_TRUE(ListedNames().empty());
}

// Stops the driver's service by hand, then declares a camera, which has to get the driver running
// again by itself.
TEST_F(DeviceEnumeration, StoppedDriverIsStartedAgainForTheNextCameras) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager, nullptr);
    SC_HANDLE service = OpenServiceW(manager, L"" CAMSIM_SERVICE_NAME, SERVICE_ALL_ACCESS);
    ASSERT_NE(service, nullptr);
    SERVICE_STATUS status = {};
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    // Polls up to 100 times with 50 ms between, about 5 seconds in all, as a stop request can
    // return before the service has stopped. A failing query also ends the loop, and the state
    // check after it then decides.
    for (int i = 0; i < 100 && QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED; ++i)
        Sleep(50);
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    CloseServiceHandle(service);
    CloseServiceHandle(manager);

    camsim::CameraWith cams(320, 240);
    CAMERA_STATE state = {};
    // An answer to the query shows that the driver is running again, and the width of 320 that it
    // comes from the camera just declared.
    EXPECT_TRUE(cams.camera().Send(IOCTL_CAMERA_GET_STATE, &state, sizeof(state), &state, sizeof(state)));
    EXPECT_EQ(state.CurrentWidth, 320);
}

TEST_F(DeviceEnumeration, ProbeThroughKsObjectReachesEachCamerasOwnDevice) {
    camsim::Cameras cams({{"Tevuro Virtual Camera", 640, 480}, {"Other", 320, 240}});
    std::vector<IMoniker*> monikers = VideoInputMonikers();
    ASSERT_EQ(monikers.size(), 2u);
    // The two cameras differ in both dimensions, so the reply alone tells which of them answered.
    const int32_t expectedWidth[2] = {640, 320};
    const int32_t expectedHeight[2] = {480, 240};
    // Requests logged before this point do not count; the size of 1 checked below is the probe by
    // itself.
    cams[0].ClearLog();
    cams[1].ClearLog();
    for (size_t i = 0; i < monikers.size(); ++i) {
        // Filter and interface live for one pass of the loop, so both filters are already released
        // when the counts are checked at the end.
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(monikers[i]->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter.out())),
                  S_OK);
        ComPtr<IKsObject> ksObject;
        ASSERT_EQ(filter->QueryInterface(IID_IKsObject, reinterpret_cast<void**>(ksObject.out())), S_OK);
        HANDLE device = ksObject->KsGetObjectHandle();
        ASSERT_NE(device, nullptr);

        CAMERA_STATE state = {};
        DWORD returned = 0;
        ASSERT_TRUE(DeviceIoControl(device, IOCTL_CAMERA_GET_STATE, &state, sizeof(state), &state, sizeof(state),
                                    &returned, nullptr));
        // The reply fills the whole structure: 32 bytes, the same length that the log shows for
        // input and output.
        EXPECT_EQ(returned, sizeof(state));
        EXPECT_EQ(state.CurrentWidth, expectedWidth[i]);
        EXPECT_EQ(state.CurrentHeight, expectedHeight[i]);

        std::vector<camsim::LogEntry> log = cams[i].Log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].code, static_cast<uint32_t>(IOCTL_CAMERA_GET_STATE));
        EXPECT_EQ(log[0].inputLength, 32u);
        EXPECT_EQ(log[0].outputLength, 32u);
        EXPECT_TRUE(log[0].succeeded);
        // The log holds the input as it was sent, eight zero words of 4 bytes, and not the reply,
        // although both use the same buffer.
        EXPECT_EQ(log[0].Words(), std::vector<int32_t>(8, 0));
    }
    // Each probe reached its own camera only.
    EXPECT_EQ(cams[0].Log().size(), 1u);
    ReleaseAll(monikers);
    EXPECT_EQ(camsim::LiveFilters(), 0);
    EXPECT_EQ(camsim::FilterObjects().references, 0);
}

} // namespace
