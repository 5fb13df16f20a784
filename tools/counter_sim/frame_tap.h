// A record of every frame the counter receives, for tests that check what
// the library put on the wire. Off unless enabled; the event loop records,
// any thread takes.
#ifndef ORVO_COUNTER_SIM_FRAME_TAP_H
#define ORVO_COUNTER_SIM_FRAME_TAP_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sim_config.h"

namespace counter_sim {

struct TappedFrame {
    Channel channel;
    std::string bytes;  // the whole frame, header included
};

class FrameTap {
public:
    void enable(bool on) { m_enabled.store(on, std::memory_order_release); }
    void record(Channel channel, const uint8_t* frame, size_t length) {
        if (!m_enabled.load(std::memory_order_acquire)) return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.push_back({channel, std::string(reinterpret_cast<const char*>(frame), length)});
    }
    // The frames recorded since the last call, in arrival order.
    std::vector<TappedFrame> take() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<TappedFrame> frames;
        frames.swap(m_frames);
        return frames;
    }

private:
    std::atomic<bool> m_enabled{false};
    std::mutex m_mutex;
    std::vector<TappedFrame> m_frames;
};

}  // namespace counter_sim

#endif  // ORVO_COUNTER_SIM_FRAME_TAP_H
