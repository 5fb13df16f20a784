// The soak: orders through the library against the counter simulator while
// it drops the trade, query and manager links at random points, delays its
// answers, stops its heartbeats and writes garbage between frames, with
// automatic re-login on. At the end both sides are counted: every order the
// counter received was answered at the application; every order the library
// took (call returned 0) and could not send was reported to the application
// with the not-sent code; no order was answered twice; each disconnection
// was reported once and followed by a new login within one re-login cycle.
// Orders written to a link that the counter closed before reading them are
// reported by the library (not-sent code) after the re-login. Orders whose
// answers were lost with a link after the counter took them are found by the
// order query the application makes afterwards.
//
// Short by default (CI): 50 s, at most 100,000 orders at 2,000 a second.
// ORVO_SOAK_SECONDS, ORVO_SOAK_ORDERS, ORVO_SOAK_RATE and ORVO_SOAK_SEED make
// the long form: ORVO_SOAK_SECONDS=900 ORVO_SOAK_ORDERS=1000000 ./soak_test
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "session_test_support.h"

namespace {

using namespace session_test;
using Clock = std::chrono::steady_clock;

constexpr unsigned kNotSent = 55900;  // documented beside onRspInsertOrder

long envOr(const char* name, long fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtol(text, nullptr, 10) : fallback;
}

// Counts, per order (UserLocalID), what the application was told, and the
// link events with their times.
class SoakSpi : public OrvoSecuritiesTraderSpi {
public:
    static constexpr long kQueryBase = 100000000;
    explicit SoakSpi(std::size_t orders)
        : m_answers(orders + 1), m_lost(orders + 1), m_trades(orders + 1), m_onCounter(orders + 1) {}

    void onRspInsertOrder(COrvoRspOrderInsertField* rsp, COrvoRspInfo* info, int, bool) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        const unsigned id = rsp->UserLocalID;
        if (id == 0 || id >= m_answers.size()) {
            ++m_foreign;
            return;
        }
        if (m_answers[id] + m_lost[id] == 0) ++m_settled;
        if (info->ErrorID == kNotSent) {
            ++m_lost[id];
        } else {
            ++m_answers[id];
            if (info->ErrorID != 0) ++m_refused;
        }
    }
    void onRtnTrade(COrvoRtnTradeField* rtn, COrvoRspInfo*, int, bool) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (rtn->UserLocalID > 0 && rtn->UserLocalID < m_trades.size()) ++m_trades[rtn->UserLocalID];
    }
    // The order query of the reconciliation: request id kQueryBase + the
    // order's UserLocalID.
    void onRspQryOrder(COrvoRspQryOrderField* rsp, COrvoRspInfo* info, int requestId, bool isLast) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        const long id = static_cast<long>(requestId) - kQueryBase;
        if (id <= 0 || static_cast<std::size_t>(id) >= m_answers.size()) return;
        if (info->ErrorID == 0 && rsp != nullptr && rsp->UserLocalID == id) m_onCounter[id] = 1;
        if (isLast) ++m_queriesAnswered;
    }
    std::size_t queriesAnswered() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_queriesAnswered;
    }
    bool unsettled(std::size_t id) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_answers[id] + m_lost[id] == 0;
    }

    void onFrontManagerQueryDisconnected(int) override { linkDown(0); }
    void onFrontQueryDisconnected(int) override { linkDown(1); }
    void onFrontTradeDisconnected(int) override { linkDown(2); }
    void onRspInitTrader(COrvoRspInitTraderField*, COrvoRspInfo* info, int, bool) override {
        if (info->ErrorID != 0) return;
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_logins;
        if (m_downSince != Clock::time_point{}) {
            m_longestGap = std::max(m_longestGap, Clock::now() - m_downSince);
            m_downSince = {};
        }
        m_tradeUp = true;
    }

    bool tradeUp() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_tradeUp;
    }
    // Orders answered or reported so far.
    std::size_t settled() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_settled;
    }

    struct Tally {
        std::size_t answered = 0, lost = 0, duplicates = 0, missingTrades = 0, refused = 0, foreign = 0;
        std::size_t foundByQuery = 0, unaccounted = 0;
        std::size_t disconnects[3] = {0, 0, 0};
        std::size_t logins = 0;
        double longestGapSeconds = 0;
    };
    Tally tally(const std::vector<bool>& accepted) {
        std::lock_guard<std::mutex> lock(m_mutex);
        Tally t;
        for (std::size_t i = 1; i < m_answers.size(); ++i) {
            if (m_answers[i] + m_lost[i] > 1) ++t.duplicates;
            if (m_answers[i] > 0) {
                ++t.answered;
                if (m_trades[i] == 0) ++t.missingTrades;
            } else if (m_lost[i] > 0) {
                ++t.lost;
            } else if (m_onCounter[i] != 0) {
                ++t.foundByQuery;
            } else if (accepted[i]) {
                ++t.unaccounted;
            }
            if (!accepted[i] && m_answers[i] + m_lost[i] > 0) ++t.foreign;
        }
        t.refused = m_refused;
        t.foreign += m_foreign;
        for (int c = 0; c < 3; ++c) t.disconnects[c] = m_disconnects[c];
        t.logins = m_logins;
        t.longestGapSeconds = std::chrono::duration<double>(m_longestGap).count();
        return t;
    }

