// The error catalogue: seven tables filled once per process, then read
// without locks from any thread.
#include "errors/errorCode.h"

#include <atomic>
#include <mutex>

#include "errors/error_messages.h"
#include "log/api_log.h"

namespace {

// The END markers lie one past the last code, so each constant is the highest code its tables
// answer: 99998 for the exchange and option tables, and 69998 for the stock counter tables
// (SHARE_OTHERS 69999 minus one).
constexpr unsigned int kLastExchangeCode = SS_STOCK_ERROR_END - 1;
constexpr unsigned int kLastSZSECode = SZSE_ERR_CODE_END - 1;
constexpr unsigned int kLastStockCounterCode = SHARE_OTHERS - 1;
constexpr unsigned int kLastOptionCounterCode = OPTION_ERROR_END - 1;

// The slots of the tables, indexed by code; null where a code has no text.
const char* SSStockErrorMsg[kLastExchangeCode + 1];
// Sized from 0 like the others although this table answers only codes from SZSE_ERR_CODE_START, so
// a code's slot is its own index.
const char* SZSEErrorMsg[kLastSZSECode + 1];
const char* SSOptionErrorMsg[kLastExchangeCode + 1];
const char* SZSEOptionErrorMsg[kLastExchangeCode + 1];
const char* OrvoManagerErrorMsg[kLastStockCounterCode + 1];
const char* StockCommonErrorMsg[kLastStockCounterCode + 1];
const char* OptionCommonErrorMsg[kLastOptionCounterCode + 1];

// A code outside a market table's range gets null before the fallback is asked. ParseSZSE(10000)
// is null because 10000 is below 20000. ParseSSStock(80000) is null unless the exchange table
// itself holds 80000, since the stock common table stops at 69998.
ErrorMessageTable g_ssStock(SSStockErrorMsg, 0, kLastExchangeCode);
ErrorMessageTable g_szse(SZSEErrorMsg, SZSE_ERR_CODE_START, kLastSZSECode);
ErrorMessageTable g_ssOption(SSOptionErrorMsg, 0, kLastExchangeCode);
ErrorMessageTable g_szseOption(SZSEOptionErrorMsg, 0, kLastExchangeCode);
ErrorMessageTable g_manager(OrvoManagerErrorMsg, 0, kLastStockCounterCode);
ErrorMessageTable g_stockCommon(StockCommonErrorMsg, 0, kLastStockCounterCode);
ErrorMessageTable g_optionCommon(OptionCommonErrorMsg, 0, kLastOptionCounterCode);

struct TableFill {
    ErrorMessageTable* table;
    const ErrorTableData* data;
};

// Fill order does not affect lookups. A fill that stops early leaves the earlier tables stored and
// the flag unset, and a retry stores every table again from the same data.
const TableFill kTableFills[] = {
    {&g_ssStock, &kSSStockErrorData},           {&g_szse, &kSZSEErrorData},
    {&g_ssOption, &kSSOptionErrorData},         {&g_szseOption, &kSZSEOptionErrorData},
    {&g_manager, &kManagerErrorData},           {&g_stockCommon, &kStockCommonErrorData},
    {&g_optionCommon, &kOptionCommonErrorData},
};

// The exchange tables may hold texts too long for a response's message
// field; the counter's own tables do not.
struct LengthCheck {
    ErrorMessageTable* table;
    const char* allocationFailure;
};

// Only these four tables are cut; allocationFailure is the log line naming the table whose cut
// failed.
const LengthCheck kLengthChecks[] = {
    {&g_ssStock, "SS_STOCK_ERROR_END CheckAndResetInitResult malloc failed!"},
    {&g_szse, "SZSE_ERR_CODE_END CheckAndResetInitResult malloc failed!"},
    {&g_ssOption, "SS_OPTION_ERROR_END CheckAndResetInitResult malloc failed!"},
    {&g_szseOption, "SZSE_OPTION_ERROR_END CheckAndResetInitResult malloc failed!"},
};

// Set, with release order, only after every table is complete; lookups read
// the slots only after seeing it set.
std::atomic<bool> s_ErrorMsgInited{false};
std::mutex s_fillMutex;

// Runs the fill on demand, so a lookup works before any API object exists; when the fill fails the
// lookup returns null and ParseMsg falls back to its generic text.
bool tablesFilled() {
    return s_ErrorMsgInited.load(std::memory_order_acquire) || ApiErrorMsg::Init() == 0;
}

}  // namespace

