// Build tool, run under Wine: rewrites the type library that widl compiled so
// that it holds only the library's own types and refers to imported types in
// the library they come from.
//
// widl copies every type that the library's types mention (IUnknown, GUID and
// a nameless record) into the library itself, and points the coclass at that
// copy. This tool loads widl's library, creates a new one with CreateTypeLib2
// holding the library's own types, in their order, and resolves every
// reference to a dropped copy by name in the imported library. A copy is a type
// whose name the imported library holds; the types of the library that copies
// refer to (GUID's nameless record) go with them. Every other type is the
// library's own and must be an interface, a dispatch interface or a coclass.
//
//   tlbrelink IN.tlb IMPORTED.tlb OUT.tlb [TYPE=MAJOR.MINOR ...]
//
// A TYPE=MAJOR.MINOR argument sets the version of one of the library's own
// types, for a version that the type's IDL attributes do not carry; one that
// names no such type fails, and nothing is written.
#include <windows.h>
#include <oleauto.h>
#include <wrl/client.h>

#include <cstdio>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

struct TypeVersion {
    WORD wMajor;
    WORD wMinor;
};

// Releases a string that a type-library call handed out.
class CBstr {
public:
    CBstr() = default;
    CBstr(const CBstr&) = delete;
    CBstr& operator=(const CBstr&) = delete;
    ~CBstr() { SysFreeString(m_bstr); }
    BSTR* operator&() { return &m_bstr; }
    operator BSTR() const { return m_bstr; }

private:
    BSTR m_bstr = nullptr;
};

// Holds what an ITypeInfo call handed out and gives it back through the
// type's own release method.
template <typename T, void (STDMETHODCALLTYPE ITypeInfo::*Release)(T*)>
class CInfoHeld {
public:
    explicit CInfoHeld(ITypeInfo* pInfo) : m_pInfo(pInfo) {}
    CInfoHeld(const CInfoHeld&) = delete;
    CInfoHeld& operator=(const CInfoHeld&) = delete;
    ~CInfoHeld() {
        if (m_p) (m_pInfo->*Release)(m_p);
    }
    T** out() { return &m_p; }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }

private:
    ITypeInfo* const m_pInfo;
    T* m_p = nullptr;
};

using CTypeAttr = CInfoHeld<TYPEATTR, &ITypeInfo::ReleaseTypeAttr>;
using CFuncDesc = CInfoHeld<FUNCDESC, &ITypeInfo::ReleaseFuncDesc>;
using CVarDesc = CInfoHeld<VARDESC, &ITypeInfo::ReleaseVarDesc>;

// Releases the names of a function and its parameters.
class CNames {
public:
    explicit CNames(UINT nNames) : m_Names(nNames, nullptr) {}
    CNames(const CNames&) = delete;
    CNames& operator=(const CNames&) = delete;
    ~CNames() {
        for (BSTR name : m_Names) SysFreeString(name);
    }
    BSTR* data() { return m_Names.data(); }
    UINT size() const { return static_cast<UINT>(m_Names.size()); }
    BSTR operator[](UINT n) const { return m_Names[n]; }

private:
    std::vector<BSTR> m_Names;
};

class CRelinker {
public:
    CRelinker(ITypeLib* pSource, ITypeLib* pImported, std::map<std::wstring, TypeVersion> versions)
        : m_pSource(pSource), m_pImported(pImported), m_Versions(std::move(versions)) {}

    HRESULT Write(const wchar_t* szOut);

private:
    enum class Role { Own, Copy, PartOfCopy };

    HRESULT Classify();
    HRESULT DropPartsOfCopies();
    HRESULT CheckOwnTypes();
    HRESULT CheckVersions() const;
    HRESULT SourceIndex(ITypeInfo* pInfo, bool& bInSource, UINT& nIndex) const;
    HRESULT CopyLibrary(const wchar_t* szOut);
    HRESULT CopyType(UINT nSource, ICreateTypeInfo* pTarget);
    HRESULT CopyImplTypes(ITypeInfo* pSource, const TYPEATTR* pAttr, ICreateTypeInfo* pTarget);
    HRESULT CopyFunctions(ITypeInfo* pSource, const TYPEATTR* pAttr, ICreateTypeInfo* pTarget);
    HRESULT Resolve(ITypeInfo* pReferenced, ComPtr<ITypeInfo>& pResolved);
    HRESULT FindImported(const wchar_t* szName, ComPtr<ITypeInfo>& pFound) const;

