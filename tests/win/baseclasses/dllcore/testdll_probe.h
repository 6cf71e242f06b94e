// What the test DLL and the test programs share: the test classes'
// identifiers, the probe interface the test objects answer, and the process
// environment variables through which a test steers and observes the DLL's
// creation functions (the DLL exports nothing but the five COM entry points).
#pragma once

#include <windows.h>
#include <unknwn.h>

// {6F1C2A40-8B1D-4E52-9C3A-0D5E7F9A1B01}
const CLSID CLSID_DllCoreTestFilter = {0x6f1c2a40, 0x8b1d, 0x4e52, {0x9c, 0x3a, 0x0d, 0x5e, 0x7f, 0x9a, 0x1b, 0x01}};
// {6F1C2A40-8B1D-4E52-9C3A-0D5E7F9A1B02}
const CLSID CLSID_DllCoreTestPage = {0x6f1c2a40, 0x8b1d, 0x4e52, {0x9c, 0x3a, 0x0d, 0x5e, 0x7f, 0x9a, 0x1b, 0x02}};
// {6F1C2A40-8B1D-4E52-9C3A-0D5E7F9A1B03}
const CLSID CLSID_DllCoreScripted = {0x6f1c2a40, 0x8b1d, 0x4e52, {0x9c, 0x3a, 0x0d, 0x5e, 0x7f, 0x9a, 0x1b, 0x03}};
// {6F1C2A40-8B1D-4E52-9C3A-0D5E7F9A1B10}
const IID IID_IDllCoreProbe = {0x6f1c2a40, 0x8b1d, 0x4e52, {0x9c, 0x3a, 0x0d, 0x5e, 0x7f, 0x9a, 0x1b, 0x10}};

#define DLLCORE_FILTER_NAME L"DllCore Test Filter"
#define DLLCORE_FILTER_MAPPER_NAME L"DllCore Test Filter (mapper)"
#define DLLCORE_PAGE_NAME L"DllCore Test Page"
#define DLLCORE_SCRIPTED_NAME L"DllCore Scripted Object"

// The display names of the long-names build of the test DLL: the second
// just fits a 260-character registry text with its terminator, the third
// is one character longer.
#define DLLCORE_TEN_CHARS L"0123456789"
#define DLLCORE_250_CHARS                                                                                           \
    DLLCORE_TEN_CHARS DLLCORE_TEN_CHARS DLLCORE_TEN_CHARS DLLCORE_TEN_CHARS DLLCORE_TEN_CHARS DLLCORE_TEN_CHARS     \
        DLLCORE_TEN_CHARS DLLCORE_TEN_CHARS DLLCORE_TEN_CHARS DLLCORE_TEN_CHARS DLLCORE_TEN_CHARS DLLCORE_TEN_CHARS \
            DLLCORE_TEN_CHARS DLLCORE_TEN_CHARS DLLCORE_TEN_CHARS DLLCORE_TEN_CHARS DLLCORE_TEN_CHARS               \
                DLLCORE_TEN_CHARS DLLCORE_TEN_CHARS DLLCORE_TEN_CHARS DLLCORE_TEN_CHARS DLLCORE_TEN_CHARS           \
                    DLLCORE_TEN_CHARS DLLCORE_TEN_CHARS DLLCORE_TEN_CHARS
#define DLLCORE_259_CHAR_NAME DLLCORE_250_CHARS L"Page 259."
#define DLLCORE_260_CHAR_NAME DLLCORE_250_CHARS L"Object 260"

struct IDllCoreProbe : IUnknown {
    // The class the object was created as.
    virtual HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClsid) = 0;
    // What the DLL's entry routine recorded.
    virtual HRESULT STDMETHODCALLTYPE GetModuleState(HINSTANCE* phInst, DWORD* pdwPlatform) = 0;
};

// The scripted class's creation function returns null when this is "0".
#define DLLCORE_ENV_CREATE_OBJECT "DLLCORE_CREATE_OBJECT"
// ...and stores this HRESULT (hexadecimal) in the result slot when set.
#define DLLCORE_ENV_CREATE_RESULT "DLLCORE_CREATE_RESULT"
// Written by the scripted creation function: the slot's value on entry
// (hexadecimal) and whether an outer object was given, "%08lX %d".
#define DLLCORE_ENV_SEEN "DLLCORE_SEEN"
// Decimal count of destroyed scripted objects.
#define DLLCORE_ENV_DESTROYED "DLLCORE_DESTROYED"
// Every nothrow allocation in the DLL fails while this is "1".
#define DLLCORE_ENV_FAIL_ALLOC "DLLCORE_FAIL_ALLOC"
// The class initialisation routines append "+N" when loading and "-N" when
// unloading (N the table position, 1-based); "!" when given another class.
#define DLLCORE_ENV_INIT "DLLCORE_INIT"
