// The session's threads and channels: the three control threads (connect,
// log in, heartbeat, error handling and re-login of each channel, one pass
// every 50 ms), the response threads, connecting and stopping channels, and
// the two reports of the trade send stage.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "api/OrvoSecuritiesCommApi.h"
#include "api/session_texts.h"
#include "api/trade_dispatch.h"
#include "common_utils/api_common_utils.h"
#include "log/api_log.h"
#include "pipeline/api_disruptor.h"

namespace {

// Re-login is tried on every 60th working tick: every 3 seconds.
constexpr uint64_t kReLoginTickCadence = 60;
// Used by connectTimeout for a channel's first connect while no re-login is marked, giving it more
// time than later connects.
constexpr long kFirstConnectTimeoutSec = 5;
// Used for every connect after a channel's first, for any connect while a re-login is marked, and
// always for the UDP trade channel and the common-function channel.
constexpr long kConnectTimeoutSec = 3;
// Passed to socketStart in place of a time-out by ConnectManagerSocket when LoopRepeatConnect is 1
// and no re-login is marked.
constexpr long kNoConnectDeadline = -1;
// Written into the warm-up frame's header by WarmUpFrame.
constexpr uint8_t kWarmUpProtocolId = 0x5F;
// Both the frame's size and the length written into its header; sendWarmUp counts a direct send as
// done only when this many bytes go out.
constexpr uint16_t kWarmUpLength = 17;

// Connects a channel. The first connection of a channel gets one more attempt
// after a failure, unless connecting was cancelled or the API is stopping.
int startChannel(SocketControl& ch, long timeoutSec, bool first, const std::atomic<bool>& running) {
    // At most two attempts with the same time-out. For example, a refused first connect while
    // running is tried once more; a refused later connect is returned at once.
    const int rc = ch.socketStart(timeoutSec, true);
    // A cancelled connect is never retried, so a stop that cancels it ends the connect at once.
    if (rc == ConnectOk || rc == ConnectCancelled || !first || !running.load()) return rc;
    return ch.socketStart(timeoutSec, true);
}

// The frame must start with a complete request header; the length is read from it, not from the
// buffer's size.
uint16_t frameLength(const char* frame) {
    return reinterpret_cast<const COrvoFairReqHeadField*>(frame)->MessageLength;
}

// The 17-byte warm-up frame: protocol byte 0x5F, identifier 0, length 17,
// every other byte zero.
struct WarmUpFrame {
    // Zero-initialised, so every byte the header writes below does not touch stays zero.
    char bytes[kWarmUpLength] = {};
    WarmUpFrame() {
        // The header is laid over the start of the 17 bytes, so kWarmUpLength must be at least the
        // header's size.
        auto* head = reinterpret_cast<COrvoFairReqHeadField*>(bytes);
        head->ProtocolId = kWarmUpProtocolId;
        head->MessageID = 0;
        head->MessageLength = kWarmUpLength;
    }
};
// Built once at static initialisation and only read afterwards, by both send paths in sendWarmUp.
const WarmUpFrame kWarmUp;

}  // namespace

// Gates the connect and disconnect callbacks to the application; the decision rests with
// apiStatus, given the AutoReLogin setting and the switch.
bool OrvoSecuritiesCommApi::AutoReLoginRspSwitchStatus() const {
    return apiStatus.reLoginAnswersDelivered(autoReLogin(), m_autoReLoginRspSwitch.load(std::memory_order_relaxed));
}

// The text goes in as an argument to "%s", so a '%' in a message is printed as it stands rather
// than read as a format.
void OrvoSecuritiesCommApi::reportApiMsg(int code, const char* text) {
    if (spi != nullptr) spi->onApiMsg(code, "%s", text);
}

// ---------------------------------------------------------------------------
// Threads

namespace {

// The configured poll of an unbound parking thread before it parks.
std::chrono::microseconds configuredSpinBeforePark(const ApiConfigParam& cfg) {
    // A negative IdleSpinMicros is clamped to zero. For example, -5 becomes 0 µs, so the thread
    // parks without polling first.
    return std::chrono::microseconds(std::max(cfg.IdleSpinMicros, 0));
}

// The response passes read a channel from its connection until its logout.
bool answersReadable(const StatusBase& st) {
    // Relies on the enum order: every login state from ConnectSocketEnd on counts as connected.
    return st.loginStatusBase >= ConnectSocketEnd && st.logoutStatusBase != LogoutEnd;
}

}  // namespace

// Core and spin are set before start, so the thread runs with them from its first pass.
void OrvoSecuritiesCommApi::startThread(DutyCycleRunner& runner, DutyCycle& cycle, int core) {
    runner.setCore(core);
    runner.setSpinBeforePark(configuredSpinBeforePark(config()));
    runner.start(cycle);
}

