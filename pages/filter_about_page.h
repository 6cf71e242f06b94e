// The module's About page: a picture, a banner, an information box and a
// button that opens the maker's web address. It reads and writes no settings
// and holds nothing of the object that it is shown for.
#pragma once

#include "cprop.h"

class CFilterAboutPage : public CBasePropertyPage {
public:
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

    // CBasePropertyPage
    HRESULT OnConnect(IUnknown* pUnknown) override;
    HRESULT OnActivate() override;
    HRESULT OnDeactivate() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

private:
    explicit CFilterAboutPage(LPUNKNOWN pUnk);

    BOOL m_bActivated; // commands mark the page dirty while set
};
