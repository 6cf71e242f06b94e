// What every in-process COM server of ours keeps through its class objects
// and DllCanUnloadNow, written once and run against each server the tests
// load through its exports: the base layer's test DLL and ZeloFilter.ax.
//
// A test folder describes its server in a ServerUnderTest and runs both
// suites on it with INSTANTIATE_CLASS_FACTORY_CONTRACT(TestDll, kTestDll).
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <ostream>
#include <string>
#include <vector>

namespace com_test {

// One class that the server's class table serves.
struct ServedClass {
    const char* pszName; // names the class's test cases
    const CLSID* pClsid;
    // An interface the class's objects answer: asking for it tells which
    // class was built, and through an aggregated object it is the one whose
    // queries must go to the outer object.
    const IID* pIid;
    // Reads the class an object says it was created as; nullptr where the
    // class's objects do not say.
    HRESULT (*pfnReportedClass)(IUnknown* pObject, CLSID* pClsid);
    // Whether the class's creation function has been called since the test
    // began, and if so the result slot's value it was given and whether it
    // was given an outer object; nullptr where it leaves no trace.
    bool (*pfnLastCreation)(HRESULT* phrSlot, bool* pbOuter);
    // Objects of the class destroyed since the test began; nullptr where the
    // class does not count them.
    int (*pfnDestroyed)();
};

// A server as the tests load it.
struct ServerUnderTest {
    const char* pszName;
    std::wstring (*pfnPath)();
    std::vector<ServedClass> classes;
    // Run before the server is loaded and after it is freed, e.g. to clear
    // what the server reads from the process; nullptr when nothing is needed.
    void (*pfnReset)();
};

// One served class of a server, the parameter of EachServedClass.
struct ClassOfServer {
    const ServerUnderTest* pServer;
    const ServedClass* pClass;
};

inline void PrintTo(const ClassOfServer& c, std::ostream* os) { *os << c.pClass->pszName; }
inline void PrintTo(const ServerUnderTest* pServer, std::ostream* os) { *os << pServer->pszName; }

std::vector<ClassOfServer> ClassesOf(const ServerUnderTest& server);

// Names each EachServedClass case after its class.
struct NamedAfterClass {
    std::string operator()(const ::testing::TestParamInfo<ClassOfServer>& info) const {
        return info.param.pClass->pszName;
    }
};

// The server loaded with COM initialised on the test's thread, its two
// class-object exports looked up.
class LoadedServer : public ::testing::Test {
protected:
    typedef HRESULT(STDAPICALLTYPE* PFN_DLLGETCLASSOBJECT)(REFCLSID, REFIID, void**);
    typedef HRESULT(STDAPICALLTYPE* PFN_DLLCANUNLOADNOW)();

    void Load(const ServerUnderTest& server);
    void TearDown() override;

    // The class object of clsid as IClassFactory, a failure when there is none.
    Microsoft::WRL::ComPtr<IClassFactory> Factory(REFCLSID clsid);

    const ServerUnderTest* m_pServer = nullptr;
    HMODULE m_hModule = nullptr;
    bool m_bComInitialised = false;
    PFN_DLLGETCLASSOBJECT GetClassObject = nullptr;
    PFN_DLLCANUNLOADNOW CanUnloadNow = nullptr;
};

// What a server keeps across its class table.
class ClassFactoryContract : public LoadedServer, public ::testing::WithParamInterface<const ServerUnderTest*> {
protected:
    void SetUp() override { Load(*GetParam()); }
};

// What each class object of a server keeps.
class EachServedClass : public LoadedServer, public ::testing::WithParamInterface<ClassOfServer> {
protected:
    void SetUp() override { Load(*GetParam().pServer); }
    const ServedClass& Class() const { return *GetParam().pClass; }
    // The class's creation function was not called, where it says.
    void ExpectNoCreation() const;
};

} // namespace com_test

// Runs ClassFactoryContract and EachServedClass on server (a ServerUnderTest
// of static storage); prefix names the instantiation. At namespace scope.
#define INSTANTIATE_CLASS_FACTORY_CONTRACT(prefix, server)                                                \
    using ::com_test::ClassFactoryContract;                                                               \
    using ::com_test::EachServedClass;                                                                    \
    INSTANTIATE_TEST_SUITE_P(prefix, ClassFactoryContract, ::testing::Values(&(server)));                 \
    INSTANTIATE_TEST_SUITE_P(prefix, EachServedClass, ::testing::ValuesIn(::com_test::ClassesOf(server)), \
                             ::com_test::NamedAfterClass())
