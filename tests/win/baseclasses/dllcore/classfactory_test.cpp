// The class lookup, the class factory and the unload rule, seen through the
// test DLL's exports as a COM host sees them: the contract that every server
// of ours keeps (class_factory_contract.h), and what the test DLL's scripted
// class, its allocation failures and its entry point show besides.
#include "class_factory_contract.h"
#include "loaded_dll.h"

#include <ocidl.h>
#include <wrl/client.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// Never dereferenced. It only has to differ from null, so that a null found later must have been
// written by the call.
void* const SENTINEL = reinterpret_cast<void*>(0x5A5A5A5A);

// Widens the path byte by byte, which is enough for a path in plain ASCII.
std::wstring TestDllFile() {
    const std::string path = TestDllPath();
    return std::wstring(path.begin(), path.end());
}

// The class every test object reports through its probe.
HRESULT ProbedClass(IUnknown* pObject, CLSID* pClsid) {
    // The smart pointer gives the probe's reference back on return, so asking for the class leaves
    // the object's count as it was.
    ComPtr<IDllCoreProbe> pProbe;
    const HRESULT hr = pObject->QueryInterface(IID_IDllCoreProbe, reinterpret_cast<void**>(pProbe.GetAddressOf()));
    return SUCCEEDED(hr) ? pProbe->GetClassID(pClsid) : hr;
}

// What the scripted creation function last saw, from DLLCORE_ENV_SEEN.
bool ScriptedCreation(HRESULT* phrSlot, bool* pbOuter) {
    // An empty record means that the creation function has not run, and the outputs stay
    // untouched. Otherwise it holds the slot's value in hexadecimal and a flag for an outer
    // object: "00000000 0" reads as S_OK and no outer.
    const std::string seen = EnvValue(DLLCORE_ENV_SEEN);
    if (seen.empty()) return false;
    unsigned long ulSlot = 0;
    int nOuter = 0;
    const bool bRead = sscanf(seen.c_str(), "%lX %d", &ulSlot, &nOuter) == 2;
    // A record that cannot be read meets no expectation.
    *phrSlot = bRead ? static_cast<HRESULT>(ulSlot) : E_UNEXPECTED;
    *pbOuter = bRead && nOuter == 1;
    return true;
}

// atoi gives 0 for an empty text, so a missing record counts as no object destroyed.
int ScriptedDestroyed() { return atoi(EnvValue(DLLCORE_ENV_DESTROYED).c_str()); }

// Only the scripted class leaves records of its creation and destruction, so the other two rows
// have null in those places.
const com_test::ServerUnderTest kTestDll = {
    "dllcore_testdll",
    TestDllFile,
    {
        {"Filter", &CLSID_DllCoreTestFilter, &IID_IDllCoreProbe, ProbedClass, nullptr, nullptr},
        {"Page", &CLSID_DllCoreTestPage, &IID_IDllCoreProbe, ProbedClass, nullptr, nullptr},
        {"Scripted", &CLSID_DllCoreScripted, &IID_IDllCoreProbe, ProbedClass, ScriptedCreation, ScriptedDestroyed},
    },
    ClearDllEnvironment,
};

} // namespace

INSTANTIATE_CLASS_FACTORY_CONTRACT(TestDll, kTestDll);

namespace {

class ClassFactory : public LoadedTestDll {
protected:
    // A failed lookup is reported here but does not stop the test, because a function that returns
    // a value cannot use ASSERT. Callers therefore check the result for null before using it.
    ComPtr<IClassFactory> FactoryFor(REFCLSID clsid) {
        ComPtr<IClassFactory> pFactory;
        EXPECT_EQ(S_OK,
                  m_pfnGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(pFactory.GetAddressOf())));
        return pFactory;
    }
};

TEST_F(ClassFactory, FactoryThatCannotBeAllocatedLeavesNullInTheSlot) {
    SetEnvironmentVariableA(DLLCORE_ENV_FAIL_ALLOC, "1");
    void* pv = SENTINEL;
    EXPECT_EQ(E_OUTOFMEMORY, m_pfnGetClassObject(CLSID_DllCoreTestFilter, IID_IClassFactory, &pv));
    EXPECT_EQ(nullptr, pv);
    // The failed allocation must not leave a count behind that would keep the DLL loaded.
    EXPECT_EQ(S_OK, m_pfnCanUnloadNow());
}

