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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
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

// What /proc says of one descriptor. Only /proc is read, never the
// descriptor itself: the in-process counter's thread closes its own
// connections meanwhile, and a system call on a descriptor another thread
// closes is a race.
struct DescriptorFacts {
    std::string target;  // "socket:[inode]", a file's path, ...
    bool closeOnExec = false;
};

DescriptorFacts factsOf(int fd) {
    DescriptorFacts facts;
    char path[64];
    char link[512];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(path, link, sizeof link - 1);
    if (n > 0) facts.target.assign(link, static_cast<std::size_t>(n));
    std::snprintf(path, sizeof path, "/proc/self/fdinfo/%d", fd);
    std::ifstream info(path);
    std::string key;
    while (info >> key) {
        if (key != "flags:") continue;
        std::string octal;
        info >> octal;
        facts.closeOnExec = (std::strtoul(octal.c_str(), nullptr, 8) & O_CLOEXEC) != 0;
        break;
    }
    return facts;
}

// Remote port of every IPv4 TCP socket of the process, by the socket's inode.
std::map<std::string, uint16_t> remotePortsByInode() {
    std::map<std::string, uint16_t> ports;
    std::ifstream table("/proc/self/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        const std::size_t colon = remote.find(':');
        if (colon == std::string::npos) continue;
        ports["socket:[" + inode + "]"] = static_cast<uint16_t>(std::strtoul(remote.c_str() + colon + 1, nullptr, 16));
    }
    return ports;
}

// A child process the application starts must not inherit the library's
// connections to the counter (nor its log file): every descriptor the object
// opened is close-on-exec. Its descriptors are those opened after its
// creation that are connected to the counter's ports, regular files, or the
// eventfd doorbells of its threads.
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
    const std::map<std::string, uint16_t> remotePorts = remotePortsByInode();
    std::set<uint16_t> connected;
    for (int fd : openDescriptors()) {
        if (before.count(fd) != 0) continue;
        const DescriptorFacts facts = factsOf(fd);
        const auto socket = remotePorts.find(facts.target);
        const uint16_t port = socket == remotePorts.end() ? 0 : socket->second;
        const bool file = facts.target.rfind('/', 0) == 0 && facts.target.rfind("/proc/", 0) != 0 &&
                          facts.target.rfind("/dev/", 0) != 0;
        const bool doorbell = facts.target == "anon_inode:[eventfd]";
        const bool ours = counterPorts.count(port) != 0 || file || doorbell;
        if (!ours) continue;
        if (port != 0) connected.insert(port);
        EXPECT_TRUE(facts.closeOnExec) << "descriptor " << fd << " (" << facts.target << ", port " << port << ")";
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
