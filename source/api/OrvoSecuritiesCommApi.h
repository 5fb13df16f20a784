// The library's implementation of OrvoSecuritiesTraderApi.
//
// The class is split by concern over several source files:
//   OrvoSecuritiesCommApi.cpp   construction, registerSpi, release, destructor
//   session_threads.cpp         control and response threads, connect, stop, heartbeats
//   channel_session.h/.cpp      one channel's owner, flags, ticks, heartbeat grant and step
//   session_login.cpp           login, logout, re-login, trader initialisation, password
//   session_dispatch.cpp        the manager, query, trade and common-function handlers
//   trade_requests.cpp, query_requests.cpp   the request operations
//
// State shared between threads: apiStatus (atomics), the channel sessions' owners
// (published once), the session values of apiData (written by the login
// answers before the channel is marked ready, read by requests after).
#ifndef ORVO_SECURITIES_COMM_API_H
#define ORVO_SECURITIES_COMM_API_H

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "OrvoSecuritiesTraderApi.h"
#include "api/active_config.h"
#include "api/api_config.h"
#include "api/channel_session.h"
#include "api/member_cycle.h"
#include "orvo_encrypt.h"
#include "pipeline/ApiStatus.h"
#include "pipeline/api_disruptor.h"
#include "pipeline/duty_cycle_runner.h"
#include "protocol/OrvoSecuritiesCommStruct.h"
#include "sent/pending_reconcile.h"
#include "sent/sent_log.h"
#include "terminal/terminal_info.h"

// Channel identifiers of the stop and heartbeat-timer operations.
enum HEARTBEATMANAGERTYPE : int {
    ManagerQueryHeartHeat = 0,
    CounterQueryHeartBeat = 1,
    CounterTradeHeartBeat = 2,
    CommonHeartBeat = 3,
    End = 4,  // stop: trade, then query, then manager; timer: every channel
};

// Core-binding roles; CpuCore entry 0 is for the first, entry 1 for the second.
enum BINDCORETYPE : int {
    ApiOrderSendThread = 0,
    ApiOrderRecvThread = 1,
    BINDCORETYPEEnd = 2,
};

class OrvoSecuritiesCommApi : public OrvoSecuritiesTraderApi {
public:
    OrvoSecuritiesCommApi();
    ~OrvoSecuritiesCommApi() override;

    OrvoSecuritiesCommApi(const OrvoSecuritiesCommApi&) = delete;
    OrvoSecuritiesCommApi& operator=(const OrvoSecuritiesCommApi&) = delete;

