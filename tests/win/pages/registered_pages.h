// The two page classes registered with COM in the process, as the module's
// class factory would serve them, and the property frame's tab control.
#pragma once

#include "filter_about_page.h"
#include "renderer_settings_page.h"

#include "counted_object.h"

#include <commctrl.h>

// Lives on the stack of whoever registers it.
class PageFactory : public com_test::CountedObject<IClassFactory> {
public:
    explicit PageFactory(LPFNNewCOMObject create) : m_Create(create) {}
    STDMETHODIMP CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv) override;
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    LPFNNewCOMObject m_Create;
};

// CLSID_RendererSettingsPage and CLSID_FilterAboutPage for the life of the object.
class RegisteredPages {
public:
    RegisteredPages();
    ~RegisteredPages();
    RegisteredPages(const RegisteredPages&) = delete;
    RegisteredPages& operator=(const RegisteredPages&) = delete;

private:
    PageFactory m_Settings;
    PageFactory m_About;
    DWORD m_dwSettings = 0;
    DWORD m_dwAbout = 0;
};

// The frame's tab control, or null.
HWND FrameTabs(HWND hFrame);
// Selects a tab the way a user's click does: the frame is told of the change.
void SelectFrameTab(HWND hFrame, int index);
