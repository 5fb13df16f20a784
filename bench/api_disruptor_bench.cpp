// The order path's hand-off between threads: the sender stage's ring against
// boost::lockfree and a mutex + condition-variable queue.
//
// For each queue, with the producer pinned to core 0 and the consumer to core 1:
//  - publish: the caller's cost of one blocking publish of a 64-byte frame,
//    paced so that the consumer keeps up (median, p99, timer overhead removed);
//  - hand-off: time from just before the publish to the consumer holding the
//    frame (median, p99), from the time-stamp counter;
//  - throughput: two producers (both on core 0) against one consumer.
// Medians are grouped medians (bench_timing.h): the counter steps by ~10 ns.
// Rows: the sender stage itself (PublisherMsgSmall into ProcessData), the
// bare small ring with a spinning consumer, boost::lockfree::spsc_queue
// (boost::lockfree::queue for the two-producer row: spsc takes one producer),
// and the mutex queue.
//
// The cost of pulling a cursor's cache line back from the other core changes
// from moment to moment on a shared machine, so the rows are not measured one
// after another: the run is cut into rounds, and in every round each queue
// takes its turn at each measurement, the order rotating from round to round.
// Ratios between rows therefore compare the same moments. ORVO_BENCH_SAMPLES
// scales the run (default 200000 per queue and measurement), ORVO_BENCH_ROUNDS
// sets the number of rounds (default 10).
#include <x86intrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

#if defined(ORVO_HAVE_BOOST)
#include <boost/lockfree/queue.hpp>
#include <boost/lockfree/spsc_queue.hpp>
#endif

#include "bench_timing.h"
#include "common_utils/api_common_utils.h"
#include "pipeline/ApiStatus.h"
#include "pipeline/api_disruptor.h"
#include "pipeline/api_disruptor_base.h"

namespace {

constexpr int kProducerCore = 0;
constexpr int kConsumerCore = 1;
constexpr std::size_t kQueueSlots = 128;  // the small ring's size, for every queue
constexpr uint64_t kPacingNanos = 2000;

struct Frame64 {
    uint64_t stamp;
    uint64_t sequence;
    char filler[48];
};
static_assert(sizeof(Frame64) == 64, "a 64-byte frame");

using bench_timing::ticksBegin;
using bench_timing::ticksEnd;

void PinTo(int core) {
    Api::utils::CommonUtils::bindCore(core);
}

void Unpin() {
    cpu_set_t all;
    CPU_ZERO(&all);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) CPU_SET(cpu, &all);
    sched_setaffinity(0, sizeof(all), &all);
}

// What the consumer saw: the hand-off time of every measured frame and the
// number of frames taken.
struct Sink {
    std::vector<uint64_t> handoff;
    std::atomic<uint64_t> seen{0};

