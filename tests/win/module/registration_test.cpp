// ModuleRegistration of the module as the system's registration tool does it
// (regsvr32 and regsvr32 /u under Wine), with the registry read back; and the
// failure paths, produced in process through the module's own exports.
#include "counted_object.h"
#include "loaded_module.h"
#include "registry_view.h"
#include "registry_link.h"
#include "regsvr32.h"

#include <dshow.h>

#include <initguid.h>
#include "ZeloFilter.h"
#include "page_uids.h"

#include <algorithm>
#include <cctype>
#include <thread>

namespace {

struct ServerEntry {
    const CLSID* clsid;
    const char* name;
};

const ServerEntry kServers[] = {
    {&CLSID_ZeloRenderer, "Zelo Renderer"},
    {&CLSID_RendererSettingsPage, "Zelo Renderer Properties"},
    {&CLSID_FilterAboutPage, "Zelo Filter Properties"},
};

std::string GuidText(REFGUID guid) {
    wchar_t wide[39];
    StringFromGUID2(guid, wide, 39);
    return std::string(wide, wide + 38);
}

std::string ServerKey(const ServerEntry& entry) { return "CLSID\\" + GuidText(*entry.clsid); }

// Where Wine's filter mapper keeps a filter of the default category.
std::string FilterRecordKey() {
    return "CLSID\\" + GuidText(CLSID_LegacyAmFilterCategory) + "\\Instance\\" + GuidText(CLSID_ZeloRenderer);
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string ModuleFileA() {
    const std::wstring wide = ModuleFile();
    return std::string(wide.begin(), wide.end());
}

// Every server key and the filter record gone, whatever an earlier run left.
void RemoveAllTraces() {
    Regsvr32(true);
    for (const ServerEntry& entry : kServers) DeleteTree(ServerKey(entry));
    DeleteTree(FilterRecordKey());
}

void ExpectServerKeys(const ServerEntry& entry) {
    SCOPED_TRACE(entry.name);
    const std::string key = ServerKey(entry);
    const RegistryValue name = ReadValue(key, nullptr);
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), name.dwType);
    EXPECT_EQ(entry.name, name.Text());

    const RegistryValue path = ReadValue(key + "\\InprocServer32", nullptr);
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), path.dwType);
    EXPECT_EQ(Lower(ModuleFileA()), Lower(path.Text()));

    const RegistryValue model = ReadValue(key + "\\InprocServer32", "ThreadingModel");
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), model.dwType);
    EXPECT_EQ("Both", model.Text());
    EXPECT_EQ((std::vector<std::string>{"", "ThreadingModel"}), ValueNames(key + "\\InprocServer32"));
}

// The filter mapper's record: the name of the registration record and its
// merit, in the binary FilterData of Wine's filter mapper (version, merit,
// pin count, reserved).
void ExpectFilterRecord() {
    const std::string key = FilterRecordKey();
    EXPECT_EQ("Zelo Renderer (C)", ReadValue(key, "FriendlyName").Text());
    EXPECT_EQ(GuidText(CLSID_ZeloRenderer), ReadValue(key, "CLSID").Text());
    const RegistryValue data = ReadValue(key, "FilterData");
    ASSERT_EQ(static_cast<DWORD>(REG_BINARY), data.dwType);
    ASSERT_GE(data.data.size(), 4 * sizeof(DWORD));
    const DWORD* words = reinterpret_cast<const DWORD*>(data.data.data());
    EXPECT_EQ(0x200000u, words[1]); // MERIT_DO_NOT_USE
    EXPECT_EQ(0u, words[2]);        // no pins
}

class ModuleRegistration : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, CoInitialize(nullptr));
        RemoveAllTraces();
    }
    void TearDown() override {
        RemoveAllTraces();
        CoUninitialize();
    }
};

TEST_F(ModuleRegistration, WritesTheThreeServersAndTheFilterRecord) {
    ASSERT_EQ(0u, Regsvr32(false));
    for (const ServerEntry& entry : kServers) {
        ExpectServerKeys(entry);
        EXPECT_EQ(std::vector<std::string>{"InprocServer32"}, SubkeyNames(ServerKey(entry)));
    }
    ExpectFilterRecord();
    // The type library is only carried, never registered; the interface has
    // no proxy to register either.
    EXPECT_FALSE(KeyExists("TypeLib\\" + GuidText(LIBID_ZeloFilterLib)));
    EXPECT_FALSE(KeyExists("Interface\\" + GuidText(IID_IZeloRenderConfig)));
}

