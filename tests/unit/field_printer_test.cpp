// The field printer: every record type it prints, from a known image, against
// the line its format gives; the heading of every dispatched identifier; the
// edge cases of the line rules; masking of passwords in lines and dumps; and
// the lines as they reach the log.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "OrvoSecuritiesTraderApi.h"
#include "OrvoSecuritiesUserApiStruct.h"
#include "api/trade_dispatch.h"
#include "log/api_log.h"
#include "pipeline/ApiStatus.h"
#include "pipeline/api_disruptor.h"
#include "protocol/PrintRspOrRtnField.h"
#include "protocol/record_format.h"
#include "protocol/record_table.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kLine = 4096;

// Chooses the manager-side or trade-side formatter by the flag and writes into a stack buffer of
// kLine bytes. It returns a std::string copy, so callers get the text after the buffer goes out of
// scope.
std::string formatLine(bool manager, int id, const void* body, std::size_t length) {
    char line[kLine];
    // Both formatters take the identifier, the record bytes with their length, and the output
    // buffer with its capacity; they return the number of characters written.
    const std::size_t n = manager ? PrintRspOrRtnField::formatMIDLine(id, body, length, line, sizeof line)
                                  : PrintRspOrRtnField::formatTIDLine(id, body, length, line, sizeof line);
    // The returned count must equal the length of the terminated text. Every test that formats
    // through this helper also checks that the formatter does not count a terminator or stop short
    // of what it reports.
    EXPECT_EQ(n, std::strlen(line));
    // Copies up to the first zero byte. The std::string gets the same text the count was just
    // checked against.
    return line;
}

// Passes a typed record with exactly sizeof the record as its length. The formatter then sees
// every field of the struct and no bytes past it, unlike the 1024-byte images used by the table
// tests.
template <typename Record>
std::string formatRecord(bool manager, int id, const Record& record) {
    return formatLine(manager, id, &record, sizeof record);
}

template <typename Record>
Record zeroed() {
    // Declared without an initializer because the memset below sets every byte, padding and
    // reserved bytes included.
    Record record;
    // With every byte zero, text fields read as empty, codes as a zero byte (printed as a blank)
    // and numbers as 0. A test then only sets the fields it checks, and any unset field prints
    // predictably.
    std::memset(&record, 0, sizeof record);
    // Returned by value; the caller modifies its own copy.
    return record;
}

// One row per identifier: which space it belongs to, its number, and the text expected for it.
// Depending on the test, the text is the whole line or only the start of it.
struct LineCase {
    // True selects formatMIDLine for the manager channel's identifiers; false selects
    // formatTIDLine for the trade channel's.
    bool manager;
    // The same number can mean different records in the two spaces. For example, 12 is the
    // password-update answer on the trade side and the login answer on the manager side.
    int id;
    // Compared in full in the every-printer test. In the headings test only this many leading
    // characters of the line are compared.
    const char* expected;
};

