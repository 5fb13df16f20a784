// The verbose log line of each request record, written at info level before
// the frame is sent when super logging is on. Text fields are printed with a
// precision no larger than the field, so a record whose text fills its field
// without a terminator is never read beyond its end.
#include "api_log.h"
#include "request_rows.h"

namespace request {

namespace {
const char* operway(const char& field) {
    return &field;  // printed with "%.1s": one character, or nothing when 0
}
}  // namespace

void logInsertOrder(const COrvoReqOrderInsertField& r) {
    API_LOG_INFO(
        "COrvoReqOrderInsertField: UserLocalID [%u]\t SecuritiesID [%.8s]\t Direction [%c]\t LimitPrice [%f]\t "
        "Volume [%u]\t OrderType [%c]\t TimeCondition [0x%x]\t BusinessUnit [%.8s]\t ExchangeFrontID[%d]\t "
        "Operway[%.1s]\t ErrorId [%hu]",
        r.UserLocalID, r.SecuritiesID, r.Direction, r.LimitPrice, r.Volume, r.OrderType,
        static_cast<unsigned>(static_cast<unsigned char>(r.TimeCondition)), r.BusinessUnit, r.ExchangeFrontID,
        operway(r.Operway), r.ErrorId);
}

void logCancelOrder(const COrvoReqOrderActionField& r) {
    API_LOG_INFO(
        "COrvoReqOrderActionField: UserLocalID [%u]\t OrigSysID [%u]\t OrigUserLocalID [%u]\t BusinessUnit [%.8s]\t "
        "ExchangeFrontID[%d]\t OwnerType [%d]\t Operway [%.1s]\t ErrorId [%hu]",
        r.UserLocalID, r.OrigSysID, r.OrigUserLocalID, r.BusinessUnit, r.ExchangeFrontID, r.OwnerType,
        operway(r.Operway), r.ErrorId);
}

void logCancelExercise(const COrvoReqOrderActionField& r) {
    API_LOG_INFO(
        "COrvoReqOrderActionField: UserLocalID [%u]\t OrigSysID [%u]\t BusinessUnit [%.8s]\t OwnerType [%c]\t "
        "Operway [%.1s]\t ErrorId [%hu]",
        r.UserLocalID, r.OrigSysID, r.BusinessUnit, r.OwnerType, operway(r.Operway), r.ErrorId);
}

void logCancelDisposalOrQuote(const COrvoReqOrderActionField& r) {
    API_LOG_INFO("COrvoReqOrderActionField: UserLocalID [%u]\t OrigSysID[%u]\t BusinessUnit[%.8s]\t Operway [%.1s]",
                 r.UserLocalID, r.OrigSysID, r.BusinessUnit, operway(r.Operway));
}

void logInsertExercise(const COrvoReqExerciseInsertField& r) {
    API_LOG_INFO(
        "COrvoReqExerciseInsertField: UserLocalID [%u]\t SecuritiesID [%.8s]\t Volume [%u]\t BusinessUnit [%.8s]\t "
        "OwnerType [%c]\t Operway [%.1s]\t ErrorId [%hu]",
        r.UserLocalID, r.SecuritiesID, r.Volume, r.BusinessUnit, r.OwnerType, operway(r.Operway), r.ErrorId);
}

void logInsertExerciseComb(const COrvoReqExerciseCombInsertField& r) {
    API_LOG_INFO(
        "COrvoReqExerciseCombInsertField: UserLocalID [%u]\t LegSecuritiesID1 [%.8s]\t LegSecuritiesID2 [%.8s]\t "
        "LegVolume1 [%hu]\t LegVolume2 [%hu]\t OwnerType [%c]\t OfferVolume [%hu]\t BusinessUnit [%.8s]\t "
        "Operway [%.1s]\t UnderlyingSecuritiesID [%.8s]\t ErrorId [%hu]",
        r.UserLocalID, r.LegSecuritiesID1, r.LegSecuritiesID2, r.LegVolume1, r.LegVolume2, r.OwnerType, r.OfferVolume,
        r.BusinessUnit, operway(r.Operway), r.UnderlyingSecuritiesID, r.ErrorId);
}

void logInsertCombOrder(const COrvoReqOptionCombInsertField& r) {
    API_LOG_INFO(
        "COrvoReqOptionCombInsertField: UserLocalID [%u]\t OrderMode [%c]\t OwnerType [%c]\t CombVolume [%hu]\t "
        "CmbOrderType [%c]\t StgyCmbType [%c]\t SecondaryOrderID [%.16s]\t SumLegs [%d]\t BusinessUnit [%.8s]\t "
        "Operway [%.1s]\t UnderlyingSecuritiesID [%.8s]",
        r.UserLocalID, r.OrderMode, r.OwnerType, r.CombVolume, r.CmbOrderType, r.StgyCmbType, r.SecondaryOrderID,
        r.SumLegs, r.BusinessUnit, operway(r.Operway), r.UnderlyingSecuritiesID);
    // One line per leg; never beyond the four legs the record holds.
    const int legs = r.SumLegs < 4 ? r.SumLegs : 4;
    for (int i = 0; i < legs; ++i) {
        const COrvoCombLegField& leg = r.CombLeg[i];
        API_LOG_INFO(
            "COrvoReqOptionCombInsertField: LegSecuritiesID [%.8s]\t LegSide [%c]\t CoveredOrUncovered [%c]\t "
            "Volume [%hu]",
            leg.LegSecuritiesID, leg.LegSide, leg.CoveredOrUncovered, leg.Volume);
    }
}

void logOTU(const COrvoReqSecuritiesLockField& r) {
    API_LOG_INFO(
        "COrvoReqSecuritiesLockField: UserLocalID [%u]\t UnderlyingSecuritiesID[%.8s]\t OrderQty [%u]\t Side [%c]\t "
        "BusinessUnit[%.8s]\t Operway [%.1s]",
        r.UserLocalID, r.UnderlyingSecuritiesID, r.OrderQty, r.Side, r.BusinessUnit, operway(r.Operway));
}

void logOTT(const COrvoReqOptionDisposalField& r) {
    API_LOG_INFO(
        "COrvoReqOptionDisposalField: UserLocalID [%u]\t UnderlyingSecuritiesID[%.8s]\t Volume [%u]\t Method [%c]\t "
        "OwnerType [%c]\t BusinessUnit[%.8s]\t Operway [%.1s]",
        r.UserLocalID, r.UnderlyingSecuritiesID, r.Volume, r.Method, r.OwnerType, r.BusinessUnit, operway(r.Operway));
}

void logInsertOQO(const COrvoReqBilateralOrderInsertField& r) {
    API_LOG_INFO(
        "COrvoReqBilateralOrderInsertField: UserLocalID [%u]\t SecuritiesID[%.8s]\t OwnerType[%c]\t BidPx [%f]\t "
        "OfferPx [%f]\t BidVolume [%u]\t OfferVolume [%u]\t BidEffectFlag [%c]\t OfferEffectFlag [%c]\t "
        "BusinessUnit [%.8s]\t Operway [%.1s]",
        r.UserLocalID, r.SecuritiesID, r.OwnerType, r.BidPx, r.OfferPx, r.BidVolume, r.OfferVolume, r.BidEffectFlag,
        r.OfferEffectFlag, r.BusinessUnit, operway(r.Operway));
}

void logOMR(const COrvoReqOptionMarginField& r) {
    API_LOG_INFO(
        "COrvoReqOptionMarginField: UserLocalID [%u]\t MarginAcct[%.25s]\t BusinessUnit[%.8s]\t Operway [%.1s]",
        r.UserLocalID, r.MarginAcct, r.BusinessUnit, operway(r.Operway));
}

void logTenderOffer(const COrvoReqTenderOfferOrderField& r) {
    API_LOG_INFO(
        "COrvoReqTenderOfferOrderField: UserLocalID [%u]\t SecuritiesID [%.8s]\t Direction [%c]\t Volume [%u]\t "
        "Operway[%c]\t ExchangeFrontID[%d]\t TendererID [%.6s]\t OperWayEx[%.3s]",
        r.UserLocalID, r.SecuritiesID, r.Direction, r.Volume, r.Operway, r.ExchangeFrontID, r.TendererID, r.OperWayEx);
}

void logWarrantExercise(const COrvoReqWarrantExerciseOrderField& r) {
    API_LOG_INFO(
        "COrvoReqWarrantExerciseOrderField: UserLocalID[%u]\t SecuritiesID[%.8s]\t Direction[%c]\t LimitPrice[%f]\t "
        "Volume[%u]\t OrderType[%c]\t Operway[%c]\t ExchangeFrontID[%d]\t OperWayEx[%.3s]",
        r.UserLocalID, r.SecuritiesID, r.Direction, r.LimitPrice, r.Volume, r.OrderType, r.Operway, r.ExchangeFrontID,
        r.OperWayEx);
}

void logBatch(const COrvoReqBatchOrderInsertField& r) {
    switch (r.BatchType) {
        case '1':
            API_LOG_INFO(
                "COrvoReqBatchOrderInsertField: BatchType [%c]\t MaxOrderQty [%u]\t UserLocalID [%u]\t "
                "SecuritiesID [%.8s]\t Direction [%c]\t LimitPrice [%f]\t Volume [%u]\t OrderType [%c]\t "
                "BusinessUnit [%.8s]",
                r.BatchType, r.MaxOrderQty, r.UserLocalID, r.SecuritiesID, r.Direction, r.LimitPrice, r.Volume,
                r.OrderType, r.BusinessUnit);
            break;
        case '2':
            API_LOG_INFO(
                "COrvoReqBatchOrderInsertField: BatchType [%c]\t MaxOrderQty [%u]\t DecreaseQty [%u]\t "
                "UserLocalID [%u]\t SecuritiesID [%.8s]\t Direction [%c]\t LimitPrice [%f]\t Volume [%u]\t "
                "OrderType [%c]\t BusinessUnit [%.8s]",
                r.BatchType, r.MaxOrderQty, r.DecreaseQty, r.UserLocalID, r.SecuritiesID, r.Direction, r.LimitPrice,
                r.Volume, r.OrderType, r.BusinessUnit);
            break;
        default: {
            API_LOG_INFO("COrvoReqBatchOrderInsertField: BatchType [%c]\t BatchOrderQty [%u]", r.BatchType,
                         r.BatchOrderQty);
            const uint32_t count = r.BatchOrderQty < 100 ? r.BatchOrderQty : 100;
            for (uint32_t i = 0; i < count; ++i) {
                const COrvoReqOrderInsertField& o = r.ReqOrderInsertField[i];
                API_LOG_INFO(
                    "COrvoReqOrderInsertField: UserLocalID [%u]\t SecuritiesID [%.8s]\t Direction [%c]\t "
                    "LimitPrice [%f]\t Volume [%u]\t OrderType [%c]\t TimeCondition [0x%x]\t BusinessUnit [%.8s]\t "
                    "ErrorId [%hu]",
                    o.UserLocalID, o.SecuritiesID, o.Direction, o.LimitPrice, o.Volume, o.OrderType,
                    static_cast<unsigned>(static_cast<unsigned char>(o.TimeCondition)), o.BusinessUnit, o.ErrorId);
            }
            break;
        }
    }
}

void logQryOrder(const COrvoReqQryOrderField& r) {
    API_LOG_INFO(
        "COrvoReqQryOrderField: OrderSysID [%u]\t SecuritiesID [%.8s]\t UserLocalID [%u]\t TimeStart [%.9s]\t "
        "TimeEnd [%.9s]\t StartNum [%u]\t Num [%u]\t SortType [%u]\t QryOrderStatus [%hu]",
        r.OrderSysID, r.SecuritiesID, r.UserLocalID, r.TimeStart, r.TimeEnd, r.StartNum, r.Num,
        static_cast<unsigned>(r.SortType), r.QryOrderStatus);
}

void logQryTrade(const COrvoReqQryTradeField& r) {
    API_LOG_INFO(
        "COrvoReqQryTradeField: OrderSysID [%u]\t SecuritiesID [%.8s]\t TimeStart [%.9s]\t TimeEnd [%.9s]\t "
        "UserLocalID [%u]\t StartNum [%u]\t Num [%u]\t SortType [%u]",
        r.OrderSysID, r.SecuritiesID, r.TimeStart, r.TimeEnd, r.UserLocalID, r.StartNum, r.Num,
        static_cast<unsigned>(r.SortType));
}

void logQryClientAccount(const COrvoReqQryClientAccountField& r) {
    API_LOG_INFO("COrvoReqQryClientAccountField: AccountID [%.15s]", r.AccountID);
}

void logQryPosition(const COrvoReqQryPositionField& r) {
    API_LOG_INFO("COrvoReqQryPositionField: AccountID [%.15s]\t SecuritiesID[%.8s]\t Market[%c]", r.AccountID,
                 r.SecuritiesID, r.Market);
}

void logQryOptionPosition(const COrvoReqQryPositionField& r) {
    API_LOG_INFO("COrvoReqQryPositionField: AccountID [%.15s]\t SecuritiesID[%.8s]", r.AccountID, r.SecuritiesID);
}

void logQrySecurities(const COrvoReqQrySecuritiesField& r) {
    API_LOG_INFO("COrvoReqQrySecuritiesField: SecuritiesID[%.8s]", r.SecuritiesID);
}

void logQryRate(const COrvoReqQryStockFeeField& r) {
    API_LOG_INFO("COrvoReqQryStockFeeField: AccountID [%.15s]\t SecuritiesID[%.8s]\t SecuritiesType[%d]", r.AccountID,
                 r.SecuritiesID, r.SecuritiesType);
}

void logQryOptionRate(const COrvoReqQryOptionMarginFeeField& r) {
    API_LOG_INFO("COrvoReqQryOptionMarginFeeField: AccountID [%.15s]\t SecuritiesID[%.8s]", r.AccountID,
                 r.SecuritiesID);
}

void logCapTransfer(const COrvoReqCapTransferField& r) {
    API_LOG_INFO("COrvoReqCapTransferField: AccountID [%.15s]\t Fundamt [%f]", r.AccountID, r.Fundamt);
}

void logQryCapTransferRecord(const COrvoReqQryCapTransferRecordField& r) {
    API_LOG_INFO("COrvoReqQryCapTransferRecordField: OrgID [%.4s]\t AccountID [%.15s]", r.OrgID, r.AccountID);
}

void logQryOptionCombPosition(const COrvoReqQryOptionCombPositionField& r) {
    API_LOG_INFO("COrvoReqQryOptionCombPositionField: AccountID [%.15s]\t SecuritiesID[%.8s]", r.AccountID,
                 r.SecuritiesID);
}

void logPosTransfer(const COrvoReqPosTransferField& r) {
    API_LOG_INFO("COrvoReqPosTransferField: AccountID [%.15s]\t SecurityId [%.6s]\t Volume [%d]", r.AccountID,
                 r.SecuritiesID, r.Volume);
}

void logQryCentralTradingFund(const COrvoReqQryCentralTradingFundField& r) {
    API_LOG_INFO("COrvoReqQryCentralTradingFundField: AccountID [%.15s]\t RemarkMsg [%.32s]", r.AccountID, r.RemarkMsg);
}

void logQryStockQuota(const COrvoReqQryStockQuotaField& r) {
    API_LOG_INFO("COrvoReqQryStockQuotaField: AccountID [%.15s]\t SecuritiesType[%d]\t SecuritiesID[%.8s]", r.AccountID,
                 r.SecuritiesType, r.SecuritiesID);
}

void logQryInvestorInfo(const COrvoReqQryInvestorInfoField& r) {
    API_LOG_INFO("COrvoReqQryInvestorInfoField: AccountID [%.15s]", r.AccountID);
}

void logQryPrcProgramInfo(const COrvoReqQryPrcProgramInfoField& r) {
    API_LOG_INFO("COrvoReqQryPrcProgramInfoField: AccountID [%.15s]", r.AccountID);
    API_LOG_INFO("COrvoReqQryPrcProgramInfoField: PrcProgramType [%c]", r.PrcProgramType);
}

void logInOutPosition(const COrvoReqInOutPositionField& r) {
    API_LOG_INFO("COrvoReqInOutPositionField: AccountID [%.15s]\t SecurityId [%.6s] Volume [%d] InOutDirection[%c]",
                 r.AccountID, r.SecuritiesID, static_cast<int>(r.Volume), r.InOutDirection);
}

void logQryInOutPositionDetails(const COrvoReqQryInOutPositionDetailsField& r) {
    API_LOG_INFO("COrvoReqQryInOutPositionDetailsField: AccountID [%.15s]\t SecurityId [%.6s]", r.AccountID,
                 r.SecuritiesID);
}

void logQryExChangeGateWay(const COrvoReqQryExChangeGateWayField& r) {
    API_LOG_INFO("COrvoReqQryExChangeGateWayField: AccountID [%.15s]", r.AccountID);
}

void logQryEtfSecurities(const COrvoReqQryETFCreationRedemptionSecuritiesField& r) {
    API_LOG_INFO("COrvoReqQryETFCreationRedemptionComponentSecuritiesField: SecuritiesID[%.8s]", r.SecuritiesID);
}

void logQryEtfComponent(const COrvoReqQryETFCreationRedemptionComponentSecuritiesField& r) {
    API_LOG_INFO(
        "COrvoReqQryETFCreationRedemptionComponentSecuritiesField: SecuritiesID[%.8s]\t ComponentSecurityId[%.8s]",
        r.SecuritiesID, r.ComponentSecurityId);
}

void logQryPositionTransferRecord(const COrvoReqQryPositionTransferRecordField& r) {
    API_LOG_INFO("COrvoReqQryPositionTransferRecordField: AccountID [%.15s]\t SecurityId [%.6s]", r.AccountID,
                 r.SecuritiesID);
}

void logQryGateWaysRecord(const COrvoReqQryAvailableGateWayRecordField& r) {
    API_LOG_INFO("COrvoReqQryAvailableGateWayRecordField: AccountID [%.15s]\t", r.AccountID);
}

void logQryQFIIOrder(const COrvoReqQryQFIIOrderField& r) {
    API_LOG_INFO(
        "COrvoReqQryQFIIOrderField: OrderSysID [%u]\t SecuritiesID [%.8s]\t UserLocalID [%.32s]\t TimeStart [%.9s]\t "
        "TimeEnd [%.9s]\t StartNum [%u]\t Num [%u]\t SortType [%u]\t QryOrderStatus [%hu]",
        r.OrderSysID, r.SecuritiesID, r.UserLocalID, r.TimeStart, r.TimeEnd, r.StartNum, r.Num,
        static_cast<unsigned>(r.SortType), r.QryOrderStatus);
}

void logQryQFIITrade(const COrvoReqQryQFIITradeField& r) {
    API_LOG_INFO(
        "COrvoReqQryQFIITradeField: OrderSysID [%u]\t SecuritiesID [%.8s]\t TimeStart [%.9s]\t TimeEnd [%.9s]\t "
        "UserLocalID [%.32s]\t StartNum [%u]\t Num [%u]\t SortType [%u]",
        r.OrderSysID, r.SecuritiesID, r.TimeStart, r.TimeEnd, r.UserLocalID, r.StartNum, r.Num,
        static_cast<unsigned>(r.SortType));
}

void logQryQFIIPosition(const COrvoReqQryQFIIPositionField& r) {
    API_LOG_INFO("COrvoReqQryQFIIPositionField: AccountID [%.15s]\t SecuritiesID[%.8s]\t Market[%c]", r.AccountID,
                 r.SecuritiesID, r.Market);
}

void logBTFundTransfer(const COrvoReqBTCapTransferManagerField& r) {
    API_LOG_INFO("COrvoReqBTCapTransferManagerField: AccountID [%.15s]\t Fundamt[%f]\t Direction[%c]", r.AccountID,
                 r.Fundamt, r.Direction);
}

void logQryBTFundTransferRecord(const COrvoReqQryBTCapTransferManagerField& r) {
    API_LOG_INFO("COrvoReqQryBTCapTransferManagerField: AccountID [%.15s]", r.AccountID);
}

void logQryBtFund(const COrvoReqQryClientAccountFundManagerField& r) {
    API_LOG_INFO("COrvoReqQryClientAccountFundManagerField: AccountID [%.15s]\t Market[%c]", r.AccountID, r.Market);
}

}  // namespace request
