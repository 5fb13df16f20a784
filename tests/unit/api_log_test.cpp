// The asynchronous logger: record pool, line formats, files, rotation,
// blocking on a full pool, and concurrent logging.
#include "log/api_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One parsed log line: the three-letter level tag and the text after the fixed-width prefix.
struct Line {
    std::string tag;
    std::string body;  // everything after "] "
};

// "[2024-01-05 09:30:00.123456789 INF] body": '#' a digit, '@' an upper-case letter.
Line ParseLine(const std::string& text) {
    // Every line must match this prefix exactly. Offset 31 is where the tag starts: 1 for '[', 10
    // for the date, 1 space, 8 for the time, 1 for '.', 9 nanosecond digits, then 1 space.
    static const std::string kShape = "[####-##-## ##:##:##.######### @@@] ";
    bool ok = text.size() >= kShape.size();
    for (std::size_t i = 0; ok && i < kShape.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        ok = kShape[i] == '#' ? std::isdigit(c) != 0 : kShape[i] == '@' ? std::isupper(c) != 0 : c == kShape[i];
    }
    if (!ok) {
        ADD_FAILURE() << "malformed line: " << text;
        // A malformed line fails the test but returns an empty Line, so callers can go on.
        return {};
    }
    return {text.substr(31, 3), text.substr(kShape.size())};
}

