// A reconciliation of the sent-request copies asked for by one thread (the
// query login answer gives the counter's highest UserLocalID) and run by the
// thread that owns the copies once the connection that was current at the
// login answer is no longer the one in use: that connection may be the lost
// one, not yet found closed, and its copies must wait until it is.
#ifndef ORVO_PENDING_RECONCILE_H
#define ORVO_PENDING_RECONCILE_H

#include <atomic>
#include <cstdint>

class PendingReconcile {
public:
    // `generation`: the trade connection current when the counter answered.
    void ask(uint32_t maxUserLocalId, uint64_t generation) {
        m_max.store(maxUserLocalId, std::memory_order_relaxed);
        m_generation.store(generation, std::memory_order_relaxed);
        m_pending.store(true, std::memory_order_release);
    }
    // True, with the highest UserLocalID in `maxSeen`, once when a
    // reconciliation is asked for and connection `generation` (`attached`:
    // still in use) is not the one current at the login answer.
    bool take(bool attached, uint64_t generation, uint32_t& maxSeen) {
        if (!m_pending.load(std::memory_order_acquire)) return false;
        if (attached && generation == m_generation.load(std::memory_order_relaxed)) return false;
        m_pending.store(false, std::memory_order_relaxed);
        maxSeen = m_max.load(std::memory_order_relaxed);
        return true;
    }

private:
    std::atomic<uint32_t> m_max{0};
    std::atomic<uint64_t> m_generation{0};
    std::atomic<bool> m_pending{false};
};

#endif  // ORVO_PENDING_RECONCILE_H
