// A loop of orders on a schedule: order k is due at start + k x interval,
// whatever happened to the orders before it. A call that starts late (the
// calling thread was held, a send took long) is late; the orders behind it
// are not pushed back, so a stall shows in the latency of every order that
// fell due during it instead of vanishing between two fixed pauses.
//
// When the loop is recorded, each sample gets three stamps: the due time, the
// call time (just before the library's call) and, from the answer, the answer
// time. Latency from the due time is what a strategy on its own schedule
// waits; latency from the call is the library's service time.
#ifndef ORVO_PROBE_ORDER_SCHEDULE_H
#define ORVO_PROBE_ORDER_SCHEDULE_H

#include <cstdint>

#include "statistic_delay.h"

class OrderSchedule {
public:
    // The schedule starts now.
    explicit OrderSchedule(uint64_t intervalNs);

    bool dueNow(unsigned k) const { return monotonicNow() >= monotonicDue(k); }
    // Order k's due time on the real-time clock (the recorder's clock).
    int64_t realTimeDue(unsigned k) const { return m_realStart + static_cast<int64_t>(k * m_interval); }
    // Spins until order k is due, without sleeping or yielding; returns at
    // once when it is already due. `idle` runs between looks at the clock.
    template <class Idle>
    void waitForTurn(unsigned k, Idle&& idle) const {
        while (!dueNow(k)) idle();
    }

    static int64_t monotonicNow();

private:
    int64_t monotonicDue(unsigned k) const { return m_monotonicStart + static_cast<int64_t>(k * m_interval); }

    uint64_t m_interval;
    int64_t m_monotonicStart;
    int64_t m_realStart;
};

// Which recorder point a paced loop stamps; samples 0 when not recorded.
struct LoopRecording {
    int point = 0;
    int samples = 0;
    bool paired = false;  // mode 1: the call stamps point, the answer point + 1

    bool records(unsigned k) const { return static_cast<int>(k) < samples; }
};

// Sends `count` orders on the schedule: for order k waits for its turn
// (running idle() meanwhile), runs hold(k) (a test holds the calling thread
// here), stamps the due and call times, then calls send(k), whose non-zero
// result marks the sample refused by the library. Returns the number of
// refused calls; the first refusal's result goes to firstRefusal.
template <class Send, class Idle, class Hold>
unsigned runPacedOrders(unsigned count, uint64_t intervalNs, const LoopRecording& recording, Send&& send, Idle&& idle,
                        Hold&& hold, int& firstRefusal) {
    const OrderSchedule schedule(intervalNs);
    unsigned refused = 0;
    for (unsigned k = 0; k < count; ++k) {
        schedule.waitForTurn(k, idle);
        hold(k);
        const bool recorded = recording.records(k);
        const int sample = static_cast<int>(k);
        if (recorded && recording.paired) {
            statistic_delay::setPoint(recording.point, sample);
        } else if (recorded) {
            statistic_delay::due(recording.point, sample, schedule.realTimeDue(k));
            statistic_delay::start(recording.point, sample);
        }
        const int result = send(k);
        if (result == 0) continue;
        if (refused++ == 0) firstRefusal = result;
        if (recorded && !recording.paired) statistic_delay::refuse(recording.point, sample, result);
    }
    return refused;
}

#endif
