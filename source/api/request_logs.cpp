// The verbose log line of each request record, written at info level before
// the frame is sent when super logging is on. Each line is a row: its text and
// the record fields it shows, read through the record's field table
// (request_log_row.h); the functions below only choose the rows (a batch by
// its type, a combination with one line per leg).
#include "api/request_log_row.h"
#include "api/request_rows.h"
#include "log/api_log.h"

namespace request {

namespace {

// Each logged line is rendered into a stack buffer of this size. renderLogRow cuts a longer line
// at 1023 characters and still terminates it, so an overlong row loses its tail rather than
// running past the buffer.
constexpr std::size_t kLineSize = 1024;

// Renders the row for the record and logs it at info level from the calling
// log function, whose name the log record carries.
#define ORVO_LOG_ROW(row, record)                           \
    do {                                                    \
        char line_[kLineSize];                              \
        renderLogRow(row, &(record), line_, sizeof(line_)); \
        API_LOG_INFO("%s", line_);                          \
    } while (0)

// A row's three strings must agree: the first picks the field table, and each conversion in the
// second takes the next name of the third, in order. TimeCondition is printed in hex after a
// literal 0x, so 10 shows as 0xa. %hu narrows ErrorId to 16 bits, so 70000 would show as 4464.
constexpr LogRow kInsertOrderLine{"COrvoReqOrderInsertField",
                                  "COrvoReqOrderInsertField: UserLocalID [%u]\t SecuritiesID [%.8s]\t Direction [%c]\t "
                                  "LimitPrice [%f]\t Volume [%u]\t OrderType [%c]\t TimeCondition [0x%x]\t "
                                  "BusinessUnit [%.8s]\t ExchangeFrontID[%d]\t Operway[%.1s]\t ErrorId [%hu]",
                                  "UserLocalID SecuritiesID Direction LimitPrice Volume OrderType TimeCondition "
                                  "BusinessUnit ExchangeFrontID Operway ErrorId"};
// OwnerType is printed with %d here. If it is a one-byte character, '1' shows as 49, while the
// exercise cancel row below prints the same field with %c and shows 1.
constexpr LogRow kCancelOrderLine{
    "COrvoReqOrderActionField",
    "COrvoReqOrderActionField: UserLocalID [%u]\t OrigSysID [%u]\t OrigUserLocalID [%u]\t BusinessUnit [%.8s]\t "
    "ExchangeFrontID[%d]\t OwnerType [%d]\t Operway [%.1s]\t ErrorId [%hu]",
    "UserLocalID OrigSysID OrigUserLocalID BusinessUnit ExchangeFrontID OwnerType Operway ErrorId"};
// This row uses the same record as the row above but a shorter selection of fields. Several rows
// may share a record, and the log function called decides which one applies.
constexpr LogRow kCancelExerciseLine{"COrvoReqOrderActionField",
                                     "COrvoReqOrderActionField: UserLocalID [%u]\t OrigSysID [%u]\t BusinessUnit "
                                     "[%.8s]\t OwnerType [%c]\t Operway [%.1s]\t ErrorId [%hu]",
                                     "UserLocalID OrigSysID BusinessUnit OwnerType Operway ErrorId"};
// Text outside conversions is copied literally, so the missing space before some '[' only changes
// the label. Only the conversions and the field names matter to the renderer.
constexpr LogRow kCancelDisposalOrQuoteLine{
    "COrvoReqOrderActionField",
    "COrvoReqOrderActionField: UserLocalID [%u]\t OrigSysID[%u]\t BusinessUnit[%.8s]\t Operway [%.1s]",
    "UserLocalID OrigSysID BusinessUnit Operway"};
// Under %.1s, Operway prints at most its first character. A text field is first copied up to its
// size (at most 256 bytes) and terminated, so the precision never reads past the field.
constexpr LogRow kInsertExerciseLine{"COrvoReqExerciseInsertField",
                                     "COrvoReqExerciseInsertField: UserLocalID [%u]\t SecuritiesID [%.8s]\t Volume "
                                     "[%u]\t BusinessUnit [%.8s]\t OwnerType [%c]\t Operway [%.1s]\t ErrorId [%hu]",
                                     "UserLocalID SecuritiesID Volume BusinessUnit OwnerType Operway ErrorId"};
// LegVolume1, LegVolume2 and OfferVolume use %hu. The 'h' is skipped when the conversion is
// parsed, so these fields only need to be integer kinds of at most eight bytes.
constexpr LogRow kInsertExerciseCombLine{
    "COrvoReqExerciseCombInsertField",
    "COrvoReqExerciseCombInsertField: UserLocalID [%u]\t LegSecuritiesID1 [%.8s]\t LegSecuritiesID2 [%.8s]\t "
    "LegVolume1 [%hu]\t LegVolume2 [%hu]\t OwnerType [%c]\t OfferVolume [%hu]\t BusinessUnit [%.8s]\t Operway [%.1s]\t "
    "UnderlyingSecuritiesID [%.8s]\t ErrorId [%hu]",
    "UserLocalID LegSecuritiesID1 LegSecuritiesID2 LegVolume1 LegVolume2 OwnerType OfferVolume BusinessUnit Operway "
    "UnderlyingSecuritiesID ErrorId"};
// SumLegs is printed as given, even when it exceeds the four legs that logInsertCombOrder prints.
// The legs follow as separate lines.
constexpr LogRow kInsertCombOrderLine{
    "COrvoReqOptionCombInsertField",
    "COrvoReqOptionCombInsertField: UserLocalID [%u]\t OrderMode [%c]\t OwnerType [%c]\t CombVolume [%hu]\t "
    "CmbOrderType [%c]\t StgyCmbType [%c]\t SecondaryOrderID [%.16s]\t SumLegs [%d]\t BusinessUnit [%.8s]\t Operway "
    "[%.1s]\t UnderlyingSecuritiesID [%.8s]",
    "UserLocalID OrderMode OwnerType CombVolume CmbOrderType StgyCmbType SecondaryOrderID SumLegs BusinessUnit Operway "
    "UnderlyingSecuritiesID"};
// This row is read through the leg record's own table, so its offsets are relative to one
// COrvoCombLegField. The label carries the parent record's name, not the leg record's.
constexpr LogRow kInsertCombOrderLegLine{
    "COrvoCombLegField",
    "COrvoReqOptionCombInsertField: LegSecuritiesID [%.8s]\t LegSide [%c]\t CoveredOrUncovered [%c]\t Volume [%hu]",
    "LegSecuritiesID LegSide CoveredOrUncovered Volume"};
// readFieldName skips any run of spaces before a name, so the number of spaces between the names
// in the third string does not matter.
constexpr LogRow kOTULine{"COrvoReqSecuritiesLockField",
                          "COrvoReqSecuritiesLockField: UserLocalID [%u]\t UnderlyingSecuritiesID[%.8s]\t OrderQty "
                          "[%u]\t Side [%c]\t BusinessUnit[%.8s]\t Operway [%.1s]",
                          "UserLocalID UnderlyingSecuritiesID OrderQty Side BusinessUnit Operway"};
// Method and OwnerType are printed as characters. A NUL or other non-printing byte shows as a
// blank, so the later fields still appear on the line.
constexpr LogRow kOTTLine{"COrvoReqOptionDisposalField",
                          "COrvoReqOptionDisposalField: UserLocalID [%u]\t UnderlyingSecuritiesID[%.8s]\t Volume "
                          "[%u]\t Method [%c]\t OwnerType [%c]\t BusinessUnit[%.8s]\t Operway [%.1s]",
                          "UserLocalID UnderlyingSecuritiesID Volume Method OwnerType BusinessUnit Operway"};
// BidPx and OfferPx use %f, which the renderer accepts only for F64 fields. A field of another
// kind would be left out of the line, and checkLogRow would report the row.
constexpr LogRow kInsertOQOLine{"COrvoReqBilateralOrderInsertField",
                                "COrvoReqBilateralOrderInsertField: UserLocalID [%u]\t SecuritiesID[%.8s]\t "
                                "OwnerType[%c]\t BidPx [%f]\t OfferPx [%f]\t BidVolume [%u]\t OfferVolume [%u]\t "
                                "BidEffectFlag [%c]\t OfferEffectFlag [%c]\t BusinessUnit [%.8s]\t Operway [%.1s]",
                                "UserLocalID SecuritiesID OwnerType BidPx OfferPx BidVolume OfferVolume BidEffectFlag "
                                "OfferEffectFlag BusinessUnit Operway"};
// The precision cuts MarginAcct to 25 characters, whatever the field's own size.
constexpr LogRow kOMRLine{
    "COrvoReqOptionMarginField",
    "COrvoReqOptionMarginField: UserLocalID [%u]\t MarginAcct[%.25s]\t BusinessUnit[%.8s]\t Operway [%.1s]",
    "UserLocalID MarginAcct BusinessUnit Operway"};
// Operway is printed with %c here rather than %.1s. %c is accepted only for a one-byte Char or U8
// field; otherwise the value is skipped and its brackets show nothing.
constexpr LogRow kTenderOfferLine{
    "COrvoReqTenderOfferOrderField",
    "COrvoReqTenderOfferOrderField: UserLocalID [%u]\t SecuritiesID [%.8s]\t Direction [%c]\t Volume [%u]\t "
    "Operway[%c]\t ExchangeFrontID[%d]\t TendererID [%.6s]\t OperWayEx[%.3s]",
    "UserLocalID SecuritiesID Direction Volume Operway ExchangeFrontID TendererID OperWayEx"};
// This row shares its field shape with the tender offer row, with LimitPrice and OrderType added.
constexpr LogRow kWarrantExerciseLine{
    "COrvoReqWarrantExerciseOrderField",
    "COrvoReqWarrantExerciseOrderField: UserLocalID[%u]\t SecuritiesID[%.8s]\t Direction[%c]\t LimitPrice[%f]\t "
    "Volume[%u]\t OrderType[%c]\t Operway[%c]\t ExchangeFrontID[%d]\t OperWayEx[%.3s]",
    "UserLocalID SecuritiesID Direction LimitPrice Volume OrderType Operway ExchangeFrontID OperWayEx"};
// Row for batch type '1', chosen in logBatch. It prints the batch's own fields and none of the
// embedded orders.
constexpr LogRow kBatchLimitLine{
    "COrvoReqBatchOrderInsertField",
    "COrvoReqBatchOrderInsertField: BatchType [%c]\t MaxOrderQty [%u]\t UserLocalID [%u]\t SecuritiesID [%.8s]\t "
    "Direction [%c]\t LimitPrice [%f]\t Volume [%u]\t OrderType [%c]\t BusinessUnit [%.8s]",
    "BatchType MaxOrderQty UserLocalID SecuritiesID Direction LimitPrice Volume OrderType BusinessUnit"};
// Row for batch type '2': the same fields as the '1' row, with DecreaseQty added after
// MaxOrderQty.
constexpr LogRow kBatchDecreaseLine{
    "COrvoReqBatchOrderInsertField",
    "COrvoReqBatchOrderInsertField: BatchType [%c]\t MaxOrderQty [%u]\t DecreaseQty [%u]\t UserLocalID [%u]\t "
    "SecuritiesID [%.8s]\t Direction [%c]\t LimitPrice [%f]\t Volume [%u]\t OrderType [%c]\t BusinessUnit [%.8s]",
    "BatchType MaxOrderQty DecreaseQty UserLocalID SecuritiesID Direction LimitPrice Volume OrderType BusinessUnit"};
// Head row for any other batch type. The embedded orders follow, one kBatchOrderLine each.
constexpr LogRow kBatchHeadLine{"COrvoReqBatchOrderInsertField",
                                "COrvoReqBatchOrderInsertField: BatchType [%c]\t BatchOrderQty [%u]",
                                "BatchType BatchOrderQty"};
// This row is read against COrvoReqOrderInsertField, because logBatch passes each embedded order
// element rather than the batch. Unlike the single-order row, it leaves out ExchangeFrontID and
// Operway.
constexpr LogRow kBatchOrderLine{
    "COrvoReqOrderInsertField",
    "COrvoReqOrderInsertField: UserLocalID [%u]\t SecuritiesID [%.8s]\t Direction [%c]\t LimitPrice [%f]\t Volume "
    "[%u]\t OrderType [%c]\t TimeCondition [0x%x]\t BusinessUnit [%.8s]\t ErrorId [%hu]",
    "UserLocalID SecuritiesID Direction LimitPrice Volume OrderType TimeCondition BusinessUnit ErrorId"};
// QryOrderStatus uses %hu and SortType uses %u. Both take the renderer's unsigned path, with no
// sign extension.
constexpr LogRow kQryOrderLine{
    "COrvoReqQryOrderField",
    "COrvoReqQryOrderField: OrderSysID [%u]\t SecuritiesID [%.8s]\t UserLocalID [%u]\t TimeStart [%.9s]\t TimeEnd "
    "[%.9s]\t StartNum [%u]\t Num [%u]\t SortType [%u]\t QryOrderStatus [%hu]",
    "OrderSysID SecuritiesID UserLocalID TimeStart TimeEnd StartNum Num SortType QryOrderStatus"};
// TimeStart and TimeEnd show at most nine characters each, whatever their field size.
constexpr LogRow kQryTradeLine{"COrvoReqQryTradeField",
                               "COrvoReqQryTradeField: OrderSysID [%u]\t SecuritiesID [%.8s]\t TimeStart [%.9s]\t "
                               "TimeEnd [%.9s]\t UserLocalID [%u]\t StartNum [%u]\t Num [%u]\t SortType [%u]",
                               "OrderSysID SecuritiesID TimeStart TimeEnd UserLocalID StartNum Num SortType"};
// AccountID is cut to 15 characters in every row that shows it.
constexpr LogRow kQryClientAccountLine{"COrvoReqQryClientAccountField",
                                       "COrvoReqQryClientAccountField: AccountID [%.15s]", "AccountID"};
// This row uses the same record as the option position row below; it adds Market, printed as a
// character.
constexpr LogRow kQryPositionLine{"COrvoReqQryPositionField",
                                  "COrvoReqQryPositionField: AccountID [%.15s]\t SecuritiesID[%.8s]\t Market[%c]",
                                  "AccountID SecuritiesID Market"};
constexpr LogRow kQryOptionPositionLine{"COrvoReqQryPositionField",
                                        "COrvoReqQryPositionField: AccountID [%.15s]\t SecuritiesID[%.8s]",
                                        "AccountID SecuritiesID"};
constexpr LogRow kQrySecuritiesLine{"COrvoReqQrySecuritiesField", "COrvoReqQrySecuritiesField: SecuritiesID[%.8s]",
                                    "SecuritiesID"};
// SecuritiesType goes through %d, so a signed one-byte field is sign-extended: 0xFF prints as -1,
// while an unsigned kind holding 0xFF prints as 255.
constexpr LogRow kQryRateLine{"COrvoReqQryStockFeeField",
                              "COrvoReqQryStockFeeField: AccountID [%.15s]\t SecuritiesID[%.8s]\t SecuritiesType[%d]",
                              "AccountID SecuritiesID SecuritiesType"};
constexpr LogRow kQryOptionRateLine{"COrvoReqQryOptionMarginFeeField",
                                    "COrvoReqQryOptionMarginFeeField: AccountID [%.15s]\t SecuritiesID[%.8s]",
                                    "AccountID SecuritiesID"};
// Fundamt must be an F64 field for %f. Its eight bytes are copied out with memcpy, so the record
// need not align it.
constexpr LogRow kCapTransferLine{"COrvoReqCapTransferField",
                                  "COrvoReqCapTransferField: AccountID [%.15s]\t Fundamt [%f]", "AccountID Fundamt"};
constexpr LogRow kQryCapTransferRecordLine{"COrvoReqQryCapTransferRecordField",
                                           "COrvoReqQryCapTransferRecordField: OrgID [%.4s]\t AccountID [%.15s]",
                                           "OrgID AccountID"};
constexpr LogRow kQryOptionCombPositionLine{
    "COrvoReqQryOptionCombPositionField", "COrvoReqQryOptionCombPositionField: AccountID [%.15s]\t SecuritiesID[%.8s]",
    "AccountID SecuritiesID"};
// The label says SecurityId, but the value comes from the field SecuritiesID named in the third
// string. Only the field list decides what is read, and %.6s shows at most six of its characters.
constexpr LogRow kPosTransferLine{"COrvoReqPosTransferField",
                                  "COrvoReqPosTransferField: AccountID [%.15s]\t SecurityId [%.6s]\t Volume [%d]",
                                  "AccountID SecuritiesID Volume"};
constexpr LogRow kQryCentralTradingFundLine{"COrvoReqQryCentralTradingFundField",
                                            "COrvoReqQryCentralTradingFundField: AccountID [%.15s]\t RemarkMsg [%.32s]",
                                            "AccountID RemarkMsg"};
constexpr LogRow kQryStockQuotaLine{
    "COrvoReqQryStockQuotaField",
    "COrvoReqQryStockQuotaField: AccountID [%.15s]\t SecuritiesType[%d]\t SecuritiesID[%.8s]",
    "AccountID SecuritiesType SecuritiesID"};
constexpr LogRow kQryInvestorInfoLine{"COrvoReqQryInvestorInfoField", "COrvoReqQryInvestorInfoField: AccountID [%.15s]",
                                      "AccountID"};
constexpr LogRow kQryPrcProgramInfoLine{"COrvoReqQryPrcProgramInfoField",
                                        "COrvoReqQryPrcProgramInfoField: AccountID [%.15s]", "AccountID"};
// This row shares its record with the account row above; logQryPrcProgramInfo logs both rows, one
// line each.
constexpr LogRow kQryPrcProgramTypeLine{"COrvoReqQryPrcProgramInfoField",
                                        "COrvoReqQryPrcProgramInfoField: PrcProgramType [%c]", "PrcProgramType"};
// Parts of this label are separated by plain spaces instead of tabs. Text outside conversions is
// copied character by character, exactly as written.
constexpr LogRow kInOutPositionLine{
    "COrvoReqInOutPositionField",
    "COrvoReqInOutPositionField: AccountID [%.15s]\t SecurityId [%.6s] Volume [%d] InOutDirection[%c]",
    "AccountID SecuritiesID Volume InOutDirection"};
constexpr LogRow kQryInOutPositionDetailsLine{
    "COrvoReqQryInOutPositionDetailsField",
    "COrvoReqQryInOutPositionDetailsField: AccountID [%.15s]\t SecurityId [%.6s]", "AccountID SecuritiesID"};
constexpr LogRow kQryExChangeGateWayLine{"COrvoReqQryExChangeGateWayField",
                                         "COrvoReqQryExChangeGateWayField: AccountID [%.15s]", "AccountID"};
// The first string, not the label, picks the field table, so SecuritiesID is looked up in the
// table of COrvoReqQryETFCreationRedemptionSecuritiesField.
constexpr LogRow kQryEtfSecuritiesLine{"COrvoReqQryETFCreationRedemptionSecuritiesField",
                                       "COrvoReqQryETFCreationRedemptionComponentSecuritiesField: SecuritiesID[%.8s]",
                                       "SecuritiesID"};
// ComponentSecurityId must match a field name in this record's table exactly as spelled. An
// unknown name leaves its value empty in the line.
constexpr LogRow kQryEtfComponentLine{
    "COrvoReqQryETFCreationRedemptionComponentSecuritiesField",
    "COrvoReqQryETFCreationRedemptionComponentSecuritiesField: SecuritiesID[%.8s]\t ComponentSecurityId[%.8s]",
    "SecuritiesID ComponentSecurityId"};
constexpr LogRow kQryPositionTransferRecordLine{
    "COrvoReqQryPositionTransferRecordField",
    "COrvoReqQryPositionTransferRecordField: AccountID [%.15s]\t SecurityId [%.6s]", "AccountID SecuritiesID"};
// The trailing tab is copied into the line like any other literal text.
constexpr LogRow kQryGateWaysRecordLine{"COrvoReqQryAvailableGateWayRecordField",
                                        "COrvoReqQryAvailableGateWayRecordField: AccountID [%.15s]\t", "AccountID"};
// Unlike the plain order query row, this row prints UserLocalID with %.32s. The renderer accepts
// that only if the QFII record's field is text, a character or a secret.
constexpr LogRow kQryQFIIOrderLine{
    "COrvoReqQryQFIIOrderField",
    "COrvoReqQryQFIIOrderField: OrderSysID [%u]\t SecuritiesID [%.8s]\t UserLocalID [%.32s]\t TimeStart [%.9s]\t "
    "TimeEnd [%.9s]\t StartNum [%u]\t Num [%u]\t SortType [%u]\t QryOrderStatus [%hu]",
    "OrderSysID SecuritiesID UserLocalID TimeStart TimeEnd StartNum Num SortType QryOrderStatus"};
constexpr LogRow kQryQFIITradeLine{
    "COrvoReqQryQFIITradeField",
    "COrvoReqQryQFIITradeField: OrderSysID [%u]\t SecuritiesID [%.8s]\t TimeStart [%.9s]\t TimeEnd [%.9s]\t "
    "UserLocalID [%.32s]\t StartNum [%u]\t Num [%u]\t SortType [%u]",
    "OrderSysID SecuritiesID TimeStart TimeEnd UserLocalID StartNum Num SortType"};
constexpr LogRow kQryQFIIPositionLine{
    "COrvoReqQryQFIIPositionField", "COrvoReqQryQFIIPositionField: AccountID [%.15s]\t SecuritiesID[%.8s]\t Market[%c]",
    "AccountID SecuritiesID Market"};
constexpr LogRow kBTFundTransferLine{
    "COrvoReqBTCapTransferManagerField",
    "COrvoReqBTCapTransferManagerField: AccountID [%.15s]\t Fundamt[%f]\t Direction[%c]",
    "AccountID Fundamt Direction"};
constexpr LogRow kQryBTFundTransferRecordLine{"COrvoReqQryBTCapTransferManagerField",
                                              "COrvoReqQryBTCapTransferManagerField: AccountID [%.15s]", "AccountID"};
constexpr LogRow kQryBtFundLine{"COrvoReqQryClientAccountFundManagerField",
                                "COrvoReqQryClientAccountFundManagerField: AccountID [%.15s]\t Market[%c]",
                                "AccountID Market"};
// The passwords show as "******" (secret fields are never formatted).
constexpr LogRow kUpdatePwdLine{
    "COrvoReqUserPasswordUpdateField",
    "COrvoReqUserPasswordUpdateField: AccountID [%.15s]\t NewPassword [%.10s]\t OldPassword [%.10s]",
    "AccountID NewPassword OldPassword"};

// This list holds every row above and is what requestLogRows exposes. A row left out of it still
// logs through its function, but it is missing from any walk of the list, such as one running
// checkLogRow over each row.
constexpr const LogRow* kAllRows[] = {
    &kInsertOrderLine,
    &kCancelOrderLine,
    &kCancelExerciseLine,
    &kCancelDisposalOrQuoteLine,
    &kInsertExerciseLine,
    &kInsertExerciseCombLine,
    &kInsertCombOrderLine,
    &kInsertCombOrderLegLine,
    &kOTULine,
    &kOTTLine,
    &kInsertOQOLine,
    &kOMRLine,
    &kTenderOfferLine,
    &kWarrantExerciseLine,
    &kBatchLimitLine,
    &kBatchDecreaseLine,
    &kBatchHeadLine,
    &kBatchOrderLine,
    &kQryOrderLine,
    &kQryTradeLine,
    &kQryClientAccountLine,
    &kQryPositionLine,
    &kQryOptionPositionLine,
    &kQrySecuritiesLine,
    &kQryRateLine,
    &kQryOptionRateLine,
    &kCapTransferLine,
    &kQryCapTransferRecordLine,
    &kQryOptionCombPositionLine,
    &kPosTransferLine,
    &kQryCentralTradingFundLine,
    &kQryStockQuotaLine,
    &kQryInvestorInfoLine,
    &kQryPrcProgramInfoLine,
    &kQryPrcProgramTypeLine,
    &kInOutPositionLine,
    &kQryInOutPositionDetailsLine,
    &kQryExChangeGateWayLine,
    &kQryEtfSecuritiesLine,
    &kQryEtfComponentLine,
    &kQryPositionTransferRecordLine,
    &kQryGateWaysRecordLine,
    &kQryQFIIOrderLine,
    &kQryQFIITradeLine,
    &kQryQFIIPositionLine,
    &kBTFundTransferLine,
    &kQryBTFundTransferRecordLine,
    &kQryBtFundLine,
    &kUpdatePwdLine,
};

}  // namespace

// Hands the rows out of this file without exposing the row constants themselves.
LogRowList requestLogRows() {
    // The count comes from the array's size, so it follows any addition to kAllRows.
    return {kAllRows, sizeof(kAllRows) / sizeof(kAllRows[0])};
}

// The record is taken by reference and the macro renders from its address, so the row's field
// offsets apply to this record's layout.
void logInsertOrder(const COrvoReqOrderInsertField& r) {
    ORVO_LOG_ROW(kInsertOrderLine, r);
}

// Three functions take the same action record and each picks a different row, so the function the
// caller chooses decides which fields are logged.
void logCancelOrder(const COrvoReqOrderActionField& r) {
    ORVO_LOG_ROW(kCancelOrderLine, r);
}

void logCancelExercise(const COrvoReqOrderActionField& r) {
    ORVO_LOG_ROW(kCancelExerciseLine, r);
}

void logCancelDisposalOrQuote(const COrvoReqOrderActionField& r) {
    ORVO_LOG_ROW(kCancelDisposalOrQuoteLine, r);
}

void logInsertExercise(const COrvoReqExerciseInsertField& r) {
    ORVO_LOG_ROW(kInsertExerciseLine, r);
}

void logInsertExerciseComb(const COrvoReqExerciseCombInsertField& r) {
    ORVO_LOG_ROW(kInsertExerciseCombLine, r);
}

// Logs the order line first, then the legs, each in its own buffer and log call.
void logInsertCombOrder(const COrvoReqOptionCombInsertField& r) {
    ORVO_LOG_ROW(kInsertCombOrderLine, r);
    // One line per leg; never beyond the four legs the record holds.
    const int legs = r.SumLegs < 4 ? r.SumLegs : 4;
    // A SumLegs of 6 gives four leg lines; zero or a negative count gives none, since the loop
    // never starts.
    for (int i = 0; i < legs; ++i) {
        // Each leg is rendered from its own address, which matches the leg row's table, whose
        // offsets start at the leg.
        const COrvoCombLegField& leg = r.CombLeg[i];
        ORVO_LOG_ROW(kInsertCombOrderLegLine, leg);
    }
}

void logOTU(const COrvoReqSecuritiesLockField& r) {
    ORVO_LOG_ROW(kOTULine, r);
}

void logOTT(const COrvoReqOptionDisposalField& r) {
    ORVO_LOG_ROW(kOTTLine, r);
}

void logInsertOQO(const COrvoReqBilateralOrderInsertField& r) {
    ORVO_LOG_ROW(kInsertOQOLine, r);
}

void logOMR(const COrvoReqOptionMarginField& r) {
    ORVO_LOG_ROW(kOMRLine, r);
}

void logTenderOffer(const COrvoReqTenderOfferOrderField& r) {
    ORVO_LOG_ROW(kTenderOfferLine, r);
}

void logWarrantExercise(const COrvoReqWarrantExerciseOrderField& r) {
    ORVO_LOG_ROW(kWarrantExerciseLine, r);
}

void logBatch(const COrvoReqBatchOrderInsertField& r) {
    // The row is chosen by BatchType: '1' and '2' log the batch in one line, and any other value
    // logs the head line followed by the embedded orders.
    switch (r.BatchType) {
        case '1':
            ORVO_LOG_ROW(kBatchLimitLine, r);
            break;
        case '2':
            ORVO_LOG_ROW(kBatchDecreaseLine, r);
            break;
        default: {
            ORVO_LOG_ROW(kBatchHeadLine, r);
            // At most 100 orders are logged: a BatchOrderQty of 250 gives 100 order lines, and 0
            // gives only the head line.
            const uint32_t count = r.BatchOrderQty < 100 ? r.BatchOrderQty : 100;
            for (uint32_t i = 0; i < count; ++i) {
                // Each order is rendered from its own element, so the order row's offsets apply to
                // COrvoReqOrderInsertField, not to the batch.
                const COrvoReqOrderInsertField& o = r.ReqOrderInsertField[i];
                ORVO_LOG_ROW(kBatchOrderLine, o);
            }
            break;
        }
    }
}

void logQryOrder(const COrvoReqQryOrderField& r) {
    ORVO_LOG_ROW(kQryOrderLine, r);
}

void logQryTrade(const COrvoReqQryTradeField& r) {
    ORVO_LOG_ROW(kQryTradeLine, r);
}

void logQryClientAccount(const COrvoReqQryClientAccountField& r) {
    ORVO_LOG_ROW(kQryClientAccountLine, r);
}

void logQryPosition(const COrvoReqQryPositionField& r) {
    ORVO_LOG_ROW(kQryPositionLine, r);
}

void logQryOptionPosition(const COrvoReqQryPositionField& r) {
    ORVO_LOG_ROW(kQryOptionPositionLine, r);
}

void logQrySecurities(const COrvoReqQrySecuritiesField& r) {
    ORVO_LOG_ROW(kQrySecuritiesLine, r);
}

void logQryRate(const COrvoReqQryStockFeeField& r) {
    ORVO_LOG_ROW(kQryRateLine, r);
}

void logQryOptionRate(const COrvoReqQryOptionMarginFeeField& r) {
    ORVO_LOG_ROW(kQryOptionRateLine, r);
}

void logCapTransfer(const COrvoReqCapTransferField& r) {
    ORVO_LOG_ROW(kCapTransferLine, r);
}

void logQryCapTransferRecord(const COrvoReqQryCapTransferRecordField& r) {
    ORVO_LOG_ROW(kQryCapTransferRecordLine, r);
}

void logQryOptionCombPosition(const COrvoReqQryOptionCombPositionField& r) {
    ORVO_LOG_ROW(kQryOptionCombPositionLine, r);
}

void logPosTransfer(const COrvoReqPosTransferField& r) {
    ORVO_LOG_ROW(kPosTransferLine, r);
}

void logQryCentralTradingFund(const COrvoReqQryCentralTradingFundField& r) {
    ORVO_LOG_ROW(kQryCentralTradingFundLine, r);
}

void logQryStockQuota(const COrvoReqQryStockQuotaField& r) {
    ORVO_LOG_ROW(kQryStockQuotaLine, r);
}

void logQryInvestorInfo(const COrvoReqQryInvestorInfoField& r) {
    ORVO_LOG_ROW(kQryInvestorInfoLine, r);
}

void logQryPrcProgramInfo(const COrvoReqQryPrcProgramInfoField& r) {
    ORVO_LOG_ROW(kQryPrcProgramInfoLine, r);
    // This is a separate call, so the program type becomes a second log record rather than part of
    // the account line.
    ORVO_LOG_ROW(kQryPrcProgramTypeLine, r);
}

void logInOutPosition(const COrvoReqInOutPositionField& r) {
    ORVO_LOG_ROW(kInOutPositionLine, r);
}

void logQryInOutPositionDetails(const COrvoReqQryInOutPositionDetailsField& r) {
    ORVO_LOG_ROW(kQryInOutPositionDetailsLine, r);
}

void logQryExChangeGateWay(const COrvoReqQryExChangeGateWayField& r) {
    ORVO_LOG_ROW(kQryExChangeGateWayLine, r);
}

void logQryEtfSecurities(const COrvoReqQryETFCreationRedemptionSecuritiesField& r) {
    ORVO_LOG_ROW(kQryEtfSecuritiesLine, r);
}

void logQryEtfComponent(const COrvoReqQryETFCreationRedemptionComponentSecuritiesField& r) {
    ORVO_LOG_ROW(kQryEtfComponentLine, r);
}

void logQryPositionTransferRecord(const COrvoReqQryPositionTransferRecordField& r) {
    ORVO_LOG_ROW(kQryPositionTransferRecordLine, r);
}

void logQryGateWaysRecord(const COrvoReqQryAvailableGateWayRecordField& r) {
    ORVO_LOG_ROW(kQryGateWaysRecordLine, r);
}

void logQryQFIIOrder(const COrvoReqQryQFIIOrderField& r) {
    ORVO_LOG_ROW(kQryQFIIOrderLine, r);
}

void logQryQFIITrade(const COrvoReqQryQFIITradeField& r) {
    ORVO_LOG_ROW(kQryQFIITradeLine, r);
}

void logQryQFIIPosition(const COrvoReqQryQFIIPositionField& r) {
    ORVO_LOG_ROW(kQryQFIIPositionLine, r);
}

void logBTFundTransfer(const COrvoReqBTCapTransferManagerField& r) {
    ORVO_LOG_ROW(kBTFundTransferLine, r);
}

void logQryBTFundTransferRecord(const COrvoReqQryBTCapTransferManagerField& r) {
    ORVO_LOG_ROW(kQryBTFundTransferRecordLine, r);
}

void logQryBtFund(const COrvoReqQryClientAccountFundManagerField& r) {
    ORVO_LOG_ROW(kQryBtFundLine, r);
}

// The masking depends on the field table marking both password fields Secret, since printValue
// substitutes the mask only for that kind; the row itself holds no masking.
void logUpdatePwd(const COrvoReqUserPasswordUpdateField& r) {
    ORVO_LOG_ROW(kUpdatePwdLine, r);
}

}  // namespace request
