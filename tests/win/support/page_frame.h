// What a property frame gives a page, for tests: a site that records its
// status notifications, a hidden parent window, and what a test reads of the
// page window. Nothing here depends on the pages' code, so a program that
// reaches the pages only through the module file uses it too.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include "counted_object.h"

#include <functional>
#include <string>
#include <thread>
#include <vector>

class TestPageSite : public com_test::CountedObject<IPropertyPageSite> {
public:
    STDMETHODIMP OnStatusChange(DWORD dwFlags) override {
        m_Status.push_back(dwFlags);
        return S_OK;
    }
    STDMETHODIMP GetLocaleID(LCID* pLocaleID) override {
        if (pLocaleID == nullptr) return E_POINTER;
        *pLocaleID = LOCALE_USER_DEFAULT;
        return S_OK;
    }
    STDMETHODIMP GetPageContainer(IUnknown** ppUnk) override {
        if (ppUnk != nullptr) *ppUnk = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP TranslateAccelerator(MSG*) override { return E_NOTIMPL; }

    std::vector<DWORD> m_Status;
};

// A top-level window that is never shown, as the frame's window.
class HiddenParent {
public:
    HiddenParent();
    ~HiddenParent() { DestroyWindow(m_hwnd); }
    HiddenParent(const HiddenParent&) = delete;
    HiddenParent& operator=(const HiddenParent&) = delete;
    HWND hwnd() const { return m_hwnd; }

private:
    HWND m_hwnd;
};

// The page's rectangle inside the frame, in the parent's client coordinates.
inline RECT PageRect() { return RECT{10, 20, 410, 320}; }

// The page window that Activate created: the only child of the parent.
HWND PageWindow(const HiddenParent& parent);

// Text of a control of the page window.
std::string ControlText(HWND hDlg, int id);

// Dispatches whatever the page posted to itself.
void PumpMessages();

// Sends a click to a button of the page the way a user's click arrives.
void ClickButton(HWND hDlg, int id);

// On a thread of its own, waits for a top-level dialog of this process whose
// caption is the given text (or, with bContains, holds it), lets inspect look at it (collect data only: assertions
// belong to the test's thread), then closes it with IDOK. The test's thread
// meanwhile sits in the modal loop that shows the dialog.
class DialogCloser {
public:
    DialogCloser(std::string caption, std::function<void(HWND)> inspect, bool bContains = false);
    ~DialogCloser() { Join(); }
    DialogCloser(const DialogCloser&) = delete;
    DialogCloser& operator=(const DialogCloser&) = delete;
    // Waits for the thread; true when the dialog was found and closed.
    bool Join();

private:
    std::thread m_Thread;
    bool m_bFound = false;
};

// Text and class of every child window of hwnd.
struct ChildWindow {
    HWND hwnd;
    std::string cls;
    std::string text;
    int id;
    DWORD style;
};
std::vector<ChildWindow> Children(HWND hwnd);