// The pages are no filters: the mapper hears of the renderer only.
TEST_F(ModuleRegistration, OnlyTheRendererIsAFilter) {
    ASSERT_EQ(0u, Regsvr32(false));
    const std::string category = "CLSID\\" + GuidText(CLSID_LegacyAmFilterCategory) + "\\Instance\\";
    EXPECT_TRUE(KeyExists(category + GuidText(CLSID_ZeloRenderer)));
    EXPECT_FALSE(KeyExists(category + GuidText(CLSID_RendererSettingsPage)));
    EXPECT_FALSE(KeyExists(category + GuidText(CLSID_FilterAboutPage)));
}

TEST_F(ModuleRegistration, RegisteringTwiceOverwritesValuesAndRecord) {
    ASSERT_EQ(0u, Regsvr32(false));
    for (const ServerEntry& entry : kServers) {
        ASSERT_EQ(ERROR_SUCCESS, WriteString(ServerKey(entry), nullptr, "changed"));
        ASSERT_EQ(ERROR_SUCCESS, WriteString(ServerKey(entry) + "\\InprocServer32", "ThreadingModel", "Apartment"));
    }
    ASSERT_EQ(ERROR_SUCCESS, WriteString(FilterRecordKey(), "FriendlyName", "changed"));

    ASSERT_EQ(0u, Regsvr32(false));
    for (const ServerEntry& entry : kServers) ExpectServerKeys(entry);
    ExpectFilterRecord();
}

TEST_F(ModuleRegistration, UnregisteringRemovesEverything) {
    ASSERT_EQ(0u, Regsvr32(false));
    ASSERT_EQ(0u, Regsvr32(true));
    for (const ServerEntry& entry : kServers) EXPECT_FALSE(KeyExists(ServerKey(entry))) << entry.name;
    EXPECT_FALSE(KeyExists(FilterRecordKey()));
}

TEST_F(ModuleRegistration, UnregisteringWhenNotRegisteredSucceeds) {
    ASSERT_FALSE(KeyExists(ServerKey(kServers[0])));
    EXPECT_EQ(0u, Regsvr32(true));
    EXPECT_FALSE(KeyExists(FilterRecordKey()));
}

TEST_F(ModuleRegistration, UnregisteringRemovesSubkeysOthersAdded) {
    ASSERT_EQ(0u, Regsvr32(false));
    for (const ServerEntry& entry : kServers) {
        const std::string key = ServerKey(entry);
        ASSERT_EQ(ERROR_SUCCESS, WriteString(key + "\\Extra\\Deeper\\Deepest", "v", "x"));
        ASSERT_EQ(ERROR_SUCCESS, WriteString(key + "\\Extra\\Sibling", nullptr, "x"));
        ASSERT_EQ(ERROR_SUCCESS, WriteString(key + "\\InprocServer32\\Added", nullptr, "x"));
        ASSERT_EQ(ERROR_SUCCESS, WriteString(key + "\\ProgID", nullptr, "Other.Software"));
    }
    ASSERT_EQ(0u, Regsvr32(true));
    for (const ServerEntry& entry : kServers) EXPECT_FALSE(KeyExists(ServerKey(entry))) << entry.name;
}

// A link that other software left under the renderer's class key, and where
// it points: at a key of its own (the foreign key) or back at the class key.
struct LinkCase {
    const char* pszName;
    const char* pszHolder; // the key below the class key that holds the link; "" for the class key
    bool bToClassKey;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.pszName; }

const char FOREIGN_KEY[] = "ZeloFilterTest.ForeignKey";
const wchar_t LINK_NAME[] = L"Linked";

