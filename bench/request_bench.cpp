// The caller's cost of reqInsertOrder on the ring path, beside the cost of a
// bare publication into the same kind of ring, in the same run, for both API
// modes (0: small ring, 1: big ring).
//
// reqInsertOrder is measured as the API object runs it: the request pattern
// with the order row (checks, stamp, Operway, copy, publish into the sender
// stage's ring), over the object's state, without the virtual call of the
// public interface. The sender stage's thread consumes and counts the
// frames; the caller runs on core 0, paced so that the consumer keeps up.
// Each row's consumer runs alone: the other consumers (the other row's ring,
// the other mode's) sleep or are stopped meanwhile, as a user's bound
// sending thread has its core to itself.
// Rows:
//   bare ring publish      claim, store a 64-byte frame, commit (the reference)
//   stage publish          the stage's own PublisherMsg / PublisherMsgSmall
//   reqInsertOrder         ThreadSafe 0, the sending thread bound to core 1
//                          (spinning)
//   reqInsertOrder (TS 1)  ThreadSafe 1: the uncontended request mutex added
//   ..., sender in spin    the sending thread unbound, each call within its
//                          spin before parking (50 us, IdleSpinMicros'
//                          default): busy, as a bound one
//   ..., sender parked     the sending thread unbound, calls 300 us apart:
//                          each finds it parked and writes its doorbell (an
//                          eventfd); fewer samples (a hundredth)
//   api->reqInsertOrder    the public virtual call on an API object logged in
//                          to the in-process counter simulator (echo mode),
//                          its sender thread on core 1; one round
// The rows of both modes take turns in rounds (mode after mode, row after
// row, the order rotating each round), so that a ratio compares the same
// moments of a shared machine; the median round is printed, with the target
// (reqInsertOrder's median within 1.5x of the bare publish's with a busy
// sending thread, bound or in its spin, judged on the median of the rounds'
// ratios: each ratio compares two rows measured within the same second) and
// "met" or "missed"; the parked row is reported with the share of its calls
// that wrote the doorbell. Medians are grouped medians (bench_timing.h): the
// counter steps by ~10 ns. ORVO_BENCH_SAMPLES scales each round (default
// 100000).
#include <x86intrin.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

#include "api/api_config.h"
#include "api/request_pattern.h"
#include "api/request_rows.h"
#include "bench_login.h"
#include "bench_order.h"
#include "bench_timing.h"
#include "common_utils/api_common_utils.h"
#include "counter_sim/client_records.h"
#include "counter_sim/counter_engine.h"
#include "pipeline/ApiStatus.h"
#include "pipeline/api_disruptor.h"
#include "pipeline/api_disruptor_base.h"
#include "protocol/OrvoSecuritiesCommStruct.h"
#include "transport/Socket.h"
#include "transport/SocketControl.h"

namespace {

constexpr int kProducerCore = 0;
constexpr int kConsumerCore = 1;
constexpr uint64_t kPacingNanos = 2000;
// The unbound sending thread's spin before it parks (IdleSpinMicros'
// default), and the pacing that lets it park before each call.
constexpr int kSpinMicros = 50;
constexpr uint64_t kParkedPacingNanos = 300000;
// The parked row takes this fraction of the samples (its calls are 150
// times further apart).
constexpr std::size_t kParkedSampleDivisor = 100;

// The counter's step, for the grouped medians.
double g_stepTicks = 1;

void pinTo(int core) {
    Api::utils::CommonUtils::bindCore(core);
}

void unpin() {
    cpu_set_t all;
    CPU_ZERO(&all);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) CPU_SET(cpu, &all);
    sched_setaffinity(0, sizeof(all), &all);
}

using bench_timing::Percentiles;

Percentiles summarise(std::vector<uint64_t> ticks, double perNano, double overhead) {
    return bench_timing::summarise(std::move(ticks), g_stepTicks, perNano, overhead);
}

