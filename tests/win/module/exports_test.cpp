// The module's export table: five undecorated names, ordinals 1 to 5 in
// alphabetical order, and nothing else.
#include "loaded_module.h"

#include <string>
#include <vector>

namespace {

// Compares the module's exports with this list in two ways: through GetProcAddress by name and by
// ordinal, and by reading the export directory in memory. The position in the list is what counts:
// entry i must have ordinal i + 1, so the order has to stay alphabetical and a new name shifts the
// ordinals after it. A last test calls the exported DllMain directly.
const std::vector<std::string> kExports = {
    "DllCanUnloadNow", "DllGetClassObject", "DllMain", "DllRegisterServer", "DllUnregisterServer",
};

using ModuleExports = LoadedModule;

TEST_F(ModuleExports, EachNameHasItsOrdinal) {
    for (size_t i = 0; i < kExports.size(); ++i) {
        SCOPED_TRACE(kExports[i]);
        const FARPROC byName = GetProcAddress(m_hModule, kExports[i].c_str());
        const FARPROC byOrdinal = GetProcAddress(m_hModule, MAKEINTRESOURCEA(i + 1));
        // Without this check, a name and an ordinal that are both missing would compare equal as
        // null.
        ASSERT_NE(nullptr, byName);
        EXPECT_EQ(byName, byOrdinal);
    }
    EXPECT_EQ(nullptr, GetProcAddress(m_hModule, MAKEINTRESOURCEA(6)));
    // The stdcall decorations must not be found; @12 stands for three arguments of four bytes
    // each.
    EXPECT_EQ(nullptr, GetProcAddress(m_hModule, "_DllGetClassObject@12"));
    EXPECT_EQ(nullptr, GetProcAddress(m_hModule, "DllGetClassObject@12"));
}

// The export directory of the loaded image, read as the loader reads it.
TEST_F(ModuleExports, DirectoryHoldsExactlyTheFive) {
    const BYTE* base = reinterpret_cast<const BYTE*>(m_hModule);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    ASSERT_NE(0u, dir.VirtualAddress);
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    EXPECT_STREQ("ZeloFilter.ax", reinterpret_cast<const char*>(base + exports->Name));
    EXPECT_EQ(1u, exports->Base);
    ASSERT_EQ(kExports.size(), exports->NumberOfFunctions);
    ASSERT_EQ(kExports.size(), exports->NumberOfNames);
    const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    const auto* ordinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
    for (size_t i = 0; i < kExports.size(); ++i) {
        EXPECT_EQ(kExports[i], reinterpret_cast<const char*>(base + names[i]));
        EXPECT_EQ(i, ordinals[i]); // biased: ordinal i + Base
    }
}

// Reasons other than process attach and detach change nothing and answer TRUE.
TEST_F(ModuleExports, DllMainAnswersTrueForThreadNotifications) {
    const auto pDllMain = Export<PFN_DLLMAIN>("DllMain");
    ASSERT_NE(nullptr, pDllMain);
    EXPECT_TRUE(pDllMain(m_hModule, DLL_THREAD_ATTACH, nullptr));
    EXPECT_TRUE(pDllMain(m_hModule, DLL_THREAD_DETACH, nullptr));
    EXPECT_EQ(S_OK, CanUnloadNow());
}

} // namespace
