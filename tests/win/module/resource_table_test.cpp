// Every resource of the module is found by type and id in its one language,
// and the page titles load whatever the user's language. The ids are written
// out as numbers, as a host or a tool that reads the file knows them, not
// taken from the resource header the module is built from.
#include "module_file.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ResourceEntry {
    const wchar_t* type; // a name or MAKEINTRESOURCE
    WORD id;
    LANGID language;
    const char* what;
};

const LANGID kUsEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);       // 0x0409
const LANGID kChinese = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED); // 0x0804

LPCWSTR Type(LPCSTR type) { return reinterpret_cast<LPCWSTR>(type); }

// Strings live in blocks of sixteen: block n + 1 holds ids 16 n to 16 n + 15.
WORD StringBlock(WORD id) { return static_cast<WORD>(id / 16 + 1); }

const WORD kAboutTitle = 101;    // IDS_FILTER_PAGE_TITLE
const WORD kSettingsTitle = 102; // IDS_RENDERER_PAGE_TITLE

const ResourceEntry kResources[] = {
    {Type(RT_STRING), StringBlock(kAboutTitle), kChinese, "IDS_FILTER_PAGE_TITLE"},
    {Type(RT_STRING), StringBlock(kSettingsTitle), kChinese, "IDS_RENDERER_PAGE_TITLE"},
    {Type(RT_DIALOG), 5, kUsEnglish, "IDD_FILTER_ABOUT_PAGE"},
    {Type(RT_DIALOG), 602, kUsEnglish, "IDD_RENDERER_SETTINGS_PAGE"},
    {Type(RT_BITMAP), 109, kChinese, "IDB_ABOUT_LOGO"},
    {Type(RT_BITMAP), 202, kChinese, "IDB_SEPARATOR"},
    {L"TYPELIB", 1, kUsEnglish, "type library"},
    {Type(RT_VERSION), 1, kUsEnglish, "VS_VERSION_INFO"},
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

// The thread's UI language and locale steer which language a lookup prefers;
// the titles exist in one language and load under every one.
TEST_F(ModuleResources, PageTitlesLoadUnderEveryUserLanguage) {
    const LANGID original = GetThreadUILanguage();
    const LCID originalLocale = GetThreadLocale();
    const LANGID languages[] = {
        kUsEnglish,
        kChinese,
        MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN),
        MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT),
        MAKELANGID(LANG_ARABIC, SUBLANG_ARABIC_SAUDI_ARABIA),
        MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
    };
    for (const LANGID language : languages) {
        SCOPED_TRACE(language);
        SetThreadUILanguage(language);
        SetThreadLocale(MAKELCID(language, SORT_DEFAULT));
        wchar_t wide[256] = {};
        EXPECT_EQ(16, LoadStringW(m_hModule, kAboutTitle, wide, 256));
        EXPECT_STREQ(L"Zelo Filter page", wide);
        EXPECT_EQ(18, LoadStringW(m_hModule, kSettingsTitle, wide, 256));
        EXPECT_STREQ(L"Zelo Renderer page", wide);
        char narrow[256] = {};
        EXPECT_EQ(16, LoadStringA(m_hModule, kAboutTitle, narrow, 256));
        EXPECT_STREQ("Zelo Filter page", narrow);
        EXPECT_EQ(18, LoadStringA(m_hModule, kSettingsTitle, narrow, 256));
        EXPECT_STREQ("Zelo Renderer page", narrow);
    }
    SetThreadUILanguage(original);
    SetThreadLocale(originalLocale);
}

} // namespace
