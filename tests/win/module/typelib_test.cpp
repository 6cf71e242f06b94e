// The type library that the module carries, read as a host tool reads it:
// LoadTypeLib on the module file.
#include "module_file.h"

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <initguid.h>
#include "ZeloFilter.h"

#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// {00020430-0000-0000-C000-000000000046}, the standard OLE type library.
const GUID LIBID_StdOle = {0x00020430, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Loads the module's type library into a fixture and compares its attributes, interface, methods
// and coclass with fixed expectations. ReadType and ReadLib copy the attribute structures out and
// release the originals, so the tests work on plain values. The tests reach a type by its index, 0
// for the interface and 1 for the coclass, and follow its base or default interface through
// ImplType into ExpectStdOleUnknown. The table kMethods drives the method test, where an entry's
// position also fixes the vtable slot.
struct TypeAttr {
    TYPEATTR attr;
    std::wstring name, doc;
    DWORD dwHelpContext;
};

// The structure is copied before ReleaseTypeAttr because the type info owns the original. A failed
// call is recorded but does not stop the helper: attr then stays zeroed and later comparisons fail
// on their own.
TypeAttr ReadType(ITypeInfo* pInfo) {
    TypeAttr result{};
    TYPEATTR* pAttr = nullptr;
    EXPECT_EQ(S_OK, pInfo->GetTypeAttr(&pAttr));
    if (pAttr) {
        result.attr = *pAttr;
        pInfo->ReleaseTypeAttr(pAttr);
    }
    Bstr name, doc;
    // MEMBERID_NIL asks for the documentation of the type itself rather than of one of its
    // members.
    EXPECT_EQ(S_OK, pInfo->GetDocumentation(MEMBERID_NIL, &name, &doc, &result.dwHelpContext, nullptr));
    result.name = name.text();
    result.doc = doc.text();
    return result;
}

// Same copy-then-release pattern as ReadType; on failure the caller gets an all-zero structure.
TLIBATTR ReadLib(ITypeLib* pLib) {
    TLIBATTR result{};
    TLIBATTR* pAttr = nullptr;
    EXPECT_EQ(S_OK, pLib->GetLibAttr(&pAttr));
    if (pAttr) {
        result = *pAttr;
        pLib->ReleaseTLibAttr(pAttr);
    }
    return result;
}

class ModuleTypeLib : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, CoInitialize(nullptr));
        // REGKIND_NONE loads the library without registering it, so running the test leaves the
        // registry as it was.
        ASSERT_EQ(S_OK, LoadTypeLibEx(ModuleFile().c_str(), REGKIND_NONE, &m_pLib));
    }
    void TearDown() override {
        // The library must go before CoUninitialize; left to the member's destructor, its release
        // would come after COM has shut down.
        m_pLib.Reset();
        CoUninitialize();
    }

    ComPtr<ITypeInfo> Type(UINT index) {
        ComPtr<ITypeInfo> pInfo;
        EXPECT_EQ(S_OK, m_pLib->GetTypeInfo(index, &pInfo));
        return pInfo;
    }

    // The interface that implemented-interface slot `index` of `pInfo` refers to.
    ComPtr<ITypeInfo> ImplType(ITypeInfo* pInfo, UINT index) {
        // The reference takes two steps: the slot yields an HREFTYPE, which has meaning only to
        // the type info that issued it, so the same pInfo must resolve it.
        HREFTYPE hRef = 0;
        EXPECT_EQ(S_OK, pInfo->GetRefTypeOfImplType(index, &hRef));
        ComPtr<ITypeInfo> pRef;
        EXPECT_EQ(S_OK, pInfo->GetRefTypeInfo(hRef, &pRef));
        return pRef;
    }

    // A referenced type must be stdole2's own IUnknown, not a copy in our library.
    void ExpectStdOleUnknown(ITypeInfo* pInfo) {
        // A fatal assertion here leaves only this helper, not the test that called it, which is
        // why the null check comes before any use of pInfo.
        ASSERT_NE(nullptr, pInfo);
        const TypeAttr type = ReadType(pInfo);
        EXPECT_EQ(L"IUnknown", type.name);
        EXPECT_TRUE(IsEqualGUID(IID_IUnknown, type.attr.guid));
        EXPECT_EQ(TKIND_INTERFACE, type.attr.typekind);
        // Name and GUID alone would also match a private copy of IUnknown; the containing
        // library's GUID and version 2.0 settle where the type really lives.
        ComPtr<ITypeLib> pContainer;
        UINT nIndex = 0;
        ASSERT_EQ(S_OK, pInfo->GetContainingTypeLib(&pContainer, &nIndex));
        const TLIBATTR lib = ReadLib(pContainer.Get());
        EXPECT_TRUE(IsEqualGUID(LIBID_StdOle, lib.guid));
        EXPECT_EQ(2, lib.wMajorVerNum);
        EXPECT_EQ(0, lib.wMinorVerNum);
    }

    ComPtr<ITypeLib> m_pLib;
};