bool AllDigits(const std::string& text) {
    // Empty text does not count as digits, so a file name with an empty index is rejected.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Lines written by the loggers, without the writer's own start line.
std::vector<Line> RecordLines(const std::string& text) {
    // Every line, including the writer's own start line, must pass ParseLine. Only lines whose
    // body starts with ":Print():" are dropped.
    std::vector<Line> records;
    for (const std::string& line : SplitLines(text)) {
        Line parsed = ParseLine(line);
        if (parsed.body.rfind(":Print():", 0) != 0) records.push_back(parsed);
    }
    return records;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string TimeStamp(time_t seconds) {
    tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    // %Y%m%d%H%M%S gives the 14 digits the logger puts into its file names.
    strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return text;
}

class ScopedGlobalLogger {
public:
    // Swaps the test's logger into g_plogger for the scope, so the API_LOG macros and the dump
    // helpers write to it. The destructor restores whatever was there before.
    explicit ScopedGlobalLogger(OrvoLog* logger) : previous_(g_plogger.exchange(logger)) {}
    ~ScopedGlobalLogger() { g_plogger.store(previous_); }

private:
    OrvoLog* previous_;
};

// Waits (without a time limit that could fail the test) until the condition holds.
template <typename Condition>
void WaitUntil(Condition condition) {
    while (!condition()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so each test gets its own fresh directory.
        char pattern[] = "/tmp/api_log_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // setLogPath is static and so process-wide. Each test points it at its own directory, and
        // tests that change it later do so again.
        OrvoLog::setLogPath(dir_.c_str());
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Init comes before Start. FullPoolTest shows that Init already creates file index 1, and
    // Start runs the writer. The size limit is set between the two.
    std::unique_ptr<OrvoLog> StartLogger(uint64_t blocks, uint64_t block_size,
                                         int64_t max_file_size = OrvoLog::kMaxLogFileSize) {
        auto logger = std::make_unique<OrvoLog>("t", blocks, block_size);
        logger->Init();
        logger->setMaxLogFileSize(max_file_size);
        logger->Start();
        return logger;
    }

    // Files named prefix.<14-digit time>.<index> in a directory, by index.
    static std::map<int, fs::path> LogFiles(const fs::path& dir, const std::string& prefix = "t") {
        // A name is prefix, '.', 14 digits, '.', index. For "t.20240105093000.1", stamp is 2, the
        // digits occupy 2..15, '.' is at 16 and the index starts at 17, hence the minimum length
        // stamp + 16.
        std::map<int, fs::path> files;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            const std::size_t stamp = prefix.size() + 1;
            if (name.size() < stamp + 16 || name.compare(0, stamp, prefix + ".") != 0) continue;
            if (!AllDigits(name.substr(stamp, 14)) || name[stamp + 14] != '.') continue;
            const std::string index = name.substr(stamp + 15);
            // The map is keyed by the numeric index, so index 10 sorts after index 9.
            if (AllDigits(index)) files[std::stoi(index)] = entry.path();
        }
        return files;
    }

    std::string AllText(const fs::path& dir) {
        std::string text;
        // Concatenates the files in index order, which is the order the records were written.
        for (const auto& [index, path] : LogFiles(dir)) text += ReadFile(path);
        return text;
    }

    static void WaitDrained(OrvoLog& logger) {
        // The pool is drained once every block is back on the idle list, meaning the writer has
        // finished all queued records.
        WaitUntil([&] { return logger.buffer().getCounts().idle == logger.buffer().blockNumber(); });
    }

    std::string dir_;
};

// ---------------------------------------------------------------------------
// The pool
// ---------------------------------------------------------------------------
TEST(LogBufferTest, ChainsMoveThroughTheListsAndReturnWhole) {
    LOGBuffer pool(8, 32);
    // A chain of 3 linked records comes out of the 8-block pool, leaving 5 idle.
    LOGZoneQueue* chain = pool.GetIdleLogZQ(3);
    ASSERT_NE(chain, nullptr);
    int length = 0;
    for (LOGZoneQueue* record = chain; record != nullptr; record = record->next) ++length;
    EXPECT_EQ(length, 3);
    // Consecutive records in a chain point at zones exactly one block size (32) apart.
    EXPECT_EQ(chain->next->zone - chain->zone, 32);
    auto counts = pool.getCounts();
    EXPECT_EQ(counts.idle, 5u);
    EXPECT_EQ(counts.busy, 3u);

    LOGZoneQueue* single = pool.GetIdleLogZQ(1);
    pool.ReleaseIdleLogZQ(chain);
    pool.ReleaseIdleLogZQ(single);
    counts = pool.getCounts();
    EXPECT_EQ(counts.used, 2u);
    EXPECT_EQ(counts.busy, 2u);

    // Used records come back in the order they were queued.
    EXPECT_EQ(pool.GetUsedLogZQ(), chain);  // in queueing order
    EXPECT_EQ(pool.GetUsedLogZQ(), single);
    pool.ReleaseUsedLogZQ(chain);
    pool.ReleaseUsedLogZQ(single);
    counts = pool.getCounts();
    // The 3-record chain returns whole, so all 8 blocks are idle again.
    EXPECT_EQ(counts.idle, 8u);
    EXPECT_EQ(counts.busy, 0u);
    EXPECT_EQ(counts.used, 0u);
}

TEST(LogBufferTest, InconsistentReturnsThrowAndReleasedPoolHandsOutNothing) {
    LOGBuffer pool(4, 16);
    // This record never came from the pool, so both release paths must reject it with a
    // runtime_error.
    LOGZoneQueue stray{nullptr, nullptr, {0, 0}, LL_INFO, 0, 0, nullptr, 0, false};
    try {
        pool.ReleaseIdleLogZQ(&stray);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Serious problem in log system, please check the code[idle]");
    }
    try {
        pool.ReleaseUsedLogZQ(&stray);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Serious problem in log system, please check the code[used]: 3");
    }
    // Asking for more blocks than the pool holds (5 of 4) gives null and does not wait.
    EXPECT_EQ(pool.GetIdleLogZQ(5), nullptr);  // more than the pool holds
    pool.Release();
    // After Release, the pool hands out neither idle nor used records.
    EXPECT_EQ(pool.GetIdleLogZQ(1), nullptr);
    EXPECT_EQ(pool.GetUsedLogZQ(), nullptr);
}

// ---------------------------------------------------------------------------
// Line formats
// ---------------------------------------------------------------------------
TEST_F(LoggerTest, TextLinesCarryTimeTagFunctionLineThreadTagAndMessage) {
    auto logger = StartLogger(16, 256);
    // Maps each level to the three-letter tag written in its lines.
    const std::vector<std::pair<LOGLevel, std::string>> levels = {
        {LL_TRACE, "TRC"}, {LL_WARN, "WAN"},      {LL_INFO, "INF"}, {LL_ERROR, "ERR"},
        {LL_FATAL, "FTL"}, {LL_EXCEPTION, "EXC"}, {LL_DEBUG, "DBG"}};
    for (const auto& [level, tag] : levels)
        logger->Log(level, "file.cpp", 321, "Fn", "[pid:1 tid:2]: ", "value %d of %s", 7, tag.c_str());
    logger->Stop();

    const std::vector<Line> records = RecordLines(AllText(dir_));
    ASSERT_EQ(records.size(), levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        EXPECT_EQ(records[i].tag, levels[i].second);
        // Body layout: ':' function '():' line ': ' then the caller's tag text and the formatted
        // message. The file name does not appear.
        EXPECT_EQ(records[i].body, ":Fn():321: [pid:1 tid:2]: value 7 of " + levels[i].second);
    }
}

TEST_F(LoggerTest, MacrosTagRecordsWithProcessAndKernelThreadIds) {
    auto logger = StartLogger(16, 256);
    {
        ScopedGlobalLogger global(logger.get());
        API_LOG_WARN("macro %s", "call");
        // The second record is logged from a thread joined at once, so its tag carries that
        // thread's id and not the test thread's.
        std::thread([] { API_LOG_ERROR("from another thread"); }).join();
    }
    logger->Stop();
    const std::vector<Line> records = RecordLines(AllText(dir_));
    ASSERT_EQ(records.size(), 2u);
    const std::string tag = "[pid:" + std::to_string(getpid()) + " tid:" + std::to_string(gettid()) + "]: ";
    EXPECT_EQ(records[0].tag, "WAN");
    // The macro records its enclosing function, which for a gtest test is TestBody.
    EXPECT_EQ(records[0].body.rfind(":TestBody():", 0), 0u) << records[0].body;
    EXPECT_TRUE(EndsWith(records[0].body, tag + "macro call")) << records[0].body;
    EXPECT_EQ(records[1].body.find(tag), std::string::npos);  // its own thread id
    EXPECT_TRUE(EndsWith(records[1].body, "from another thread"));
}

TEST(ThreadTagTest, ForkedChildTagsWithItsOwnProcessId) {
    const std::string parent_tag = orvoLogThreadTag();
    // The parent captures its own tag first, then checks after the child exits that forking did
    // not change it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string expected = "[pid:" + std::to_string(getpid()) + " tid:" + std::to_string(gettid()) + "]: ";
        // _exit skips atexit handlers and gtest's teardown in the child. Only the exit status
        // reports the result.
        _exit(expected == orvoLogThreadTag() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(parent_tag, orvoLogThreadTag());
}

TEST_F(LoggerTest, OverLongMessageIsCutAtTheBlockEnd) {
    constexpr uint64_t kBlockSize = 128;
    auto logger = StartLogger(8, kBlockSize);
    const std::string message(500, 'x');
    logger->Log(LL_INFO, "f", 1, "Fn", "T: ", "%s", message.c_str());
    logger->Log(LL_INFO, "f", 2, "Fn", "T: ", "short");
    logger->Stop();
    const std::vector<Line> records = RecordLines(AllText(dir_));
    ASSERT_EQ(records.size(), 2u);
    const std::string prefix = ":Fn():1: T: ";
    // The block's 128 bytes hold 127 characters of prefix and message. With the 12-character
    // prefix ":Fn():1: T: ", that leaves 115 x's.
    EXPECT_EQ(records[0].body, prefix + std::string(kBlockSize - 1 - prefix.size(), 'x'));
    EXPECT_EQ(records[1].body, ":Fn():2: T: short");  // a reused block carries no leftovers
}

TEST_F(LoggerTest, HexRecordsPrintEveryByteAcrossBlocks) {
    auto logger = StartLogger(16, 16);
    // 40 bytes span three 16-byte blocks, so the hex record must be joined across blocks.
    std::vector<unsigned char> data(40);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7);
    std::string expected;
    for (unsigned char byte : data) {
        char hex[4];
        // Each byte is written as two upper-case hex digits and a space, so 16 bytes give 48
        // characters.
        snprintf(hex, sizeof hex, "%02hhX ", byte);
        expected += hex;
    }
    logger->LogHex(LL_TRACE_HEX, "f", 1, "Fn", data.data(), data.size());
    logger->LogHex(LL_ERROR_HEX, "f", 2, "Fn", data.data(), 16);  // exactly one block of data
    {
        ScopedGlobalLogger global(logger.get());
        API_LOG_HEX(LL_INFO, data.data(), 3);  // a text level keeps its bytes
    }
    logger->Stop();

    const std::vector<Line> records = RecordLines(AllText(dir_));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].tag, "THX");
    EXPECT_EQ(records[0].body, expected);
    EXPECT_EQ(records[1].tag, "EHX");
    EXPECT_EQ(records[1].body, expected.substr(0, 16 * 3));
    EXPECT_EQ(records[2].tag, "INF");
    EXPECT_EQ(records[2].body, expected.substr(0, 3 * 3));
    // After Stop, every block used by the multi-block hex records is back on the idle list.
    EXPECT_EQ(logger->buffer().getCounts().idle, 16u);
}

