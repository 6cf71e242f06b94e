// The module loaded into the test process as COM loads it, with its exports.
#pragma once

#include "module_file.h"

#include <gtest/gtest.h>

typedef HRESULT(STDAPICALLTYPE* PFN_DLLGETCLASSOBJECT)(REFCLSID, REFIID, void**);
typedef HRESULT(STDAPICALLTYPE* PFN_DLLCANUNLOADNOW)();
typedef HRESULT(STDAPICALLTYPE* PFN_DLLREGISTERSERVER)();
typedef BOOL(WINAPI* PFN_DLLMAIN)(HINSTANCE, DWORD, LPVOID);

class LoadedModule : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, CoInitialize(nullptr));
        m_hModule = LoadLibraryW(ModuleFile().c_str());
        ASSERT_NE(nullptr, m_hModule) << GetLastError();
        GetClassObject = Export<PFN_DLLGETCLASSOBJECT>("DllGetClassObject");
        CanUnloadNow = Export<PFN_DLLCANUNLOADNOW>("DllCanUnloadNow");
        RegisterServer = Export<PFN_DLLREGISTERSERVER>("DllRegisterServer");
        UnregisterServer = Export<PFN_DLLREGISTERSERVER>("DllUnregisterServer");
        ASSERT_NE(nullptr, GetClassObject);
        ASSERT_NE(nullptr, CanUnloadNow);
        ASSERT_NE(nullptr, RegisterServer);
        ASSERT_NE(nullptr, UnregisterServer);
    }
    void TearDown() override {
        if (m_hModule) FreeLibrary(m_hModule);
        CoUninitialize();
    }

    template <typename F>
    F Export(const char* name) {
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m_hModule, name)));
    }

    HMODULE m_hModule = nullptr;
    PFN_DLLGETCLASSOBJECT GetClassObject = nullptr;
    PFN_DLLCANUNLOADNOW CanUnloadNow = nullptr;
    PFN_DLLREGISTERSERVER RegisterServer = nullptr;
    PFN_DLLREGISTERSERVER UnregisterServer = nullptr;
};
