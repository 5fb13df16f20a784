// The ring: sequence rules, capacity, publication order seen by the consumer,
// the non-blocking claim's race, memory origin and release, and a
// multi-producer stress run.
#include "pipeline/api_disruptor_base.h"
#include "huge_page_probe.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Frees a ring by the same route that allocated it: isMalloc tells ring_memory_release whether the
// block came from the heap or from a mapping of Ring::kHugePageLength bytes.
template <class Ring>
struct RingDeleter {
    bool isMalloc;
    void operator()(Ring* ring) const { ring_memory_release(ring, isMalloc, Ring::kHugePageLength); }
};

template <class Ring>
using RingPtr = std::unique_ptr<Ring, RingDeleter<Ring>>;

template <class Ring>
RingPtr<Ring> MakeRing() {
    // Passing false asks for the huge-page mapping first, and ring_buffer_malloc writes back
    // through the reference whether it fell back to the heap (see the RingMemory tests). The
    // deleter copies the final value so release matches allocation.
    bool isMalloc = false;
    Ring* ring = ring_buffer_malloc<Ring>(isMalloc, Ring::kHugePageLength);
    // Initialises only a block that was obtained. A null ring is still wrapped, so tests can
    // ASSERT_NE on it, and unique_ptr never calls the deleter on null.
    if (ring != nullptr) ring_buffer_init(ring, Ring::kSlots);
    return RingPtr<Ring>(ring, RingDeleter<Ring>{isMalloc});
}

using Small = ring_buffer_t_small;
constexpr uint64_t kSmallSlots = Small::kSlots;

// Claims a sequence and never commits it. The callers use this to hold a sequence open or to
// observe which sequence a claim would take.
uint64_t ClaimBlocking(Small* ring) {
    cursor_t cursor{};
    publisher_next_entry_blocking(ring, &cursor);
    return cursor.sequence;
}

// Claims the next sequence, writes the payload into its slot and commits it. Used when a test
// needs published sequences in claim order.
void PublishBlocking(Small* ring, uint64_t content) {
    cursor_t cursor{};
    publisher_next_entry_blocking(ring, &cursor);
    ring_buffer_acquire_entry(ring, &cursor)->content = content;
    publisher_commit_entry_blocking(ring, &cursor);
}

// Only the sequence field is set. Releasing up to that sequence tells the ring that the consumer
// is done with it, which lets publishers claim slots a full lap ahead.
void Release(Small* ring, const count_t& consumer, uint64_t sequence) {
    cursor_t cursor{};
    cursor.sequence = sequence;
    entry_processor_barrier_release_entry(ring, &consumer, &cursor);
}

// Each control word starts 64 bytes after the previous one, so each sits on its own 64-byte line.
// The entries follow at 320, and the whole record is aligned to a 4096-byte page for both ring
// sizes.
TEST(RingLayout, EveryWordOnItsOwnCacheLineAndRecordPageAligned) {
    EXPECT_EQ(offsetof(Small, reduced_size), 0u);
    EXPECT_EQ(offsetof(Small, slowest_entry_processor), 64u);
    EXPECT_EQ(offsetof(Small, max_read_cursor), 128u);
    EXPECT_EQ(offsetof(Small, write_cursor), 192u);
    EXPECT_EQ(offsetof(Small, entry_processor_cursors), 256u);
    EXPECT_EQ(offsetof(Small, buffer), 320u);
    EXPECT_EQ(alignof(Small), 4096u);
    EXPECT_EQ(alignof(ring_buffer_t), 4096u);
}

