// The renderer behind an upstream that nobody here wrote: Wine's File Source
// (Async.) and AVI Splitter playing an uncompressed AVI file.
#include <gtest/gtest.h>

#include <string>

#include "avi_graph.h"
#include "avi_writer.h"
#include "renderer_graph.h"

using namespace graph_test;

namespace {

// An AVI file in the temporary directory, removed again with the object.
class CTemporaryAvi {
public:
    explicit CTemporaryAvi(const wchar_t* pName) {
        wchar_t dir[MAX_PATH];
        const DWORD n = GetTempPathW(MAX_PATH, dir);
        if (n > 0 && n < MAX_PATH) m_Path = std::wstring(dir) + pName;
    }
    ~CTemporaryAvi() {
        if (!m_Path.empty()) DeleteFileW(m_Path.c_str());
    }
    CTemporaryAvi(const CTemporaryAvi&) = delete;
    CTemporaryAvi& operator=(const CTemporaryAvi&) = delete;

    const std::wstring& Path() const { return m_Path; }

    // count numbered frames of width x height at framesPerSecond.
    HRESULT WriteNumberedFrames(int32_t width, int32_t height, int count, int32_t framesPerSecond) {
        if (m_Path.empty()) return E_FAIL;
        CAviWriter avi;
        HRESULT hr = avi.Open(m_Path.c_str(), width, height, framesPerSecond);
        for (int i = 0; SUCCEEDED(hr) && i < count; ++i) {
            hr = avi.WriteFrame(NumberedFrame(i, static_cast<size_t>(avi.FrameLength())).data());
        }
        return SUCCEEDED(hr) ? avi.Close() : hr;
    }

private:
    std::wstring m_Path;
};

} // namespace

TEST(GraphWineSplitter, UncompressedAviReachesTheCameraFrameByFrameInOrder) {
    constexpr int kFrames = 50;
    constexpr size_t kLength = 64 * 3 * 48;
    CTemporaryAvi clip(L"zelo_graph_test.avi");
    ASSERT_HRESULT_SUCCEEDED(clip.WriteNumberedFrames(64, 48, kFrames, 100));

    camsim::CameraWith cameras(64, 48);
    const camsim::Camera camera = cameras.camera();
    {
        ComPtr<IGraphBuilder> graph;
        ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                                  reinterpret_cast<void**>(graph.GetAddressOf())));
        ComPtr<IBaseFilter> renderer;
        ASSERT_HRESULT_SUCCEEDED(CreateRenderer(&renderer));
        ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(renderer.Get(), L"Zelo Renderer"));
        ASSERT_HRESULT_SUCCEEDED(AddAviPlayback(graph.Get(), clip.Path().c_str(), renderer.Get()));
        camera.ClearLog();

        ComPtr<IMediaControl> control;
        ComPtr<IMediaEvent> events;
        ASSERT_HRESULT_SUCCEEDED(graph.As(&control));
        ASSERT_HRESULT_SUCCEEDED(
            graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(events.GetAddressOf())));
        // Without a reference clock no sample is late, so no quality message
        // asks the splitter to drop frames on a busy machine: every frame counts.
        ComPtr<IMediaFilter> timing;
        ASSERT_HRESULT_SUCCEEDED(graph.As(&timing));
        ASSERT_HRESULT_SUCCEEDED(timing->SetSyncSource(nullptr));
        ASSERT_HRESULT_SUCCEEDED(control->Run());
        long event = 0;
        EXPECT_EQ(S_OK, events->WaitForCompletion(60000, &event));
        EXPECT_EQ(EC_COMPLETE, event);
        control->Stop();
    }

    const std::vector<SentFrame> sent = SentFrames(camera.Log());
    ASSERT_EQ(static_cast<size_t>(kFrames), sent.size());
    for (int i = 0; i < kFrames; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(NumberedFrame(i, sent[i].head.size()), sent[i].head);
        EXPECT_EQ(kLength, sent[i].length);
        EXPECT_TRUE(sent[i].succeeded);
        EXPECT_TRUE(sent[i].sizeJustBefore);
    }
    EXPECT_EQ(NumberedFrame(kFrames - 1, kLength), camera.LastFrame());
    EXPECT_EQ(0, camsim::LiveFilters());
}
