/*
 * Replaces the system's two filter mappers within this process and notes what a caller asks of
 * them. The constructor registers a factory for each mapper class with COM, so that creating
 * either class reaches a fake. The fakes write every supported call as a line of text into one
 * shared script and answer with the results found there, read at the time of the call, so a test
 * can change them in between. The script must outlive the object, and COM must be initialised on
 * the thread before the constructor runs.
 */
#include "fake_filter_mapper.h"

#include "counted_object.h"

#include <uuids.h>

#include <cstdio>

namespace {

using com_test::CountedObject;

class CFakeMapper2 : public CountedObject<IFilterMapper2> {
public:
    explicit CFakeMapper2(FilterMapperScript* pScript) : m_pScript(pScript) {}

    STDMETHODIMP CreateCategory(REFCLSID, DWORD, LPCWSTR) override { return E_NOTIMPL; }
    // The suffix appears when either optional argument is given, so a plain line proves that both
    // were null.
    STDMETHODIMP UnregisterFilter(const CLSID* pCategory, LPCOLESTR szInstance, REFCLSID clsid) override {
        m_pScript->calls.push_back("Mapper2.UnregisterFilter " + GuidText(clsid) +
                                   (pCategory != nullptr || szInstance != nullptr ? " with category or instance" : ""));
        return m_pScript->hrUnregister;
    }
    STDMETHODIMP RegisterFilter(REFCLSID clsid, LPCWSTR pszName, IMoniker** ppMoniker, const CLSID* pCategory,
                                LPCOLESTR szInstance, const REGFILTER2* prf2) override {
        // Starts as an empty string, and the name must fit into it with its terminator.
        char szName[128] = "";
        WideCharToMultiByte(CP_ACP, 0, pszName, -1, szName, sizeof(szName), nullptr, nullptr);
        m_pScript->calls.push_back("Mapper2.RegisterFilter " + GuidText(clsid) + " " + szName);
        // For the optional arguments only their presence is noted; no moniker is ever written
        // back.
        m_pScript->bMonikerWanted = ppMoniker != nullptr;
        m_pScript->bCategoryGiven = pCategory != nullptr;
        m_pScript->bInstanceGiven = szInstance != nullptr;
        // A copy of the structure alone: the pin data it points to still belongs to the caller and
        // is valid only as long as the caller keeps it.
        if (prf2 != nullptr) m_pScript->filter = *prf2;
        return m_pScript->hrRegister;
    }
    STDMETHODIMP EnumMatchingFilters(IEnumMoniker**, DWORD, WINBOOL, DWORD, WINBOOL, DWORD, const GUID*,
                                     const REGPINMEDIUM*, const CLSID*, WINBOOL, WINBOOL, DWORD, const GUID*,
                                     const REGPINMEDIUM*, const CLSID*) override {
        return E_NOTIMPL;
    }

private:
    FilterMapperScript* const m_pScript;
};

class CFakeMapper : public CountedObject<IFilterMapper> {
public:
    explicit CFakeMapper(FilterMapperScript* pScript) : m_pScript(pScript) {}