TEST(Ring, FreshRingStartsAtOneForPublisherAndConsumer) {
    auto ring = MakeRing<Small>();
    ASSERT_NE(ring, nullptr);
    // reduced_size holds slots minus one, the mask for the index wrap. No consumer slot is in use
    // before registration.
    EXPECT_EQ(ring->reduced_size.count, kSmallSlots - 1);
    EXPECT_EQ(ring->entry_processor_cursors[0].sequence, kRingNoConsumer);

    count_t consumer{};
    // The first sequence a registered consumer reads is 1, the same as the first sequence a
    // publisher claims.
    const uint64_t start = entry_processor_barrier_register(ring.get(), &consumer);
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(consumer.count, 0u);

    cursor_t upper{};
    upper.sequence = start;
    // upper.sequence goes in as the first sequence wanted. A result of 0 means that sequence is
    // not yet readable.
    EXPECT_EQ(entry_processor_barrier_wait_for_nonblocking(ring.get(), &upper), 0);

    cursor_t claim{};
    ASSERT_EQ(publisher_next_entry_nonblocking(ring.get(), &claim), 1);
    EXPECT_EQ(claim.sequence, 1u);
    // Claimed but not committed: still invisible.
    EXPECT_EQ(entry_processor_barrier_wait_for_nonblocking(ring.get(), &upper), 0);
    ring_buffer_acquire_entry(ring.get(), &claim)->content = 77;
    publisher_commit_entry_blocking(ring.get(), &claim);

    // After the commit, the wait succeeds and leaves upper at the last readable sequence, here 1.
    ASSERT_EQ(entry_processor_barrier_wait_for_nonblocking(ring.get(), &upper), 1);
    EXPECT_EQ(upper.sequence, 1u);
    EXPECT_EQ(ring_buffer_show_entry(ring.get(), &upper)->content, 77u);
    // The claim counter moved past 1, so the next claim gets 2 even though no one reads it.
    EXPECT_EQ(ClaimBlocking(ring.get()), 2u);
    // Unregistering frees the consumer slot again.
    entry_processor_barrier_unregister(ring.get(), &consumer);
    EXPECT_EQ(ring->entry_processor_cursors[0].sequence, kRingNoConsumer);
}

TEST(Ring, WithoutConsumerClaimsNeverWaitAndSlotsAreReusedLapAfterLap) {
    auto ring = MakeRing<Small>();
    // With no consumer registered, nothing holds the publisher back, so 3 * N claims all succeed
    // and the sequences run 1..3N. The slot for a sequence is sequence & (N - 1), so slot 0 takes
    // N, then 2N, then 3N.
    for (uint64_t expected = 1; expected <= 3 * kSmallSlots; ++expected) {
        cursor_t cursor{};
        ASSERT_EQ(publisher_next_entry_nonblocking(ring.get(), &cursor), 1) << expected;
        ASSERT_EQ(cursor.sequence, expected);
        ring_buffer_acquire_entry(ring.get(), &cursor)->content = expected;
        publisher_commit_entry_blocking(ring.get(), &cursor);
    }
    // Slot 0 is first used by sequence N and now holds the third lap's value.
    EXPECT_EQ(ring->buffer[0].content, 3 * kSmallSlots);
}