TEST_F(ModuleTypeLib, LibraryAttributes) {
    const TLIBATTR lib = ReadLib(m_pLib.Get());
    EXPECT_TRUE(IsEqualGUID(LIBID_ZeloFilterLib, lib.guid));
    EXPECT_EQ(0u, lib.lcid);
    EXPECT_EQ(SYS_WIN32, lib.syskind);
    EXPECT_EQ(1, lib.wMajorVerNum);
    EXPECT_EQ(0, lib.wMinorVerNum);
    // The loader adds LIBFLAG_FHASDISKIMAGE to any library it reads from a
    // file; the library itself carries no flags.
    EXPECT_EQ(0, lib.wLibFlags & ~LIBFLAG_FHASDISKIMAGE);

    Bstr name, doc, helpFile;
    // Preset to 1 so that the zero expected below has to be written by the call.
    DWORD dwHelpContext = 1;
    // Index -1 stands for the library itself; types count from 0.
    ASSERT_EQ(S_OK, m_pLib->GetDocumentation(-1, &name, &doc, &dwHelpContext, &helpFile));
    EXPECT_EQ(L"ZeloFilterLib", name.text());
    EXPECT_EQ(L"ZeloFilter 1.0 Type Library", doc.text());
    EXPECT_EQ(0u, dwHelpContext);
    EXPECT_EQ(nullptr, helpFile.get());
}

TEST_F(ModuleTypeLib, HoldsTheInterfaceThenTheCoclassAndNothingElse) {
    ASSERT_EQ(2u, m_pLib->GetTypeInfoCount());
    // TKIND_MAX is not the kind of any type, so a call that left it untouched could not pass the
    // checks.
    TYPEKIND kind = TKIND_MAX;
    ASSERT_EQ(S_OK, m_pLib->GetTypeInfoType(0, &kind));
    EXPECT_EQ(TKIND_INTERFACE, kind);
    ASSERT_EQ(S_OK, m_pLib->GetTypeInfoType(1, &kind));
    EXPECT_EQ(TKIND_COCLASS, kind);

    // One pointer serves all three lookups, since taking the address of a WRL ComPtr for an output
    // releases what it held.
    ComPtr<ITypeInfo> pByGuid;
    EXPECT_EQ(S_OK, m_pLib->GetTypeInfoOfGuid(IID_IZeloRenderConfig, &pByGuid));
    EXPECT_EQ(S_OK, m_pLib->GetTypeInfoOfGuid(CLSID_ZeloRenderer, &pByGuid));
    // IUnknown is only referenced from this library, so looking it up by GUID must fail even
    // though the interface derives from it.
    EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, m_pLib->GetTypeInfoOfGuid(IID_IUnknown, &pByGuid));
}

