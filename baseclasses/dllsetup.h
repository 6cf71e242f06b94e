// Self-registration of a filter module: the filter-registration record a
// class-table entry may carry, and the routine that writes or removes the
// module's COM server keys and filter-mapper records.
#pragma once

#include <windows.h>
#include <strmif.h>

// Pins and media types of a filter-registration record have the shape of the
// filter mapper's own records.
typedef REGPINTYPES AMOVIESETUP_MEDIATYPE;
typedef REGFILTERPINS AMOVIESETUP_PIN;

// What the filter mapper is told about one filter class.
struct AMOVIESETUP_FILTER {
    const CLSID* clsID;
    LPCWSTR strName;
    DWORD dwMerit;
    UINT nPins;
    const REGFILTERPINS* lpPin;
};

// Registers (TRUE) or unregisters (FALSE) every entry of g_Templates: the
// server keys under HKEY_CLASSES_ROOT\CLSID and, for entries with a
// filter-registration record, the filter mapper's record. Returns S_OK or
// the first failure.
HRESULT AMovieDllRegisterServer2(BOOL bRegister);

// How many levels below the key DeleteRegistryKeyTree goes.
const int REGISTRY_TREE_DEPTH = 64;

// Removes hParent\pszKey with all its subkeys, deepest first, down to
// REGISTRY_TREE_DEPTH levels below it. A registry link is removed as a key of
// its own, never followed: its target and whatever lies under it stay. A key
// that is missing or cannot be opened is passed over; a subkey that cannot be
// deleted, or that has subkeys deeper than the walk goes, is stepped past
// together with the keys above it, so the removal always ends. TRUE when the
// key itself was deleted.
BOOL DeleteRegistryKeyTree(HKEY hParent, LPCSTR pszKey);
