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
