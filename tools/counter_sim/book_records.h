// Book entries written into the records that describe them. The order
// return (214) and the order query answer (20) share most of their fields,
// as do the trade return (217) and the trade query answer (22); one template
// per entry fills the shared fields of either record.
#ifndef ORVO_COUNTER_SIM_BOOK_RECORDS_H
#define ORVO_COUNTER_SIM_BOOK_RECORDS_H

#include <string>

#include "counter.h"
#include "paper_book.h"

namespace counter_sim {

inline std::string decimalText(uint32_t value) {
    return std::to_string(value);
}
// The exchange's order number as the simulator makes it up.
inline std::string exchangeOrderId(uint32_t sysId) {
    return "X" + decimalText(sysId);
}
inline std::string executionId(uint32_t tradeId) {
    return "T" + decimalText(tradeId);
}

template <class Record>
void describeOrder(Record& record, const Account& account, const BookOrder& order, char market) {
    record.UserLocalID = order.userLocalId;
    setField(record.SecuritiesID, order.securities);
    record.Direction = order.direction;
    record.LimitPrice = order.limitPrice;
    record.Volume = order.volume;
    record.OrderType = order.orderType;
    record.TimeCondition = order.timeCondition;
    record.Market = market;
    record.OrderSysID = order.sysId;
    setField(record.OrderExchangeID, exchangeOrderId(order.sysId));
    record.DiscretionPrice = order.execPrice;
    record.TradeVolume = order.traded;
    record.LeavesVolume = order.open() ? order.leaves() : 0;  // nothing is left of a closed order
    record.OrderStatus = order.status;
    setField(record.BusinessUnit, order.businessUnit);
    setField(record.StrOrderSysID, decimalText(order.sysId));
    setField(record.AccountID, account.accountId);
    record.ExchangeFrontID = order.exchangeFrontId;
}

template <class Record>
void describeTrade(Record& record, const Account& account, const BookTrade& trade) {
    record.UserLocalID = trade.userLocalId;
    setField(record.SecuritiesID, trade.securities);
    record.Direction = trade.direction;
    record.OrderSysID = trade.sysId;
    setField(record.OrderExchangeID, exchangeOrderId(trade.sysId));
    record.TradeID = trade.tradeId;
    record.TradePrice = trade.price;
    record.TradeVolume = trade.volume;
    record.LeavesVolume = trade.leaves;
    record.OrderStatus = trade.status;
    setField(record.StrOrderSysID, decimalText(trade.sysId));
    setField(record.AccountID, account.accountId);
    setField(record.ExecID, executionId(trade.tradeId));
}

}  // namespace counter_sim

#endif  // ORVO_COUNTER_SIM_BOOK_RECORDS_H
