// The process-wide asynchronous logger.
//
// A logging thread takes a fixed-size block from a preallocated pool, formats
// its record into it outside any lock and queues it; one writer thread renders
// queued records in order into the current log file, rotates the file by size
// and hands the blocks back. Nothing is allocated and no file is touched on
// the logging thread.
//
// Library code logs only through the macros at the end of this file.
#ifndef ORVO_API_LOG_H
#define ORVO_API_LOG_H

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "log/log_clock.h"
#include "log/pool_lock.h"
#include "log/record_queue.h"

// The level of a record; it selects the tag printed in the record's line.
enum LOGLevel {
    LL_TRACE_HEX = 0,
    LL_TRACE,
    LL_WARN,
    LL_INFO,
    LL_ERROR_HEX,
    LL_ERROR,
    LL_FATAL,
    LL_EXCEPTION,
    LL_DEBUG,
    LL_MAX
};

// One record: a block of the pool. A hex entry is a chain of records whose
// head carries the level, time and byte count. Records and carriers each fill
// a cache line: loggers fill one while the writer reads its neighbour.
struct alignas(64) LOGZoneQueue {
    LOGZoneQueue* next;
    char* zone;
    timespec logtime;
    int level;
    int length;  // data bytes of a hex entry
    // LogClock stamp taken when the record was filled, turned into logtime
    // by the writer; 0 when logtime is already the wall-clock time.
    uint64_t stamp;
    // A text record's source function and line: the writer renders them as
    // the line's ":function():line: " prefix, and the block holds the rest
    // of the text. Null function: the block holds the whole text.
    const char* function;
    int line;
    bool hex;  // the entry is a hex dump (rendered by the hex printer)
};
static_assert(sizeof(LOGZoneQueue) == 64, "a record's description fills one cache line");

// The pool of records. Free records wait in the idle queue; records being
// filled or printed are counted as busy; filled chains wait in the used queue
// for the writer, in the order they were queued. One lock guards all three,
// held only to move pointers.
class LOGBuffer {
public:
    struct LBZone {
        char* zone_ = nullptr;
        uint64_t size_ = 0;
    };

    static constexpr uint64_t kDefaultBlockNumber = 40960;
    static constexpr uint64_t kDefaultBlockSize = 4096;
    // How far ahead of a taken block the next writes are prefetched: one
    // block ahead arrives too late, a few ahead are in the cache in time.
    static constexpr uint64_t kPrefetchDistance = 4;

    explicit LOGBuffer(uint64_t block_size);
    LOGBuffer(uint64_t block_number, uint64_t block_size);
    ~LOGBuffer();
    LOGBuffer(const LOGBuffer&) = delete;
    LOGBuffer& operator=(const LOGBuffer&) = delete;

    void Init();
    // A chain of n free records; waits while the pool lacks them; null once
    // the pool is released (or when n can never be satisfied).
    LOGZoneQueue* GetIdleLogZQ(int n);
    // Queues a filled chain for the writer.
    void ReleaseIdleLogZQ(LOGZoneQueue* chain);
    // The oldest queued chain; waits while none; null once released and empty.
    LOGZoneQueue* GetUsedLogZQ();
    // Returns every record of a printed chain to the idle list.
    void ReleaseUsedLogZQ(LOGZoneQueue* chain);
    // The writer's step under one hold of the lock: ReleaseUsedLogZQ for
    // each printed chain, then GetUsedLogZQ for up to `capacity` queued
    // chains (waiting only for the first). Returns the number taken, 0 once
    // released and drained.
    std::size_t exchangeUsedLogZQ(LOGZoneQueue* const* printed, std::size_t printed_count, LOGZoneQueue** taken,
                                  std::size_t capacity);
    // Wakes every waiter; from now on no record is handed out.
    void Release();

    // Hint to the processor: blocks are handed out in turn, so the record and
    // block a few places after this record's are about to be written.
    void prefetchFollowing(const LOGZoneQueue* record) const;

    uint64_t BlockSize() const { return block_size_; }
    uint64_t blockNumber() const { return block_number_; }

    struct Counts {
        uint64_t idle;
        uint64_t busy;
        uint64_t used;
    };
    Counts getCounts();

private:
    LOGZoneQueue* takeUsedLocked(std::unique_lock<PoolLock>& lock);
    bool returnUsedLocked(LOGZoneQueue* chain);  // true when loggers wait for blocks
    void wakeIdleWaiters(bool wake);

    LBZone lb_zone_;
    uint64_t block_size_;
    uint64_t block_number_;
    LOGZoneQueue* lzg_ = nullptr;

    // Guarded by m_poolLock. A chain travels the used queue as one entry; its
    // other records stay counted as busy, so the counts balance when the
    // printed chain comes back.
    RecordQueue m_idle;
    RecordQueue m_used;
    uint64_t m_busyNumber = 0;

    PoolLock m_poolLock;
    std::condition_variable_any cond_idel_;
    std::condition_variable_any cond_used_;
    bool released_ = false;
    // Threads waiting on each condition, so that the common case (nobody
    // waiting) skips the notification.
    int m_idleWaiters = 0;
    int m_usedWaiters = 0;
};

class OrvoLog {
public:
    static constexpr int64_t kMaxLogFileSize = 209715200;  // 200 MiB

