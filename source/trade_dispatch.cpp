/*
 * Routes each trade-channel message to the user's spi callback through a 256-entry table, indexed
 * by the message's one-byte identifier and built at compile time from kTradeRoutes. Most entries
 * are a Deliver instantiation, which reinterprets the body as the record type the callback takes;
 * that type is deduced from the callback's member pointer. The trade return goes through
 * DeliverTrade instead, which can first build an order return from the trade. Response info is
 * filled from a response head, with the text truncated to fit ErrorMsg.
 */
#include "trade_dispatch.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "OrvoSecuritiesTraderApi.h"
#include "OrvoSecuritiesUserApiStruct.h"
#include "errorCode.h"

namespace {

using TradeHandler = void (*)(OrvoSecuritiesTraderSpi& spi, char* body, COrvoRspInfo* info, int requestId,
                              bool isLast, bool createOrderByTrade);

// The record type of a callback, from its member pointer.
template <class>
struct CallbackRecord;
// Only callbacks shaped (Record*, COrvoRspInfo*, int, bool) match this specialization, so listing
// a callback of any other signature in kTradeRoutes fails to compile.
template <class Record>
struct CallbackRecord<void (OrvoSecuritiesTraderSpi::*)(Record*, COrvoRspInfo*, int, bool)> {
    using type = Record;
};

// The body is reinterpreted as the callback's record type, so it must hold a whole record of that
// type; the trailing createOrderByTrade flag is ignored here.
template <auto Callback>
void Deliver(OrvoSecuritiesTraderSpi& spi, char* body, COrvoRspInfo* info, int requestId, bool isLast, bool) {
    using Record = typename CallbackRecord<decltype(Callback)>::type;
    (spi.*Callback)(reinterpret_cast<Record*>(body), info, requestId, isLast);
}

// With createOrderByTrade set, the spi sees a synthesized onRtnOrder before onRtnTrade, both with
// the same info, requestId and isLast; the order record lives on this stack frame only for the
// duration of its callback.
void DeliverTrade(OrvoSecuritiesTraderSpi& spi, char* body, COrvoRspInfo* info, int requestId, bool isLast,
                  bool createOrderByTrade) {
    auto* trade = reinterpret_cast<COrvoRtnTradeField*>(body);
    if (createOrderByTrade) {
        COrvoRtnOrderField order;
        CreateRtnOrderByRtnTrade(*trade, order);
        spi.onRtnOrder(&order, info, requestId, isLast);
    }
    spi.onRtnTrade(trade, info, requestId, isLast);
}

struct TradeRoute {
    uint8_t messageId;
    TradeHandler handler;
};

using Spi = OrvoSecuritiesTraderSpi;

// Identifiers must fit in one byte; if one were listed twice, the later entry would overwrite the
// earlier one in BuildTradeTable.
constexpr TradeRoute kTradeRoutes[] = {
    {102, Deliver<&Spi::onRspInsertOrder>},
    {104, Deliver<&Spi::onRspCancelOrder>},
    {110, Deliver<&Spi::onRspOTU>},
    {112, Deliver<&Spi::onRspInsertExercise>},
    {114, Deliver<&Spi::onRspCancelExercise>},
    {119, Deliver<&Spi::onRspInsertCombOrder>},
    {121, Deliver<&Spi::onRspInsertExerciseComb>},
    {123, Deliver<&Spi::onRspCancelExerciseComb>},
    {124, Deliver<&Spi::onErrRtnInsertExerciseComb>},
    {125, Deliver<&Spi::onErrRtnCancelExerciseComb>},
    {126, Deliver<&Spi::onRtnExerciseCombOrder>},
    {127, Deliver<&Spi::onRtnCapitalTransferDetails>},
    {132, Deliver<&Spi::onRspOTT>},
    {133, Deliver<&Spi::onErrRtnOTT>},
    {135, Deliver<&Spi::onRspCancelOTT>},
    {136, Deliver<&Spi::onErrRtnCancelOTT>},
    {138, Deliver<&Spi::onRspInsertOQO>},
    {139, Deliver<&Spi::onErrRtnInsertOQO>},
    {141, Deliver<&Spi::onRspCancelOQO>},
    {142, Deliver<&Spi::onErrRtnCancelOQO>},
    {144, Deliver<&Spi::onRspOMR>},
    {162, Deliver<&Spi::onRspTenderOfferOrder>},
    {164, Deliver<&Spi::onRspWarrantExerciseOrder>},
    {201, Deliver<&Spi::onErrRtnInsertOrder>},
    {203, Deliver<&Spi::onErrRtnCancelOrder>},
    {209, Deliver<&Spi::onErrRtnOTU>},
    {211, Deliver<&Spi::onErrRtnInsertExercise>},
    {213, Deliver<&Spi::onErrRtnCancelExercise>},
    {214, Deliver<&Spi::onRtnOrder>},
    {215, Deliver<&Spi::onRtnExerciseOrder>},
    {kTradeRtnTradeId, DeliverTrade},
    {228, Deliver<&Spi::onRtnCombOrder>},
    {229, Deliver<&Spi::onRtnCombTrade>},
    {230, Deliver<&Spi::onErrRtnInsertCombOrder>},
    {241, Deliver<&Spi::onRtnOTU>},
    {242, Deliver<&Spi::onRtnOTT>},
    {243, Deliver<&Spi::onRtnInsertOQO>},
    {244, Deliver<&Spi::onRtnOMR>},
};

// Indexed by the one-byte identifier: one load finds the handler.
constexpr std::array<TradeHandler, 256> BuildTradeTable() {
    std::array<TradeHandler, 256> table{};
    // Identifiers not in kTradeRoutes keep the nullptr of value-initialization, which
    // DispatchTradeMessage reads as "not routed".
    for (const TradeRoute& route : kTradeRoutes) table[route.messageId] = route.handler;
    return table;
}

constexpr std::array<TradeHandler, 256> kTradeTable = BuildTradeTable();

// Copies a character field between two records whose field types agree.
#define ORVO_COPY_TEXT_FIELD(dst, dstField, src, srcField)                                   \
    do {                                                                                    \
        static_assert(std::is_same_v<decltype((dst).dstField), decltype((src).srcField)>,   \
                      "fields of different types");                                         \
        std::memcpy((dst).dstField, (src).srcField, sizeof((dst).dstField));                \
    } while (0)

}  // namespace

