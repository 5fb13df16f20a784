// A 32-bit atomic that a thread can sleep on until another thread changes it
// and wakes it: Linux futexes on the atomic's own word. No lock and no
// allocation on either side; waking costs one system call, made only when a
// waiter said it sleeps.
#ifndef ORVO_PY_FUTEX_WORD_H
#define ORVO_PY_FUTEX_WORD_H

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>

namespace orvo_py {

using FutexWord = std::atomic<uint32_t>;
static_assert(sizeof(FutexWord) == sizeof(uint32_t) && FutexWord::is_always_lock_free,
              "a futex word must be a plain 32-bit word");

// Sleeps while `word` holds `expected`, at most `timeout`; returns at once
// when it already holds something else. May also return spuriously.
inline void futexWait(FutexWord& word, uint32_t expected, std::chrono::nanoseconds timeout) {
    if (timeout.count() <= 0) return;
    timespec relative{};
    relative.tv_sec = static_cast<time_t>(timeout.count() / 1000000000);
    relative.tv_nsec = static_cast<long>(timeout.count() % 1000000000);
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, &relative, nullptr, 0);
}

inline void futexWakeAll(FutexWord& word) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace orvo_py

#endif
