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

#include "OrvoSecuritiesCommApi.h"
#include "api_common_utils.h"
#include "api_disruptor.h"
#include "api_log.h"
#include "session_texts.h"

namespace {

// Re-login is tried on every 60th working tick: every 3 seconds.
constexpr uint64_t kReLoginTickCadence = 60;
constexpr long kFirstConnectTimeoutSec = 5;
constexpr long kConnectTimeoutSec = 3;
constexpr long kNoConnectDeadline = -1;
constexpr uint8_t kWarmUpProtocolId = 0x5F;
constexpr uint16_t kWarmUpLength = 17;

// Connects a channel. The first connection of a channel gets one more attempt
// after a failure, unless connecting was cancelled or the API is stopping.
int startChannel(SocketControl& ch, long timeoutSec, bool first, const std::atomic<bool>& running) {
    const int rc = ch.socketStart(timeoutSec, true);
    if (rc == ConnectOk || rc == ConnectCancelled || !first || !running.load()) return rc;
    return ch.socketStart(timeoutSec, true);
}

const char* frameOf(const char* buf) {
    return buf;
}

uint16_t frameLength(const char* frame) {
    return reinterpret_cast<const COrvoFairReqHeadField*>(frame)->MessageLength;
}

// The 17-byte warm-up frame: protocol byte 0x5F, identifier 0, length 17,
// every other byte zero.
struct WarmUpFrame {
    char bytes[kWarmUpLength] = {};
    WarmUpFrame() {
        auto* head = reinterpret_cast<COrvoFairReqHeadField*>(bytes);
        head->ProtocolId = kWarmUpProtocolId;
        head->MessageID = 0;
        head->MessageLength = kWarmUpLength;
    }
};
const WarmUpFrame kWarmUp;

}  // namespace

bool OrvoSecuritiesCommApi::AutoReLoginRspSwitchStatus() const {
    return apiStatus.reLoginAnswersDelivered(autoReLogin(), m_autoReLoginRspSwitch.load(std::memory_order_relaxed));
}

void OrvoSecuritiesCommApi::reportApiMsg(int code, const char* text) {
    if (spi != nullptr) spi->onApiMsg(code, "%s", text);
}

// ---------------------------------------------------------------------------
// Threads

namespace {

// The configured poll of an unbound parking thread before it parks.
std::chrono::microseconds configuredSpinBeforePark(const ApiConfigParam& cfg) {
    return std::chrono::microseconds(std::max(cfg.IdleSpinMicros, 0));
}

// The response passes read a channel from its connection until its logout.
bool answersReadable(const StatusBase& st) {
    return st.loginStatusBase >= ConnectSocketEnd && st.logoutStatusBase != LogoutEnd;
}

}  // namespace

void OrvoSecuritiesCommApi::startThread(DutyCycleRunner& runner, DutyCycle& cycle, int core) {
    runner.setCore(core);
    runner.setSpinBeforePark(configuredSpinBeforePark(config()));
    runner.start(cycle);
}

int OrvoSecuritiesCommApi::InitApiThread() {
    if (!m_query_tcp_thrd.running()) {
        API_LOG_INFO("manager and counter query rsp thread start");
        reportApiMsg(0, "manager and counter query rsp thread start");
        try {
            startThread(m_query_tcp_thrd, m_rspQueryCycle, -1);
        } catch (const std::system_error&) {
            API_LOG_ERROR("pthread_create fail, manager and counter query tcp rsp thread");
            if (spi) spi->onApiMsg(11, "pthread_create fail, manager and counter query tcp rsp thread");
            return 11;
        }
    }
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
    if (apiSendDisruptor) {
        apiSendDisruptor->SetParam(cfg.apiMode, cfg.SuperLog, cfg.CreateRtnOrderByRtnTrade, &apiStatus, cfg.AutoReLogin,
                                   cfg.AutoReLoginRspSwitch);
        return 0;
    }
    auto stage = std::make_unique<ApiOrderReqSend>(kStageBlockSize, cfg.IsOnlyQuery, cfg.apiMode, cfg.SuperLog,
                                                   cfg.CreateRtnOrderByRtnTrade, &apiStatus);
    if (!stage->hasRing() || !stage->callbackStage()->hasRing()) {
        API_LOG_ERROR("pthread_create fail,counter trade tcp rsp thread");
        if (spi) spi->onApiMsg(31, "pthread_create fail,counter trade tcp rsp thread");
        return 31;
    }
    stage->SetParam(cfg.apiMode, cfg.SuperLog, cfg.CreateRtnOrderByRtnTrade, &apiStatus, cfg.AutoReLogin,
                    cfg.AutoReLoginRspSwitch);
    stage->SetBindCore(cfg.coreNum);
    stage->SetSpinBeforePark(configuredSpinBeforePark(cfg));
    stage->SetTraderSpi(spi);
    stage->SetApiStatusCallback(this, &OrvoSecuritiesCommApi::apiStatusCallback);
    stage->SetApiNormalCallback(this, &OrvoSecuritiesCommApi::apiNormalStatusCallback);
    stage->ThdStart();
    apiSendDisruptor = std::move(stage);
    return 0;
}

