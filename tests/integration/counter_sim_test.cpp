// The counter simulator driven over loopback with raw sockets and the public
// record headers only: logins, trader initialisation, orders and their
// returns, cancels, batch packets, multi-frame answers, logout, every fault
// switch as a client sees it, and the protocol violations it detects.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "OrvoSecuritiesUserApiStruct.h"
#include "counter_sim/counter_engine.h"
#include "counter_sim/credential_cipher.h"
#include "counter_sim/frame_reader.h"
#include "counter_sim/raw_client.h"

namespace {

using counter_sim::Channel;
using counter_sim::CounterEngine;
using counter_sim::SimConfig;
using counter_sim::Violation;
using Clock = std::chrono::steady_clock;

// Default wait in milliseconds for the one-argument read, and so for expect; a frame that has not
// come within it makes expect record a failure.
constexpr int kAnswerWaitMs = 2000;
// Shorter wait, used when a test expects nothing, as in silent() and the violation test. A frame
// that arrives after this window is not seen by that check.
constexpr int kSilenceWaitMs = 300;

// Takes the field as a reference to a fixed-size char array, so only real arrays bind and their
// length N reaches counter_sim::putText; a pointer would not compile here.
template <size_t N>
void put(char (&field)[N], const std::string& value) {
    counter_sim::putText(field, value);
}
// Reads a record's text field back as a std::string through counter_sim::getText; templated so
// that any field type getText accepts can be passed.
template <class Field>
std::string text(const Field& field) {
    return counter_sim::getText(field);
}

using Frame = counter_sim::RawFrame;

// Test-side client. RawClient supplies the socket, the session, token and seq values stamped on
// frames, and the closed, garbage and oversized counters. This class adds a default-timeout read,
// expect and silent.
class Client : public counter_sim::RawClient {
public:
    using RawClient::RawClient;
    using RawClient::read;
    bool read(Frame& frame) { return read(frame, kAnswerWaitMs); }
    // The next frame, which must carry `id`.
    Frame expect(uint8_t id) {
        // On a timeout the EXPECT records a failure, but a default-constructed frame is still
        // returned, so the test keeps running and its later checks on that frame fail as well.
        Frame frame;
        EXPECT_TRUE(read(frame)) << "no frame " << int(id);
        // The unary plus turns the header field into a temporary of promoted type. EXPECT_EQ then
        // binds that temporary rather than the field, and prints a uint8_t id as a number.
        EXPECT_EQ(+frame.head.MessageID, id);
        return frame;
    }
    // Any frame that does arrive within ms is read and dropped, so the caller cannot inspect what
    // broke the silence.
    bool silent(int ms = kSilenceWaitMs) {
        Frame frame;
        return !read(frame, ms);
    }
};

// The same account and password that start() always registers, so logins built from these
// constants are accepted unless a test changes them.
constexpr char kAccount[] = "100200300400";
constexpr char kPassword[] = "pw123456";

// Body of the query-channel login (message 13, answered by 14). The trading day is empty by
// default; the relogin test passes one to get a day mismatch or a match.
COrvoReqUserLoginField queryLoginRecord(const std::string& account = kAccount, const std::string& day = "") {
    COrvoReqUserLoginField login{};
    put(login.AccountID, account);
    put(login.Password, kPassword);
    put(login.TradingDay, day);
    login.ProtocolFlag = '1';
    return login;
}

// Order insert body sent as message 101. In these tests Direction '1' raises the position and
// spends cash, and '2' sells out of the position. The default security is the only one start()
// seeds.
COrvoReqOrderInsertField order(uint32_t localId, char direction, double price, uint32_t volume,
                               const std::string& securities = "600000") {
    COrvoReqOrderInsertField record{};
    record.UserLocalID = localId;
    put(record.SecuritiesID, securities);
    record.Direction = direction;
    record.LimitPrice = price;
    record.Volume = volume;
    record.OrderType = '0';
    record.TimeCondition = '0';
    record.Operway = '1';
    return record;
}

// Each test builds its own engine through start(). Tests that loop call start() again, and
// assigning engine_ releases the engine from the round before.
class CounterSimTest : public ::testing::Test {
protected:
    void start(SimConfig config = SimConfig()) {
        // quiet is forced on, and kAccount is appended to whatever accounts the config already
        // has. It holds 1,000,000 cash and 10,000 shares of 600000, the base for every fund and
        // position figure below.
        config.quiet = true;
        config.accounts.push_back({kAccount, kPassword, 1000000.0, {{"600000", 10000}}});
        engine_ = std::make_unique<CounterEngine>(config);
        std::string error;
        // If the engine fails to start, the error text it filled in is printed with the failure.
        ASSERT_TRUE(engine_->start(&error)) << error;
    }

    // Listening ports picked by the engine. Each Client connects to one of them, and the login and
    // init answers are checked against them.
    counter_sim::Ports ports() const { return engine_->ports(); }

    // Logs in on the query channel and returns the answer.
    COrvoRspUserLoginField login(Client& query, int32_t requestId = 7) {
        // Message 13 is answered by 14 with the same request id. SessionId and Token are copied
        // onto the client, so the frames it builds later carry the granted session.
        query.send(13, queryLoginRecord(), requestId);
        Frame frame = query.expect(14);
        EXPECT_EQ(+frame.head.RequestId, requestId);
        EXPECT_EQ(+frame.head.ErrorId, 0);
        auto answer = frame.as<COrvoRspUserLoginField>();
        query.session = answer.SessionId;
        query.token = answer.Token;
        return answer;
    }

    // Joins the trade channel to the query login and initialises the trader.
    void initTrade(Client& query, Client& trade) {
        // The trade connection takes over the query login's session and token, and continues its
        // sequence counter from where the query client left off instead of starting again.
        trade.session = query.session;
        trade.token = query.token;
        trade.seq = query.seq;
        COrvoReqInitTraderField init{};
        put(init.AccountID, kAccount);
        put(reinterpret_cast<char(&)[15]>(init.TradeDestIp), "127.0.0.1");
        init.TradeDestPort = ports().trade;
        // Message 17 on the trade port is the trader init; the answer is 18, and it echoes the
        // account.
        trade.send(17, init, 9);
        Frame answer = trade.expect(18);
        EXPECT_EQ(+answer.head.ErrorId, 0);
        EXPECT_EQ(text(answer.as<COrvoRspInitTraderField>().AccountID), kAccount);
    }

    COrvoRspQryStockClientAccountField fund(Client& query) {
        COrvoReqQryClientAccountField request{};
        put(request.AccountID, kAccount);
        // Message 23 is the fund query. A single 24 frame comes back with IsLast set, and callers
        // read AvailableFund or FrozenFund from it.
        query.send(23, request, 30);
        Frame frame = query.expect(24);
        EXPECT_TRUE(frame.head.IsLast);
        return frame.as<COrvoRspQryStockClientAccountField>();
    }

