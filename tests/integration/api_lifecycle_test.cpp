// Create, log in, trade, release and delete an API object many times in one
// process: nothing may accumulate. The descriptors in /proc/self/fd and the
// threads in /proc/self/task return to their counts of before the loop; the
// leak sanitizer of the sanitizer build checks the memory at exit.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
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

// The descriptor numbers open in this process.
std::set<int> openDescriptors() {
    std::set<int> fds;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(d)) {
            if (entry->d_name[0] != '.') fds.insert(std::atoi(entry->d_name));
        }
        closedir(d);
    }
    return fds;
}

// The remote port of a connected socket, 0 for anything else.
uint16_t peerPort(int fd) {
    sockaddr_in peer{};
    socklen_t size = sizeof(peer);
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0 || peer.sin_family != AF_INET) return 0;
    return ntohs(peer.sin_port);
}

// A child process the application starts must not inherit the library's
// connections to the counter (nor its log file): every descriptor the object
// opened is close-on-exec. Its descriptors are those opened after its
// creation that are connected to the counter's ports, or are regular files.
TEST(ApiLifecycle, DescriptorsOfALoggedInObjectAreCloseOnExec) {
    counter_sim::CounterEngine engine(quietSim());
    ASSERT_TRUE(engine.start());
    const counter_sim::Ports ports = engine.ports();
    const std::set<uint16_t> counterPorts = {ports.manager, ports.query, ports.trade};
    const std::set<int> before = openDescriptors();
    RecordingSpi spi;
    std::unique_ptr<OrvoSecuritiesTraderApi, ApiDeleter> api(OrvoSecuritiesTraderApi::createTraderApi());
    api->registerSpi(&spi);
    ConfigParam param = loginConfig(engine);
    ASSERT_EQ(api->reqLoginEx(&param, 1), 0);
    ASSERT_TRUE(spi.waitFor("onRspInitTrader", 20000ms));
    std::set<uint16_t> connected;
    for (int fd : openDescriptors()) {
        if (before.count(fd) != 0) continue;
        const uint16_t port = peerPort(fd);
        struct stat st {};
        const bool ours = counterPorts.count(port) != 0 || (fstat(fd, &st) == 0 && S_ISREG(st.st_mode));
        if (!ours) continue;
        if (port != 0) connected.insert(port);
        const int flags = fcntl(fd, F_GETFD);
        EXPECT_TRUE(flags >= 0 && (flags & FD_CLOEXEC) != 0) << "descriptor " << fd << " to port " << port;
    }
    EXPECT_EQ(connected, counterPorts);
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
