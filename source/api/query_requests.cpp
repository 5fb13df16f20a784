// The query- and manager-channel request operations: each is its row of
// request_rows.h run through the request pattern.
#include "api/request_host.h"
#include "api/request_pattern.h"

using request::sendQuery;

// Expands to the definition of one public request operation: it wraps the API object in a
// RequestHost, which holds only a reference to it, and returns whatever sendQuery, instantiated on
// the named row of namespace request, returns for the caller's record and request id. The record
// is taken by reference, so the operation's own body copies nothing before handing it on.
#define ORVO_QUERY_OPERATION(operation, Record, row)                           \
    int OrvoSecuritiesCommApi::operation(Record& inputField, int nRequestID) { \
        RequestHost host{*this};                                               \
        return sendQuery<request::row>(host, inputField, nRequestID);          \
    }

// Each line names the operation, its record type and its row. One record type can serve several
// rows, e.g. COrvoReqCapTransferField for both kInFund and kOutFund, and COrvoReqQryPositionField
// for reqQryPosition and reqQryOptionPosition, so only the row tells those operations apart. A new
// line also needs the member declared in the class and the row defined in namespace request, or it
// does not compile.
ORVO_QUERY_OPERATION(reqQryOrder, COrvoReqQryOrderField, kQryOrder)
ORVO_QUERY_OPERATION(reqQryTrade, COrvoReqQryTradeField, kQryTrade)
ORVO_QUERY_OPERATION(reqQryFund, COrvoReqQryClientAccountField, kQryFund)
ORVO_QUERY_OPERATION(reqQryPosition, COrvoReqQryPositionField, kQryPosition)
ORVO_QUERY_OPERATION(reqQrySecurities, COrvoReqQrySecuritiesField, kQrySecurities)
ORVO_QUERY_OPERATION(reqQryRate, COrvoReqQryStockFeeField, kQryRate)
ORVO_QUERY_OPERATION(reqQryOptionPosition, COrvoReqQryPositionField, kQryOptionPosition)
ORVO_QUERY_OPERATION(reqQryOptionFund, COrvoReqQryClientAccountField, kQryOptionFund)
ORVO_QUERY_OPERATION(reqQryOptionRate, COrvoReqQryOptionMarginFeeField, kQryOptionRate)
ORVO_QUERY_OPERATION(reqQryOptionSecurities, COrvoReqQrySecuritiesField, kQryOptionSecurities)
ORVO_QUERY_OPERATION(reqInFund, COrvoReqCapTransferField, kInFund)
ORVO_QUERY_OPERATION(reqOutFund, COrvoReqCapTransferField, kOutFund)
ORVO_QUERY_OPERATION(reqQryInOutFundRecord, COrvoReqQryCapTransferRecordField, kQryInOutFundRecord)
ORVO_QUERY_OPERATION(reqQryOptionCombPosition, COrvoReqQryOptionCombPositionField, kQryOptionCombPosition)
ORVO_QUERY_OPERATION(reqInPosition, COrvoReqPosTransferField, kInPosition)
ORVO_QUERY_OPERATION(reqOutPosition, COrvoReqPosTransferField, kOutPosition)
ORVO_QUERY_OPERATION(reqQryCentralTradingFund, COrvoReqQryCentralTradingFundField, kQryCentralTradingFund)
ORVO_QUERY_OPERATION(reqQryRightsAndInterests, COrvoReqQryStockQuotaField, kQryRightsAndInterests)
ORVO_QUERY_OPERATION(reqQryInvestorInfo, COrvoReqQryInvestorInfoField, kQryInvestorInfo)
ORVO_QUERY_OPERATION(reqQryPrcProgramInfo, COrvoReqQryPrcProgramInfoField, kQryPrcProgramInfo)
ORVO_QUERY_OPERATION(reqInOutPosition, COrvoReqInOutPositionField, kInOutPosition)
ORVO_QUERY_OPERATION(reqQryInOutPositionDetails, COrvoReqQryInOutPositionDetailsField, kQryInOutPositionDetails)
ORVO_QUERY_OPERATION(reqQryExChangeGateWay, COrvoReqQryExChangeGateWayField, kQryExChangeGateWay)
ORVO_QUERY_OPERATION(reqQryETFCreationRedemptionSecurities, COrvoReqQryETFCreationRedemptionSecuritiesField,
                     kQryEtfSecurities)
ORVO_QUERY_OPERATION(reqQryETFCreationRedemptionComponentSecurities,
                     COrvoReqQryETFCreationRedemptionComponentSecuritiesField, kQryEtfComponent)
ORVO_QUERY_OPERATION(reqQryInOutPositionRecord, COrvoReqQryPositionTransferRecordField, kQryInOutPositionRecord)
ORVO_QUERY_OPERATION(reqQryGateWaysRecord, COrvoReqQryAvailableGateWayRecordField, kQryGateWaysRecord)
ORVO_QUERY_OPERATION(reqQryQFIIOrder, COrvoReqQryQFIIOrderField, kQryQFIIOrder)
ORVO_QUERY_OPERATION(reqQryQFIITrade, COrvoReqQryQFIITradeField, kQryQFIITrade)
ORVO_QUERY_OPERATION(reqQryQFIIPosition, COrvoReqQryQFIIPositionField, kQryQFIIPosition)
ORVO_QUERY_OPERATION(reqBTFundTransfer, COrvoReqBTCapTransferManagerField, kBTFundTransfer)
ORVO_QUERY_OPERATION(reqQryBTFundTransferRecord, COrvoReqQryBTCapTransferManagerField, kQryBTFundTransferRecord)
ORVO_QUERY_OPERATION(reqQryBtFund, COrvoReqQryClientAccountFundManagerField, kQryBtFund)

#undef ORVO_QUERY_OPERATION

int OrvoSecuritiesCommApi::SendQueryTcpData(uint16_t bodyLength, char* frame, int nRequestID, const void* record) {
    // Takes a frame the caller has already built instead of a record, and goes through the same
    // per-call host as the generated operations.
    RequestHost host{*this};
    // The body length is passed last here, after the record, though it is this method's first
    // parameter.
    return request::sendQueryFrame(host, frame, nRequestID, record, bodyLength);
}