    std::unique_ptr<CounterEngine> engine_;
};

TEST_F(CounterSimTest, ManagerLoginGrantsSessionHeartbeatsAndTheQueryAddress) {
    start();
    Client manager(ports().manager);
    ASSERT_TRUE(manager.connected());
    COrvoReqUserLoginManagerField login{};
    put(login.AccountID, kAccount);
    put(login.Password, kPassword);
    login.Market = '2';
    manager.send(11, login, 3);
    Frame frame = manager.expect(12);
    // MessageLength counts the 20-byte header plus the 155-byte answer body.
    EXPECT_EQ(+frame.head.MessageLength, 20 + 155);
    EXPECT_EQ(+frame.head.RequestId, 3);
    EXPECT_EQ(+frame.head.Market, '2');
    EXPECT_TRUE(frame.head.IsLast);
    auto answer = frame.as<COrvoRspUserLoginManagerField>();
    EXPECT_NE(+answer.SessionId, 0);
    EXPECT_NE(+answer.Token, 0xFFFF);
    // Default SimConfig values: heartbeat interval 3 and timeout 9.
    EXPECT_EQ(+answer.HeartBeatInterval, 3u);
    EXPECT_EQ(+answer.HeartBeatTimeout, 9u);
    EXPECT_EQ(text(answer.TradingDay).size(), 8u);
    // The manager answer points the client at the query listener on loopback.
    EXPECT_EQ(text(answer.CounterUrl), "tcp://127.0.0.1:" + std::to_string(ports().query));
    manager.session = answer.SessionId;
    manager.token = answer.Token;

    // Fund transfer: answer, then the push; the fund query and the records see it.
    COrvoReqBTCapTransferManagerField transfer{};
    put(transfer.AccountID, kAccount);
    transfer.Fundamt = 2500.5;
    transfer.Direction = '1';
    // A transfer gets its answer (16) first and then a push (81) carrying the same request id 4.
    manager.send(15, transfer, 4);
    EXPECT_DOUBLE_EQ(+manager.expect(16).as<COrvoRspBTCapTransferManagerField>().Fundamt, 2500.5);
    EXPECT_EQ(+manager.expect(81).head.RequestId, 4);
    COrvoReqQryClientAccountFundManagerField fundQuery{};
    put(fundQuery.AccountID, kAccount);
    manager.send(19, fundQuery, 5);
    // Starting cash 1,000,000 plus 2,500.5 moved in with Direction '1' gives 1,002,500.5.
    EXPECT_DOUBLE_EQ(+manager.expect(20).as<COrvoRspQryClientAccountFundManagerField>().AvailableFund, 1002500.5);
    COrvoReqQryBTCapTransferManagerField records{};
    // Message ids are per channel: 17 here is the manager's transfer-record query, while on the
    // trade port 17 is the trader init.
    manager.send(17, records, 6);
    Frame record = manager.expect(18);
    EXPECT_TRUE(record.head.IsLast);
    EXPECT_DOUBLE_EQ(+record.as<COrvoRspQryBTCapTransferManagerField>().Fund, 2500.5);

    COrvoReqUserLogoutManagerField logout{};
    put(logout.AccountID, kAccount);
    // On the manager port, 13 is logout; on the query port the same id is the login.
    manager.send(13, logout, 8);
    EXPECT_EQ(+manager.expect(14).as<COrvoRspUserLogoutManagerField>().SessionId, +answer.SessionId);
    EXPECT_EQ(engine_->totalViolations(), 0u);
}

TEST_F(CounterSimTest, QueryLoginAnswerNamesTheTradePortsAndGrants) {
    start();
    Client query(ports().query);
    query.send(13, queryLoginRecord(), 11);
    Frame frame = query.expect(14);
    // The query login answer body is 177 bytes, 22 more than the manager answer.
    EXPECT_EQ(+frame.head.MessageLength, 20 + 177);
    EXPECT_EQ(+frame.head.Market, '1');
    auto answer = frame.as<COrvoRspUserLoginField>();
    EXPECT_TRUE(answer.TradeFlag);
    EXPECT_EQ(+answer.TradeType, '1');
    EXPECT_EQ(text(answer.TradeDestIp), "127.0.0.1");
    EXPECT_EQ(+answer.TradeDestPort, ports().trade);
    EXPECT_EQ(text(answer.UdpTradeDestIp), "127.0.0.1");
    EXPECT_EQ(+answer.UdpTradeDestPort, ports().udp);
    uint32_t features;
    // SystemFeatures is copied into a uint32_t with memcpy rather than read in place; only bit 0
    // is checked.
    std::memcpy(&features, &answer.SystemFeatures, sizeof(features));
    EXPECT_EQ(features & 1u, 1u);
    EXPECT_EQ(+answer.HeartBeatInterval, 3u);
    EXPECT_EQ(text(answer.AccountID), kAccount);
    // There have been no orders yet, so the highest local order number reported is 0.
    EXPECT_EQ(+answer.MaxUserLocalID, 0u);
}

TEST_F(CounterSimTest, OrderThatFillsAnswersThenReportsOrderAndTradeAndMovesTheBook) {
    start();
    Client query(ports().query), trade(ports().trade);
    login(query);
    initTrade(query, trade);
    double availableBefore = fund(query).AvailableFund;

    // In the default order mode a buy fills at once. The answer 102, the order return 214 and the
    // trade return 217 arrive in that order, and all three carry the same OrderSysID.
    trade.send(101, order(41, '1', 12.5, 300), 42);
    Frame accepted = trade.expect(102);
    Frame reported = trade.expect(214);
    Frame filled = trade.expect(217);
    auto answer = accepted.as<COrvoRspOrderInsertField>();
    auto orderReturn = reported.as<COrvoRtnOrderField>();
    auto tradeReturn = filled.as<COrvoRtnTradeField>();
    EXPECT_EQ(+accepted.head.RequestId, 42);
    EXPECT_EQ(+answer.UserLocalID, 41u);
    EXPECT_EQ(+answer.Volume, 300u);
    EXPECT_NE(+answer.OrderSysID, 0u);
    EXPECT_EQ(+orderReturn.OrderSysID, +answer.OrderSysID);
    EXPECT_EQ(+orderReturn.Volume, 300u);
    EXPECT_EQ(+orderReturn.TradeVolume, 0u);
    EXPECT_EQ(+orderReturn.LeavesVolume, 300u);
    EXPECT_EQ(+tradeReturn.OrderSysID, +answer.OrderSysID);
    EXPECT_EQ(+tradeReturn.Volume, 300u);
    EXPECT_EQ(+tradeReturn.TradeVolume, 300u);
    EXPECT_EQ(+tradeReturn.LeavesVolume, 0u);
    EXPECT_EQ(+tradeReturn.CumQty, 300u);
    EXPECT_DOUBLE_EQ(+tradeReturn.TradePrice, 12.5);

    // 300 × 12.5 = 3,750 comes off the available cash exactly, so the default config charges no
    // commission on this fill.
    EXPECT_DOUBLE_EQ(+fund(query).AvailableFund, availableBefore - 300 * 12.5);
    COrvoReqQryPositionField positionQuery{};
    put(positionQuery.SecuritiesID, "600000");
    // Message 25 is the position query, answered by 26.
    query.send(25, positionQuery, 31);
    auto position = query.expect(26).as<COrvoRspQryStockPositionField>();
    // 10,000 seeded shares plus the 300 bought gives 10,300; the 300 also show as today's buys.
    EXPECT_EQ(+position.TotalPosition, 10300u);
    EXPECT_EQ(+position.TdBuyPosition, 300u);

    // A later login learns the highest local order number used so far.
    Client again(ports().query);
    // A fresh query connection logs in and is told 41, the UserLocalID of the order above.
    EXPECT_EQ(+login(again).MaxUserLocalID, 41u);
    EXPECT_EQ(engine_->totalViolations(), 0u);
}

TEST_F(CounterSimTest, InitTraderOverTheQueryChannelJoinsTheTradeConnection) {
    SimConfig config;
    // TradeType '0' is echoed in the login answer. The one-second heartbeat lets the 3000 ms reads
    // below expect one.
    config.tradeType = '0';
    config.heartbeatInterval = 1;
    start(config);
    Client query(ports().query), trade(ports().trade), other(ports().trade);
    EXPECT_EQ(+login(query).TradeType, '0');
    COrvoReqInitTraderField init{};
    put(init.AccountID, kAccount);
    // The init goes over the query channel and names the trade client's local port, and the engine
    // binds that trade connection by it. The trade client has sent nothing at this point.
    init.TradeSrcPort = trade.localPort();
    query.send(17, init, 12);
    EXPECT_EQ(+query.expect(18).head.ErrorId, 0);

    // Joined by the port it named: heartbeats come without a frame sent on it.
    // A second trade connection joins by its first heartbeat.
    other.session = query.session;
    other.token = query.token;
    std::vector<uint8_t> heartbeat;
    // A client heartbeat: message 3 with a single zero byte as body and request id 0. It is the
    // first frame the other connection sends, and the engine joins that connection on it.
    other.appendFrame(heartbeat, 3, uint8_t{0}, 0);
    other.sendRaw(heartbeat);
    // Both connections must receive an engine heartbeat, which on the trade channel is message 3.
    // skipHeartbeats is lowered only for this read, because expect elsewhere relies on heartbeats
    // being skipped.
    for (Client* client : {&trade, &other}) {
        client->skipHeartbeats = false;
        Frame beat;
        ASSERT_TRUE(client->read(beat, 3000));
        EXPECT_EQ(+beat.head.MessageID, 3);
        client->skipHeartbeats = true;
    }

    // The trade client takes the session now, and the query's seq after the init was sent on the
    // query channel, so its first order continues that numbering.
    trade.session = query.session;
    trade.token = query.token;
    trade.seq = query.seq;
    trade.send(101, order(1, '1', 10.0, 100), 13);
    trade.expect(102);
    EXPECT_EQ(engine_->totalViolations(), 0u);
}

TEST_F(CounterSimTest, CancelOfARestingOrderAndOfAnUnknownOne) {
    SimConfig config;
    // Rest mode leaves orders on the book unfilled, so there is something left to cancel.
    config.orderMode = counter_sim::OrderMode::Rest;
    start(config);
    Client query(ports().query), trade(ports().trade);
    login(query);
    initTrade(query, trade);
    // A sell of 200 shares at 11.0. While it rests, those shares are held back from the available
    // position.
    trade.send(101, order(5, '2', 11.0, 200), 50);
    uint32_t sysId = trade.expect(102).as<COrvoRspOrderInsertField>().OrderSysID;
    trade.expect(214);
    EXPECT_TRUE(trade.silent());  // resting: no fill

    COrvoReqOrderActionField cancel{};
    cancel.UserLocalID = 6;
    cancel.OrigSysID = sysId;
    // Message 103 cancels by OrigSysID. The answer is 104, followed by an order return (214) in
    // cancelled status with nothing left.
    trade.send(103, cancel, 51);
    auto answer = trade.expect(104).as<COrvoRspOrderActionField>();
    EXPECT_EQ(+answer.OrigSysID, sysId);
    auto cancelled = trade.expect(214).as<COrvoRtnOrderField>();
    EXPECT_EQ(+cancelled.OrderSysID, sysId);
    EXPECT_EQ(+cancelled.TradeVolume, 0u);
    EXPECT_EQ(+cancelled.LeavesVolume, 0u);
    EXPECT_EQ(+cancelled.OrderStatus, counter_sim::status::kCancelled);

    // The same order again, and an order that never existed: error returns.
    trade.send(103, cancel, 52);
    EXPECT_EQ(+trade.expect(203).head.ErrorId, counter_sim::error::kNoRecords);
    // With no system id and an unused local id, the cancel matches nothing. The 203 error return
    // still carries the request id 53.
    cancel.OrigSysID = 0;
    cancel.OrigUserLocalID = 999;
    trade.send(103, cancel, 53);
    EXPECT_EQ(+trade.expect(203).head.RequestId, 53);

    // The shares reserved by the sell are free again.
    COrvoReqQryPositionField positionQuery{};
    put(positionQuery.SecuritiesID, "600000");
    query.send(25, positionQuery, 54);
    // After the cancel, all 10,000 shares are available again.
    EXPECT_EQ(+query.expect(26).as<COrvoRspQryStockPositionField>().AvailablePosition, 10000u);
}

TEST_F(CounterSimTest, BatchPacketOfSeventeenOrdersInTwoWrites) {
    SimConfig config;
    // Echo mode answers each order with 102 alone, with no returns, so only the answers need
    // reading.
    config.orderMode = counter_sim::OrderMode::Echo;
    start(config);
    Client query(ports().query), trade(ports().trade);
    login(query);
    initTrade(query, trade);
    std::vector<uint8_t> packet;
    for (uint32_t i = 0; i < 17; ++i) {
        std::vector<uint8_t> frame = trade.frame(101, order(100 + i, '1', 10.0, 100), 60);
        packet.insert(packet.end(), frame.begin(), frame.end());
    }
    // Each order frame is 64 bytes, 1,088 in all. The first write of 1,024 bytes holds exactly 16
    // frames, and the second write holds the 17th.
    ASSERT_EQ(packet.size(), 17u * 64);
    trade.sendRaw(std::vector<uint8_t>(packet.begin(), packet.begin() + 1024));
    trade.sendRaw(std::vector<uint8_t>(packet.begin() + 1024, packet.end()));
    // The answers come back in the order sent, with UserLocalID 100 to 116.
    for (uint32_t i = 0; i < 17; ++i) EXPECT_EQ(+trade.expect(102).as<COrvoRspOrderInsertField>().UserLocalID, 100 + i);
    EXPECT_TRUE(trade.silent());  // echo mode: nothing but the answers
    EXPECT_EQ(engine_->totalViolations(), 0u);
}

TEST_F(CounterSimTest, QueryOfThreeOrdersIsThreeFramesWithIsLastOnTheLast) {
    start();
    Client query(ports().query), trade(ports().trade);
    login(query);
    initTrade(query, trade);
    for (uint32_t i = 1; i <= 3; ++i) {
        // Orders 1 to 3 each fill fully, with volumes 100, 200 and 300, giving three known records
        // to query.
        trade.send(101, order(i, '1', 10.0, 100 * i), 70);
        trade.expect(102);
        trade.expect(214);
        trade.expect(217);
    }
    COrvoReqQryOrderField request{};
    // An empty filter on message 19 returns every order as its own 20 frame. Each frame carries
    // TotalNum 3, and only the third has IsLast set.
    query.send(19, request, 71);
    for (uint32_t i = 1; i <= 3; ++i) {
        Frame frame = query.expect(20);
        EXPECT_EQ(+frame.head.RequestId, 71);
        EXPECT_EQ(+frame.head.IsLast, i == 3);
        auto record = frame.as<COrvoRspQryOrderField>();
        EXPECT_EQ(+record.UserLocalID, i);
        EXPECT_EQ(+record.TradeVolume, 100 * i);
        EXPECT_EQ(+record.TotalNum, 3u);
    }
    // A query that matches nothing: one empty frame with an error.
    COrvoReqQryTradeField none{};
    // 000002 has no trades. The answer is still one 22 frame, with IsLast set and kNoRecords as
    // its error.
    put(none.SecuritiesID, "000002");
    query.send(21, none, 72);
    Frame empty = query.expect(22);
    EXPECT_TRUE(empty.head.IsLast);
    EXPECT_EQ(+empty.head.ErrorId, counter_sim::error::kNoRecords);
}

TEST_F(CounterSimTest, LogoutEndsTheSession) {
    start();
    Client query(ports().query);
    auto granted = login(query);
    COrvoReqUserLogoutField logout{};
    put(logout.AccountID, kAccount);
    // Message 15 is the query logout, answered by 16 with the session being ended.
    query.send(15, logout, 80);
    auto answer = query.expect(16).as<COrvoRspUserLogoutField>();
    EXPECT_EQ(+answer.SessionId, +granted.SessionId);
    EXPECT_EQ(text(answer.AccountID), kAccount);
    COrvoReqQryClientAccountField fundQuery{};
    // After logout the fund query gets no answer. The engine counts exactly one NotLoggedIn
    // violation for it, and in the default non-strict mode it does not close the connection.
    query.send(23, fundQuery, 81);
    EXPECT_TRUE(query.silent());
    EXPECT_EQ(engine_->violations(Violation::NotLoggedIn), 1u);
}

TEST_F(CounterSimTest, UdpOrdersAreAnsweredOnTheTradeConnection) {
    start();
    Client query(ports().query), trade(ports().trade);
    login(query);
    initTrade(query, trade);
    // UDP socket that sends one datagram to the engine's UDP port; the return value of socket() is
    // not checked here.
    int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(ports().udp);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The trade client builds the frame, so it carries the trade session, token and next sequence
    // number. The answers come back on the trade TCP connection, not over UDP.
    std::vector<uint8_t> frame = trade.frame(101, order(77, '1', 10.0, 100), 90);
    ASSERT_EQ(::sendto(udp, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)),
              static_cast<ssize_t>(frame.size()));
    ::close(udp);
    EXPECT_EQ(+trade.expect(102).as<COrvoRspOrderInsertField>().UserLocalID, 77u);
    trade.expect(214);
    trade.expect(217);
}

