/*
 * Builds the made-up answer of a trade request that never reached the counter. The answer message
 * is the next identifier, and its header carries kRequestNotSent with the request's RequestId and
 * SeqNo. Its body takes the request fields that match by name, kind and size. forEachNotSentAnswer
 * does this for each frame of a packet.
 */
#include "sent/unsent_request.h"

#include <cstring>

#include "OrvoSecuritiesUserApiStruct.h"
#include "errors/errorCode.h"
#include "protocol/frame_reader.h"
#include "protocol/message_catalogue.h"
#include "protocol/record_table.h"
#include "protocol/request_packet.h"

static_assert(kRequestNotSent == LibraryRequestNotSent, "one code for a request that never reached the counter");

namespace {

// The answer of a trade request is the next identifier, when the catalogue
// has it as an answer on the trade channel. The trader initialisation is the
// session's own request, repeated by the session: it is not reported.
const TradeMessageInfo* answerOf(uint8_t requestId) {
    const TradeMessageInfo* request = findMessage(static_cast<TradeMsgId>(requestId));
    // 255 is refused because no one-byte identifier follows it.
    if (request == nullptr || request->direction != MessageDirection::Request ||
        (request->channels & ChannelTrade) == 0 || request->recordName == nullptr || requestId == 255 ||
        request->id == TradeMsgId::TID_REQ_INIT_TRADER) {
        return nullptr;
    }
    const TradeMessageInfo* answer = findMessage(static_cast<TradeMsgId>(requestId + 1));
    if (answer == nullptr || answer->direction != MessageDirection::Answer || answer->recordName == nullptr) {
        return nullptr;
    }
    return answer;
}

// Copies every field of the request record into the answer field of the
// same name and size.
void copySharedFields(const RecordTable& from, const char* source, std::size_t sourceSize, const RecordTable& to,
                      char* target, std::size_t targetSize) {
    for (const RecordField& field : to) {
        const RecordField* match = from.field(field.name);
        // A field is copied only when the request has one of the same name, size and kind and both
        // fields lie inside their records; any answer field without such a match keeps the zero
        // set by composeNotSentAnswer.
        if (match == nullptr || match->size != field.size || match->kind != field.kind) continue;
        if (std::size_t(match->offset) + match->size > sourceSize) continue;
        if (std::size_t(field.offset) + field.size > targetSize) continue;
        std::memcpy(target + field.offset, source + match->offset, field.size);
    }
}

}  // namespace

bool hasNotSentAnswer(uint8_t messageId) {
    return answerOf(messageId) != nullptr;
}

std::size_t composeNotSentAnswer(const char* request, std::size_t length, char* answer) {
    if (request == nullptr || length < sizeof(COrvoFairReqHeadField)) return 0;
    COrvoFairReqHeadField head;
    std::memcpy(&head, request, sizeof(head));
    // A frame whose header length differs from `length` yields no answer.
    if (head.MessageLength != length) return 0;
    const TradeMessageInfo* answerInfo = answerOf(head.MessageID);
    if (answerInfo == nullptr) return 0;
    const RecordTable* requestTable = recordTableOf(static_cast<TradeMsgId>(head.MessageID));
    const RecordTable* answerTable = recordTableOf(answerInfo->id);
    // The length uses the catalogue's plain body size, never the extended one, and must fit
    // kMaxFrameLength, the size of the buffer forEachNotSentAnswer passes.
    const std::size_t answerLength = sizeof(COrvoFairRspHeadField) + answerInfo->bodySize;
    if (requestTable == nullptr || answerTable == nullptr || answerLength > kMaxFrameLength) return 0;

    std::memset(answer, 0, answerLength);
    COrvoFairRspHeadField rsp{};
    rsp.ProtocolId = kFrameSyncByte;
    rsp.MessageID = static_cast<uint8_t>(answerInfo->id);
    rsp.MessageLength = static_cast<uint16_t>(answerLength);
    rsp.RequestId = head.RequestId;
    rsp.SeqNo = head.SeqNo;
    rsp.IsLast = 1;
    rsp.ErrorId = kRequestNotSent;
    std::memcpy(answer, &rsp, sizeof(rsp));
    copySharedFields(*requestTable, request + sizeof(head), length - sizeof(head), *answerTable, answer + sizeof(rsp),
                     answerInfo->bodySize);
    return answerLength;
}

int forEachNotSentAnswer(const char* packet, std::size_t length, NotSentDelivery deliver, void* context) {
    int delivered = 0;
    char answer[kMaxFrameLength];
    forEachFrame(packet, length, [&](const char* frame, const COrvoFairReqHeadField& head) {
        // A frame without an answer gives 0 and is skipped, so the count covers delivered answers
        // only; `answer` is overwritten by the next frame.
        if (const std::size_t n = composeNotSentAnswer(frame, head.MessageLength, answer)) {
            deliver(context, answer, n);
            ++delivered;
        }
    });
    return delivered;
}
