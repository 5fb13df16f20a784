// Public programming interface of libOrvoSecuritiesAPI.
//
// An application obtains an API object from OrvoSecuritiesTraderApi::createTraderApi(),
// registers an object derived from OrvoSecuritiesTraderSpi, logs in and sends requests.
// Every answer, pushed report, connection event and diagnostic arrives as a call on the
// Spi object, made from one of the library's own threads. examples/order_entry.cpp is a
// whole session; docs/configuration.md lists every configuration key.
//
// The order of the virtual members of both classes is the binary contract between the
// library and the application: members are never inserted, removed or moved.
//
// SESSION
//   api = createTraderApi();  api->registerSpi(&spi);
//   api->reqLoginEx(&config, id)   returns at once; the login goes on in the background:
//     onFrontManagerQueryConnect, onRspLoginManager     manager channel logged in
//     onFrontQueryConnect, onRspLogin                   query channel logged in: queries work
//     onFrontTradeConnect, onRspInitTrader              trade channel ready: orders are accepted
//   Logged in is not ready to trade. Until onRspInitTrader has arrived with ErrorID 0,
//   reqInsertOrder and every other trade operation return -1 ("trade tcp not connect,last
//   error -1"); an order sent straight after reqLoginEx returns is refused. (A login with
//   EstablishTradeLink 0 has no trade channel: trade operations return 51.)
//   api->reqLogout(account, id)  ->  onRspLogoutManager, onRspLogout
//   api->release();  delete api;
//
// THREADS. Each callback names the thread it comes on:
//   query thread      "OrvoQryRsp": answers and pushes of the manager and query channels
//                     (logins, logouts, password change, every reqQry... and fund/position
//                     transfer answer; onRspInitTrader on a hardware trade channel).
//   trade thread      the trade channel's answers and returns (orders, cancels, fills, option
//                     operations): "TraderRsp" (the callback stage), or "OrvoTradeRsp" when
//                     RecvSendDetach is 1. One at a time, in the order the counter sent them.
//   control threads   "OrvoManager", "OrvoQuery", "OrvoTrade": connect and disconnect
//                     callbacks, and onApiMsg of connecting, heartbeats and re-login.
//   common thread     "OrvoCommonRsp": onRspCommonFunc.
//   caller's thread   onApiMsg only: a request operation that refuses reports its code
//                     through onApiMsg on the caller's thread before it returns.
//   So callbacks of one object run on up to five threads at once, and onApiMsg may run
//   inside the application's own request call: an Spi that keeps state needs a lock, and
//   must not hold that lock while it calls a request operation whose onApiMsg takes it.
//
// WHAT A CALLBACK MAY DO
//   - Place requests (orders, cancels, queries): yes, from any callback. A trade
//     operation made from a callback waits for room when the request ring is full; the
//     library's sending thread keeps draining it.
//   - Block or wait: no. A callback that waits delays every later callback of its thread
//     (on the trade thread: every later order answer and fill); once the callback queue is
//     full the library stops reading the counter's answers until there is room.
//   - release(): yes, from any callback. Not `delete`: the object may be deleted only
//     after release() has returned, and never from inside one of its own callbacks.
//   - Pointers passed to a callback (records, COrvoRspInfo, onApiMsg's format and
//     arguments) point into the library's buffers and are valid only during the call:
//     copy what is kept. onRspInitTrader is called once the channel is ready, so an
//     order placed from inside it is accepted.
//
// ORDER IDS (UserLocalID). Each trade request (order, cancel, option operation, batch
// child) carries a UserLocalID chosen by the application. It must lie above the
// MaxUserLocalID of the last onRspLogin, and each must be above the one sent before it:
// the counter identifies requests by it, and after a lost connection the library decides
// by it which requests the counter never read (see onRspInsertOrder, code 55900).
//
// RETURN CODES. A request operation returns 0 (interfaceCallOk) when its message was
// handed to its channel: placed into the request ring for the trade channel (or written
// whole with RecvSendDetach 1 and on UDP), written whole to the socket for the query and
// manager channels. 0 does not mean the counter accepted it: the answer callbacks say
// that. Any other value means nothing was sent, and (unless noted) the same code and a
// text were reported through onApiMsg first. The codes, by operation family:
//   -1    the channel is missing, not logged in or not ready (trade: before
//         onRspInitTrader, after the trade link was lost, while it is rebuilt, during a
//         flow rebuild); the request ring is full and nothing has drained it for about
//         one second (the counter stopped reading); login on a released object; an empty
//         configuration path or null ConfigParam.
//   errno a request written on the caller's thread (query and manager requests; trade
//         requests with RecvSendDetach 1 or UDP trading) whose write came back short
//         returns the errno of that write (for instance EAGAIN 11 or EPIPE 32: these
//         numbers overlap the ApiReturnValue numbers); -1 if the write set none.
//   1..59 see ApiReturnValue below.
// A refused trade request consumes no SeqNo.
//
// CONCURRENT CALLS. With ThreadSafe 0 (the default) exactly one thread may call the
// request operations: with two calling threads SeqNo can go backwards on the wire (or,
// with RecvSendDetach 1, two requests can share one), and the counter refuses them.
// ThreadSafe 1 makes every request operation hold one
// mutex of the object, so any number of threads may call them. Placing orders from a
// callback while the main thread also sends is two threads: use ThreadSafe 1.
#ifndef ORVO_SECURITIES_TRADER_API_H
#define ORVO_SECURITIES_TRADER_API_H

#include <cstdint>
#include <utility>

#include "OrvoSecuritiesUserApiStruct.h"

// Version of this header. The library compares it with its own version when the
// configuration names the application's copy of this file (key ApiIncludePath).
#define API_VERSION "3.2.916-2372720"

