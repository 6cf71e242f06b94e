/*
 * Exercises reference counting, interface lookup and aggregation in CUnknown, and re-entry into
 * CCritSec. A small object with one extra interface is built with or without an outer unknown, and
 * the tests watch its own count, the outer's count and the global count of live objects. Each
 * CUnknown test takes the first reference by hand with NonDelegatingAddRef and must drop the last
 * one itself, because that release deletes the object.
 */
#include "com_test_support.h"
#include "combase.h"
#include "wxutil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// {5B0C6F0E-3D35-4D8B-9E5C-8F3A1C2B7D10}
const IID IID_ITestThing = {0x5b0c6f0e, 0x3d35, 0x4d8b, {0x9e, 0x5c, 0x8f, 0x3a, 0x1c, 0x2b, 0x7d, 0x10}};

struct ITestThing : IUnknown {
    virtual int STDMETHODCALLTYPE Value() = 0;
};

class CTestThing : public CUnknown, public ITestThing {
public:
    explicit CTestThing(LPUNKNOWN pOuter) : CUnknown(TEXT("thing"), pOuter) {}
    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_ITestThing)) return GetInterface(static_cast<ITestThing*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    int STDMETHODCALLTYPE Value() override { return 42; }
    LONG Count() const { return m_cRef; }
};

using com_test::CountingOuter;

TEST(CUnknown, CountsReferencesAndDeletesAtZero) {
    const LONG before = CBaseObject::ObjectsActive();
    auto* thing = new CTestThing(nullptr);
    EXPECT_EQ(before + 1, CBaseObject::ObjectsActive());
    EXPECT_EQ(1u, thing->NonDelegatingAddRef());

    ITestThing* pThing = nullptr;
    ASSERT_EQ(S_OK, thing->NonDelegatingQueryInterface(IID_ITestThing, reinterpret_cast<void**>(&pThing)));
    EXPECT_EQ(2, thing->Count());
    EXPECT_EQ(42, pThing->Value());

    IUnknown* pUnk = nullptr;
    ASSERT_EQ(S_OK, pThing->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pUnk)));
    // IUnknown is answered with the non-delegating base. PNDUNKNOWN and IUnknown are unrelated
    // types to the compiler, so the two are compared as plain addresses.
    EXPECT_EQ(static_cast<void*>(static_cast<PNDUNKNOWN>(thing)), static_cast<void*>(pUnk));
    EXPECT_EQ(3, thing->Count());
    pUnk->Release();
    pThing->Release();
    EXPECT_EQ(0u, thing->NonDelegatingRelease());
    EXPECT_EQ(before, CBaseObject::ObjectsActive());
}

TEST(CUnknown, UnknownInterfaceClearsResultAndNullResultIsRefused) {
    auto* thing = new CTestThing(nullptr);
    thing->NonDelegatingAddRef();
    // A non-null start value is needed here: with nullptr the later check could not tell a cleared
    // slot from an untouched one.
    void* pv = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(E_NOINTERFACE, thing->NonDelegatingQueryInterface(IID_IClassFactory, &pv));
    EXPECT_EQ(nullptr, pv);
    EXPECT_EQ(E_POINTER, thing->NonDelegatingQueryInterface(IID_ITestThing, nullptr));
    EXPECT_EQ(1, thing->Count());
    thing->NonDelegatingRelease();
}

TEST(CUnknown, AggregatedObjectDelegatesToOuterButInnerUnknownCountsItself) {
    CountingOuter outer;
    auto* thing = new CTestThing(&outer);
    thing->NonDelegatingAddRef();
    ITestThing* pThing = nullptr;
    ASSERT_EQ(S_OK, thing->NonDelegatingQueryInterface(IID_ITestThing, reinterpret_cast<void**>(&pThing)));
    EXPECT_EQ(2u, outer.m_cRef);  // GetInterface added the reference through the outer
    EXPECT_EQ(1, thing->Count());
    void* pv = nullptr;
    EXPECT_EQ(E_NOINTERFACE, pThing->QueryInterface(IID_ITestThing, &pv));
    EXPECT_EQ(1, outer.m_nQueries);
    pThing->Release();
    EXPECT_EQ(1u, outer.m_cRef);

    IUnknown* pInner = nullptr;
    // Asked for IUnknown, the object gives its non-delegating side, so this reference lands on its
    // own count (1 to 2) while the outer's stays at 1.
    ASSERT_EQ(S_OK, thing->NonDelegatingQueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pInner)));
    EXPECT_EQ(2, thing->Count());
    EXPECT_EQ(1u, outer.m_cRef);
    pInner->Release();
    thing->NonDelegatingRelease();
}

TEST(CCritSec, SameThreadEntersAgainOtherThreadWaits) {
    CCritSec lock;
    std::atomic<bool> entered{false};
    {
        CAutoLock outerLock(&lock);
        // A second lock on the same thread must not block; with a non-recursive lock the test
        // would hang here.
        CAutoLock innerLock(&lock);
        std::thread other([&] {
            CAutoLock l(&lock);
            entered = true;
        });
        // Gives the other thread time to reach the lock and wait there.
        Sleep(50);
        EXPECT_FALSE(entered.load());
        // Both scoped locks go at the end of this block; the other thread then enters.
        other.detach();
    }
    for (int i = 0; i < 200 && !entered; ++i) Sleep(5);
    EXPECT_TRUE(entered.load());
}

}  // namespace
