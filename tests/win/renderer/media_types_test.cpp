// The base renderer's media hooks: the media-type check, taking over a
// connected type's bitmap header and announcing the camera size, and
// rendering samples through a small IMediaSample test double.
#include "renderer_test_support.h"

#include "deinterlace.h"

namespace {

using camsim::CameraWith;

struct CheckCase {
    const char* what;
    GUID major, sub, format;
    HRESULT expected;
};

// Each refused row differs from an accepted combination in exactly one of the three GUIDs, so a
// check that skipped one of them would fail at least one row.
const CheckCase kChecks[] = {
    {"video RGB24 VIDEOINFOHEADER", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, S_OK},
    {"video RGB24 VIDEOINFOHEADER2", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo2, S_OK},
    {"video RGB32", MEDIATYPE_Video, MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, E_INVALIDARG},
    {"video RGB565", MEDIATYPE_Video, MEDIASUBTYPE_RGB565, FORMAT_VideoInfo, E_INVALIDARG},
    {"video RGB8", MEDIATYPE_Video, MEDIASUBTYPE_RGB8, FORMAT_VideoInfo2, E_INVALIDARG},
    {"video RGB24 wave format", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_WaveFormatEx, E_INVALIDARG},
    {"video RGB24 MPEG format", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_MPEGVideo, E_INVALIDARG},
    {"video RGB24 no format type", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, GUID_NULL, E_INVALIDARG},
    {"audio with RGB24", MEDIATYPE_Audio, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, E_INVALIDARG},
    {"stream with RGB24", MEDIATYPE_Stream, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, E_INVALIDARG},
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.what; }

class CheckMediaTypeTable : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckMediaTypeTable, AcceptsOnlyRgb24Video) {
    const CheckCase& c = GetParam();
    camsim::Cameras none;
    TestRenderer r = NewRenderer();
    // One block serves all rows, with the header at 48 even for FORMAT_VideoInfo2, whose header
    // belongs at 72. That is enough because the check looks at the GUIDs alone.
    FormatBlock block(sizeof(VIDEOINFOHEADER2));
    block.PutHeader(48, 320, 240);
    TestMediaType mt(c.major, c.sub, c.format, block.data(), sizeof(VIDEOINFOHEADER2));
    EXPECT_EQ(c.expected, r.impl->CheckMediaType(mt.get())) << c.what;

    // The input pin answers a query from the same check.
    ComPtr<IBaseFilter> pFilter;
    ASSERT_EQ(S_OK, r.config.As(&pFilter));
    ComPtr<IPin> pPin;
    ASSERT_EQ(S_OK, pFilter->FindPin(L"In", pPin.GetAddressOf()));
    // The pin reports a refusal as S_FALSE, a success code, where the check itself returns
    // E_INVALIDARG. Callers of QueryAccept must therefore compare with S_OK.
    EXPECT_EQ(c.expected == S_OK ? S_OK : S_FALSE, pPin->QueryAccept(mt.get())) << c.what;
}

INSTANTIATE_TEST_SUITE_P(MediaTypeCases, CheckMediaTypeTable, ::testing::ValuesIn(kChecks),
                         [](const ::testing::TestParamInfo<CheckCase>& info) {
                             // The index is used because the descriptions contain spaces, which
                             // test names may not.
                             return "Case" + std::to_string(info.index);
                         });

TEST(CheckMediaType, NullTypeGivesEPointer) {
    camsim::Cameras none;
    TestRenderer r = NewRenderer();
    EXPECT_EQ(E_POINTER, r.impl->CheckMediaType(nullptr));
}

