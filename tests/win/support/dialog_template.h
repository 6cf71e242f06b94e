// Property pages' resources read back raw from the module that carries them:
// a resource's bytes, a dialog template word by word, and dialog units turned
// into pixels as the dialog manager turns them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

const WORD kLangUs = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
const WORD kLangPrc = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);

struct Resource {
    const BYTE* data = nullptr;
    DWORD size = 0;
};

// The resource of that type, id and language in hModule; no data when missing.
Resource FindIn(HMODULE hModule, LPCSTR type, int id, WORD lang);

struct Control {
    int id;
    std::string cls;  // "button", "edit", "static", "combobox" for the system's atoms
    std::string text; // "#n" for an ordinal
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;
};

struct Dialog {
    DWORD style, exStyle;
    short x, y, cx, cy;
    std::string menu, cls, caption;
    WORD points, weight;
    BYTE italic, charset;
    std::string face;
    std::vector<Control> controls;
};

// The extended dialog template id of hModule in language 0x0409; a missing
// or malformed template fails the calling test and gives what could be read.
Dialog ReadDialog(HMODULE hModule, int id);

// Dialog units to pixels as the dialog manager converts them: the average
// width of the Latin letters and the height of the template's font.
SIZE DialogUnitsToPixels(int cx, int cy, const char* face, int points);