    ITypeLib* const m_pSource;
    ITypeLib* const m_pImported;
    const std::map<std::wstring, TypeVersion> m_Versions;
    GUID m_SourceGuid = GUID_NULL;
    // Name and role of each type of the source, by index.
    std::vector<std::wstring> m_Names;
    std::vector<Role> m_Roles;
    ComPtr<ICreateTypeLib2> m_pTarget;
    // Source index of each own type and the type created for it, in order.
    std::vector<std::pair<UINT, ComPtr<ICreateTypeInfo>>> m_Kept;
};

HRESULT LibraryGuid(ITypeLib* pLib, GUID& guid) {
    TLIBATTR* pAttr = nullptr;
    HRESULT hr = pLib->GetLibAttr(&pAttr);
    if (FAILED(hr)) return hr;
    guid = pAttr->guid;
    pLib->ReleaseTLibAttr(pAttr);
    return S_OK;
}

HRESULT TypeGuid(ITypeInfo* pInfo, GUID& guid) {
    CTypeAttr attr(pInfo);
    const HRESULT hr = pInfo->GetTypeAttr(attr.out());
    if (SUCCEEDED(hr)) guid = attr->guid;
    return hr;
}

// The user-defined type that a description names, through pointers and
// arrays; null when it names none.
const TYPEDESC* UserDefined(const TYPEDESC& desc) {
    if (desc.vt == VT_USERDEFINED) return &desc;
    if (desc.vt == VT_PTR || desc.vt == VT_SAFEARRAY) return UserDefined(*desc.lptdesc);
    if (desc.vt == VT_CARRAY) return UserDefined(desc.lpadesc->tdescElem);
    return nullptr;
}

HRESULT AddReferenced(ITypeInfo* pInfo, const TYPEDESC& desc, std::vector<ComPtr<ITypeInfo>>& referenced) {
    const TYPEDESC* pUser = UserDefined(desc);
    if (pUser == nullptr) return S_OK;
    ComPtr<ITypeInfo> pReferenced;
    const HRESULT hr = pInfo->GetRefTypeInfo(pUser->hreftype, &pReferenced);
    if (SUCCEEDED(hr)) referenced.push_back(pReferenced);
    return hr;
}

// Every type that one type refers to: its implemented interfaces or base, the
// type an alias stands for, and the types of its functions and variables.
HRESULT ReferencedTypes(ITypeInfo* pInfo, std::vector<ComPtr<ITypeInfo>>& referenced) {
    CTypeAttr attr(pInfo);
    HRESULT hr = pInfo->GetTypeAttr(attr.out());
    if (FAILED(hr)) return hr;
    for (UINT i = 0; i < attr->cImplTypes; ++i) {
        HREFTYPE hRef = 0;
        ComPtr<ITypeInfo> pReferenced;
        if (FAILED(hr = pInfo->GetRefTypeOfImplType(i, &hRef)) ||
            FAILED(hr = pInfo->GetRefTypeInfo(hRef, &pReferenced)))
            return hr;
        referenced.push_back(pReferenced);
    }
    if (attr->typekind == TKIND_ALIAS && FAILED(hr = AddReferenced(pInfo, attr->tdescAlias, referenced))) return hr;
    for (UINT i = 0; i < attr->cFuncs; ++i) {
        CFuncDesc desc(pInfo);
        if (FAILED(hr = pInfo->GetFuncDesc(i, desc.out())) ||
            FAILED(hr = AddReferenced(pInfo, desc->elemdescFunc.tdesc, referenced)))
            return hr;
        for (SHORT p = 0; p < desc->cParams; ++p) {
            if (FAILED(hr = AddReferenced(pInfo, desc->lprgelemdescParam[p].tdesc, referenced))) return hr;
        }
    }
    for (UINT i = 0; i < attr->cVars; ++i) {
        CVarDesc desc(pInfo);
        if (FAILED(hr = pInfo->GetVarDesc(i, desc.out())) ||
            FAILED(hr = AddReferenced(pInfo, desc->elemdescVar.tdesc, referenced)))
            return hr;
    }
    return S_OK;
}

