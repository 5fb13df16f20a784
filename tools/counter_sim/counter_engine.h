// The counter simulator as a library: integration tests and benchmarks run
// it in-process, the counter_sim program runs it on its main thread.
//
//   #include "counter_sim/counter_engine.h"
//   counter_sim::SimConfig config;             // ports 0: ephemeral
//   config.orderMode = counter_sim::OrderMode::Fill;
//   counter_sim::CounterEngine engine(config);
//   ASSERT_TRUE(engine.start());               // binds, then serves on its own thread
//   uint16_t port = engine.ports().query;      // connect to 127.0.0.1:port
//   ...
//   EXPECT_EQ(engine.violations(counter_sim::Violation::Token), 1u);
//   engine.stop();                             // also done by the destructor
#ifndef ORVO_COUNTER_SIM_COUNTER_ENGINE_H
#define ORVO_COUNTER_SIM_COUNTER_ENGINE_H

#include <memory>
#include <string>
#include <thread>

#include "counter.h"
#include "server.h"
#include "sim_config.h"
#include "violations.h"

namespace counter_sim {

class CounterEngine {
public:
    explicit CounterEngine(const SimConfig& config = SimConfig());
    ~CounterEngine();
    CounterEngine(const CounterEngine&) = delete;
    CounterEngine& operator=(const CounterEngine&) = delete;

    // Creates and binds every socket; false with a reason in `error`.
    bool open(std::string* error = nullptr);
    // open(), then serves on a background thread.
    bool start(std::string* error = nullptr);
    // Serves on the calling thread until requestStop() (open() must have succeeded).
    void run();
    // Safe from any thread and from a signal handler.
    void requestStop();
    // Stops and joins the background thread.
    void stop();

    // Ports actually bound (valid after open()).
    Ports ports() const;
    // "counter_sim ready manager=P query=P trade=P udp=P address=IP"
    std::string readyLine() const;

    uint64_t violations(Violation kind) const;
    uint64_t totalViolations() const;
    ViolationCounts violationCounts() const;
    EngineStats stats() const;

    // Changes settings while serving. The loop applies them before its next
    // poll, and the call returns once it has: every byte a test writes after
    // the call is judged under the new settings.
    void setFaults(const FaultConfig& faults);
    void setOrderMode(OrderMode mode);

    // Every frame received from now on is kept (whole, with its channel)
    // until takeFrames() hands them over.
    void recordFrames(bool on);
    std::vector<TappedFrame> takeFrames();

private:
    SimConfig m_config;
    std::unique_ptr<Server> m_server;
    std::thread m_thread;
    bool m_opened = false;
};

}  // namespace counter_sim

#endif  // ORVO_COUNTER_SIM_COUNTER_ENGINE_H
