// Caller-side cost of one log statement: the library's logger against
// spdlog's asynchronous logger, the same message, both writing to a file in a
// temporary directory.
//
// Bursts of 32768 records (one thread, or four threads of 8192 each), the two
// loggers taking turns. A burst fits both the logger's pool and spdlog's
// queue (40960 entries each), so no caller waits for a writer; between bursts
// the writers drain. Every call is timed on its own with the time-stamp
// counter; the benchmark's time column is our median, the counters hold the
// median and 99th percentile of both in nanoseconds, and the table at the end
// adds the rate at which each writer drained its bursts. The counter steps by
// ~10 ns here: medians are grouped medians (bench_timing.h). The timer's own
// cost (an empty timed section, about 20 ns here) is removed from both
// loggers' figures, as the other benchmarks do, so the ratio compares the
// loggers.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>
#include <x86intrin.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_timing.h"
#include "log/api_log.h"

#ifdef ORVO_HAVE_SPDLOG
#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#endif

namespace {

constexpr int kBurstRecords = 32768;
constexpr int kBursts = 8;
constexpr std::size_t kQueueCapacity = 40960;

double g_ticks_per_ns = 1;
// Median cost of an empty timed section, removed from both loggers' figures.
double g_overhead_ticks = 0;

struct Result {
    double median_ns = 0;
    double p99_ns = 0;
    double writer_records_per_s = 0;
};

struct Logger {
    std::string name;
    std::function<void(int)> log_one;  // one log statement
    std::function<void()> drain;       // waits until the writer has printed everything
};

struct Samples {
    std::vector<uint64_t> ticks;
    double writer_seconds = 0;
    std::size_t count = 0;  // records timed
};

// One burst on `threads` threads, every call timed; then waits for the writer.
void RunBurst(const Logger& logger, int threads, Samples* keep) {
    const int per_thread = kBurstRecords / threads;
    std::vector<std::vector<uint64_t>> samples(threads, std::vector<uint64_t>(per_thread));
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            ready.fetch_add(1);
            while (!go.load(std::memory_order_acquire)) {
            }
            std::vector<uint64_t>& mine = samples[t];
            for (int i = 0; i < per_thread; ++i) {
                const uint64_t before = bench_timing::ticksBegin();
                logger.log_one(i);
                mine[i] = bench_timing::ticksEnd() - before;
            }
        });
    }
    while (ready.load() != threads) std::this_thread::yield();
    const auto start = std::chrono::steady_clock::now();
    go.store(true, std::memory_order_release);
    for (std::thread& worker : workers) worker.join();
    logger.drain();
    if (keep == nullptr) return;
    keep->writer_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const auto& mine : samples) keep->ticks.insert(keep->ticks.end(), mine.begin(), mine.end());
    keep->count += static_cast<std::size_t>(per_thread) * static_cast<std::size_t>(threads);
}

// The counter's step: medians are interpolated within it (bench_timing.h).
double g_step_ticks = 1;

Result Summarise(Samples& samples) {
    const bench_timing::Percentiles cost =
        bench_timing::summarise(std::move(samples.ticks), g_step_ticks, g_ticks_per_ns, g_overhead_ticks);
    return Result{cost.median, cost.p99, static_cast<double>(samples.count) / samples.writer_seconds};
}

struct Row {
    std::string logger;
    int threads;
    Result result;
};
std::vector<Row> g_rows;

// The loggers take turns burst by burst, so that both see the same machine
// (other processes, cache and memory load change from second to second).
void CompareLoggers(benchmark::State& state, const std::vector<Logger>* loggers, int threads) {
    std::vector<Samples> samples(loggers->size());
    for (auto _ : state) {
        for (int burst = -1; burst < kBursts; ++burst) {  // burst -1 warms up
            for (std::size_t i = 0; i < loggers->size(); ++i)
                RunBurst((*loggers)[i], threads, burst < 0 ? nullptr : &samples[i]);
        }
    }
    for (std::size_t i = 0; i < loggers->size(); ++i) {
        const Result result = Summarise(samples[i]);
        const std::string& name = (*loggers)[i].name;
        state.counters[name + " median_ns"] = result.median_ns;
        state.counters[name + " p99_ns"] = result.p99_ns;
        if (i == 0) state.SetIterationTime(result.median_ns * 1e-9);
        g_rows.push_back({name, threads, result});
    }
}