HRESULT CRelinker::Write(const wchar_t* szOut) {
    HRESULT hr = Classify();
    if (FAILED(hr)) return hr;
    if (FAILED(hr = CheckVersions())) return hr;
    if (FAILED(hr = CopyLibrary(szOut))) return hr;
    for (auto& kept : m_Kept) {
        hr = CopyType(kept.first, kept.second.Get());
        if (FAILED(hr)) return hr;
    }
    return m_pTarget->SaveAllChanges();
}

// A type whose name the imported library holds is a copy of that type, so
// long as it does not carry an identifier other than the imported type's:
// widl's copies carry none or the same.
HRESULT CRelinker::Classify() {
    HRESULT hr = LibraryGuid(m_pSource, m_SourceGuid);
    if (FAILED(hr)) return hr;
    const UINT nTypes = m_pSource->GetTypeInfoCount();
    for (UINT i = 0; i < nTypes; ++i) {
        CBstr name;
        if (FAILED(hr = m_pSource->GetDocumentation(i, &name, nullptr, nullptr, nullptr))) return hr;
        m_Names.emplace_back(name ? static_cast<BSTR>(name) : L"");
        ComPtr<ITypeInfo> pImported;
        if (FAILED(hr = FindImported(m_Names.back().c_str(), pImported))) return hr;
        if (hr == S_FALSE) {
            m_Roles.push_back(Role::Own);
            continue;
        }
        ComPtr<ITypeInfo> pInfo;
        GUID own = GUID_NULL, imported = GUID_NULL;
        if (FAILED(hr = m_pSource->GetTypeInfo(i, &pInfo)) || FAILED(hr = TypeGuid(pInfo.Get(), own)) ||
            FAILED(hr = TypeGuid(pImported.Get(), imported)))
            return hr;
        if (!IsEqualGUID(own, GUID_NULL) && !IsEqualGUID(own, imported)) {
            fwprintf(stderr, L"tlbrelink: %ls has the name of an imported type but an identifier of its own\n",
                     m_Names.back().c_str());
            return TYPE_E_AMBIGUOUSNAME;
        }
        m_Roles.push_back(Role::Copy);
    }
    if (FAILED(hr = DropPartsOfCopies())) return hr;
    return CheckOwnTypes();
}

// Whether a type belongs to the source library, and its index there.
HRESULT CRelinker::SourceIndex(ITypeInfo* pInfo, bool& bInSource, UINT& nIndex) const {
    ComPtr<ITypeLib> pContainer;
    HRESULT hr = pInfo->GetContainingTypeLib(&pContainer, &nIndex);
    if (FAILED(hr)) return hr;
    GUID container = GUID_NULL;
    if (FAILED(hr = LibraryGuid(pContainer.Get(), container))) return hr;
    bInSource = IsEqualGUID(container, m_SourceGuid) && nIndex < m_Roles.size();
    return S_OK;
}

// The types of the source that copies refer to, directly or through one
// another, belong to the copies and go with them.
HRESULT CRelinker::DropPartsOfCopies() {
    std::vector<UINT> pending;
    for (UINT i = 0; i < m_Roles.size(); ++i) {
        if (m_Roles[i] == Role::Copy) pending.push_back(i);
    }
    while (!pending.empty()) {
        ComPtr<ITypeInfo> pInfo;
        HRESULT hr = m_pSource->GetTypeInfo(pending.back(), &pInfo);
        pending.pop_back();
        std::vector<ComPtr<ITypeInfo>> referenced;
        if (FAILED(hr) || FAILED(hr = ReferencedTypes(pInfo.Get(), referenced))) return hr;
        for (auto& pReferenced : referenced) {
            bool bInSource = false;
            UINT nIndex = 0;
            if (FAILED(hr = SourceIndex(pReferenced.Get(), bInSource, nIndex))) return hr;
            if (bInSource && m_Roles[nIndex] == Role::Own) {
                m_Roles[nIndex] = Role::PartOfCopy;
                pending.push_back(nIndex);
            }
        }
    }
    return S_OK;
}

