#include "renderer_test_support.h"

#include <cstring>

TestRenderer NewRenderer() {
    TestRenderer renderer;
    HRESULT hr = S_OK;
    CUnknown* pUnknown = CCameraFeedRenderer::CreateInstance(nullptr, &hr);
    EXPECT_EQ(S_OK, hr);
    if (!pUnknown) {
        ADD_FAILURE() << "CreateInstance returned no object";
        return renderer;
    }
    EXPECT_EQ(S_OK, pUnknown->NonDelegatingQueryInterface(IID_IZeloRenderConfig,
                                                          reinterpret_cast<void**>(renderer.config.GetAddressOf())));
    renderer.impl = static_cast<CCameraFeedRenderer*>(pUnknown);
    return renderer;
}

GuardedBuffer::GuardedBuffer(size_t size) : m_cbSize(size) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
    const size_t dataPages = (size + page - 1) / page;
    m_pBase =
        static_cast<uint8_t*>(VirtualAlloc(nullptr, (dataPages + 1) * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!m_pBase) throw std::bad_alloc();
    DWORD oldProtect = 0;
    if (!VirtualProtect(m_pBase + dataPages * page, page, PAGE_NOACCESS, &oldProtect)) throw std::bad_alloc();
    m_pData = m_pBase + dataPages * page - size;
}

GuardedBuffer::~GuardedBuffer() { VirtualFree(m_pBase, 0, MEM_RELEASE); }

static size_t SourceLength(int32_t width, int32_t height) {
    // Sizes that are not positive give an empty buffer without calling FrameLength, whose
    // expectation would fail the test.
    return width > 0 && height > 0 ? static_cast<size_t>(FrameLength(width, height)) : 0;
}

SourceFrame::SourceFrame(int32_t width, int32_t height, uint32_t seed)
    : GuardedBuffer(SourceLength(width, height)), m_nWidth(width), m_nHeight(height) {
    // An empty frame has no writable byte, and Stride must not be asked about a width that may be
    // invalid.
    if (size() == 0) return;
    const int32_t stride = Stride(width);
    uint32_t state = seed * 2654435761u + 1;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = data() + static_cast<size_t>(y) * stride;
        for (int32_t i = 0; i < stride; ++i) {
            state = state * 1664525u + 1013904223u;
            // The top byte is used because the low bits of such a generator repeat quickly. The
            // remainder keeps the value in range: a top byte of 250 gives 16 + 10 = 26.
            row[i] = i < 3 * width ? static_cast<uint8_t>(16 + (state >> 24) % 240) : 0xEE;
        }
    }
}

SourceFrame::SourceFrame(int32_t width, int32_t height, uint8_t blue, uint8_t green, uint8_t red)
    : GuardedBuffer(SourceLength(width, height)), m_nWidth(width), m_nHeight(height) {
    if (size() == 0) return;
    const int32_t stride = Stride(width);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = data() + static_cast<size_t>(y) * stride;
        memset(row, 0xEE, stride);
        for (int32_t x = 0; x < width; ++x) {
            row[3 * x] = blue;
            row[3 * x + 1] = green;
            row[3 * x + 2] = red;
        }
    }
}

BSTR MakeBstr(const std::wstring& text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

size_t Requests::Count(uint32_t code) const {
    size_t n = 0;
    for (const auto& entry : log) n += entry.code == code;
    return n;
}

void ExpectSizedFrame(const Requests& requests, size_t i, int32_t width, int32_t height) {
    ASSERT_LT(i + 1, requests.size());
    const camsim::LogEntry& size = requests[i];
    // The wire numbers themselves: IOCTL_CAMERA_SET_PARAMETER, code 2
    // (CAMERA_PARAM_FRAME_SIZE), IOCTL_CAMERA_SEND_FRAME.
    EXPECT_EQ(0x230608u, size.code);
    EXPECT_EQ(12u, size.inputLength);
    EXPECT_EQ((std::vector<int32_t>{2, width, height}), size.Words());
    const camsim::LogEntry& frame = requests[i + 1];
    EXPECT_EQ(0x23060Cu, frame.code);
    EXPECT_EQ(static_cast<uint32_t>(FrameLength(width, height)), frame.inputLength);
    EXPECT_EQ(0u, frame.outputLength);
}

void ExpectFrameBufferKept(const TestRenderer& r, const camsim::Camera& camera, const std::vector<uint8_t>& earlier) {
    camera.SetCurrentSize(64, 48);
    SourceFrame wide(64, 24, 2);
    ASSERT_EQ(S_OK, r.config->SendFrameToDriverEx(wide.data(), 64, 24));
    const std::vector<uint8_t> after = camera.LastFrame();
    ASSERT_EQ(static_cast<size_t>(FrameLength(64, 48)), after.size());
    // Equal sizes are required first, since the comparison below reads earlier without a bound of
    // its own.
    ASSERT_EQ(after.size(), earlier.size());
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + 12 * Stride(64), earlier.begin()));
}

void ExpectOnlyStateQuery(const camsim::Camera& camera) {
    Requests log(camera);
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ(IOCTL_CAMERA_GET_STATE, log[0].code);
}

const uint8_t* PixelAt(const std::vector<uint8_t>& frame, int32_t width, int32_t x, int32_t y) {
    return frame.data() + static_cast<size_t>(y) * Stride(width) + 3 * x;
}

TestMediaType::TestMediaType(const GUID& major, const GUID& sub, const GUID& format, uint8_t* pBlock, ULONG cbBlock) {
    m_mt.majortype = major;
    m_mt.subtype = sub;
    m_mt.formattype = format;
    m_mt.pbFormat = pBlock;
    m_mt.cbFormat = cbBlock;
    m_mt.pUnk = nullptr;
}

TestMediaType::~TestMediaType() {
    m_mt.pbFormat = nullptr;
    m_mt.cbFormat = 0;
}

FormatBlock::FormatBlock(size_t size) : GuardedBuffer(size) { memset(data(), 0xCD, size); }

void FormatBlock::PutHeader(size_t offset, LONG width, LONG height) {
    BITMAPINFOHEADER bmi = {};
    bmi.biSize = sizeof(bmi);
    bmi.biWidth = width;
    bmi.biHeight = height;
    bmi.biPlanes = 1;
    bmi.biBitCount = 24;
    memcpy(data() + offset, &bmi, sizeof(bmi));
}

HRESULT Connect(const TestRenderer& r, LONG width, LONG height) {
    FormatBlock block(sizeof(VIDEOINFOHEADER));
    // In a VIDEOINFOHEADER, bmiHeader follows two 16-byte rectangles, two 4-byte fields and an
    // 8-byte time: 32 + 8 + 8 = 48. The fields before it keep the 0xCD fill.
    block.PutHeader(48, width, height);
    TestMediaType mt(MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, block.data(), sizeof(VIDEOINFOHEADER));
    return r.impl->SetMediaType(mt.get());
}

STDMETHODIMP TestSample::GetPointer(BYTE** ppBuffer) {
    *ppBuffer = m_pBits;
    // The pointer is stored even when the test has set a failure code.
    return m_hrGetPointer;
}

STDMETHODIMP TestSample::GetMediaType(AM_MEDIA_TYPE** ppType) {
    *ppType = nullptr;
    return S_FALSE;
}