TEST_F(CounterSimTest, OrderModesRejectPartialAndSplitFills) {
    using counter_sim::OrderMode;
    {
        SCOPED_TRACE("reject");
        SimConfig config;
        config.orderMode = OrderMode::Reject;
        config.rejectCode = 60001;
        start(config);
        Client query(ports().query), trade(ports().trade);
        login(query);
        initTrade(query, trade);
        trade.send(101, order(1, '1', 10.0, 100), 5);
        // A rejected order produces the error return 201 with the configured code, and its body
        // still echoes UserLocalID. No order or trade return follows.
        Frame rejected = trade.expect(201);
        EXPECT_EQ(+rejected.head.ErrorId, 60001);
        EXPECT_EQ(+rejected.as<COrvoRspOrderInsertField>().UserLocalID, 1u);
        EXPECT_TRUE(trade.silent());
    }
    {
        SCOPED_TRACE("partial, then cancel of the rest");
        SimConfig config;
        config.orderMode = OrderMode::Partial;
        start(config);
        Client query(ports().query), trade(ports().trade);
        login(query);
        initTrade(query, trade);
        // Partial mode fills half of the order: 150 of 300 filled, 150 left, status kPartTraded.
        trade.send(101, order(2, '1', 10.0, 300), 6);
        uint32_t sysId = trade.expect(102).as<COrvoRspOrderInsertField>().OrderSysID;
        trade.expect(214);
        auto fill = trade.expect(217).as<COrvoRtnTradeField>();
        EXPECT_EQ(+fill.TradeVolume, 150u);
        EXPECT_EQ(+fill.LeavesVolume, 150u);
        EXPECT_EQ(+fill.OrderStatus, counter_sim::status::kPartTraded);
        COrvoReqOrderActionField cancel{};
        // The cancel names only the system id, with UserLocalID left at 0. The cancelled return
        // keeps the 150 traded and sets what was left to 0.
        cancel.OrigSysID = sysId;
        trade.send(103, cancel, 7);
        trade.expect(104);
        auto cancelled = trade.expect(214).as<COrvoRtnOrderField>();
        EXPECT_EQ(+cancelled.TradeVolume, 150u);
        EXPECT_EQ(+cancelled.LeavesVolume, 0u);
        // Only the filled half was paid; the reservation of the rest is released.
        auto funds = fund(query);
        // 150 × 10.0 = 1,500 paid. The reservation for the other 150 is released, so nothing stays
        // frozen.
        EXPECT_DOUBLE_EQ(+funds.AvailableFund, 1000000.0 - 1500.0);
        EXPECT_DOUBLE_EQ(+funds.FrozenFund, 0.0);
    }
    {
        SCOPED_TRACE("fill in three parts; a sell beyond the position is refused");
        SimConfig config;
        // fillParts 3 splits one fill into three trade returns. CumQty is the running total and
        // LeavesVolume is 1,000 minus it.
        config.fillParts = 3;
        start(config);
        Client query(ports().query), trade(ports().trade);
        login(query);
        initTrade(query, trade);
        trade.send(101, order(3, '2', 10.0, 1000), 8);
        trade.expect(102);
        trade.expect(214);
        uint32_t total = 0;
        for (int part = 0; part < 3; ++part) {
            auto fill = trade.expect(217).as<COrvoRtnTradeField>();
            total += fill.TradeVolume;
            EXPECT_EQ(+fill.CumQty, total);
            EXPECT_EQ(+fill.LeavesVolume, 1000u - total);
        }
        EXPECT_EQ(total, 1000u);
        // After selling 1,000 of the 10,000 shares, 9,000 remain, so a sell of 9,001 fails the
        // position check.
        trade.send(101, order(4, '2', 10.0, 9001), 9);  // 9000 shares left
        EXPECT_EQ(+trade.expect(201).head.ErrorId, counter_sim::error::kPositionCheck);
    }
}