    // The merit is always written with eight hexadecimal digits, so 0x200000 appears as 00200000.
    STDMETHODIMP RegisterFilter(CLSID clsid, LPCWSTR pszName, DWORD dwMerit) override {
        char szLine[200];
        snprintf(szLine, sizeof(szLine), "Mapper.RegisterFilter %s %ls %08lX", GuidText(clsid).c_str(), pszName,
                 static_cast<unsigned long>(dwMerit));
        m_pScript->calls.push_back(szLine);
        return m_pScript->hrRegister;
    }
    STDMETHODIMP RegisterFilterInstance(CLSID, LPCWSTR, CLSID*) override { return E_NOTIMPL; }
    // The four flags stand together as digits in the order rendered, output, zero, many: an output
    // pin with no other flag reads 0100. A missing pin name to connect to reads "(none)".
    STDMETHODIMP RegisterPin(CLSID clsid, LPCWSTR pszName, WINBOOL bRendered, WINBOOL bOutput, WINBOOL bZero,
                             WINBOOL bMany, CLSID clsConnectsToFilter, LPCWSTR pszConnectsToPin) override {
        char szLine[300];
        snprintf(szLine, sizeof(szLine), "Mapper.RegisterPin %s %ls %d%d%d%d %s %ls", GuidText(clsid).c_str(), pszName,
                 bRendered, bOutput, bZero, bMany, GuidText(clsConnectsToFilter).c_str(),
                 pszConnectsToPin != nullptr ? pszConnectsToPin : L"(none)");
        m_pScript->calls.push_back(szLine);
        return m_pScript->hrRegisterPin;
    }
    STDMETHODIMP RegisterPinType(CLSID clsid, LPCWSTR pszName, CLSID clsMajorType, CLSID clsSubType) override {
        char szLine[300];
        snprintf(szLine, sizeof(szLine), "Mapper.RegisterPinType %s %ls %s %s", GuidText(clsid).c_str(), pszName,
                 GuidText(clsMajorType).c_str(), GuidText(clsSubType).c_str());
        m_pScript->calls.push_back(szLine);
        // Pins and their types share one scripted result, so a failure set there meets the pin
        // first.
        return m_pScript->hrRegisterPin;
    }
    STDMETHODIMP UnregisterFilter(CLSID clsid) override {
        m_pScript->calls.push_back("Mapper.UnregisterFilter " + GuidText(clsid));
        return m_pScript->hrUnregister;
    }
    STDMETHODIMP UnregisterFilterInstance(CLSID) override { return E_NOTIMPL; }
    STDMETHODIMP UnregisterPin(CLSID, LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP EnumMatchingFilters(IEnumRegFilters**, DWORD, WINBOOL, CLSID, CLSID, WINBOOL, WINBOOL, CLSID,
                                     CLSID) override {
        return E_NOTIMPL;
    }

private:
    FilterMapperScript* const m_pScript;
};

// Hands out pObject, or fails with *phrCreate.
class CFakeFactory : public CountedObject<IClassFactory> {
public:
    // Takes the address of the result and not its value, so a change in the script applies to the
    // next creation.
    CFakeFactory(IUnknown* pObject, const HRESULT* phrCreate) : m_pObject(pObject), m_phrCreate(phrCreate) {}

    STDMETHODIMP CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (pOuter != nullptr) return CLASS_E_NOAGGREGATION;
        if (FAILED(*m_phrCreate)) return *m_phrCreate;
        // Every creation hands out the same object with one more reference, so all callers write
        // to the same script.
        return m_pObject->QueryInterface(riid, ppv);
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    // Not counted: the mapper is a member of the same Impl and lives as long as the factory.
    IUnknown* const m_pObject;
    const HRESULT* const m_phrCreate;
};

} // namespace

// The mappers are declared before the factories that point to them, so they are built first and
// destroyed last.
struct FakeFilterMappers::Impl {
    explicit Impl(FilterMapperScript* pScript)
        : mapper2(pScript),
          mapper(pScript),
          factory2(&mapper2, &pScript->hrCreateMapper2),
          factory(&mapper, &pScript->hrCreateMapper) {}

    CFakeMapper2 mapper2;
    CFakeMapper mapper;
    CFakeFactory factory2;
    CFakeFactory factory;
    // Zero stands for "not registered", which the destructor relies on.
    DWORD dwCookie2 = 0;
    DWORD dwCookie = 0;
};

// The second class is registered only if the first one was, so m_hrRegistered keeps the first
// failure. Multiple use lets one registration serve any number of creations.
FakeFilterMappers::FakeFilterMappers(FilterMapperScript* pScript) : m_pImpl(new Impl(pScript)) {
    m_hrRegistered = CoRegisterClassObject(CLSID_FilterMapper2, &m_pImpl->factory2, CLSCTX_INPROC_SERVER,
                                           REGCLS_MULTIPLEUSE, &m_pImpl->dwCookie2);
    if (SUCCEEDED(m_hrRegistered))
        m_hrRegistered = CoRegisterClassObject(CLSID_FilterMapper, &m_pImpl->factory, CLSCTX_INPROC_SERVER,
                                               REGCLS_MULTIPLEUSE, &m_pImpl->dwCookie);
}

// COM holds the factories until they are revoked, so this has to happen before Impl goes away.
// After a partial registration only the cookie that was set is revoked.
FakeFilterMappers::~FakeFilterMappers() {
    if (m_pImpl->dwCookie2 != 0) CoRevokeClassObject(m_pImpl->dwCookie2);
    if (m_pImpl->dwCookie != 0) CoRevokeClassObject(m_pImpl->dwCookie);
}

std::string GuidText(REFGUID guid) {
    // Room for the 38 characters of a GUID with its braces and the terminator. They are all ASCII,
    // so the narrow buffer needs no more.
    WCHAR wsz[CHARS_IN_GUID];
    StringFromGUID2(guid, wsz, CHARS_IN_GUID);
    char sz[CHARS_IN_GUID];
    WideCharToMultiByte(CP_ACP, 0, wsz, -1, sz, sizeof(sz), nullptr, nullptr);
    return sz;
}
