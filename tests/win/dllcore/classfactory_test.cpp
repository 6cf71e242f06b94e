// The class lookup, the class factory and the unload rule, seen through the
// test DLL's exports as a COM host sees them.
#include "counted_object.h"
#include "loaded_dll.h"

#include <ocidl.h>
#include <wrl/client.h>

#include <atomic>
#include <thread>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// Drives the test DLL through its class lookup and unload exports and checks the results,
// reference counts and slot contents a COM host would get. Tests obtain a factory, create objects
// from it, then drop what they hold and ask whether the module may unload. The DLL is steered, and
// its reports are read back, through environment variables shared by the whole process, so a
// variable must be set before the call it should affect. This non-null marker lets a test tell a
// slot that was left alone from one that was set to null.
void* const SENTINEL = reinterpret_cast<void*>(0x5A5A5A5A);

using com_test::CountingOuter;

class ClassFactory : public LoadedTestDll {
protected:
    // Uses EXPECT because the ASSERT macros need a function returning void. A failed lookup
    // therefore comes back as an empty pointer, which callers check before use. On success the
    // returned pointer holds the factory's only reference.
    ComPtr<IClassFactory> FactoryFor(REFCLSID clsid) {
        ComPtr<IClassFactory> pFactory;
        EXPECT_EQ(S_OK, m_pfnGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(pFactory.GetAddressOf())));
        return pFactory;
    }
    // An unset variable reads as "", which atoi turns into 0, so no destruction reported yet
    // counts as zero.
    int Destroyed() const { return atoi(EnvValue(DLLCORE_ENV_DESTROYED).c_str()); }
};

struct ClassCase {
    const char* pszName;
    const CLSID* pClsid;
    const IID* pIid;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ClassCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.pszName; }

class EveryClass : public ClassFactory, public ::testing::WithParamInterface<ClassCase> {};

TEST_P(EveryClass, HandsOutAFactoryThatBuildsThatClass) {
    const ClassCase c = GetParam();
    // Either identifier hands out the factory itself.
    ComPtr<IClassFactory> pFactory;
    // Writing through an IClassFactory slot is valid for IID_IUnknown too, because IClassFactory
    // derives from IUnknown alone and the factory answers both identifiers with the same pointer.
    ASSERT_EQ(S_OK, m_pfnGetClassObject(*c.pClsid, *c.pIid, reinterpret_cast<void**>(pFactory.GetAddressOf())));
    ASSERT_NE(nullptr, pFactory);
    EXPECT_EQ(S_FALSE, m_pfnCanUnloadNow());

    ComPtr<IDllCoreProbe> pProbe;
    ASSERT_EQ(S_OK, pFactory->CreateInstance(nullptr, IID_IDllCoreProbe, reinterpret_cast<void**>(pProbe.GetAddressOf())));
    CLSID clsid = GUID_NULL;
    ASSERT_EQ(S_OK, pProbe->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualCLSID(*c.pClsid, clsid));

    // Both references have to go before the question is asked, since a live object or a live
    // factory would each keep the module in use.
    pProbe.Reset();
    pFactory.Reset();
    EXPECT_EQ(S_OK, m_pfnCanUnloadNow());
}

INSTANTIATE_TEST_SUITE_P(ClassTable, EveryClass,
                         ::testing::Values(ClassCase{"FilterAsClassFactory", &CLSID_DllCoreTestFilter, &IID_IClassFactory},
                                           ClassCase{"FilterAsUnknown", &CLSID_DllCoreTestFilter, &IID_IUnknown},
                                           ClassCase{"PageAsClassFactory", &CLSID_DllCoreTestPage, &IID_IClassFactory},
                                           ClassCase{"PageAsUnknown", &CLSID_DllCoreTestPage, &IID_IUnknown},
                                           ClassCase{"ScriptedAsClassFactory", &CLSID_DllCoreScripted, &IID_IClassFactory},
                                           ClassCase{"ScriptedAsUnknown", &CLSID_DllCoreScripted, &IID_IUnknown}),
                         NamedAfterCase());

TEST_F(ClassFactory, UnknownClassIsNotAvailableAndTheSlotIsNotWritten) {
    void* pv = SENTINEL;
    // An interface identifier stands in as the class identifier: both are GUIDs, so it compiles,
    // and no class is listed under it.
    EXPECT_EQ(static_cast<HRESULT>(0x80040111), m_pfnGetClassObject(IID_IDllCoreProbe, IID_IClassFactory, &pv));
    EXPECT_EQ(SENTINEL, pv);
    EXPECT_EQ(S_OK, m_pfnCanUnloadNow());
}

