// Orders refused by the library end to end against the counter simulator:
// while the flow rebuild asked for at login is still running, and after the
// counter closed the trade link. Each refusal returns -1, tells the
// application why through onApiMsg, and puts nothing on the wire; once the
// cause is gone the next order goes through. Orders written into a trade link
// that the counter closed before reading them are reported after the next
// login. A counter that reads but answers slowly costs no order: callers wait
// for room.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "session_test_support.h"

namespace {

using namespace session_test;
using Clock = std::chrono::steady_clock;
using counter_sim::Channel;
using counter_sim::CounterEngine;
using counter_sim::FaultConfig;

// The caller's record (the library may write its Operway).
COrvoReqOrderInsertField& anOrder(unsigned localId) {
    static COrvoReqOrderInsertField order;
    order = limitOrder(localId);
    return order;
}

// Order frames (message 101) the counter received on its trade channel.
std::size_t ordersOnTheWire(CounterEngine& engine) {
    std::size_t orders = 0;
    for (const counter_sim::TappedFrame& frame : engine.takeFrames()) {
        if (frame.channel == Channel::Trade && frame.bytes.size() > 1 && static_cast<uint8_t>(frame.bytes[1]) == 101)
            ++orders;
    }
    return orders;
}

class TradeRefusals : public ::testing::Test {
protected:
    // Starts the counter, logs in with the configuration `tweak` leaves and
    // waits for the trade channel.
    template <class Tweak>
    void login(const counter_sim::SimConfig& sim, Tweak tweak) {
        m_engine = std::make_unique<CounterEngine>(sim);
        ASSERT_TRUE(m_engine->start());
        ConfigParam param = loginConfig(*m_engine);
        tweak(param);
        m_api.reset(OrvoSecuritiesTraderApi::createTraderApi());
        m_api->registerSpi(&m_spi);
        ASSERT_EQ(m_api->reqLoginEx(&param, 1), 0);
        ASSERT_TRUE(m_spi.waitFor("onRspInitTrader")) << testing::PrintToString(m_spi.names());
    }

