// A duty cycle whose pass is a member function of its owner, so that one
// object can run several threads, each on a pass of its own.
#ifndef ORVO_MEMBER_CYCLE_H
#define ORVO_MEMBER_CYCLE_H

#include "duty_cycle.h"

template <class Owner>
class MemberCycle : public DutyCycle {
public:
    using Pass = int (Owner::*)();
    MemberCycle(Owner& owner, Pass pass) : m_owner(owner), m_pass(pass) {}
    int DoWork() override { return (m_owner.*m_pass)(); }

private:
    Owner& m_owner;
    Pass m_pass;
};

#endif  // ORVO_MEMBER_CYCLE_H
