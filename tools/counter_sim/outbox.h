// Where answers go. A desk builds an answer frame and hands it to the
// outbox together with the destination; the server applies the channel's
// faults (delay, noise, mute) and queues the bytes on the connection.
#ifndef ORVO_COUNTER_SIM_OUTBOX_H
#define ORVO_COUNTER_SIM_OUTBOX_H

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "OrvoSecuritiesUserApiStruct.h"
#include "frame_reader.h"

namespace counter_sim {

struct Connection;

// An answer goes back on a TCP connection, or, for an order that came over
// UDP from a session without a trade connection, to the datagram's sender.
struct Destination {
    Connection* connection = nullptr;
    bool udp = false;
    sockaddr_in udpPeer{};
};

class Outbox {
public:
    virtual ~Outbox() = default;
    // Queues one complete response frame.
    virtual void deliver(const Destination& to, const uint8_t* frame, size_t length) = 0;
};

// Builds response frames for one request: the header carries the request's
// RequestId and the session's market; every frame gets the next counter
// sequence number of the destination.
class Reply {
public:
    Reply(Outbox& outbox, const Destination& to, int32_t requestId, char market)
        : m_outbox(outbox), m_to(to), m_requestId(requestId), m_market(market) {}

    template <class Record>
    void send(uint8_t messageId, const Record& record, uint16_t errorId = 0, bool isLast = true) {
        sendBody(messageId, &record, sizeof(Record), errorId, isLast);
    }

    // The record followed by the 256-byte error text (refused logins and fund
    // transfers).
    template <class Record>
    void sendWithLongText(uint8_t messageId, const Record& record, uint16_t errorId, const char* text) {
        uint8_t body[sizeof(Record) + kLongTextBytes] = {};
        std::memcpy(body, &record, sizeof(Record));
        std::strncpy(reinterpret_cast<char*>(body + sizeof(Record)), text, kLongTextBytes - 1);
        sendBody(messageId, body, sizeof(body), errorId, true);
    }

    // One frame per record, IsLast on the last only; an empty list becomes one
    // zeroed record carrying `emptyError`.
    template <class Record, class List>
    void sendAll(uint8_t messageId, const List& records, uint16_t emptyError) {
        if (records.empty()) {
            Record empty{};
            send(messageId, empty, emptyError, true);
            return;
        }
        size_t left = records.size();
        for (const Record& record : records) send(messageId, record, 0, --left == 0);
    }

    void sendBody(uint8_t messageId, const void* body, size_t bytes, uint16_t errorId, bool isLast);

    const Destination& destination() const { return m_to; }
    int32_t requestId() const { return m_requestId; }

    static constexpr size_t kLongTextBytes = 256;

private:
    Outbox& m_outbox;
    Destination m_to;
    int32_t m_requestId;
    char m_market;
};

// Fills a response header.
void fillResponseHeader(COrvoFairRspHeadField& head, uint8_t messageId, size_t frameBytes, int32_t requestId,
                        uint32_t seqNo, bool isLast, uint16_t errorId, char market);

}  // namespace counter_sim

#endif  // ORVO_COUNTER_SIM_OUTBOX_H
