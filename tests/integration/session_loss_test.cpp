// Losses through the public interface against the counter simulator: each
// link dropped in turn, a re-login refused with 55088;
// each loss is reported once and AutoReLogin logs the session in again.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "session_test_support.h"
#include "unit/transport_test_support.h"

namespace {

using namespace session_test;
using counter_sim::Channel;
using counter_sim::CounterEngine;
using counter_sim::FaultConfig;

counter_sim::SimConfig fastHeartbeats() {
    counter_sim::SimConfig sim = quietSim();
    sim.heartbeatInterval = 1;
    sim.heartbeatTimeout = 2;
    return sim;
}

class SessionLoss : public ::testing::Test {
protected:
    void loginWithAutoReLogin(int recvSendDetach = 0) {
        ASSERT_TRUE(m_engine.start());
        m_api.reset(OrvoSecuritiesTraderApi::createTraderApi());
        m_api->registerSpi(&m_spi);
        ConfigParam param = loginConfig(m_engine);
        param.AutoReLogin = 1;
        param.AutoReLoginRspSwitch = 1;
        param.RecvSendDetach = recvSendDetach;
        ASSERT_EQ(m_api->reqLoginEx(&param, 1), 0);
        ASSERT_TRUE(m_spi.waitFor("onRspInitTrader", 20000ms));
    }
    // Closes the connection of `channel` once it receives its next frame (a
    // heartbeat); the counter ends the fault with that close, so the
    // re-login's connections live however soon they come.
    void dropOnce(Channel channel, const char* disconnected) {
        FaultConfig faults;
        faults.of(channel).closeAfterFrames = 1;
        faults.of(channel).closeOnce = true;
        m_engine.setFaults(faults);
        ASSERT_TRUE(m_spi.waitFor(disconnected, 20000ms));
    }

