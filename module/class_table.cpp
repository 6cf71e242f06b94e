// The module's classes: the renderer filter and its two property pages, in
// the order of lookup, registration and unregistration.
#include "camera_feed_renderer.h"
#include "classfactory.h"
#include "filter_about_page.h"
#include "renderer_settings_page.h"
#include "page_uids.h"

#include "ZeloFilter.h"

// MERIT_DO_NOT_USE: automatic graph building never inserts the renderer;
// hosts add it by its class identifier. No pin and no media type is registered.
const AMOVIESETUP_FILTER g_RendererSetup = {
    &CLSID_ZeloRenderer, L"Zelo Renderer (C)", MERIT_DO_NOT_USE, 0, nullptr,
};

const CFactoryTemplate g_Templates[] = {
    {L"Zelo Renderer", &CLSID_ZeloRenderer, CCameraFeedRenderer::CreateInstance, nullptr, &g_RendererSetup},
    {L"Zelo Renderer Properties", &CLSID_RendererSettingsPage, CRendererSettingsPage::CreateInstance, nullptr, nullptr},
    {L"Zelo Filter Properties", &CLSID_FilterAboutPage, CFilterAboutPage::CreateInstance, nullptr, nullptr},
};

const int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
