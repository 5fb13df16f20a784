// The duty-cycle runner: thread name, core binding, start, stop, naps.
#include "pipeline/duty_cycle_runner.h"

#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <future>

#include "common_utils/api_common_utils.h"
#include "log/api_log.h"
#include "log/cpu_relax.h"
#include "transport/Socket.h"

namespace {

// Naps at least this long wait on the stop signal instead of sleeping.
constexpr std::chrono::microseconds kInterruptibleNap{1000};

// The runner whose thread is the calling thread, if any.
thread_local const DutyCycleRunner* t_runnerOfThisThread = nullptr;

}  // namespace

// Each thread started from now on sets this slack in prologue(); the default is 1 ns.
std::atomic<long> DutyCycleRunner::s_napTimerSlack{1};

// The -1 means the default park waits on the doorbell alone.
bool DutyCycle::park(int doorbell, std::chrono::milliseconds timeout) {
    return parkOnDescriptors(doorbell, -1, timeout);
}

// The policy's spin is copied into an atomic so setSpinBeforePark can override it before start.
DutyCycleRunner::DutyCycleRunner(std::string name, IdlePolicy policy)
    : m_name(std::move(name)), m_policy(policy), m_spin(policy.spinBeforePark.count()) {}

DutyCycleRunner::~DutyCycleRunner() {
    stop();
}

bool DutyCycleRunner::start(DutyCycle& cycle) {
    std::lock_guard<std::mutex> control(m_controlMutex);
    // A thread that stopped itself from inside a pass is still joinable. It is joined here before
    // a new one starts.
    if (m_thread.joinable()) {
        if (m_running.load(std::memory_order_acquire)) return false;
        m_thread.join();  // asked to stop from its own pass, not yet joined
    }
    m_passes.store(0, std::memory_order_relaxed);
    m_napping.store(true, std::memory_order_relaxed);
    m_running.store(true, std::memory_order_release);
    // settled lives on start's stack. The thread touches it only up to set_value, and start waits
    // for that, so the reference never outlives it.
    std::promise<void> settled;
    std::future<void> prologueDone = settled.get_future();
    m_thread = std::thread([this, &cycle, &settled] {
        prologue();
        settled.set_value();
        run(cycle);
    });
    prologueDone.wait();
    return true;
}

void DutyCycleRunner::stop() {
    // On its own thread the runner only clears the flag; joining itself would never return.
    if (t_runnerOfThisThread == this) {
        m_running.store(false, std::memory_order_release);
        return;
    }
    std::lock_guard<std::mutex> control(m_controlMutex);
    {
        // The flag is cleared under the nap mutex. A thread that has just checked the wait
        // predicate is then already waiting when notify_all comes, and cannot miss it.
        std::lock_guard<std::mutex> nap(m_napMutex);
        m_running.store(false, std::memory_order_release);
    }
    m_wake.notify_all();
    m_doorbell.wake();
    if (m_thread.joinable()) m_thread.join();
}

bool DutyCycleRunner::onOwnThread() const {
    return t_runnerOfThisThread == this;
}

bool DutyCycleRunner::onAnyRunnerThread() {
    return t_runnerOfThisThread != nullptr;
}

void DutyCycleRunner::stopNapping() {
    // Only the call that actually turns napping off wakes anyone. The empty lock plays the same
    // role as in stop().
    if (!m_napping.exchange(false, std::memory_order_relaxed)) return;
    { std::lock_guard<std::mutex> nap(m_napMutex); }
    m_wake.notify_all();
    m_doorbell.wake();
}

void DutyCycleRunner::prologue() {
    prctl(PR_SET_NAME, m_name.c_str());
    const long slack = napTimerSlack();
    // A slack of 0 keeps the inherited one.
    if (slack > 0) prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(slack));
    const int core = m_core.load(std::memory_order_relaxed);
    const bool bound = Api::utils::CommonUtils::bindCore(core);
    if (bound) {
        API_LOG_INFO("success to core [%d]", core);
    } else {
        API_LOG_INFO("close bind core[%d]", core);
    }
    // Published before the promise is set, so bound() is settled once start() returns.
    m_bound.store(bound, std::memory_order_release);
}

