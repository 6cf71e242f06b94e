// The simulated cameras as the renderer's discovery sees them: listed by
// Wine's real system device enumerator, bound through their monikers, asked
// for IKsObject and probed with the state query on the kernel object handle.
#include <windows.h>
#include <dshow.h>
#include <ks.h>
#ifndef __STREAMS__
#define __STREAMS__
#endif
#include <ksproxy.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camsim.h"

namespace {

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

class DeviceEnumeration : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override { CoUninitialize(); }
};

// Every device of the video input category, as discovery walks them: the
// moniker, in the enumerator's order.
std::vector<IMoniker*> VideoInputMonikers() {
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

void ReleaseAll(std::vector<IMoniker*>& monikers) {
    for (IMoniker* m : monikers) m->Release();
    monikers.clear();
}

std::wstring FriendlyName(IMoniker* moniker) {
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

TEST_F(DeviceEnumeration, EmptyCategoryHasNoDevices) {
    camsim::Cameras none;
    std::vector<IMoniker*> monikers = VideoInputMonikers();
    EXPECT_EQ(monikers.size(), 0u);
    ReleaseAll(monikers);
}

TEST_F(DeviceEnumeration, ListsDeclaredCamerasByNameInDeclaredOrder) {
    camsim::Cameras cams({{"Tevuro Virtual Camera", 640, 480}, {"Other", 320, 240}, {"Zeta", 160, 120},
                          {"Alpha", 176, 144}});
    std::vector<IMoniker*> monikers = VideoInputMonikers();
    std::vector<std::wstring> names;
    for (IMoniker* m : monikers) names.push_back(FriendlyName(m));
    ReleaseAll(monikers);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Tevuro Virtual Camera", L"Other", L"Zeta", L"Alpha"}));
}

TEST_F(DeviceEnumeration, ProbeThroughKsObjectReachesEachCamerasOwnDevice) {
    camsim::Cameras cams({{"Tevuro Virtual Camera", 640, 480}, {"Other", 320, 240}});
    std::vector<IMoniker*> monikers = VideoInputMonikers();
    ASSERT_EQ(monikers.size(), 2u);
    const int32_t expectedWidth[2] = {640, 320};
    const int32_t expectedHeight[2] = {480, 240};
    cams[0].ClearLog();
    cams[1].ClearLog();
    for (size_t i = 0; i < monikers.size(); ++i) {
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(monikers[i]->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter.out())),
                  S_OK);
        ComPtr<IKsObject> ksObject;
        ASSERT_EQ(filter->QueryInterface(IID_IKsObject, reinterpret_cast<void**>(ksObject.out())), S_OK);
        HANDLE device = ksObject->KsGetObjectHandle();
        ASSERT_NE(device, nullptr);

        CAMERA_STATE state = {};
        DWORD returned = 0;
        ASSERT_TRUE(DeviceIoControl(device, IOCTL_CAMERA_GET_STATE, &state, sizeof(state), &state, sizeof(state),
                                    &returned, nullptr));
        EXPECT_EQ(returned, sizeof(state));
        EXPECT_EQ(state.CurrentWidth, expectedWidth[i]);
        EXPECT_EQ(state.CurrentHeight, expectedHeight[i]);

        std::vector<camsim::LogEntry> log = cams[i].Log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].code, static_cast<uint32_t>(IOCTL_CAMERA_GET_STATE));
        EXPECT_EQ(log[0].inputLength, 32u);
        EXPECT_EQ(log[0].outputLength, 32u);
        EXPECT_TRUE(log[0].succeeded);
        EXPECT_EQ(log[0].Words(), std::vector<int32_t>(8, 0));
    }
    // Each probe reached its own camera only.
    EXPECT_EQ(cams[0].Log().size(), 1u);
    ReleaseAll(monikers);
    EXPECT_EQ(camsim::LiveFilters(), 0);
    EXPECT_EQ(camsim::FilterObjects().references, 0);
}

} // namespace
