// The pages' resources as the program carries them, read back raw: the
// dialog templates word by word, the string table and the two bitmaps.
#include "dialog_template.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// This program carries the pages' resources.
Resource FindIn(LPCSTR type, int id, WORD lang) { return ::FindIn(GetModuleHandleA(nullptr), type, id, lang); }

Dialog ReadDialog(int id) { return ::ReadDialog(GetModuleHandleA(nullptr), id); }

const DWORD kChild = WS_CHILD | WS_VISIBLE;

void ExpectDialog(const Dialog& d, short cx, short cy, const std::vector<Control>& expected) {
    // DS_SETFONT is what makes the template carry the point size, weight, italic, charset and face
    // checked below. There is no WS_VISIBLE, so the dialog stays hidden until its host shows it.
    EXPECT_EQ(static_cast<DWORD>(WS_CHILD | DS_SETFONT), d.style);
    EXPECT_EQ(0u, d.exStyle);
    EXPECT_EQ(0, d.x);
    EXPECT_EQ(0, d.y);
    EXPECT_EQ(cx, d.cx);
    EXPECT_EQ(cy, d.cy);
    EXPECT_EQ("", d.menu);
    EXPECT_EQ("", d.cls);
    EXPECT_EQ("", d.caption);
    EXPECT_EQ(8, d.points);
    EXPECT_EQ(400, d.weight);
    EXPECT_EQ(0, d.italic);
    EXPECT_EQ(0, d.charset);
    EXPECT_EQ("Tahoma", d.face);
    // A fatal check, since the loop indexes both lists by the expected size and would run past a
    // shorter template.
    ASSERT_EQ(expected.size(), d.controls.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Control& e = expected[i];
        const Control& a = d.controls[i];
        SCOPED_TRACE("control " + std::to_string(i + 1) + " \"" + e.text + "\"");
        // An id of -1 may be stored as 0xFFFF or as 0xFFFFFFFF. Cutting it to a signed 16-bit
        // value turns both into -1, and ordinary small ids stay as they are.
        EXPECT_EQ(e.id, static_cast<int>(static_cast<short>(a.id)));
        EXPECT_EQ(e.cls, a.cls);
        EXPECT_EQ(e.text, a.text);
        EXPECT_EQ(e.style, a.style) << std::hex << "expected 0x" << e.style << " got 0x" << a.style;
        EXPECT_EQ(e.exStyle, a.exStyle);
        EXPECT_EQ(e.x, a.x);
        EXPECT_EQ(e.y, a.y);
        EXPECT_EQ(e.cx, a.cx);
        EXPECT_EQ(e.cy, a.cy);
    }
}

TEST(PageResources, AboutPageTemplate) {
    // The order of the rows matters, as it is the dialog's tab order. For the SS_BITMAP static the
    // text names the bitmap resource to show, number 109, and is not a caption.
    ExpectDialog(ReadDialog(IDD_FILTER_ABOUT_PAGE), 290, 180,
                 {
                     {IDC_ABOUT, "button", "&About", kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 74, 163, 61, 14},
                     {-1, "static", "#109", kChild | WS_BORDER | SS_BITMAP, WS_EX_CLIENTEDGE, 64, 8, 163, 106},
                     {IDC_ABOUT_TEXT, "static", "Custom page of Zelo Filters", kChild | WS_GROUP | SS_CENTER,
                      WS_EX_TRANSPARENT, 4, 120, 278, 26},
                     {IDC_WEBSITE, "button", "&Website", kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 7, 163, 61, 14},
                 });
}

