// Self-registration of the test DLL: through Wine's regsvr32, read back from
// the registry and the real filter mapper's record, and in process against
// stand-in filter mappers and registry states that make each step fail.
#include "com_test_support.h"
#include "fake_filter_mapper.h"
#include "loaded_dll.h"
#include "registry_link.h"

#include <uuids.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const CLSID* const TEST_CLASSES[] = {&CLSID_DllCoreTestFilter, &CLSID_DllCoreTestPage, &CLSID_DllCoreScripted};
const char* const TEST_CLASS_NAMES[] = {"DllCore Test Filter", "DllCore Test Page", "DllCore Scripted Object"};

std::string ClassKey(REFCLSID clsid) { return "CLSID\\" + GuidText(clsid); }

// Where Wine's filter mapper keeps the record of a filter in the default
// category of DirectShow filters.
std::string MapperRecordKey(REFCLSID clsid) {
    return ClassKey(CLSID_LegacyAmFilterCategory) + "\\Instance\\" + GuidText(clsid);
}

bool KeyExists(const std::string& key) {
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false;
    RegCloseKey(hKey);
    return true;
}

std::vector<std::string> SubkeyNames(const std::string& key) {
    std::vector<std::string> names;
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) return names;
    char szName[MAX_PATH];
    DWORD cch = MAX_PATH;
    for (DWORD i = 0; RegEnumKeyExA(hKey, i, szName, &cch, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS; ++i) {
        names.push_back(szName);
        cch = MAX_PATH;
    }
    RegCloseKey(hKey);
    return names;
}

// A value of HKCR\key with its type; type REG_NONE when it is missing.
struct RegValue {
    DWORD dwType = REG_NONE;
    std::vector<BYTE> data;
    std::string Text() const {
        return dwType == REG_SZ && !data.empty() ? std::string(reinterpret_cast<const char*>(data.data())) : "";
    }
};

RegValue ReadValue(const std::string& key, const char* pszName) {
    RegValue value;
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) return value;
    DWORD cb = 0;
    if (RegQueryValueExA(hKey, pszName, nullptr, &value.dwType, nullptr, &cb) == ERROR_SUCCESS) {
        value.data.resize(cb);
        if (RegQueryValueExA(hKey, pszName, nullptr, &value.dwType, value.data.data(), &cb) != ERROR_SUCCESS)
            value = RegValue();
    } else {
        value.dwType = REG_NONE;
    }
    RegCloseKey(hKey);
    return value;
}

void WriteText(const std::string& key, const char* pszName, const char* pszText) {
    HKEY hKey = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CLASSES_ROOT, key.c_str(), &hKey));
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(pszText),
                                            static_cast<DWORD>(strlen(pszText) + 1)));
    RegCloseKey(hKey);
}

// Runs Wine's regsvr32 on the test DLL silently; its exit code.
DWORD RunRegsvr32(bool bUnregister) {
    const std::string path = TestDllPath();
    std::wstring widePath(path.size(), L'\0');
    const int n = MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), &widePath[0],
                                      static_cast<int>(widePath.size()));
    if (n <= 0) return ~0u;
    widePath.resize(static_cast<size_t>(n));
    return com_test::RunRegsvr32(widePath, bUnregister);
}

// Removes what any registration of the test DLL may have left, by the
// platform's own means.
void RemoveTestRegistration() {
    for (const CLSID* pClsid : TEST_CLASSES) {
        RegDeleteTreeA(HKEY_CLASSES_ROOT, ClassKey(*pClsid).c_str());
        RegDeleteTreeA(HKEY_CLASSES_ROOT, MapperRecordKey(*pClsid).c_str());
    }
}

// The test DLL loaded, in a clean registry, on a thread in a COM apartment.
class Registration : public LoadedTestDll {
protected:
    void SetUp() override {
        LoadedTestDll::SetUp();
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        RemoveTestRegistration();
    }
    void TearDown() override {
        RemoveTestRegistration();
        CoUninitialize();
        LoadedTestDll::TearDown();
    }

    std::string LoadedPath() const {
        char szPath[MAX_PATH];
        const DWORD cch = GetModuleFileNameA(m_hDll, szPath, MAX_PATH);
        return std::string(szPath, cch);
    }

