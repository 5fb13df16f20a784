// The order round trip, reqInsertOrder -> onRspInsertOrder, through the
// library against the counter simulator in echo mode, beside a raw client of
// our own (plain sockets, the same frames, the same simulator, the same
// polling style) in the same run, rounds of each taken in turn.
//
// Configurations: RecvSendDetach 0 and 1, ApiMode 0 and 1, threads bound and
// unbound. Bound (busy-poll): the library's send and receive threads on cores
// 0 and 1 (they spin), the simulator busy-polls (counter_sim --busy-poll) and
// the raw client spins on a non-blocking socket. Unbound (blocking): no
// binding (the library's threads park when idle), the simulator sleeps in
// poll and the raw client blocks in recv. Unbound rows come twice: with the
// library's threads at a timer slack of 1 ns (what the library sets) and at
// the kernel's default 50 us. Bound rows come twice too: with the simulator
// busy-polling, and with it blocking in poll.
//
// Orders from the callback (keys ending in "c"): the next order is placed
// from inside onRspInsertOrder, as a strategy reacts to an answer, so no
// application thread wakes between orders (order_chain.h); the raw client
// does the same on its one thread (send, read the answer, send the next).
// Unbound for RecvSendDetach 0 and 1; and the row a 2-core machine can
// measure bound: RecvSendDetach 1, the trade response thread alone bound
// (core 1) and spinning, the simulator blocking, beside the raw client
// spinning on core 1. That raw client and the library's bound thread must
// not spin on one core, so the row logs a fresh object in for each of its
// rounds and releases it before the raw client's round. Callback-driven rows
// measure latency only.
//
// A row in which the spinning parties (the library's bound threads, a
// busy-polling simulator, a caller spinning for its answer) take every core
// measures how they share the cores, not the library: it is printed marked
// "not measurable here", without targets.
// ApiMode 1 costs about 1 GiB: one API object lives at a time.
//
// In the same run, per configuration: a QuickFIX initiator and acceptor on
// loopback (NewOrderSingle -> ExecutionReport) when the build found
// QuickFIX; and, after the latency rounds, sustained throughput with windows
// of 1, 16 and 64 orders in flight through the library beside the
// simulator's own echo figure (a raw client writing each window at once) and
// beside the raw client writing as the library must, one send per order.
// Before the configurations, the naps themselves: how long a nanosleep of
// 1, 10 and 100 us lasts at either timer slack.
//
// The simulator runs in a child process (forked per configuration), so that
// the allocation count below sees only this process: malloc, calloc, realloc
// and memalign are interposed and count while the library's measured orders
// run (after warm-up), on every thread of the process but QuickFIX's.
//
// ORVO_BENCH_ORDERS sets the measured orders per side and configuration
// (default 2000: a short run; the figures need more on a quiet machine).
// ORVO_BENCH_CONFIGS limits the configurations, e.g. "0000,1110,1011c"
// (detach, mode, bound, then 1 for the variant: kernel timer slack when
// unbound, simulator blocking when bound; a final "c" for orders from the
// callback) or "quick" for ApiMode 0 only. ORVO_BENCH_ALLOC_ORDERS (default
// 1000000) sets the orders of the long allocation count, run in windows of
// 64 on the configuration ORVO_BENCH_ALLOC_CONFIG names (default 0100: the ring path, large ring,
// unbound, the fastest ring configuration on a small machine); 0 skips it.
// ORVO_BENCH_WINDOW_MS (default 300) is the length of each throughput window
// run, ORVO_BENCH_ROUND_MS (default 500) the most a latency round of one side
// may take (a slow configuration measures fewer orders).
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <x86intrin.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OrvoSecuritiesTraderApi.h"
#include "answer_count.h"
#include "bench_login.h"
#include "bench_order.h"
#include "counter_sim/client_records.h"
#include "counter_sim/raw_client.h"
#include "order_chain.h"
#include "pipeline/duty_cycle_runner.h"
#include "sim_process.h"
#ifdef ORVO_HAVE_QUICKFIX
#include "quickfix_peer.h"
#endif

