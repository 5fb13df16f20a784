// The asynchronous logger: the record pool, the logging calls, the writer
// thread with its printers and file handling, and the buffer dumps.
#include "log/api_log.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "log/log_format.h"

std::atomic<OrvoLog*> g_plogger{nullptr};
std::mutex g_logger_mtx;
std::atomic<bool> trace_sql{false};
std::atomic<bool> OrvoLog::is_log{false};

namespace {

constexpr const char* kLevelTags[LL_MAX] = {"THX", "TRC", "WAN", "INF", "EHX", "ERR", "FTL", "EXC", "DBG"};
constexpr const char kHexDigits[] = "0123456789ABCDEF";
constexpr std::size_t kDumpRowBytes = 16;
constexpr std::size_t kWriterBatch = 64;

bool isLevel(int level) {
    return level >= 0 && level < LL_MAX;
}

// Stores only when the value changed.
void restoreErrno(int saved) {
    if (errno != saved) errno = saved;
}

// ---------------------------------------------------------------------------
// Log directory, shared by every logger of the process. A version number
// tells each writer that the directory changed since it opened its file.
// ---------------------------------------------------------------------------
std::mutex& logPathMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string& logPathLocked() {
    static std::string g_log_path = "../logs";
    return g_log_path;
}

std::atomic<unsigned> g_log_path_version{0};

// ---------------------------------------------------------------------------
// Thread tag, built once per thread. A forked child gets a new process id,
// so the forking thread (the only one in the child) forgets its tag.
// ---------------------------------------------------------------------------
// A cache line of its own, apart from thread-local data that changes often.
// The text is far shorter than the line; its last byte keeps the text's
// length, so that a record copies the tag without measuring it.
constexpr std::size_t kThreadTagSize = 64;
constexpr std::size_t kThreadTagLengthByte = kThreadTagSize - 1;
alignas(64) __thread char t_thread_tag[kThreadTagSize] __attribute__((tls_model("initial-exec")));

void forgetThreadTag() {
    t_thread_tag[0] = '\0';
}

[[maybe_unused]] const int g_fork_hook = pthread_atfork(nullptr, nullptr, forgetThreadTag);

// Bounded text writer over one block; always leaves room for the terminator.
class BlockWriter {
public:
    BlockWriter(char* block, std::size_t size) : m_begin(block), m_pos(block), m_end(block + size - 1) {}

    void append(const char* text) {
        if (text == nullptr) return;
        const std::size_t n = strnlen(text, room());
        std::memcpy(m_pos, text, n);
        m_pos += n;
    }
    // A literal: its length is known, so the copy is a few moves.
    template <std::size_t N>
    void appendLiteral(const char (&text)[N]) {
        constexpr std::size_t kLength = N - 1;
        if (room() < kLength) return append(text);
        std::memcpy(m_pos, text, kLength);
        m_pos += kLength;
    }
    // The calling thread's tag is copied whole (one cache line) and its
    // stored length taken; any other tag is measured.
    void appendTag(const char* tag) {
        if (tag != t_thread_tag || room() < kThreadTagSize) return append(tag);
        std::memcpy(m_pos, tag, kThreadTagSize);
        m_pos += static_cast<unsigned char>(tag[kThreadTagLengthByte]);
    }
    // Digits go straight into the block (see formatLogText on reading back
    // freshly stored bytes).
    void appendDecimal(long value) {
        unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value) : value;
        std::size_t length = 1;
        for (unsigned long rest = magnitude; rest >= 10; rest /= 10) ++length;
        if (value < 0) append("-");
        if (length > room()) return;
        for (char* p = m_pos + length; p != m_pos; magnitude /= 10) *--p = static_cast<char>('0' + magnitude % 10);
        m_pos += length;
    }
    void appendFormatted(const char* format, va_list args) { m_pos += formatLogText(m_pos, room() + 1, format, args); }
    void terminate() { *m_pos = '\0'; }
    std::size_t written() const { return static_cast<std::size_t>(m_pos - m_begin); }

private:
    std::size_t room() const { return static_cast<std::size_t>(m_end - m_pos); }

