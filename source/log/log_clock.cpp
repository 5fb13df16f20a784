// The log records' clock: counter stamps, turned into wall-clock time by the
// writer.
#include "log/log_clock.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

constexpr int64_t kNanosPerSecond = 1000000000;
constexpr uint64_t kCalibrationNanos = 1000000;  // the first rate: 1 ms
constexpr uint64_t kAnchorNanos = 10000000;      // anchors are renewed every 10 ms

uint64_t nanosecondsOf(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<uint64_t>(now.tv_sec) * kNanosPerSecond + static_cast<uint64_t>(now.tv_nsec);
}

// A counter reading and a clock reading as close together as two readings
// of the counter around the clock's show: the tighter of three tries.
template <class Clock>
void readTogether(uint64_t& ticks, uint64_t& nanos, Clock clock) {
    // Of three tries, the one whose two counter readings lie closest together wins, and the clock
    // value is paired with their midpoint: readings 1000 and 1060 pair the clock with tick 1030.
    uint64_t best = UINT64_MAX;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const uint64_t before = LogClock::stamp();
        const uint64_t value = clock();
        const uint64_t after = LogClock::stamp();
        if (after - before < best) {
            best = after - before;
            ticks = before + (after - before) / 2;
            nanos = value;
        }
    }
}

}  // namespace

// Set once during static initialisation; stamp() and the constructor read it to choose between
// counter readings and wall nanoseconds.
const bool LogClock::kCounterUsable = LogClock::detectCounter();

bool LogClock::detectCounter() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Leaf 0x80000007, EDX bit 8: the counter runs at a constant rate in
    // every power state.
    if (__get_cpuid(0x80000007, &eax, &ebx, &ecx, &edx) == 0) return false;
    return (edx & (1u << 8)) != 0;
#else
    return false;
#endif
}

uint64_t LogClock::wallNanoseconds() {
    return nanosecondsOf(CLOCK_REALTIME);
}

LogClock::LogClock() {
    // Without the counter, stamps are already wall-clock nanoseconds, so there is nothing to
    // calibrate and toWallClock only splits them.
    if (!kCounterUsable) return;
    readTogether(m_baseTicks, m_baseMonotonic, [] { return nanosecondsOf(CLOCK_MONOTONIC); });
    uint64_t ticks = 0;
    uint64_t monotonic = 0;
    // Reads again until at least 1 ms of monotonic time has passed since the baseline, so the
    // first rate spans at least that long.
    do {
        readTogether(ticks, monotonic, [] { return nanosecondsOf(CLOCK_MONOTONIC); });
    } while (monotonic - m_baseMonotonic < kCalibrationNanos);
    // Nanoseconds per tick: 1,000,000 ns over 3,000,000 ticks gives about 0.333.
    m_nanosPerTick = static_cast<double>(monotonic - m_baseMonotonic) / static_cast<double>(ticks - m_baseTicks);
    uint64_t wall = 0;
    readTogether(m_anchorTicks, wall, wallNanoseconds);
    m_anchorWall = static_cast<int64_t>(wall);
}

void LogClock::renewAnchor() {
    uint64_t ticks = 0;
    uint64_t monotonic = 0;
    readTogether(ticks, monotonic, [] { return nanosecondsOf(CLOCK_MONOTONIC); });
    // The rate is measured again over the whole time since construction, so it grows more precise.
    // The guard skips this when neither reading advanced, which would divide by zero.
    if (ticks > m_baseTicks && monotonic > m_baseMonotonic)
        m_nanosPerTick = static_cast<double>(monotonic - m_baseMonotonic) / static_cast<double>(ticks - m_baseTicks);
    uint64_t wall = 0;
    readTogether(m_anchorTicks, wall, wallNanoseconds);
    m_anchorWall = static_cast<int64_t>(wall);
}

timespec LogClock::toWallClock(uint64_t stamp) {
    int64_t wall = static_cast<int64_t>(stamp);
    if (kCounterUsable) {
        const uint64_t current = LogClock::stamp();
        // The anchor is renewed once about 10 ms have passed since it was taken, by the current
        // rate.
        if (static_cast<double>(current - m_anchorTicks) * m_nanosPerTick >= static_cast<double>(kAnchorNanos))
            renewAnchor();
        // The difference is signed: a stamp taken before a just-renewed anchor gets a negative
        // offset instead of a huge one.
        const double sinceAnchor = static_cast<double>(static_cast<int64_t>(stamp - m_anchorTicks)) * m_nanosPerTick;
        wall = m_anchorWall + static_cast<int64_t>(sinceAnchor);
    }
    timespec result{};
    result.tv_sec = static_cast<time_t>(wall / kNanosPerSecond);
    result.tv_nsec = static_cast<long>(wall % kNanosPerSecond);
    // A negative total leaves a negative remainder: -1 ns becomes 0 s and -1 ns, corrected to -1 s
    // and 999999999 ns.
    if (result.tv_nsec < 0) {
        result.tv_nsec += kNanosPerSecond;
        result.tv_sec -= 1;
    }
    return result;
}
