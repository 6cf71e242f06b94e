// A process whose first resize comes before any ippStaticInit: the resize
// chooses its path itself and gives the scalar path's bytes.
#include <gtest/gtest.h>

#include "ippi_resize.h"
#include "resize_dispatch.h"
#include "resize_images.h"

namespace zelo::imaging::test {
namespace {

TEST(ResizeBeforeInit, WorksAndMatchesScalar) {
    SourceImage source(33, 17, 3);
    source.Fill([](int x, int y, int c) { return uint8_t(x * 31 + y * 17 + c * 101); });
    Canvas first(50, 30, 2);
    Canvas scalar(50, 30, 2);
    ASSERT_EQ(ippStsNoErr, ippiResize_8u_C3R(source.Bits(), source.Size(), source.Step(), source.Whole(),
                                             first.Origin(), first.Step(), first.Size(), 1.5, 1.7, IPPI_INTER_LINEAR));
    ASSERT_EQ(ippStsNoErr, ResizeOnPath(ResizePath::Scalar, source.Bits(), source.Size(), source.Step(), source.Whole(),
                                        scalar.Origin(), scalar.Step(), scalar.Size(), 1.5, 1.7, IPPI_INTER_LINEAR));
    EXPECT_TRUE(first.Bytes() == scalar.Bytes());
    EXPECT_EQ(0, first.ChangedOutside(0, 0, 49, 28));
}

} // namespace
} // namespace zelo::imaging::test