TEST_F(CounterSimTest, OptionTenderAndWarrantOperationsGetTheirAnswerPushOrErrorReturn) {
    struct Route {
        // Each row gives the request id, the id of its normal answer, the id of its error return,
        // and the push that follows a normal answer. For 143, 161 and 163 the error comes back in
        // the answer id itself, with a nonzero ErrorId.
        uint8_t request, answer, errorReturn, push;  // push 0: none
    };
    const Route routes[] = {{109, 110, 209, 241}, {111, 112, 211, 215}, {113, 114, 213, 0},   {118, 119, 230, 228},
                            {120, 121, 124, 126}, {122, 123, 125, 0},   {131, 132, 133, 242}, {134, 135, 136, 0},
                            {137, 138, 139, 243}, {140, 141, 142, 0},   {143, 144, 144, 244}, {161, 162, 162, 0},
                            {163, 164, 164, 0}};
    // Body length sent with each route, index for index. Two rows send 112 and 114 bytes, and the
    // rest send 48.
    const size_t requestBytes[] = {48, 48, 48, 112, 48, 48, 48, 48, 114, 48, 48, 48, 48};
    for (bool reject : {false, true}) {
        SCOPED_TRACE(reject ? "reject mode" : "normal mode");
        SimConfig config;
        // Reject mode turns every one of these operations into its error return, and then no push
        // is expected.
        if (reject) config.orderMode = counter_sim::OrderMode::Reject;
        start(config);
        Client query(ports().query), trade(ports().trade);
        login(query);
        initTrade(query, trade);
        for (size_t i = 0; i < std::size(routes); ++i) {
            // The body is zeroed except for the first four bytes, which hold UserLocalID 500 + i.
            // Route 109 instead sends a real lock of 100 shares, side '1', which the seeded
            // position can cover.
            uint8_t body[128] = {};
            uint32_t userLocalId = 500 + static_cast<uint32_t>(i);
            std::memcpy(body, &userLocalId, sizeof(userLocalId));
            if (routes[i].request == 109) {  // lock 100 shares of 600000
                COrvoReqSecuritiesLockField lock{};
                lock.UserLocalID = userLocalId;
                put(lock.UnderlyingSecuritiesID, "600000");
                lock.OrderQty = 100;
                lock.Side = '1';
                std::memcpy(body, &lock, sizeof(lock));
            }
            std::vector<uint8_t> frame;
            // appendFrame writes requestBytes[i] bytes of body, so the length the engine sees
            // matches each route's record size.
            trade.appendFrame(frame, routes[i].request, body, 40, requestBytes[i]);
            trade.sendRaw(frame);
            Frame answer = trade.expect(reject ? routes[i].errorReturn : routes[i].answer);
            EXPECT_EQ(+answer.head.RequestId, 40);
            EXPECT_EQ(answer.head.ErrorId != 0, reject);
            uint32_t echoed;
            // UserLocalID is read from bytes 4 to 7 of the answer body.
            std::memcpy(&echoed, answer.body.data() + 4, sizeof(echoed));  // UserLocalID follows OrderSysID
            EXPECT_EQ(echoed, userLocalId);
            if (reject || routes[i].push == 0) continue;
            Frame push = trade.expect(routes[i].push);
            EXPECT_EQ(+push.head.RequestId, 40);
            uint32_t first[2];
            // The push must hold UserLocalID in one of its first two 32-bit words; the failure
            // message names the push id.
            std::memcpy(first, push.body.data(), sizeof(first));  // UserLocalID and OrderSysID, in either order
            EXPECT_TRUE(first[0] == userLocalId || first[1] == userLocalId) << int(routes[i].push);
        }
        // Only one answer, and at most one push, may come per request.
        EXPECT_TRUE(trade.silent());
        EXPECT_EQ(engine_->totalViolations(), 0u);
    }
}

