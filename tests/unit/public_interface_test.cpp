// The static entry points of the public interface, from call to result.
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "OrvoSecuritiesTraderApi.h"
#include "log/api_log.h"
#include "log/super_log.h"

namespace {

// Scans dir for any entry whose name begins with the log prefix built from this process's id and a
// trailing dot, so log files of other processes do not count; a directory that cannot be opened
// gives false.
bool DirectoryHoldsLogFile(const std::string& dir) {
    const std::string prefix = "orvoApi@" + std::to_string(getpid()) + ".";
    DIR* handle = opendir(dir.c_str());
    if (handle == nullptr) return false;
    bool found = false;
    // The loop does not stop at the first match, so the handle is closed after a full pass either
    // way.
    while (dirent* entry = readdir(handle)) {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) found = true;
    }
    closedir(handle);
    return found;
}

}  // namespace

TEST(PublicInterface, VersionIsOneConstantText) {
    const char* first = OrvoSecuritiesTraderApi::getVersion();
    EXPECT_STREQ(first, "3.2.916-2372720");
    // The pointers are compared, not the text, so repeated calls must return the same storage.
    EXPECT_EQ(first, OrvoSecuritiesTraderApi::getVersion());
    EXPECT_STREQ(first, API_VERSION);
}

TEST(PublicInterface, ErrorZeroIsOkForEveryMarket) {
    // The market characters '1' to '4' are tried together with '0', a letter and NUL, and code 0
    // must read "OK" for each of them.
    for (char market : {'1', '2', '3', '4', '0', 'x', '\0'}) {
        EXPECT_STREQ(OrvoSecuritiesTraderApi::getErrMsg(0, market), "OK") << "market " << int(market);
    }
}

TEST(PublicInterface, UnknownErrorPointsToTheDocumentation) {
    // A very large code falls back to the documentation hint, with a real market and with NUL
    // alike.
    EXPECT_STREQ(OrvoSecuritiesTraderApi::getErrMsg(4000000000u, '1'), "check out the Api documentation");
    EXPECT_STREQ(OrvoSecuritiesTraderApi::getErrMsg(4000000000u, '\0'), "check out the Api documentation");
}

TEST(PublicInterface, FactoryReturnsIndependentObjects) {
    OrvoSecuritiesTraderApi* first = OrvoSecuritiesTraderApi::createTraderApi();
    OrvoSecuritiesTraderApi* second = OrvoSecuritiesTraderApi::createTraderApi();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // The first object is released explicitly before delete, and the second relies on delete
    // alone, so both teardown orders run.
    EXPECT_EQ(first->join(), 0);
    first->release();
    delete first;
    EXPECT_EQ(second->join(), 0);
    delete second;  // the destructor releases
}

TEST(PublicInterface, SuperLogTakesAnyNonZeroValue) {
    // Any non-zero value, such as 2, turns the verbose flag on, and 0 turns it off again, so later
    // tests start quiet.
    OrvoSecuritiesTraderApi::setApiSuperLog(2);
    EXPECT_TRUE(processSuperLog());
    OrvoSecuritiesTraderApi::setApiSuperLog(0);
    EXPECT_FALSE(processSuperLog());
}

TEST(PublicInterface, LogPathRefusesNullAndMissingDirectories) {
    EXPECT_FALSE(OrvoSecuritiesTraderApi::setApiLogPath(nullptr));
    EXPECT_FALSE(OrvoSecuritiesTraderApi::setApiLogPath("/nonexistent/orvo/log/dir"));
}

TEST(PublicInterface, LogPathMovesTheProcessLogToTheNewDirectory) {
    char dir_template[] = "/tmp/orvo_log_path_XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template;

    OrvoSecuritiesTraderApi* api = OrvoSecuritiesTraderApi::createTraderApi();  // creates the logger
    // setApiLogPath accepts only an existing directory, which is why the fresh mkdtemp directory
    // is passed.
    ASSERT_TRUE(OrvoSecuritiesTraderApi::setApiLogPath(dir.c_str()));
    API_LOG_INFO("record after the log path changed");

    bool found = false;
    // The log file can appear after the call returns, so the directory is polled every 10 ms for
    // at most 200 attempts, about two seconds, and polling stops at the first find.
    for (int attempt = 0; attempt < 200 && !found; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        found = DirectoryHoldsLogFile(dir);
    }
    EXPECT_TRUE(found) << "no log file appeared in " << dir;
    delete api;
}

TEST(PublicInterface, SpiThatOverridesNothingAcceptsEveryEvent) {
    // A spi that overrides nothing must take each callback with null records, negative codes and
    // either last flag; the test passes if every call returns.
    OrvoSecuritiesTraderSpi spi;
    COrvoRspInfo* no_info = nullptr;
    spi.onFrontQueryConnect();
    spi.onFrontTradeDisconnected(7);
    spi.onApiMsg(-1, "ignored %d", 1);
    spi.onRspInsertOrder(nullptr, no_info, 1, true);
    spi.onRtnTrade(nullptr, no_info, 0, true);
    spi.onRspCommonFunc(nullptr, no_info, 2, false);
    SUCCEED();
}