// A transport that is never written (the stage below does not send); the
// order row only needs a trade channel to exist.
class IdleSocket : public Socket {
public:
    int autoConnect(long, bool) override { return 0; }
    int getLocalPort() override { return 0; }
    std::string getLocalIp(std::string& ip) override { return ip; }
    void notifyClose() override {}
    bool Close() override { return true; }
    bool isClose() override { return false; }
    long recv_data(char*, int) override { return ReceiveNothingNow; }
    int send_warm(const char*, int len) override { return len; }
    int sendn(const char*, int len) override { return len; }
};

// The sender stage, consuming on its own thread and counting what it takes.
class CountingSender : public ApiOrderReqSend {
public:
    CountingSender(int apiMode, ApiStatus& status) : ApiOrderReqSend(kStageBlockSize, 0, apiMode, 0, 0, &status) {}
    int ProcessData(const char*, int) override {
        m_seen.store(m_seen.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        return 0;
    }
    void waitFor(uint64_t count) const {
        while (m_seen.load(std::memory_order_acquire) < count) _mm_pause();
    }
    uint64_t seen() const { return m_seen.load(std::memory_order_acquire); }
    // The sending thread stops (and lets go of the ring) while another row
    // is measured, so that it does not share the consumer core with that
    // row's consumer; the ring must be drained.
    void stopConsuming() {
        stopThread();
        m_consuming = false;
    }
    // Runs the sending thread bound to `core` (spinning), or unbound for -1
    // (parking once idle for its spin), restarting it when it runs otherwise.
    void consumeOn(int core) {
        if (m_consuming && m_runner.core() == core) return;
        stopThread();
        setCore(core);
        startThread("order sender");
        m_consuming = true;
    }
    // Publications that found the thread parked and wrote its doorbell.
    uint64_t doorbellRings() { return m_runner.doorbell().rings(); }

private:
    std::atomic<uint64_t> m_seen{0};
    bool m_consuming = false;
};

// The state reqInsertOrder reads, logged in, TCP trade channel, pipeline mode.
struct BenchState {
    explicit BenchState(int apiMode)
        : channel(kConnTypeTcp, true, SocketPeer{"TCP", "127.0.0.1", 1}, false, false, new IdleSocket) {
        config.apiMode = apiMode;
        config.RecvSendDetach = 0;
        config.OperWay = '1';
        variables.seqNo = 1;
        templates.InitBuf(true, variables);
        status.tradeStatus.ready = true;
        sender = std::make_unique<CountingSender>(apiMode, status);
        const int cores[2] = {kConsumerCore, -1};
        sender->SetBindCore(cores);
        sender->setSpinBeforePark(std::chrono::microseconds(kSpinMicros));
        sender->ThdStart();
    }
    ApiConfigParam config;
    ApiStatus status;
    ApiVariable variables;
    ApiBuf templates{};
    SocketControl channel;
    std::unique_ptr<CountingSender> sender;
    std::mutex mutex;
};

struct BenchHost {
    BenchState& s;
    const ApiConfigParam& config() { return s.config; }
    ApiStatus& status() { return s.status; }
    ApiVariable& variables() { return s.variables; }
    ApiBuf& templates() { return s.templates; }
    SocketControl* tradeTcp() { return &s.channel; }
    SocketControl* tradeUdp() { return nullptr; }
    SocketControl* queryTcp() { return nullptr; }
    SocketControl* managerTcp() { return nullptr; }
    ApiOrderReqSend* sender() { return s.sender.get(); }
    OrvoSecuritiesTraderSpi* spi() { return nullptr; }
    std::mutex& mutex() { return s.mutex; }
};

// A ring of the mode's kind with its payload blocks and a spinning consumer:
// the publication with nothing around it.
template <class Ring>
class BareRing {
public:
    BareRing() {
        bool isMalloc = true;
        m_ring = ring_buffer_malloc<Ring>(isMalloc, Ring::kHugePageLength);
        m_fromHeap = isMalloc;
        ring_buffer_init(m_ring, Ring::kSlots);
        m_payload.assign(kStageBlockSize * Ring::kSlots, 0);
        m_running = true;
        const uint64_t start = entry_processor_barrier_register(m_ring, &m_slot);
        m_consumer = std::thread([this, start] { consume(start); });
    }
    ~BareRing() {
        m_running = false;
        m_consumer.join();
        ring_memory_release(m_ring, m_fromHeap, Ring::kHugePageLength);
    }
    void publish(const char* frame, int length) {
        cursor_t cursor;
        publisher_next_entry_blocking(m_ring, &cursor);
        ring_buffer_acquire_entry(m_ring, &cursor)->content = static_cast<uint64_t>(length);
        std::memcpy(&m_payload[(cursor.sequence & Ring::kPayloadMask) * kStageBlockSize], frame,
                    static_cast<std::size_t>(length));
        publisher_commit_entry_blocking(m_ring, &cursor);
    }
    void waitFor(uint64_t count) const {
        while (m_seen.load(std::memory_order_acquire) < count) _mm_pause();
    }
    // An idle consumer sleeps instead of spinning while other rows are
    // measured; the ring must be drained.
    void setActive(bool active) { m_active.store(active, std::memory_order_release); }

private:
    void consume(uint64_t last) {
        pinTo(kConsumerCore);
        while (m_running.load(std::memory_order_relaxed)) {
            if (!m_active.load(std::memory_order_acquire)) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            cursor_t upper;
            upper.sequence = last;
            if (!entry_processor_barrier_wait_for_nonblocking(m_ring, &upper)) continue;
            const uint64_t taken = upper.sequence - last + 1;
            last = upper.sequence + 1;
            entry_processor_barrier_release_entry(m_ring, &m_slot, &upper);
            m_seen.store(m_seen.load(std::memory_order_relaxed) + taken, std::memory_order_release);
        }
        entry_processor_barrier_unregister(m_ring, &m_slot);
    }

