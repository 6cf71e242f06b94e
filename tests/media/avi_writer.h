// Writes an uncompressed RGB24 AVI file (one video stream of bottom-up DIB
// frames, with an index) for Wine's File Source and AVI Splitter to play.
#pragma once

#include <windows.h>

#include <stdint.h>
#include <stdio.h>

#include <vector>

class CAviWriter {
public:
    CAviWriter() = default;
    ~CAviWriter();
    CAviWriter(const CAviWriter&) = delete;
    CAviWriter& operator=(const CAviWriter&) = delete;

    // Creates the file for frames of width x height at framesPerSecond.
    HRESULT Open(const wchar_t* pPath, int32_t width, int32_t height, int32_t framesPerSecond);
    // Appends one frame of FrameLength() bytes.
    HRESULT WriteFrame(const uint8_t* pBits);
    // Writes the index and the headers' final counts and closes the file.
    HRESULT Close();

    int32_t FrameLength() const { return m_nFrameLength; }

private:
    HRESULT WriteHeaders();

    FILE* m_pFile = nullptr;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nFps = 0;
    int32_t m_nFrameLength = 0;
    long m_nMoviStart = 0;                // file offset of the 'movi' list type
    std::vector<uint32_t> m_FrameOffsets; // from the 'movi' list type, as the index counts them
};