    int join() override;
    void release() override;
    int checkPassword(const char* accountId, const char* password) override;
    void registerSpi(OrvoSecuritiesTraderSpi* pspi) override;
    int commonFunc(const char* configPath, const char* command, const char* commandStruct, char market, int node,
                   int nRequstID) override;
    int reqLogin(const char* configPath, const char* accountId, const char* password, int node, char market,
                 int nRequestID) override;
    std::pair<char*, unsigned short> getTradeUrl() override;
    int reqInitTrader(const char* srcTcpIp, uint16_t srcTcpPort, const char* srcUdpIp, uint16_t srcUdpPort,
                      int nRequestID) override;
    int reqLoginEx(const ConfigParam* param, int nRequestID) override;
    int reqUpdatePwd(const COrvoReqUserPasswordUpdateField& inputField, int nRequestID) override;
    int reqLogout(const char* accountId, int nRequestID) override;
    int reqInsertOrder(COrvoReqOrderInsertField& inputField, int nRequestID) override;
    int reqInsertBatchOrder(COrvoReqBatchOrderInsertField& inputField, int nRequestID) override;
    int reqCancelOrder(COrvoReqOrderActionField& inputField, int nRequestID) override;
    int reqQryOrder(COrvoReqQryOrderField& inputField, int nRequestID) override;
    int reqQryTrade(COrvoReqQryTradeField& inputField, int nRequestID) override;
    int reqBTFundTransfer(COrvoReqBTCapTransferManagerField& inputField, int nRequestID) override;
    int reqQryBTFundTransferRecord(COrvoReqQryBTCapTransferManagerField& inputField, int nRequestID) override;
    int reqQryRate(COrvoReqQryStockFeeField& inputField, int nRequestID) override;
    int reqQryCentralTradingFund(COrvoReqQryCentralTradingFundField& inputField, int nRequestID) override;
    int reqInFund(COrvoReqCapTransferField& inputField, int nRequestID) override;
    int reqOutFund(COrvoReqCapTransferField& inputField, int nRequestID) override;
    int reqQryInOutFundRecord(COrvoReqQryCapTransferRecordField& inputField, int nRequestID) override;
    int reqInPosition(COrvoReqPosTransferField& inputField, int nRequestID) override;
    int reqOutPosition(COrvoReqPosTransferField& inputField, int nRequestID) override;
    int reqQryInOutPositionRecord(COrvoReqQryPositionTransferRecordField& inputField, int nRequestID) override;
    int reqInOutPosition(COrvoReqInOutPositionField& inputField, int nRequestID) override;
    int reqQryInOutPositionDetails(COrvoReqQryInOutPositionDetailsField& inputField, int nRequestID) override;
    int reqQryGateWaysRecord(COrvoReqQryAvailableGateWayRecordField& inputField, int nRequestID) override;
    int reqQryBtFund(COrvoReqQryClientAccountFundManagerField& inputField, int nRequestID) override;
    int reqQryFund(COrvoReqQryClientAccountField& inputField, int nRequestID) override;
    int reqQryPosition(COrvoReqQryPositionField& inputField, int nRequestID) override;
    int reqQrySecurities(COrvoReqQrySecuritiesField& inputField, int nRequestID) override;
    int reqQryETFCreationRedemptionComponentSecurities(
        COrvoReqQryETFCreationRedemptionComponentSecuritiesField& inputField, int nRequestID) override;
    int reqQryETFCreationRedemptionSecurities(COrvoReqQryETFCreationRedemptionSecuritiesField& inputField,
                                              int nRequestID) override;
    int reqQryRightsAndInterests(COrvoReqQryStockQuotaField& inputField, int nRequestID) override;
    int reqQryInvestorInfo(COrvoReqQryInvestorInfoField& inputField, int nRequestID) override;
    int reqQryPrcProgramInfo(COrvoReqQryPrcProgramInfoField& inputField, int nRequestID) override;
    int reqQryExChangeGateWay(COrvoReqQryExChangeGateWayField& inputField, int nRequestID) override;
    int reqQryQFIIOrder(COrvoReqQryQFIIOrderField& inputField, int nRequestID) override;
    int reqQryQFIITrade(COrvoReqQryQFIITradeField& inputField, int nRequestID) override;
    int reqQryQFIIPosition(COrvoReqQryQFIIPositionField& inputField, int nRequestID) override;
    int reqTenderOfferOrder(COrvoReqTenderOfferOrderField& inputField, int nRequestID) override;
    int reqWarrantExerciseOrder(COrvoReqWarrantExerciseOrderField& inputField, int nRequestID) override;
    int getRebuildFlag() override;
    int reqInsertCombOrder(COrvoReqOptionCombInsertField& inputField, int nRequestID) override;
    int reqInsertExercise(COrvoReqExerciseInsertField& inputField, int nRequestID) override;
    int reqCancelExercise(COrvoReqOrderActionField& inputField, int nRequestID) override;
    int reqInsertExerciseComb(COrvoReqExerciseCombInsertField& inputField, int nRequestID) override;
    int reqCancelExerciseComb(COrvoReqOrderActionField& inputField, int nRequestID) override;
    int reqOTU(COrvoReqSecuritiesLockField& inputField, int nRequestID) override;
    int reqQryOptionPosition(COrvoReqQryPositionField& inputField, int nRequestID) override;
    int reqQryOptionFund(COrvoReqQryClientAccountField& inputField, int nRequestID) override;
    int reqQryOptionSecurities(COrvoReqQrySecuritiesField& inputField, int nRequestID) override;
    int reqQryOptionRate(COrvoReqQryOptionMarginFeeField& inputField, int nRequestID) override;
    int reqQryOptionCombPosition(COrvoReqQryOptionCombPositionField& inputField, int nRequestID) override;
    int reqOTT(COrvoReqOptionDisposalField& inputField, int nRequestID) override;
    int reqCancelOTT(COrvoReqOrderActionField& inputField, int nRequestID) override;
    int reqInsertOQO(COrvoReqBilateralOrderInsertField& inputField, int nRequestID) override;
    int reqCancelOQO(COrvoReqOrderActionField& inputField, int nRequestID) override;
    int reqOMR(COrvoReqOptionMarginField& inputField, int nRequestID) override;
    unsigned int getSupervisionServerInfo() override;