int ApiErrorMsg::Init() {
    if (s_ErrorMsgInited.load(std::memory_order_acquire)) return 0;
    std::lock_guard<std::mutex> lock(s_fillMutex);
    // Checked again under the lock because another thread may have finished the fill while this
    // one waited; relaxed order suffices since the mutex orders this read after that thread's
    // store.
    if (s_ErrorMsgInited.load(std::memory_order_relaxed)) return 0;

    for (const TableFill& fill : kTableFills) {
        if (!fill.table->store(*fill.data)) {
            API_LOG_ERROR("error message table has too little room for its generated texts");
            return -1;
        }
    }
    // Cutting runs after every table is stored, because it replaces stored pointers, and before
    // the flag is published, so no reader sees an uncut text.
    if (CheckAndResetInitResult() != 0) return -1;
    s_ErrorMsgInited.store(true, std::memory_order_release);
    return 0;
}

int ApiErrorMsg::CheckAndResetInitResult() {
    for (const LengthCheck& check : kLengthChecks) {
        if (!check.table->cutLongTexts()) {
            API_LOG_ERROR("%s", check.allocationFailure);
            return -1;
        }
    }
    return 0;
}

// ParseMsg(55003, '2') finds no span for 55003 in the Shenzhen table, so it returns the stock
// common text "Last query did not end". ParseMsg(55003, '3') falls through to the option common
// span and returns "Option counter service error 55003".
const char* ApiErrorMsg::ParseMsg(unsigned int code, char market) {
    // These two codes are answered before any table, so they need no fill and read alike for every
    // market.
    if (code == 0) return "OK";
    if (code == LibraryRequestNotSent) return "request did not reach the counter: trade link lost";
    const char* text = nullptr;
    switch (market) {
        case '1':
            text = ParseSSStock(code, market);
            break;
        case '2':
            text = ParseSZSE(code, market);
            break;
        case '3':
            text = ParseSSOption(code, market);
            break;
        case '4':
            text = ParseSZOption(code, market);
            break;
        default:
            text = ParseManager(code, market);
            break;
    }
    if (text != nullptr) return text;
    API_LOG_ERROR("errid[%u] not defined\n", code);
    return "check out the Api documentation";
}

const char* ApiErrorMsg::ParseSSStock(unsigned int code, char /*market*/) {
    return tablesFilled() ? g_ssStock.findWithFallback(code, g_stockCommon) : nullptr;
}

const char* ApiErrorMsg::ParseSZSE(unsigned int code, char /*market*/) {
    return tablesFilled() ? g_szse.findWithFallback(code, g_stockCommon) : nullptr;
}

const char* ApiErrorMsg::ParseSSOption(unsigned int code, char /*market*/) {
    return tablesFilled() ? g_ssOption.findWithFallback(code, g_optionCommon) : nullptr;
}

const char* ApiErrorMsg::ParseSZOption(unsigned int code, char /*market*/) {
    return tablesFilled() ? g_szseOption.findWithFallback(code, g_optionCommon) : nullptr;
}

const char* ApiErrorMsg::ParseManager(unsigned int code, char /*market*/) {
    return tablesFilled() ? g_manager.findWithFallback(code, g_stockCommon) : nullptr;
}

// No fallback here; codes from 69999 up give null.
const char* ApiErrorMsg::ParseStockCommon(unsigned int code) {
    return tablesFilled() ? g_stockCommon.find(code) : nullptr;
}

const char* ApiErrorMsg::ParseOptionCommon(unsigned int code) {
    return tablesFilled() ? g_optionCommon.find(code) : nullptr;
}
