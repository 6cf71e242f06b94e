// COM helpers of the simulated camera's own tests: a scoped reference, COM
// initialisation per test, and the video input category walked the way the
// renderer's discovery walks it.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ks_object.h"

namespace camsim_test {

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { Reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T* operator->() const { return m_p; }
    T* get() const { return m_p; }
    T** out() {
        Reset();
        return &m_p;
    }
    void Reset() {
        if (m_p != nullptr) m_p->Release();
        m_p = nullptr;
    }

private:
    T* m_p = nullptr;
};

// A test whose thread is in a single-threaded apartment, as a host's is.
class ComTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override { CoUninitialize(); }
};

// Every device of the video input category, as discovery walks them: the
// moniker, in the enumerator's order.
inline std::vector<IMoniker*> VideoInputMonikers() {
    std::vector<IMoniker*> monikers;
    ComPtr<ICreateDevEnum> devEnum;
    HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                  reinterpret_cast<void**>(devEnum.out()));
    EXPECT_EQ(hr, S_OK);
    if (FAILED(hr)) return monikers;
    ComPtr<IEnumMoniker> enumMoniker;
    hr = devEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, enumMoniker.out(), 0);
    if (hr != S_OK) return monikers;
    enumMoniker->Reset();
    IMoniker* moniker = nullptr;
    ULONG fetched = 0;
    while (enumMoniker->Next(1, &moniker, &fetched) == S_OK) monikers.push_back(moniker);
    return monikers;
}

inline void ReleaseAll(std::vector<IMoniker*>& monikers) {
    for (IMoniker* m : monikers) m->Release();
    monikers.clear();
}

inline std::wstring FriendlyName(IMoniker* moniker) {
    ComPtr<IPropertyBag> bag;
    EXPECT_EQ(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(bag.out())), S_OK);
    if (bag.get() == nullptr) return L"";
    VARIANT var;
    VariantInit(&var);
    var.vt = VT_BSTR;
    EXPECT_EQ(bag->Read(L"FriendlyName", &var, nullptr), S_OK);
    std::wstring name = var.vt == VT_BSTR && var.bstrVal ? var.bstrVal : L"";
    VariantClear(&var);
    return name;
}

// The capture filter of the i-th device of the category, bound through its
// moniker as discovery binds it; nullptr when there is none.
inline IBaseFilter* BindFilter(size_t index) {
    std::vector<IMoniker*> monikers = VideoInputMonikers();
    IBaseFilter* filter = nullptr;
    if (index < monikers.size())
        monikers[index]->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    ReleaseAll(monikers);
    return filter;
}

} // namespace camsim_test