// ---- allocation count -------------------------------------------------------

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {
std::atomic<bool> g_counting{false};
std::atomic<uint64_t> g_allocations{0};

// Threads whose allocations are not counted: QuickFIX's (its timers
// allocate while our rounds run). Filled while no count runs.
constexpr int kMaxExcluded = 32;
pid_t g_excluded[kMaxExcluded];
std::atomic<int> g_excludedCount{0};
thread_local pid_t t_tid = 0;

bool onOrderPath() {
    if (t_tid == 0) t_tid = static_cast<pid_t>(::syscall(SYS_gettid));
    const int excluded = g_excludedCount.load(std::memory_order_acquire);
    for (int i = 0; i < excluded; ++i)
        if (g_excluded[i] == t_tid) return false;
    return true;
}

inline void countOne() {
    if (g_counting.load(std::memory_order_relaxed) && onOrderPath())
        g_allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

extern "C" {
void* malloc(size_t size) {
    countOne();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    countOne();
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, size_t size) {
    countOne();
    return __libc_realloc(pointer, size);
}
void* memalign(size_t alignment, size_t size) {
    countOne();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    countOne();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    countOne();
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr) return ENOMEM;
    *out = pointer;
    return 0;
}
}

namespace {

constexpr int kWaitMs = 5000;
constexpr int kRoundsPerSide = 4;  // rounds of library and raw client taken in turn
constexpr int kSendCore = 0;
constexpr int kRecvCore = 1;

uint64_t nowNanos() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

constexpr long kLibrarySlackNanos = 1;  // what the library's threads take

struct Config {
    int detach = 0;
    int mode = 0;
    bool bound = false;
    // Unbound: the library's threads keep the kernel's 50 us timer slack.
    // Bound: the simulator blocks in poll instead of busy-polling, so that
    // on two cores only the library's threads and the caller spin.
    bool variant = false;
    // Orders placed from onRspInsertOrder, as a strategy reacts to an
    // answer: no application thread wakes between orders (the raw client
    // sends the next order as soon as it read the answer, on its one
    // thread). Otherwise the caller's thread sends each order and waits for
    // its answer.
    bool callback = false;
    bool kernelSlack() const { return !bound && variant; }
    bool simulatorSpins() const { return bound && !variant; }
    // The library's threads bound to cores (order-send, order-receive): with
    // RecvSendDetach 1 only the receiving thread, the trade response thread,
    // exists.
    void bindLibrary(ConfigParam& param) const {
        if (!bound) return;
        if (detach == 0) param.CpuCore[0] = kSendCore;
        param.CpuCore[1] = kRecvCore;
    }
    // The core the raw client spins on, -1 for none: in a callback-driven
    // bound row, the core of the library's trade response thread, each alone
    // there in its turn.
    int rawCore() const { return bound && callback ? kRecvCore : -1; }
    // Threads that spin for the whole run: the library's bound threads, the
    // busy-polling simulator, and a caller spinning for its answer.
    int spinningParties() const {
        if (!bound) return 0;
        return (detach == 0 ? 2 : 1) + (simulatorSpins() ? 1 : 0) + (callback ? 0 : 1);
    }
    // A row measures the library only when a core is left over for what
    // blocks (the simulator, the kernel's loopback work); otherwise it
    // measures how spinning threads share the cores.
    bool measurable() const { return spinningParties() < static_cast<int>(std::thread::hardware_concurrency()); }
    std::string name() const {
        const std::string head = "detach " + std::to_string(detach) + " mode " + std::to_string(mode);
        const std::string driver = callback ? ", orders from the callback" : "";
        if (bound && callback)
            return head + " trade response thread bound to core " + std::to_string(kRecvCore) +
                   " (spinning), simulator blocking" + driver;
        if (bound) return head + (variant ? " bound (spinning), simulator blocking" : " bound (busy-poll)") + driver;
        return head + " unbound (blocking)" +
               (variant ? ", timer slack 50 us (kernel default)" : ", timer slack 1 ns") + driver;
    }
    std::string key() const {
        return std::to_string(detach) + std::to_string(mode) + (bound ? "1" : "0") + (variant ? "1" : "0") +
               (callback ? "c" : "");
    }
};

// Binds the calling thread to `core` for its lifetime (none for -1), then
// lets it run anywhere again.
class CoreBinding {
public:
    explicit CoreBinding(int core) : m_bound(core >= 0) {
        if (!m_bound) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        ::sched_setaffinity(0, sizeof one, &one);
    }
    ~CoreBinding() {
        if (!m_bound) return;
        cpu_set_t all;
        CPU_ZERO(&all);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) CPU_SET(cpu, &all);
        ::sched_setaffinity(0, sizeof all, &all);
    }
    CoreBinding(const CoreBinding&) = delete;
    CoreBinding& operator=(const CoreBinding&) = delete;

private:
    bool m_bound;
};

// Runs up to `orders` round trips of `client.roundTrip()`; stops early once
// `budgetNanos` passed (the bound configurations crawl on a small machine
// and must not hold both cores for long).
template <class Client>
void runRound(Client& client, size_t orders, std::vector<uint64_t>& out, size_t& failed, uint64_t budgetNanos) {
    const uint64_t end = nowNanos() + budgetNanos;
    for (size_t i = 0; i < orders && (i % 16 != 0 || nowNanos() < end); ++i) {
        const uint64_t nanos = client.roundTrip();
        if (nanos == 0)
            ++failed;
        else
            out.push_back(nanos);
    }
}

// ---- the library side --------------------------------------------------------

class RoundTripSpi : public InitTraderSpi {
public:
    // `chain` sends the next order of a callback-driven round.
    explicit RoundTripSpi(OrderChain& chain) : m_chain(chain) {}
    void onRspInsertOrder(COrvoRspOrderInsertField*, COrvoRspInfo*, int, bool) override {
        m_chain.onAnswer();
        m_answers.raise();
    }
    // Waits for answer `count`: spinning (bound) or blocked in a futex (unbound).
    bool waitFor(uint64_t count, bool spin) { return m_answers.waitFor(static_cast<uint32_t>(count), spin, kWaitMs); }

private:
    OrderChain& m_chain;
    AnswerCount m_answers;
};

class LibraryClient {
public:
    LibraryClient(const Config& config, const counter_sim::Ports& ports)
        : m_spi(m_chain), m_spin(config.bound && !config.callback), m_callback(config.callback) {
        m_api = OrvoSecuritiesTraderApi::createTraderApi();
        m_api->registerSpi(&m_spi);
        ConfigParam param = counter_sim::loginParam(ports);
        param.ApiMode = config.mode;
        param.RecvSendDetach = config.detach;
        config.bindLibrary(param);
        m_ok = loginAndWait(m_api, m_spi, param);
        m_order = benchOrder();
    }
    ~LibraryClient() {
        m_api->release();
        delete m_api;
    }
    bool ok() const { return m_ok; }
    // Up to `orders` round trips into `out`, each order sent by this thread
    // or, callback-driven, by the callback that took the previous answer.
    void round(size_t orders, std::vector<uint64_t>& out, size_t& failed, uint64_t budgetNanos) {
        if (m_callback)
            m_chain.run(orders, out, failed, budgetNanos, kWaitMs);
        else
            runRound(*this, orders, out, failed, budgetNanos);
    }
    // One order's round trip in nanoseconds; 0 when the answer did not come.
    uint64_t roundTrip() {
        const uint64_t begin = nowNanos();
        if (!sendNext()) return 0;
        if (!m_spi.waitFor(m_sent, m_spin)) return 0;
        return nowNanos() - begin;
    }
    // Sends `orders` orders keeping at most `window` of them unanswered, and
    // waits for the last answer. False when a send was refused or answers
    // stopped coming.
    bool stream(uint64_t orders, uint64_t window) {
        const uint64_t first = m_sent;
        while (m_sent - first < orders) {
            if (m_sent >= window && !m_spi.waitFor(m_sent - window + 1, m_spin)) return false;
            if (!sendNext()) return false;
        }
        return m_spi.waitFor(m_sent, m_spin);
    }

private:
    bool sendNext() {
        m_order.UserLocalID = static_cast<uint32_t>(++m_sent);
        return m_api->reqInsertOrder(m_order, 1) == 0;
    }

    OrvoSecuritiesTraderApi* m_api = nullptr;
    OrderChain m_chain{[this] { return sendNext(); }};
    RoundTripSpi m_spi;
    COrvoReqOrderInsertField m_order{};
    uint64_t m_sent = 0;
    bool m_spin = false;
    bool m_callback = false;
    bool m_ok = false;
};

// The library's side of a configuration: one object for the whole run, or,
// when the raw client spins on the core of the library's bound thread, one
// object per round (logged in and warmed up before it), so that the two
// never spin on one core.
class LibrarySide {
public:
    LibrarySide(const Config& config, const counter_sim::Ports& ports) : m_config(config), m_ports(ports) {
        if (!perRound()) m_client = std::make_unique<LibraryClient>(config, ports);
    }
    bool perRound() const { return m_config.rawCore() >= 0; }
    bool ok() const { return perRound() || m_client->ok(); }
    LibraryClient& client() { return *m_client; }
    // Before each measured round; false when its object did not log in.
    bool beginRound(size_t warm, uint64_t budgetNanos) {
        if (!perRound()) return true;
        m_client = std::make_unique<LibraryClient>(m_config, m_ports);
        if (!m_client->ok()) return false;
        std::vector<uint64_t> scratch;
        size_t ignored = 0;
        m_client->round(warm, scratch, ignored, budgetNanos);
        return true;
    }
    void endRound() {
        if (perRound()) m_client.reset();
    }

private:
    Config m_config;
    counter_sim::Ports m_ports;
    std::unique_ptr<LibraryClient> m_client;
};

// ---- the raw reference client -----------------------------------------------

// Logs in over the query channel, initialises the trade channel, then sends
// each order frame with one send and reads its 102 answer: spinning on a
// non-blocking socket, or blocking in recv. Each order is sent as soon as the
// previous answer was read, on one thread: what a callback-driven strategy
// does, and a caller-driven one too.
class RawReference {
public:
    // `core`: the core its rounds spin on, -1 for none.
    RawReference(const counter_sim::Ports& ports, bool spin, int core) : m_spin(spin), m_core(core) {
        m_ok = counter_sim::openTradeSession(ports.query, ports.trade, "800100200", kWaitMs, m_query, m_trade);
        if (!m_trade) return;  // the login failed
        if (m_spin) ::fcntl(m_trade->fd(), F_SETFL, ::fcntl(m_trade->fd(), F_GETFL) | O_NONBLOCK);
        m_trade->appendFrame(m_frame, 101, benchOrder(), 3);
        m_trade->seq--;  // restamped before each send
        m_frameLength = m_frame.size();
    }
    bool ok() const { return m_ok; }
    void round(size_t orders, std::vector<uint64_t>& out, size_t& failed, uint64_t budgetNanos) {
        const CoreBinding binding(m_core);
        runRound(*this, orders, out, failed, budgetNanos);
    }
    uint64_t roundTrip() {
        stampNextSeqNo(m_frame.data());
        const uint64_t begin = nowNanos();
        if (!m_trade->sendRaw(m_frame)) return 0;
        if (!readAnswer()) return 0;
        return nowNanos() - begin;
    }
    // The simulator's own echo figure: windows of `window` orders, each
    // written at once, every answer read before the next window.
    bool stream(uint64_t orders, uint64_t window) {
        std::vector<uint8_t> bytes;
        for (uint64_t i = 0; i < window; ++i)
            bytes.insert(bytes.end(), m_frame.begin(), m_frame.begin() + m_frameLength);
        for (uint64_t done = 0; done < orders; done += window) {
            for (uint64_t i = 0; i < window; ++i) stampNextSeqNo(&bytes[i * m_frameLength]);
            if (!m_trade->sendRaw(bytes)) return false;
            for (uint64_t i = 0; i < window; ++i)
                if (!readAnswer()) return false;
        }
        return true;
    }
    // The same stream written as the library must write it: one send per
    // order, at most `window` unanswered, each answer read as it comes.
    bool streamOrderByOrder(uint64_t orders, uint64_t window) {
        uint64_t sent = 0;
        for (uint64_t answered = 0; answered < orders; ++answered) {
            for (; sent < orders && sent - answered < window; ++sent) {
                stampNextSeqNo(m_frame.data());
                if (!m_trade->sendRaw(m_frame)) return false;
            }
            if (!readAnswer()) return false;
        }
        return true;
    }

private:
    // Gives the frame starting at `frame` the session's next SeqNo.
    void stampNextSeqNo(uint8_t* frame) {
        const uint32_t seq = m_trade->seq++;
        std::memcpy(frame + offsetof(COrvoFairReqHeadField, SeqNo), &seq, sizeof seq);
    }

    // Reads until one order answer (102) is complete; other frames are skipped.
    bool readAnswer() {
        const uint64_t deadline = nowNanos() + uint64_t(kWaitMs) * 1000000;
        for (;;) {
            while (m_filled - m_start >= 4) {
                uint16_t length;
                std::memcpy(&length, &m_buffer[m_start + 2], 2);
                if (length < 20 || m_filled - m_start < length) break;
                const uint8_t id = m_buffer[m_start + 1];
                m_start += length;
                if (id == 102) return true;
            }
            if (m_start == m_filled) m_start = m_filled = 0;
            if (m_filled + 2048 > sizeof m_buffer) {
                std::memmove(m_buffer, m_buffer + m_start, m_filled - m_start);
                m_filled -= m_start;
                m_start = 0;
            }
            const ssize_t got = ::recv(m_trade->fd(), m_buffer + m_filled, sizeof m_buffer - m_filled, 0);
            if (got > 0) {
                m_filled += static_cast<size_t>(got);
            } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) ||
                       nowNanos() > deadline) {
                return false;
            } else {
                _mm_pause();
            }
        }
    }

    std::unique_ptr<counter_sim::RawClient> m_query;
    std::unique_ptr<counter_sim::RawClient> m_trade;
    std::vector<uint8_t> m_frame;
    size_t m_frameLength = 0;
    uint8_t m_buffer[65536];
    size_t m_start = 0;
    size_t m_filled = 0;
    bool m_spin = false;
    int m_core = -1;
    bool m_ok = false;
};