// Starts the query response thread if it is not running. With RecvSendDetach 1 it also starts a
// separate trade response thread. Otherwise it builds the trade send stage once, and on later
// calls only refreshes that stage's parameters. Returns 0, 11 or 31.
int OrvoSecuritiesCommApi::InitApiThread() {
    // Each thread is started only when it is not already running, so calling this again does not
    // start a second copy.
    if (!m_query_tcp_thrd.running()) {
        API_LOG_INFO("manager and counter query rsp thread start");
        reportApiMsg(0, "manager and counter query rsp thread start");
        try {
            // The query response thread gets -1 rather than a configured core.
            startThread(m_query_tcp_thrd, m_rspQueryCycle, -1);
        } catch (const std::system_error&) {
            API_LOG_ERROR("pthread_create fail, manager and counter query tcp rsp thread");
            if (spi) spi->onApiMsg(11, "pthread_create fail, manager and counter query tcp rsp thread");
            return 11;
        }
    }
    // With RecvSendDetach 1 the trade answers have their own thread and no send stage is built or
    // refreshed here.
    if (config().RecvSendDetach == 1) {
        if (!m_trade_tcp_thrd.running()) {
            API_LOG_INFO("soft rsp order thread start");
            reportApiMsg(0, "soft rsp order thread start");
            try {
                startThread(m_trade_tcp_thrd, m_rspTradeCycle, config().coreNum[ApiOrderRecvThread]);
            } catch (const std::system_error&) {
                API_LOG_ERROR("pthread_create fail,counter trade tcp rsp thread");
                if (spi) spi->onApiMsg(31, "pthread_create fail,counter trade tcp rsp thread");
                return 31;
            }
        }
        return 0;
    }
    const ApiConfigParam& cfg = config();
    // The stage is built once. Later calls keep it and pass the current configuration on to it.
    if (apiSendDisruptor) {
        apiSendDisruptor->SetParam(cfg.apiMode, cfg.SuperLog, cfg.CreateRtnOrderByRtnTrade, &apiStatus, cfg.AutoReLogin,
                                   cfg.AutoReLoginRspSwitch);
        return 0;
    }
    auto stage = std::make_unique<ApiOrderReqSend>(kStageBlockSize, cfg.IsOnlyQuery, cfg.apiMode, cfg.SuperLog,
                                                   cfg.CreateRtnOrderByRtnTrade, &apiStatus);
    // A stage whose ring or callback ring is missing is dropped and reported with the same code,
    // 31, as a failed thread start.
    if (!stage->hasRing() || !stage->callbackStage()->hasRing()) {
        API_LOG_ERROR("pthread_create fail,counter trade tcp rsp thread");
        if (spi) spi->onApiMsg(31, "pthread_create fail,counter trade tcp rsp thread");
        return 31;
    }
    // The stage is fully configured before ThdStart.
    stage->SetParam(cfg.apiMode, cfg.SuperLog, cfg.CreateRtnOrderByRtnTrade, &apiStatus, cfg.AutoReLogin,
                    cfg.AutoReLoginRspSwitch);
    stage->SetBindCore(cfg.coreNum);
    stage->setSpinBeforePark(configuredSpinBeforePark(cfg));
    stage->SetTraderSpi(spi);
    stage->setTradeFrameHandler(&dispatchTradeMessage);
    stage->SetApiStatusCallback(this, &OrvoSecuritiesCommApi::apiStatusCallback);
    stage->SetApiNormalCallback(this, &OrvoSecuritiesCommApi::apiNormalStatusCallback);
    stage->ThdStart();
    // The stage is published only after it has started, so code that tests apiSendDisruptor only
    // ever sees a started stage.
    apiSendDisruptor = std::move(stage);
    return 0;
}

// Returns how many of the two query channels read data on this pass: 0, 1 or 2. For example, a
// manager read of 40 bytes and an idle query channel give 1.
int OrvoSecuritiesCommApi::rspQueryPass() {
    const long manager = answersReadable(apiStatus.managerStatus) ? ManagerQueryTcpHandler() : 0;
    const long query = answersReadable(apiStatus.queryStatus) ? QueryTcpHandler() : 0;
    return (manager > 0 ? 1 : 0) + (query > 0 ? 1 : 0);
}

// Unlike answersReadable, this needs EstablishTradeLink and accepts any state past
// ConnectSocketIng.
bool OrvoSecuritiesCommApi::readsTradeChannel() const {
    const StatusBase& st = apiStatus.tradeStatus;
    return config().EstablishTradeLink != 0 && st.loginStatusBase > ConnectSocketIng &&
           st.logoutStatusBase != LogoutEnd;
}

int OrvoSecuritiesCommApi::rspTradePass() {
    if (!readsTradeChannel()) return 0;
    return TradeTcpHandler() > 0 ? 1 : 0;
}

// The waits poll exactly the sockets the next pass reads: a readable socket
// the pass leaves alone (a link the counter closed, a channel in error) would
// end every wait at once and turn parking into spinning. A channel that gets
// a new socket wakes its reader (wakeReader), which then waits on it.
bool OrvoSecuritiesCommApi::parkQueryReader(int doorbell, std::chrono::milliseconds timeout) {
    // A channel the next rspQueryPass would skip gets null, so its socket is left out of the wait.
    Socket* const manager = answersReadable(apiStatus.managerStatus) ? socketToRead(ManagerQueryHeartHeat) : nullptr;
    Socket* const query = answersReadable(apiStatus.queryStatus) ? socketToRead(CounterQueryHeartBeat) : nullptr;
    return waitAnyReadable(doorbell, {manager, query}, timeout);
}

bool OrvoSecuritiesCommApi::parkTradeReader(int doorbell, std::chrono::milliseconds timeout) {
    // A single entry, null when rspTradePass would not read the trade channel.
    return waitAnyReadable(doorbell, {readsTradeChannel() ? socketToRead(CounterTradeHeartBeat) : nullptr}, timeout);
}

bool OrvoSecuritiesCommApi::parkCommonReader(int doorbell, std::chrono::milliseconds timeout) {
    // The common socket is always polled: rspCommonPass reads it on each pass that it does not
    // end.
    return waitAnyReadable(doorbell, {socketToRead(CommonHeartBeat)}, timeout);
}

// Each channel wakes the thread that reads it, so that the thread re-polls and takes in the
// channel's new socket.
void OrvoSecuritiesCommApi::wakeReader(HEARTBEATMANAGERTYPE channel) {
    switch (channel) {
        case ManagerQueryHeartHeat:
        case CounterQueryHeartBeat:
            m_query_tcp_thrd.wake();
            break;
        case CounterTradeHeartBeat:
            m_trade_tcp_thrd.wake();
            break;
        case CommonHeartBeat:
            m_common_tcp_thrd.wake();
            break;
        // End wakes all three response threads.
        case End:  // every channel
            m_query_tcp_thrd.wake();
            m_trade_tcp_thrd.wake();
            m_common_tcp_thrd.wake();
            break;
    }
}

// The common-function channel has no control thread of its own: the manager
// control thread keeps its receive deadline (watchCommonChannel) and this
// thread reports the failure, so that an unanswered commonFunc no longer
// leaves the channel busy (every later call refused) for the object's life.
void OrvoSecuritiesCommApi::endCommonFunc(const char* failure) {
    // Logged and then reported to the application with code -1.
    API_LOG_ERROR("%s", failure);
    reportApiMsg(-1, failure);
    // The next rspCommonPass sees this, closes the channel and ends its thread.
    m_commonThrdRunning = false;
}

int OrvoSecuritiesCommApi::watchCommonChannel() {
    // Returns 0 when there is no common call in flight and 1 otherwise; managerControlPass returns
    // this value when it has no other work.
    if (!m_commonThrdRunning || !m_commonSession.heartbeatRunning()) return 0;
    // The deadline runs on the manager control thread, 20 ticks a second.
    if (m_commonSession.tickReceiveDeadline() == HeartbeatTick::TimedOut) {
        // Set on the manager control thread and taken on the common response thread; the release
        // pairs with the exchange in rspCommonPass.
        m_commonTimedOut.store(true, std::memory_order_release);
        // The common reader may be parked, so it is woken to handle the time-out now rather than
        // at its next wake-up.
        wakeReader(CommonHeartBeat);
    }
    return 1;
}

