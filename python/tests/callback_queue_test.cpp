// The callback ring on its own: many producers against one consumer, the
// bound, closing while producers wait, the consumer reporting into a full
// ring, and no allocation on the producers' side.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "callback_queue.h"

namespace {

// Allocations made by threads that count them (the producers).
thread_local bool tCountAllocations = false;
// Counts operator new calls made by threads whose tCountAllocations is set; a relaxed counter is
// enough because it is read only after the producers are joined.
std::atomic<int> gProducerAllocations{0};

}  // namespace

// The replacements pair malloc with free; GCC cannot see that they pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    // Counting comes before the allocation, so a producer's request is recorded even when it ends
    // in bad_alloc.
    if (tCountAllocations) gProducerAllocations.fetch_add(1, std::memory_order_relaxed);
    // Asking malloc for at least one byte gives a zero-size new a non-null result instead of a
    // throw.
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
// The sized form also goes to free, so memory from the malloc-based new is always freed through
// free.
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
#pragma GCC diagnostic pop

namespace orvo_py {
namespace {

using namespace std::chrono_literals;

// Each producer writes its own index and a running count, so the consumer can check every
// producer's order on its own.
struct Stamp {
    int producer;
    int sequence;
};

// Claims a slot, fills its payload and length, then publishes it; false when claim yields no slot,
// as after close() in the closing test.
bool pushStamp(CallbackQueue& queue, Stamp stamp) {
    CallbackQueue::Claim claim = queue.claim();
    if (!claim.slot) return false;
    std::memcpy(claim.slot->payload, &stamp, sizeof stamp);
    claim.slot->length = sizeof stamp;
    queue.publish(claim);
    return true;
}

// Waits up to 5 s for the front slot and copies the stamp out before release() hands the slot
// back; a timeout fails the test and yields {-1, -1}.
Stamp popStamp(CallbackQueue& queue) {
    const CallbackSlot* slot = queue.front(5000ms);
    EXPECT_NE(slot, nullptr);
    Stamp stamp{-1, -1};
    if (slot) std::memcpy(&stamp, slot->payload, sizeof stamp);
    queue.release();
    return stamp;
}

TEST(CallbackQueueTest, ManyProducersLoseNothingKeepTheirOrderAndNeverAllocate) {
    constexpr int kProducers = 3;
    constexpr int kEach = 20000;
    // A ring of 64 slots with a high-water mark of 48.
    CallbackQueue queue(64, 48);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&queue, p] {
            // Only the producer threads count, so the check covers claim and publish alone, not
            // thread start-up or the consumer.
            tCountAllocations = true;
            for (int i = 0; i < kEach; ++i) ASSERT_TRUE(pushStamp(queue, {p, i}));
            tCountAllocations = false;
        });
    }
    std::vector<int> next(kProducers, 0);
    for (int n = 0; n < kProducers * kEach; ++n) {
        // Every 4000 pops the consumer stalls, so the ring fills: producers must wait (waits > 0)
        // and the depth passes 48 (a high-water crossing).
        if (n % 4000 == 0) std::this_thread::sleep_for(2ms);  // a slow callback: the ring fills
        Stamp stamp = popStamp(queue);
        ASSERT_TRUE(stamp.producer >= 0 && stamp.producer < kProducers);
        // Producer p's stamps must arrive as 0, 1, 2 and on, which catches any loss or duplicate;
        // interleaving between producers is free.
        ASSERT_EQ(stamp.sequence, next[stamp.producer]++);
    }
    for (std::thread& producer : producers) producer.join();
    EXPECT_EQ(gProducerAllocations.load(), 0);
    CallbackQueueStats stats = queue.stats();
    EXPECT_EQ(stats.depth, 0u);
    EXPECT_LE(stats.peak, 64u);
    EXPECT_GT(stats.waits, 0u);
    EXPECT_GE(stats.highWaterCrossings, 1u);
}

TEST(CallbackQueueTest, ClosingReleasesAProducerWaitingForRoom) {
    // Two slots: the two pushes fill the ring, so the third push blocks.
    CallbackQueue queue(2, 0);
    ASSERT_TRUE(pushStamp(queue, {0, 0}));
    ASSERT_TRUE(pushStamp(queue, {0, 1}));
    std::atomic<bool> returned{false};
    bool pushed = true;
    std::thread waiting([&] {
        pushed = pushStamp(queue, {0, 2});
        returned = true;
    });
    // 50 ms gives the thread time to reach its wait before close() runs.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(returned.load());  // full: it waits
    queue.close();
    waiting.join();
    EXPECT_FALSE(pushed);  // dropped, with the two pending
    // After close(), front() returns nothing even though two slots are pending, and
    // discardPending() drops and counts them.
    EXPECT_EQ(queue.front(0ms), nullptr);
    EXPECT_EQ(queue.discardPending(), 2u);
    EXPECT_EQ(queue.stats().waits, 1u);
}

TEST(CallbackQueueTest, TheConsumerReportingIntoAFullRingKeepsItsEventsAndGoesOn) {
    CallbackQueue queue(2, 0);
    ASSERT_TRUE(pushStamp(queue, {0, 0}));
    const CallbackSlot* held = queue.front(0ms);  // delivering: its callback reports four more
    ASSERT_NE(held, nullptr);
    // The consumer still holds its slot, yet four pushes into a two-slot ring go through without a
    // single wait.
    for (int i = 1; i <= 4; ++i) ASSERT_TRUE(pushStamp(queue, {0, i}));
    queue.release();
    EXPECT_EQ(queue.depth(), 4u);
    std::vector<int> order;
    for (int i = 1; i <= 4; ++i) order.push_back(popStamp(queue).sequence);
    // Sorted before the compare: only that all four arrive is checked, not their order.
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(queue.stats().waits, 0u);
}

TEST(CallbackQueueTest, TheHighWaterMarkIsCrossedOncePerPassage) {
    CallbackQueue queue(8, 4);
    std::size_t depth = 0;
    for (int round = 1; round <= 2; ++round) {
        for (int i = 0; i < 6; ++i) ASSERT_TRUE(pushStamp(queue, {0, i}));
        // Six pushes past the mark of 4 report one crossing at depth 6; the next call returns
        // false until the drained ring is filled past the mark again.
        EXPECT_TRUE(queue.takeHighWaterCrossing(depth));
        EXPECT_EQ(depth, 6u);
        EXPECT_FALSE(queue.takeHighWaterCrossing(depth));
        for (int i = 0; i < 6; ++i) popStamp(queue);
        EXPECT_EQ(queue.stats().highWaterCrossings, static_cast<uint64_t>(round));
    }
}

}  // namespace
}  // namespace orvo_py
