// The trade requests written to the trade socket that the counter is not yet
// known to have read. Bytes written into a socket are not delivered when the
// counter closes the connection before reading them; the library keeps a copy
// of each request frame until an answer shows that the counter read it, and
// after the next login compares the copies of the lost connection with the
// highest UserLocalID the counter reports (MaxUserLocalID of the login
// answer): a request above it never reached the counter and is reported to
// the application with kRequestNotSent, exactly once.
//
// The counter reads a connection in order, so an answer to one request proves
// that every request sent before it on the same connection was read too.
//
// Fixed capacity, allocated once: nothing on the send path allocates. The
// copies never limit how many requests are in flight: when the log is full
// (a counter that reads but answers far behind, or callbacks far behind the
// counter) the oldest copy gives way. Those copies can no longer be checked
// after a lost link: they are counted, the first of an episode is logged,
// and the next reconciliation tells how many went unchecked.
// Used by one thread at a time (the sending thread, or the holder of the
// channel's send lock).
#ifndef ORVO_SENT_LOG_H
#define ORVO_SENT_LOG_H

#include <cstddef>
#include <cstdint>
#include <vector>

// The onApiMsg text (with the not-sent code) of a reconciliation that found
// copies given way; the argument is their number.
inline constexpr char kUncheckedCopiesText[] =
    "trade link lost: %zu request(s) written to it could not be checked, their copies gave way while the counter "
    "was behind; query the orders to find them";

class SentLog {
public:
    // Enough for a backlog of tens of thousands of requests (about 5 MiB).
    static constexpr std::size_t kCapacity = 32768;
    // The largest trade request frame (a quote: 16 + 114 bytes) fits.
    static constexpr std::size_t kFrameBytes = 136;

    SentLog();

    // Keeps a copy of each answered trade request of a packet (one frame, or
    // a batch packet of several) just written whole to connection
    // `generation`. Returns the number of frames kept.
    int recordPacket(const char* packet, std::size_t length, uint64_t generation);
    // A frame received on connection `generation`: when it answers a kept
    // request of that connection, that request and every request kept before
    // it on the connection are forgotten.
    void acknowledge(const char* frame, std::size_t length, uint64_t generation);
    // Requests of connections other than `current` whose UserLocalID is above
    // `maxSeen` are handed to `report` (the frame and its length); every
    // request of those connections is then forgotten. Returns the number
    // reported.
    using Report = void (*)(void* context, const char* frame, std::size_t length);
    int reconcile(uint32_t maxSeen, uint64_t current, Report report, void* context);
    // The copies of connections other than `current` that gave way before
    // they could be checked (neither reported nor known to be read), counted
    // since the last call; the count is then forgotten. Called with each
    // reconciliation.
    std::size_t takeUnchecked(uint64_t current);

    // Free entries.
    std::size_t room() const { return kCapacity - m_size; }
    std::size_t size() const { return m_size; }
    // Unanswered copies that gave way since the log was created.
    uint64_t givenWay() const { return m_givenWay; }

private:
    struct Entry {
        uint64_t generation;
        int32_t requestId;
        uint32_t userLocalId;
        uint8_t messageId;
        bool acknowledged;
        uint16_t length;
        char frame[kFrameBytes];
    };
    Entry& at(std::size_t index) { return m_entries[(m_head + index) % kCapacity]; }
    void push(const char* frame, std::size_t length, uint64_t generation);
    // The oldest copy gives way to a new one.
    void giveWay();
    // Drops acknowledged entries from the front.
    void popAcknowledged();
    // Whether message `answerId` answers request message `requestId`.
    static bool answers(uint8_t answerId, uint8_t requestId);

    std::vector<Entry> m_entries;
    std::size_t m_head = 0;
    std::size_t m_size = 0;
    // Unanswered copies that gave way: those of older connections, and
    // those of the latest connection that lost one.
    uint64_t m_givenWay = 0;
    std::size_t m_uncheckedOlder = 0;
    std::size_t m_uncheckedLatest = 0;
    uint64_t m_uncheckedGeneration = 0;
    // Copies are giving way; logged once per episode, which ends when the
    // log is down to three quarters.
    bool m_givingWay = false;
    // Offset of UserLocalID in each request message's record; -1: none.
    int16_t m_localIdOffset[256];
};

#endif  // ORVO_SENT_LOG_H