    void ExpectServerKeys(size_t nClass) {
        const std::string key = ClassKey(*TEST_CLASSES[nClass]);
        const RegValue name = ReadValue(key, nullptr);
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), name.dwType) << key;
        EXPECT_EQ(TEST_CLASS_NAMES[nClass], name.Text());
        const RegValue path = ReadValue(key + "\\InprocServer32", nullptr);
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), path.dwType);
        EXPECT_EQ(LoadedPath(), path.Text());
        const RegValue model = ReadValue(key + "\\InprocServer32", "ThreadingModel");
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), model.dwType);
        EXPECT_EQ("Both", model.Text());
    }

    void ExpectNoTraces() {
        for (const CLSID* pClsid : TEST_CLASSES) {
            EXPECT_FALSE(KeyExists(ClassKey(*pClsid))) << GuidText(*pClsid);
            EXPECT_FALSE(KeyExists(MapperRecordKey(*pClsid))) << GuidText(*pClsid);
        }
    }
};

TEST_F(Registration, Regsvr32WritesTheServerKeysOfEveryClass) {
    ASSERT_EQ(0u, RunRegsvr32(false));
    for (size_t i = 0; i < 3; ++i) ExpectServerKeys(i);

    // Key names are the registry form of the identifier, upper-case digits in braces.
    const std::vector<std::string> classes = SubkeyNames("CLSID");
    for (const char* pszKey : {"{6F1C2A40-8B1D-4E52-9C3A-0D5E7F9A1B01}", "{6F1C2A40-8B1D-4E52-9C3A-0D5E7F9A1B02}",
                               "{6F1C2A40-8B1D-4E52-9C3A-0D5E7F9A1B03}"})
        EXPECT_NE(classes.end(), std::find(classes.begin(), classes.end(), pszKey)) << pszKey;
    EXPECT_EQ(std::vector<std::string>{"InprocServer32"}, SubkeyNames(ClassKey(CLSID_DllCoreTestPage)));
}

TEST_F(Registration, Regsvr32HandsTheFilterRecordToTheMapper) {
    ASSERT_EQ(0u, RunRegsvr32(false));
    const std::string record = MapperRecordKey(CLSID_DllCoreTestFilter);
    EXPECT_EQ("DllCore Test Filter (mapper)", ReadValue(record, "FriendlyName").Text());
    EXPECT_EQ(GuidText(CLSID_DllCoreTestFilter), ReadValue(record, "CLSID").Text());
    // Wine's mapper stores the REGFILTER2 as version 2, the merit, no pins.
    const RegValue data = ReadValue(record, "FilterData");
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), data.dwType);
    const std::vector<BYTE> expected = {2, 0, 0, 0, 0, 0, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(expected, data.data);

    // Only the entry with a registration record is known to the mapper.
    EXPECT_FALSE(KeyExists(MapperRecordKey(CLSID_DllCoreTestPage)));
    EXPECT_FALSE(KeyExists(MapperRecordKey(CLSID_DllCoreScripted)));
}

TEST_F(Registration, RegisteringAgainOverwritesTheValuesAndRenewsTheFilterRecord) {
    ASSERT_EQ(0u, RunRegsvr32(false));
    WriteText(ClassKey(CLSID_DllCoreTestPage), nullptr, "stale name");
    WriteText(ClassKey(CLSID_DllCoreTestPage) + "\\InprocServer32", nullptr, "C:\\stale.dll");
    WriteText(ClassKey(CLSID_DllCoreTestPage) + "\\InprocServer32", "ThreadingModel", "Apartment");
    WriteText(MapperRecordKey(CLSID_DllCoreTestFilter), "Stale", "left by an earlier record");

    ASSERT_EQ(0u, RunRegsvr32(false));
    for (size_t i = 0; i < 3; ++i) ExpectServerKeys(i);
    const std::string record = MapperRecordKey(CLSID_DllCoreTestFilter);
    EXPECT_EQ(static_cast<DWORD>(REG_NONE), ReadValue(record, "Stale").dwType);
    EXPECT_EQ("DllCore Test Filter (mapper)", ReadValue(record, "FriendlyName").Text());
}

TEST_F(Registration, Regsvr32UnregisterRemovesTheKeysWithSubkeysOthersAdded) {
    ASSERT_EQ(0u, RunRegsvr32(false));
    WriteText(ClassKey(CLSID_DllCoreTestFilter) + "\\Added\\Deeper\\Deepest", "Value", "by others");
    WriteText(ClassKey(CLSID_DllCoreTestFilter) + "\\Added\\Sibling", nullptr, "by others");
    WriteText(ClassKey(CLSID_DllCoreScripted) + "\\InprocServer32\\Nested", nullptr, "by others");

    ASSERT_EQ(0u, RunRegsvr32(true));
    ExpectNoTraces();
}

