// Both pages as a host gets them: created through the exports of
// ZeloFilter.ax, connected to the module's own renderer and activated in a
// hidden frame window. This program carries none of the pages' code or
// resources, so whatever the pages show comes out of the module file.
#include "loaded_module.h"
#include "page_frame.h"
#include "dialog_template.h"
#include "resource.h"

#include <ocidl.h>
#include <olectl.h>
#include <wrl/client.h>

#include <initguid.h>
#include "ZeloFilter.h"
#include "page_uids.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

struct ModulePage {
    const CLSID* clsid;
    int dialogId;
    const char* name;
};

// What the property-page base answers when it cannot measure the template.
const SIZE kFallbackSize = {340, 150};

const ModulePage kPages[] = {
    {&CLSID_RendererSettingsPage, IDD_RENDERER_SETTINGS_PAGE, "settings page"},
    {&CLSID_FilterAboutPage, IDD_FILTER_ABOUT_PAGE, "About page"},
};

std::string ClassOf(HWND hwnd) {
    char cls[64] = {};
    GetClassNameA(hwnd, cls, sizeof(cls));
    std::string lower;
    for (const char* p = cls; *p != '\0'; ++p) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return lower;
}

std::string TextOf(HWND hwnd) {
    char text[512] = {};
    GetWindowTextA(hwnd, text, sizeof(text));
    return text;
}

// The page window's children in creation order, which is template order.
std::vector<HWND> ChildrenInOrder(HWND hDlg) {
    std::vector<HWND> children;
    for (HWND h = GetWindow(hDlg, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) children.push_back(h);
    return children;
}

bool IsPicture(const Control& c) {
    return c.cls == "static" && (c.style & SS_TYPEMASK) == SS_BITMAP && c.text.size() > 1 && c.text[0] == '#';
}

// The page fills these itself (numbers, the device name, the banner), so
// only the other controls still show their template text.
bool KeepsTemplateText(const Control& c) {
    return c.cls == "button" || (c.cls == "static" && c.id == -1 && !IsPicture(c));
}

// Width and height of bitmap resource id of hModule, from its header; 0, 0
// when the module has no such bitmap.
SIZE BitmapResourceSize(HMODULE hModule, int id) {
    HRSRC hRes = FindResourceA(hModule, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2)); // RT_BITMAP
    if (hRes == nullptr || SizeofResource(hModule, hRes) < sizeof(BITMAPINFOHEADER)) return SIZE{0, 0};
    const auto* h = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(hModule, hRes)));
    return SIZE{h->biWidth, std::abs(h->biHeight)};
}

class ModulePageTest : public LoadedModule {
protected:
    void SetUp() override {
        LoadedModule::SetUp();
        if (HasFatalFailure()) return;
        ComPtr<IClassFactory> pFactory;
        ASSERT_EQ(S_OK, GetClassObject(CLSID_ZeloRenderer, IID_IClassFactory,
                                       reinterpret_cast<void**>(pFactory.GetAddressOf())));
        ASSERT_EQ(S_OK, pFactory->CreateInstance(nullptr, IID_IUnknown,
                                                 reinterpret_cast<void**>(m_pRenderer.GetAddressOf())));
    }
    void TearDown() override {
        m_pRenderer.Reset();
        if (CanUnloadNow != nullptr) {
            EXPECT_EQ(S_OK, CanUnloadNow()) << "a page or the renderer is still alive";
        }
        EXPECT_EQ(1, m_Site.m_cRef);
        LoadedModule::TearDown();
    }