TEST_F(ClassFactory, WrongInterfaceIsRefusedBeforeTheClassIsLookedUp) {
    // The third entry is not a class. It must still give E_NOINTERFACE rather than the class
    // error, which proves that the interface is checked first.
    for (const CLSID* pClsid : {&CLSID_DllCoreTestFilter, &CLSID_DllCoreScripted, &IID_IDllCoreProbe}) {
        for (const IID* pIid : {&IID_IDllCoreProbe, &IID_IPersist, &IID_IClassFactory2}) {
            void* pv = SENTINEL;
            EXPECT_EQ(E_NOINTERFACE, m_pfnGetClassObject(*pClsid, *pIid, &pv));
            EXPECT_EQ(SENTINEL, pv);
        }
    }
    EXPECT_EQ(S_OK, m_pfnCanUnloadNow());
}

TEST_F(ClassFactory, NullSlotIsRefused) {
    EXPECT_EQ(E_POINTER, m_pfnGetClassObject(CLSID_DllCoreTestFilter, IID_IClassFactory, nullptr));
}

TEST_F(ClassFactory, FactoryThatCannotBeAllocatedLeavesNullInTheSlot) {
    SetEnvironmentVariableA(DLLCORE_ENV_FAIL_ALLOC, "1");
    void* pv = SENTINEL;
    EXPECT_EQ(E_OUTOFMEMORY, m_pfnGetClassObject(CLSID_DllCoreTestFilter, IID_IClassFactory, &pv));
    // Unlike the two refusals above, which leave the slot alone, a failure after the class was
    // found clears it.
    EXPECT_EQ(nullptr, pv);
    EXPECT_EQ(S_OK, m_pfnCanUnloadNow());
}

TEST_F(ClassFactory, QueryInterfaceAnswersOnlyUnknownAndClassFactory) {
    ComPtr<IClassFactory> pFactory = FactoryFor(CLSID_DllCoreTestPage);
    ASSERT_NE(nullptr, pFactory);
    EXPECT_EQ(E_POINTER, pFactory->QueryInterface(IID_IUnknown, nullptr));

    for (const IID* pIid : {&IID_IUnknown, &IID_IClassFactory}) {
        void* pv = nullptr;
        ASSERT_EQ(S_OK, pFactory->QueryInterface(*pIid, &pv));
        EXPECT_EQ(static_cast<void*>(pFactory.Get()), pv);
        // The query added one reference to the one the slot holds.
        EXPECT_EQ(3u, pFactory->AddRef());
        // Both extra references are dropped, taking the count from 3 back to 1, so the second
        // interface starts from the same count and expects 3 again.
        pFactory->Release();
        static_cast<IUnknown*>(pv)->Release();
    }

    void* pv = SENTINEL;
    EXPECT_EQ(E_NOINTERFACE, pFactory->QueryInterface(IID_IClassFactory2, &pv));
    // The factory's own QueryInterface clears the slot on refusal, whereas the DLL's class lookup
    // leaves it unwritten for the same error.
    EXPECT_EQ(nullptr, pv);
}

TEST_F(ClassFactory, LastReleaseDestroysTheFactory) {
    // A raw pointer is used so that the test sees the result of each Release. The count goes 1, 2,
    // 1, 0, and the module becomes unloadable only at 0.
    IClassFactory* pFactory = nullptr;
    ASSERT_EQ(S_OK, m_pfnGetClassObject(CLSID_DllCoreTestFilter, IID_IClassFactory, reinterpret_cast<void**>(&pFactory)));
    EXPECT_EQ(2u, pFactory->AddRef());
    EXPECT_EQ(1u, pFactory->Release());
    EXPECT_EQ(S_FALSE, m_pfnCanUnloadNow());
    EXPECT_EQ(0u, pFactory->Release());
    EXPECT_EQ(S_OK, m_pfnCanUnloadNow());
}

TEST_F(ClassFactory, CreateInstanceRefusesANullSlot) {
    ComPtr<IClassFactory> pFactory = FactoryFor(CLSID_DllCoreScripted);
    ASSERT_NE(nullptr, pFactory);
    EXPECT_EQ(E_POINTER, pFactory->CreateInstance(nullptr, IID_IUnknown, nullptr));
    // The creation function reports each call in this variable, so an empty value shows that the
    // null slot was refused before anything was created.
    EXPECT_EQ("", EnvValue(DLLCORE_ENV_SEEN));
}