TEST_F(Registration, UnregisteringWhatIsNotRegisteredSucceeds) {
    EXPECT_EQ(S_OK, m_pfnUnregisterServer());
    EXPECT_EQ(0u, RunRegsvr32(true));
    ExpectNoTraces();
}

TEST_F(Registration, InProcessRegistrationMatchesRegsvr32AndLeavesCOMAsItWas) {
    EXPECT_EQ(S_OK, m_pfnRegisterServer());
    for (size_t i = 0; i < 3; ++i) ExpectServerKeys(i);
    EXPECT_EQ("DllCore Test Filter (mapper)",
              ReadValue(MapperRecordKey(CLSID_DllCoreTestFilter), "FriendlyName").Text());
    // The thread is still in its apartment: a second CoInitialize only counts.
    EXPECT_EQ(S_FALSE, CoInitialize(nullptr));
    CoUninitialize();

    EXPECT_EQ(S_OK, m_pfnUnregisterServer());
    ExpectNoTraces();
}

// What other software may leave under a class key at unregistration.
class LeftUnderTheClassKey : public Registration {
protected:
    void TearDown() override {
        // Before the tree removal of the fixture, which would follow a link.
        HKEY hKey = nullptr;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, ClassKey(CLSID_DllCoreTestFilter).c_str(), 0, KEY_ALL_ACCESS, &hKey) ==
            ERROR_SUCCESS) {
            com_test::DeleteLink(hKey, L"Dangling");
            RegCloseKey(hKey);
        }
        Registration::TearDown();
    }
};

// A link is removed as a key of its own, even one whose target does not exist
// and which therefore cannot be opened through its name.
TEST_F(LeftUnderTheClassKey, DanglingLinkIsRemoved) {
    ASSERT_EQ(S_OK, m_pfnRegisterServer());
    const std::string filterKey = ClassKey(CLSID_DllCoreTestFilter);
    HKEY hKey = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CLASSES_ROOT, filterKey.c_str(), 0, KEY_ALL_ACCESS, &hKey));
    const LSTATUS status =
        com_test::CreateLink(hKey, L"Dangling", L"\\Registry\\Machine\\Software\\DllCoreMissingLinkTarget");
    RegCloseKey(hKey);
    ASSERT_EQ(ERROR_SUCCESS, status);
    ASSERT_FALSE(KeyExists(filterKey + "\\Dangling"));

    EXPECT_EQ(S_OK, m_pfnUnregisterServer());
    ExpectNoTraces();
}

// The walk goes 64 levels below the class key. A chain of subkeys that ends
// deeper is stepped past: its keys stay, and so does the class key, while
// the rest of the tree goes.
struct ChainCase {
    const char* pszName;
    int nLevels; // below the class key
    bool bRemoved;
};

void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.pszName; }

class ChainOfSubkeys : public Registration, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(ChainOfSubkeys, IsRemovedOnlyWithinTheWalksDepth) {
    const ChainCase c = GetParam();
    ASSERT_EQ(S_OK, m_pfnRegisterServer());
    const std::string filterKey = ClassKey(CLSID_DllCoreTestFilter);
    std::string chain = filterKey;
    for (int i = 0; i < c.nLevels; ++i) chain += "\\D"; // short names: ANSI key paths end at 260 characters
    WriteText(chain, "Value", "at the bottom");
    WriteText(filterKey + "\\Zeta", nullptr, "after the chain");

    EXPECT_EQ(S_OK, m_pfnUnregisterServer());
    EXPECT_FALSE(KeyExists(ClassKey(CLSID_DllCoreTestPage)));
    EXPECT_FALSE(KeyExists(ClassKey(CLSID_DllCoreScripted)));
    EXPECT_FALSE(KeyExists(MapperRecordKey(CLSID_DllCoreTestFilter)));
    if (c.bRemoved) {
        EXPECT_FALSE(KeyExists(filterKey));
    } else {
        // The class key stays with nothing but the chain, whole to its bottom.
        EXPECT_EQ(std::vector<std::string>{"D"}, SubkeyNames(filterKey));
        EXPECT_EQ("at the bottom", ReadValue(chain, "Value").Text());
    }
}

