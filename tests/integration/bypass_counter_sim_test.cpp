// The TCPDirect transport as the trade channel of a session with the counter
// simulator: the query channel logs in (raw client), the trade channel joins
// the session and trades through TcpDirectSocket over the stand-in stack, with
// the counter's answers cut into zero-copy packets of many sizes so that the
// packet boundaries fall at every offset of their frames.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "OrvoSecuritiesUserApiStruct.h"
#include "bypass_standin_controls.h"
#include "counter_sim/counter_engine.h"
#include "counter_sim/raw_client.h"
#include "transport/TcpDirectSocket.h"

namespace {

using counter_sim::CounterEngine;
using counter_sim::SimConfig;

// Both values match the only account the simulator is given in SetUp, so the query login and the
// init request name the same account.
constexpr char kAccount[] = "100200300400";
constexpr char kPassword[] = "pw123456";

// Deduces the field's length N from the array type, so any fixed char field can be filled through
// counter_sim::putText without passing a size.
template <size_t N>
void put(char (&field)[N], const std::string& value) {
    counter_sim::putText(field, value);
}

// Request frames stamped with the session granted to the query login.
struct Stamp {
    // These defaults are overwritten by loginQuery before any trade frame is built.
    int16_t session = 256;
    uint16_t token = 0xFFFF;
    uint32_t seq = 1;

    // Lays out header then record bytes; MessageLength counts both, and the sequence number is
    // taken then incremented, so each frame carries the next number after the query client's last
    // one.
    template <class Record>
    std::string frame(uint8_t id, const Record& record, int32_t requestId) {
        COrvoFairReqHeadField head{};
        head.ProtocolId = '_';
        head.MessageID = id;
        head.MessageLength = static_cast<uint16_t>(sizeof(head) + sizeof(Record));
        head.SessionId = session;
        head.Token = token;
        head.SeqNo = seq++;
        head.RequestId = requestId;
        std::string out(reinterpret_cast<const char*>(&head), sizeof(head));
        out.append(reinterpret_cast<const char*>(&record), sizeof(Record));
        return out;
    }
};

struct Answer {
    COrvoFairRspHeadField head{};
    std::string body;
    // Copies at most the smaller of the two sizes: a short body leaves the tail zeroed, a long one
    // is cut to the record.
    template <class Record>
    Record as() const {
        Record record{};
        std::memcpy(&record, body.data(), std::min(sizeof(Record), body.size()));
        return record;
    }
};

class TcpDirectTrading : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before the socket exists: ZF_ATTR is read when TCPDirect attributes are set
        // up, and "interface=lo" binds them to loopback.
        ORVO_REQUIRE_ZF_STANDIN();
        setenv("ZF_ATTR", "interface=lo", 1);
        SimConfig config;
        config.quiet = true;
        config.accounts.push_back({kAccount, kPassword, 1000000.0, {{"600000", 10000}}});
        m_engine = std::make_unique<CounterEngine>(config);
        std::string error;
        ASSERT_TRUE(m_engine->start(&error)) << error;
        // Baseline taken here so TearDown counts only misuse caused by this test.
        m_misuseBefore = zfStandinMisuseCount();
    }
    void TearDown() override {
        const std::size_t none = 0;
        // A zero-length split list turns cutting off again, so later tests receive whole packets.
        zfStandinSetRxSplit(&none, 0);
        EXPECT_EQ(zfStandinMisuseCount(), m_misuseBefore);
    }

    // Logs in on the query channel and takes over its session for the trade
    // channel.
    void loginQuery(counter_sim::RawClient& query) {
        COrvoReqUserLoginField login{};
        put(login.AccountID, kAccount);
        put(login.Password, kPassword);
        login.ProtocolFlag = '1';
        ASSERT_TRUE(query.send(13, login, 7));
        counter_sim::RawFrame frame;
        ASSERT_TRUE(query.read(frame, 2000));
        ASSERT_EQ(+frame.head.MessageID, 14);
        ASSERT_EQ(+frame.head.ErrorId, 0);
        const auto granted = frame.as<COrvoRspUserLoginField>();
        m_stamp.session = granted.SessionId;
        m_stamp.token = granted.Token;
        // The trade channel continues the query client's sequence and uses its granted session and
        // token.
        m_stamp.seq = query.seq;
    }

    void send(const std::string& frame) {
        ASSERT_EQ(m_trade->sendn(frame.data(), static_cast<int>(frame.size())), static_cast<int>(frame.size()));
    }

    // The next answer other than a heartbeat.
    Answer next() {
        char buf[kMaxFrameLength];
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            // Each positive result is treated as one whole frame with the header first; the packet
            // pieces must have been joined before recv_data returns.
            const long got = m_trade->recv_data(buf, sizeof(buf));
            if (got > 0) {
                Answer answer;
                std::memcpy(&answer.head, buf, sizeof(answer.head));
                // Heartbeats are skipped without resetting the five-second deadline.
                if (answer.head.MessageID >= 2 && answer.head.MessageID <= 6) continue;
                answer.body.assign(buf + sizeof(answer.head), static_cast<std::size_t>(got) - sizeof(answer.head));
                return answer;
            }
            // Only -2 means retry; any other non-positive result, or five seconds passing, yields
            // an empty Answer whose MessageID 0 makes the caller's assert fail.
            if (got != -2 || std::chrono::steady_clock::now() - start > std::chrono::seconds(5)) {
                ADD_FAILURE() << "no answer: " << got;
                return Answer{};
            }
        }
    }

    std::unique_ptr<CounterEngine> m_engine;
    std::unique_ptr<TcpDirectSocket> m_trade;
    Stamp m_stamp;
    unsigned long m_misuseBefore = 0;
};

