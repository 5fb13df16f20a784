// Answers and pushes reaching their callbacks through the public interface
// against the counter simulator: the flow rebuild (order-flow replay 52 and
// the rebuild-finished push, with and without error), the manager channel's
// transfer answer and push, a query answer, the order return derived from a
// fill on the detached trade channel, and the internet-port manager login.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "session_test_support.h"

namespace {

using namespace session_test;
using counter_sim::CounterEngine;

// A limit order for 300 of "600000" at price 10, shared by the tests that need one accepted order.
COrvoReqOrderInsertField buyOrder() {
    COrvoReqOrderInsertField order{};
    std::strcpy(order.SecuritiesID, "600000");
    order.Direction = '1';
    order.LimitPrice = 10;
    order.Volume = 300;
    return order;
}

class SessionDispatch : public ::testing::Test {
protected:
    // Builds the counter from `sim` first, so that `configure` can read its ports into the login
    // parameters. The recording SPI is registered before login so no callback is missed. The
    // parameters are kept in m_param for the fixture's life.
    void start(const counter_sim::SimConfig& sim, ConfigParam (*configure)(const CounterEngine&)) {
        m_engine = std::make_unique<CounterEngine>(sim);
        ASSERT_TRUE(m_engine->start());
        m_api.reset(OrvoSecuritiesTraderApi::createTraderApi());
        m_api->registerSpi(&m_spi);
        m_param = configure(*m_engine);
        ASSERT_EQ(m_api->reqLoginEx(&m_param, 1), 0);
    }

    std::unique_ptr<CounterEngine> m_engine;
    RecordingSpi m_spi;
    ApiPtr m_api;
    ConfigParam m_param;
};

TEST_F(SessionDispatch, FlowRebuildReplaysTheOrderFlowThenFinishes) {
    start(quietSim(), [](const CounterEngine& e) {
        ConfigParam p = loginConfig(e);
        p.FlowRebuildFlag = 1;
        return p;
    });
    // The rebuild's finish push is awaited before the trader initialisation answer, and both must
    // arrive before the recorded names are read.
    ASSERT_TRUE(m_spi.waitFor("onRspRebuildFinish"));
    ASSERT_TRUE(m_spi.waitFor("onRspInitTrader"));
    // The first replayed order-flow answer must be recorded, and it must come before the first
    // finish push.
    const auto names = m_spi.names();
    const auto flow = std::find(names.begin(), names.end(), "onRspQryOrderFlow");
    const auto finished = std::find(names.begin(), names.end(), "onRspRebuildFinish");
    ASSERT_NE(flow, names.end());
    EXPECT_LT(flow - names.begin(), finished - names.begin());
    EXPECT_EQ(m_spi.last("onRspRebuildFinish").errorId, 0u);
    // A rebuild that finished without error leaves the rebuild flag at 2, and trading is then
    // open: the order below must be sent and answered.
    EXPECT_EQ(m_api->getRebuildFlag(), 2);
    COrvoReqOrderInsertField order = buyOrder();
    EXPECT_EQ(m_api->reqInsertOrder(order, 5), 0);
    EXPECT_TRUE(m_spi.waitFor("onRspInsertOrder"));
}

TEST_F(SessionDispatch, FailedRebuildRefusesTradingUntilTheNextLogin) {
    counter_sim::SimConfig sim = quietSim();
    sim.faults.rebuildErrorCode = 55001;
    start(sim, [](const CounterEngine& e) {
        ConfigParam p = loginConfig(e);
        p.FlowRebuildFlag = 1;
        return p;
    });
    ASSERT_TRUE(m_spi.waitFor("onRspRebuildFinish"));
    EXPECT_EQ(m_spi.last("onRspRebuildFinish").errorId, 55001u);
    EXPECT_TRUE(m_spi.waitForMessage("flow rebuild failed"));
    // A rebuild that failed leaves the flag at 3. The session still logged in, yet reqInsertOrder
    // returns -1 instead of sending.
    EXPECT_EQ(m_api->getRebuildFlag(), 3);
    COrvoReqOrderInsertField order = buyOrder();
    EXPECT_EQ(m_api->reqInsertOrder(order, 5), -1);
}

TEST_F(SessionDispatch, ManagerTransferAnswerAndPushAndQueryAnswer) {
    start(quietSim(), [](const CounterEngine& e) { return loginConfig(e); });
    ASSERT_TRUE(m_spi.waitFor("onRspInitTrader"));
    COrvoReqBTCapTransferManagerField transfer{};
    std::strcpy(transfer.AccountID, "100200300400");
    transfer.Currency = '0';
    transfer.Fundamt = 1000;
    transfer.Direction = '1';
    // Only the push is awaited. The answer's request id and error are then read as already
    // recorded, so this test expects the answer to arrive no later than its push.
    ASSERT_EQ(m_api->reqBTFundTransfer(transfer, 41), 0);
    ASSERT_TRUE(m_spi.waitFor("onRtnBTFundTransfer"));
    EXPECT_EQ(m_spi.last("onRspBTFundTransfer").requestId, 41);
    EXPECT_EQ(m_spi.last("onRspBTFundTransfer").errorId, 0u);
    COrvoReqQryClientAccountField fund{};
    std::strcpy(fund.AccountID, "100200300400");
    ASSERT_EQ(m_api->reqQryFund(fund, 42), 0);
    ASSERT_TRUE(m_spi.waitFor("onRspQryFund"));
    EXPECT_EQ(m_spi.last("onRspQryFund").requestId, 42);
    // The counter simulator counts protocol rules the session broke; the transfer and query must
    // add none.
    EXPECT_EQ(m_engine->totalViolations(), 0u);
}

TEST_F(SessionDispatch, DetachedTradeChannelDerivesTheOrderReturnOfAFill) {
    start(quietSim(), [](const CounterEngine& e) {
        ConfigParam p = loginConfig(e);
        p.RecvSendDetach = 1;
        p.CreateRtnOrderByRtnTrade = 1;
        return p;
    });
    ASSERT_TRUE(m_spi.waitFor("onRspInitTrader"));
    COrvoReqOrderInsertField order = buyOrder();
    ASSERT_EQ(m_api->reqInsertOrder(order, 6), 0);
    ASSERT_TRUE(m_spi.waitFor("onRtnTrade"));
    // 214 accepted, then the order return derived from the fill, then 217.
    const auto names = m_spi.names();
    // Exactly two order returns: the accepted one, and the one derived from the fill, which sits
    // right before the trade.
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[names.size() - 1], "onRtnTrade");
    EXPECT_EQ(names[names.size() - 2], "onRtnOrder");
    EXPECT_EQ(m_spi.count("onRtnOrder"), 2u);
}

TEST_F(SessionDispatch, InternetPortManagerLoginWithoutQueryAddress) {
    counter_sim::SimConfig sim = quietSim();
    // With no query address from the counter and none in the parameters, the internet-port login
    // has no query link to open.
    sim.sendCounterUrl = false;
    sim.internetConnect = '1';
    start(sim, [](const CounterEngine& e) {
        ConfigParam p = loginConfig(e);
        p.QueryURL.clear();
        return p;
    });
    ASSERT_TRUE(m_spi.waitFor("onRspLoginManager"));
    EXPECT_TRUE(m_spi.waitForMessage("must be set with query link address"));
    EXPECT_TRUE(m_spi.waitForMessage("please log out and log in again"));
    // Leaves time for any query connect to happen before checking that none was reported.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(m_spi.count("onFrontQueryConnect"), 0u);
}

}  // namespace
