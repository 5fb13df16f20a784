// Every request operation as one row: its record, message, template, the
// checks it runs (its kind) and the format of its verbose log line. The steps
// themselves are written once, in request_pattern.h; the log formats are in
// request_logs.cpp. The batch operation builds its frames from the order row
// (batch_order.h).
#ifndef ORVO_REQUEST_ROWS_H
#define ORVO_REQUEST_ROWS_H

#include <cstddef>

#include "OrvoSecuritiesUserApiStruct.h"
#include "protocol/OrvoSecuritiesCommStruct.h"
#include "protocol/message_catalogue.h"

namespace request {

// Which checks a trade row runs, and in which order.
enum class TradeKind : uint8_t {
    // reqInsertOrder: trade link, lock, log, any trade transport, ready,
    // rebuild, Direction '9'; an empty Operway is filled in the caller's record.
    Order,
    // reqCancelOrder: as Order, but the transport of the channel kind must
    // exist and no Direction test.
    Cancel,
    // Option operations: lock, log, then the trade link; the transport of the
    // channel kind; the configured Operway always goes into the frame.
    Option,
    // Tender offers and warrant exercises: log, hardware channel (49, silent),
    // the checks of Order, Direction '9', and the lock just before stamping.
    Exchange,
    // reqInsertBatchOrder (batch_order.h): the transport of the channel kind,
    // the readiness and rebuild texts of Order.
    Batch,
};

// How a query row is routed. Query rows carry TradeMsgId values and their template lives in the
// query area, or in ApiBufComm for the two password rows. Manager and ManagerStockOnly rows carry
// ManagerMsgId values. In this header kBTFundTransfer and kQryBTFundTransferRecord are Manager
// rows, kQryBtFund is the only ManagerStockOnly row, and every other query row is Query.
enum class QueryChannel : uint8_t {
    Query,
    Manager,
    ManagerStockOnly,  // refused on the option markets '3' and '4'
};

// Sentinel for an offset field that is not tested. offsetof never yields a negative value, so -1
// cannot be mistaken for a real field, not even one at offset 0.
constexpr int kNoField = -1;

// R is the request record the caller hands in. Record re-exports it, so code holding only a row
// can name the record type; the log member, for example, takes const Record&.
template <class R>
struct TradeRow {
    using Record = R;
    // The identifier the request goes out under on the trade channel.
    TradeMsgId message;
    // Pointer-to-member naming the operation's send template inside ApiBufTrade. Each trade row in
    // this header names a different member. The five rows sharing COrvoReqOrderActionField
    // (kCancelOrder, kCancelExercise, kCancelExerciseComb, kCancelOTT, kCancelOQO) therefore still
    // fill separate templates.
    TOrvoSendBuffType ApiBufTrade::*frame;
    TradeKind kind;
    // A byte offset from the start of the record, made with offsetof by ORVO_OPERWAY. An int
    // offset, unlike a pointer-to-member, has the same type for every record, which is what lets
    // one row layout serve all of them.
    int operway;    // offset of Operway in the record
    // Set only in kInsertOrder, kTenderOffer and kWarrantExercise, the rows whose kinds test
    // Direction '9'. Every other trade row here holds kNoField.
    int direction;  // offset of Direction, kNoField when not tested
    // A plain function pointer keeps the row a literal type that can be constexpr. Every trade row
    // in this header sets it to one of the log functions declared below.
    void (*log)(const Record&);
};

// `Area`: the part of ApiBuf holding the template (the query templates, or
// the session's own, ApiBufComm, for the password change).
template <class R, class Area = ApiBufQuery>
struct QueryRow {
    using Record = R;
    // uint8_t, so one field can hold a value from either identifier enum. The helpers q() and m()
    // do the narrowing, and channel tells which enum the byte belongs to.
    uint8_t message;  // TradeMsgId on the query channel, ManagerMsgId on the manager channel
    // A member of Area, not of a fixed buffer type. This lets kUpdatePwd and kUpdatePwdEncrypted
    // point into ApiBufComm while every other row uses the default ApiBufQuery.
    TOrvoSendBuffType Area::*frame;
    // Selects the link the request is written to. It also tells how message is to be read
    // (TradeMsgId for Query, ManagerMsgId for the two Manager values).
    QueryChannel channel;
    // Null only in kUpdatePwdEncrypted among the rows shown. Any code that calls a query row's log
    // therefore has to test it first.
    void (*log)(const Record&);
};

// Verbose log lines (request_logs.cpp).
void logInsertOrder(const COrvoReqOrderInsertField& r);
void logCancelOrder(const COrvoReqOrderActionField& r);
// Shared by kCancelExercise and kCancelExerciseComb. Both use the action record and differ only in
// message and template.
void logCancelExercise(const COrvoReqOrderActionField& r);
// Shared by kCancelOTT and kCancelOQO, which differ only in message and template.
void logCancelDisposalOrQuote(const COrvoReqOrderActionField& r);
void logInsertExercise(const COrvoReqExerciseInsertField& r);
void logInsertExerciseComb(const COrvoReqExerciseCombInsertField& r);
void logInsertCombOrder(const COrvoReqOptionCombInsertField& r);
void logOTU(const COrvoReqSecuritiesLockField& r);
void logOTT(const COrvoReqOptionDisposalField& r);
void logInsertOQO(const COrvoReqBilateralOrderInsertField& r);
void logOMR(const COrvoReqOptionMarginField& r);
void logTenderOffer(const COrvoReqTenderOfferOrderField& r);
void logWarrantExercise(const COrvoReqWarrantExerciseOrderField& r);
void logBatch(const COrvoReqBatchOrderInsertField& r);

void logQryOrder(const COrvoReqQryOrderField& r);
void logQryTrade(const COrvoReqQryTradeField& r);
// Used for both the stock and the option account queries (kQryFund and kQryOptionFund).
void logQryClientAccount(const COrvoReqQryClientAccountField& r);
void logQryPosition(const COrvoReqQryPositionField& r);
// Takes the same record type as logQryPosition. The two are separate functions, so the option
// position query gets its own line format.
void logQryOptionPosition(const COrvoReqQryPositionField& r);
// Used for both kQrySecurities and kQryOptionSecurities.
void logQrySecurities(const COrvoReqQrySecuritiesField& r);
void logQryRate(const COrvoReqQryStockFeeField& r);
void logQryOptionRate(const COrvoReqQryOptionMarginFeeField& r);
// Used for both kInFund and kOutFund, which send the same record under the freeze and unfreeze
// messages.
void logCapTransfer(const COrvoReqCapTransferField& r);
void logQryCapTransferRecord(const COrvoReqQryCapTransferRecordField& r);
void logQryOptionCombPosition(const COrvoReqQryOptionCombPositionField& r);
// Used for both kInPosition and kOutPosition.
void logPosTransfer(const COrvoReqPosTransferField& r);
void logQryCentralTradingFund(const COrvoReqQryCentralTradingFundField& r);
void logQryStockQuota(const COrvoReqQryStockQuotaField& r);
void logQryInvestorInfo(const COrvoReqQryInvestorInfoField& r);
void logQryPrcProgramInfo(const COrvoReqQryPrcProgramInfoField& r);
void logInOutPosition(const COrvoReqInOutPositionField& r);
void logQryInOutPositionDetails(const COrvoReqQryInOutPositionDetailsField& r);
void logQryExChangeGateWay(const COrvoReqQryExChangeGateWayField& r);
void logQryEtfSecurities(const COrvoReqQryETFCreationRedemptionSecuritiesField& r);
void logQryEtfComponent(const COrvoReqQryETFCreationRedemptionComponentSecuritiesField& r);
void logQryPositionTransferRecord(const COrvoReqQryPositionTransferRecordField& r);
void logQryGateWaysRecord(const COrvoReqQryAvailableGateWayRecordField& r);
void logQryQFIIOrder(const COrvoReqQryQFIIOrderField& r);
void logQryQFIITrade(const COrvoReqQryQFIITradeField& r);
void logQryQFIIPosition(const COrvoReqQryQFIIPositionField& r);
void logUpdatePwd(const COrvoReqUserPasswordUpdateField& r);
void logBTFundTransfer(const COrvoReqBTCapTransferManagerField& r);
void logQryBTFundTransferRecord(const COrvoReqQryBTCapTransferManagerField& r);
void logQryBtFund(const COrvoReqQryClientAccountFundManagerField& r);

// offsetof gives a std::size_t. The cast makes it fit the int fields that also hold kNoField. Both
// macros are #undef'd once the tables are built, so they are not visible to files that include
// this header.
#define ORVO_OPERWAY(R) static_cast<int>(offsetof(R, Operway))
#define ORVO_DIRECTION(R) static_cast<int>(offsetof(R, Direction))

// clang-format off
using T = TradeMsgId;
using K = TradeKind;
using Order = COrvoReqOrderInsertField;
using Action = COrvoReqOrderActionField;
// The only Order-kind row. Its direction offset is set because Order tests Direction '9'.
inline constexpr TradeRow<Order> kInsertOrder{T::TID_REQ_ORDER_INSERT, &ApiBufTrade::odr_ins_buff, K::Order, ORVO_OPERWAY(Order), ORVO_DIRECTION(Order), &logInsertOrder};
// The only Cancel-kind row. Unlike Order it has no Direction test, so direction is kNoField even
// though the action record is the shared one.
inline constexpr TradeRow<Action> kCancelOrder{T::TID_REQ_ORDER_ACTION, &ApiBufTrade::odr_action_buff, K::Cancel, ORVO_OPERWAY(Action), kNoField, &logCancelOrder};
// The Option-kind rows run from here to kOMR. None carries a direction offset, because the Option
// kind makes no Direction test.
inline constexpr TradeRow<COrvoReqExerciseInsertField> kInsertExercise{T::TID_REQ_EXERCISE_INSERT, &ApiBufTrade::exercise_buff, K::Option, ORVO_OPERWAY(COrvoReqExerciseInsertField), kNoField, &logInsertExercise};
// kCancelExercise and kCancelExerciseComb (two lines down) share record type and log function.
// Only message and frame tell them apart.
inline constexpr TradeRow<Action> kCancelExercise{T::TID_REQ_EXERCISE_ACTION, &ApiBufTrade::exercise_action_buff, K::Option, ORVO_OPERWAY(Action), kNoField, &logCancelExercise};
inline constexpr TradeRow<COrvoReqExerciseCombInsertField> kInsertExerciseComb{T::TID_REQ_EXERCISE_COMB_INSERT, &ApiBufTrade::exercise_comb_insert_buff, K::Option, ORVO_OPERWAY(COrvoReqExerciseCombInsertField), kNoField, &logInsertExerciseComb};
inline constexpr TradeRow<Action> kCancelExerciseComb{T::TID_REQ_EXERCISE_COMB_ACTION, &ApiBufTrade::exercise_comb_action_buff, K::Option, ORVO_OPERWAY(Action), kNoField, &logCancelExercise};
inline constexpr TradeRow<COrvoReqOptionCombInsertField> kInsertCombOrder{T::TID_REQ_OPTION_COMB_INSERT, &ApiBufTrade::option_comb_insert_buff, K::Option, ORVO_OPERWAY(COrvoReqOptionCombInsertField), kNoField, &logInsertCombOrder};
inline constexpr TradeRow<COrvoReqSecuritiesLockField> kOTU{T::TID_REQ_LOCK_INSERT, &ApiBufTrade::security_lock_buff, K::Option, ORVO_OPERWAY(COrvoReqSecuritiesLockField), kNoField, &logOTU};
inline constexpr TradeRow<COrvoReqOptionDisposalField> kOTT{T::TID_REQ_DISPOSAL_INSERT, &ApiBufTrade::option_disposal_buff, K::Option, ORVO_OPERWAY(COrvoReqOptionDisposalField), kNoField, &logOTT};
// kCancelOTT and kCancelOQO share record type and log function but write different templates under
// different messages.
inline constexpr TradeRow<Action> kCancelOTT{T::TID_REQ_DISPOSAL_ACTION, &ApiBufTrade::disposal_action_buff, K::Option, ORVO_OPERWAY(Action), kNoField, &logCancelDisposalOrQuote};
inline constexpr TradeRow<COrvoReqBilateralOrderInsertField> kInsertOQO{T::TID_REQ_ORDER_QUOTE, &ApiBufTrade::order_quote_buff, K::Option, ORVO_OPERWAY(COrvoReqBilateralOrderInsertField), kNoField, &logInsertOQO};
inline constexpr TradeRow<Action> kCancelOQO{T::TID_REQ_QUOTE_ACTION, &ApiBufTrade::quote_action_buff, K::Option, ORVO_OPERWAY(Action), kNoField, &logCancelDisposalOrQuote};
inline constexpr TradeRow<COrvoReqOptionMarginField> kOMR{T::TID_REQ_OPTION_MARGIN, &ApiBufTrade::option_margin_buff, K::Option, ORVO_OPERWAY(COrvoReqOptionMarginField), kNoField, &logOMR};
// The two Exchange-kind rows. Both carry a Direction offset, since Exchange runs the Order checks
// and tests Direction '9'.
inline constexpr TradeRow<COrvoReqTenderOfferOrderField> kTenderOffer{T::TID_REQ_TENDER_OFFER, &ApiBufTrade::tender_offer_buf, K::Exchange, ORVO_OPERWAY(COrvoReqTenderOfferOrderField), ORVO_DIRECTION(COrvoReqTenderOfferOrderField), &logTenderOffer};
inline constexpr TradeRow<COrvoReqWarrantExerciseOrderField> kWarrantExercise{T::TID_REQ_WARRANT_EXERCISE, &ApiBufTrade::warrant_exercise_buf, K::Exchange, ORVO_OPERWAY(COrvoReqWarrantExerciseOrderField), ORVO_DIRECTION(COrvoReqWarrantExerciseOrderField), &logWarrantExercise};

using Q = QueryChannel;
// Narrows a TradeMsgId to the single byte QueryRow::message holds. m() does the same for
// ManagerMsgId, so rows from both enums can share one field type.
constexpr uint8_t q(TradeMsgId id) { return static_cast<uint8_t>(id); }
constexpr uint8_t m(ManagerMsgId id) { return static_cast<uint8_t>(id); }
// Query rows: each names its message, its template in ApiBufQuery and the channel it goes out on.
inline constexpr QueryRow<COrvoReqQryOrderField> kQryOrder{q(T::TID_REQ_QRY_ORDER), &ApiBufQuery::query_odr_buff, Q::Query, &logQryOrder};
inline constexpr QueryRow<COrvoReqQryTradeField> kQryTrade{q(T::TID_REQ_QRY_TRADE), &ApiBufQuery::query_trade_buff, Q::Query, &logQryTrade};
inline constexpr QueryRow<COrvoReqQryClientAccountField> kQryFund{q(T::TID_REQ_QRY_STOCK_CLIENT_ACCOUNT), &ApiBufQuery::query_stock_client_account_buff, Q::Query, &logQryClientAccount};
inline constexpr QueryRow<COrvoReqQryPositionField> kQryPosition{q(T::TID_REQ_QRY_STOCK_POSITION), &ApiBufQuery::query_stock_position_buff, Q::Query, &logQryPosition};
inline constexpr QueryRow<COrvoReqQrySecuritiesField> kQrySecurities{q(T::TID_REQ_QRY_STOCK_INISTRUMENT), &ApiBufQuery::query_stock_Securities_buff, Q::Query, &logQrySecurities};
inline constexpr QueryRow<COrvoReqQryStockFeeField> kQryRate{q(T::TID_REQ_QRY_COMMISSION_RATE), &ApiBufQuery::query_commission_buff, Q::Query, &logQryRate};
inline constexpr QueryRow<COrvoReqQryPositionField> kQryOptionPosition{q(T::TID_REQ_QRY_OPTION_POSITION), &ApiBufQuery::query_option_position_buff, Q::Query, &logQryOptionPosition};
inline constexpr QueryRow<COrvoReqQryClientAccountField> kQryOptionFund{q(T::TID_REQ_QRY_OPTION_CLIENT_ACCOUNT), &ApiBufQuery::query_option_client_account_buff, Q::Query, &logQryClientAccount};
inline constexpr QueryRow<COrvoReqQryOptionMarginFeeField> kQryOptionRate{q(T::TID_REQ_QRY_OPTION_MARGIN_FEE), &ApiBufQuery::query_option_margin_fee_buff, Q::Query, &logQryOptionRate};
inline constexpr QueryRow<COrvoReqQrySecuritiesField> kQryOptionSecurities{q(T::TID_REQ_QRY_OPTION_SECURITIES), &ApiBufQuery::query_option_Securities_buff, Q::Query, &logQrySecurities};
// kInFund and kOutFund send the same record type under the freeze and unfreeze messages, each with
// its own template.
inline constexpr QueryRow<COrvoReqCapTransferField> kInFund{q(T::TID_REQ_FREEZE_CAP), &ApiBufQuery::query_frz_cap_buff, Q::Query, &logCapTransfer};
inline constexpr QueryRow<COrvoReqCapTransferField> kOutFund{q(T::TID_REQ_UNFREEZE_CAP), &ApiBufQuery::query_unfrz_cap_buff, Q::Query, &logCapTransfer};
inline constexpr QueryRow<COrvoReqQryCapTransferRecordField> kQryInOutFundRecord{q(T::TID_REQ_QRY_CAP_TRANSFER_RECORD), &ApiBufQuery::query_cap_transfer, Q::Query, &logQryCapTransferRecord};
inline constexpr QueryRow<COrvoReqQryOptionCombPositionField> kQryOptionCombPosition{q(T::TID_REQ_QRY_OPTION_COMB_POSITION), &ApiBufQuery::query_comb_pos_buff, Q::Query, &logQryOptionCombPosition};
// kInPosition and kOutPosition pair like the fund transfers: same record and log, separate message
// and template.
inline constexpr QueryRow<COrvoReqPosTransferField> kInPosition{q(T::TID_REQ_FREEZE_POSITION), &ApiBufQuery::query_frz_pos_buff, Q::Query, &logPosTransfer};
inline constexpr QueryRow<COrvoReqPosTransferField> kOutPosition{q(T::TID_REQ_UNFREEZE_POSITION), &ApiBufQuery::query_unfrz_pos_buff, Q::Query, &logPosTransfer};
inline constexpr QueryRow<COrvoReqQryCentralTradingFundField> kQryCentralTradingFund{q(T::TID_REQ_QRY_CENTRAL_TRADING_FUND), &ApiBufQuery::query_central_trading_fund_buff, Q::Query, &logQryCentralTradingFund};
inline constexpr QueryRow<COrvoReqQryStockQuotaField> kQryRightsAndInterests{q(T::TID_REQ_QRY_STOCK_QUOTA), &ApiBufQuery::query_stock_quota_buff, Q::Query, &logQryStockQuota};
inline constexpr QueryRow<COrvoReqQryInvestorInfoField> kQryInvestorInfo{q(T::TID_REQ_QRY_INVESTOR_INFO), &ApiBufQuery::query_investor_info_buff, Q::Query, &logQryInvestorInfo};
inline constexpr QueryRow<COrvoReqQryPrcProgramInfoField> kQryPrcProgramInfo{q(T::TID_REQ_QRY_PRC_PROGRAM_INFO), &ApiBufQuery::query_prc_program_info_buff, Q::Query, &logQryPrcProgramInfo};
inline constexpr QueryRow<COrvoReqInOutPositionField> kInOutPosition{q(T::TID_REQ_INOUT_POSITION), &ApiBufQuery::query_in_out_position, Q::Query, &logInOutPosition};
inline constexpr QueryRow<COrvoReqQryInOutPositionDetailsField> kQryInOutPositionDetails{q(T::TID_REQ_QRY_INOUT_POSITION_DETAILS), &ApiBufQuery::query_in_out_position_records, Q::Query, &logQryInOutPositionDetails};
inline constexpr QueryRow<COrvoReqQryExChangeGateWayField> kQryExChangeGateWay{q(T::TID_REQ_QRY_EXCHANGE_GATEWAY), &ApiBufQuery::query_exchange_gateway_info_buff, Q::Query, &logQryExChangeGateWay};
inline constexpr QueryRow<COrvoReqQryETFCreationRedemptionSecuritiesField> kQryEtfSecurities{q(T::TID_REQ_QRY_ETF_REDEMPTION), &ApiBufQuery::query_etf_creation_redemption_securities_buff, Q::Query, &logQryEtfSecurities};
inline constexpr QueryRow<COrvoReqQryETFCreationRedemptionComponentSecuritiesField> kQryEtfComponent{q(T::TID_REQ_QRY_ETF_COMPONENT), &ApiBufQuery::query_etf_creation_redemption_component_securities_buff, Q::Query, &logQryEtfComponent};
inline constexpr QueryRow<COrvoReqQryPositionTransferRecordField> kQryInOutPositionRecord{q(T::TID_REQ_QRY_POSITION_TRANSFER_RECORD), &ApiBufQuery::query_pos_transfer, Q::Query, &logQryPositionTransferRecord};
inline constexpr QueryRow<COrvoReqQryAvailableGateWayRecordField> kQryGateWaysRecord{q(T::TID_REQ_QRY_GATEWAYS_RECORD), &ApiBufQuery::query_gateways_buff, Q::Query, &logQryGateWaysRecord};
inline constexpr QueryRow<COrvoReqQryQFIIOrderField> kQryQFIIOrder{q(T::TID_REQ_QRY_QFII_ORDER), &ApiBufQuery::query_QFII_odr_buff, Q::Query, &logQryQFIIOrder};
inline constexpr QueryRow<COrvoReqQryQFIITradeField> kQryQFIITrade{q(T::TID_REQ_QRY_QFII_TRADE), &ApiBufQuery::query_QFII_trade_buff, Q::Query, &logQryQFIITrade};
inline constexpr QueryRow<COrvoReqQryQFIIPositionField> kQryQFIIPosition{q(T::TID_REQ_QRY_QFII_STOCK_POSITION), &ApiBufQuery::query_QFII_stock_position_buff, Q::Query, &logQryQFIIPosition};
// The manager rows keep their templates in ApiBufQuery like the query rows. Their channel value
// and ManagerMsgId identifiers are what set them apart.
inline constexpr QueryRow<COrvoReqBTCapTransferManagerField> kBTFundTransfer{m(ManagerMsgId::MID_REQ_BT_CAP_TRANSFER), &ApiBufQuery::query_bt_manager_buff, Q::Manager, &logBTFundTransfer};
inline constexpr QueryRow<COrvoReqQryBTCapTransferManagerField> kQryBTFundTransferRecord{m(ManagerMsgId::MID_REQ_QRY_BT_CAP_TRANSFER), &ApiBufQuery::query_bt_record_manager_buff, Q::Manager, &logQryBTFundTransferRecord};
// The only ManagerStockOnly row, so it is the one refused on option markets '3' and '4'.
inline constexpr QueryRow<COrvoReqQryClientAccountFundManagerField> kQryBtFund{m(ManagerMsgId::MID_REQ_QRY_CLIENT_ACCOUNT_FUND), &ApiBufQuery::query_client_account_fund_manager, Q::ManagerStockOnly, &logQryBtFund};
// The password change: plain, or encrypted (openEncryption 1; the plain
// record's line is the one logged).
inline constexpr QueryRow<COrvoReqUserPasswordUpdateField, ApiBufComm> kUpdatePwd{q(T::TID_REQ_USER_UPDATE_PWD), &ApiBufComm::update_pwd_buf, Q::Query, &logUpdatePwd};
// Sends a different record and template from kUpdatePwd under its own message. Its log is null, so
// nothing is logged from this record itself.
inline constexpr QueryRow<COrvoReqUserEncryptionPasswordUpdateField, ApiBufComm> kUpdatePwdEncrypted{q(T::TID_REQ_USER_ENCRYPTION_UPDATE_PWD), &ApiBufComm::encryption_update_pwd_buf, Q::Query, nullptr};
// clang-format on

#undef ORVO_OPERWAY
#undef ORVO_DIRECTION

}  // namespace request

#endif  // ORVO_REQUEST_ROWS_H
