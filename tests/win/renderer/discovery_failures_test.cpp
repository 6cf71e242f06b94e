// Discovery against a system device enumerator of the test's own, put in
// place with CoRegisterClassObject: failures that real devices cannot
// produce. The fake monikers bind the simulated cameras' real capture filters,
// so probing and holding work as with real devices; every fake object is
// counted, and each run must release all of them on every way out.
#include "renderer_test_support.h"

#include <atomic>

namespace {

using camsim::Cameras;

// Raised by the constructor of Fake and lowered by its destructor. The fixture's class factory
// counts too, so the resting value is 1 during a test and 0 after TearDown.
std::atomic<long> g_liveFakes{0};

// A counted fake of interface I on the heap, which its last Release
// destroys, as the renderer expects of the objects it is given.
template <class I>
class Fake : public com_test::CountedObject<I> {
public:
    explicit Fake(REFIID iid) : com_test::CountedObject<I>({IID_IUnknown, iid}) { ++g_liveFakes; }
    virtual ~Fake() { --g_liveFakes; }

    STDMETHODIMP_(ULONG) Release() override {
        const ULONG count = com_test::CountedObject<I>::Release();
        if (count == 0) delete this;
        return count;
    }
};

// Selects the branch that FakePropertyBag::Read takes, and with it what the VARIANT holds
// afterwards.
enum class NameKind {
    Text,           // VT_BSTR
    Number,         // VT_I4, changed to text by the renderer
    Unconvertible,  // VT_UNKNOWN without IDispatch: cannot become text
    ReadFails,      // Read fails
    ReadFailsLocked // Read fails, leaving a locked array that cannot be cleared
};

struct FakeDevice {
    bool bagFails = false;
    bool bagWithoutInterface = false;
    NameKind name = NameKind::Text;
    std::wstring text;
    LONG number = 0;
    int camera = -1; // the simulated camera whose filter BindToObject gives; -1: none
};

struct FakeSetup {
    HRESULT createResult = S_OK;             // the class factory's CreateInstance
    bool enumeratorWithoutInterface = false; // CoCreateInstance succeeds with null
    HRESULT classEnumResult = S_OK;          // CreateClassEnumerator
    bool classEnumEmpty = false;             // S_FALSE and no enumerator
    int nextFailsAt = -1;                    // Next answers E_FAIL at this index
    int nextWithoutMonikerAt = -1;           // Next answers S_OK without a moniker here
    std::vector<FakeDevice> devices;
};

// Filled by the fixture: the real monikers of the simulated cameras, in
// camera order, and the array of the last ReadFailsLocked name.
std::vector<ComPtr<IMoniker>> g_realMonikers;
SAFEARRAY* g_lockedArray = nullptr;

// Has no IDispatch, so VariantChangeType finds no default property to read a text from.
class FakeUnknown : public Fake<IUnknown> {
public:
    FakeUnknown() : Fake<IUnknown>(IID_IUnknown) {}
};

// Hands out the friendly name of one device in the form its NameKind asks for.
class FakePropertyBag : public Fake<IPropertyBag> {
public:
    explicit FakePropertyBag(const FakeDevice& device) : Fake<IPropertyBag>(IID_IPropertyBag), m_device(device) {}

    STDMETHODIMP Read(LPCOLESTR pszPropName, VARIANT* pVar, IErrorLog*) override {
        if (wcscmp(pszPropName, L"FriendlyName") != 0) return E_INVALIDARG;
        EXPECT_EQ(VT_BSTR, pVar->vt) << "the VARIANT is preset to VT_BSTR";
        switch (m_device.name) {
        case NameKind::Text:
            pVar->vt = VT_BSTR;
            // Ownership of the string passes to the caller, who frees it by clearing the VARIANT.
            pVar->bstrVal = MakeBstr(m_device.text);
            return S_OK;
        case NameKind::Number:
            pVar->vt = VT_I4;
            pVar->lVal = m_device.number;
            return S_OK;
        case NameKind::Unconvertible:
            pVar->vt = VT_UNKNOWN;
            // The reference from new moves into the VARIANT. If the caller does not clear it, this
            // object stays counted and the check in Discover fails.
            pVar->punkVal = new FakeUnknown();
            return S_OK;
        case NameKind::ReadFails:
            return E_FAIL;
        case NameKind::ReadFailsLocked:
            // One lock is enough to make VariantClear refuse the array with DISP_E_ARRAYISLOCKED.
            g_lockedArray = SafeArrayCreateVector(VT_I4, 0, 1);
            SafeArrayLock(g_lockedArray);
            pVar->vt = VT_ARRAY | VT_I4;
            pVar->parray = g_lockedArray;
            // The VARIANT is filled although the call fails, so a caller that clears it after the
            // failed read meets the lock.
            return E_FAIL;
        }
        return E_FAIL;
    }
    STDMETHODIMP Write(LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }

private:
    FakeDevice m_device;
};

class FakeMoniker : public Fake<IMoniker> {
public:
    explicit FakeMoniker(const FakeDevice& device) : Fake<IMoniker>(IID_IMoniker), m_device(device) {}

