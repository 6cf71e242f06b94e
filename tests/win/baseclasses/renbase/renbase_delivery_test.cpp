// Deliveries made by the test itself into a running renderer, through the
// allocator the connection agreed: ReceiveMultiple, end of stream, flushing.
#include "graph_fixture.h"

namespace {

// Lets the test thread play the upstream part: it takes buffers from the source's allocator and
// passes them to the renderer through m_pInput, while the real source stays silent.
class DirectDelivery : public RendererGraph {
protected:
    // A connected, running graph without a clock whose source delivers nothing.
    void SetUp() override {
        RendererGraph::SetUp();
        TestSourceConfig config = Frames(0);
        // An end of stream from the source would make the renderer reject the samples the test
        // delivers.
        config.bEndOfStream = false;
        // GetBuffer waits while no buffer is free, so there must be enough for a test that holds
        // two samples at once.
        config.cBuffers = 4;
        Build(config);
        ComPtr<IMediaFilter> pGraphFilter;
        ASSERT_EQ(S_OK, m_pGraph.As(&pGraphFilter));
        // With no clock to wait for, a delivered sample is rendered without being held for its
        // start time.
        ASSERT_EQ(S_OK, pGraphFilter->SetSyncSource(nullptr));
        ASSERT_EQ(S_OK, m_pRenderer->InputPin()->QueryInterface(IID_IMemInputPin,
                                                                reinterpret_cast<void**>(m_pInput.GetAddressOf())));
        ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    }

    void TearDown() override {
        // This interface holds a reference to the renderer, which the base TearDown expects to
        // release for the last time.
        m_pInput.Reset();
        RendererGraph::TearDown();
    }

    // A sample from the agreed allocator whose first byte is nFrame.
    ComPtr<IMediaSample> Sample(BYTE nFrame) {
        ComPtr<IMediaSample> pSample;
        EXPECT_EQ(S_OK, m_pSource->Allocator()->GetBuffer(&pSample, nullptr, nullptr, 0));
        if (!pSample) return pSample;
        BYTE* pBuffer = nullptr;
        EXPECT_EQ(S_OK, pSample->GetPointer(&pBuffer));
        pBuffer[0] = nFrame;
        // Only the marker byte counts as data; the rest of the buffer is left as the allocator
        // gave it.
        pSample->SetActualDataLength(1);
        return pSample;
    }

    ComPtr<IMemInputPin> m_pInput;
};

TEST_F(DirectDelivery, ReceiveMultipleRendersEachSampleInOrder) {
    ComPtr<IMediaSample> pFirst = Sample(7);
    ComPtr<IMediaSample> pSecond = Sample(8);
    IMediaSample* apSamples[2] = {pFirst.Get(), pSecond.Get()};
    // A start value that is no possible count shows that the call wrote the result.
    long nProcessed = -1;
    EXPECT_EQ(S_OK, m_pInput->ReceiveMultiple(apSamples, 2, &nProcessed));
    EXPECT_EQ(2, nProcessed);
    const auto rendered = Rendered();
    ASSERT_EQ(2u, rendered.size());
    EXPECT_EQ(7, rendered[0].nFrame);
    EXPECT_EQ(8, rendered[1].nFrame);
    EXPECT_EQ(E_POINTER, m_pInput->ReceiveMultiple(nullptr, 1, &nProcessed));
}

TEST_F(DirectDelivery, SampleAfterEndOfStreamIsRejected) {
    ASSERT_EQ(S_OK, m_pRenderer->InputPin()->EndOfStream());
    // No sample was delivered before the end of stream, and completion must still be signalled.
    EXPECT_TRUE(WaitForEvent(EC_COMPLETE, kLongWait));
    // The temporary keeps its reference until Receive has returned, then the buffer goes back to
    // the allocator.
    EXPECT_EQ(VFW_E_SAMPLE_REJECTED_EOS, m_pInput->Receive(Sample(1).Get()));
    EXPECT_TRUE(Rendered().empty());
}

TEST_F(DirectDelivery, FlushingRefusesSamplesAndClearsEndOfStream) {
    ASSERT_EQ(S_OK, m_pRenderer->InputPin()->EndOfStream());
    ASSERT_EQ(S_OK, m_pRenderer->InputPin()->BeginFlush());
    EXPECT_EQ(S_FALSE, m_pInput->Receive(Sample(1).Get()));
    // An end of stream during the flush is ignored, so it cannot set again the state that the
    // flush clears.
    EXPECT_EQ(S_FALSE, m_pRenderer->InputPin()->EndOfStream());
    ASSERT_EQ(S_OK, m_pRenderer->InputPin()->EndFlush());
    EXPECT_FALSE(m_pRenderer->IsEndOfStream());
    EXPECT_EQ(S_OK, m_pInput->Receive(Sample(2).Get()));
    // Just the sample sent after EndFlush counts: frame 1 was refused, so frame 2 is the only one
    // rendered.
    ASSERT_EQ(1u, Rendered().size());
    EXPECT_EQ(2, Rendered()[0].nFrame);
}

} // namespace