    void reset(std::size_t samples) {
        handoff.assign(samples, 0);
        seen.store(0, std::memory_order_release);
    }
    void Take(const Frame64& frame, uint64_t now) {
        if (frame.sequence < handoff.size()) handoff[frame.sequence] = now - frame.stamp;
        seen.store(seen.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    void WaitFor(uint64_t count) const {
        while (seen.load(std::memory_order_acquire) < count) _mm_pause();
    }
};

// ---------------------------------------------------------------------------
// The queues. Each: Start (consumer on its core), publish (blocking), Stop.
// ---------------------------------------------------------------------------

// The sender stage: frames published with PublisherMsgSmall reach ProcessData
// on the stage's own thread.
class StageQueue {
public:
    static constexpr const char* kName = "orvo sender stage";

    void Start(Sink& sink) {
        stage_ = std::make_unique<MeasuringSender>(sink, status_);
        const int cores[2] = {kConsumerCore, -1};
        stage_->SetBindCore(cores);
        stage_->ThdStart();  // the consumer is registered when it returns
    }
    void publish(const Frame64& frame) {
        // A refusal (no ring) would leave the consumer waiting for a frame
        // that never comes: the measurement is void.
        if (stage_->PublisherMsgSmall(reinterpret_cast<const char*>(&frame), sizeof(frame)) != Published) {
            std::fprintf(stderr, "sender stage refused a frame\n");
            std::abort();
        }
    }
    void Stop() { stage_.reset(); }

private:
    class MeasuringSender : public ApiOrderReqSend {
    public:
        MeasuringSender(Sink& sink, ApiStatus& status)
            : ApiOrderReqSend(kStageBlockSize, 0, 0, 0, 0, &status), sink_(sink) {}
        int ProcessData(const char* msg, int) override {
            const uint64_t now = ticksEnd();
            Frame64 frame;
            std::memcpy(&frame, msg, sizeof(frame));
            sink_.Take(frame, now);
            return 0;
        }

    private:
        Sink& sink_;
    };

    ApiStatus status_;
    std::unique_ptr<MeasuringSender> stage_;
};

// The small ring with its payload blocks and a spinning consumer, without the
// stage around it.
class BareRingQueue {
public:
    static constexpr const char* kName = "orvo ring (bare)";

    void Start(Sink& sink) {
        bool isMalloc = true;
        ring_ = ring_buffer_malloc<ring_buffer_t_small>(isMalloc, ring_buffer_t_small::kHugePageLength);
        ring_buffer_init(ring_, ring_buffer_t_small::kSlots);
        payload_.assign(kStageBlockSize * ring_buffer_t_small::kSlots, 0);
        running_ = true;
        // Registered before the first publish, so that no frame goes unseen.
        const uint64_t start = entry_processor_barrier_register(ring_, &consumer_slot_);
        consumer_ = std::thread([this, &sink, start] { Consume(sink, start); });
    }
    void publish(const Frame64& frame) {
        cursor_t cursor;
        publisher_next_entry_blocking(ring_, &cursor);
        ring_buffer_acquire_entry(ring_, &cursor)->content = sizeof(frame);
        std::memcpy(&payload_[(cursor.sequence & ring_buffer_t_small::kPayloadMask) * kStageBlockSize], &frame,
                    sizeof(frame));
        publisher_commit_entry_blocking(ring_, &cursor);
    }
    void Stop() {
        running_ = false;
        consumer_.join();
        ring_memory_release(ring_, true, ring_buffer_t_small::kHugePageLength);
    }

private:
    void Consume(Sink& sink, uint64_t last) {
        PinTo(kConsumerCore);
        while (running_.load(std::memory_order_relaxed)) {
            cursor_t upper;
            upper.sequence = last;
            if (!entry_processor_barrier_wait_for_nonblocking(ring_, &upper)) continue;
            for (; last <= upper.sequence; ++last) {
                const uint64_t now = ticksEnd();
                Frame64 frame;
                std::memcpy(&frame, &payload_[(last & ring_buffer_t_small::kPayloadMask) * kStageBlockSize],
                            sizeof(frame));
                sink.Take(frame, now);
            }
            entry_processor_barrier_release_entry(ring_, &consumer_slot_, &upper);
        }
        entry_processor_barrier_unregister(ring_, &consumer_slot_);
    }

    ring_buffer_t_small* ring_ = nullptr;
    count_t consumer_slot_{};
    std::vector<char> payload_;
    std::atomic<bool> running_{false};
    std::thread consumer_;
};

#if defined(ORVO_HAVE_BOOST)
// A lock-free queue with a spinning consumer; Queue is spsc_queue or queue.
template <class Queue>
class BoostQueue {
public:
    void Start(Sink& sink) {
        running_ = true;
        consumer_ = std::thread([this, &sink] {
            PinTo(kConsumerCore);
            Frame64 frame;
            while (running_.load(std::memory_order_relaxed)) {
                if (queue_.pop(frame)) sink.Take(frame, ticksEnd());
            }
        });
    }
    void publish(const Frame64& frame) {
        while (!queue_.push(frame)) _mm_pause();
    }
    void Stop() {
        running_ = false;
        consumer_.join();
    }

private:
    Queue queue_;
    std::atomic<bool> running_{false};
    std::thread consumer_;
};

struct BoostSpscQueue : BoostQueue<boost::lockfree::spsc_queue<Frame64, boost::lockfree::capacity<kQueueSlots>>> {
    static constexpr const char* kName = "boost spsc_queue";
};
struct BoostMpmcQueue : BoostQueue<boost::lockfree::queue<Frame64, boost::lockfree::capacity<kQueueSlots>>> {
    static constexpr const char* kName = "boost lockfree::queue";
};
#endif

// A bounded queue under one mutex; the consumer sleeps on a condition variable.
class MutexQueue {
public:
    static constexpr const char* kName = "mutex + condvar";

    void Start(Sink& sink) {
        running_ = true;
        consumer_ = std::thread([this, &sink] { Consume(sink); });
    }
    void publish(const Frame64& frame) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            notFull_.wait(lock, [&] { return count_ < kQueueSlots; });
            slots_[(head_ + count_) % kQueueSlots] = frame;
            ++count_;
        }
        notEmpty_.notify_one();
    }
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            running_ = false;
        }
        notEmpty_.notify_one();
        consumer_.join();
    }