    STDMETHODIMP BindToObject(IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (m_device.camera < 0) return E_FAIL;
        return g_realMonikers.at(m_device.camera)->BindToObject(pbc, pmkToLeft, riid, ppv);
    }
    STDMETHODIMP BindToStorage(IBindCtx*, IMoniker*, REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (m_device.bagFails) return E_FAIL;
        if (m_device.bagWithoutInterface) return S_OK;
        if (!IsEqualGUID(riid, IID_IPropertyBag)) return E_NOINTERFACE;
        *ppv = static_cast<IPropertyBag*>(new FakePropertyBag(m_device));
        return S_OK;
    }
    STDMETHODIMP GetClassID(CLSID*) override { return E_NOTIMPL; }
    STDMETHODIMP IsDirty() override { return S_FALSE; }
    STDMETHODIMP Load(IStream*) override { return E_NOTIMPL; }
    STDMETHODIMP Save(IStream*, WINBOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP Reduce(IBindCtx*, DWORD, IMoniker**, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP ComposeWith(IMoniker*, WINBOOL, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP Enum(WINBOOL, IEnumMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP IsEqual(IMoniker*) override { return S_FALSE; }
    STDMETHODIMP Hash(DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP IsRunning(IBindCtx*, IMoniker*, IMoniker*) override { return S_FALSE; }
    STDMETHODIMP GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME*) override { return E_NOTIMPL; }
    STDMETHODIMP Inverse(IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP CommonPrefixWith(IMoniker*, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP RelativePathTo(IMoniker*, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR*) override { return E_NOTIMPL; }
    STDMETHODIMP ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG*, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP IsSystemMoniker(DWORD*) override { return E_NOTIMPL; }

private:
    FakeDevice m_device;
};

class FakeEnumMoniker : public Fake<IEnumMoniker> {
public:
    explicit FakeEnumMoniker(const FakeSetup& setup) : Fake<IEnumMoniker>(IID_IEnumMoniker), m_setup(setup) {}

    STDMETHODIMP Next(ULONG celt, IMoniker** rgelt, ULONG* pceltFetched) override {
        EXPECT_EQ(1u, celt);
        const int index = m_nNext++;
        *rgelt = nullptr;
        if (pceltFetched) *pceltFetched = 0;
        if (index == m_setup.nextFailsAt) return E_FAIL;
        if (index == m_setup.nextWithoutMonikerAt) return S_OK;
        if (index >= static_cast<int>(m_setup.devices.size())) return S_FALSE;
        *rgelt = new FakeMoniker(m_setup.devices[index]);
        if (pceltFetched) *pceltFetched = 1;
        return S_OK;
    }
    STDMETHODIMP Skip(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP Reset() override {
        m_nNext = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumMoniker**) override { return E_NOTIMPL; }

private:
    FakeSetup m_setup;
    int m_nNext = 0;
};

class FakeDevEnum : public Fake<ICreateDevEnum> {
public:
    explicit FakeDevEnum(const FakeSetup& setup) : Fake<ICreateDevEnum>(IID_ICreateDevEnum), m_setup(setup) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (m_setup.enumeratorWithoutInterface && IsEqualGUID(riid, IID_ICreateDevEnum)) {
            *ppv = nullptr;
            return S_OK;
        }
        return Fake<ICreateDevEnum>::QueryInterface(riid, ppv);
    }
    STDMETHODIMP CreateClassEnumerator(REFCLSID clsid, IEnumMoniker** ppEnum, DWORD dwFlags) override {
        *ppEnum = nullptr;
        EXPECT_TRUE(IsEqualGUID(clsid, CLSID_VideoInputDeviceCategory));
        EXPECT_EQ(0u, dwFlags);
        if (FAILED(m_setup.classEnumResult)) return m_setup.classEnumResult;
        if (m_setup.classEnumEmpty) return S_FALSE;
        *ppEnum = new FakeEnumMoniker(m_setup);
        return S_OK;
    }

private:
    FakeSetup m_setup;
};

class FakeDevEnumFactory : public Fake<IClassFactory> {
public:
    FakeDevEnumFactory() : Fake<IClassFactory>(IID_IClassFactory) {}

    STDMETHODIMP CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (pOuter) return CLASS_E_NOAGGREGATION;
        if (FAILED(m_setup.createResult)) return m_setup.createResult;
        FakeDevEnum* pEnum = new FakeDevEnum(m_setup);
        HRESULT hr = pEnum->QueryInterface(riid, ppv);
        pEnum->Release();
        return hr;
    }
    STDMETHODIMP LockServer(WINBOOL) override { return S_OK; }

    FakeSetup m_setup;
};

// Puts the fake enumerator in place for the test's lifetime, after taking
// the real monikers of the simulated cameras.
class DiscoveryFailures : public ::testing::Test {
protected:
    // Three cameras, of which the last has the default name. The fake devices carry names of their
    // own, so the names given here play no part in the choices a test checks.
    DiscoveryFailures() : m_cams({{"Camera 0"}, {"Camera 1"}, {camsim::kDefaultName}}) {}

    void SetUp() override {
        ComPtr<ICreateDevEnum> pReal;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                         reinterpret_cast<void**>(pReal.GetAddressOf())));
        ComPtr<IEnumMoniker> pEnum;
        ASSERT_EQ(S_OK, pReal->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, pEnum.GetAddressOf(), 0));
        ComPtr<IMoniker> pMoniker;
        while (pEnum->Next(1, pMoniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) g_realMonikers.push_back(pMoniker);
        ASSERT_EQ(m_cams.size(), g_realMonikers.size());

        m_pFactory = new FakeDevEnumFactory();
        ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_SystemDeviceEnum, m_pFactory, CLSCTX_INPROC_SERVER,
                                              REGCLS_MULTIPLEUSE, &m_dwCookie));
        // Created while the fake has no devices: it holds nothing.
        m_renderer = NewRenderer();
    }

    void TearDown() override {
        // The renderer goes first and lets go of its filter. Revoking drops COM's reference to the
        // factory and Release drops the fixture's, which deletes it. The two counts can be 0 only
        // after all of this.
        m_renderer = TestRenderer();
        if (m_dwCookie) CoRevokeClassObject(m_dwCookie);
        if (m_pFactory) m_pFactory->Release();
        g_realMonikers.clear();
        EXPECT_EQ(0, g_liveFakes.load());
        EXPECT_EQ(0, camsim::LiveFilters());
    }

    // Runs discovery with the given fake devices; expects every fake object
    // of the run to be released when it returns.
    HRESULT Discover(const FakeSetup& setup, const std::wstring& name = camsim::CameraSpec(camsim::kDefaultName).name) {
        // Must be in place before the name is set, since SetZeloDeviceName runs discovery before
        // it returns.
        m_pFactory->m_setup = setup;
        BSTR text = MakeBstr(name);
        HRESULT hr = m_renderer.config->SetZeloDeviceName(text);
        SysFreeString(text);
        // The one object left is the factory itself.
        EXPECT_EQ(1, g_liveFakes.load()) << "the run left fake objects alive";
        return hr;
    }

    // The camera that receives the next request, or -1.
    int Held() {
        // Clearing first makes the GetDefaultFPS query the only thing in the logs, but it also
        // wipes the traces of probing. Ask Probed before calling this.
        for (size_t i = 0; i < m_cams.size(); ++i) m_cams[i].ClearLog();
        LONG fps = 0;
        // The call succeeds without a device too, so the result code cannot tell whether one is
        // held; the logs can.
        EXPECT_EQ(S_OK, m_renderer.config->GetDefaultFPS(&fps));
        for (size_t i = 0; i < m_cams.size(); ++i) {
            if (!m_cams[i].Log().empty()) return static_cast<int>(i);
        }
        return -1;
    }

    // Looks at requests since the last clearing, so it says nothing about a run that Held has
    // already followed.
    bool Probed(int camera) { return !m_cams[camera].Log().empty(); }
    void ClearLogs() {
        for (size_t i = 0; i < m_cams.size(); ++i) m_cams[i].ClearLog();
    }

    Cameras m_cams;
    FakeDevEnumFactory* m_pFactory = nullptr;
    DWORD m_dwCookie = 0;
    TestRenderer m_renderer;
};

// The base of the other builders. Passing -1 as the camera gives a named device without a filter.
FakeDevice Named(int camera, const wchar_t* name) {
    FakeDevice d;
    d.camera = camera;
    d.text = name;
    return d;
}

// Carries the name the cases look for, so a walk that did not stop at the failing bag could be
// seen choosing this device.
FakeDevice WithBagFailing(int camera) {
    FakeDevice d = Named(camera, L"Tevuro Virtual Camera");
    d.bagFails = true;
    return d;
}

// Like WithBagFailing, but BindToStorage reports success and gives no bag.
FakeDevice WithBagMissing(int camera) {
    FakeDevice d = Named(camera, L"Tevuro Virtual Camera");
    d.bagWithoutInterface = true;
    return d;
}

// The text stays empty, and the number matters for NameKind::Number alone.
FakeDevice WithName(int camera, NameKind kind, LONG number = 0) {
    FakeDevice d = Named(camera, L"");
    d.name = kind;
    d.number = number;
    return d;
}

// Stands for the code that VariantChangeType gives for an unconvertible name.
const HRESULT kConversionCode = static_cast<HRESULT>(0x8000FFFE);

struct FailureCase {
    const char* what;
    std::vector<FakeDevice> devices;
    int nextFailsAt;
    int nextWithoutMonikerAt;
    const wchar_t* target;
    HRESULT result; // of SetZeloDeviceName
    int held;
    std::vector<int> unprobed;
};

const FailureCase kFailures[] = {
    {"fake devices are chosen like real ones",
     {Named(0, L"Camera 0"), Named(1, L"Tevuro Virtual Camera"), Named(2, L"Camera 2")},
     -1,
     -1,
     L"Tevuro Virtual Camera",
     S_OK,
     1,
     {2}},
    {"a property bag failure ends the walk",
     {Named(0, L"Camera 0"), WithBagFailing(1), Named(2, L"Tevuro Virtual Camera")},
     -1,
     -1,
     L"Tevuro Virtual Camera",
     S_OK,
     0,
     {1, 2}},
    {"a property bag failure first leaves no device",
     {WithBagFailing(0), Named(1, L"Camera 1")},
     -1,
     -1,
     L"Tevuro Virtual Camera",
     S_OK,
     -1,
     {0, 1}},
    {"an unreadable friendly name passes the device over before binding",
     {Named(0, L"Camera 0"), WithName(1, NameKind::ReadFails)},
     -1,
     -1,
     L"Tevuro Virtual Camera",
     S_OK,
     0,
     {1}},
    {"a device without a filter is passed over",
     {Named(0, L"Camera 0"), Named(-1, L"Tevuro Virtual Camera")},
     -1,
     -1,
     L"Tevuro Virtual Camera",
     S_OK,
     0,
     {}},
    {"a numeric friendly name is compared as text",
     {Named(0, L"Camera 0"), WithName(1, NameKind::Number, 123), Named(2, L"Camera 2")},
     -1,
     -1,
     L"123",
     S_OK,
     1,
     {2}},
    // The device answered before its name was converted, so it stays held.
    {"an unconvertible friendly name ends the run with the conversion's code",
     {Named(0, L"Camera 0"), WithName(1, NameKind::Unconvertible), Named(2, L"Tevuro Virtual Camera")},
     -1,
     -1,
     L"Tevuro Virtual Camera",
     kConversionCode,
     1,
     {2}},
    {"a name that cannot be cleared ends the run with VariantClear's code",
     {Named(0, L"Camera 0"), WithName(1, NameKind::ReadFailsLocked), Named(2, L"Tevuro Virtual Camera")},
     -1,
     -1,
     L"Tevuro Virtual Camera",
     DISP_E_ARRAYISLOCKED,
     0,
     {1, 2}},
    {"Next failing ends the walk",
     {Named(0, L"Camera 0"), Named(1, L"Camera 1"), Named(2, L"Tevuro Virtual Camera")},
     2,
     -1,
     L"Tevuro Virtual Camera",
     S_OK,
     1,
     {2}},
    {"Next without a moniker ends the run with E_POINTER",
     {Named(0, L"Camera 0"), Named(1, L"Camera 1"), Named(2, L"Tevuro Virtual Camera")},
     -1,
     1,
     L"Tevuro Virtual Camera",
     E_POINTER,
     0,
     {1, 2}},
    {"a property bag call without an interface ends the run with E_POINTER",
     {Named(0, L"Camera 0"), WithBagMissing(1), Named(2, L"Tevuro Virtual Camera")},
     -1,
     -1,
     L"Tevuro Virtual Camera",
     E_POINTER,
     0,
     {1, 2}},
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }

class DiscoveryFailureTable : public DiscoveryFailures, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DiscoveryFailureTable, OutcomeResultAndDevicesExamined) {
    const FailureCase& c = GetParam();
    HRESULT expected = c.result;
    if (expected == kConversionCode) {
        VARIANT probe;
        VariantInit(&probe);
        probe.vt = VT_UNKNOWN;
        probe.punkVal = new FakeUnknown();
        expected = VariantChangeType(&probe, &probe, 0, VT_BSTR);
        VariantClear(&probe);
        ASSERT_TRUE(FAILED(expected));
    }
    FakeSetup setup;
    setup.devices = c.devices;
    setup.nextFailsAt = c.nextFailsAt;
    setup.nextWithoutMonikerAt = c.nextWithoutMonikerAt;
    ClearLogs();
    EXPECT_EQ(expected, Discover(setup, c.target)) << c.what;
    if (g_lockedArray) {
        SafeArrayUnlock(g_lockedArray);
        SafeArrayDestroy(g_lockedArray);
        g_lockedArray = nullptr;
    }
    for (int camera : c.unprobed) EXPECT_FALSE(Probed(camera)) << c.what << ": camera " << camera;
    EXPECT_EQ(c.held, Held()) << c.what;
    EXPECT_EQ(c.held >= 0 ? S_OK : E_FAIL, m_renderer.config->SetDefaultFPS(30));
}

INSTANTIATE_TEST_SUITE_P(DiscoveryFailureCases, DiscoveryFailureTable, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                             // Built from the index, because test names may not contain the spaces
                             // found in the descriptions.
                             return "Case" + std::to_string(info.index);
                         });

