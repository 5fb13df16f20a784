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

    // Spins until the lock is taken. A contended acquisition is logged once,
    // on its first failed attempt: one record per failed attempt would fill
    // the logger's pool within milliseconds and stall the sending thread
    // inside the logger.
    void lock() {
        if (trylock()) return;
        API_LOG_INFO("lock");
        while (!trylock()) cpuRelax();
    }

    // Like lock(), but gives the processor away between attempts.
    void idlelock() {
        if (trylock()) return;
        API_LOG_INFO("idlelock");
        do {
            std::this_thread::yield();
        } while (!trylock());
    }

private:
    static void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    std::atomic_flag m_flag = ATOMIC_FLAG_INIT;
};

#endif
