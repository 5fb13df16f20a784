// The queue between the library's threads and Python: a bounded ring of
// fixed-size slots, allocated once, each large enough for the largest
// callback record. A library thread claims a slot, copies the callback into it
// and publishes it: no allocation, no lock, no interpreter. The module's
// delivery thread (a Python thread) reads the slots in order, in place, calls
// the Spi and frees each slot.
//
// Producers and the consumer. Several library threads call the Spi (the
// manager and query response threads, the trade callback or response thread,
// the application thread a refusal is reported on), so the ring takes many
// producers: each claims the next position with one compare-and-swap of the
// enqueue position, so events keep one order of arrival across threads. There
// is one consumer, the delivery thread; deliver() refuses a second one.
//
// Memory ordering:
// - Each slot carries a sequence number. Slot i starts at i. The slot of
//   position p is free for p when its sequence is p, published when it is
//   p + 1, and freed for the next round when the consumer stores
//   p + capacity.
// - A producer reads the sequence with acquire (so the consumer's reads of
//   the previous round are done before it writes), claims p by a
//   compare-and-swap of the enqueue position, writes the slot's fields, then
//   stores the sequence p + 1 with release. The consumer reads the sequence
//   with acquire before it reads the fields, and stores p + capacity with
//   release after its last read.
// - A producer preempted between claim and publish holds up the consumer at
//   that slot only; later positions wait behind it (arrival order is kept).
// - The consumer sleeps only after storing 1 into its sleep word, a full
//   fence, and a last look at the slot; a producer, after publishing, makes a
//   full fence and wakes it when the sleep word is 1. One of the two sees the
//   other's store, so an event never waits for a sleeping consumer. A
//   producer makes the wake-up call only when the consumer said it sleeps.
// - Full ring: the producer waits, so nothing is lost and the back-pressure
//   reaches the library (its callback thread stops, the counter's reports
//   wait in the kernel and at the counter). It spins briefly, then counts
//   itself parked, makes a full fence, reads the free-generation word, looks
//   at the slot again and sleeps on that word. The consumer, after freeing a
//   slot, makes a full fence and, when a producer is parked, advances the
//   generation (release) and wakes the parked producers. Sleeps are also
//   bounded in time, so a lost wake-up costs milliseconds, never a hang.
// - The delivery thread itself never waits for room (a callback whose
//   request is refused reports through onApiMsg on that thread): its own
//   events beyond the bound go to a list that only it touches and that it
//   delivers first.
// - close() stops delivery and waiting: events claimed afterwards are
//   dropped, parked producers return at once.
#ifndef ORVO_PY_CALLBACK_QUEUE_H
#define ORVO_PY_CALLBACK_QUEUE_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <thread>

#include "OrvoSecuritiesUserApiStruct.h"
#include "binding_lists.h"
#include "futex_word.h"

namespace orvo_py {

constexpr std::size_t largestCallbackRecord() {
    std::size_t largest = 0;
#define ORVO_PY_RECORD_SIZE(member, pyName, Record) largest = sizeof(Record) > largest ? sizeof(Record) : largest;
    ORVO_PY_RECORD_CALLBACKS(ORVO_PY_RECORD_SIZE)
#undef ORVO_PY_RECORD_SIZE
    return largest;
}

// The record image, or the onApiMsg text (cut to this size).
constexpr std::size_t kCallbackPayloadSize = largestCallbackRecord() > 512 ? largestCallbackRecord() : 512;

struct alignas(64) CallbackSlot {
    std::atomic<uint64_t> sequence{0};
    std::chrono::steady_clock::time_point queuedAt;
    int requestId = 0;      // request id, disconnect reason or onApiMsg code
    uint32_t length = 0;    // bytes of payload in use
    uint16_t callback = 0;  // index into the module's callback table
    bool hasRecord = false;
    bool hasInfo = false;
    bool isLast = false;
    COrvoRspInfo info;
    unsigned char payload[kCallbackPayloadSize];
};

struct CallbackQueueStats {
    std::size_t capacity = 0;
    std::size_t highWater = 0;
    std::size_t depth = 0;
    std::size_t peak = 0;
    uint64_t delivered = 0;
    uint64_t discarded = 0;
    uint64_t waits = 0;   // producers that found the ring full and waited
    double waitedUs = 0;  // their total wait
    double maxWaitUs = 0;
    uint64_t highWaterCrossings = 0;
    double meanDelayUs = 0;  // from the library's call to the start of the Python call
    double maxDelayUs = 0;
};

class CallbackQueue {
public:
    static constexpr std::size_t kMaxCapacity = std::size_t(1) << 20;
    // `capacity` is rounded up to a power of two (2 at least); `highWater`
    // 0 means three quarters of it.
    CallbackQueue(std::size_t capacity, std::size_t highWater);