// Every byte of the record is 0x41: text fields are full ("A" to the field's
// width, no terminator), codes are 'A', integers repeat 0x41 in each byte
// (16705, 1094795585, 4702111234474983745), a double of those bytes prints
// 2261634.509804, passwords are masked, reserved bytes are not shown.
const LineCase kEveryPrinter[] = {
    // PRspUserPasswordUpdateField
    {false, 12,
     "[TID_RSP_USER_UPDATE_PWD] COrvoRspUserPasswordUpdateField:"
     "\tAccountID[AAAAAAAAAAAAAAA]\tNewPassword[******]\tOldPassword[******]"},
    // PRspUserLoginField
    {false, 14,
     "[TID_RSP_USER_LOGIN] COrvoRspUserLoginField:"
     "\tTradingDay[AAAAAAAAA]\tLoginTime[AAAAAAAAA]\tMaxUserLocalID[1094795585]"
     "\tAccountID[AAAAAAAAAAAAAAA]\tSessionId[16705]\tToken[16705]\tSubClientIndex[65]"
     "\tTradeDestIp[AAAAAAAAAAAAAAA]\tTradeDestPort[16705]\tTradeFlag[65]\tOperway[A]\tMarket[A]"
     "\tTradeType[A]\tHeartBeatInterval[4702111234474983745]"
     "\tHeartBeatTimeout[4702111234474983745]\tIsInternetConnect[A]"
     "\tUdpTradeDestIp[AAAAAAAAAAAAAAA]\tUdpTradeDestPort[16705]\tSystemFeatures[1094795585]"},
    // PRspUserLogoutField
    {false, 16,
     "[TID_RSP_USER_LOGOUT] COrvoRspUserLogoutField:"
     "\tTradingDay[AAAAAAAAA]\tLogoutTime[AAAAAAAAA]\tMaxUserLocalID[1094795585]"
     "\tAccountID[AAAAAAAAAAAAAAA]\tSessionId[16705]"},
    // PRspInitTraderField
    {false, 18,
     "[TID_RSP_INIT_TRADER] COrvoRspInitTraderField:"
     "\tAccountID[AAAAAAAAAAAAAAA]"},
    // PRspQryOrderField
    {false, 20,
     "[TID_RSP_QRY_ORDER] COrvoRspQryOrderField:"
     "\tUserLocalID[1094795585]\tSecuritiesID[AAAAAAAA]\tDirection[A]\tCmbOffsetFlag[A]"
     "\tLimitPrice[2261634.509804]\tVolume[1094795585]\tOrderType[A]\tTimeCondition[A]"
     "\tMarket[A]\tOperway[A]\tOrderSysID[1094795585]\tOrderExchangeID[AAAAAAAAAAAAAAAA]"
     "\tTransactTime[AAAAAAAAAAAAAAAAAAAAA]\tDiscretionPrice[2261634.509804]"
     "\tTradeVolume[1094795585]\tLeavesVolume[1094795585]\tOrderStatus[A]"
     "\tCommission[2261634.509804]\tStampTax[2261634.509804]\tTransfer[2261634.509804]"
     "\tTrafficFee[2261634.509804]\tTotalFee[2261634.509804]\tMargin[2261634.509804]"
     "\tFrozenPremium[2261634.509804]\tAccountID[AAAAAAAAAAAAAAA]\tSubClientIndex[65]"
     "\tBusinessUnit[AAAAAAAA]\tStrOrderSysID[AAAAAAAAAA]\tOrderMessageId[65]"
     "\tSecuritiesType[65]\tPreOrderFlag[A]\tErrorId[16705]\tEndNum[1094795585]\tQryAgain[65]"
     "\tTotalNum[1094795585]\tInvestorID[AAAAAAAAAA]\tCustID[AAAAAAAAAAAAAAA]"
     "\tTradeAmount[2261634.509804]\tUnSyncOrderFlag[65]\tCoveredOrUncovered[A]"
     "\tOrigStrOrderSysID[AAAAAAAAAA]\tOrderSource[A]\tExchangeFrontID[1094795585]"
     "\tOperWayEx[AAA]\tTendererID[AAAAAA]"},
    // PRspQryTradeField
    {false, 22,
     "[TID_RSP_QRY_TRADE] COrvoRspQryTradeField:"
     "\tUserLocalID[1094795585]\tTradingDay[AAAAAAAAA]\tTradeVolume[1094795585]"
     "\tLeavesVolume[1094795585]\tSecuritiesID[AAAAAAAA]\tOrderTime[AAAAAAAAA]"
     "\tTradeTime[AAAAAAAAA]\tTradePrice[2261634.509804]\tTradeAmount[2261634.509804]"
     "\tTradeID[1094795585]\tMarket[A]\tCoveredOrUncovered[A]\tOrderSysID[1094795585]"
     "\tOrderExchangeID[AAAAAAAAAAAAAAAA]\tDirection[A]\tCmbOffsetFlag[A]"
     "\tCommission[2261634.509804]\tStampTax[2261634.509804]\tTransfer[2261634.509804]"
     "\tTotalFee[2261634.509804]\tMargin[2261634.509804]\tPremium[2261634.509804]"
     "\tAccountID[AAAAAAAAAAAAAAA]\tOrderStatus[A]\tStrOrderSysID[AAAAAAAAAA]"
     "\tExecID[AAAAAAAAAAAAAAAA]\tSubClientIndex[65]\tEndNum[1094795585]\tQryAgain[65]"
     "\tTotalNum[1094795585]\tInvestorID[AAAAAAAAAA]\tCustID[AAAAAAAAAAAAAAA]\tOrderSource[A]"
     "\tOrderType[A]\tRecordNum[16705]\tComponentSecurityID[AAAAAAAA]"
     "\tComponentSecuritySource[A]\tUseOldQty[1094795585]\tComponentTradeQty[1094795585]"
     "\tContAmtValue[2261634.509804]"},
    // PRspQryStockClientAccountField
    {false, 24,
     "[TID_RSP_QRY_STOCK_CLIENT_ACCOUNT] COrvoRspQryStockClientAccountField:"
     "\tAccountID[AAAAAAAAAAAAAAA]\tAcctStatus[A]\tFrozeCapital[2261634.509804]"
     "\tFrozenFee[2261634.509804]\tUsedFee[2261634.509804]\tInitTotalFund[2261634.509804]"
     "\tTotalFund[2261634.509804]\tSellFund[2261634.509804]\tBuyFund[2261634.509804]"
     "\tCurrGainLoss[2261634.509804]\tTotalGainLoss[2261634.509804]"
     "\tAvailableFund[2261634.509804]\tMarket[A]\tInvestorID[AAAAAAAAAA]"
     "\tCustID[AAAAAAAAAAAAAAA]\tFrozenFund[2261634.509804]\tWithdrawableFund[2261634.509804]"
     "\tReferenceAsset[2261634.509804]\tTotalReferenceMarketCap[2261634.509804]"
     "\tOrigWithdrawableFund[2261634.509804]"},
    // PRspQryStockPositionField
    {false, 26,
     "[TID_RSP_QRY_STOCK_POSITION] COrvoRspQryStockPositionField:"
     "\tAccountID[AAAAAAAAAAAAAAA]\tSecuritiesID[AAAAAAAA]\tSecuritiesType[65]"
     "\tSecuritiesSubType[AAAAA]\tTdBuyPosition[4702111234474983745]"
     "\tTdSellPosition[4702111234474983745]\tUnTdBuyPosition[4702111234474983745]"
     "\tUnTdSellPosition[4702111234474983745]\tUnTdFrozenCap[2261634.509804]"
     "\tYdPosition[4702111234474983745]\tYdTotalCost[2261634.509804]"
     "\tYdPositionLeft[4702111234474983745]\tTotalPosition[4702111234474983745]"
     "\tTotalCost[2261634.509804]\tAvgPrice[2261634.509804]"
     "\tCoveredFrozenPosition[4702111234474983745]\tMarket[A]"
     "\tRemainingPosition[4702111234474983745]\tAvailablePosition[4702111234474983745]"
     "\tDayTrading[A]\tInvestorID[AAAAAAAAAA]\tCustID[AAAAAAAAAAAAAAA]"
     "\tFrozenPosition[1094795585]\tAvailableCoverLockPosition[4702111234474983745]"
     "\tAvailableCreationQty[4702111234474983745]\tAvailableRedemptionQty[4702111234474983745]"
     "\tReferenceMarketCap[2261634.509804]"},
    // PRspQryStockSecuritiesField
    {false, 28,
     "[TID_RSP_QRY_STOCK_INISTRUMENT] COrvoRspQryStockSecuritiesField:"
     "\tSecuritiesID[AAAAAAAA]\tSecuritiesName[AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA]"
     "\tSecuritiesType[65]\tSecuritiesSubType[65]\tTickPrice[2261634.509804]\tCurrency[A]"
     "\tParValue[2261634.509804]\tPreSettlePrice[2261634.509804]\tLimitPriceClass[A]"
     "\tMaxLimitBuyVolume[4702111234474983745]\tMaxLimitSellVolume[4702111234474983745]"
     "\tMinLimitBuyVolume[4702111234474983745]\tMinLimitSellVolume[4702111234474983745]"
     "\tMaxMarketBuyVolume[4702111234474983745]\tMaxMarketSellVolume[4702111234474983745]"
     "\tMinMarketBuyVolume[4702111234474983745]\tMinMarketSellVolume[4702111234474983745]"
     "\tLowerPrice[2261634.509804]\tUpperPrice[2261634.509804]\tMarket[A]\tDayTrading[A]"
     "\tStockLevel[A]\tLotSize[1094795585]\tIssueType[65]\tIsRegistration[A]\tIsNoTrading[65]"
     "\tPreClosePrice[2261634.509804]"},
    // PRspQryStockFeeField
    {false, 30,
     "[TID_RSP_QRY_COMMISSION_RATE] COrvoRspQryStockFeeField:"
     "\tAccountID[AAAAAAAAAAAAAAA]\tSecuritiesID[AAAAAAAA]\tDepartID[AAAAAAAAAAAA]"
     "\tStampTaxRate[2261634.509804]\tTransferFee[2261634.509804]\tCommRate[2261634.509804]"
     "\tTrafficFee[2261634.509804]\tMarket[A]\tSecuritiesType[65]\tMinCommission[2261634.509804]"
     "\tMoreFreeze[2261634.509804]\tETFCreationRedemptionExtraFee[2261634.509804]"
     "\tETFCreationRedemptionCommFeeRate[2261634.509804]"
     "\tETFCreationRedemptionTransferFeeRate[2261634.509804]"},
    // PRspCapTransferField
    {false, 40,
     "[TID_RSP_FREEZE_CAP] COrvoRspCapTransferField:"
     "\tOrgID[AAAA]\tAccountID[AAAAAAAAAAAAAAA]\tCurrency[A]\tSno[1094795585]"
     "\tBefFundavl[2261634.509804]\tFundbal[2261634.509804]\tAftFundavl[2261634.509804]"
     "\tBefCashbal[2261634.509804]\tAftCashbal[2261634.509804]\tFundamt[2261634.509804]"
     "\tctErrorId[1094795585]\tctErrorMsg[AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA]"
     "\tIsUpdateFpgaFund[65]\tTransferType[65]"},
    // PRspQryCapTransferRecordField
    {false, 44,
     "[TID_RSP_QRY_CAP_TRANSFER_RECORD] COrvoRspQryCapTransferRecordField:"
     "\tOrgID[AAAA]\tAccountID[AAAAAAAAAAAAAAA]\tFundamt[2261634.509804]\tDirection[A]"
     "\tSno[1094795585]\tTime[AAAAAAAAA]\tMarket[A]\tActionSource[65]"},
    // PRspQryOrderFlowField
    {false, 52,
     "[TID_RSP_QRY_ORDER_FLOW] COrvoRspQryOrderFlowField:"
     "\tAccountID[AAAAAAAAAAAAAAA]\tFlowCount[1094795585]\tMarket[A]"},
    // PRspPosTransferField
    {false, 56,
     "[TID_RSP_FREEZE_POSITION] COrvoRspPosTransferField:"
     "\tOrgID[AAAA]\tAccountID[AAAAAAAAAAAAAAA]\tInvestorID[AAAAAAAAAA]\tSecuritiesID[AAAAAAAA]"
     "\tIsUpdateFpgaStock[65]\tSno[1094795585]\tstkeffect[1094795585]"
     "\tptErrorMsg[AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA]"},
    // PRspQryCentralTradingFundField
    {false, 60,
     "[TID_RSP_QRY_CENTRAL_TRADING_FUND] COrvoRspQryCentralTradingFundField:"
     "\tOrgID[AAAA]\tCustId[AAAAAAAAAAAAAAA]\tAccountID[AAAAAAAAAAAAAAA]\tCurrency[A]"
     "\tFundbal[2261634.509804]\tFundavl[2261634.509804]\tFund[2261634.509804]"
     "\tFundseq[1094795585]"},
    // PRspQryStockQuotaField
    {false, 62,
     "[TID_RSP_QRY_STOCK_QUOTA] COrvoRspQryStockQuotaField:"
     "\tAccountID[AAAAAAAAAAAAAAA]\tSecuritiesType[65]\tSecuritiesID[AAAAAAAA]"
     "\tStockQuota[4702111234474983745]\tStockHoldQuota[4702111234474983745]"
     "\tStockAvlQuota[4702111234474983745]\tMarket[A]\tMainBoardStockQuota[4702111234474983745]"
     "\tTechBoardStockQuota[4702111234474983745]"},
    // PRspQryInvestorInfoField
    {false, 64,
     "[TID_RSP_QRY_INVESTOR_INFO] COrvoRspQryInvestorInfoField:"
     "\tAccountID[AAAAAAAAAAAAAAA]\tMarket[A]\tInvestorID[AAAAAAAAAA]"
     "\tInvestorName[AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA]"
     "\tInvestorRights[AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA]\tInvestorPbu[AAAAAAAAAA]"
     "\tCustID[AAAAAAAAAAAAAAA]\tInvestorFlag[65]"},
    // PRtnExchangeGateWayField
    {false, 76,
     "[TID_RSP_QRY_EXCHANGE_GATEWAY] COrvoRtnExChangeGateWayField:"
     "\tAccountID[AAAAAAAAAAAAAAA]\tChannelType[65]\tGateWayID[65]\tGateWayType[65]"
     "\tGateWayStatus[65]\tEnterTime[4702111234474983745]\tMarket[A]"},
    // PRtnInOutPosition
    {false, 78,
     "[TID_RTN_INOUT_POSITION] COrvoRtnInOutPositionField:"
     "\tAccountID[AAAAAAAAAAAAAAA]\tSecuritiesID[AAAAAAAA]\tMarket[A]\tVolume[1094795585]"
     "\tInOutDirection[A]\tSerialNum[4702111234474983745]\tTime[4702111234474983745]"
     "\tInOutMode[65]"},
    // PRspRebuildFinishField
    {false, 93,
     "[TID_REBUILD_FINISH] COrvoRspRebuildFinishField:"
     "\tAccountID[AAAAAAAAAAAAAAA]"},
    // PRspQryETFCreationRedemptionSecurities
    {false, 97,
     "COrvoRspQryETFCreationRedemptionSecuritiesField:"
     "\tSecuritiesID[AAAAAAAA]\tSecurityName[AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA]"
     "\tSecuritiesSource[A]\tCreationRedemptionUnit[1094795585]"
     "\tEstimateCashComponent[2261634.509804]\tMaxCashRatio[2261634.509804]\tCreationRight[A]"
     "\tRedemptionRight[A]\tRecordNum[16705]\tTotalRecordNum[1094795585]"
     "\tCashComponent[2261634.509804]\tNAVperCU[2261634.509804]\tNAV[2261634.509804]"
     "\tDividendPerCU[2261634.509804]\tCustomerCreationDisallows[A]"
     "\tCustomerRedemptionDisallows[A]"},
    // PRspQryETFCreationRedemptionComponentSecurities
    {false, 99,
     "COrvoRspQryETFCreationRedemptionComponentSecuritiesField:"
     "\tSecuritiesID[AAAAAAAA]\tComponentSecurityId[AAAAAAAA]"
     "\tComponentSecurityName[AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA]"
     "\tComponentSecuritySource[A]\tSubstituteFlag[A]\tComponentShare[1094795585]"
     "\tPremiumRatio[2261634.509804]\tDiscountRatio[2261634.509804]"
     "\tCreationCashSubstitute[2261634.509804]\tRedemptionCashSubstitute[2261634.509804]"},
    // PRspOrderInsertField
    {false, 102,
     "[TID_RSP_ORDER_INSERT] COrvoRspOrderInsertField:"
     "\tOrderSysID[1094795585]\tUserLocalID[1094795585]\tSecuritiesID[AAAAAAAA]\tDirection[A]"
     "\tCmbOffsetFlag[A]\tLimitPrice[2261634.509804]\tVolume[1094795585]\tOrderType[A]"
     "\tTimeCondition[A]\tMarket[A]\tPreOrderFlag[A]\tErrorId[16705]\tSubClientIndex[65]"
     "\tBusinessUnit[AAAAAAAA]\tStrOrderSysID[AAAAAAAAAA]\tAccountID[AAAAAAAAAAAAAAA]"
     "\tOrderExchangeID[AAAAAAAAAAAAAAAA]\tExchangeFrontID[65]\tCoveredOrUncovered[A]"},
    // PRspOrderActionField
    {false, 104,
     "[TID_RSP_ORDER_ACTION] COrvoRspOrderActionField:"
     "\tOrderSysID[1094795585]\tUserLocalID[1094795585]\tOrigSysID[1094795585]"
     "\tOrigUserLocalID[1094795585]\tOrigStrOrderSysID[AAAAAAAAAA]\tPreOrderFlag[A]"
     "\tErrorId[16705]\tSubClientIndex[65]\tBusinessUnit[AAAAAAAA]\tOwnerType[65]"
     "\tStrOrderSysID[AAAAAAAAAA]\tAccountID[AAAAAAAAAAAAAAA]\tMarket[A]"
     "\tOrderExchangeID[AAAAAAAAAAAAAAAA]\tExchangeFrontID[65]\tTendererID[AAAAAA]"},
    // PRspSecuritiesLockField
    {false, 110,
     "[TID_RSP_LOCK_INSERT] COrvoRspSecuritiesLockField:"
     "\t"},
    // PRspExerciseInsertField
    {false, 112,
     "[TID_RSP_EXERCISE_INSERT] COrvoRspExerciseInsertField:"
     "\t"},
    // PRspExerciseCombInsertField
    {false, 121,
     "[TID_RSP_EXERCISE_COMB_INSERT] COrvoRspExerciseCombInsertField:"
     "\t"},
    // PRtnExerciseCombOrderField
    {false, 126,
     "[TID_EXERCISE_COMB_RTN_ORDER] COrvoRtnExerciseCombOrderField:"
     "\t"},
    // PRtnCapTransferDetailsField
    {false, 127,
     "[TID_RTN_CAP_TRANSFER_DETAILS] COrvoRtnCapTransferDetailsField:"
     "\tAccountID[AAAAAAAAAAAAAAA]\tFundamt[2261634.509804]\tDirection[A]\tTime[AAAAAAAAA]"
     "\tSystemID[65]\tSystemID1[65]\tAvailable[2261634.509804]\tSubClientIndex[65]"
     "\tRecoveryFlag[65]\tMarket[A]"},
    // PRspBilateralOrderInsertField
    {false, 138,
     "[TID_RSP_ORDER_QUOTE] COrvoRspBilateralOrderInsertField:"
     "\t"},
    // PRspQryPositionTransferRecordField
    {false, 152,
     "[TID_RSP_QRY_POSITION_TRANSFER_RECORD] COrvoRspQryPositionTransferRecordField:"
     "\tOrgID[AAAA]\tAccountID[AAAAAAAAAAAAAAA]\tSecuritiesID[AAAAAAAA]\tStkeffect[1094795585]"
     "\tDirection[A]\tIsUpdateFpgaFund[65]"
     "\tposTransMsg[AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA]\tTime[AAAAAAAAA]"
     "\tSno[1094795585]"},
    // PRspQryAvailableGateWayRecordField
    {false, 154,
     "[TID_RSP_QRY_GATEWAYS_RECORD] COrvoRspQryAvailableGateWayRecordField:"
     "\tAccountID[AAAAAAAAAAAAAAA]\tMarket[A]"
     "\tBidGateWays[AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA]"
     "\tBondGateWays[AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA]"},
    // PRspQryQFIIOrderField
    {false, 156,
     "[TID_RSP_QRY_QFII_ORDER] COrvoRspQryQFIIOrderField:"
     "\tUserLocalID[AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA]\tSecuritiesID[AAAAAAAA]\tDirection[A]"
     "\tCmbOffsetFlag[A]\tLimitPrice[2261634.509804]\tVolume[1094795585]\tOrderType[A]"
     "\tTimeCondition[A]\tMarket[A]\tOperway[A]\tOrderSysID[1094795585]"
     "\tOrderExchangeID[AAAAAAAAAAAAAAAA]\tTransactTime[AAAAAAAAAAAAAAAAAAAAA]"
     "\tDiscretionPrice[2261634.509804]\tTradeVolume[1094795585]\tLeavesVolume[1094795585]"
     "\tOrderStatus[A]\tCommission[2261634.509804]\tStampTax[2261634.509804]"
     "\tTransfer[2261634.509804]\tTrafficFee[2261634.509804]\tTotalFee[2261634.509804]"
     "\tMargin[2261634.509804]\tFrozenPremium[2261634.509804]\tAccountID[AAAAAAAAAAAAAAA]"
     "\tSubClientIndex[65]\tBusinessUnit[AAAAAAAA]\tStrOrderSysID[AAAAAAAAAA]"
     "\tOrderMessageId[65]\tSecuritiesType[65]\tPreOrderFlag[A]\tErrorId[16705]"
     "\tEndNum[1094795585]\tQryAgain[65]\tTotalNum[1094795585]\tInvestorID[AAAAAAAAAA]"
     "\tCustID[AAAAAAAAAAAAAAA]\tTradeAmount[2261634.509804]\tUnSyncOrderFlag[65]"
     "\tCoveredOrUncovered[A]\tOrigStrOrderSysID[AAAAAAAAAA]\tOrderSource[A]"
     "\tExchangeFrontID[1094795585]"},
    // PRspQryQFIITradeField
    {false, 158,
     "[TID_RSP_QRY_QFII_TRADE] COrvoRspQryQFIITradeField:"
     "\tUserLocalID[AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA]\tTradingDay[AAAAAAAAA]"
     "\tTradeVolume[1094795585]\tLeavesVolume[1094795585]\tSecuritiesID[AAAAAAAA]"
     "\tOrderTime[AAAAAAAAA]\tTradeTime[AAAAAAAAA]\tTradePrice[2261634.509804]"
     "\tTradeAmount[2261634.509804]\tTradeID[1094795585]\tMarket[A]\tCoveredOrUncovered[A]"
     "\tOrderSysID[1094795585]\tOrderExchangeID[AAAAAAAAAAAAAAAA]\tDirection[A]"
     "\tCmbOffsetFlag[A]\tCommission[2261634.509804]\tStampTax[2261634.509804]"
     "\tTransfer[2261634.509804]\tTotalFee[2261634.509804]\tMargin[2261634.509804]"
     "\tPremium[2261634.509804]\tAccountID[AAAAAAAAAAAAAAA]\tOrderStatus[A]"
     "\tStrOrderSysID[AAAAAAAAAA]\tExecID[AAAAAAAAAAAAAAAA]\tSubClientIndex[65]"
     "\tEndNum[1094795585]\tQryAgain[65]\tTotalNum[1094795585]\tInvestorID[AAAAAAAAAA]"
     "\tCustID[AAAAAAAAAAAAAAA]\tOrderSource[A]\tOrderType[A]\tRecordNum[16705]"
     "\tComponentSecurityID[AAAAAAAA]\tComponentSecuritySource[A]\tUseOldQty[1094795585]"
     "\tComponentTradeQty[1094795585]\tContAmtValue[2261634.509804]\tQryEtfTradeFlag[65]"},
    // PRspQryQFIIStockPositionField
    {false, 160,
     "[TID_RSP_QRY_QFII_STOCK_POSITION] COrvoRspQryQFIIStockPositionField:"
     "\tAccountID[AAAAAAAAAAAAAAA]\tSecuritiesID[AAAAAAAA]\tSecuritiesType[65]"
     "\tTdBuyPosition[1094795585]\tTdSellPosition[4702111234474983745]"
     "\tUnTdBuyPosition[1094795585]\tUnTdSellPosition[1094795585]\tYdPosition[1094795585]"
     "\tYdPositionLeft[1094795585]\tTotalCost[2261634.509804]\tMarket[A]\tDayTrading[A]"
     "\tInvestorID[AAAAAAAAAA]\tCustID[AAAAAAAAAAAAAAA]\tTdCreationQty[1094795585]"
     "\tTdRedemptionQty[1094795585]\tUnTdCreationQty[1094795585]\tInOutPosition[1094795585]"
     "\tUnTdRedemptionQty[1094795585]\tUnTdSellFromRedemptionQty[1094795585]"
     "\tUnTdSellFromCreationQty[1094795585]"},
    // PRtnOrderField
    {false, 214,
     "[TID_RTN_ORDER] COrvoRtnOrderField:"
     "\tUserLocalID[1094795585]\tSecuritiesID[AAAAAAAA]\tDirection[A]\tCmbOffsetFlag[A]"
     "\tLimitPrice[2261634.509804]\tVolume[1094795585]\tOrderType[A]\tTimeCondition[A]"
     "\tMarket[A]\tCoveredOrUncovered[A]\tOrderSysID[1094795585]"
     "\tOrderExchangeID[AAAAAAAAAAAAAAAA]\tTransactTime[AAAAAAAAAAAAAAAAAAAAA]"
     "\tDiscretionPrice[2261634.509804]\tTradeVolume[1094795585]\tLeavesVolume[1094795585]"
     "\tOrderStatus[A]\tMargin[2261634.509804]\tFrozenPremium[2261634.509804]"
     "\tFrozenFee[2261634.509804]\tSubClientIndex[65]\tBusinessUnit[AAAAAAAA]\tRecoveryFlag[65]"
     "\tStrOrderSysID[AAAAAAAAAA]\tAccountID[AAAAAAAAAAAAAAA]\tExchangeFrontID[65]"
     "\tOrigUserLocalID[1094795585]\tOrigOrderSysID[1094795585]\tOrigStrOrderSysID[AAAAAAAAAA]"
     "\tTendererID[AAAAAA]\tExecID[AAAAAAAAAAAAAAAA]"},
    // PRtnExerciseOrderField
    {false, 215,
     "[TID_RTN_EXERCISE] COrvoRtnExerciseOrderField:"
     "\t"},
    // PRtnTradeField
    {false, 217,
     "[TID_RTN_TRADE] COrvoRtnTradeField:"
     "\tUserLocalID[1094795585]\tSecuritiesID[AAAAAAAA]\tDirection[A]\tCombOffsetFlag[A]"
     "\tLimitPrice[2261634.509804]\tVolume[1094795585]\tOrderType[A]\tTimeCondition[A]"
     "\tMarket[A]\tCoveredOrUncovered[A]\tOrderSysID[1094795585]"
     "\tOrderExchangeID[AAAAAAAAAAAAAAAA]\tTradeID[1094795585]\tTradePrice[2261634.509804]"
     "\tTradeVolume[1094795585]\tLeavesVolume[1094795585]\tTransactTime[AAAAAAAAAAAAAAAAAAAAA]"
     "\tOrigTime[AAAAAAAAAAAAAAAAAAAAA]\tOrderStatus[A]\tTotalValueTraded[2261634.509804]"
     "\tCommission[2261634.509804]\tStampTax[2261634.509804]\tTransfer[2261634.509804]"
     "\tTotalFee[2261634.509804]\tMargin[2261634.509804]\tPremium[2261634.509804]"
     "\tSubClientIndex[65]\tBusinessUnit[AAAAAAAA]\tRecoveryFlag[65]\tStrOrderSysID[AAAAAAAAAA]"
     "\tAccountID[AAAAAAAAAAAAAAA]\tExecID[AAAAAAAAAAAAAAAA]\tExchangeFrontID[65]"
     "\tCumQty[1094795585]\tRecordNum[16705]\tComponentSecurityID[AAAAAAAA]"
     "\tComponentSecuritySource[A]\tUseOldQty[1094795585]\tComponentTradeQty[1094795585]"
     "\tContAmtValue[2261634.509804]"},
    // PRtnSecuritiesLockField
    {false, 241,
     "[TID_RTN_LOCK] COrvoRtnSecuritiesLockField:"
     "\t"},
    // PRtnBilateralOrderField
    {false, 243,
     "[TID_RTN_ORDER_QUOTE] COrvoRtnBilateralOrderField:"
     "\t"},
    // PRspUserLoginManagerField
    {true, 12,
     "[MID_RSP_USER_LOGIN] COrvoRspUserLoginManagerField:"
     "\tTradingDay[AAAAAAAAA]\tLoginTime[AAAAAAAAA]\tAccountID[AAAAAAAAAAAAAAA]"
     "\tSessionId[16705]\tToken[16705]\tOperway[A]\tCounterUrl[AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA]"
     "\tSubClientIndex[65]\tHeartBeatInterval[4702111234474983745]"
     "\tHeartBeatTimeout[4702111234474983745]\tIsInternetConnect[A]"},
    // PRspUserLogoutManagerField
    {true, 14,
     "[MID_RSP_USER_LOGOUT] COrvoRspUserLogoutManagerField:"
     "\tTradingDay[AAAAAAAAA]\tLogoutTime[AAAAAAAAA]\tAccountID[AAAAAAAAAAAAAAA]"
     "\tSessionId[16705]"},
    // PRspBTCapTransferManagerField
    {true, 16,
     "[MID_RSP_BT_CAP_TRANSFER] COrvoRspBTCapTransferManagerField:"
     "\tUniqueNumber[1094795585]\tOrgID[AAAA]\tAccountID[AAAAAAAAAAAAAAA]\tCurrency[A]"
     "\tFundamt[2261634.509804]\tDirection[A]"},
    // PRspQryBTCapTransferManagerField
    {true, 18,
     "[MID_RSP_QRY_BT_CAP_TRANSFER] COrvoRspQryBTCapTransferManagerField:"
     "\tUniqueNumber[1094795585]\tOrgID[AAAA]\tAccountID[AAAAAAAAAAAAAAA]\tCurrency[A]"
     "\tFund[2261634.509804]\tDirection[A]\tTime[AAAAAAAAA]\tErrorID[1094795585]\tStatus[A]"
     "\tIsFundReversal[A]\tReversalCounter[AA]\tReversalResult[A]\tisAutoTrans[A]"},
    // PRspQryClientAccountFundManagerField
    {true, 20,
     "[MID_RSP_QRY_CLIENT_ACCOUNT_FUND] COrvoRspQryClientAccountFundManagerField:"
     "\tAccountID[AAAAAAAAAAAAAAA]\tAvailableFund[2261634.509804]\tAvailableCash[2261634.509804]"
     "\tFrozeCapital[2261634.509804]\tFrozenFee[2261634.509804]\tUsedFee[2261634.509804]"
     "\tInitTotalFund[2261634.509804]\tSellFund[2261634.509804]\tBuyFund[2261634.509804]"
     "\tMarket[A]"},
    // PRtnBtCapTransferManagerField
    {true, 81,
     "[MID_RTN_BT_CAP_TRANSFER] COrvoRtnBtCapTransferManagerField:"
     "\tUniqueNumber[1094795585]\tOrgID[AAAA]\tAccountID[AAAAAAAAAAAAAAA]\tCurrency[A]"
     "\tFundamt[2261634.509804]\tDirection[A]\tStatus[A]"},
};

