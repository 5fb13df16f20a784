// The order round trip, reqInsertOrder -> onRspInsertOrder, through the
// library against the counter simulator in echo mode, beside a raw client of
// our own (plain sockets, the same frames, the same simulator, the same
// polling style) in the same run, rounds of each taken in turn.
//
// Configurations: RecvSendDetach 0 and 1, ApiMode 0 and 1, threads bound and
// unbound. Bound: the library's send and receive threads on cores 0 and 1
// (they spin), the simulator busy-polls and the raw client spins on a
// non-blocking socket. Unbound: no binding (the library's threads nap when
// idle), the simulator sleeps in poll and the raw client blocks in recv.
// ApiMode 1 costs about 1 GiB: one API object lives at a time.
//
// The simulator runs in a child process (forked per configuration), so that
// the allocation count below sees only this process: malloc, calloc, realloc
// and memalign are interposed and count while the library's measured orders
// run (after warm-up), on every thread of the process.
//
// ORVO_BENCH_ORDERS sets the measured orders per side and configuration
// (default 2000: a short run; the figures need more on a quiet machine).
// ORVO_BENCH_CONFIGS limits the configurations, e.g. "0000,1111" (detach,
// mode, bound, then 0) or "quick" for ApiMode 0 only.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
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
#include <string>
#include <thread>
#include <vector>

#include "OrvoSecuritiesTraderApi.h"
#include "counter_sim/counter_engine.h"
#include "counter_sim/raw_client.h"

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
inline void countOne() {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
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

struct Config {
    int detach = 0;
    int mode = 0;
    bool bound = false;
    std::string name() const {
        return "detach " + std::to_string(detach) + " mode " + std::to_string(mode) + (bound ? " bound  " : " unbound");
    }
};

// ---- the simulator in a child process --------------------------------------

class SimProcess {
public:
    explicit SimProcess(bool busyPoll) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            counter_sim::SimConfig config;
            config.quiet = true;
            config.orderMode = counter_sim::OrderMode::Echo;
            config.busyPoll = busyPoll;
            counter_sim::CounterEngine engine(config);
            counter_sim::Ports ports{};
            if (engine.open()) ports = engine.ports();
            if (::write(fds[1], &ports, sizeof ports) != static_cast<ssize_t>(sizeof ports)) _exit(1);
            ::close(fds[1]);
            if (ports.query == 0) _exit(1);
            engine.run();
            _exit(0);
        }
        ::close(fds[1]);
        m_ok = m_pid > 0 && ::read(fds[0], &m_ports, sizeof m_ports) == static_cast<ssize_t>(sizeof m_ports) &&
               m_ports.query != 0;
        ::close(fds[0]);
    }
    ~SimProcess() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    bool ok() const { return m_ok; }
    const counter_sim::Ports& ports() const { return m_ports; }

private:
    pid_t m_pid = -1;
    bool m_ok = false;
    counter_sim::Ports m_ports{};
};

// ---- the library side --------------------------------------------------------

