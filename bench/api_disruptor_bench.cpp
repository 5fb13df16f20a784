// The order path's hand-off between threads: the sender stage's ring against
// boost::lockfree and a mutex + condition-variable queue.
//
// For each queue, with the producer pinned to core 0 and the consumer to core 1:
//  - publish: the caller's cost of one blocking publish of a 64-byte frame,
//    paced so that the consumer keeps up (median, p99, timer overhead removed);
//  - hand-off: time from just before the publish to the consumer holding the
//    frame (median, p99), from the time-stamp counter;
//  - throughput: two producers (both on core 0) against one consumer.
// Rows: the sender stage itself (PublisherMsgSmall into ProcessData), the
// bare small ring with a spinning consumer, boost::lockfree::spsc_queue
// (boost::lockfree::queue for the two-producer row: spsc takes one producer),
// and the mutex queue. ORVO_BENCH_SAMPLES scales the run (default 200000).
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

#include "ApiStatus.h"
#include "api_common_utils.h"
#include "api_disruptor.h"
#include "api_disruptor_base.h"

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

inline uint64_t TicksBegin() {
    _mm_lfence();
    return __rdtsc();
}
inline uint64_t TicksEnd() {
    unsigned aux;
    const uint64_t ticks = __rdtscp(&aux);
    _mm_lfence();
    return ticks;
}

double TicksPerNano() {
    const auto start = std::chrono::steady_clock::now();
    const uint64_t ticks = __rdtsc();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double nanos = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return static_cast<double>(__rdtsc() - ticks) / nanos;
}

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

    void Reset(std::size_t samples) {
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
// The queues. Each: Start (consumer on its core), Publish (blocking), Stop.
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
    void Publish(const Frame64& frame) {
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
            const uint64_t now = TicksEnd();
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
    void Publish(const Frame64& frame) {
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
                const uint64_t now = TicksEnd();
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
                if (queue_.pop(frame)) sink.Take(frame, TicksEnd());
            }
        });
    }
    void Publish(const Frame64& frame) {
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
    void Publish(const Frame64& frame) {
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
            const uint64_t now = TicksEnd();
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
struct Percentiles {
    double median = 0;
    double p99 = 0;
};

Percentiles Summarise(std::vector<uint64_t> ticks, double ticksPerNano, double overheadTicks = 0) {
    std::sort(ticks.begin(), ticks.end());
    auto at = [&](double fraction) {
        const double value = static_cast<double>(ticks[static_cast<std::size_t>(fraction * (ticks.size() - 1))]);
        return std::max(0.0, value - overheadTicks) / ticksPerNano;
    };
    return {at(0.5), at(0.99)};
}

// Median cost of an empty pair of timer reads, removed from publish costs.
double TimerOverheadTicks() {
    std::vector<uint64_t> samples(100000);
    for (uint64_t& sample : samples) {
        const uint64_t begin = TicksBegin();
        sample = TicksEnd() - begin;
    }
    std::sort(samples.begin(), samples.end());
    return static_cast<double>(samples[samples.size() / 2]);
}

struct Row {
    std::string name;
    Percentiles publish;
    Percentiles burstPublish;
    Percentiles handoff;
    double throughput = 0;  // frames per microsecond
    std::string throughputName;
};

// One producer, paced: every publish timed by the caller, every frame timed
// from just before its publish to the consumer holding it.
template <class Queue>
void MeasureSingleProducer(Row& row, std::size_t samples, double ticksPerNano, double overheadTicks) {
    Sink sink;
    sink.Reset(samples);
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
        const uint64_t begin = TicksBegin();
        frame.stamp = begin;
        queue.Publish(frame);
        publish[i] = TicksEnd() - begin;
        next = begin + pacing;
    }
    sink.WaitFor(samples);
    queue.Stop();
    Unpin();
    // The first frames warm caches and the consumer: leave out 1%.
    const std::size_t warm = samples / 100;
    row.publish = Summarise({publish.begin() + warm, publish.end()}, ticksPerNano, overheadTicks);
    row.handoff = Summarise({sink.handoff.begin() + warm, sink.handoff.end()}, ticksPerNano);
}

// One producer publishing back to back while the consumer drains: the cost
// of each publish when the producer's cache lines stay warm.
template <class Queue>
void MeasureBurst(Row& row, std::size_t samples, double ticksPerNano, double overheadTicks) {
    Sink sink;
    sink.Reset(0);
    Queue queue;
    queue.Start(sink);
    PinTo(kProducerCore);
    std::vector<uint64_t> publish(samples);
    Frame64 frame{};
    for (std::size_t i = 0; i < samples; ++i) {
        frame.sequence = i;
        const uint64_t begin = TicksBegin();
        queue.Publish(frame);
        publish[i] = TicksEnd() - begin;
    }
    sink.WaitFor(samples);
    queue.Stop();
    Unpin();
    row.burstPublish = Summarise(publish, ticksPerNano, overheadTicks);
}

// Two producers on the producer core, as fast as they can.
template <class Queue>
void MeasureTwoProducers(Row& row, std::size_t perProducer) {
    Sink sink;
    sink.Reset(0);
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
                queue.Publish(frame);
            }
        });
    }
    for (auto& producer : producers) producer.join();
    sink.WaitFor(2 * perProducer);
    const double micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    queue.Stop();
    row.throughput = static_cast<double>(2 * perProducer) / micros;
    row.throughputName = Queue::kName;
}