HRESULT CRelinker::CheckOwnTypes() {
    for (UINT i = 0; i < m_Roles.size(); ++i) {
        if (m_Roles[i] != Role::Own) continue;
        TYPEKIND kind = TKIND_MAX;
        const HRESULT hr = m_pSource->GetTypeInfoType(i, &kind);
        if (FAILED(hr)) return hr;
        if (kind != TKIND_INTERFACE && kind != TKIND_DISPATCH && kind != TKIND_COCLASS) {
            fwprintf(stderr, L"tlbrelink: %ls is not in the imported library and of a kind (%d) not supported\n",
                     m_Names[i].c_str(), static_cast<int>(kind));
            return E_NOTIMPL;
        }
    }
    return S_OK;
}

HRESULT CRelinker::CheckVersions() const {
    for (const auto& version : m_Versions) {
        bool bOwn = false;
        for (UINT i = 0; i < m_Roles.size() && !bOwn; ++i)
            bOwn = m_Roles[i] == Role::Own && m_Names[i] == version.first;
        if (!bOwn) {
            fwprintf(stderr, L"tlbrelink: the version given for %ls names no type of the library\n",
                     version.first.c_str());
            return TYPE_E_ELEMENTNOTFOUND;
        }
    }
    return S_OK;
}

// The library's own attributes, then one empty type for each own type so that
// the types can refer to each other before they are filled in.
HRESULT CRelinker::CopyLibrary(const wchar_t* szOut) {
    TLIBATTR* pLibAttr = nullptr;
    HRESULT hr = m_pSource->GetLibAttr(&pLibAttr);
    if (FAILED(hr)) return hr;
    const TLIBATTR libAttr = *pLibAttr;
    m_pSource->ReleaseTLibAttr(pLibAttr);

    CBstr name, doc, helpFile;
    DWORD dwHelpContext = 0;
    hr = m_pSource->GetDocumentation(-1, &name, &doc, &dwHelpContext, &helpFile);
    if (FAILED(hr)) return hr;

    hr = CreateTypeLib2(libAttr.syskind, szOut, &m_pTarget);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = m_pTarget->SetGuid(libAttr.guid)) ||
        FAILED(hr = m_pTarget->SetVersion(libAttr.wMajorVerNum, libAttr.wMinorVerNum)) ||
        FAILED(hr = m_pTarget->SetLcid(libAttr.lcid)) || FAILED(hr = m_pTarget->SetName(name)) ||
        FAILED(hr = m_pTarget->SetHelpContext(dwHelpContext)))
        return hr;
    // LIBFLAG_FHASDISKIMAGE describes how the source was loaded, not the library.
    hr = m_pTarget->SetLibFlags(libAttr.wLibFlags & ~LIBFLAG_FHASDISKIMAGE);
    if (FAILED(hr)) return hr;
    if (doc && FAILED(hr = m_pTarget->SetDocString(doc))) return hr;
    if (helpFile && FAILED(hr = m_pTarget->SetHelpFileName(helpFile))) return hr;

    for (UINT i = 0; i < m_Roles.size(); ++i) {
        if (m_Roles[i] != Role::Own) continue;
        TYPEKIND kind = TKIND_MAX;
        if (FAILED(hr = m_pSource->GetTypeInfoType(i, &kind))) return hr;
        ComPtr<ICreateTypeInfo> pCreated;
        if (FAILED(hr = m_pTarget->CreateTypeInfo(const_cast<LPOLESTR>(m_Names[i].c_str()), kind, &pCreated)))
            return hr;
        m_Kept.emplace_back(i, pCreated);
    }
    return S_OK;
}

