// The trade channel's dispatch: from a response frame's message identifier
// to the application's callback. Used by the callback stage and by the API's
// own trade handler when receiving is separated from sending.
#ifndef ORVO_TRADE_DISPATCH_H
#define ORVO_TRADE_DISPATCH_H

#include <cstdint>

class OrvoSecuritiesTraderSpi;
struct COrvoFairRspHeadField;
struct COrvoRspInfo;
struct COrvoRtnOrderField;
struct COrvoRtnTradeField;

// Trade initialisation answer: needs the channel's status handling, so the
// table leaves it to the caller.
inline constexpr uint8_t kTradeInitTraderAnswerId = 18;
// Trade return: preceded by a derived order return when configured.
inline constexpr uint8_t kTradeRtnTradeId = 217;

// Calls the callback of messageId with the record at body. Message 217 first
// delivers the order return derived from the fill when createOrderByTrade is
// set. False (nothing called) for an identifier the table does not route,
// message 18 included.
bool DispatchTradeMessage(OrvoSecuritiesTraderSpi& spi, uint8_t messageId, char* body, COrvoRspInfo* info,
                          int requestId, bool isLast, bool createOrderByTrade);

// The error record handed with a response: ErrorID from the header, and
// "OK" for error 0 or else the catalogue's text for (ErrorId, Market).
void BuildRspInfo(const COrvoFairRspHeadField& head, COrvoRspInfo& info);
// Copies at most 80 characters of text into ErrorMsg, which stays
// zero-terminated.
void SetRspInfoText(COrvoRspInfo& info, const char* text);

// Whether DispatchTradeMessage routes messageId.
bool IsRoutedTradeMessage(uint8_t messageId);

// The order return implied by a fill: the common 50-byte head, the fill's
// time, price, status and identifiers, traded volume = volume - leaves
// volume; every other field zero.
void CreateRtnOrderByRtnTrade(const COrvoRtnTradeField& trade, COrvoRtnOrderField& order);

#endif  // ORVO_TRADE_DISPATCH_H