// What the scripted creation function returns, and what the factory makes of it.
struct CreationCase {
    const char* pszName;
    bool bObject;
    const char* pszResult; // stored in the slot; nullptr leaves it S_OK
    HRESULT hrExpected;
    int nDestroyed; // objects destroyed by CreateInstance itself
};

// GoogleTest finds this by argument type and prints the case's name instead of its raw bytes.
void PrintTo(const CreationCase& c, std::ostream* os) { *os << c.pszName; }

class CreationResult : public ClassFactory, public ::testing::WithParamInterface<CreationCase> {};

TEST_P(CreationResult, IsReportedAsTheFactoryPromises) {
    const CreationCase c = GetParam();
    ComPtr<IClassFactory> pFactory = FactoryFor(CLSID_DllCoreScripted);
    ASSERT_NE(nullptr, pFactory);
    SetEnvironmentVariableA(DLLCORE_ENV_CREATE_OBJECT, c.bObject ? "1" : "0");
    // A null value deletes the variable, so the creation function then leaves the slot as it found
    // it.
    SetEnvironmentVariableA(DLLCORE_ENV_CREATE_RESULT, c.pszResult);

    void* pv = SENTINEL;
    EXPECT_EQ(c.hrExpected, pFactory->CreateInstance(nullptr, IID_IDllCoreProbe, &pv));
    // The creation function is called once, with the slot preset to S_OK.
    EXPECT_EQ("00000000 0", EnvValue(DLLCORE_ENV_SEEN));
    // Read before the test releases its own object, so it counts only what CreateInstance
    // destroyed.
    EXPECT_EQ(c.nDestroyed, ScriptedDestroyed());
    if (SUCCEEDED(c.hrExpected)) {
        ASSERT_NE(nullptr, pv);
        static_cast<IUnknown*>(pv)->Release();
    } else {
        EXPECT_EQ(nullptr, pv);
    }
    // A living factory keeps the DLL from unloading, so it must be gone before the question below.
    pFactory.Reset();
    EXPECT_EQ(S_OK, m_pfnCanUnloadNow());
}

// The creation function's success codes are not passed on. With "1", which is S_FALSE, an object
// still yields S_OK and no object yields E_OUTOFMEMORY. A failure code always wins: it is returned
// unchanged, and an object that came with it is destroyed.
INSTANTIATE_TEST_SUITE_P(
    Scripted, CreationResult,
    ::testing::Values(
        CreationCase{"NullWithSuccessIsOutOfMemory", false, nullptr, E_OUTOFMEMORY, 0},
        CreationCase{"NullWithSuccessCodeOtherThanOkIsOutOfMemory", false, "1", E_OUTOFMEMORY, 0},
        CreationCase{"NullWithFailureIsThatFailure", false, "8004A001", static_cast<HRESULT>(0x8004A001), 0},
        CreationCase{"ObjectWithFailureIsDestroyed", true, "8004A002", static_cast<HRESULT>(0x8004A002), 1},
        CreationCase{"ObjectWithSuccessCodeIsKept", true, "1", S_OK, 0},
        CreationCase{"ObjectWithOkIsKept", true, nullptr, S_OK, 0}),
    NamedAfterCase());

TEST_F(ClassFactory, FailedQueryDestroysTheNewObject) {
    ComPtr<IClassFactory> pFactory = FactoryFor(CLSID_DllCoreScripted);
    ASSERT_NE(nullptr, pFactory);
    void* pv = SENTINEL;
    // Creation itself succeeds here and only the query for the interface fails, so the factory has
    // to destroy the object that nobody received.
    EXPECT_EQ(E_NOINTERFACE, pFactory->CreateInstance(nullptr, IID_IPersist, &pv));
    EXPECT_EQ(nullptr, pv);
    EXPECT_EQ(1, ScriptedDestroyed());
}

