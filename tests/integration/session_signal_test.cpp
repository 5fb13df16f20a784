// Signal capture: a process whose API object logged in with CaptureSignal 1
// and then crashes writes its crash report (version, /proc/self/maps, the
// signal number, the backtrace) into the current directory and ends with
// the signal.
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

#include "OrvoSecuritiesTraderApi.h"
#include "OrvoSecuritiesUserApiStruct.h"

namespace {

std::string findReport(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return "";
    std::string found;
    while (dirent* entry = readdir(d)) {
        const std::string name = entry->d_name;
        if (name.rfind("orvoapi-securities-", 0) == 0 && name.find(".coredump") != std::string::npos) found = name;
    }
    closedir(d);
    return found.empty() ? "" : dir + "/" + found;
}

TEST(SessionSignal, CrashAfterLoginWritesTheReportAndEndsWithTheSignal) {
    char dir[] = "/tmp/orvo_crashXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(dir) != 0) _exit(2);
        OrvoSecuritiesTraderSpi spi;
        OrvoSecuritiesTraderApi* api = OrvoSecuritiesTraderApi::createTraderApi();
        api->registerSpi(&spi);
        ConfigParam param;
        param.QueryURL = "tcp://127.0.0.1:1";  // nothing listens: the login never completes
        param.AccountId = "100200300400";
        param.Password = "pw123456";
        param.ApiMode = 0;
        param.CaptureSignal = 1;
        param.isAutoGetSysInfo = false;
        if (api->reqLoginEx(&param, 1) != 0) _exit(3);
        raise(SIGSEGV);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const std::string report = findReport(dir);
    ASSERT_FALSE(report.empty());
    std::ifstream in(report);
    std::stringstream text;
    text << in.rdbuf();
    const std::string body = text.str();
    EXPECT_EQ(body.rfind(OrvoSecuritiesTraderApi::getVersion(), 0), 0u);
    EXPECT_NE(body.find("[/proc/self/maps]\n"), std::string::npos);
    EXPECT_NE(body.find("Handling Signal Number: 11"), std::string::npos);
    EXPECT_NE(body.find("[backtrace]\n"), std::string::npos);
    std::remove(report.c_str());
    // The child's log files, if any, went to the same folder.
    std::system((std::string("rm -rf ") + dir).c_str());
}

}  // namespace
