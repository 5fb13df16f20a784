// The channels' control logic tick by tick: the heartbeat step of one
// channel session, and the control passes of the API object driven one call
// per tick over scripted transports (the test is the control threads' clock:
// their runners are stopped, so no real 50 ms tick is waited for).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/OrvoSecuritiesCommApi.h"
#include "api/channel_session.h"
#include "api/session_texts.h"
#include "api_text_spi.h"
#include "transport/SocketControl.h"

namespace {

constexpr char kBeat[] = "\x5f\x03\x11\x00heartbeat";
constexpr int kBeatLength = sizeof(kBeat) - 1;

// A transport whose connects and sends are scripted and counted.
class TickTransport : public Socket {
public:
    int autoConnect(long, bool) override {
        ++connects;
        return connectResult;
    }
    int getLocalPort() override { return 0; }
    std::string getLocalIp(std::string& ip) override {
        ip = "127.0.0.1";
        return ip;
    }
    void notifyClose() override { ++closes; }
    bool Close() override { return true; }
    bool isClose() override { return false; }
    long recv_data(char*, int) override { return ReceiveNothingNow; }
    int send_warm(const char*, int len) override {
        ++warmUps;
        return len;
    }
    int sendn(const char* buf, int len) override {
        if (failSends) return SendFailed;
        frames.emplace_back(buf, static_cast<std::size_t>(len));
        return len;
    }

