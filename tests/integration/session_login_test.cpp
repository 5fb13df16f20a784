// The session through the public interface against the counter simulator:
// the login sequence on every channel in each configuration, logout and a
// second login in the same object, release in each state.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "session_test_support.h"

namespace {

using namespace session_test;
using counter_sim::CounterEngine;
using Clock = std::chrono::steady_clock;

// A loopback TCP port bound for the object's life but never listening:
// connecting to it is refused, the kernel gives the number to no other
// socket, and a counter started later listens on it (both sides set
// SO_REUSEADDR). Closing a counter to free its ports instead would let any
// process take them before the next counter binds them.
class HeldPort {
public:
    HeldPort() : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        const int on = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            m_port = ntohs(address.sin_port);
        }
        EXPECT_NE(m_port, 0) << "no loopback port to hold";
    }
    ~HeldPort() { close(m_fd); }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    uint16_t port() const { return m_port; }

private:
    int m_fd;
    uint16_t m_port = 0;
};

// A loopback listener whose accept queue is full: the kernel drops every
// further SYN, so a connect to it neither succeeds nor fails until its own
// deadline, like a front behind a firewall that drops connection attempts.
class SilentFront {
public:
    SilentFront() : m_listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof(address);
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            listen(m_listener, 0) != 0) {
            ADD_FAILURE() << "no loopback listener";
            return;
        }
        m_port = ntohs(address.sin_port);
        // Connections complete until the queue is full; the first that stays
        // pending shows that SYNs are being dropped.
        for (int i = 0; i < 16 && !m_full; ++i) {
            const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            m_fillers.push_back(client);
            const sockaddr_in to = loopback(m_port);
            if (connect(client, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == 0) continue;
            pollfd waiting{client, POLLOUT, 0};
            m_full = poll(&waiting, 1, 300) == 0;
        }
        EXPECT_TRUE(m_full) << "the accept queue never filled";
    }
    ~SilentFront() {
        for (int fd : m_fillers) close(fd);
        close(m_listener);
    }
    SilentFront(const SilentFront&) = delete;
    SilentFront& operator=(const SilentFront&) = delete;
    uint16_t port() const { return m_port; }

private:
    static sockaddr_in loopback(uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return address;
    }
    int m_listener;
    std::vector<int> m_fillers;
    uint16_t m_port = 0;
    bool m_full = false;
};

ApiPtr makeApi(RecordingSpi& spi) {
    ApiPtr api(OrvoSecuritiesTraderApi::createTraderApi());
    api->registerSpi(&spi);
    return api;
}

// One login configuration and the callbacks it must produce, in order.
struct LoginCase {
    const char* name;
    bool withManager;
    int recvSendDetach;
    char tradeType;     // granted by the counter
    int tradeProtocol;  // 2: UDP when the counter supports it
    int openEncryption;
    std::vector<std::string> expected;
};

const std::vector<std::string> kWithManager = {"onFrontManagerQueryConnect", "onRspLoginManager",
                                               "onFrontQueryConnect",        "onRspLogin",
                                               "onFrontTradeConnect",        "onRspInitTrader"};
const std::vector<std::string> kWithoutManager = {"onFrontQueryConnect", "onRspLogin", "onFrontTradeConnect",
                                                  "onRspInitTrader"};

class LoginSequence : public ::testing::TestWithParam<LoginCase> {};