    // Library threads: claim a slot (waiting while the ring is full), fill
    // it, publish it. A claim without a slot means the queue is closed.
    struct Claim {
        CallbackSlot* slot = nullptr;
        uint64_t position = 0;
    };
    Claim claim();
    void publish(const Claim& claim);

    // Delivery thread: the oldest event, waiting up to `timeout`; nullptr
    // when nothing came or the queue is closed. The slot stays the caller's
    // until release().
    const CallbackSlot* front(std::chrono::milliseconds timeout);
    void release();
    void noteDelivered(std::chrono::steady_clock::time_point queuedAt);
    // True once per passage above the high-water mark, with the depth then;
    // a passage ends when the depth falls to half the mark.
    bool takeHighWaterCrossing(std::size_t& depth);

    // Stops delivery and waiting; events claimed afterwards are dropped.
    void close();
    // After the producers stopped: counts what was never delivered as
    // discarded and returns it.
    std::size_t discardPending();
    bool closed() const { return m_closed.load(std::memory_order_acquire); }
    std::size_t depth() const;
    CallbackQueueStats stats() const;

private:
    bool ready(const CallbackSlot& slot, uint64_t position) const {
        return slot.sequence.load(std::memory_order_acquire) == position + 1;
    }
    CallbackSlot& slotAt(uint64_t position) const { return m_slots[position & m_mask]; }
    void waitForRoom(uint64_t position, std::chrono::steady_clock::time_point& since);
    void noteDepth(uint64_t position);
    void wakeConsumer();
    void wakeProducers();

    const std::size_t m_capacity;
    const uint64_t m_mask;
    const std::size_t m_highWater;
    std::unique_ptr<CallbackSlot[]> m_slots;

    alignas(64) std::atomic<uint64_t> m_enqueue{0};
    alignas(64) std::atomic<uint64_t> m_dequeue{0};  // written by the consumer only
    alignas(64) FutexWord m_consumerSleeping{0};
    FutexWord m_freedGeneration{0};
    std::atomic<uint32_t> m_parkedProducers{0};
    std::atomic<bool> m_closed{false};
    std::atomic<std::thread::id> m_consumerThread{};

    // Producer-side figures.
    alignas(64) std::atomic<std::size_t> m_peak{0};
    std::atomic<uint64_t> m_waits{0};
    std::atomic<uint64_t> m_waitedNs{0};
    std::atomic<uint64_t> m_maxWaitNs{0};
    std::atomic<bool> m_aboveHighWater{false};
    std::atomic<uint64_t> m_highWaterCrossings{0};

    // Consumer-side: written by the delivery thread only.
    alignas(64) std::deque<CallbackSlot> m_ownEvents;  // the delivery thread's events beyond the bound
    bool m_holdingOwnEvent = false;
    uint64_t m_crossingsTaken = 0;
    std::atomic<uint64_t> m_delivered{0};
    std::atomic<uint64_t> m_discarded{0};
    std::atomic<uint64_t> m_ownEventCount{0};
    std::atomic<double> m_totalDelayUs{0};
    std::atomic<double> m_maxDelayUs{0};
};

}  // namespace orvo_py

#endif