// The same message for both loggers; both lines carry time, level, function,
// line, process id and thread id.
Logger OrvoLogger() {
    OrvoLog* const logger = createProcessLogger();
    return {"OrvoLog",
            [](int i) {
                API_LOG_INFO("order %d side %c price %.3f volume %ld account %s", i, 'B', 10.5 + i, 100L, "0012345678");
            },
            [logger] {
                LOGBuffer& pool = logger->buffer();
                while (pool.getCounts().idle != pool.blockNumber())
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            }};
}

#ifdef ORVO_HAVE_SPDLOG
Logger SpdLogger(const std::string& dir) {
    auto pool = std::make_shared<spdlog::details::thread_pool>(kQueueCapacity, 1);
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(dir + "/spdlog.log", true);
    auto logger = std::make_shared<spdlog::async_logger>("bench", sink, pool, spdlog::async_overflow_policy::block);
    logger->set_pattern("[%Y-%m-%d %H:%M:%S.%F %L] :%!():%#: [pid:%P tid:%t]: %v");
    return {"spdlog async",
            [logger](int i) {
                SPDLOG_LOGGER_INFO(logger, "order {} side {} price {:.3f} volume {} account {}", i, 'B', 10.5 + i, 100L,
                                   "0012345678");
            },
            [logger, pool] {
                while (pool->queue_size() != 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
                logger->flush();
            }};
}
#endif

}  // namespace

// Huge pages held by the process: the logger's pool asks for them.
std::string AnonHugePages() {
    FILE* file = fopen("/proc/self/smaps_rollup", "r");
    if (file == nullptr) return "unknown";
    char line[256];
    std::string result = "unknown";
    while (fgets(line, sizeof line, file) != nullptr) {
        if (strncmp(line, "AnonHugePages:", 14) == 0) {
            result = line + 14;
            result.erase(0, result.find_first_not_of(' '));
            result.erase(result.find_last_not_of('\n') + 1);
        }
    }
    fclose(file);
    return result;
}

// The targets against spdlog in this run: our caller median at most half of
// spdlog's, our writer's drain rate at least spdlog's.
static void PrintTargets() {
    auto find = [](const std::string& logger, int threads) -> const Row* {
        for (const Row& row : g_rows)
            if (row.logger == logger && row.threads == threads) return &row;
        return nullptr;
    };
    for (int threads : {1, 4}) {
        const Row* ours = find("OrvoLog", threads);
        const Row* theirs = find("spdlog async", threads);
        if (ours == nullptr || theirs == nullptr) continue;
        const bool caller = ours->result.median_ns <= theirs->result.median_ns / 2;
        const bool drain = ours->result.writer_records_per_s >= theirs->result.writer_records_per_s;
        printf(
            "threads %d: target caller median <= half of spdlog's (%.0f): %.0f %s; "
            "target drain >= spdlog's (%.0f/s): %.0f/s %s\n",
            threads, theirs->result.median_ns / 2, ours->result.median_ns, caller ? "met" : "missed",
            theirs->result.writer_records_per_s, ours->result.writer_records_per_s, drain ? "met" : "missed");
    }
}

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    g_ticks_per_ns = bench_timing::ticksPerNano();
    g_step_ticks = bench_timing::counterStepTicks();
    g_overhead_ticks = bench_timing::timerOverheadTicks(g_step_ticks);

    char pattern[] = "/tmp/api_log_bench.XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const std::string dir = pattern;
    OrvoLog::setLogPath(dir.c_str());

    std::vector<Logger> loggers;
    loggers.push_back(OrvoLogger());
#ifdef ORVO_HAVE_SPDLOG
    loggers.push_back(SpdLogger(dir));
#endif
    for (int threads : {1, 4}) {
        benchmark::RegisterBenchmark(("log_statement/threads:" + std::to_string(threads)).c_str(), CompareLoggers,
                                     &loggers, threads)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kNanosecond);
    }
    benchmark::RunSpecifiedBenchmarks();

    printf("\nCaller-side cost of one log statement (ns), bursts of %d records, %d bursts:\n", kBurstRecords, kBursts);
    printf("huge pages in use: %s; timer overhead %.1f ns removed\n", AnonHugePages().c_str(),
           g_overhead_ticks / g_ticks_per_ns);
    printf("%-14s %8s %10s %10s %18s\n", "logger", "threads", "median", "p99", "writer records/s");
    for (const Row& row : g_rows) {
        printf("%-14s %8d %10.0f %10.0f %18.0f\n", row.logger.c_str(), row.threads, row.result.median_ns,
               row.result.p99_ns, row.result.writer_records_per_s);
    }
    PrintTargets();
    g_plogger.load()->Stop();
    loggers.clear();
    std::filesystem::remove_all(dir);
    benchmark::Shutdown();
    return 0;
}
