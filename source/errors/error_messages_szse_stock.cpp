// Reject messages of the Shenzhen stock exchange.
// Codes whose wording is not known to us read "<market> error <code>".
#include "errors/error_messages.h"

namespace {

constexpr const char* kExchange = "Shenzhen stock exchange error";

constexpr ErrorSpan kSpans[] = {
    {20001, 20003, kExchange}, {20005, 20042, kExchange}, {20046, 20051, kExchange}, {20055, 20056, kExchange},
    {20059, 20065, kExchange}, {20067, 20071, kExchange}, {20073, 20079, kExchange}, {20095, 20097, kExchange},
    {20099, 20099, kExchange}, {20101, 20108, kExchange}, {20110, 20140, kExchange}, {20143, 20147, kExchange},
    {20149, 20151, kExchange}, {20153, 20162, kExchange}, {20164, 20170, kExchange}, {20172, 20180, kExchange},
    {20201, 20202, kExchange}, {29995, 29999, kExchange},
};

constexpr ErrorMessage kMessages[] = {
    {20001, "Invalid account:unopened account"},
    {29999, "Other errors"},
};

char g_spanTexts[spanTextBytes(kSpans)];

}  // namespace

extern const ErrorTableData kSZSEErrorData = makeErrorTableData(kMessages, kSpans, g_spanTexts);
