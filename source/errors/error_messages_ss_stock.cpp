// Reject messages of the Shanghai stock exchange and its trading gateway.
// Only the spans in which the exchange defines codes are known, not every
// code inside them: every code of a span has a message, and codes whose
// wording is not known to us read "<market> error <code>".
#include "errors/error_messages.h"

namespace {

constexpr const char* kExchange = "Shanghai stock exchange error";
constexpr const char* kGateway = "Shanghai trading gateway error";

constexpr ErrorSpan kSpans[] = {
    {202, 283, kExchange},     {401, 413, kExchange},     {499, 508, kExchange},     {731, 759, kExchange},
    {1005, 1103, kExchange},   {2000, 2008, kExchange},   {2101, 2102, kExchange},   {3000, 3002, kExchange},
    {3701, 3714, kExchange},   {4001, 4011, kExchange},   {4012, 4012, kGateway},    {4500, 4502, kGateway},
    {4600, 4604, kGateway},    {5000, 5015, kGateway},    {10000, 11302, kExchange}, {12000, 12040, kExchange},
    {13300, 13632, kExchange}, {13700, 13726, kExchange}, {14000, 14012, kExchange}, {15020, 15020, kExchange},
    {17002, 17048, kExchange}, {17566, 17670, kExchange}, {18200, 18210, kExchange}, {18600, 18600, kExchange},
    {19000, 19462, kExchange}, {20000, 20360, kExchange}, {20424, 20424, kExchange}, {22002, 22068, kExchange},
    {30000, 31074, kExchange}, {32000, 32006, kExchange},
};

constexpr ErrorMessage kMessages[] = {
    {202, "Invalid PBU"},
    {204, "Non-trading time"},
    {10000, "Internal error, please contact SSE"},
    {30000, "UNRECOGNISED"},
};

char g_spanTexts[spanTextBytes(kSpans)];

}  // namespace

extern const ErrorTableData kSSStockErrorData = makeErrorTableData(kMessages, kSpans, g_spanTexts);
