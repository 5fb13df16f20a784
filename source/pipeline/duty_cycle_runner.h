// The one thread runner of the library: drives a DutyCycle pass after pass on
// a thread it owns.
//
// The runner owns everything about the thread that is not the work itself:
//  - its name (prctl, at most 15 characters reach the kernel);
//  - its core binding: setCore(core) before start(); -1 leaves it unbound.
//    The thread logs "success to core [%d]" or "close bind core[%d]";
//  - start and stop: start() returns once the thread has named itself and
//    tried the binding, so bound() is settled when it returns; stop() asks the
//    thread to end after its current pass and joins it;
//  - the idle policy (idle_policy.h): spin when bound, otherwise nap after
//    every pass or after an idle pass, or park until there is work. A nap of
//    1 ms or more is cut short by stop(), so stopping a 50 ms control thread
//    takes one pass, not one tick; a parked thread wakes at stop() too;
//  - its doorbell (doorbell.h): whoever hands the thread work rings it, and
//    a parked thread wakes;
//  - its timer slack: the kernel lets a sleep overrun by the thread's slack
//    (50 us by default), which would turn a 1 or 10 us nap into 60 us or
//    more. Each thread sets its slack to napTimerSlack() (1 ns) when it
//    starts, so a nap lasts about its own length.
//
// Usage, for a class that does its work in passes:
//
//     class Stage : public DutyCycle {
//         int doWork() override;                // one pass, no sleeping
//         DutyCycleRunner m_runner{"OrderReq", IdlePolicy::everyPass(10us)};
//     };
//     m_runner.setCore(core);                   // optional, before start
//     prepare();                                // anything that must hold
//     m_runner.start(*this);                    //   before the first pass
//     ...
//     m_runner.stop();                          // from any other thread
//
// Whatever must be in place before the thread's first pass (registering as a
// ring's consumer, for instance) is done by the caller before start(): the
// thread's creation orders it before every pass. Tests leave the runner
// unstarted and call doWork() themselves.
//
// start() and stop() may be called from any threads except the runner's
// own (a stop() from inside doWork only asks the thread to end). A runner can
// be started again after stop(). The destructor stops the thread.
#ifndef ORVO_DUTY_CYCLE_RUNNER_H
#define ORVO_DUTY_CYCLE_RUNNER_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "pipeline/doorbell.h"
#include "pipeline/duty_cycle.h"
#include "pipeline/idle_policy.h"

class DutyCycleRunner {
public:
    DutyCycleRunner(std::string name, IdlePolicy policy);
    ~DutyCycleRunner();
    DutyCycleRunner(const DutyCycleRunner&) = delete;
    DutyCycleRunner& operator=(const DutyCycleRunner&) = delete;

    // The core the next start() binds the thread to; -1: none.
    void setCore(int core) { m_core.store(core, std::memory_order_relaxed); }
    int core() const { return m_core.load(std::memory_order_relaxed); }
    const std::string& name() const { return m_name; }
    const IdlePolicy& policy() const { return m_policy; }

    // Starts the thread on `cycle`. False, and nothing started, when the
    // runner runs already.
    bool start(DutyCycle& cycle);
    // Ends the thread after its current pass and joins it; no effect when it
    // does not run. Called on the runner's own thread, it only asks.
    void stop();

    // The calling thread is this runner's own (inside a pass).
    bool onOwnThread() const;
    // The calling thread is any runner's own: a library thread.
    static bool onAnyRunnerThread();

    // True from start() until stop() has been asked.
    bool running() const { return m_running.load(std::memory_order_acquire); }
    // The thread is pinned to its core (settled once start() returned).
    bool bound() const { return m_bound.load(std::memory_order_acquire); }
    // From now on until resumeNapping() or the next start() the thread no
    // longer naps (a nap under way ends). Meant for a pass that found the
    // transport asking it to stay hot.
    void stopNapping();
    // The thread naps again as its policy says.
    void resumeNapping() { m_napping.store(true, std::memory_order_relaxed); }
    // False between stopNapping() and resumeNapping() or the next start().
    bool napping() const { return m_napping.load(std::memory_order_relaxed); }
    // Passes run since the last start().
    uint64_t passes() const { return m_passes.load(std::memory_order_relaxed); }

    // The doorbell publishers ring after handing the thread work.
    Doorbell& doorbell() { return m_doorbell; }
    // Wakes the thread if it parks (a new socket to wait on, a pending job
    // that no frame announces).
    void wake() { m_doorbell.wake(); }
    // A parking thread's poll after its last pass that did work (before
    // start(); the policy's spinBeforePark until then).
    void setSpinBeforePark(std::chrono::microseconds spin) { m_spin.store(spin.count(), std::memory_order_relaxed); }
    std::chrono::microseconds spinBeforePark() const {
        return std::chrono::microseconds(m_spin.load(std::memory_order_relaxed));
    }
    // Times the thread parked, and parks that ended by the safety bound with
    // work pending (a lost wake-up), since construction.
    uint64_t parks() const { return m_parks.load(std::memory_order_relaxed); }
    uint64_t lateWakes() const { return m_lateWakes.load(std::memory_order_relaxed); }

    // The timer slack, in nanoseconds, that threads started from now on give
    // themselves; 0 keeps the slack they inherit (the kernel's 50 us by
    // default). Process-wide; the benchmarks switch it to measure the naps.
    static void setNapTimerSlack(long nanos) { s_napTimerSlack.store(nanos, std::memory_order_relaxed); }
    static long napTimerSlack() { return s_napTimerSlack.load(std::memory_order_relaxed); }

private:
    void run(DutyCycle& cycle);
    void prologue();
    void napAfter(int work);
    void parkAfter(DutyCycle& cycle, int work);
    // Arms the doorbell, looks for work once more and parks when there is
    // none.
    void park(DutyCycle& cycle);

    const std::string m_name;
    const IdlePolicy m_policy;
    std::atomic<int> m_core{-1};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_bound{false};
    std::atomic<bool> m_napping{true};
    std::atomic<uint64_t> m_passes{0};
    std::atomic<long long> m_spin;
    std::atomic<uint64_t> m_parks{0};
    std::atomic<uint64_t> m_lateWakes{0};
    // The last pass that did work (runner's thread only).
    std::chrono::steady_clock::time_point m_lastWork;
    Doorbell m_doorbell;
    std::mutex m_controlMutex;  // start and stop
    std::mutex m_napMutex;      // long naps wait on m_wake
    std::condition_variable m_wake;
    std::thread m_thread;
    static std::atomic<long> s_napTimerSlack;
};

#endif  // ORVO_DUTY_CYCLE_RUNNER_H
