// The module's own entry points. The class factory and the unload rule
// (DllGetClassObject, DllCanUnloadNow) come from the base-class layer, which
// serves them over g_Templates.
#include <windows.h>
#include <olectl.h>

#include "dllentry.h"
#include "dllsetup.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID pReserved) {
    return DllEntryPoint(hInstance, dwReason, pReserved);
}

STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }

STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
