// Every resource of the module is found by type and id in its one language.
#include "module_file.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ResourceEntry {
    const wchar_t* type;  // a name or MAKEINTRESOURCE
    WORD id;
    LANGID language;
    const char* what;
};

const LANGID kUsEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);  // 0x0409

const ResourceEntry kResources[] = {
    {L"TYPELIB", 1, kUsEnglish, "type library"},
    {reinterpret_cast<LPCWSTR>(RT_VERSION), 1, kUsEnglish, "version block"},
};

BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD wLanguage, LONG_PTR lParam) {
    reinterpret_cast<std::vector<LANGID>*>(lParam)->push_back(wLanguage);
    return TRUE;
}

class ModuleResources : public ::testing::Test {
protected:
    void SetUp() override {
        m_hModule = LoadLibraryExW(ModuleFile().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(nullptr, m_hModule) << GetLastError();
    }
    void TearDown() override {
        if (m_hModule) FreeLibrary(m_hModule);
    }
    HMODULE m_hModule = nullptr;
};

TEST_F(ModuleResources, EachIsFoundInItsLanguageAndOnlyThere) {
    for (const ResourceEntry& entry : kResources) {
        SCOPED_TRACE(entry.what);
        EXPECT_NE(nullptr, FindResourceExW(m_hModule, entry.type, MAKEINTRESOURCEW(entry.id), entry.language));
        std::vector<LANGID> languages;
        EnumResourceLanguagesW(m_hModule, entry.type, MAKEINTRESOURCEW(entry.id), CollectLanguage,
                               reinterpret_cast<LONG_PTR>(&languages));
        EXPECT_EQ(std::vector<LANGID>{entry.language}, languages);
    }
}

// The lookup by type and id alone, as the loaders of dialogs, strings and the
// type library do it, finds each resource whatever the thread's language.
TEST_F(ModuleResources, FoundByTypeAndIdUnderAnyLanguage) {
    for (const ResourceEntry& entry : kResources) {
        SCOPED_TRACE(entry.what);
        EXPECT_NE(nullptr, FindResourceW(m_hModule, MAKEINTRESOURCEW(entry.id), entry.type));
    }
}

}  // namespace