// The 1024-byte image is longer than any record listed. The expected lines still end at each
// record's last shown field, which shows that the formatter reads only the fields its table lists.
TEST(FieldPrinter, EveryRecordTypePrintsEveryShownFieldInRecordOrder) {
    // Every byte is 0x41, so each field type produces one fixed value; the table's opening comment
    // gives those values.
    std::vector<unsigned char> image(1024, 0x41);
    // EXPECT rather than ASSERT, so one failing identifier does not hide failures in the rest of
    // the table.
    for (const LineCase& c : kEveryPrinter) {
        // The streamed suffix names the space and the identifier of the failing row, because the
        // expected strings alone are long and hard to tell apart.
        EXPECT_EQ(formatLine(c.manager, c.id, image.data(), image.size()), c.expected)
            << (c.manager ? "MID " : "TID ") << c.id;
    }
}

// The heading of every identifier the printer knows: its catalogue name in
// brackets (none for the two ETF answers), then the record it prints.
const LineCase kHeadings[] = {
    {false, 12, "[TID_RSP_USER_UPDATE_PWD] COrvoRspUserPasswordUpdateField:"},
    {false, 14, "[TID_RSP_USER_LOGIN] COrvoRspUserLoginField:"},
    {false, 16, "[TID_RSP_USER_LOGOUT] COrvoRspUserLogoutField:"},
    {false, 18, "[TID_RSP_INIT_TRADER] COrvoRspInitTraderField:"},
    {false, 20, "[TID_RSP_QRY_ORDER] COrvoRspQryOrderField:"},
    {false, 22, "[TID_RSP_QRY_TRADE] COrvoRspQryTradeField:"},
    {false, 24, "[TID_RSP_QRY_STOCK_CLIENT_ACCOUNT] COrvoRspQryStockClientAccountField:"},
    {false, 26, "[TID_RSP_QRY_STOCK_POSITION] COrvoRspQryStockPositionField:"},
    {false, 28, "[TID_RSP_QRY_STOCK_INISTRUMENT] COrvoRspQryStockSecuritiesField:"},
    {false, 30, "[TID_RSP_QRY_COMMISSION_RATE] COrvoRspQryStockFeeField:"},
    {false, 40, "[TID_RSP_FREEZE_CAP] COrvoRspCapTransferField:"},
    {false, 42, "[TID_RSP_UNFREEZE_CAP] COrvoRspCapTransferField:"},
    {false, 44, "[TID_RSP_QRY_CAP_TRANSFER_RECORD] COrvoRspQryCapTransferRecordField:"},
    {false, 52, "[TID_RSP_QRY_ORDER_FLOW] COrvoRspQryOrderFlowField:"},
    {false, 56, "[TID_RSP_FREEZE_POSITION] COrvoRspPosTransferField:"},
    {false, 58, "[TID_RSP_UNFREEZE_POSITION] COrvoRspPosTransferField:"},
    {false, 60, "[TID_RSP_QRY_CENTRAL_TRADING_FUND] COrvoRspQryCentralTradingFundField:"},
    {false, 62, "[TID_RSP_QRY_STOCK_QUOTA] COrvoRspQryStockQuotaField:"},
    {false, 64, "[TID_RSP_QRY_INVESTOR_INFO] COrvoRspQryInvestorInfoField:"},
    {false, 76, "[TID_RSP_QRY_EXCHANGE_GATEWAY] COrvoRtnExChangeGateWayField:"},
    {false, 77, "[TID_RTN_EXCHANGE_GATEWAY] COrvoRtnExChangeGateWayField:"},
    {false, 78, "[TID_RTN_INOUT_POSITION] COrvoRtnInOutPositionField:"},
    {false, 93, "[TID_REBUILD_FINISH] COrvoRspRebuildFinishField:"},
    {false, 97, "COrvoRspQryETFCreationRedemptionSecuritiesField:"},
    {false, 99, "COrvoRspQryETFCreationRedemptionComponentSecuritiesField:"},
    {false, 102, "[TID_RSP_ORDER_INSERT] COrvoRspOrderInsertField:"},
    {false, 201, "[TID_ERR_ORDER_INSERT] COrvoRspOrderInsertField:"},
    {false, 104, "[TID_RSP_ORDER_ACTION] COrvoRspOrderActionField:"},
    {false, 114, "[TID_RSP_EXERCISE_ACTION] COrvoRspOrderActionField:"},
    {false, 123, "[TID_RSP_EXERCISE_COMB_ACTION] COrvoRspOrderActionField:"},
    {false, 125, "[TID_ERR_EXERCISE_COMB_ACTION] COrvoRspOrderActionField:"},
    {false, 135, "[TID_RSP_DISPOSAL_ACTION] COrvoRspOrderActionField:"},
    {false, 136, "[TID_ERR_DISPOSAL_ACTION] COrvoRspOrderActionField:"},
    {false, 141, "[TID_RSP_QUOTE_ACTION] COrvoRspOrderActionField:"},
    {false, 142, "[TID_ERR_QUOTE_ACTION] COrvoRspOrderActionField:"},
    {false, 203, "[TID_ERR_ORDER_ACTION] COrvoRspOrderActionField:"},
    {false, 213, "[TID_ERR_EXERCISE_ACTION] COrvoRspOrderActionField:"},
    {false, 110, "[TID_RSP_LOCK_INSERT] COrvoRspSecuritiesLockField:"},
    {false, 209, "[TID_ERR_LOCK_INSERT] COrvoRspSecuritiesLockField:"},
    {false, 112, "[TID_RSP_EXERCISE_INSERT] COrvoRspExerciseInsertField:"},
    {false, 211, "[TID_ERR_EXERCISE_INSERT] COrvoRspExerciseInsertField:"},
    {false, 121, "[TID_RSP_EXERCISE_COMB_INSERT] COrvoRspExerciseCombInsertField:"},
    {false, 124, "[TID_ERR_EXERCISE_COMB_INSERT] COrvoRspExerciseCombInsertField:"},
    {false, 126, "[TID_EXERCISE_COMB_RTN_ORDER] COrvoRtnExerciseCombOrderField:"},
    {false, 127, "[TID_RTN_CAP_TRANSFER_DETAILS] COrvoRtnCapTransferDetailsField:"},
    {false, 138, "[TID_RSP_ORDER_QUOTE] COrvoRspBilateralOrderInsertField:"},
    {false, 139, "[TID_ERR_ORDER_QUOTE] COrvoRspBilateralOrderInsertField:"},
    {false, 152, "[TID_RSP_QRY_POSITION_TRANSFER_RECORD] COrvoRspQryPositionTransferRecordField:"},
    {false, 154, "[TID_RSP_QRY_GATEWAYS_RECORD] COrvoRspQryAvailableGateWayRecordField:"},
    {false, 156, "[TID_RSP_QRY_QFII_ORDER] COrvoRspQryQFIIOrderField:"},
    {false, 158, "[TID_RSP_QRY_QFII_TRADE] COrvoRspQryQFIITradeField:"},
    {false, 160, "[TID_RSP_QRY_QFII_STOCK_POSITION] COrvoRspQryQFIIStockPositionField:"},
    {false, 214, "[TID_RTN_ORDER] COrvoRtnOrderField:"},
    {false, 215, "[TID_RTN_EXERCISE] COrvoRtnExerciseOrderField:"},
    {false, 217, "[TID_RTN_TRADE] COrvoRtnTradeField:"},
    {false, 241, "[TID_RTN_LOCK] COrvoRtnSecuritiesLockField:"},
    {false, 243, "[TID_RTN_ORDER_QUOTE] COrvoRtnBilateralOrderField:"},
    {true, 12, "[MID_RSP_USER_LOGIN] COrvoRspUserLoginManagerField:"},
    {true, 14, "[MID_RSP_USER_LOGOUT] COrvoRspUserLogoutManagerField:"},
    {true, 16, "[MID_RSP_BT_CAP_TRANSFER] COrvoRspBTCapTransferManagerField:"},
    {true, 18, "[MID_RSP_QRY_BT_CAP_TRANSFER] COrvoRspQryBTCapTransferManagerField:"},
    {true, 20, "[MID_RSP_QRY_CLIENT_ACCOUNT_FUND] COrvoRspQryClientAccountFundManagerField:"},
    {true, 81, "[MID_RTN_BT_CAP_TRANSFER] COrvoRtnBtCapTransferManagerField:"},
};