// ---- figures -----------------------------------------------------------------

struct Figures {
    double p50 = 0, p90 = 0, p99 = 0, p999 = 0, max = 0;
    size_t count = 0;
    size_t failed = 0;
};

Figures summarise(std::vector<uint64_t>& nanos, size_t failed) {
    Figures f;
    f.failed = failed;
    f.count = nanos.size();
    if (nanos.empty()) return f;
    std::sort(nanos.begin(), nanos.end());
    auto at = [&](double fraction) {
        return static_cast<double>(nanos[static_cast<size_t>(fraction * (nanos.size() - 1))]) / 1000.0;
    };
    f.p50 = at(0.5);
    f.p90 = at(0.9);
    f.p99 = at(0.99);
    f.p999 = at(0.999);
    f.max = static_cast<double>(nanos.back()) / 1000.0;
    return f;
}

const char* verdict(bool met) {
    return met ? "met" : "missed";
}

constexpr uint64_t kWindows[] = {1, 16, 64};
constexpr size_t kWindowCount = sizeof kWindows / sizeof kWindows[0];
// Orders streamed between two looks at the clock: a few windows, so that a
// slow configuration still ends its run on time.
constexpr uint64_t kStreamWindows = 4;
constexpr double kTargetOrdersPerSecond = 1e6;