TEST_F(LoggerTest, BufferDumpsLogSixteenByteRows) {
    auto logger = StartLogger(16, 256);
    unsigned char data[20];
    for (int i = 0; i < 20; ++i) data[i] = static_cast<unsigned char>(i < 16 ? 'A' + i : 0x7E + i);
    {
        ScopedGlobalLogger global(logger.get());
        // 20 bytes give two rows, 16 and then 4. Of the two DmaPrint calls, only one line arrives,
        // tagged DBG.
        WiresharkPrint(data, sizeof data);
        DmaPrint(data, 4, false);
        DmaPrint(data, 4, true);
    }
    logger->Stop();
    const std::vector<Line> records = RecordLines(AllText(dir_));
    ASSERT_EQ(records.size(), 3u);
    const std::string tag = "[pid:" + std::to_string(getpid()) + " tid:" + std::to_string(gettid()) + "]: ";
    EXPECT_EQ(records[0].tag, "INF");
    EXPECT_TRUE(
        EndsWith(records[0].body, tag + "0000  41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 ABCDEFGHIJKLMNOP"))
        << records[0].body;
    // 0x8E..0x91: above the printable range, shown as dots.
    EXPECT_TRUE(EndsWith(records[1].body, tag + "0010 " + std::string(36, ' ') + " 8E 8F 90 91 ...."))
        << records[1].body;
    EXPECT_EQ(records[2].tag, "DBG");
    // A short row is right-aligned. The 12 missing bytes of 3 columns each become 36 spaces before
    // the 4 bytes.
    EXPECT_TRUE(EndsWith(records[2].body, tag + "0000 " + std::string(36, ' ') + " 41 42 43 44 ABCD"))
        << records[2].body;
}

