// Reject messages of the Shenzhen option market. Where the stock table
// holds the same code, the texts may differ.
// Codes whose wording is not known to us read "<market> error <code>".
#include "errors/error_messages.h"

namespace {

constexpr const char* kExchange = "Shenzhen option exchange error";

constexpr ErrorSpan kSpans[] = {
    {20001, 20001, kExchange}, {20003, 20003, kExchange}, {20005, 20042, kExchange}, {20046, 20051, kExchange},
    {20055, 20056, kExchange}, {20059, 20065, kExchange}, {20067, 20071, kExchange}, {20073, 20079, kExchange},
    {20095, 20097, kExchange}, {20099, 20099, kExchange}, {20101, 20108, kExchange}, {20110, 20140, kExchange},
    {29995, 29999, kExchange},
};

constexpr ErrorMessage kMessages[] = {
    {20140, "Business prohibition"},
};

char g_spanTexts[spanTextBytes(kSpans)];

}  // namespace

extern const ErrorTableData kSZSEOptionErrorData = makeErrorTableData(kMessages, kSpans, g_spanTexts);