    char* m_begin;
    char* m_pos;
    char* m_end;
};

constexpr std::size_t kHugePage = 2u << 20;

std::size_t mappingLength(std::size_t size) {
    return (size + kHugePage - 1) / kHugePage * kHugePage;
}

// The pool is one mapping aligned to huge pages and advised to use them: a
// logging thread touches a new block each time, and with small pages nearly
// every record would cost a TLB miss. Zero-filled here, so that no page is
// first touched by a logging thread.
char* allocateZeroed(std::size_t size) {
    const std::size_t length = mappingLength(size);
    void* mapping = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) throw std::bad_alloc();
    const auto base = reinterpret_cast<uintptr_t>(mapping);
    const uintptr_t aligned = (base + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
    if (aligned != base) munmap(mapping, aligned - base);
    if (aligned + length != base + length + kHugePage)
        munmap(reinterpret_cast<void*>(aligned + length), base + kHugePage - aligned);
    char* zone = reinterpret_cast<char*>(aligned);
    madvise(zone, length, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    if (madvise(zone, length, MADV_POPULATE_WRITE) == 0) return zone;  // the kernel's zero pages, mapped now
#endif
    std::memset(zone, 0, length);
    return zone;
}

void freeZone(char* zone, std::size_t size) {
    munmap(zone, mappingLength(size));
}

// A prefetch the compiler must keep: a function made only of
// __builtin_prefetch counts as free of effects, and calls to it are dropped.
inline void prefetchLine(const char* address) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*address));
#else
    __builtin_prefetch(address, 1, 3);
#endif
}

// Advisory lock on the output: keeps a record whole when several processes
// share one file. Interrupted calls are retried; an output that cannot be
// locked (some special files) is written without the lock.
bool lockOutput(int fd) {
    for (;;) {
        if (flock(fd, LOCK_EX) == 0) return true;
        if (errno != EINTR) return false;
    }
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t fileSize(FILE* file) {
    struct stat st;
    return fstat(fileno(file), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

std::string processLogPrefix() {
    return "orvoApi@" + std::to_string(getpid());
}

uint64_t blockSizeFromEnvironment() {
    OrvoLog::GetEnv();
    if (!trace_sql.load()) return LOGBuffer::kDefaultBlockSize;
    const std::size_t size = 8192;
    printf("log line buffer size %zu\n", size);
    return size;
}

OrvoLog* g_process_logger = nullptr;

void drainProcessLogger() {
    g_process_logger->Stop();
}

// Logs a buffer as rows: offset, the bytes in hex right-aligned in 48
// columns, and the bytes as characters ('.' for the unprintable ones).
void logRows(int level, const char* function, const void* data, std::size_t length) {
    OrvoLog* const logger = g_plogger.load(std::memory_order_acquire);
    if (logger == nullptr || data == nullptr) return;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t offset = 0; offset < length; offset += kDumpRowBytes) {
        const std::size_t count = std::min(kDumpRowBytes, length - offset);
        char hex[kDumpRowBytes * 3 + 1];
        char text[kDumpRowBytes + 1];
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned char byte = bytes[offset + i];
            hex[3 * i] = ' ';
            hex[3 * i + 1] = kHexDigits[byte >> 4];
            hex[3 * i + 2] = kHexDigits[byte & 0x0F];
            text[i] = (byte < 0x20 || byte >= 0x80) ? '.' : static_cast<char>(byte);
        }
        hex[3 * count] = '\0';
        text[count] = '\0';
        logger->Log(level, __FILE__, __LINE__, function, orvoLogThreadTag(), "%04X %48s %s",
                    static_cast<unsigned>(offset), hex, text);
    }
}

}  // namespace

// ===========================================================================
// LOGBuffer
// ===========================================================================
LOGBuffer::LOGBuffer(uint64_t block_size) : LOGBuffer(kDefaultBlockNumber, block_size) {}

