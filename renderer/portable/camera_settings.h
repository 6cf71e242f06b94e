// Names shared by the renderer and its settings page. Portable: no Windows header.
#pragma once

// The friendly name of the camera device that a renderer feeds until a host
// names another.
#define DEFAULT_DEVICE_NAME "Tevuro Virtual Camera"

// Texts of the camera's default size index, 0 to 6.
static const char* const g_SizeTypeNames[] = {
    "160 x 120", "176 x 144", "320 x 240", "352 x 288", "640 x 480", "720 x 480", "720 x 576",
};
