// Every code path of the resize entered with a stack that is not 16-byte
// aligned, as on a thread that the system started: the vector kernels realign
// it themselves, and give the same bytes as with an aligned stack.
#include <gtest/gtest.h>

#include <random>

#include "ippi_resize.h"
#include "resize_dispatch.h"
#include "resize_images.h"

namespace zelo::imaging::test {
namespace {

struct ResizeJob {
    ResizePath path;
    const SourceImage* source;
    Canvas* canvas;
    double xFactor;
    double yFactor;
    int interpolation;
    IppStatus status;
};

void RunJob(void* context) {
    ResizeJob& job = *static_cast<ResizeJob*>(context);
    job.status = ResizeOnPath(job.path, job.source->Bits(), job.source->Size(), job.source->Step(), job.source->Whole(),
                              job.canvas->Origin(), job.canvas->Step(), job.canvas->Size(), job.xFactor, job.yFactor,
                              job.interpolation);
}

// Calls run(context) with the stack pointer 8 bytes off the alignment that
// the compiler assumes at a function's entry.
__attribute__((noinline)) void CallWithMisalignedStack(void (*run)(void*), void* context) {
    __asm__ volatile(
        "movl %%esp, %%esi\n\t"
        "andl $-16, %%esp\n\t"
        "subl $4, %%esp\n\t"
        "pushl %1\n\t"
        "call *%0\n\t"
        "movl %%esi, %%esp\n\t"
        :
        : "r"(run), "r"(context)
        : "esi", "eax", "ecx", "edx", "memory", "cc");
}

TEST(ResizeMisalignedStack, EveryPathGivesTheAlignedResult) {
    std::mt19937 random(5);
    SourceImage source(203, 61, 3);
    source.Fill([&](int, int, int) { return uint8_t(random()); });
    for (ResizePath path : {ResizePath::Scalar, ResizePath::Sse2, ResizePath::Ssse3, ResizePath::Avx2}) {
        if (!IsResizePathSupported(path)) continue;
        // Bilinear, the general area average and each exact reduction.
        const struct {
            double xFactor, yFactor;
            int interpolation;
        } calls[] = {{1.7, 1.7, IPPI_INTER_LINEAR},        {0.45, 0.45, IPPI_INTER_SUPER}, {0.5, 0.5, IPPI_INTER_SUPER},
                     {1.0 / 3, 1.0 / 3, IPPI_INTER_SUPER}, {0.25, 0.25, IPPI_INTER_SUPER}, {0.5, 1.0, IPPI_INTER_SUPER},
                     {1.0, 0.5, IPPI_INTER_SUPER}};
        for (const auto& call : calls) {
            Canvas aligned(400, 120, 2);
            Canvas misaligned(400, 120, 2);
            ResizeJob reference{path, &source, &aligned, call.xFactor, call.yFactor, call.interpolation, -1};
            RunJob(&reference);
            ResizeJob job{path, &source, &misaligned, call.xFactor, call.yFactor, call.interpolation, -1};
            CallWithMisalignedStack(RunJob, &job);
            ASSERT_EQ(ippStsNoErr, reference.status);
            EXPECT_EQ(ippStsNoErr, job.status) << ResizePathName(path);
            EXPECT_TRUE(aligned.Bytes() == misaligned.Bytes())
                << ResizePathName(path) << " by " << call.xFactor << ", " << call.yFactor;
        }
    }
}

} // namespace
} // namespace zelo::imaging::test
