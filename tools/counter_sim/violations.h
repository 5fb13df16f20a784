// Protocol violations the simulator detects in what clients send. Every
// violation is counted (readable from any thread) and logged.
#ifndef ORVO_COUNTER_SIM_VIOLATIONS_H
#define ORVO_COUNTER_SIM_VIOLATIONS_H

#include <array>
#include <atomic>
#include <cstdint>

namespace counter_sim {

enum class Violation : uint8_t {
    ProtocolByte,    // bytes where a frame should start that are not '_'
    Length,          // MessageLength outside 16..1024 or not the message's size
    UnknownMessage,  // message id not served on this channel
    NotLoggedIn,     // a request before the channel's login (or trade initialisation)
    Session,         // SessionId not the one granted at login
    Token,           // Token not the one granted at login
    Sequence,        // SeqNo not strictly above the previous one of this login
    RequestId,       // negative RequestId, or non-zero fields in a warm-up frame
    Count
};
constexpr size_t kViolationKinds = static_cast<size_t>(Violation::Count);

const char* violationName(Violation violation);

using ViolationCounts = std::array<uint64_t, kViolationKinds>;

class ViolationCounters {
public:
    void add(Violation violation) { m_counts[static_cast<size_t>(violation)].fetch_add(1, std::memory_order_relaxed); }
    uint64_t get(Violation violation) const {
        return m_counts[static_cast<size_t>(violation)].load(std::memory_order_relaxed);
    }
    uint64_t total() const {
        uint64_t sum = 0;
        for (const auto& count : m_counts) sum += count.load(std::memory_order_relaxed);
        return sum;
    }
    ViolationCounts snapshot() const {
        ViolationCounts copy{};
        for (size_t i = 0; i < kViolationKinds; ++i) copy[i] = m_counts[i].load(std::memory_order_relaxed);
        return copy;
    }

private:
    std::array<std::atomic<uint64_t>, kViolationKinds> m_counts{};
};

}  // namespace counter_sim

#endif  // ORVO_COUNTER_SIM_VIOLATIONS_H