    // Reports of the trade send stage, with the API object as param: the
    // trade initialisation outcome (success: the channel becomes usable;
    // failure: counter-side error) and the socket failures (status: counter
    // side when true, local otherwise).
    static void apiStatusCallback(void* param, bool success);
    static void apiNormalStatusCallback(void* param, bool status);

private:
    // ---- Session and threads (session_threads.cpp) ----
    int InitApiThread();
    // Control passes: one 50 ms tick of the manager, query and trade control
    // threads. Each returns the amount of work done (0 when idle).
    int managerControlPass();
    int queryControlPass();
    int tradeControlPass();
    // Response passes: one poll of the manager and query channels, of the
    // trade channel (RecvSendDetach 1), of the common-function channel.
    int rspQueryPass();
    int rspTradePass();
    int rspCommonPass();
    // A parked response thread's wait: the sockets its pass would read now,
    // and its doorbell.
    bool parkQueryReader(int doorbell, std::chrono::milliseconds timeout);
    bool parkTradeReader(int doorbell, std::chrono::milliseconds timeout);
    bool parkCommonReader(int doorbell, std::chrono::milliseconds timeout);
    // The transport receiveChannelFrame would read on `channel` now, or null.
    Socket* socketToRead(HEARTBEATMANAGERTYPE channel);
    bool readsTradeChannel() const;
    // Wakes the response thread that reads `channel` (a new socket, a pending
    // job no frame announces).
    void wakeReader(HEARTBEATMANAGERTYPE channel);
    int watchCommonChannel();
    void endCommonFunc(const char* failure);
    int ConnectManagerSocket();
    int ConnectSocket();
    int ConnectTradeSocket();
    int ConnectTcpTradeSocket();
    int ConnectUdpTradeSocket();
    int ConnectCommonFuncSocket();
    void StopSocketControl(HEARTBEATMANAGERTYPE type);
    bool managerLogoutAnswerAwaited();
    void UpdateHeartbeatTimer(HEARTBEATMANAGERTYPE type);
    void SetSocketError(bool serverSide);
    void setTradetcpStatus();
    bool AutoReLoginRspSwitchStatus() const;
    bool autoReLogin() const { return m_autoReLogin.load(std::memory_order_relaxed); }
    void initCommandMap();
    void m_join();
    void retireSendStage();
    void reportReleaseLosses(const ApiOrderReqSend::CloseReport& lost);
    void forgetPasswords();
    static void SigHandler(int sig);
    static void installSignalCapture();

