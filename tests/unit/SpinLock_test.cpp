// The senders' spin lock: mutual exclusion, and one log record per contended
// acquisition rather than one per failed attempt.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "SpinLock.h"
#include "transport_test_support.h"

namespace {

TEST(SpinLock, SerialisesThreadsThatTakeItTogether) {
    SpinLock lock;
    long counter = 0;
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                if ((i + t) % 2 == 0) {
                    lock.lock();
                } else {
                    lock.idlelock();
                }
                ++counter;
                lock.unlock();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(counter, long{kThreads} * kRounds);
}

TEST(SpinLock, ContendedAcquisitionIsLoggedOnceNotPerAttempt) {
    transport_test::LogCapture capture;
    SpinLock lock;
    ASSERT_TRUE(lock.trylock());
    std::atomic<bool> taken{false};
    std::thread waiter([&] {
        lock.lock();
        taken = true;
        lock.unlock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // thousands of failed attempts
    EXPECT_FALSE(taken.load());
    lock.unlock();
    waiter.join();
    EXPECT_TRUE(taken.load());
    EXPECT_EQ(capture.linesWith("]: lock").size(), 1u);
}

}  // namespace
