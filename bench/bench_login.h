// Logging a benchmark's API object in to the counter simulator and waiting
// until its trade channel is ready.
#ifndef ORVO_BENCH_LOGIN_H
#define ORVO_BENCH_LOGIN_H

#include <atomic>
#include <chrono>
#include <thread>

#include "OrvoSecuritiesTraderApi.h"

// A Spi that notes the trader initialisation answer: the trade channel is
// ready once it came.
class InitTraderSpi : public OrvoSecuritiesTraderSpi {
public:
    void onRspInitTrader(COrvoRspInitTraderField*, COrvoRspInfo*, int, bool) override { m_ready = true; }
    bool ready() const { return m_ready.load(); }

private:
    std::atomic<bool> m_ready{false};
};

// Logs `api` in with `param` and waits up to ten seconds for the trader
// initialisation answer: true when it came.
inline bool loginAndWait(OrvoSecuritiesTraderApi* api, const InitTraderSpi& spi, const ConfigParam& param) {
    if (api->reqLoginEx(&param, 1) != 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!spi.ready() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return spi.ready();
}

#endif  // ORVO_BENCH_LOGIN_H