    // The process-wide logger: pool geometry from the environment, file
    // prefix "orvoApi@" + pid, initialised and started.
    OrvoLog();
    // Same with the given file prefix and 4096-byte blocks.
    explicit OrvoLog(const std::string& file_name);
    // Given geometry, writing to standard output; not initialised or started.
    OrvoLog(uint64_t block_number, uint64_t block_size);
    // Given prefix and geometry; not initialised or started.
    OrvoLog(const std::string& file_name, uint64_t block_number, uint64_t block_size);
    ~OrvoLog();
    OrvoLog(const OrvoLog&) = delete;
    OrvoLog& operator=(const OrvoLog&) = delete;

    void Init();
    void Start();
    // Prints everything already queued, then ends the writer. Threads waiting
    // for a free block return without logging.
    void Stop();
    // Disables logging in the whole process.
    static void StopLog();
    static void GetEnv();

    // `function` must outlive the record (the macros pass __func__): the
    // writer reads it when it prints the line.
    void Log(int level, const char* file, int line, const char* function, const char* tag, const char* format, ...)
        __attribute__((format(printf, 7, 8)));
    void LogHex(int level, const char* file, int line, const char* function, const void* data, std::size_t length);
    // Logs like Log (without thread tag) and throws std::runtime_error with
    // the record's text.
    [[noreturn]] void LogException(int level, const char* file, int line, const char* function, const char* format, ...)
        __attribute__((format(printf, 6, 7)));

    void ReopenLogFile();
    // New log directory for every logger of the process; each writer moves to
    // a new file there before its next record.
    static void setLogPath(const char* path);
    void SetFileName(const std::string& prefix);
    // Rotation threshold in bytes (default 200 MiB; Init restores it).
    void setMaxLogFileSize(int64_t bytes);

    LOGBuffer& buffer() { return log_buffer_; }
    pid_t writerTid() const { return linux_kernel_tid_.load(std::memory_order_acquire); }
    static bool traceSql();

private:
    void Print();
    void writeDirect(int level, int line, const char* function, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    bool reopenDue() const;
    void prepareOutput();
    void writeRecord(LOGZoneQueue* chain);
    void writeBatch(LOGZoneQueue* const* chains, std::size_t count);
    int Text(LOGZoneQueue* record);
    int Hex(LOGZoneQueue* chain);
    const char* timeText(time_t seconds);
    std::size_t writeLineHeader(char* out, const LOGZoneQueue* record);
    std::size_t writeRecordPrefix(char* out, const LOGZoneQueue* record, std::size_t room) const;
    void formatText(LOGZoneQueue* record, const char* function, int line, const char* tag, const char* format,
                    va_list args);
    void enqueue(LOGZoneQueue* chain, int level);
    std::string nextSuffix();
    std::string firstFileSuffix(const std::string& dir);
    FILE* openLogFile(const std::string& dir, const std::string& suffix);
    void closeLogFile();

    std::string log_file_;
    std::atomic<int64_t> max_log_file_size_{kMaxLogFileSize};
    int log_file_index_ = 1;
    FILE* lf_handle_ = nullptr;
    LOGBuffer log_buffer_;
    std::thread print_thread_;
    char level_type_[LL_MAX][8] = {};
    std::atomic<pid_t> linux_kernel_tid_{0};
    int64_t last_log_size_ = 0;

    // Writer-side state.
    int64_t m_writtenSize = 0;         // bytes in the current file, by the writer's count
    unsigned m_openedPathVersion = 0;  // log directory version of the current file
    bool m_openFailureReported = false;
    time_t m_timeTextSeconds = -1;
    char m_timeText[32] = {};
    std::vector<char> m_line;  // the writer's rendering buffer
    LogClock m_clock;          // turns the records' stamps into wall-clock time

    static std::atomic<bool> is_log;
};

// The process-wide logger; null until createProcessLogger runs.
extern std::atomic<OrvoLog*> g_plogger;
extern std::mutex g_logger_mtx;
// Set from the environment variable "NRB_TRACE_SQL": larger log blocks.
extern std::atomic<bool> trace_sql;

// Creates the process-wide logger on first call (serialised by g_logger_mtx)
// and returns it; later calls return the same logger.
OrvoLog* createProcessLogger();

// "[pid:%ld tid:%ld]: " for the calling thread, built once per thread.
const char* orvoLogThreadTag() noexcept;

// Logs a buffer as 16-byte rows: offset, hex bytes, printable characters.
void WiresharkPrint(const void* data, std::size_t length);
void DmaPrint(const void* data, std::size_t length, bool enabled);

// The call-site convention: nothing happens before the process-wide logger
// exists; each record carries the thread tag, level, file, line and function.
#define API_LOG_AT(level, ...)                                                                           \
    do {                                                                                                 \
        if (OrvoLog* const orvo_log_target_ = g_plogger.load(std::memory_order_acquire))                 \
            orvo_log_target_->Log(level, __FILE__, __LINE__, __func__, orvoLogThreadTag(), __VA_ARGS__); \
    } while (0)
#define API_LOG_TRACE(...) API_LOG_AT(LL_TRACE, __VA_ARGS__)
#define API_LOG_WARN(...) API_LOG_AT(LL_WARN, __VA_ARGS__)
#define API_LOG_INFO(...) API_LOG_AT(LL_INFO, __VA_ARGS__)
#define API_LOG_ERROR(...) API_LOG_AT(LL_ERROR, __VA_ARGS__)
#define API_LOG_DEBUG(...) API_LOG_AT(LL_DEBUG, __VA_ARGS__)
#define API_LOG_HEX(level, data, len)                                                    \
    do {                                                                                 \
        if (OrvoLog* const orvo_log_target_ = g_plogger.load(std::memory_order_acquire)) \
            orvo_log_target_->LogHex(level, __FILE__, __LINE__, __func__, data, len);    \
    } while (0)

#endif
