// How a duty-cycle thread waits between passes.
//
// A thread bound to a core spins: it runs pass after pass, with a pause
// instruction after a pass that found nothing, and never gives up its core.
// An unbound thread either
//  - naps for `nap` after every pass (a control thread's 50 ms tick) or only
//    after a pass that found nothing, or
//  - parks (Park): after a pass that found nothing it keeps polling for
//    `spinBeforePark` since its last pass that did work (a burst's next
//    frame usually comes within microseconds), then waits until there is
//    work: a frame on a socket its pass reads, its doorbell (a publisher put
//    a frame into its ring), stop(), or the safety bound of about a second.
#ifndef ORVO_IDLE_POLICY_H
#define ORVO_IDLE_POLICY_H

#include <chrono>

struct IdlePolicy {
    enum class NapAfter {
        EveryPass,  // a fixed rhythm: the pass's result does not matter
        IdlePass,   // only a pass that returned 0 naps
        Park,       // an idle thread waits until it has work
    };

    std::chrono::microseconds nap{0};
    NapAfter after = NapAfter::IdlePass;
    // A bound thread spins instead of napping. False makes a bound thread
    // nap like an unbound one (for threads whose rhythm is their clock).
    bool spinWhenBound = true;
    // Park: how long an unbound thread keeps polling after its last pass
    // that did work before it parks.
    std::chrono::microseconds spinBeforePark{0};

    static constexpr IdlePolicy everyPass(std::chrono::microseconds nap) {
        return IdlePolicy{nap, NapAfter::EveryPass, true, {}};
    }
    static constexpr IdlePolicy whenIdle(std::chrono::microseconds nap) {
        return IdlePolicy{nap, NapAfter::IdlePass, true, {}};
    }
    static constexpr IdlePolicy parkWhenIdle(std::chrono::microseconds spinBeforePark) {
        return IdlePolicy{{}, NapAfter::Park, true, spinBeforePark};
    }

    bool parks() const { return after == NapAfter::Park; }
    // Whether the thread naps after a pass that did `work` (nap policies).
    bool napsAfter(int work, bool bound) const {
        if (bound && spinWhenBound) return false;
        if (nap.count() <= 0 || parks()) return false;
        return after == NapAfter::EveryPass || work == 0;
    }
};

// The default spin before parking of the unbound sending, callback and
// response threads: long enough to catch a burst's next frame without a
// wake-up, short enough not to hurt the ring path's tail.
inline constexpr std::chrono::microseconds kDefaultSpinBeforePark{50};
// The longest a parked thread waits without a wake-up.
inline constexpr std::chrono::milliseconds kParkSafetyBound{1000};

#endif  // ORVO_IDLE_POLICY_H