TEST_F(TcpDirectTrading, InitialisesAndTradesWithAnswersCutAtEveryOffset) {
    counter_sim::RawClient query(m_engine->ports().query);
    ASSERT_TRUE(query.connected());
    loginQuery(query);

    m_trade.reset(TcpDirectSocket::createTcpDirectSocket());
    ASSERT_TRUE(m_trade);
    m_trade->setSocket(SocketPeer{"tcp", "127.0.0.1", m_engine->ports().trade}, false);
    ASSERT_EQ(m_trade->autoConnect(5, true), 0);

    COrvoReqInitTraderField init{};
    put(init.AccountID, kAccount);
    // Views TradeDestIp as a 15-char array so put can fill it.
    put(reinterpret_cast<char(&)[15]>(init.TradeDestIp), "127.0.0.1");
    init.TradeDestPort = m_engine->ports().trade;
    // The init request must be answered with ErrorId 0 before any order is sent on this channel.
    send(m_stamp.frame(17, init, 9));
    const Answer initAnswer = next();
    ASSERT_EQ(+initAnswer.head.MessageID, 18);
    ASSERT_EQ(+initAnswer.head.ErrorId, 0);

    // One order per packet size: its answer, order return and trade return
    // (20 + body bytes each) are cut at ever other places.
    uint32_t localId = 100;
    // Sizes run 1, 2, …, 40, then 49, 58, … up to 130 (size 40 steps by 9 to 49), 50 orders in
    // all.
    for (std::size_t size = 1; size <= 130; size += (size < 40 ? 1 : 9)) {
        zfStandinSetRxSplit(&size, 1);
        COrvoReqOrderInsertField order{};
        // The local ID, starting at 101, doubles as the request ID, so each answer can be matched
        // to its order.
        order.UserLocalID = ++localId;
        put(order.SecuritiesID, "600000");
        order.Direction = '1';
        order.LimitPrice = 12.5;
        order.Volume = 100;
        order.OrderType = '0';
        order.TimeCondition = '0';
        order.Operway = '1';
        send(m_stamp.frame(101, order, static_cast<int32_t>(localId)));

        // The three answers must arrive in this order: the insert answer, the order return, then
        // the trade return.
        const Answer accepted = next();
        ASSERT_EQ(+accepted.head.MessageID, 102) << "packet size " << size;
        EXPECT_EQ(+accepted.head.RequestId, static_cast<int32_t>(localId));
        EXPECT_EQ(+accepted.as<COrvoRspOrderInsertField>().UserLocalID, localId);
        const Answer reported = next();
        ASSERT_EQ(+reported.head.MessageID, 214) << "packet size " << size;
        const Answer filled = next();
        ASSERT_EQ(+filled.head.MessageID, 217) << "packet size " << size;
        const auto trade = filled.as<COrvoRtnTradeField>();
        // A full fill of 100 at 12.5, linked to the accepted order by OrderSysID.
        EXPECT_EQ(+trade.OrderSysID, +accepted.as<COrvoRspOrderInsertField>().OrderSysID);
        EXPECT_EQ(+trade.TradeVolume, 100u);
        EXPECT_DOUBLE_EQ(+trade.TradePrice, 12.5);
    }
    EXPECT_EQ(m_engine->totalViolations(), 0u);
}

}  // namespace
