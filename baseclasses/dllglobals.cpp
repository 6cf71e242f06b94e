// The module state lives apart from the entry routine so that code using it
// (the property-page base) links into a test program without a class table.
#include "dllentry.h"

HINSTANCE g_hInst = nullptr;
DWORD g_amPlatform = VER_PLATFORM_WIN32_WINDOWS;
