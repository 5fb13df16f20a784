// Construction, callback registration, release and destruction of the API
// object, and the crash report of the signal capture.
#include "api/OrvoSecuritiesCommApi.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "errors/errorCode.h"
#include "log/api_log.h"
#include "pipeline/api_disruptor.h"
#include "sent/unsent_request.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kControlTick = 50ms;
// How long release() lets the send stage write what its ring accepted.
constexpr auto kReleaseDrainBound = 100ms;

}  // namespace

OrvoSecuritiesCommApi::OrvoSecuritiesCommApi()
    : m_ManagerHandle("OrvoManager", IdlePolicy::everyPass(kControlTick)),
      m_QueryHandle("OrvoQuery", IdlePolicy::everyPass(kControlTick)),
      m_TradeHandle("OrvoTrade", IdlePolicy::everyPass(kControlTick)),
      m_query_tcp_thrd("OrvoQryRsp", IdlePolicy::parkWhenIdle(kDefaultSpinBeforePark)),
      m_trade_tcp_thrd("OrvoTradeRsp", IdlePolicy::parkWhenIdle(kDefaultSpinBeforePark)),
      m_common_tcp_thrd("OrvoCommonRsp", IdlePolicy::parkWhenIdle(kDefaultSpinBeforePark)) {
    apiStatus.apiStatusBase = Init;
    // The logger and the error catalogue are process-wide: the first object
    // creates them, later ones share them.
    createProcessLogger();
    if (ApiErrorMsg::Init() != 0) {
        API_LOG_ERROR("error catalogue could not be filled; messages fall back to defaults");
    }
    initCommandMap();
    m_thrdRunning = true;
    try {
        m_ManagerHandle.start(m_managerCycle);
        m_QueryHandle.start(m_queryCycle);
        m_TradeHandle.start(m_tradeCycle);
        apiStatus.apiStatusBase = CreateApi;
    } catch (const std::system_error&) {
        API_LOG_ERROR("pthread_create fail, heartbeat management threads");
        m_thrdRunning = false;
        m_ManagerHandle.stop();
        m_QueryHandle.stop();
        m_TradeHandle.stop();
        apiStatus.apiStatusBase = Init;
    }
}

OrvoSecuritiesCommApi::~OrvoSecuritiesCommApi() {
    API_LOG_INFO("destroy api");
    release();
    retireSendStage();
}

// The send stage outlives release(): an application thread may still be
// inside a request that reads it (it is refused there, the stage is closed).
// It goes with the object. Deleted from inside a callback of the stage's own
// thread, the stage cannot be destroyed there (the thread cannot join itself,
// and the callback's record lives in the stage's payload): a thread of its
// own destroys it once that callback has returned. The closed stage touches
// nothing of this object on its way out.
void OrvoSecuritiesCommApi::retireSendStage() {
    if (!apiSendDisruptor) return;
    const ApiTraderRspSend* callbacks = apiSendDisruptor->callbackStage();
    if (callbacks != nullptr && callbacks->runner().onOwnThread()) {
        std::thread([stage = std::move(apiSendDisruptor)]() mutable { stage.reset(); }).detach();
        return;
    }
    apiSendDisruptor.reset();
}

int OrvoSecuritiesCommApi::join() {
    return 0;
}

void OrvoSecuritiesCommApi::registerSpi(OrvoSecuritiesTraderSpi* pspi) {
    if (apiStatus.apiStatusBase != CreateApi) {
        API_LOG_ERROR("api status check fail,apiStatus %d", static_cast<int>(apiStatus.apiStatusBase.load()));
        return;
    }
    if (pspi == nullptr) {
        API_LOG_ERROR("invalid argument,TraderSpi empty");
        return;
    }
    spi = pspi;
    apiStatus.spiRegistered();
}

