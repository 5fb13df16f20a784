// Messages of the counter shared by the Shanghai and Shenzhen stock markets.
// Codes whose wording is not known to us read "<family> <code>".
#include "errors/error_messages.h"

namespace {

constexpr const char* kService = "Stock counter service error";
constexpr const char* kCentralTrading = "Stock counter central trading error";
constexpr const char* kRiskControl = "Stock counter risk control reject";
constexpr const char* kMessageFormat = "Stock counter message format reject";

// Codes of the table's range that are in no span and not listed stay null: 55006 and 56036 have no
// text, so a stock lookup of either ends in ParseMsg's generic message.
constexpr ErrorSpan kSpans[] = {
    {55002, 55005, kService},        {55007, 55007, kService},        {55011, 55011, kService},
    {55014, 55016, kService},        {55020, 55021, kService},        {55031, 55033, kService},
    {55037, 55050, kService},        {55052, 55065, kService},        {55067, 55118, kService},
    {56000, 56035, kCentralTrading}, {56050, 56050, kCentralTrading}, {60000, 60111, kRiskControl},
    {60113, 60116, kRiskControl},    {60200, 60234, kRiskControl},    {60240, 60244, kRiskControl},
    {64001, 64025, kMessageFormat},
};

// Listed texts replace generated ones: 55003 lies in the span 55002..55005 yet reads "Last query
// did not end". Code 0 is never looked up here through ParseMsg, which answers it first.
constexpr ErrorMessage kMessages[] = {
    {0, "OK"},
    {55003, "Last query did not end"},
    {55046, "Query too fast"},
    {55071, "OrvoTrade is recoverying, wait to be finished..."},
    {55074, "Orvo-Bot login timeout"},
    {55077, "Number range redeposite_end is null"},
    {55115, "Insufficient available funds"},
    {56000, "Wrong functionID"},
    {60000, "OK"},
    {60001, "Contract restricts buy"},
    {60244, "Cancel order forbbiden at current time"},
    {64009, "Packet 2k bytes max"},
};

// Sized at compile time from the spans; the first span alone takes 4 codes of 34 bytes each, 136
// bytes.
char g_spanTexts[spanTextBytes(kSpans)];

}  // namespace

extern const ErrorTableData kStockCommonErrorData = makeErrorTableData(kMessages, kSpans, g_spanTexts);
