// The library's implementation of OrvoSecuritiesTraderApi.
//
// The class is split by concern over several source files: construction and
// lifecycle here, and the request, login and dispatch operations in files of their
// own as they are built.
#ifndef ORVO_SECURITIES_COMM_API_H
#define ORVO_SECURITIES_COMM_API_H

#include <mutex>

#include "OrvoSecuritiesTraderApi.h"
#include "api_config.h"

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

private:
    OrvoSecuritiesTraderSpi* spi = nullptr;
    // The active configuration and the reader that loads candidates for it.
    ApiConfiguration apiConfigParam;
    bool m_released = false;
    std::mutex m_mutex;
};

#endif  // ORVO_SECURITIES_COMM_API_H
