// Operations of OrvoSecuritiesCommApi that are not built yet. Each reports that
// nothing was sent; none of them pretends to have reached the counter.
#include "OrvoSecuritiesCommApi.h"

namespace {
int NotSentYet() {
    return -1;
}
}  // namespace

int OrvoSecuritiesCommApi::join() {
    return 0;
}

void OrvoSecuritiesCommApi::release() {
    apiStatus.Released();
}

int OrvoSecuritiesCommApi::checkPassword(const char* /*accountId*/, const char* /*password*/) {
    return NotSentYet();
}

void OrvoSecuritiesCommApi::registerSpi(OrvoSecuritiesTraderSpi* pspi) {
    spi = pspi;
}

int OrvoSecuritiesCommApi::commonFunc(const char* /*configPath*/, const char* /*command*/,
                                      const char* /*commandStruct*/, char /*market*/, int /*node*/, int /*nRequstID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqLogin(const char* /*configPath*/, const char* /*accountId*/, const char* /*password*/,
                                    int /*node*/, char /*market*/, int /*nRequestID*/) {
    return NotSentYet();
}

std::pair<char*, unsigned short> OrvoSecuritiesCommApi::getTradeUrl() {
    static char empty[1] = {0};
    return {empty, 0};
}

int OrvoSecuritiesCommApi::reqInitTrader(const char* /*srcTcpIp*/, uint16_t /*srcTcpPort*/, const char* /*srcUdpIp*/,
                                         uint16_t /*srcUdpPort*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqLoginEx(const ConfigParam* /*param*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqUpdatePwd(const COrvoReqUserPasswordUpdateField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqLogout(const char* /*accountId*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqInsertOrder(COrvoReqOrderInsertField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqInsertBatchOrder(COrvoReqBatchOrderInsertField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqCancelOrder(COrvoReqOrderActionField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqQryOrder(COrvoReqQryOrderField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqQryTrade(COrvoReqQryTradeField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqBTFundTransfer(COrvoReqBTCapTransferManagerField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqQryBTFundTransferRecord(COrvoReqQryBTCapTransferManagerField& /*inputField*/,
                                                      int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqQryRate(COrvoReqQryStockFeeField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqQryCentralTradingFund(COrvoReqQryCentralTradingFundField& /*inputField*/,
                                                    int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqInFund(COrvoReqCapTransferField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqOutFund(COrvoReqCapTransferField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqQryInOutFundRecord(COrvoReqQryCapTransferRecordField& /*inputField*/,
                                                 int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqInPosition(COrvoReqPosTransferField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqOutPosition(COrvoReqPosTransferField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqQryInOutPositionRecord(COrvoReqQryPositionTransferRecordField& /*inputField*/,
                                                     int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqInOutPosition(COrvoReqInOutPositionField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqQryInOutPositionDetails(COrvoReqQryInOutPositionDetailsField& /*inputField*/,
                                                      int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqQryGateWaysRecord(COrvoReqQryAvailableGateWayRecordField& /*inputField*/,
                                                int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqQryBtFund(COrvoReqQryClientAccountFundManagerField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqQryFund(COrvoReqQryClientAccountField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqQryPosition(COrvoReqQryPositionField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqQrySecurities(COrvoReqQrySecuritiesField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqQryETFCreationRedemptionComponentSecurities(
    COrvoReqQryETFCreationRedemptionComponentSecuritiesField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqQryETFCreationRedemptionSecurities(
    COrvoReqQryETFCreationRedemptionSecuritiesField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqQryRightsAndInterests(COrvoReqQryStockQuotaField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqQryInvestorInfo(COrvoReqQryInvestorInfoField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqQryPrcProgramInfo(COrvoReqQryPrcProgramInfoField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqQryExChangeGateWay(COrvoReqQryExChangeGateWayField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqQryQFIIOrder(COrvoReqQryQFIIOrderField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqQryQFIITrade(COrvoReqQryQFIITradeField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqQryQFIIPosition(COrvoReqQryQFIIPositionField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqTenderOfferOrder(COrvoReqTenderOfferOrderField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqWarrantExerciseOrder(COrvoReqWarrantExerciseOrderField& /*inputField*/,
                                                   int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::getRebuildFlag() {
    return 0;
}

int OrvoSecuritiesCommApi::reqInsertCombOrder(COrvoReqOptionCombInsertField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqInsertExercise(COrvoReqExerciseInsertField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqCancelExercise(COrvoReqOrderActionField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqInsertExerciseComb(COrvoReqExerciseCombInsertField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqCancelExerciseComb(COrvoReqOrderActionField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqOTU(COrvoReqSecuritiesLockField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqQryOptionPosition(COrvoReqQryPositionField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqQryOptionFund(COrvoReqQryClientAccountField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqQryOptionSecurities(COrvoReqQrySecuritiesField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqQryOptionRate(COrvoReqQryOptionMarginFeeField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqQryOptionCombPosition(COrvoReqQryOptionCombPositionField& /*inputField*/,
                                                    int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqOTT(COrvoReqOptionDisposalField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqCancelOTT(COrvoReqOrderActionField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqInsertOQO(COrvoReqBilateralOrderInsertField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqCancelOQO(COrvoReqOrderActionField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqOMR(COrvoReqOptionMarginField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

unsigned int OrvoSecuritiesCommApi::getSupervisionServerInfo() {
    return 0;
}
