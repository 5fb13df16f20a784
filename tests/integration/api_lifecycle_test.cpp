// Create, log in, trade, release and delete an API object many times in one
// process: nothing may accumulate. The descriptors in /proc/self/fd and the
// threads in /proc/self/task return to their counts of before the loop; the
// leak sanitizer of the sanitizer build checks the memory at exit.
#include <dirent.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "session_test_support.h"

namespace {

using namespace session_test;
using Clock = std::chrono::steady_clock;

// ORVO_LIFECYCLE_ROUNDS makes the loop shorter where each life is slow (the
// ThreadSanitizer build of CI).
int rounds() {
    const char* text = std::getenv("ORVO_LIFECYCLE_ROUNDS");
    const int value = text != nullptr ? std::atoi(text) : 0;
    return value > 0 ? value : 200;
}

// Released and deleted on every way out of a life, a failed assertion too:
// its threads must not outlive the callback object.
std::size_t entriesOf(const char* dir) {
    std::size_t count = 0;
    if (DIR* d = opendir(dir)) {
        while (const dirent* entry = readdir(d)) {
            if (entry->d_name[0] != '.') ++count;
        }
        closedir(d);
    }
    return count;  // includes the descriptor opendir itself held
}

// Waits (briefly) until both counts are back to the baseline: the counter
// simulator, which runs in this process, closes its side of a connection
// when it sees the close.
bool settlesAt(std::size_t fds, std::size_t tasks, std::size_t& fdsNow, std::size_t& tasksNow) {
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    do {
        fdsNow = entriesOf("/proc/self/fd");
        tasksNow = entriesOf("/proc/self/task");
        if (fdsNow <= fds && tasksNow <= tasks) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (Clock::now() < deadline);
    return false;
}

// One whole life: login on every channel, one order answered, release with
// the session up, delete.
void liveOnce(counter_sim::CounterEngine& engine, int round) {
    RecordingSpi spi;
    std::unique_ptr<OrvoSecuritiesTraderApi, ApiDeleter> api(OrvoSecuritiesTraderApi::createTraderApi());
    ASSERT_NE(api, nullptr);
    api->registerSpi(&spi);
    ConfigParam param = loginConfig(engine, round % 10 == 0);
    param.RecvSendDetach = round % 3 == 0 ? 1 : 0;
    ASSERT_EQ(api->reqLoginEx(&param, 1), 0);
    ASSERT_TRUE(spi.waitFor("onRspInitTrader", 20000ms)) << "round " << round;
    COrvoReqOrderInsertField order{};
    std::strcpy(order.SecuritiesID, "600000");
    order.Direction = '1';
    order.LimitPrice = 10;
    order.Volume = 100;
    order.UserLocalID = static_cast<unsigned>(round + 1);
    int rc = -1;
    for (int attempt = 0; attempt < 200 && rc != 0; ++attempt) {
        rc = api->reqInsertOrder(order, 10);
        if (rc != 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(rc, 0) << "round " << round;
    EXPECT_TRUE(spi.waitFor("onRtnTrade", 20000ms)) << "round " << round;
}

TEST(ApiLifecycle, ManyLivesLeaveNoDescriptorNorThreadBehind) {
    counter_sim::SimConfig sim = quietSim();
    sim.orderMode = counter_sim::OrderMode::Fill;
    counter_sim::CounterEngine engine(sim);
    ASSERT_TRUE(engine.start());
    // The first life creates what lives as long as the process (the logger
    // and its writer thread); the baseline is taken after it.
    liveOnce(engine, 0);
    std::size_t fds = 0;
    std::size_t tasks = 0;
    settlesAt(0, 0, fds, tasks);
    const auto start = Clock::now();
    const int kRounds = rounds();
    for (int round = 1; round <= kRounds && !HasFatalFailure(); ++round) liveOnce(engine, round);
    const auto seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::size_t fdsNow = 0;
    std::size_t tasksNow = 0;
    EXPECT_TRUE(settlesAt(fds, tasks, fdsNow, tasksNow))
        << "descriptors " << fds << " -> " << fdsNow << ", threads " << tasks << " -> " << tasksNow;
    std::printf("%d lives in %.1f s; descriptors %zu -> %zu, threads %zu -> %zu\n", kRounds, seconds, fds, fdsNow,
                tasks, tasksNow);
    EXPECT_EQ(engine.totalViolations(), 0u);
}

}  // namespace