TEST_P(LoginSequence, CallbacksArriveInOrderAndAnOrderGoesThrough) {
    const LoginCase& c = GetParam();
    counter_sim::SimConfig sim = quietSim();
    sim.tradeType = c.tradeType;
    sim.orderMode = counter_sim::OrderMode::Echo;
    CounterEngine engine(sim);
    ASSERT_TRUE(engine.start());
    RecordingSpi spi;
    ApiPtr api = makeApi(spi);
    ConfigParam param = loginConfig(engine, c.withManager);
    param.RecvSendDetach = c.recvSendDetach;
    param.TradeProtocol = c.tradeProtocol;
    param.openEncryption = c.openEncryption;

    ASSERT_EQ(api->reqLoginEx(&param, 7), 0);
    ASSERT_TRUE(spi.waitFor("onRspInitTrader")) << testing::PrintToString(spi.names());
    EXPECT_EQ(spi.names(), c.expected);
    EXPECT_EQ(spi.last("onRspLogin").errorId, 0u);
    EXPECT_EQ(spi.last("onRspLogin").requestId, 7);
    EXPECT_EQ(spi.last("onRspLogin").text, std::string(1, c.tradeType));
    EXPECT_EQ(spi.last("onRspInitTrader").errorId, 0u);

    // The trade channel is usable: an order is answered.
    COrvoReqOrderInsertField order{};
    std::strcpy(order.SecuritiesID, "600000");
    order.Direction = '1';
    order.LimitPrice = 1000;
    order.Volume = 100;
    int rc = -1;
    for (int attempt = 0; attempt < 100 && rc != 0; ++attempt) {
        rc = api->reqInsertOrder(order, 9);
        if (rc != 0) std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(rc, 0);
    EXPECT_TRUE(spi.waitFor("onRspInsertOrder"));
    EXPECT_EQ(engine.totalViolations(), 0u);
}

// Names the case in test listings and failure lines.
void PrintTo(const LoginCase& c, std::ostream* os) {
    *os << c.name;
}

INSTANTIATE_TEST_SUITE_P(Session, LoginSequence,
                         ::testing::Values(LoginCase{"ManagerPipeline", true, 0, '1', 1, 0, kWithManager},
                                           LoginCase{"ManagerDetached", true, 1, '1', 1, 0, kWithManager},
                                           LoginCase{"NoManagerPipeline", false, 0, '1', 1, 0, kWithoutManager},
                                           LoginCase{"NoManagerDetached", false, 1, '1', 1, 0, kWithoutManager},
                                           LoginCase{"HardwareChannel", true, 0, '0', 1, 0, kWithManager},
                                           LoginCase{"HardwareChannelDetached", true, 1, '0', 1, 0, kWithManager},
                                           LoginCase{"UdpTrading", true, 0, '1', 2, 0, kWithManager},
                                           LoginCase{"UdpTradingDetached", false, 1, '1', 2, 0, kWithoutManager},
                                           LoginCase{"Encrypted", true, 0, '1', 1, 1, kWithManager}),
                         [](const testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.name); });

// Logout, both logout answers, then a second login in the same object once
// the control threads have closed the channels. With the manager's answers
// held back, its logout answer comes well after the query's: the query
// channel's closing of the session must not take the manager channel down
// before that answer is read.
struct LogoutCase {
    const char* name;
    uint32_t managerAnswerDelayMs;  // set after the first login
};

class LogoutThenSecondLogin : public ::testing::TestWithParam<LogoutCase> {};

