// The senders' spin lock: mutual exclusion, and a contended acquisition is
// counted once (not per failed attempt) and never logged.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "transport/SpinLock.h"
#include "transport_test_support.h"

namespace {

// Each thread alternates between lock() and idlelock() by the parity of i + t, so both ways of
// acquiring contend with each other. The plain counter reaches 4 * 20000 = 80000 only if every
// increment ran alone.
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

TEST(SpinLock, ContendedAcquisitionIsCountedOnceAndNotLogged) {
    transport_test::LogCapture capture;
    SpinLock lock;
    lock.lock();
    lock.unlock();
    // An uncontended lock and unlock leaves the counter at zero.
    EXPECT_EQ(lock.contended(), 0u);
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
    // Exactly one, despite the spins during the sleep: the counter counts waits, not failed
    // attempts.
    EXPECT_EQ(lock.contended(), 1u);
    EXPECT_TRUE(capture.linesWith("lock").empty()) << capture.text();
}

}  // namespace