int OrvoSecuritiesCommApi::rspQueryPass() {
    const long manager = answersReadable(apiStatus.managerStatus) ? ManagerQueryTcpHandler() : 0;
    const long query = answersReadable(apiStatus.queryStatus) ? QueryTcpHandler() : 0;
    return (manager > 0 ? 1 : 0) + (query > 0 ? 1 : 0);
}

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
    Socket* const manager = answersReadable(apiStatus.managerStatus) ? socketToRead(ManagerQueryHeartHeat) : nullptr;
    Socket* const query = answersReadable(apiStatus.queryStatus) ? socketToRead(CounterQueryHeartBeat) : nullptr;
    return waitAnyReadable(doorbell, {manager, query}, timeout);
}

bool OrvoSecuritiesCommApi::parkTradeReader(int doorbell, std::chrono::milliseconds timeout) {
    return waitAnyReadable(doorbell, {readsTradeChannel() ? socketToRead(CounterTradeHeartBeat) : nullptr}, timeout);
}

bool OrvoSecuritiesCommApi::parkCommonReader(int doorbell, std::chrono::milliseconds timeout) {
    return waitAnyReadable(doorbell, {socketToRead(CommonHeartBeat)}, timeout);
}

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
    API_LOG_ERROR("%s", failure);
    reportApiMsg(-1, failure);
    m_commonThrdRunning = false;
}

int OrvoSecuritiesCommApi::watchCommonChannel() {
    SocketControl* ch = m_common_manager_tcp.get();
    if (!m_commonThrdRunning || ch == nullptr || !ch->getHeartbeatFlag()) return 0;
    ch->update_local_timer();
    if (ch->is_heartbeat_timeout(kTicksPerSecond)) {
        m_commonTimedOut.store(true, std::memory_order_release);
        wakeReader(CommonHeartBeat);
    }
    return 1;
}

