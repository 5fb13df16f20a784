// The trade-channel request operations: each is its row of request_rows.h
// run through the request pattern.
#include "api/batch_order.h"
#include "api/request_host.h"
#include "api/request_pattern.h"

using request::sendTrade;

// Defines one member per row. Each wraps *this in a RequestHost and forwards the caller's record
// and request ID to sendTrade, specialised by the named request row, then returns whatever
// sendTrade returns.
#define ORVO_TRADE_OPERATION(operation, Record, row)                           \
    int OrvoSecuritiesCommApi::operation(Record& inputField, int nRequestID) { \
        RequestHost host{*this};                                               \
        return sendTrade<request::row>(host, inputField, nRequestID);          \
    }

// Several cancel operations share COrvoReqOrderActionField and differ only in the row they pass,
// so the row alone decides the message that is sent.
ORVO_TRADE_OPERATION(reqInsertOrder, COrvoReqOrderInsertField, kInsertOrder)
ORVO_TRADE_OPERATION(reqCancelOrder, COrvoReqOrderActionField, kCancelOrder)
ORVO_TRADE_OPERATION(reqInsertExercise, COrvoReqExerciseInsertField, kInsertExercise)
ORVO_TRADE_OPERATION(reqCancelExercise, COrvoReqOrderActionField, kCancelExercise)
ORVO_TRADE_OPERATION(reqInsertExerciseComb, COrvoReqExerciseCombInsertField, kInsertExerciseComb)
ORVO_TRADE_OPERATION(reqCancelExerciseComb, COrvoReqOrderActionField, kCancelExerciseComb)
ORVO_TRADE_OPERATION(reqInsertCombOrder, COrvoReqOptionCombInsertField, kInsertCombOrder)
ORVO_TRADE_OPERATION(reqOTU, COrvoReqSecuritiesLockField, kOTU)
ORVO_TRADE_OPERATION(reqOTT, COrvoReqOptionDisposalField, kOTT)
ORVO_TRADE_OPERATION(reqCancelOTT, COrvoReqOrderActionField, kCancelOTT)
ORVO_TRADE_OPERATION(reqInsertOQO, COrvoReqBilateralOrderInsertField, kInsertOQO)
ORVO_TRADE_OPERATION(reqCancelOQO, COrvoReqOrderActionField, kCancelOQO)
ORVO_TRADE_OPERATION(reqOMR, COrvoReqOptionMarginField, kOMR)
ORVO_TRADE_OPERATION(reqTenderOfferOrder, COrvoReqTenderOfferOrderField, kTenderOffer)
ORVO_TRADE_OPERATION(reqWarrantExerciseOrder, COrvoReqWarrantExerciseOrderField, kWarrantExercise)

#undef ORVO_TRADE_OPERATION

int OrvoSecuritiesCommApi::reqInsertBatchOrder(COrvoReqBatchOrderInsertField& inputField, int nRequestID) {
    // Batch insertion does not fit the single-row pattern, so it goes to request::sendBatch with
    // the same host wrapper.
    RequestHost host{*this};
    return request::sendBatch(host, inputField, nRequestID);
}

int OrvoSecuritiesCommApi::getRebuildFlag() {
    // Reads the flag straight from apiData.apiVar on each call, with no conversion.
    return apiData.apiVar.m_rebuild_flag;
}
