// The platform's own file source and AVI splitter feed the test renderer:
// the connection, allocator, scheduling and end of stream work with an
// upstream that nobody here wrote.
#include "graph_fixture.h"
#include "avi_writer.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Uses the base fixture's graph and renderer but not its AddFilters, so m_pSource stays null and
// the base TearDown passes over it.
class ForeignUpstream : public RendererGraph {
protected:
    void SetUp() override {
        RendererGraph::SetUp();
        WCHAR szDir[MAX_PATH] = {};
        ASSERT_NE(0u, GetTempPathW(MAX_PATH, szDir));
        // GetTempPathW returns the directory with its trailing backslash, so the name can follow
        // directly.
        m_Path = std::wstring(szDir) + L"renbase_test.avi";
    }

    void TearDown() override {
        // The graph's file source may hold the file open, so the graph goes before the file is
        // deleted.
        RendererGraph::TearDown();
        DeleteFileW(m_Path.c_str());
    }

    // Writes the file, adds its source and connects it to the renderer
    // through whatever the graph inserts between them.
    // Every byte of frame n holds n; 50 frames per second.
    void BuildFromFile(LONG nWidth, LONG nHeight, int nFrames) {
        {
            // The inner block ends the writer's life before the graph opens the same file.
            CAviWriter writer;
            ASSERT_EQ(S_OK, writer.Open(m_Path.c_str(), nWidth, nHeight, 50));
            std::vector<uint8_t> frame(static_cast<size_t>(writer.FrameLength()));
            for (int n = 0; n < nFrames; ++n) {
                // The number is cut to one byte, so frames can be told apart up to 256 of them;
                // frame 256 would look like frame 0.
                std::fill(frame.begin(), frame.end(), static_cast<uint8_t>(n));
                ASSERT_EQ(S_OK, writer.WriteFrame(frame.data()));
            }
            ASSERT_EQ(S_OK, writer.Close());
        }
        // The graph can connect only pins of filters it already holds, so both ends are added
        // before Connect.
        ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pRenderer, L"renderer"));
        ComPtr<IBaseFilter> pFileSource;
        ASSERT_EQ(S_OK, m_pGraph->AddSourceFilter(m_Path.c_str(), L"file", &pFileSource));
        ComPtr<IEnumPins> pPins;
        ASSERT_EQ(S_OK, pFileSource->EnumPins(&pPins));
        ComPtr<IPin> pOut;
        // The count may be null because just one pin is asked for.
        ASSERT_EQ(S_OK, pPins->Next(1, &pOut, nullptr));
        // Connect, unlike ConnectDirect, may add filters in between. It is needed because the file
        // source gives a byte stream and the renderer takes video.
        ASSERT_EQ(S_OK, m_pGraph->Connect(pOut.Get(), m_pRenderer->InputPin()));
    }

    std::wstring m_Path;
};

TEST_F(ForeignUpstream, AviSplitterConnectsAndEveryFrameIsRenderedOnTimeThenCompletes) {
    BuildFromFile(32, 24, 12);
    AM_MEDIA_TYPE mt = {};
    ASSERT_EQ(S_OK, m_pRenderer->InputPin()->ConnectionMediaType(&mt));
    EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Video, mt.majortype));
    EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_RGB24, mt.subtype));
    FreeMediaType(mt);

    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    ASSERT_TRUE(WaitForEvent(EC_COMPLETE, kLongWait));
    const auto rendered = Rendered();
    ASSERT_EQ(12u, rendered.size());
    for (size_t i = 0; i < rendered.size(); ++i) {
        EXPECT_EQ(static_cast<int>(i), rendered[i].nFrame);
        // A frame may be late on a busy machine but never early, so only the lower bound is
        // checked.
        EXPECT_GE(rendered[i].rtStreamTime, rendered[i].rtStart);
        EXPECT_TRUE(rendered[i].bFilterLock && rendered[i].bSampleLock);
    }
    LONGLONG llDuration = 0;
    ASSERT_EQ(S_OK, m_pSeeking->GetDuration(&llDuration));
    // At 50 frames per second a frame lasts 20 ms, or 200000 units of 100 ns. Twelve frames make
    // 2400000, which is 240 ms.
    EXPECT_EQ(12 * 200000, llDuration);
}

TEST_F(ForeignUpstream, SeekingThroughTheGraphRestartsTheSplitterAtTheNewPosition) {
    BuildFromFile(16, 16, 30);
    ASSERT_TRUE(SUCCEEDED(m_pControl->Pause()));
    OAFilterState state = State_Stopped;
    // Lets the pause settle first, so that the seek meets a graph already cued with the start of
    // the file.
    ASSERT_EQ(S_OK, GraphState(kLongWait, &state));
    // The start of frame 20: 4000000 units, or 0.4 s into the file.
    LONGLONG llPosition = 20 * 200000;
    ASSERT_TRUE(SUCCEEDED(
        m_pSeeking->SetPositions(&llPosition, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning)));
    // The seek makes the paused graph cue again from the new position, so its state has to settle
    // once more before Run.
    ASSERT_EQ(S_OK, GraphState(kLongWait, &state));
    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    ASSERT_TRUE(WaitForEvent(EC_COMPLETE, kLongWait));
    const auto rendered = Rendered();
    ASSERT_FALSE(rendered.empty());
    // Frame 20 being first shows that the sample cued before the seek was dropped and not
    // rendered. Frame 29 is the last of the 30 written.
    EXPECT_EQ(20, rendered.front().nFrame);
    EXPECT_EQ(29, rendered.back().nFrame);
}

} // namespace