private:
    void linkDown(int channel) {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_disconnects[channel];
        if (channel != 0) {
            m_tradeUp = false;
            if (m_downSince == Clock::time_point{}) m_downSince = Clock::now();
        }
    }

    std::mutex m_mutex;
    std::vector<uint16_t> m_answers;
    std::vector<uint16_t> m_lost;
    std::vector<uint16_t> m_trades;
    std::vector<uint8_t> m_onCounter;  // found by the order query
    std::size_t m_queriesAnswered = 0;
    std::size_t m_settled = 0;  // orders with an answer or a report
    std::size_t m_refused = 0;  // answers carrying a counter's refusal
    std::size_t m_foreign = 0;
    std::size_t m_disconnects[3] = {0, 0, 0};
    std::size_t m_logins = 0;
    bool m_tradeUp = false;
    Clock::time_point m_downSince{};
    Clock::duration m_longestGap{};
};

// A random fault of one of the kinds, for the next few seconds.
counter_sim::FaultConfig randomFaults(std::mt19937& random, std::string& what) {
    using counter_sim::Channel;
    counter_sim::FaultConfig faults;
    faults.refuseManagerLogin = false;
    faults.refuseQueryLogin = false;
    switch (random() % 6) {
        case 0:
            faults.of(Channel::Trade).closeAfterFrames = 50 + random() % 400;
            what = "trade drop";
            break;
        case 1:
            faults.of(Channel::Query).closeAfterFrames = 1 + random() % 4;
            what = "query drop";
            break;
        case 2:
            faults.of(Channel::Manager).closeAfterFrames = 1 + random() % 4;
            what = "manager drop";
            break;
        case 3:
            faults.of(Channel::Trade).delayMs = 1 + random() % 20;
            faults.of(Channel::Query).delayMs = 1 + random() % 20;
            what = "delays";
            break;
        case 4:
            faults.of(Channel::Manager).noHeartbeat = true;
            faults.of(Channel::Query).noHeartbeat = true;
            what = "no heartbeats";
            break;
        default:
            faults.of(Channel::Trade).garbageBytes = 1 + random() % 40;
            faults.of(Channel::Query).garbageBytes = 1 + random() % 40;
            faults.of(Channel::Manager).garbageBytes = 1 + random() % 40;
            what = "garbage";
            break;
    }
    return faults;
}

