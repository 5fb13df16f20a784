// One accepted TCP connection: its byte streams and the protocol state the
// simulator keeps for it.
#ifndef ORVO_COUNTER_SIM_CONNECTION_H
#define ORVO_COUNTER_SIM_CONNECTION_H

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

#include "frame_reader.h"
#include "sim_config.h"

namespace counter_sim {

using Clock = std::chrono::steady_clock;

// Everything the event loop polls starts with its kind.
struct Pollable {
    enum class Kind : uint8_t { Listener, Udp, Wake, Connection };
    explicit Pollable(Kind k) : kind(k) {}
    Kind kind;
};

struct DelayedFrame {
    Clock::time_point due;
    std::vector<uint8_t> bytes;
};

struct Connection : Pollable {
    Connection() : Pollable(Kind::Connection) {}

    uint64_t serial = 0;
    int fd = -1;
    Channel channel = Channel::Query;
    sockaddr_in peer{};

    FrameReader reader;
    std::vector<uint8_t> out;  // bytes not yet written
    size_t outHead = 0;
    bool readArmed = true;  // EPOLLIN is asked for (not while reads are held)
    bool writeArmed = false;
    bool queuedForFlush = false;
    std::deque<DelayedFrame> delayed;
    // The answer-rate cap: when the next request may be answered, and when
    // the request being handled is (set on its first answer).
    Clock::time_point nextAnswerTurn;
    Clock::time_point answerTurn;
    bool handlingRequest = false;
    bool turnTaken = false;

    // Protocol state.
    bool hasSession = false;
    int16_t sessionId = 0;
    bool seqStarted = false;
    uint32_t lastSeq = 0;
    uint64_t framesIn = 0;
    uint32_t seqOut = 0;  // counter's sequence number of the frames sent
    Clock::time_point lastSent;
    Clock::time_point lastReceived;

    bool closeWhenFlushed = false;  // fault: close after the current answers
    bool dead = false;              // closed; freed at the end of the loop pass

    size_t pendingOut() const { return out.size() - outHead; }
};

}  // namespace counter_sim

#endif  // ORVO_COUNTER_SIM_CONNECTION_H
