// CMediaType and the media-type helpers: deep copies in task memory, pUnk
// references, malformed types refused without touching memory.
#include "mtype.h"

#include "counted_object.h"

#include <gtest/gtest.h>
#include <uuids.h>

#include <cstring>

namespace {

CMediaType VideoWithFormat(const char* pText) {
    CMediaType mt(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_RGB24);
    mt.SetFormatType(&FORMAT_VideoInfo);
    // The length leaves out the terminator: "format block" makes a block of 12 bytes.
    EXPECT_TRUE(mt.SetFormat(reinterpret_cast<BYTE*>(const_cast<char*>(pText)), static_cast<ULONG>(strlen(pText))));
    return mt;
}

TEST(CMediaType, CopiesAreDeepAndCompareEqual) {
    CMediaType original = VideoWithFormat("format block");
    CMediaType copy(original);
    EXPECT_TRUE(copy == original);
    // Equal content at different addresses proves a second block. The write to the copy below must
    // therefore leave the original as it was.
    EXPECT_NE(original.Format(), copy.Format());
    EXPECT_EQ(12u, copy.FormatLength());
    copy.Format()[0] = 'F';
    EXPECT_TRUE(copy != original);
    CMediaType assigned;
    assigned = original;
    EXPECT_TRUE(assigned == original);
    EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_RGB24, *assigned.Subtype()));
}

TEST(CMediaType, EqualityLooksAtTheThreeGuidsAndTheFormatBlock) {
    const CMediaType base = VideoWithFormat("abc");
    CMediaType other = base;
    other.SetSubtype(&MEDIASUBTYPE_RGB32);
    EXPECT_TRUE(other != base);
    // Each step starts again from base, so that a single difference accounts for the result.
    other = base;
    other.SetFormatType(&FORMAT_VideoInfo2);
    EXPECT_TRUE(other != base);
    other = base;
    other.ResetFormatBuffer();
    EXPECT_TRUE(other != base);
    other = base;
    other.SetSampleSize(99); // sample sizes do not make a type different
    EXPECT_TRUE(other == base);
}

TEST(CMediaType, FormatBufferIsZeroedReplacedAndReset) {
    CMediaType mt;
    EXPECT_FALSE(mt.IsValid());
    BYTE* pFormat = mt.AllocFormatBuffer(16);
    ASSERT_NE(nullptr, pFormat);
    for (ULONG i = 0; i < 16; ++i) EXPECT_EQ(0, pFormat[i]);
    memset(pFormat, 7, 16);
    BYTE* pBigger = mt.ReallocFormatBuffer(32);
    ASSERT_NE(nullptr, pBigger);
    // Growing from 16 to 32 bytes keeps the old content and zeroes the rest: index 15 is the last
    // old byte, index 16 the first new one.
    EXPECT_EQ(7, pBigger[15]);
    EXPECT_EQ(0, pBigger[16]);
    EXPECT_EQ(32u, mt.FormatLength());
    mt.ResetFormatBuffer();
    EXPECT_EQ(nullptr, mt.Format());
    EXPECT_EQ(0u, mt.FormatLength());
    // A length without data is refused, and no block may be left behind.
    EXPECT_FALSE(mt.SetFormat(nullptr, 4));
    EXPECT_EQ(nullptr, mt.Format());
}

TEST(MediaTypeHelpers, CopyAndFreeBalanceTheUnknownReference) {
    com_test::CountingOuter unk;
    CMediaType mt = VideoWithFormat("xyz");
    mt.pUnk = &unk;
    // The reference that mt owns through pUnk. The count is now 2; each copy below raises it to 3
    // and freeing that copy brings it back to 2.
    unk.AddRef();
    AM_MEDIA_TYPE copy = {};
    ASSERT_EQ(S_OK, CopyMediaType(&copy, &mt));
    EXPECT_EQ(3, unk.m_cRef);
    FreeMediaType(copy);
    EXPECT_EQ(nullptr, copy.pbFormat);
    EXPECT_EQ(nullptr, copy.pUnk);
    EXPECT_EQ(2, unk.m_cRef);
    AM_MEDIA_TYPE* pCreated = CreateMediaType(&mt);
    ASSERT_NE(nullptr, pCreated);
    EXPECT_EQ(3, unk.m_cRef);
    EXPECT_EQ(0, memcmp("xyz", pCreated->pbFormat, 3));
    DeleteMediaType(pCreated);
    EXPECT_EQ(2, unk.m_cRef);
    // Null has to be accepted as nothing to delete.
    DeleteMediaType(nullptr);
}

TEST(MediaTypeHelpers, LengthWithoutAFormatBlockIsRefused) {
    AM_MEDIA_TYPE malformed = {};
    malformed.majortype = MEDIATYPE_Video;
    malformed.cbFormat = 88; // and no block to copy from
    AM_MEDIA_TYPE copy = {};
    EXPECT_EQ(E_INVALIDARG, CopyMediaType(&copy, &malformed));
    // The failed copy must not keep the length of 88 beside a null block, or a later reader of the
    // copy would trust it.
    EXPECT_EQ(nullptr, copy.pbFormat);
    EXPECT_EQ(0u, copy.cbFormat);
    EXPECT_EQ(nullptr, CreateMediaType(&malformed));
    HRESULT hr = S_OK;
    // A constructor has no return value, so the failure arrives through hr, and the object still
    // exists but is not valid.
    CMediaType mt(malformed, &hr);
    EXPECT_EQ(E_INVALIDARG, hr);
    EXPECT_FALSE(mt.IsValid());
    EXPECT_EQ(E_POINTER, CopyMediaType(nullptr, &malformed));
    EXPECT_EQ(nullptr, CreateMediaType(nullptr));
}

} // namespace