INSTANTIATE_TEST_SUITE_P(Depth, ChainOfSubkeys,
                         ::testing::Values(ChainCase{"OneLevel", 1, true}, ChainCase{"AsDeepAsTheWalk", 64, true},
                                           ChainCase{"OneLevelDeeper", 65, false}),
                         NamedAfterCase());

// Registration in process against the stand-in mappers.
class WithFakeMappers : public Registration {
protected:
    void SetUp() override {
        Registration::SetUp();
        m_pMappers.reset(new FakeFilterMappers(&m_script));
        ASSERT_EQ(S_OK, m_pMappers->Registered());
    }
    void TearDown() override {
        m_pMappers.reset();
        Registration::TearDown();
    }

    FilterMapperScript m_script;
    std::unique_ptr<FakeFilterMappers> m_pMappers;
};

const std::string FILTER = GuidText(CLSID_DllCoreTestFilter);

TEST_F(WithFakeMappers, NewerMapperIsToldTheRecordInTheDefaultCategory) {
    ASSERT_EQ(S_OK, m_pfnRegisterServer());
    const std::vector<std::string> expected = {"Mapper2.UnregisterFilter " + FILTER,
                                               "Mapper2.RegisterFilter " + FILTER + " DllCore Test Filter (mapper)"};
    EXPECT_EQ(expected, m_script.calls);
    EXPECT_FALSE(m_script.bMonikerWanted);
    EXPECT_FALSE(m_script.bCategoryGiven);
    EXPECT_FALSE(m_script.bInstanceGiven);
    EXPECT_EQ(1u, m_script.filter.dwVersion);
    EXPECT_EQ(static_cast<DWORD>(MERIT_DO_NOT_USE), m_script.filter.dwMerit);
    EXPECT_EQ(0u, m_script.filter.cPins);
    EXPECT_EQ(nullptr, m_script.filter.rgPins);

    m_script.calls.clear();
    ASSERT_EQ(S_OK, m_pfnUnregisterServer());
    EXPECT_EQ(std::vector<std::string>{"Mapper2.UnregisterFilter " + FILTER}, m_script.calls);
    ExpectNoTraces();
}

TEST_F(WithFakeMappers, OlderMapperIsUsedWhenTheNewerCannotBeCreated) {
    m_script.hrCreateMapper2 = REGDB_E_CLASSNOTREG;
    ASSERT_EQ(S_OK, m_pfnRegisterServer());
    const std::vector<std::string> expected = {
        "Mapper.UnregisterFilter " + FILTER,
        "Mapper.RegisterFilter " + FILTER + " DllCore Test Filter (mapper) 00200000"};
    EXPECT_EQ(expected, m_script.calls);
    for (size_t i = 0; i < 3; ++i) ExpectServerKeys(i);

    m_script.calls.clear();
    ASSERT_EQ(S_OK, m_pfnUnregisterServer());
    EXPECT_EQ(std::vector<std::string>{"Mapper.UnregisterFilter " + FILTER}, m_script.calls);
    ExpectNoTraces();
}

TEST_F(WithFakeMappers, NoMapperFailsButKeepsTheServerKeys) {
    m_script.hrCreateMapper2 = static_cast<HRESULT>(0x8004B001);
    m_script.hrCreateMapper = static_cast<HRESULT>(0x8004B002);
    EXPECT_EQ(static_cast<HRESULT>(0x8004B002), m_pfnRegisterServer());
    for (size_t i = 0; i < 3; ++i) ExpectServerKeys(i);

    EXPECT_EQ(static_cast<HRESULT>(0x8004B002), m_pfnUnregisterServer());
    for (size_t i = 0; i < 3; ++i) ExpectServerKeys(i);
    EXPECT_TRUE(m_script.calls.empty());
}

// A mapper answer and what registration or unregistration makes of it.
struct MapperCase {
    const char* pszName;
    bool bRegister;
    HRESULT hrUnregister;
    HRESULT hrRegister;
    HRESULT hrExpected;
    bool bKeysAfter; // the server keys exist afterwards
};

void PrintTo(const MapperCase& c, std::ostream* os) { *os << c.pszName; }

class MapperAnswer : public WithFakeMappers, public ::testing::WithParamInterface<MapperCase> {};

TEST_P(MapperAnswer, DecidesTheResult) {
    const MapperCase c = GetParam();
    if (!c.bRegister) {
        ASSERT_EQ(S_OK, m_pfnRegisterServer());
        m_script.calls.clear();
    }
    m_script.hrUnregister = c.hrUnregister;
    m_script.hrRegister = c.hrRegister;
    EXPECT_EQ(c.hrExpected, c.bRegister ? m_pfnRegisterServer() : m_pfnUnregisterServer());
    for (const CLSID* pClsid : TEST_CLASSES) EXPECT_EQ(c.bKeysAfter, KeyExists(ClassKey(*pClsid)));
}

