/*
 * The callback object that prints, logs and counts every answer the library delivers, and feeds a
 * few of them back into driver state. Each record callback goes through report, which formats one
 * block, writes it under the print mutex to the console and the log file, then counts it and wakes
 * any waitFor. Login and logout answers set the shared highest order id, order answers only raise
 * it, and order and trade queries store their paging position. Order-insert answers also stamp
 * latency samples inside the window that armLatency opens.
 */
#include "OrvoTrader.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <type_traits>

#include "console_line.h"
#include "probe_records.h"
#include "protocol/record_table.h"
#include "statistic_delay.h"

// The highest order id in use, shared with the driver: successful login and logout answers
// overwrite it, while order answers only raise it.
std::atomic<unsigned int> g_maxOrderID{0};
// Where the order query paging stands: the last answer's EndNum while it says QryAgain, else 0.
std::atomic<int> rspQryOrderRecNum{0};
std::atomic<int> rspQryTradeRecNum{0};

// On failure compare_exchange_weak reloads current, so the loop ends once the stored value is at
// least id. With current 7 and id 5 it never runs; with id 9, if another thread stores 12 first,
// the retry sees 12 and stops.
void raiseMaxOrderId(unsigned int id) {
    unsigned int current = g_maxOrderID.load();
    while (id > current && !g_maxOrderID.compare_exchange_weak(current, id)) {
    }
}

namespace {

// The field table of a record type, looked up once per callback.
const RecordTable* tableOf(const char* recordName) {
    return findRecordTable(recordName);
}

// An order answer raises the highest id in use to its own id, never lowers
// it: while a loop of orders is being sent, the answers of the first ones
// arrive with ids below those already handed out, and lowering the counter
// would hand the same ids out again.
template <typename Record>
void followOrderId(const Record* field) {
    if (field) raiseMaxOrderId(field->UserLocalID);
}

// Only a successful answer (ErrorID 0) sets the value, and it stores rather than raises, so this
// is the one path that can lower the counter.
template <typename Record>
void followSessionMaxId(const Record* field, const COrvoRspInfo* info) {
    if (field && info && info->ErrorID == 0) g_maxOrderID.store(field->MaxUserLocalID);
}

// A null record leaves the position as it was.
template <typename Record>
void followPaging(const Record* field, std::atomic<int>& position) {
    if (field) position.store(field->QryAgain ? static_cast<int>(field->EndNum) : 0);
}

// What a callback feeds back to the driver, by record: most records nothing.
template <typename Record>
void followState(const Record*, const COrvoRspInfo*) {}
void followState(const COrvoRspUserLoginField* field, const COrvoRspInfo* info) {
    followSessionMaxId(field, info);
}
void followState(const COrvoRspUserLogoutField* field, const COrvoRspInfo* info) {
    followSessionMaxId(field, info);
}
void followState(const COrvoRspOrderInsertField* field, const COrvoRspInfo*) {
    followOrderId(field);
}
void followState(const COrvoRspTenderOfferOrderField* field, const COrvoRspInfo*) {
    followOrderId(field);
}
void followState(const COrvoRspWarrantExerciseOrderField* field, const COrvoRspInfo*) {
    followOrderId(field);
}
void followState(const COrvoRspQryOrderField* field, const COrvoRspInfo*) {
    followPaging(field, rspQryOrderRecNum);
}
void followState(const COrvoRspQryQFIIOrderField* field, const COrvoRspInfo*) {
    followPaging(field, rspQryOrderRecNum);
}
void followState(const COrvoRspQryTradeField* field, const COrvoRspInfo*) {
    followPaging(field, rspQryTradeRecNum);
}
void followState(const COrvoRspQryQFIITradeField* field, const COrvoRspInfo*) {
    followPaging(field, rspQryTradeRecNum);
}

}  // namespace

// The log is truncated on each construction. When it fails to open, answers still reach the
// console, because emit skips the file.
OrvoTraderSpi::OrvoTraderSpi(const std::string& logPath) : m_log(logPath, std::ios::out | std::ios::trunc) {
    if (!m_log.is_open()) printLine("open api_rsp_logs.log error,check file");
}

OrvoTraderSpi::~OrvoTraderSpi() {
    printLine("OrvoTradeSpi destory");
}

void OrvoTraderSpi::emit(const std::string& block) {
    // One mutex covers both the console and the file, so blocks from callbacks on different
    // threads never interleave.
    std::lock_guard<std::mutex> lock(m_printMutex);
    printText(block);
    if (m_log.is_open()) m_log << block << std::flush;
}

void OrvoTraderSpi::count(const char* callback) {
    {
        std::lock_guard<std::mutex> lock(m_countMutex);
        ++m_received[callback];
    }
    // The count changes under m_countMutex, the same mutex waitFor's predicate reads under, so a
    // notification sent after unlocking cannot be lost.
    m_counted.notify_all();
}

void OrvoTraderSpi::report(const char* callback, const RecordTable* table, const void* record, const COrvoRspInfo* info,
                           int nRequestID, bool bIsLast) {
    // Quiet mode only stops printing; the count still runs, so waitFor keeps seeing the answers.
    if (!m_quiet.load()) {
        std::ostringstream block;
        block << "========" << callback << "=======\n";
        if (table && record) printRecord(block, *table, record);
        // A null info prints ErrorID 0 and an empty message; strnlen stops at the array's end when
        // ErrorMsg has no terminator.
        block << "ErrorID: " << (info ? info->ErrorID : 0u) << '\n';
        block << "ErrorMsg: "
              << (info ? std::string(info->ErrorMsg, strnlen(info->ErrorMsg, sizeof(info->ErrorMsg))) : std::string())
              << '\n';
        block << "nRequestID: " << nRequestID << '\n';
        block << "bIsLast: " << (bIsLast ? 1 : 0) << '\n';
        emit(block.str());
    }
    count(callback);
}