TEST(PageResources, SettingsPageTemplate) {
    // ES_NUMBER filters typed characters but not text set by a program, so these fields can still
    // show a value such as -25.
    const DWORD number = kChild | ES_NUMBER | ES_RIGHT | WS_BORDER | WS_TABSTOP;
    const DWORD box = kChild | BS_AUTOCHECKBOX | WS_TABSTOP;
    const DWORD label = kChild | SS_LEFT | WS_GROUP;
    // A label with a mnemonic stands directly before its field, because Alt+F on "&FPS:" moves the
    // focus to the next control that can take it. The combo box's height of 58 includes its
    // dropped list. CBS_SORT reorders strings added with CB_ADDSTRING but not those placed with
    // CB_INSERTSTRING, which matters where a position stands for a size index.
    ExpectDialog(
        ReadDialog(IDD_RENDERER_SETTINGS_PAGE), 285, 201,
        {
            {-1, "static", "#202", kChild | SS_BITMAP, 0, 36, 79, 187, 1},
            {IDC_INTERLACED, "button", "Input video is &interlaced", box, 0, 35, 43, 93, 10},
            {IDC_KEEP_ASPECT, "button", "&Keep aspect when resizing input video", box, 0, 35, 59, 138, 10},
            {-1, "button", " Webcam default output video  ", kChild | BS_GROUPBOX, 0, 35, 87, 217, 42},
            {-1, "static", "&FPS:", label, 0, 60, 107, 16, 8},
            {IDC_FPS, "edit", "", number, 0, 88, 104, 42, 14},
            {-1, "static", "&Size:", label, 0, 148, 107, 16, 8},
            {IDC_SIZE, "combobox", "", kChild | CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP, 0, 176, 104, 42,
             58},
            {IDC_USE_CUSTOM_SIZE, "button", "&Use custom webcam size (neet reboot):", box, 0, 35, 142, 143, 10},
            {IDC_CUSTOM_WIDTH, "edit", "", number, 0, 184, 140, 27, 14},
            {-1, "static", "x", label, 0, 217, 144, 8, 8},
            {IDC_CUSTOM_HEIGHT, "edit", "", number, 0, 225, 140, 27, 14},
            {IDC_DEVICE_NAME, "edit", "", kChild | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0, 177, 19, 81, 14},
            {-1, "static", "Zelo device which will be send video data:", label, 0, 34, 22, 139, 8},
        });
}

TEST(PageResources, EachResourceInItsOneLanguage) {
    // Strings are stored in blocks of 16 and looked up by block number, not by string id: 101 / 16
    // + 1 and 102 / 16 + 1 both give 7.
    const struct {
        LPCSTR type;
        int id;
        WORD lang, other;
    } cases[] = {
        {MAKEINTRESOURCEA(5), IDD_FILTER_ABOUT_PAGE, kLangUs, kLangPrc},
        {MAKEINTRESOURCEA(5), IDD_RENDERER_SETTINGS_PAGE, kLangUs, kLangPrc},
        {MAKEINTRESOURCEA(2), IDB_ABOUT_LOGO, kLangPrc, kLangUs},
        {MAKEINTRESOURCEA(2), IDB_SEPARATOR, kLangPrc, kLangUs},
        // Strings 101 and 102 share block 7 (ids 96 to 111).
        {MAKEINTRESOURCEA(6), IDS_FILTER_PAGE_TITLE / 16 + 1, kLangPrc, kLangUs},
    };
    for (const auto& c : cases) {
        EXPECT_NE(nullptr, FindIn(c.type, c.id, c.lang).data) << c.id;
        // The first lookup proves that the resource exists, this one that no second copy sits
        // under the other language.
        EXPECT_EQ(nullptr, FindIn(c.type, c.id, c.other).data) << c.id;
    }
}

TEST(PageResources, TitlesLoadUnderAnyUserLanguage) {
    // German matches neither language used by the resources, so it exercises the fallback of the
    // string lookup.
    const LANGID langs[] = {kLangUs, kLangPrc, MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN)};
    const LANGID before = GetThreadUILanguage();
    for (LANGID lang : langs) {
        SetThreadUILanguage(lang);
        char text[64] = {};
        // Not a fatal check: an early return would skip restoring the thread's language below, and
        // later tests would inherit the changed one.
        EXPECT_GT(LoadStringA(GetModuleHandleA(nullptr), IDS_FILTER_PAGE_TITLE, text, sizeof(text)), 0);
        EXPECT_STREQ("Zelo Filter page", text) << lang;
        EXPECT_GT(LoadStringA(GetModuleHandleA(nullptr), IDS_RENDERER_PAGE_TITLE, text, sizeof(text)), 0);
        EXPECT_STREQ("Zelo Renderer page", text) << lang;
    }
    SetThreadUILanguage(before);
}