struct Result {
    Config config;
    bool ok = false;
    Figures library, raw, quickfix;
    bool haveQuickFix = false;
    std::string quickFixFailure;
    uint64_t allocations = 0;
    uint64_t measured = 0;
    double libraryRate[kWindowCount] = {};
    double echoRate[kWindowCount] = {};
    double orderByOrderRate[kWindowCount] = {};
    // The long allocation count (one configuration only).
    uint64_t longAllocations = 0;
    uint64_t longOrders = 0;
    double longRate = 0;
};

// Orders per second that `stream(orders, window)` sustains with `window`
// orders in flight, streamed for about `millis`; 0 when the stream broke.
template <class Stream>
double sustainedRate(Stream stream, uint64_t window, uint64_t millis) {
    const uint64_t begin = nowNanos();
    const uint64_t end = begin + millis * 1000000;
    uint64_t orders = 0;
    do {
        if (!stream(kStreamWindows * window, window)) return 0;
        orders += kStreamWindows * window;
    } while (nowNanos() < end);
    return static_cast<double>(orders) * 1e9 / static_cast<double>(nowNanos() - begin);
}

#ifdef ORVO_HAVE_QUICKFIX
// The ids of this process's threads.
std::vector<pid_t> threadIds() {
    std::vector<pid_t> ids;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks))
            if (entry->d_name[0] != '.') ids.push_back(static_cast<pid_t>(std::atoi(entry->d_name)));
        ::closedir(tasks);
    }
    return ids;
}

