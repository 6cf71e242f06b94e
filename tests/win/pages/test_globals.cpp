#include <windows.h>

// The module's instance and platform id, which the layer's entry routine
// records in a real module; PageTest sets them for the test program.
HINSTANCE g_hInst = nullptr;
DWORD g_amPlatform = VER_PLATFORM_WIN32_NT;
