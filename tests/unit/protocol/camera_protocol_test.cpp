#include "camera_protocol.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>

TEST(CameraProtocol, ControlCodesAreBufferedVideoCodes) {
    // 0x23 is the Windows video device type; the low two bits are 0, the buffered method, and the
    // bits above them hold function 0x181.
    EXPECT_EQ(0x230604u, IOCTL_CAMERA_GET_STATE);
    EXPECT_EQ(0x230608u, IOCTL_CAMERA_SET_PARAMETER);
    EXPECT_EQ(0x23060Cu, IOCTL_CAMERA_SEND_FRAME);
}

TEST(CameraProtocol, ParameterCodesAndTheLengthsTheyEndAt) {
    EXPECT_EQ(1u, CAMERA_PARAM_DEFAULT_SIZE);
    EXPECT_EQ(2u, CAMERA_PARAM_FRAME_SIZE);
    EXPECT_EQ(3u, CAMERA_PARAM_DEFAULT_FPS);
    EXPECT_EQ(4u, CAMERA_PARAM_CUSTOM_SIZE);
    EXPECT_EQ(8u, CameraParameterLength(1));
    EXPECT_EQ(12u, CameraParameterLength(2));
    EXPECT_EQ(8u, CameraParameterLength(3));
    EXPECT_EQ(16u, CameraParameterLength(4));
    EXPECT_EQ(0u, CameraParameterLength(0));
    EXPECT_EQ(0u, CameraParameterLength(5));
}

TEST(CameraProtocol, RecordFieldsSitAtTheirByteOffsets) {
    struct Case {
        const char* field;
        size_t offset, expected;
    };
    const Case cases[] = {
        {"CurrentWidth", offsetof(CAMERA_STATE, CurrentWidth), 0},
        {"CurrentHeight", offsetof(CAMERA_STATE, CurrentHeight), 4},
        {"DefaultSizeIndex", offsetof(CAMERA_STATE, DefaultSizeIndex), 8},
        {"DefaultFps", offsetof(CAMERA_STATE, DefaultFps), 12},
        {"UseCustomSize", offsetof(CAMERA_STATE, UseCustomSize), 16},
        {"CustomWidth", offsetof(CAMERA_STATE, CustomWidth), 20},
        {"CustomHeight", offsetof(CAMERA_STATE, CustomHeight), 24},
        {"Reserved", offsetof(CAMERA_STATE, Reserved), 28},
        {"Code", offsetof(CAMERA_PARAMETER, Code), 0},
        {"Value1", offsetof(CAMERA_PARAMETER, Value1), 4},
        {"Value2", offsetof(CAMERA_PARAMETER, Value2), 8},
        {"Value3", offsetof(CAMERA_PARAMETER, Value3), 12},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, c.offset) << c.field;
    EXPECT_EQ(32u, sizeof(CAMERA_STATE));
    EXPECT_EQ(16u, sizeof(CAMERA_PARAMETER));
}

TEST(CameraProtocol, FrameLengthsPadRowsToFourBytes) {
    struct Case {
        int32_t width, height, row, frame;
    };
    const Case cases[] = {
        {1, 1, 4, 4}, {2, 1, 8, 8}, {5, 3, 16, 48}, {640, 480, 1920, 1920 * 480}, {0, 0, 0, 0}, {4, 0, 12, 0},
    };
    for (const Case& c : cases) {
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
