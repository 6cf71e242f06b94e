// Small helpers of the simulated camera's own tests: raw requests on one
// camera device, as the renderer's driver link sends them.
#pragma once

#include <windows.h>

#include <cstring>
#include <vector>

#include "camsim.h"

namespace camsim_test {

// A set command of the given code and values, `length` bytes of it sent.
inline BOOL SendParameter(const camsim::Camera& cam, uint32_t code, int32_t v1, int32_t v2, int32_t v3, DWORD length) {
    CAMERA_PARAMETER p = {code, v1, v2, v3};
    std::vector<uint8_t> bytes(length > sizeof(p) ? length : sizeof(p), 0);
    std::memcpy(bytes.data(), &p, sizeof(p));
    return cam.Send(IOCTL_CAMERA_SET_PARAMETER, bytes.data(), length, nullptr, 0);
}

// A set command with exactly its code's length.
inline BOOL SendParameter(const camsim::Camera& cam, uint32_t code, int32_t v1, int32_t v2 = 0, int32_t v3 = 0) {
    return SendParameter(cam, code, v1, v2, v3, CameraParameterLength(code));
}

inline BOOL SendFrameSize(const camsim::Camera& cam, int32_t width, int32_t height) {
    return SendParameter(cam, CAMERA_PARAM_FRAME_SIZE, width, height);
}

inline BOOL SendFrame(const camsim::Camera& cam, const std::vector<uint8_t>& frame) {
    return cam.Send(IOCTL_CAMERA_SEND_FRAME, frame.data(), static_cast<DWORD>(frame.size()), nullptr, 0);
}

// The state query exactly as the driver link sends it; the reply in *state.
inline BOOL QueryState(const camsim::Camera& cam, CAMERA_STATE* state) {
    *state = CAMERA_STATE{};
    return cam.Send(IOCTL_CAMERA_GET_STATE, state, sizeof(*state), state, sizeof(*state));
}

// A frame of the given length whose bytes count up from seed.
inline std::vector<uint8_t> Pattern(size_t length, uint8_t seed) {
    std::vector<uint8_t> frame(length);
    for (size_t i = 0; i < length; ++i) frame[i] = static_cast<uint8_t>(seed + i * 7);
    return frame;
}

} // namespace camsim_test