// Sizes that can't be rendered, and even a type without a block, pass at this stage. SetMediaType
// refuses the missing block, and DoRenderSample deals with the size.
TEST(CheckMediaType, HeaderAndBlockAreNotExamined) {
    camsim::Cameras none;
    TestRenderer r = NewRenderer();
    const LONG sizes[][2] = {{0, 0}, {640, -480}, {-5, 7}};
    for (const auto& size : sizes) {
        FormatBlock block(sizeof(VIDEOINFOHEADER));
        block.PutHeader(48, size[0], size[1]);
        TestMediaType mt(MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, block.data(), sizeof(VIDEOINFOHEADER));
        EXPECT_EQ(S_OK, r.impl->CheckMediaType(mt.get()));
    }
    TestMediaType bare(MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo);
    EXPECT_EQ(S_OK, r.impl->CheckMediaType(bare.get()));
}

// Renders one sample of the connected size and returns the frame that the
// camera received.
std::vector<uint8_t> RenderedFrame(const TestRenderer& r, const CameraWith& cam, const SourceFrame& frame) {
    // The sample points at the frame's own memory, so a blend done in place can be seen afterwards
    // in frame.bytes().
    TestSample sample(frame.data(), static_cast<long>(frame.size()));
    EXPECT_EQ(S_OK, r.impl->DoRenderSample(&sample));
    // After a failed render this is whatever the camera received earlier, so the result means
    // something only if the expectation above held.
    return cam.camera().LastFrame();
}

// The offset is the place of bmiHeader in the format block: 48 after two rectangles, two DWORDs
// and a REFERENCE_TIME, and 72 with the 24 further bytes of VIDEOINFOHEADER2.
struct HeaderPlace {
    const char* what;
    GUID format;
    size_t blockSize;
    size_t offset;
};

void PrintTo(const HeaderPlace& c, std::ostream* os) { *os << c.what; }

class SetMediaTypeHeader : public ::testing::TestWithParam<HeaderPlace> {};

TEST_P(SetMediaTypeHeader, TakesTheBitmapHeaderAtItsOffset) {
    const HeaderPlace& c = GetParam();
    CameraWith cam(32, 24);
    TestRenderer r = NewRenderer();
    FormatBlock block(c.blockSize);
    // A decoy at the other format's offset, where a header would be too.
    block.PutHeader(c.offset == 48 ? 24 : 48, 8, 8);
    // Written last because the two 40-byte headers overlap, for example 48 to 87 with 72 to 111.
    // The decoy's width and height lie in its first 12 bytes and survive, so reading at the wrong
    // offset really yields 8 x 8.
    block.PutHeader(c.offset, 32, 24);
    TestMediaType mt(MEDIATYPE_Video, MEDIASUBTYPE_RGB24, c.format, block.data(), static_cast<ULONG>(c.blockSize));
    ASSERT_EQ(S_OK, r.impl->SetMediaType(mt.get()));
    // 32 x 24 is the camera size: the sample goes out as it is.
    SourceFrame frame(32, 24);
    // Had the decoy been taken, the sample would count as 8 x 8 and be scaled up to 32 x 24, so
    // the bytes would differ.
    EXPECT_EQ(frame.bytes(), RenderedFrame(r, cam, frame)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    HeaderPlaces, SetMediaTypeHeader,
    ::testing::Values(HeaderPlace{"VIDEOINFOHEADER", FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER), 48},
                      HeaderPlace{"VIDEOINFOHEADER2", FORMAT_VideoInfo2, sizeof(VIDEOINFOHEADER2), 72}));

// The query comes first because the announced size is the one in its reply. The 12 bytes are three
// 32-bit words: the code, the width and the height.
TEST(SetMediaType, AnnouncesTheCameraSizeNotTheInputSize) {
    CameraWith cam(640, 480);
    TestRenderer r = NewRenderer();
    cam.camera().ClearLog();
    EXPECT_EQ(S_OK, Connect(r, 320, 240));
    Requests log(cam.camera());
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ(IOCTL_CAMERA_GET_STATE, log[0].code);
    EXPECT_EQ((std::vector<int32_t>{CAMERA_PARAM_FRAME_SIZE, 640, 480}), log[1].Words());
    EXPECT_EQ(12u, log[1].inputLength);
}

