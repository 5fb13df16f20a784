// A count of answers that one thread raises (the callback) and another waits
// on (the caller that sent the orders). The waiter either spins (briefly,
// then yields: on two cores a caller spinning for good would take a core
// from the threads it waits for) or blocks in a futex, the way a blocking
// client sleeps in recv; the raiser makes the wake-up system call only when
// someone sleeps. Header-only and C++14, shared by both sides of the
// round-trip benchmark.
#ifndef ORVO_BENCH_ANSWER_COUNT_H
#define ORVO_BENCH_ANSWER_COUNT_H

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <x86intrin.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

class AnswerCount {
public:
    // Called by the one thread that receives the answers.
    void raise() {
        m_count.store(m_count.load(std::memory_order_relaxed) + 1, std::memory_order_seq_cst);
        if (m_sleeping.load(std::memory_order_seq_cst))
            ::syscall(SYS_futex, &m_count, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }
    uint32_t count() const { return m_count.load(std::memory_order_acquire); }

    // Waits until at least `target` answers came; false after `waitMs`.
    bool waitFor(uint32_t target, bool spin, int waitMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        int spins = 0;
        for (;;) {
            const uint32_t seen = m_count.load(std::memory_order_seq_cst);
            if (static_cast<int32_t>(seen - target) >= 0) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            if (spin) {
                if (++spins < 64)
                    _mm_pause();
                else
                    std::this_thread::yield();
                continue;
            }
            m_sleeping.store(true, std::memory_order_seq_cst);
            const timespec slice{0, 5000000};  // re-check the deadline every 5 ms
            // Returns at once when the count moved since `seen`.
            ::syscall(SYS_futex, &m_count, FUTEX_WAIT_PRIVATE, seen, &slice, nullptr, 0);
            m_sleeping.store(false, std::memory_order_relaxed);
        }
    }

private:
    std::atomic<uint32_t> m_count{0};
    std::atomic<bool> m_sleeping{false};
};

#endif  // ORVO_BENCH_ANSWER_COUNT_H