int OrvoSecuritiesCommApi::rspCommonPass() {
    // The exchange clears the flag as it reads it, so one time-out is reported only once.
    if (m_commonTimedOut.exchange(false, std::memory_order_acq_rel)) {
        endCommonFunc("commonFunc answer not received within the heartbeat time-out, common link closed");
    }
    if (!m_commonThrdRunning) {
        // The answer arrived (or the channel was stopped): close the channel
        // and end the thread after this pass.
        StopSocketControl(CommonHeartBeat);
        // The thread stops its own runner from inside a pass; the pass returns 0 after this.
        m_common_tcp_thrd.stop();
        API_LOG_INFO("commonFunc rsp thread end");
        reportApiMsg(0, "commonFunc rsp thread end");
        return 0;
    }
    // Returns 1 when the common channel read data, otherwise 0.
    return CommonFunTcpHandler() > 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Control passes

void OrvoSecuritiesCommApi::markManagerReLogin() {
    // Does nothing when AutoReLogin is off.
    if (!autoReLogin()) return;
    const ApiReLoginStatus marker = apiStatus.canReLogin;
    // A marked trade re-login or ReConnectErr is never downgraded to a manager re-login.
    if (marker != ReConnectTrade && marker != ReConnectErr) apiStatus.canReLogin = ReConnectManager;
}

void OrvoSecuritiesCommApi::markTradeReLogin() {
    // Overrides every marker except ReConnectErr, including ReConnectManager.
    if (autoReLogin() && apiStatus.canReLogin != ReConnectErr) apiStatus.canReLogin = ReConnectTrade;
}

void OrvoSecuritiesCommApi::applyGrantedHeartbeat(ChannelSession& session, const char* frame) {
    // The heartbeat templates are shared with the connect functions and the trade heartbeat, so
    // every read and write of them takes m_templateMutex.
    std::lock_guard<std::mutex> templates(m_templateMutex);
    // The grant is read from the channel's heartbeat template, which carries its own length.
    session.applyGrant(frame, frameLength(frame));
}

// How each channel's control pass reacts to a failed heartbeat step. A
// time-out is the counter's side (serverSocketError), a failed send ours
// (apiSocketError); either marks the channel's re-login and leaves the stop
// (and its one report) to the pass's error handling.
struct OrvoSecuritiesCommApi::HeartbeatReaction {
    // Logged as information when the heartbeat times out.
    const char* timedOut;
    // Logged when a heartbeat send fails; sendFailureIsError picks the level.
    const char* sendFailed;
    bool sendFailureIsError;  // logged as an error, else as information
    bool reportLinkBroken;    // a failed send also reports the link's loss at once
    // Called on either failure; picks which re-login marker is set.
    void (OrvoSecuritiesCommApi::*markReLogin)();
};

// Only the manager channel also reports its link's loss as soon as a send fails.
const OrvoSecuritiesCommApi::HeartbeatReaction OrvoSecuritiesCommApi::kManagerHeartbeat{
    "manager heartbeat timeout", "manager heartbeat send fail", false, true,
    &OrvoSecuritiesCommApi::markManagerReLogin};
// Query heartbeat failures mark a trade re-login, as trade heartbeat failures do.
const OrvoSecuritiesCommApi::HeartbeatReaction OrvoSecuritiesCommApi::kQueryHeartbeat{
    "counter query heartbeat timeout", "counter query heartbeat send fail", false, false,
    &OrvoSecuritiesCommApi::markTradeReLogin};
// Only trade send failures are logged as errors.
const OrvoSecuritiesCommApi::HeartbeatReaction OrvoSecuritiesCommApi::kTradeHeartbeat{
    "counter trade heartbeat timeout", "counter trade heartbeat send fail", true, false,
    &OrvoSecuritiesCommApi::markTradeReLogin};

// Only TimedOut and SendFailed act; any other tick result leaves the status alone.
void OrvoSecuritiesCommApi::reactToHeartbeat(HeartbeatTick beat, StatusBase& st, const HeartbeatReaction& how) {
    if (beat == HeartbeatTick::TimedOut) {
        API_LOG_INFO("%s", how.timedOut);
        (this->*how.markReLogin)();
        st.serverSocketError = true;
        // Clearing notify lets the next StopSocketControl for this channel win its exchange and
        // report the loss.
        st.notify = false;
    } else if (beat == HeartbeatTick::SendFailed) {
        if (how.sendFailureIsError) {
            API_LOG_ERROR("%s", how.sendFailed);
        } else {
            API_LOG_INFO("%s", how.sendFailed);
        }
        (this->*how.markReLogin)();
        // Marks a local failure, while a time-out marks the counter's side (serverSocketError).
        st.apiSocketError = true;
        st.notify = false;
        if (how.reportLinkBroken) {
            API_LOG_INFO("%s", kManagerLinkBroken);
            reportApiMsg(0, kManagerLinkBroken);
        }
    }
}

// Each tick runs in order: common-channel deadline, grant, retry countdown, connect and login,
// logout, heartbeat, error and logout handling, then re-login. Returns 1 when the manager thread
// has work, otherwise the common watch's result.
int OrvoSecuritiesCommApi::managerControlPass() {
    // Before any login too: commonFunc may be used without one.
    const int common = watchCommonChannel();
    // Without a working manager thread, only the common channel is watched.
    if (!m_IsManagerThdWork || !m_thrdRunning) return common;
    m_managerSession.countTick();
    StatusBase& st = apiStatus.managerStatus;
    SocketControl* ch = m_managerSession.channel();
    const ApiConfigParam& cfg = config();
    // Applied on every tick, so a grant that arrives while logged in is used from the next tick
    // on.
    applyGrantedHeartbeat(m_managerSession, apiData.apiBuf.comm.query_heart_manager_buff);
    takeReLoginFront(true);
    // 0 means no retry is pending. A pending count drops by one each tick, and the tick on which
    // it reaches zero starts the login over in the block below. For example, 20 ticks give one
    // second.
    if (m_managerRetryTicks > 0 && --m_managerRetryTicks == 0) st.loginStatusBase = LoginStart;

    if (st.loginStatusBase == LoginStart && ch != nullptr) {
        const int rc = ConnectManagerSocket();
        // 45 is a cancelled connect: the status is reset without a stop or a disconnect report.
        if (rc == 45) {
            apiStatus.ResetManagerQueryStatus();
        } else if (rc != 0) {
            st.notify = false;
            StopSocketControl(ManagerQueryHeartHeat);
        } else {
            // The heartbeat starts before the login request, so the link is watched while the
            // answer is awaited.
            ch->startHeartbeat();
            if (AutoReLoginRspSwitchStatus() && spi) spi->onFrontManagerQueryConnect();
            if (SendLoginManager(apiData.apiVar.loginRequestID) != 0) {
                st.notify = false;
                StopSocketControl(ManagerQueryHeartHeat);
            }
        }
    }

    // The logout is sent once: the state moves to SendLogoutIng before the send, and it goes back
    // to LogoutInit if the send fails, so a later tick may try again.
    if (ch != nullptr && st.ready && st.logoutStatusBase == LogoutStart) {
        st.logoutStatusBase = SendLogoutIng;
        if (SendLogoutManager(apiData.apiVar.logoutRequestID) != 0) {
            st.logoutStatusBase = LogoutInit;
        } else {
            // The heartbeat stops only after the logout request has gone out.
            ch->stopHeartbeat();
        }
    }

    // Runs on every tick, connected or not.
    reactToHeartbeat(m_managerSession.tickHeartbeat(), st, kManagerHeartbeat);

    // During release no stop and no re-login is started from this thread.
    if (apiStatus.apiStatusBase == Release) {
        API_LOG_INFO("process release");
        return 1;
    }
    // The checks are in order of precedence: a completed logout, then a local failure, then a
    // counter-side failure. Only the first that matches is handled.
    if (st.logoutStatusBase == LogoutEnd && cfg.isJustConnectManager) {
        API_LOG_INFO("process justConnectManager then logout manager");
        StopSocketControl(ManagerQueryHeartHeat);
        // After a planned logout, automatic re-login is switched off unless the counter refused
        // re-login for good.
        if (autoReLogin() && apiStatus.canReLogin != ReConnectErr) apiStatus.canReLogin = NO;
    } else if (st.logoutStatusBase == LogoutEnd && apiStatus.queryStatus.logoutStatusBase == LogoutEnd &&
               apiStatus.tradeStatus.logoutStatusBase == LogoutEnd) {
        API_LOG_INFO("process connect manager,then logout all");
        StopSocketControl(ManagerQueryHeartHeat);
        // Here the marker is cleared even if it was ReConnectErr.
        if (autoReLogin()) apiStatus.canReLogin = NO;
    } else if (st.apiSocketError) {
        API_LOG_INFO("process managerStatus.apiSocketError");
        StopSocketControl(ManagerQueryHeartHeat);
    } else if (st.serverSocketError) {
        API_LOG_INFO("process managerStatus.serverSocketError");
        StopSocketControl(ManagerQueryHeartHeat);
    }

    // A re-login waits until each trading day it needs is known (first character set), unless that
    // day does not apply: connecting only to the manager, or having no manager URL.
    const bool queryDayKnown = apiData.apiBuf.m_LoginTradingDay[0] != '\0' || cfg.isJustConnectManager == 1;
    const bool managerDayKnown = apiData.apiBuf.m_ManagerLoginTradingDay[0] != '\0' || cfg.ManagerURL.empty();
    ++m_managerSession.reLoginPace.idleTicks;
    if (apiStatus.canReLogin == ReConnectManager && autoReLogin() && queryDayKnown && managerDayKnown &&
        m_managerSession.onCadence(kReLoginTickCadence)) {
        reLogin(m_managerSession.reLoginPace);
    }
    return 1;
}

// Mirrors managerControlPass for the query channel, which also drives the trade channel's logout.
// A query or trade failure stops every channel (End). A counter-side failure is stopped one tick
// after it is seen.
int OrvoSecuritiesCommApi::queryControlPass() {
    if (!m_IsManagerThdWork || !m_thrdRunning) return 0;
    m_querySession.countTick();
    StatusBase& st = apiStatus.queryStatus;
    StatusBase& trade = apiStatus.tradeStatus;
    SocketControl* ch = m_querySession.channel();
    const ApiConfigParam& cfg = config();
    applyGrantedHeartbeat(m_querySession, apiData.apiBuf.comm.query_heart_buff);
    takeReLoginFront(false);

    if (st.loginStatusBase == LoginStart && ch != nullptr) {
        if (ConnectSocket() != 0) {
            st.notify = false;
            // End stops the trade, query and manager channels, in that order.
            StopSocketControl(End);
        } else {
            ch->startHeartbeat();
            if (AutoReLoginRspSwitchStatus() && spi) spi->onFrontQueryConnect();
            if (SendLogin(apiData.apiVar.loginRequestID) != 0) {
                st.notify = false;
                StopSocketControl(End);
            }
        }
    }

    // One counter logout covers both query and trade: both states advance together and go back
    // together if the send fails.
    if (ch != nullptr && st.ready && st.logoutStatusBase == LogoutStart) {
        st.logoutStatusBase = SendLogoutIng;
        trade.logoutStatusBase = SendLogoutIng;
        if (SendLogout(apiData.apiVar.logoutRequestID) != 0) {
            st.logoutStatusBase = LogoutInit;
            trade.logoutStatusBase = LogoutInit;
        } else {
            ch->stopHeartbeat();
            // The trade heartbeat stops too, since the counter's logout ends the trade link as
            // well.
            if (SocketControl* tradeCh = m_tradeSession.channel()) tradeCh->stopHeartbeat();
        }
    }

    // A failed send ends the tick; the channel is stopped on the next one,
    // which must not send (and fail, and end) again: a heartbeat that keeps
    // failing used to keep the channel from ever being stopped and reported.
    if (!st.apiSocketError) {
        const HeartbeatTick beat = m_querySession.tickHeartbeat();
        reactToHeartbeat(beat, st, kQueryHeartbeat);
        // For example, a send fails on tick N and the tick returns. Tick N+1 skips the heartbeat
        // because apiSocketError is set, and falls through to the stop below.
        if (beat == HeartbeatTick::SendFailed) return 1;
    }

    if (apiStatus.apiStatusBase == Release) {
        API_LOG_INFO("process release");
        return 1;
    }
    // A local trade failure takes precedence over a local query failure, and both over
    // counter-side failures. Each stops every channel.
    if (trade.apiSocketError) {
        API_LOG_INFO("process tradeStatus.apiSocketError");
        StopSocketControl(End);
    } else if (st.apiSocketError) {
        API_LOG_INFO("process queryStatus.apiSocketError");
        StopSocketControl(End);
    } else if (trade.serverSocketError || st.serverSocketError) {
        // Stopped one tick after it was seen: the counter may still be
        // closing its side.
        if (m_queryStopDeferred) {
            API_LOG_INFO(trade.serverSocketError ? "process tradeStatus.serverSocketError"
                                                 : "process queryStatus.serverSocketError");
            m_queryStopDeferred = false;
            StopSocketControl(End);
        } else {
            // For example, a counter-side error seen on tick N only sets this flag, and tick N+1
            // stops the channels and clears it.
            m_queryStopDeferred = true;
        }
    } else if (cfg.ManagerURL.empty() && st.logoutStatusBase == LogoutEnd && trade.logoutStatusBase == LogoutEnd) {
        API_LOG_INFO("process connect counter,then logout counter");
        StopSocketControl(CounterTradeHeartBeat);
        StopSocketControl(CounterQueryHeartBeat);
        if (autoReLogin() && apiStatus.canReLogin != ReConnectErr) apiStatus.canReLogin = NO;
    } else if (st.logoutStatusBase == LogoutEnd && trade.logoutStatusBase == LogoutEnd) {
        // While the manager's logout is asked for or in flight, the close is held back for up to 3
        // seconds.
        if (!managerLogoutAnswerAwaited()) {
            API_LOG_INFO("process counter,then logout all");
            StopSocketControl(End);
            if (autoReLogin()) apiStatus.canReLogin = NO;
        }
    }

    const ApiReLoginStatus marker = apiStatus.canReLogin;
    const bool queryDayKnown = apiData.apiBuf.m_LoginTradingDay[0] != '\0' || cfg.isJustConnectManager == 1;
    const bool managerDayKnown = apiData.apiBuf.m_ManagerLoginTradingDay[0] != '\0' || cfg.ManagerURL.empty();
    ++m_querySession.reLoginPace.idleTicks;
    // Only a marked trade re-login is driven from this thread, with the same day checks and 3
    // second cadence as the manager's.
    if (marker == ReConnectTrade && autoReLogin() && queryDayKnown && managerDayKnown &&
        m_querySession.onCadence(kReLoginTickCadence)) {
        reLogin(m_querySession.reLoginPace);
    }
    return 1;
}

// On a tick that connects, this pass starts the heartbeats and sends the init request, then
// returns. On later ticks it runs the trade heartbeat and, when due, the warm-up frame. Returns 0
// when there is no heartbeat to run.
int OrvoSecuritiesCommApi::tradeControlPass() {
    if (!m_IsManagerThdWork || !m_thrdRunning) return 0;
    m_tradeSession.countTick();
    StatusBase& st = apiStatus.tradeStatus;
    const ApiConfigParam& cfg = config();

    // The trade link is connected only when trading is allowed and EstablishTradeLink is 1.
    if (st.loginStatusBase == LoginStart && cfg.IsOnlyQuery == 0 && cfg.EstablishTradeLink == 1) {
        int rc = ConnectTradeSocket();
        if (rc == 0) {
            if (SocketControl* ch = m_tradeSession.channel()) ch->startHeartbeat();
            // The UDP channel's heartbeat runs only when the trade link is not TCP.
            if (SocketControl* udp = m_udpTradeSession.channel(); udp != nullptr && !apiData.apiVar.m_isTcp)
                udp->startHeartbeat();
            if (AutoReLoginRspSwitchStatus() && spi) spi->onFrontTradeConnect();
            // In the combined mode the stage is told that the socket is ready before the init
            // request goes out.
            if (cfg.RecvSendDetach == 0 && apiSendDisruptor) apiSendDisruptor->SetTradeTcpReady();
            rc = SendInitTrader();
            if (rc != 0) {
                API_LOG_ERROR("req create trader tcp fail");
                reportApiMsg(24, "req create trader tcp fail");
            }
        }
        // Either a failed connect or a failed init request stops every channel, after clearing
        // notify so the loss is reported once.
        if (rc != 0) {
            st.notify = false;
            StopSocketControl(End);
        }
        // The tick that connects runs no heartbeat.
        return 1;
    }

    if (!m_tradeSession.heartbeatRunning()) return 0;
    // With RecvSendDetach 0 the send stage is the trade socket's one writer:
    // heartbeats and warm-ups go into its ring, and a frame the ring cannot
    // take now is offered again on the next tick.
    const bool detached = cfg.RecvSendDetach == 1;
    // The detached mode sends the heartbeat itself. Otherwise the template is copied into the
    // stage's ring under m_templateMutex, and the result is false when there is no stage or the
    // ring refuses the frame.
    const HeartbeatTick beat = m_tradeSession.tickHeartbeat([&](SocketControl& ch) {
        if (detached) return ch.send_heartbeat_idle();
        std::lock_guard<std::mutex> templates(m_templateMutex);
        const char* frame = apiData.apiBuf.trade.order_heart_buff;
        return apiSendDisruptor && apiSendDisruptor->offerFrame(frame, frameLength(frame));
    });
    // A time-out is handled in both modes and ends the tick, so no warm-up is sent on it.
    if (beat == HeartbeatTick::TimedOut) {
        reactToHeartbeat(beat, st, kTradeHeartbeat);
        return 1;
    }
    // A direct send that fails is a broken link; a frame the ring refuses
    // only waits for the next tick.
    if (detached) reactToHeartbeat(beat, st, kTradeHeartbeat);
    // The warm-up runs only with orderWarm 1 and trade type '0'. It is due on every second tick,
    // or on any tick while an earlier warm-up is still pending.
    const bool warmDue =
        cfg.orderWarm == 1 && apiData.apiVar.m_trade_type == '0' && (m_warmPending || m_tradeSession.onCadence(2));
    // Sent only on a quiet tick. A refused frame sets m_warmPending, so the next quiet tick
    // retries it without waiting for the cadence.
    if (beat == HeartbeatTick::Quiet && warmDue) m_warmPending = !sendWarmUp(detached);
    return 1;
}

bool OrvoSecuritiesCommApi::sendWarmUp(bool detached) {
    // In the combined mode the stage is the trade socket's only writer, so the warm-up goes
    // through its ring.
    if (!detached) return apiSendDisruptor && apiSendDisruptor->offerFrame(kWarmUp.bytes, kWarmUpLength);
    SocketControl* ch = m_tradeSession.channel();
    // A partial write counts as not sent, leaving the warm-up pending.
    return ch != nullptr && ch->send_data_idle(kWarmUp.bytes, kWarmUpLength, true) == kWarmUpLength;
}

// ---------------------------------------------------------------------------
// Connecting

void OrvoSecuritiesCommApi::initManagerHeartbeat(SocketControl& ch) {
    // The interval and time-out are written into the template's body, and the heartbeat is set up
    // from the same values and frame, so the counter and the channel agree.
    std::lock_guard<std::mutex> templates(m_templateMutex);
    ApiVariable& var = apiData.apiVar;
    char* frame = apiData.apiBuf.comm.query_heart_manager_buff;
    auto* body = reinterpret_cast<COrvoHeartBeatManager*>(frame + sizeof(COrvoFairReqHeadField));
    body->Interval = static_cast<decltype(body->Interval)>(var.manager_heartbeat_interval);
    body->Timeout = static_cast<decltype(body->Timeout)>(var.manager_heartbeat_timeout);
    ch.init_heartbeat(var.manager_heartbeat_interval, var.manager_heartbeat_timeout, frame, frameLength(frame));
}

// For example, while a re-login is marked every connect gets 3 s. With none marked, a first
// connect gets 5 s and a later one 3 s.
long OrvoSecuritiesCommApi::connectTimeout(bool first) const {
    if (apiStatus.canReLogin != NO) return kConnectTimeoutSec;
    return first ? kFirstConnectTimeoutSec : kConnectTimeoutSec;
}

int OrvoSecuritiesCommApi::ConnectManagerSocket() {
    StatusBase& st = apiStatus.managerStatus;
    SocketControl* ch = m_managerSession.channel();
    // Returns 13 when there is no channel or a connect is already under way.
    if (ch == nullptr || st.loginStatusBase != LoginStart) {
        API_LOG_ERROR("manager connect fail");
        return 13;
    }
    // Moved on before connecting, so a second caller during the connect fails the LoginStart
    // check.
    st.loginStatusBase = ConnectSocketIng;
    initManagerHeartbeat(*ch);
    const bool first = m_managerSession.firstConnect();
    long timeout = connectTimeout(first);
    // LoopRepeatConnect applies only outside a re-login.
    if (apiStatus.canReLogin == NO && config().LoopRepeatConnect == 1) timeout = kNoConnectDeadline;
    const int rc = startChannel(*ch, timeout, first, m_thrdRunning);
    // Code 45 tells managerControlPass to reset the status without a disconnect report.
    if (rc == ConnectCancelled) {
        API_LOG_INFO("manager connect operation cancelled.");
        return 45;
    }
    if (rc != ConnectOk) {
        API_LOG_ERROR("manager tcp connect refuse,maybe url error,check url");
        reportApiMsg(12, "manager tcp connect refuse,maybe url error,check url");
        return 12;
    }
    // Recorded only on success, so a failed first connect keeps the longer first time-out next
    // time.
    m_managerSession.connected();
    API_LOG_INFO("manager connect success");
    reportApiMsg(0, "manager connect success");
    st.loginStatusBase = ConnectSocketEnd;
    // The status now passes answersReadable, so waking the reader makes it poll the new socket.
    wakeReader(ManagerQueryHeartHeat);
    return 0;
}

// Unlike the manager's, the query heartbeat is set up after the connect succeeds, from the
// counter's interval and time-out.
int OrvoSecuritiesCommApi::ConnectSocket() {
    StatusBase& st = apiStatus.queryStatus;
    SocketControl* ch = m_querySession.channel();
    if (ch == nullptr || st.loginStatusBase != LoginStart) {
        API_LOG_ERROR("api return error13");
        return 13;
    }
    st.loginStatusBase = ConnectSocketIng;
    const bool first = m_querySession.firstConnect();
    const long timeout = connectTimeout(first);
    const int rc = startChannel(*ch, timeout, first, m_thrdRunning);
    if (rc != ConnectOk) {
        API_LOG_ERROR("query tcp connect refuse,maybe url error,check url.");
        reportApiMsg(14, "query tcp connect refuse,maybe url error,check url.");
        // Returns 14; every failure is reported, including a cancelled connect.
        return 14;
    }
    m_querySession.connected();
    const ApiVariable& var = apiData.apiVar;
    {
        std::lock_guard<std::mutex> templates(m_templateMutex);
        char* frame = apiData.apiBuf.comm.query_heart_buff;
        ch->init_heartbeat(var.heartbeat_interval, var.heartbeat_timeout, frame, frameLength(frame));
    }
    API_LOG_INFO("query tcp connect success");
    reportApiMsg(0, "query tcp connect success");
    st.loginStatusBase = ConnectSocketEnd;
    wakeReader(CounterQueryHeartBeat);
    return 0;
}

// When the link is not TCP the UDP channel connects first, and a UDP failure returns without
// trying TCP.
int OrvoSecuritiesCommApi::ConnectTradeSocket() {
    if (!apiData.apiVar.m_isTcp) {
        const int rc = ConnectUdpTradeSocket();
        if (rc != 0) return rc;
    }
    return ConnectTcpTradeSocket();
}

// Sets ZF_ATTR to the configured interface, overwriting any value already set, only for trade type
// '0' with an interface name and RecvSendDetach 0. The result picks the accelerated socket for the
// TCP trade channel.
bool OrvoSecuritiesCommApi::chooseTcpDirect() {
    const ApiConfigParam& cfg = config();
    API_LOG_INFO("apiConfigParam.EstablishTradeLink=%d.", cfg.EstablishTradeLink);
    if (apiData.apiVar.m_trade_type == '0' && !cfg.SolarfareTradeEthName.empty() && cfg.RecvSendDetach == 0) {
        const std::string value = "interface=" + cfg.SolarfareTradeEthName;
        if (setenv("ZF_ATTR", value.c_str(), 1) == 0) {
            API_LOG_INFO("ZF_ATTR set %s successfully", value.c_str());
            return true;
        }
        API_LOG_INFO("ZF_ATTR set %s failed", value.c_str());
        return false;
    }
    API_LOG_INFO("not a fpga channel or not set SolarfareTradeEthName, use native socket");
    return false;
}

// Uses the accelerated UDP socket only when it is enabled, the trade type is '0', an interface is
// named and ef_vi_nic can be set. Otherwise it uses the native socket.
bool OrvoSecuritiesCommApi::chooseUdpEfvi() {
    const ApiConfigParam& cfg = config();
    if (cfg.EnableUdpEfviTrade != 1) {
        API_LOG_INFO("udp use native socket");
        return false;
    }
    if (apiData.apiVar.m_trade_type != '0') {
        API_LOG_INFO("not a fpga channel, use native udp socket");
        return false;
    }
    if (cfg.SolarfareTradeEthName.empty()) {
        API_LOG_INFO("not set SolarfareTradeEthName, use native udp socket");
        return false;
    }
    if (setenv("ef_vi_nic", cfg.SolarfareTradeEthName.c_str(), 1) != 0) {
        API_LOG_INFO("ef_vi_nic set %s failed, use native udp socket", cfg.SolarfareTradeEthName.c_str());
        return false;
    }
    API_LOG_INFO("ef_vi_nic set %s successfully, use efvi udp socket", cfg.SolarfareTradeEthName.c_str());
    return true;
}

// Under m_connectGate, either reconfigures the session's existing channel or creates one and hands
// it to the session's owner. Returns null once the API is stopping, and callers turn that into 45.
SocketControl* OrvoSecuritiesCommApi::prepareChannel(ChannelSession& session, int connType, const SocketPeer& peer,
                                                     bool superLog, bool accelerated) {
    std::lock_guard<std::mutex> gate(m_connectGate);
    if (!m_thrdRunning) return nullptr;
    if (SocketControl* ch = session.channel()) {
        ch->setSocketControl(connType, true, peer, false, superLog, accelerated);
        return ch;
    }
    return session.owner().adopt(std::make_unique<SocketControl>(connType, true, peer, false, superLog, accelerated));
}

int OrvoSecuritiesCommApi::ConnectTcpTradeSocket() {
    StatusBase& st = apiStatus.tradeStatus;
    if (st.loginStatusBase != LoginStart) {
        API_LOG_ERROR("api return error13");
        return 13;
    }
    st.loginStatusBase = ConnectSocketIng;
    const ApiVariable& var = apiData.apiVar;
    const bool direct = chooseTcpDirect();
    SocketControl* ch = prepareChannel(m_tradeSession, kConnTypeTcp, SocketPeer("tcp", var.m_dest_ip, var.m_dest_port),
                                       config().SuperLog != 0, direct);
    // A null channel means the API is stopping; the state stays at ConnectSocketIng.
    if (ch == nullptr) return 45;
    keepDetachedCopies(*ch);
    const bool first = m_tradeSession.firstConnect();
    const long timeout = connectTimeout(first);
    const int rc = startChannel(*ch, timeout, first, m_thrdRunning);
    if (rc != ConnectOk) {
        API_LOG_ERROR("trade tcp connect refuse");
        reportApiMsg(16, "trade tcp connect refuse");
        return 16;
    }
    m_tradeSession.connected();
    // If another thread moved the status on while connecting, the connect is not completed and 13
    // is returned.
    if (st.loginStatusBase != ConnectSocketIng) {
        API_LOG_ERROR("api return error13");
        return 13;
    }
    {
        std::lock_guard<std::mutex> templates(m_templateMutex);
        char* frame = apiData.apiBuf.trade.order_heart_buff;
        ch->init_heartbeat(var.heartbeat_interval, var.heartbeat_timeout, frame, frameLength(frame));
    }
    // In the combined mode the stage gets the new channel and the callbacks on every connect.
    if (config().RecvSendDetach == 0 && apiSendDisruptor) {
        apiSendDisruptor->SetHeartbeat(ch);
        apiSendDisruptor->SetTraderSpi(spi);
        apiSendDisruptor->SetApiStatusCallback(this, &OrvoSecuritiesCommApi::apiStatusCallback);
        apiSendDisruptor->SetApiNormalCallback(this, &OrvoSecuritiesCommApi::apiNormalStatusCallback);
    }
    st.loginStatusBase = ConnectSocketEnd;
    wakeReader(CounterTradeHeartBeat);
    return 0;
}

// No ConnectSocketIng step is taken here: the TCP connect after it still needs LoginStart.
int OrvoSecuritiesCommApi::ConnectUdpTradeSocket() {
    if (apiStatus.tradeStatus.loginStatusBase != LoginStart) {
        API_LOG_ERROR("trade udp: api return error13");
        return 13;
    }
    const ApiVariable& var = apiData.apiVar;
    const bool efvi = chooseUdpEfvi();
    SocketControl* ch =
        prepareChannel(m_udpTradeSession, kConnTypeUdp, SocketPeer("udp", var.m_dest_udp_ip, var.m_dest_udp_port),
                       config().SuperLog != 0, efvi);
    if (ch == nullptr) return 45;
    const bool first = m_udpTradeSession.firstConnect();
    // The UDP channel always gets 3 s, whether or not this is its first connect.
    const int rc = startChannel(*ch, kConnectTimeoutSec, first, m_thrdRunning);
    if (rc != ConnectOk) {
        API_LOG_ERROR("trade udp: connect failed");
        reportApiMsg(16, "trade udp: connect failed");
        return 16;
    }
    m_udpTradeSession.connected();
    return 0;
}

// Returns 12 when there is no channel or the connect fails; on failure the channel is also
// stopped.
int OrvoSecuritiesCommApi::ConnectCommonFuncSocket() {
    SocketControl* ch = m_commonSession.channel();
    if (ch == nullptr) return 12;
    // The manager's template is reused; the deadline below then replaces its interval and time-out
    // with the configuration's.
    initManagerHeartbeat(*ch);
    // The answer's deadline is the configuration's heartbeat time-out: the
    // session's values are not known before a login.
    m_commonTimedOut = false;
    ch->set_interval_and_overtime(config().heartBeatInterval, config().heartBeatTimeout());
    if (ch->socketStart(kConnectTimeoutSec, true) != ConnectOk) {
        API_LOG_ERROR("manager tcp connect refuse,maybe url error,check url");
        reportApiMsg(12, "manager tcp connect refuse,maybe url error,check url");
        StopSocketControl(CommonHeartBeat);
        return 12;
    }
    API_LOG_INFO("manager connect success");
    reportApiMsg(0, "manager connect success");
    m_common_Status.loginStatusBase = ConnectSocketEnd;
    // Starting the heartbeat arms the receive deadline that watchCommonChannel checks.
    ch->startHeartbeat();
    wakeReader(CommonHeartBeat);
    return 0;
}

// ---------------------------------------------------------------------------
// Stopping and heartbeats

void OrvoSecuritiesCommApi::reportDisconnect(void (OrvoSecuritiesTraderSpi::*callback)(int), const char* text) {
    // errno is read first, before logging can change it, and passed to the callback as the reason.
    const int reason = errno;
    API_LOG_INFO("%s", text);
    reportApiMsg(0, text);
    // No disconnect callback during release.
    if (apiStatus.apiStatusBase != Release && AutoReLoginRspSwitchStatus() && spi) (spi->*callback)(reason);
}

// Closing the whole session after the counter's logout answer would also
// close the manager channel, whose own logout answer may still be on its way
// (the two channels answer independently): the application would never see
// onRspLogoutManager. The close waits for that answer, for a few seconds at
// most, in case the counter never sends it. It waits as well while the
// manager's logout is asked for but not yet sent: the manager channel's
// thread sends it on its own tick, which on a loaded machine may come after
// the query channel's answer.
bool OrvoSecuritiesCommApi::managerLogoutAnswerAwaited() {
    // 3 × 20 = 60 ticks, 3 seconds.
    constexpr uint64_t kPatienceTicks = 3 * kTicksPerSecond;
    const LogoutStatusBase manager = apiStatus.managerStatus.logoutStatusBase;
    // Any other manager state ends the wait and resets the count.
    if (manager != LogoutStart && manager != SendLogoutIng) {
        m_managerLogoutWaitTicks = 0;
        return false;
    }
    // Ticks 1 to 60 return true. Tick 61 logs 3000 ms, resets the count and lets the close go
    // ahead.
    if (++m_managerLogoutWaitTicks <= kPatienceTicks) return true;
    API_LOG_WARN("manager logout not answered within %llu ms, closing the session",
                 static_cast<unsigned long long>(kPatienceTicks * 1000 / kTicksPerSecond));
    m_managerLogoutWaitTicks = 0;
    return false;
}

void OrvoSecuritiesCommApi::StopSocketControl(HEARTBEATMANAGERTYPE type) {
    switch (type) {
        case ManagerQueryHeartHeat: {
            StatusBase& st = apiStatus.managerStatus;
            SocketControl* ch = m_managerSession.channel();
            // notify is taken with one exchange: two threads stopping the
            // channel at once report its loss once.
            if (ch != nullptr && !st.notify.exchange(true)) {
                // The heartbeat is stopped before the socket is closed.
                ch->stopHeartbeat();
                ch->notifyClose();
                reportDisconnect(&OrvoSecuritiesTraderSpi::onFrontManagerQueryDisconnected, kManagerLinkBroken);
            }
            // The status is reset whether or not this call reported the loss.
            apiStatus.ResetManagerQueryStatus();
            break;
        }
        case CounterQueryHeartBeat: {
            StatusBase& st = apiStatus.queryStatus;
            SocketControl* ch = m_querySession.channel();
            // After a completed logout the close and report run even when notify was already set.
            if (ch != nullptr && (!st.notify.exchange(true) || st.logoutStatusBase == LogoutEnd)) {
                ch->stopHeartbeat();
                ch->notifyClose();
                reportDisconnect(&OrvoSecuritiesTraderSpi::onFrontQueryDisconnected,
                                 "query link broken,close query tcp connections");
            }
            apiStatus.ResetQueryStatus();
            break;
        }
        case CounterTradeHeartBeat: {
            StatusBase& st = apiStatus.tradeStatus;
            SocketControl* ch = m_tradeSession.channel();
            if (ch != nullptr && (!st.notify.exchange(true) || st.logoutStatusBase == LogoutEnd)) {
                // The UDP trade channel is closed along with the TCP one.
                if (SocketControl* udp = m_udpTradeSession.channel()) {
                    udp->stopHeartbeat();
                    udp->notifyClose();
                }
                ch->stopHeartbeat();
                ch->notifyClose();
                if (config().RecvSendDetach == 0 && apiSendDisruptor) {
                    API_LOG_INFO("set empty heartbeat");
                    // The stage gets no channel, so it no longer sends heartbeats on the closed
                    // socket.
                    apiSendDisruptor->SetHeartbeat(nullptr);
                }
                // Not ready before the application hears of the loss: an
                // order placed from onFrontTradeDisconnected is refused.
                st.ready = false;
                reportDisconnect(&OrvoSecuritiesTraderSpi::onFrontTradeDisconnected,
                                 "trade link broken,close trade tcp connections");
            }
            apiStatus.ResetTradeStatus();
            break;
        }
        case CommonHeartBeat: {
            if (SocketControl* ch = m_commonSession.channel()) {
                // The common response thread ends on its next pass; the wake makes that pass come
                // now.
                m_commonThrdRunning = false;
                wakeReader(CommonHeartBeat);
                ch->stopHeartbeat();
                ch->notifyClose();
                API_LOG_INFO("stop m_common_manager_tcp success");
            }
            break;
        }
        case End:
            // Trade first, then query, then manager; each reports its own loss once.
            StopSocketControl(CounterTradeHeartBeat);
            StopSocketControl(CounterQueryHeartBeat);
            StopSocketControl(ManagerQueryHeartHeat);
            break;
    }
}

// sessions[type] needs the enum values from ManagerQueryHeartHeat to CommonHeartBeat to be 0 to 3,
// in the array's order.
void OrvoSecuritiesCommApi::UpdateHeartbeatTimer(HEARTBEATMANAGERTYPE type) {
    ChannelSession* sessions[] = {&m_managerSession, &m_querySession, &m_tradeSession, &m_commonSession};
    if (type >= ManagerQueryHeartHeat && type <= CommonHeartBeat) {
        if (SocketControl* ch = sessions[type]->channel()) ch->recvtime_clear();
        return;
    }
    // Any other value, End included, clears the receive time of every channel.
    API_LOG_INFO("heartbeat type [%d]", static_cast<int>(type));
    for (ChannelSession* session : sessions) {
        if (SocketControl* ch = session->channel()) ch->recvtime_clear();
    }
}

// ---------------------------------------------------------------------------
// Reports of the trade send stage

void OrvoSecuritiesCommApi::SetSocketError(bool serverSide) {
    // Called by the send stage through apiNormalStatusCallback, and by apiStatusCallback when the
    // init request fails.
    const bool reLogin = autoReLogin();
    if (serverSide) {
        apiStatus.tradeServerFailure(reLogin);
        return;
    }
    SocketControl* ch = m_tradeSession.channel();
    // A local failure also passes on whether the trade channel's heartbeat flag is set.
    apiStatus.tradeLocalFailure(reLogin, ch != nullptr && ch->getHeartbeatFlag());
}

void OrvoSecuritiesCommApi::setTradetcpStatus() {
    // The send stage's success report of the init request.
    apiStatus.tradeInitAnswered(true, autoReLogin());
}

// A static trampoline: param is the object registered with SetApiStatusCallback. A failure is
// treated as a counter-side error.
void OrvoSecuritiesCommApi::apiStatusCallback(void* param, bool success) {
    auto* api = static_cast<OrvoSecuritiesCommApi*>(param);
    if (success) {
        api->setTradetcpStatus();
    } else {
        api->SetSocketError(true);
    }
}

void OrvoSecuritiesCommApi::apiNormalStatusCallback(void* param, bool status) {
    // true is passed through as a counter-side failure, false as a local one.
    static_cast<OrvoSecuritiesCommApi*>(param)->SetSocketError(status);
}
