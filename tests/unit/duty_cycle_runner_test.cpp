// The duty-cycle runner: when its thread naps, its name and binding, start
// and stop (including a stop that cuts a long nap short and one asked from
// inside a pass), restarting, and the timer slack that keeps short naps short.
#include "pipeline/duty_cycle_runner.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/prctl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using NapAfter = IdlePolicy::NapAfter;

struct NapCase {
    IdlePolicy policy;
    int work;
    bool bound;
    bool naps;
};

TEST(IdlePolicy, NapsOnlyWhenUnboundAndItsRhythmAsksForIt) {
    const NapCase cases[] = {
        {IdlePolicy::everyPass(10us), 3, false, true},
        {IdlePolicy::everyPass(10us), 0, false, true},
        {IdlePolicy::everyPass(10us), 3, true, false},
        {IdlePolicy::whenIdle(1us), 0, false, true},
        {IdlePolicy::whenIdle(1us), 1, false, false},
        {IdlePolicy::whenIdle(1us), 0, true, false},
        {IdlePolicy{50ms, NapAfter::EveryPass, false}, 1, true, true},
        {IdlePolicy::whenIdle(0us), 0, false, false},
    };
    for (const NapCase& c : cases) {
        EXPECT_EQ(c.policy.napsAfter(c.work, c.bound), c.naps)
            << "nap " << c.policy.nap.count() << "us, work " << c.work << ", bound " << c.bound;
    }
}

// Counts its passes and remembers the name of the thread that ran them.
class CountingCycle : public DutyCycle {
public:
    int doWork() override {
        if (passes.fetch_add(1, std::memory_order_relaxed) == 0) {
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof(name));
            threadName = name;
            timerSlack = prctl(PR_GET_TIMERSLACK);
            firstPassDone.store(true, std::memory_order_release);
        }
        if (stopFromInside != nullptr && passes.load(std::memory_order_relaxed) == 3) stopFromInside->stop();
        return work;
    }
    bool WaitForPasses(uint64_t count) const {
        for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
            if (passes.load(std::memory_order_relaxed) >= count) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    std::atomic<uint64_t> passes{0};
    std::atomic<bool> firstPassDone{false};
    std::string threadName;  // written by the first pass, read after it
    long timerSlack = -1;    // likewise
    int work = 0;
    DutyCycleRunner* stopFromInside = nullptr;
};

TEST(DutyCycleRunner, RunsPassesOnANamedUnboundThreadUntilStopped) {
    CountingCycle cycle;
    DutyCycleRunner runner("CycleTest", IdlePolicy::whenIdle(100us));
    EXPECT_FALSE(runner.running());
    ASSERT_TRUE(runner.start(cycle));
    EXPECT_TRUE(runner.running());
    EXPECT_FALSE(runner.bound()) << "core -1 binds nothing";
    EXPECT_FALSE(runner.start(cycle)) << "already running";
    ASSERT_TRUE(cycle.WaitForPasses(3));
    runner.stop();
    EXPECT_FALSE(runner.running());
    ASSERT_TRUE(cycle.firstPassDone.load(std::memory_order_acquire));
    EXPECT_EQ(cycle.threadName, "CycleTest");
    const uint64_t afterStop = cycle.passes.load();
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(cycle.passes.load(), afterStop) << "no pass after stop() returned";
    EXPECT_EQ(runner.passes(), afterStop);
    runner.stop();  // a second stop changes nothing
}

// The kernel's default 50 us slack would make every 1 or 10 us nap last 60 us
// or more; the runner's threads take 1 ns unless told to keep what they inherit.
TEST(DutyCycleRunner, ThreadsNapWithATimerSlackOfOneNanosecondUnlessToldToKeepTheirOwn) {
    const long inherited = prctl(PR_GET_TIMERSLACK);
    ASSERT_GT(inherited, 1);
    const long slacks[][2] = {{DutyCycleRunner::napTimerSlack(), 1}, {0, inherited}};
    for (const auto& [setting, expected] : slacks) {
        DutyCycleRunner::setNapTimerSlack(setting);
        CountingCycle cycle;
        DutyCycleRunner runner("SlackTest", IdlePolicy::whenIdle(10us));
        ASSERT_TRUE(runner.start(cycle));
        ASSERT_TRUE(cycle.WaitForPasses(1));
        runner.stop();
        EXPECT_EQ(cycle.timerSlack, expected) << "setting " << setting;
    }
    DutyCycleRunner::setNapTimerSlack(1);
    EXPECT_EQ(prctl(PR_GET_TIMERSLACK), inherited) << "the caller's own slack is left alone";
}

TEST(DutyCycleRunner, StopCutsALongNapShortAndTheRunnerStartsAgain) {
    CountingCycle cycle;
    DutyCycleRunner runner("LongNap", IdlePolicy::everyPass(std::chrono::seconds(30)));
    ASSERT_TRUE(runner.start(cycle));
    ASSERT_TRUE(cycle.WaitForPasses(1));
    const auto before = std::chrono::steady_clock::now();
    runner.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s) << "stop waited out the nap";
    EXPECT_EQ(cycle.passes.load(), 1u);

    ASSERT_TRUE(runner.start(cycle));
    EXPECT_TRUE(cycle.WaitForPasses(2));
    runner.stop();
}