TEST_F(LoggerTest, LogExceptionLogsAndThrowsTheRecordText) {
    auto logger = StartLogger(8, 256);
    try {
        // The thrown text is the same "(line-function): message" that is written as the record
        // body.
        logger->LogException(LL_EXCEPTION, "f", 77, "Fn", "bad value %d", 5);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "(77-Fn): bad value 5");
    }
    logger->Stop();
    const std::vector<Line> records = RecordLines(AllText(dir_));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].tag, "EXC");
    EXPECT_EQ(records[0].body, "(77-Fn): bad value 5");
}

TEST_F(LoggerTest, StopLogSilencesLogging) {
    auto logger = StartLogger(8, 256);
    logger->Log(LL_INFO, "f", 1, "Fn", "", "kept");
    // StopLog is static and turns logging off for the whole process until Start is called again.
    OrvoLog::StopLog();
    logger->Log(LL_INFO, "f", 2, "Fn", "", "dropped");
    logger->Start();  // logging enabled again for the process
    logger->Log(LL_INFO, "f", 3, "Fn", "", "kept again");
    // LL_MAX is not a real level, so nothing is written for it.
    logger->Log(LL_MAX, "f", 4, "Fn", "", "not a level");
    logger->Stop();
    logger->Log(LL_INFO, "f", 5, "Fn", "", "after stop");
    const std::vector<Line> records = RecordLines(AllText(dir_));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].body, ":Fn():1: kept");
    EXPECT_EQ(records[1].body, ":Fn():3: kept again");
}

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------
TEST_F(LoggerTest, ProcessLoggerIsCreatedOnceInTheLogsDirectoryBesideTheWorkingDirectory) {
    // The process logger lives until the process ends: a second run in the
    // same process (--gtest_repeat) finds the one the first run created.
    if (g_plogger.load() != nullptr) GTEST_SKIP() << "the process logger was created earlier in this process";
    // With the working directory in run, the relative path "../logs" resolves to dir_/logs.
    fs::create_directories(fs::path(dir_) / "logs");
    fs::create_directories(fs::path(dir_) / "run");
    const fs::path previous = fs::current_path();
    fs::current_path(fs::path(dir_) / "run");
    OrvoLog::setLogPath("../logs");
    OrvoLog* logger = createProcessLogger();
    // A second call returns the same logger, which is also the one published in g_plogger.
    EXPECT_EQ(createProcessLogger(), logger);
    EXPECT_EQ(g_plogger.load(), logger);
    EXPECT_EQ(logger->buffer().blockNumber(), 40960u);
    EXPECT_EQ(logger->buffer().BlockSize(), OrvoLog::traceSql() ? 8192u : 4096u);
    API_LOG_INFO("process logger %d", 1);
    logger->Stop();
    fs::current_path(previous);

    // The process logger names its files "orvoApi@<pid>" followed by the usual stamp and index.
    const auto files = LogFiles(fs::path(dir_) / "logs", "orvoApi@" + std::to_string(getpid()));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.begin()->first, 1);
    EXPECT_NE(ReadFile(files.begin()->second).find("process logger 1"), std::string::npos);
}

