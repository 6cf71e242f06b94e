// Media types of the base-class layer: CMediaType owns its format block and
// its pUnk reference; the free helpers work on plain AM_MEDIA_TYPE records in
// COM task memory, the memory DirectShow requires for types handed across COM.
#pragma once

#include <windows.h>
#include <strmif.h>

// Releases the format block and pUnk of a type and clears both; the record
// itself stays.
void WINAPI FreeMediaType(AM_MEDIA_TYPE& mt);
// Frees a type made by CreateMediaType or handed out by a COM call
// (IMediaSample::GetMediaType, IEnumMediaTypes::Next). A null pointer is ignored.
void WINAPI DeleteMediaType(AM_MEDIA_TYPE* pmt);
// A deep copy in task memory, or null when memory runs out or pSrc is null.
AM_MEDIA_TYPE* WINAPI CreateMediaType(const AM_MEDIA_TYPE* pSrc);
// Deep copy of pSrc into pDest, whose old contents are not freed. On failure
// pDest holds an empty type with no format block.
HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* pDest, const AM_MEDIA_TYPE* pSrc);

class CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType();
    explicit CMediaType(const GUID* pMajorType);
    CMediaType(const AM_MEDIA_TYPE& mt, HRESULT* phr = nullptr);
    CMediaType(const CMediaType& mt, HRESULT* phr = nullptr);
    ~CMediaType();

    // A failed copy leaves an empty type (IsValid() FALSE).
    CMediaType& operator=(const CMediaType& mt);
    CMediaType& operator=(const AM_MEDIA_TYPE& mt);
    HRESULT Set(const AM_MEDIA_TYPE& mt);

    // Types are equal when the three GUIDs and the format blocks agree.
    bool operator==(const CMediaType& mt) const;
    bool operator!=(const CMediaType& mt) const;

    BOOL IsValid() const;

    const GUID* Type() const { return &majortype; }
    const GUID* Subtype() const { return &subtype; }
    const GUID* FormatType() const { return &formattype; }
    ULONG FormatLength() const { return cbFormat; }
    BYTE* Format() const { return pbFormat; }

    void SetType(const GUID* pType) { majortype = *pType; }
    void SetSubtype(const GUID* pType) { subtype = *pType; }
    void SetFormatType(const GUID* pType) { formattype = *pType; }
    void SetSampleSize(ULONG sz);
    void SetTemporalCompression(BOOL bCompressed) { bTemporalCompression = bCompressed; }

    // Replaces the format block with a copy of cb bytes; FALSE when no memory.
    BOOL SetFormat(BYTE* pFormat, ULONG cb);
    // A new, zeroed format block of length bytes, replacing the old one; null
    // (and no block) when no memory.
    BYTE* AllocFormatBuffer(ULONG length);
    // Resizes the format block keeping its leading bytes; null when no memory,
    // in which case the old block stays.
    BYTE* ReallocFormatBuffer(ULONG length);
    void ResetFormatBuffer();

private:
    void InitMediaType();
};