#if defined(_WIN32)
#define ORVO_API_EXPORT
#else
#define ORVO_API_EXPORT __attribute__((visibility("default")))
#endif

// Return codes of the request operations (besides -1 and errno, see RETURN CODES above).
// "onApiMsg only" marks a number that no operation returns: the library reports it from
// its own threads through onApiMsg. Codes of configuration keys are listed with their key
// in docs/configuration.md.
enum ApiReturnValue : int32_t {
    interfaceCallOk = 0,  // handed to the channel; the answer callbacks say what the counter did
    error1 = 1,           // login or commonFunc before registerSpi (logged only: there is no Spi)
    error2 = 2,           // login while a channel is still connecting or logging in
    error3 = 3,           // configuration: OrderWarm not 0 or 1
    error4 = 4,           // configuration: CpuCore names no online core
    error5 = 5,           // configuration: SocketBlockFlag not 0 or 1
    error6 = 6,           // configuration: SoftRspRcv not 0 or 1
    error7 = 7,           // account id null or longer than 15 characters (login, checkPassword)
    error8 = 8,           // password null or longer than 10 characters (login, checkPassword)
    error9 = 9,           // the first front URL cannot be registered (login)
    error10 = 10,         // configuration: ThreadSafe not 0 or 1
    error11 = 11,         // login: the query response thread cannot be created
    error12 = 12,         // commonFunc: its channel cannot connect (onApiMsg: the manager channel)
    error13 = 13,         // a channel is not in the state the step needs (reqInitTrader: no query
                          // login within 10 s; the control threads report it: restart the object)
    error14 = 14,         // onApiMsg only: connecting the query channel failed
    error15 = 15,         // trade address or port of the login answer empty (reqInitTrader; also
                          // reported when the library initialises the trader itself)
    error16 = 16,         // onApiMsg only: connecting the trade channel failed
    error17 = 17,         // onApiMsg only: the counter refused the trader initialisation
    error18 = 18,         // onApiMsg only: the login answer grants no trade session
    error19 = 19,         // onApiMsg only: the flow rebuild failed; trade connections closed
    error20 = 20,         // reqInsertBatchOrder: BatchType not '1', '2' or '3'
    error21 = 21,         // configuration: ApiMode not 0 or 1
    error22 = 22,         // login while an earlier login still connects to the same front
    error23 = 23,         // configuration: SuperLog not 0 or 1
    error24 = 24,         // onApiMsg only: the trader initialisation could not be sent
    error25 = 25,         // a login or trader-initialisation message could not be sent
    error26 = 26,         // configuration: DependentCounterVersion not 1 or 2
    error27 = 27,         // configuration: a ManagerURL entry is not a valid front URL
                          // (commonFunc: ManagerURL empty)
    error28 = 28,         // configuration: ManagerURL and QueryURL both empty (commonFunc: QueryURL empty)
    error29 = 29,         // onApiMsg only: reqInsertBatchOrder BatchType '3' with BatchOrderQty 0 (returns 0)
    error30 = 30,         // reqInsertBatchOrder: BatchOrderQty above 100
    error31 = 31,         // login: the trade response thread or the send stage cannot be created
    error32 = 32,         // configuration: a QueryURL entry is not a valid front URL
    error33 = 33,         // configuration: TradeURL is not a valid front URL
    error34 = 34,         // a logout, trader-initialisation or commonFunc message could not be sent
    error35 = 35,         // logout: the manager channel does not exist
    error36 = 36,         // reqInitTrader or logout: the query channel does not exist
    error37 = 37,         // reqLogout or checkPassword with no session (never logged in, or every
                          // channel lost and not logged in again)
    error38 = 38,         // configuration: CreateRtnOrderByRtnTrade not 0 or 1
    error39 = 39,         // configuration: AutoReLogin not 0 or 1
    error40 = 40,         // configuration: LoopRepeatConnect not 0 or 1
    error41 = 41,         // configuration: RecvSendDetach not 0 or 1
    error42 = 42,         // commonFunc: its response thread cannot be created
    error43 = 43,         // configuration: the header named by ApiIncludePath is of another version
    error44 = 44,         // login while a channel is already logged in (log out first)
    error45 = 45,         // not returned: a connect cancelled by release() or a new login
    error46 = 46,         // configuration: SuperviseExtraInfo longer than 128 characters
    error47 = 47,         // configuration: AllSuperviseInfo longer than 384 characters
    error48 = 48,         // configuration: FpgaRspRcv not '0' or '1'
    error49 = 49,         // reqTenderOfferOrder, reqWarrantExerciseOrder on a hardware trade
                          // channel (trade type '0'); returned without onApiMsg
    error50 = 50,         // configuration: CaptureSignal not 0 or 1
    error51 = 51,         // "No trade link": EstablishTradeLink is 0 (order, cancel, batch, option operations)
    error52 = 52,         // reqInitTrader while the library keeps the trade link itself
                          // (EstablishTradeLink 1) or on a software trade channel
    error53 = 53,         // configuration: openEncryption not 0 or 1
    error54 = 54,         // login: the disk serial cannot be read for the terminal information.
                          // Fix: ConfigParam::isAutoGetSysInfo false with sysInfo filled
    error55 = 55,         // configuration: UdpTradeURL is not a valid "udp://" front URL
    error56 = 56,         // configuration: TradeProtocol not 1 or 2
    error57 = 57,         // configuration: EnableUdpEfviTrade not 0 or 1
    error58 = 58,         // configuration: EstablishTradeLink not 0 or 1
    error59 = 59,         // checkPassword: account id or password differ from the login's
    apiReturnValueEnd = 60
};