    ComPtr<IPropertyPage> CreatePage(REFCLSID clsid) {
        ComPtr<IClassFactory> pFactory;
        ComPtr<IPropertyPage> pPage;
        EXPECT_EQ(S_OK, GetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(pFactory.GetAddressOf())));
        if (pFactory != nullptr) {
            EXPECT_EQ(S_OK, pFactory->CreateInstance(nullptr, IID_IPropertyPage,
                                                     reinterpret_cast<void**>(pPage.GetAddressOf())));
        }
        return pPage;
    }

    // Site, the renderer as the object, and the page window in the frame.
    HWND OpenPage(IPropertyPage* pPage) {
        EXPECT_EQ(S_OK, pPage->SetPageSite(&m_Site));
        IUnknown* pObject = m_pRenderer.Get();
        EXPECT_EQ(S_OK, pPage->SetObjects(1, &pObject));
        const RECT rc = PageRect();
        EXPECT_EQ(S_OK, pPage->Activate(m_Parent.hwnd(), &rc, FALSE));
        return PageWindow(m_Parent);
    }
    void ClosePage(IPropertyPage* pPage) {
        EXPECT_EQ(S_OK, pPage->Deactivate());
        EXPECT_EQ(S_OK, pPage->SetObjects(0, nullptr));
        EXPECT_EQ(S_OK, pPage->SetPageSite(nullptr));
    }
    // Each page active in turn: check gets the module's template, the page
    // window and its controls, one for each of the template's.
    void ForEachActivePage(
        const std::function<void(const Dialog& tmpl, HWND hDlg, const std::vector<HWND>& children)>& check) {
        for (const ModulePage& page : kPages) {
            SCOPED_TRACE(page.name);
            const Dialog tmpl = ReadDialog(m_hModule, page.dialogId);
            ComPtr<IPropertyPage> pPage = CreatePage(*page.clsid);
            ASSERT_NE(nullptr, pPage);
            const HWND hDlg = OpenPage(pPage.Get());
            ASSERT_NE(nullptr, hDlg);
            const std::vector<HWND> children = ChildrenInOrder(hDlg);
            ASSERT_EQ(tmpl.controls.size(), children.size());
            check(tmpl, hDlg, children);
            ClosePage(pPage.Get());
        }
    }

    ComPtr<IUnknown> m_pRenderer;
    TestPageSite m_Site;
    HiddenParent m_Parent;
};

TEST_F(ModulePageTest, MeasuredSizeIsTheModulesTemplate) {
    for (const ModulePage& page : kPages) {
        SCOPED_TRACE(page.name);
        const Dialog tmpl = ReadDialog(m_hModule, page.dialogId);
        ASSERT_FALSE(tmpl.face.empty()) << "no template in the module";
        ComPtr<IPropertyPage> pPage = CreatePage(*page.clsid);
        ASSERT_NE(nullptr, pPage);
        PROPPAGEINFO info = {};
        ASSERT_EQ(S_OK, pPage->GetPageInfo(&info));
        CoTaskMemFree(info.pszTitle);
        const SIZE expected = DialogUnitsToPixels(tmpl.cx, tmpl.cy, tmpl.face.c_str(), tmpl.points);
        EXPECT_EQ(expected.cx, info.size.cx);
        EXPECT_EQ(expected.cy, info.size.cy);
        EXPECT_FALSE(info.size.cx == kFallbackSize.cx && info.size.cy == kFallbackSize.cy)
            << "the size for a template that was not found";
    }
}

TEST_F(ModulePageTest, ActivePageIsTheModulesDialog) {
    ForEachActivePage([&](const Dialog& tmpl, HWND hDlg, const std::vector<HWND>& children) {
        EXPECT_EQ(reinterpret_cast<LONG_PTR>(m_hModule), GetWindowLongPtrA(hDlg, GWLP_HINSTANCE))
            << "the dialog was created from another module's resources";
        for (size_t i = 0; i < children.size(); ++i) {
            const Control& c = tmpl.controls[i];
            SCOPED_TRACE("control " + std::to_string(i + 1) + " \"" + c.text + "\"");
            EXPECT_EQ(c.id, static_cast<short>(GetDlgCtrlID(children[i])));
            EXPECT_EQ(c.cls, ClassOf(children[i]));
            if (KeepsTemplateText(c)) {
                EXPECT_EQ(c.text, TextOf(children[i]));
            }
        }
    });
}

TEST_F(ModulePageTest, PicturesHoldTheModulesBitmaps) {
    ForEachActivePage([&](const Dialog& tmpl, HWND, const std::vector<HWND>& children) {
        int pictures = 0;
        for (size_t i = 0; i < children.size(); ++i) {
            const Control& c = tmpl.controls[i];
            if (!IsPicture(c)) continue;
            ++pictures;
            SCOPED_TRACE("picture " + c.text);
            const SIZE resource = BitmapResourceSize(m_hModule, std::atoi(c.text.c_str() + 1));
            EXPECT_GT(resource.cx, 0) << "the module has no such bitmap";
            const auto hBitmap = reinterpret_cast<HBITMAP>(SendMessageA(children[i], STM_GETIMAGE, IMAGE_BITMAP, 0));
            ASSERT_NE(nullptr, hBitmap) << "the picture control holds no bitmap";
            BITMAP bm = {};
            ASSERT_EQ(static_cast<int>(sizeof(bm)), GetObjectA(hBitmap, sizeof(bm), &bm));
            EXPECT_EQ(resource.cx, bm.bmWidth);
            EXPECT_EQ(resource.cy, bm.bmHeight);
        }
        EXPECT_EQ(1, pictures) << "each page's template names one picture";
    });
}

} // namespace
