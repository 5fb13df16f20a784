// The lock-free ring under the two pipeline stages: a sequence-numbered,
// multi-producer, single-consumer disruptor.
//
// The ring holds only two 8-byte words per slot and the cursors; the bytes of
// a message live in a payload area owned by the stage, one fixed-size block
// per slot, addressed by the same index. Publishers claim increasing sequence
// numbers, fill their slot and block, and mark the slot published with its
// own sequence number; the consumer reads every sequence from its position up
// to the first slot not yet published (the highest contiguous published
// sequence) and releases what it has processed, which gives publishers room
// again.
//
// Publishers never wait for each other: a publisher that finishes writing
// before an earlier one marks its slot and returns; the consumer still sees
// the frames in sequence order because it stops at the first gap. (A commit
// that waited for the previous sequence would make a producer preempted in
// the middle of its publish stall every other producer until it runs again.)
//
// Memory ordering:
//  - a claim takes `write_cursor` with a locked fetch-and-add (blocking) or a
//    compare-and-swap (non-blocking);
//  - a commit stores the sequence into its slot's `published` word with
//    release after the slot and payload writes; the consumer loads that word
//    with acquire and reads the slot only when it equals the sequence sought;
//  - `max_read_cursor` is the highest contiguous published sequence the
//    consumer has found, written by the consumer only;
//  - the consumer stores its position with release after it has finished
//    reading, and claimers read it with acquire before they reuse a slot;
//  - `slowest_entry_processor` is only a hint (the lowest consumer position
//    seen by the last claim, where a consumer that registers starts), written
//    with release by every claimer; a claim that finds room against it does
//    not read the consumers' positions.
// No lock and no condition variable: a blocking claim's wait for room
// (backoff.h) spins, then yields, then sleeps briefly in a loop: most waits
// are for another publisher in the middle of its own commit.
//
// Sequences start at 1: a fresh ring has every cursor and slot at 0, so no
// slot reads as published before its first commit.
#ifndef ORVO_API_DISRUPTOR_BASE_H
#define ORVO_API_DISRUPTOR_BASE_H

#include <cstddef>
#include <cstdint>

#include "pipeline/backoff.h"

// The consumer slot of a ring without a registered consumer.
inline constexpr uint64_t kRingNoConsumer = UINT64_MAX;
inline constexpr std::size_t kRingCacheLine = 64;
inline constexpr std::size_t kRingAlignment = 4096;

// Every counter, cursor and slot fills a cache line of its own so that
// publishers and the consumer never share one.
struct count_t {
    uint64_t count;
    char padding[kRingCacheLine - sizeof(uint64_t)];
};

struct cursor_t {
    uint64_t sequence;
    char padding[kRingCacheLine - sizeof(uint64_t)];
};

// A slot: the stage's word and the sequence last committed into it, on one
// line so that the consumer takes both with one transfer.
struct entry_t {
    uint64_t content;
    uint64_t published;
    char padding[kRingCacheLine - 2 * sizeof(uint64_t)];
};

static_assert(sizeof(count_t) == kRingCacheLine && sizeof(cursor_t) == kRingCacheLine &&
                  sizeof(entry_t) == kRingCacheLine,
              "ring words must fill one cache line each");

// A ring of 2^SlotShift slots. HugePageLength is the length first tried with a
// huge-page mapping for the ring (the owning stage's m_bufferLen).
template <unsigned SlotShift, std::size_t HugePageLength>
struct alignas(kRingAlignment) ring_buffer_slots {
    static constexpr unsigned kSlotShift = SlotShift;
    static constexpr uint64_t kSlots = uint64_t{1} << SlotShift;
    // Index mask of the payload blocks: payload + (sequence & mask) * block size.
    static constexpr uint64_t kPayloadMask = kSlots - 1;
    static constexpr std::size_t kHugePageLength = HugePageLength;
    static constexpr std::size_t kConsumers = 1;

    count_t reduced_size;                          // slots - 1, the index mask
    cursor_t slowest_entry_processor;              // lowest consumer position seen by the last claim
    cursor_t max_read_cursor;                      // highest contiguous published sequence found
    cursor_t write_cursor;                         // highest claimed sequence
    cursor_t entry_processor_cursors[kConsumers];  // consumer's released position, or all ones
    entry_t buffer[kSlots];
};

// The big ring (ApiMode non-zero) and the small ring (ApiMode zero).
using ring_buffer_t = ring_buffer_slots<19, 67108864>;
using ring_buffer_t_small = ring_buffer_slots<7, 16384>;

static_assert(ring_buffer_t::kSlots == 524288 && ring_buffer_t::kPayloadMask == 0x7FFFF, "big ring");
static_assert(ring_buffer_t_small::kSlots == 128 && ring_buffer_t_small::kPayloadMask == 0x7F, "small ring");
static_assert(sizeof(ring_buffer_t_small) <= ring_buffer_t_small::kHugePageLength, "small ring mapping");
static_assert(sizeof(ring_buffer_t) <= ring_buffer_t::kHugePageLength, "big ring mapping");

