// Reject messages of the Shanghai option market.
// Only the spans in which the exchange defines codes are known, not every
// code inside them: every code of a span has a message, and codes whose
// wording is not known to us read "<market> error <code>".
#include "errors/error_messages.h"

namespace {

constexpr const char* kExchange = "Shanghai option exchange error";

constexpr ErrorSpan kSpans[] = {
    {257, 257, kExchange},     {507, 508, kExchange},     {1014, 1014, kExchange},   {1103, 1103, kExchange},
    {3000, 3002, kExchange},   {4004, 4012, kExchange},   {4500, 4502, kExchange},   {4601, 4602, kExchange},
    {5000, 5013, kExchange},   {10000, 13562, kExchange}, {17038, 17038, kExchange}, {17566, 17670, kExchange},
    {18200, 18210, kExchange}, {18600, 18600, kExchange}, {19000, 19306, kExchange}, {20001, 20142, kExchange},
    {20202, 20270, kExchange}, {29995, 29999, kExchange}, {40000, 42086, kExchange}, {44006, 44038, kExchange},
    {48018, 48830, kExchange}, {49000, 49016, kExchange}, {49482, 49516, kExchange},
};

constexpr ErrorMessage kMessages[] = {
    {257, "Discontinuous reqNum"},
    {40000, "Unspecified conversion error"},
};

char g_spanTexts[spanTextBytes(kSpans)];

}  // namespace

extern const ErrorTableData kSSOptionErrorData = makeErrorTableData(kMessages, kSpans, g_spanTexts);
