// A session through the public interface whose trade channel runs over the
// TCPDirect transport (hardware channel, an interface configured, pipeline
// receiving) against the counter simulator, with the stand-in stack cutting
// the counter's answers into packets of many sizes.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "bypass_standin_controls.h"
#include "session_test_support.h"

namespace {

using namespace session_test;
using counter_sim::CounterEngine;

TEST(TcpDirectSession, LogsInAndTradesWithAnswersCutAtEveryOffset) {
    ORVO_REQUIRE_ZF_STANDIN();
    counter_sim::SimConfig sim = quietSim();
    sim.tradeType = '0';  // hardware channel
    CounterEngine engine(sim);
    ASSERT_TRUE(engine.start());
    RecordingSpi spi;
    ApiPtr api(OrvoSecuritiesTraderApi::createTraderApi());
    api->registerSpi(&spi);
    ConfigParam param = loginConfig(engine);
    param.SolarfareTradeEthName = "lo";
    param.RecvSendDetach = 0;
    // Baselines: connects must grow, proving the trade channel went through TCPDirect; misuse must
    // not.
    const unsigned long connectsBefore = zfStandinConnects();
    const unsigned long misuseBefore = zfStandinMisuseCount();

    ASSERT_EQ(api->reqLoginEx(&param, 7), 0);
    ASSERT_TRUE(spi.waitFor("onRspInitTrader")) << testing::PrintToString(spi.names());
    EXPECT_EQ(spi.last("onRspInitTrader").errorId, 0u);
    EXPECT_GT(zfStandinConnects(), connectsBefore) << "the trade channel did not use TCPDirect";

    std::size_t orders = 0;
    // Same sizes as the raw test: 1 to 40 by one, then 49 to 130 by nine.
    for (std::size_t size = 1; size <= 130; size += (size < 40 ? 1 : 9)) {
        zfStandinSetRxSplit(&size, 1);
        COrvoReqOrderInsertField order = limitOrder(static_cast<uint32_t>(100 + orders));
        order.LimitPrice = 1000;
        order.Operway = '1';
        ASSERT_EQ(api->reqInsertOrder(order, static_cast<int>(1000 + orders)), 0) << "packet size " << size;
        ++orders;
        // Waits until onRtnTrade has been seen `orders` times, then checks that answers and order
        // returns also match that count, so a split packet neither lost nor duplicated a frame.
        ASSERT_TRUE(spi.waitFor("onRtnTrade", std::chrono::milliseconds(5000), orders)) << "packet size " << size;
        EXPECT_EQ(spi.count("onRspInsertOrder"), orders);
        EXPECT_EQ(spi.count("onRtnOrder"), orders);
        // `orders` was already incremented, hence the minus one.
        EXPECT_EQ(spi.last("onRspInsertOrder").requestId, static_cast<int>(1000 + orders - 1));
        EXPECT_EQ(spi.last("onRspInsertOrder").errorId, 0u);
    }
    const std::size_t none = 0;
    // Turns cutting off so later tests get whole packets.
    zfStandinSetRxSplit(&none, 0);
    EXPECT_EQ(zfStandinMisuseCount(), misuseBefore);
    EXPECT_EQ(engine.totalViolations(), 0u);
}

}  // namespace
