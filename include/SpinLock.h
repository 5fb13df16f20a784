// The small lock that serialises the senders of one channel. Senders hold it
// only for one send, so waiting spins in user space instead of sleeping.
#ifndef ORVO_SPIN_LOCK_H
#define ORVO_SPIN_LOCK_H

#include <atomic>
#include <thread>

#include "api_log.h"

class SpinLock {
public:
    // True when the lock was free and is now taken.
    bool trylock() { return !m_flag.test_and_set(std::memory_order_acquire); }

    void unlock() { m_flag.clear(std::memory_order_release); }

    // Spins until the lock is taken, logging every failed attempt.
    void lock() {
        while (!trylock()) {
            API_LOG_INFO("lock");
        }
    }

    // Like lock(), but gives the processor away between attempts.
    void idlelock() {
        while (!trylock()) {
            API_LOG_INFO("idlelock");
            std::this_thread::yield();
        }
    }

private:
    std::atomic_flag m_flag = ATOMIC_FLAG_INIT;
};

#endif
