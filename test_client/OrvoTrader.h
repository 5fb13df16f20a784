// The probe's callback object: prints every answer, return and connection
// event as a labelled block on standard output and, identically, into the
// response log, counts every callback for the driver's waits, and feeds back
// to the driver the highest order id in use and the paging position of order
// and trade queries. Record blocks are printed by walking the record's field
// table, so every field the counter sent is shown.
#ifndef ORVO_ORVO_TRADER_H
#define ORVO_ORVO_TRADER_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "OrvoSecuritiesTraderApi.h"

struct RecordTable;

// Highest order id known to be used; the next automatic id is one above it.
// Login and logout answers set it; order answers only raise it.
extern std::atomic<unsigned int> g_maxOrderID;
// Where the next order (trade) query resumes: the EndNum of the last answer
// when it announced more records, else 0.
extern std::atomic<int> rspQryOrderRecNum;
extern std::atomic<int> rspQryTradeRecNum;

// Callbacks whose record is printed and counted, nothing more.
#define ORVO_PROBE_PLAIN_CALLBACKS(X)                                                                             \
    X(onRspLoginManager, COrvoRspUserLoginManagerField)                                                           \
    X(onRspInitTrader, COrvoRspInitTraderField)                                                                   \
    X(onRspUpdatePwd, COrvoRspUserPasswordUpdateField)                                                            \
    X(onRspLogoutManager, COrvoRspUserLogoutManagerField)                                                         \
    X(onRspCancelOrder, COrvoRspOrderActionField)                                                                 \
    X(onErrRtnCancelOrder, COrvoRspOrderActionField)                                                              \
    X(onRtnOrder, COrvoRtnOrderField)                                                                             \
    X(onRtnTrade, COrvoRtnTradeField)                                                                             \
    X(onRspBTFundTransfer, COrvoRspBTCapTransferManagerField)                                                     \
    X(onRtnBTFundTransfer, COrvoRtnBtCapTransferManagerField)                                                     \
    X(onRspQryBTFundTransferRecord, COrvoRspQryBTCapTransferManagerField)                                         \
    X(onRspQryRate, COrvoRspQryStockFeeField)                                                                     \
    X(onRspQryCentralTradingFund, COrvoRspQryCentralTradingFundField)                                             \
    X(onRspInFund, COrvoRspCapTransferField)                                                                      \
    X(onRspOutFund, COrvoRspCapTransferField)                                                                     \
    X(onRspQryInOutFundRecord, COrvoRspQryCapTransferRecordField)                                                 \
    X(onRspInPosition, COrvoRspPosTransferField)                                                                  \
    X(onRspOutPosition, COrvoRspPosTransferField)                                                                 \
    X(onRspQryInOutPositionRecord, COrvoRspQryPositionTransferRecordField)                                        \
    X(onRspInOutPosition, COrvoRspInOutPositionField)                                                             \
    X(onRspQryInOutPositionDetails, COrvoRspQryInOutPositionDetailsField)                                         \
    X(onRspQryGateWaysRecord, COrvoRspQryAvailableGateWayRecordField)                                             \
    X(onRspQryBtFund, COrvoRspQryClientAccountFundManagerField)                                                   \
    X(onRspQryFund, COrvoRspQryStockClientAccountField)                                                           \
    X(onRspQryPosition, COrvoRspQryStockPositionField)                                                            \
    X(onRspQrySecurities, COrvoRspQryStockSecuritiesField)                                                        \
    X(onRspQryETFCreationRedemptionComponentSecurities, COrvoRspQryETFCreationRedemptionComponentSecuritiesField) \
    X(onRspQryETFCreationRedemptionSecurities, COrvoRspQryETFCreationRedemptionSecuritiesField)                   \
    X(onRspQryRightsAndInterests, COrvoRspQryStockQuotaField)                                                     \
    X(onRspQryInvestorInfo, COrvoRspQryInvestorInfoField)                                                         \
    X(onRspQryPrcProgramInfo, COrvoRspQryPrcProgramInfoField)                                                     \
    X(onRspQryExChangeGateWay, COrvoRspQryExChangeGateWayField)                                                   \
    X(onRtnInOutPosition, COrvoRtnInOutPositionField)                                                             \
    X(onRtnExChangeGateWay, COrvoRtnExChangeGateWayField)                                                         \
    X(onRspQryQFIIPosition, COrvoRspQryQFIIStockPositionField)                                                    \
    X(onRspRebuildFinish, COrvoRspRebuildFinishField)                                                             \
    X(onRspInsertCombOrder, COrvoRspOptionCombInsertField)                                                        \
    X(onErrRtnInsertCombOrder, COrvoRspOptionCombInsertField)                                                     \
    X(onRtnCombOrder, COrvoRtnOptionCombOrderField)                                                               \
    X(onRtnCombTrade, COrvoRtnOptionCombTradeField)                                                               \
    X(onRspInsertExercise, COrvoRspExerciseInsertField)                                                           \
    X(onErrRtnInsertExercise, COrvoRspExerciseInsertField)                                                        \
    X(onRspCancelExercise, COrvoRspOrderActionField)                                                              \
    X(onErrRtnCancelExercise, COrvoRspOrderActionField)                                                           \
    X(onRtnExerciseOrder, COrvoRtnExerciseOrderField)                                                             \
    X(onRspInsertExerciseComb, COrvoRspExerciseCombInsertField)                                                   \
    X(onErrRtnInsertExerciseComb, COrvoRspExerciseCombInsertField)                                                \
    X(onRspCancelExerciseComb, COrvoRspOrderActionField)                                                          \
    X(onErrRtnCancelExerciseComb, COrvoRspOrderActionField)                                                       \
    X(onRtnExerciseCombOrder, COrvoRtnExerciseCombOrderField)                                                     \
    X(onRspOTU, COrvoRspSecuritiesLockField)                                                                      \
    X(onRtnOTU, COrvoRtnSecuritiesLockField)                                                                      \
    X(onErrRtnOTU, COrvoRspSecuritiesLockField)                                                                   \
    X(onRspQryOptionPosition, COrvoRspQryOptionPositionField)                                                     \
    X(onRspQryOptionFund, COrvoRspQryOptionClientAccountField)                                                    \
    X(onRspQryOptionSecurities, COrvoRspQryOptionSecuritiesField)                                                 \
    X(onRspQryOptionRate, COrvoRspQryOptionMarginFeeField)                                                        \
    X(onRspQryOptionCombPosition, COrvoRspQryOptionCombPositionField)                                             \
    X(onRtnCapitalTransferDetails, COrvoRtnCapTransferDetailsField)                                               \
    X(onRspQryOrderFlow, COrvoRspQryOrderFlowField)                                                               \
    X(onRspOTT, COrvoRspOptionDisposalField)                                                                      \
    X(onRtnOTT, COrvoRtnOptionDisposalField)                                                                      \
    X(onErrRtnOTT, COrvoRspOptionDisposalField)                                                                   \
    X(onRspCancelOTT, COrvoRspOrderActionField)                                                                   \
    X(onErrRtnCancelOTT, COrvoRspOrderActionField)                                                                \
    X(onRspInsertOQO, COrvoRspBilateralOrderInsertField)                                                          \
    X(onRtnInsertOQO, COrvoRtnBilateralOrderField)                                                                \
    X(onErrRtnInsertOQO, COrvoRspBilateralOrderInsertField)                                                       \
    X(onRspCancelOQO, COrvoRspOrderActionField)                                                                   \
    X(onErrRtnCancelOQO, COrvoRspOrderActionField)                                                                \
    X(onRspOMR, COrvoRspOptionMarginField)                                                                        \
    X(onRtnOMR, COrvoRtnOptionMarginField)                                                                        \
    X(onRspCommonFunc, COrvoRspCommonFuncField)