LOGBuffer::LOGBuffer(uint64_t block_number, uint64_t block_size)
    : block_size_(block_size != 0 ? block_size : kDefaultBlockSize),
      block_number_(block_number != 0 ? block_number : kDefaultBlockNumber),
      m_idle(block_number_),
      m_used(block_number_) {
    lb_zone_.size_ = block_size_ * block_number_;
    lb_zone_.zone_ = allocateZeroed(lb_zone_.size_);
    lzg_ = new LOGZoneQueue[block_number_];
    Init();
}

LOGBuffer::~LOGBuffer() {
    delete[] lzg_;
    freeZone(lb_zone_.zone_, lb_zone_.size_);
}

void LOGBuffer::Init() {
    std::lock_guard<PoolLock> lock(m_poolLock);
    m_idle.clear();
    m_used.clear();
    for (uint64_t i = 0; i < block_number_; ++i) {
        lzg_[i] = LOGZoneQueue{nullptr, lb_zone_.zone_ + i * block_size_, {0, 0}, 0, 0, 0, nullptr, 0, false};
        m_idle.push(&lzg_[i]);
    }
    m_busyNumber = 0;
}

LOGZoneQueue* LOGBuffer::GetIdleLogZQ(int n) {
    if (n <= 0 || static_cast<uint64_t>(n) > block_number_) return nullptr;
    const uint64_t wanted = static_cast<uint64_t>(n);
    std::unique_lock<PoolLock> lock(m_poolLock);
    // A chain is taken whole: a caller never holds part of the pool while it
    // waits, so two callers waiting for long chains cannot block each other
    // for ever.
    while (!released_ && m_idle.size() < wanted) {
        ++m_idleWaiters;
        cond_idel_.wait(lock);
        --m_idleWaiters;
    }
    if (released_) return nullptr;
    LOGZoneQueue* const head = m_idle.pop();
    LOGZoneQueue* tail = head;
    for (uint64_t i = 1; i < wanted; ++i) tail = tail->next = m_idle.pop();
    tail->next = nullptr;
    m_busyNumber += wanted;
    return head;
}

void LOGBuffer::ReleaseIdleLogZQ(LOGZoneQueue* chain) {
    if (chain == nullptr) return;
    bool wake_writer = false;
    {
        std::unique_lock<PoolLock> lock(m_poolLock);
        if (m_busyNumber == 0) throw std::runtime_error("Serious problem in log system, please check the code[idle]");
        --m_busyNumber;
        m_used.push(chain);
        wake_writer = m_usedWaiters > 0;
    }
    if (wake_writer) cond_used_.notify_one();
}

LOGZoneQueue* LOGBuffer::takeUsedLocked(std::unique_lock<PoolLock>& lock) {
    while (m_used.empty()) {
        if (released_) return nullptr;
        ++m_usedWaiters;
        cond_used_.wait(lock);
        --m_usedWaiters;
    }
    ++m_busyNumber;
    return m_used.pop();
}

bool LOGBuffer::returnUsedLocked(LOGZoneQueue* chain) {
    for (LOGZoneQueue* record = chain; record != nullptr;) {
        LOGZoneQueue* const next = record->next;
        if (m_busyNumber == 0) {
            char message[96];
            snprintf(message, sizeof message, "Serious problem in log system, please check the code[used]: %d",
                     record->level);
            throw std::runtime_error(message);
        }
        --m_busyNumber;
        record->next = nullptr;
        m_idle.push(record);
        record = next;
    }
    return m_idleWaiters > 0;
}

void LOGBuffer::wakeIdleWaiters(bool wake) {
    // Waiters may need chains of different lengths: let each re-check.
    if (wake) cond_idel_.notify_all();
}

LOGZoneQueue* LOGBuffer::GetUsedLogZQ() {
    std::unique_lock<PoolLock> lock(m_poolLock);
    return takeUsedLocked(lock);
}

void LOGBuffer::ReleaseUsedLogZQ(LOGZoneQueue* chain) {
    bool wake = false;
    {
        std::unique_lock<PoolLock> lock(m_poolLock);
        wake = returnUsedLocked(chain);
    }
    wakeIdleWaiters(wake);
}