// With the consumer at p, p + N - 1 can be claimed and p + N cannot: the
// non-blocking claim refuses and the blocking claim waits for a release.
TEST(Ring, AtMostNMinusOneSequencesAreOutstanding) {
    auto ring = MakeRing<Small>();
    count_t consumer{};
    ASSERT_EQ(entry_processor_barrier_register(ring.get(), &consumer), 1u);
    // The consumer has released sequences up to 10, so claims are allowed up to 10 + N - 1.
    constexpr uint64_t released = 10;
    for (uint64_t s = 1; s <= released; ++s) PublishBlocking(ring.get(), s);
    Release(ring.get(), consumer, released);

    // Each claim is committed with no payload written, because only the claim limit is under test.
    for (uint64_t s = released + 1; s <= released + kSmallSlots - 1; ++s) {
        cursor_t cursor{};
        ASSERT_EQ(publisher_next_entry_nonblocking(ring.get(), &cursor), 1) << s;
        ASSERT_EQ(cursor.sequence, s);
        publisher_commit_entry_blocking(ring.get(), &cursor);
    }
    cursor_t refused{};
    // The refused claim still reports the sequence it would have taken (10 + N), and the write
    // cursor does not move past 10 + N - 1.
    EXPECT_EQ(publisher_next_entry_nonblocking(ring.get(), &refused), 0);
    EXPECT_EQ(refused.sequence, released + kSmallSlots);
    EXPECT_EQ(ring->write_cursor.sequence, released + kSmallSlots - 1);

    std::atomic<uint64_t> claimed{0};
    // 0 can never be a real claim because sequences start at 1, so claimed == 0 means the thread
    // has not returned.
    std::thread blocked([&] { claimed = ClaimBlocking(ring.get()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(claimed.load(), 0u) << "a full ring must make the blocking claim wait";
    // Releasing 11 moves the limit to 11 + N - 1 = 10 + N, which is exactly the sequence the
    // blocked claim is waiting for.
    Release(ring.get(), consumer, released + 1);
    blocked.join();
    EXPECT_EQ(claimed.load(), released + kSmallSlots);
}

// Two publishers hold s and s + 1; the holder of s + 1 commits first and
// returns at once, but the consumer sees s + 1 only once s is committed.
TEST(Ring, ConsumerSeesCommitsInSequenceOrderWhateverOrderPublishersFinish) {
    auto ring = MakeRing<Small>();
    count_t consumer{};
    const uint64_t start = entry_processor_barrier_register(ring.get(), &consumer);
    // Claims 1, 2 and 3 are all taken before any commit, which mimics three publishers holding
    // adjacent sequences.
    const uint64_t first = ClaimBlocking(ring.get());
    const uint64_t second = ClaimBlocking(ring.get());
    const uint64_t third = ClaimBlocking(ring.get());
    ASSERT_EQ(start, first);
    ASSERT_EQ(second, first + 1);

    // Third and second are committed before first, so the readable end cannot advance: its next
    // sequence, first, is still open.
    for (uint64_t s : {third, second}) {
        cursor_t cursor{};
        cursor.sequence = s;
        ring_buffer_acquire_entry(ring.get(), &cursor)->content = s;
        publisher_commit_entry_blocking(ring.get(), &cursor);  // does not wait for `first`
    }
    cursor_t upper{};
    upper.sequence = start;
    EXPECT_EQ(entry_processor_barrier_wait_for_nonblocking(ring.get(), &upper), 0);
    EXPECT_EQ(upper.sequence, start);

    cursor_t cursor{};
    cursor.sequence = first;
    ring_buffer_acquire_entry(ring.get(), &cursor)->content = first;
    publisher_commit_entry_blocking(ring.get(), &cursor);
    // One wait now exposes all three sequences at once. max_read_cursor has caught up with the
    // out-of-order commits.
    ASSERT_EQ(entry_processor_barrier_wait_for_nonblocking(ring.get(), &upper), 1);
    EXPECT_EQ(upper.sequence, third);
    EXPECT_EQ(ring->max_read_cursor.sequence, third);
    for (uint64_t s = first; s <= third; ++s) {
        cursor.sequence = s;
        EXPECT_EQ(ring_buffer_show_entry(ring.get(), &cursor)->content, s);
    }
}

// The consumer's read stops at the first gap and at its limit, and a slot
// still holding the previous lap's commit does not read as published.
TEST(Ring, ConsumerReadStopsAtGapsLimitsAndStaleLaps) {
    auto ring = MakeRing<Small>();
    count_t consumer{};
    uint64_t next = entry_processor_barrier_register(ring.get(), &consumer);
    // Three laps, consumed in batches that straddle the lap boundaries.
    constexpr uint64_t kBatch = 50;
    // next advances in steps of 50 from 1, and the consumer releases each batch before the next
    // one is published. The publisher therefore never runs into the consumer across the three
    // laps.
    while (next <= 3 * kSmallSlots) {
        const uint64_t from = next;
        for (uint64_t i = 0; i < kBatch; ++i) PublishBlocking(ring.get(), from + i);
        cursor_t upper{};
        upper.sequence = from;
        // The third argument caps the read. From `from`, a cap of 7 ends at from + 6.
        ASSERT_EQ(entry_processor_barrier_wait_for_nonblocking(ring.get(), &upper, 7), 1);
        ASSERT_EQ(upper.sequence, from + 6) << "limited to 7 sequences";
        upper.sequence = from;
        ASSERT_EQ(entry_processor_barrier_wait_for_nonblocking(ring.get(), &upper), 1);
        ASSERT_EQ(upper.sequence, from + kBatch - 1) << "stops before the unclaimed sequence";
        // Checks that each sequence's slot holds its own number. On later laps this proves the
        // slot was overwritten by the current lap.
        for (cursor_t at{}; next <= upper.sequence; ++next) {
            at.sequence = next;
            ASSERT_EQ(ring_buffer_show_entry(ring.get(), &at)->content, next);
        }
        // Releasing the whole batch keeps the publisher's limit ahead of the next 50 claims.
        entry_processor_barrier_release_entry(ring.get(), &consumer, &upper);
    }
    // The next slot holds the commit of `next - N`: not the sequence sought.
    cursor_t upper{};
    // After the loop, next is the first sequence that was never claimed. Its slot's published
    // field still names the sequence from one lap earlier, so the wait must report nothing.
    upper.sequence = next;
    EXPECT_EQ(ring->buffer[next & (kSmallSlots - 1)].published, next - kSmallSlots);
    EXPECT_EQ(entry_processor_barrier_wait_for_nonblocking(ring.get(), &upper), 0);
}

TEST(Ring, NonBlockingClaimThatLosesTheRaceReturnsZeroWithoutRetrying) {
    auto ring = MakeRing<Small>();
    cursor_t loser{};
    // The prepare step reads the sequence a claim would take (1) without taking it.
    ASSERT_TRUE(publisher_prepare_entry_nonblocking(ring.get(), &loser));
    ASSERT_EQ(loser.sequence, 1u);

    cursor_t winner{};
    // A second claimer takes sequence 1 between the loser's prepare and take.
    ASSERT_EQ(publisher_next_entry_nonblocking(ring.get(), &winner), 1);
    ASSERT_EQ(winner.sequence, 1u);

    // The take fails instead of moving on to sequence 2, so a failed non-blocking claim leaves the
    // write cursor where the winner put it.
    EXPECT_FALSE(publisher_take_entry_nonblocking(ring.get(), &loser));
    EXPECT_EQ(ring->write_cursor.sequence, 1u) << "the loser must not claim another sequence";
}

// Concurrent non-blocking claims: every success holds a distinct sequence and
// no sequence is skipped.
TEST(Ring, ConcurrentNonBlockingClaimsNeverShareASequence) {
    auto ring = MakeRing<Small>();
    constexpr int kThreads = 2;
    constexpr int kAttempts = 20000;
    // Each thread appends only to its own vector, so the recording needs no locking.
    std::vector<std::vector<uint64_t>> won(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kAttempts; ++i) {
                cursor_t cursor{};
                // No consumer is registered, so a refusal here can only come from losing the race
                // to the other thread.
                if (publisher_next_entry_nonblocking(ring.get(), &cursor) == 1) {
                    won[t].push_back(cursor.sequence);
                    publisher_commit_entry_blocking(ring.get(), &cursor);
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // Sequences are indexed directly, so the vector needs write_cursor + 1 entries.
    std::vector<bool> seen(ring->write_cursor.sequence + 1, false);
    std::size_t total = 0;
    for (const auto& list : won) {
        for (uint64_t s : list) {
            ASSERT_LT(s, seen.size());
            ASSERT_FALSE(seen[s]) << "sequence " << s << " claimed twice";
            seen[s] = true;
            ++total;
        }
    }
    // The values are distinct and each is at most the write cursor. Since claims start at 1, a
    // count equal to the write cursor means every sequence from 1 to it was handed out once.
    EXPECT_EQ(total, ring->write_cursor.sequence);
}

TEST(RingMemory, HeapBlockWhenAskedIsAlignedZeroedAndFreedByTheHeap) {
#if !defined(ORVO_SANITIZER_BUILD)
    // mallinfo2().uordblks counts heap bytes in use. These checks are compiled only where
    // ORVO_SANITIZER_BUILD is not defined.
    const std::size_t before = mallinfo2().uordblks;
#endif
    // Passing true asks for the heap directly, and the flag must stay true.
    bool isMalloc = true;
    Small* ring = ring_buffer_malloc<Small>(isMalloc, Small::kHugePageLength);
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(isMalloc);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(ring) % kRingAlignment, 0u);
    const auto* bytes = reinterpret_cast<const unsigned char*>(ring);
    // Every byte is zero before ring_buffer_init runs, so the allocation itself zeroes the record.
    for (std::size_t i = 0; i < sizeof(Small); ++i) ASSERT_EQ(bytes[i], 0) << i;
#if !defined(ORVO_SANITIZER_BUILD)
    EXPECT_GE(mallinfo2().uordblks, before + sizeof(Small));
#endif
    EXPECT_TRUE(ring_memory_release(ring, isMalloc, Small::kHugePageLength));
#if !defined(ORVO_SANITIZER_BUILD)
    // Given back to the heap, not unmapped behind its back.
    EXPECT_LT(mallinfo2().uordblks, before + sizeof(Small));
#endif
}

TEST(RingMemory, RefusedHugePageMappingFallsBackToTheHeap) {
    // Whether the kernel granted the mapping is read afterwards, from this
    // process's own huge pages: a reservation made meanwhile by another test
    // process cannot mislead the check.
    const long ownBefore = huge_page_probe::OwnKb();
    // The probe returns a negative value when the process's status file has no huge-page line. The
    // test is then skipped rather than guessing.
    if (ownBefore < 0) GTEST_SKIP() << "no HugetlbPages line in /proc/self/status";
    bool isMalloc = false;
    Small* ring = ring_buffer_malloc<Small>(isMalloc, Small::kHugePageLength);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(ring) % kRingAlignment, 0u);
    // The ring must work whichever kind of memory it got. The first sequence, 1, lands in
    // buffer[1].
    ring_buffer_init(ring, Small::kSlots);
    PublishBlocking(ring, 5);
    EXPECT_EQ(ring->buffer[1].content, 5u);
    // This process's own huge-page total grew only if the mapping was granted. That decides which
    // value isMalloc must hold.
    const bool onHugePage = huge_page_probe::OwnKb() > ownBefore;
    EXPECT_EQ(isMalloc, !onHugePage) << "the owner must be told whether to free with the heap";
    EXPECT_TRUE(ring_memory_release(ring, isMalloc, Small::kHugePageLength));
    // The skip comes after the release, so the block is freed either way.
    if (onHugePage) GTEST_SKIP() << "the kernel granted a huge page: the fallback was not exercised";
}

TEST(RingMemory, MappedBlockIsReleasedByUnmapping) {
    // A mapping obtained without huge pages stands in for a huge-page block
    // (which spans whole huge pages): release with isMalloc false must unmap
    // it, whole.
    const std::size_t length = ring_huge_page_length(16384);
    void* mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    EXPECT_TRUE(ring_memory_release(mapping, false, 16384));
    // 0x1001 is not a multiple of the page size, so the unmap fails. The release must report
    // false.
    EXPECT_FALSE(ring_memory_release(reinterpret_cast<void*>(0x1001), false, 16384))
        << "an unmapping failure is reported";
}

TEST(RingBig, GeometryAndIndexWrap) {
    auto ring = MakeRing<ring_buffer_t>();
    ASSERT_NE(ring, nullptr);
    // The big ring's mask. Slot indices wrap at this value plus one.
    EXPECT_EQ(ring->reduced_size.count, 524287u);
    // Moving the write cursor to the last sequence of the first lap makes the next claim land on
    // kSlots. kSlots & (kSlots - 1) is 0, so that claim wraps to slot 0.
    ring->write_cursor.sequence = ring_buffer_t::kSlots - 1;
    cursor_t cursor{};
    publisher_next_entry_blocking(ring.get(), &cursor);
    EXPECT_EQ(cursor.sequence, ring_buffer_t::kSlots);
    EXPECT_EQ(ring_buffer_acquire_entry(ring.get(), &cursor), &ring->buffer[0]);
    publisher_commit_entry_blocking(ring.get(), &cursor);
    EXPECT_EQ(ring->buffer[0].published, ring_buffer_t::kSlots);
    cursor_t upper{};
    upper.sequence = ring_buffer_t::kSlots;
    // No consumer is registered, so the wait starting at kSlots finds slot 0's published field
    // equal to kSlots and succeeds.
    ASSERT_EQ(entry_processor_barrier_wait_for_nonblocking(ring.get(), &upper), 1);
    EXPECT_EQ(upper.sequence, ring_buffer_t::kSlots);
}

// ---------------------------------------------------------------------------
// Stress: several producers publish numbered frames through the small ring
// while one consumer checks that each producer's frames arrive exactly once
// and in order, and that every slot it reads carries the payload of the
// sequence it reads it as (a slot read before its commit would not). Half the
// producers claim with the blocking claim, half retry the non-blocking one.
// The payload block of a slot carries (sequence, producer, number).
// ---------------------------------------------------------------------------
struct StressFrame {
    // Sequence the producer claimed for this slot. The reader compares it with the sequence it
    // reads the slot as.
    uint64_t sequence;
    uint32_t producer;
    uint32_t number;
    // Pads the frame to 8 + 4 + 4 + 48 = 64 bytes.
    char filler[48];
};

int StressFramesPerProducer() {
    // The environment variable overrides the count. std::atoi turns non-numeric text into 0, so no
    // frames are sent and the reader exits at once.
    if (const char* text = std::getenv("ORVO_RING_STRESS_FRAMES")) return std::atoi(text);
#if defined(ORVO_TSAN_BUILD)
    return 10000;  // ThreadSanitizer runs each access many times slower
#else
    return 60000;
#endif
}

// Even-numbered producers use the blocking claim. Odd ones retry the non-blocking claim and yield
// after each refusal until it succeeds.
void ClaimForStress(Small* ring, cursor_t* cursor, bool blocking) {
    if (blocking) {
        publisher_next_entry_blocking(ring, cursor);
        return;
    }
    while (publisher_next_entry_nonblocking(ring, cursor) == 0) std::this_thread::yield();
}

TEST(RingStress, ManyProducersOneConsumerEveryFrameOnceAndInOrder) {
    auto ring = MakeRing<Small>();
    // Producers write a frame here before committing, and the ring entry carries only the frame's
    // index. A slot read before its commit would therefore show a stale index or stale frame.
    std::vector<StressFrame> payload(kSmallSlots);
    constexpr uint32_t kProducers = 4;
    const uint32_t perProducer = static_cast<uint32_t>(StressFramesPerProducer());
    const uint64_t total = uint64_t{kProducers} * perProducer;

    count_t consumer{};
    // last is both the next sequence to read and the start of the next wait.
    uint64_t last = entry_processor_barrier_register(ring.get(), &consumer);
    std::vector<uint32_t> nextExpected(kProducers, 0);
    uint64_t received = 0;
    uint64_t outOfOrder = 0;
    uint64_t wrongSlot = 0;
    std::thread reader([&] {
        cursor_t upper{};
        upper.sequence = last;
        // Only the reader thread touches received, outOfOrder, wrongSlot and nextExpected until it
        // is joined.
        while (received < total) {
            if (!entry_processor_barrier_wait_for_nonblocking(ring.get(), &upper)) {
                std::this_thread::yield();
                continue;
            }
            for (cursor_t at{}; last <= upper.sequence; ++last) {
                at.sequence = last;
                const uint64_t index = ring_buffer_show_entry(ring.get(), &at)->content;
                const StressFrame& frame = payload[index];
                // The index must be the one computed from the sequence read, and the frame there
                // must have been written for that same sequence.
                if (index != (last & Small::kPayloadMask) || frame.sequence != last) ++wrongSlot;
                if (frame.producer >= kProducers || frame.number != nextExpected[frame.producer]) ++outOfOrder;
                // Resynchronises on the frame's number, so one out-of-order frame is counted once
                // and not again for every later frame.
                if (frame.producer < kProducers) nextExpected[frame.producer] = frame.number + 1;
                ++received;
            }
            // Releasing the batch lets producers claim the slots just read. The frames for those
            // sequences are not touched again before then.
            entry_processor_barrier_release_entry(ring.get(), &consumer, &upper);
            upper.sequence = last;
        }
    });

    std::vector<std::thread> producers;
    for (uint32_t p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (uint32_t n = 0; n < perProducer; ++n) {
                cursor_t cursor{};
                // p % 2 == 0 splits the four producers two and two between the blocking and the
                // retrying claim.
                ClaimForStress(ring.get(), &cursor, p % 2 == 0);
                const uint64_t index = cursor.sequence & Small::kPayloadMask;
                payload[index].sequence = cursor.sequence;
                payload[index].producer = p;
                payload[index].number = n;
                ring_buffer_acquire_entry(ring.get(), &cursor)->content = index;
                publisher_commit_entry_blocking(ring.get(), &cursor);
            }
        });
    }
    // Producers are joined first. The reader ends only after it has counted all `total` frames, so
    // it is joined second.
    for (auto& producer : producers) producer.join();
    reader.join();
    entry_processor_barrier_unregister(ring.get(), &consumer);

    EXPECT_EQ(received, total);
    EXPECT_EQ(outOfOrder, 0u);
    EXPECT_EQ(wrongSlot, 0u);
    for (uint32_t p = 0; p < kProducers; ++p) EXPECT_EQ(nextExpected[p], perProducer) << "producer " << p;
}

}  // namespace
