// The pieces every response dispatch table is built from: a row routes one
// message identifier to the Spi callback that receives its record, the
// catalogue vouches at compile time that the callback's record is the
// message's, and the rows become a table indexed by the one-byte identifier,
// so that one load finds the handler. The trade channel's handlers take one
// more argument (whether a fill also makes an order return); the rows of the
// query and manager channels take none.
#ifndef ORVO_DISPATCH_HELPERS_H
#define ORVO_DISPATCH_HELPERS_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "OrvoSecuritiesTraderApi.h"
#include "OrvoSecuritiesUserApiStruct.h"

namespace dispatch {

// The record a callback receives, from its member pointer.
template <class>
struct CallbackSignature;
template <class R>
struct CallbackSignature<void (OrvoSecuritiesTraderSpi::*)(R*, COrvoRspInfo*, int, bool)> {
    using Record = R;
};
template <auto Callback>
using CallbackRecord = typename CallbackSignature<decltype(Callback)>::Record;

// A table's handler: the callback arguments, then the channel's `Extra` ones.
template <class... Extra>
using Handler = void (*)(OrvoSecuritiesTraderSpi& spi, char* body, COrvoRspInfo* info, int requestId, bool isLast,
                         Extra...);

// Calls Callback with the body read as its record; the channel's extra
// arguments do not concern a plain callback.
template <auto Callback, class... Extra>
void deliverRecord(OrvoSecuritiesTraderSpi& spi, char* body, COrvoRspInfo* info, int requestId, bool isLast, Extra...) {
    (spi.*Callback)(reinterpret_cast<CallbackRecord<Callback>*>(body), info, requestId, isLast);
}

// The catalogue's record size of message `id`; 0 when the catalogue does not
// list it. (Compares values only, so that it stays a constant expression in
// sanitizer builds too.)
template <class Catalogue, class Id>
constexpr std::size_t catalogueRecordSize(const Catalogue& catalogue, Id id) {
    for (const auto& info : catalogue) {
        if (info.id == id) return info.recordSize;
    }
    return 0;
}

template <class Id, class... Extra>
struct Route {
    Id id;
    Handler<Extra...> handler;
};

// A row delivering Message to Callback; the callback's record must be the one
// the catalogue names for the message.
template <const auto& Catalogue, auto Message, auto Callback, class... Extra>
constexpr Route<decltype(Message), Extra...> callbackRoute() {
    static_assert(catalogueRecordSize(Catalogue, Message) == sizeof(CallbackRecord<Callback>),
                  "the callback's record is not the message's record");
    return {Message, deliverRecord<Callback, Extra...>};
}

// The rows as a table indexed by the one-byte identifier (null: not routed).
template <class Id, class... Extra, std::size_t N>
constexpr std::array<Handler<Extra...>, 256> buildRouteTable(const Route<Id, Extra...> (&routes)[N]) {
    std::array<Handler<Extra...>, 256> table{};
    for (const auto& route : routes) table[static_cast<uint8_t>(route.id)] = route.handler;
    return table;
}

}  // namespace dispatch

#endif  // ORVO_DISPATCH_HELPERS_H
