// The send-rate limit of the TCPDirect transport: any 5000 consecutive frames
// must spread over at least one second. Times are monotonic nanoseconds.
#ifndef ORVO_SEND_RATE_LIMIT_H
#define ORVO_SEND_RATE_LIMIT_H

#include <cstddef>
#include <cstdint>

class SendRateLimit {
public:
    static constexpr std::size_t kWindowFrames = 5000;
    static constexpr uint64_t kWindowNs = 999999999;

    // True when a frame sent at `nowNs` is admitted (and counted); false when
    // it and the 4999 frames admitted before it would all fall within
    // kWindowNs.
    bool admit(uint64_t nowNs) {
        m_sendTime[m_sendCount % kWindowFrames] = nowNs;
        const uint64_t oldest = m_sendTime[(m_sendCount + 1) % kWindowFrames];
        if (oldest != 0 && nowNs - oldest <= kWindowNs) {
            return false;
        }
        ++m_sendCount;
        return true;
    }

    uint64_t admitted() const { return m_sendCount; }

private:
    uint64_t m_sendTime[kWindowFrames] = {};
    uint64_t m_sendCount = 0;
};

#endif