TEST_F(LoggerTest, MissingLogDirectoryFallsBackToTheWorkingDirectory) {
    const fs::path previous = fs::current_path();
    // The working directory moves first, so the fallback file lands inside the temporary directory
    // and is removed with it.
    fs::current_path(dir_);
    OrvoLog::setLogPath((dir_ + "/missing").c_str());
    auto logger = StartLogger(8, 256);
    logger->Log(LL_INFO, "f", 1, "Fn", "", "here");
    logger->Stop();
    fs::current_path(previous);
    const auto files = LogFiles(dir_);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(RecordLines(ReadFile(files.at(1))).at(0).body, ":Fn():1: here");
}

TEST_F(LoggerTest, RotatesWhenTheFileReachesTheThreshold) {
    constexpr int64_t kThreshold = 1000;
    auto logger = StartLogger(16, 256, kThreshold);
    // Forty records of about 60 bytes each against a 1000-byte threshold force at least three
    // files.
    for (int i = 0; i < 40; ++i) logger->Log(LL_INFO, "f", 1, "Fn", "", "record %02d", i);
    logger->Stop();

    const auto files = LogFiles(dir_);
    ASSERT_GE(files.size(), 3u);
    std::string text;
    int expected_index = 1;
    for (const auto& [index, path] : files) {
        EXPECT_EQ(index, expected_index++);
        const std::string content = ReadFile(path);
        if (index != files.rbegin()->first) {
            // Rotated at the first record that found the threshold reached.
            const std::vector<std::string> lines = SplitLines(content);
            // A rotated file reached the threshold only with its last line. For example, a
            // 1040-byte file whose last line is 59 characters held 1040 - 59 - 1 = 980 bytes
            // before it, under 1000.
            EXPECT_GE(static_cast<int64_t>(content.size()), kThreshold);
            EXPECT_LT(static_cast<int64_t>(content.size() - lines.back().size() - 1), kThreshold);
        }
        text += content;
    }
    const std::vector<Line> records = RecordLines(text);
    ASSERT_EQ(records.size(), 40u);
    for (int i = 0; i < 40; ++i) {
        char expected[32];
        snprintf(expected, sizeof expected, ":Fn():1: record %02d", i);
        EXPECT_EQ(records[i].body, expected);
    }
}

