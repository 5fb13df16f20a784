// The latency recorder: sample counts, completion, the files of modes 0 and 1
// and the analysis command run on them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "statistic_delay.h"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class StatisticDelayTest : public testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/probe_latency_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        statistic_delay::setOutputDir(dir);
        statistic_delay::setAnalysisCommand("");
    }
    void TearDown() override {
        statistic_delay::shutdown();
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    // Starts the recorder, then stops its writer so the test drives the passes.
    void startQuiet(int mode) {
        ASSERT_TRUE(statistic_delay::init(mode));
        statistic_delay::shutdown();
    }
    bool exists(const std::string& name) const { return access((dir + "/" + name).c_str(), F_OK) == 0; }
    std::string dir;
};

TEST_F(StatisticDelayTest, CountAboveTheTableIsIgnored) {
    statistic_delay::setCount(4, 25);
    statistic_delay::setCount(4, 10001);
    EXPECT_EQ(statistic_delay::count(4), 25);
    statistic_delay::setCount(4, 10000);
    EXPECT_EQ(statistic_delay::count(4), 10000);
}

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
    EXPECT_LE(s0, e0);
    EXPECT_LE(e0, s1);
    EXPECT_LE(s1, e1);
}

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

TEST_F(StatisticDelayTest, AnIncompletePointCanBeWrittenWithItsMissingSamplesAsZero) {
    startQuiet(0);
    statistic_delay::setCount(5, 3);
    statistic_delay::start(5, 0);
    statistic_delay::end(5, 0);
    statistic_delay::writePointNow(5);
    EXPECT_EQ(statistic_delay::writtenTotal(), 1);
    EXPECT_NE(readFile(dir + "/5_end.txt").find("end[2]=0\n"), std::string::npos);
}

}  // namespace