// Leaves the threads in `now` that are not in `before` out of the count.
void excludeNewThreads(const std::vector<pid_t>& before, const std::vector<pid_t>& now) {
    int count = 0;
    for (pid_t id : now)
        if (count < kMaxExcluded && std::find(before.begin(), before.end(), id) == before.end())
            g_excluded[count++] = id;
    g_excludedCount.store(count, std::memory_order_release);
}

// QuickFIX's side of the rounds: the peer lives only while the rounds run;
// its threads (all started by the time it logged on) are not counted.
class QuickFixClient {
public:
    explicit QuickFixClient(const Config& config)
        : m_before(threadIds()), m_peer(kWaitMs), m_spin(config.bound), m_callback(config.callback) {
        excludeNewThreads(m_before, threadIds());
    }
    ~QuickFixClient() { g_excludedCount.store(0, std::memory_order_release); }
    bool ok() const { return m_peer.ok(); }
    const std::string& failure() const { return m_peer.failure(); }
    void round(size_t orders, std::vector<uint64_t>& out, size_t& failed, uint64_t budgetNanos) {
        if (m_callback)
            m_peer.chainedRound(orders, out, failed, budgetNanos);
        else
            runRound(*this, orders, out, failed, budgetNanos);
    }
    uint64_t roundTrip() { return m_peer.roundTrip(m_spin); }

private:
    std::vector<pid_t> m_before;
    QuickFixPeer m_peer;
    bool m_spin;
    bool m_callback;
};
#endif

