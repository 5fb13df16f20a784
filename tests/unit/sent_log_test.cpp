// The copies of the requests written to the trade socket: what an answer
// forgets, and what the reconciliation after a lost connection reports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "OrvoSecuritiesUserApiStruct.h"
#include "sent/sent_log.h"

namespace {

std::string request(uint8_t id, unsigned localId, int requestId) {
    COrvoReqOrderInsertField order{};
    order.UserLocalID = localId;
    COrvoFairReqHeadField head{};
    head.ProtocolId = '_';
    head.MessageID = id;
    head.MessageLength = static_cast<uint16_t>(sizeof(head) + sizeof(order));
    head.RequestId = requestId;
    std::string frame(head.MessageLength, '\0');
    std::memcpy(&frame[0], &head, sizeof(head));
    std::memcpy(&frame[sizeof(head)], &order, sizeof(order));
    return frame;
}

std::string heartbeat() {
    COrvoFairReqHeadField head{};
    head.ProtocolId = '_';
    head.MessageID = 3;
    head.MessageLength = sizeof(head) + 1;
    std::string frame(head.MessageLength, '\0');
    std::memcpy(&frame[0], &head, sizeof(head));
    return frame;
}

std::string answer(uint8_t id, unsigned localId, int requestId) {
    COrvoRspOrderInsertField rsp{};
    rsp.UserLocalID = localId;
    COrvoFairRspHeadField head{};
    head.ProtocolId = '_';
    head.MessageID = id;
    head.MessageLength = static_cast<uint16_t>(sizeof(head) + sizeof(rsp));
    head.RequestId = requestId;
    std::string frame(head.MessageLength, '\0');
    std::memcpy(&frame[0], &head, sizeof(head));
    std::memcpy(&frame[sizeof(head)], &rsp, sizeof(rsp));
    return frame;
}

void keep(SentLog& log, const std::string& packet, uint64_t generation) {
    log.recordPacket(packet.data(), packet.size(), generation);
}

void receive(SentLog& log, const std::string& frame, uint64_t generation) {
    log.acknowledge(frame.data(), frame.size(), generation);
}

// UserLocalIDs of the requests reported by a reconciliation.
std::vector<unsigned> reconcile(SentLog& log, uint32_t maxSeen, uint64_t current) {
    std::vector<unsigned> reported;
    log.reconcile(
        maxSeen, current,
        [](void* out, const char* frame, std::size_t) {
            COrvoReqOrderInsertField order;
            std::memcpy(&order, frame + sizeof(COrvoFairReqHeadField), sizeof(order));
            static_cast<std::vector<unsigned>*>(out)->push_back(order.UserLocalID);
        },
        &reported);
    return reported;
}

TEST(SentLog, AnAnswerForgetsItsRequestAndEveryEarlierOneOfTheConnection) {
    struct Case {
        const char* name;
        std::string received;
        uint64_t generation;
        std::size_t left;
    };
    const Case cases[] = {
        {"answer to the second", answer(102, 2, 20), 1, 1},
        {"error return of the second", answer(201, 2, 20), 1, 1},
        {"answer to the last", answer(102, 3, 30), 1, 0},
        {"same request id, other order", answer(102, 9, 20), 1, 3},
        {"answer without UserLocalID, by request id", answer(102, 0, 20), 1, 1},
        {"answer on another connection", answer(102, 3, 30), 2, 3},
        {"a push is no answer", answer(214, 3, 30), 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SentLog log;
        keep(log, request(101, 1, 10), 1);
        keep(log, request(101, 2, 20), 1);
        keep(log, request(101, 3, 30), 1);
        receive(log, c.received, c.generation);
        EXPECT_EQ(log.size(), c.left);
    }
}

TEST(SentLog, OnlyAnsweredTradeRequestsAreKeptFromAPacket) {
    SentLog log;
    const std::string packet = request(101, 1, 1) + heartbeat() + request(103, 2, 2) + request(17, 3, 3);
    EXPECT_EQ(log.recordPacket(packet.data(), packet.size(), 1), 2);
    EXPECT_EQ(log.size(), 2u);
}

TEST(SentLog, ReconcileReportsLostRequestsAboveTheCountersHighestIdOnce) {
    SentLog log;
    for (unsigned id = 1; id <= 5; ++id) keep(log, request(101, id, static_cast<int>(id)), 1);
    receive(log, answer(102, 2, 2), 1);                              // 1 and 2 were read
    keep(log, request(101, 6, 6), 3);                                // the new connection's
    EXPECT_EQ(reconcile(log, 3, 3), (std::vector<unsigned>{4, 5}));  // 3 was read, its answer lost
    EXPECT_EQ(log.size(), 1u);
    EXPECT_TRUE(reconcile(log, 3, 3).empty());
    EXPECT_EQ(reconcile(log, 0, 4), (std::vector<unsigned>{6}));
    EXPECT_EQ(log.size(), 0u);
    EXPECT_EQ(log.room(), SentLog::kCapacity);
}

TEST(SentLog, RoomShrinksWithUnreadRequestsAndComesBackWithAnswers) {
    SentLog log;
    for (unsigned id = 1; id <= SentLog::kCapacity; ++id) keep(log, request(101, id, 7), 1);
    EXPECT_EQ(log.room(), 0u);
    receive(log, answer(102, SentLog::kCapacity / 2, 7), 1);
    EXPECT_EQ(log.room(), SentLog::kCapacity / 2);
}

// A full log never stops sending: the oldest copies give way. A
// reconciliation cannot check them, and says how many of the lost
// connections' copies it missed, once; those of the connection still in use
// wait for its own loss.
TEST(SentLog, OldestCopiesGiveWayAndAreCountedAsUncheckedPerConnection) {
    SentLog log;
    const unsigned kOld = 10;
    for (unsigned id = 1; id <= kOld; ++id) keep(log, request(101, id, 1), 1);
    for (unsigned id = kOld + 1; id <= SentLog::kCapacity + kOld + 5; ++id) keep(log, request(101, id, 1), 2);
    EXPECT_EQ(log.size(), SentLog::kCapacity);
    EXPECT_EQ(log.givenWay(), kOld + 5u);
    // Connection 1 was lost: its ten copies are gone unchecked; the five of
    // connection 2 are not counted while it is the current one.
    EXPECT_TRUE(reconcile(log, 0, 2).empty());
    EXPECT_EQ(log.takeUnchecked(2), kOld);
    EXPECT_EQ(log.takeUnchecked(2), 0u);
    // Connection 2 lost too: its five, and its copies kept above the
    // counter's highest id are reported.
    const std::vector<unsigned> reported = reconcile(log, SentLog::kCapacity, 3);
    EXPECT_EQ(reported.size(), kOld + 5u);
    EXPECT_EQ(log.takeUnchecked(3), 5u);
}

}  // namespace
