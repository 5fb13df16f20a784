// A duty cycle whose pass is a member function of its owner, so that one
// object can run several threads, each on a pass of its own. A parking
// thread's wait (DutyCycle::park) may be a member function too: it waits on
// exactly the sockets its pass reads.
#ifndef ORVO_MEMBER_CYCLE_H
#define ORVO_MEMBER_CYCLE_H

#include <chrono>

#include "pipeline/duty_cycle.h"

template <class Owner>
class MemberCycle : public DutyCycle {
public:
    using Pass = int (Owner::*)();
    using Wait = bool (Owner::*)(int doorbell, std::chrono::milliseconds timeout);
    MemberCycle(Owner& owner, Pass pass, Wait wait = nullptr) : m_owner(owner), m_pass(pass), m_wait(wait) {}
    int doWork() override { return (m_owner.*m_pass)(); }
    bool park(int doorbell, std::chrono::milliseconds timeout) override {
        return m_wait != nullptr ? (m_owner.*m_wait)(doorbell, timeout) : DutyCycle::park(doorbell, timeout);
    }

private:
    Owner& m_owner;
    Pass m_pass;
    Wait m_wait;
};

#endif  // ORVO_MEMBER_CYCLE_H