TEST_P(LogoutThenSecondLogin, InTheSameObject) {
    CounterEngine engine(quietSim());
    ASSERT_TRUE(engine.start());
    RecordingSpi spi;
    ApiPtr api = makeApi(spi);
    ConfigParam param = loginConfig(engine);
    ASSERT_EQ(api->reqLoginEx(&param, 1), 0);
    ASSERT_TRUE(spi.waitFor("onRspInitTrader"));
    EXPECT_EQ(api->reqLoginEx(&param, 1), 44);
    counter_sim::FaultConfig faults;
    faults.of(counter_sim::Channel::Manager).delayMs = GetParam().managerAnswerDelayMs;
    engine.setFaults(faults);

    ASSERT_EQ(api->reqLogout(param.AccountId.c_str(), 2), 0);
    ASSERT_TRUE(spi.waitFor("onRspLogout"));
    ASSERT_TRUE(spi.waitFor("onRspLogoutManager"));
    EXPECT_EQ(spi.last("onRspLogoutManager").requestId, 2);
    EXPECT_EQ(spi.last("onRspLogoutManager").errorId, 0u);
    EXPECT_EQ(spi.last("onRspLogout").errorId, 0u);
    engine.setFaults(counter_sim::FaultConfig{});
    const auto deadline = Clock::now() + 8s;
    int rc = -1;
    while (Clock::now() < deadline && (rc = api->reqLoginEx(&param, 3)) != 0) std::this_thread::sleep_for(20ms);
    ASSERT_EQ(rc, 0);
    ASSERT_TRUE(spi.waitFor("onRspInitTrader", 10000ms, 2));
    EXPECT_EQ(spi.last("onRspLogin").requestId, 3);
    EXPECT_EQ(engine.totalViolations(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Session, LogoutThenSecondLogin,
                         ::testing::Values(LogoutCase{"PromptAnswers", 0},
                                           // several ticks of the query channel's thread
                                           LogoutCase{"SlowManagerLogoutAnswer", 400}),
                         [](const testing::TestParamInfo<LogoutCase>& info) { return std::string(info.param.name); });

// A second login that names another trade path than the first (the send
// stage's ring, or RecvSendDetach) is refused with the key's code, and the
// trade channel of a login with the first values works as before. Accepted,
// the change used to break every later trade channel: ApiMode 1 had the
// trader initialisation published into a ring the stage never reads;
// RecvSendDetach 1 then 0 left two threads reading the trade socket.
struct TradePathCase {
    const char* name;
    int firstRecvSendDetach;
    int secondApiMode;
    int secondRecvSendDetach;
    int refusedWith;
};

class TradePathChange : public ::testing::TestWithParam<TradePathCase> {};

TEST_P(TradePathChange, IsRefusedAndTheSessionStaysUsable) {
    const TradePathCase& c = GetParam();
    CounterEngine engine(quietSim());
    ASSERT_TRUE(engine.start());
    RecordingSpi spi;
    ApiPtr api = makeApi(spi);
    ConfigParam param = loginConfig(engine);
    param.RecvSendDetach = c.firstRecvSendDetach;
    ASSERT_EQ(api->reqLoginEx(&param, 1), 0);
    ASSERT_TRUE(spi.waitFor("onRspInitTrader"));
    ASSERT_EQ(api->reqLogout(param.AccountId.c_str(), 2), 0);
    ASSERT_TRUE(spi.waitFor("onRspLogout"));
    ASSERT_TRUE(spi.waitFor("onRspLogoutManager"));

    ConfigParam changed = param;
    changed.ApiMode = c.secondApiMode;
    changed.RecvSendDetach = c.secondRecvSendDetach;
    const auto deadline = Clock::now() + 8s;
    int rc = -1;
    // 2 while the first session's channels are still being closed.
    while (Clock::now() < deadline && (rc = api->reqLoginEx(&changed, 3)) == 2) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(rc, c.refusedWith);
    EXPECT_EQ(spi.messageCount("create a new api to change it"), 1u);

    ASSERT_EQ(api->reqLoginEx(&param, 4), 0);
    ASSERT_TRUE(spi.waitFor("onRspInitTrader", 10000ms, 2)) << testing::PrintToString(spi.names());
    EXPECT_EQ(spi.last("onRspInitTrader").errorId, 0u);
    COrvoReqOrderInsertField order = limitOrder(1);
    EXPECT_EQ(api->reqInsertOrder(order, 5), 0);
    EXPECT_TRUE(spi.waitFor("onRspInsertOrder"));
    EXPECT_EQ(spi.messageCount("send init trader message fail"), 0u);
}

void PrintTo(const TradePathCase& c, std::ostream* os) {
    *os << c.name;
}

INSTANTIATE_TEST_SUITE_P(Session, TradePathChange,
                         ::testing::Values(TradePathCase{"BigRingAfterSmall", 0, 1, 0, 21},
                                           TradePathCase{"DetachedAfterPipeline", 0, 0, 1, 41},
                                           TradePathCase{"PipelineAfterDetached", 1, 0, 0, 41}),
                         [](const testing::TestParamInfo<TradePathCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Session, LogoutBeforeLoginIsRefused) {
    RecordingSpi spi;
    ApiPtr api = makeApi(spi);
    EXPECT_EQ(api->reqLogout("100200300400", 1), 37);
    EXPECT_EQ(spi.messageCount("api not login"), 1u);
}

TEST(Session, SecondLoginWhileConnectingIsRefused) {
    CounterEngine engine(quietSim());
    ASSERT_TRUE(engine.start());
    counter_sim::FaultConfig faults;
    faults.of(counter_sim::Channel::Manager).muteAnswers = true;
    engine.setFaults(faults);
    RecordingSpi spi;
    ApiPtr api = makeApi(spi);
    ConfigParam param = loginConfig(engine);
    ASSERT_EQ(api->reqLoginEx(&param, 1), 0);
    ASSERT_TRUE(spi.waitFor("onFrontManagerQueryConnect"));
    EXPECT_EQ(api->reqLoginEx(&param, 1), 2);
}

// LoopRepeatConnect 1: the first manager connect has no deadline. Without it
// the connect gives up after 5 s and one more try of 5 s ("manager tcp connect
// refuse"); here the counter appears only after both would have passed, and
// the session logs in on every channel.
TEST(Session, LoopRepeatConnectWaitsForACounterThatAppearsLater) {
    // The manager and query ports are held from the start: connecting is
    // refused until the counter listens on them, and no other process is
    // given the numbers meanwhile. (The trade and UDP ports come with the
    // login answer.)
    const HeldPort manager, query;
    counter_sim::SimConfig sim = quietSim();
    sim.managerPort = manager.port();
    sim.queryPort = query.port();
    counter_sim::Ports ports;
    ports.manager = manager.port();
    ports.query = query.port();
    ConfigParam param = loginConfig(ports);
    param.LoopRepeatConnect = 1;
    RecordingSpi spi;
    ApiPtr api = makeApi(spi);
    ASSERT_EQ(api->reqLoginEx(&param, 1), 0);
    std::this_thread::sleep_for(12s);
    EXPECT_EQ(spi.messageCount("manager tcp connect refuse"), 0u);
    EXPECT_EQ(spi.count("onFrontManagerQueryConnect"), 0u);

    CounterEngine engine(sim);
    ASSERT_TRUE(engine.start());
    ASSERT_TRUE(spi.waitFor("onRspInitTrader", 20000ms)) << testing::PrintToString(spi.names());
    EXPECT_EQ(spi.names(), kWithManager);
}

// LoopRepeatConnect 1 and a manager login the counter refuses: the login is
// tried again every second until the counter accepts it.
TEST(Session, LoopRepeatConnectRetriesARefusedManagerLogin) {
    CounterEngine engine(quietSim());
    ASSERT_TRUE(engine.start());
    counter_sim::FaultConfig faults;
    faults.refuseLoginCode = 55005;
    faults.refuseManagerLogin = true;
    faults.refuseQueryLogin = false;
    engine.setFaults(faults);
    RecordingSpi spi;
    ApiPtr api = makeApi(spi);
    ConfigParam param = loginConfig(engine);
    param.LoopRepeatConnect = 1;
    ASSERT_EQ(api->reqLoginEx(&param, 1), 0);
    ASSERT_TRUE(spi.waitFor("onFrontManagerQueryConnect", 20000ms, 2)) << "no second attempt";
    engine.setFaults(counter_sim::FaultConfig());
    ASSERT_TRUE(spi.waitFor("onRspInitTrader", 20000ms)) << testing::PrintToString(spi.names());
    EXPECT_EQ(spi.last("onRspLoginManager").errorId, 0u);
}

// release() in each state: bounded, and no callback once it has returned.
enum class ManagerFront {
    Counter,
    Refusing,  // nothing listens: every attempt is refused, the connect loop retries
    Silent,    // attempts are dropped: the connect itself waits for its deadline
};

struct ReleaseCase {
    const char* name;
    const char* waitFor;  // the callback after which release() runs; "" at once
    int recvSendDetach;
    ManagerFront front;
};

class ReleaseInState : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(ReleaseInState, ReturnsWithinBoundAndStaysSilent) {
    const ReleaseCase& c = GetParam();
    counter_sim::SimConfig sim = quietSim();
    sim.orderMode = counter_sim::OrderMode::Fill;
    CounterEngine engine(sim);
    ASSERT_TRUE(engine.start());
    RecordingSpi spi;
    OrvoSecuritiesTraderApi* api = OrvoSecuritiesTraderApi::createTraderApi();
    api->registerSpi(&spi);
    ConfigParam param = loginConfig(engine);
    param.RecvSendDetach = c.recvSendDetach;
    std::unique_ptr<SilentFront> silent;
    if (c.front == ManagerFront::Refusing) param.ManagerURL = "tcp://127.0.0.1:1";
    if (c.front == ManagerFront::Silent) {
        silent = std::make_unique<SilentFront>();
        param.ManagerURL = url(silent->port());
    }
    ASSERT_EQ(api->reqLoginEx(&param, 1), 0);
    if (*c.waitFor != '\0') {
        ASSERT_TRUE(spi.waitFor(c.waitFor));
    } else if (c.front != ManagerFront::Counter) {
        // Room for the manager's control thread to be inside its connect.
        std::this_thread::sleep_for(300ms);
    }
    if (std::string(c.waitFor) == "onRspInitTrader") {
        COrvoReqOrderInsertField order{};
        std::strcpy(order.SecuritiesID, "600000");
        order.Direction = '1';
        order.LimitPrice = 10;
        order.Volume = 100;
        for (int i = 0; i < 50; ++i) api->reqInsertOrder(order, 100 + i);
    }
    // The target is under 200 ms; the pass bound leaves room for a loaded
    // machine and the sanitizer builds, and the figure is printed.
    const auto start = Clock::now();
    api->release();
    const auto elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start);
    EXPECT_LT(elapsed.count(), 500.0);
    const std::size_t after = spi.total();
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(spi.total(), after);
    const auto again = Clock::now();
    api->release();  // a second release does nothing
    const auto secondElapsed = std::chrono::duration<double, std::milli>(Clock::now() - again);
    EXPECT_EQ(spi.total(), after);
    std::printf("release() %s: %.1f ms, second release %.2f ms\n", c.name, elapsed.count(), secondElapsed.count());
    delete api;
}

// Names the case in test listings and failure lines.
void PrintTo(const ReleaseCase& c, std::ostream* os) {
    *os << c.name;
}

INSTANTIATE_TEST_SUITE_P(Session, ReleaseInState,
                         ::testing::Values(ReleaseCase{"BeforeLogin", "", 0, ManagerFront::Counter},
                                           ReleaseCase{"DuringConnect", "", 0, ManagerFront::Refusing},
                                           ReleaseCase{"DuringSilentConnect", "", 0, ManagerFront::Silent},
                                           ReleaseCase{"DuringLogin", "onFrontQueryConnect", 0, ManagerFront::Counter},
                                           ReleaseCase{"OrdersInFlight", "onRspInitTrader", 0, ManagerFront::Counter},
                                           ReleaseCase{"OrdersInFlightDetached", "onRspInitTrader", 1,
                                                       ManagerFront::Counter}),
                         [](const testing::TestParamInfo<ReleaseCase>& info) { return std::string(info.param.name); });

}  // namespace
