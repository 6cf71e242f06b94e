// Host threads pushing frames of different sizes, a streaming thread
// rendering samples, and threads changing the resize options, the camera size
// and the device name, all at once: no deadlock, no crash, and in the
// driver's log every frame follows its own frame-size command.
#include "renderer_test_support.h"

#include <atomic>
#include <thread>

#include "deinterlace.h"

namespace {

struct ComThread {
    ComThread() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    ~ComThread() { CoUninitialize(); }
};

TEST(Concurrency, EveryFrameFollowsItsOwnFrameSizeCommand) {
    camsim::CameraWith cam(64, 48);
    TestRenderer r = NewRenderer();
    // A connected 40 x 30 type for the rendering thread.
    ASSERT_EQ(S_OK, Connect(r, 40, 30));
    // Drops the requests of discovery and connection, leaving the log to what the threads send.
    cam.camera().ClearLog();

    const int kFramesPerThread = 40;
    // The pixel counts 3072, 768, 3000 and 35 all differ, so a frame paired with another sender's
    // size command shows up as a wrong input length.
    const int32_t sizes[][2] = {{64, 48}, {32, 24}, {100, 30}, {7, 5}};
    std::atomic<int> framesSent{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (const auto& size : sizes) {
        // Width and height are captured by value, because the loop variable moves on while the
        // threads run. The rest is captured by reference and has to outlive the threads.
        threads.emplace_back([&, width = size[0], height = size[1]] {
            ComThread com;
            SourceFrame frame(width, height);
            for (int i = 0; i < kFramesPerThread; ++i) {
                EXPECT_EQ(S_OK, r.config->SendFrameToDriverEx(frame.data(), width, height));
                ++framesSent;
            }
        });
    }
    threads.emplace_back([&] {
        // The streaming thread: samples of the connected type, de-interlaced
        // whenever the option is on.
        ComThread com;
        SourceFrame frame(40, 30);
        for (int i = 0; i < kFramesPerThread; ++i) {
            TestSample sample(frame.data(), static_cast<long>(frame.size()));
            EXPECT_EQ(S_OK, r.impl->DoRenderSample(&sample));
            ++framesSent;
        }
    });
    std::thread options([&] {
        ComThread com;
        for (int i = 0; !done; ++i) {
            // Bit 0 of i drives the first option and bit 1 the second: i = 0, 1, 2, 3 gives (0,0),
            // (1,0), (0,1), (1,1), then repeats.
            EXPECT_EQ(S_OK, r.config->SetResizeParam(i & 1, (i >> 1) & 1));
            LONG interlaced = -1, keep = -1;
            EXPECT_EQ(S_OK, r.config->GetResizeParam(&interlaced, &keep));
            EXPECT_TRUE(interlaced == 0 || interlaced == 1);
            EXPECT_TRUE(keep == 0 || keep == 1);
            Sleep(1);
        }
    });
    std::thread names([&] {
        ComThread com;
        BSTR name = SysAllocString(L"Tevuro Virtual Camera");
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(S_OK, r.config->SetZeloDeviceName(name));
            Sleep(3);
        }
        SysFreeString(name);
    });
    std::thread resizer([&] {
        ComThread com;
        const int32_t cameraSizes[][2] = {{64, 48}, {48, 64}, {33, 17}};
        for (int i = 0; !done; ++i) {
            cam.camera().SetCurrentSize(cameraSizes[i % 3][0], cameraSizes[i % 3][1]);
            Sleep(2);
        }
    });
    // The senders and the name thread run a fixed number of rounds. The option and resize threads
    // loop until done is set, so joining either of them before that would wait forever.
    for (auto& t : threads) t.join();
    names.join();
    done = true;
    options.join();
    resizer.join();

    // Four sending threads and the streaming thread: 5 * 40 = 200 frames.
    const int kFrames = 5 * kFramesPerThread;
    EXPECT_EQ(kFrames, framesSent.load());
    Requests log(cam.camera());
    ASSERT_LT(log.size(), static_cast<size_t>(CAMSIM_LOG_CAPACITY)) << "the log has wrapped";
    EXPECT_EQ(static_cast<size_t>(kFrames), log.Count(IOCTL_CAMERA_SEND_FRAME));
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].code != IOCTL_CAMERA_SEND_FRAME) continue;
        // A frame needs an entry before it, and i - 1 on an unsigned zero would wrap around.
        ASSERT_GT(i, 0u);
        const std::vector<int32_t> words = log[i - 1].Words();
        // The words are the parameter code, the width and the height, in that order.
        ASSERT_EQ(3u, words.size()) << "entry " << i;
        EXPECT_EQ(CAMERA_PARAM_FRAME_SIZE, static_cast<uint32_t>(words[0]));
        EXPECT_EQ(static_cast<uint32_t>(FrameLength(words[1], words[2])), log[i].inputLength) << "entry " << i;
        EXPECT_TRUE(log[i].succeeded) << "entry " << i;
    }
}

TEST(Concurrency, SwitchingDeinterlaceWhileSamplesFlowNeverBlendsPartOfASample) {
    camsim::CameraWith cam(64, 48);
    TestRenderer r = NewRenderer();
    ASSERT_EQ(S_OK, Connect(r, 64, 48));
    const SourceFrame pattern(64, 48, 9);
    const std::vector<uint8_t> original = pattern.bytes();
    std::vector<uint8_t> blended = original;
    // The expected result of a complete blend, computed in place: source and destination are the
    // same buffer.
    DeinterlaceRgb24(blended.data(), blended.data(), 64, 48, Stride(64));

    std::atomic<bool> done{false};
    std::thread toggler([&] {
        ComThread com;
        for (int i = 0; !done; ++i) EXPECT_EQ(S_OK, r.config->SetResizeParam(i & 1, 1));
    });
    int plain = 0, deinterlaced = 0;
    SourceFrame frame(64, 48);
    for (int i = 0; i < 200; ++i) {
        // Restores the pattern each round, so that a blend done in the sample's own buffer cannot
        // carry over into the next round.
        memcpy(frame.data(), original.data(), original.size());
        TestSample sample(frame.data(), static_cast<long>(frame.size()));
        ASSERT_EQ(S_OK, r.impl->DoRenderSample(&sample));
        // The camera size equals the sample size: the camera gets the
        // sample's own bytes, whole, before or after the blend.
        const std::vector<uint8_t> sent = cam.camera().LastFrame();
        if (sent == original) {
            ++plain;
        } else if (sent == blended) {
            ++deinterlaced;
        } else {
            ADD_FAILURE() << "sample " << i << " was partly de-interlaced";
            break;
        }
    }
    done = true;
    toggler.join();
    // Checks the sum and not the mix: how often each form occurs depends on thread timing, and
    // either count may be 0.
    EXPECT_EQ(200, plain + deinterlaced);
}

} // namespace
