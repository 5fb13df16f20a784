// Every callback of OrvoSecuritiesTraderSpi that hands over a record, with
// the record's type, as one list for the callback objects of the test program
// and of the tests: X(callback, Record) for each, in the interface's order.
#ifndef ORVO_SPI_CALLBACK_LIST_H
#define ORVO_SPI_CALLBACK_LIST_H

#include "OrvoSecuritiesUserApiStruct.h"

// X-macro: a user defines X(callback, Record), for example to declare an override that prints the
// record, and expands this list once. Several callbacks share a record type, such as
// COrvoRspOrderActionField for the cancels of orders, exercises, combinations, OTT and OQO. Code
// generated per type rather than per callback name would therefore produce duplicates. Every entry
// line but the last ends with a backslash, so a new last entry needs one added to the line before
// it.
#define ORVO_SPI_RECORD_CALLBACKS(X)                                                                              \
    X(onRspLoginManager, COrvoRspUserLoginManagerField)                                                           \
    X(onRspLogin, COrvoRspUserLoginField)                                                                         \
    X(onRspInitTrader, COrvoRspInitTraderField)                                                                   \
    X(onRspUpdatePwd, COrvoRspUserPasswordUpdateField)                                                            \
    X(onRspLogoutManager, COrvoRspUserLogoutManagerField)                                                         \
    X(onRspLogout, COrvoRspUserLogoutField)                                                                       \
    X(onRspInsertOrder, COrvoRspOrderInsertField)                                                                 \
    X(onErrRtnInsertOrder, COrvoRspOrderInsertField)                                                              \
    X(onRspCancelOrder, COrvoRspOrderActionField)                                                                 \
    X(onErrRtnCancelOrder, COrvoRspOrderActionField)                                                              \
    X(onRtnOrder, COrvoRtnOrderField)                                                                             \
    X(onRtnTrade, COrvoRtnTradeField)                                                                             \
    X(onRspQryOrder, COrvoRspQryOrderField)                                                                       \
    X(onRspQryTrade, COrvoRspQryTradeField)                                                                       \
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
    X(onRspQryQFIIOrder, COrvoRspQryQFIIOrderField)                                                               \
    X(onRspQryQFIITrade, COrvoRspQryQFIITradeField)                                                               \
    X(onRspQryQFIIPosition, COrvoRspQryQFIIStockPositionField)                                                    \
    X(onRspTenderOfferOrder, COrvoRspTenderOfferOrderField)                                                       \
    X(onRspWarrantExerciseOrder, COrvoRspWarrantExerciseOrderField)                                               \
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

#endif  // ORVO_SPI_CALLBACK_LIST_H
