/*
 * Lays down a RIFF AVI file front to back, with zeros where sizes and counts are not known yet,
 * and seeks back at the end to patch them. Open writes the headers, WriteFrame appends one chunk
 * per frame and remembers where it began, and Close turns those offsets into the index before it
 * patches. The patch positions are constants that mirror the field order in WriteHeaders, so the
 * two must change together. After Close the object can be opened again for another file.
 */
#include "avi_writer.h"

#include <string.h>

#include "camera_protocol.h"

namespace {

constexpr uint32_t AVIF_HASINDEX = 0x10;
constexpr uint32_t AVIIF_KEYFRAME = 0x10;
// Sizes of the header records as the file format fixes them.
constexpr uint32_t MAIN_HEADER_BYTES = 56;
constexpr uint32_t STREAM_HEADER_BYTES = 56;
constexpr uint32_t BITMAP_HEADER_BYTES = 40;
// A list's size counts its four-byte type and, for each chunk inside, an eight-byte header plus
// the data: 4 + 64 + 48 = 116 here, and 4 + 64 + 124 = 192 for the header list.
constexpr uint32_t STREAM_LIST_BYTES = 4 + (8 + STREAM_HEADER_BYTES) + (8 + BITMAP_HEADER_BYTES);
constexpr uint32_t HEADER_LIST_BYTES = 4 + (8 + MAIN_HEADER_BYTES) + (8 + STREAM_LIST_BYTES);

// Offsets of the counts that Close fills in.
constexpr long RIFF_SIZE_AT = 4;
// 12 bytes of RIFF header, 8 of list header, 4 of list type, 8 of chunk header, then the four
// fields before the count: offset 48.
constexpr long TOTAL_FRAMES_AT = 12 + 8 + 4 + 8 + 16;
// The same walk past the whole main header and into the stream header, where 32 bytes precede the
// length: offset 140.
constexpr long STREAM_LENGTH_AT = 12 + 8 + 4 + 8 + MAIN_HEADER_BYTES + 8 + 4 + 8 + 32;
constexpr long MOVI_SIZE_AT = 12 + 8 + HEADER_LIST_BYTES + 4;

// Little-endian record under construction.
class CRecord {
public:
    void Four(const char* fourcc) { m_Bytes.insert(m_Bytes.end(), fourcc, fourcc + 4); }
    void U32(uint32_t v) {
        // Shifting emits the lowest byte first whatever the host's byte order: 0x10 becomes 10 00
        // 00 00.
        for (int i = 0; i < 4; ++i) m_Bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void U16(uint16_t v) {
        m_Bytes.push_back(static_cast<uint8_t>(v));
        m_Bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};

HRESULT WriteAll(FILE* pFile, const void* pData, size_t length) {
    return fwrite(pData, 1, length, pFile) == length ? S_OK : E_FAIL;
}

// Leaves the file position just behind the patched field, so nothing may be appended after the
// first patch.
HRESULT PatchU32(FILE* pFile, long offset, uint32_t value) {
    CRecord r;
    r.U32(value);
    if (fseek(pFile, offset, SEEK_SET) != 0) return E_FAIL;
    return WriteAll(pFile, r.Bytes().data(), 4);
}

} // namespace

CAviWriter::~CAviWriter() {
    // Releases the handle only; without Close the file keeps its zero counts and has no index.
    if (m_pFile != nullptr) fclose(m_pFile);
}

HRESULT CAviWriter::Open(const wchar_t* pPath, int32_t width, int32_t height, int32_t framesPerSecond) {
    if (pPath == nullptr) return E_POINTER;
    // An open file has to be closed before the next Open.
    if (m_pFile != nullptr || width < 1 || height < 1 || framesPerSecond < 1) return E_INVALIDARG;
    if (!CameraFrameLengthChecked(width, height, &m_nFrameLength)) return E_INVALIDARG;
    m_pFile = _wfopen(pPath, L"wb");
    if (m_pFile == nullptr) return E_FAIL;
    m_nWidth = width;
    m_nHeight = height;
    m_nFps = framesPerSecond;
    m_FrameOffsets.clear();
    return WriteHeaders();
}

HRESULT CAviWriter::WriteHeaders() {
    const uint32_t frameBytes = static_cast<uint32_t>(m_nFrameLength);
    CRecord r;
    r.Four("RIFF");
    r.U32(0); // filled in by Close
    r.Four("AVI ");
    r.Four("LIST");
    r.U32(HEADER_LIST_BYTES);
    r.Four("hdrl");

    r.Four("avih");
    r.U32(MAIN_HEADER_BYTES);
    // Whole microseconds, rounded down: 30 frames per second gives 33333. The stream header below
    // holds the exact rate.
    r.U32(1000000u / static_cast<uint32_t>(m_nFps)); // microseconds per frame
    r.U32(frameBytes * static_cast<uint32_t>(m_nFps));
    r.U32(0);
    r.U32(AVIF_HASINDEX);
    r.U32(0); // total frames, filled in by Close
    r.U32(0);
    r.U32(1); // streams
    r.U32(frameBytes);
    r.U32(static_cast<uint32_t>(m_nWidth));
    r.U32(static_cast<uint32_t>(m_nHeight));
    for (int i = 0; i < 4; ++i) r.U32(0);

    r.Four("LIST");
    r.U32(STREAM_LIST_BYTES);
    r.Four("strl");
    r.Four("strh");
    r.U32(STREAM_HEADER_BYTES);
    r.Four("vids");
    r.Four("DIB ");
    r.U32(0);                             // flags
    r.U16(0);                             // priority
    r.U16(0);                             // language
    r.U32(0);                             // initial frames
    r.U32(1);                             // scale
    r.U32(static_cast<uint32_t>(m_nFps)); // rate: frames per scale seconds
    r.U32(0);                             // start
    r.U32(0);                             // length in frames, filled in by Close
    r.U32(frameBytes);
    r.U32(0xFFFFFFFFu); // quality: default
    r.U32(frameBytes);  // every sample is one whole frame
    r.U16(0);
    r.U16(0);
    r.U16(static_cast<uint16_t>(m_nWidth));
    r.U16(static_cast<uint16_t>(m_nHeight));

    r.Four("strf");
    r.U32(BITMAP_HEADER_BYTES);
    r.U32(BITMAP_HEADER_BYTES);
    r.U32(static_cast<uint32_t>(m_nWidth));
    r.U32(static_cast<uint32_t>(m_nHeight)); // positive: bottom-up
    r.U16(1);                                // planes
    r.U16(24);                               // bits per pixel
    r.U32(0);                                // BI_RGB
    r.U32(frameBytes);
    for (int i = 0; i < 4; ++i) r.U32(0);

    r.Four("LIST");
    r.U32(0); // filled in by Close
    r.Four("movi");
    // Catches a header field added or dropped without its constant before a byte reaches the file:
    // the record must be 216 + 8 = 224 bytes long.
    if (r.Bytes().size() != static_cast<size_t>(MOVI_SIZE_AT) + 8) return E_UNEXPECTED;
    m_nMoviStart = MOVI_SIZE_AT + 4;
    return WriteAll(m_pFile, r.Bytes().data(), r.Bytes().size());
}

HRESULT CAviWriter::WriteFrame(const uint8_t* pBits) {
    if (pBits == nullptr) return E_POINTER;
    if (m_pFile == nullptr) return E_UNEXPECTED;
    // Taken before the chunk header goes out, because the index points at that header. The first
    // frame starts at 224, and with the list type at 220 its index offset is 4.
    const long at = ftell(m_pFile);
    if (at < 0) return E_FAIL;
    CRecord r;
    r.Four("00db");
    r.U32(static_cast<uint32_t>(m_nFrameLength));
    HRESULT hr = WriteAll(m_pFile, r.Bytes().data(), r.Bytes().size());
    if (SUCCEEDED(hr)) hr = WriteAll(m_pFile, pBits, static_cast<size_t>(m_nFrameLength));
    // A frame that was not fully written stays out of the index and the frame counts.
    if (FAILED(hr)) return hr;
    // Frame lengths are multiples of 4, so no chunk needs a pad byte.
    m_FrameOffsets.push_back(static_cast<uint32_t>(at - m_nMoviStart));
    return S_OK;
}

HRESULT CAviWriter::Close() {
    if (m_pFile == nullptr) return E_UNEXPECTED;
    // The movi list ends where the index begins, so this is read before the index is written.
    const long moviEnd = ftell(m_pFile);
    CRecord index;
    index.Four("idx1");
    // Each entry is a chunk name and three 32-bit values, 16 bytes.
    index.U32(static_cast<uint32_t>(m_FrameOffsets.size() * 16));
    for (uint32_t offset : m_FrameOffsets) {
        index.Four("00db");
        // Uncompressed frames depend on no other frame, so each one is a key frame.
        index.U32(AVIIF_KEYFRAME);
        index.U32(offset);
        index.U32(static_cast<uint32_t>(m_nFrameLength));
    }
    HRESULT hr = moviEnd < 0 ? E_FAIL : WriteAll(m_pFile, index.Bytes().data(), index.Bytes().size());
    const long fileEnd = ftell(m_pFile);
    const uint32_t frames = static_cast<uint32_t>(m_FrameOffsets.size());
    // The RIFF size leaves out its own name and size field, hence the 8.
    if (SUCCEEDED(hr)) hr = PatchU32(m_pFile, RIFF_SIZE_AT, static_cast<uint32_t>(fileEnd - 8));
    if (SUCCEEDED(hr)) hr = PatchU32(m_pFile, TOTAL_FRAMES_AT, frames);
    if (SUCCEEDED(hr)) hr = PatchU32(m_pFile, STREAM_LENGTH_AT, frames);
    // Counted from the list type on: with no frames, 224 - 216 - 4 = 4, the type alone.
    if (SUCCEEDED(hr)) hr = PatchU32(m_pFile, MOVI_SIZE_AT, static_cast<uint32_t>(moviEnd - MOVI_SIZE_AT - 4));
    // fclose flushes buffered data, so its failure counts too, but an earlier error takes
    // precedence.
    if (fclose(m_pFile) != 0 && SUCCEEDED(hr)) hr = E_FAIL;
    m_pFile = nullptr;
    return hr;
}