std::size_t LOGBuffer::exchangeUsedLogZQ(LOGZoneQueue* const* printed, std::size_t printed_count, LOGZoneQueue** taken,
                                         std::size_t capacity) {
    std::unique_lock<PoolLock> lock(m_poolLock);
    bool wake = false;
    for (std::size_t i = 0; i < printed_count; ++i) wake = returnUsedLocked(printed[i]);
    if (wake) {
        lock.unlock();
        wakeIdleWaiters(true);
        lock.lock();
    }
    std::size_t count = 0;
    if (capacity == 0 || (taken[count] = takeUsedLocked(lock)) == nullptr) return 0;
    ++count;
    while (count < capacity && !m_used.empty()) taken[count++] = takeUsedLocked(lock);
    return count;
}

void LOGBuffer::Release() {
    {
        std::lock_guard<PoolLock> lock(m_poolLock);
        released_ = true;
    }
    cond_idel_.notify_all();
    cond_used_.notify_all();
}

// With write intent (PREFETCHW, a no-op on processors without it): the line
// arrives ready to be written.
void LOGBuffer::prefetchFollowing(const LOGZoneQueue* record) const {
    // Blocks come back in the order they were queued and are handed out in
    // that order. Without this, nearly every record would wait for memory: a
    // block is last written a whole pool ago, and the 4 KiB stride defeats the
    // processor's own prefetcher.
    uint64_t ahead = static_cast<uint64_t>(record - lzg_) + kPrefetchDistance;
    while (ahead >= block_number_) ahead -= block_number_;  // a division costs more than the prefetch saves
    prefetchLine(reinterpret_cast<const char*>(&lzg_[ahead]));
    const char* block = lb_zone_.zone_ + ahead * block_size_;
    // Two lines: the thread tag and a typical message. A third line was
    // seldom written, and its prefetch held up the logging thread when the
    // processor's queue of outstanding misses was full.
    const uint64_t lines = std::min<uint64_t>(block_size_, 128);
    for (uint64_t offset = 0; offset < lines; offset += 64) prefetchLine(block + offset);
}

LOGBuffer::Counts LOGBuffer::getCounts() {
    std::lock_guard<PoolLock> lock(m_poolLock);
    return Counts{m_idle.size(), m_busyNumber, m_used.size()};
}

// ===========================================================================
// OrvoLog: construction and control
// ===========================================================================
OrvoLog::OrvoLog() : OrvoLog(processLogPrefix(), LOGBuffer::kDefaultBlockNumber, blockSizeFromEnvironment()) {
    Init();
    Start();
}

OrvoLog::OrvoLog(const std::string& file_name)
    : OrvoLog(file_name, LOGBuffer::kDefaultBlockNumber, LOGBuffer::kDefaultBlockSize) {
    Init();
    Start();
}

OrvoLog::OrvoLog(uint64_t block_number, uint64_t block_size) : OrvoLog(std::string(), block_number, block_size) {}

OrvoLog::OrvoLog(const std::string& file_name, uint64_t block_number, uint64_t block_size)
    : log_file_(file_name), log_buffer_(block_number, block_size) {
    for (int level = 0; level < LL_MAX; ++level)
        std::snprintf(level_type_[level], sizeof level_type_[level], "%s", kLevelTags[level]);
    // Room for the longest line: a hex block renders as three characters per
    // byte; a text block gets the time stamp header and a newline.
    m_line.resize(3 * log_buffer_.BlockSize() + 64);
}

OrvoLog::~OrvoLog() {
    Stop();
    closeLogFile();
}

void OrvoLog::Init() {
    log_file_index_ = 1;
    max_log_file_size_.store(kMaxLogFileSize);
    last_log_size_ = 0;
    m_writtenSize = 0;
    if (!log_file_.empty()) printf("Log file prefix: %s\n", log_file_.c_str());
    ReopenLogFile();
}

void OrvoLog::Start() {
    is_log.store(true);
    if (!print_thread_.joinable()) print_thread_ = std::thread(&OrvoLog::Print, this);
}

void OrvoLog::Stop() {
    log_buffer_.Release();
    if (print_thread_.joinable() && print_thread_.get_id() != std::this_thread::get_id()) print_thread_.join();
}

