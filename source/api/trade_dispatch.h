// The trade channel's dispatch: from a response frame's message identifier
// to the application's callback. Used by the callback stage and by the API's
// own trade handler when receiving is separated from sending.
#ifndef ORVO_TRADE_DISPATCH_H
#define ORVO_TRADE_DISPATCH_H

#include <cstdint>

class OrvoSecuritiesTraderSpi;
struct COrvoRspInfo;
struct COrvoRtnOrderField;
struct COrvoRtnTradeField;

// Calls the callback of messageId with the record at body. Message 217 first
// delivers the order return derived from the fill when createOrderByTrade is
// set. False (nothing called) for an identifier the table does not route,
// the trade initialisation answer (18) included: it needs the channel's own
// status handling.
bool dispatchTradeMessage(OrvoSecuritiesTraderSpi& spi, uint8_t messageId, char* body, COrvoRspInfo* info,
                          int requestId, bool isLast, bool createOrderByTrade);

// Whether dispatchTradeMessage routes messageId.
bool isRoutedTradeMessage(uint8_t messageId);

// The order return implied by a fill: the common 50-byte head, the fill's
// time, price, status and identifiers, traded volume = volume - leaves
// volume; every other field zero.
void CreateRtnOrderByRtnTrade(const COrvoRtnTradeField& trade, COrvoRtnOrderField& order);

#endif  // ORVO_TRADE_DISPATCH_H