    Ring* m_ring = nullptr;
    bool m_fromHeap = true;
    count_t m_slot{};
    std::vector<char> m_payload;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_active{false};
    std::atomic<uint64_t> m_seen{0};
    std::thread m_consumer;
};

// Times `call` once per sample on the producer core, one call every
// `pacingNanos`; `drained` waits until the consumer has taken every frame.
Percentiles measure(std::size_t samples, double perNano, double overhead, const std::function<void(uint32_t)>& call,
                    const std::function<void(uint64_t)>& drained, uint64_t pacingNanos = kPacingNanos) {
    pinTo(kProducerCore);
    std::vector<uint64_t> cost(samples);
    const auto pacing = static_cast<uint64_t>(static_cast<double>(pacingNanos) * perNano);
    uint64_t next = __rdtsc();
    for (std::size_t i = 0; i < samples; ++i) {
        while (__rdtsc() < next) _mm_pause();
        const uint64_t begin = bench_timing::ticksBegin();
        call(static_cast<uint32_t>(i));
        cost[i] = bench_timing::ticksEnd() - begin;
        next = begin + pacing;
    }
    drained(samples);
    unpin();
    const std::size_t warm = samples / 100;  // caches and the consumer warm up
    return summarise({cost.begin() + static_cast<std::ptrdiff_t>(warm), cost.end()}, perNano, overhead);
}

// What consumes while a row is measured: the bare ring's spinning thread,
// or the sender stage's thread bound to the consumer core (spinning) or
// unbound (parking once idle for its spin).
enum class Consumer { None, BareRing, SenderBound, SenderUnbound };
enum class Call { BarePublish, StagePublish, InsertOrder };

struct Row {
    const char* name;
    Call call;
    Consumer consumer;
    int threadSafe;
    // Calls paced beyond the sending thread's spin, so that each finds it
    // parked and writes its doorbell.
    bool parked;
    // Judged against the bare publish (the target: within 1.5x).
    bool target;
};

// The rows of each mode, in the order printed; the first is the reference.
constexpr Row kRows[] = {
    {"bare ring publish", Call::BarePublish, Consumer::BareRing, 0, false, false},
    {"stage publish", Call::StagePublish, Consumer::SenderBound, 0, false, false},
    {"reqInsertOrder", Call::InsertOrder, Consumer::SenderBound, 0, false, true},
    {"reqInsertOrder ThreadSafe 1", Call::InsertOrder, Consumer::SenderBound, 1, false, false},
    {"reqInsertOrder, sender in spin", Call::InsertOrder, Consumer::SenderUnbound, 0, false, true},
    {"reqInsertOrder, sender parked", Call::InsertOrder, Consumer::SenderUnbound, 0, true, false},
};
constexpr std::size_t kRowCount = sizeof kRows / sizeof kRows[0];
constexpr std::size_t kBareRow = 0;

struct ModeResult {
    int mode = 0;
    Percentiles rows[kRowCount];  // the median round of each row
    // Each row's median over the bare publish's, round by round (each round
    // measures both within a second).
    std::vector<double> roundRatios[kRowCount];
    double parkedRings = 0;  // doorbell writes per call of the parked row
    Percentiles api;         // through the public interface, logged in to the simulator
    bool apiMeasured = false;
    uint64_t apiRefused = 0;  // orders the library refused (the counter fell behind)
};

// An API object logged in to an in-process counter simulator (echo mode),
// for the row measured through the public interface.
class LoginSpi : public InitTraderSpi {
public:
    void onRspInsertOrder(COrvoRspOrderInsertField*, COrvoRspInfo*, int, bool) override {
        m_answers.store(m_answers.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    void waitForAnswers(uint64_t count) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (m_answers.load(std::memory_order_acquire) < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }

private:
    std::atomic<uint64_t> m_answers{0};
};

// The caller's cost of reqInsertOrder on a logged-in API object; false when
// the login did not complete.
bool measureApi(int mode, std::size_t samples, double perNano, double overhead, Percentiles& result,
                uint64_t& refused) {
    counter_sim::SimConfig config;
    config.quiet = true;
    config.orderMode = counter_sim::OrderMode::Echo;
    counter_sim::CounterEngine engine(config);
    if (!engine.start()) return false;
    LoginSpi spi;
    OrvoSecuritiesTraderApi* api = OrvoSecuritiesTraderApi::createTraderApi();
    api->registerSpi(&spi);
    ConfigParam param = counter_sim::loginParam(engine.ports());
    param.ApiMode = mode;
    param.CpuCore[0] = kConsumerCore;  // the sender thread beside the caller
    bool ok = loginAndWait(api, spi, param);
    if (ok) {
        COrvoReqOrderInsertField order = benchOrder();
        // Offered faster than the simulator answers, the orders can reach the
        // library's limit of unanswered requests; an order it then refuses
        // gets no answer, so the drain waits only for the ones it took.
        uint64_t sent = 0;
        result = measure(
            samples, perNano, overhead,
            [&](uint32_t i) {
                order.UserLocalID = i + 1;
                if (api->reqInsertOrder(order, 1) != 0) ++refused;
            },
            [&](uint64_t n) { spi.waitForAnswers(sent += n - refused); });
    }
    api->release();
    delete api;
    engine.stop();
    return ok;
}

constexpr int kRounds = 5;

// The median of the rounds' figures: the rows take turns, so that a burst of
// load on the machine does not fall on one row only.
double middleOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

Percentiles medianOf(const std::vector<Percentiles>& rounds) {
    auto middle = [&](double Percentiles::*field) {
        std::vector<double> values;
        for (const Percentiles& round : rounds) values.push_back(round.*field);
        return middleOf(std::move(values));
    };
    return {middle(&Percentiles::median), middle(&Percentiles::p99)};
}

// One mode's rows, ready to be measured round by round.
class ModeRows {
public:
    virtual ~ModeRows() = default;
    virtual void measureRound(std::size_t samples, double perNano, double overhead, std::size_t first) = 0;
    virtual ModeResult result() const = 0;
};

template <class Ring>
class ModeRowsOf : public ModeRows {
public:
    explicit ModeRowsOf(int mode) : m_mode(mode), m_state(mode), m_host{m_state} {
        std::memcpy(m_order.SecuritiesID, "600000", 6);
        m_order.Direction = '1';
        m_order.LimitPrice = 10.0;
        m_order.Volume = 100;
        m_order.OrderType = '0';
        consumeFor(Consumer::None);
    }

    // One round of every row, starting with row `first` (mod the rows).
    void measureRound(std::size_t samples, double perNano, double overhead, std::size_t first) override {
        for (std::size_t turn = 0; turn < kRowCount; ++turn) {
            const std::size_t row = (first + turn) % kRowCount;
            consumeFor(kRows[row].consumer);
            m_rounds[row].push_back(measureRow(kRows[row], samples, perNano, overhead));
        }
        consumeFor(Consumer::None);
    }

    ModeResult result() const override {
        ModeResult result;
        result.mode = m_mode;
        for (std::size_t row = 0; row < kRowCount; ++row) {
            result.rows[row] = medianOf(m_rounds[row]);
            for (std::size_t round = 0; round < m_rounds[row].size(); ++round)
                result.roundRatios[row].push_back(m_rounds[row][round].median /
                                                  std::max(m_rounds[kBareRow][round].median, 0.1));
        }
        if (m_parkedCalls > 0) result.parkedRings = static_cast<double>(m_parkedRings) / m_parkedCalls;
        return result;
    }

private:
    Percentiles measureRow(const Row& row, std::size_t samples, double perNano, double overhead) {
        auto bareDrained = [&](uint64_t n) { m_ring.waitFor(m_bareSeen += n); };
        auto stageDrained = [&](uint64_t n) { m_state.sender->waitFor(m_stageSeen += n); };
        switch (row.call) {
            case Call::BarePublish:
                return measure(
                    samples, perNano, overhead, [&](uint32_t) { m_ring.publish(m_frame, sizeof m_frame); },
                    bareDrained);
            case Call::StagePublish:
                return measure(
                    samples, perNano, overhead,
                    [&](uint32_t) {
                        const int published = m_mode != 0 ? m_state.sender->PublisherMsg(m_frame, sizeof m_frame)
                                                          : m_state.sender->PublisherMsgSmall(m_frame, sizeof m_frame);
                        if (published != Published) std::abort();  // the drain would wait for a frame that never comes
                    },
                    stageDrained);
            default:
                break;
        }
        m_state.config.ThreadSafe = row.threadSafe;
        auto insert = [&](uint32_t i) {
            m_order.UserLocalID = i;
            if (request::sendTrade<request::kInsertOrder>(m_host, m_order, static_cast<int>(i)) != 0) std::abort();
        };
        if (!row.parked) return measure(samples, perNano, overhead, insert, stageDrained);
        const std::size_t calls = std::max<std::size_t>(samples / kParkedSampleDivisor, 100);
        const uint64_t rings = m_state.sender->doorbellRings();
        const Percentiles parked = measure(calls, perNano, overhead, insert, stageDrained, kParkedPacingNanos);
        m_parkedRings += m_state.sender->doorbellRings() - rings;
        m_parkedCalls += calls;
        return parked;
    }

    // Only the consumer of the row about to be measured runs; None stops
    // both, while the other mode's rows are measured.
    void consumeFor(Consumer consumer) {
        m_ring.setActive(consumer == Consumer::BareRing);
        if (consumer == Consumer::SenderBound)
            m_state.sender->consumeOn(kConsumerCore);
        else if (consumer == Consumer::SenderUnbound)
            m_state.sender->consumeOn(-1);
        else
            m_state.sender->stopConsuming();
    }

    int m_mode;
    char m_frame[64] = {'_', 101, 64, 0};
    BareRing<Ring> m_ring;
    BenchState m_state;
    BenchHost m_host;
    COrvoReqOrderInsertField m_order{};
    uint64_t m_bareSeen = 0;
    uint64_t m_stageSeen = 0;
    std::vector<Percentiles> m_rounds[kRowCount];
    uint64_t m_parkedRings = 0;
    uint64_t m_parkedCalls = 0;
};

// Both modes' rows in rounds: mode after mode, the order of modes and rows
// rotating from round to round.
std::vector<ModeResult> measureModesInterleaved(std::size_t samples, double perNano, double overhead) {
    std::vector<std::unique_ptr<ModeRows>> modes;
    modes.push_back(std::make_unique<ModeRowsOf<ring_buffer_t_small>>(0));
    modes.push_back(std::make_unique<ModeRowsOf<ring_buffer_t>>(1));
    for (int round = 0; round < kRounds; ++round) {
        for (std::size_t turn = 0; turn < modes.size(); ++turn) {
            modes[(round + turn) % modes.size()]->measureRound(samples, perNano, overhead,
                                                               static_cast<std::size_t>(round));
        }
    }
    std::vector<ModeResult> results;
    for (const auto& mode : modes) results.push_back(mode->result());
    return results;
}

}  // namespace

int main() {
    const char* scale = std::getenv("ORVO_BENCH_SAMPLES");
    const std::size_t samples = scale != nullptr ? std::strtoul(scale, nullptr, 10) : 100000;
    const double perNano = bench_timing::ticksPerNano();
    g_stepTicks = bench_timing::counterStepTicks();
    const double overhead = bench_timing::timerOverheadTicks(g_stepTicks);

    std::vector<ModeResult> results = measureModesInterleaved(samples, perNano, overhead);
    for (ModeResult& result : results)
        result.apiMeasured = measureApi(result.mode, samples, perNano, overhead, result.api, result.apiRefused);

    std::printf(
        "reqInsertOrder, caller's cost on the ring path; median of %d rounds of %zu samples, caller core %d, "
        "consumer core %d, "
        "pacing %llu ns; TSC %.3f GHz, step %.1f ns, timer overhead %.1f ns removed\n",
        kRounds, samples, kProducerCore, kConsumerCore, static_cast<unsigned long long>(kPacingNanos), perNano,
        g_stepTicks / perNano, overhead / perNano);
    std::printf("%-8s %-31s %10s %10s   %-26s %10s %10s\n", "ApiMode", "measured", "median ns", "p99 ns", "reference",
                "median ns", "p99 ns");
    for (const ModeResult& r : results) {
        const char* ring = r.mode != 0 ? "big ring" : "small ring";
        const Percentiles& bare = r.rows[kBareRow];
        auto row = [&](const char* name, const Percentiles& value) {
            std::printf("%-8d %-31s %10.1f %10.1f   bare publish (%-10s) %10.1f %10.1f   (+%.1f ns)\n", r.mode, name,
                        value.median, value.p99, ring, bare.median, bare.p99, value.median - bare.median);
        };
        for (std::size_t i = 0; i < kRowCount; ++i)
            if (i != kBareRow) row(kRows[i].name, r.rows[i]);
        if (r.apiMeasured) {
            row("api->reqInsertOrder (login)", r.api);
            if (r.apiRefused != 0)
                std::printf("%-8d %-31s (%llu orders refused: the simulator fell behind)\n", r.mode, "",
                            static_cast<unsigned long long>(r.apiRefused));
        } else
            std::printf("%-8d %-31s (login to the simulator failed; not measured)\n", r.mode, "api->reqInsertOrder");
    }
    std::printf(
        "sender in spin: unbound, calls every %llu ns, within its %d us spin; sender parked: unbound, calls every "
        "%llu us, each waking it\n",
        static_cast<unsigned long long>(kPacingNanos), kSpinMicros,
        static_cast<unsigned long long>(kParkedPacingNanos / 1000));
    for (const ModeResult& r : results) {
        for (std::size_t i = 0; i < kRowCount; ++i) {
            const double ratio = middleOf(r.roundRatios[i]);
            if (kRows[i].target) {
                std::string rounds;
                for (double each : r.roundRatios[i])
                    rounds += (rounds.empty() ? "" : " ") + std::to_string(each).substr(0, 4);
                std::printf(
                    "target ApiMode %d: %s median within 1.5x of the bare publish's, median of the rounds' ratios "
                    "(%s): %.2fx %s\n",
                    r.mode, kRows[i].name, rounds.c_str(), ratio, ratio <= 1.5 ? "met" : "missed");
            } else if (kRows[i].parked) {
                std::printf(
                    "reported ApiMode %d: %s: median %.1f ns, %.1fx the bare publish's; doorbell written on %.0f%% of "
                    "the calls\n",
                    r.mode, kRows[i].name, r.rows[i].median, ratio, r.parkedRings * 100);
            }
        }
    }
    return 0;
}
