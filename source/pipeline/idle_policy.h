// When a duty-cycle thread naps between passes.
//
// A thread bound to a core spins: it runs pass after pass, with a pause
// instruction after a pass that found nothing, and never gives up its core.
// An unbound thread naps for `nap` after a pass, either after every pass
// (the sending thread's 10 or 100 us, a control thread's 50 ms tick) or only
// after a pass that found nothing (the callback thread's 1 or 100 us).
#ifndef ORVO_IDLE_POLICY_H
#define ORVO_IDLE_POLICY_H

#include <chrono>

struct IdlePolicy {
    enum class NapAfter {
        EveryPass,  // a fixed rhythm: the pass's result does not matter
        IdlePass,   // only a pass that returned 0 naps
    };

    std::chrono::microseconds nap{0};
    NapAfter after = NapAfter::IdlePass;
    // A bound thread spins instead of napping. False makes a bound thread
    // nap like an unbound one (for threads whose rhythm is their clock).
    bool spinWhenBound = true;

    static constexpr IdlePolicy everyPass(std::chrono::microseconds nap) {
        return IdlePolicy{nap, NapAfter::EveryPass, true};
    }
    static constexpr IdlePolicy whenIdle(std::chrono::microseconds nap) {
        return IdlePolicy{nap, NapAfter::IdlePass, true};
    }

    // Whether the thread naps after a pass that did `work`.
    bool napsAfter(int work, bool bound) const {
        if (bound && spinWhenBound) return false;
        if (nap.count() <= 0) return false;
        return after == NapAfter::EveryPass || work == 0;
    }
};

#endif  // ORVO_IDLE_POLICY_H