// ---------------------------------------------------------------------------
// Memory. A block is first tried as an anonymous private huge-page mapping of
// mapLength bytes (zeroed) and otherwise taken from the heap, 4096-aligned,
// with heapLength bytes. isMalloc is in/out: already true means "heap only";
// on return it tells which release the block needs. failurePrefix, when not
// null, is printed with the system error when the mapping is refused.
// ---------------------------------------------------------------------------
// `length` rounded up to a whole number of huge pages: the length every
// huge-page mapping is made and released with.
std::size_t ring_huge_page_length(std::size_t length);
void* ring_memory_acquire(bool& isMalloc, std::size_t mapLength, std::size_t heapLength, const char* failurePrefix);
// Frees a block with the release matching its origin; false when an
// unmapping failed (the heap release cannot fail).
bool ring_memory_release(void* block, bool isMalloc, std::size_t mapLength);

template <class Ring>
Ring* ring_buffer_malloc(bool& isMalloc, std::size_t len) {
    return static_cast<Ring*>(ring_memory_acquire(isMalloc, len, sizeof(Ring), "use malloc,huge page mmap fail:"));
}

namespace ring_atomic {
inline uint64_t load_acquire(const uint64_t& word) {
    return __atomic_load_n(&word, __ATOMIC_ACQUIRE);
}
inline uint64_t load_relaxed(const uint64_t& word) {
    return __atomic_load_n(&word, __ATOMIC_RELAXED);
}
inline void store_release(uint64_t& word, uint64_t value) {
    __atomic_store_n(&word, value, __ATOMIC_RELEASE);
}
inline void store_relaxed(uint64_t& word, uint64_t value) {
    __atomic_store_n(&word, value, __ATOMIC_RELAXED);
}
}  // namespace ring_atomic

// Resets a ring for `size` slots: everything zero, no consumer registered.
template <class Ring>
void ring_buffer_init(Ring* ring, uint64_t size) {
    __builtin_memset(static_cast<void*>(ring), 0, sizeof(Ring));
    for (cursor_t& consumer : ring->entry_processor_cursors) consumer.sequence = kRingNoConsumer;
    // A locked exchange: stores the mask and acts as the full fence that
    // makes the reset visible before the ring is handed to other threads.
    __atomic_exchange_n(&ring->reduced_size.count, size - 1, __ATOMIC_SEQ_CST);
}

// The slot of cursor->sequence, for the publisher that claimed it.
template <class Ring>
entry_t* ring_buffer_acquire_entry(Ring* ring, const cursor_t* cursor) {
    return &ring->buffer[cursor->sequence & ring->reduced_size.count];
}

// The slot of cursor->sequence, for the consumer.
template <class Ring>
const entry_t* ring_buffer_show_entry(const Ring* ring, const cursor_t* cursor) {
    return &ring->buffer[cursor->sequence & ring->reduced_size.count];
}

// Registers the consumer: writes its slot index into number->count and returns
// the first sequence it is to read. Spins while no consumer slot is free.
template <class Ring>
uint64_t entry_processor_barrier_register(Ring* ring, count_t* number) {
    for (;;) {
        for (std::size_t i = 0; i < Ring::kConsumers; ++i) {
            uint64_t expected = kRingNoConsumer;
            const uint64_t start = ring_atomic::load_relaxed(ring->slowest_entry_processor.sequence);
            if (__atomic_compare_exchange_n(&ring->entry_processor_cursors[i].sequence, &expected, start, false,
                                            __ATOMIC_ACQ_REL, __ATOMIC_RELAXED)) {
                number->count = i;
                if (start == 0) {
                    ring_atomic::store_release(ring->entry_processor_cursors[i].sequence, 1);
                    return 1;
                }
                return start;
            }
        }
        sleepBriefly();
    }
}

template <class Ring>
void entry_processor_barrier_unregister(Ring* ring, const count_t* number) {
    ring_atomic::store_release(ring->entry_processor_cursors[number->count].sequence, kRingNoConsumer);
}

// The consumer has finished with everything up to cursor->sequence.
template <class Ring>
void entry_processor_barrier_release_entry(Ring* ring, const count_t* number, const cursor_t* cursor) {
    ring_atomic::store_release(ring->entry_processor_cursors[number->count].sequence, cursor->sequence);
}

// True when the slot of `sequence` holds that sequence's commit.
template <class Ring>
bool ring_buffer_is_published(const Ring* ring, uint64_t sequence) {
    return ring_atomic::load_acquire(ring->buffer[sequence & ring->reduced_size.count].published) == sequence;
}