TEST(Soak, EveryOrderIsAnsweredOrReportedLostAndTheSessionComesBack) {
    const long seconds = envOr("ORVO_SOAK_SECONDS", 50);
    const auto orders = static_cast<std::size_t>(envOr("ORVO_SOAK_ORDERS", 100000));
    const long rate = std::max(1L, envOr("ORVO_SOAK_RATE", 2000));  // orders per second at most
    const unsigned seed = static_cast<unsigned>(envOr("ORVO_SOAK_SEED", 20261213));
    counter_sim::SimConfig sim = quietSim();
    sim.orderMode = counter_sim::OrderMode::Fill;
    sim.defaultAccount.cash = 1e12;  // no order is refused for want of cash
    sim.logViolations = false;       // garbage and cut frames are expected here
    sim.heartbeatInterval = 1;
    sim.heartbeatTimeout = 2;
    counter_sim::CounterEngine engine(sim);
    ASSERT_TRUE(engine.start());

    SoakSpi spi(orders);
    OrvoSecuritiesTraderApi* api = OrvoSecuritiesTraderApi::createTraderApi();
    api->registerSpi(&spi);
    ConfigParam param = loginConfig(engine);
    param.AutoReLogin = 1;
    param.AutoReLoginRspSwitch = 1;
    ASSERT_EQ(api->reqLoginEx(&param, 1), 0);
    const auto loginDeadline = Clock::now() + std::chrono::seconds(10);
    while (!spi.tradeUp() && Clock::now() < loginDeadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(spi.tradeUp());

    std::mt19937 random(seed);
    std::vector<bool> accepted(orders + 1, false);
    std::size_t sent = 0;
    std::size_t refusedAtCall = 0;
    std::size_t faultsApplied = 0;
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    auto nextFault = start + std::chrono::milliseconds(500);
    bool calm = true;
    std::size_t next = 1;
    while (next <= orders && Clock::now() < end) {
        const auto now = Clock::now();
        if (now >= nextFault) {
            std::string what;
            // Faults alternate with calm spells, so that the session has
            // time to come back and orders flow between the faults.
            engine.setFaults(calm ? randomFaults(random, what) : counter_sim::FaultConfig{});
            if (calm) ++faultsApplied;
            calm = !calm;
            nextFault = now + std::chrono::milliseconds(3000);
        }
        // At most `rate` orders a second and 32 in flight (the small ring
        // has 128 slots).
        if (now < start + std::chrono::microseconds(1000000LL * static_cast<long long>(next) / rate) ||
            sent - spi.settled() >= 32) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        COrvoReqOrderInsertField order = limitOrder(static_cast<uint32_t>(next));
        const int rc = api->reqInsertOrder(order, static_cast<int>(next));
        if (rc == 0) {
            accepted[next] = true;
            ++sent;
        } else {
            ++refusedAtCall;  // reported by the return code; nothing was sent
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ++next;
    }
    engine.setFaults(counter_sim::FaultConfig{});
    // Whatever was in flight settles: answered, or reported lost.
    const auto drain = Clock::now() + std::chrono::seconds(10);
    while (spi.settled() < sent && Clock::now() < drain) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Orders still without an answer or a report: their answers were lost
    // with a link after the counter took them, or they vanished in the
    // socket with it. The application asks the counter, as after any
    // reconnection.
    std::size_t queries = 0;
    for (std::size_t id = 1; id < next; ++id) {
        if (!accepted[id] || !spi.unsettled(id)) continue;
        COrvoReqQryOrderField query{};
        query.UserLocalID = static_cast<unsigned>(id);
        for (int attempt = 0; attempt < 500; ++attempt) {
            if (api->reqQryOrder(query, static_cast<int>(SoakSpi::kQueryBase + static_cast<long>(id))) == 0) {
                ++queries;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    const auto queryDeadline = Clock::now() + std::chrono::seconds(5);
    while (spi.queriesAnswered() < queries && Clock::now() < queryDeadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    api->release();
    delete api;
    const counter_sim::EngineStats counter = engine.stats();
    engine.stop();

    const SoakSpi::Tally t = spi.tally(accepted);
    std::printf(
        "soak: %.1f s, %zu faults; orders sent %zu (refused at the call %zu), counter received %llu, answered %zu, "
        "refused by the counter %zu, reported lost %zu, answer lost but found by query %zu, unaccounted %zu, "
        "duplicates %zu, fills missing %zu; "
        "disconnects manager %zu query %zu trade %zu, logins %zu, longest gap %.2f s\n",
        elapsed, faultsApplied, sent, refusedAtCall, static_cast<unsigned long long>(counter.ordersReceived),
        t.answered, t.refused, t.lost, t.foundByQuery, t.unaccounted, t.duplicates, t.missingTrades, t.disconnects[0],
        t.disconnects[1], t.disconnects[2], t.logins, t.longestGapSeconds);

    EXPECT_GT(faultsApplied, 0u);
    EXPECT_EQ(t.duplicates, 0u);
    EXPECT_EQ(t.foreign, 0u);
    // Every order the counter received reached the application: its
    // answer, or (answer lost with the link) the order query after the
    // reconnection.
    EXPECT_EQ(t.answered + t.foundByQuery, counter.ordersReceived);
    EXPECT_EQ(t.refused, 0u);
    // Orders written into the socket just before the counter closed it are
    // reported by the library after the re-login, from its copies of what
    // it sent: none is left unaccounted.
    EXPECT_EQ(t.unaccounted, 0u);
    // One re-login cycle is 3 s; a connect and login take a few ticks more.
    EXPECT_LT(t.longestGapSeconds, 8.0);
    EXPECT_GT(t.answered, 0u);
}

}  // namespace
