// Stand-ins for the system's filter mappers, put in place of
// CLSID_FilterMapper2 and CLSID_FilterMapper for the calling thread's
// apartment with CoRegisterClassObject. They log every call and answer with
// the results a test sets, so that registration can be watched and failed.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <memory>
#include <string>
#include <vector>

// What a fake mapper saw and what it answers.
struct FilterMapperScript {
    // Result of creating each mapper; a failure makes CoCreateInstance fail with it.
    HRESULT hrCreateMapper2 = S_OK;
    HRESULT hrCreateMapper = S_OK;
    HRESULT hrUnregister = S_OK;
    HRESULT hrRegister = S_OK;
    HRESULT hrRegisterPin = S_OK; // RegisterPin and RegisterPinType of the older mapper

    // One line per call, e.g. "Mapper2.UnregisterFilter {clsid}".
    std::vector<std::string> calls;

    // The arguments of the last IFilterMapper2::RegisterFilter.
    bool bMonikerWanted = false;
    bool bCategoryGiven = false;
    bool bInstanceGiven = false;
    REGFILTER2 filter = {};
};

// Registers both fake mappers' class objects for the lifetime of the object.
class FakeFilterMappers {
public:
    explicit FakeFilterMappers(FilterMapperScript* pScript);
    ~FakeFilterMappers();
    FakeFilterMappers(const FakeFilterMappers&) = delete;
    FakeFilterMappers& operator=(const FakeFilterMappers&) = delete;

    HRESULT Registered() const { return m_hrRegistered; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
    HRESULT m_hrRegistered = E_FAIL;
};

std::string GuidText(REFGUID guid);
