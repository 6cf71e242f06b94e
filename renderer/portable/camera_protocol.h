/* The virtual camera driver's private device-control protocol and the camera
 * frame layout. Plain C with fixed-width types and no Windows header, so the
 * renderer, the simulated camera's kernel driver and native tests share it. */
#ifndef ZELO_CAMERA_PROTOCOL_H
#define ZELO_CAMERA_PROTOCOL_H

#include <stdint.h>

/* CTL_CODE(FILE_DEVICE_VIDEO, function, METHOD_BUFFERED, FILE_ANY_ACCESS) */
#define CAMERA_CTL_CODE(function) ((0x23u << 16) | (0u << 14) | ((uint32_t)(function) << 2) | 0u)

#define IOCTL_CAMERA_GET_STATE CAMERA_CTL_CODE(0x181)     /* 0x230604 */
#define IOCTL_CAMERA_SET_PARAMETER CAMERA_CTL_CODE(0x182) /* 0x230608 */
#define IOCTL_CAMERA_SEND_FRAME CAMERA_CTL_CODE(0x183)    /* 0x23060C */

/* Codes of IOCTL_CAMERA_SET_PARAMETER. */
#define CAMERA_PARAM_DEFAULT_SIZE 1u /* Value1 = default size index */
#define CAMERA_PARAM_FRAME_SIZE 2u   /* Value1, Value2 = width, height of the frames that follow */
#define CAMERA_PARAM_DEFAULT_FPS 3u  /* Value1 = default frame rate */
#define CAMERA_PARAM_CUSTOM_SIZE 4u  /* Value1 = flag, Value2, Value3 = width, height */

/* Input and output of IOCTL_CAMERA_GET_STATE: 32 bytes, little-endian. */
typedef struct CAMERA_STATE {
    int32_t CurrentWidth; /* 0 in a reply: the reply is not taken */
    int32_t CurrentHeight;
    int32_t DefaultSizeIndex; /* 0 to 6, see g_SizeTypeNames */
    int32_t DefaultFps;
    int32_t UseCustomSize;
    int32_t CustomWidth;
    int32_t CustomHeight;
    int32_t Reserved;
} CAMERA_STATE;

/* Input of IOCTL_CAMERA_SET_PARAMETER. The record ends after the last value
 * its code uses: see CameraParameterLength. */
typedef struct CAMERA_PARAMETER {
    uint32_t Code;
    int32_t Value1;
    int32_t Value2;
    int32_t Value3;
} CAMERA_PARAMETER;

#ifdef __cplusplus
static_assert(sizeof(CAMERA_STATE) == 32, "CAMERA_STATE is 32 bytes on the wire");
static_assert(sizeof(CAMERA_PARAMETER) == 16, "CAMERA_PARAMETER is at most 16 bytes on the wire");
#else
typedef char camera_state_is_32_bytes[sizeof(CAMERA_STATE) == 32 ? 1 : -1];
#endif

/* Input length of a set command: 8, 12, 8 or 16 bytes for codes 1 to 4, 0 for
 * any other code. */
static inline uint32_t CameraParameterLength(uint32_t code) {
    switch (code) {
    case CAMERA_PARAM_DEFAULT_SIZE:
        return 8;
    case CAMERA_PARAM_FRAME_SIZE:
        return 12;
    case CAMERA_PARAM_DEFAULT_FPS:
        return 8;
    case CAMERA_PARAM_CUSTOM_SIZE:
        return 16;
    default:
        return 0;
    }
}

/* The camera's default output sizes, by default size index. */
#define CAMERA_SIZE_COUNT 7
static const int32_t g_CameraSizes[CAMERA_SIZE_COUNT][2] = {
    {160, 120}, {176, 144}, {320, 240}, {352, 288}, {640, 480}, {720, 480}, {720, 576},
};

/* Camera frame layout: RGB24, bottom-up, rows padded to 4 bytes.
 * Row length ((width * 24 + 31) / 32) * 4 and frame length row * height, in
 * signed 32-bit arithmetic. These report 0 (failure) when the result does not
 * fit in a signed 32-bit count or a dimension is negative; callers that accept
 * such sizes test that first with the *Checked forms. */
static inline int CameraRowLengthChecked(int32_t width, int32_t* out) {
    int64_t bits = (int64_t)width * 24 + 31;
    int64_t row;
    if (width < 0) return 0;
    row = (bits / 32) * 4;
    if (row > INT32_MAX) return 0;
    *out = (int32_t)row;
    return 1;
}

static inline int CameraFrameLengthChecked(int32_t width, int32_t height, int32_t* out) {
    int32_t row;
    int64_t len;
    if (height < 0 || !CameraRowLengthChecked(width, &row)) return 0;
    len = (int64_t)row * height;
    if (len > INT32_MAX) return 0;
    *out = (int32_t)len;
    return 1;
}

#endif
