// Requests that never left the library are answered by it with
// kRequestNotSent: the made-up answers, and the sender stage handing them to
// the callback stage when it has no socket.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "OrvoSecuritiesTraderApi.h"
#include "api/trade_dispatch.h"
#include "pipeline/ApiStatus.h"
#include "pipeline/api_disruptor.h"
#include "protocol/frame_reader.h"
#include "sent/unsent_request.h"

namespace {

// Builds a request frame: a header with a fixed SeqNo of 77, then bodySize bytes of the record.
// MessageLength counts header plus bodySize. A bodySize of 0 gives a header-only frame, and one
// larger than the record leaves a zero tail.
template <class Record>
std::string requestFrame(uint8_t id, const Record& record, int requestId, std::size_t bodySize = sizeof(Record)) {
    COrvoFairReqHeadField head{};
    head.ProtocolId = '_';
    head.MessageID = id;
    head.MessageLength = static_cast<uint16_t>(sizeof(head) + bodySize);
    head.SeqNo = 77;
    head.RequestId = requestId;
    std::string frame(sizeof(head) + bodySize, '\0');
    std::memcpy(&frame[0], &head, sizeof(head));
    // min keeps a short bodySize from copying past the frame, and keeps a long one from reading
    // past the record.
    std::memcpy(&frame[sizeof(head)], &record, std::min(sizeof(Record), bodySize));
    return frame;
}

COrvoReqOrderInsertField anOrder(unsigned localId) {
    COrvoReqOrderInsertField order{};
    order.UserLocalID = localId;
    std::strcpy(order.SecuritiesID, "600000");
    order.Direction = '1';
    order.LimitPrice = 10.5;
    order.Volume = 300;
    return order;
}

// Collects every answer forEachNotSentAnswer reports, in order. The vector travels through the
// callback's void* argument. An empty result means the packet produced no answer.
std::vector<std::string> answersOf(const std::string& packet) {
    std::vector<std::string> answers;
    forEachNotSentAnswer(
        packet.data(), packet.size(),
        [](void* out, const char* answer, std::size_t length) {
            static_cast<std::vector<std::string>*>(out)->emplace_back(answer, length);
        },
        &answers);
    return answers;
}

// Callers pass only answers produced by the walk, which start with a response header.
COrvoFairRspHeadField headOf(const std::string& answer) {
    COrvoFairRspHeadField head{};
    std::memcpy(&head, answer.data(), sizeof(head));
    return head;
}

// One order insert frame, id 101, must yield exactly one answer, id 102. The answer keeps the
// request id, is marked last, carries kRequestNotSent, echoes the order fields and leaves
// OrderSysID at zero.
TEST(NotSentAnswer, OrderInsertIsAnsweredWithItsIdsAndTheCode) {
    const auto answers = answersOf(requestFrame(101, anOrder(42), 9));
    ASSERT_EQ(answers.size(), 1u);
    const COrvoFairRspHeadField head = headOf(answers[0]);
    EXPECT_EQ(head.ProtocolId, '_');
    EXPECT_EQ(head.MessageID, 102);
    // The announced length must equal the real answer size: response header plus the insert answer
    // record.
    EXPECT_EQ(head.MessageLength, answers[0].size());
    EXPECT_EQ(answers[0].size(), sizeof(head) + sizeof(COrvoRspOrderInsertField));
    EXPECT_EQ(head.RequestId, 9);
    EXPECT_EQ(head.IsLast, 1);
    EXPECT_EQ(head.ErrorId, kRequestNotSent);
    COrvoRspOrderInsertField rsp{};
    std::memcpy(&rsp, answers[0].data() + sizeof(head), sizeof(rsp));
    EXPECT_EQ(rsp.UserLocalID, 42u);
    EXPECT_STREQ(rsp.SecuritiesID, "600000");
    EXPECT_EQ(rsp.Direction, '1');
    EXPECT_DOUBLE_EQ(rsp.LimitPrice, 10.5);
    EXPECT_EQ(rsp.OrderSysID, 0u);
}

// A cancel frame, id 103, must be answered as 104 with both its own and the original local id
// copied back.
TEST(NotSentAnswer, CancelCarriesBothLocalIds) {
    COrvoReqOrderActionField cancel{};
    cancel.UserLocalID = 7;
    cancel.OrigUserLocalID = 5;
    const auto answers = answersOf(requestFrame(103, cancel, 3));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(headOf(answers[0]).MessageID, 104);
    COrvoRspOrderActionField rsp{};
    std::memcpy(&rsp, answers[0].data() + sizeof(COrvoFairRspHeadField), sizeof(rsp));
    EXPECT_EQ(rsp.UserLocalID, 7u);
    EXPECT_EQ(rsp.OrigUserLocalID, 5u);
}

TEST(NotSentAnswer, FramesWithoutAnAnswerOfTheirOwnAreNotReported) {
    // heartbeat is one zero byte. Warm-up passes bodySize 0 and so is header-only, while the trade
    // heartbeat, id 3, carries that byte.
    const char heartbeat[1] = {0};
    COrvoReqInitTraderField init{};
    struct Case {
        const char* name;
        std::string packet;
    };
    std::string cut = requestFrame(101, anOrder(1), 1);
    // Dropping the last 5 bytes leaves MessageLength larger than the packet.
    cut.resize(cut.size() - 5);
    std::string badLength = requestFrame(101, anOrder(1), 1);
    badLength[2] = 0;  // announces 0 + 256 * high byte: not the packet's size
    const Case cases[] = {
        {"warm-up", requestFrame(0, heartbeat, 0, 0)},
        {"trade heartbeat", requestFrame(3, heartbeat, 0)},
        {"trader initialisation", requestFrame(17, init, 1)},
        {"an answer identifier", requestFrame(102, anOrder(1), 1)},
        {"unknown identifier", requestFrame(250, anOrder(1), 1)},
        {"cut frame", cut},
        {"length that disagrees", badLength},
        {"empty", ""},
    };
    // Each case must produce no answer, and its name is printed when one does.
    for (const Case& c : cases) EXPECT_TRUE(answersOf(c.packet).empty()) << c.name;
}

TEST(NotSentAnswer, EveryOrderOfABatchPacketIsAnswered) {
    std::string packet;
    // Three orders in one packet, local ids 1 to 3 with request ids 21 to 23. Each answer must
    // pair them in packet order.
    for (unsigned id = 1; id <= 3; ++id) packet += requestFrame(101, anOrder(id), 20 + static_cast<int>(id));
    const auto answers = answersOf(packet);
    ASSERT_EQ(answers.size(), 3u);
    for (unsigned i = 0; i < 3; ++i) {
        COrvoRspOrderInsertField rsp{};
        std::memcpy(&rsp, answers[i].data() + sizeof(COrvoFairRspHeadField), sizeof(rsp));
        EXPECT_EQ(rsp.UserLocalID, i + 1);
        EXPECT_EQ(headOf(answers[i]).RequestId, 21 + static_cast<int>(i));
    }
}

// A damaged frame ends the walk over a batch packet: the orders in front of
// it are answered, nothing at or behind it is (its length cannot be trusted
// to find the next frame).
TEST(NotSentAnswer, TheWalkOverABatchStopsAtItsFirstDamagedFrame) {
    std::string noSync = requestFrame(101, anOrder(2), 22);
    // Byte 0 is ProtocolId, so the frame no longer starts with '_'.
    noSync[0] = 'x';
    std::string tooShort = requestFrame(101, anOrder(2), 22);
    tooShort[2] = 4;  // shorter than its own header
    tooShort[3] = 0;
    std::string tooLong = requestFrame(101, anOrder(2), 22);
    tooLong[2] = static_cast<char>(0xF0);  // runs past the end of the packet
    // Each damaged frame sits between two good ones, and only the first good one, request 21, may
    // be answered.
    for (const std::string& damaged : {noSync, tooShort, tooLong}) {
        const std::string packet = requestFrame(101, anOrder(1), 21) + damaged + requestFrame(101, anOrder(3), 23);
        const auto answers = answersOf(packet);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(headOf(answers[0]).RequestId, 21);
    }
}

// Records every order insert answer. last keeps only the most recent isLast.
class AnswerSpi : public OrvoSecuritiesTraderSpi {
public:
    void onRspInsertOrder(COrvoRspOrderInsertField* rsp, COrvoRspInfo* info, int requestId, bool isLast) override {
        // rsp and info are dereferenced, so this expects both to be non-null.
        localIds.push_back(rsp->UserLocalID);
        errors.push_back(info->ErrorID);
        requestIds.push_back(requestId);
        last = isLast;
    }
    std::vector<unsigned> localIds;
    std::vector<unsigned> errors;
    std::vector<int> requestIds;
    bool last = false;
};

// With the 0 arguments the stage is built without a socket. It must answer each published order
// once with kRequestNotSent, through the callback stage, to the SPI.
TEST(NotSentAnswer, SenderStageWithoutSocketAnswersEachOrderOnceThroughTheCallbackStage) {
    ApiStatus status;
    ApiOrderReqSend stage(kStageBlockSize, 0, 0, 0, 0, &status);
    AnswerSpi spi;
    stage.SetTraderSpi(&spi);
    stage.setTradeFrameHandler(&dispatchTradeMessage);
    for (unsigned id = 1; id <= 3; ++id) {
        const std::string frame = requestFrame(101, anOrder(id), 100 + static_cast<int>(id));
        // A return of 1 means the stage took the frame.
        ASSERT_EQ(stage.PublisherMsgSmall(frame.data(), static_cast<int>(frame.size())), 1);
    }
    // Laid out as ProtocolId '_', MessageID 0, then a little-endian length of 17 that matches the
    // array size. It is a warm-up frame that must add no answer.
    const char warm[17] = {'_', 0, 17, 0};
    ASSERT_EQ(stage.PublisherMsgSmall(warm, sizeof(warm)), 1);
    // Sender then callback stage, four times. The checks below require exactly three answers
    // afterwards, so repeated passes must not answer an order twice.
    for (int pass = 0; pass < 4; ++pass) {
        stage.doWork();
        stage.callbackStage()->doWork();
    }
    EXPECT_EQ(spi.localIds, (std::vector<unsigned>{1, 2, 3}));
    EXPECT_EQ(spi.errors, (std::vector<unsigned>(3, kRequestNotSent)));
    // Request ids 101 to 103 come back in the order the frames were published.
    EXPECT_EQ(spi.requestIds, (std::vector<int>{101, 102, 103}));
    EXPECT_TRUE(spi.last);
}

}  // namespace
