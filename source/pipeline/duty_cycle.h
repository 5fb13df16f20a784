// A duty cycle: the body of one library thread, cut into passes.
//
// A pass does whatever is ready now (drain a ring, read a socket, take one
// control tick) and returns how much it did. A pass never sleeps, never waits
// for a condition, never reads a clock and never touches the thread it runs
// on: naming, core binding, naps, spins and stopping belong to the
// DutyCycleRunner that drives it. Tests call DoWork() themselves, one pass at
// a time, and see exactly what one pass does.
#ifndef ORVO_DUTY_CYCLE_H
#define ORVO_DUTY_CYCLE_H

class DutyCycle {
public:
    virtual ~DutyCycle() = default;
    // One pass. Returns the units of work done (frames moved, ticks taken);
    // 0 means the pass found nothing to do, which lets the runner's idle
    // policy nap. Only one thread at a time may call it.
    virtual int DoWork() = 0;
};

#endif  // ORVO_DUTY_CYCLE_H
