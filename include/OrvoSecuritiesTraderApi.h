// Public programming interface of libOrvoSecuritiesAPI.
//
// An application obtains an API object from OrvoSecuritiesTraderApi::createTraderApi(),
// registers an object derived from OrvoSecuritiesTraderSpi, logs in and sends requests.
// Every answer, pushed report, connection event and diagnostic arrives as a call on the
// Spi object, made from one of the library's own threads.
//
// The order of the virtual members of both classes is the binary contract between the
// library and the application: members are never inserted, removed or moved.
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

// Return codes of the request operations. 0 means the request was handed to its
// channel; the other numbers name a refused argument, configuration or state.
enum ApiReturnValue : int32_t {
    interfaceCallOk = 0,
    error1 = 1,
    error2 = 2,
    error3 = 3,
    error4 = 4,
    error5 = 5,
    error6 = 6,
    error7 = 7,
    error8 = 8,
    error9 = 9,
    error10 = 10,
    error11 = 11,
    error12 = 12,
    error13 = 13,
    error14 = 14,
    error15 = 15,
    error16 = 16,
    error17 = 17,
    error18 = 18,
    error19 = 19,
    error20 = 20,
    error21 = 21,
    error22 = 22,
    error23 = 23,
    error24 = 24,
    error25 = 25,
    error26 = 26,
    error27 = 27,
    error28 = 28,
    error29 = 29,
    error30 = 30,
    error31 = 31,
    error32 = 32,
    error33 = 33,
    error34 = 34,
    error35 = 35,
    error36 = 36,
    error37 = 37,
    error38 = 38,
    error39 = 39,
    error40 = 40,
    error41 = 41,
    error42 = 42,
    error43 = 43,
    error44 = 44,
    error45 = 45,
    error46 = 46,
    error47 = 47,
    error48 = 48,
    error49 = 49,
    error50 = 50,
    error51 = 51,
    error52 = 52,
    error53 = 53,
    error54 = 54,
    error55 = 55,
    error56 = 56,
    error57 = 57,
    error58 = 58,
    error59 = 59,
    apiReturnValueEnd = 60
};

// Callback interface. Override only what the application needs: every callback has an
// empty default body. Record pointers are valid only during the call.
//
// Callbacks run on the library's own threads. The answers and returns of the trade
// channel arrive on one callback thread, one at a time, in the order the counter sent
// them. A callback may place orders, cancels and other requests (strategies commonly
// send an order from onRtnTrade or onRtnOrder); this never deadlocks, even when the
// library's queues are full. A callback should return quickly and must not block:
// while it runs, every later callback waits, and once the callback queue is full the
// library stops reading the counter's answers until there is room again.
class ORVO_API_EXPORT OrvoSecuritiesTraderSpi {
public:
    virtual ~OrvoSecuritiesTraderSpi() {}