// Latency rounds: library, raw client and QuickFIX (when built with it) in
// turn; the library's rounds count heap allocations.
void latencyRounds(Result& result, LibrarySide& library, RawReference& raw, size_t orders, uint64_t roundNanos) {
    const size_t warm = std::max<size_t>(orders / 10, 200);
    std::vector<uint64_t> scratch;
    scratch.reserve(warm);
    size_t ignored = 0;
    if (!library.perRound()) library.client().round(warm, scratch, ignored, roundNanos);
    scratch.clear();
    raw.round(warm, scratch, ignored, roundNanos);
    std::vector<uint64_t> libraryNanos, rawNanos, fixNanos;
    libraryNanos.reserve(orders);
    rawNanos.reserve(orders);
    fixNanos.reserve(orders);
    size_t libraryFailed = 0, rawFailed = 0, fixFailed = 0;
#ifdef ORVO_HAVE_QUICKFIX
    QuickFixClient fix(result.config);
    result.haveQuickFix = fix.ok();
    result.quickFixFailure = fix.failure();
    if (result.haveQuickFix) {
        scratch.clear();
        fix.round(warm, scratch, ignored, roundNanos);
    }
#endif
    const size_t perRound = std::max<size_t>(orders / kRoundsPerSide, 1);
    for (int round = 0; round < kRoundsPerSide; ++round) {
        if (library.beginRound(warm, roundNanos)) {
            g_allocations.store(0, std::memory_order_relaxed);
            g_counting.store(true, std::memory_order_relaxed);
            library.client().round(perRound, libraryNanos, libraryFailed, roundNanos);
            g_counting.store(false, std::memory_order_relaxed);
            result.allocations += g_allocations.exchange(0);
        } else {
            ++libraryFailed;  // the round's object did not log in
        }
        library.endRound();
        raw.round(perRound, rawNanos, rawFailed, roundNanos);
#ifdef ORVO_HAVE_QUICKFIX
        if (result.haveQuickFix) fix.round(perRound, fixNanos, fixFailed, roundNanos);
#endif
    }
    result.measured = libraryNanos.size() + libraryFailed;
    result.library = summarise(libraryNanos, libraryFailed);
    result.raw = summarise(rawNanos, rawFailed);
    result.quickfix = summarise(fixNanos, fixFailed);
    result.ok = libraryFailed == 0 && rawFailed == 0;
}

struct RunLimits {
    size_t orders = 2000;
    uint64_t roundMillis = 500;  // at most, per side and round
    uint64_t windowMillis = 300;
    uint64_t allocationOrders = 0;  // the long count; 0: none
};

// Sustained throughput with 1, 16 and 64 orders in flight beside the raw
// client's, and the long allocation count when asked for.
void throughput(Result& result, LibraryClient& library, RawReference& raw, const RunLimits& limits) {
    for (size_t i = 0; i < kWindowCount; ++i) {
        const uint64_t window = kWindows[i];
        result.libraryRate[i] =
            sustainedRate([&](uint64_t n, uint64_t w) { return library.stream(n, w); }, window, limits.windowMillis);
        result.echoRate[i] =
            sustainedRate([&](uint64_t n, uint64_t w) { return raw.stream(n, w); }, window, limits.windowMillis);
        result.orderByOrderRate[i] = sustainedRate([&](uint64_t n, uint64_t w) { return raw.streamOrderByOrder(n, w); },
                                                   window, limits.windowMillis);
    }
    if (limits.allocationOrders == 0) return;
    library.stream(kStreamWindows * 64, 64);  // warm-up at this window
    g_allocations.store(0, std::memory_order_relaxed);
    const uint64_t begin = nowNanos();
    g_counting.store(true, std::memory_order_relaxed);
    const bool streamed = library.stream(limits.allocationOrders, 64);
    g_counting.store(false, std::memory_order_relaxed);
    result.longAllocations = g_allocations.exchange(0);
    result.longOrders = streamed ? limits.allocationOrders : 0;
    result.longRate = static_cast<double>(limits.allocationOrders) * 1e9 / static_cast<double>(nowNanos() - begin);
}

Result measure(const Config& config, const RunLimits& limits) {
    Result result;
    result.config = config;
    DutyCycleRunner::setNapTimerSlack(config.kernelSlack() ? 0 : kLibrarySlackNanos);
    SimProcess sim(config.simulatorSpins());
    if (!sim.ok()) return result;
    LibrarySide library(config, sim.ports());
    RawReference raw(sim.ports(), config.bound, config.rawCore());
    if (!library.ok() || !raw.ok()) return result;
    latencyRounds(result, library, raw, limits.orders, limits.roundMillis * 1000000);
    // Callback-driven rows measure latency only: their throughput is the
    // caller-driven rows' (the orders go the same way).
    if (!config.callback) throughput(result, library.client(), raw, limits);
    return result;
}

double ratio(double a, double b) {
    return b > 0 ? a / b : 0.0;
}

// A row's latency target against the raw client: bounds of the median and
// p99 ratios (0: no bound).
struct RawTarget {
    const char* kind = nullptr;  // null: the row is reported without a target
    double median = 0;
    double p99 = 0;
};

