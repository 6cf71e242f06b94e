// The camera driver's state query on one device handle, shared by the driver
// link and by device discovery's probe.
#pragma once

#include <windows.h>

#include "camera_protocol.h"

// Sends IOCTL_CAMERA_GET_STATE with *pState zeroed as the input and as the
// output buffer, 32 bytes each. TRUE when the driver answered; the reply is
// then in *pState.
BOOL RequestCameraState(HANDLE hDevice, CAMERA_STATE* pState);