// The log holds account ids, addresses and terminal fingerprints: a new file
// is the owner's alone, and a child process the application starts does not
// inherit its descriptor.
TEST_F(LoggerTest, NewFilesAreOwnerOnlyAndNotInheritedByChildren) {
    // With umask 022, a file created with the default 0666 would come out 0644. Seeing 0600 shows
    // the logger sets the mode itself.
    const mode_t previousMask = umask(022);
    auto logger = StartLogger(8, 256);
    logger->Log(LL_INFO, "f", 1, "Fn", "", "account 100200300400");
    // Waiting for the writer to drain ensures the file exists and is open before it is inspected.
    WaitDrained(*logger);
    const auto files = LogFiles(dir_);
    ASSERT_EQ(files.size(), 1u);
    struct stat st {};
    ASSERT_EQ(stat(files.at(1).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    int descriptors = 0;
    // Counts the process's descriptors that point at the log file. There must be exactly one, and
    // it must be close-on-exec.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(entry.path(), error) != files.at(1)) continue;
        ++descriptors;
        const int flags = fcntl(std::stoi(entry.path().filename().string()), F_GETFD);
        EXPECT_TRUE(flags >= 0 && (flags & FD_CLOEXEC) != 0);
    }
    EXPECT_EQ(descriptors, 1);
    logger->Stop();
    umask(previousMask);
}

class ExistingFileTest : public LoggerTest {
protected:
    // The first file name for this second and the next thirty, so that the
    // logger's first candidate exists whenever it opens, also on a machine
    // so loaded that the logger starts seconds later.
    void PrecreateFirstFiles(const std::string& content, uintmax_t size) {
        // Thirty-one files cover this second and the next thirty. resize_file then fixes each
        // file's size exactly.
        const time_t now = time(nullptr);
        for (time_t t = now; t <= now + 30; ++t) {
            const fs::path path = fs::path(dir_) / ("t." + TimeStamp(t) + ".1");
            std::ofstream(path, std::ios::binary) << content;
            fs::resize_file(path, size);
        }
    }
};

TEST_F(ExistingFileTest, SmallExistingFileIsAppendedToAndCountsTowardsRotation) {
    const std::string old_text = std::string(4999, 'o') + "\n";
    PrecreateFirstFiles(old_text, old_text.size());
    auto logger = std::make_unique<OrvoLog>("t", 8, 256);
    logger->Init();
    // The first record still fits; the existing 5000 bytes then fill the file.
    logger->setMaxLogFileSize(static_cast<int64_t>(old_text.size()) + 1);
    logger->Start();
    logger->Log(LL_INFO, "f", 1, "Fn", "", "next file");
    logger->Stop();

    const auto files = LogFiles(dir_);
    // The writer's start line is appended after the old text in index 1. That fills the file, and
    // the record itself goes to index 2.
    ASSERT_EQ(files.count(2), 1u);
    int appended = 0;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        if (!EndsWith(entry.path().string(), ".1")) continue;
        const std::string content = ReadFile(entry.path());
        // Files for the other seconds stay untouched, so exactly one ".1" file must have changed.
        if (content == old_text) continue;  // a spare for another second
        ++appended;
        EXPECT_EQ(content.rfind(old_text, 0), 0u);
        EXPECT_NE(content.find("OrvoLog Thread pid ["), std::string::npos);
    }
    EXPECT_EQ(appended, 1);
    const std::vector<Line> moved = RecordLines(ReadFile(files.at(2)));
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].body, ":Fn():1: next file");
}

