/* A DLL of our own, standing for any DLL that is not part of Windows. */
__declspec(dllexport) int zelo_imports_dependency(void) { return 1; }