    int connectResult = ConnectFailed;
    bool failSends = false;
    int connects = 0;
    int closes = 0;
    int warmUps = 0;
    std::vector<std::string> frames;
};

TickTransport& install(ChannelSession& session) {
    auto* transport = new TickTransport;  // owned by the channel
    session.owner().adopt(std::make_unique<SocketControl>(kConnTypeTcp, true, SocketPeer("tcp", "127.0.0.1", 1), false,
                                                          false, transport));
    return *transport;
}

// ---------------------------------------------------------------------------
// The heartbeat step of one session

// Interval 1 s and time-out 2 s: a heartbeat on every 20th tick, the time-out
// on the tick after 3 s (time-out + 1) without a received frame.
TEST(ChannelSessionHeartbeat, SentAtTheIntervalAndTimedOutAfterTheGrantedTimeOut) {
    ChannelSession session("query");
    TickTransport& transport = install(session);
    session.channel()->init_heartbeat(1, 2, kBeat, kBeatLength);
    EXPECT_EQ(session.tickHeartbeat(), HeartbeatTick::Quiet) << "heartbeat not started";
    session.channel()->startHeartbeat();
    std::map<int, HeartbeatTick> events;
    for (int tick = 1; tick <= 61; ++tick) {
        const HeartbeatTick beat = session.tickHeartbeat();
        if (beat != HeartbeatTick::Quiet) events[tick] = beat;
    }
    const std::map<int, HeartbeatTick> expected = {
        {20, HeartbeatTick::Sent}, {40, HeartbeatTick::Sent}, {60, HeartbeatTick::Sent}, {61, HeartbeatTick::TimedOut}};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(transport.frames, std::vector<std::string>(3, std::string(kBeat, kBeatLength)));
}

TEST(ChannelSessionHeartbeat, AReceivedFrameDefersTheTimeOut) {
    ChannelSession session("manager");
    install(session);
    session.channel()->init_heartbeat(1, 2, kBeat, kBeatLength);
    session.channel()->startHeartbeat();
    for (int tick = 1; tick <= 60; ++tick) ASSERT_NE(session.tickHeartbeat(), HeartbeatTick::TimedOut) << tick;
    session.channel()->recvtime_clear();  // what a response handler does per frame
    for (int tick = 1; tick <= 60; ++tick) ASSERT_NE(session.tickHeartbeat(), HeartbeatTick::TimedOut) << tick;
    EXPECT_EQ(session.tickHeartbeat(), HeartbeatTick::TimedOut);
}

// A heartbeat that did not go out is due again on the next tick, not an
// interval later; once it goes out the interval starts again. A stopped
// heartbeat owes nothing to the next connection.
TEST(ChannelSessionHeartbeat, AFailedSendIsOwedUntilItGoesOut) {
    ChannelSession session("trade");
    install(session);
    session.channel()->init_heartbeat(1, 60, kBeat, kBeatLength);
    session.channel()->startHeartbeat();
    bool ringTakes = false;
    const auto offer = [&](SocketControl&) { return ringTakes; };
    for (int tick = 1; tick < 20; ++tick) ASSERT_EQ(session.tickHeartbeat(offer), HeartbeatTick::Quiet) << tick;
    EXPECT_EQ(session.tickHeartbeat(offer), HeartbeatTick::SendFailed);
    EXPECT_EQ(session.tickHeartbeat(offer), HeartbeatTick::SendFailed);
    ringTakes = true;
    EXPECT_EQ(session.tickHeartbeat(offer), HeartbeatTick::Sent);

    ringTakes = false;
    for (int tick = 1; tick < 20; ++tick) ASSERT_EQ(session.tickHeartbeat(offer), HeartbeatTick::Quiet) << tick;
    EXPECT_EQ(session.tickHeartbeat(offer), HeartbeatTick::SendFailed);
    session.channel()->stopHeartbeat();
    EXPECT_EQ(session.tickHeartbeat(offer), HeartbeatTick::Quiet);
    session.channel()->init_heartbeat(1, 60, kBeat, kBeatLength);
    session.channel()->startHeartbeat();
    EXPECT_EQ(session.tickHeartbeat(offer), HeartbeatTick::Quiet) << "a stopped connection's heartbeat was still owed";
}

TEST(ChannelSessionHeartbeat, AReceiveDeadlineSendsNothing) {
    ChannelSession session("common");
    TickTransport& transport = install(session);
    session.channel()->init_heartbeat(1, 1, kBeat, kBeatLength);
    session.channel()->startHeartbeat();
    for (int tick = 1; tick <= 40; ++tick) ASSERT_EQ(session.tickReceiveDeadline(), HeartbeatTick::Quiet) << tick;
    EXPECT_EQ(session.tickReceiveDeadline(), HeartbeatTick::TimedOut);
    EXPECT_TRUE(transport.frames.empty());
}

// A grant keeps the pair's value where the answer carries zero, brings
// values into the bounds, and reaches the channel only when its control
// thread applies it.
TEST(ChannelSessionGrant, AppliedByTheControlThreadWithinTheBounds) {
    struct Case {
        uint64_t interval, timeout;  // granted by the answer
        uint64_t wantInterval, wantTimeout;
    };
    const Case cases[] = {
        {0, 0, 5, 9},
        {2, 0, 2, 9},
        {0, 4, 5, 4},
        {uint64_t{1} << 63, uint64_t{1} << 62, kMaxHeartbeatIntervalSeconds, kMaxHeartbeatTimeoutSeconds},
    };
    for (const Case& c : cases) {
        ChannelSession session("query");
        install(session);
        session.channel()->init_heartbeat(30, 30, kBeat, kBeatLength);
        session.channel()->startHeartbeat();
        uint64_t interval = 5;
        uint64_t timeout = 9;
        session.grantHeartbeat(interval, timeout, c.interval, c.timeout);
        EXPECT_EQ(interval, c.wantInterval);
        EXPECT_EQ(timeout, c.wantTimeout);
        // Not applied yet: the channel still has its 30 s interval.
        for (int tick = 1; tick <= 20; ++tick) (void)session.tickHeartbeat();
        EXPECT_FALSE(session.channel()->need_send_heartbeat(kTicksPerSecond));
        EXPECT_TRUE(session.applyGrant(kBeat, kBeatLength));
        EXPECT_FALSE(session.applyGrant(kBeat, kBeatLength)) << "applied twice";
        session.channel()->sendtime_clear();
        session.channel()->recvtime_clear();
        const uint64_t due = kTicksPerSecond * c.wantInterval;
        for (uint64_t tick = 1; tick < due; ++tick) ASSERT_EQ(session.tickHeartbeat(), HeartbeatTick::Quiet) << tick;
        EXPECT_EQ(session.tickHeartbeat(), HeartbeatTick::Sent) << c.interval;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The control passes of the API object

namespace {

// Counts the Spi calls the control passes make.
class CountingSpi : public ApiTextSpi {
public:
    void onFrontManagerQueryConnect() override { note("onFrontManagerQueryConnect"); }
    void onFrontManagerQueryDisconnected(int) override { note("onFrontManagerQueryDisconnected"); }
    void onFrontQueryDisconnected(int) override { note("onFrontQueryDisconnected"); }
    void onFrontTradeDisconnected(int) override { note("onFrontTradeDisconnected"); }
    int count(const std::string& name) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_counts[name];
    }
    std::vector<int> codes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_codes;
    }

private:
    void onApiText(int code, const char*) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (code != 0) m_codes.push_back(code);
    }
    void note(const std::string& name) {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_counts[name];
    }
    std::mutex m_mutex;
    std::map<std::string, int> m_counts;
    std::vector<int> m_codes;
};

}  // namespace