    void reportApiMsg(int code, const char* text);
    void reportDisconnect(void (OrvoSecuritiesTraderSpi::*callback)(int), const char* text);
    void markManagerReLogin();
    void markTradeReLogin();
    // A heartbeat grant of a login answer goes to the channel, with `frame`
    // (its template) as the heartbeat frame (control thread).
    void applyGrantedHeartbeat(ChannelSession& session, const char* frame);
    // Each control pass's reaction to its channel's heartbeat step.
    struct HeartbeatReaction;
    static const HeartbeatReaction kManagerHeartbeat;
    static const HeartbeatReaction kQueryHeartbeat;
    static const HeartbeatReaction kTradeHeartbeat;
    void reactToHeartbeat(HeartbeatTick beat, StatusBase& st, const HeartbeatReaction& how);
    // The warm-up frame on the trade socket (detached) or into the stage's
    // ring; false when it did not go out.
    bool sendWarmUp(bool detached);
    void initManagerHeartbeat(SocketControl& channel);
    long connectTimeout(bool first) const;
    bool chooseTcpDirect();
    bool chooseUdpEfvi();
    SocketControl* prepareChannel(ChannelSession& session, int connType, const SocketPeer& peer, bool superLog,
                                  bool accelerated);
    void startThread(DutyCycleRunner& runner, DutyCycle& cycle, int core);

    // ---- Login, logout, re-login (session_login.cpp) ----
    int CheckLoginStatus();
    int checkLoginUnderWay(const ApiConfigParam& candidate);
    int checkTradePathUnchanged(const ApiConfigParam& candidate);
    void keepTradePath(ApiConfigParam& candidate) const;
    int LoginCommon(int nRequestID);
    void InitLoginData(int nRequestID);
    void resetLoginTradingDay();
    // The channel a front address is registered for.
    enum class FrontChannel { Manager, Query };
    int RegisterFront(FrontChannel channel, const char* url);
    int RegisterCommonFuncFront(const char* url);
    int SendLoginManager(int nRequestID);
    int SendLogin(int nRequestID);
    int sendLoginFrame(bool manager, int nRequestID);
    int SendInitTrader();
    int SendLogoutManager(int nRequestID);
    int SendLogout(int nRequestID);
    int sendLogoutFrame(bool manager, int nRequestID);
    int reLogin(ReLoginPace& pace);
    int reLoginProgress() const;
    bool reLoginAttemptUnderWay() const;
    void takeReLoginFront(bool manager);
    int handlAccountInit(const char* commandStruct, int nRequestID);
    int SendAccountInit(int nRequestID);
    int reportRefusal(int code, const char* text);
    uint32_t nextSeqNo();
    void storeCredentials(const char* accountId, const char* password);
    void applySessionHeartbeats();
    void fillInitTraderAddresses(COrvoReqInitTraderField& record);

    // ---- Response handlers (session_dispatch.cpp) ----
    struct ReceivedFrame;
    // How a channel's handler receives (session_dispatch.cpp).
    struct ChannelReceipt;
    static const ChannelReceipt& receiptOf(HEARTBEATMANAGERTYPE channel);
    // The start every channel handler shares: checks the channel's error
    // flags and link, reads one frame (a closed link logs, and marks the
    // re-login when the channel was ready), refreshes the receive timer and
    // fills the error record. False when there is no frame to dispatch;
    // frame.length is then the handler's result.
    bool receiveChannelFrame(HEARTBEATMANAGERTYPE channel, ReceivedFrame& frame);
    long ManagerQueryTcpHandler();
    long QueryTcpHandler();
    long TradeTcpHandler();
    // RecvSendDetach 1: the trade channel keeps copies of the requests the
    // caller threads write (`m_detachedSentLog`); the trade response thread
    // reports those a lost connection never delivered once the next login
    // answer names the counter's highest UserLocalID.
    void keepDetachedCopies(SocketControl& channel);
    void reconcileDetached();
    void deliverMadeUpAnswer(const char* answer, std::size_t length);
    long CommonFunTcpHandler();
    void onQueryLoginAnswer(const COrvoFairRspHeadField& head, COrvoRspUserLoginField& rsp, COrvoRspInfo& info);
    void onQueryLogoutAnswer(const COrvoFairRspHeadField& head, char* body, COrvoRspInfo& info);
    void onQueryInitTraderAnswer(const COrvoFairRspHeadField& head, char* body, COrvoRspInfo& info);
    void onTradeInitTraderAnswer(const COrvoFairRspHeadField& head, char* body, COrvoRspInfo& info);
    void onRebuildFinish(const COrvoFairRspHeadField& head, char* body, COrvoRspInfo& info);
    void onEncryptedPasswordAnswer(const COrvoFairRspHeadField& head, char* body, COrvoRspInfo& info);
    void onManagerLoginAnswer(const COrvoFairRspHeadField& head, COrvoRspUserLoginManagerField& rsp,
                              COrvoRspInfo& info);
    void onManagerLogoutAnswer(const COrvoFairRspHeadField& head, char* body, COrvoRspInfo& info);
    void chooseTradeTransport(const COrvoFairRspHeadField& head, const COrvoRspUserLoginField& rsp);
    void takeTradeAddress(const COrvoRspUserLoginField& rsp);
    void noteAndReport(const char* text);
    void superLogFrame(const char* frame, bool managerSpace) const;