template <class SingleQueue, class MultiQueue = SingleQueue>
Row Measure(std::size_t samples, double ticksPerNano, double overheadTicks) {
    Row row;
    row.name = SingleQueue::kName;
    MeasureSingleProducer<SingleQueue>(row, samples, ticksPerNano, overheadTicks);
    MeasureBurst<SingleQueue>(row, samples, ticksPerNano, overheadTicks);
    MeasureTwoProducers<MultiQueue>(row, samples);
    return row;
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

}  // namespace

int main() {
    const char* scale = std::getenv("ORVO_BENCH_SAMPLES");
    const std::size_t samples = scale != nullptr ? std::strtoul(scale, nullptr, 10) : 200000;
    const double ticksPerNano = TicksPerNano();
    const double overheadTicks = TimerOverheadTicks();
    const std::string loadBefore = LoadAverage();

    std::vector<Row> rows;
    rows.push_back(Measure<StageQueue>(samples, ticksPerNano, overheadTicks));
    rows.push_back(Measure<BareRingQueue>(samples, ticksPerNano, overheadTicks));
#if defined(ORVO_HAVE_BOOST)
    rows.push_back(Measure<BoostSpscQueue, BoostMpmcQueue>(samples, ticksPerNano, overheadTicks));
#endif
    rows.push_back(Measure<MutexQueue>(samples, ticksPerNano, overheadTicks));

    std::printf("64-byte frames, %zu samples, producer core %d, consumer core %d, pacing %llu ns\n", samples,
                kProducerCore, kConsumerCore, static_cast<unsigned long long>(kPacingNanos));
    std::printf("TSC %.3f GHz, timer overhead %.1f ns (removed from publish), load average %s -> %s\n", ticksPerNano,
                overheadTicks / ticksPerNano, loadBefore.c_str(), LoadAverage().c_str());
    std::printf("%-20s %21s %21s %21s   %-22s %9s\n", "", "paced publish (ns)", "back-to-back (ns)", "hand-off (ns)",
                "", "");
    std::printf("%-20s %10s %10s %10s %10s %10s %10s   %-22s %9s\n", "queue", "median", "p99", "median", "p99",
                "median", "p99", "2-producer queue", "Mframes/s");
    for (const Row& row : rows) {
        std::printf("%-20s %10.1f %10.1f %10.1f %10.1f %10.1f %10.1f   %-22s %9.2f\n", row.name.c_str(),
                    row.publish.median, row.publish.p99, row.burstPublish.median, row.burstPublish.p99,
                    row.handoff.median, row.handoff.p99, row.throughputName.c_str(), row.throughput);
    }
    const Row& stage = rows.front();
    const Row& mutexRow = rows.back();
    std::printf("targets: publish median <= 50 ns: paced %s (%.1f ns), back-to-back %s (%.1f ns)\n",
                stage.publish.median <= 50 ? "met" : "missed", stage.publish.median,
                stage.burstPublish.median <= 50 ? "met" : "missed", stage.burstPublish.median);
#if defined(ORVO_HAVE_BOOST)
    const Row& boost = rows[2];
    const double vsBoost = stage.handoff.median / boost.handoff.median;
    std::printf("         hand-off within 1.5x of boost spsc: %s (%.2fx)\n", vsBoost <= 1.5 ? "met" : "missed",
                vsBoost);
#endif
    const double vsMutex = mutexRow.handoff.median / stage.handoff.median;
    std::printf("         hand-off >= 5x faster than mutex queue: %s (%.1fx)\n", vsMutex >= 5 ? "met" : "missed",
                vsMutex);
    return 0;
}