void OrvoLog::StopLog() {
    is_log.store(false);
}

void OrvoLog::GetEnv() {
    const bool enabled = std::getenv("NRB_TRACE_SQL") != nullptr;
    trace_sql.store(enabled);
    printf("ENV: %s=%s\n", "NRB_TRACE_SQL", enabled ? "enable" : "disable");
}

bool OrvoLog::traceSql() {
    return trace_sql.load();
}

void OrvoLog::setLogPath(const char* path) {
    if (path == nullptr) return;
    std::lock_guard<std::mutex> lock(logPathMutex());
    logPathLocked() = path;
    g_log_path_version.fetch_add(1);
}

void OrvoLog::SetFileName(const std::string& prefix) {
    log_file_ = prefix;
}

void OrvoLog::setMaxLogFileSize(int64_t bytes) {
    max_log_file_size_.store(bytes);
}

// ===========================================================================
// OrvoLog: the logging side (any thread; no allocation, no file access)
// ===========================================================================
void OrvoLog::formatText(LOGZoneQueue* record, const char* function, int line, const char* tag, const char* format,
                         va_list args) {
    // The ":function():line: " prefix is the writer's to render: the record
    // keeps where it comes from, the block the tag and the message.
    BlockWriter out(record->zone, log_buffer_.BlockSize());
    out.appendTag(tag);
    out.appendFormatted(format, args);
    out.terminate();
    record->function = function != nullptr ? function : "";
    record->line = line;
    record->hex = false;
    record->length = 0;
}

void OrvoLog::enqueue(LOGZoneQueue* chain, int level) {
    chain->stamp = LogClock::stamp();
    chain->level = level;
    log_buffer_.ReleaseIdleLogZQ(chain);
}

void OrvoLog::Log(int level, const char* /*file*/, int line, const char* function, const char* tag, const char* format,
                  ...) {
    if (!is_log.load(std::memory_order_relaxed) || !isLevel(level)) return;
    // The caller's errno survives the call and is the one "%m" shows.
    const int saved_errno = errno;
    LOGZoneQueue* record = log_buffer_.GetIdleLogZQ(1);
    if (record == nullptr) return;
    log_buffer_.prefetchFollowing(record);
    restoreErrno(saved_errno);
    va_list args;
    va_start(args, format);
    formatText(record, function, line, tag, format, args);
    va_end(args);
    enqueue(record, level);
    restoreErrno(saved_errno);
}

void OrvoLog::LogHex(int level, const char* /*file*/, int line, const char* function, const void* data,
                     std::size_t length) {
    if (!is_log.load(std::memory_order_relaxed) || !isLevel(level)) return;
    if (data == nullptr || log_buffer_.blockNumber() < 2) return;
    const uint64_t block_size = log_buffer_.BlockSize();
    // One header record plus the data records; a dump larger than the whole
    // pool could never be served, so it is cut to what the pool holds.
    const uint64_t max_length = std::min<uint64_t>((log_buffer_.blockNumber() - 2) * block_size, INT_MAX);
    const uint64_t total = std::min<uint64_t>(length, max_length);
    LOGZoneQueue* head = log_buffer_.GetIdleLogZQ(static_cast<int>(total / block_size + 2));
    if (head == nullptr) return;
    snprintf(head->zone, block_size, "(%d-%s): ", line, function);
    const auto* source = static_cast<const char*>(data);
    uint64_t left = total;
    for (LOGZoneQueue* record = head->next; record != nullptr; record = record->next) {
        const uint64_t part = std::min(left, block_size);
        std::memcpy(record->zone, source, part);
        source += part;
        left -= part;
    }
    head->function = nullptr;
    head->hex = true;
    head->length = static_cast<int>(total);
    enqueue(head, level);
}

