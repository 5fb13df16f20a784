// What one idle API object costs the machine: the CPU time and the wake-ups
// per second of the library's threads while one object, logged in to the
// counter simulator, does nothing, for ApiMode 0 and 1 x RecvSendDetach 0
// and 1 (threads unbound, the library's defaults).
//
// Measured in this process, thread by thread: the time each thread spent on
// a CPU (/proc/self/task/<tid>/schedstat, nanoseconds; the stat file's
// clock ticks where the kernel keeps no schedstat) and its context switches
// (/proc/self/task/<tid>/status, voluntary + involuntary: every sleep that
// ended and every preemption is the thread woken once). The simulator runs in
// a child process (blocking in poll), so every thread here but the main one,
// which sleeps, is the library's: the object's response and control threads,
// its sending and callback threads, and the process-wide logger's writer
// (printed as "(unnamed)").
//
// Each object is logged in, left to settle for a second, then measured for
// ORVO_BENCH_IDLE_SECONDS (default 10). ApiMode 1 costs about 1 GiB: one
// object lives at a time. Targets printed beside: at most 1% of one core
// (aim 0.5%) and at most 100 wake-ups per second.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "OrvoSecuritiesTraderApi.h"
#include "bench_login.h"
#include "counter_sim/client_records.h"
#include "sim_process.h"

