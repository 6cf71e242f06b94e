// Resource identifiers of the module: dialog templates, controls, strings and
// bitmaps. Included by the resource script and by the code that uses them.
#pragma once

// winuser.h names an obsolete cursor IDC_SIZE; the settings page's size list
// takes the name over, so the platform header comes first.
#include <windows.h>
#undef IDC_SIZE

// Page titles (string table).
#define IDS_FILTER_PAGE_TITLE 101
#define IDS_RENDERER_PAGE_TITLE 102

// Dialog templates of the two property pages.
#define IDD_FILTER_ABOUT_PAGE 5
#define IDD_RENDERER_SETTINGS_PAGE 602

// Bitmaps shown by picture controls of those dialogs.
#define IDB_ABOUT_LOGO 109
#define IDB_SEPARATOR 202

// Controls of the About page.
#define IDC_ABOUT 1009
#define IDC_WEBSITE 1010
#define IDC_ABOUT_TEXT 1029

// Controls of the renderer settings page.
#define IDC_SIZE 213
#define IDC_DEVICE_NAME 214
#define IDC_FPS 6002
#define IDC_CUSTOM_WIDTH 6010
#define IDC_CUSTOM_HEIGHT 6011
#define IDC_INTERLACED 6013
#define IDC_KEEP_ASPECT 6014
#define IDC_USE_CUSTOM_SIZE 6015
