/*
 * Tests the static helpers of CommonUtils case by case: URL and address checks, digit and text
 * helpers, string splitting, numeric conversions and checksums, file size and checksum, config and
 * tag-value parsing, core binding, identity, timing, the latency summary, the hex dump and the
 * running flags. Files go under the test's temporary directory with per-process names and are
 * removed at the end of their case. The running-flag case expects both flags cleared at its start,
 * so no earlier case in the process may set them.
 */
#include "common_utils/api_common_utils.h"

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using Api::utils::CommonUtils;

namespace {

std::string TempPath(const std::string& name) {
    // Named per process: CTest runs the cases in parallel.
    return ::testing::TempDir() + "api_common_utils_" + std::to_string(getpid()) + "_" + name;
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

struct UrlCase {
    const char* url;
    bool checkManagerPort;
    bool valid;
};

TEST(CommonUtilsTest, UrlCheck) {
    // Each case holds the URL, whether the manager-port rule applies, and the expected verdict;
    // the failure message names both inputs.
    const UrlCase cases[] = {
        {nullptr, false, false},
        {"tcp://192.168.1.10:6001", false, true},
        {"tcp://192.168.1.10:6001", true, false},  // manager port must exceed 50000
        {"tcp://10.0.0.1:50000", true, false},
        {"TCP://10.0.0.1:50001", true, true},  // protocol letters in either case
        {"tcp://10.0.0.1", false, true},       // the port is not required here
        {"tcp://10.0.0.1", true, false},
        {"tcp://192.168.1.10/x:1", false, false},  // '/' after the address
        {"tcp://192.0.2.4:1/x", false, false},
        {"tcp://host:1", false, false},             // host names are not accepted
        {"tcp192.0.2.4", false, false},             // no ':'
        {"t1p://1.2.3.4:5", false, false},          // protocol not letters only
        {"://1.2.3.4:5", false, false},             // no protocol at all
        {"tcp://255.255.255.255:5", false, false},  // inet_addr's error value
        {"tcp://1.2.3.256:5", false, false},
        {"tcp://1.2.3:5", false, false},  // inet_addr takes it, the quad test does not
        {"tcp://01.2.3.4:5", false, true},
        {"udp://1.2.3.4:9000", false, true},
        {"tcp://", false, false},
        {"tcp:", false, false},
    };
    for (const UrlCase& c : cases) {
        EXPECT_EQ(CommonUtils::urlcheck(c.url, c.checkManagerPort), c.valid)
            << (c.url ? c.url : "(null)") << " manager port check " << c.checkManagerPort;
    }
}

TEST(CommonUtilsTest, IsValidIp) {
    // Leading zeros are accepted, while a piece too large for any integer, a sign, a space or a
    // fifth piece rejects the address.
    const std::pair<const char*, bool> cases[] = {
        {"1.2.3.4", true},         {"01.2.3.4", true},  {"0.0.0.0", true},
        {"255.255.255.255", true}, {"1.2.3", false},    {"1.2.3.256", false},
        {"1.2.3.4.5", false},      {"1.2.3.4.", false}, {"1..2.3", false},  // an empty piece is not a number
        {".1.2.3", false},         {"", false},         {"a.b.c.d", false},
        {"1.2.3.-4", false},       {"1.2.3. 4", false}, {"99999999999999999999.1.1.1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CommonUtils::isValidIp(c.first), c.second) << c.first;
    }
}

TEST(CommonUtilsTest, ValidDigit) {
    EXPECT_TRUE(CommonUtils::validDigit("0123456789"));
    // An empty string counts as all digits, while a null pointer does not.
    EXPECT_TRUE(CommonUtils::validDigit(""));
    EXPECT_FALSE(CommonUtils::validDigit("12a"));
    EXPECT_FALSE(CommonUtils::validDigit(" 1"));
    EXPECT_FALSE(CommonUtils::validDigit(nullptr));
}

struct SplitCase {
    const char* text;
    const char* delimiter;
    std::vector<std::string> parts;
};

TEST(CommonUtilsTest, SplitString) {
    // A trailing delimiter adds no empty last piece, so "a,,b," gives three parts, but a leading
    // one does add an empty first piece. A two-character delimiter is consumed as a unit, so
    // "a;;b;;" gives two parts.
    const SplitCase cases[] = {
        {"a,,b,", ",", {"a", "", "b"}},
        {",a", ",", {"", "a"}},
        {"abc", ",", {"abc"}},
        {"", ",", {}},
        {",", ",", {""}},
        {"a;;b;;", ";;", {"a", "b"}},
        {"tcp://1.2.3.4:5;tcp://1.2.3.5:5", ";", {"tcp://1.2.3.4:5", "tcp://1.2.3.5:5"}},
        {"abc", "", {"abc"}},  // no delimiter: the whole text
    };
    for (const SplitCase& c : cases) {
        std::vector<std::string> parts;
        CommonUtils::splitString(c.text, parts, c.delimiter);
        EXPECT_EQ(parts, c.parts) << "[" << c.text << "] split at [" << c.delimiter << "]";
    }
}

TEST(CommonUtilsTest, SplitStringAppendsToTheList) {
    // Pieces are appended after what the list already holds, so a caller reusing a list must clear
    // it first.
    std::vector<std::string> parts{"kept"};
    CommonUtils::splitString("x,y", parts, ",");
    EXPECT_EQ(parts, (std::vector<std::string>{"kept", "x", "y"}));
}

TEST(CommonUtilsTest, NumericHelpers) {
    // The tolerance is one-sided: 1e-5 and 0 count as zero, while -1e-5 and 2e-5 do not.
    EXPECT_TRUE(CommonUtils::isZeroOfDouble(1e-5));
    EXPECT_FALSE(CommonUtils::isZeroOfDouble(-1e-5));
    EXPECT_TRUE(CommonUtils::isZeroOfDouble(0.0));
    EXPECT_FALSE(CommonUtils::isZeroOfDouble(2e-5));

    // The checksum is the byte sum kept to its low byte: 97 + 98 + 99 = 294 = 0x126 gives 0x26,
    // and 0xff + 0x02 = 0x101 gives 0x01.
    EXPECT_EQ(CommonUtils::calcChecksum("abc", 3), 0x26);
    const char wraps[] = {'\xff', '\x02'};
    EXPECT_EQ(CommonUtils::calcChecksum(wraps, 2), 0x01);
    EXPECT_EQ(CommonUtils::calcChecksum("", 0), 0);

    std::vector<uint64_t> values{UINT64_MAX, 3, 0, UINT64_MAX - 1, 3};
    // The values at the top of the unsigned range check that the comparator orders the full range;
    // the duplicate 3s stay side by side.
    std::qsort(values.data(), values.size(), sizeof(uint64_t), CommonUtils::compare_uint64);
    EXPECT_EQ(values, (std::vector<uint64_t>{0, 3, 3, UINT64_MAX - 1, UINT64_MAX}));
}

TEST(CommonUtilsTest, DoubleStringToInt) {
    // Values are scaled by 10^8: "12.5" gives 1250000000. "184467440737.1" scales to
    // 18446744073710000000, above UINT64_MAX (18446744073709551615), so it saturates, while a
    // leading '.', a minus sign or empty text gives 0.
    const std::pair<const char*, uint64_t> cases[] = {
        {"12.5", 1250000000ULL},
        {"3", 300000000ULL},
        {"0.00000001", 1ULL},
        {"1.123456789", 112345678ULL},  // digits beyond the eighth are dropped
        {"7.", 700000000ULL},
        {".5", 0ULL},
        {"12345678901234567890.1", 0ULL},  // '.' beyond position 19
        {"184467440737.1", UINT64_MAX},    // too large: saturates
        {"999999999999999999", UINT64_MAX},
        {"-1.5", 0ULL},
        {"", 0ULL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CommonUtils::doubleStringToInt(c.first), c.second) << c.first;
    }
}

TEST(CommonUtilsTest, ConvertMsgToHex) {
    struct Case {
        const char* src;
        std::vector<unsigned char> bytes;
        int reached;
    };
    // Source characters are read in pairs, one byte per pair, and the result counts the characters
    // consumed: "abc" reaches 2 and gives one byte. In "z1" the 'z' adds nothing, so the byte is
    // 0x01.
    const Case cases[] = {
        {"0aFf", {0x0a, 0xff}, 4},
        {"abc", {0xab}, 2},  // a lone last character is not converted
        {"z1", {0x01}, 2},   // a non-digit leaves the value unchanged
        {"", {}, 0},
    };
    for (const Case& c : cases) {
        char dst[8] = {};
        int dstLen = -1;
        int reached = CommonUtils::convertMsgToHex(dst, dstLen, c.src, static_cast<int>(std::strlen(c.src)));
        EXPECT_EQ(reached, c.reached) << c.src;
        ASSERT_EQ(dstLen, static_cast<int>(c.bytes.size())) << c.src;
        for (int i = 0; i < dstLen; ++i) EXPECT_EQ(static_cast<unsigned char>(dst[i]), c.bytes[i]) << c.src;
    }
}

TEST(CommonUtilsTest, CharacterAndTextHelpers) {
    // The expected results pin the helper's current behaviour: false for backspace, tab, newline,
    // form feed, carriage return and space, and true for vertical tab, letters, digits and NUL.
    for (char c : {'\b', '\t', '\n', '\f', '\r', ' '}) EXPECT_FALSE(CommonUtils::isSpace(c)) << int(c);
    for (char c : {'\v', 'a', '0', '\0'}) EXPECT_TRUE(CommonUtils::isSpace(c)) << int(c);

    std::string line = "-a-b--c-";
    // Every occurrence of the given character is removed, wherever it stands in the line.
    CommonUtils::formatLine(line, '-');
    EXPECT_EQ(line, "abc");

    std::string name = "untouched";
    // The name is the text after the last '/'. A path without '/' is returned whole, a trailing
    // '/' gives an empty name with success, and an empty path fails and clears the output.
    EXPECT_TRUE(CommonUtils::getFilename("/a/b/c.txt", name));
    EXPECT_EQ(name, "c.txt");
    EXPECT_TRUE(CommonUtils::getFilename("plain", name));
    EXPECT_EQ(name, "plain");
    EXPECT_TRUE(CommonUtils::getFilename("/dir/", name));
    EXPECT_EQ(name, "");
    name = "x";
    EXPECT_FALSE(CommonUtils::getFilename("", name));
    EXPECT_EQ(name, "");
}

TEST(CommonUtilsTest, FileSizeAndChecksum) {
    const std::string path = TempPath("checksum.bin");
    // Two full words and a 1-byte tail padded with zeros.
    std::string content(17, '\0');
    content[0] = 1;
    content[8] = 2;
    content[16] = 5;
    WriteFile(path, content);
    EXPECT_EQ(CommonUtils::getFilesize(path), 17u);
    // Read as 64-bit words on a little-endian host, the bytes sum to 1 + 2 + 5 = 8, the 1-byte
    // tail counting as 5.
    EXPECT_EQ(CommonUtils::getFileChecksum(path), 8u);

    std::string allOnes(16, '\xff');
    allOnes.push_back('\x02');  // wraps around: (2^64-1) * 2 + 2 = 0
    WriteFile(path, allOnes);
    EXPECT_EQ(CommonUtils::getFileChecksum(path), 0u);

    // An empty path and a missing file both give a checksum and size of 0.
    EXPECT_EQ(CommonUtils::getFileChecksum(""), 0u);
    EXPECT_EQ(CommonUtils::getFileChecksum(TempPath("missing")), 0u);
    EXPECT_EQ(CommonUtils::getFilesize(TempPath("missing")), 0u);
    std::remove(path.c_str());
}

TEST(CommonUtilsTest, ReadConfig) {
    const std::string path = TempPath("read_config.txt");
    WriteFile(path,
              "# comment=1\n"
              "// comment=2\n"
              "a=1\n"
              "b = x y\n"
              "noequals\n"
              "=v\n"
              "k=\n" +
                  std::string(100, 'k') + "=long\n" + std::string(99, 'm') +
                  "=fits\n"
                  "c=3\r\n"
                  "url=tcp://1.2.3.4:5=x\n");
    std::map<std::string, std::string> config;
    CommonUtils::readConfig(path, config);
    // Lines starting with '#' or "//" are skipped, and so are lines without '=' or with an empty
    // key or value. The key keeps its spaces ("b "), while the value ends at the first whitespace
    // ("x") or at the "\r". Only the first '=' splits the line. A 99-character key fits and a
    // 100-character one is dropped.
    const std::map<std::string, std::string> expected{
        {"a", "1"}, {"b ", "x"}, {std::string(99, 'm'), "fits"}, {"c", "3"}, {"url", "tcp://1.2.3.4:5=x"},
    };
    EXPECT_EQ(config, expected);

    std::map<std::string, std::string> none;
    CommonUtils::readConfig(TempPath("missing"), none);
    EXPECT_TRUE(none.empty());
    std::remove(path.c_str());
}

TEST(CommonUtilsTest, ConvertStringToStepMap) {
    std::map<int, std::string> steps;
    EXPECT_TRUE(
        CommonUtils::convertStringToStepMap("35=D\x01"
                                            "11=abc=d\x01",
                                            steps));
    EXPECT_EQ(steps, (std::map<int, std::string>{{35, "D"}, {11, "abc=d"}}));

    std::map<int, std::string> partial;
    // Parsing stops at the first field without '=' and returns false, keeping only the fields
    // before it, so "x=1" is never read.
    EXPECT_FALSE(
        CommonUtils::convertStringToStepMap("35=D\x01"
                                            "bad\x01"
                                            "x=1",
                                            partial));
    EXPECT_EQ(partial, (std::map<int, std::string>{{35, "D"}}));
}

TEST(CommonUtilsTest, BindCoreRefusesCoresOutsideTheSetAndKeepsTheMask) {
    // The test runs on a thread of its own so the main thread's affinity stays as it was.
    std::thread worker([] {
        cpu_set_t before;
        ASSERT_EQ(sched_getaffinity(0, sizeof(before), &before), 0);
        // Core numbers outside the set must fail and leave the mask exactly as it was.
        for (int core : {-1, 1024, -5}) {
            EXPECT_FALSE(CommonUtils::bindCore(core)) << core;
            cpu_set_t after;
            ASSERT_EQ(sched_getaffinity(0, sizeof(after), &after), 0);
            EXPECT_TRUE(CPU_EQUAL(&before, &after)) << core;
        }
        int allowed = -1;
        // The lowest CPU already in the mask is chosen, so binding is allowed even under a
        // restricted CPU set.
        for (int cpu = 0; cpu < CPU_SETSIZE && allowed < 0; ++cpu) {
            if (CPU_ISSET(cpu, &before)) allowed = cpu;
        }
        ASSERT_GE(allowed, 0);
        EXPECT_TRUE(CommonUtils::bindCore(allowed));
        cpu_set_t bound;
        ASSERT_EQ(sched_getaffinity(0, sizeof(bound), &bound), 0);
        EXPECT_EQ(CPU_COUNT(&bound), 1);
        EXPECT_TRUE(CPU_ISSET(allowed, &bound));
    });
    worker.join();
}

TEST(CommonUtilsTest, ProcessAndThreadIdentity) {
    // On the main thread the kernel thread id equals the process id, and any other thread's id
    // differs.
    EXPECT_EQ(CommonUtils::getThreadId(), static_cast<long>(getpid()));
    long other = 0;
    std::thread([&other] { other = CommonUtils::getThreadId(); }).join();
    EXPECT_NE(other, static_cast<long>(getpid()));
    EXPECT_EQ(CommonUtils::getAppName(), "api_common_utils_test");
}

TEST(CommonUtilsTest, TimeStampCounter) {
    uint64_t first = CommonUtils::getUs();
    EXPECT_GE(CommonUtils::getUs(), first);
    EXPECT_GT(CommonUtils::getCpu_ghz(), 0.0f);
    EXPECT_GT(CommonUtils::getCpu_mhz(), 0u);
    // 1000 cycles at 2.0 GHz is 500 ns, and a zero clock rate gives 0.
    EXPECT_EQ(CommonUtils::to_ns(2.0f, 1000), 500u);
    EXPECT_EQ(CommonUtils::to_ns(0.0f, 1000), 0u);
}

TEST(CommonUtilsTest, LatencySummarySortsAllButTheFirstSample) {
    // With the raw flag off, every sample after the first is sorted in place and the first stays
    // put; with it on, the order is untouched. A single sample, or a null pointer with count 0, is
    // accepted.
    std::vector<uint64_t> samples{50, 9, 3, 7, 1};
    CommonUtils::printCurrentTime_ns(samples.data(), static_cast<int>(samples.size()), false);
    EXPECT_EQ(samples, (std::vector<uint64_t>{50, 1, 3, 7, 9}));

    std::vector<uint64_t> raw{5, 4};
    CommonUtils::printCurrentTime_ns(raw.data(), 2, true);
    EXPECT_EQ(raw, (std::vector<uint64_t>{5, 4}));

    uint64_t single = 42;
    CommonUtils::printCurrentTime_ns(&single, 1, false);
    CommonUtils::printCurrentTime_ns(nullptr, 0, false);
    EXPECT_EQ(single, 42u);
}

TEST(CommonUtilsTest, HexDump) {
    const char bytes[] = {'\x00', '\xab', '\xff'};
    ::testing::internal::CaptureStdout();
    CommonUtils::printHexDump(bytes, 3, "tag");
    CommonUtils::printHexDump(bytes, 1, nullptr);
    // A null tag drops the bracketed prefix, and bytes are printed as two lower-case hex digits
    // each with no separator.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "[tag] Hex dump(length=3): (00abff)\nHex dump(length=1): (00)\n");
}

TEST(CommonUtilsTest, RunningFlags) {
    // Both flags start cleared and are independent of each other. Starting twice and stopping once
    // clears the application flag, so starts are not counted.
    EXPECT_FALSE(CommonUtils::isAppRunning());
    CommonUtils::notifyStartApplication();
    CommonUtils::notifyStartApplication();
    EXPECT_TRUE(CommonUtils::isAppRunning());
    EXPECT_FALSE(CommonUtils::isApiRunning());
    CommonUtils::notifyStopApplication();
    EXPECT_FALSE(CommonUtils::isAppRunning());

    CommonUtils::notifyStartApi();
    EXPECT_TRUE(CommonUtils::isApiRunning());
    CommonUtils::notifyStopApi();
    EXPECT_FALSE(CommonUtils::isApiRunning());
}

}  // namespace