const HRESULT NOT_REGISTERED = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

INSTANTIATE_TEST_SUITE_P(
    Mapper, MapperAnswer,
    ::testing::Values(MapperCase{"RegisterFailureIsTheResult", true, S_OK, E_ACCESSDENIED, E_ACCESSDENIED, true},
                      MapperCase{"RegisterNotRegisteredCountsAsSuccess", true, S_OK, NOT_REGISTERED, S_OK, true},
                      MapperCase{"RemovalBeforeRegisterIsNotChecked", true, E_ACCESSDENIED, S_OK, S_OK, true},
                      MapperCase{"RegisterSuccessCodeIsOk", true, S_OK, S_FALSE, S_OK, true},
                      MapperCase{"UnregisterNotRegisteredCountsAsSuccess", false, NOT_REGISTERED, S_OK, S_OK, false},
                      MapperCase{"UnregisterFailureKeepsTheKeys", false, E_ACCESSDENIED, S_OK, E_ACCESSDENIED, true}),
    NamedAfterCase());

// The build of the test DLL whose filter record has two pins, registered
// against the stand-in mappers.
class FilterRecordWithPins : public WithFakeMappers {
protected:
    void SetUp() override {
        WithFakeMappers::SetUp();
        const std::string path = PathNextToProgram("dllcore_testdll_pins.dll");
        m_pPins.reset(new OtherTestDll(std::wstring(path.begin(), path.end())));
        ASSERT_TRUE(m_pPins->Loaded()) << path;
    }
    void TearDown() override {
        m_pPins.reset();
        WithFakeMappers::TearDown();
    }

    std::unique_ptr<OtherTestDll> m_pPins;
};

TEST_F(FilterRecordWithPins, OlderMapperIsToldEveryPinAndMediaType) {
    m_script.hrCreateMapper2 = REGDB_E_CLASSNOTREG;
    ASSERT_EQ(S_OK, m_pPins->pfnRegisterServer());
    const std::string video = GuidText(MEDIATYPE_Video);
    const std::vector<std::string> expected = {
        "Mapper.UnregisterFilter " + FILTER,
        "Mapper.RegisterFilter " + FILTER + " DllCore Test Filter (mapper) 00200000",
        "Mapper.RegisterPin " + FILTER + " In 1000 " + GuidText(GUID_NULL) + " (none)",
        "Mapper.RegisterPinType " + FILTER + " In " + video + " " + GuidText(MEDIASUBTYPE_RGB24),
        "Mapper.RegisterPinType " + FILTER + " In " + video + " " + GuidText(GUID_NULL),
        "Mapper.RegisterPin " + FILTER + " Out 0111 " + GuidText(CLSID_DllCoreTestPage) + " Sink",
        "Mapper.RegisterPinType " + FILTER + " Out " + GuidText(MEDIATYPE_Audio) + " " + GuidText(MEDIASUBTYPE_PCM)};
    EXPECT_EQ(expected, m_script.calls);
}

TEST_F(FilterRecordWithPins, PinTheOlderMapperRefusesEndsRegistration) {
    m_script.hrCreateMapper2 = REGDB_E_CLASSNOTREG;
    m_script.hrRegisterPin = E_ACCESSDENIED;
    EXPECT_EQ(E_ACCESSDENIED, m_pPins->pfnRegisterServer());
    ASSERT_EQ(3u, m_script.calls.size());
    EXPECT_EQ(0u, m_script.calls.back().find("Mapper.RegisterPin " + FILTER + " In "));
}

TEST_F(FilterRecordWithPins, NewerMapperGetsThePinsOfTheRecord) {
    ASSERT_EQ(S_OK, m_pPins->pfnRegisterServer());
    ASSERT_EQ(2u, m_script.filter.cPins);
    ASSERT_NE(nullptr, m_script.filter.rgPins);
    const REGFILTERPINS* pPins = m_script.filter.rgPins;
    EXPECT_STREQ(L"In", pPins[0].strName);
    EXPECT_EQ(2u, pPins[0].nMediaTypes);
    EXPECT_STREQ(L"Out", pPins[1].strName);
    ASSERT_EQ(1u, pPins[1].nMediaTypes);
    EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_PCM, *pPins[1].lpMediaType[0].clsMinorType));
}