// The test's access into the API object: it stops the control threads and
// runs their passes itself, one call per tick.
struct ControlPassProbe {
    enum class Channel { Manager, Query, Trade };

    explicit ControlPassProbe(OrvoSecuritiesTraderSpi& spi) {
        api.registerSpi(&spi);
        api.m_ManagerHandle.stop();
        api.m_QueryHandle.stop();
        api.m_TradeHandle.stop();
        ApiConfigParam& cfg = api.m_config.aloneWithTheObject();
        cfg.ManagerURL = {"tcp://127.0.0.1:1"};
        cfg.QueryURL = {"tcp://127.0.0.1:2"};
        cfg.LoopRepeatConnect = 0;
        api.m_IsManagerThdWork = true;
    }
    ChannelSession& session(Channel channel) {
        return channel == Channel::Manager ? api.m_managerSession
                                           : (channel == Channel::Query ? api.m_querySession : api.m_tradeSession);
    }
    StatusBase& status(Channel channel) {
        return channel == Channel::Manager
                   ? api.apiStatus.managerStatus
                   : (channel == Channel::Query ? api.apiStatus.queryStatus : api.apiStatus.tradeStatus);
    }
    // A logged-in channel whose heartbeat runs with the values given.
    TickTransport& loggedIn(Channel channel, uint64_t interval, uint64_t timeout) {
        TickTransport& transport = install(session(channel));
        SocketControl* ch = session(channel).channel();
        ch->init_heartbeat(interval, timeout, kBeat, kBeatLength);
        ch->startHeartbeat();
        StatusBase& st = status(channel);
        st.loginStatusBase = LoginEnd;
        st.ready = true;
        st.notify = false;
        return transport;
    }
    ApiConfigParam& config() { return api.m_config.aloneWithTheObject(); }
    void detachedTrade() { config().RecvSendDetach = 1; }
    void tradeType(char type) { api.apiData.apiVar.m_trade_type = type; }
    void tradePass() { api.tradeControlPass(); }
    // RecvSendDetach 0: a send stage built for ring `apiMode`, attached to
    // the trade channel and driven by the test (its threads never start).
    ApiOrderReqSend& pipelineStage(int apiMode) {
        api.apiData.apiBuf.InitBuf(true, api.apiData.apiVar);
        api.apiSendDisruptor = std::make_unique<ApiOrderReqSend>(kStageBlockSize, 0, apiMode, 0, 0, &api.apiStatus);
        api.apiSendDisruptor->callbackStage()->doWork();  // registers the callback stage as its ring's consumer
        return *api.apiSendDisruptor;
    }
    std::string tradeHeartbeatFrame() const {
        const char* frame = api.apiData.apiBuf.trade.order_heart_buff;
        return std::string(frame, reinterpret_cast<const COrvoFairReqHeadField*>(frame)->MessageLength);
    }
    void autoReLogin() {
        ApiConfigParam& cfg = api.m_config.aloneWithTheObject();
        cfg.AutoReLogin = 1;
        cfg.AutoReLoginRspSwitch = 1;
        api.m_autoReLogin = true;
        api.m_autoReLoginRspSwitch = true;
        std::memcpy(api.apiData.apiBuf.m_LoginTradingDay, "20261213", 9);
        std::memcpy(api.apiData.apiBuf.m_ManagerLoginTradingDay, "20261213", 9);
    }
    ApiReLoginStatus reLoginMarker() const { return api.apiStatus.canReLogin; }
    // One tick of the channel's control thread; the query thread's too for
    // the trade channel, whose errors it handles.
    void tick(Channel channel) {
        switch (channel) {
            case Channel::Manager:
                api.managerControlPass();
                break;
            case Channel::Query:
                api.queryControlPass();
                break;
            case Channel::Trade:
                api.tradeControlPass();
                api.queryControlPass();
                break;
        }
    }
    void askLogin(Channel channel) { status(channel).loginStatusBase = LoginStart; }
    // A commonFunc call waiting for its answer on the common channel.
    TickTransport& commonCallWaiting(uint64_t timeout) {
        TickTransport& transport = install(api.m_commonSession);
        api.m_commonSession.channel()->init_heartbeat(1, timeout, kBeat, kBeatLength);
        api.m_commonSession.channel()->startHeartbeat();
        api.m_commonThrdRunning = true;
        return transport;
    }
    bool commonTimedOut() const { return api.m_commonTimedOut.load(); }
    void managerPassBeforeLogin() {
        api.m_IsManagerThdWork = false;
        api.managerControlPass();
    }