    std::unique_ptr<CounterEngine> m_engine;
    RecordingSpi m_spi;
    ApiPtr m_api;
};

TEST_F(TradeRefusals, OrderDuringTheFlowRebuildIsRefusedAndNothingIsSent) {
    counter_sim::SimConfig sim = quietSim();
    sim.faults.rebuildHoldMs = 1500;  // the replay takes a while
    login(sim, [](ConfigParam& param) { param.FlowRebuildFlag = 1; });
    m_engine->recordFrames(true);
    ASSERT_EQ(m_spi.count("onRspRebuildFinish"), 0u) << "the rebuild is held open";
    EXPECT_EQ(m_api->getRebuildFlag(), 1);

    EXPECT_EQ(m_api->reqInsertOrder(anOrder(1), 1), -1);
    EXPECT_EQ(m_spi.messageCount("rebuilding,wait to be finished"), 1u);

    ASSERT_TRUE(m_spi.waitFor("onRspRebuildFinish", 5000ms));
    EXPECT_EQ(m_api->getRebuildFlag(), 2);
    EXPECT_EQ(m_spi.count("onRspInsertOrder"), 0u);
    EXPECT_EQ(ordersOnTheWire(*m_engine), 0u) << "the refused order never reached the counter";

    EXPECT_EQ(m_api->reqInsertOrder(anOrder(2), 2), 0);
    ASSERT_TRUE(m_spi.waitFor("onRspInsertOrder"));
    EXPECT_EQ(m_spi.last("onRspInsertOrder").requestId, 2);
    EXPECT_EQ(ordersOnTheWire(*m_engine), 1u);
}

// UserLocalIDs of the orders the counter read on its trade channel.
std::set<uint32_t> ordersTheCounterRead(CounterEngine& engine) {
    std::set<uint32_t> read;
    for (const counter_sim::TappedFrame& frame : engine.takeFrames()) {
        if (frame.channel != Channel::Trade || frame.bytes.size() < sizeof(COrvoFairReqHeadField) + 4 ||
            static_cast<uint8_t>(frame.bytes[1]) != 101) {
            continue;
        }
        COrvoReqOrderInsertField order{};
        std::memcpy(&order, frame.bytes.data() + sizeof(COrvoFairReqHeadField),
                    std::min(sizeof(order), frame.bytes.size() - sizeof(COrvoFairReqHeadField)));
        read.insert(order.UserLocalID);
    }
    return read;
}

// With RecvSendDetach 1 the caller's thread writes each order into the trade
// socket itself. The counter holds its reads while a burst of orders is
// written, then closes the link after the first frame it reads, leaving the
// rest of the burst unread; after the automatic re-login each order it never
// read is reported once with 55900, and none it read. (Without the hold a
// loaded machine lets the counter read and close after the first order, and
// the rest are refused to the caller instead of written.)
TEST_F(TradeRefusals, DetachedOrdersTheCounterNeverReadAreReportedOnceAfterTheReLogin) {
    login(quietSim(), [](ConfigParam& param) {
        param.RecvSendDetach = 1;
        param.AutoReLogin = 1;
        param.AutoReLoginRspSwitch = 1;
    });
    m_engine->recordFrames(true);
    FaultConfig faults;
    faults.of(Channel::Trade).holdReads = true;
    faults.of(Channel::Trade).closeAfterFrames = 1;
    faults.of(Channel::Trade).closeOnce = true;
    m_engine->setFaults(faults);

    std::set<uint32_t> accepted;
    for (uint32_t id = 1; id <= 40; ++id) {
        if (m_api->reqInsertOrder(anOrder(id), static_cast<int>(id)) == 0) accepted.insert(id);
    }
    EXPECT_EQ(accepted.size(), 40u) << "the link stands until the counter reads";
    faults.of(Channel::Trade).holdReads = false;
    m_engine->setFaults(faults);
    // The reports come on the trade response thread before it reads the new
    // connection's answer to the trader initialisation.
    ASSERT_TRUE(m_spi.waitFor("onRspInitTrader", 20000ms, 2)) << testing::PrintToString(m_spi.names());
    std::this_thread::sleep_for(200ms);  // room for a second, wrong report

    std::map<int, int> notSent;
    for (const Event& event : m_spi.events()) {
        if (event.name == "onRspInsertOrder" && event.errorId == 55900) ++notSent[event.requestId];
    }
    const std::set<uint32_t> read = ordersTheCounterRead(*m_engine);
    EXPECT_GE(notSent.size() + 1, accepted.size()) << "the counter read at most the first frame of the burst";
    for (const auto& [id, reports] : notSent) {
        EXPECT_EQ(reports, 1) << "order " << id << " reported once";
        EXPECT_EQ(accepted.count(static_cast<uint32_t>(id)), 1u) << "order " << id << " was refused to the caller";
    }
    for (uint32_t id : accepted) {
        EXPECT_NE(read.count(id) == 1, notSent.count(static_cast<int>(id)) == 1)
            << "order " << id << ": read by the counter, or reported, not both";
    }
}

struct DownCase {
    const char* name;
    int recvSendDetach;
    bool closeOnOrder;  // else on the next trade heartbeat
};

class TradeChannelDown : public TradeRefusals, public ::testing::WithParamInterface<DownCase> {};

// The counter closes the trade link (no automatic re-login): the loss is
// reported within a heartbeat or two, and an order after it is refused.
TEST_P(TradeChannelDown, LossIsReportedPromptlyAndTheNextOrderIsRefused) {
    counter_sim::SimConfig sim = quietSim();
    sim.heartbeatInterval = 1;
    sim.heartbeatTimeout = 3;
    login(sim, [](ConfigParam& param) { param.RecvSendDetach = GetParam().recvSendDetach; });

    FaultConfig faults;
    faults.of(Channel::Trade).closeAfterFrames = 1;
    m_engine->setFaults(faults);
    const auto dropped = Clock::now();
    // The counter closes after the next frame it receives: an order, or a
    // heartbeat (one a second).
    if (GetParam().closeOnOrder) {
        EXPECT_EQ(m_api->reqInsertOrder(anOrder(1), 1), 0);
    }
    ASSERT_TRUE(m_spi.waitFor("onFrontTradeDisconnected", 12000ms)) << testing::PrintToString(m_spi.names());
    const auto noticed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - dropped);
    EXPECT_LT(noticed, GetParam().closeOnOrder ? 2000ms : 3500ms) << "noticed after " << noticed.count() << " ms";
    m_engine->setFaults(FaultConfig());
    m_engine->recordFrames(true);

    EXPECT_EQ(m_api->reqInsertOrder(anOrder(2), 2), -1);
    EXPECT_GE(m_spi.messageCount("trade tcp not connect"), 1u);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(ordersOnTheWire(*m_engine), 0u) << "nothing is sent after the loss";
}

INSTANTIATE_TEST_SUITE_P(Session, TradeChannelDown,
                         ::testing::Values(DownCase{"PipelineIdle", 0, false}, DownCase{"PipelineAfterOrder", 0, true},
                                           DownCase{"DetachedIdle", 1, false}),
                         [](const testing::TestParamInfo<DownCase>& info) { return std::string(info.param.name); });

// A counter that reads every frame as it arrives but answers only 2,000
// requests a second. A burst of orders from the application's thread, and a
// follow-up placed from inside each of their onRtnTrade callbacks, far
// outruns the answers: the library makes the callers wait for room instead
// of refusing them, each order reaches the counter once, and the SeqNo of
// the orders on the wire has no gap.
class FollowUpSpi : public RecordingSpi {
public:
    static constexpr uint32_t kFollowUpOffset = 1000000;

    void onRtnTrade(COrvoRtnTradeField* trade, COrvoRspInfo* info, int id, bool last) override {
        RecordingSpi::onRtnTrade(trade, info, id, last);
        OrvoSecuritiesTraderApi* const target = api.load();
        if (target == nullptr || trade->UserLocalID >= kFollowUpOffset) return;
        const uint32_t followUp = trade->UserLocalID + kFollowUpOffset;
        COrvoReqOrderInsertField order = limitOrder(followUp);
        if (target->reqInsertOrder(order, static_cast<int>(followUp)) != 0) ++refused;
        ++placed;
    }

