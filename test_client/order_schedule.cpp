/*
 * Reads the monotonic and real-time clocks in nanoseconds, so that one schedule's start is taken
 * on both clocks when it is built.
 */
#include "order_schedule.h"

#include <ctime>

namespace {

// Folds seconds and nanoseconds into one count, so a call at 3 s and 250 ns returns 3000000250.
int64_t nanosecondsOf(clockid_t clock) {
    timespec now;
    clock_gettime(clock, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}  // namespace

OrderSchedule::OrderSchedule(uint64_t intervalNs)
    : m_interval(intervalNs),
      m_monotonicStart(nanosecondsOf(CLOCK_MONOTONIC)),
      m_realStart(nanosecondsOf(CLOCK_REALTIME)) {}

int64_t OrderSchedule::monotonicNow() {
    return nanosecondsOf(CLOCK_MONOTONIC);
}