// Checks only headings, so it can cover identifiers that share a record with another one, such as
// 42 with 40 or 201 with 102. The full-line table lists each record only once.
TEST(FieldPrinter, EveryDispatchedIdentifierIsHeadedByItsNameAndRecord) {
    // A zero image makes every field empty or 0. The heading must come out the same whatever the
    // body holds.
    const std::vector<unsigned char> image(1024, 0);
    for (const LineCase& c : kHeadings) {
        // The whole line is formatted even though only its start is compared, so the length check
        // inside formatLine still runs for every heading.
        const std::string line = formatLine(c.manager, c.id, image.data(), image.size());
        // compare(0, n, expected) returning 0 means the line begins with the expected heading.
        // Whatever follows the colon is not checked here.
        EXPECT_EQ(line.compare(0, std::strlen(c.expected), c.expected), 0)
            << (c.manager ? "MID " : "TID ") << c.id << ": " << line;
    }
}

// Sets each printed field of the order-insert answer to a distinct value. A field printed out of
// place, or under the wrong name, then breaks the single full-line comparison.
TEST(FieldPrinter, OrderInsertAnswerShowsEachValueAtItsPlace) {
    // Starting from all-zero bytes, the six-character copies below leave a terminator inside each
    // text field.
    auto r = zeroed<COrvoRspOrderInsertField>();
    r.OrderSysID = 7;
    r.UserLocalID = 42;
    // Six characters in an eight-character field. The two zero bytes after them end the text, so
    // it prints as 600000.
    std::memcpy(r.SecuritiesID, "600000", 6);
    r.Direction = '1';
    r.CmbOffsetFlag = '0';
    // Prints as 10.500000: doubles are shown with six decimals, as in the 2261634.509804 of the
    // image tables.
    r.LimitPrice = 10.5;
    r.Volume = 100;
    r.OrderType = '0';
    r.TimeCondition = '2';
    r.Market = '1';
    r.PreOrderFlag = '0';
    // The 0x41 image prints this field as 16705, which is 0x4141, so the field is two bytes wide.
    // Printing 65535 rather than -1 shows it is read as unsigned.
    r.ErrorId = 65535;
    // One-byte field shown as a number (65 in the image table), not as a character.
    r.SubClientIndex = 3;
    std::memcpy(r.BusinessUnit, "BU1", 3);
    std::memcpy(r.StrOrderSysID, "S7", 2);
    std::memcpy(r.AccountID, "1001", 4);
    std::memcpy(r.OrderExchangeID, "EX9", 3);
    // Another one-byte field. Printing 200 rather than -56 shows it is read as unsigned.
    r.ExchangeFrontID = 200;
    r.CoveredOrUncovered = '1';
    // Set like the other fields, yet the expected line ends at CoveredOrUncovered. This matches
    // the full-image row for 102, which also shows no TendererID.
    std::memcpy(r.TendererID, "TND", 3);
    // Field order follows the record's table, not the order of the assignments above.
    const char* expected =
        "[TID_RSP_ORDER_INSERT] COrvoRspOrderInsertField:\tOrderSysID[7]\tUserLocalID[42]\tSecuritiesID[600000]"
        "\tDirection[1]\tCmbOffsetFlag[0]\tLimitPrice[10.500000]\tVolume[100]\tOrderType[0]\tTimeCondition[2]"
        "\tMarket[1]\tPreOrderFlag[0]\tErrorId[65535]\tSubClientIndex[3]\tBusinessUnit[BU1]\tStrOrderSysID[S7]"
        "\tAccountID[1001]\tOrderExchangeID[EX9]\tExchangeFrontID[200]\tCoveredOrUncovered[1]";
    // Trade-side identifier 102 is the order-insert answer heading.
    EXPECT_EQ(formatRecord(false, 102, r), expected);
    r.Direction = 0;                             // a zero code prints as a blank
    std::memcpy(r.SecuritiesID, "60000012", 8);  // fills the field: exactly 8 characters, nothing of the next
    // Identifier 201 prints the same record under its own catalogue name, so only the heading
    // changes between the two identifiers.
    const std::string line = formatRecord(false, 201, r);
    // Searched rather than compared in full, because only the heading and the two changed fields
    // matter here.
    EXPECT_NE(line.find("[TID_ERR_ORDER_INSERT] COrvoRspOrderInsertField:"), std::string::npos) << line;
    // The tab after Direction[ ] shows that the code field holds one blank and nothing more. The
    // tab before SecuritiesID shows that the eight full characters end at the field's width.
    EXPECT_NE(line.find("\tSecuritiesID[60000012]\tDirection[ ]\t"), std::string::npos) << line;
}

