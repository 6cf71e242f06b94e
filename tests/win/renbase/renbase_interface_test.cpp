// The base renderer's interface table and its position pass-through.
#include "graph_fixture.h"

namespace {

TEST_F(RendererAlone, NullResultPointerIsRefusedForEveryIdentifier) {
    for (REFIID riid : {IID_IUnknown, IID_IBaseFilter, IID_IMediaSeeking, IID_IMediaPosition, IID_IPin}) {
        EXPECT_EQ(E_POINTER, m_pRenderer->NonDelegatingQueryInterface(riid, nullptr));
    }
    // The fixture's own reference is the only one left: a refused query must not count.
    EXPECT_EQ(1, m_pRenderer->ReferenceCount());
}

}  // namespace
