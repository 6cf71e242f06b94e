/*
 * Deep-copies and frees media-type records whose format block is task memory and whose pUnk is a
 * counted reference. CMediaType sends its copying constructors and assignments through Set, which
 * frees the old contents, copies, and falls back to the empty type when the copy fails. The
 * format-block methods change pbFormat and cbFormat together, so the length keeps matching the
 * block that the destructor frees.
 */
#include "mtype.h"

#include <cstring>

void WINAPI FreeMediaType(AM_MEDIA_TYPE& mt) {
    if (mt.pbFormat != nullptr) CoTaskMemFree(mt.pbFormat);
    mt.pbFormat = nullptr;
    mt.cbFormat = 0;
    if (mt.pUnk != nullptr) mt.pUnk->Release();
    mt.pUnk = nullptr;
}

void WINAPI DeleteMediaType(AM_MEDIA_TYPE* pmt) {
    if (pmt == nullptr) return;
    FreeMediaType(*pmt);
    CoTaskMemFree(pmt);
}

HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* pDest, const AM_MEDIA_TYPE* pSrc) {
    if (pDest == nullptr || pSrc == nullptr) return E_POINTER;
    if (pDest == pSrc) return S_OK;
    *pDest = *pSrc;
    // The assignment above copied the source's own pointers. They are cleared before any failing
    // return, or freeing pDest later would free the source's block and drop its reference.
    pDest->pbFormat = nullptr;
    pDest->cbFormat = 0;
    pDest->pUnk = nullptr;
    if (pSrc->cbFormat != 0) {
        // A length without a block is a malformed type: nothing to copy from.
        if (pSrc->pbFormat == nullptr) return E_INVALIDARG;
        pDest->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(pSrc->cbFormat));
        if (pDest->pbFormat == nullptr) return E_OUTOFMEMORY;
        memcpy(pDest->pbFormat, pSrc->pbFormat, pSrc->cbFormat);
        pDest->cbFormat = pSrc->cbFormat;
    }
    if (pSrc->pUnk != nullptr) {
        pDest->pUnk = pSrc->pUnk;
        pDest->pUnk->AddRef();
    }
    return S_OK;
}

AM_MEDIA_TYPE* WINAPI CreateMediaType(const AM_MEDIA_TYPE* pSrc) {
    if (pSrc == nullptr) return nullptr;
    auto* pmt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (pmt == nullptr) return nullptr;
    // A failed copy leaves no block and no reference in pmt, so freeing the bare record is enough.
    if (FAILED(CopyMediaType(pmt, pSrc))) {
        CoTaskMemFree(pmt);
        return nullptr;
    }
    return pmt;
}

CMediaType::CMediaType() { InitMediaType(); }

CMediaType::CMediaType(const GUID* pMajorType) {
    InitMediaType();
    if (pMajorType != nullptr) majortype = *pMajorType;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& mt, HRESULT* phr) {
    // Set starts by freeing the old contents, so the pointers must be null before it runs. phr is
    // written on failure alone; the caller presets it to S_OK.
    InitMediaType();
    const HRESULT hr = Set(mt);
    if (FAILED(hr) && phr != nullptr) *phr = hr;
}

CMediaType::CMediaType(const CMediaType& mt, HRESULT* phr) : AM_MEDIA_TYPE() {
    InitMediaType();
    const HRESULT hr = Set(mt);
    if (FAILED(hr) && phr != nullptr) *phr = hr;
}

CMediaType::~CMediaType() { FreeMediaType(*this); }

CMediaType& CMediaType::operator=(const CMediaType& mt) {
    Set(mt);
    return *this;
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& mt) {
    Set(mt);
    return *this;
}

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& mt) {
    // Self-assignment has to leave here: the free below would destroy the source.
    if (&mt == static_cast<AM_MEDIA_TYPE*>(this)) return S_OK;
    FreeMediaType(*this);
    const HRESULT hr = CopyMediaType(this, &mt);
    if (FAILED(hr)) {
        FreeMediaType(*this);
        // The GUIDs were copied before the failure; without this reset IsValid could still return
        // TRUE.
        InitMediaType();
    }
    return hr;
}

bool CMediaType::operator==(const CMediaType& mt) const {
    if (!IsEqualGUID(majortype, mt.majortype) || !IsEqualGUID(subtype, mt.subtype) ||
        !IsEqualGUID(formattype, mt.formattype) || cbFormat != mt.cbFormat)
        return false;
    return cbFormat == 0 || memcmp(pbFormat, mt.pbFormat, cbFormat) == 0;
}

bool CMediaType::operator!=(const CMediaType& mt) const { return !(*this == mt); }

BOOL CMediaType::IsValid() const { return !IsEqualGUID(majortype, GUID_NULL); }

void CMediaType::SetSampleSize(ULONG sz) {
    if (sz == 0) {
        bFixedSizeSamples = FALSE;
        lSampleSize = 0;
    } else {
        bFixedSizeSamples = TRUE;
        lSampleSize = sz;
    }
}

// The copy is made before the old block goes, so pFormat may point into the current block and a
// failed allocation changes nothing.
BOOL CMediaType::SetFormat(BYTE* pFormat, ULONG cb) {
    if (cb != 0 && pFormat == nullptr) return FALSE;
    if (cb == 0) {
        ResetFormatBuffer();
        return TRUE;
    }
    auto* pNew = static_cast<BYTE*>(CoTaskMemAlloc(cb));
    if (pNew == nullptr) return FALSE;
    memcpy(pNew, pFormat, cb);
    ResetFormatBuffer();
    pbFormat = pNew;
    cbFormat = cb;
    return TRUE;
}

// The old block is freed first, so its contents are lost even when the allocation fails.
BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
    ResetFormatBuffer();
    if (length == 0) return nullptr;
    pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (pbFormat == nullptr) return nullptr;
    memset(pbFormat, 0, length);
    cbFormat = length;
    return pbFormat;
}

BYTE* CMediaType::ReallocFormatBuffer(ULONG length) {
    if (length == 0) {
        ResetFormatBuffer();
        return nullptr;
    }
    auto* pNew = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (pNew == nullptr) return nullptr;
    memset(pNew, 0, length);
    // Growing from 40 to 48 bytes copies 40 and leaves 8 zeros; shrinking from 48 to 40 copies the
    // first 40.
    if (pbFormat != nullptr) memcpy(pNew, pbFormat, cbFormat < length ? cbFormat : length);
    ResetFormatBuffer();
    pbFormat = pNew;
    cbFormat = length;
    return pbFormat;
}

void CMediaType::ResetFormatBuffer() {
    if (pbFormat != nullptr) CoTaskMemFree(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
}

void CMediaType::InitMediaType() {
    majortype = GUID_NULL;
    subtype = GUID_NULL;
    formattype = GUID_NULL;
    // An empty type describes fixed samples of one byte; SetSampleSize(0) switches to variable
    // size.
    bFixedSizeSamples = TRUE;
    bTemporalCompression = FALSE;
    lSampleSize = 1;
    pUnk = nullptr;
    cbFormat = 0;
    pbFormat = nullptr;
}