HRESULT CRelinker::CopyType(UINT nSource, ICreateTypeInfo* pTarget) {
    ComPtr<ITypeInfo> pInfo;
    HRESULT hr = m_pSource->GetTypeInfo(nSource, &pInfo);
    if (FAILED(hr)) return hr;
    CTypeAttr attr(pInfo.Get());
    if (FAILED(hr = pInfo->GetTypeAttr(attr.out()))) return hr;

    CBstr name, doc;
    DWORD dwHelpContext = 0;
    if (FAILED(hr = pInfo->GetDocumentation(MEMBERID_NIL, &name, &doc, &dwHelpContext, nullptr))) return hr;

    TypeVersion version = {attr->wMajorVerNum, attr->wMinorVerNum};
    const auto it = m_Versions.find(std::wstring(name));
    if (it != m_Versions.end()) version = it->second;

    if (FAILED(hr = pTarget->SetGuid(attr->guid)) || FAILED(hr = pTarget->SetVersion(version.wMajor, version.wMinor)) ||
        FAILED(hr = pTarget->SetTypeFlags(attr->wTypeFlags)) || FAILED(hr = pTarget->SetHelpContext(dwHelpContext)))
        return hr;
    if (doc && FAILED(hr = pTarget->SetDocString(doc))) return hr;
    if (FAILED(hr = CopyImplTypes(pInfo.Get(), attr.get(), pTarget))) return hr;
    if (FAILED(hr = CopyFunctions(pInfo.Get(), attr.get(), pTarget))) return hr;
    if (attr->cVars != 0) {
        fwprintf(stderr, L"tlbrelink: %ls: variables are not supported\n", static_cast<BSTR>(name));
        return E_NOTIMPL;
    }
    return pTarget->LayOut();
}

HRESULT CRelinker::CopyImplTypes(ITypeInfo* pSource, const TYPEATTR* pAttr, ICreateTypeInfo* pTarget) {
    for (UINT i = 0; i < pAttr->cImplTypes; ++i) {
        HREFTYPE hSourceRef = 0;
        HRESULT hr = pSource->GetRefTypeOfImplType(i, &hSourceRef);
        if (FAILED(hr)) return hr;
        INT nFlags = 0;
        if (FAILED(hr = pSource->GetImplTypeFlags(i, &nFlags))) return hr;
        ComPtr<ITypeInfo> pReferenced, pResolved;
        if (FAILED(hr = pSource->GetRefTypeInfo(hSourceRef, &pReferenced))) return hr;
        if (FAILED(hr = Resolve(pReferenced.Get(), pResolved))) return hr;
        HREFTYPE hTargetRef = 0;
        if (FAILED(hr = pTarget->AddRefTypeInfo(pResolved.Get(), &hTargetRef)) ||
            FAILED(hr = pTarget->AddImplType(i, hTargetRef)))
            return hr;
        // Only a coclass takes flags on its interfaces; an interface's base has none.
        if (pAttr->typekind == TKIND_COCLASS && FAILED(hr = pTarget->SetImplTypeFlags(i, nFlags))) return hr;
    }
    return S_OK;
}

// The functions' descriptions carry no reference that needs resolving as long
// as no parameter or result names another type; such a library is refused
// rather than written with references into the dropped copies.
HRESULT CRelinker::CopyFunctions(ITypeInfo* pSource, const TYPEATTR* pAttr, ICreateTypeInfo* pTarget) {
    for (UINT i = 0; i < pAttr->cFuncs; ++i) {
        CFuncDesc desc(pSource);
        HRESULT hr = pSource->GetFuncDesc(i, desc.out());
        if (FAILED(hr)) return hr;

        CNames names(desc->cParams + 1u);
        UINT nNames = 0;
        hr = pSource->GetNames(desc->memid, names.data(), names.size(), &nNames);
        if (FAILED(hr)) return hr;

        bool bForeign = UserDefined(desc->elemdescFunc.tdesc) != nullptr;
        for (SHORT p = 0; p < desc->cParams; ++p)
            bForeign = bForeign || UserDefined(desc->lprgelemdescParam[p].tdesc) != nullptr;
        if (bForeign) {
            fwprintf(stderr, L"tlbrelink: %ls: parameters of user-defined types are not supported\n", names[0]);
            return E_NOTIMPL;
        }

        CBstr doc;
        DWORD dwHelpContext = 0;
        if (FAILED(hr = pSource->GetDocumentation(desc->memid, nullptr, &doc, &dwHelpContext, nullptr))) return hr;

        if (FAILED(hr = pTarget->AddFuncDesc(i, desc.get())) ||
            FAILED(hr = pTarget->SetFuncAndParamNames(i, names.data(), nNames)) ||
            FAILED(hr = pTarget->SetFuncHelpContext(i, dwHelpContext)))
            return hr;
        if (doc && FAILED(hr = pTarget->SetFuncDocString(i, doc))) return hr;
    }
    return S_OK;
}

