// The probe's callback object: prints every answer, return and connection
// event as a labelled block on standard output and, identically, into the
// response log, counts every callback for the driver's waits, and feeds back
// to the driver the highest order id in use and the paging position of order
// and trade queries. Record blocks are printed by walking the record's field
// table, so every field the counter sent is shown.
#ifndef ORVO_ORVO_TRADER_H
#define ORVO_ORVO_TRADER_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "OrvoSecuritiesTraderApi.h"
#include "spi_callback_list.h"

struct RecordTable;

// Highest order id known to be used; the next automatic id is one above it.
// Login and logout answers set it; order answers only raise it.
extern std::atomic<unsigned int> g_maxOrderID;
// Raises g_maxOrderID to `id` when it is below (never lowers it).
void raiseMaxOrderId(unsigned int id);
// Where the next order (trade) query resumes: the EndNum of the last answer
// when it announced more records, else 0.
extern std::atomic<int> rspQryOrderRecNum;
extern std::atomic<int> rspQryTradeRecNum;

class OrvoTraderSpi : public OrvoSecuritiesTraderSpi {
public:
    // Opens the response log with truncation; when it cannot be opened the
    // object still prints to standard output.
    explicit OrvoTraderSpi(const std::string& logPath = "../api_txt_config/api_rsp_logs.log");
    ~OrvoTraderSpi() override;

#define ORVO_PROBE_DECLARE(Callback, Record) \
    void Callback(Record* pRspField, COrvoRspInfo* pRspInfo, int nRequestID, bool bIsLast) override;
    ORVO_SPI_RECORD_CALLBACKS(ORVO_PROBE_DECLARE)
#undef ORVO_PROBE_DECLARE

    void onFrontManagerQueryConnect() override;
    void onFrontQueryConnect() override;
    void onFrontTradeConnect() override;
    void onFrontManagerQueryDisconnected(int nReason) override;
    void onFrontQueryDisconnected(int nReason) override;
    void onFrontTradeDisconnected(int nReason) override;
    void onApiMsg(int ret, const char* strFormat, ...) override;

    // Waits until `count` calls of the named callback have arrived beyond
    // those consumed by earlier waits, then consumes them. False on time-out.
    bool waitFor(const std::string& callback, unsigned count, std::chrono::milliseconds timeout);
    unsigned received(const std::string& callback);

    // While quiet, callbacks are counted but not printed.
    void setQuiet(bool quiet) {
        m_quiet.store(quiet);
    }
    // Order answers whose request id lies in [firstRequestId, firstRequestId +
    // count) stamp the end of latency sample (request id - firstRequestId) of
    // the point, the first answer of each only; an answer with an error marks
    // its sample refused by the counter. Count 0 disarms.
    void armLatency(int point, int firstRequestId, int count, bool pairedPoints);

private:
    void report(const char* callback, const RecordTable* table, const void* record, const COrvoRspInfo* info,
                int nRequestID, bool bIsLast);
    void banner(const char* callback, const std::string& extra);
    void emit(const std::string& block);
    void count(const char* callback);
    void stampLatency(int nRequestID, const COrvoRspInfo* info);

    std::ofstream m_log;
    std::mutex m_printMutex;
    std::mutex m_countMutex;
    std::condition_variable m_counted;
    std::map<std::string, unsigned> m_received;
    std::map<std::string, unsigned> m_consumed;
    std::atomic<bool> m_quiet{false};
    // Written by the command loop, read by the callback thread: the count is
    // stored last (and cleared first), so a non-zero count shows the others.
    std::atomic<int> m_latencyCount{0};
    std::atomic<int> m_latencyPoint{0};
    std::atomic<int> m_latencyFirst{0};
    std::atomic<bool> m_latencyPaired{false};
};

#endif
