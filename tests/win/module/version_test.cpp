// The module's version block, read through version.dll as Explorer and
// installers read it, and walked entry by entry for its order.
#include "module_file.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Loads the module's version resource into a byte vector and checks it in two ways. The query
// tests ask version.dll for single values by path, while LayoutAndOrder parses the raw bytes into
// a VersionNode tree to see order, lengths and terminators that a query hides. Both compare with
// the one list kStrings. Query results and nodes point into the fixture's m_Block, so that vector
// must stay unchanged while they are in use.
std::vector<BYTE> ReadVersionBlock() {
    const std::wstring file = ModuleFile();
    DWORD dwHandle = 0;
    const DWORD cb = GetFileVersionInfoSizeW(file.c_str(), &dwHandle);
    std::vector<BYTE> block(cb);
    // A missing resource and a failed read both end as an empty vector, the one state SetUp has to
    // test for.
    if (cb == 0 || !GetFileVersionInfoW(file.c_str(), 0, cb, block.data())) block.clear();
    return block;
}

// One node of the block: key, value and children, as the resource stores them.
struct VersionNode {
    std::wstring key;
    WORD wValueLength; // characters for a text value, bytes for a binary one
    WORD wType;        // 1 text, 0 binary
    // Points into the parsed block and owns nothing; the block must outlive the node.
    const BYTE* pValue;
    std::vector<VersionNode> children;
};

// Rounds up to a multiple of four: 38 becomes 40, and 40 stays 40.
size_t AlignDword(size_t offset) { return (offset + 3) & ~size_t(3); }

// Parses the node at `offset` of a block that `end` bounds; nodes that would
// reach past their parent end the walk.
bool ParseNode(const BYTE* base, size_t offset, size_t end, VersionNode& node, size_t& next) {
    // A node starts with three WORDs, 6 bytes in all: total length, value length and type. They
    // must fit before they can be read.
    if (offset + 6 > end) return false;
    const WORD* header = reinterpret_cast<const WORD*>(base + offset);
    const size_t length = header[0];
    if (length < 6 || offset + length > end) return false;
    node.wValueLength = header[1];
    node.wType = header[2];
    const wchar_t* key = reinterpret_cast<const wchar_t*>(base + offset + 6);
    // The key may use only what the node's own length leaves after the header, so a missing
    // terminator ends the scan inside the node and is rejected below.
    const size_t keyMax = (length - 6) / sizeof(wchar_t);
    size_t keyLength = 0;
    while (keyLength < keyMax && key[keyLength] != 0) ++keyLength;
    if (keyLength == keyMax) return false;
    node.key.assign(key, keyLength);
    // The value starts on the next DWORD after the terminated key. For the root, "VS_VERSION_INFO"
    // has 15 characters: 6 + 16 * 2 = 38, aligned to 40.
    size_t pos = AlignDword(offset + 6 + (keyLength + 1) * sizeof(wchar_t));
    // Text lengths count characters, so "3, 0, 41, 0" with its terminator is 12 characters and 24
    // bytes.
    const size_t valueBytes = node.wType == 1 ? node.wValueLength * sizeof(wchar_t) : node.wValueLength;
    node.pValue = base + pos;
    if (pos + valueBytes > offset + length) return false;
    pos = AlignDword(pos + valueBytes);
    // Whatever follows the value is children, each bounded by this node's end rather than by the
    // whole block. One malformed child fails the entire parse.
    while (pos < offset + length) {
        VersionNode child{};
        size_t after = 0;
        if (!ParseNode(base, pos, offset + length, child, after)) return false;
        node.children.push_back(std::move(child));
        // A node's length leaves out the padding after it, so the next sibling is found by
        // aligning again.
        pos = AlignDword(after);
    }
    next = offset + length;
    return true;
}

class ModuleVersion : public ::testing::Test {
protected:
    void SetUp() override {
        m_Block = ReadVersionBlock();
        ASSERT_FALSE(m_Block.empty()) << GetLastError();
    }

    std::wstring Text(const wchar_t* subBlock) {
        void* pValue = nullptr;
        UINT cch = 0;
        if (!VerQueryValueW(m_Block.data(), subBlock, &pValue, &cch) || !pValue) return L"(missing)";
        // The text is copied up to its terminator, so the result does not depend on the block.
        return static_cast<const wchar_t*>(pValue);
    }

    std::vector<BYTE> m_Block;
};

