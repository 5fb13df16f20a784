// A signal that threads wait on until another thread has made their
// condition true (room in a ring), through a Linux futex on a 32-bit epoch.
// The signalling side costs one fence and one load while nobody waits; it
// makes the wake-up system call only when a waiter has said that it waits.
//
// No lost wake-up: a waiter reads the epoch, counts itself in (then a full
// fence), checks its condition once more and only then sleeps while the
// epoch is unchanged; the signaller makes the condition true, then a full
// fence, then reads the waiter count and, when it is not zero, moves the
// epoch on and wakes. Whichever comes second sees the other: the waiter
// finds its condition true, or the signaller finds the waiter and changes
// the epoch, which ends (or pre-empts) the sleep.
//
// Usage, waiter side:
//     const uint32_t epoch = signal.beginWait();
//     if (!condition()) signal.wait(epoch, timeout);
//     signal.endWait();
#ifndef ORVO_FUTEX_SIGNAL_H
#define ORVO_FUTEX_SIGNAL_H

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>

class FutexSignal {
public:
    // Signaller side, after making the condition true: wakes the waiters,
    // if any.
    void signal() {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (m_waiters.load(std::memory_order_relaxed) != 0) wakeAll();
    }
    // Wakes every waiter whether it has said so or not (a close, a stall
    // other waiters must see).
    void wakeAll() {
        m_epoch.fetch_add(1, std::memory_order_release);
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_epoch), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
    }

    // Waiter side: counts the caller in and returns the epoch to wait on.
    // The caller checks its condition after this and before wait().
    uint32_t beginWait() {
        const uint32_t epoch = m_epoch.load(std::memory_order_acquire);
        m_waiters.fetch_add(1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        return epoch;
    }
    // Sleeps while the epoch is `epoch`, at most `timeout`; may return
    // early.
    void wait(uint32_t epoch, std::chrono::nanoseconds timeout) {
        if (timeout.count() <= 0) return;
        const timespec relative{static_cast<time_t>(timeout.count() / 1000000000),
                                static_cast<long>(timeout.count() % 1000000000)};
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_epoch), FUTEX_WAIT_PRIVATE, epoch, &relative, nullptr, 0);
    }
    void endWait() { m_waiters.fetch_sub(1, std::memory_order_relaxed); }

    // Waiters counted in now (a statistic for tests).
    uint32_t waiters() const { return m_waiters.load(std::memory_order_relaxed); }

private:
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
                  "a futex word must be a plain 32-bit word");
    std::atomic<uint32_t> m_epoch{0};
    std::atomic<uint32_t> m_waiters{0};
};

#endif  // ORVO_FUTEX_SIGNAL_H