// Unlike report, banner prints even in quiet mode.
void OrvoTraderSpi::banner(const char* callback, const std::string& extra) {
    std::string block = std::string("========") + callback + "=======\n" + extra;
    emit(block);
    count(callback);
}

// Every record callback prints and counts its record; the few named above
// first feed state back to the driver.
#define ORVO_PROBE_DEFINE(Callback, Record)                                                                 \
    void OrvoTraderSpi::Callback(Record* pRspField, COrvoRspInfo* pRspInfo, int nRequestID, bool bIsLast) { \
        if constexpr (std::is_same_v<Record, COrvoRspOrderInsertField>) stampLatency(nRequestID, pRspInfo); \
        followState(pRspField, pRspInfo);                                                                   \
        static const RecordTable* table = tableOf(#Record);                                                 \
        report(#Callback, table, pRspField, pRspInfo, nRequestID, bIsLast);                                 \
    }
// Expands the callback body once for each callback and record pair; the function-local static
// looks up each record's table only on that callback's first call.
ORVO_SPI_RECORD_CALLBACKS(ORVO_PROBE_DEFINE)
#undef ORVO_PROBE_DEFINE

void OrvoTraderSpi::onFrontManagerQueryConnect() {
    banner("onFrontManagerQueryConnect", "");
}

void OrvoTraderSpi::onFrontQueryConnect() {
    banner("onFrontQueryConnect", "");
}

void OrvoTraderSpi::onFrontTradeConnect() {
    banner("onFrontTradeConnect", "");
}

namespace {

std::string disconnection(const char* channel, int reason) {
    // The reason is rendered with strerror, as an errno value.
    return std::string(channel) + " tcp disconnected,reason = " + std::to_string(reason) + " : " +
           std::strerror(reason) + "\n";
}

}  // namespace

void OrvoTraderSpi::onFrontManagerQueryDisconnected(int nReason) {
    banner("onFrontManagerQueryDisconnected", disconnection("manager query", nReason));
}

void OrvoTraderSpi::onFrontQueryDisconnected(int nReason) {
    banner("onFrontQueryDisconnected", disconnection("query", nReason));
}

void OrvoTraderSpi::onFrontTradeDisconnected(int nReason) {
    banner("onFrontTradeDisconnected", disconnection("trade", nReason));
}

// The message is cut at 2047 characters and a null format prints nothing. These lines go to the
// console only, never to the log file.
void OrvoTraderSpi::onApiMsg(int /*ret*/, const char* strFormat, ...) {
    char message[2048];
    va_list args;
    va_start(args, strFormat);
    std::vsnprintf(message, sizeof(message), strFormat ? strFormat : "", args);
    va_end(args);
    {
        std::lock_guard<std::mutex> lock(m_printMutex);
        printText(std::string("onApiMsg:") + message + "\n");
    }
    count("onApiMsg");
}

// Waits for `wanted` answers beyond those earlier waits consumed, and consumes them only on
// success. With 5 received, 3 consumed and 2 wanted, it returns true at once and consumed becomes
// 5; on timeout nothing is consumed.
bool OrvoTraderSpi::waitFor(const std::string& callback, unsigned wanted, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_countMutex);
    const bool arrived =
        m_counted.wait_for(lock, timeout, [&] { return m_received[callback] - m_consumed[callback] >= wanted; });
    if (arrived) m_consumed[callback] += wanted;
    return arrived;
}

unsigned OrvoTraderSpi::received(const std::string& callback) {
    std::lock_guard<std::mutex> lock(m_countMutex);
    return m_received[callback];
}

void OrvoTraderSpi::armLatency(int point, int firstRequestId, int samples, bool pairedPoints) {
    // The count is zeroed first and set last, so a stamping thread sees samples above 0 only after
    // point, first id and pairing are stored.
    m_latencyCount.store(0);
    m_latencyPoint.store(point, std::memory_order_relaxed);
    m_latencyFirst.store(firstRequestId, std::memory_order_relaxed);
    m_latencyPaired.store(pairedPoints, std::memory_order_relaxed);
    m_latencyCount.store(samples);
}

void OrvoTraderSpi::stampLatency(int nRequestID, const COrvoRspInfo* info) {
    const int samples = m_latencyCount.load();
    if (samples <= 0) return;
    // The index is the request id minus the first id. With first 100 and 10 samples, id 105 gives
    // index 5, while ids 99 and 110 fall outside and are ignored.
    const int index = nRequestID - m_latencyFirst.load(std::memory_order_relaxed);
    if (index < 0 || index >= samples) return;
    const int point = m_latencyPoint.load(std::memory_order_relaxed);
    if (m_latencyPaired.load(std::memory_order_relaxed)) {
        // Paired points record a start at point+1, and a zero result there also sets that point
        // for the index; otherwise the sample ends at `point` with the answer's ErrorID.
        if (statistic_delay::stamp(statistic_delay::Stamp::Start, point + 1, index) == 0)
            statistic_delay::setPoint(point + 1, index);
    } else {
        statistic_delay::end(point, index, info ? info->ErrorID : 0);
    }
}