// Checks that each field prints by its own width and sign, and that codes outside the printable
// range come out as blanks.
TEST(FieldPrinter, SignedValuesAndUnprintableCodes) {
    auto logout = zeroed<COrvoRspUserLogoutField>();
    // A negative session id prints with its minus sign, so this field is signed.
    logout.SessionId = -2;
    // The largest 32-bit unsigned value prints in full rather than as -1.
    logout.MaxUserLocalID = 4294967295u;
    EXPECT_EQ(formatRecord(false, 16, logout),
              "[TID_RSP_USER_LOGOUT] COrvoRspUserLogoutField:\tTradingDay[]\tLogoutTime[]"
              "\tMaxUserLocalID[4294967295]\tAccountID[]\tSessionId[-2]");

    // Every other field stays zero, so the expected line also shows how empty text fields and a
    // zero mode print for this record.
    auto moved = zeroed<COrvoRtnInOutPositionField>();
    // Printed as -5, so this 64-bit field is signed.
    moved.SerialNum = -5;
    // A value above 2^32 that prints unchanged, which shows the field is read as 64 bits. The
    // image table's 4702111234474983745 shows the same width.
    moved.Time = 1700000000123;
    // Byte 0x7f and the newline both print as a single blank, like a zero code. A control byte
    // therefore cannot split the log line or add an unprintable character to it.
    moved.Market = '\x7f';
    moved.InOutDirection = '\n';
    // Market appears before Volume because the table fixes the order; the assignments above are in
    // a different order.
    EXPECT_EQ(formatRecord(false, 78, moved),
              "[TID_RTN_INOUT_POSITION] COrvoRtnInOutPositionField:\tAccountID[]\tSecuritiesID[]\tMarket[ ]"
              "\tVolume[0]\tInOutDirection[ ]\tSerialNum[-5]\tTime[1700000000123]\tInOutMode[0]");
}