TEST(SetMediaType, MissingOrShortBlockGivesEUnexpectedWithoutADriverCall) {
    CameraWith cam(32, 24);
    TestRenderer r = NewRenderer();
    ASSERT_EQ(S_OK, Connect(r, 32, 24));
    struct Short {
        GUID format;
        size_t size;
    };
    const Short blocks[] = {{FORMAT_VideoInfo, 0},
                            {FORMAT_VideoInfo, 87},
                            {FORMAT_VideoInfo2, 0},
                            {FORMAT_VideoInfo2, 111},
                            {FORMAT_VideoInfo2, 88}};
    for (const Short& b : blocks) {
        FormatBlock block(b.size);
        cam.camera().ClearLog();
        TestMediaType mt(MEDIATYPE_Video, MEDIASUBTYPE_RGB24, b.format, b.size ? block.data() : nullptr,
                         static_cast<ULONG>(b.size));
        EXPECT_EQ(E_UNEXPECTED, r.impl->SetMediaType(mt.get())) << b.size;
        EXPECT_TRUE(cam.camera().Log().empty());
    }
    // The header of the earlier connection is still in force.
    SourceFrame frame(32, 24);
    EXPECT_EQ(frame.bytes(), RenderedFrame(r, cam, frame));
}

// The block holds a readable 8 x 8 header, but under this format type it must be ignored. The 32 x
// 24 sample arriving unscaled proves that the old header stayed.
TEST(SetMediaType, OtherFormatTypeKeepsTheHeaderAndStillAnnouncesTheSize) {
    CameraWith cam(32, 24);
    TestRenderer r = NewRenderer();
    ASSERT_EQ(S_OK, Connect(r, 32, 24));
    FormatBlock block(sizeof(VIDEOINFOHEADER));
    block.PutHeader(48, 8, 8);
    TestMediaType mt(MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_WaveFormatEx, block.data(), sizeof(VIDEOINFOHEADER));
    EXPECT_EQ(S_OK, r.impl->SetMediaType(mt.get()));
    SourceFrame frame(32, 24);
    EXPECT_EQ(frame.bytes(), RenderedFrame(r, cam, frame));
}

TEST(SetMediaType, NullTypeGivesEPointer) {
    CameraWith cam(32, 24);
    TestRenderer r = NewRenderer();
    cam.camera().ClearLog();
    EXPECT_EQ(E_POINTER, r.impl->SetMediaType(nullptr));
    EXPECT_TRUE(cam.camera().Log().empty());
}

// The header is stored before the driver is asked, so it stays even when Connect fails. The
// evidence is the changed error: 32 x 24 needs 96 * 24 = 2304 bytes, so the 10-byte sample is now
// refused for its length before the missing device matters.
TEST(SetMediaType, WithoutDeviceStoresTheHeaderButFails) {
    camsim::Cameras none;
    TestRenderer r = NewRenderer();
    GuardedBuffer tiny(10);
    TestSample before(tiny.data(), 10);
    // No header yet: width 0, so a 10-byte sample is long enough.
    EXPECT_EQ(E_FAIL, r.impl->DoRenderSample(&before));
    EXPECT_EQ(E_FAIL, Connect(r, 32, 24));
    // Now 32 x 24 is connected, and the same sample is too short.
    TestSample after(tiny.data(), 10);
    EXPECT_EQ(E_INVALIDARG, r.impl->DoRenderSample(&after));
}

// A refused size command is reported here, whereas sending a frame ignores it. The second call
// succeeds because only one failure was ordered, and it shows that no error state remains.
TEST(SetMediaType, RefusedFrameSizeGivesEFail) {
    CameraWith cam(32, 24);
    TestRenderer r = NewRenderer();
    cam.camera().FailNext(IOCTL_CAMERA_SET_PARAMETER, 1, CAMERA_PARAM_FRAME_SIZE);
    EXPECT_EQ(E_FAIL, Connect(r, 32, 24));
    EXPECT_EQ(S_OK, Connect(r, 32, 24));
}