    CounterEngine m_engine{fastHeartbeats()};
    RecordingSpi m_spi;
    ApiPtr m_api;
};

struct DropCase {
    const char* name;
    Channel channel;
    const char* disconnected;
    const char* loggedInAgain;  // the last callback of the re-login
    int recvSendDetach;
};

class LinkDropped : public SessionLoss, public ::testing::WithParamInterface<DropCase> {};

TEST_P(LinkDropped, ReportedOnceAndLoggedInAgain) {
    const DropCase& c = GetParam();
    loginWithAutoReLogin(c.recvSendDetach);
    const std::size_t loginsBefore = m_spi.count(c.loggedInAgain);
    dropOnce(c.channel, c.disconnected);
    // One re-login cycle: the marker is acted on every 3 s. The wait allows
    // far more and ends as soon as the session is back.
    ASSERT_TRUE(m_spi.waitFor(c.loggedInAgain, 20000ms, loginsBefore + 1)) << testing::PrintToString(m_spi.names());
    EXPECT_EQ(m_spi.count(c.disconnected), 1u);
    EXPECT_GE(m_spi.messageCount("link broken"), 1u);
    EXPECT_EQ(m_spi.last(c.loggedInAgain).errorId, 0u);
}

// Names the case in test listings and failure lines.
void PrintTo(const DropCase& c, std::ostream* os) {
    *os << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Session, LinkDropped,
    ::testing::Values(DropCase{"Manager", Channel::Manager, "onFrontManagerQueryDisconnected", "onRspLoginManager", 0},
                      DropCase{"Query", Channel::Query, "onFrontQueryDisconnected", "onRspInitTrader", 0},
                      DropCase{"Trade", Channel::Trade, "onFrontTradeDisconnected", "onRspInitTrader", 0},
                      DropCase{"TradeDetached", Channel::Trade, "onFrontTradeDisconnected", "onRspInitTrader", 1}),
    [](const testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

// The counter closes a link before the channel's login completes (it reads
// the login or trader initialisation, never answers, and closes). The
// closed read fails the channel at once: it is closed and reported once,
// and the close is logged once, with no errno left over from an earlier
// read. It used to be read again every 100 us (two log lines each) until
// the heartbeat time-out, the close logged as "errno 11".
struct EarlyCloseCase {
    const char* name;
    Channel channel;
    const char* disconnected;
    const char* closeLine;
    int recvSendDetach;
};

class LinkClosedBeforeReady : public ::testing::TestWithParam<EarlyCloseCase> {};

TEST_P(LinkClosedBeforeReady, IsLoggedOnceAndReported) {
    const EarlyCloseCase& c = GetParam();
    transport_test::LogCapture log;
    CounterEngine engine(fastHeartbeats());
    ASSERT_TRUE(engine.start());
    FaultConfig faults;
    faults.of(c.channel).muteAnswers = true;
    faults.of(c.channel).closeAfterFrames = 1;
    faults.of(c.channel).closeOnce = true;
    engine.setFaults(faults);
    RecordingSpi spi;
    {
        ApiPtr api(OrvoSecuritiesTraderApi::createTraderApi());
        api->registerSpi(&spi);
        ConfigParam param = loginConfig(engine);
        param.RecvSendDetach = c.recvSendDetach;
        ASSERT_EQ(api->reqLoginEx(&param, 1), 0);
        ASSERT_TRUE(spi.waitFor(c.disconnected)) << testing::PrintToString(spi.names());
        // Room for the repeated reads that must not come.
        std::this_thread::sleep_for(300ms);
    }
    EXPECT_EQ(spi.count(c.disconnected), 1u);
    const std::string text = log.text();
    EXPECT_EQ(transport_test::LogCapture::count(text, c.closeLine), 1u);
    EXPECT_EQ(transport_test::LogCapture::count(text, "errno 11"), 0u);
}

void PrintTo(const EarlyCloseCase& c, std::ostream* os) {
    *os << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Session, LinkClosedBeforeReady,
    ::testing::Values(
        EarlyCloseCase{"Manager", Channel::Manager, "onFrontManagerQueryDisconnected", "manager tcp recv ret", 0},
        EarlyCloseCase{"Query", Channel::Query, "onFrontQueryDisconnected", "query tcp recv ret", 0},
        EarlyCloseCase{"TradeDetached", Channel::Trade, "onFrontTradeDisconnected", "trade tcp recv ret", 1}),
    [](const testing::TestParamInfo<EarlyCloseCase>& info) { return std::string(info.param.name); });

// Places an order from every successful onRspInitTrader and keeps what
// reqInsertOrder returned: a success reported while the trade channel is not
// usable shows as -1.
class OrderOnInitSpi : public RecordingSpi {
public:
    void onRspInitTrader(COrvoRspInitTraderField* rsp, COrvoRspInfo* info, int id, bool last) override {
        if (info->ErrorID == 0) {
            if (OrvoSecuritiesTraderApi* api = m_api.load()) {
                COrvoReqOrderInsertField order = limitOrder(static_cast<uint32_t>(500 + id));
                const int rc = api->reqInsertOrder(order, 500);
                std::lock_guard<std::mutex> lock(m_mutex);
                m_results.push_back(rc);
            }
        }
        RecordingSpi::onRspInitTrader(rsp, info, id, last);
    }
    void attach(OrvoSecuritiesTraderApi* api) { m_api = api; }
    std::vector<int> results() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_results;
    }

private:
    std::atomic<OrvoSecuritiesTraderApi*> m_api{nullptr};
    std::mutex m_mutex;
    std::vector<int> m_results;
};

// The query link drops once; the counter then answers the query login and
// the trader initialisation only after a delay, so one re-login attempt
// takes longer than the 3-second cadence. Each attempt used to be reset by
// the next before its answers came: the session never became usable, and
// the late initialisation answers reached the application as successes
// while every order was refused. Now the attempt under way is left to
// finish, and every success reported is a usable channel.
class SlowLoginAnswers : public ::testing::TestWithParam<uint32_t> {};

TEST_P(SlowLoginAnswers, ReLoginCompletesAndEverySuccessIsUsable) {
    const uint32_t delayMs = GetParam();
    counter_sim::SimConfig sim = fastHeartbeats();
    sim.heartbeatTimeout = 8;  // the links stay up through the slowest answer
    CounterEngine engine(sim);
    ASSERT_TRUE(engine.start());
    OrderOnInitSpi spi;
    ApiPtr api(OrvoSecuritiesTraderApi::createTraderApi());
    spi.attach(api.get());
    api->registerSpi(&spi);
    ConfigParam param = loginConfig(engine);
    param.AutoReLogin = 1;
    param.AutoReLoginRspSwitch = 1;
    param.HeartBeatTimeOutCnt = 8;
    ASSERT_EQ(api->reqLoginEx(&param, 1), 0);
    ASSERT_TRUE(spi.waitFor("onRspInitTrader"));
    ASSERT_TRUE(spi.waitFor("onRspInsertOrder"));  // the order placed from the callback

    FaultConfig faults;
    faults.of(Channel::Query).closeAfterFrames = 1;
    faults.of(Channel::Query).closeOnce = true;
    faults.of(Channel::Query).delayMs = delayMs;
    faults.of(Channel::Trade).delayMs = delayMs;
    engine.setFaults(faults);
    ASSERT_TRUE(spi.waitFor("onFrontQueryDisconnected"));
    const auto start = std::chrono::steady_clock::now();
    // One login (query answer and trader initialisation: two delays) plus
    // the 3-second cadence; the wait allows more for a loaded machine.
    const auto loginTime = std::chrono::milliseconds(2 * delayMs);
    ASSERT_TRUE(spi.waitFor("onRspInitTrader", loginTime + 12000ms, 2)) << testing::PrintToString(spi.names());
    const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
    std::printf("answers after %u ms: usable again %.0f ms after the loss\n", delayMs, elapsed.count());
    EXPECT_EQ(spi.last("onRspInitTrader").errorId, 0u);
    COrvoReqOrderInsertField order = limitOrder(900);
    EXPECT_EQ(api->reqInsertOrder(order, 900), 0);
    EXPECT_TRUE(spi.waitFor("onRspInsertOrder", 20000ms, 3)) << testing::PrintToString(spi.names());
    const std::vector<int> results = spi.results();
    EXPECT_EQ(results, std::vector<int>(results.size(), 0)) << "a success was reported on a channel not usable";
}

INSTANTIATE_TEST_SUITE_P(Session, SlowLoginAnswers, ::testing::Values(1500u, 2500u, 5000u),
                         [](const testing::TestParamInfo<uint32_t>& info) {
                             return "AnswersAfter" + std::to_string(info.param) + "ms";
                         });

// The log's wall-clock time of a line, in seconds of its day: "[YYYY-MM-DD
// HH:MM:SS.fraction ...".
double logLineSeconds(const std::string& line) {
    int hours = 0;
    int minutes = 0;
    double seconds = 0;
    if (std::sscanf(line.c_str(), "[%*d-%*d-%*d %d:%d:%lf", &hours, &minutes, &seconds) != 3) return -1;
    return hours * 3600.0 + minutes * 60.0 + seconds;
}

// The times of the log lines holding `fragment`, in order, in seconds after
// the first line holding `from` (a day passing midnight is allowed for).
std::vector<double> logTimesAfter(const std::vector<std::string>& lines, const std::string& from,
                                  const std::string& fragment) {
    std::vector<double> times;
    double origin = -1;
    for (const std::string& line : lines) {
        if (origin < 0 && line.find(from) != std::string::npos) origin = logLineSeconds(line);
        if (origin < 0 || line.find(fragment) == std::string::npos) continue;
        double at = logLineSeconds(line) - origin;
        if (at < -43200) at += 86400;
        times.push_back(at);
    }
    return times;
}

// The counter goes away (its ports refuse connections) after the session was
// logged in. The re-login, every 3 s, has the manager channel connect again;
// each connect keeps trying for up to 3 s. The query thread's re-login used
// to re-target and close the manager channel's socket while the manager
// thread was still connecting on it: that re-login was lost, and the channel
// sat idle for a whole period before the next one, so a counter coming back
// was found up to twice as late. Now every re-login has its connect, and the
// channel keeps trying throughout the outage.
TEST(SessionOutage, ManagerChannelKeepsConnectingAtTheReLoginCadence) {
    transport_test::LogCapture log;
    auto engine = std::make_unique<CounterEngine>(fastHeartbeats());
    ASSERT_TRUE(engine->start());
    RecordingSpi spi;
    ApiPtr api(OrvoSecuritiesTraderApi::createTraderApi());
    api->registerSpi(&spi);
    ConfigParam param = loginConfig(*engine);
    param.AutoReLogin = 1;
    param.AutoReLoginRspSwitch = 1;
    ASSERT_EQ(api->reqLoginEx(&param, 1), 0);
    ASSERT_TRUE(spi.waitFor("onRspInitTrader"));
    const std::string managerTries =
        "try connect: type [TCP] ip [127.0.0.1] port [" + std::to_string(engine->ports().manager) + "]";
    engine.reset();  // every link closed, every port refusing
    ASSERT_TRUE(spi.waitFor("onFrontQueryDisconnected"));
    // The first re-login within one period, then two more periods: the
    // second re-login is the one that used to be lost.
    std::this_thread::sleep_for(10s);
    api.reset();
    const std::vector<std::string> lines = log.linesWith("");
    const std::vector<double> tries = logTimesAfter(lines, "link broken", managerTries);
    const std::vector<double> end = logTimesAfter(lines, "link broken", "api release start");
    ASSERT_FALSE(tries.empty()) << "no re-login after the loss";
    ASSERT_FALSE(end.empty());
    EXPECT_LT(tries.front(), 4.5) << "the first re-login comes within its 3-second period";
    // Each try of a connect that is refused is followed by the next within
    // a second, and each connect by the next re-login's: the channel never
    // waits a whole period (3 s) without trying.
    double longestWait = 0;
    double previous = tries.front();
    for (double at : tries) {
        longestWait = std::max(longestWait, at - previous);
        previous = at;
    }
    longestWait = std::max(longestWait, end.front() - previous);
    std::printf("manager connect tries during the outage: %zu, longest wait %.2f s\n", tries.size(), longestWait);
    EXPECT_LT(longestWait, 2.0) << testing::PrintToString(tries);
}

// Runs `whileInside` inside the first onRspInitTrader, before it is recorded.
class FirstInitCallbackSpi : public RecordingSpi {
public:
    explicit FirstInitCallbackSpi(std::function<void()> whileInside) : m_whileInside(std::move(whileInside)) {}
    void onRspInitTrader(COrvoRspInitTraderField* rsp, COrvoRspInfo* info, int id, bool last) override {
        if (!m_done.exchange(true)) m_whileInside();
        RecordingSpi::onRspInitTrader(rsp, info, id, last);
    }

private:
    std::function<void()> m_whileInside;
    std::atomic<bool> m_done{false};
};

// The counter goes away while the application is still inside the session's
// first onRspInitTrader, and comes back a moment later on the same ports. The
// loss is read at once and marks a re-login; that mark used to be cleared
// when the callback returned, as if the answer had completed a re-login, and
// the session was never logged in again.
TEST(SessionOutage, CounterLostDuringTheInitCallbackIsLoggedInAgain) {
    auto engine = std::make_unique<CounterEngine>(fastHeartbeats());
    ASSERT_TRUE(engine->start());
    const counter_sim::Ports ports = engine->ports();
    FirstInitCallbackSpi spi([&engine] {
        engine.reset();
        std::this_thread::sleep_for(20ms);  // the closed links are read meanwhile
    });
    ApiPtr api(OrvoSecuritiesTraderApi::createTraderApi());
    api->registerSpi(&spi);
    ConfigParam param = loginConfig(ports);
    param.AutoReLogin = 1;
    param.AutoReLoginRspSwitch = 1;
    ASSERT_EQ(api->reqLoginEx(&param, 1), 0);
    ASSERT_TRUE(spi.waitFor("onRspInitTrader"));
    ASSERT_TRUE(spi.waitFor("onFrontQueryDisconnected"));
    counter_sim::SimConfig sim = fastHeartbeats();
    sim.managerPort = ports.manager;
    sim.queryPort = ports.query;
    sim.tradePort = ports.trade;
    sim.udpPort = ports.udp;
    CounterEngine back(sim);
    ASSERT_TRUE(back.start());
    // The next re-login within its 3-second period; the wait allows more.
    EXPECT_TRUE(spi.waitFor("onRspInitTrader", 12000ms, 2)) << testing::PrintToString(spi.names());
}

TEST_F(SessionLoss, ReLoginRefusedWith55088StopsReLogin) {
    loginWithAutoReLogin();
    FaultConfig faults;
    faults.refuseLoginCode = 55088;
    faults.refuseManagerLogin = false;
    faults.refuseQueryLogin = true;
    faults.of(Channel::Query).closeAfterFrames = 1;
    m_engine.setFaults(faults);
    ASSERT_TRUE(m_spi.waitFor("onFrontQueryDisconnected", 5000ms));
    faults.of(Channel::Query).closeAfterFrames = 0;
    m_engine.setFaults(faults);
    ASSERT_TRUE(m_spi.waitFor("onRspLogin", 8000ms, 2));
    EXPECT_EQ(m_spi.last("onRspLogin").errorId, 55088u);
    const std::size_t connects = m_spi.count("onFrontQueryConnect");
    std::this_thread::sleep_for(4000ms);
    EXPECT_EQ(m_spi.count("onFrontQueryConnect"), connects);
}

TEST_F(SessionLoss, NoReLoginAfterLogout) {
    loginWithAutoReLogin();
    ASSERT_EQ(m_api->reqLogout("100200300400", 5), 0);
    ASSERT_TRUE(m_spi.waitFor("onRspLogout"));
    const std::size_t connects = m_spi.count("onFrontManagerQueryConnect");
    std::this_thread::sleep_for(3500ms);
    EXPECT_EQ(m_spi.count("onFrontManagerQueryConnect"), connects);
}

}  // namespace