TEST(DutyCycleRunner, StopAskedFromInsideAPassEndsTheThreadAfterThatPass) {
    CountingCycle cycle;
    DutyCycleRunner runner("SelfStop", IdlePolicy::whenIdle(10us));
    cycle.stopFromInside = &runner;
    ASSERT_TRUE(runner.start(cycle));
    ASSERT_TRUE(cycle.WaitForPasses(3));
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         runner.running() && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(runner.running());
    runner.stop();  // joins
    EXPECT_EQ(cycle.passes.load(), 3u);
    cycle.stopFromInside = nullptr;
    EXPECT_TRUE(runner.start(cycle)) << "a thread that stopped itself can be started again";
    runner.stop();
}

TEST(DutyCycleRunner, StopNappingKeepsTheThreadHotUntilTheNextStart) {
    CountingCycle cycle;
    cycle.work = 1;
    DutyCycleRunner runner("Hot", IdlePolicy::everyPass(std::chrono::seconds(30)));
    ASSERT_TRUE(runner.start(cycle));
    ASSERT_TRUE(cycle.WaitForPasses(1));
    runner.stopNapping();
    runner.stop();  // wakes the first nap
    ASSERT_TRUE(runner.start(cycle));
    runner.stopNapping();
    EXPECT_TRUE(cycle.WaitForPasses(1000)) << "a hot thread runs pass after pass";
    runner.stop();
}

TEST(DutyCycleRunner, DestructorStopsARunningThread) {
    CountingCycle cycle;
    {
        DutyCycleRunner runner("Dtor", IdlePolicy::whenIdle(100us));
        ASSERT_TRUE(runner.start(cycle));
        ASSERT_TRUE(cycle.WaitForPasses(1));
    }
    const uint64_t passes = cycle.passes.load();
    std::this_thread::sleep_for(2ms);
    EXPECT_EQ(cycle.passes.load(), passes);
}

// A consumer of a counter that publishers raise: a pass takes everything
// published since the last one. Publishing is a release store followed by
// the doorbell, as a ring's commit is.
class ParkingConsumer : public DutyCycle {
public:
    int doWork() override {
        const uint64_t published = m_published.load(std::memory_order_acquire);
        const uint64_t taken = m_taken.load(std::memory_order_relaxed);
        if (published == taken) return 0;
        m_taken.store(published, std::memory_order_release);
        return static_cast<int>(published - taken);
    }
    void publish(DutyCycleRunner& runner) {
        m_published.fetch_add(1, std::memory_order_release);
        runner.doorbell().ring();
    }
    uint64_t taken() const { return m_taken.load(std::memory_order_acquire); }

private:
    std::atomic<uint64_t> m_published{0};
    std::atomic<uint64_t> m_taken{0};
};

// A million publishes, the consumer parking whenever it runs dry (no spin
// before parking): no park ends by the safety bound with work waiting, and
// the publisher, which waits for the consumer now and then, is never held
// for that bound either.
TEST(DutyCycleRunner, ParkedConsumerNeverMissesAPublish) {
    ParkingConsumer consumer;
    DutyCycleRunner runner("OrvoParkTest", IdlePolicy::parkWhenIdle(0us));
    ASSERT_TRUE(runner.start(consumer));
    constexpr uint64_t kPublishes = 1000000;
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t i = 1; i <= kPublishes; ++i) {
        consumer.publish(runner);
        // Every so often the publisher waits until the consumer has taken
        // everything, so that the consumer parks between publishes.
        if (i % 64 == 0) {
            while (consumer.taken() != i) std::this_thread::yield();
        }
    }
    while (consumer.taken() != kPublishes) std::this_thread::yield();
    const auto took = std::chrono::steady_clock::now() - start;
    runner.stop();
    EXPECT_EQ(runner.lateWakes(), 0u) << "a publish did not wake the parked consumer";
    EXPECT_GT(runner.parks(), 0u) << "the consumer never parked";
    EXPECT_LT(took, 20s);
    std::printf("[ parking  ] %llu publishes, %llu parks, %llu doorbell writes, %lld ms\n",
                static_cast<unsigned long long>(kPublishes), static_cast<unsigned long long>(runner.parks()),
                static_cast<unsigned long long>(runner.doorbell().rings()),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
}

// A parked thread wakes at stop(), not at the end of its safety bound, and
// a spinning publisher rings no bell: the doorbell is written only while the
// thread parks.
TEST(DutyCycleRunner, StopWakesAParkedThreadAndABusyConsumerCostsNoWrite) {
    ParkingConsumer consumer;
    DutyCycleRunner runner("OrvoParkTest", IdlePolicy::parkWhenIdle(0us));
    ASSERT_TRUE(runner.start(consumer));
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         runner.parks() == 0 && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_GT(runner.parks(), 0u);
    std::this_thread::sleep_for(20ms);  // well inside the park
    const auto start = std::chrono::steady_clock::now();
    runner.stop();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, 100ms) << "stop waited for the safety bound";

    Doorbell bell;
    for (int i = 0; i < 1000; ++i) bell.ring();
    EXPECT_EQ(bell.rings(), 0u) << "nobody parks: no write";
    bell.arm();
    bell.ring();
    bell.ring();
    EXPECT_EQ(bell.rings(), 1u) << "one write per park";
    bell.disarm();
}

}  // namespace