TEST(DoRenderSample, DeinterlaceOnBlendsTheSampleInPlaceBeforeSending) {
    CameraWith cam(64, 48);
    TestRenderer r = NewRenderer();
    ASSERT_EQ(S_OK, Connect(r, 64, 48));
    ASSERT_EQ(S_OK, r.config->SetResizeParam(1, 1));
    SourceFrame frame(64, 48, 5);
    std::vector<uint8_t> expected = frame.bytes();
    // Source and destination are the same buffer, as in the renderer, so the expected bytes come
    // from the same kind of in-place blend.
    DeinterlaceRgb24(expected.data(), expected.data(), 64, 48, Stride(64));
    // Guards the test itself: if the blend left this pattern unchanged, the checks below would
    // pass without any deinterlacing.
    ASSERT_NE(frame.bytes(), expected);
    EXPECT_EQ(expected, RenderedFrame(r, cam, frame));
    EXPECT_EQ(expected, frame.bytes());
}

TEST(DoRenderSample, DeinterlaceOffLeavesTheSampleUntouched) {
    CameraWith cam(64, 48);
    TestRenderer r = NewRenderer();
    ASSERT_EQ(S_OK, Connect(r, 64, 48));
    SourceFrame frame(64, 48, 5);
    const std::vector<uint8_t> original = frame.bytes();
    EXPECT_EQ(original, RenderedFrame(r, cam, frame));
    EXPECT_EQ(original, frame.bytes());
}

// The blend writes into the sample before the send and isn't undone when the send fails. A caller
// that delivers the same sample again would have it blended twice.
TEST(DoRenderSample, DeinterlacedSampleStaysChangedWhenTheFrameFails) {
    CameraWith cam(64, 48);
    TestRenderer r = NewRenderer();
    ASSERT_EQ(S_OK, Connect(r, 64, 48));
    ASSERT_EQ(S_OK, r.config->SetResizeParam(1, 1));
    SourceFrame frame(64, 48, 5);
    const std::vector<uint8_t> original = frame.bytes();
    cam.camera().FailNext(IOCTL_CAMERA_SEND_FRAME, 1);
    TestSample sample(frame.data(), static_cast<long>(frame.size()));
    EXPECT_EQ(E_FAIL, r.impl->DoRenderSample(&sample));
    EXPECT_NE(original, frame.bytes());
    // The next sample is rendered as usual.
    SourceFrame next(64, 48, 6);
    TestSample nextSample(next.data(), static_cast<long>(next.size()));
    EXPECT_EQ(S_OK, r.impl->DoRenderSample(&nextSample));
    // next.bytes() is read after the render, so it already holds the blended picture and not the
    // original pattern.
    EXPECT_EQ(next.bytes(), cam.camera().LastFrame());
}

TEST(DoRenderSample, TopDownFormatPassesTheNegativeHeightOn) {
    CameraWith cam(64, 48);
    TestRenderer r = NewRenderer();
    ASSERT_EQ(S_OK, Connect(r, 64, -48));
    // Both settings are run because a negative height must skip the blend as well as the scaling.
    // With the setting at 1, a blend would show as changed sample bytes.
    for (LONG interlaced : {0, 1}) {
        ASSERT_EQ(S_OK, r.config->SetResizeParam(interlaced, 1));
        SourceFrame frame(64, 48, 5);
        const std::vector<uint8_t> original = frame.bytes();
        cam.camera().ClearLog();
        // The frame operation scales nothing for a negative height: the
        // camera gets the black buffer, and the sample keeps its bytes.
        EXPECT_EQ(std::vector<uint8_t>(FrameLength(64, 48), 0), RenderedFrame(r, cam, frame));
        EXPECT_EQ(original, frame.bytes());
        ExpectSizedFrame(Requests(cam.camera()), 1, 64, 48);
    }
}

