/* The simulated camera driver's own control protocol, for tests and the demo:
 * its device names and one control code outside the camera protocol. Plain C
 * with fixed-width types and no Windows header, shared by the kernel driver
 * and the test-support library. */
#ifndef ZELO_CAMSIM_CONTROL_H
#define ZELO_CAMSIM_CONTROL_H

#include <stdint.h>

#include "camera_protocol.h"

/* The driver creates this many camera devices, \Device\ZeloCamSim0 to
 * \Device\ZeloCamSim7, each reachable from user mode as \\.\ZeloCamSimN. */
#define CAMSIM_CAMERA_COUNT 8
#define CAMSIM_DEVICE_PREFIX "ZeloCamSim"
#define CAMSIM_DEVICE_PATH_PREFIX "\\\\.\\" CAMSIM_DEVICE_PREFIX
#define CAMSIM_SERVICE_NAME "ZeloCamSim"

/* METHOD_BUFFERED like the camera protocol; function 0x900 is in the range
 * that belongs to driver vendors. */
#define IOCTL_CAMSIM_CONTROL CAMERA_CTL_CODE(0x900) /* 0x232400 */

/* Operations of IOCTL_CAMSIM_CONTROL. Each acts on the camera whose device
 * received it, except CAMSIM_OP_RESET with Value[0] = 1. */
enum {
    /* Value[0] = 0: this camera, 1: every camera. Back to the defaults:
     * DefaultSizeIndex 4, 30 fps, no custom size, current size 640 x 480, no
     * frame size announced, no frame, empty log, zero counters, no faults,
     * no pending CAMSIM_OP_NEXT_STATE_REPLY. */
    CAMSIM_OP_RESET = 1,
    /* Value[0], Value[1] = current output width and height, taken as they are
     * (0 and negative values included); they hold until the next accepted
     * default-size or custom-size command. */
    CAMSIM_OP_SET_CURRENT_SIZE = 2,
    /* Value[0..4] = DefaultSizeIndex, DefaultFps, UseCustomSize, CustomWidth,
     * CustomHeight, stored as they are without a log entry; the current size
     * then follows them as after a command. */
    CAMSIM_OP_SET_SETTINGS = 3,
    /* The next Value[2] requests of control code Value[0] fail; for
     * IOCTL_CAMERA_SET_PARAMETER, Value[1] names the only parameter code that
     * counts (0: any). A count of 0 cancels. One pending fault per code. */
    CAMSIM_OP_FAIL_NEXT = 4,
    /* Value[0] nonzero: state replies carry CurrentWidth 0, the other fields
     * as usual, and still succeed. */
    CAMSIM_OP_WIDTH_ZERO = 5,
    /* Output: one CAMSIM_INFO. */
    CAMSIM_OP_GET_INFO = 6,
    /* Value[0] = sequence number of the first entry wanted. Output: one
     * CAMSIM_LOG_HEADER, then as many CAMSIM_LOG_ENTRY as are held from that
     * number on and fit in the output buffer. */
    CAMSIM_OP_READ_LOG = 7,
    CAMSIM_OP_CLEAR_LOG = 8,
    /* Value[0] = byte offset into the last frame. Output: its bytes from there,
     * as many as fit. */
    CAMSIM_OP_READ_FRAME = 9,
    /* Input: one CAMSIM_STATE_REPLY instead of a CAMSIM_CONTROL. The next
     * state query that the driver answers (not refused, not failed by
     * CAMSIM_OP_FAIL_NEXT) gets Reply byte for byte, Reserved and a zero
     * CurrentWidth included, whatever CAMSIM_OP_WIDTH_ZERO says; the camera's
     * settings stay as they are and later queries answer them again. */
    CAMSIM_OP_NEXT_STATE_REPLY = 10,
};

/* Input of IOCTL_CAMSIM_CONTROL, exactly 32 bytes. */
typedef struct CAMSIM_CONTROL {
    uint32_t Operation;
    int32_t Value[7];
} CAMSIM_CONTROL;

/* Input of CAMSIM_OP_NEXT_STATE_REPLY, exactly 36 bytes. */
typedef struct CAMSIM_STATE_REPLY {
    uint32_t Operation;
    uint8_t Reply[32]; /* the 32 bytes of a CAMERA_STATE on the wire */
} CAMSIM_STATE_REPLY;

/* Index of the per-code counters of CAMSIM_INFO. */
enum {
    CAMSIM_GET_STATE = 0,
    CAMSIM_SET_PARAMETER = 1,
    CAMSIM_SEND_FRAME = 2,
    CAMSIM_OTHER_CODE = 3,
    CAMSIM_CODE_KINDS = 4,
    CAMSIM_PROTOCOL_CODES = 3, /* the kinds before CAMSIM_OTHER_CODE */
};

/* The driver's view of one camera. */
typedef struct CAMSIM_INFO {
    CAMERA_STATE State; /* what a state query answers, before CAMSIM_OP_WIDTH_ZERO */
    int32_t WidthZeroReplies;
    int32_t FrameSizeAnnounced; /* an accepted CAMERA_PARAM_FRAME_SIZE since the reset */
    int32_t FrameWidth;         /* the size it announced */
    int32_t FrameHeight;
    int32_t HasFrame; /* a frame was accepted since the reset */
    int32_t LastFrameWidth;
    int32_t LastFrameHeight;
    int32_t LastFrameLength;                       /* bytes */
    uint32_t Requests[CAMSIM_CODE_KINDS];          /* every request since the reset, by code */
    uint32_t Accepted[CAMSIM_CODE_KINDS];          /* the ones that succeeded */
    uint32_t Injected;                             /* failed by CAMSIM_OP_FAIL_NEXT */
    uint32_t PendingFaults[CAMSIM_PROTOCOL_CODES]; /* remaining injected failures, by code */
} CAMSIM_INFO;

/* Flags of a log entry. */
#define CAMSIM_LOG_SUCCEEDED 1u
#define CAMSIM_LOG_INJECTED 2u /* failed by CAMSIM_OP_FAIL_NEXT */

/* One protocol request as the driver received it; control requests are not
 * logged. */
typedef struct CAMSIM_LOG_ENTRY {
    uint32_t Code;
    uint32_t InputLength;
    uint32_t OutputLength;
    uint32_t Flags;
    uint8_t Input[32]; /* the first bytes of the input, zero beyond its length */
} CAMSIM_LOG_ENTRY;

/* The log keeps the latest CAMSIM_LOG_CAPACITY entries of each camera. */
#define CAMSIM_LOG_CAPACITY 1024

typedef struct CAMSIM_LOG_HEADER {
    uint32_t Total; /* entries logged since the last clear; the next one gets this number */
    uint32_t First; /* sequence number of the first entry in this reply */
    uint32_t Count; /* entries in this reply */
    uint32_t Reserved;
} CAMSIM_LOG_HEADER;

#ifdef __cplusplus
static_assert(sizeof(CAMSIM_CONTROL) == 32, "CAMSIM_CONTROL is 32 bytes on the wire");
static_assert(sizeof(CAMSIM_STATE_REPLY) == 36, "CAMSIM_STATE_REPLY is 36 bytes on the wire");
static_assert(sizeof(CAMSIM_LOG_ENTRY) == 48, "CAMSIM_LOG_ENTRY is 48 bytes on the wire");
#endif

#endif