    OrvoSecuritiesCommApi api;
};

namespace {

using Channel = ControlPassProbe::Channel;

struct PassCase {
    const char* name;
    Channel channel;
    const char* disconnected;
    int timeOutStopTick;   // the tick whose pass stops the timed-out channel (time-out 2 s: tick 61)
    int sendFailStopTick;  // the same for a heartbeat that cannot be sent at tick 20
};

void PrintTo(const PassCase& c, std::ostream* os) {
    *os << c.name;
}

class ControlPass : public ::testing::TestWithParam<PassCase> {
protected:
    // The case's channel logged in; the trade channel detached, beside a
    // logged-in query channel (the query pass stops a broken trade channel).
    TickTransport& logIn(uint64_t interval, uint64_t timeout) {
        if (GetParam().channel == Channel::Trade) {
            m_probe.detachedTrade();
            m_probe.loggedIn(Channel::Query, 3600, 3600);
        }
        return m_probe.loggedIn(GetParam().channel, interval, timeout);
    }
    // Ticks the channel until its loss is reported; the tick, or 0.
    int tickUntilReported(int lastTick) {
        for (int tick = 1; tick <= lastTick; ++tick) {
            m_probe.tick(GetParam().channel);
            if (m_spi.count(GetParam().disconnected) > 0) return tick;
        }
        return 0;
    }
    CountingSpi m_spi;
    ControlPassProbe m_probe{m_spi};
};

// Heartbeats go out at the interval until the counter has been silent past
// the time-out; the channel is then stopped once and reported once. The
// query channel's counter-side errors are acted on one tick late (the
// counter may still be closing its side).
TEST_P(ControlPass, HeartbeatsAtTheIntervalThenTheTimeOutStopsTheChannel) {
    const PassCase& c = GetParam();
    TickTransport& transport = logIn(1, 2);
    EXPECT_EQ(tickUntilReported(200), c.timeOutStopTick);
    const std::vector<std::string> beats(transport.frames.begin(), transport.frames.begin() + 3);
    EXPECT_EQ(beats, std::vector<std::string>(3, std::string(kBeat, kBeatLength)));
    EXPECT_GE(transport.closes, 1);
    for (int tick = 0; tick < 100; ++tick) m_probe.tick(c.channel);
    EXPECT_EQ(m_spi.count(c.disconnected), 1);
}

TEST_P(ControlPass, AHeartbeatThatCannotBeSentStopsTheChannel) {
    TickTransport& transport = logIn(1, 60);
    transport.failSends = true;
    EXPECT_EQ(tickUntilReported(100), GetParam().sendFailStopTick);
    EXPECT_GE(transport.closes, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Session, ControlPass,
    ::testing::Values(PassCase{"Manager", Channel::Manager, "onFrontManagerQueryDisconnected", 61, 20},
                      PassCase{"Query", Channel::Query, "onFrontQueryDisconnected", 62, 21},
                      PassCase{"TradeDetached", Channel::Trade, "onFrontTradeDisconnected", 62, 20}),
    [](const testing::TestParamInfo<PassCase>& info) { return std::string(info.param.name); });

// With AutoReLogin the time-out marks the re-login; the attempt starts on the
// next working tick that is a multiple of 60 (120) and connects on the tick
// after (the channel's own thread re-targets it first). The manager channel
// is stopped on the tick of its time-out, the query channel one tick later.
TEST(ControlPassReLogin, ATimeOutIsFollowedByAReLoginOnTheCadence) {
    struct Case {
        Channel channel;
        bool withManager;
        ApiReLoginStatus marker;
        int stopTick;
        const char* disconnected;
    };
    const Case cases[] = {
        {Channel::Manager, true, ReConnectManager, 61, "onFrontManagerQueryDisconnected"},
        {Channel::Query, false, ReConnectTrade, 62, "onFrontQueryDisconnected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disconnected);
        CountingSpi spi;
        ControlPassProbe probe(spi);
        probe.autoReLogin();
        if (!c.withManager) probe.config().ManagerURL.clear();
        TickTransport& transport = probe.loggedIn(c.channel, 1, 2);
        std::map<int, int> reports;  // tick: disconnections reported by then
        int firstConnect = 0;
        for (int tick = 1; tick <= 200 && firstConnect == 0; ++tick) {
            probe.tick(c.channel);
            if (tick == c.stopTick) {
                EXPECT_EQ(probe.reLoginMarker(), c.marker);
            }
            if (tick == c.stopTick - 1 || tick == 120) reports[tick] = spi.count(c.disconnected);
            if (transport.connects > 0) firstConnect = tick;
        }
        EXPECT_EQ(firstConnect, 121);
        EXPECT_EQ(reports, (std::map<int, int>{{c.stopTick - 1, 0}, {120, 1}}));
    }
}

// A refused connect: the channel's first connect is tried twice, then
// reported (12) and the channel stopped; a later connect is tried once.
TEST(ControlPassConnect, ARefusedManagerConnectIsReportedAndStopped) {
    CountingSpi spi;
    ControlPassProbe probe(spi);
    TickTransport& transport = install(probe.session(Channel::Manager));
    probe.askLogin(Channel::Manager);
    probe.tick(Channel::Manager);
    EXPECT_EQ(transport.connects, 2);
    EXPECT_EQ(spi.codes(), std::vector<int>{12});
    EXPECT_EQ(spi.count("onFrontManagerQueryDisconnected"), 1);
    EXPECT_EQ(probe.status(Channel::Manager).loginStatusBase, LoginInit);
    probe.tick(Channel::Manager);
    EXPECT_EQ(transport.connects, 2) << "connected again without a login asked for";

    transport.connectResult = ConnectOk;
    probe.askLogin(Channel::Manager);
    probe.tick(Channel::Manager);
    EXPECT_EQ(transport.connects, 3);
    EXPECT_EQ(spi.count("onFrontManagerQueryConnect"), 1);
    transport.connectResult = ConnectFailed;
    probe.askLogin(Channel::Manager);
    probe.tick(Channel::Manager);
    EXPECT_EQ(transport.connects, 4) << "only the first connect is tried twice";
}

// Detached trading: the warm-up goes out every second tick on a hardware
// channel, never on a tick whose heartbeat is due, and never on a software
// channel.
TEST(ControlPassTrade, WarmUpEverySecondTickOnAHardwareChannel) {
    for (const char tradeType : {'0', '1'}) {
        CountingSpi spi;
        ControlPassProbe probe(spi);
        probe.detachedTrade();
        probe.config().orderWarm = 1;
        probe.tradeType(tradeType);
        TickTransport& transport = probe.loggedIn(Channel::Trade, 1, 60);
        for (int tick = 1; tick <= 40; ++tick) probe.tradePass();
        EXPECT_EQ(transport.frames.size(), 2u) << tradeType;
        EXPECT_EQ(transport.warmUps, tradeType == '0' ? 18 : 0) << tradeType;
    }
}

// The common channel's answer is due within the heartbeat time-out, kept by
// the manager control thread's ticks before any login too; the channel sends
// no heartbeats.
TEST(ControlPassCommon, TheAnswerDeadlineIsKeptByTheManagerTicks) {
    CountingSpi spi;
    ControlPassProbe probe(spi);
    TickTransport& transport = probe.commonCallWaiting(2);
    for (int tick = 1; tick <= 60; ++tick) {
        probe.managerPassBeforeLogin();
        ASSERT_FALSE(probe.commonTimedOut()) << tick;
    }
    probe.managerPassBeforeLogin();
    EXPECT_TRUE(probe.commonTimedOut());
    EXPECT_TRUE(transport.frames.empty());
}

// RecvSendDetach 0: the send stage is the trade socket's one writer; the
// control pass publishes heartbeats and warm-ups into the ring the stage was
// built with, whatever ApiMode the configuration in force names.
TEST(ControlPassTrade, PipelineHeartbeatsAndWarmUpsGoThroughTheStagesOwnRing) {
    CountingSpi spi;
    ControlPassProbe probe(spi);
    ApiOrderReqSend& stage = probe.pipelineStage(0);
    probe.config().apiMode = 1;
    probe.config().orderWarm = 1;
    probe.tradeType('0');
    TickTransport& transport = probe.loggedIn(Channel::Trade, 1, 60);
    stage.SetHeartbeat(probe.session(Channel::Trade).channel());
    stage.SetTradeTcpReady();
    for (int tick = 1; tick <= 40; ++tick) {
        probe.tradePass();
        while (stage.doWork() > 0) {
        }
    }
    EXPECT_EQ(transport.frames, std::vector<std::string>(2, probe.tradeHeartbeatFrame()));
    EXPECT_EQ(transport.warmUps, 18);
}

}  // namespace
