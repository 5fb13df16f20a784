/*
 * Routes trade-channel response frames to the application's OrvoSecuritiesTraderSpi callbacks
 * through a route table built at compile time. route<> builds almost every row from the message
 * catalogue kTradeMessages. The trade return instead uses deliverTrade, which can first deliver an
 * order return built from the fill by CreateRtnOrderByRtnTrade. dispatchTradeMessage and
 * isRoutedTradeMessage index that table directly with the 8-bit message identifier, and a null
 * slot means the message is not routed. Static asserts pin the record layouts that the byte-wise
 * copy in CreateRtnOrderByRtnTrade depends on.
 */
#include "api/trade_dispatch.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "OrvoSecuritiesTraderApi.h"
#include "OrvoSecuritiesUserApiStruct.h"
#include "api/dispatch_helpers.h"
#include "protocol/message_catalogue.h"

namespace {

// Handler for TID_RTN_TRADE, with the same argument list as the generated routes plus the
// createOrderByTrade switch. When the switch is set, the application sees the derived order return
// before the trade return, and both calls get the same info, requestId and isLast.
void deliverTrade(OrvoSecuritiesTraderSpi& spi, char* body, COrvoRspInfo* info, int requestId, bool isLast,
                  bool createOrderByTrade) {
    // The caller must pass a body that holds a COrvoRtnTradeField, because the table picked this
    // handler by message identifier alone.
    auto* trade = reinterpret_cast<COrvoRtnTradeField*>(body);
    if (createOrderByTrade) {
        // The order lives on this stack frame, so the pointer passed to onRtnOrder is valid only
        // for the length of that call.
        COrvoRtnOrderField order;
        CreateRtnOrderByRtnTrade(*trade, order);
        spi.onRtnOrder(&order, info, requestId, isLast);
    }
    spi.onRtnTrade(trade, info, requestId, isLast);
}

// The trade channel's handlers also receive CreateRtnOrderByRtnTrade.
using TradeRoute = dispatch::Route<TradeMsgId, bool>;

// Binds one catalogue message to one Spi member through dispatch::callbackRoute, with bool as the
// extra handler argument so that generated rows and deliverTrade fit the same TradeRoute type.
template <TradeMsgId Message, auto Callback>
constexpr TradeRoute route() {
    return dispatch::callbackRoute<kTradeMessages, Message, Callback, bool>();
}

using Spi = OrvoSecuritiesTraderSpi;
using Id = TradeMsgId;

// One row per routed identifier. Identifiers left out of this list end up as null slots in the
// table, so dispatchTradeMessage returns false for them. Adding a message means adding a row here.
constexpr TradeRoute kTradeRoutes[] = {
    route<Id::TID_RSP_ORDER_INSERT, &Spi::onRspInsertOrder>(),
    route<Id::TID_RSP_ORDER_ACTION, &Spi::onRspCancelOrder>(),
    route<Id::TID_RSP_LOCK_INSERT, &Spi::onRspOTU>(),
    route<Id::TID_RSP_EXERCISE_INSERT, &Spi::onRspInsertExercise>(),
    route<Id::TID_RSP_EXERCISE_ACTION, &Spi::onRspCancelExercise>(),
    route<Id::TID_RSP_OPTION_COMB_INSERT, &Spi::onRspInsertCombOrder>(),
    route<Id::TID_RSP_EXERCISE_COMB_INSERT, &Spi::onRspInsertExerciseComb>(),
    route<Id::TID_RSP_EXERCISE_COMB_ACTION, &Spi::onRspCancelExerciseComb>(),
    route<Id::TID_ERR_EXERCISE_COMB_INSERT, &Spi::onErrRtnInsertExerciseComb>(),
    route<Id::TID_ERR_EXERCISE_COMB_ACTION, &Spi::onErrRtnCancelExerciseComb>(),
    route<Id::TID_EXERCISE_COMB_RTN_ORDER, &Spi::onRtnExerciseCombOrder>(),
    route<Id::TID_RTN_CAP_TRANSFER_DETAILS, &Spi::onRtnCapitalTransferDetails>(),
    route<Id::TID_RSP_DISPOSAL_INSERT, &Spi::onRspOTT>(),
    route<Id::TID_ERR_DISPOSAL_INSERT, &Spi::onErrRtnOTT>(),
    route<Id::TID_RSP_DISPOSAL_ACTION, &Spi::onRspCancelOTT>(),
    route<Id::TID_ERR_DISPOSAL_ACTION, &Spi::onErrRtnCancelOTT>(),
    route<Id::TID_RSP_ORDER_QUOTE, &Spi::onRspInsertOQO>(),
    route<Id::TID_ERR_ORDER_QUOTE, &Spi::onErrRtnInsertOQO>(),
    route<Id::TID_RSP_QUOTE_ACTION, &Spi::onRspCancelOQO>(),
    route<Id::TID_ERR_QUOTE_ACTION, &Spi::onErrRtnCancelOQO>(),
    route<Id::TID_RSP_OPTION_MARGIN, &Spi::onRspOMR>(),
    route<Id::TID_RSP_TENDER_OFFER, &Spi::onRspTenderOfferOrder>(),
    route<Id::TID_RSP_WARRANT_EXERCISE, &Spi::onRspWarrantExerciseOrder>(),
    route<Id::TID_ERR_ORDER_INSERT, &Spi::onErrRtnInsertOrder>(),
    route<Id::TID_ERR_ORDER_ACTION, &Spi::onErrRtnCancelOrder>(),
    route<Id::TID_ERR_LOCK_INSERT, &Spi::onErrRtnOTU>(),
    route<Id::TID_ERR_EXERCISE_INSERT, &Spi::onErrRtnInsertExercise>(),
    route<Id::TID_ERR_EXERCISE_ACTION, &Spi::onErrRtnCancelExercise>(),
    route<Id::TID_RTN_ORDER, &Spi::onRtnOrder>(),
    route<Id::TID_RTN_EXERCISE, &Spi::onRtnExerciseOrder>(),
    {Id::TID_RTN_TRADE, deliverTrade},
    route<Id::TID_RTN_OPTION_COMB_ORDER, &Spi::onRtnCombOrder>(),
    route<Id::TID_RTN_OPTION_COMB_TRADE, &Spi::onRtnCombTrade>(),
    route<Id::TID_ERR_OPTION_COMB_INSERT, &Spi::onErrRtnInsertCombOrder>(),
    route<Id::TID_RTN_LOCK, &Spi::onRtnOTU>(),
    route<Id::TID_RTN_DISPOSAL, &Spi::onRtnOTT>(),
    route<Id::TID_RTN_ORDER_QUOTE, &Spi::onRtnInsertOQO>(),
    route<Id::TID_RTN_OPTION_MARGIN, &Spi::onRtnOMR>(),
};

// Evaluated at compile time from kTradeRoutes, so lookups at run time cost one array index.
constexpr auto kTradeTable = dispatch::buildRouteTable(kTradeRoutes);

// Copies a character field between two records whose field types agree.
#define ORVO_COPY_TEXT_FIELD(dst, dstField, src, srcField)                                \
    do {                                                                                  \
        static_assert(std::is_same_v<decltype((dst).dstField), decltype((src).srcField)>, \
                      "fields of different types");                                       \
        std::memcpy((dst).dstField, (src).srcField, sizeof((dst).dstField));              \
    } while (0)

}  // namespace

