// Reading the header of a frame from the counter: the error record handed to
// the callbacks and the start of the body.
#ifndef ORVO_RESPONSE_FRAME_H
#define ORVO_RESPONSE_FRAME_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "OrvoSecuritiesUserApiStruct.h"
#include "protocol/message_catalogue.h"

// Longest text placed in COrvoRspInfo::ErrorMsg; the byte after it is zero.
constexpr unsigned kRspErrorTextMax = sizeof(TOrvoErrorMsgType) - 1;

// Text of an error code for a market ('1'..'4', anything else: manager).
using ErrorTextLookup = const char* (*)(unsigned code, char market);

// Fills info from the header: ErrorID = ErrorId; ErrorMsg = "OK" for 0,
// otherwise the catalogue text of (ErrorId, Market), cut to 80 characters
// and always zero-terminated.
void GetRspErrInfo(const COrvoFairRspHeadField* head, COrvoRspInfo* info);
// The same with another source of error texts.
void GetRspErrInfo(const COrvoFairRspHeadField* head, COrvoRspInfo* info, ErrorTextLookup lookup);

// A one-byte flag of a received record, such as IsLast: any non-zero byte is
// true. The counter's byte is read as a byte, because reading it as a bool
// when it is neither 0 nor 1 is undefined.
inline bool wireFlag(const bool& field) {
    unsigned char byte;
    std::memcpy(&byte, &field, sizeof(byte));
    return byte != 0;
}

// Start of the response body.
inline char* GetRspData(char* frame) {
    return frame + sizeof(COrvoFairRspHeadField);
}
inline const char* GetRspData(const char* frame) {
    return frame + sizeof(COrvoFairRspHeadField);
}

// Bytes of a frame of message `id` that its handlers may read: the header and
// the longest body the catalogue gives the message (the header alone for a
// message outside the catalogue).
template <typename Id>
constexpr std::size_t readableFrameSize(Id id) {
    const auto* info = findMessage(id);
    const std::size_t body = info ? std::max({info->bodySize, info->extendedBodySize, info->recordSize}) : 0;
    return sizeof(COrvoFairRspHeadField) + body;
}

// Zeroes the bytes of a received frame from `length` up to what the handlers
// of its message (of identifier space Id) read, at most `capacity`: a frame
// shorter than its record is read with zeros behind it, never with the bytes
// of an earlier frame in the same buffer. `length` covers the header.
template <typename Id>
void clearFrameTail(char* frame, std::size_t length, std::size_t capacity) {
    const auto id = static_cast<Id>(reinterpret_cast<const COrvoFairRspHeadField*>(frame)->MessageID);
    const std::size_t end = std::min(readableFrameSize(id), capacity);
    if (end > length) std::memset(frame + length, 0, end - length);
}

// Query channel, before GetRspErrInfo. Sets ErrorID from the header. When
// the frame is a login or fund-transfer answer that carries a non-empty
// 256-byte error text behind its record, puts the first 80 bytes of that
// text into ErrorMsg, rewrites head->MessageLength to the plain frame length
// and returns true; otherwise returns false and the caller runs
// GetRspErrInfo.
bool ExtendFieldAdapter(int frameLength, const char* frame, TradeMsgId id, COrvoRspInfo* info,
                        COrvoFairRspHeadField* head);

#endif
