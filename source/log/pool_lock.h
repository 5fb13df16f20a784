// The lock of the log pool. It is held for a few pointer moves, so a
// contended caller spins (and yields after a while, in case the holder was
// preempted) instead of sleeping in the kernel. Taking it costs one atomic
// exchange and releasing it one plain store, where a mutex costs an atomic
// operation each way plus two library calls: on the logging path that
// difference is a fifth of a record's cost.
#ifndef ORVO_POOL_LOCK_H
#define ORVO_POOL_LOCK_H

#include <sched.h>

#include <atomic>

#include "log/cpu_relax.h"

class PoolLock {
public:
    void lock() {
        while (m_held.exchange(true, std::memory_order_acquire)) waitWhileHeld();
    }
    void unlock() { m_held.store(false, std::memory_order_release); }

private:
    void waitWhileHeld() const {
        constexpr int kSpins = 128;
        for (int spins = 0; m_held.load(std::memory_order_relaxed); ++spins) {
            if (spins < kSpins) {
                cpuRelax();
            } else {
                sched_yield();
            }
        }
    }

    std::atomic<bool> m_held{false};
};

#endif  // ORVO_POOL_LOCK_H