// Looks up the handler and returns false without reading body when the slot is empty. Otherwise it
// forwards every argument unchanged.
bool dispatchTradeMessage(OrvoSecuritiesTraderSpi& spi, uint8_t messageId, char* body, COrvoRspInfo* info,
                          int requestId, bool isLast, bool createOrderByTrade) {
    const auto handler = kTradeTable[messageId];
    if (handler == nullptr) return false;
    handler(spi, body, info, requestId, isLast, createOrderByTrade);
    return true;
}

// Same lookup as dispatchTradeMessage without calling anything, so a caller can ask before it
// decodes a frame.
bool isRoutedTradeMessage(uint8_t messageId) {
    return kTradeTable[messageId] != nullptr;
}

// Both records start with the same 50 bytes, UserLocalID to OrderExchangeID.
constexpr std::size_t kCommonOrderHead = 50;
// Together these asserts make the 50-byte memcpy in CreateRtnOrderByRtnTrade copy exactly the
// shared head. Both records place their first unshared field at byte 50, so a header change that
// moves it breaks the build instead of the copy.
static_assert(offsetof(COrvoRtnOrderField, TransactTime) == kCommonOrderHead, "order return head");
static_assert(offsetof(COrvoRtnTradeField, TradeID) == kCommonOrderHead, "trade return head");
// Fixes the order record's size so that the memset and the zero defaults it gives stay what this
// code expects.
static_assert(sizeof(COrvoRtnOrderField) == 240, "order return size");

// The memset must come first: it gives every field not copied below its zero value and leaves the
// AccountID terminator in place. Example: Volume 1000 and LeavesVolume 300 give TradeVolume 700
// and LeavesVolume 300. DiscretionPrice takes the trade's LimitPrice. ORVO_COPY_TEXT_FIELD refuses
// to compile if the two fields' types differ.
void CreateRtnOrderByRtnTrade(const COrvoRtnTradeField& trade, COrvoRtnOrderField& order) {
    std::memset(&order, 0, sizeof(order));
    std::memcpy(&order, &trade, kCommonOrderHead);
    ORVO_COPY_TEXT_FIELD(order, TransactTime, trade, TransactTime);
    order.DiscretionPrice = trade.LimitPrice;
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
