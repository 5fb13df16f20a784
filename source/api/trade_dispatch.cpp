#include "trade_dispatch.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "OrvoSecuritiesTraderApi.h"
#include "OrvoSecuritiesUserApiStruct.h"
#include "message_catalogue.h"

namespace {

using TradeHandler = void (*)(OrvoSecuritiesTraderSpi& spi, char* body, COrvoRspInfo* info, int requestId, bool isLast,
                              bool createOrderByTrade);

// The record type of a callback, from its member pointer.
template <class>
struct CallbackRecord;
template <class Record>
struct CallbackRecord<void (OrvoSecuritiesTraderSpi::*)(Record*, COrvoRspInfo*, int, bool)> {
    using type = Record;
};

template <auto Callback>
void Deliver(OrvoSecuritiesTraderSpi& spi, char* body, COrvoRspInfo* info, int requestId, bool isLast, bool) {
    using Record = typename CallbackRecord<decltype(Callback)>::type;
    (spi.*Callback)(reinterpret_cast<Record*>(body), info, requestId, isLast);
}

void deliverTrade(OrvoSecuritiesTraderSpi& spi, char* body, COrvoRspInfo* info, int requestId, bool isLast,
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
    TradeMsgId messageId;
    TradeHandler handler;
};

// The catalogue's record size of a message; 0 when the message is unknown.
// (Compares values only, so that it stays a constant expression in
// sanitizer builds too.)
constexpr std::size_t CatalogueRecordSize(TradeMsgId message) {
    for (const TradeMessageInfo& info : kTradeMessages) {
        if (info.id == message) return info.recordSize;
    }
    return 0;
}

// A row of the table; the callback's record must be the one the catalogue
// names for the message.
template <TradeMsgId Message, auto Callback>
constexpr TradeRoute Route() {
    using Record = typename CallbackRecord<decltype(Callback)>::type;
    static_assert(CatalogueRecordSize(Message) == sizeof(Record), "the callback's record is not the message's record");
    return {Message, Deliver<Callback>};
}

using Spi = OrvoSecuritiesTraderSpi;
using Id = TradeMsgId;

constexpr TradeRoute kTradeRoutes[] = {
    Route<Id::TID_RSP_ORDER_INSERT, &Spi::onRspInsertOrder>(),
    Route<Id::TID_RSP_ORDER_ACTION, &Spi::onRspCancelOrder>(),
    Route<Id::TID_RSP_LOCK_INSERT, &Spi::onRspOTU>(),
    Route<Id::TID_RSP_EXERCISE_INSERT, &Spi::onRspInsertExercise>(),
    Route<Id::TID_RSP_EXERCISE_ACTION, &Spi::onRspCancelExercise>(),
    Route<Id::TID_RSP_OPTION_COMB_INSERT, &Spi::onRspInsertCombOrder>(),
    Route<Id::TID_RSP_EXERCISE_COMB_INSERT, &Spi::onRspInsertExerciseComb>(),
    Route<Id::TID_RSP_EXERCISE_COMB_ACTION, &Spi::onRspCancelExerciseComb>(),
    Route<Id::TID_ERR_EXERCISE_COMB_INSERT, &Spi::onErrRtnInsertExerciseComb>(),
    Route<Id::TID_ERR_EXERCISE_COMB_ACTION, &Spi::onErrRtnCancelExerciseComb>(),
    Route<Id::TID_EXERCISE_COMB_RTN_ORDER, &Spi::onRtnExerciseCombOrder>(),
    Route<Id::TID_RTN_CAP_TRANSFER_DETAILS, &Spi::onRtnCapitalTransferDetails>(),
    Route<Id::TID_RSP_DISPOSAL_INSERT, &Spi::onRspOTT>(),
    Route<Id::TID_ERR_DISPOSAL_INSERT, &Spi::onErrRtnOTT>(),
    Route<Id::TID_RSP_DISPOSAL_ACTION, &Spi::onRspCancelOTT>(),
    Route<Id::TID_ERR_DISPOSAL_ACTION, &Spi::onErrRtnCancelOTT>(),
    Route<Id::TID_RSP_ORDER_QUOTE, &Spi::onRspInsertOQO>(),
    Route<Id::TID_ERR_ORDER_QUOTE, &Spi::onErrRtnInsertOQO>(),
    Route<Id::TID_RSP_QUOTE_ACTION, &Spi::onRspCancelOQO>(),
    Route<Id::TID_ERR_QUOTE_ACTION, &Spi::onErrRtnCancelOQO>(),
    Route<Id::TID_RSP_OPTION_MARGIN, &Spi::onRspOMR>(),
    Route<Id::TID_RSP_TENDER_OFFER, &Spi::onRspTenderOfferOrder>(),
    Route<Id::TID_RSP_WARRANT_EXERCISE, &Spi::onRspWarrantExerciseOrder>(),
    Route<Id::TID_ERR_ORDER_INSERT, &Spi::onErrRtnInsertOrder>(),
    Route<Id::TID_ERR_ORDER_ACTION, &Spi::onErrRtnCancelOrder>(),
    Route<Id::TID_ERR_LOCK_INSERT, &Spi::onErrRtnOTU>(),
    Route<Id::TID_ERR_EXERCISE_INSERT, &Spi::onErrRtnInsertExercise>(),
    Route<Id::TID_ERR_EXERCISE_ACTION, &Spi::onErrRtnCancelExercise>(),
    Route<Id::TID_RTN_ORDER, &Spi::onRtnOrder>(),
    Route<Id::TID_RTN_EXERCISE, &Spi::onRtnExerciseOrder>(),
    {Id::TID_RTN_TRADE, deliverTrade},
    Route<Id::TID_RTN_OPTION_COMB_ORDER, &Spi::onRtnCombOrder>(),
    Route<Id::TID_RTN_OPTION_COMB_TRADE, &Spi::onRtnCombTrade>(),
    Route<Id::TID_ERR_OPTION_COMB_INSERT, &Spi::onErrRtnInsertCombOrder>(),
    Route<Id::TID_RTN_LOCK, &Spi::onRtnOTU>(),
    Route<Id::TID_RTN_DISPOSAL, &Spi::onRtnOTT>(),
    Route<Id::TID_RTN_ORDER_QUOTE, &Spi::onRtnInsertOQO>(),
    Route<Id::TID_RTN_OPTION_MARGIN, &Spi::onRtnOMR>(),
};

// Indexed by the one-byte identifier: one load finds the handler.
constexpr std::array<TradeHandler, 256> BuildTradeTable() {
    std::array<TradeHandler, 256> table{};
    for (const TradeRoute& route : kTradeRoutes) table[static_cast<uint8_t>(route.messageId)] = route.handler;
    return table;
}

constexpr std::array<TradeHandler, 256> kTradeTable = BuildTradeTable();

// Copies a character field between two records whose field types agree.
#define ORVO_COPY_TEXT_FIELD(dst, dstField, src, srcField)                                \
    do {                                                                                  \
        static_assert(std::is_same_v<decltype((dst).dstField), decltype((src).srcField)>, \
                      "fields of different types");                                       \
        std::memcpy((dst).dstField, (src).srcField, sizeof((dst).dstField));              \
    } while (0)

}  // namespace

bool dispatchTradeMessage(OrvoSecuritiesTraderSpi& spi, uint8_t messageId, char* body, COrvoRspInfo* info,
                          int requestId, bool isLast, bool createOrderByTrade) {
    const TradeHandler handler = kTradeTable[messageId];
    if (handler == nullptr) return false;
    handler(spi, body, info, requestId, isLast, createOrderByTrade);
    return true;
}

bool isRoutedTradeMessage(uint8_t messageId) {
    return kTradeTable[messageId] != nullptr;
}

// Both records start with the same 50 bytes, UserLocalID to OrderExchangeID.
constexpr std::size_t kCommonOrderHead = 50;
static_assert(offsetof(COrvoRtnOrderField, TransactTime) == kCommonOrderHead, "order return head");
static_assert(offsetof(COrvoRtnTradeField, TradeID) == kCommonOrderHead, "trade return head");
static_assert(sizeof(COrvoRtnOrderField) == 240, "order return size");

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
