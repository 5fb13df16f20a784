// Time stamps of log records at the cost of one counter read.
//
// clock_gettime costs a logging thread 40-50 ns on a virtual machine (more
// than the record's pool hand-over); reading the processor's time-stamp
// counter costs a third of that. So a logging thread stores the counter, and
// the writer turns it into wall-clock time: the wall clock at an anchor (a
// counter reading and a CLOCK_REALTIME reading taken together, renewed every
// 10 ms of the writer's work) plus the counter's advance since the anchor at
// the rate measured against CLOCK_MONOTONIC since the clock was made. Times
// therefore follow the wall clock, steps included, within a microsecond.
//
// Where the counter does not run at a constant rate through sleep states
// (no invariant time-stamp counter) or the processor is not x86, a stamp is
// the wall clock itself in nanoseconds and the conversion only splits it.
#ifndef ORVO_LOG_CLOCK_H
#define ORVO_LOG_CLOCK_H

#include <cstdint>
#include <ctime>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

class LogClock {
public:
    // Measures the counter's rate (about a millisecond) and takes the first
    // anchor.
    LogClock();

    // Any thread: the stamp of "now"; never 0.
    static uint64_t stamp() {
#if defined(__x86_64__) || defined(__i386__)
        if (kCounterUsable) return __rdtsc();
#endif
        return wallNanoseconds();
    }

    // The writer only: the wall-clock time of a stamp.
    timespec toWallClock(uint64_t stamp);

    // True when stamps are counter readings.
    static bool counterUsable() {
        return kCounterUsable;
    }

private:
    static uint64_t wallNanoseconds();
    static bool detectCounter();
    void renewAnchor();

    static const bool kCounterUsable;
    double m_nanosPerTick = 0;
    uint64_t m_baseTicks = 0;      // the rate's baseline: counter and monotonic
    uint64_t m_baseMonotonic = 0;  // nanoseconds, read together at construction
    uint64_t m_anchorTicks = 0;
    int64_t m_anchorWall = 0;  // CLOCK_REALTIME nanoseconds at m_anchorTicks
};

#endif  // ORVO_LOG_CLOCK_H