void OrvoLog::LogException(int level, const char* /*file*/, int line, const char* function, const char* format, ...) {
    char prefix[160];
    snprintf(prefix, sizeof prefix, "(%d-%s): ", line, function);
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    const int message_length = std::max(vsnprintf(nullptr, 0, format, measure), 0);
    va_end(measure);
    std::string text(prefix);
    const std::size_t prefix_length = text.size();
    text.resize(prefix_length + static_cast<std::size_t>(message_length) + 1);
    vsnprintf(&text[prefix_length], static_cast<std::size_t>(message_length) + 1, format, args);
    va_end(args);
    text.resize(prefix_length + static_cast<std::size_t>(message_length));

    if (is_log.load(std::memory_order_relaxed) && isLevel(level)) {
        if (LOGZoneQueue* record = log_buffer_.GetIdleLogZQ(1)) {
            BlockWriter out(record->zone, log_buffer_.BlockSize());
            out.append(text.c_str());
            out.terminate();
            record->function = nullptr;
            record->hex = false;
            record->length = 0;
            enqueue(record, level);
        }
    }
    throw std::runtime_error(text);
}

// ===========================================================================
// OrvoLog: the writer thread
// ===========================================================================
void OrvoLog::Print() {
    const pid_t tid = gettid();
    linux_kernel_tid_.store(tid, std::memory_order_release);
    // Straight to the output: taking a block from a pool that loggers may
    // already have filled would make the writer wait on itself.
    if (is_log.load()) {
        writeDirect(LL_INFO, __LINE__, __func__, "%s pid [%ld] tid [%ld]", "OrvoLog Thread",
                    static_cast<long>(getpid()), static_cast<long>(tid));
    }
    // Chains are taken and returned in batches, so that the writer seldom
    // competes with the loggers for the pool's mutex.
    LOGZoneQueue* batch[kWriterBatch];
    for (std::size_t count = log_buffer_.exchangeUsedLogZQ(nullptr, 0, batch, kWriterBatch); count != 0;
         count = log_buffer_.exchangeUsedLogZQ(batch, count, batch, kWriterBatch)) {
        writeBatch(batch, count);
    }
    if (lf_handle_ != nullptr) fflush(lf_handle_);
}

void OrvoLog::writeDirect(int level, int line, const char* function, const char* format, ...) {
    std::vector<char> block(log_buffer_.BlockSize());
    LOGZoneQueue record{nullptr, block.data(), {0, 0}, level, 0, 0, nullptr, 0, false};
    va_list args;
    va_start(args, format);
    formatText(&record, function, line, orvoLogThreadTag(), format, args);
    va_end(args);
    clock_gettime(CLOCK_REALTIME, &record.logtime);
    prepareOutput();
    writeRecord(&record);
}

bool OrvoLog::reopenDue() const {
    return lf_handle_ == nullptr || m_writtenSize >= max_log_file_size_.load(std::memory_order_relaxed) ||
           m_openedPathVersion != g_log_path_version.load(std::memory_order_acquire);
}

void OrvoLog::prepareOutput() {
    if (reopenDue()) {
        ReopenLogFile();
        m_writtenSize = 0;
    }
    // An existing file opened for appending counts towards the threshold.
    if (m_writtenSize == 0) {
        m_writtenSize = last_log_size_;
        last_log_size_ = 0;
    }
}

// A batch of records under one lock of the output: each record still reaches
// the file whole (the lock is held until the batch is flushed), and the lock
// and flush cost once per batch instead of once per record. A rotation in the
// middle of the batch flushes and unlocks the old file before reopening.
void OrvoLog::writeBatch(LOGZoneQueue* const* chains, std::size_t count) {
    int held_fd = -1;  // the output this batch writes to, locked when `locked`
    bool locked = false;
    auto unlock = [&] {
        if (held_fd >= 0) fflush(lf_handle_);
        if (locked) flock(held_fd, LOCK_UN);
        held_fd = -1;
        locked = false;
    };
    for (std::size_t i = 0; i < count; ++i) {
        if (reopenDue()) unlock();
        prepareOutput();
        const int fd = fileno(lf_handle_);
        if (held_fd != fd) {
            unlock();
            held_fd = fd;
            locked = lockOutput(fd);
        }
        m_writtenSize += chains[i]->hex ? Hex(chains[i]) : Text(chains[i]);
    }
    unlock();
}