TEST_F(ModuleVersion, FixedPart) {
    VS_FIXEDFILEINFO* pFixed = nullptr;
    UINT cb = 0;
    ASSERT_TRUE(VerQueryValueW(m_Block.data(), L"\\", reinterpret_cast<void**>(&pFixed), &cb));
    ASSERT_EQ(sizeof(VS_FIXEDFILEINFO), cb);
    EXPECT_EQ(0xFEEF04BDu, pFixed->dwSignature);
    EXPECT_EQ(MAKELONG(0, 3), pFixed->dwFileVersionMS);   // 3.0
    EXPECT_EQ(MAKELONG(0, 130), pFixed->dwFileVersionLS); // .130.0
    EXPECT_EQ(MAKELONG(0, 3), pFixed->dwProductVersionMS);
    EXPECT_EQ(MAKELONG(0, 41), pFixed->dwProductVersionLS);
    EXPECT_EQ(0x3Fu, pFixed->dwFileFlagsMask);
    EXPECT_EQ(0u, pFixed->dwFileFlags);
    EXPECT_EQ(static_cast<DWORD>(VOS__WINDOWS32), pFixed->dwFileOS);
    EXPECT_EQ(static_cast<DWORD>(VFT_DLL), pFixed->dwFileType);
    EXPECT_EQ(0u, pFixed->dwFileSubtype);
    EXPECT_EQ(0u, pFixed->dwFileDateMS);
    EXPECT_EQ(0u, pFixed->dwFileDateLS);
}

// Listed in stored order, which LayoutAndOrder checks by index; the query test would pass in any
// order.
const std::vector<std::pair<std::wstring, std::wstring>> kStrings = {
    {L"CompanyName", L"Brannok"},
    {L"FileDescription", L"Zelo filters"},
    {L"FileVersion", L"3, 0, 130, 0"},
    {L"InternalName", L"Zelo filters"},
    {L"LegalCopyright", ZELO_LEGAL_NOTICE_W},
    {L"OriginalFilename", L"ZeloFilter.ax"},
    {L"ProductName", L"Zelo - Virtual Camera"},
    {L"ProductVersion", L"3, 0, 41, 0"},
};

TEST_F(ModuleVersion, EachStringThroughVerQueryValue) {
    for (const auto& entry : kStrings) {
        SCOPED_TRACE(entry.first);
        EXPECT_EQ(entry.second, Text((L"\\StringFileInfo\\040904b0\\" + entry.first).c_str()));
    }
}

TEST_F(ModuleVersion, TranslationIsUsEnglishUnicode) {
    WORD* pPair = nullptr;
    UINT cb = 0;
    ASSERT_TRUE(VerQueryValueW(m_Block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&pPair), &cb));
    ASSERT_EQ(2 * sizeof(WORD), cb);
    EXPECT_EQ(0x0409, pPair[0]);
    // 1200 is 0x04B0, the second half of the string table key "040904b0"; 0x0409 is the first.
    EXPECT_EQ(1200, pPair[1]);
}

// The block as stored: the one string table, its strings in order, each text
// with its terminator counted, and nothing else.
TEST_F(ModuleVersion, LayoutAndOrder) {
    VersionNode root{};
    size_t next = 0;
    ASSERT_TRUE(ParseNode(m_Block.data(), 0, m_Block.size(), root, next));
    EXPECT_EQ(L"VS_VERSION_INFO", root.key);
    EXPECT_EQ(sizeof(VS_FIXEDFILEINFO), root.wValueLength);
    ASSERT_EQ(2u, root.children.size());

    const VersionNode& stringInfo = root.children[0];
    EXPECT_EQ(L"StringFileInfo", stringInfo.key);
    ASSERT_EQ(1u, stringInfo.children.size());
    const VersionNode& table = stringInfo.children[0];
    EXPECT_EQ(L"040904b0", table.key);
    ASSERT_EQ(kStrings.size(), table.children.size());
    for (size_t i = 0; i < kStrings.size(); ++i) {
        const VersionNode& value = table.children[i];
        SCOPED_TRACE(kStrings[i].first);
        EXPECT_EQ(kStrings[i].first, value.key);
        EXPECT_EQ(1, value.wType);
        // A fatal check, because the reads below use wValueLength - 1 as a length and an index.
        ASSERT_EQ(kStrings[i].second.size() + 1, value.wValueLength);
        EXPECT_EQ(kStrings[i].second,
                  std::wstring(reinterpret_cast<const wchar_t*>(value.pValue), value.wValueLength - 1));
        EXPECT_EQ(0, reinterpret_cast<const wchar_t*>(value.pValue)[value.wValueLength - 1]);
    }

    const VersionNode& varInfo = root.children[1];
    EXPECT_EQ(L"VarFileInfo", varInfo.key);
    ASSERT_EQ(1u, varInfo.children.size());
    EXPECT_EQ(L"Translation", varInfo.children[0].key);
    EXPECT_EQ(0, varInfo.children[0].wType);
    // Type 0 counts bytes: one language and code page pair is two WORDs.
    EXPECT_EQ(4, varInfo.children[0].wValueLength);
}

} // namespace
