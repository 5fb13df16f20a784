// The small lock that serialises the senders of one channel. Senders hold it
// only for one send, so waiting spins in user space instead of sleeping.
//
// Memory ordering:
//  - an acquisition is a test-and-set of `m_flag` with acquire, so whatever
//    the previous holder wrote before releasing is visible to the new holder;
//  - unlock() clears `m_flag` with release after the holder's writes;
//  - `m_contended` counts acquisitions whose first attempt failed; it is
//    incremented and read relaxed: a statistic that orders nothing.
// A contended acquisition is counted, never logged: the order path takes this
// lock (a receiver acknowledging a sent frame, a second sender), and a log
// record there would cost the sender far more than the wait itself.
#ifndef ORVO_SPIN_LOCK_H
#define ORVO_SPIN_LOCK_H

#include <atomic>
#include <cstdint>
#include <thread>

#include "log/cpu_relax.h"

class SpinLock {
public:
    // True when the lock was free and is now taken.
    bool trylock() { return !m_flag.test_and_set(std::memory_order_acquire); }

    void unlock() { m_flag.clear(std::memory_order_release); }

    // Spins until the lock is taken.
    void lock() {
        if (trylock()) return;
        countContention();
        while (!trylock()) cpuRelax();
    }

    // Like lock(), but gives the processor away between attempts.
    void idlelock() {
        if (trylock()) return;
        countContention();
        do {
            std::this_thread::yield();
        } while (!trylock());
    }

    // Acquisitions that found the lock taken, since construction.
    uint64_t contended() const { return m_contended.load(std::memory_order_relaxed); }

private:
    void countContention() { m_contended.fetch_add(1, std::memory_order_relaxed); }

    std::atomic_flag m_flag = ATOMIC_FLAG_INIT;
    std::atomic<uint64_t> m_contended{0};
};

#endif