TEST_F(DiscoveryFailures, EnumeratorWithoutInterfaceEndsTheRunWithEPointer) {
    FakeSetup setup;
    setup.enumeratorWithoutInterface = true;
    setup.devices = {Named(0, L"Tevuro Virtual Camera")};
    // The creation call reports success, so the error stems from the NULL pointer and not from a
    // failure code.
    EXPECT_EQ(E_POINTER, Discover(setup));
    EXPECT_EQ(-1, Held());
}

TEST_F(DiscoveryFailures, CategoryEnumeratorFailingOrEmptyLeavesNoDevice) {
    FakeSetup held;
    held.devices = {Named(0, L"Tevuro Virtual Camera")};
    for (int variant = 0; variant < 2; ++variant) {
        ASSERT_EQ(S_OK, Discover(held));
        ASSERT_EQ(0, Held());
        FakeSetup setup = held;
        if (variant == 0)
            setup.classEnumResult = E_OUTOFMEMORY;
        else
            setup.classEnumEmpty = true;
        EXPECT_EQ(S_OK, Discover(setup)) << variant;
        EXPECT_EQ(-1, Held()) << variant;
    }
}

TEST_F(DiscoveryFailures, SystemEnumeratorThatCannotBeCreatedLeavesNoDevice) {
    FakeSetup held;
    held.devices = {Named(0, L"Tevuro Virtual Camera")};
    // Camera 0 is held beforehand, which proves that the device is given up even when the
    // enumerator cannot be created at all.
    ASSERT_EQ(S_OK, Discover(held));
    ASSERT_EQ(0, Held());
    FakeSetup setup = held;
    setup.createResult = E_OUTOFMEMORY;
    // The E_OUTOFMEMORY of the factory does not reach the caller: no enumerator counts as no
    // devices.
    EXPECT_EQ(S_OK, Discover(setup));
    EXPECT_EQ(-1, Held());
}

} // namespace
