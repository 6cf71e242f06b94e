// Class identifiers of the module's property pages, defined in page_uids.cpp
// (library zelo_page_uids). The module registers the pages under them and the
// renderer lists them as its pages. The renderer's own identifier,
// CLSID_ZeloRenderer, comes with the generated interface header.
#pragma once

#include <guiddef.h>

// {37211D63-CCE9-4780-B182-96538CFC6FED}
DEFINE_GUID(CLSID_RendererSettingsPage, 0x37211d63, 0xcce9, 0x4780, 0xb1, 0x82, 0x96, 0x53, 0x8c, 0xfc, 0x6f, 0xed);
// {CF2BF214-9D1E-4803-9AEB-38552615FD40}
DEFINE_GUID(CLSID_FilterAboutPage, 0xcf2bf214, 0x9d1e, 0x4803, 0x9a, 0xeb, 0x38, 0x55, 0x26, 0x15, 0xfd, 0x40);