// One-character codes of the order records, as named constants. The counter
// defines the codes; the library passes every field through unchanged except
// where noted. Values other than these may come from a counter and are passed
// to the callbacks as they are.
namespace orvo {
// Market of the account (Market of the login records, ConfigParam::Market,
// the market argument of reqLogin and getErrMsg, and of returns).
namespace market {
constexpr char kShanghaiStock = '1';
constexpr char kShenzhenStock = '2';
constexpr char kShanghaiOption = '3';
constexpr char kShenzhenOption = '4';
}  // namespace market
// Direction of orders and of their returns.
namespace direction {
constexpr char kBuy = '1';
constexpr char kSell = '2';
// reqInsertOrder returns 0 and sends nothing (no SeqNo is consumed): a way to
// keep the call path warm without trading.
constexpr char kNotSent = '9';
}  // namespace direction
// OrderType: the price condition.
namespace order_type {
constexpr char kLimit = '0';
}  // namespace order_type
// TimeCondition. The batch splits give their orders kGoodForDay.
namespace time_condition {
constexpr char kGoodForDay = '0';
}  // namespace time_condition
// OrderStatus of onRtnOrder, onRtnTrade and the order queries.
namespace order_status {
constexpr char kAllTraded = '0';
constexpr char kPartTraded = '1';  // partly traded, the rest still open
constexpr char kQueueing = '3';    // accepted, nothing traded yet
constexpr char kCancelled = '5';   // the open rest was cancelled (TradeVolume says what traded before)
constexpr char kRejected = '6';
}  // namespace order_status
// Operway: the operating way of a request. 0 in an order, cancel, tender
// offer or warrant exercise makes the library write the configured OperWay
// into the caller's record; the option operations always send the configured
// value. The configured default is kDefault.
namespace operway {
constexpr char kUseConfigured = '\0';
constexpr char kDefault = '1';
}  // namespace operway
}  // namespace orvo

// Callback interface. Override only what the application needs: every callback has an
// empty default body. The common tail of a record callback is
//   pRspInfo    ErrorID 0 on success, else the counter's error id; ErrorMsg its text
//               (getErrMsg(ErrorID, market) gives the same text). Never null.
//   nRequestID  the nRequestID of the request answered (on pushes, the counter's value)
//   bIsLast     true on the last record of an answer: a query answers with one call per
//               record found, the last one with bIsLast true.
// Records and pRspInfo are valid only during the call. Threads and what a callback may
// do: see THREADS and WHAT A CALLBACK MAY DO at the top of this file.
class ORVO_API_EXPORT OrvoSecuritiesTraderSpi {
public:
    virtual ~OrvoSecuritiesTraderSpi() {}

