// Device discovery over the simulated cameras: which camera the renderer
// feeds after construction and after SetZeloDeviceName, seen by which camera
// receives the next request, and every capture filter released again.
#include "renderer_test_support.h"

namespace {

using camsim::Cameras;
using camsim::CameraSpec;
using camsim::Variant;

// Index of the camera that receives the renderer's next request, or -1 when
// none does.
int HeldCamera(const TestRenderer& r, const Cameras& cams) {
    // Empties the logs so that the one query below identifies the held camera. Checks on probing
    // have to be made before calling this.
    for (size_t i = 0; i < cams.size(); ++i) cams[i].ClearLog();
    LONG fps = 0;
    EXPECT_EQ(S_OK, r.config->GetDefaultFPS(&fps));
    int held = -1;
    for (size_t i = 0; i < cams.size(); ++i) {
        // The loop goes on after a hit, so that a second camera receiving the same request is
        // noticed.
        if (!cams[i].Log().empty()) {
            EXPECT_EQ(-1, held) << "two cameras received the request";
            held = static_cast<int>(i);
        }
    }
    return held;
}

// The caller keeps ownership of the string across the call and frees it afterwards, whatever the
// result.
HRESULT SetName(const TestRenderer& r, const std::wstring& name) {
    BSTR text = MakeBstr(name);
    HRESULT hr = r.config->SetZeloDeviceName(text);
    SysFreeString(text);
    return hr;
}

struct DiscoveryCase {
    const char* what;
    std::vector<CameraSpec> cameras;
    int held; // -1: none
    // Cameras that must never have been bound or probed.
    std::vector<int> untouched;
};

const DiscoveryCase kCases[] = {
    {"no camera at all", {}, -1, {}},
    {"none answers", {{"A", 640, 480, Variant::DeadHandle}, {"B", 640, 480, Variant::NoKsObject}}, -1, {}},
    {"one answering with another name", {{"Other camera"}}, 0, {}},
    {"several answering, none named: the last", {{"A"}, {"B"}, {"C"}}, 2, {}},
    {"the named one, though not the last", {{"A"}, {camsim::kDefaultName}, {"C"}}, 1, {2}},
    {"two named: the first, the second never bound", {{camsim::kDefaultName}, {camsim::kDefaultName}}, 0, {1}},
    {"named but not answering: the other one",
     {{camsim::kDefaultName, 640, 480, Variant::DeadHandle}, {"Other"}},
     1,
     {}},
    {"named but without IKsObject: the other one",
     {{"Other"}, {camsim::kDefaultName, 640, 480, Variant::NoKsObject}},
     0,
     {}},
    {"answering before a dead one stays held", {{"A"}, {"B", 640, 480, Variant::DeadHandle}}, 0, {}},
    {"names compare case-sensitively", {{"TEVURO VIRTUAL CAMERA"}, {"tevuro virtual camera"}, {"X"}}, 2, {}},
};

void PrintTo(const DiscoveryCase& c, std::ostream* os) { *os << c.what; }

class DiscoveryTable : public ::testing::TestWithParam<DiscoveryCase> {};

TEST_P(DiscoveryTable, ConstructionChoosesTheDevice) {
    const DiscoveryCase& c = GetParam();
    // Created before the renderer, whose construction already runs discovery.
    Cameras cams(c.cameras);
    {
        TestRenderer r = NewRenderer();
        // Read while the logs still hold the probes of construction; HeldCamera clears them.
        for (int i : c.untouched) {
            EXPECT_TRUE(cams[i].Log().empty()) << "camera " << i << " was probed";
        }
        EXPECT_EQ(c.held, HeldCamera(r, cams));
        // Only the held device's filter stays alive.
        EXPECT_EQ(c.held >= 0 ? 1 : 0, camsim::LiveFilters());
        EXPECT_EQ(c.held >= 0 ? S_OK : E_FAIL, r.config->SetDefaultFPS(30));
    }
    // The renderer is gone at the end of the inner scope while the cameras still exist, so the
    // last filter must have been released by the renderer.
    EXPECT_EQ(0, camsim::LiveFilters());
}

INSTANTIATE_TEST_SUITE_P(DiscoveryCases, DiscoveryTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DiscoveryCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

TEST(SetZeloDeviceName, ChoosesTheNamedCamera) {
    Cameras cams({{"A"}, {"B"}, {"C"}});
    TestRenderer r = NewRenderer();
    EXPECT_EQ(S_OK, SetName(r, L"B"));
    EXPECT_EQ(1, HeldCamera(r, cams));
    EXPECT_EQ(S_OK, SetName(r, L"A"));
    EXPECT_EQ(0, HeldCamera(r, cams));
    // Case matters: no match, so the last answering camera.
    EXPECT_EQ(S_OK, SetName(r, L"a"));
    EXPECT_EQ(2, HeldCamera(r, cams));
    // Four discovery runs, counting construction, have held a filter each, and one is left.
    EXPECT_EQ(1, camsim::LiveFilters());
}

TEST(SetZeloDeviceName, EmptyNameMatchesNoCameraSoTheLastIsHeld) {
    Cameras cams({{camsim::kDefaultName}, {"B"}});
    TestRenderer r = NewRenderer();
    // Construction looks for the default name and finds camera 0, so the move to camera 1 is due
    // to the empty name.
    EXPECT_EQ(0, HeldCamera(r, cams));
    EXPECT_EQ(S_OK, SetName(r, L""));
    EXPECT_EQ(1, HeldCamera(r, cams));
}

TEST(SetZeloDeviceName, NullNameIsTheEmptyName) {
    Cameras cams({{camsim::kDefaultName}, {"B"}});
    TestRenderer r = NewRenderer();
    EXPECT_EQ(S_OK, r.config->SetZeloDeviceName(nullptr));
    EXPECT_EQ(1, HeldCamera(r, cams));
}

TEST(SetZeloDeviceName, SameNameStillDropsAndChoosesAfresh) {
    Cameras cams({{camsim::kDefaultName}, {"B"}});
    TestRenderer r = NewRenderer();
    EXPECT_EQ(0, HeldCamera(r, cams));
    // The named camera fails its next probe, so this run falls back to B.
    cams[0].ClearLog();
    // One failure is enough: it hits the probe of the next run, and later queries are answered
    // again.
    cams[0].FailNext(IOCTL_CAMERA_GET_STATE, 1);
    EXPECT_EQ(S_OK, SetName(r, camsim::CameraSpec(camsim::kDefaultName).name));
    // Exactly one query proves that an unchanged name does not skip discovery.
    EXPECT_EQ(1u, Requests(cams[0]).Count(IOCTL_CAMERA_GET_STATE));
    EXPECT_EQ(1, HeldCamera(r, cams));
    // And the next run with the same name finds it again.
    EXPECT_EQ(S_OK, SetName(r, camsim::CameraSpec(camsim::kDefaultName).name));
    EXPECT_EQ(0, HeldCamera(r, cams));
    EXPECT_EQ(1, camsim::LiveFilters());
}

TEST(SetZeloDeviceName, NonAsciiNameGoesThroughTheAnsiCodePage) {
    // The match needs the given name and the camera's friendly name to come out of the conversion
    // alike.
    const std::wstring name = L"Kamera \u00e4\u00f6\u00fc";
    Cameras cams({{name.c_str()}, {"B"}});
    TestRenderer r = NewRenderer();
    // The default name matches neither camera, so the last one is held until the name is set.
    EXPECT_EQ(1, HeldCamera(r, cams));
    EXPECT_EQ(S_OK, SetName(r, name));
    EXPECT_EQ(0, HeldCamera(r, cams));
}

TEST(SetZeloDeviceName, NameOfMoreThan255AnsiBytesIsRefusedAndNothingRuns) {
    Cameras cams({{"A"}, {"B"}});
    TestRenderer r = NewRenderer();
    EXPECT_EQ(S_OK, SetName(r, L"A"));
    cams[0].ClearLog();
    cams[1].ClearLog();
    // 256 characters give 256 bytes, one more than is accepted.
    EXPECT_EQ(E_INVALIDARG, SetName(r, std::wstring(256, L'x')));
    // Discovery did not run, and the stored name is still "A".
    EXPECT_TRUE(cams[0].Log().empty());
    EXPECT_TRUE(cams[1].Log().empty());
    // Index 0 shows that the refused call also left the held device alone.
    EXPECT_EQ(0, HeldCamera(r, cams));
    EXPECT_EQ(S_OK, SetName(r, L""));
    EXPECT_EQ(1, HeldCamera(r, cams));
}

TEST(SetZeloDeviceName, NameOfExactly255BytesIsTaken) {
    // The upper limit itself: 255 characters of one byte each.
    const std::wstring name(255, L'n');
    Cameras cams({{name.c_str()}, {"B"}});
    TestRenderer r = NewRenderer();
    // Camera 1 is the fallback here, so index 0 below can come only from a match on the full name.
    EXPECT_EQ(1, HeldCamera(r, cams));
    EXPECT_EQ(S_OK, SetName(r, name));
    EXPECT_EQ(0, HeldCamera(r, cams));
}

TEST(SetZeloDeviceName, TextEndsAtTheFirstZeroCharacter) {
    Cameras cams({{"A"}, {"B"}});
    TestRenderer r = NewRenderer();
    // The length of 6 is given explicitly, for A, the zero and four more characters. Without it
    // the wstring would end at the zero and the tail would never be passed.
    EXPECT_EQ(S_OK, SetName(r, std::wstring(L"A\0junk", 6)));
    EXPECT_EQ(0, HeldCamera(r, cams));
}

TEST(Discovery, CamerasGoneReleasesTheHeldDevice) {
    // Declared outside the block so that the renderer outlives the cameras it was built with.
    TestRenderer r;
    {
        Cameras cams({{camsim::kDefaultName}});
        r = NewRenderer();
        LONG fps = 0;
        // This query fills the cache with the camera's 640 x 480, which the end of the test reads
        // back.
        EXPECT_EQ(S_OK, r.config->GetDefaultFPS(&fps));
        EXPECT_EQ(1, camsim::LiveFilters());
    }
    Cameras none;
    // Any name would do: the run finds no camera, and its effect here is to drop the device held
    // so far.
    EXPECT_EQ(S_OK, SetName(r, L"anything"));
    EXPECT_EQ(0, camsim::LiveFilters());
    EXPECT_EQ(E_FAIL, r.config->SetDefaultFPS(30));
    LONG width = -1, height = -1;
    // The cache still holds the old camera's last reply.
    EXPECT_EQ(S_OK, r.config->GetCurrentZeloSize(&width, &height));
    EXPECT_EQ(640, width);
    EXPECT_EQ(480, height);
}

TEST(Discovery, ProbeIsOneStateQueryOfThirtyTwoZeroBytesAndFillsNoCache) {
    Cameras cams({{"A", 800, 600}, {"B", 320, 240}});
    TestRenderer r = NewRenderer();
    for (size_t i = 0; i < cams.size(); ++i) {
        Requests log(cams[i]);
        // One entry each means that B's probe followed A's without a second query to either, and
        // that construction sent nothing else.
        ASSERT_EQ(1u, log.size()) << "camera " << i;
        EXPECT_EQ(IOCTL_CAMERA_GET_STATE, log[0].code);
        EXPECT_EQ(32u, log[0].inputLength);
        EXPECT_EQ(32u, log[0].outputLength);
        // 32 bytes are eight words of four bytes, all zero.
        EXPECT_EQ(std::vector<int32_t>(8, 0), log[0].Words());
    }
    // The probes' replies were thrown away: with the next query failing, the
    // getters still report the zero cache of construction.
    cams[1].FailNext(IOCTL_CAMERA_GET_STATE, 1);
    // The -1 presets tell a reported zero apart from an output that was never written.
    LONG width = -1, height = -1;
    EXPECT_EQ(S_OK, r.config->GetCurrentZeloSize(&width, &height));
    EXPECT_EQ(0, width);
    EXPECT_EQ(0, height);
}

TEST(Discovery, ReleasingTheRendererReleasesTheCaptureFilterOnce) {
    Cameras cams({{"A"}, {camsim::kDefaultName}});
    {
        TestRenderer r = NewRenderer();
        camsim::FilterCounts counts = camsim::FilterObjects();
        EXPECT_EQ(1, counts.live);
        // A answered first and was replaced, so its filter must be gone already, and the named
        // camera's filter has a single owner.
        EXPECT_EQ(1, counts.references);
    }
    EXPECT_EQ(0, camsim::LiveFilters());
}

} // namespace
