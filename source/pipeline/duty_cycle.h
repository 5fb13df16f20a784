// A duty cycle: the body of one library thread, cut into passes.
//
// A pass does whatever is ready now (drain a ring, read a socket, take one
// control tick) and returns how much it did. A pass never sleeps, never waits
// for a condition, never reads a clock and never touches the thread it runs
// on: naming, core binding, naps, spins, parking and stopping belong to the
// DutyCycleRunner that drives it. Tests call doWork() themselves, one pass at
// a time, and see exactly what one pass does.
//
// A cycle whose runner parks it (IdlePolicy::parkWhenIdle) tells the runner
// what to wait on: park() waits on the runner's doorbell and on every
// descriptor the pass reads, and mayPark() forbids parking while work is
// pending that neither announces (a frame the transport deferred, a frame
// waiting for room in another ring).
#ifndef ORVO_DUTY_CYCLE_H
#define ORVO_DUTY_CYCLE_H

#include <chrono>

class DutyCycle {
public:
    virtual ~DutyCycle() = default;
    // One pass. Returns the units of work done (frames moved, ticks taken);
    // 0 means the pass found nothing to do, which lets the runner's idle
    // policy nap or park. Only one thread at a time may call it.
    virtual int doWork() = 0;
    // Whether the thread may park after an idle pass.
    virtual bool mayPark() { return true; }
    // Waits until `doorbell` (a descriptor, -1: none) or a source the pass
    // reads is readable, or `timeout` passes. True when woken before the
    // time-out. The default waits on the doorbell alone.
    virtual bool park(int doorbell, std::chrono::milliseconds timeout);
};

#endif  // ORVO_DUTY_CYCLE_H
