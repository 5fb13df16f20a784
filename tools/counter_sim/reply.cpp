#include <cstring>

#include "outbox.h"

namespace counter_sim {

void fillResponseHeader(COrvoFairRspHeadField& head, uint8_t messageId, size_t frameBytes, int32_t requestId,
                        uint32_t seqNo, bool isLast, uint16_t errorId, char market) {
    std::memset(&head, 0, sizeof(head));
    head.ProtocolId = kProtocolByte;
    head.MessageID = messageId;
    head.MessageLength = static_cast<uint16_t>(frameBytes);
    head.RequestId = requestId;
    head.SeqNo = seqNo;
    head.IsLast = isLast;
    head.ErrorId = errorId;
    head.Market = market;
}

void Reply::sendBody(uint8_t messageId, const void* body, size_t bytes, uint16_t errorId, bool isLast) {
    uint8_t frame[kMaxFrameBytes];
    size_t length = kResponseHeaderBytes + bytes;
    if (length > sizeof(frame)) return;  // no answer of the protocol is this long
    COrvoFairRspHeadField head;
    // The destination stamps its own sequence number when it queues the frame.
    fillResponseHeader(head, messageId, length, m_requestId, 0, isLast, errorId, m_market);
    std::memcpy(frame, &head, sizeof(head));
    std::memcpy(frame + kResponseHeaderBytes, body, bytes);
    m_outbox.deliver(m_to, frame, length);
}

}  // namespace counter_sim
