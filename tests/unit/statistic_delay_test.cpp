// The latency recorder: sample counts, completion, the files of modes 0 and 1
// and the analysis command run on them; the first answer of an order wins;
// the paced loop keeps its schedule through a stall of the calling thread.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "order_schedule.h"
#include "statistic_delay.h"

namespace {

// A file that cannot be opened yields an empty string, so a missing output file fails a content
// check rather than crashing.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class StatisticDelayTest : public testing::Test {
protected:
    // mkdtemp replaces the X's in name in place, giving each test a fresh directory. The empty
    // analysis command keeps writes from running anything unless a test sets one.
    void SetUp() override {
        char name[] = "/tmp/probe_latency_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        statistic_delay::setOutputDir(dir);
        statistic_delay::setAnalysisCommand("");
    }
    void TearDown() override {
        // The recorder is shut down before its directory is removed.
        statistic_delay::shutdown();
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    // Starts the recorder, then stops its writer so the test drives the passes.
    void startQuiet(int mode) {
        // The sample tables stay usable after shutdown; the tests go on calling start, end and
        // writeCompleted.
        ASSERT_TRUE(statistic_delay::init(mode));
        statistic_delay::shutdown();
    }
    bool exists(const std::string& name) const { return access((dir + "/" + name).c_str(), F_OK) == 0; }
    std::string dir;
};

TEST_F(StatisticDelayTest, CountAboveTheTableIsIgnored) {
    // 10001 is rejected and 25 kept, while 10000 is accepted, so a point holds at most 10000
    // samples.
    statistic_delay::setCount(4, 25);
    statistic_delay::setCount(4, 10001);
    EXPECT_EQ(statistic_delay::count(4), 25);
    statistic_delay::setCount(4, 10000);
    EXPECT_EQ(statistic_delay::count(4), 10000);
}

// With count 2, point 3 is complete only once sample 1 has ended. writeCompleted returns the
// number of points written and clears them; the files are named after the point.
TEST_F(StatisticDelayTest, ModeZeroWritesAPointOnceItsLastSampleEnds) {
    startQuiet(0);
    statistic_delay::setCount(3, 2);
    statistic_delay::start(3, 0);
    statistic_delay::end(3, 0);
    statistic_delay::start(3, 1);
    EXPECT_FALSE(statistic_delay::complete(3));
    EXPECT_EQ(statistic_delay::writeCompleted(), 0);
    statistic_delay::end(3, 1);
    EXPECT_TRUE(statistic_delay::complete(3));
    EXPECT_EQ(statistic_delay::writeCompleted(), 1);
    EXPECT_FALSE(statistic_delay::complete(3)) << "written points are cleared";

    const std::string starts = readFile(dir + "/3_start.txt");
    const std::string ends = readFile(dir + "/3_end.txt");
    long long s0 = 0, s1 = 0, e0 = 0, e1 = 0;
    ASSERT_EQ(std::sscanf(starts.c_str(), "start[0]=%lld\nstart[1]=%lld\n", &s0, &s1), 2) << starts;
    ASSERT_EQ(std::sscanf(ends.c_str(), "end[0]=%lld\nend[1]=%lld\n", &e0, &e1), 2) << ends;
    EXPECT_GT(s0, 1000000000000000000LL) << "real-time clock in nanoseconds";
    // The chain s0 <= e0 <= s1 <= e1 follows the order of the calls.
    EXPECT_LE(s0, e0);
    EXPECT_LE(e0, s1);
    EXPECT_LE(s1, e1);
}

// The method "0,1;2,3" defines two pairs. Only pair 2,3 completes, and its files are numbered 0,
// not by its place in the method. Point 0 keeps its complete flag, while the written points are
// cleared.
TEST_F(StatisticDelayTest, ModeOneWritesOnlyCompletePairsNumberedFromZero) {
    startQuiet(1);
    statistic_delay::setCalcMethod("0,1;2,3");
    for (int point : {2, 3}) {
        statistic_delay::setCount(point, 1);
        statistic_delay::setPoint(point, 0);
    }
    statistic_delay::setCount(0, 1);
    statistic_delay::setPoint(0, 0);  // point 1 never completes: pair 0,1 stays unwritten
    EXPECT_EQ(statistic_delay::writeCompleted(), 1);
    EXPECT_TRUE(exists("0_start.txt"));
    EXPECT_TRUE(exists("0_end.txt"));
    EXPECT_FALSE(exists("1_start.txt"));
    EXPECT_TRUE(statistic_delay::complete(0)) << "the incomplete pair keeps its flags";
    EXPECT_FALSE(statistic_delay::complete(2));
}

// With cat as the command, the result file holds the start file followed by the end file, so the
// command receives each file pair and its output lands in <point>_result.txt.
TEST_F(StatisticDelayTest, AnalysisRunsOnEachFilePairIntoTheResultFile) {
    startQuiet(0);
    statistic_delay::setAnalysisCommand("cat");
    statistic_delay::setCount(0, 1);
    statistic_delay::start(0, 0);
    statistic_delay::end(0, 0);
    EXPECT_EQ(statistic_delay::writeCompleted(), 1);
    const std::string result = readFile(dir + "/0_result.txt");
    EXPECT_EQ(result.rfind("start[0]=", 0), 0u) << result;
    EXPECT_NE(result.find("end[0]="), std::string::npos) << result;
}

// writePointNow writes without waiting for completion; sample 2 never ended and shows as 0.
// writtenTotal counts that write.
TEST_F(StatisticDelayTest, AnIncompletePointCanBeWrittenWithItsMissingSamplesAsZero) {
    startQuiet(0);
    statistic_delay::setCount(5, 3);
    statistic_delay::start(5, 0);
    statistic_delay::end(5, 0);
    statistic_delay::writePointNow(5);
    EXPECT_EQ(statistic_delay::writtenTotal(), 1);
    EXPECT_NE(readFile(dir + "/5_end.txt").find("end[2]=0\n"), std::string::npos);
}

// Orders of point 2: order 0 is answered normally, with refusal 0. Order 1 gets an error answer
// coded 55115, which counts as answered. Order 2 is refused by the library with -1. Order 3 stays
// unanswered. The refused file lists only orders 1 and 2 with their codes, and order 3's end is
// written as 0.
TEST_F(StatisticDelayTest, TheFirstAnswerOfAnOrderWinsAndRefusalsAreKeptApart) {
    startQuiet(0);
    statistic_delay::setCount(2, 4);
    for (int i = 0; i < 4; ++i) statistic_delay::start(2, i);
    EXPECT_TRUE(statistic_delay::end(2, 0));
    const int64_t first = statistic_delay::stamp(statistic_delay::Stamp::End, 2, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(statistic_delay::end(2, 0, 55115)) << "a later answer to the same order";
    EXPECT_EQ(statistic_delay::stamp(statistic_delay::Stamp::End, 2, 0), first);
    EXPECT_EQ(statistic_delay::refusal(2, 0), 0);
    EXPECT_TRUE(statistic_delay::end(2, 1, 55115));  // the counter's error answer
    statistic_delay::refuse(2, 2, -1);               // the library refused the call: never sent
    EXPECT_EQ(statistic_delay::unanswered(2), 1) << "only order 3 still waits for its answer";

    statistic_delay::writePointNow(2);
    EXPECT_EQ(readFile(dir + "/2_refused.txt"), "refused[1]=55115\nrefused[2]=-1\n");
    EXPECT_FALSE(exists("2_due.txt")) << "no order of the point had a due time";
    EXPECT_NE(readFile(dir + "/2_end.txt").find("end[3]=0\n"), std::string::npos);
}

// The calling thread is held for 50 ms before order 10 of a loop paced at
// 1 ms. The orders that fell due during the hold are sent late, and their
// latency from the due time shows it; from the call it does not. The orders
// behind them keep their due times: the schedule is not pushed back.
TEST_F(StatisticDelayTest, APacedLoopKeepsItsScheduleThroughAStall) {
    startQuiet(0);
    constexpr unsigned kOrders = 100;
    // Nanoseconds: 1 ms between orders and a 50 ms hold.
    constexpr int64_t kInterval = 1000000;
    constexpr int64_t kHold = 50000000;
    statistic_delay::setCount(0, kOrders);
    LoopRecording recording;
    recording.samples = kOrders;
    int64_t holdEnd = 0;
    // Each order is ended inside send, so latency from the call stays far below half the hold.
    auto send = [](unsigned k) {
        statistic_delay::end(0, static_cast<int>(k));  // answered at once
        return 0;
    };
    // Only order 10 sleeps. The end of the hold is taken from the real-time clock in nanoseconds,
    // so it compares directly with the stamps.
    auto hold = [&](unsigned k) {
        if (k != 10) return;
        std::this_thread::sleep_for(std::chrono::nanoseconds(kHold));
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        holdEnd = static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    };
    int firstRefusal = 0;
    EXPECT_EQ(runPacedOrders(
                  kOrders, kInterval, recording, send, [] {}, hold, firstRefusal),
              0u);

    using Stamp = statistic_delay::Stamp;
    // Due times are measured from order 0's due time. Order k must be due exactly k ms later, so
    // order 30 is due 30000000 ns after, even though it was sent after the hold.
    const int64_t start = statistic_delay::stamp(Stamp::Due, 0, 0);
    unsigned heldOrders = 0;
    for (int k = 0; k < static_cast<int>(kOrders); ++k) {
        const int64_t due = statistic_delay::stamp(Stamp::Due, 0, k);
        const int64_t call = statistic_delay::stamp(Stamp::Start, 0, k);
        const int64_t answer = statistic_delay::stamp(Stamp::End, 0, k);
        EXPECT_EQ(due - start, k * kInterval) << "order " << k;
        EXPECT_LT(answer - call, kHold / 2) << "order " << k << ": the hold shows in the latency from the call";
        // An order is held if k >= 10 and its due time is before holdEnd. Its answer comes after
        // holdEnd, so answer minus due is at least holdEnd minus due. A 50 ms hold at a 1 ms pace
        // covers about fifty due times, and at least 40 are required.
        if (k < 10 || due >= holdEnd) continue;
        ++heldOrders;
        EXPECT_GE(answer - due, holdEnd - due) << "order " << k << " fell due during the hold";
    }
    EXPECT_GE(heldOrders, 40u);
}

}  // namespace
