/*
 * Pins the request codes, command lengths and frame lengths that both ends of the camera link must
 * agree on, including what the checked functions do with sizes they refuse.
 */
#include "camera_protocol.h"

#include <gtest/gtest.h>

#include <climits>

TEST(CameraProtocol, ControlCodesAreBufferedVideoCodes) {
    // 0x23 is the Windows video device type; the low two bits are 0, the buffered method, and the
    // bits above them hold function 0x181.
    EXPECT_EQ(0x230604u, IOCTL_CAMERA_GET_STATE);
    EXPECT_EQ(0x230608u, IOCTL_CAMERA_SET_PARAMETER);
    EXPECT_EQ(0x23060Cu, IOCTL_CAMERA_SEND_FRAME);
}

TEST(CameraProtocol, ParameterLengthEndsAfterLastValueOfItsCode) {
    EXPECT_EQ(8u, CameraParameterLength(CAMERA_PARAM_DEFAULT_SIZE));
    // Four bytes of code and two values of four bytes each.
    EXPECT_EQ(12u, CameraParameterLength(CAMERA_PARAM_FRAME_SIZE));
    EXPECT_EQ(8u, CameraParameterLength(CAMERA_PARAM_DEFAULT_FPS));
    EXPECT_EQ(16u, CameraParameterLength(CAMERA_PARAM_CUSTOM_SIZE));
    EXPECT_EQ(0u, CameraParameterLength(0));
    EXPECT_EQ(0u, CameraParameterLength(5));
}

TEST(CameraProtocol, FrameLengthsPadRowsToFourBytes) {
    struct Case { int32_t width, height, row, frame; };
    const Case cases[] = {
        {1, 1, 4, 4}, {2, 1, 8, 8}, {5, 3, 16, 48}, {640, 480, 1920, 1920 * 480},
        {0, 0, 0, 0}, {4, 0, 12, 0},
    };
    for (const Case& c : cases) {
        // Starting at -1 shows that the zero lengths are really written.
        int32_t row = -1, frame = -1;
        ASSERT_TRUE(CameraRowLengthChecked(c.width, &row)) << c.width;
        ASSERT_TRUE(CameraFrameLengthChecked(c.width, c.height, &frame)) << c.width << "x" << c.height;
        EXPECT_EQ(c.row, row) << c.width;
        EXPECT_EQ(c.frame, frame) << c.width << "x" << c.height;
    }
}

TEST(CameraProtocol, FrameLengthsThatDoNotFitSigned32BitsAreRefused) {
    int32_t out = 7;
    EXPECT_FALSE(CameraRowLengthChecked(INT32_MAX, &out));
    EXPECT_FALSE(CameraFrameLengthChecked(65536, 65536, &out));
    EXPECT_FALSE(CameraFrameLengthChecked(-1, 10, &out));
    EXPECT_FALSE(CameraFrameLengthChecked(10, -1, &out));
    // A refused call leaves the output alone.
    EXPECT_EQ(7, out);
    // 536870911 rows of 4 bytes make 2147483644, which still fits.
    EXPECT_TRUE(CameraFrameLengthChecked(1, INT32_MAX / 4, &out));
}