TEST_F(CounterSimTest, SecuritiesLockTakesSharesOutOfTheFreePositionAndFillsPayCommission) {
    SimConfig config;
    // Commission is 0.1% of the trade value, with a floor of 5.
    config.commissionRate = 0.001;
    config.minCommission = 5;
    start(config);
    Client query(ports().query), trade(ports().trade);
    login(query);
    initTrade(query, trade);
    // Sends a lock on message 109 and returns the id of the reply. On success (110) it also
    // consumes the 241 push. Every call uses request id 3 and leaves UserLocalID at 0.
    auto lock = [&](char side, uint32_t volume) {
        COrvoReqSecuritiesLockField record{};
        put(record.UnderlyingSecuritiesID, "600000");
        record.OrderQty = volume;
        record.Side = side;
        trade.send(109, record, 3);
        Frame answer;
        EXPECT_TRUE(trade.read(answer));
        if (answer.head.MessageID == 110) trade.expect(241);
        return +answer.head.MessageID;
    };
    // Locking 9,000 of the 10,000 shares leaves 1,000 free, so 1,001 is refused with 209, and a
    // sell of 1,001 fails the position check.
    EXPECT_EQ(lock('1', 9000), 110);
    EXPECT_EQ(lock('1', 1001), 209);  // 1000 free
    trade.send(101, order(1, '2', 10.0, 1001), 4);
    EXPECT_EQ(+trade.expect(201).head.ErrorId, counter_sim::error::kPositionCheck);
    // Side '2' releases shares. 9,001 is more than the 9,000 locked and is refused, while exactly
    // 9,000 succeeds.
    EXPECT_EQ(lock('2', 9001), 209);  // 9000 locked
    EXPECT_EQ(lock('2', 9000), 110);

    // Commission: 0.1 % of 12.5 x 300 = 3.75, at least 5.
    const double before = fund(query).AvailableFund;
    trade.send(101, order(2, '1', 12.5, 300), 5);
    trade.expect(102);
    trade.expect(214);
    trade.expect(217);
    // 3,750 for the shares plus the minimum commission of 5, because 0.1% of 3,750 is only 3.75.
    EXPECT_DOUBLE_EQ(+fund(query).AvailableFund, before - 300 * 12.5 - 5);
    COrvoReqQryStockFeeField feeQuery{};
    // Message 29 is the fee query (answered by 30), and it reports the configured rate and
    // minimum.
    query.send(29, feeQuery, 6);
    auto fee = query.expect(30).as<COrvoRspQryStockFeeField>();
    EXPECT_DOUBLE_EQ(+fee.CommRate, 0.001);
    EXPECT_DOUBLE_EQ(+fee.MinCommission, 5.0);
    EXPECT_EQ(engine_->totalViolations(), 0u);
}

