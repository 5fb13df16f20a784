/*
 * Implements the bounded ring declared in callback_queue.h, for many producers and one consumer,
 * together with its statistics. A library thread calls claim() to take the next position with a
 * compare-and-swap of m_enqueue. It fills the slot, then calls publish() to store the slot's
 * sequence and wake a sleeping consumer; on a full ring claim() passes through waitForRoom(). The
 * delivery thread alternates front() and release(). front() records that thread as the consumer
 * and sleeps until the slot at m_dequeue is ready, serving m_ownEvents first. release() advances
 * m_dequeue, frees the slot for its next round and wakes parked producers. Depth, peak, wait and
 * delay figures live in relaxed atomics that stats() gathers.
 */
#include "callback_queue.h"

#include <algorithm>
#include <stdexcept>

namespace orvo_py {
namespace {

// A producer that finds the ring full spins this many times before parking.
constexpr int kSpinsBeforeParking = 64;
// Upper bound of one sleep: a lost wake-up costs this much, never a hang.
constexpr std::chrono::milliseconds kLongestSleep{10};

// Smallest power of two not below capacity, starting at 2: 0, 1 and 2 give 2, 5 gives 8, and 4096
// stays 4096. The power of two lets slotAt() mask instead of divide, and the bound check keeps the
// result at most kMaxCapacity.
std::size_t roundedCapacity(std::size_t capacity) {
    if (capacity > CallbackQueue::kMaxCapacity) throw std::invalid_argument("callback queue capacity too large");
    std::size_t rounded = 2;
    while (rounded < capacity) rounded <<= 1;
    return rounded;
}

// Lock-free maximum. On failure compare_exchange_weak reloads seen, so the loop ends as soon as
// the stored value is at least value, whichever thread stored it.
template <typename T>
void raiseTo(std::atomic<T>& maximum, T value) {
    T seen = maximum.load(std::memory_order_relaxed);
    while (value > seen && !maximum.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

}  // namespace

// highWater 0 gives three quarters of the rounded capacity (4096 gives 3072), and a larger mark is
// cut to the capacity. Members initialise in declaration order, so m_mask and m_highWater can
// already use m_capacity.
CallbackQueue::CallbackQueue(std::size_t capacity, std::size_t highWater)
    : m_capacity(roundedCapacity(capacity)),
      m_mask(m_capacity - 1),
      m_highWater(highWater == 0 ? m_capacity - m_capacity / 4 : std::min(highWater, m_capacity)),
      m_slots(new CallbackSlot[m_capacity]) {
    // Sequence i marks slot i as free for position i, its first round.
    for (std::size_t i = 0; i < m_capacity; ++i) m_slots[i].sequence.store(i, std::memory_order_relaxed);
}

CallbackQueue::Claim CallbackQueue::claim() {
    // A default time point means the claim has not waited yet. waitForRoom() sets it on the first
    // full ring, so one claim counts one wait however many rounds it takes.
    std::chrono::steady_clock::time_point waitingSince{};
    for (;;) {
        // Looked at on every round, so a producer that waited on a full ring returns an empty
        // claim once close() has run.
        if (m_closed.load(std::memory_order_relaxed)) return {};
        uint64_t position = m_enqueue.load(std::memory_order_relaxed);
        CallbackSlot& slot = slotAt(position);
        // Signed difference between the slot's sequence and the position. 0 means free for this
        // position. Negative means the slot still holds the event of the previous round, so the
        // ring is full. Positive means another producer already took this position, and the loop
        // reloads m_enqueue.
        int64_t lag = static_cast<int64_t>(slot.sequence.load(std::memory_order_acquire) - position);
        if (lag == 0) {
            // A weak compare-and-swap may fail spuriously or because another producer won; either
            // way the loop reloads the position and tries again.
            if (m_enqueue.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                noteDepth(position);
                // Only a claim that waited adds its wait, measured from the first full ring to the
                // successful claim, to the total and the maximum.
                if (waitingSince != std::chrono::steady_clock::time_point{}) {
                    auto waited = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                            std::chrono::steady_clock::now() - waitingSince)
                                                            .count());
                    m_waitedNs.fetch_add(waited, std::memory_order_relaxed);
                    raiseTo(m_maxWaitNs, waited);
                }
                return {&slot, position};
            }
        } else if (lag < 0) {
            // Full. The delivery thread cannot wait for itself.
            if (std::this_thread::get_id() == m_consumerThread.load(std::memory_order_relaxed)) {
                // The list is touched only by the delivery thread and has no bound, so this thread
                // neither waits for itself nor loses the event.
                m_ownEvents.emplace_back();
                m_ownEventCount.fetch_add(1, std::memory_order_relaxed);
                // UINT64_MAX as position tells publish() that there is no slot sequence to store.
                return {&m_ownEvents.back(), UINT64_MAX};
            }
            // On return the loop checks closing, the position and the slot again, so an early or
            // spurious return only costs another round.
            waitForRoom(position, waitingSince);
        }
    }
}

// Returns when the slot at position is freed, when another producer moves m_enqueue, after
// close(), or after one bounded sleep.
void CallbackQueue::waitForRoom(uint64_t position, std::chrono::steady_clock::time_point& since) {
    if (since == std::chrono::steady_clock::time_point{}) {
        since = std::chrono::steady_clock::now();
        m_waits.fetch_add(1, std::memory_order_relaxed);
    }
    // Up to 64 yields before touching the futex, since the consumer usually frees a slot quickly.
    for (int spin = 0; spin < kSpinsBeforeParking; ++spin) {
        std::this_thread::yield();
        if (m_enqueue.load(std::memory_order_relaxed) != position) return;
        if (slotAt(position).sequence.load(std::memory_order_acquire) == position) return;
    }
    // Counting itself parked before reading the generation and looking at the slot again, with
    // full fences, pairs with release(). Either this look sees the freed slot, or release() sees
    // the parked count and advances the generation. In the latter case futexWait returns at once,
    // because the word no longer holds the generation read here.
    m_parkedProducers.fetch_add(1, std::memory_order_seq_cst);
    uint32_t generation = m_freedGeneration.load(std::memory_order_acquire);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    bool stillFull = m_enqueue.load(std::memory_order_relaxed) == position &&
                     slotAt(position).sequence.load(std::memory_order_acquire) != position;
    // Sleeps at most 10 ms, so a missed wake-up costs one bounded sleep.
    if (stillFull && !m_closed.load(std::memory_order_relaxed)) futexWait(m_freedGeneration, generation, kLongestSleep);
    m_parkedProducers.fetch_sub(1, std::memory_order_relaxed);
}

// depth counts this position and every earlier one not yet released: position 10 with m_dequeue 4
// gives 7.
void CallbackQueue::noteDepth(uint64_t position) {
    std::size_t depth = static_cast<std::size_t>(position + 1 - m_dequeue.load(std::memory_order_acquire));
    if (depth > m_peak.load(std::memory_order_relaxed)) raiseTo(m_peak, depth);
    // The plain load spares the shared flag a write on every claim. Only the producer whose
    // exchange turns the flag from false to true counts the crossing, so concurrent producers
    // count it once.
    if (depth > m_highWater && !m_aboveHighWater.load(std::memory_order_relaxed) &&
        !m_aboveHighWater.exchange(true, std::memory_order_relaxed)) {
        // Release pairs with the acquire load in takeHighWaterCrossing().
        m_highWaterCrossings.fetch_add(1, std::memory_order_release);
    }
}

void CallbackQueue::publish(const Claim& claim) {
    // Events of the delivery thread's own list are visible to it already and need neither a
    // sequence nor a wake-up.
    if (claim.position == UINT64_MAX) return;  // the delivery thread's own list
    claim.slot->sequence.store(claim.position + 1, std::memory_order_release);
    // Pairs with the fence in front() after it sets the sleep word. Either this load sees 1, or
    // the consumer's last look sees the slot ready.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (m_consumerSleeping.load(std::memory_order_relaxed) != 0) wakeConsumer();
}

void CallbackQueue::wakeConsumer() {
    // The exchange lets only one of several publishing producers make the system call.
    if (m_consumerSleeping.exchange(0, std::memory_order_relaxed) != 0) futexWakeAll(m_consumerSleeping);
}

void CallbackQueue::wakeProducers() {
    // Changing the word before waking also covers a producer that has not yet entered futexWait:
    // the kernel compares the word with the generation it read and returns at once.
    m_freedGeneration.fetch_add(1, std::memory_order_release);
    futexWakeAll(m_freedGeneration);
}

const CallbackSlot* CallbackQueue::front(std::chrono::milliseconds timeout) {
    // With the thread recorded here, a claim() made from a callback on this thread goes to
    // m_ownEvents instead of waiting for itself.
    m_consumerThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    if (closed()) return nullptr;
    // Events in m_ownEvents are delivered before the ring's. m_holdingOwnEvent tells release()
    // which of the two to free.
    if (!m_ownEvents.empty()) {
        m_holdingOwnEvent = true;
        return &m_ownEvents.front();
    }
    uint64_t position = m_dequeue.load(std::memory_order_relaxed);
    CallbackSlot& slot = slotAt(position);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // A timeout of 0 takes one look without sleeping.
    while (!ready(slot, position) && timeout.count() > 0) {
        m_consumerSleeping.store(1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        auto left = deadline - std::chrono::steady_clock::now();
        // The last look after the fence decides whether to sleep. The deadline is checked here, so
        // a long timeout is served in sleeps of at most 10 ms.
        if (ready(slot, position) || closed() || left <= std::chrono::steady_clock::duration::zero()) {
            m_consumerSleeping.store(0, std::memory_order_relaxed);
            break;
        }
        futexWait(m_consumerSleeping, 1, std::min<std::chrono::nanoseconds>(left, kLongestSleep));
        m_consumerSleeping.store(0, std::memory_order_relaxed);
    }
    // A closed queue returns nullptr even when an event is ready.
    if (closed() || !ready(slot, position)) return nullptr;
    m_holdingOwnEvent = false;
    return &slot;
}

void CallbackQueue::release() {
    if (m_holdingOwnEvent) {
        // The own event is dropped from the list; no producer waits on it, so there is nothing to
        // wake.
        m_ownEvents.pop_front();
        m_ownEventCount.fetch_sub(1, std::memory_order_relaxed);
        m_holdingOwnEvent = false;
        return;
    }
    uint64_t position = m_dequeue.load(std::memory_order_relaxed);
    // The position first: a producer that sees the slot free also sees it
    // counted out of the depth.
    m_dequeue.store(position + 1, std::memory_order_release);
    // position + capacity is the sequence that claim() expects one round later: slot 3 of a ring
    // of 8 is freed for position 11.
    slotAt(position).sequence.store(position + m_capacity, std::memory_order_release);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Pairs with the parking order in waitForRoom(); the system call is made only when a producer
    // counted itself parked.
    if (m_parkedProducers.load(std::memory_order_relaxed) != 0) wakeProducers();
    // Hysteresis: with a mark of 3072 the flag clears only at a depth of 1536 or less, so a depth
    // hovering at the mark counts one crossing.
    if (m_aboveHighWater.load(std::memory_order_relaxed) && depth() <= m_highWater / 2) {
        m_aboveHighWater.store(false, std::memory_order_relaxed);
    }
}

// Only the delivery thread writes these figures, so a separate load and store suffice. The atomics
// let stats() read them from another thread without tearing.
void CallbackQueue::noteDelivered(std::chrono::steady_clock::time_point queuedAt) {
    double delayUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - queuedAt).count();
    uint64_t delivered = m_delivered.load(std::memory_order_relaxed);
    m_delivered.store(delivered + 1, std::memory_order_relaxed);
    m_totalDelayUs.store(m_totalDelayUs.load(std::memory_order_relaxed) + delayUs, std::memory_order_relaxed);
    if (delayUs > m_maxDelayUs.load(std::memory_order_relaxed)) m_maxDelayUs.store(delayUs, std::memory_order_relaxed);
}

// Several crossings between two calls are reported once, with the depth at the time of the call.
bool CallbackQueue::takeHighWaterCrossing(std::size_t& depthNow) {
    uint64_t crossings = m_highWaterCrossings.load(std::memory_order_acquire);
    if (crossings == m_crossingsTaken) return false;
    m_crossingsTaken = crossings;
    depthNow = depth();
    return true;
}

void CallbackQueue::close() {
    // Producers look at m_closed in claim() and waitForRoom(), and the consumer looks at it in
    // front(). Both kinds of sleeper are woken so that they see it at once.
    m_closed.store(true, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    wakeConsumer();
    wakeProducers();
}

// Only counts; the slots keep their contents and nothing is freed.
std::size_t CallbackQueue::discardPending() {
    std::size_t pending = depth();
    m_discarded.fetch_add(pending, std::memory_order_relaxed);
    return pending;
}

// Counts positions claimed but not yet published, as well as the delivery thread's own list.
std::size_t CallbackQueue::depth() const {
    uint64_t enqueued = m_enqueue.load(std::memory_order_acquire);
    uint64_t dequeued = m_dequeue.load(std::memory_order_acquire);
    // The two positions are read one after the other, so claims and releases between the reads can
    // leave dequeued ahead. That case yields 0 instead of a wrapped number.
    std::size_t inRing = enqueued > dequeued ? static_cast<std::size_t>(enqueued - dequeued) : 0;
    return inRing + static_cast<std::size_t>(m_ownEventCount.load(std::memory_order_relaxed));
}

// Each figure is read on its own, so together they are not one snapshot. The mean delay is 0
// before the first delivery.
CallbackQueueStats CallbackQueue::stats() const {
    CallbackQueueStats out;
    out.capacity = m_capacity;
    out.highWater = m_highWater;
    out.depth = depth();
    out.peak = m_peak.load(std::memory_order_relaxed);
    out.delivered = m_delivered.load(std::memory_order_relaxed);
    out.discarded = m_discarded.load(std::memory_order_relaxed);
    out.waits = m_waits.load(std::memory_order_relaxed);
    out.waitedUs = static_cast<double>(m_waitedNs.load(std::memory_order_relaxed)) / 1000.0;
    out.maxWaitUs = static_cast<double>(m_maxWaitNs.load(std::memory_order_relaxed)) / 1000.0;
    out.highWaterCrossings = m_highWaterCrossings.load(std::memory_order_relaxed);
    out.meanDelayUs =
        out.delivered ? m_totalDelayUs.load(std::memory_order_relaxed) / static_cast<double>(out.delivered) : 0;
    out.maxDelayUs = m_maxDelayUs.load(std::memory_order_relaxed);
    return out;
}

}  // namespace orvo_py