void OrvoSecuritiesCommApi::release() {
    API_LOG_INFO("api release start");
    // One call does the work; a concurrent one waits until it is done, so
    // that every call returns with everything stopped. A call from one of
    // the library's own threads (a callback) returns at once instead: the
    // release under way may be waiting for that very thread.
    std::unique_lock<std::mutex> releasing(m_releaseMutex, std::defer_lock);
    if (!releasing.try_lock()) {
        if (DutyCycleRunner::onAnyRunnerThread()) {
            API_LOG_INFO("api release end");
            return;
        }
        releasing.lock();
    }
    if (apiStatus.apiStatusBase != Release) {
        resetLoginTradingDay();
        {
            // Once the gate is passed no channel is re-enabled for
            // connecting, and every connect under way is cancelled.
            std::lock_guard<std::mutex> gate(m_connectGate);
            apiStatus.released();
            // Requests are refused from here on, before any socket is
            // closed: application threads still placing orders stop touching
            // the descriptors, whose close waits until no thread is inside a
            // system call on them (with threads sending back to back that
            // moment could take a second to come).
            for (StatusBase* st : {&apiStatus.tradeStatus, &apiStatus.queryStatus, &apiStatus.managerStatus}) {
                st->ready = false;
            }
            m_thrdRunning = false;
            for (ChannelSession* session : allSessions()) {
                if (SocketControl* ch = session->channel()) ch->stopSocket();
            }
        }
        m_commonThrdRunning = false;
        m_common_tcp_thrd.stop();
        StopSocketControl(CommonHeartBeat);
        // The control threads end first (their connects are cancelled, so
        // within a pass): none of them touches the send stage or a channel
        // while m_join takes them down.
        m_ManagerHandle.stop();
        m_QueryHandle.stop();
        m_TradeHandle.stop();
        m_join();
        for (ChannelSession* session : allSessions()) session->forgetConnects();
        m_terminal.closeAgentListener();
        forgetPasswords();
    }
    API_LOG_INFO("api release end");
}

void OrvoSecuritiesCommApi::m_join() {
    // The query response thread ends before the send stage goes: its login
    // answer hands the stage the requests to reconcile.
    m_query_tcp_thrd.stop();
    if (apiSendDisruptor) {
        // Closed, not destroyed (retireSendStage): requests racing release()
        // are refused, what the ring accepted before is written while the
        // link still stands, and what could not be is reported before
        // release() returns. From a callback of the stage's own thread the
        // callback stage only stops starting callbacks.
        const ApiOrderReqSend::CloseReport lost = apiSendDisruptor->close(kReleaseDrainBound);
        if (SocketControl* ch = m_tradeSession.channel()) {
            ch->stopHeartbeat();
            ch->notifyClose();
        }
        reportReleaseLosses(lost);
        StopSocketControl(CounterTradeHeartBeat);
    }
    m_trade_tcp_thrd.stop();
    StopSocketControl(CounterTradeHeartBeat);
    StopSocketControl(CounterQueryHeartBeat);
    StopSocketControl(ManagerQueryHeartHeat);
}

void OrvoSecuritiesCommApi::reportReleaseLosses(const ApiOrderReqSend::CloseReport& lost) {
    if (lost.requestsNotSent == 0 && lost.requestsUnanswered == 0 && lost.answersNotDelivered == 0) return;
    char text[200];
    std::snprintf(text, sizeof text,
                  "api release: %d trade request(s) not sent, %d sent and not answered, %d trade answer(s) not "
                  "delivered",
                  lost.requestsNotSent, lost.requestsUnanswered, lost.answersNotDelivered);
    API_LOG_ERROR("%s", text);
    reportApiMsg(kRequestNotSent, text);
}

void OrvoSecuritiesCommApi::forgetPasswords() {
    // The plain password stays in memory only while the object can log in.
    ApiVariable& var = apiData.apiVar;
    for (std::string* secret : {&var.m_password, &var.m_commonPassword}) {
        volatile char* bytes = secret->data();
        for (std::size_t i = 0; i < secret->size(); ++i) bytes[i] = 0;
        secret->clear();
    }
    ApiBufComm& comm = apiData.apiBuf.comm;
    for (char* frame :
         {comm.login_buf, comm.encryption_login_buf, comm.login_manager_buf, comm.encryption_login_manager_buf,
          comm.update_pwd_buf, comm.encryption_update_pwd_buf, comm.account_init_buff}) {
        volatile char* bytes = frame;
        for (std::size_t i = 0; i < sizeof(TOrvoSendBuffType); ++i) bytes[i] = 0;
    }
    for (char* frame :
         {comm.login_buf, comm.encryption_login_buf, comm.login_manager_buf, comm.encryption_login_manager_buf}) {
        volatile char* bytes = frame;
        for (std::size_t i = sizeof(TOrvoSendBuffType); i < sizeof(TOrvoSendBuffType1); ++i) bytes[i] = 0;
    }
}
