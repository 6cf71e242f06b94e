#include "camera_recorder.h"

#include <stdexcept>

CCameraRecorder::~CCameraRecorder() { Stop(); }

HRESULT CCameraRecorder::Start() {
    if (m_Thread.joinable()) return E_UNEXPECTED;
    m_bStop = false;
    m_Thread = std::thread([this] { Run(); });
    return S_OK;
}

HRESULT CCameraRecorder::Stop() {
    if (!m_Thread.joinable()) return S_FALSE;
    m_bStop = true;
    m_Thread.join();
    return S_OK;
}

void CCameraRecorder::Poll() {
    const uint32_t before = m_Camera.Info().Accepted[CAMSIM_SEND_FRAME];
    if (before == 0 || m_Frames.count(before - 1) != 0) return;
    std::vector<uint8_t> frame = m_Camera.LastFrame();
    // A frame accepted during the read may have replaced the one counted.
    if (m_Camera.Info().Accepted[CAMSIM_SEND_FRAME] != before || frame.empty()) return;
    m_Frames.emplace(before - 1, std::move(frame));
}

void CCameraRecorder::Run() {
    // The bench's failures end the recording; the frames kept so far stay.
    try {
        while (!m_bStop) {
            Poll();
            Sleep(1);
        }
        Poll();
    } catch (const std::runtime_error&) {
    }
}