void DutyCycleRunner::run(DutyCycle& cycle) {
    // Set here so that onOwnThread() and stop() can recognise calls made from inside a pass.
    t_runnerOfThisThread = this;
    m_lastWork = std::chrono::steady_clock::now();
    while (m_running.load(std::memory_order_acquire)) {
        const int work = cycle.doWork();
        m_passes.fetch_add(1, std::memory_order_relaxed);
        if (m_policy.parks()) {
            parkAfter(cycle, work);
        } else {
            napAfter(work);
        }
    }
}

void DutyCycleRunner::parkAfter(DutyCycle& cycle, int work) {
    const auto now = std::chrono::steady_clock::now();
    if (work > 0) {
        m_lastWork = now;
        return;
    }
    // An idle pass keeps the thread spinning in four cases: it is bound with spinWhenBound set,
    // napping is off, the spin before parking has not run out, or the cycle forbids parking. With
    // a 50 microsecond spin, last work 30 microseconds ago spins, and 60 microseconds ago parks.
    const bool spins = m_bound.load(std::memory_order_relaxed) && m_policy.spinWhenBound;
    if (spins || !m_napping.load(std::memory_order_relaxed) || now - m_lastWork < spinBeforePark() ||
        !cycle.mayPark()) {
        cpuRelax();
        return;
    }
    park(cycle);
}

void DutyCycleRunner::park(DutyCycle& cycle) {
    m_doorbell.arm();
    // A frame published before the doorbell was armed is found here; one
    // published after it rings the doorbell.
    const int work = m_running.load(std::memory_order_acquire) ? cycle.doWork() : 0;
    m_passes.fetch_add(1, std::memory_order_relaxed);
    if (work > 0 || !m_running.load(std::memory_order_acquire) || !cycle.mayPark()) {
        m_doorbell.disarm();
        if (work > 0) m_lastWork = std::chrono::steady_clock::now();
        return;
    }
    m_parks.fetch_add(1, std::memory_order_relaxed);
    const bool woken = cycle.park(m_doorbell.fd(), kParkSafetyBound);
    m_doorbell.disarm();
    // A wake-up or a stop sends control back to run(), whose next pass finds the work.
    if (woken || !m_running.load(std::memory_order_acquire)) return;
    // The safety bound ended the wait: work found now was missed by a
    // wake-up.
    const int missed = cycle.doWork();
    m_passes.fetch_add(1, std::memory_order_relaxed);
    if (missed > 0) {
        m_lateWakes.fetch_add(1, std::memory_order_relaxed);
        m_lastWork = std::chrono::steady_clock::now();
    }
}

void DutyCycleRunner::napAfter(int work) {
    const bool bound = m_bound.load(std::memory_order_relaxed);
    if (!m_napping.load(std::memory_order_relaxed) || !m_policy.napsAfter(work, bound)) {
        if (work == 0) cpuRelax();
        return;
    }
    // A nap under 1 ms is a plain nanosleep that nothing can cut short: 10 microseconds becomes
    // timespec{0, 10000}.
    if (m_policy.nap < kInterruptibleNap) {
        const auto micros = m_policy.nap.count();
        const timespec pause{0, static_cast<long>(micros) * 1000L};
        nanosleep(&pause, nullptr);
        return;
    }
    std::unique_lock<std::mutex> nap(m_napMutex);
    // Longer naps wait on m_wake, and end early as soon as stop() or stopNapping() changes a flag
    // the predicate reads.
    m_wake.wait_for(nap, m_policy.nap, [this] {
        return !m_running.load(std::memory_order_relaxed) || !m_napping.load(std::memory_order_relaxed);
    });
}