struct BitmapCase {
    int id;
    LONG width, height;
    WORD bits;
    LONG ppm;
};

// Returns a pointer into the loaded module's resource, so nobody frees it, or null if the bitmap
// is missing. Other mismatches are recorded without stopping, and callers must test for null
// before they read pixels.
const BITMAPINFOHEADER* ExpectBitmap(const BitmapCase& c) {
    const Resource res = FindIn(MAKEINTRESOURCEA(2), c.id, kLangPrc);
    EXPECT_NE(nullptr, res.data);
    if (res.data == nullptr) return nullptr;
    const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(res.data);
    EXPECT_EQ(40u, h->biSize);
    EXPECT_EQ(c.width, h->biWidth);
    EXPECT_EQ(c.height, h->biHeight) << "positive: rows bottom-up";
    EXPECT_EQ(1, h->biPlanes);
    EXPECT_EQ(c.bits, h->biBitCount);
    EXPECT_EQ(static_cast<DWORD>(BI_RGB), h->biCompression);
    EXPECT_EQ(c.ppm, h->biXPelsPerMeter);
    EXPECT_EQ(c.ppm, h->biYPelsPerMeter);
    EXPECT_EQ(0u, h->biClrUsed);
    // Bitmap rows are padded to a multiple of four bytes: 5 pixels of 24 bits take 15 bytes and
    // occupy 16. The separator's 280 pixels take exactly 840, so its resource is 40 + 840 * 2 =
    // 1720 bytes.
    const DWORD stride = ((c.width * c.bits / 8) + 3) & ~3u;
    EXPECT_EQ(40u + stride * c.height, res.size) << "header and pixels, no colour table";
    return h;
}

TEST(PageResources, AboutLogoIsOpaque32Bit) {
    const BitmapCase c = {IDB_ABOUT_LOGO, 238, 166, 32, 3780};
    const BITMAPINFOHEADER* h = ExpectBitmap(c);
    ASSERT_NE(nullptr, h);
    // With no colour table the pixels begin right after the 40-byte header, which is what stepping
    // one header forward gives.
    const BYTE* pixels = reinterpret_cast<const BYTE*>(h + 1);
    int transparent = 0;
    // Byte 3 of a pixel is its alpha. Counting the misses yields one failure with a total, not up
    // to 39508 separate ones.
    for (LONG i = 0; i < c.width * c.height; ++i) transparent += pixels[i * 4 + 3] != 255;
    EXPECT_EQ(0, transparent);
}

TEST(PageResources, SeparatorIsARuleInShadesOfBlue) {
    const BitmapCase c = {IDB_SEPARATOR, 280, 2, 24, 0};
    const BITMAPINFOHEADER* h = ExpectBitmap(c);
    ASSERT_NE(nullptr, h);
    const BYTE* pixels = reinterpret_cast<const BYTE*>(h + 1);
    int notBlue = 0;
    // Running through the pixels without regard to rows works because an 840-byte row has no
    // padding. A width that needed padding would have to be walked row by row.
    for (LONG i = 0; i < c.width * c.height; ++i) {
        const BYTE b = pixels[i * 3], g = pixels[i * 3 + 1], r = pixels[i * 3 + 2];
        // Pixels are stored blue, green, red. Blue must exceed red and be no less than green, so
        // (200, 200, 100) passes while a grey (100, 100, 100) is counted.
        notBlue += !(b > r && b >= g);
    }
    EXPECT_EQ(0, notBlue);
}

} // namespace