// Unregistration with a link under the class key: the link goes as a key of
// its own, whatever it points at stays, and the walk never follows it.
class ModuleUnregistrationWithLink : public ::testing::TestWithParam<LinkCase> {
protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, CoInitialize(nullptr));
        DeleteLinks();
        RemoveAllTraces();
        DeleteTree(FOREIGN_KEY);
        ASSERT_EQ(ERROR_SUCCESS, WriteString(FOREIGN_KEY, nullptr, "owned by others"));
        ASSERT_EQ(ERROR_SUCCESS, WriteString(FOREIGN_KEY, "Data", "kept"));
        ASSERT_EQ(ERROR_SUCCESS, WriteString(std::string(FOREIGN_KEY) + "\\Child", "Data", "kept too"));
    }
    void TearDown() override {
        // Before any tree removal: one that follows the link would walk into
        // the foreign key or round the cycle.
        DeleteLinks();
        DeleteTree(FOREIGN_KEY);
        RemoveAllTraces();
        CoUninitialize();
    }

    static std::string Holder(const LinkCase& c) {
        const std::string classKey = ServerKey(kServers[0]);
        return *c.pszHolder ? classKey + "\\" + c.pszHolder : classKey;
    }

    void CreateLink(const LinkCase& c) {
        HKEY hTarget = nullptr, hHolder = nullptr;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegOpenKeyExA(HKEY_CLASSES_ROOT, c.bToClassKey ? ServerKey(kServers[0]).c_str() : FOREIGN_KEY, 0,
                                KEY_READ, &hTarget));
        const std::wstring target = com_test::NtPathOf(hTarget);
        RegCloseKey(hTarget);
        ASSERT_FALSE(target.empty());
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CLASSES_ROOT, Holder(c).c_str(), 0, KEY_ALL_ACCESS, &hHolder));
        const LSTATUS status = com_test::CreateLink(hHolder, LINK_NAME, target);
        RegCloseKey(hHolder);
        ASSERT_EQ(ERROR_SUCCESS, status);
    }

    // Every place a test may have left its link, whether the test ended or not.
    static void DeleteLinks() {
        for (const char* pszHolder : {"", "InprocServer32"}) {
            HKEY hHolder = nullptr;
            if (RegOpenKeyExA(HKEY_CLASSES_ROOT, Holder(LinkCase{"", pszHolder, false}).c_str(), 0, KEY_ALL_ACCESS,
                              &hHolder) != ERROR_SUCCESS)
                continue;
            com_test::DeleteLink(hHolder, LINK_NAME);
            RegCloseKey(hHolder);
        }
    }
};

TEST_P(ModuleUnregistrationWithLink, RemovesTheLinkAndLeavesWhatItPointsAt) {
    const LinkCase c = GetParam();
    ASSERT_EQ(0u, Regsvr32(false));
    CreateLink(c);
    // Through the link, the holder shows the target's contents.
    const std::string linked = Holder(c) + "\\Linked";
    ASSERT_EQ(c.bToClassKey ? "Zelo Renderer" : "owned by others", ReadValue(linked, nullptr).Text());

    EXPECT_EQ(0u, Regsvr32(true));
    for (const ServerEntry& entry : kServers) EXPECT_FALSE(KeyExists(ServerKey(entry))) << entry.name;
    EXPECT_FALSE(KeyExists(FilterRecordKey()));
    EXPECT_EQ("owned by others", ReadValue(FOREIGN_KEY, nullptr).Text());
    EXPECT_EQ("kept", ReadValue(FOREIGN_KEY, "Data").Text());
    EXPECT_EQ("kept too", ReadValue(std::string(FOREIGN_KEY) + "\\Child", "Data").Text());
}

INSTANTIATE_TEST_SUITE_P(Link, ModuleUnregistrationWithLink,
                         ::testing::Values(LinkCase{"UnderTheClassKeyToAForeignKey", "", false},
                                           LinkCase{"UnderTheServerKeyToAForeignKey", "InprocServer32", false},
                                           LinkCase{"UnderTheClassKeyBackToIt", "", true},
                                           LinkCase{"UnderTheServerKeyBackToTheClassKey", "InprocServer32", true}),
                         [](const ::testing::TestParamInfo<LinkCase>& info) {
                             return std::string(info.param.pszName);
                         });

