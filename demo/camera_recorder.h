// Keeps the frames that the simulated camera accepts while a graph plays.
// The driver holds only its last frame, so a thread of the recorder reads it
// back each time the driver's count of accepted frames moves on, and keeps it
// under that count when the count has not moved during the read.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "camsim.h"

class CCameraRecorder {
public:
    explicit CCameraRecorder(camsim::Camera camera) : m_Camera(camera) {}
    ~CCameraRecorder();
    CCameraRecorder(const CCameraRecorder&) = delete;
    CCameraRecorder& operator=(const CCameraRecorder&) = delete;

    HRESULT Start();
    // Stops the thread after one last look at the driver.
    HRESULT Stop();

    // Frames by their number in the driver's order of acceptance, from 0.
    // Valid after Stop.
    const std::map<uint32_t, std::vector<uint8_t>>& Frames() const { return m_Frames; }

private:
    void Poll();
    void Run();

    const camsim::Camera m_Camera;
    std::thread m_Thread;
    std::atomic<bool> m_bStop{false};
    std::map<uint32_t, std::vector<uint8_t>> m_Frames;
};