TEST_F(ExistingFileTest, FullExistingFileIsSkippedForTheNextIndex) {
    // Empty content resized to the full limit makes a sparse file that already counts as full. The
    // logger must leave it alone and start at index 2.
    PrecreateFirstFiles("", static_cast<uintmax_t>(OrvoLog::kMaxLogFileSize));  // sparse
    auto logger = StartLogger(8, 256);
    logger->Log(LL_INFO, "f", 1, "Fn", "", "fresh");
    logger->Stop();
    const auto files = LogFiles(dir_);
    ASSERT_EQ(files.count(2), 1u);
    EXPECT_EQ(RecordLines(ReadFile(files.at(2))).at(0).body, ":Fn():1: fresh");
    for (const auto& entry : fs::directory_iterator(dir_)) {
        if (EndsWith(entry.path().string(), ".1")) {
            // Every precreated file keeps its full size, so nothing was appended to any of them.
            EXPECT_EQ(fs::file_size(entry.path()), static_cast<uintmax_t>(OrvoLog::kMaxLogFileSize));
        }
    }
}

TEST_F(LoggerTest, SetLogPathMovesTheNextRecordToANewFileThere) {
    const fs::path second_dir = fs::path(dir_) / "second";
    fs::create_directories(second_dir);
    auto logger = StartLogger(8, 256);
    logger->Log(LL_INFO, "f", 1, "Fn", "", "first");
    WaitDrained(*logger);
    // After the path changes, the next record opens a new file in the new directory. Its index
    // continues at 2 and does not restart at 1.
    OrvoLog::setLogPath(second_dir.c_str());
    logger->Log(LL_INFO, "f", 2, "Fn", "", "second");
    logger->Stop();

    const auto first_files = LogFiles(dir_);
    ASSERT_EQ(first_files.size(), 1u);
    const std::vector<Line> first = RecordLines(ReadFile(first_files.at(1)));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].body, ":Fn():1: first");
    const auto second_files = LogFiles(second_dir);
    ASSERT_EQ(second_files.size(), 1u);
    const std::vector<Line> second = RecordLines(ReadFile(second_files.at(2)));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].body, ":Fn():2: second");
}

// ---------------------------------------------------------------------------
// A full pool
// ---------------------------------------------------------------------------
class FullPoolTest : public LoggerTest {
protected:
    // Four blocks: one held by the stalled writer and three queued fill the pool.
    static constexpr uint64_t kBlocks = 4;

    // Holds the log file's advisory lock, so the writer stops inside its
    // first record and frees nothing; then takes every free block.
    void ExhaustPoolBehindLock(OrvoLog& logger, int& serial) {
        // The pool must be drained first, so the record that follows is the only one the writer
        // picks up before it stalls.
        WaitDrained(logger);
        ASSERT_EQ(flock(lock_fd_, LOCK_EX), 0);
        logger.Log(LL_INFO, "f", 1, "Fn", "", "queued %d", serial++);
        // used 0 and busy 1 means the writer took that record and is stuck writing it behind the
        // lock.
        WaitUntil([&] {
            const auto counts = logger.buffer().getCounts();
            return counts.used == 0 && counts.busy == 1;  // the writer holds it
        });
        while (logger.buffer().getCounts().idle > 0) logger.Log(LL_INFO, "f", 1, "Fn", "", "queued %d", serial++);
    }

    // Logs from a separate thread. done turns true only when Log returns, so a false value shows
    // the thread is still waiting for a block.
    std::thread LogInBackground(OrvoLog& logger, const char* text, std::atomic<bool>& done) {
        return std::thread([&logger, text, &done] {
            logger.Log(LL_INFO, "f", 2, "Fn", "", "%s", text);
            done = true;
        });
    }

    int lock_fd_ = -1;
};

