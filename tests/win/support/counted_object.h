// The tests' fake COM objects count their references here instead of each
// writing AddRef and Release again.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <initializer_list>
#include <vector>

namespace com_test {

// IUnknown for a fake that implements Interface: a reference count the test
// reads in m_cRef, and QueryInterface over a list of interface identifiers,
// each answered by the fake's Interface. The count starts at 1, the reference
// of whoever owns the fake (a stack or member object), and no Release frees
// the fake, so that a test can check at any point what others still hold.
// The counts change atomically: the code under test may call from its own
// threads.
template <class Interface>
class CountedObject : public Interface {
public:
    // Answers IID_IUnknown and Interface's own identifier.
    CountedObject() : m_Iids{IID_IUnknown, __uuidof(Interface)} {}
    // Answers exactly these; none at all for an empty list.
    explicit CountedObject(std::initializer_list<IID> iids) : m_Iids(iids) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        InterlockedIncrement(&m_nQueries);
        if (ppv == nullptr) return E_POINTER;
        for (const IID& iid : m_Iids) {
            if (IsEqualIID(riid, iid)) {
                *ppv = static_cast<Interface*>(this);
                AddRef();
                return S_OK;
            }
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_cRef)); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(InterlockedDecrement(&m_cRef)); }

    // The references held, the owner's included.
    LONG m_cRef = 1;
    // QueryInterface calls, answered or not.
    LONG m_nQueries = 0;

private:
    std::vector<IID> m_Iids;
};

// An outer object for aggregation tests, or an IUnknown whose AddRef and
// Release calls are checked: it answers no interface, so that a query an
// inner object hands on reaches it and is counted, and nothing more.
class CountingOuter : public CountedObject<IUnknown> {
public:
    CountingOuter() : CountedObject<IUnknown>(std::initializer_list<IID>{}) {}
};

} // namespace com_test