// The second entry's class key is volatile, so no lasting subkey can be
// created under it: registration fails in the middle of that entry.
TEST_F(Registration, WriteFailureOfTheSecondEntryStopsThere) {
    HKEY hKey = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CLASSES_ROOT, ClassKey(CLSID_DllCoreTestPage).c_str(), 0, nullptr,
                                             REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &hKey, nullptr));
    RegCloseKey(hKey);

    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_CHILD_MUST_BE_VOLATILE), m_pfnRegisterServer());
    ExpectServerKeys(0);
    EXPECT_EQ("DllCore Test Page", ReadValue(ClassKey(CLSID_DllCoreTestPage), nullptr).Text());
    EXPECT_FALSE(KeyExists(ClassKey(CLSID_DllCoreTestPage) + "\\InprocServer32"));
    EXPECT_FALSE(KeyExists(ClassKey(CLSID_DllCoreScripted)));
    EXPECT_FALSE(KeyExists(MapperRecordKey(CLSID_DllCoreTestFilter)));
}

// Display names are converted into a 260-character buffer: one that fits
// with its terminator is written whole, a longer one fails its entry.
TEST_F(Registration, DisplayNameLongerThanTheBufferFailsItsEntry) {
    const std::string path = PathNextToProgram("dllcore_testdll_longnames.dll");
    OtherTestDll longNames(std::wstring(path.begin(), path.end()));
    ASSERT_TRUE(longNames.Loaded()) << path;

    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), longNames.pfnRegisterServer());
    const std::string name259 = ReadValue(ClassKey(CLSID_DllCoreTestPage), nullptr).Text();
    EXPECT_EQ(259u, name259.size());
    EXPECT_EQ("Page 259.", name259.substr(250));
    EXPECT_EQ("Both", ReadValue(ClassKey(CLSID_DllCoreTestPage) + "\\InprocServer32", "ThreadingModel").Text());
    // The third entry's key was created; its name never got there.
    EXPECT_EQ(static_cast<DWORD>(REG_NONE), ReadValue(ClassKey(CLSID_DllCoreScripted), nullptr).dwType);
    EXPECT_FALSE(KeyExists(ClassKey(CLSID_DllCoreScripted) + "\\InprocServer32"));
    EXPECT_FALSE(KeyExists(MapperRecordKey(CLSID_DllCoreTestFilter)));

    EXPECT_EQ(S_OK, longNames.pfnUnregisterServer());
    ExpectNoTraces();
}

// A copy of the test DLL whose full path does not fit the 260-character
// buffer: neither registration nor unregistration touches anything.
TEST_F(Registration, ModulePathTooLongForTheBufferFailsAndTouchesNothing) {
    WCHAR wszTemp[MAX_PATH];
    ASSERT_NE(0u, GetTempPathW(MAX_PATH, wszTemp));
    // Three levels of 90 characters each, reached through the long-path prefix.
    std::vector<std::wstring> dirs = {std::wstring(L"\\\\?\\") + wszTemp + L"dllcore-long-path"};
    for (int i = 0; i < 3; ++i) dirs.push_back(dirs.back() + L"\\" + std::wstring(90, static_cast<WCHAR>(L'a' + i)));
    for (const std::wstring& level : dirs) CreateDirectoryW(level.c_str(), nullptr);
    const std::wstring copy = dirs.back() + L"\\dllcore_testdll.dll";
    const std::string source = TestDllPath();
    ASSERT_TRUE(CopyFileW(std::wstring(source.begin(), source.end()).c_str(), copy.c_str(), FALSE));
    ASSERT_GT(copy.size() - 4, static_cast<size_t>(MAX_PATH));

    {
        OtherTestDll longPath(copy);
        ASSERT_TRUE(longPath.Loaded()) << GetLastError();
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), longPath.pfnRegisterServer());
        ExpectNoTraces();

        ASSERT_EQ(S_OK, m_pfnRegisterServer());
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), longPath.pfnUnregisterServer());
        for (size_t i = 0; i < 3; ++i) ExpectServerKeys(i);
        EXPECT_TRUE(KeyExists(MapperRecordKey(CLSID_DllCoreTestFilter)));
    }
    DeleteFileW(copy.c_str());
    for (auto level = dirs.rbegin(); level != dirs.rend(); ++level) RemoveDirectoryW(level->c_str());
}

} // namespace