int OrvoSecuritiesCommApi::rspCommonPass() {
    if (m_commonTimedOut.exchange(false, std::memory_order_acq_rel)) {
        endCommonFunc("commonFunc answer not received within the heartbeat time-out, common link closed");
    }
    if (!m_commonThrdRunning) {
        // The answer arrived (or the channel was stopped): close the channel
        // and end the thread after this pass.
        StopSocketControl(CommonHeartBeat);
        m_common_tcp_thrd.stop();
        API_LOG_INFO("commonFunc rsp thread end");
        reportApiMsg(0, "commonFunc rsp thread end");
        return 0;
    }
    return CommonFunTcpHandler() > 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Control passes

void OrvoSecuritiesCommApi::markManagerReLogin() {
    if (!autoReLogin()) return;
    const ApiReLoginStatus marker = apiStatus.canReLogin;
    if (marker != ReConnectTrade && marker != ReConnectErr) apiStatus.canReLogin = ReConnectManager;
}

void OrvoSecuritiesCommApi::markTradeReLogin() {
    if (autoReLogin() && apiStatus.canReLogin != ReConnectErr) apiStatus.canReLogin = ReConnectTrade;
}

void OrvoSecuritiesCommApi::applyPendingHeartbeat(HEARTBEATMANAGERTYPE type) {
    std::lock_guard<std::mutex> templates(m_templateMutex);
    if (type == ManagerQueryHeartHeat) {
        SocketControl* ch = m_manager_query_tcp.get();
        if (ch == nullptr || !m_managerHeartbeatDirty.exchange(false, std::memory_order_acq_rel)) return;
        ch->set_interval_and_overtime(m_managerHbInterval, m_managerHbTimeout);
        char* frame = apiData.apiBuf.comm.query_heart_manager_buff;
        ch->set_heartbeat_msg(frame, frameLength(frame));
    } else {
        SocketControl* ch = m_query_tcp.get();
        if (ch == nullptr || !m_queryHeartbeatDirty.exchange(false, std::memory_order_acq_rel)) return;
        ch->set_interval_and_overtime(m_queryHbInterval, m_queryHbTimeout);
        char* frame = apiData.apiBuf.comm.query_heart_buff;
        ch->set_heartbeat_msg(frame, frameLength(frame));
    }
}

int OrvoSecuritiesCommApi::managerControlPass() {
    // Before any login too: commonFunc may be used without one.
    const int common = watchCommonChannel();
    if (!m_IsManagerThdWork || !m_thrdRunning) return common;
    ++m_managerTicks;
    StatusBase& st = apiStatus.managerStatus;
    SocketControl* ch = m_manager_query_tcp.get();
    const ApiConfigParam& cfg = config();
    applyPendingHeartbeat(ManagerQueryHeartHeat);
    takeReLoginFront(true);
    if (m_managerRetryTicks > 0 && --m_managerRetryTicks == 0) st.loginStatusBase = LoginStart;

    if (st.loginStatusBase == LoginStart && ch != nullptr) {
        const int rc = ConnectManagerSocket();
        if (rc == 45) {
            apiStatus.ResetManagerQueryStatus();
        } else if (rc != 0) {
            st.notify = false;
            StopSocketControl(ManagerQueryHeartHeat);
        } else {
            ch->startHeartbeat();
            if (AutoReLoginRspSwitchStatus() && spi) spi->onFrontManagerQueryConnect();
            if (SendLoginManager(apiData.apiVar.loginRequestID) != 0) {
                st.notify = false;
                StopSocketControl(ManagerQueryHeartHeat);
            }
        }
    }

    if (ch != nullptr && st.ready && st.logoutStatusBase == LogoutStart) {
        st.logoutStatusBase = SendLogoutIng;
        if (SendLogoutManager(apiData.apiVar.logoutRequestID) != 0) {
            st.logoutStatusBase = LogoutInit;
        } else {
            ch->stopHeartbeat();
        }
    }

    if (ch != nullptr && ch->getHeartbeatFlag()) {
        ch->update_local_timer();
        if (ch->is_heartbeat_timeout(kTicksPerSecond)) {
            API_LOG_INFO("manager heartbeat timeout");
            markManagerReLogin();
            st.serverSocketError = true;
            st.notify = false;
        } else if (ch->need_send_heartbeat(kTicksPerSecond)) {
            if (!ch->send_heartbeat_idle()) {
                API_LOG_INFO("manager heartbeat send fail");
                markManagerReLogin();
                st.apiSocketError = true;
                st.notify = false;
                API_LOG_INFO("%s", kManagerLinkBroken);
                reportApiMsg(0, kManagerLinkBroken);
            } else {
                ch->sendtime_clear();
            }
        }
    }

    if (apiStatus.apiStatusBase == Release) {
        API_LOG_INFO("process release");
        return 1;
    }
    if (st.logoutStatusBase == LogoutEnd && cfg.isJustConnectManager) {
        API_LOG_INFO("process justConnectManager then logout manager");
        StopSocketControl(ManagerQueryHeartHeat);
        if (autoReLogin() && apiStatus.canReLogin != ReConnectErr) apiStatus.canReLogin = NO;
    } else if (st.logoutStatusBase == LogoutEnd && apiStatus.queryStatus.logoutStatusBase == LogoutEnd &&
               apiStatus.tradeStatus.logoutStatusBase == LogoutEnd) {
        API_LOG_INFO("process connect manager,then logout all");
        StopSocketControl(ManagerQueryHeartHeat);
        if (autoReLogin()) apiStatus.canReLogin = NO;
    } else if (st.apiSocketError) {
        API_LOG_INFO("process managerStatus.apiSocketError");
        StopSocketControl(ManagerQueryHeartHeat);
    } else if (st.serverSocketError) {
        API_LOG_INFO("process managerStatus.serverSocketError");
        StopSocketControl(ManagerQueryHeartHeat);
    }

    const bool queryDayKnown = apiData.apiBuf.m_LoginTradingDay[0] != '\0' || cfg.isJustConnectManager == 1;
    const bool managerDayKnown = apiData.apiBuf.m_ManagerLoginTradingDay[0] != '\0' || cfg.ManagerURL.empty();
    ++m_managerReLoginPace.idleTicks;
    if (apiStatus.canReLogin == ReConnectManager && autoReLogin() && queryDayKnown && managerDayKnown &&
        m_managerTicks % kReLoginTickCadence == 0) {
        reLogin(m_managerReLoginPace);
    }
    return 1;
}

int OrvoSecuritiesCommApi::queryControlPass() {
    if (!m_IsManagerThdWork || !m_thrdRunning) return 0;
    ++m_queryTicks;
    StatusBase& st = apiStatus.queryStatus;
    StatusBase& trade = apiStatus.tradeStatus;
    SocketControl* ch = m_query_tcp.get();
    const ApiConfigParam& cfg = config();
    applyPendingHeartbeat(CounterQueryHeartBeat);
    takeReLoginFront(false);

    if (st.loginStatusBase == LoginStart && ch != nullptr) {
        if (ConnectSocket() != 0) {
            st.notify = false;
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

    if (ch != nullptr && st.ready && st.logoutStatusBase == LogoutStart) {
        st.logoutStatusBase = SendLogoutIng;
        trade.logoutStatusBase = SendLogoutIng;
        if (SendLogout(apiData.apiVar.logoutRequestID) != 0) {
            st.logoutStatusBase = LogoutInit;
            trade.logoutStatusBase = LogoutInit;
        } else {
            ch->stopHeartbeat();
            if (SocketControl* tradeCh = m_trade_tcp.get()) tradeCh->stopHeartbeat();
        }
    }

    if (ch != nullptr && ch->getHeartbeatFlag()) {
        ch->update_local_timer();
        if (ch->is_heartbeat_timeout(kTicksPerSecond)) {
            API_LOG_INFO("counter query heartbeat timeout");
            markTradeReLogin();
            st.serverSocketError = true;
            st.notify = false;
        } else if (ch->need_send_heartbeat(kTicksPerSecond)) {
            if (!ch->send_heartbeat_idle()) {
                API_LOG_INFO("counter query heartbeat send fail");
                markTradeReLogin();
                st.apiSocketError = true;
                st.notify = false;
                return 1;
            }
            ch->sendtime_clear();
        }
    }

    if (apiStatus.apiStatusBase == Release) {
        API_LOG_INFO("process release");
        return 1;
    }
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
            m_queryStopDeferred = true;
        }
    } else if (cfg.ManagerURL.empty() && st.logoutStatusBase == LogoutEnd && trade.logoutStatusBase == LogoutEnd) {
        API_LOG_INFO("process connect counter,then logout counter");
        StopSocketControl(CounterTradeHeartBeat);
        StopSocketControl(CounterQueryHeartBeat);
        if (autoReLogin() && apiStatus.canReLogin != ReConnectErr) apiStatus.canReLogin = NO;
    } else if (st.logoutStatusBase == LogoutEnd && trade.logoutStatusBase == LogoutEnd) {
        if (!managerLogoutAnswerAwaited()) {
            API_LOG_INFO("process counter,then logout all");
            StopSocketControl(End);
            if (autoReLogin()) apiStatus.canReLogin = NO;
        }
    }

    const ApiReLoginStatus marker = apiStatus.canReLogin;
    const bool queryDayKnown = apiData.apiBuf.m_LoginTradingDay[0] != '\0' || cfg.isJustConnectManager == 1;
    const bool managerDayKnown = apiData.apiBuf.m_ManagerLoginTradingDay[0] != '\0' || cfg.ManagerURL.empty();
    ++m_queryReLoginPace.idleTicks;
    if (marker == ReConnectTrade && autoReLogin() && queryDayKnown && managerDayKnown &&
        m_queryTicks % kReLoginTickCadence == 0) {
        reLogin(m_queryReLoginPace);
    }
    return 1;
}

int OrvoSecuritiesCommApi::tradeControlPass() {
    if (!m_IsManagerThdWork || !m_thrdRunning) return 0;
    ++m_tradeTicks;
    StatusBase& st = apiStatus.tradeStatus;
    const ApiConfigParam& cfg = config();

    if (st.loginStatusBase == LoginStart && cfg.IsOnlyQuery == 0 && cfg.EstablishTradeLink == 1) {
        int rc = ConnectTradeSocket();
        if (rc == 0) {
            if (SocketControl* ch = m_trade_tcp.get()) ch->startHeartbeat();
            if (SocketControl* udp = m_trade_udp.get(); udp != nullptr && !apiData.apiVar.m_isTcp)
                udp->startHeartbeat();
            if (AutoReLoginRspSwitchStatus() && spi) spi->onFrontTradeConnect();
            if (cfg.RecvSendDetach == 0 && apiSendDisruptor) apiSendDisruptor->SetTradeTcpReady();
            rc = SendInitTrader();
            if (rc != 0) {
                API_LOG_ERROR("req create trader tcp fail");
                reportApiMsg(24, "req create trader tcp fail");
            }
        }
        if (rc != 0) {
            st.notify = false;
            StopSocketControl(End);
        }
        return 1;
    }

    SocketControl* ch = m_trade_tcp.get();
    if (ch == nullptr || !ch->getHeartbeatFlag()) return 0;
    ch->update_local_timer();
    if (ch->is_heartbeat_timeout(kTicksPerSecond)) {
        API_LOG_INFO("counter trade heartbeat timeout");
        markTradeReLogin();
        st.serverSocketError = true;
        st.notify = false;
        return 1;
    }
    const bool warmDue =
        cfg.orderWarm == 1 && apiData.apiVar.m_trade_type == '0' && (m_warmPending || m_tradeTicks % 2 == 0);
    if (cfg.RecvSendDetach == 1) {
        if (ch->need_send_heartbeat(kTicksPerSecond)) {
            if (!ch->send_heartbeat_idle()) {
                API_LOG_ERROR("counter trade heartbeat send fail");
                markTradeReLogin();
                st.apiSocketError = true;
                st.notify = false;
            } else {
                ch->sendtime_clear();
            }
        } else if (warmDue) {
            m_warmPending = ch->send_data_idle(kWarmUp.bytes, kWarmUpLength, true) != kWarmUpLength;
        }
        return 1;
    }
    if (!apiSendDisruptor) return 1;
    if (ch->need_send_heartbeat(kTicksPerSecond) || m_tradeHeartbeatPending) {
        std::lock_guard<std::mutex> templates(m_templateMutex);
        const char* frame = frameOf(apiData.apiBuf.trade.order_heart_buff);
        m_tradeHeartbeatPending = !publishNonBlocking(frame, frameLength(frame));
        if (!m_tradeHeartbeatPending) ch->sendtime_clear();
    } else if (warmDue) {
        m_warmPending = !publishNonBlocking(kWarmUp.bytes, kWarmUpLength);
    }
    return 1;
}

// The ring is the one the stage was built with, never the configuration's
// ApiMode: a later configuration (commonFunc's, for one) may name the other
// ring, which the stage never reads.
bool OrvoSecuritiesCommApi::publishNonBlocking(const char* frame, int len) {
    if (apiSendDisruptor->apiMode() == 1) return apiSendDisruptor->PublisherMsgNoBlocking(frame, len) == 1;
    return apiSendDisruptor->PublisherMsgNoBlockingSmall(frame, len) == 1;
}

bool OrvoSecuritiesCommApi::publishBlocking(const char* frame, int len) {
    if (apiSendDisruptor->apiMode() == 1) return apiSendDisruptor->PublisherMsg(frame, len) == 1;
    return apiSendDisruptor->PublisherMsgSmall(frame, len) == 1;
}

// ---------------------------------------------------------------------------
// Connecting

void OrvoSecuritiesCommApi::initManagerHeartbeat(SocketControl& ch) {
    std::lock_guard<std::mutex> templates(m_templateMutex);
    ApiVariable& var = apiData.apiVar;
    char* frame = apiData.apiBuf.comm.query_heart_manager_buff;
    auto* body = reinterpret_cast<COrvoHeartBeatManager*>(frame + sizeof(COrvoFairReqHeadField));
    body->Interval = static_cast<decltype(body->Interval)>(var.manager_heartbeat_interval);
    body->Timeout = static_cast<decltype(body->Timeout)>(var.manager_heartbeat_timeout);
    ch.init_heartbeat(var.manager_heartbeat_interval, var.manager_heartbeat_timeout, frame, frameLength(frame));
}

long OrvoSecuritiesCommApi::connectTimeout(bool first) const {
    if (apiStatus.canReLogin != NO) return kConnectTimeoutSec;
    return first ? kFirstConnectTimeoutSec : kConnectTimeoutSec;
}

int OrvoSecuritiesCommApi::ConnectManagerSocket() {
    StatusBase& st = apiStatus.managerStatus;
    SocketControl* ch = m_manager_query_tcp.get();
    if (ch == nullptr || st.loginStatusBase != LoginStart) {
        API_LOG_ERROR("manager connect fail");
        return 13;
    }
    st.loginStatusBase = ConnectSocketIng;
    initManagerHeartbeat(*ch);
    const bool first = m_FirstManagerConnect;
    long timeout = connectTimeout(first);
    if (apiStatus.canReLogin == NO && config().LoopRepeatConnect == 1) timeout = kNoConnectDeadline;
    const int rc = startChannel(*ch, timeout, first, m_thrdRunning);
    if (rc == ConnectCancelled) {
        API_LOG_INFO("manager connect operation cancelled.");
        return 45;
    }
    if (rc != ConnectOk) {
        API_LOG_ERROR("manager tcp connect refuse,maybe url error,check url");
        reportApiMsg(12, "manager tcp connect refuse,maybe url error,check url");
        return 12;
    }
    m_FirstManagerConnect = false;
    API_LOG_INFO("manager connect success");
    reportApiMsg(0, "manager connect success");
    st.loginStatusBase = ConnectSocketEnd;
    wakeReader(ManagerQueryHeartHeat);
    return 0;
}

int OrvoSecuritiesCommApi::ConnectSocket() {
    StatusBase& st = apiStatus.queryStatus;
    SocketControl* ch = m_query_tcp.get();
    if (ch == nullptr || st.loginStatusBase != LoginStart) {
        API_LOG_ERROR("api return error13");
        return 13;
    }
    st.loginStatusBase = ConnectSocketIng;
    const bool first = m_FirstQueryConnect;
    const long timeout = connectTimeout(first);
    const int rc = startChannel(*ch, timeout, first, m_thrdRunning);
    if (rc != ConnectOk) {
        API_LOG_ERROR("query tcp connect refuse,maybe url error,check url.");
        reportApiMsg(14, "query tcp connect refuse,maybe url error,check url.");
        return 14;
    }
    m_FirstQueryConnect = false;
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

int OrvoSecuritiesCommApi::ConnectTradeSocket() {
    if (!apiData.apiVar.m_isTcp) {
        const int rc = ConnectUdpTradeSocket();
        if (rc != 0) return rc;
    }
    return ConnectTcpTradeSocket();
}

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

SocketControl* OrvoSecuritiesCommApi::prepareChannel(ChannelOwner& owner, int connType, const SocketPeer& peer,
                                                     bool superLog, bool accelerated) {
    std::lock_guard<std::mutex> gate(m_connectGate);
    if (!m_thrdRunning) return nullptr;
    if (SocketControl* ch = owner.get()) {
        ch->setSocketControl(connType, true, peer, false, superLog, accelerated);
        return ch;
    }
    return owner.adopt(std::make_unique<SocketControl>(connType, true, peer, false, superLog, accelerated));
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
    SocketControl* ch = prepareChannel(m_trade_tcp, kConnTypeTcp, SocketPeer("tcp", var.m_dest_ip, var.m_dest_port),
                                       config().SuperLog != 0, direct);
    if (ch == nullptr) return 45;
    keepDetachedCopies(*ch);
    const bool first = m_FirstTradeConnect;
    const long timeout = connectTimeout(first);
    const int rc = startChannel(*ch, timeout, first, m_thrdRunning);
    if (rc != ConnectOk) {
        API_LOG_ERROR("trade tcp connect refuse");
        reportApiMsg(16, "trade tcp connect refuse");
        return 16;
    }
    m_FirstTradeConnect = false;
    if (st.loginStatusBase != ConnectSocketIng) {
        API_LOG_ERROR("api return error13");
        return 13;
    }
    {
        std::lock_guard<std::mutex> templates(m_templateMutex);
        char* frame = apiData.apiBuf.trade.order_heart_buff;
        ch->init_heartbeat(var.heartbeat_interval, var.heartbeat_timeout, frame, frameLength(frame));
    }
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

int OrvoSecuritiesCommApi::ConnectUdpTradeSocket() {
    if (apiStatus.tradeStatus.loginStatusBase != LoginStart) {
        API_LOG_ERROR("trade udp: api return error13");
        return 13;
    }
    const ApiVariable& var = apiData.apiVar;
    const bool efvi = chooseUdpEfvi();
    SocketControl* ch =
        prepareChannel(m_trade_udp, kConnTypeUdp, SocketPeer("udp", var.m_dest_udp_ip, var.m_dest_udp_port),
                       config().SuperLog != 0, efvi);
    if (ch == nullptr) return 45;
    const bool first = m_FirstUdpTradeConnect;
    const int rc = startChannel(*ch, kConnectTimeoutSec, first, m_thrdRunning);
    if (rc != ConnectOk) {
        API_LOG_ERROR("trade udp: connect failed");
        reportApiMsg(16, "trade udp: connect failed");
        return 16;
    }
    m_FirstUdpTradeConnect = false;
    return 0;
}

int OrvoSecuritiesCommApi::ConnectCommonFuncSocket() {
    SocketControl* ch = m_common_manager_tcp.get();
    if (ch == nullptr) return 12;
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
    ch->startHeartbeat();
    wakeReader(CommonHeartBeat);
    return 0;
}

// ---------------------------------------------------------------------------
// Stopping and heartbeats

void OrvoSecuritiesCommApi::reportDisconnect(void (OrvoSecuritiesTraderSpi::*callback)(int), const char* text) {
    const int reason = errno;
    API_LOG_INFO("%s", text);
    reportApiMsg(0, text);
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
    constexpr uint64_t kPatienceTicks = 3 * kTicksPerSecond;
    const LogoutStatusBase manager = apiStatus.managerStatus.logoutStatusBase;
    if (manager != LogoutStart && manager != SendLogoutIng) {
        m_managerLogoutWaitTicks = 0;
        return false;
    }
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
            SocketControl* ch = m_manager_query_tcp.get();
            // notify is taken with one exchange: two threads stopping the
            // channel at once report its loss once.
            if (ch != nullptr && !st.notify.exchange(true)) {
                ch->stopHeartbeat();
                ch->notifyClose();
                reportDisconnect(&OrvoSecuritiesTraderSpi::onFrontManagerQueryDisconnected, kManagerLinkBroken);
            }
            apiStatus.ResetManagerQueryStatus();
            break;
        }
        case CounterQueryHeartBeat: {
            StatusBase& st = apiStatus.queryStatus;
            SocketControl* ch = m_query_tcp.get();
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
            SocketControl* ch = m_trade_tcp.get();
            if (ch != nullptr && (!st.notify.exchange(true) || st.logoutStatusBase == LogoutEnd)) {
                if (SocketControl* udp = m_trade_udp.get()) {
                    udp->stopHeartbeat();
                    udp->notifyClose();
                }
                ch->stopHeartbeat();
                ch->notifyClose();
                if (config().RecvSendDetach == 0 && apiSendDisruptor) {
                    API_LOG_INFO("set empty heartbeat");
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
            if (SocketControl* ch = m_common_manager_tcp.get()) {
                m_commonThrdRunning = false;
                wakeReader(CommonHeartBeat);
                ch->stopHeartbeat();
                ch->notifyClose();
                API_LOG_INFO("stop m_common_manager_tcp success");
            }
            break;
        }
        case End:
            StopSocketControl(CounterTradeHeartBeat);
            StopSocketControl(CounterQueryHeartBeat);
            StopSocketControl(ManagerQueryHeartHeat);
            break;
    }
}

void OrvoSecuritiesCommApi::UpdateHeartbeatTimer(HEARTBEATMANAGERTYPE type) {
    ChannelOwner* owners[] = {&m_manager_query_tcp, &m_query_tcp, &m_trade_tcp, &m_common_manager_tcp};
    if (type >= ManagerQueryHeartHeat && type <= CommonHeartBeat) {
        if (SocketControl* ch = owners[type]->get()) ch->recvtime_clear();
        return;
    }
    API_LOG_INFO("heartbeat type [%d]", static_cast<int>(type));
    for (ChannelOwner* owner : owners) {
        if (SocketControl* ch = owner->get()) ch->recvtime_clear();
    }
}

namespace {

// Takes the heartbeat values of a login answer into the session's pair: a
// zero keeps the session's value; a value out of the channel's bounds is
// brought into them, with one warning per answer (the counter's 64-bit
// fields have carried values that made the tick arithmetic wrap).
void takeGrantedHeartbeat(uint64_t& interval, uint64_t& timeout, uint64_t grantedInterval, uint64_t grantedTimeout,
                          const char* channel) {
    if (grantedInterval != 0) interval = grantedInterval;
    if (grantedTimeout != 0) timeout = grantedTimeout;
    const uint64_t boundedInterval = boundedHeartbeatSeconds(interval, kMaxHeartbeatIntervalSeconds);
    const uint64_t boundedTimeout = boundedHeartbeatSeconds(timeout, kMaxHeartbeatTimeoutSeconds);
    if (boundedInterval != interval || boundedTimeout != timeout) {
        API_LOG_WARN("%s heartbeat interval [%llu] time-out [%llu] from the counter out of range, using [%llu] [%llu]",
                     channel, static_cast<unsigned long long>(interval), static_cast<unsigned long long>(timeout),
                     static_cast<unsigned long long>(boundedInterval), static_cast<unsigned long long>(boundedTimeout));
    }
    interval = boundedInterval;
    timeout = boundedTimeout;
    API_LOG_INFO("reset HeartBeatInterval is [%lu], HeartBeatTimeout is [%lu]", static_cast<unsigned long>(interval),
                 static_cast<unsigned long>(timeout));
}

}  // namespace

void OrvoSecuritiesCommApi::resetQueryHeartBeatTime(uint64_t interval, uint64_t timeout) {
    ApiVariable& var = apiData.apiVar;
    takeGrantedHeartbeat(var.heartbeat_interval, var.heartbeat_timeout, interval, timeout, "query");
    m_queryHbInterval = var.heartbeat_interval;
    m_queryHbTimeout = var.heartbeat_timeout;
    m_queryHeartbeatDirty.store(true, std::memory_order_release);
}

void OrvoSecuritiesCommApi::resetManagerHeartBeatTime(uint64_t interval, uint64_t timeout) {
    ApiVariable& var = apiData.apiVar;
    takeGrantedHeartbeat(var.manager_heartbeat_interval, var.manager_heartbeat_timeout, interval, timeout, "manager");
    m_managerHbInterval = var.manager_heartbeat_interval;
    m_managerHbTimeout = var.manager_heartbeat_timeout;
    m_managerHeartbeatDirty.store(true, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// Reports of the trade send stage

void OrvoSecuritiesCommApi::SetSocketError(bool serverSide) {
    const bool reLogin = autoReLogin();
    if (serverSide) {
        apiStatus.tradeServerFailure(reLogin);
        return;
    }
    SocketControl* ch = m_trade_tcp.get();
    apiStatus.tradeLocalFailure(reLogin, ch != nullptr && ch->getHeartbeatFlag());
}

void OrvoSecuritiesCommApi::setTradetcpStatus() {
    apiStatus.tradeInitAnswered(true, autoReLogin());
}

void OrvoSecuritiesCommApi::apiStatusCallback(void* param, bool success) {
    auto* api = static_cast<OrvoSecuritiesCommApi*>(param);
    if (success) {
        api->setTradetcpStatus();
    } else {
        api->SetSocketError(true);
    }
}

void OrvoSecuritiesCommApi::apiNormalStatusCallback(void* param, bool status) {
    static_cast<OrvoSecuritiesCommApi*>(param)->SetSocketError(status);
}