void OrvoLog::writeRecord(LOGZoneQueue* chain) {
    const int fd = fileno(lf_handle_);
    const bool locked = lockOutput(fd);
    m_writtenSize += chain->hex ? Hex(chain) : Text(chain);
    // Flushed while still locked, so that the record reaches the file whole.
    fflush(lf_handle_);
    if (locked) flock(fd, LOCK_UN);
}

const char* OrvoLog::timeText(time_t seconds) {
    if (seconds != m_timeTextSeconds) {
        tm local{};
        localtime_r(&seconds, &local);
        strftime(m_timeText, sizeof m_timeText, "%Y-%m-%d %H:%M:%S", &local);
        m_timeTextSeconds = seconds;
    }
    return m_timeText;
}

// "[date time.nanoseconds TAG] "
std::size_t OrvoLog::writeLineHeader(char* out, const LOGZoneQueue* record) {
    char* p = out;
    *p++ = '[';
    const timespec logtime = record->stamp != 0 ? m_clock.toWallClock(record->stamp) : record->logtime;
    const char* time_text = timeText(logtime.tv_sec);
    const std::size_t time_length = std::strlen(time_text);
    std::memcpy(p, time_text, time_length);
    p += time_length;
    *p++ = '.';
    long nanoseconds = logtime.tv_nsec;
    for (int i = 8; i >= 0; --i) {
        p[i] = static_cast<char>('0' + nanoseconds % 10);
        nanoseconds /= 10;
    }
    p += 9;
    *p++ = ' ';
    const char* tag = level_type_[record->level];
    const std::size_t tag_length = strnlen(tag, sizeof level_type_[0]);
    std::memcpy(p, tag, tag_length);
    p += tag_length;
    *p++ = ']';
    *p++ = ' ';
    return static_cast<std::size_t>(p - out);
}

// ":function():line: ", cut at `room` characters.
std::size_t OrvoLog::writeRecordPrefix(char* out, const LOGZoneQueue* record, std::size_t room) const {
    BlockWriter prefix(out, room + 1);
    prefix.appendLiteral(":");
    prefix.append(record->function);
    prefix.appendLiteral("():");
    prefix.appendDecimal(record->line);
    prefix.appendLiteral(": ");
    return prefix.written();
}

// The record's text is what its block would hold with the prefix in front:
// at most a block less one character in all, as a logging thread once wrote
// it.
int OrvoLog::Text(LOGZoneQueue* record) {
    char* out = m_line.data();
    std::size_t n = writeLineHeader(out, record);
    const std::size_t room = log_buffer_.BlockSize() - 1;
    const std::size_t prefix_length = record->function != nullptr ? writeRecordPrefix(out + n, record, room) : 0;
    n += prefix_length;
    const std::size_t text_length = strnlen(record->zone, room - prefix_length);
    std::memcpy(out + n, record->zone, text_length);
    n += text_length;
    out[n++] = '\n';
    fwrite(out, 1, n, lf_handle_);
    return static_cast<int>(n);
}

int OrvoLog::Hex(LOGZoneQueue* chain) {
    char* out = m_line.data();
    std::size_t total = writeLineHeader(out, chain);
    fwrite(out, 1, total, lf_handle_);
    uint64_t left = static_cast<uint64_t>(chain->length);
    for (LOGZoneQueue* record = chain->next; record != nullptr && left != 0; record = record->next) {
        const uint64_t part = std::min(left, log_buffer_.BlockSize());
        char* p = out;
        for (uint64_t i = 0; i < part; ++i) {
            const auto byte = static_cast<unsigned char>(record->zone[i]);
            *p++ = kHexDigits[byte >> 4];
            *p++ = kHexDigits[byte & 0x0F];
            *p++ = ' ';
        }
        fwrite(out, 1, static_cast<std::size_t>(p - out), lf_handle_);
        total += static_cast<std::size_t>(p - out);
        left -= part;
    }
    fputc('\n', lf_handle_);
    // The count is what reached the file, so rotation follows the real size.
    return static_cast<int>(total + 1);
}

