// Module start-up of a filter module: the entry routine its DllMain hands
// over to, and the module state it records at process attach.
#pragma once

#include <windows.h>

// The module's instance handle, recorded at process attach. Resources
// (dialog templates, page titles) are loaded from it.
extern HINSTANCE g_hInst;

// dwPlatformId of the running system (VER_PLATFORM_WIN32_NT on every NT
// system), recorded at process attach; VER_PLATFORM_WIN32_WINDOWS when the
// system does not say.
extern DWORD g_amPlatform;

// What the module's DllMain calls with its own three arguments; it returns
// the result. Always TRUE.
BOOL WINAPI DllEntryPoint(HINSTANCE hInstance, ULONG ulReason, LPVOID pReserved);

// Runs the initialisation routine of every class-table entry that has one,
// in table order, with bLoading and the entry's class identifier.
void DllInitClasses(BOOL bLoading);