RawTarget rawTarget(const Config& c) {
    if (c.callback && c.bound) return {"busy-poll, orders from the callback", 1.2, 1.5};
    if (c.callback) return c.detach == 1 ? RawTarget{"blocking, orders from the callback", 1.5, 2.0} : RawTarget{};
    if (c.bound) return {"busy-poll", 1.2, 1.5};
    return {"blocking", 1.1, 0};
}

void printRawTarget(const RawTarget& target, double p50, double p99) {
    if (target.kind == nullptr) {
        std::printf("  no target against the raw client for this row (reported)\n");
        return;
    }
    std::printf("  target %s: median ratio <= %.1f: %.2f %s", target.kind, target.median, p50,
                verdict(p50 <= target.median));
    if (target.p99 > 0) std::printf("; p99 ratio <= %.1f: %.2f %s", target.p99, p99, verdict(p99 <= target.p99));
    std::printf("\n");
}

void printQuickFixTarget(const Result& r) {
    if (!r.haveQuickFix) {
#ifdef ORVO_HAVE_QUICKFIX
        std::printf("  QuickFIX rows skipped: %s\n", r.quickFixFailure.c_str());
#else
        std::printf("  QuickFIX rows skipped: built without QuickFIX (install libquickfix-dev)\n");
#endif
        return;
    }
    const double fix = ratio(r.library.p50, r.quickfix.p50);
    if (r.config.bound)
        std::printf("  target vs QuickFIX, bound: median <= 1/5 of QuickFIX's: %.2f %s\n", fix, verdict(fix <= 0.2));
    else
        std::printf("  target vs QuickFIX, unbound: median no worse than QuickFIX's: %.2f %s\n", fix,
                    verdict(fix <= 1.0));
}

void printLatency(const Result& r) {
    std::printf("  %-10s %9s %9s %9s %9s %9s %7s  (us)\n", "", "p50", "p90", "p99", "p99.9", "max", "orders");
    auto row = [](const char* name, const Figures& f) {
        std::printf("  %-10s %9.1f %9.1f %9.1f %9.1f %9.1f %7zu%s\n", name, f.p50, f.p90, f.p99, f.p999, f.max, f.count,
                    f.failed ? "  failed" : "");
    };
    row("library", r.library);
    row("raw", r.raw);
    if (r.haveQuickFix) row("quickfix", r.quickfix);
    const double p50 = ratio(r.library.p50, r.raw.p50);
    const double p99 = ratio(r.library.p99, r.raw.p99);
    std::printf("  %-10s %9.2f %9.2f %9.2f %9.2f %9.2f\n", "lib/raw", p50, ratio(r.library.p90, r.raw.p90), p99,
                ratio(r.library.p999, r.raw.p999), ratio(r.library.max, r.raw.max));
    if (!r.config.measurable()) {
        std::printf("  not measurable here: %d spinning parties on %u cores (information only, no target)\n",
                    r.config.spinningParties(), std::thread::hardware_concurrency());
    } else {
        printRawTarget(rawTarget(r.config), p50, p99);
        printQuickFixTarget(r);
    }
    std::printf("  target allocations over %llu measured orders after warm-up = 0: %llu %s\n",
                static_cast<unsigned long long>(r.measured), static_cast<unsigned long long>(r.allocations),
                verdict(r.allocations == 0));
}

void printThroughput(const Result& r) {
    std::printf("  %-10s", "orders/s");
    for (uint64_t window : kWindows) std::printf(" %10s%-3llu", "window ", static_cast<unsigned long long>(window));
    std::printf("\n  %-10s", "library");
    for (double rate : r.libraryRate) std::printf(" %13.0f", rate);
    std::printf("\n  %-10s", "sim echo");
    for (double rate : r.echoRate) std::printf(" %13.0f", rate);
    std::printf("\n  %-10s", "raw 1/send");
    for (double rate : r.orderByOrderRate) std::printf(" %13.0f", rate);
    const double target = std::min(kTargetOrdersPerSecond, r.echoRate[kWindowCount - 1] / 1.5);
    const double got = r.libraryRate[kWindowCount - 1];
    if (r.config.measurable())
        std::printf("\n  target window 64: >= min(1e6, sim echo / 1.5) = %.0f: %.0f %s\n", target, got,
                    verdict(got >= target));
    else
        std::printf("\n  (not measurable here: no throughput target)\n");
    if (r.longOrders > 0 || r.longAllocations > 0)
        std::printf("  target allocations over %llu orders (window 64, %.0f orders/s) after warm-up = 0: %llu %s\n",
                    static_cast<unsigned long long>(r.longOrders), r.longRate,
                    static_cast<unsigned long long>(r.longAllocations),
                    verdict(r.longOrders > 0 && r.longAllocations == 0));
}

