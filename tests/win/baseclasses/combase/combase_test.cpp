#include "combase.h"
#include "counted_object.h"
#include "wxutil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <type_traits>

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
    EXPECT_EQ(2, outer.m_cRef); // GetInterface added the reference through the outer
    EXPECT_EQ(1, thing->Count());
    void* pv = nullptr;
    EXPECT_EQ(E_NOINTERFACE, pThing->QueryInterface(IID_ITestThing, &pv));
    EXPECT_EQ(1, outer.m_nQueries);
    pThing->Release();
    EXPECT_EQ(1, outer.m_cRef);

    IUnknown* pInner = nullptr;
    ASSERT_EQ(S_OK, thing->NonDelegatingQueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pInner)));
    EXPECT_EQ(2, thing->Count());
    EXPECT_EQ(1, outer.m_cRef);
    pInner->Release();
    thing->NonDelegatingRelease();
}

// The section under a CCritSec, for probing it from another thread; CCritSec
// holds nothing else.
static_assert(std::is_standard_layout<CCritSec>::value && sizeof(CCritSec) == sizeof(CRITICAL_SECTION),
              "CCritSec is its CRITICAL_SECTION");
CRITICAL_SECTION* SectionOf(CCritSec* pLock) { return reinterpret_cast<CRITICAL_SECTION*>(pLock); }

constexpr DWORD kLongWait = 60000; // ms; only a fault lets a wait run out

// What the other thread of the test shares with it. On the heap, so that a
// thread that overstays a failed test touches no freed stack.
struct CritSecRace {
    CCritSec lock;
    CAMEvent evTried{TRUE};         // the other thread's first try is done
    CAMEvent evInnerReleased{TRUE}; // the owner has left its inner hold
    CAMEvent evTriedAgain{TRUE};
    bool bFirstTry = true; // what TryEnterCriticalSection answered each time
    bool bSecondTry = true;
    bool bOtherCheckedIn = true;       // CritCheckIn on the other thread while the owner holds it
    std::atomic<bool> bEntered{false}; // the other thread's own Lock returned
    bool bEnteredHoldsIt = false;

    static DWORD WINAPI Other(void* pv) {
        auto* p = static_cast<CritSecRace*>(pv);
        p->bFirstTry = TryEnterCriticalSection(SectionOf(&p->lock)) != FALSE;
        p->bOtherCheckedIn = CritCheckIn(&p->lock) != FALSE;
        p->evTried.Set();
        p->evInnerReleased.Wait(kLongWait);
        p->bSecondTry = TryEnterCriticalSection(SectionOf(&p->lock)) != FALSE;
        p->evTriedAgain.Set();
        {
            CAutoLock l(&p->lock);
            p->bEntered = true;
            p->bEnteredHoldsIt = CritCheckIn(&p->lock) != FALSE;
        }
        return 0;
    }
};

TEST(CCritSec, SameThreadEntersAgainOtherThreadWaits) {
    auto race = std::make_unique<CritSecRace>();
    HANDLE hOther = nullptr;
    {
        CAutoLock outerLock(&race->lock);
        {
            CAutoLock innerLock(&race->lock);
            EXPECT_TRUE(CritCheckIn(&race->lock));
            hOther = CreateThread(nullptr, 0, CritSecRace::Other, race.get(), 0, nullptr);
            ASSERT_NE(nullptr, hOther);
            EXPECT_TRUE(race->evTried.Wait(kLongWait));
        }
        // One hold of two is left: the section is still this thread's.
        EXPECT_TRUE(CritCheckIn(&race->lock));
        race->evInnerReleased.Set();
        EXPECT_TRUE(race->evTriedAgain.Wait(kLongWait));
        EXPECT_FALSE(race->bEntered);
    }
    EXPECT_FALSE(CritCheckIn(&race->lock));
    const DWORD dwJoined = WaitForSingleObject(hOther, kLongWait);
    CloseHandle(hOther);
    EXPECT_EQ(WAIT_OBJECT_0, dwJoined);
    if (dwJoined != WAIT_OBJECT_0) {
        race.release(); // still in use by the other thread
        return;
    }
    EXPECT_FALSE(race->bFirstTry);
    EXPECT_FALSE(race->bOtherCheckedIn);
    EXPECT_FALSE(race->bSecondTry);
    EXPECT_TRUE(race->bEntered);
    EXPECT_TRUE(race->bEnteredHoldsIt);
}

} // namespace