namespace {

constexpr double kCoreShareTarget = 0.01;  // of one core
constexpr double kCoreShareAim = 0.005;
constexpr double kWakeUpsTarget = 100;  // per second

// One thread's counters at one moment.
struct ThreadSample {
    std::string name;
    uint64_t cpuNanos = 0;
    uint64_t switches = 0;  // voluntary + involuntary
};

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Time on a CPU: schedstat's first field, or utime + stime of the stat file.
uint64_t cpuNanos(const std::string& task) {
    std::istringstream schedstat(readFile(task + "/schedstat"));
    uint64_t nanos = 0;
    if (schedstat >> nanos) return nanos;
    const std::string stat = readFile(task + "/stat");
    const auto afterName = stat.rfind(')');
    if (afterName == std::string::npos) return 0;
    std::istringstream fields(stat.substr(afterName + 2));
    std::string field;
    uint64_t utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
        if (i == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
    }
    return (utime + stime) * 1000000000ULL / static_cast<uint64_t>(::sysconf(_SC_CLK_TCK));
}

uint64_t contextSwitches(const std::string& task) {
    std::istringstream status(readFile(task + "/status"));
    uint64_t total = 0;
    std::string line;
    while (std::getline(status, line))
        if (line.find("ctxt_switches:") != std::string::npos)
            total += std::strtoull(line.substr(line.find(':') + 1).c_str(), nullptr, 10);
    return total;
}

std::string threadName(const std::string& task) {
    std::string name = readFile(task + "/comm");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

// Every thread of this process but the calling one, by thread id. A thread
// that carries the process's name never named itself: the logger's writer.
std::map<pid_t, ThreadSample> libraryThreads() {
    static const std::string process = threadName("/proc/self");
    std::map<pid_t, ThreadSample> threads;
    const pid_t self = static_cast<pid_t>(::gettid());
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return threads;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        const pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (tid == self) continue;
        const std::string task = std::string("/proc/self/task/") + entry->d_name;
        const std::string name = threadName(task);
        threads[tid] = {name == process ? "(unnamed)" : name, cpuNanos(task), contextSwitches(task)};
    }
    ::closedir(tasks);
    return threads;
}

// The cost of one thread (or of all) over the measured window.
struct Cost {
    double coreShare = 0;  // of one core
    double wakeUpsPerSecond = 0;
};

struct IdleResult {
    int mode = 0;
    int detach = 0;
    bool loggedIn = false;
    Cost total;
    std::map<std::string, Cost> byThread;  // threads of one name summed
};

// Counters of the threads that lived through the window, per second; a
// thread born during it counts from zero.
void addDifference(IdleResult& result, const std::map<pid_t, ThreadSample>& before,
                   const std::map<pid_t, ThreadSample>& after, double seconds) {
    for (const auto& entry : after) {
        const auto earlier = before.find(entry.first);
        const ThreadSample start = earlier != before.end() ? earlier->second : ThreadSample{};
        const double share = static_cast<double>(entry.second.cpuNanos - start.cpuNanos) / (seconds * 1e9);
        const double wakeUps = static_cast<double>(entry.second.switches - start.switches) / seconds;
        Cost& thread = result.byThread[entry.second.name];
        thread.coreShare += share;
        thread.wakeUpsPerSecond += wakeUps;
        result.total.coreShare += share;
        result.total.wakeUpsPerSecond += wakeUps;
    }
}

IdleResult measureIdle(int mode, int detach, double seconds) {
    IdleResult result;
    result.mode = mode;
    result.detach = detach;
    SimProcess sim(false);
    if (!sim.ok()) return result;
    InitTraderSpi spi;
    OrvoSecuritiesTraderApi* api = OrvoSecuritiesTraderApi::createTraderApi();
    api->registerSpi(&spi);
    ConfigParam param = counter_sim::loginParam(sim.ports());
    param.ApiMode = mode;
    param.RecvSendDetach = detach;
    result.loggedIn = loginAndWait(api, spi, param);
    if (result.loggedIn) {
        std::this_thread::sleep_for(std::chrono::seconds(1));  // the login's own work ends
        const auto begin = std::chrono::steady_clock::now();
        const std::map<pid_t, ThreadSample> before = libraryThreads();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const std::map<pid_t, ThreadSample> after = libraryThreads();
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        addDifference(result, before, after, elapsed);
    }
    api->release();
    delete api;
    return result;
}

const char* verdict(bool met) {
    return met ? "met" : "missed";
}

void printResult(const IdleResult& r) {
    std::printf("\nApiMode %d, RecvSendDetach %d", r.mode, r.detach);
    if (!r.loggedIn) {
        std::printf(": no login; every target missed\n");
        return;
    }
    const double percent = r.total.coreShare * 100;
    std::printf(": %.3f%% of one core, %.1f wake-ups/s\n", percent, r.total.wakeUpsPerSecond);
    for (const auto& thread : r.byThread)
        std::printf("  %-16s %8.3f%% %9.1f wake-ups/s\n", thread.first.c_str(), thread.second.coreShare * 100,
                    thread.second.wakeUpsPerSecond);
    std::printf("  target CPU <= %.1f%% of one core (aim %.1f%%): %.3f%% %s%s\n", kCoreShareTarget * 100,
                kCoreShareAim * 100, percent, verdict(r.total.coreShare <= kCoreShareTarget),
                r.total.coreShare <= kCoreShareAim ? " (aim met)" : "");
    std::printf("  target wake-ups <= %.0f/s: %.1f %s\n", kWakeUpsTarget, r.total.wakeUpsPerSecond,
                verdict(r.total.wakeUpsPerSecond <= kWakeUpsTarget));
}

}  // namespace

int main() {
    ::signal(SIGPIPE, SIG_IGN);
    const char* configured = std::getenv("ORVO_BENCH_IDLE_SECONDS");
    const double seconds = std::max(configured != nullptr ? std::atof(configured) : 10.0, 0.1);
    std::printf(
        "idle cost of one logged-in API object, threads unbound, %.1f s each after 1 s to settle; the library's\n"
        "threads in this process (the simulator in a child process); CPU time in %% of one core, wake-ups =\n"
        "voluntary + involuntary context switches\n",
        seconds);
    for (int mode = 0; mode < 2; ++mode)
        for (int detach = 0; detach < 2; ++detach) {
            printResult(measureIdle(mode, detach, seconds));
            std::fflush(stdout);
        }
    return 0;
}