TEST_F(ModuleTypeLib, InterfaceAttributes) {
    ComPtr<ITypeInfo> pInfo = Type(0);
    ASSERT_NE(nullptr, pInfo);
    const TypeAttr type = ReadType(pInfo.Get());
    EXPECT_EQ(L"IZeloRenderConfig", type.name);
    EXPECT_EQ(L"IZeloRenderConfig Interface", type.doc);
    EXPECT_EQ(0u, type.dwHelpContext);
    EXPECT_TRUE(IsEqualGUID(IID_IZeloRenderConfig, type.attr.guid));
    EXPECT_EQ(TKIND_INTERFACE, type.attr.typekind);
    EXPECT_EQ(1, type.attr.wMajorVerNum);
    EXPECT_EQ(0, type.attr.wMinorVerNum);
    EXPECT_EQ(0, type.attr.wTypeFlags);
    EXPECT_EQ(11, type.attr.cFuncs);
    EXPECT_EQ(0, type.attr.cVars);
    EXPECT_EQ(1, type.attr.cImplTypes);
    // IUnknown's three slots, then the eleven methods.
    EXPECT_EQ(14 * sizeof(void*), type.attr.cbSizeVft);
}

TEST_F(ModuleTypeLib, InterfaceDerivesFromStdOleUnknown) {
    ComPtr<ITypeInfo> pInfo = Type(0);
    ASSERT_NE(nullptr, pInfo);
    // Zero is the expected answer, so the variable starts at -1 to show that the call really
    // filled it in.
    INT nFlags = -1;
    ASSERT_EQ(S_OK, pInfo->GetImplTypeFlags(0, &nFlags));
    EXPECT_EQ(0, nFlags);
    // The temporary ComPtr lives until the end of the full expression, which keeps the raw pointer
    // valid throughout the helper.
    ExpectStdOleUnknown(ImplType(pInfo.Get(), 0).Get());
}

struct Param {
    const wchar_t* name;
    VARTYPE vt;
    VARTYPE pointee; // VT_EMPTY unless vt is VT_PTR
    USHORT flags;
};

// One expected method, with its parameters in declaration order.
struct Method {
    const wchar_t* name;
    std::vector<Param> params;
};

Param OutLong(const wchar_t* name) { return {name, VT_PTR, VT_I4, PARAMFLAG_FOUT}; }
Param InLong(const wchar_t* name) { return {name, VT_I4, VT_EMPTY, PARAMFLAG_FIN}; }

const std::vector<Method> kMethods = {
    {L"GetCurrentZeloSize", {OutLong(L"width"), OutLong(L"height")}},
    {L"GetDefaultZeloSize", {OutLong(L"szType")}},
    {L"GetDefaultFPS", {OutLong(L"fps")}},
    {L"GetCustomSize", {OutLong(L"use_custom_size"), OutLong(L"width"), OutLong(L"height")}},
    {L"GetResizeParam", {OutLong(L"interlaced"), OutLong(L"keep_aspect")}},
    {L"SetDefaultZeloSize", {InLong(L"szType")}},
    {L"SetDefaultFPS", {InLong(L"fps")}},
    {L"SetCustomSize", {InLong(L"use_custom_size"), InLong(L"width"), InLong(L"height")}},
    {L"SendFrameToDriverEx", {{L"pRgb24Bits", VT_PTR, VT_UI1, PARAMFLAG_FIN}, InLong(L"width"), InLong(L"height")}},
    {L"SetResizeParam", {InLong(L"interlaced"), InLong(L"keep_aspect")}},
    {L"SetZeloDeviceName", {{L"devName", VT_BSTR, VT_EMPTY, PARAMFLAG_FIN}}},
};

