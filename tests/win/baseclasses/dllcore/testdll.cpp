// A small COM server built on the base-class layer, with a class table of
// three test classes; the tests reach it only through its exports.
#include "classfactory.h"
#include "dllentry.h"
#include "dllsetup.h"
#include "testdll_probe.h"

#include <uuids.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

bool EnvIs(const char* pszName, const char* pszValue) {
    char szValue[16];
    const DWORD cch = GetEnvironmentVariableA(pszName, szValue, sizeof(szValue));
    return cch > 0 && cch < sizeof(szValue) && strcmp(szValue, pszValue) == 0;
}

void AppendEnv(const char* pszName, const char* pszText) {
    char szValue[256] = "";
    const DWORD cch = GetEnvironmentVariableA(pszName, szValue, sizeof(szValue));
    if (cch >= sizeof(szValue)) szValue[0] = '\0';
    strncat(szValue, pszText, sizeof(szValue) - strlen(szValue) - 1);
    SetEnvironmentVariableA(pszName, szValue);
}

// A plain test object that reports its class and the module state.
class CTestObject : public CUnknown, public IDllCoreProbe {
public:
    CTestObject(LPUNKNOWN pUnkOuter, const CLSID& clsid) : CUnknown(TEXT("Test object"), pUnkOuter), m_clsid(clsid) {}

    DECLARE_IUNKNOWN

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IDllCoreProbe)) return GetInterface(static_cast<IDllCoreProbe*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClsid) override {
        if (pClsid == nullptr) return E_POINTER;
        *pClsid = m_clsid;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetModuleState(HINSTANCE* phInst, DWORD* pdwPlatform) override {
        if (phInst == nullptr || pdwPlatform == nullptr) return E_POINTER;
        *phInst = g_hInst;
        *pdwPlatform = g_amPlatform;
        return S_OK;
    }

    static CUnknown* CALLBACK CreateFilter(LPUNKNOWN pUnkOuter, HRESULT*) {
        return new (std::nothrow) CTestObject(pUnkOuter, CLSID_DllCoreTestFilter);
    }
    static CUnknown* CALLBACK CreatePage(LPUNKNOWN pUnkOuter, HRESULT*) {
        return new (std::nothrow) CTestObject(pUnkOuter, CLSID_DllCoreTestPage);
    }

private:
    const CLSID m_clsid;
};

// A test object whose creation does what the environment says and which
// counts its destructions there.
class CScriptedObject : public CTestObject {
public:
    explicit CScriptedObject(LPUNKNOWN pUnkOuter) : CTestObject(pUnkOuter, CLSID_DllCoreScripted) {}
    ~CScriptedObject() override {
        char szCount[16] = "0";
        GetEnvironmentVariableA(DLLCORE_ENV_DESTROYED, szCount, sizeof(szCount));
        snprintf(szCount, sizeof(szCount), "%ld", strtol(szCount, nullptr, 10) + 1);
        SetEnvironmentVariableA(DLLCORE_ENV_DESTROYED, szCount);
    }

    static CUnknown* CALLBACK Create(LPUNKNOWN pUnkOuter, HRESULT* phr) {
        char szSeen[32];
        snprintf(szSeen, sizeof(szSeen), "%08lX %d", static_cast<unsigned long>(*phr), pUnkOuter != nullptr ? 1 : 0);
        SetEnvironmentVariableA(DLLCORE_ENV_SEEN, szSeen);

        char szResult[16];
        const DWORD cch = GetEnvironmentVariableA(DLLCORE_ENV_CREATE_RESULT, szResult, sizeof(szResult));
        if (cch > 0 && cch < sizeof(szResult)) *phr = static_cast<HRESULT>(strtoul(szResult, nullptr, 16));
        if (EnvIs(DLLCORE_ENV_CREATE_OBJECT, "0")) return nullptr;
        return new (std::nothrow) CScriptedObject(pUnkOuter);
    }
};

void CALLBACK InitFirst(BOOL bLoading, const CLSID* pClsid);
void CALLBACK InitThird(BOOL bLoading, const CLSID* pClsid);

#ifdef DLLCORE_PINS
// Two pins; the pin tests of the registration expect them as written here.
WCHAR g_szInputPin[] = L"In";
WCHAR g_szOutputPin[] = L"Out";
const AMOVIESETUP_MEDIATYPE g_InputTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24}, {&MEDIATYPE_Video, nullptr}};
const AMOVIESETUP_MEDIATYPE g_OutputTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
const AMOVIESETUP_PIN g_TestFilterPins[] = {
    {g_szInputPin, TRUE, FALSE, FALSE, FALSE, nullptr, nullptr, 2, g_InputTypes},
    {g_szOutputPin, FALSE, TRUE, TRUE, TRUE, &CLSID_DllCoreTestPage, L"Sink", 1, g_OutputTypes},
};
const AMOVIESETUP_FILTER g_TestFilterSetup = {&CLSID_DllCoreTestFilter, DLLCORE_FILTER_MAPPER_NAME, MERIT_DO_NOT_USE, 2,
                                              g_TestFilterPins};
#else
const AMOVIESETUP_FILTER g_TestFilterSetup = {&CLSID_DllCoreTestFilter, DLLCORE_FILTER_MAPPER_NAME, MERIT_DO_NOT_USE, 0,
                                              nullptr};
#endif

} // namespace

#ifdef DLLCORE_LONG_NAMES
#define DLLCORE_SECOND_NAME DLLCORE_259_CHAR_NAME
#define DLLCORE_THIRD_NAME DLLCORE_260_CHAR_NAME
#else
#define DLLCORE_SECOND_NAME DLLCORE_PAGE_NAME
#define DLLCORE_THIRD_NAME DLLCORE_SCRIPTED_NAME
#endif

const CFactoryTemplate g_Templates[] = {
    {DLLCORE_FILTER_NAME, &CLSID_DllCoreTestFilter, CTestObject::CreateFilter, InitFirst, &g_TestFilterSetup},
    {DLLCORE_SECOND_NAME, &CLSID_DllCoreTestPage, CTestObject::CreatePage, nullptr, nullptr},
    {DLLCORE_THIRD_NAME, &CLSID_DllCoreScripted, CScriptedObject::Create, InitThird, nullptr},
};
const int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

namespace {

void RecordInit(BOOL bLoading, const CLSID* pClsid, int nEntry) {
    char szStep[4];
    snprintf(szStep, sizeof(szStep), "%c%d", bLoading ? '+' : '-', nEntry);
    AppendEnv(DLLCORE_ENV_INIT, pClsid == g_Templates[nEntry - 1].m_ClsID ? szStep : "!");
}

void CALLBACK InitFirst(BOOL bLoading, const CLSID* pClsid) { RecordInit(bLoading, pClsid, 1); }
void CALLBACK InitThird(BOOL bLoading, const CLSID* pClsid) { RecordInit(bLoading, pClsid, 3); }

} // namespace

// Lets a test run the DLL out of memory.
void* operator new(std::size_t cb, const std::nothrow_t&) noexcept {
    if (EnvIs(DLLCORE_ENV_FAIL_ALLOC, "1")) return nullptr;
    // The default operator delete frees with free().
    return malloc(cb == 0 ? 1 : cb);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID pReserved) {
    return DllEntryPoint(hInstance, dwReason, pReserved);
}

STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }

STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