TEST_F(ClassFactory, AggregationThroughAnotherInterfaceCreatesNothing) {
    ComPtr<IClassFactory> pFactory = FactoryFor(CLSID_DllCoreScripted);
    ASSERT_NE(nullptr, pFactory);
    CountingOuter outer;
    void* pv = SENTINEL;
    EXPECT_EQ(E_NOINTERFACE, pFactory->CreateInstance(&outer, IID_IDllCoreProbe, &pv));
    EXPECT_EQ(nullptr, pv);
    EXPECT_EQ("", EnvValue(DLLCORE_ENV_SEEN));
    // The refused call must not leave a reference on the outer object.
    EXPECT_EQ(1, outer.m_cRef);
    pFactory.Reset();
    EXPECT_EQ(S_OK, m_pfnCanUnloadNow());
}

TEST_F(ClassFactory, AggregationThroughUnknownGivesTheInnerUnknown) {
    ComPtr<IClassFactory> pFactory = FactoryFor(CLSID_DllCoreScripted);
    ASSERT_NE(nullptr, pFactory);
    CountingOuter outer;
    IUnknown* pInner = nullptr;
    ASSERT_EQ(S_OK, pFactory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&pInner)));
    ASSERT_NE(nullptr, pInner);
    // The caller must receive the object's own unknown. Getting the outer's back would leave it no
    // means of releasing the inner object.
    EXPECT_NE(static_cast<IUnknown*>(&outer), pInner);
    // The second field is 1 when an outer object was passed in; the cases without aggregation
    // expect 0 there.
    EXPECT_EQ("00000000 1", EnvValue(DLLCORE_ENV_SEEN));

    // The inner unknown answers for itself and counts its own references.
    IUnknown* pSame = nullptr;
    ASSERT_EQ(S_OK, pInner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pSame)));
    EXPECT_EQ(pInner, pSame);
    // The query raised the inner count from 1 to 2, so this release returns 1 and leaves the
    // creation reference in place.
    EXPECT_EQ(1u, pSame->Release());

    // An interface it hands out delegates to the outer object.
    IDllCoreProbe* pProbe = nullptr;
    ASSERT_EQ(S_OK, pInner->QueryInterface(IID_IDllCoreProbe, reinterpret_cast<void**>(&pProbe)));
    EXPECT_EQ(2, outer.m_cRef);
    void* pv = nullptr;
    // The inner object does support this interface, as the query just above showed. The refusal
    // comes from the outer, which proves that the call was forwarded to it.
    EXPECT_EQ(E_NOINTERFACE, pProbe->QueryInterface(IID_IDllCoreProbe, &pv));
    EXPECT_EQ(1, outer.m_nQueries);
    pProbe->Release();
    EXPECT_EQ(1, outer.m_cRef);

    // Releasing the probe only lowered the outer's count. The inner object lives until its own
    // unknown is released to 0.
    EXPECT_EQ(0, Destroyed());
    EXPECT_EQ(0u, pInner->Release());
    EXPECT_EQ(1, Destroyed());
}

// What the scripted creation function returns, and what the factory makes of it.
struct CreationCase {
    const char* pszName;
    // Whether the scripted creation function returns an object or null.
    bool bObject;
    const char* pszResult;  // stored in the slot; nullptr leaves it S_OK
    HRESULT hrExpected;
    int nDestroyed;         // objects destroyed by CreateInstance itself
};

void PrintTo(const CreationCase& c, std::ostream* os) { *os << c.pszName; }

class CreationResult : public ClassFactory, public ::testing::WithParamInterface<CreationCase> {};

TEST_P(CreationResult, IsReportedAsTheFactoryPromises) {
    const CreationCase c = GetParam();
    ComPtr<IClassFactory> pFactory = FactoryFor(CLSID_DllCoreScripted);
    ASSERT_NE(nullptr, pFactory);
    SetEnvironmentVariableA(DLLCORE_ENV_CREATE_OBJECT, c.bObject ? "1" : "0");
    // A null value deletes the variable, which is how a case leaves the result slot at its preset
    // S_OK.
    SetEnvironmentVariableA(DLLCORE_ENV_CREATE_RESULT, c.pszResult);

    void* pv = SENTINEL;
    EXPECT_EQ(c.hrExpected, pFactory->CreateInstance(nullptr, IID_IDllCoreProbe, &pv));
    // The creation function is called once, with the slot preset to S_OK.
    EXPECT_EQ("00000000 0", EnvValue(DLLCORE_ENV_SEEN));
    // Read before the test releases the object below, so that only destruction inside
    // CreateInstance is counted.
    EXPECT_EQ(c.nDestroyed, Destroyed());
    if (SUCCEEDED(c.hrExpected)) {
        ASSERT_NE(nullptr, pv);
        static_cast<IUnknown*>(pv)->Release();
    } else {
        EXPECT_EQ(nullptr, pv);
    }
    pFactory.Reset();
    EXPECT_EQ(S_OK, m_pfnCanUnloadNow());
}