// Width 0 makes the required length 0, so an empty sample passes the length check. The pointer
// isn't null but has no readable byte behind it, so a blend that ran anyway would fault.
TEST(DoRenderSample, EmptyFormatWithDeinterlaceSkipsTheBlend) {
    CameraWith cam(16, 16);
    TestRenderer r = NewRenderer();
    ASSERT_EQ(S_OK, Connect(r, 0, 16));
    ASSERT_EQ(S_OK, r.config->SetResizeParam(1, 1));
    GuardedBuffer nothing(0);
    TestSample sample(nothing.data(), 0);
    EXPECT_EQ(S_OK, r.impl->DoRenderSample(&sample));
    EXPECT_EQ(std::vector<uint8_t>(FrameLength(16, 16), 0), cam.camera().LastFrame());
}

// The sample is one byte short of 192 * 48 = 9216. The sign of the height doesn't change the
// length needed, and the check must come before the blend, which would otherwise touch the missing
// byte.
TEST(DoRenderSample, ShortSampleIsDroppedWithoutAReadPastIt) {
    CameraWith cam(64, 48);
    TestRenderer r = NewRenderer();
    for (LONG height : {48, -48}) {
        ASSERT_EQ(S_OK, Connect(r, 64, height));
        for (LONG interlaced : {0, 1}) {
            ASSERT_EQ(S_OK, r.config->SetResizeParam(interlaced, 1));
            GuardedBuffer shortFrame(FrameLength(64, 48) - 1);
            TestSample sample(shortFrame.data(), static_cast<long>(shortFrame.size()));
            cam.camera().ClearLog();
            EXPECT_EQ(E_INVALIDARG, r.impl->DoRenderSample(&sample));
            EXPECT_TRUE(cam.camera().Log().empty());
        }
    }
}

TEST(DoRenderSample, FormatWhoseFrameExceedsThirtyTwoBitsIsDropped) {
    CameraWith cam(64, 48);
    TestRenderer r = NewRenderer();
    SourceFrame frame(64, 48);
    // INT32_MIN has no positive counterpart in 32 bits, so its magnitude has to be taken in a
    // wider type: 192 * 2147483648 is far beyond the limit. Connect accepts all three sizes, which
    // leaves the refusal to the render call.
    const LONG sizes[][2] = {{100000, 100000}, {64, INT32_MIN}, {0x7FFFFFFF, 1}};
    for (const auto& size : sizes) {
        ASSERT_EQ(S_OK, Connect(r, size[0], size[1]));
        cam.camera().ClearLog();
        TestSample sample(frame.data(), static_cast<long>(frame.size()));
        EXPECT_EQ(E_INVALIDARG, r.impl->DoRenderSample(&sample)) << size[0] << " x " << size[1];
        EXPECT_TRUE(cam.camera().Log().empty());
    }
}

TEST(DoRenderSample, NullSampleOrMissingBufferFailsAndSendsNothing) {
    CameraWith cam(64, 48);
    TestRenderer r = NewRenderer();
    ASSERT_EQ(S_OK, Connect(r, 64, 48));
    cam.camera().ClearLog();
    EXPECT_EQ(E_POINTER, r.impl->DoRenderSample(nullptr));
    TestSample noBuffer(nullptr, FrameLength(64, 48));
    EXPECT_EQ(E_POINTER, r.impl->DoRenderSample(&noBuffer));
    SourceFrame frame(64, 48);
    TestSample failing(frame.data(), static_cast<long>(frame.size()));
    failing.m_hrGetPointer = E_UNEXPECTED;
    EXPECT_EQ(E_UNEXPECTED, r.impl->DoRenderSample(&failing));
    EXPECT_TRUE(cam.camera().Log().empty());
}

// Both hooks succeed with no camera present, and the second Active shows that the pair can be
// repeated.
TEST(ActiveInactive, ActiveSucceedsAndInactiveRunsTheBase) {
    camsim::Cameras none;
    TestRenderer r = NewRenderer();
    EXPECT_EQ(S_OK, r.impl->Active());
    EXPECT_EQ(S_OK, r.impl->Inactive());
    EXPECT_EQ(S_OK, r.impl->Active());
}

} // namespace
