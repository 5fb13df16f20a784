// The doorbell of a thread that parks when it has nothing to do: an eventfd
// that the thread waits on (with whatever else it reads), and that a
// publisher writes only when the thread has said that it parks. A thread
// that spins or works costs a publisher one fence and one load.
//
// No lost wake-up: the publisher commits its frame (a release store), then
// a full fence, then reads the "parking" flag; the thread sets the flag, then
// a full fence, then looks for work once more before it waits. Whichever
// comes second sees the other: the thread finds the frame, or the publisher
// finds the flag and writes the eventfd, which ends (or pre-empts) the wait.
// (A release store followed by a sequentially consistent load is not enough
// on x86: the load may pass the store.)
#ifndef ORVO_DOORBELL_H
#define ORVO_DOORBELL_H

#include <atomic>
#include <cstdint>

class Doorbell {
public:
    Doorbell();
    ~Doorbell();
    Doorbell(const Doorbell&) = delete;
    Doorbell& operator=(const Doorbell&) = delete;

    // The descriptor to wait on for reading; -1 when none could be made (the
    // thread then waits its short bound).
    int fd() const { return m_fd; }

    // Publisher side, after the commit: wakes the thread if it parks.
    void ring() {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (m_parking.load(std::memory_order_relaxed) && m_parking.exchange(false, std::memory_order_acq_rel)) {
            write();
        }
    }
    // Wakes the thread whether it parks or not (stop, a new socket); a
    // thread that does not park finds the bell rung at its next wait.
    void wake() {
        m_parking.store(false, std::memory_order_relaxed);
        write();
    }

    // Thread side: it is about to park. It must look for work once more
    // after this and before it waits.
    void arm() {
        m_parking.store(true, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_seq_cst);
    }
    // Thread side, after the wait (or instead of it): no longer parking, and
    // the bell's count is read away.
    void disarm();

    // Times the eventfd was written since construction.
    uint64_t rings() const { return m_rings.load(std::memory_order_relaxed); }

private:
    void write();

    int m_fd = -1;
    std::atomic<bool> m_parking{false};
    std::atomic<uint64_t> m_rings{0};
};

#endif  // ORVO_DOORBELL_H