    virtual void onFrontManagerQueryConnect() {}
    virtual void onFrontQueryConnect() {}
    virtual void onFrontTradeConnect() {}
    virtual void onRspLoginManager(COrvoRspUserLoginManagerField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                   int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspLogin(COrvoRspUserLoginField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/, int /*nRequestID*/,
                            bool /*bIsLast*/) {}
    virtual void onRspInitTrader(COrvoRspInitTraderField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/, int /*nRequestID*/,
                                 bool /*bIsLast*/) {}
    virtual void onRspUpdatePwd(COrvoRspUserPasswordUpdateField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspLogoutManager(COrvoRspUserLogoutManagerField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                    int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspLogout(COrvoRspUserLogoutField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/, int /*nRequestID*/,
                             bool /*bIsLast*/) {}
    virtual void onFrontManagerQueryDisconnected(int /*nReason*/) {}
    virtual void onFrontQueryDisconnected(int /*nReason*/) {}
    virtual void onFrontTradeDisconnected(int /*nReason*/) {}
    virtual void onApiMsg(int /*ret*/, const char* /*strFormat*/, ...) {}
    // Requests lost with the trade link: a trade request whose call returned
    // 0 but which never reached the counter (the trade connection dropped
    // while it waited to be sent, or its send failed) is answered by the
    // library itself, once, through the request's answer callback
    // (onRspInsertOrder, onRspCancelOrder, onRspInsertCombOrder, ...) with
    // pRspInfo->ErrorID 55900, the nRequestID of the call, bIsLast true, and
    // the fields the answer record shares with the request filled from it
    // (UserLocalID among them); every other field is zero; ErrorMsg reads
    // "request did not reach the counter: trade link lost". The counter never
    // saw the request: it may be sent again under a new UserLocalID.
    // Requests already written to the trade connection when the counter
    // closed it without reading them are reported the same way after the
    // next login (automatic or not): the library keeps a copy of every
    // request the counter has not yet answered on that connection, and
    // reports those whose UserLocalID is above the MaxUserLocalID of the new
    // login answer (a request at or below it reached the counter: its answer
    // was lost with the link, and reqQryOrder finds it). This relies on
    // each request's UserLocalID being above those sent before it. With
    // RecvSendDetach 1 the same holds for the requests the calling thread
    // writes itself; their reports come on the trade response thread, before
    // the new trade connection's onRspInitTrader.
    // A counter that stops reading holds no application thread: once 2048
    // requests are unanswered and no answer waits to be read, the library
    // stops sending, and the trade request calls are refused with -1
    // (onApiMsg "request ring full, the trade link does not drain") while
    // the request ring is full, instead of waiting for room. (With
    // RecvSendDetach 1 nothing is paused: a call whose write fails returns
    // the error, and past 2048 unanswered requests the oldest are no longer
    // tracked.)
    virtual void onRspInsertOrder(COrvoRspOrderInsertField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                  int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onErrRtnInsertOrder(COrvoRspOrderInsertField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                     int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspCancelOrder(COrvoRspOrderActionField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                  int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onErrRtnCancelOrder(COrvoRspOrderActionField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                     int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRtnOrder(COrvoRtnOrderField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/, int /*nRequestID*/,
                            bool /*bIsLast*/) {}
    virtual void onRtnTrade(COrvoRtnTradeField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/, int /*nRequestID*/,
                            bool /*bIsLast*/) {}
    virtual void onRspQryOrder(COrvoRspQryOrderField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/, int /*nRequestID*/,
                               bool /*bIsLast*/) {}
    virtual void onRspQryTrade(COrvoRspQryTradeField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/, int /*nRequestID*/,
                               bool /*bIsLast*/) {}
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
    virtual void onRspTenderOfferOrder(COrvoRspTenderOfferOrderField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                       int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspWarrantExerciseOrder(COrvoRspWarrantExerciseOrderField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                           int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspRebuildFinish(COrvoRspRebuildFinishField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                    int /*nRequestID*/, bool /*bIsLast*/) {}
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
    virtual void onRtnCapitalTransferDetails(COrvoRtnCapTransferDetailsField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                             int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void onRspQryOrderFlow(COrvoRspQryOrderFlowField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/,
                                   int /*nRequestID*/, bool /*bIsLast*/) {}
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
    virtual void onRspCommonFunc(COrvoRspCommonFuncField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/, int /*nRequestID*/,
                                 bool /*bIsLast*/) {}
};

// Request interface. The only implementation lives inside the library.
class ORVO_API_EXPORT OrvoSecuritiesTraderApi {
public:
    // Creates a new, independent API object on every call. The application deletes
    // it after release().
    static OrvoSecuritiesTraderApi* createTraderApi();
    // The library's version text, "release-build".
    static const char* getVersion();
    // The message text of an error code; market '1' Shanghai stock, '2' Shenzhen
    // stock, '3' Shanghai option, '4' Shenzhen option, anything else the manager table.
    static const char* getErrMsg(unsigned int error_code, char market);
    // Directory of the log files, for the whole process. False if it cannot be opened.
    static bool setApiLogPath(const char* logPath);
    // Turns detailed per-request logging on (non-zero) or off, for the whole process.
    static void setApiSuperLog(int superLog);

    virtual int join() = 0;
    virtual void release() = 0;
    virtual int checkPassword(const char* accountId, const char* password) = 0;
    virtual void registerSpi(OrvoSecuritiesTraderSpi* pspi) = 0;
    virtual int commonFunc(const char* configPath, const char* command, const char* commandStruct, char market,
                           int node, int nRequstID) = 0;
    virtual int reqLogin(const char* configPath, const char* accountId, const char* password, int node, char market,
                         int nRequestID) = 0;
    virtual std::pair<char*, unsigned short> getTradeUrl() = 0;
    virtual int reqInitTrader(const char* srcTcpIp, uint16_t srcTcpPort, const char* srcUdpIp, uint16_t srcUdpPort,
                              int nRequestID) = 0;
    virtual int reqLoginEx(const ConfigParam* param, int nRequestID) = 0;
    virtual int reqUpdatePwd(const COrvoReqUserPasswordUpdateField& inputField, int nRequestID) = 0;
    virtual int reqLogout(const char* accountId, int nRequestID) = 0;
    virtual int reqInsertOrder(COrvoReqOrderInsertField& inputField, int nRequestID) = 0;
    virtual int reqInsertBatchOrder(COrvoReqBatchOrderInsertField& inputField, int nRequestID) = 0;
    virtual int reqCancelOrder(COrvoReqOrderActionField& inputField, int nRequestID) = 0;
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
    virtual int reqTenderOfferOrder(COrvoReqTenderOfferOrderField& inputField, int nRequestID) = 0;
    virtual int reqWarrantExerciseOrder(COrvoReqWarrantExerciseOrderField& inputField, int nRequestID) = 0;
    virtual int getRebuildFlag() = 0;
    virtual int reqInsertCombOrder(COrvoReqOptionCombInsertField& inputField, int nRequestID) = 0;
    virtual int reqInsertExercise(COrvoReqExerciseInsertField& inputField, int nRequestID) = 0;
    virtual int reqCancelExercise(COrvoReqOrderActionField& inputField, int nRequestID) = 0;
    virtual int reqInsertExerciseComb(COrvoReqExerciseCombInsertField& inputField, int nRequestID) = 0;
    virtual int reqCancelExerciseComb(COrvoReqOrderActionField& inputField, int nRequestID) = 0;
    virtual int reqOTU(COrvoReqSecuritiesLockField& inputField, int nRequestID) = 0;
    virtual int reqQryOptionPosition(COrvoReqQryPositionField& inputField, int nRequestID) = 0;
    virtual int reqQryOptionFund(COrvoReqQryClientAccountField& inputField, int nRequestID) = 0;
    virtual int reqQryOptionSecurities(COrvoReqQrySecuritiesField& inputField, int nRequestID) = 0;
    virtual int reqQryOptionRate(COrvoReqQryOptionMarginFeeField& inputField, int nRequestID) = 0;
    virtual int reqQryOptionCombPosition(COrvoReqQryOptionCombPositionField& inputField, int nRequestID) = 0;
    virtual int reqOTT(COrvoReqOptionDisposalField& inputField, int nRequestID) = 0;
    virtual int reqCancelOTT(COrvoReqOrderActionField& inputField, int nRequestID) = 0;
    virtual int reqInsertOQO(COrvoReqBilateralOrderInsertField& inputField, int nRequestID) = 0;
    virtual int reqCancelOQO(COrvoReqOrderActionField& inputField, int nRequestID) = 0;
    virtual int reqOMR(COrvoReqOptionMarginField& inputField, int nRequestID) = 0;
    virtual unsigned int getSupervisionServerInfo() = 0;

    virtual ~OrvoSecuritiesTraderApi() {}
};

#endif  // ORVO_SECURITIES_TRADER_API_H
