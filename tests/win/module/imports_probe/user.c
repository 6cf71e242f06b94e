/* Imports zelo_imports_dependency.dll: the import check must refuse it. */
__declspec(dllimport) int zelo_imports_dependency(void);
__declspec(dllexport) int zelo_imports_user(void) { return zelo_imports_dependency(); }
