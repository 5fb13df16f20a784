// How a thread waits for something another thread is about to do: the one
// vocabulary of the library's short waits.
//
//  - spin: pause instructions (cpuRelax). A wait for another thread in the
//    middle of a commit, which takes nanoseconds, and any wait of a thread
//    bound to a core (its core is its own: giving it away gains nothing and
//    costs the wake-up);
//  - yield: give the core away between checks. When the thread waited for
//    shares this core, only that lets it finish;
//  - then block: sleep briefly (sleepBriefly) where nothing announces the
//    event, or park where something does (a FutexSignal, a doorbell).
//
// The duty-cycle threads follow the same ladder between passes through
// their IdlePolicy (spin when bound, park after the spin before parking);
// a thread that waits inside a call uses Backoff.
#ifndef ORVO_BACKOFF_H
#define ORVO_BACKOFF_H

#include <sched.h>
#include <time.h>

#include "log/cpu_relax.h"

// How many pause instructions, then how many yields, a Backoff tries before
// its owner blocks.
struct BackoffSteps {
    int spins;
    int yields;
};

// A wait for a commit under way (a publisher between its claim and its
// commit): most end within the spins, a preempted publisher within the
// yields.
inline constexpr BackoffSteps kCommitBackoff{64, 64};
// A bound thread never blocks.
inline constexpr BackoffSteps kBoundBackoff{-1, 0};

class Backoff {
public:
    explicit constexpr Backoff(BackoffSteps steps) : m_steps(steps) {}

    // One step of the wait: a pause while spinning, a yield while yielding.
    // False, and no step taken, once both are spent: the owner blocks now,
    // in the way it knows (sleepBriefly, or a wait on what announces the
    // event). Steps of -1 spins spin for ever.
    bool spinOrYield() {
        if (m_steps.spins < 0 || m_attempts < m_steps.spins) {
            ++m_attempts;
            cpuRelax();
            return true;
        }
        if (m_attempts < m_steps.spins + m_steps.yields) {
            ++m_attempts;
            sched_yield();
            return true;
        }
        return false;
    }
    void reset() { m_attempts = 0; }

private:
    BackoffSteps m_steps;
    int m_attempts = 0;
};

// The shortest sleep the scheduler grants (a 1 ns request: tens of
// microseconds, or the thread's timer slack), for a wait nothing announces.
inline void sleepBriefly() {
    const timespec shortest{0, 1};
    nanosleep(&shortest, nullptr);
}

// Waits until ready() holds: spins, yields, then sleeps briefly between
// checks.
template <class Ready>
inline void backoffUntil(Ready ready, BackoffSteps steps = kCommitBackoff) {
    Backoff backoff(steps);
    while (!ready()) {
        if (!backoff.spinOrYield()) sleepBriefly();
    }
}

// Whether the calling thread may run on one CPU only (bound to its core).
inline bool thisThreadIsBound() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    return sched_getaffinity(0, sizeof(cpus), &cpus) == 0 && CPU_COUNT(&cpus) == 1;
}

#endif  // ORVO_BACKOFF_H