// 0 when cursor->sequence is not published yet; otherwise 1 with
// cursor->sequence set to the highest published sequence s such that every
// sequence from the given one to s is published, looking at most `limit`
// sequences ahead (a consumer that takes a few frames per pass need not scan
// a long backlog every time).
template <class Ring>
[[nodiscard]] int entry_processor_barrier_wait_for_nonblocking(Ring* ring, cursor_t* cursor,
                                                               uint64_t limit = Ring::kSlots) {
    uint64_t sequence = cursor->sequence;
    if (!ring_buffer_is_published(ring, sequence)) return 0;
    const uint64_t end = sequence + limit;
    while (sequence + 1 != end && ring_buffer_is_published(ring, sequence + 1)) ++sequence;
    cursor->sequence = sequence;
    ring_atomic::store_relaxed(ring->max_read_cursor.sequence, sequence);
    return 1;
}

// The lowest consumer position, stored as the hint in slowest_entry_processor.
// Without a consumer, sequence with the index bits cleared: the room test then
// always passes and publishers overwrite slots lap after lap.
// Out of line: the claim's common case never gets here, and keeping the
// consumer scan out keeps the room test small enough to inline.
template <class Ring>
[[gnu::noinline]] uint64_t ring_buffer_slowest_consumer(Ring* ring, uint64_t sequence) {
    uint64_t slowest = kRingNoConsumer;
    for (const cursor_t& consumer : ring->entry_processor_cursors) {
        const uint64_t position = ring_atomic::load_acquire(consumer.sequence);
        if (position < slowest) slowest = position;
    }
    if (slowest == kRingNoConsumer) slowest = sequence & ~ring->reduced_size.count;
    ring_atomic::store_release(ring->slowest_entry_processor.sequence, slowest);
    return slowest;
}

// True when `sequence` may be claimed without overwriting an unreleased slot:
// at most slots - 1 sequences are outstanding.
//
// Consumers only move forward, so room seen against the remembered slowest
// position is still there: the consumers' cache lines, which the consumer
// keeps writing, are read only when the remembered position leaves no room.
// The hint is stored with release after the consumers' positions were read
// with acquire, so a claimer that trusts it also sees the consumer's reads of
// the slot completed.
template <class Ring>
[[gnu::always_inline]] inline bool ring_buffer_has_room(Ring* ring, uint64_t sequence) {
    const uint64_t remembered = ring_atomic::load_acquire(ring->slowest_entry_processor.sequence);
    if (sequence - remembered <= ring->reduced_size.count) return true;
    return sequence - ring_buffer_slowest_consumer(ring, sequence) <= ring->reduced_size.count;
}

// The two steps of the non-blocking claim, kept apart so that the race of the
// second can be shown. First: the next sequence into cursor, and whether there
// is room for it.
template <class Ring>
[[nodiscard, gnu::always_inline]] inline bool publisher_prepare_entry_nonblocking(Ring* ring, cursor_t* cursor) {
    cursor->sequence = ring_atomic::load_relaxed(ring->write_cursor.sequence) + 1;
    return ring_buffer_has_room(ring, cursor->sequence);
}

// Second: take cursor->sequence if no other publisher has claimed it in the
// meantime. No retry.
template <class Ring>
[[nodiscard, gnu::always_inline]] inline bool publisher_take_entry_nonblocking(Ring* ring, const cursor_t* cursor) {
    // Sequentially consistent (on x86 the same locked instruction as
    // acquire-release): a stage that closes reads the cursor after raising
    // its flag, and a claimer reads the flag after its claim, so one of the
    // two always sees the other (DisruptorStage::close).
    uint64_t expected = cursor->sequence - 1;
    return __atomic_compare_exchange_n(&ring->write_cursor.sequence, &expected, cursor->sequence, false,
                                       __ATOMIC_SEQ_CST, __ATOMIC_RELAXED);
}

// Tries once to claim the next sequence: 1 with it in cursor->sequence, or 0
// when the ring is full or another publisher won the claim.
template <class Ring>
[[nodiscard, gnu::always_inline]] inline int publisher_next_entry_nonblocking(Ring* ring, cursor_t* cursor) {
    return publisher_prepare_entry_nonblocking(ring, cursor) && publisher_take_entry_nonblocking(ring, cursor) ? 1 : 0;
}

// Claims the next sequence; never fails, waits while the ring is full.
template <class Ring>
void publisher_next_entry_blocking(Ring* ring, cursor_t* cursor) {
    const uint64_t sequence = __atomic_add_fetch(&ring->write_cursor.sequence, 1, __ATOMIC_SEQ_CST);
    backoffUntil([&] { return ring_buffer_has_room(ring, sequence); });
    cursor->sequence = sequence;
}

// Commits cursor->sequence after its slot and payload are written: marks the
// slot published with release. Never waits, whatever the earlier sequences'
// state: the consumer's read stops at the first unpublished sequence, so
// frames still reach it in sequence order. The store touches only the slot's
// own line, which this publisher already holds from writing `content`.
template <class Ring>
void publisher_commit_entry_blocking(Ring* ring, const cursor_t* cursor) {
    ring_atomic::store_release(ring_buffer_acquire_entry(ring, cursor)->published, cursor->sequence);
}

#endif  // ORVO_API_DISRUPTOR_BASE_H