TEST_F(CounterSimTest, FundAndPositionTransfersMoveTheBookOrAreRefusedWithTheLongText) {
    start();
    Client query(ports().query), trade(ports().trade);
    login(query);
    initTrade(query, trade);
    COrvoReqCapTransferField transfer{};
    put(transfer.AccountID, kAccount);
    transfer.Fundamt = 400.0;
    // Message 41 is the query-channel fund transfer. The answer is 42 with a 136-byte body, and
    // the trade connection also receives push 127 with the amount.
    query.send(41, transfer, 1);  // out
    Frame out = query.expect(42);
    EXPECT_EQ(+out.head.MessageLength, 20 + 136);
    EXPECT_DOUBLE_EQ(+out.as<COrvoRspCapTransferField>().AftFundavl, 1000000.0 - 400.0);
    EXPECT_DOUBLE_EQ(+trade.expect(127).as<COrvoRtnCapTransferDetailsField>().Fundamt, 400.0);

    // 5e7 is more than the 999,600 left. The refusal is 42 with kInsufficientFunds and 256 bytes
    // of text after the body, which must not start with a zero byte.
    transfer.Fundamt = 5e7;  // more than available
    query.send(41, transfer, 2);
    Frame refused = query.expect(42);
    EXPECT_EQ(+refused.head.ErrorId, counter_sim::error::kInsufficientFunds);
    EXPECT_EQ(+refused.head.MessageLength, 20 + 136 + 256);
    EXPECT_NE(refused.body[136], 0);

    // Only the accepted transfer is recorded: one 44 frame, with IsLast set.
    query.send(43, COrvoReqQryCapTransferRecordField{}, 3);
    Frame record = query.expect(44);
    EXPECT_TRUE(record.head.IsLast);
    EXPECT_EQ(+record.as<COrvoRspQryCapTransferRecordField>().Direction, '2');

    COrvoReqPosTransferField position{};
    put(position.AccountID, kAccount);
    put(position.SecuritiesID, "600000");
    position.Volume = 2500;
    // Message 57 moves shares out. stkeffect is -2,500, and the total position drops from 10,000
    // to 7,500.
    query.send(57, position, 4);  // out
    EXPECT_EQ(+query.expect(58).as<COrvoRspPosTransferField>().stkeffect, -2500);
    COrvoReqQryPositionField positionQuery{};
    put(positionQuery.SecuritiesID, "600000");
    query.send(25, positionQuery, 5);
    EXPECT_EQ(+query.expect(26).as<COrvoRspQryStockPositionField>().TotalPosition, 7500u);
    EXPECT_EQ(engine_->totalViolations(), 0u);
}

// Each violation the counter must notice, sent after a good login.
struct ViolationCase {
    const char* name;
    Violation expected;
    // Edits the already built frame bytes in place; the client is passed for cases that need its
    // state.
    void (*spoil)(Client& client, std::vector<uint8_t>& frame);
};

const ViolationCase kViolationCases[] = {
    {"wrong token", Violation::Token,
     [](Client&, std::vector<uint8_t>& frame) { frame[offsetof(COrvoFairReqHeadField, Token)] ^= 0x5A; }},
    {"wrong session", Violation::Session,
     [](Client&, std::vector<uint8_t>& frame) { frame[offsetof(COrvoFairReqHeadField, SessionId)] ^= 0x01; }},
    {"repeated sequence number", Violation::Sequence,
     [](Client& client, std::vector<uint8_t>& frame) {
         uint32_t repeated = client.seq - 2;  // the number of the frame before
         std::memcpy(&frame[offsetof(COrvoFairReqHeadField, SeqNo)], &repeated, 4);
     }},
    {"wrong length", Violation::Length,
     [](Client&, std::vector<uint8_t>& frame) {
         // Drops the last byte and writes the new, shorter total into MessageLength. The frame
         // agrees with its own length field but is one byte short of a fund query.
         frame.resize(frame.size() - 1);
         uint16_t length = static_cast<uint16_t>(frame.size());
         std::memcpy(&frame[offsetof(COrvoFairReqHeadField, MessageLength)], &length, 2);
     }},
    {"unknown message", Violation::UnknownMessage,
     [](Client&, std::vector<uint8_t>& frame) { frame[offsetof(COrvoFairReqHeadField, MessageID)] = 200; }},
    {"negative request id", Violation::RequestId,
     [](Client&, std::vector<uint8_t>& frame) {
         // The request id is written as the signed 32-bit value -5.
         int32_t negative = -5;
         std::memcpy(&frame[offsetof(COrvoFairReqHeadField, RequestId)], &negative, 4);
     }},
    {"garbage before a frame", Violation::ProtocolByte,
     [](Client&, std::vector<uint8_t>& frame) {
         // Three bytes that are not '_' come before the frame, so the reader meets them where a
         // frame should start.
         frame.insert(frame.begin(), {1, 2, 3});
     }},
};

TEST_F(CounterSimTest, ViolationsAreCountedAndStrictModeClosesTheConnection) {
    for (bool strict : {false, true}) {
        // A new engine per case starts every counter at zero. Exactly one violation, and only of
        // the expected kind, shows that a spoiled frame counts once and nothing else.
        for (const ViolationCase& violation : kViolationCases) {
            SCOPED_TRACE(std::string(violation.name) + (strict ? " (strict)" : ""));
            SimConfig config;
            config.strict = strict;
            start(config);
            Client query(ports().query);
            login(query);
            COrvoReqQryClientAccountField fundQuery{};
            // The good request comes first: it shows the session works, and it gives the
            // repeated-sequence case an earlier number to reuse.
            query.send(23, fundQuery, 20);  // a good request first
            query.expect(24);
            std::vector<uint8_t> bad = query.frame(23, fundQuery, 21);
            violation.spoil(query, bad);
            query.sendRaw(bad);
            Frame frame;
            bool answered = query.read(frame, kSilenceWaitMs);
            EXPECT_EQ(engine_->violations(violation.expected), 1u);
            EXPECT_EQ(engine_->totalViolations(), 1u);
            // In strict mode the spoiled frame gets no answer and the connection is closed.
            // Without strict mode only the counters are checked, and any answer is ignored.
            if (strict) {
                EXPECT_FALSE(answered);
                EXPECT_TRUE(query.closed);
            }
        }
    }
}

// Faults, each seen from the client side.
TEST_F(CounterSimTest, RefusedLoginsCarryTheCodeAndTheLongErrorText) {
    SimConfig config;
    // The refusal code applies to both the query and the manager logins.
    config.faults.refuseLoginCode = 55088;
    start(config);
    Client query(ports().query);
    query.send(13, queryLoginRecord(), 1);
    Frame refused = query.expect(14);
    EXPECT_EQ(+refused.head.ErrorId, 55088);
    // The refused query login carries 256 bytes of extra text after its 177-byte body. The manager
    // refusal below keeps the plain 155-byte body.
    EXPECT_EQ(+refused.head.MessageLength, 20 + 177 + 256);
    EXPECT_NE(refused.body[177], 0);  // the extended text is not empty

    Client manager(ports().manager);
    COrvoReqUserLoginManagerField login{};
    put(login.AccountID, kAccount);
    manager.send(11, login, 2);
    Frame managerRefused = manager.expect(12);
    EXPECT_EQ(+managerRefused.head.ErrorId, 55088);
    EXPECT_EQ(+managerRefused.head.MessageLength, 20 + 155);
}