TEST_F(FullPoolTest, LoggerWaitsForAFreeBlockAndStopReleasesWaiters) {
    auto logger = std::make_unique<OrvoLog>("t", kBlocks, 256);
    logger->Init();
    // Init has already created file index 1. Opening it before Start lets the test take the same
    // file's lock.
    const fs::path file = LogFiles(dir_).at(1);
    lock_fd_ = open(file.c_str(), O_RDONLY);
    ASSERT_GE(lock_fd_, 0);
    logger->Start();
    // Waits until the start line is written, so the lock then stalls a record and not the start
    // line.
    WaitUntil([&] { return fs::file_size(file) > 0; });  // the writer's start line is out
    int serial = 0;

    // Full pool: the logging thread waits until the writer frees a block.
    ExhaustPoolBehindLock(*logger, serial);
    std::atomic<bool> waited{false};
    std::thread waiting = LogInBackground(*logger, "waited", waited);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(waited.load());
    // Unlocking lets the writer finish, free blocks and wake the waiting thread.
    flock(lock_fd_, LOCK_UN);
    waiting.join();

    // Full again: Stop lets the waiting thread go without logging, and the
    // writer still prints everything that was queued.
    ExhaustPoolBehindLock(*logger, serial);
    std::atomic<bool> released{false};
    std::thread dropped = LogInBackground(*logger, "dropped", released);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(released.load());
    // Stop runs on its own thread because it waits for the stalled writer. The waiter must be
    // released while the lock is still held.
    std::thread stopper([&] { logger->Stop(); });
    dropped.join();
    EXPECT_TRUE(released.load());
    // Only after the waiter is seen released is the lock dropped, letting Stop finish writing the
    // queue.
    flock(lock_fd_, LOCK_UN);
    stopper.join();
    close(lock_fd_);

    std::vector<std::string> bodies;
    for (const Line& record : RecordLines(AllText(dir_))) bodies.push_back(record.body);
    std::vector<std::string> expected;
    for (int i = 0; i < serial; ++i) {
        expected.push_back(":Fn():1: queued " + std::to_string(i));
        // The first round queues 0 to 3 (one held by the writer, three filling the pool). "waited"
        // is logged right after 3. The dropped record never appears.
        if (i + 1 == static_cast<int>(kBlocks)) expected.push_back(":Fn():2: waited");
    }
    EXPECT_EQ(bodies, expected);
}

// ---------------------------------------------------------------------------
// Several logging threads
// ---------------------------------------------------------------------------
TEST_F(LoggerTest, ConcurrentThreadsLoseAndInterleaveNothing) {
    constexpr int kThreads = 4;
    constexpr int kRecords = 2000;
    // With only 32 blocks for four busy threads, Log often waits for a free block.
    auto logger = StartLogger(32, 256);  // small: the loggers wait for the writer often
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&logger, t] {
            for (int i = 0; i < kRecords; ++i)
                logger->Log(LL_INFO, "f", 1, "Fn", orvoLogThreadTag(), "thread %d record %d payload %s", t, i,
                            "abcdefghijklmnopqrstuvwxyz");
        });
    }
    for (std::thread& thread : threads) thread.join();
    logger->Stop();

    std::vector<int> next(kThreads, 0);
    int count = 0;
    for (const Line& record : RecordLines(AllText(dir_))) {
        int thread = -1;
        int serial = -1;
        int end = 0;
        char payload[32] = {};
        // %n records where parsing stopped, and %31s fits payload[32]. Requiring end to equal the
        // body length rejects any trailing text from another record.
        const int fields = sscanf(record.body.c_str(), ":Fn():1: [pid:%*d tid:%*d]: thread %d record %d payload %31s%n",
                                  &thread, &serial, payload, &end);
        ASSERT_TRUE(fields == 3 && end == static_cast<int>(record.body.size()) && thread >= 0 && thread < kThreads &&
                    std::string(payload) == "abcdefghijklmnopqrstuvwxyz")
            << record.body;
        // Each thread's serial numbers must arrive in order with no gap, so none were lost or
        // reordered.
        EXPECT_EQ(serial, next[thread]++);  // each thread's records in order, none lost
        ++count;
    }
    EXPECT_EQ(count, kThreads * kRecords);
    // After Stop, all 32 blocks are idle again.
    EXPECT_EQ(logger->buffer().getCounts().idle, 32u);
}

TEST(LoggerEnvironmentTest, TraceSqlFollowsTheEnvironment) {
    setenv("NRB_TRACE_SQL", "1", 1);
    // GetEnv re-reads the environment, so traceSql follows each setenv and unsetenv only after
    // this call.
    OrvoLog::GetEnv();
    EXPECT_TRUE(OrvoLog::traceSql());
    unsetenv("NRB_TRACE_SQL");
    OrvoLog::GetEnv();
    EXPECT_FALSE(OrvoLog::traceSql());
}

}  // namespace