    // Set and cleared by the test while the callback thread reads it.
    std::atomic<OrvoSecuritiesTraderApi*> api{nullptr};
    std::atomic<int> placed{0};
    std::atomic<int> refused{0};
};

struct SlowCounterCase {
    const char* name;
    int apiMode;
    int recvSendDetach;
};

class SlowCounter : public ::testing::TestWithParam<SlowCounterCase> {};

TEST_P(SlowCounter, CallersWaitForRoomAndEveryOrderReachesTheCounterOnceWithoutASeqNoGap) {
    constexpr uint32_t kBurst = 5000;  // from the application, as many follow-ups
    constexpr uint32_t kAnswersPerSecond = 2000;
    counter_sim::SimConfig sim = quietSim();
    sim.defaultAccount.cash = 1e12;
    sim.faults.of(Channel::Trade).answersPerSecond = kAnswersPerSecond;
    CounterEngine engine(sim);
    ASSERT_TRUE(engine.start());
    FollowUpSpi spi;
    ConfigParam param = loginConfig(engine);
    param.ApiMode = GetParam().apiMode;
    param.RecvSendDetach = GetParam().recvSendDetach;
    // Two threads place orders (the application's and the callbacks'): the
    // requests must be serialised, or with the direct write they stamp one
    // template at once.
    param.ThreadSafe = 1;
    ApiPtr api(OrvoSecuritiesTraderApi::createTraderApi());
    api->registerSpi(&spi);
    ASSERT_EQ(api->reqLoginEx(&param, 1), 0);
    ASSERT_TRUE(spi.waitFor("onRspInitTrader")) << testing::PrintToString(spi.names());
    engine.recordFrames(true);
    spi.api = api.get();

    const auto start = Clock::now();
    int refused = 0;
    for (uint32_t id = 1; id <= kBurst; ++id) {
        COrvoReqOrderInsertField order = limitOrder(id);
        if (api->reqInsertOrder(order, static_cast<int>(id)) != 0) ++refused;
    }
    EXPECT_EQ(refused, 0) << "the application's thread waits for room, it is not refused";
    // Every order is answered; a generous bound, the rate sets the pace.
    const auto expected = std::chrono::milliseconds(2 * kBurst * 1000 / kAnswersPerSecond);
    ASSERT_TRUE(spi.waitFor("onRspInsertOrder", expected * 3 + 10s, 2 * kBurst))
        << spi.count("onRspInsertOrder") << " answers";
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    EXPECT_EQ(spi.placed.load(), static_cast<int>(kBurst));
    EXPECT_EQ(spi.refused.load(), 0) << "a callback waits for room, it is not refused";
    EXPECT_EQ(spi.messageCount("does not drain"), 0u);
    std::this_thread::sleep_for(100ms);  // room for a duplicate

    std::map<uint32_t, int> received;
    std::vector<uint32_t> seqNos;
    for (const counter_sim::TappedFrame& frame : engine.takeFrames()) {
        if (frame.channel != Channel::Trade || static_cast<uint8_t>(frame.bytes[1]) != 101) continue;
        COrvoFairReqHeadField head{};
        COrvoReqOrderInsertField order{};
        std::memcpy(&head, frame.bytes.data(), sizeof(head));
        std::memcpy(&order, frame.bytes.data() + sizeof(head), sizeof(order));
        ++received[order.UserLocalID];
        seqNos.push_back(head.SeqNo);
    }
    EXPECT_EQ(received.size(), 2 * kBurst);
    EXPECT_TRUE(std::all_of(received.begin(), received.end(), [](const auto& order) { return order.second == 1; }))
        << "an order reached the counter twice";
    std::sort(seqNos.begin(), seqNos.end());
    ASSERT_FALSE(seqNos.empty());
    EXPECT_EQ(seqNos.back() - seqNos.front() + 1, seqNos.size()) << "a gap in the SeqNo of the orders";
    EXPECT_TRUE(std::adjacent_find(seqNos.begin(), seqNos.end()) == seqNos.end()) << "a SeqNo given twice";
    std::printf("[ burst    ] %u orders at %u answers/s: %lld ms (rate alone: %lld ms)\n", 2 * kBurst,
                kAnswersPerSecond, static_cast<long long>(took.count()), static_cast<long long>(expected.count()));
    spi.api = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Session, SlowCounter,
    ::testing::Values(SlowCounterCase{"SmallRingPipeline", 0, 0}, SlowCounterCase{"SmallRingDetached", 0, 1},
                      SlowCounterCase{"BigRingPipeline", 1, 0}, SlowCounterCase{"BigRingDetached", 1, 1}),
    [](const testing::TestParamInfo<SlowCounterCase>& info) { return std::string(info.param.name); });

}  // namespace
