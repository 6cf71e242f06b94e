// The pages' dialogs and bitmaps as the module file carries them, by the
// numbers that the property-page base and the dialog manager look up: each
// dialog created from the module by its id, its controls with their ids in
// template order, and the bitmaps its picture controls show. The numbers are
// written out here rather than taken from the resource header.
#include "module_file.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

namespace {

struct ControlId {
    int id; // -1: a control the code never addresses
    const wchar_t* cls;
};

struct Picture {
    size_t control; // position in template order
    WORD bitmap;
    LONG width, height;
};

struct DialogCase {
    WORD id;
    const char* name;
    std::vector<ControlId> controls;
    Picture picture;
};

const DialogCase kDialogs[] = {
    {5,
     "IDD_FILTER_ABOUT_PAGE",
     {
         {1009, L"button"}, // IDC_ABOUT
         {-1, L"static"},   // picture of IDB_ABOUT_LOGO
         {1029, L"static"}, // IDC_ABOUT_TEXT
         {1010, L"button"}, // IDC_WEBSITE
     },
     {1, 109, 238, 166}},
    {602,
     "IDD_RENDERER_SETTINGS_PAGE",
     {
         {-1, L"static"},    // picture of IDB_SEPARATOR
         {6013, L"button"},  // IDC_INTERLACED
         {6014, L"button"},  // IDC_KEEP_ASPECT
         {-1, L"button"},    // group box
         {-1, L"static"},    // "&FPS:"
         {6002, L"edit"},    // IDC_FPS
         {-1, L"static"},    // "&Size:"
         {213, L"combobox"}, // IDC_SIZE
         {6015, L"button"},  // IDC_USE_CUSTOM_SIZE
         {6010, L"edit"},    // IDC_CUSTOM_WIDTH
         {-1, L"static"},    // "x"
         {6011, L"edit"},    // IDC_CUSTOM_HEIGHT
         {214, L"edit"},     // IDC_DEVICE_NAME
         {-1, L"static"},    // its label
     },
     {0, 202, 280, 2}},
};

INT_PTR CALLBACK PlainDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

std::wstring LowerClassName(HWND hWnd) {
    wchar_t name[64] = {};
    GetClassNameW(hWnd, name, 64);
    std::wstring lower(name);
    for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
    return lower;
}

SIZE BitmapSize(HBITMAP hBitmap) {
    BITMAP bm = {};
    if (hBitmap == nullptr || GetObjectW(hBitmap, sizeof(bm), &bm) != sizeof(bm)) return {0, 0};
    return {bm.bmWidth, bm.bmHeight};
}

class ModuleDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        m_hModule = LoadLibraryW(ModuleFile().c_str());
        ASSERT_NE(nullptr, m_hModule) << GetLastError();
        m_hParent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, m_hParent);
    }
    void TearDown() override {
        if (m_hParent) DestroyWindow(m_hParent);
        if (m_hModule) FreeLibrary(m_hModule);
    }

    // Creates the dialog from the module and expects its controls in
    // template order, which is the order of the dialog's child windows.
    void ExpectControls(const DialogCase& d) {
        HWND hDialog = CreateDialogParamW(m_hModule, MAKEINTRESOURCEW(d.id), m_hParent, PlainDialogProc, 0);
        ASSERT_NE(nullptr, hDialog) << GetLastError();
        std::vector<HWND> children;
        for (HWND h = GetWindow(hDialog, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) children.push_back(h);
        EXPECT_EQ(d.controls.size(), children.size());
        for (size_t i = 0; i < children.size() && i < d.controls.size(); ++i) {
            SCOPED_TRACE("control " + std::to_string(i + 1));
            EXPECT_EQ(d.controls[i].id, static_cast<short>(GetDlgCtrlID(children[i])));
            EXPECT_EQ(d.controls[i].cls, LowerClassName(children[i]));
            if (d.controls[i].id != -1) {
                EXPECT_EQ(children[i], GetDlgItem(hDialog, d.controls[i].id));
            }
        }
        // The picture control names its bitmap by number; the dialog manager
        // loaded that bitmap from the module.
        if (d.picture.control < children.size()) {
            const HWND hPicture = children[d.picture.control];
            const SIZE shown =
                BitmapSize(reinterpret_cast<HBITMAP>(SendMessageW(hPicture, STM_GETIMAGE, IMAGE_BITMAP, 0)));
            EXPECT_EQ(d.picture.width, shown.cx);
            EXPECT_EQ(d.picture.height, shown.cy);
        }
        DestroyWindow(hDialog);
    }

    HMODULE m_hModule = nullptr;
    HWND m_hParent = nullptr;
};

TEST_F(ModuleDialogs, EachDialogHoldsItsControlIdsInTemplateOrder) {
    for (const DialogCase& d : kDialogs) {
        SCOPED_TRACE(d.name);
        ExpectControls(d);
    }
}

TEST_F(ModuleDialogs, BitmapsLoadByTheirNumbers) {
    for (const DialogCase& d : kDialogs) {
        SCOPED_TRACE(d.picture.bitmap);
        HBITMAP hBitmap = LoadBitmapW(m_hModule, MAKEINTRESOURCEW(d.picture.bitmap));
        EXPECT_NE(nullptr, hBitmap);
        const SIZE size = BitmapSize(hBitmap);
        EXPECT_EQ(d.picture.width, size.cx);
        EXPECT_EQ(d.picture.height, size.cy);
        if (hBitmap) DeleteObject(hBitmap);
    }
}

} // namespace