// The object and the result are judged together. With result "1", a success code, a null object
// becomes E_OUTOFMEMORY while a real object is kept and reported as plain S_OK. With "8004A002"
// the failure is passed on unchanged and the object that came with it is destroyed, hence the
// count of 1.
INSTANTIATE_TEST_SUITE_P(
    Scripted, CreationResult,
    ::testing::Values(CreationCase{"NullWithSuccessIsOutOfMemory", false, nullptr, E_OUTOFMEMORY, 0},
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
    // Creation succeeds but the object does not offer this interface, so the factory has to drop
    // the creation reference itself; the caller gets no pointer to release.
    EXPECT_EQ(E_NOINTERFACE, pFactory->CreateInstance(nullptr, IID_IPersist, &pv));
    EXPECT_EQ(nullptr, pv);
    EXPECT_EQ(1, Destroyed());
}

TEST_F(ClassFactory, ObjectThatCannotBeAllocatedIsOutOfMemory) {
    ComPtr<IClassFactory> pFactory = FactoryFor(CLSID_DllCoreTestFilter);
    ASSERT_NE(nullptr, pFactory);
    // Set only after the factory exists, because the factory's own allocation would fail
    // otherwise.
    SetEnvironmentVariableA(DLLCORE_ENV_FAIL_ALLOC, "1");
    void* pv = SENTINEL;
    EXPECT_EQ(E_OUTOFMEMORY, pFactory->CreateInstance(nullptr, IID_IUnknown, &pv));
    EXPECT_EQ(nullptr, pv);
}

TEST_F(ClassFactory, ModuleStaysLoadedWhileAFactoryALockOrAnObjectLives) {
    EXPECT_EQ(S_OK, m_pfnCanUnloadNow());
    ComPtr<IClassFactory> pFactory = FactoryFor(CLSID_DllCoreTestPage);
    ASSERT_NE(nullptr, pFactory);
    EXPECT_EQ(S_FALSE, m_pfnCanUnloadNow());

    EXPECT_EQ(S_OK, pFactory->LockServer(TRUE));
    EXPECT_EQ(S_OK, pFactory->LockServer(TRUE));
    ComPtr<IUnknown> pObject;
    ASSERT_EQ(S_OK, pFactory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(pObject.GetAddressOf())));
    // With the factory gone, only the two locks and the object can hold the module.
    pFactory.Reset();
    EXPECT_EQ(S_FALSE, m_pfnCanUnloadNow());

    // The reset also empties the pointer for reuse further down: GetAddressOf does not release
    // what is held, so a second creation into a full pointer would leak the first object.
    pObject.Reset();
    EXPECT_EQ(S_FALSE, m_pfnCanUnloadNow());  // still locked twice

    // The lock count outlives the factory that raised it.
    pFactory = FactoryFor(CLSID_DllCoreTestFilter);
    ASSERT_NE(nullptr, pFactory);
    ASSERT_EQ(S_OK, pFactory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(pObject.GetAddressOf())));
    // Lowers the count from 2 to 1 through a factory of another class than the one that raised it,
    // so the lock count belongs to the module and not to a class or factory.
    EXPECT_EQ(S_OK, pFactory->LockServer(FALSE));
    pFactory.Reset();
    EXPECT_EQ(S_FALSE, m_pfnCanUnloadNow());
    pObject.Reset();
    EXPECT_EQ(S_FALSE, m_pfnCanUnloadNow());  // locked once

    pFactory = FactoryFor(CLSID_DllCoreTestFilter);
    ASSERT_NE(nullptr, pFactory);
    EXPECT_EQ(S_OK, pFactory->LockServer(FALSE));
    pFactory.Reset();
    EXPECT_EQ(S_OK, m_pfnCanUnloadNow());
}