// These identifiers print a fixed one-line message in place of a record. The body is never read
// for them.
TEST(FieldPrinter, HeartbeatsAndUnknownIdentifiersGiveTheirOneLineMessages) {
    // The body content is irrelevant to every call below, so 64 bytes of 0x41 are enough.
    const std::vector<unsigned char> image(64, 0x41);
    // The heartbeat identifiers of the trade space. The manager set on the next loop differs: 4
    // there instead of 6.
    for (int tid : {2, 3, 5, 6}) {
        EXPECT_EQ(formatLine(false, tid, image.data(), image.size()),
                  "TID is [" + std::to_string(tid) + "], the message is heartbeat");
    }
    for (int mid : {2, 3, 4, 5}) {
        // Same sentence as the trade side, with only the space prefix changed.
        EXPECT_EQ(formatLine(true, mid, image.data(), image.size()),
                  "MID is [" + std::to_string(mid) + "], the message is heartbeat");
    }
    // Outside the catalogue, catalogued without a printer, requests, negative.
    for (int tid : {999, 1, 32, 101, 255, -1}) {
        // Every id in this list, including -1, gets the same fallback sentence. A negative or
        // large id is therefore handled without being used as a table index into a printer.
        EXPECT_EQ(formatLine(false, tid, image.data(), image.size()), "TID[" + std::to_string(tid) + "] doesn't know.");
    }
    // Manager-side ids without a printer; 11 and 22 sit close to ones that have one.
    for (int mid : {22, 11, 100, 300}) {
        // The manager fallback uses the MID prefix and the same wording as the trade side.
        EXPECT_EQ(formatLine(true, mid, image.data(), image.size()), "MID[" + std::to_string(mid) + "] doesn't know.");
    }
    // The name lookup returns "heartbeat" for a heartbeat id, matching the message text. STREQ
    // compares the characters, not the pointer.
    EXPECT_STREQ(PrintRspOrRtnField::getStrTidByIntTid(3), "heartbeat");
    EXPECT_STREQ(PrintRspOrRtnField::getStrTidByIntTid(217), "TID_RTN_TRADE");
    // Both ids 32 and 999 get the same fallback name, so the lookup does not tell an unknown id
    // from one outside the range.
    EXPECT_STREQ(PrintRspOrRtnField::getStrTidByIntTid(32), "UNKNOWN_TID");
    EXPECT_STREQ(PrintRspOrRtnField::getStrTidByIntTid(999), "UNKNOWN_TID");
    EXPECT_STREQ(PrintRspOrRtnField::getStrMidByIntMid(81), "MID_RTN_BT_CAP_TRANSFER");
    // A negative manager id also falls back rather than failing.
    EXPECT_STREQ(PrintRspOrRtnField::getStrMidByIntMid(-3), "UNKNOWN_MID");
}

// The formatter must treat the given length as the end of the data. Fields beyond it print as if
// zero, and no byte past the end is read.
TEST(FieldPrinter, ShortBodyPrintsMissingBytesAsZeroAndReadsNothingBeyond) {
    // Only the first 8 bytes of the 100-byte record are there: the two ids.
    std::vector<unsigned char> body = {7, 0, 0, 0, 42, 0, 0, 0};
    // Asks the vector to drop spare capacity, so that bytes past the eighth lie outside the
    // allocation. A memory checker would then flag any read of them.
    body.shrink_to_fit();
    // Only 8 bytes given for a record that is much longer.
    const std::string line = formatLine(false, 102, body.data(), body.size());
    // rfind(prefix, 0) returning 0 means the line starts with the prefix. The bytes 7,0,0,0 and
    // 42,0,0,0 read as 32-bit little-endian values give 7 and 42. Every later field prints as
    // empty, blank, 0.000000 or 0.
    EXPECT_EQ(line.rfind("[TID_RSP_ORDER_INSERT] COrvoRspOrderInsertField:\tOrderSysID[7]\tUserLocalID[42]"
                         "\tSecuritiesID[]\tDirection[ ]\tCmbOffsetFlag[ ]\tLimitPrice[0.000000]\tVolume[0]",
                         0),
              0u)
        << line;
    // A null body with a nonzero length is treated as all fields missing. It prints zeros instead
    // of being dereferenced.
    EXPECT_EQ(formatLine(false, 214, nullptr, 500).rfind("[TID_RTN_ORDER] COrvoRtnOrderField:\tUserLocalID[0]", 0), 0u);
}

// The output buffer is smaller than the line, so the formatter must stop at the capacity and still
// leave a terminator.
TEST(FieldPrinter, LineIsCutAtTheCapacityAndStaysTerminated) {
    const std::vector<unsigned char> image(1024, 0x41);
    // Forty bytes, against a line of well over a thousand characters for the trade return.
    char small[40];
    // Filling with 'x' first means a missing terminator would show up as trailing x characters in
    // the string comparison below.
    std::memset(small, 'x', sizeof small);
    // Called directly rather than through formatLine, which would use a 4096-byte buffer.
    const std::size_t n = PrintRspOrRtnField::formatTIDLine(217, image.data(), image.size(), small, sizeof small);
    // The return is 39, the characters actually written (capacity minus one for the terminator),
    // not the length the whole line would have needed.
    EXPECT_EQ(n, sizeof small - 1);
    // The last byte of the buffer is the terminator.
    EXPECT_EQ(small[sizeof small - 1], '\0');
    // The heading is 35 characters; the tab makes 36. The cut falls three characters into the
    // first field name, after "Use".
    EXPECT_EQ(std::string(small),
              std::string("[TID_RTN_TRADE] COrvoRtnTradeField:\tUserLocalID[1094795585]").substr(0, sizeof small - 1));
}