    // ---- State ----
    // Callback object; set by registerSpi before the first login and not
    // changed while threads deliver to it.
    OrvoSecuritiesTraderSpi* spi = nullptr;
    // The control threads do work only while this is true (first login on).
    std::atomic<bool> m_IsManagerThdWork{false};
    // Control and response threads run while true.
    std::atomic<bool> m_thrdRunning{false};
    // The common-function response thread runs while true.
    std::atomic<bool> m_commonThrdRunning{false};
    // Set by the manager control thread when the common-function channel's
    // answer is overdue; the common-function thread reports and ends.
    std::atomic<bool> m_commonTimedOut{false};
    // Each thread is a duty cycle (one pass of the member named) driven by
    // its runner: the control threads every 50 ms, the response threads
    // napping 100 us after an idle pass (spinning when bound to a core).
    MemberCycle<OrvoSecuritiesCommApi> m_managerCycle{*this, &OrvoSecuritiesCommApi::managerControlPass};
    MemberCycle<OrvoSecuritiesCommApi> m_queryCycle{*this, &OrvoSecuritiesCommApi::queryControlPass};
    MemberCycle<OrvoSecuritiesCommApi> m_tradeCycle{*this, &OrvoSecuritiesCommApi::tradeControlPass};
    MemberCycle<OrvoSecuritiesCommApi> m_rspQueryCycle{*this, &OrvoSecuritiesCommApi::rspQueryPass,
                                                       &OrvoSecuritiesCommApi::parkQueryReader};
    MemberCycle<OrvoSecuritiesCommApi> m_rspTradeCycle{*this, &OrvoSecuritiesCommApi::rspTradePass,
                                                       &OrvoSecuritiesCommApi::parkTradeReader};
    MemberCycle<OrvoSecuritiesCommApi> m_rspCommonCycle{*this, &OrvoSecuritiesCommApi::rspCommonPass,
                                                        &OrvoSecuritiesCommApi::parkCommonReader};
    DutyCycleRunner m_ManagerHandle;
    DutyCycleRunner m_QueryHandle;
    DutyCycleRunner m_TradeHandle;
    DutyCycleRunner m_query_tcp_thrd;   // manager and query responses
    DutyCycleRunner m_trade_tcp_thrd;   // trade responses (RecvSendDetach 1)
    DutyCycleRunner m_common_tcp_thrd;  // common-function responses
    // One session per channel: its socket owner (created on first use,
    // reused afterwards, deleted by the destructor), first-connect flag,
    // working ticks and granted heartbeat values.
    ChannelSession m_managerSession{"manager"};
    ChannelSession m_querySession{"query"};
    ChannelSession m_tradeSession{"trade"};
    ChannelSession m_udpTradeSession{"udp trade"};
    ChannelSession m_commonSession{"common"};
    std::array<ChannelSession*, 5> allSessions() {
        return {&m_managerSession, &m_querySession, &m_tradeSession, &m_udpTradeSession, &m_commonSession};
    }
    // The reader that loads candidate configurations, and the configuration
    // in force: a login publishes a new copy instead of overwriting the one
    // the session's threads are reading.
    ApiConfiguration m_configReader;
    ActiveConfig m_config;
    const ApiConfigParam& config() const { return m_config.get(); }
    // Trade send stage (RecvSendDetach 0): created by the first login, owns
    // its callback stage; null otherwise.
    std::unique_ptr<ApiOrderReqSend> apiSendDisruptor;
    // Copies of the trade requests written with RecvSendDetach 1 (created by
    // the first such connection, filled under the trade channel's send
    // lock), and the reconciliation the login answer asks of them.
    std::unique_ptr<SentLog> m_detachedSentLog;
    PendingReconcile m_detachedReconcile;
    // Channel status shared by every thread of the object, and the status of
    // the common-function channel.
    ApiStatus apiStatus;
    StatusBase m_common_Status;
    // Request templates (apiData.apiBuf, with the login trading days) and
    // session values (apiData.apiVar: session id and token, seqNo,
    // credentials, trade address, rebuild flag, m_isTcp...).
    // Value-initialised: a frame stamped before the first login carries zeros
    // and the starting session values, never stale memory.
    ApiDataStructure apiData{};
    // Signal capture is installed once per object.
    std::once_flag s_once_flag;
    // Serialises every request operation when ThreadSafe is 1 (not taken
    // otherwise: the application then promises a single calling thread).
    std::mutex m_mutex;
    // Held by the release() that does the work (release is idempotent and
    // may be called from several threads at once).
    std::mutex m_releaseMutex;
    // Taken by release() while it cancels every connect, and by whoever
    // re-targets a channel: no channel is enabled for connecting again once
    // release() has passed it.
    std::mutex m_connectGate;
    // Guards the heartbeat templates and the refills of template headers
    // between a response thread (login answers) and the control threads
    // that copy heartbeat frames into their channels.
    std::mutex m_templateMutex;
    // AutoReLogin and AutoReLoginRspSwitch of the active configuration as the
    // threads read them; reqLogout ends automatic re-login for good.
    std::atomic<bool> m_autoReLogin{false};
    std::atomic<bool> m_autoReLoginRspSwitch{false};
    // Commands of commonFunc.
    std::map<std::string, std::function<int(const char*, int)>> m_command_func_map;
    // Credential cipher and terminal information (collected, supplied by the
    // caller or by a local agent; the disk partition text of construction).
    OrvoEncrypt mporvoEncrypt;
    TerminalInfo m_terminal;
    // The front a re-login asked for, taken by the control thread of the
    // channel it names (manager or query, its session's retargetAsked),
    // which alone re-targets it.
    std::mutex m_reLoginFrontMutex;
    std::string m_reLoginFront;
    // A warm-up frame that could not be sent or queued is offered again on
    // the next tick.
    bool m_warmPending = false;
    // A counter-side error of the query or trade channel is handled one tick
    // after it was seen (the counter may still be closing).
    bool m_queryStopDeferred = false;
    // Query control ticks spent waiting for the manager's logout answer
    // before the whole session is closed (managerLogoutAnswerAwaited).
    uint64_t m_managerLogoutWaitTicks = 0;
    // Manager login retried by LoopRepeatConnect: ticks until LoginStart.
    std::atomic<int> m_managerRetryTicks{0};

    // Drives the response handlers over a scripted transport without a
    // counter (the fuzzing targets of tests/fuzz); not used by the library.
    friend struct ChannelHandlerProbe;
    // Runs the control passes one tick at a time over scripted transports
    // (tests/unit/channel_session_test.cpp); not used by the library.
    friend struct ControlPassProbe;

    // ---- Request-operation helpers (trade_requests.cpp, query_requests.cpp) ----
    // The request pattern's view of this object (request_host.h).
    struct RequestHost;

public:
    // The query-channel sender for frames built elsewhere (the encrypted
    // password change): checks, stamps, copies bodyLength bytes of record
    // behind the template's header and writes the frame. Takes no lock and
    // logs no record; 0, -1 or errno.
    int SendQueryTcpData(uint16_t bodyLength, char* frame, int nRequestID, const void* record);
};

#endif  // ORVO_SECURITIES_COMM_API_H