// ===========================================================================
// OrvoLog: log files
// ===========================================================================
std::string OrvoLog::nextSuffix() {
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    return std::string(".") + stamp + "." + std::to_string(log_file_index_++);
}

// The first file may continue an existing one that is still below the
// threshold; full ones are skipped by index.
std::string OrvoLog::firstFileSuffix(const std::string& dir) {
    const bool in_dir = isDirectory(dir);
    for (;;) {
        std::string suffix = nextSuffix();
        const std::string candidate = in_dir ? dir + "/" + log_file_ + suffix : log_file_ + suffix;
        struct stat st;
        if (stat(candidate.c_str(), &st) != 0 || st.st_size < max_log_file_size_.load()) return suffix;
    }
}

namespace {

// Log files hold account ids, addresses and terminal fingerprints: a new file
// is readable by its owner only (the umask may take more away, never add),
// and no child process the application starts inherits the descriptor. An
// existing file keeps the mode it has.
FILE* openPrivateAppend(const std::string& path) {
    constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, kOwnerOnly);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "ab+");
    if (file == nullptr) close(fd);
    return file;
}

}  // namespace

FILE* OrvoLog::openLogFile(const std::string& dir, const std::string& suffix) {
    FILE* file = openPrivateAppend(dir + "/" + log_file_ + suffix);
    if (file == nullptr) file = openPrivateAppend(log_file_ + suffix);
    return file;
}

void OrvoLog::closeLogFile() {
    if (lf_handle_ != nullptr && lf_handle_ != stdout && lf_handle_ != stderr) {
        fflush(lf_handle_);
        fclose(lf_handle_);
    }
    lf_handle_ = nullptr;
}

void OrvoLog::ReopenLogFile() {
    std::string dir;
    {
        std::lock_guard<std::mutex> lock(logPathMutex());
        dir = logPathLocked();
        m_openedPathVersion = g_log_path_version.load();
    }
    if (log_file_.empty()) {
        lf_handle_ = stdout;
        return;
    }
    const std::string suffix = log_file_index_ == 1 ? firstFileSuffix(dir) : nextSuffix();
    FILE* next = openLogFile(dir, suffix);
    if (next == nullptr) {
        // Neither the log directory nor the working directory takes the file:
        // keep the current output, or standard error when there is none yet.
        if (!m_openFailureReported) {
            fprintf(stderr, "OrvoLog: cannot open log file %s%s: %s\n", log_file_.c_str(), suffix.c_str(),
                    std::strerror(errno));
            m_openFailureReported = true;
        }
        if (lf_handle_ == nullptr) lf_handle_ = stderr;
        return;
    }
    closeLogFile();
    lf_handle_ = next;
    last_log_size_ = fileSize(next);
}

// ===========================================================================
// Process-wide pieces
// ===========================================================================
OrvoLog* createProcessLogger() {
    if (OrvoLog* logger = g_plogger.load(std::memory_order_acquire)) return logger;
    std::lock_guard<std::mutex> lock(g_logger_mtx);
    OrvoLog* logger = g_plogger.load(std::memory_order_relaxed);
    if (logger == nullptr) {
        logger = new OrvoLog();
        g_process_logger = logger;
        g_plogger.store(logger, std::memory_order_release);
        // At exit the writer prints what is still queued.
        std::atexit(drainProcessLogger);
    }
    return logger;
}

const char* orvoLogThreadTag() noexcept {
    if (__builtin_expect(t_thread_tag[0] == '\0', 0)) {
        const int length = snprintf(t_thread_tag, kThreadTagLengthByte,
                                    "[pid:%ld tid:%ld]: ", static_cast<long>(getpid()), static_cast<long>(gettid()));
        t_thread_tag[kThreadTagLengthByte] = static_cast<char>(std::clamp<int>(length, 0, kThreadTagLengthByte - 1));
    }
    return t_thread_tag;
}

void WiresharkPrint(const void* data, std::size_t length) {
    logRows(LL_INFO, __func__, data, length);
}

void DmaPrint(const void* data, std::size_t length, bool enabled) {
    if (enabled) logRows(LL_DEBUG, __func__, data, length);
}