private:
    void Consume(Sink& sink) {
        PinTo(kConsumerCore);
        std::unique_lock<std::mutex> lock(mutex_);
        while (true) {
            notEmpty_.wait(lock, [&] { return count_ > 0 || !running_; });
            if (count_ == 0) return;
            const Frame64 frame = slots_[head_];
            const uint64_t now = ticksEnd();
            head_ = (head_ + 1) % kQueueSlots;
            --count_;
            lock.unlock();
            notFull_.notify_one();
            sink.Take(frame, now);
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable notEmpty_;
    std::condition_variable notFull_;
    std::array<Frame64, kQueueSlots> slots_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    bool running_ = false;
    std::thread consumer_;
};

// ---------------------------------------------------------------------------
// Measurements
// ---------------------------------------------------------------------------
using bench_timing::Percentiles;

// The counter's step, for the grouped medians (bench_timing.h).
double g_stepTicks = 1;

Percentiles Summarise(std::vector<uint64_t> ticks, double ticksPerNano, double overheadTicks = 0) {
    return bench_timing::summarise(std::move(ticks), g_stepTicks, ticksPerNano, overheadTicks);
}

// Everything measured for one queue, round after round.
struct Samples {
    std::vector<uint64_t> publish;
    std::vector<uint64_t> burst;
    std::vector<uint64_t> handoff;
    std::vector<double> throughput;  // frames per microsecond, one value per round
};

// One producer, paced: every publish timed by the caller, every frame timed
// from just before its publish to the consumer holding it.
template <class Queue>
void MeasureSingleProducer(Samples& out, std::size_t samples, double ticksPerNano) {
    Sink sink;
    sink.reset(samples);
    Queue queue;
    queue.Start(sink);
    PinTo(kProducerCore);
    std::vector<uint64_t> publish(samples);
    const auto pacing = static_cast<uint64_t>(kPacingNanos * ticksPerNano);
    uint64_t next = __rdtsc();
    for (std::size_t i = 0; i < samples; ++i) {
        while (__rdtsc() < next) _mm_pause();
        Frame64 frame{};
        frame.sequence = i;
        const uint64_t begin = ticksBegin();
        frame.stamp = begin;
        queue.publish(frame);
        publish[i] = ticksEnd() - begin;
        next = begin + pacing;
    }
    sink.WaitFor(samples);
    queue.Stop();
    Unpin();
    // The first frames of a round warm caches and the consumer: leave out 1%.
    const std::size_t warm = samples / 100;
    out.publish.insert(out.publish.end(), publish.begin() + warm, publish.end());
    out.handoff.insert(out.handoff.end(), sink.handoff.begin() + warm, sink.handoff.end());
}

// One producer publishing back to back while the consumer drains: the cost
// of each publish when the producer's cache lines stay warm.
template <class Queue>
void MeasureBurst(Samples& out, std::size_t samples, double) {
    Sink sink;
    sink.reset(0);
    Queue queue;
    queue.Start(sink);
    PinTo(kProducerCore);
    std::vector<uint64_t> publish(samples);
    Frame64 frame{};
    for (std::size_t i = 0; i < samples; ++i) {
        frame.sequence = i;
        const uint64_t begin = ticksBegin();
        queue.publish(frame);
        publish[i] = ticksEnd() - begin;
    }
    sink.WaitFor(samples);
    queue.Stop();
    Unpin();
    out.burst.insert(out.burst.end(), publish.begin(), publish.end());
}

// Two producers on the producer core, as fast as they can.
template <class Queue>
void MeasureTwoProducers(Samples& out, std::size_t perProducer, double) {
    Sink sink;
    sink.reset(0);
    Queue queue;
    queue.Start(sink);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> producers;
    for (int p = 0; p < 2; ++p) {
        producers.emplace_back([&, p] {
            PinTo(kProducerCore);
            Frame64 frame{};
            for (std::size_t i = 0; i < perProducer; ++i) {
                frame.sequence = (static_cast<uint64_t>(p) << 32) | i;
                queue.publish(frame);
            }
        });
    }
    for (auto& producer : producers) producer.join();
    sink.WaitFor(2 * perProducer);
    const double micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    queue.Stop();
    out.throughput.push_back(static_cast<double>(2 * perProducer) / micros);
}

// A queue under test: its names and its three measurements.
struct Variant {
    const char* name;
    const char* multiName;  // the queue of the two-producer measurement
    void (*single)(Samples&, std::size_t, double);
    void (*burst)(Samples&, std::size_t, double);
    void (*two)(Samples&, std::size_t, double);
};

template <class SingleQueue, class MultiQueue = SingleQueue>
Variant MakeVariant() {
    return {SingleQueue::kName, MultiQueue::kName, &MeasureSingleProducer<SingleQueue>, &MeasureBurst<SingleQueue>,
            &MeasureTwoProducers<MultiQueue>};
}

// Rounds of every measurement, each queue in turn, the order rotating by one
// queue per round.
std::vector<Samples> RunInterleaved(const std::vector<Variant>& variants, std::size_t perRound, std::size_t rounds,
                                    double ticksPerNano) {
    std::vector<Samples> samples(variants.size());
    using Measurement = void (*Variant::*)(Samples&, std::size_t, double);
    const Measurement measurements[] = {&Variant::single, &Variant::burst, &Variant::two};
    for (std::size_t round = 0; round < rounds; ++round) {
        for (const Measurement measurement : measurements) {
            for (std::size_t turn = 0; turn < variants.size(); ++turn) {
                const std::size_t v = (round + turn) % variants.size();
                (variants[v].*measurement)(samples[v], perRound, ticksPerNano);
            }
        }
    }
    return samples;
}

struct Row {
    std::string name;
    std::string multiName;
    Percentiles publish;
    Percentiles burstPublish;
    Percentiles handoff;
    double throughput = 0;  // frames per microsecond, median over rounds
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

Row Summarise(const Variant& variant, Samples& samples, double ticksPerNano, double overheadTicks) {
    Row row;
    row.name = variant.name;
    row.multiName = variant.multiName;
    row.publish = Summarise(samples.publish, ticksPerNano, overheadTicks);
    row.burstPublish = Summarise(samples.burst, ticksPerNano, overheadTicks);
    row.handoff = Summarise(samples.handoff, ticksPerNano);
    row.throughput = Median(samples.throughput);
    return row;
}

const char* Verdict(bool met) {
    return met ? "met" : "missed";
}

std::string LoadAverage() {
    double load[3] = {0, 0, 0};
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = -1;
        std::fclose(file);
    }
    char text[64];
    std::snprintf(text, sizeof(text), "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

std::size_t FromEnvironment(const char* name, std::size_t fallback) {
    const char* text = std::getenv(name);
    const std::size_t value = text != nullptr ? std::strtoul(text, nullptr, 10) : 0;
    return value != 0 ? value : fallback;
}

// The two-producer target: at least 1 Mframes/s and at least 40% of boost's
// lock-free queue.
std::string TwoProducerTarget(const Row& row, double boostThroughput) {
    char text[96];
    const bool met = row.throughput >= 1.0 && (boostThroughput <= 0 || row.throughput >= 0.4 * boostThroughput);
    std::snprintf(text, sizeof(text), ">= 1.00 and >= %.2f: %s", 0.4 * boostThroughput, Verdict(met));
    return text;
}

}  // namespace

int main() {
    const std::size_t samples = FromEnvironment("ORVO_BENCH_SAMPLES", 200000);
    const std::size_t rounds = FromEnvironment("ORVO_BENCH_ROUNDS", 10);
    const std::size_t perRound = std::max<std::size_t>(samples / rounds, 100);
    const double ticksPerNano = bench_timing::ticksPerNano();
    g_stepTicks = bench_timing::counterStepTicks();
    const double overheadTicks = bench_timing::timerOverheadTicks(g_stepTicks);
    const std::string loadBefore = LoadAverage();

    std::vector<Variant> variants = {MakeVariant<StageQueue>(), MakeVariant<BareRingQueue>()};
#if defined(ORVO_HAVE_BOOST)
    variants.push_back(MakeVariant<BoostSpscQueue, BoostMpmcQueue>());
#endif
    variants.push_back(MakeVariant<MutexQueue>());
    std::vector<Samples> samplesOf = RunInterleaved(variants, perRound, rounds, ticksPerNano);
    std::vector<Row> rows;
    for (std::size_t v = 0; v < variants.size(); ++v)
        rows.push_back(Summarise(variants[v], samplesOf[v], ticksPerNano, overheadTicks));

    const Row& stage = rows[0];
    const Row& bare = rows[1];
    const Row& mutexRow = rows.back();
    const Row* boost = variants.size() > 3 ? &rows[2] : nullptr;
    const double boostThroughput = boost != nullptr ? boost->throughput : 0;

    std::printf("64-byte frames, %zu rounds of %zu samples, producer core %d, consumer core %d, pacing %llu ns\n",
                rounds, perRound, kProducerCore, kConsumerCore, static_cast<unsigned long long>(kPacingNanos));
    std::printf(
        "TSC %.3f GHz, step %.1f ns (medians interpolated within a step), timer overhead %.1f ns (removed from "
        "publish), load average %s -> %s\n",
        ticksPerNano, g_stepTicks / ticksPerNano, overheadTicks / ticksPerNano, loadBefore.c_str(),
        LoadAverage().c_str());
    std::printf("%-20s %21s %21s %21s   %-22s %9s   %s\n", "", "paced publish (ns)", "back-to-back (ns)",
                "hand-off (ns)", "", "", "target (Mframes/s)");
    std::printf("%-20s %10s %10s %10s %10s %10s %10s   %-22s %9s\n", "queue", "median", "p99", "median", "p99",
                "median", "p99", "2-producer queue", "Mframes/s");
    for (const Row& row : rows) {
        const bool ours = &row == &stage || &row == &bare;
        std::printf("%-20s %10.1f %10.1f %10.1f %10.1f %10.1f %10.1f   %-22s %9.2f   %s\n", row.name.c_str(),
                    row.publish.median, row.publish.p99, row.burstPublish.median, row.burstPublish.p99,
                    row.handoff.median, row.handoff.p99, row.multiName.c_str(), row.throughput,
                    ours ? TwoProducerTarget(row, boostThroughput).c_str() : "");
    }
    const double publishRatio = stage.publish.median / std::max(bare.publish.median, 0.1);
    const double burstRatio = stage.burstPublish.median / std::max(bare.burstPublish.median, 0.1);
    std::printf("targets: stage publish median within 1.5x of the bare ring's: paced %.2fx %s, back-to-back %.2fx %s\n",
                publishRatio, Verdict(publishRatio <= 1.5), burstRatio, Verdict(burstRatio <= 1.5));
    std::printf("         stage publish median <= 50 ns: paced %.1f ns %s, back-to-back %.1f ns %s\n",
                stage.publish.median, Verdict(stage.publish.median <= 50), stage.burstPublish.median,
                Verdict(stage.burstPublish.median <= 50));
    if (boost != nullptr) {
        const double vsBoost = stage.handoff.median / std::max(boost->handoff.median, 0.1);
        std::printf("         stage hand-off within 1.5x of boost spsc: %.2fx %s\n", vsBoost, Verdict(vsBoost <= 1.5));
    }
    const double vsMutex = mutexRow.handoff.median / std::max(stage.handoff.median, 0.1);
    std::printf("         stage hand-off >= 5x faster than the mutex queue: %.1fx %s\n", vsMutex,
                Verdict(vsMutex >= 5));
    return 0;
}