// Returns false without calling anything for an unrouted identifier, leaving that message to the
// caller; a uint8_t index is always within the 256 entries.
bool DispatchTradeMessage(OrvoSecuritiesTraderSpi& spi, uint8_t messageId, char* body, COrvoRspInfo* info,
                          int requestId, bool isLast, bool createOrderByTrade) {
    const TradeHandler handler = kTradeTable[messageId];
    if (handler == nullptr) return false;
    handler(spi, body, info, requestId, isLast, createOrderByTrade);
    return true;
}

bool IsRoutedTradeMessage(uint8_t messageId) { return kTradeTable[messageId] != nullptr; }

// Copies at most sizeof(ErrorMsg) - 1 characters and terminates them, so a long text is cut: with
// a 64-byte ErrorMsg, a 100-character text keeps 63 characters plus the terminator.
void SetRspInfoText(COrvoRspInfo& info, const char* text) {
    const std::size_t length = strnlen(text, sizeof(info.ErrorMsg) - 1);
    std::memcpy(info.ErrorMsg, text, length);
    info.ErrorMsg[length] = '\0';
}

// Zeroing first clears any earlier content; ErrorId 0 gets "OK", any other code gets the text
// ApiErrorMsg::ParseMsg gives for that code and market.
void BuildRspInfo(const COrvoFairRspHeadField& head, COrvoRspInfo& info) {
    std::memset(&info, 0, sizeof(info));
    info.ErrorID = head.ErrorId;
    SetRspInfoText(info, head.ErrorId == 0 ? "OK" : ApiErrorMsg::ParseMsg(head.ErrorId, head.Market));
}

// Both records start with the same 50 bytes, UserLocalID to OrderExchangeID.
constexpr std::size_t kCommonOrderHead = 50;
// These asserts tie the 50-byte block copy below to both layouts, so a change to either record's
// head fails the build instead of copying the wrong fields.
static_assert(offsetof(COrvoRtnOrderField, TransactTime) == kCommonOrderHead, "order return head");
static_assert(offsetof(COrvoRtnTradeField, TradeID) == kCommonOrderHead, "trade return head");
static_assert(sizeof(COrvoRtnOrderField) == 240, "order return size");

// The order is zeroed first, so every field not copied here reads as zero, and AccountID's last
// byte stays a terminator.
void CreateRtnOrderByRtnTrade(const COrvoRtnTradeField& trade, COrvoRtnOrderField& order) {
    std::memset(&order, 0, sizeof(order));
    std::memcpy(&order, &trade, kCommonOrderHead);
    ORVO_COPY_TEXT_FIELD(order, TransactTime, trade, TransactTime);
    order.DiscretionPrice = trade.LimitPrice;
    // The traded volume is derived as total minus remaining: Volume 1000 and LeavesVolume 300 give
    // TradeVolume 700.
    order.TradeVolume = trade.Volume - trade.LeavesVolume;
    order.LeavesVolume = trade.LeavesVolume;
    order.OrderStatus = trade.OrderStatus;
    order.SubClientIndex = trade.SubClientIndex;
    ORVO_COPY_TEXT_FIELD(order, BusinessUnit, trade, BusinessUnit);
    order.RecoveryFlag = trade.RecoveryFlag;
    ORVO_COPY_TEXT_FIELD(order, StrOrderSysID, trade, StrOrderSysID);
    // At most 14 characters: the record was zeroed, so the last byte stays
    // the terminator.
    std::memcpy(order.AccountID, trade.AccountID, strnlen(trade.AccountID, sizeof(order.AccountID) - 1));
    order.ExchangeFrontID = trade.ExchangeFrontID;
}
