// tlbrelink, the build's tool that writes the module's type library, run with
// stdole2 imported as the build runs it: on widl's library of the module's
// IDL with version arguments good and bad, and on small libraries of the
// tests' own that widl compiled from relink_probe.idl.
#include "com_test_support.h"
#include "module_file.h"

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <fstream>
#include <iterator>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

struct Relinked {
    DWORD dwExit;
    std::string output;
};

// A place for the tool's output that nothing else uses, empty at the start
// and removed at the end.
class TlbRelink : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, CoInitialize(nullptr));
        WCHAR wszTemp[MAX_PATH];
        ASSERT_NE(0u, GetTempPathW(MAX_PATH, wszTemp));
        m_out = std::wstring(wszTemp) + L"tlbrelink_test_" + std::to_wstring(GetCurrentProcessId()) + L".tlb";
        DeleteFileW(m_out.c_str());
    }
    void TearDown() override {
        DeleteFileW(m_out.c_str());
        CoUninitialize();
    }

    // The tool on one of widl's libraries, with stdole2 imported.
    Relinked Run(const std::wstring& input, const std::vector<std::wstring>& versions) const {
        std::wstring command = L"\"" + WindowsPath(ZELO_TLBRELINK_HOST_PATH) + L"\" \"" + input + L"\" \"" +
                               WindowsPath(ZELO_STDOLE2_HOST_PATH) + L"\" \"" + m_out + L"\"";
        for (const std::wstring& version : versions) command += L" " + version;
        Relinked result;
        result.dwExit = com_test::RunProcess(command, &result.output);
        return result;
    }

    Relinked RunOnTheModulesIdl(const std::vector<std::wstring>& versions) const {
        return Run(WindowsPath(ZELO_WIDL_TLB_HOST_PATH), versions);
    }
    Relinked RunOnTheProbe(const wchar_t* pwszVariant) const {
        return Run(WindowsPath((std::wstring(ZELO_RELINK_PROBE_HOST_PATH) + pwszVariant + L".tlb").c_str()), {});
    }

    bool OutputWritten() const { return GetFileAttributesW(m_out.c_str()) != INVALID_FILE_ATTRIBUTES; }

    std::wstring m_out;
};

struct TypeVersion {
    std::wstring name;
    WORD wMajor, wMinor;
};

std::vector<TypeVersion> ReadTypes(const std::wstring& file) {
    std::vector<TypeVersion> types;
    ComPtr<ITypeLib> pLib;
    EXPECT_EQ(S_OK, LoadTypeLibEx(file.c_str(), REGKIND_NONE, &pLib));
    if (pLib == nullptr) return types;
    for (UINT i = 0; i < pLib->GetTypeInfoCount(); ++i) {
        ComPtr<ITypeInfo> pInfo;
        TYPEATTR* pAttr = nullptr;
        Bstr name;
        if (FAILED(pLib->GetTypeInfo(i, &pInfo)) || FAILED(pInfo->GetTypeAttr(&pAttr))) {
            ADD_FAILURE() << "type " << i;
            continue;
        }
        pInfo->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
        types.push_back({name.text(), pAttr->wMajorVerNum, pAttr->wMinorVerNum});
        pInfo->ReleaseTypeAttr(pAttr);
    }
    return types;
}

// The versions land on the library's own types, which are widl's two types
// without its copies.
TEST_F(TlbRelink, VersionsSetTheOwnTypes) {
    const Relinked result = RunOnTheModulesIdl({L"IZeloRenderConfig=3.7", L"ZeloRenderer=65535.2"});
    ASSERT_EQ(0u, result.dwExit) << result.output;
    const std::vector<TypeVersion> types = ReadTypes(m_out);
    ASSERT_EQ(2u, types.size());
    EXPECT_EQ(L"IZeloRenderConfig", types[0].name);
    EXPECT_EQ(3, types[0].wMajor);
    EXPECT_EQ(7, types[0].wMinor);
    EXPECT_EQ(L"ZeloRenderer", types[1].name);
    EXPECT_EQ(65535, types[1].wMajor);
    EXPECT_EQ(2, types[1].wMinor);
}

