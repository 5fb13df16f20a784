// Throughput of the counter simulator in echo mode: a client on loopback
// sends order inserts in windows (one write per window) and waits for every
// 102 answer. The simulator serves on its own single thread, so the figure
// is what one core of the simulator sustains; it must stay far above what
// the library's latency benchmarks ask of it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "counter_sim/counter_engine.h"
#include "counter_sim/raw_client.h"

namespace {

constexpr double kTargetOrdersPerSecond = 200000;
constexpr int kWaitMs = 5000;

// One simulator in echo mode and one logged-in client with an initialised
// trade channel, shared by every benchmark of this program.
struct EchoCounter {
    counter_sim::CounterEngine engine;
    std::unique_ptr<counter_sim::RawClient> query;
    std::unique_ptr<counter_sim::RawClient> trade;
    bool ready = false;

    static counter_sim::SimConfig config() {
        counter_sim::SimConfig c;
        c.orderMode = counter_sim::OrderMode::Echo;
        c.quiet = true;
        return c;
    }

    EchoCounter() : engine(config()) {
        if (!engine.start()) return;
        ready = counter_sim::openTradeSession(engine.ports().query, engine.ports().trade, "800100200", kWaitMs, query,
                                              trade);
    }

    // A window of order frames; sequence numbers are restamped before each send.
    std::vector<uint8_t> window(size_t orders) {
        std::vector<uint8_t> bytes;
        COrvoReqOrderInsertField order{};
        counter_sim::putText(order.SecuritiesID, "600000");
        order.Direction = '1';
        order.LimitPrice = 10.0;
        order.Volume = 100;
        for (size_t i = 0; i < orders; ++i) {
            order.UserLocalID = static_cast<uint32_t>(i + 1);
            trade->appendFrame(bytes, 101, order, 3);
        }
        return bytes;
    }

    void restamp(std::vector<uint8_t>& bytes) {
        for (size_t offset = 0; offset < bytes.size(); offset += sizeof(COrvoFairReqHeadField) + 48) {
            uint32_t seq = trade->seq++;
            std::memcpy(&bytes[offset + offsetof(COrvoFairReqHeadField, SeqNo)], &seq, sizeof(seq));
        }
    }

    // Sends one window and waits for all its answers; false when answers are missing.
    bool roundTrip(std::vector<uint8_t>& bytes, size_t orders) {
        restamp(bytes);
        return trade->sendRaw(bytes) && trade->drainFrames(orders, kWaitMs) == orders;
    }
};

EchoCounter& echoCounter() {
    static EchoCounter counter;
    return counter;
}

void BM_CounterSimEchoOrders(benchmark::State& state) {
    EchoCounter& counter = echoCounter();
    if (!counter.ready) {
        state.SkipWithError("the simulator did not start or log in");
        return;
    }
    const size_t orders = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> bytes = counter.window(orders);
    for (auto _ : state) {
        if (!counter.roundTrip(bytes, orders)) {
            state.SkipWithError("answers missing");
            return;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * orders));
    state.counters["orders_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations() * orders), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CounterSimEchoOrders)->Arg(1)->Arg(16)->Arg(64)->Arg(256)->UseRealTime();

// A sustained run of windows of 64 orders for about one second, compared
// with the throughput the simulator must reach.
void printSustainedThroughput() {
    EchoCounter& counter = echoCounter();
    if (!counter.ready) return;
    constexpr size_t kWindow = 64;
    std::vector<uint8_t> bytes = counter.window(kWindow);
    uint64_t before = counter.engine.stats().ordersReceived;
    size_t answered = 0;
    auto start = std::chrono::steady_clock::now();
    auto end = start + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < end && counter.roundTrip(bytes, kWindow)) answered += kWindow;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double rate = answered / seconds;
    std::printf("\n%-44s %16s %16s\n", "counter_sim echo mode, windows of 64", "orders/second", "required");
    std::printf("%-44s %16.0f %16.0f  %s\n", "one simulator thread, loopback TCP", rate, kTargetOrdersPerSecond,
                rate >= kTargetOrdersPerSecond ? "ok" : "BELOW TARGET");
    std::printf("(%zu orders answered, %lu counted by the simulator)\n", answered,
                static_cast<unsigned long>(counter.engine.stats().ordersReceived - before));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    printSustainedThroughput();
    benchmark::Shutdown();
    return 0;
}