// ---------------------------------------------------------------------------
// Passwords

TEST(FieldPrinter, PasswordsNeverAppearInALine) {
    // Fields not set stay zero, so AccountID is the only text that shows.
    auto answer = zeroed<COrvoRspUserPasswordUpdateField>();
    std::memcpy(answer.AccountID, "1001", 4);
    // Ten characters here and three in OldPassword. Both print as exactly six stars, so the line
    // shows neither content nor length.
    std::memcpy(answer.NewPassword, "n3wSecret!", 10);
    std::memcpy(answer.OldPassword, "old", 3);
    // The expected line holds the account and the two masks only, with nothing of either password.
    EXPECT_EQ(formatRecord(false, 12, answer),
              "[TID_RSP_USER_UPDATE_PWD] COrvoRspUserPasswordUpdateField:\tAccountID[1001]\tNewPassword[******]"
              "\tOldPassword[******]");

    // A request record. It is formatted through its table directly, since it has no answer
    // identifier and therefore no bracketed heading.
    auto login = zeroed<COrvoReqUserEncryptionLoginField>();
    std::memcpy(login.AccountID, "1001", 4);
    std::memcpy(login.Password, "plainpw", 7);
    // Eight characters in EnPassword. Only its first four are searched for below.
    std::memcpy(login.EnPassword, "Q2lwaGVy", 8);
    char line[kLine];
    // formatRecordLine takes the record's table rather than an identifier. The line therefore
    // begins with the record name and no catalogue name.
    PrintRspOrRtnField::formatRecordLine(recordTable(RecordId::COrvoReqUserEncryptionLoginField), &login, sizeof login,
                                         line, sizeof line);
    const std::string text = line;
    // Password is masked in its place between AccountID and the still-empty AppID; the field order
    // is not changed by masking.
    EXPECT_EQ(text.rfind("COrvoReqUserEncryptionLoginField:\tAccountID[1001]\tPassword[******]\tAppID[]", 0), 0u)
        << text;
    // The second secret field of the record is masked as well, not only the one named Password.
    EXPECT_NE(text.find("\tEnPassword[******]"), std::string::npos) << text;
    // Neither the plain password nor even part of the encoded one may reach the line.
    EXPECT_EQ(text.find("plainpw"), std::string::npos);
    EXPECT_EQ(text.find("Q2lw"), std::string::npos);
    // Reserved fields of this record are left out of the line by name as well as by content.
    EXPECT_EQ(text.find("Reserved"), std::string::npos);
}

// A request frame: header then record, as the library sends it.
template <typename Record>
std::vector<unsigned char> requestFrame(uint8_t messageId, const Record& record) {
    // Value-initialized, so every header field not set below is zero.
    COrvoFairReqHeadField head{};
    // Every frame built in this file carries '_' as its protocol id.
    head.ProtocolId = '_';
    head.MessageID = messageId;
    // The length covers header and record together. The printers that take no length read it from
    // here, and the dump uses it to find where each frame ends.
    head.MessageLength = static_cast<uint16_t>(sizeof head + sizeof record);
    // Header and record are copied back to back, with no gap beyond what sizeof head already
    // includes.
    std::vector<unsigned char> frame(sizeof head + sizeof record);
    std::memcpy(frame.data(), &head, sizeof head);
    std::memcpy(frame.data() + sizeof head, &record, sizeof record);
    return frame;
}

// maskSecrets rewrites the secret fields of an image in place. Every other byte must come out
// unchanged.
TEST(FieldPrinter, MaskingCoversEverySecretOfTheRecordAndNothingElse) {
    auto change = zeroed<COrvoReqUserEncryptionPasswordUpdateField>();
    std::memcpy(change.AccountID, "1001", 4);
    std::memcpy(change.NewPassword, "newpw", 5);
    std::memcpy(change.OldPassword, "oldpw", 5);
    std::memcpy(change.EnNewPassword, "ENC-NEW", 7);
    std::memcpy(change.EnOldPassword, "ENC-OLD", 7);
    // Masking works on a copy, so the original stays available to compare the untouched fields
    // against.
    auto masked = change;
    // Masks over the length given, here the whole record.
    maskSecrets(recordTable(RecordId::COrvoReqUserEncryptionPasswordUpdateField), &masked, sizeof masked);
    // Unlike the printed line's six stars, the image is filled with '*' across the full field
    // width: 10 stars although "newpw" is 5 characters.
    EXPECT_EQ(std::string(masked.NewPassword, sizeof masked.NewPassword), std::string(10, '*'));
    EXPECT_EQ(std::string(masked.OldPassword, sizeof masked.OldPassword), std::string(10, '*'));
    // The encrypted fields are masked across their full 32 bytes each.
    EXPECT_EQ(std::string(masked.EnNewPassword, sizeof masked.EnNewPassword), std::string(32, '*'));
    EXPECT_EQ(std::string(masked.EnOldPassword, sizeof masked.EnOldPassword), std::string(32, '*'));
    // Non-secret fields are compared byte for byte, so masking must not spill into a neighbouring
    // field.
    EXPECT_EQ(std::memcmp(masked.AccountID, change.AccountID, sizeof change.AccountID), 0);
    // EnAccountID is all zero in both images and must stay so. Its name starting with En does not
    // make it a secret.
    EXPECT_EQ(std::memcmp(masked.EnAccountID, change.EnAccountID, sizeof change.EnAccountID), 0);

    // A cut image: only the bytes present are touched.
    auto cut = change;
    // The image ends three bytes into NewPassword. Only bytes 0 to 2 of "newpw" may be rewritten,
    // which gives "***pw".
    const std::size_t length = offsetof(COrvoReqUserEncryptionPasswordUpdateField, NewPassword) + 3;
    maskSecrets(recordTable(RecordId::COrvoReqUserEncryptionPasswordUpdateField), &cut, length);
    EXPECT_EQ(std::string(cut.NewPassword, 5), "***pw");
    // OldPassword lies wholly past the given length, so it keeps its plain content.
    EXPECT_EQ(std::string(cut.OldPassword, 5), "oldpw");
}

// ---------------------------------------------------------------------------
// Through the logger

class FieldPrinterLogTest : public ::testing::Test {
protected:
    // Gives each test its own log directory and logger, installed as the process-wide logger, and
    // remembers the one it replaced.
    void SetUp() override {
        char pattern[] = "/tmp/field_printer_test.XXXXXX";
        // mkdtemp creates a unique directory and writes its name into the pattern. On failure
        // ASSERT ends SetUp, and no logger is created.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        // The path is set before the logger is constructed and started.
        OrvoLog::setLogPath(m_dir.c_str());
        m_logger = std::make_unique<OrvoLog>("p", 256, 4096);
        m_logger->Init();
        m_logger->Start();
        // Published only after Init and Start. exchange returns the logger it replaces so that
        // TearDown and logText can put it back.
        m_previous = g_plogger.exchange(m_logger.get());
    }
    // Restores the global before stopping, so nothing is logged through a logger that is stopping.
    // This also runs after logText, which has already stopped the logger.
    void TearDown() override {
        g_plogger.store(m_previous);
        // The logger is null only when SetUp's ASSERT ended before it was created.
        if (m_logger) m_logger->Stop();
        // Removes the directory together with every log file written into it.
        fs::remove_all(m_dir);
    }

    // Everything logged so far (stops the logger).
    std::string logText() {
        // Unpublished before Stop, the same order as in TearDown.
        g_plogger.store(m_previous);
        m_logger->Stop();
        std::string text;
        // All files in the directory are joined in directory order, which is unspecified. The
        // tests only search the text, so the order does not matter.
        for (const auto& entry : fs::directory_iterator(m_dir)) {
            // Binary mode keeps the bytes exactly as written.
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream content;
            content << in.rdbuf();
            text += content.str();
        }
        return text;
    }

    // The temporary directory; SetUp points the log path here, and TearDown removes it.
    std::string m_dir;
    // Owns the logger. The global only borrows it while the test runs.
    std::unique_ptr<OrvoLog> m_logger;
    // The process-wide logger before SetUp, restored by TearDown and logText.
    OrvoLog* m_previous = nullptr;
};

// Same layout as requestFrame but with the response header. It returns chars because the print and
// stage calls take char pointers.
template <typename Record>
std::vector<char> responseFrame(uint8_t messageId, const Record& record) {
    COrvoFairRspHeadField head{};
    head.ProtocolId = '_';
    head.MessageID = messageId;
    head.MessageLength = static_cast<uint16_t>(sizeof head + sizeof record);
    // The frame is exactly header plus record, so any length a printer derives from the header
    // ends at the vector's end.
    std::vector<char> frame(sizeof head + sizeof record);
    std::memcpy(frame.data(), &head, sizeof head);
    std::memcpy(frame.data() + sizeof head, &record, sizeof record);
    return frame;
}

