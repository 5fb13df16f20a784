// The log records' clock: a stamp taken between two wall-clock readings
// converts to a time between them (within the conversion's tolerance), and
// later stamps never convert to earlier times.
#include "log/log_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

namespace {

int64_t wallNanos() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t nanosOf(const timespec& time) {
    return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// A scheduler delay between the readings only widens the window.
constexpr int64_t kToleranceNanos = 200000;

TEST(LogClock, StampsConvertToTheWallClockOfTheirMoment) {
    LogClock clock;
    // Across several anchor renewals (every 10 ms of the writer's time).
    for (int round = 0; round < 6; ++round) {
        const int64_t before = wallNanos();
        const uint64_t stamp = LogClock::stamp();
        const int64_t after = wallNanos();
        const int64_t converted = nanosOf(clock.toWallClock(stamp));
        EXPECT_GE(converted, before - kToleranceNanos) << "round " << round;
        EXPECT_LE(converted, after + kToleranceNanos) << "round " << round;
        std::this_thread::sleep_for(std::chrono::milliseconds(7));
    }
}

TEST(LogClock, OlderStampsConvertedLaterStayInOrderAndInPlace) {
    LogClock clock;
    const int64_t before = wallNanos();
    const uint64_t first = LogClock::stamp();
    std::this_thread::sleep_for(std::chrono::milliseconds(25));  // the writer renews its anchor meanwhile
    const uint64_t second = LogClock::stamp();
    const int64_t secondConverted = nanosOf(clock.toWallClock(second));
    const int64_t firstConverted = nanosOf(clock.toWallClock(first));
    EXPECT_NE(first, 0u);
    EXPECT_LT(firstConverted, secondConverted);
    EXPECT_GE(firstConverted, before - kToleranceNanos);
    EXPECT_GE(secondConverted - firstConverted, 20000000);  // the 25 ms sleep, give or take
    EXPECT_LE(secondConverted - firstConverted, 1000000000);
    const timespec split = clock.toWallClock(second);
    EXPECT_GE(split.tv_nsec, 0);
    EXPECT_LT(split.tv_nsec, 1000000000);
}

}  // namespace