TEST_F(ModuleTypeLib, InterfaceMethodsInOrderWithTheirParameters) {
    ComPtr<ITypeInfo> pInfo = Type(0);
    ASSERT_NE(nullptr, pInfo);
    for (UINT i = 0; i < kMethods.size(); ++i) {
        const Method& expected = kMethods[i];
        SCOPED_TRACE(expected.name);
        FUNCDESC* pDesc = nullptr;
        ASSERT_EQ(S_OK, pInfo->GetFuncDesc(i, &pDesc));
        EXPECT_EQ(FUNC_PUREVIRTUAL, pDesc->funckind);
        EXPECT_EQ(INVOKE_FUNC, pDesc->invkind);
        EXPECT_EQ(CC_STDCALL, pDesc->callconv);
        EXPECT_EQ(VT_HRESULT, pDesc->elemdescFunc.tdesc.vt);
        EXPECT_EQ(0, pDesc->wFuncFlags);
        EXPECT_EQ(0, pDesc->cParamsOpt);
        // IUnknown takes slots 0 to 2. With 8-byte pointers the first method is at 3 * 8 = 24 and
        // the eleventh at 13 * 8 = 104; with 4-byte pointers they are at 12 and 52.
        EXPECT_EQ(static_cast<SHORT>((3 + i) * sizeof(void*)), pDesc->oVft);
        ASSERT_EQ(expected.params.size(), static_cast<size_t>(pDesc->cParams));

        // Room for the method's name, its parameters and one spare, so a surplus name would show
        // up in nNames instead of being cut off.
        std::vector<BSTR> names(expected.params.size() + 2, nullptr);
        UINT nNames = 0;
        EXPECT_EQ(S_OK, pInfo->GetNames(pDesc->memid, names.data(), static_cast<UINT>(names.size()), &nNames));
        // The names are indexed below, so a wrong count has to stop the test here.
        ASSERT_EQ(expected.params.size() + 1, nNames);
        EXPECT_STREQ(expected.name, names[0]);

        for (size_t p = 0; p < expected.params.size(); ++p) {
            const Param& param = expected.params[p];
            SCOPED_TRACE(param.name);
            const ELEMDESC& elem = pDesc->lprgelemdescParam[p];
            EXPECT_STREQ(param.name, names[p + 1]);
            EXPECT_EQ(param.vt, elem.tdesc.vt);
            // lptdesc is a union member that holds a pointer only when vt is VT_PTR; for other
            // types it must not be followed.
            if (param.vt == VT_PTR) {
                EXPECT_EQ(param.pointee, elem.tdesc.lptdesc->vt);
            }
            // Exactly [in] or [out]: never optional, defaulted or retval.
            EXPECT_EQ(param.flags, elem.paramdesc.wParamFlags);
        }
        // GetNames hands its strings to the caller. The unused slots are still null, which
        // SysFreeString accepts.
        for (BSTR name : names) SysFreeString(name);

        Bstr doc;
        DWORD dwHelpContext = 1;
        EXPECT_EQ(S_OK, pInfo->GetDocumentation(pDesc->memid, nullptr, &doc, &dwHelpContext, nullptr));
        EXPECT_EQ(nullptr, doc.get());
        EXPECT_EQ(0u, dwHelpContext);
        // Released last because elem and the memid used above are read from the descriptor.
        pInfo->ReleaseFuncDesc(pDesc);
    }
}

TEST_F(ModuleTypeLib, CoclassIsCreatableWithIUnknownAsDefault) {
    ComPtr<ITypeInfo> pInfo = Type(1);
    ASSERT_NE(nullptr, pInfo);
    const TypeAttr type = ReadType(pInfo.Get());
    EXPECT_EQ(L"ZeloRenderer", type.name);
    EXPECT_EQ(L"(null)", type.doc);
    EXPECT_TRUE(IsEqualGUID(CLSID_ZeloRenderer, type.attr.guid));
    EXPECT_EQ(TKIND_COCLASS, type.attr.typekind);
    EXPECT_EQ(TYPEFLAG_FCANCREATE, type.attr.wTypeFlags);
    // The coclass carries version 0.0, unlike the interface with its 1.0.
    EXPECT_EQ(0, type.attr.wMajorVerNum);
    EXPECT_EQ(0, type.attr.wMinorVerNum);
    EXPECT_EQ(0, type.attr.cFuncs);
    ASSERT_EQ(1, type.attr.cImplTypes);

    // The default flag is nonzero, so a start of 0 cannot pass by accident.
    INT nFlags = 0;
    ASSERT_EQ(S_OK, pInfo->GetImplTypeFlags(0, &nFlags));
    EXPECT_EQ(IMPLTYPEFLAG_FDEFAULT, nFlags);
    ExpectStdOleUnknown(ImplType(pInfo.Get(), 0).Get());
}

} // namespace