// {00020430-0000-0000-C000-000000000046}, the standard OLE type library.
const GUID LIBID_StdOle = {0x00020430, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Here widl's copy of IUnknown carries IUnknown's own identifier: it is still
// a copy, known by its name in stdole2, and the coclass is pointed at
// stdole2's IUnknown.
TEST_F(TlbRelink, CopyWithAnIdentifierIsTakenFromTheImportedLibrary) {
    const Relinked result = RunOnTheProbe(L"");
    ASSERT_EQ(0u, result.dwExit) << result.output;
    ComPtr<ITypeLib> pLib;
    ASSERT_EQ(S_OK, LoadTypeLibEx(m_out.c_str(), REGKIND_NONE, &pLib));
    ASSERT_EQ(1u, pLib->GetTypeInfoCount());
    ComPtr<ITypeInfo> pProbe, pDefault;
    ASSERT_EQ(S_OK, pLib->GetTypeInfo(0, &pProbe));
    HREFTYPE hRef = 0;
    ASSERT_EQ(S_OK, pProbe->GetRefTypeOfImplType(0, &hRef));
    ASSERT_EQ(S_OK, pProbe->GetRefTypeInfo(hRef, &pDefault));
    ComPtr<ITypeLib> pContainer;
    UINT nIndex = 0;
    ASSERT_EQ(S_OK, pDefault->GetContainingTypeLib(&pContainer, &nIndex));
    TLIBATTR* pAttr = nullptr;
    ASSERT_EQ(S_OK, pContainer->GetLibAttr(&pAttr));
    EXPECT_TRUE(IsEqualGUID(LIBID_StdOle, pAttr->guid));
    pContainer->ReleaseTLibAttr(pAttr);
    Bstr name;
    EXPECT_EQ(S_OK, pDefault->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr));
    EXPECT_EQ(L"IUnknown", name.text());
}

// Arguments and libraries the tool refuses: it fails, says why and writes
// nothing, rather than writing a library that lacks what was asked for.
struct RefusedCase {
    const char* pszName;
    const wchar_t* pwszProbe; // the variant of the tests' library; null for the module's
    std::vector<std::wstring> versions;
    const char* pszMessage;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.pszName; }

class TlbRelinkRefuses : public TlbRelink, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(TlbRelinkRefuses, FailsAndWritesNothing) {
    const RefusedCase& c = GetParam();
    const Relinked result = c.pwszProbe != nullptr ? RunOnTheProbe(c.pwszProbe) : RunOnTheModulesIdl(c.versions);
    EXPECT_EQ(1u, result.dwExit) << result.output;
    EXPECT_NE(std::string::npos, result.output.find(c.pszMessage)) << result.output;
    EXPECT_FALSE(OutputWritten());
}

INSTANTIATE_TEST_SUITE_P(
    Refused, TlbRelinkRefuses,
    ::testing::Values(
        // A version for a type that the library does not have would be lost.
        RefusedCase{"VersionOfAnUnknownType",
                    nullptr,
                    {L"NoSuchType=1.0"},
                    "the version given for NoSuchType names no type of the library"},
        // Type names are matched exactly, as the build's arguments give them.
        RefusedCase{"VersionUnderAnotherCase",
                    nullptr,
                    {L"izelorenderconfig=1.0"},
                    "the version given for izelorenderconfig names no type of the library"},
        // Copies that widl made are taken from stdole2, not written.
        RefusedCase{"VersionOfACopiedInterface",
                    nullptr,
                    {L"IUnknown=1.0"},
                    "the version given for IUnknown names no type of the library"},
        RefusedCase{
            "VersionOfACopiedAlias", nullptr, {L"GUID=1.0"}, "the version given for GUID names no type of the library"},
        RefusedCase{"OneVersionOfTwo",
                    nullptr,
                    {L"IZeloRenderConfig=1.0", L"ZeloRenderers=1.0"},
                    "the version given for ZeloRenderers names no type of the library"},
        RefusedCase{
            "OwnEnumeration", L"_enum", {}, "Colour is not in the imported library and of a kind (0) not supported"},
        RefusedCase{"OwnCoclassUnderAnImportedName",
                    L"_clash",
                    {},
                    "StdFont has the name of an imported type but an identifier of its own"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.pszName); });

std::vector<char> FileBytes(const std::wstring& file) {
    std::ifstream in(std::string(file.begin(), file.end()), std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Run with the build's arguments, the tool writes byte for byte the library
// that the module carries as its TYPELIB resource 1.
TEST_F(TlbRelink, WithTheBuildsArgumentsWritesTheModulesLibrary) {
    const Relinked result = RunOnTheModulesIdl({L"IZeloRenderConfig=1.0"});
    ASSERT_EQ(0u, result.dwExit) << result.output;
    const std::vector<char> written = FileBytes(m_out);
    ASSERT_FALSE(written.empty());

    HMODULE hModule = LoadLibraryExW(ModuleFile().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, hModule);
    const HRSRC hInfo = FindResourceW(hModule, MAKEINTRESOURCEW(1), L"TYPELIB");
    const HGLOBAL hData = hInfo != nullptr ? LoadResource(hModule, hInfo) : nullptr;
    const char* pData = hData != nullptr ? static_cast<const char*>(LockResource(hData)) : nullptr;
    const std::vector<char> carried =
        pData != nullptr ? std::vector<char>(pData, pData + SizeofResource(hModule, hInfo)) : std::vector<char>();
    FreeLibrary(hModule);
    EXPECT_TRUE(written == carried) << written.size() << " bytes written, " << carried.size() << " carried";
}

} // namespace