// Callbacks that also feed state back to the driver.
#define ORVO_PROBE_STATE_CALLBACKS(X)                       \
    X(onRspLogin, COrvoRspUserLoginField)                   \
    X(onRspLogout, COrvoRspUserLogoutField)                 \
    X(onRspInsertOrder, COrvoRspOrderInsertField)           \
    X(onErrRtnInsertOrder, COrvoRspOrderInsertField)        \
    X(onRspQryOrder, COrvoRspQryOrderField)                 \
    X(onRspQryTrade, COrvoRspQryTradeField)                 \
    X(onRspQryQFIIOrder, COrvoRspQryQFIIOrderField)         \
    X(onRspQryQFIITrade, COrvoRspQryQFIITradeField)         \
    X(onRspTenderOfferOrder, COrvoRspTenderOfferOrderField) \
    X(onRspWarrantExerciseOrder, COrvoRspWarrantExerciseOrderField)

class OrvoTraderSpi : public OrvoSecuritiesTraderSpi {
public:
    // Opens the response log with truncation; when it cannot be opened the
    // object still prints to standard output.
    explicit OrvoTraderSpi(const std::string& logPath = "../api_txt_config/api_rsp_logs.log");
    ~OrvoTraderSpi() override;

#define ORVO_PROBE_DECLARE(Callback, Record) \
    void Callback(Record* pRspField, COrvoRspInfo* pRspInfo, int nRequestID, bool bIsLast) override;
    ORVO_PROBE_PLAIN_CALLBACKS(ORVO_PROBE_DECLARE)
    ORVO_PROBE_STATE_CALLBACKS(ORVO_PROBE_DECLARE)
#undef ORVO_PROBE_DECLARE

    void onFrontManagerQueryConnect() override;
    void onFrontQueryConnect() override;
    void onFrontTradeConnect() override;
    void onFrontManagerQueryDisconnected(int nReason) override;
    void onFrontQueryDisconnected(int nReason) override;
    void onFrontTradeDisconnected(int nReason) override;
    void onApiMsg(int ret, const char* strFormat, ...) override;

    // Waits until `count` calls of the named callback have arrived beyond
    // those consumed by earlier waits, then consumes them. False on time-out.
    bool waitFor(const std::string& callback, unsigned count, std::chrono::milliseconds timeout);
    unsigned received(const std::string& callback);

    // While quiet, callbacks are counted but not printed.
    void setQuiet(bool quiet) {
        m_quiet.store(quiet);
    }
    // Order answers whose request id lies in [firstRequestId, firstRequestId +
    // count) stamp the end of latency sample (request id - firstRequestId) of
    // the point; count 0 disarms.
    void armLatency(int point, int firstRequestId, int count, bool pairedPoints);

private:
    void report(const char* callback, const RecordTable* table, const void* record, const COrvoRspInfo* info,
                int nRequestID, bool bIsLast);
    void banner(const char* callback, const std::string& extra);
    void emit(const std::string& block);
    void count(const char* callback);
    void stampLatency(int nRequestID);

    std::ofstream m_log;
    std::mutex m_printMutex;
    std::mutex m_countMutex;
    std::condition_variable m_counted;
    std::map<std::string, unsigned> m_received;
    std::map<std::string, unsigned> m_consumed;
    std::atomic<bool> m_quiet{false};
    std::atomic<int> m_latencyCount{0};
    int m_latencyPoint = 0;
    int m_latencyFirst = 0;
    bool m_latencyPaired = false;
};

#endif
