// Session figures against the in-process counter simulator on loopback:
//  - time from reqLoginEx to onRspLogin, and to onRspInitTrader (the trade
//    channel usable), manager channel included, median and worst of N logins;
//  - memory of one logged-in API object in ApiMode 0 and 1: resident and
//    mapped growth of the process (VmRSS, VmSize).
// Prints one line per figure; no pass/fail.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "OrvoSecuritiesTraderApi.h"
#include "OrvoSecuritiesUserApiStruct.h"
#include "counter_sim/client_records.h"
#include "counter_sim/counter_engine.h"

namespace {

using Clock = std::chrono::steady_clock;

// Records when the login answer and the trade-channel answer arrive. A default time_point means
// that answer has not come yet.
class TimingSpi : public OrvoSecuritiesTraderSpi {
public:
    void onRspLogin(COrvoRspUserLoginField*, COrvoRspInfo*, int, bool) override { mark(m_login); }
    void onRspInitTrader(COrvoRspInitTraderField*, COrvoRspInfo*, int, bool) override { mark(m_trade); }
    bool waitTrade() {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Returns false if onRspInitTrader has not run within 10 s. The predicate is checked under
        // the mutex that mark() holds while writing.
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_trade != Clock::time_point(); });
    }
    Clock::time_point m_login{};
    Clock::time_point m_trade{};

private:
    void mark(Clock::time_point& at) {
        std::lock_guard<std::mutex> lock(m_mutex);
        at = Clock::now();
        m_changed.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

// Takes the simulator's login parameters for its ports and sets the requested ApiMode and
// CaptureSignal 0.
ConfigParam config(const counter_sim::CounterEngine& engine, int apiMode) {
    ConfigParam param = counter_sim::loginParam(engine.ports());
    param.ApiMode = apiMode;
    param.CaptureSignal = 0;
    return param;
}

// VmRSS and VmSize of the process, in KiB.
std::pair<long, long> memoryKiB() {
    // Reads lines such as "VmRSS:   5120 kB": the label is skipped, std::stol skips the blanks and
    // stops at " kB", giving 5120. If the file cannot be read, both values stay 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    long rss = 0, size = 0;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) rss = std::stol(line.substr(6));
        if (line.rfind("VmSize:", 0) == 0) size = std::stol(line.substr(7));
    }
    return {rss, size};
}

// Converts to fractional microseconds, so 1500 ns gives 1.5.
double micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

}  // namespace

int main() {
    counter_sim::SimConfig sim;
    sim.quiet = true;
    counter_sim::CounterEngine engine(sim);
    if (!engine.start()) return 1;

    // With 20 samples, index kLogins / 2 = 10 is the upper of the two middle values once sorted.
    constexpr int kLogins = 20;
    std::vector<double> toLogin, toTrade;
    for (int i = 0; i < kLogins; ++i) {
        // A new Spi and API object each round, so both timestamps start unset.
        TimingSpi spi;
        OrvoSecuritiesTraderApi* api = OrvoSecuritiesTraderApi::createTraderApi();
        api->registerSpi(&spi);
        ConfigParam param = config(engine, 0);
        // Taken just before reqLoginEx, so each figure includes sending the request and the
        // manager channel's part.
        const Clock::time_point start = Clock::now();
        if (api->reqLoginEx(&param, 1) != 0 || !spi.waitTrade()) {
            std::printf("login %d failed\n", i);
            return 1;
        }
        toLogin.push_back(micros(spi.m_login - start));
        toTrade.push_back(micros(spi.m_trade - start));
        api->release();
        delete api;
    }
    // After sorting, [kLogins / 2] is the median and back() the slowest login.
    std::sort(toLogin.begin(), toLogin.end());
    std::sort(toTrade.begin(), toTrade.end());
    std::printf("reqLoginEx -> onRspLogin        median %8.0f us  worst %8.0f us  (%d logins, manager first)\n",
                toLogin[kLogins / 2], toLogin.back(), kLogins);
    std::printf("reqLoginEx -> onRspInitTrader   median %8.0f us  worst %8.0f us\n", toTrade[kLogins / 2],
                toTrade.back());

    for (int apiMode : {0, 1}) {
        // Snapshot before the object is created. The later one is taken once the trade channel is
        // ready, so the difference covers everything that creation and login added to the process.
        const auto before = memoryKiB();
        TimingSpi spi;
        OrvoSecuritiesTraderApi* api = OrvoSecuritiesTraderApi::createTraderApi();
        api->registerSpi(&spi);
        ConfigParam param = config(engine, apiMode);
        if (api->reqLoginEx(&param, 1) != 0 || !spi.waitTrade()) return 1;
        const auto after = memoryKiB();
        std::printf("ApiMode %d: one logged-in object  resident +%ld KiB  mapped +%ld KiB\n", apiMode,
                    after.first - before.first, after.second - before.second);
        api->release();
        delete api;
    }
    // Stopped only after every API object has been released.
    engine.stop();
    return 0;
}