    // Connection events, on the channel's control thread ("OrvoManager", "OrvoQuery",
    // "OrvoTrade"): the channel's TCP connection is up and its login is being sent. With
    // AutoReLogin 1, the connects, disconnects and login answers of an automatic re-login
    // (from the loss until the channel is logged in again) reach the Spi only when
    // AutoReLoginRspSwitch is 1, the disconnect of the loss itself included; with
    // AutoReLoginRspSwitch 0 the loss and the re-login show only in onApiMsg (code 0, texts
    // such as "trade link broken,close trade tcp connections").
    virtual void onFrontManagerQueryConnect() {}
    virtual void onFrontQueryConnect() {}
    virtual void onFrontTradeConnect() {}
    // Answer to the manager login of reqLogin / reqLoginEx, on the query thread.
    virtual void onRspLoginManager(COrvoRspUserLoginManagerField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                   int /*nRequestID*/, bool /*bIsLast*/) {}
    // Answer to the query login, on the query thread. On success the query operations work
    // and pRspField->MaxUserLocalID is the highest UserLocalID the counter has seen: the next
    // trade request must use a higher one. Not yet ready to trade: wait for onRspInitTrader.
    // Also the answer of an automatic re-login (see onFrontManagerQueryConnect).
    virtual void onRspLogin(COrvoRspUserLoginField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/, int /*nRequestID*/,
                            bool /*bIsLast*/) {}
    // Answer to the trader initialisation: the trade channel is ready and orders are accepted
    // (ErrorID 0), or it failed. On the trade thread ("TraderRsp"; "OrvoTradeRsp" with
    // RecvSendDetach 1), on the query thread for a hardware trade channel (trade type '0') and
    // for reqInitTrader. Comes again after each automatic re-login (see
    // onFrontManagerQueryConnect).
    virtual void onRspInitTrader(COrvoRspInitTraderField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/, int /*nRequestID*/,
                                 bool /*bIsLast*/) {}
    // Answer to reqUpdatePwd, on the query thread.
    virtual void onRspUpdatePwd(COrvoRspUserPasswordUpdateField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                int /*nRequestID*/, bool /*bIsLast*/) {}
    // Answers to reqLogout, on the query thread; the session closes after both.
    virtual void onRspLogoutManager(COrvoRspUserLogoutManagerField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                    int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspLogout(COrvoRspUserLogoutField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/, int /*nRequestID*/,
                             bool /*bIsLast*/) {}
    // A channel was lost (heartbeat time-out, the counter closed it, a send or receive failed),
    // on the thread that stopped it (its control thread). Reported once per loss, also
    // through onApiMsg (code 0). nReason is the errno value that thread held when it handled
    // the loss (ECONNRESET, EPIPE, ETIMEDOUT...; 0 or a stale value when the loss was found
    // by a time-out): a diagnostic to log, not a code to branch on. Trade operations are refused (-1) from the moment
    // onFrontTradeDisconnected is called. The closes release() makes raise none (only onApiMsg).
    virtual void onFrontManagerQueryDisconnected(int /*nReason*/) {}
    virtual void onFrontQueryDisconnected(int /*nReason*/) {}
    virtual void onFrontTradeDisconnected(int /*nReason*/) {}
    // The library's diagnostics: ret is a code (the number the failing operation returns,
    // -1, or 0 for information such as "manager connect success" and for configuration
    // warnings), strFormat a printf format with its arguments (format with vsnprintf; it may
    // hold no arguments). From any thread, the caller's own included (a request that refuses
    // reports here before it returns): it must not wait for a lock that the application
    // holds while it calls a request operation.
    virtual void onApiMsg(int /*ret*/, const char* /*strFormat*/, ...) {}
    // Order answers, on the trade thread. reqInsertOrder and reqInsertBatchOrder (one call
    // per order) are answered by onRspInsertOrder when the counter accepted the order
    // (ErrorID 0, OrderSysID set), or by onErrRtnInsertOrder when it rejected it (ErrorID
    // says why). Then onRtnOrder reports each status change and onRtnTrade each fill.
    // Lost orders: a request whose call returned 0 but which never reached the counter (the
    // trade link dropped while it waited to be sent, or its send failed) is answered by the
    // library itself, once, through the request's answer callback (onRspInsertOrder,
    // onRspCancelOrder, onRspInsertCombOrder, ...) with ErrorID 55900, ErrorMsg "request did
    // not reach the counter: trade link lost", the nRequestID of the call, bIsLast true, and
    // the fields the answer shares with the request (UserLocalID among them); every other
    // field is zero. The counter never saw it: it may be sent again under a new UserLocalID.
    // Requests written to the connection that the counter closed without reading them are
    // reported the same way after the next login (automatic or not): those whose UserLocalID
    // lies above the new login's MaxUserLocalID (at or below it the counter has them; their
    // answers were lost, and reqQryOrder finds them). This relies on the UserLocalID rule (see
    // ORDER IDS). With RecvSendDetach 1 the reports come on the trade response thread before
    // the new trade connection's onRspInitTrader.
    virtual void onRspInsertOrder(COrvoRspOrderInsertField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                  int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onErrRtnInsertOrder(COrvoRspOrderInsertField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                     int /*nRequestID*/, bool /*bIsLast*/) {}
    // Cancel answers, on the trade thread: accepted (onRspCancelOrder, then onRtnOrder with
    // OrderStatus orvo::order_status::kCancelled), or refused (onErrRtnCancelOrder; for
    // instance the order is already done).
    virtual void onRspCancelOrder(COrvoRspOrderActionField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                  int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onErrRtnCancelOrder(COrvoRspOrderActionField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                     int /*nRequestID*/, bool /*bIsLast*/) {}
    // Pushed order status (OrderStatus, TradeVolume, LeavesVolume) and fills, on the trade
    // thread. With CreateRtnOrderByRtnTrade 1 each fill is preceded by an onRtnOrder derived
    // from it.
    virtual void onRtnOrder(COrvoRtnOrderField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/, int /*nRequestID*/,
                            bool /*bIsLast*/) {}
    virtual void onRtnTrade(COrvoRtnTradeField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/, int /*nRequestID*/,
                            bool /*bIsLast*/) {}
    // Query answers, on the query thread: one call per record found, bIsLast true on the
    // last; a query that finds nothing answers once with bIsLast true, its ErrorID saying why
    // (for instance 55047, no records).
    virtual void onRspQryOrder(COrvoRspQryOrderField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/, int /*nRequestID*/,
                               bool /*bIsLast*/) {}
    virtual void onRspQryTrade(COrvoRspQryTradeField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/, int /*nRequestID*/,
                               bool /*bIsLast*/) {}
    // Fund and position transfer answers and their pushes, on the query thread.
    virtual void onRspBTFundTransfer(COrvoRspBTCapTransferManagerField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                     int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRtnBTFundTransfer(COrvoRtnBtCapTransferManagerField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                     int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspQryBTFundTransferRecord(COrvoRspQryBTCapTransferManagerField* /*pRspField*/,
                                              COrvoRspInfo* /*pRspInfo*/, int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspQryRate(COrvoRspQryStockFeeField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/, int /*nRequestID*/,
                              bool /*bIsLast*/) {}
    virtual void onRspQryCentralTradingFund(COrvoRspQryCentralTradingFundField* /*pRspField*/,
                                            COrvoRspInfo* /*pRspInfo*/, int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspInFund(COrvoRspCapTransferField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/, int /*nRequestID*/,
                             bool /*bIsLast*/) {}
    virtual void onRspOutFund(COrvoRspCapTransferField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/, int /*nRequestID*/,
                              bool /*bIsLast*/) {}
    virtual void onRspQryInOutFundRecord(COrvoRspQryCapTransferRecordField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                         int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspInPosition(COrvoRspPosTransferField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                 int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspOutPosition(COrvoRspPosTransferField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                  int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspQryInOutPositionRecord(COrvoRspQryPositionTransferRecordField* /*pRspField*/,
                                             COrvoRspInfo* /*pRspInfo*/, int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspInOutPosition(COrvoRspInOutPositionField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                    int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspQryInOutPositionDetails(COrvoRspQryInOutPositionDetailsField* /*pRspField*/,
                                              COrvoRspInfo* /*pRspInfo*/, int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspQryGateWaysRecord(COrvoRspQryAvailableGateWayRecordField* /*pRspField*/,
                                        COrvoRspInfo* /*pRspInfo*/, int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspQryBtFund(COrvoRspQryClientAccountFundManagerField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspQryFund(COrvoRspQryStockClientAccountField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                              int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspQryPosition(COrvoRspQryStockPositionField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                  int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspQrySecurities(COrvoRspQryStockSecuritiesField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                    int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspQryETFCreationRedemptionComponentSecurities(
        COrvoRspQryETFCreationRedemptionComponentSecuritiesField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
        int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspQryETFCreationRedemptionSecurities(COrvoRspQryETFCreationRedemptionSecuritiesField* /*pRspField*/,
                                                         COrvoRspInfo* /*pRspInfo*/, int /*nRequestID*/,
                                                         bool /*bIsLast*/) {}
    virtual void onRspQryRightsAndInterests(COrvoRspQryStockQuotaField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                            int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspQryInvestorInfo(COrvoRspQryInvestorInfoField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                      int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspQryPrcProgramInfo(COrvoRspQryPrcProgramInfoField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                        int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspQryExChangeGateWay(COrvoRspQryExChangeGateWayField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                         int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRtnInOutPosition(COrvoRtnInOutPositionField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                    int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRtnExChangeGateWay(COrvoRtnExChangeGateWayField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                      int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspQryQFIIOrder(COrvoRspQryQFIIOrderField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                   int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspQryQFIITrade(COrvoRspQryQFIITradeField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                   int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspQryQFIIPosition(COrvoRspQryQFIIStockPositionField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                      int /*nRequestID*/, bool /*bIsLast*/) {}
    // Tender offer and warrant exercise answers, on the trade thread.
    virtual void onRspTenderOfferOrder(COrvoRspTenderOfferOrderField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                       int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspWarrantExerciseOrder(COrvoRspWarrantExerciseOrderField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                           int /*nRequestID*/, bool /*bIsLast*/) {}
    // The counter finished the flow rebuild asked for by FlowRebuildFlag (getRebuildFlag
    // becomes 2, or 3 when ErrorID is not 0), on the query thread. Trade operations are
    // refused (-1) while the rebuild runs.
    virtual void onRspRebuildFinish(COrvoRspRebuildFinishField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                    int /*nRequestID*/, bool /*bIsLast*/) {}
    // Option operations, on the trade thread. Each request is answered by its onRsp... on
    // acceptance or its onErrRtn... on rejection; the onRtn... callbacks push status changes.
    virtual void onRspInsertCombOrder(COrvoRspOptionCombInsertField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                      int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onErrRtnInsertCombOrder(COrvoRspOptionCombInsertField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                         int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRtnCombOrder(COrvoRtnOptionCombOrderField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRtnCombTrade(COrvoRtnOptionCombTradeField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspInsertExercise(COrvoRspExerciseInsertField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                     int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onErrRtnInsertExercise(COrvoRspExerciseInsertField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                        int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspCancelExercise(COrvoRspOrderActionField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                     int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onErrRtnCancelExercise(COrvoRspOrderActionField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                        int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRtnExerciseOrder(COrvoRtnExerciseOrderField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                    int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspInsertExerciseComb(COrvoRspExerciseCombInsertField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                         int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onErrRtnInsertExerciseComb(COrvoRspExerciseCombInsertField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                            int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspCancelExerciseComb(COrvoRspOrderActionField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                         int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onErrRtnCancelExerciseComb(COrvoRspOrderActionField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                            int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRtnExerciseCombOrder(COrvoRtnExerciseCombOrderField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                        int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspOTU(COrvoRspSecuritiesLockField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/, int /*nRequestID*/,
                          bool /*bIsLast*/) {}
    virtual void onRtnOTU(COrvoRtnSecuritiesLockField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/, int /*nRequestID*/,
                          bool /*bIsLast*/) {}
    virtual void onErrRtnOTU(COrvoRspSecuritiesLockField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/, int /*nRequestID*/,
                             bool /*bIsLast*/) {}
    // Option queries, on the query thread.
    virtual void onRspQryOptionPosition(COrvoRspQryOptionPositionField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                        int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspQryOptionFund(COrvoRspQryOptionClientAccountField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                    int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspQryOptionSecurities(COrvoRspQryOptionSecuritiesField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                          int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspQryOptionRate(COrvoRspQryOptionMarginFeeField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                    int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspQryOptionCombPosition(COrvoRspQryOptionCombPositionField* /*pRspField*/,
                                            COrvoRspInfo* /*pRspInfo*/, int /*nRequestID*/, bool /*bIsLast*/) {}
    // Pushed capital transfer details, on the trade thread.
    virtual void onRtnCapitalTransferDetails(COrvoRtnCapTransferDetailsField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                             int /*nRequestID*/, bool /*bIsLast*/) {}
    // Order flow query answer, on the query thread.
    virtual void onRspQryOrderFlow(COrvoRspQryOrderFlowField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                   int /*nRequestID*/, bool /*bIsLast*/) {}
    // Option disposal, quote and margin operations, on the trade thread (see onRspInsertCombOrder).
    virtual void onRspOTT(COrvoRspOptionDisposalField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/, int /*nRequestID*/,
                          bool /*bIsLast*/) {}
    virtual void onRtnOTT(COrvoRtnOptionDisposalField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/, int /*nRequestID*/,
                          bool /*bIsLast*/) {}
    virtual void onErrRtnOTT(COrvoRspOptionDisposalField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/, int /*nRequestID*/,
                             bool /*bIsLast*/) {}
    virtual void onRspCancelOTT(COrvoRspOrderActionField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/, int /*nRequestID*/,
                                bool /*bIsLast*/) {}
    virtual void onErrRtnCancelOTT(COrvoRspOrderActionField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                   int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspInsertOQO(COrvoRspBilateralOrderInsertField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRtnInsertOQO(COrvoRtnBilateralOrderField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onErrRtnInsertOQO(COrvoRspBilateralOrderInsertField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                   int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspCancelOQO(COrvoRspOrderActionField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/, int /*nRequestID*/,
                                bool /*bIsLast*/) {}
    virtual void onErrRtnCancelOQO(COrvoRspOrderActionField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                   int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspOMR(COrvoRspOptionMarginField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/, int /*nRequestID*/,
                          bool /*bIsLast*/) {}
    virtual void onRtnOMR(COrvoRtnOptionMarginField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/, int /*nRequestID*/,
                          bool /*bIsLast*/) {}
    // Answer to commonFunc, on "OrvoCommonRsp".
    virtual void onRspCommonFunc(COrvoRspCommonFuncField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/, int /*nRequestID*/,
                                 bool /*bIsLast*/) {}
};

// Request interface. The only implementation lives inside the library. Each request
// operation below names the callbacks that answer it and the codes it returns besides
// 0 (see RETURN CODES at the top of this file). "Trade codes" stand for: -1 (trade
// channel missing or not ready, flow rebuild running, request ring full and not drained
// for about a second), 51 (EstablishTradeLink 0), and with RecvSendDetach 1 or UDP
// trading the errno of a short write. A trade operation whose request ring is full but
// draining waits for room, on any thread, a callback included. "Query codes" stand for:
// -1 (channel missing or not logged in) and the errno of a short write. Every record
// argument is only read, except where said.
class ORVO_API_EXPORT OrvoSecuritiesTraderApi {
public:
    // Creates a new, independent API object on every call; its control threads start at
    // once. Delete it after release() has returned (never from inside its own callback).
    static OrvoSecuritiesTraderApi* createTraderApi();
    // The library's version text, "release-build" (API_VERSION of the matching header).
    static const char* getVersion();
    // The text of an error id received in COrvoRspInfo::ErrorID (not of a return code);
    // market selects the table: orvo::market codes, anything else the manager table. 0 gives
    // "OK"; an id the table does not hold gives "check out the Api documentation". The
    // text is static. Any thread.
    static const char* getErrMsg(unsigned int error_code, char market);
    // Directory of the log files, for the whole process. False if it cannot be opened.
    static bool setApiLogPath(const char* logPath);
    // Turns detailed per-request logging on (non-zero) or off, for the whole process.
    static void setApiSuperLog(int superLog);

    // Returns 0 at once; waits for nothing.
    virtual int join() = 0;
    // Stops every thread of the object and closes its channels; the object stays allocated.
    // Safe from any thread, a callback of this object included. No callback starts after
    // release() returns; the callback that called it may finish. Concurrent calls are safe:
    // a call from an application thread returns once the release under way has finished; a
    // call from a callback while another release is under way returns at once. Requests made
    // after it are refused (-1). Trade requests accepted before it are written, and their
    // answers awaited, for up to 100 ms; what was not written, not answered or not delivered
    // is reported once, before release() returns, by onApiMsg(55900, "api release: N trade
    // request(s) not sent, M sent and not answered, K trade answer(s) not delivered"). A login
    // afterwards is refused with -1. Deleting the object also releases it.
    virtual void release() = 0;
    // Compares with the credentials of the current login, locally; no message is sent.
    // Codes 7, 8, 37, 59.
    virtual int checkPassword(const char* accountId, const char* password) = 0;
    // Registers the callback object; call before logging in (the logins return 1 without it).
    // The Spi must outlive the object's release().
    virtual void registerSpi(OrvoSecuritiesTraderSpi* pspi) = 0;
    // Account initialisation over its own manager connection, configured by the file at
    // configPath. Answer: onRspCommonFunc on "OrvoCommonRsp". Codes 1, -1 (file missing,
    // "OperWay is empty", still waiting for a previous answer), 9, 12, 27, 28, 34, 42. An answer
    // that does not come within the heartbeat time-out, or a link the counter closes first, is
    // reported by onApiMsg(-1, ...); the next commonFunc may then be called.
    virtual int commonFunc(const char* configPath, const char* command, const char* commandStruct, char market,
                           int node, int nRequstID) = 0;
    // Logs in with the configuration file at configPath (keys: docs/configuration.md; market
    // NUL takes Market and SubClientIndex from the file, else market and node are used).
    // Returns once the configuration is checked and the manager front registered; the login
    // itself goes on in the background: onRspLoginManager, onRspLogin (query thread), then
    // onRspInitTrader when the trade channel is ready (see SESSION). Keys the file reader does
    // not know, and values it cannot read as numbers, are reported through onApiMsg with
    // code 0 naming the key. Codes: 1, 2, 44 (state); -1 (empty path, file missing, released
    // object); 7, 8; 22; 54 (disk serial: the file-based login collects the terminal information
    // unless AllSuperviseInfo supplies it whole; or use reqLoginEx with sysInfo); a
    // configuration key's code (3-58, see ApiReturnValue); 9, 11, 31. The trade path is fixed
    // by the object's first login: a later login naming another ApiMode returns 21, one naming
    // another RecvSendDetach 41 (create a new object to change them).
    // AutoReLogin 1: a lost session is logged in again, an attempt every 3 s; an attempt
    // whose answers keep coming within the heartbeat time-out is not restarted, and
    // onRspInitTrader with ErrorID 0 always means that the trade channel accepts orders.
    // Heartbeat values the counter grants are bounded to an interval of 1 s to 1 h and a
    // time-out of 1 s to 1 day.
    virtual int reqLogin(const char* configPath, const char* accountId, const char* password, int node, char market,
                         int nRequestID) = 0;
    // The trade counter's IP text and port learned at login (empty and 0 before).
    virtual std::pair<char*, unsigned short> getTradeUrl() = 0;
    // Initialises the trader on a counter whose trade link the application keeps itself
    // (EstablishTradeLink 0, hardware trade channel); the library does it on its own
    // otherwise. Waits up to 10 s for the query login. Answer: onRspInitTrader (query
    // thread). Codes 36, 13, -2 (no trade session granted), 15, 52, 25.
    virtual int reqInitTrader(const char* srcTcpIp, uint16_t srcTcpPort, const char* srcUdpIp, uint16_t srcUdpPort,
                              int nRequestID) = 0;
    // Logs in with a configuration filled from code (every key of docs/configuration.md is
    // a member of ConfigParam). Answers and background work as reqLogin. Three defaults
    // are kept for compatibility and are rarely what a new application wants:
    //   ApiMode 1        a request ring of over 1 GiB per object (1.1 GiB measured); 0 a small one.
    //   CaptureSignal 1  the login installs process-wide handlers of fatal signals.
    //   isAutoGetSysInfo true  the terminal information is collected, which needs a readable
    //                    disk serial; without one the login fails with 54. Set it false and
    //                    fill sysInfo (examples/example_config.h).
    // Codes: 1, 2, 44; -1 (null param, released object); 7, 8; 22; 54; 55077 (no message
    // from the local agent within 10 s, isObot); a configuration key's code; 9, 11, 31.
    virtual int reqLoginEx(const ConfigParam* param, int nRequestID) = 0;
    // Answer: onRspUpdatePwd (query thread). Query codes.
    virtual int reqUpdatePwd(const COrvoReqUserPasswordUpdateField& inputField, int nRequestID) = 0;
    // Logs out of the manager and query sessions and ends automatic re-login. Answers:
    // onRspLogoutManager, onRspLogout (query thread); the channels close after them.
    // Codes 37 (no session), 34, 35, 36.
    virtual int reqLogout(const char* accountId, int nRequestID) = 0;
    // Trade operations (trade channel). The record's UserLocalID follows the rule of ORDER
    // IDS. An empty Operway (0) is filled with the configured OperWay in the caller's record;
    // Direction orvo::direction::kNotSent returns 0 and sends nothing. Answers on the trade
    // thread: onRspInsertOrder or onErrRtnInsertOrder, then onRtnOrder / onRtnTrade. Trade
    // codes. While the trade link stands and the counter reads, however far behind its
    // answers are, a full request ring makes the call wait for room (from any thread, a
    // callback included). It is refused (-1 and onApiMsg) only when the trade link is lost or
    // being rebuilt, or when the trade socket has taken nothing for one second: "request ring
    // full, the trade link does not drain", or with RecvSendDetach 1 "trade link: the counter
    // has read nothing for 1000 ms, request refused"; until the link drains again, later calls
    // that find the ring full are refused at once. A refused call consumes no SeqNo. The
    // library keeps copies of up to 32768 unanswered requests to reconcile after a lost link;
    // beyond that the oldest give way, and after the loss onApiMsg (55900) tells how many
    // requests could not be checked.
    virtual int reqInsertOrder(COrvoReqOrderInsertField& inputField, int nRequestID) = 0;
    // Splits one order into several, each answered as a reqInsertOrder (one
    // onRspInsertOrder or onErrRtnInsertOrder per order). BatchType '1': orders of
    // MaxOrderQty (the last one smaller), MaxOrderQty 0 returns 0 and sends nothing; '2':
    // orders starting at MaxOrderQty and falling by DecreaseQty, MaxOrderQty 0 sends one
    // order of the whole Volume; '3': the first BatchOrderQty records of ReqOrderInsertField
    // as they are, BatchOrderQty 0 returns 0. The split is computed in 64 bits. The children
    // take UserLocalID, UserLocalID + 1, ...; on return the record holds the results:
    // SplitOrderVolume (orders sent), UserLocalID (past the last child) and, for '1', Volume
    // (the last child's volume). Codes: trade codes, 20, 30; a packet that cannot be handed
    // over stops the batch with its code, and the results describe what left.
    virtual int reqInsertBatchOrder(COrvoReqBatchOrderInsertField& inputField, int nRequestID) = 0;
    // Cancels an order named by OrigSysID, or by OrigUserLocalID when OrigSysID is 0; the
    // cancel carries a UserLocalID of its own. Answers on the trade thread: onRspCancelOrder
    // or onErrRtnCancelOrder, then onRtnOrder. Trade codes.
    virtual int reqCancelOrder(COrvoReqOrderActionField& inputField, int nRequestID) = 0;
    // Query and manager operations, written on the caller's thread. Each is answered by the
    // onRsp... callback of the same name (reqQryFund by onRspQryFund, reqInFund by onRspInFund,
    // ...) on the query thread, one call per record, the last with bIsLast true. Query codes;
    // reqQryBtFund also returns -1 on an option account (market '3' or '4').
    virtual int reqQryOrder(COrvoReqQryOrderField& inputField, int nRequestID) = 0;
    virtual int reqQryTrade(COrvoReqQryTradeField& inputField, int nRequestID) = 0;
    virtual int reqBTFundTransfer(COrvoReqBTCapTransferManagerField& inputField, int nRequestID) = 0;
    virtual int reqQryBTFundTransferRecord(COrvoReqQryBTCapTransferManagerField& inputField, int nRequestID) = 0;
    virtual int reqQryRate(COrvoReqQryStockFeeField& inputField, int nRequestID) = 0;
    virtual int reqQryCentralTradingFund(COrvoReqQryCentralTradingFundField& inputField, int nRequestID) = 0;
    virtual int reqInFund(COrvoReqCapTransferField& inputField, int nRequestID) = 0;
    virtual int reqOutFund(COrvoReqCapTransferField& inputField, int nRequestID) = 0;
    virtual int reqQryInOutFundRecord(COrvoReqQryCapTransferRecordField& inputField, int nRequestID) = 0;
    virtual int reqInPosition(COrvoReqPosTransferField& inputField, int nRequestID) = 0;
    virtual int reqOutPosition(COrvoReqPosTransferField& inputField, int nRequestID) = 0;
    virtual int reqQryInOutPositionRecord(COrvoReqQryPositionTransferRecordField& inputField, int nRequestID) = 0;
    virtual int reqInOutPosition(COrvoReqInOutPositionField& inputField, int nRequestID) = 0;
    virtual int reqQryInOutPositionDetails(COrvoReqQryInOutPositionDetailsField& inputField, int nRequestID) = 0;
    virtual int reqQryGateWaysRecord(COrvoReqQryAvailableGateWayRecordField& inputField, int nRequestID) = 0;
    virtual int reqQryBtFund(COrvoReqQryClientAccountFundManagerField& inputField, int nRequestID) = 0;
    virtual int reqQryFund(COrvoReqQryClientAccountField& inputField, int nRequestID) = 0;
    virtual int reqQryPosition(COrvoReqQryPositionField& inputField, int nRequestID) = 0;
    virtual int reqQrySecurities(COrvoReqQrySecuritiesField& inputField, int nRequestID) = 0;
    virtual int reqQryETFCreationRedemptionComponentSecurities(
        COrvoReqQryETFCreationRedemptionComponentSecuritiesField& inputField, int nRequestID) = 0;
    virtual int reqQryETFCreationRedemptionSecurities(COrvoReqQryETFCreationRedemptionSecuritiesField& inputField,
                                                      int nRequestID) = 0;
    virtual int reqQryRightsAndInterests(COrvoReqQryStockQuotaField& inputField, int nRequestID) = 0;
    virtual int reqQryInvestorInfo(COrvoReqQryInvestorInfoField& inputField, int nRequestID) = 0;
    virtual int reqQryPrcProgramInfo(COrvoReqQryPrcProgramInfoField& inputField, int nRequestID) = 0;
    virtual int reqQryExChangeGateWay(COrvoReqQryExChangeGateWayField& inputField, int nRequestID) = 0;
    virtual int reqQryQFIIOrder(COrvoReqQryQFIIOrderField& inputField, int nRequestID) = 0;
    virtual int reqQryQFIITrade(COrvoReqQryQFIITradeField& inputField, int nRequestID) = 0;
    virtual int reqQryQFIIPosition(COrvoReqQryQFIIPositionField& inputField, int nRequestID) = 0;
    // Trade channel; answers onRspTenderOfferOrder / onRspWarrantExerciseOrder on the trade
    // thread. Trade codes (-1 rather than 51 without a trade link), and 49 on a hardware
    // trade channel.
    virtual int reqTenderOfferOrder(COrvoReqTenderOfferOrderField& inputField, int nRequestID) = 0;
    virtual int reqWarrantExerciseOrder(COrvoReqWarrantExerciseOrderField& inputField, int nRequestID) = 0;
    // Flow rebuild state: 0 none asked, 1 running (trade operations refused), 2 finished,
    // 3 failed (trade connections closed, trade operations refused until the next login).
    virtual int getRebuildFlag() = 0;
    // Option trade operations. Each is answered on the trade thread by its onRsp... callback
    // on acceptance or its onErrRtn... callback on rejection (reqInsertCombOrder:
    // onRspInsertCombOrder / onErrRtnInsertCombOrder, then onRtnCombOrder and onRtnCombTrade;
    // reqOTU: onRspOTU / onErrRtnOTU, onRtnOTU; ...). The configured OperWay is always sent;
    // the caller's record is left as given. Trade codes.
    virtual int reqInsertCombOrder(COrvoReqOptionCombInsertField& inputField, int nRequestID) = 0;
    virtual int reqInsertExercise(COrvoReqExerciseInsertField& inputField, int nRequestID) = 0;
    virtual int reqCancelExercise(COrvoReqOrderActionField& inputField, int nRequestID) = 0;
    virtual int reqInsertExerciseComb(COrvoReqExerciseCombInsertField& inputField, int nRequestID) = 0;
    virtual int reqCancelExerciseComb(COrvoReqOrderActionField& inputField, int nRequestID) = 0;
    virtual int reqOTU(COrvoReqSecuritiesLockField& inputField, int nRequestID) = 0;
    // Option queries: query operations, answered on the query thread.
    virtual int reqQryOptionPosition(COrvoReqQryPositionField& inputField, int nRequestID) = 0;
    virtual int reqQryOptionFund(COrvoReqQryClientAccountField& inputField, int nRequestID) = 0;
    virtual int reqQryOptionSecurities(COrvoReqQrySecuritiesField& inputField, int nRequestID) = 0;
    virtual int reqQryOptionRate(COrvoReqQryOptionMarginFeeField& inputField, int nRequestID) = 0;
    virtual int reqQryOptionCombPosition(COrvoReqQryOptionCombPositionField& inputField, int nRequestID) = 0;
    // More option trade operations, as reqInsertCombOrder.
    virtual int reqOTT(COrvoReqOptionDisposalField& inputField, int nRequestID) = 0;
    virtual int reqCancelOTT(COrvoReqOrderActionField& inputField, int nRequestID) = 0;
    virtual int reqInsertOQO(COrvoReqBilateralOrderInsertField& inputField, int nRequestID) = 0;
    virtual int reqCancelOQO(COrvoReqOrderActionField& inputField, int nRequestID) = 0;
    virtual int reqOMR(COrvoReqOptionMarginField& inputField, int nRequestID) = 0;
    // Opens the loopback listener for the local terminal-information agent (isObot logins):
    // port << 16 | token, or 0 on failure (reported through onApiMsg).
    virtual unsigned int getSupervisionServerInfo() = 0;

    virtual ~OrvoSecuritiesTraderApi() {}
};

#endif  // ORVO_SECURITIES_TRADER_API_H