// The print calls receive whole frames and must skip the response header themselves, then print
// the record behind it.
TEST_F(FieldPrinterLogTest, FramesAreLoggedFromTheRecordAfterTheResponseHeader) {
    auto rebuild = zeroed<COrvoRspRebuildFinishField>();
    std::memcpy(rebuild.AccountID, "ACC93", 5);
    auto fund = zeroed<COrvoRtnBtCapTransferManagerField>();
    std::memcpy(fund.AccountID, "ACC81", 5);

    // The printer is a single shared instance: two calls return the same pointer.
    PrintRspOrRtnField* printer = PrintRspOrRtnField::getInstance();
    EXPECT_EQ(printer, PrintRspOrRtnField::getInstance());
    // Trade identifier 93 with a 15-byte record behind a 20-byte header, as the later comment
    // states.
    const std::vector<char> tradeFrame = responseFrame(93, rebuild);
    const std::vector<char> managerFrame = responseFrame(81, fund);
    // No length is given, so the length comes from the header's MessageLength.
    printer->printTIDField(93, tradeFrame.data());
    // The manager printer gets the frame's own size as its length.
    printer->printMIDField(81, managerFrame.data(), managerFrame.size());
    // A heartbeat id logs its fixed sentence even though the frame holds a record.
    printer->printTIDField(5, tradeFrame.data());
    // An unknown id logs the fallback sentence and reads nothing of the frame.
    printer->printTIDField(999, tradeFrame.data());
    // A null frame logs "buf is nullptr" and returns without a dereference.
    printer->printTIDField(93, nullptr);
    // The header says 20 + 15 bytes; the caller's shorter length wins.
    printer->printTIDField(93, tradeFrame.data(), 20 + 3);

    // Each search below ends with a newline, so each message must reach the log as a line of its
    // own.
    const std::string text = logText();
    EXPECT_NE(text.find("[TID_REBUILD_FINISH] COrvoRspRebuildFinishField:\tAccountID[ACC93]\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("[MID_RTN_BT_CAP_TRANSFER] "
                        "COrvoRtnBtCapTransferManagerField:\tUniqueNumber[0]\tOrgID[]\tAccountID[ACC81]\t"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("TID is [5], the message is heartbeat\n"), std::string::npos);
    EXPECT_NE(text.find("TID[999] doesn't know.\n"), std::string::npos);
    EXPECT_NE(text.find("buf is nullptr\n"), std::string::npos);
    // Only three record bytes were passed, so AccountID is cut to "ACC" and the line ends there.
    EXPECT_NE(text.find("COrvoRspRebuildFinishField:\tAccountID[ACC]\n"), std::string::npos) << text;
}

// The trade channel's answers in pipeline mode go through the callback
// stage: with verbose logging they are rendered field by field like every
// other answer, without it not at all.
TEST_F(FieldPrinterLogTest, CallbackStageRendersTradeAnswersOnlyWhenVerbose) {
    // One status object serves both stages; it is handed to each by pointer.
    ApiStatus status;
    // A default trader callback object for the stage to call after rendering.
    OrvoSecuritiesTraderSpi spi;
    auto answer = zeroed<COrvoRspOrderInsertField>();
    answer.UserLocalID = 4711;
    std::memcpy(answer.SecuritiesID, "600000", 6);
    auto trade = zeroed<COrvoRtnTradeField>();
    trade.UserLocalID = 4712;
    // Two rounds on a fresh stage each: superLog 0, then 1.
    for (int superLog : {0, 1}) {
        // superLog is passed as the fourth argument. The other arguments stay the same in both
        // rounds.
        ApiTraderRspSend stage(kStageBlockSize, 0, 0, superLog, 0, &status);
        stage.SetTraderSpi(&spi);
        // The stage hands each trade frame to dispatchTradeMessage.
        stage.setTradeFrameHandler(&dispatchTradeMessage);
        std::vector<char> frame = responseFrame(102, answer);
        // Padded to a full stage block, since the handler is given a block-sized buffer rather
        // than the frame's length.
        frame.resize(kStageBlockSize);
        stage.OrderTcpHandler(frame.data());
        frame = responseFrame(217, trade);
        frame.resize(kStageBlockSize);
        // A trade return, so the verbose round must render a return as well as an answer.
        stage.OrderTcpHandler(frame.data());
        // From here on the answer carries 4713. A 4711 in the log could then only come from the
        // non-verbose round.
        answer.UserLocalID = 4713;  // the verbose round's order
    }
    const std::string text = logText();
    // Nothing of the first round's answer was rendered.
    EXPECT_EQ(text.find("UserLocalID[4711]"), std::string::npos) << text;
    // The verbose round renders the answer exactly like the printer does, zero fields and blank
    // code included.
    EXPECT_NE(text.find("[TID_RSP_ORDER_INSERT] COrvoRspOrderInsertField:\tOrderSysID[0]\tUserLocalID[4713]"
                        "\tSecuritiesID[600000]\tDirection[ ]"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[TID_RTN_TRADE] COrvoRtnTradeField:"), std::string::npos) << text;
    // Neither round writes a line containing "received,".
    EXPECT_EQ(text.find("received,"), std::string::npos) << text;
}

TEST_F(FieldPrinterLogTest, DumpsShowFramesWithTheirPasswordsMasked) {
    // AccountID and Password are filled to known text, so their appearance in the dump can be
    // searched for.
    auto login = zeroed<COrvoReqUserLoginField>();
    std::memcpy(login.AccountID, "ACCOUNT1", 8);
    std::memcpy(login.Password, "PASSWORD9", 9);
    // Trade-side request 13 carrying the login record.
    const std::vector<unsigned char> loginFrame = requestFrame(13, login);

    auto changed = zeroed<COrvoRspUserPasswordUpdateField>();
    std::memcpy(changed.NewPassword, "NEWSECRET", 9);
    // The answer to a password change. It is dumped as a frame coming from the counter.
    const std::vector<char> answer = responseFrame(12, changed);

    // Two order frames back to back, then a login frame: every frame of the
    // packet is read by its own header.
    auto order = zeroed<COrvoReqOrderInsertField>();
    std::memcpy(order.SecuritiesID, "600000", 6);
    // Three frames in one buffer. The dump has to step through it by each header's MessageLength
    // to reach the login frame at the end.
    std::vector<unsigned char> packet = requestFrame(101, order);
    const std::vector<unsigned char> second = requestFrame(101, order);
    packet.insert(packet.end(), second.begin(), second.end());
    packet.insert(packet.end(), loginFrame.begin(), loginFrame.end());

    // Each dump gives the buffer, its size, the direction and the message space that the headers
    // belong to.
    PrintRspOrRtnField::dumpFrame(loginFrame.data(), loginFrame.size(), FrameDirection::ToCounter, MessageSpace::Trade);
    PrintRspOrRtnField::dumpFrame(answer.data(), answer.size(), FrameDirection::FromCounter, MessageSpace::Trade);
    PrintRspOrRtnField::dumpFrame(packet.data(), packet.size(), FrameDirection::ToCounter, MessageSpace::Trade);
    const std::string text = logText();
    // Non-secret text stays readable in the dump, including the order's securities id from inside
    // the packet.
    EXPECT_NE(text.find("ACCOUNT1"), std::string::npos) << text;
    EXPECT_NE(text.find("600000"), std::string::npos) << text;
    // Neither the request's password nor the answer's new password appears as text.
    EXPECT_EQ(text.find("PASSWORD"), std::string::npos) << text;
    EXPECT_EQ(text.find("NEWSECRET"), std::string::npos) << text;
    // The password also does not appear in the hex bytes.
    EXPECT_EQ(text.find("50 41 53 53"), std::string::npos) << text;  // "PASS" in hex
    // Masked bytes show up as 0x2A, the '*' character, in the hex part of the dump.
    EXPECT_NE(text.find("2A 2A 2A 2A"), std::string::npos) << text;
}

// With no global logger, every print and dump call returns without writing anything. The test
// passes if none of them crashes.
TEST(FieldPrinterWithoutLogger, NothingIsPrintedAndNothingFails) {
    // exchange clears the global and keeps the previous logger, so it can be put back afterwards.
    OrvoLog* const previous = g_plogger.exchange(nullptr);
    const std::vector<char> frame(64, 0x41);
    // A 64-byte frame is shorter than the header length its 0x41 bytes would claim, yet nothing is
    // printed, so nothing is read either.
    PrintRspOrRtnField::getInstance()->printTIDField(102, frame.data());
    PrintRspOrRtnField::getInstance()->printMIDField(12, frame.data());
    // Null frame with no logger: neither the null message nor a dereference happens.
    PrintRspOrRtnField::getInstance()->printTIDField(102, nullptr);
    // Dumping also needs a logger and does nothing without one.
    PrintRspOrRtnField::dumpFrame(frame.data(), frame.size(), FrameDirection::FromCounter, MessageSpace::Manager);
    // Puts the previous logger back for the tests that run after this one.
    g_plogger.store(previous);
}

}  // namespace