class RoundTripSpi : public OrvoSecuritiesTraderSpi {
public:
    void onRspInitTrader(COrvoRspInitTraderField*, COrvoRspInfo*, int, bool) override { m_ready = true; }
    void onRspInsertOrder(COrvoRspOrderInsertField*, COrvoRspInfo*, int, bool) override {
        m_answers.store(m_answers.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    bool ready() const { return m_ready.load(); }
    // Waits for answer `count`; spins when `spin`, otherwise yields the core.
    bool waitFor(uint64_t count, bool spin) const {
        const uint64_t deadline = nowNanos() + uint64_t(kWaitMs) * 1000000;
        int spins = 0;
        while (m_answers.load(std::memory_order_acquire) < count) {
            // A spinning caller would take a core from the library's own
            // threads on this two-core machine: it spins briefly, then yields.
            if (spin && ++spins < 64)
                _mm_pause();
            else
                std::this_thread::yield();
            if (nowNanos() > deadline) return false;
        }
        return true;
    }

private:
    std::atomic<bool> m_ready{false};
    std::atomic<uint64_t> m_answers{0};
};

class LibraryClient {
public:
    LibraryClient(const Config& config, const counter_sim::Ports& ports) : m_spin(config.bound) {
        m_api = OrvoSecuritiesTraderApi::createTraderApi();
        m_api->registerSpi(&m_spi);
        ConfigParam param;
        param.ManagerURL = "tcp://127.0.0.1:" + std::to_string(ports.manager);
        param.QueryURL = "tcp://127.0.0.1:" + std::to_string(ports.query);
        param.AccountId = "100200300400";
        param.Password = "pw123456";
        param.ApiMode = config.mode;
        param.RecvSendDetach = config.detach;
        if (config.bound) {
            param.CpuCore[0] = kSendCore;
            param.CpuCore[1] = kRecvCore;
        }
        param.isAutoGetSysInfo = false;
        std::strcpy(param.sysInfo.mac_addr, "00:11:22:33:44:55");
        std::strcpy(param.sysInfo.hard_disk_serial, "BENCHDISK01");
        std::strcpy(param.sysInfo.ip_addr, "127.0.0.1");
        std::strcpy(param.sysInfo.cpu_serial, "BFEBFBFF000906EA");
        std::strcpy(param.sysInfo.hostname, "bench");
        bool ok = m_api->reqLoginEx(&param, 1) == 0;
        const uint64_t deadline = nowNanos() + 10000000000ull;
        while (ok && !m_spi.ready() && nowNanos() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_ok = ok && m_spi.ready();
        std::memcpy(m_order.SecuritiesID, "600000", 6);
        m_order.Direction = '1';
        m_order.LimitPrice = 10.0;
        m_order.Volume = 100;
        m_order.OrderType = '0';
        m_order.Operway = '1';
    }
    ~LibraryClient() {
        m_api->release();
        delete m_api;
    }
    bool ok() const { return m_ok; }
    // One order's round trip in nanoseconds; 0 when the answer did not come.
    uint64_t roundTrip() {
        m_order.UserLocalID = static_cast<uint32_t>(++m_sent);
        const uint64_t begin = nowNanos();
        if (m_api->reqInsertOrder(m_order, 1) != 0) return 0;
        if (!m_spi.waitFor(m_sent, m_spin)) return 0;
        return nowNanos() - begin;
    }

private:
    OrvoSecuritiesTraderApi* m_api = nullptr;
    RoundTripSpi m_spi;
    COrvoReqOrderInsertField m_order{};
    uint64_t m_sent = 0;
    bool m_spin = false;
    bool m_ok = false;
};

// ---- the raw reference client -----------------------------------------------

// Logs in over the query channel, initialises the trade channel, then sends
// each order frame with one send and reads its 102 answer: spinning on a
// non-blocking socket, or blocking in recv.
class RawReference {
public:
    RawReference(const counter_sim::Ports& ports, bool spin) : m_spin(spin) {
        m_query = std::make_unique<counter_sim::RawClient>(ports.query);
        COrvoReqUserLoginField login{};
        counter_sim::putText(login.AccountID, "800100200");
        m_query->send(13, login, 1);
        counter_sim::RawFrame answer;
        if (!m_query->read(answer, kWaitMs) || answer.head.ErrorId != 0) return;
        const auto granted = answer.as<COrvoRspUserLoginField>();
        m_trade = std::make_unique<counter_sim::RawClient>(ports.trade);
        m_trade->session = granted.SessionId;
        m_trade->token = granted.Token;
        m_trade->seq = m_query->seq;
        COrvoReqInitTraderField init{};
        counter_sim::putText(init.AccountID, "800100200");
        m_trade->send(17, init, 2);
        m_ok = m_trade->read(answer, kWaitMs) && answer.head.MessageID == 18;
        if (m_spin) ::fcntl(m_trade->fd(), F_SETFL, ::fcntl(m_trade->fd(), F_GETFL) | O_NONBLOCK);
        COrvoReqOrderInsertField order{};
        counter_sim::putText(order.SecuritiesID, "600000");
        order.Direction = '1';
        order.LimitPrice = 10.0;
        order.Volume = 100;
        order.OrderType = '0';
        order.Operway = '1';
        m_trade->appendFrame(m_frame, 101, order, 3);
        m_trade->seq--;  // restamped before each send
    }
    bool ok() const { return m_ok; }
    uint64_t roundTrip() {
        const uint32_t seq = m_trade->seq++;
        std::memcpy(&m_frame[offsetof(COrvoFairReqHeadField, SeqNo)], &seq, sizeof seq);
        const uint64_t begin = nowNanos();
        if (!m_trade->sendRaw(m_frame)) return 0;
        if (!readAnswer()) return 0;
        return nowNanos() - begin;
    }

private:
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
    uint8_t m_buffer[65536];
    size_t m_start = 0;
    size_t m_filled = 0;
    bool m_spin = false;
    bool m_ok = false;
};

// ---- figures -----------------------------------------------------------------

struct Figures {
    double p50 = 0, p90 = 0, p99 = 0, p999 = 0, max = 0;
    size_t failed = 0;
};

Figures summarise(std::vector<uint64_t>& nanos, size_t failed) {
    Figures f;
    f.failed = failed;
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

struct Result {
    Config config;
    bool ok = false;
    Figures library, raw;
    uint64_t allocations = 0;
    uint64_t measured = 0;
};

template <class Client>
void runRound(Client& client, size_t orders, std::vector<uint64_t>& out, size_t& failed) {
    for (size_t i = 0; i < orders; ++i) {
        const uint64_t nanos = client.roundTrip();
        if (nanos == 0)
            ++failed;
        else
            out.push_back(nanos);
    }
}

Result measure(const Config& config, size_t orders) {
    Result result;
    result.config = config;
    SimProcess sim(config.bound);
    if (!sim.ok()) return result;
    LibraryClient library(config, sim.ports());
    RawReference raw(sim.ports(), config.bound);
    if (!library.ok() || !raw.ok()) return result;

    const size_t warm = std::max<size_t>(orders / 10, 200);
    std::vector<uint64_t> scratch;
    scratch.reserve(warm);
    size_t ignored = 0;
    runRound(library, warm, scratch, ignored);
    scratch.clear();
    runRound(raw, warm, scratch, ignored);

    std::vector<uint64_t> libraryNanos, rawNanos;
    libraryNanos.reserve(orders);
    rawNanos.reserve(orders);
    size_t libraryFailed = 0, rawFailed = 0;
    const size_t perRound = std::max<size_t>(orders / kRoundsPerSide, 1);
    for (int round = 0; round < kRoundsPerSide; ++round) {
        g_counting.store(true, std::memory_order_relaxed);
        runRound(library, perRound, libraryNanos, libraryFailed);
        g_counting.store(false, std::memory_order_relaxed);
        runRound(raw, perRound, rawNanos, rawFailed);
    }
    result.allocations = g_allocations.exchange(0);
    result.measured = perRound * kRoundsPerSide;
    result.library = summarise(libraryNanos, libraryFailed);
    result.raw = summarise(rawNanos, rawFailed);
    result.ok = libraryFailed == 0 && rawFailed == 0;
    return result;
}

void printResult(const Result& r) {
    std::printf("\n%s%s\n", r.config.name().c_str(), r.ok ? "" : "  (some round trips failed or no login)");
    std::printf("  %-10s %9s %9s %9s %9s %9s  (us)\n", "", "p50", "p90", "p99", "p99.9", "max");
    auto row = [](const char* name, const Figures& f) {
        std::printf("  %-10s %9.1f %9.1f %9.1f %9.1f %9.1f%s\n", name, f.p50, f.p90, f.p99, f.p999, f.max,
                    f.failed ? "  failed" : "");
    };
    row("library", r.library);
    row("raw", r.raw);
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    const double p50 = ratio(r.library.p50, r.raw.p50);
    const double p99 = ratio(r.library.p99, r.raw.p99);
    std::printf("  %-10s %9.2f %9.2f %9.2f %9.2f %9.2f\n", "ratio", p50, ratio(r.library.p90, r.raw.p90), p99,
                ratio(r.library.p999, r.raw.p999), ratio(r.library.max, r.raw.max));
    if (r.config.bound) {
        std::printf("  target busy-poll: median ratio <= 1.2: %.2f %s; p99 ratio <= 1.5: %.2f %s\n", p50,
                    verdict(p50 <= 1.2), p99, verdict(p99 <= 1.5));
    } else {
        std::printf("  target blocking: median ratio <= 1.1: %.2f %s\n", p50, verdict(p50 <= 1.1));
    }
    std::printf("  target allocations over %llu measured orders after warm-up = 0: %llu %s\n",
                static_cast<unsigned long long>(r.measured), static_cast<unsigned long long>(r.allocations),
                verdict(r.allocations == 0));
}

std::vector<Config> configsFromEnvironment() {
    std::vector<Config> all;
    for (int bound = 0; bound < 2; ++bound)
        for (int mode = 0; mode < 2; ++mode)
            for (int detach = 0; detach < 2; ++detach) all.push_back({detach, mode, bound != 0});
    const char* wanted = std::getenv("ORVO_BENCH_CONFIGS");
    if (wanted == nullptr) return all;
    std::vector<Config> chosen;
    const std::string list(wanted);
    for (const Config& c : all) {
        const std::string key = std::to_string(c.detach) + std::to_string(c.mode) + (c.bound ? "1" : "0") + "0";
        if (list == "quick" ? c.mode == 0 : list.find(key) != std::string::npos) chosen.push_back(c);
    }
    return chosen;
}

}  // namespace

int main() {
    ::signal(SIGPIPE, SIG_IGN);
    const char* env = std::getenv("ORVO_BENCH_ORDERS");
    const size_t orders = env ? std::max<size_t>(std::strtoull(env, nullptr, 10), 100) : 2000;
    std::printf(
        "order round trip, reqInsertOrder -> onRspInsertOrder, against counter_sim (echo), %zu orders per side\n"
        "and configuration, library and raw client in alternating rounds; figures in microseconds\n",
        orders);
    for (const Config& config : configsFromEnvironment()) {
        printResult(measure(config, orders));
        std::fflush(stdout);
    }
    return 0;
}