TEST_F(ClassFactory, MoreUnlocksThanLocksCountAsUnlocked) {
    ComPtr<IClassFactory> pFactory = FactoryFor(CLSID_DllCoreTestPage);
    ASSERT_NE(nullptr, pFactory);
    EXPECT_EQ(S_OK, pFactory->LockServer(FALSE));
    EXPECT_EQ(S_OK, pFactory->LockServer(FALSE));
    EXPECT_EQ(S_OK, pFactory->LockServer(TRUE));
    pFactory.Reset();
    // The count went -1, -2, -1. Had it been held at 0, the last lock would have made it 1 and the
    // answer here would be S_FALSE.
    EXPECT_EQ(S_OK, m_pfnCanUnloadNow());

    // Two more locks bring the count from -1 above 0.
    pFactory = FactoryFor(CLSID_DllCoreTestPage);
    ASSERT_NE(nullptr, pFactory);
    EXPECT_EQ(S_OK, pFactory->LockServer(TRUE));
    EXPECT_EQ(S_OK, pFactory->LockServer(TRUE));
    pFactory.Reset();
    EXPECT_EQ(S_FALSE, m_pfnCanUnloadNow());
}

// Counts changed from many threads at once must all come back to zero.
TEST_F(ClassFactory, CountsChangeAtomicallyAcrossThreads) {
    ComPtr<IClassFactory> pFactory = FactoryFor(CLSID_DllCoreTestPage);
    ASSERT_NE(nullptr, pFactory);
    // The threads share the raw pointer and never touch the ComPtr, whose reference keeps the
    // factory alive until they are joined.
    IClassFactory* const pShared = pFactory.Get();
    std::atomic<int> nFailures{0};
    std::vector<std::thread> threads;
    // Each of the 16000 rounds pairs every increment with a decrement, so an update lost to a race
    // leaves a reference, lock or object count off balance.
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
    // The factory is the one thing still alive, so S_FALSE here and S_OK after its release show
    // that the counts ended exactly where they should.
    EXPECT_EQ(S_FALSE, m_pfnCanUnloadNow());
    // Detach hands over the reference without releasing it, so the final count can be checked.
    EXPECT_EQ(0u, pFactory.Detach()->Release());
    EXPECT_EQ(S_OK, m_pfnCanUnloadNow());
}

class EntryPoint : public ClassFactory {
protected:
    // Returns void so that ASSERT can be used. A failed assertion leaves only this helper: the
    // caller goes on with the values it passed in, which its own checks then compare.
    void ModuleState(HINSTANCE* phInst, DWORD* pdwPlatform) {
        ComPtr<IClassFactory> pFactory = FactoryFor(CLSID_DllCoreTestPage);
        ASSERT_NE(nullptr, pFactory);
        ComPtr<IDllCoreProbe> pProbe;
        ASSERT_EQ(S_OK, pFactory->CreateInstance(nullptr, IID_IDllCoreProbe, reinterpret_cast<void**>(pProbe.GetAddressOf())));
        ASSERT_EQ(S_OK, pProbe->GetModuleState(phInst, pdwPlatform));
    }
};

TEST_F(EntryPoint, RecordsTheModuleInstanceAndThePlatform) {
    HINSTANCE hInst = nullptr;
    DWORD dwPlatform = 0;
    ModuleState(&hInst, &dwPlatform);
    EXPECT_EQ(static_cast<HINSTANCE>(m_hDll), hInst);

    OSVERSIONINFOA osInfo = {};
    // GetVersionExA reads this size to tell which structure it was given and fails if it is not
    // set.
    osInfo.dwOSVersionInfoSize = sizeof(osInfo);
    ASSERT_TRUE(GetVersionExA(&osInfo));
    EXPECT_EQ(osInfo.dwPlatformId, dwPlatform);
    EXPECT_EQ(static_cast<DWORD>(VER_PLATFORM_WIN32_NT), dwPlatform);
}

TEST_F(EntryPoint, RunsTheInitRoutinesInTableOrderOnLoadAndUnload) {
    EXPECT_EQ("+1+3", EnvValue(DLLCORE_ENV_INIT));
    ASSERT_TRUE(FreeLibrary(m_hDll));
    // The handle is no longer valid after the explicit unload, so the fixture must not keep it.
    m_hDll = nullptr;
    // Unloading runs the table forwards again, 1 before 3, not in reverse. The record can still be
    // read because the environment belongs to the process and outlives the DLL.
    EXPECT_EQ("+1+3-1-3", EnvValue(DLLCORE_ENV_INIT));
}

}  // namespace