// A class object registered in the process stands in for a filter mapper, as
// COM consults those before the registry; this one cannot create anything.
class CRefusingFactory : public com_test::CountedObject<IClassFactory> {
public:
    explicit CRefusingFactory(HRESULT hr) : m_hr(hr) {}
    STDMETHODIMP CreateInstance(IUnknown*, REFIID, void** ppv) override {
        if (ppv) *ppv = nullptr;
        ++m_nCreations;
        return m_hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
    int m_nCreations = 0;

private:
    const HRESULT m_hr;
};

// The module loaded into this process, its registration called directly.
class ModuleInProcessRegistration : public LoadedModule {
protected:
    void SetUp() override {
        LoadedModule::SetUp();
        RemoveAllTraces();
    }
    void TearDown() override {
        RemoveAllTraces();
        LoadedModule::TearDown();
    }
};

// ModuleRegistration initialises COM for its filter-mapper steps only: a thread
// without COM is left without it, and a thread already in the multithreaded
// apartment stays there (the module's own initialisation fails and is not
// undone).
TEST_F(ModuleInProcessRegistration, LeavesTheThreadsComStateAsItFoundIt) {
    HRESULT hrWithoutCom = E_UNEXPECTED, hrAfterwards = E_UNEXPECTED;
    HRESULT hrInMta = E_UNEXPECTED, hrStillMta = E_UNEXPECTED;
    std::thread([&] {
        hrWithoutCom = RegisterServer();
        hrAfterwards = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (SUCCEEDED(hrAfterwards)) {
            hrInMta = RegisterServer();
            hrStillMta = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            if (SUCCEEDED(hrStillMta)) CoUninitialize();
            CoUninitialize();
        }
    }).join();
    EXPECT_EQ(S_OK, hrWithoutCom);
    EXPECT_EQ(S_OK, hrAfterwards); // not S_FALSE: nothing was left initialised
    EXPECT_EQ(S_OK, hrInMta);
    EXPECT_EQ(S_FALSE, hrStillMta); // still the multithreaded apartment
    for (const ServerEntry& entry : kServers) ExpectServerKeys(entry);
    ExpectFilterRecord();
}

// Both filter mappers replaced by class objects that refuse to create one.
class ModuleWithoutFilterMapper : public ModuleInProcessRegistration {
protected:
    void SetUp() override {
        ModuleInProcessRegistration::SetUp();
        ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_FilterMapper2, &m_Mapper2, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                              &m_dwMapper2));
        ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_FilterMapper, &m_Mapper, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                              &m_dwMapper));
    }
    void TearDown() override {
        CoRevokeClassObject(m_dwMapper);
        CoRevokeClassObject(m_dwMapper2);
        ModuleInProcessRegistration::TearDown();
    }
    CRefusingFactory m_Mapper2{E_FAIL};
    CRefusingFactory m_Mapper{E_ACCESSDENIED};
    DWORD m_dwMapper2 = 0, m_dwMapper = 0;
};

TEST_F(ModuleWithoutFilterMapper, RegistrationFailsWithTheSecondCreationsResultAndKeepsTheKeys) {
    EXPECT_EQ(E_ACCESSDENIED, RegisterServer());
    EXPECT_EQ(1, m_Mapper2.m_nCreations);
    EXPECT_EQ(1, m_Mapper.m_nCreations);
    for (const ServerEntry& entry : kServers) ExpectServerKeys(entry);
    EXPECT_FALSE(KeyExists(FilterRecordKey()));
}

TEST_F(ModuleWithoutFilterMapper, UnregistrationFailsAndRemovesNothing) {
    CoRevokeClassObject(m_dwMapper);
    CoRevokeClassObject(m_dwMapper2);
    ASSERT_EQ(S_OK, RegisterServer());
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_FilterMapper2, &m_Mapper2, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &m_dwMapper2));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_FilterMapper, &m_Mapper, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &m_dwMapper));

    EXPECT_EQ(E_ACCESSDENIED, UnregisterServer());
    for (const ServerEntry& entry : kServers) ExpectServerKeys(entry);
    ExpectFilterRecord();
}

// A registry write that fails for the second class: the first stays written,
// the third is not touched and the mapper never hears of the renderer. A
// volatile key cannot take a lasting subkey, so InprocServer32 cannot be made.
TEST(ModuleRegistrationFailure, SecondEntryFailsAfterTheFirstIsWritten) {
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    RemoveAllTraces();
    HKEY hVolatile = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CLASSES_ROOT, ServerKey(kServers[1]).c_str(), 0, nullptr,
                                             REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &hVolatile, nullptr));
    RegCloseKey(hVolatile);

    HMODULE hModule = LoadLibraryW(ModuleFile().c_str());
    ASSERT_NE(nullptr, hModule);
    const auto pRegister =
        reinterpret_cast<PFN_DLLREGISTERSERVER>(reinterpret_cast<void*>(GetProcAddress(hModule, "DllRegisterServer")));
    ASSERT_NE(nullptr, pRegister);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_CHILD_MUST_BE_VOLATILE), pRegister());

    ExpectServerKeys(kServers[0]);
    EXPECT_EQ(kServers[1].name, ReadValue(ServerKey(kServers[1]), nullptr).Text());
    EXPECT_FALSE(KeyExists(ServerKey(kServers[1]) + "\\InprocServer32"));
    EXPECT_FALSE(KeyExists(ServerKey(kServers[2])));
    EXPECT_FALSE(KeyExists(FilterRecordKey()));

    FreeLibrary(hModule);
    RemoveAllTraces();
    CoUninitialize();
}

} // namespace