void printResult(const Result& r) {
    std::printf("\n%s%s\n", r.config.name().c_str(), r.ok ? "" : "  (some round trips failed or no login)");
    if (r.library.count == 0 || r.raw.count == 0) {
        std::printf("  no figures: no login or no answers; every target missed\n");
        return;
    }
    printLatency(r);
    if (!r.config.callback) printThroughput(r);
}

// How long a nap asked of nanosleep lasts at the kernel's default slack and
// at the library's 1 ns: the floor of the unbound rows.
void printNaps() {
    const long inherited = prctl(PR_GET_TIMERSLACK);
    std::printf("\nnanosleep: median length of a nap (us), 200 naps each\n  %-10s %14s %14s\n", "asked", "slack 50 us",
                "slack 1 ns");
    for (long micros : {1L, 10L, 100L}) {
        std::printf("  %-10ld", micros);
        for (long slack : {inherited, kLibrarySlackNanos}) {
            prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(slack));
            std::vector<uint64_t> nanos;
            for (int i = 0; i < 200; ++i) {
                const timespec pause{0, micros * 1000L};
                const uint64_t begin = nowNanos();
                nanosleep(&pause, nullptr);
                nanos.push_back(nowNanos() - begin);
            }
            std::printf(" %14.1f", summarise(nanos, 0).p50);
        }
        std::printf("\n");
    }
    prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(inherited));
}

std::vector<Config> allConfigs() {
    std::vector<Config> all;
    for (int bound = 0; bound < 2; ++bound)
        for (int variant = 0; variant < 2; ++variant)
            for (int mode = 0; mode < 2; ++mode)
                for (int detach = 0; detach < 2; ++detach) all.push_back({detach, mode, bound != 0, variant != 0});
    // Orders from the callback: unbound, and the trade response thread of
    // RecvSendDetach 1 bound with the simulator blocking.
    for (int mode = 0; mode < 2; ++mode) {
        for (int detach = 0; detach < 2; ++detach) all.push_back({detach, mode, false, false, true});
        all.push_back({1, mode, true, true, true});
    }
    return all;
}

// The keys of a list such as "0000,1011c" (commas or spaces between them).
std::vector<std::string> keysOf(const std::string& list) {
    std::vector<std::string> keys;
    std::string key;
    for (char c : list + ",") {
        if (c != ',' && c != ' ') {
            key += c;
        } else if (!key.empty()) {
            keys.push_back(key);
            key.clear();
        }
    }
    return keys;
}

std::vector<Config> configsFromEnvironment() {
    const std::vector<Config> all = allConfigs();
    const char* wanted = std::getenv("ORVO_BENCH_CONFIGS");
    if (wanted == nullptr) return all;
    const std::vector<std::string> keys = keysOf(wanted);
    auto chosen = [&](const Config& c) {
        if (std::string(wanted) == "quick") return c.mode == 0;
        return std::find(keys.begin(), keys.end(), c.key()) != keys.end();
    };
    std::vector<Config> result;
    std::copy_if(all.begin(), all.end(), std::back_inserter(result), chosen);
    return result;
}

uint64_t fromEnvironment(const char* name, uint64_t fallback) {
    const char* value = std::getenv(name);
    return value ? std::strtoull(value, nullptr, 10) : fallback;
}

}  // namespace

int main() {
    ::signal(SIGPIPE, SIG_IGN);
    RunLimits limits;
    limits.orders = std::max<size_t>(fromEnvironment("ORVO_BENCH_ORDERS", 2000), 100);
    limits.windowMillis = std::max<uint64_t>(fromEnvironment("ORVO_BENCH_WINDOW_MS", 300), 10);
    limits.roundMillis = std::max<uint64_t>(fromEnvironment("ORVO_BENCH_ROUND_MS", 500), 10);
    const uint64_t allocationOrders = fromEnvironment("ORVO_BENCH_ALLOC_ORDERS", 1000000);
    const char* allocationConfig = std::getenv("ORVO_BENCH_ALLOC_CONFIG");
    const std::string allocationKey = allocationConfig ? allocationConfig : "0100";
    std::printf(
        "order round trip, reqInsertOrder -> onRspInsertOrder, against counter_sim (echo), %zu orders per side\n"
        "and configuration, library, raw client and QuickFIX in alternating rounds; figures in microseconds;\n"
        "then sustained throughput, windows of %llu ms\n",
        limits.orders, static_cast<unsigned long long>(limits.windowMillis));
    printNaps();
    for (const Config& config : configsFromEnvironment()) {
        limits.allocationOrders = config.key() == allocationKey ? allocationOrders : 0;
        printResult(measure(config, limits));
        std::fflush(stdout);
    }
    DutyCycleRunner::setNapTimerSlack(kLibrarySlackNanos);
    return 0;
}
