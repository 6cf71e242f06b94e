// The renderer's settings page: the virtual camera's default size and frame
// rate, its custom size, the resize options and the camera device to feed.
// It keeps no settings of its own: it reads them from the renderer when it
// fills its controls and writes all of them back when it applies or is left.
#pragma once

#include <wrl/client.h>

#include "cprop.h"

#include "ZeloFilter.h"

class CRendererSettingsPage : public CBasePropertyPage {
public:
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

    // CBasePropertyPage
    HRESULT OnConnect(IUnknown* pUnknown) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    HRESULT OnDeactivate() override;
    HRESULT OnApplyChanges() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

private:
    explicit CRendererSettingsPage(LPUNKNOWN pUnk);

    // Renderer to controls.
    void UpdateControls();
    // Controls to renderer; fails only when the device name cannot be made
    // into a BSTR, after every other setting has been sent.
    HRESULT ApplySettings();
    void SendResizeParam();

    BOOL m_bActivated;                                   // commands mark the page dirty while set
    Microsoft::WRL::ComPtr<IZeloRenderConfig> m_pConfig; // from OnConnect until OnDisconnect
};
