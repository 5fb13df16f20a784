// Messages of the counter shared by the Shanghai and Shenzhen option markets.
// Codes whose wording is not known to us read "<family> <code>".
#include "errors/error_messages.h"

namespace {

constexpr const char* kService = "Option counter service error";
constexpr const char* kRiskControl = "Option counter risk control reject";

constexpr ErrorSpan kSpans[] = {
    {55002, 55003, kService},     {55005, 55005, kService}, {55007, 55007, kService}, {55014, 55016, kService},
    {55021, 55021, kService},     {55031, 55031, kService}, {55033, 55033, kService}, {55037, 55050, kService},
    {55052, 55065, kService},     {55067, 55084, kService}, {55088, 55089, kService}, {60000, 60112, kRiskControl},
    {60200, 60218, kRiskControl},
};

constexpr ErrorMessage kMessages[] = {
    {0, "OK"},     {55075, "Number of login reach limit(32)"}, {55077, "Orvo-Bot login timeout"},
    {60000, "OK"}, {60112, "bought position is not enough"},   {99998, "Internal unknown error"},
};

char g_spanTexts[spanTextBytes(kSpans)];

}  // namespace

extern const ErrorTableData kOptionCommonErrorData = makeErrorTableData(kMessages, kSpans, g_spanTexts);
