// Test fixture: the test DLL loaded from next to the test program, with its
// COM exports looked up, and the environment it is steered through cleared.
#pragma once

#include "testdll_probe.h"

#include <gtest/gtest.h>

#include <string>

typedef HRESULT(STDAPICALLTYPE* PFN_DLLGETCLASSOBJECT)(REFCLSID, REFIID, void**);
typedef HRESULT(STDAPICALLTYPE* PFN_DLLFUNCTION)();

// The full path of the test DLL (or of another file next to the test program).
std::string PathNextToProgram(const char* pszFile);
std::string TestDllPath();

// Clears every variable of testdll_probe.h.
void ClearDllEnvironment();

// An environment variable's value, "" when unset.
std::string EnvValue(const char* pszName);

// Names each case of a parameterised test after its pszName field.
struct NamedAfterCase {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.pszName;
    }
};

// A further build or copy of the test DLL, loaded beside the fixture's with
// its two registration exports, and freed at the end of its scope.
struct OtherTestDll {
    explicit OtherTestDll(const std::wstring& path);
    ~OtherTestDll();
    OtherTestDll(const OtherTestDll&) = delete;
    OtherTestDll& operator=(const OtherTestDll&) = delete;

    bool Loaded() const { return pfnRegisterServer != nullptr && pfnUnregisterServer != nullptr; }

    HMODULE hModule = nullptr;
    PFN_DLLFUNCTION pfnRegisterServer = nullptr;
    PFN_DLLFUNCTION pfnUnregisterServer = nullptr;
};

class LoadedTestDll : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    HMODULE m_hDll = nullptr;
    PFN_DLLGETCLASSOBJECT m_pfnGetClassObject = nullptr;
    PFN_DLLFUNCTION m_pfnCanUnloadNow = nullptr;
    PFN_DLLFUNCTION m_pfnRegisterServer = nullptr;
    PFN_DLLFUNCTION m_pfnUnregisterServer = nullptr;
};