TEST_F(CounterSimTest, ReloginWithAnotherTradingDayAndWrongPasswordAreRefused) {
    SimConfig config;
    config.tradingDay = "20260105";
    start(config);
    Client query(ports().query);
    // A login naming a trading day other than the configured one is refused with
    // kTradingDayMismatch, and a wrong password with kWrongPassword. Neither refusal closes the
    // connection, since the third login on it succeeds.
    query.send(13, queryLoginRecord(kAccount, "20260102"), 1);
    EXPECT_EQ(+query.expect(14).head.ErrorId, counter_sim::error::kTradingDayMismatch);
    COrvoReqUserLoginField wrong = queryLoginRecord();
    put(wrong.Password, "nope");
    query.send(13, wrong, 2);
    EXPECT_EQ(+query.expect(14).head.ErrorId, counter_sim::error::kWrongPassword);
    query.send(13, queryLoginRecord(kAccount, "20260105"), 3);
    EXPECT_EQ(+query.expect(14).head.ErrorId, 0);
}

TEST_F(CounterSimTest, CloseAfterFramesAnswersThenCloses) {
    SimConfig config;
    // closeAfterFrames counts the frames received on each trade connection. The second frame is
    // still fully answered before the close.
    config.faults.of(Channel::Trade).closeAfterFrames = 2;
    start(config);
    Client query(ports().query), trade(ports().trade);
    login(query);
    initTrade(query, trade);                    // frame 1
    trade.send(101, order(1, '1', 10.0, 100));  // frame 2: answered, then closed
    trade.expect(102);
    trade.expect(214);
    trade.expect(217);
    Frame frame;
    EXPECT_FALSE(trade.read(frame));
    EXPECT_TRUE(trade.closed);
    // The query channel is unaffected.
    query.send(23, COrvoReqQryClientAccountField{}, 5);
    query.expect(24);
}

TEST_F(CounterSimTest, MutedChannelStopsAnsweringAfterItsFrameCount) {
    SimConfig config;
    config.faults.of(Channel::Query).muteAnswers = true;
    // Muting starts after the first frame. The connection stays open, and later requests are read
    // but not answered.
    config.faults.of(Channel::Query).muteAfterFrames = 1;
    start(config);
    Client query(ports().query);
    login(query);  // frame 1 is still answered
    query.send(23, COrvoReqQryClientAccountField{}, 5);
    EXPECT_TRUE(query.silent());
    EXPECT_FALSE(query.closed);
}

TEST_F(CounterSimTest, HeartbeatsFlowUnlessSwitchedOff) {
    for (bool off : {false, true}) {
        SCOPED_TRACE(off ? "no heartbeats" : "heartbeats");
        SimConfig config;
        config.heartbeatInterval = 1;
        // Silences the query channel's heartbeats only. Reading for 1,600 ms when they are off, or
        // 3,000 ms when on, covers at least one one-second interval.
        config.faults.of(Channel::Query).noHeartbeat = off;
        start(config);
        Client query(ports().query);
        login(query);
        query.skipHeartbeats = false;
        Frame frame;
        bool got = query.read(frame, off ? 1600 : 3000);  // interval 1 s: one is due by then
        EXPECT_EQ(got, !off);
        if (got) {
            // The query channel's heartbeat is message 5, unlike message 3 on the trade channel.
            // Its length is at least the 20-byte header.
            EXPECT_EQ(+frame.head.MessageID, 5);
            EXPECT_GE(+frame.head.MessageLength, 20);
        }
    }
}

TEST_F(CounterSimTest, DelayedAnswersArriveLate) {
    SimConfig config;
    config.faults.of(Channel::Query).delayMs = 200;
    start(config);
    Client query(ports().query);
    auto sent = Clock::now();
    query.send(13, queryLoginRecord(), 1);
    query.expect(14);
    // The check allows 190 ms against the 200 ms delay, leaving slack for how time is measured.
    EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(190));
}

TEST_F(CounterSimTest, NoiseAndOversizedFramesBeforeAnswers) {
    SimConfig config;
    // The query channel writes 7 noise bytes before its answer, and the client counts them as
    // garbage.
    config.faults.of(Channel::Query).garbageBytes = 7;
    config.faults.of(Channel::Trade).oversizedFrame = true;
    start(config);
    Client query(ports().query), trade(ports().trade);
    login(query);
    EXPECT_EQ(query.garbage, 7u);
    initTrade(query, trade);
    EXPECT_EQ(trade.oversized, 1u);
    // The trade channel sends one frame whose length field is too large. The client counts it once
    // and skips its body as garbage, which is more than 1,024 bytes.
    EXPECT_GT(trade.garbage, 1024u);  // the oversized frame's body is skipped as noise
}

TEST_F(CounterSimTest, FlowRebuildRequestGetsTheOrderFlowThenTheFinishedPush) {
    SimConfig config;
    config.faults.rebuildErrorCode = 19;
    start(config);
    Client query(ports().query);
    COrvoReqUserLoginField request = queryLoginRecord();
    // With FlowRebuildFlag set, the login answer is followed by the order flow (52) and then the
    // finish push (93). The push carries the login's request id and the configured
    // rebuildErrorCode as ErrorId.
    request.FlowRebuildFlag = 1;
    query.send(13, request, 4);
    query.expect(14);
    Frame flow = query.expect(52);
    EXPECT_EQ(text(flow.as<COrvoRspQryOrderFlowField>().AccountID), kAccount);
    // No orders have been placed, so the flow reports a count of 0.
    EXPECT_EQ(+flow.as<COrvoRspQryOrderFlowField>().FlowCount, 0u);
    Frame finished = query.expect(93);
    EXPECT_EQ(+finished.head.RequestId, 4);
    EXPECT_EQ(+finished.head.ErrorId, 19);
    EXPECT_EQ(text(finished.as<COrvoRspRebuildFinishField>().AccountID), kAccount);
}

// setFaults is in force when it returns: a request written right after it
// is answered under the new faults, however late the loop gets the CPU.
TEST_F(CounterSimTest, FaultsCanBeSwitchedWhileServing) {
    start();
    Client query(ports().query);
    login(query);
    // Zero in the middle checks that noise can be turned off again. The client's garbage counter
    // is reset each round, so it holds only that answer's noise.
    for (uint32_t noise : {3u, 5u, 0u, 2u}) {
        SCOPED_TRACE(noise);
        query.garbage = 0;
        counter_sim::FaultConfig faults;
        faults.of(Channel::Query).garbageBytes = noise;
        engine_->setFaults(faults);
        query.send(23, COrvoReqQryClientAccountField{}, 5);
        query.expect(24);
        EXPECT_EQ(query.garbage, noise);
    }
}

// Held reads leave the client's requests in the socket; lifting the hold
// reads them in order and judges the other faults on them.
TEST_F(CounterSimTest, HeldReadsWaitInTheSocketUntilTheHoldIsLifted) {
    start();
    Client query(ports().query);
    login(query);
    counter_sim::FaultConfig faults;
    faults.of(Channel::Query).holdReads = true;
    // The frame count includes the login sent before setFaults. The held requests 31 and 32
    // therefore become frames 2 and 3, and 33 is never answered.
    faults.of(Channel::Query).closeAfterFrames = 3;  // the login was the first frame
    engine_->setFaults(faults);
    const uint64_t before = engine_->stats().framesReceived;  // published by the pass before the change
    for (int32_t id : {31, 32, 33}) query.send(23, COrvoReqQryClientAccountField{}, id);
    EXPECT_TRUE(query.silent());
    // While reads are held, the engine has read none of the three requests.
    EXPECT_EQ(engine_->stats().framesReceived, before);
    EXPECT_FALSE(query.closed);

    faults.of(Channel::Query).holdReads = false;
    engine_->setFaults(faults);
    // Lifting the hold reads the queued frames in the order they were sent.
    EXPECT_EQ(+query.expect(24).head.RequestId, 31);
    EXPECT_EQ(+query.expect(24).head.RequestId, 32);  // the second frame: answered, then closed
    Frame frame;
    EXPECT_FALSE(query.read(frame));
    EXPECT_TRUE(query.closed);
}