// A type of the source library maps to the own type created for it, or, for
// a dropped copy, to the type of the same name in the imported library. A type
// of another library stays as it is.
HRESULT CRelinker::Resolve(ITypeInfo* pReferenced, ComPtr<ITypeInfo>& pResolved) {
    bool bInSource = false;
    UINT nIndex = 0;
    HRESULT hr = SourceIndex(pReferenced, bInSource, nIndex);
    if (FAILED(hr)) return hr;
    if (!bInSource) {
        pResolved = pReferenced;
        return S_OK;
    }
    for (auto& kept : m_Kept) {
        if (kept.first == nIndex) return kept.second.As(&pResolved);
    }
    if (FAILED(hr = FindImported(m_Names[nIndex].c_str(), pResolved))) return hr;
    if (hr == S_OK) return S_OK;
    fwprintf(stderr, L"tlbrelink: %ls is neither a type of the library nor of the imported one\n",
             m_Names[nIndex].c_str());
    return TYPE_E_ELEMENTNOTFOUND;
}

// The imported library's type of that name: S_OK with the type, or S_FALSE
// when it holds none.
HRESULT CRelinker::FindImported(const wchar_t* szName, ComPtr<ITypeInfo>& pFound) const {
    const UINT nTypes = m_pImported->GetTypeInfoCount();
    for (UINT i = 0; i < nTypes; ++i) {
        CBstr candidate;
        HRESULT hr = m_pImported->GetDocumentation(i, &candidate, nullptr, nullptr, nullptr);
        if (FAILED(hr)) return hr;
        if (candidate && wcscmp(candidate, szName) == 0) return m_pImported->GetTypeInfo(i, &pFound);
    }
    return S_FALSE;
}

bool ParseVersion(const wchar_t* szArg, std::map<std::wstring, TypeVersion>& versions) {
    const wchar_t* pEquals = wcschr(szArg, L'=');
    unsigned nMajor = 0, nMinor = 0;
    wchar_t cEnd = 0;
    if (!pEquals || pEquals == szArg || swscanf(pEquals + 1, L"%u.%u%lc", &nMajor, &nMinor, &cEnd) != 2 ||
        nMajor > 0xFFFF || nMinor > 0xFFFF)
        return false;
    versions[std::wstring(szArg, pEquals)] = {static_cast<WORD>(nMajor), static_cast<WORD>(nMinor)};
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    std::map<std::wstring, TypeVersion> versions;
    bool bUsage = argc < 4;
    for (int i = 4; i < argc && !bUsage; ++i) bUsage = !ParseVersion(argv[i], versions);
    if (bUsage) {
        fwprintf(stderr, L"usage: tlbrelink IN.tlb IMPORTED.tlb OUT.tlb [TYPE=MAJOR.MINOR ...]\n");
        return 2;
    }

    HRESULT hr = CoInitialize(nullptr);
    if (FAILED(hr)) return 1;
    {
        ComPtr<ITypeLib> pSource, pImported;
        hr = LoadTypeLibEx(argv[1], REGKIND_NONE, &pSource);
        if (SUCCEEDED(hr)) hr = LoadTypeLibEx(argv[2], REGKIND_NONE, &pImported);
        if (SUCCEEDED(hr)) hr = CRelinker(pSource.Get(), pImported.Get(), std::move(versions)).Write(argv[3]);
    }
    CoUninitialize();
    if (FAILED(hr)) {
        fwprintf(stderr, L"tlbrelink: failed with 0x%08lx\n", static_cast<unsigned long>(hr));
        return 1;
    }
    return 0;
}
