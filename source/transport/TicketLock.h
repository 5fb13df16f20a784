// A fair spin lock: threads take it in the order they asked for it. A thread
// that releases it and at once asks again queues behind those already
// waiting, so a receiver that hands the lock over between reactor passes
// really lets a waiting sender in. Waiting spins in user space and is never
// logged; contended acquisitions are counted instead.
#ifndef ORVO_TICKET_LOCK_H
#define ORVO_TICKET_LOCK_H

#include <atomic>
#include <cstdint>

#include "log/cpu_relax.h"

class TicketLock {
public:
    void lock() {
        const uint32_t ticket = m_next.fetch_add(1, std::memory_order_relaxed);
        if (m_serving.load(std::memory_order_acquire) == ticket) {
            return;
        }
        m_contended.fetch_add(1, std::memory_order_relaxed);
        while (m_serving.load(std::memory_order_acquire) != ticket) {
            cpuRelax();
        }
    }

    void unlock() { m_serving.store(m_serving.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

    // Threads holding or waiting for the lock.
    uint32_t queued() const {
        return m_next.load(std::memory_order_relaxed) - m_serving.load(std::memory_order_relaxed);
    }
    // Acquisitions that had to wait.
    uint64_t contended() const { return m_contended.load(std::memory_order_relaxed); }

private:
    std::atomic<uint32_t> m_next{0};
    std::atomic<uint32_t> m_serving{0};
    std::atomic<uint64_t> m_contended{0};
};

#endif