TEST_F(CounterSimTest, EncryptedLoginIsDecrypted) {
    start();
    Client query(ports().query);
    COrvoReqUserEncryptionLoginField login{};
    // The account and password are encrypted with the simulator's own credential cipher. Message
    // 65 is answered with the same 14 login answer, which shows the account in clear text.
    put(login.EnAccountID, counter_sim::encryptCredential(kAccount));
    put(login.EnPassword, counter_sim::encryptCredential(kPassword));
    query.send(65, login, 1);
    Frame answer = query.expect(14);
    EXPECT_EQ(+answer.head.ErrorId, 0);
    EXPECT_EQ(text(answer.as<COrvoRspUserLoginField>().AccountID), kAccount);
}

TEST_F(CounterSimTest, ArbitraryBytesNeverStopTheServer) {
    SimConfig config;
    // Violation logging is off because the random input produces a great many violations.
    config.logViolations = false;  // thousands of them
    start(config);
    // A fixed seed makes the noise, and so any failure, repeatable.
    std::mt19937 random(12345);
    for (int round = 0; round < 20; ++round) {
        // Twenty short-lived connections alternate between the trade and query ports.
        Client client(round % 2 ? ports().query : ports().trade);
        std::vector<uint8_t> noise(1 + random() % 5000);
        // About one byte in four is '_', so the reader keeps finding possible frame starts in the
        // noise.
        for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random() % 4 == 0 ? '_' : random());
        client.sendRaw(noise);
    }
    Client query(ports().query);
    // A normal login after all that noise shows the engine is still serving.
    login(query);  // still serving
    EXPECT_GT(engine_->totalViolations(), 0u);
}

// The frame reader fed arbitrary bytes in arbitrary pieces: every frame it
// reports lies inside the input and has a possible length.
TEST(CounterSimFrameReader, RandomInputIsCutSafely) {
    // Counts every byte the reader hands out. Frames must be 16 to 1,024 bytes long and start with
    // '_'. Each garbage run adds its count, and each bad length adds one byte.
    struct Sink : counter_sim::FrameSink {
        size_t frames = 0, consumed = 0;
        void onFrame(const uint8_t* frame, size_t length) override {
            ASSERT_GE(length, 16u);
            ASSERT_LE(length, 1024u);
            ASSERT_EQ(frame[0], '_');
            ++frames;
            consumed += length;
        }
        void onGarbage(size_t count) override { consumed += count; }
        void onBadLength(uint32_t) override { consumed += 1; }
    };
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        counter_sim::FrameReader reader;
        Sink sink;
        size_t total = 0;
        for (int piece = 0; piece < 20; ++piece) {
            std::vector<uint8_t> bytes(random() % 3000);
            // One byte in three is '_', and the rest are below 40, so small lengths that look
            // possible turn up often.
            for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random() % 3 == 0 ? '_' : random() % 40);
            reader.append(bytes.data(), bytes.size());
            total += bytes.size();
            // Draining after every piece makes frames split across appends go through the reader's
            // pending buffer.
            reader.drain(sink);
        }
        // Every appended byte is either handed to the sink or still pending, never lost and never
        // counted twice. This holds only if a bad length gives up exactly one byte.
        EXPECT_EQ(sink.consumed + reader.pendingBytes(), total);
    }
}

TEST(CounterSimConfig, CommandLineAndScenarioFile) {
    char path[] = "/tmp/counter_sim_scenario_XXXXXX";
    // mkstemp creates a uniquely named file. Its descriptor is closed at once, and the file is
    // reopened by name with ofstream.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // The scenario uses INI sections: ports and login settings, mode partial, two listed accounts
    // with A1 fully described, per-channel delays, and a login refusal limited to the query
    // channel.
    std::ofstream(path) << "[server]\nquery_port = 0\n[login]\ntrade_type = 0\nheartbeat_interval = 2\n"
                           "[orders]\nmode = partial\n[accounts]\nlist = A1, B2\n[account.A1]\npassword = p1\n"
                           "cash = 500\npositions = 600000:700\n[faults]\ndelay = trade:50, query:5\n"
                           "refuse_login = 55088:query\n";
    // The command-line options come after --scenario. --mode echo overrides the file's partial
    // mode, and --mute=trade:3 sets both mute fields of the trade channel.
    const char* argv[] = {"counter_sim", "--scenario", path, "--mode", "echo", "--mute=trade:3", "--strict"};
    SimConfig config;
    bool help = false;
    std::string error;
    ASSERT_TRUE(counter_sim::parseCommandLine(7, argv, config, help, error)) << error;
    // The file is removed right after parsing, so a failing expectation below does not leave it
    // behind.
    std::remove(path);
    EXPECT_EQ(config.tradeType, '0');
    EXPECT_EQ(config.heartbeatInterval, 2u);
    EXPECT_EQ(config.orderMode, counter_sim::OrderMode::Echo);  // the later option wins
    ASSERT_EQ(config.accounts.size(), 2u);
    EXPECT_EQ(config.accounts[0].password, "p1");
    EXPECT_DOUBLE_EQ(config.accounts[0].cash, 500);
    EXPECT_EQ(config.accounts[0].positions.at("600000"), 700u);
    EXPECT_EQ(config.faults.of(Channel::Trade).delayMs, 50u);
    EXPECT_EQ(config.faults.of(Channel::Query).delayMs, 5u);
    EXPECT_EQ(config.faults.refuseLoginCode, 55088);
    // refuse_login limited to query leaves the manager login unrefused.
    EXPECT_FALSE(config.faults.refuseManagerLogin);
    EXPECT_TRUE(config.faults.of(Channel::Trade).muteAnswers);
    EXPECT_EQ(config.faults.of(Channel::Trade).muteAfterFrames, 3u);
    EXPECT_TRUE(config.strict);

    // An unknown mode, an unknown channel, a port above 65535 and an unknown option each make
    // parsing return false.
    for (const char* bad : {"--mode=sideways", "--delay=nowhere:5", "--trade-port=70000", "--bogus"}) {
        const char* badArgv[] = {"counter_sim", bad};
        SimConfig ignored;
        EXPECT_FALSE(counter_sim::parseCommandLine(2, badArgv, ignored, help, error)) << bad;
    }
    // A scenario path that cannot be opened also makes parsing fail.
    const char* missing[] = {"counter_sim", "--scenario", "/nonexistent/scenario.ini"};
    EXPECT_FALSE(counter_sim::parseCommandLine(3, missing, config, help, error));
}

}  // namespace