TEST_F(ClassFactory, ObjectThatCannotBeAllocatedIsOutOfMemory) {
    ComPtr<IClassFactory> pFactory = FactoryFor(CLSID_DllCoreTestFilter);
    ASSERT_NE(nullptr, pFactory);
    // Set only after the factory exists; earlier, the factory's own allocation would be the one to
    // fail.
    SetEnvironmentVariableA(DLLCORE_ENV_FAIL_ALLOC, "1");
    void* pv = SENTINEL;
    EXPECT_EQ(E_OUTOFMEMORY, pFactory->CreateInstance(nullptr, IID_IUnknown, &pv));
    EXPECT_EQ(nullptr, pv);
}

// Counts changed from many threads at once must all come back to zero.
TEST_F(ClassFactory, CountsChangeAtomicallyAcrossThreads) {
    ComPtr<IClassFactory> pFactory = FactoryFor(CLSID_DllCoreTestPage);
    ASSERT_NE(nullptr, pFactory);
    // The threads share the bare pointer. The reference in pFactory keeps it valid until all of
    // them are joined.
    IClassFactory* const pShared = pFactory.Get();
    std::atomic<int> nFailures{0};
    std::vector<std::thread> threads;
    // Eight threads with 2000 rounds each make 16000 balanced changes of the factory's count, the
    // server lock and the object count. An update lost in any of them would show in the checks
    // after the join.
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([pShared, &nFailures] {
            for (int i = 0; i < 2000; ++i) {
                pShared->AddRef();
                pShared->LockServer(TRUE);
                IUnknown* pObject = nullptr;
                if (pShared->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&pObject)) != S_OK)
                    ++nFailures;
                else
                    pObject->Release();
                pShared->LockServer(FALSE);
                pShared->Release();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(0, nFailures.load());
    // Locks and objects are gone, but the factory is still held, and that alone forbids unloading.
    EXPECT_EQ(S_FALSE, m_pfnCanUnloadNow());
    // Detach hands over the reference without releasing it, so the count returned by the last
    // Release can be checked.
    EXPECT_EQ(0u, pFactory.Detach()->Release());
    EXPECT_EQ(S_OK, m_pfnCanUnloadNow());
}

class EntryPoint : public ClassFactory {
protected:
    // If a check in here fails, the function returns early and leaves the outputs alone, so
    // callers preset them to values that their own expectations reject.
    void ModuleState(HINSTANCE* phInst, DWORD* pdwPlatform) {
        ComPtr<IClassFactory> pFactory = FactoryFor(CLSID_DllCoreTestPage);
        ASSERT_NE(nullptr, pFactory);
        ComPtr<IDllCoreProbe> pProbe;
        ASSERT_EQ(S_OK, pFactory->CreateInstance(nullptr, IID_IDllCoreProbe,
                                                 reinterpret_cast<void**>(pProbe.GetAddressOf())));
        ASSERT_EQ(S_OK, pProbe->GetModuleState(phInst, pdwPlatform));
    }
};

TEST_F(EntryPoint, RecordsTheModuleInstanceAndThePlatform) {
    HINSTANCE hInst = nullptr;
    DWORD dwPlatform = 0;
    ModuleState(&hInst, &dwPlatform);
    EXPECT_EQ(static_cast<HINSTANCE>(m_hDll), hInst);

    OSVERSIONINFOA osInfo = {};
    // GetVersionExA fails unless the size is filled in first.
    osInfo.dwOSVersionInfoSize = sizeof(osInfo);
    ASSERT_TRUE(GetVersionExA(&osInfo));
    EXPECT_EQ(osInfo.dwPlatformId, dwPlatform);
    EXPECT_EQ(static_cast<DWORD>(VER_PLATFORM_WIN32_NT), dwPlatform);
}

TEST_F(EntryPoint, RunsTheInitRoutinesInTableOrderOnLoadAndUnload) {
    EXPECT_EQ("+1+3", EnvValue(DLLCORE_ENV_INIT));
    // The record lives in the process environment and can still be read after the DLL is gone. The
    // unload routines run in the same order as on load, not in reverse.
    ASSERT_TRUE(FreeLibrary(m_hDll));
    // The handle is no longer valid after the unload, so it must not stay in the fixture.
    m_hDll = nullptr;
    EXPECT_EQ("+1+3-1-3", EnvValue(DLLCORE_ENV_INIT));
}

} // namespace
