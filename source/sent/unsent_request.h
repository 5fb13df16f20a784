// The answer that tells the application a trade request never left the
// library: the sender stage found no usable trade socket (the link dropped
// with the request still in the ring) or the send failed. The request's
// answer message is made up with the error code kRequestNotSent, the
// request's RequestId, and every field the answer record shares by name
// with the request record (UserLocalID, SecuritiesID, volumes...), so the
// application can tell which order it was; the callback stage then delivers
// it like any answer (onRspInsertOrder, onRspCancelOrder, ...).
#ifndef ORVO_UNSENT_REQUEST_H
#define ORVO_UNSENT_REQUEST_H

#include <cstddef>
#include <cstdint>

// Error code of an answer made up for a request that was never sent. No
// counter uses it; the public header documents it.
constexpr uint16_t kRequestNotSent = 55900;

// Writes into `answer` (kMaxFrameLength bytes) the made-up answer to the one
// request frame at `request` (`length` bytes, its header included). Returns
// the answer's length, or 0 when the frame is no trade request with an
// answer (heartbeats, warm-up, unknown identifiers, a cut frame).
// Whether a request frame of this message has an answer that a made-up
// answer can stand for (trade requests other than the trader
// initialisation).
bool hasNotSentAnswer(uint8_t messageId);

std::size_t composeNotSentAnswer(const char* request, std::size_t length, char* answer);

// Calls `deliver(context, answer, answerLength)` for each request frame of a
// packet (one frame, or a batch packet of several) that has an answer; the
// walk stops at a frame whose length does not fit the packet. Returns the
// number of answers delivered.
using NotSentDelivery = void (*)(void* context, const char* answer, std::size_t length);
int forEachNotSentAnswer(const char* packet, std::size_t length, NotSentDelivery deliver, void* context);

#endif  // ORVO_UNSENT_REQUEST_H
