// orders_from_callbacks: a strategy that answers each fill with its next order.
//
//   orders_from_callbacks MANAGER_URL QUERY_URL [ORDERS]
//
// The first order goes out from the main thread once the trade channel is
// ready; every later one is placed inside onRtnTrade, on the library's trade
// callback thread. That is allowed: a request made from a callback waits for
// room in the request ring when it is full, which the library's sending
// thread keeps draining. A callback must not block otherwise: while it runs,
// every later callback waits.
//
// Requests come from two threads here (main, then the callback thread), so
// the configuration sets ThreadSafe 1.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "OrvoSecuritiesTraderApi.h"
#include "example_config.h"

namespace {

constexpr std::chrono::seconds kAnswerWait{20};

class ChainSpi : public OrvoSecuritiesTraderSpi {
public:
    ChainSpi(OrvoSecuritiesTraderApi& api, int orders) : m_api(api), m_orders(orders) {}

    // The main thread's part: the first order, then wait for the last fill.
    bool run() {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_changed.wait_for(lock, kAnswerWait, [&] { return m_tradeReady || m_failed; }) || m_failed)
                return false;
        }
        if (!placeNext()) return false;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, kAnswerWait, [&] { return m_filled == m_orders || m_failed; });
        std::printf("%d of %d orders filled\n", m_filled, m_orders);
        return m_filled == m_orders && !m_failed;
    }

    void onRspLogin(COrvoRspUserLoginField* login, COrvoRspInfo* info, int, bool) override {
        if (info != nullptr && info->ErrorID != 0) return fail("login", info);
        m_nextLocalId.store(login->MaxUserLocalID + 1);  // ids above the login's MaxUserLocalID
    }
    void onRspInitTrader(COrvoRspInitTraderField*, COrvoRspInfo* info, int, bool) override {
        if (info != nullptr && info->ErrorID != 0) return fail("trade channel", info);
        notify([&] { m_tradeReady = true; });
    }
    // Trade callback thread: each fill places the next order.
    void onRtnTrade(COrvoRtnTradeField* trade, COrvoRspInfo*, int, bool) override {
        bool more = false;
        notify([&] {
            ++m_filled;
            more = m_placed < m_orders;
        });
        if (trade->LeavesVolume == 0 && more) placeNext();
    }
    void onRspInsertOrder(COrvoRspOrderInsertField*, COrvoRspInfo* info, int, bool) override {
        if (info != nullptr && info->ErrorID != 0) fail("order", info);  // 55900: never reached the counter
    }
    void onErrRtnInsertOrder(COrvoRspOrderInsertField*, COrvoRspInfo* info, int, bool) override { fail("order", info); }
    void onApiMsg(int code, const char* format, ...) override {
        va_list args;
        va_start(args, format);
        const std::string text = apiMsgText(format, args);
        va_end(args);
        std::printf("library message %d: %s\n", code, text.c_str());
    }

private:
    bool placeNext() {
        COrvoReqOrderInsertField order{};
        order.UserLocalID = m_nextLocalId.fetch_add(1);
        std::strncpy(order.SecuritiesID, "600000", sizeof order.SecuritiesID);
        order.Direction = orvo::direction::kBuy;
        order.LimitPrice = 10;
        order.Volume = 100;
        order.OrderType = orvo::order_type::kLimit;
        order.TimeCondition = orvo::time_condition::kGoodForDay;
        const int requestId = m_placed.fetch_add(1) + 100;
        const int rc = m_api.reqInsertOrder(order, requestId);
        if (rc == interfaceCallOk) return true;
        std::printf("reqInsertOrder refused: %d\n", rc);
        notify([&] { m_failed = true; });
        return false;
    }
    void fail(const char* what, const COrvoRspInfo* info) {
        std::printf("%s failed: %d %s\n", what, info->ErrorID, info->ErrorMsg);
        notify([&] { m_failed = true; });
    }
    template <typename Change>
    void notify(Change change) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            change();
        }
        m_changed.notify_all();
    }

    OrvoSecuritiesTraderApi& m_api;
    const int m_orders;
    std::atomic<uint32_t> m_nextLocalId{1};
    std::atomic<int> m_placed{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_tradeReady = false;
    bool m_failed = false;
    int m_filled = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s MANAGER_URL QUERY_URL [ORDERS]\n", argv[0]);
        return 2;
    }
    const int orders = argc == 4 ? std::atoi(argv[3]) : 50;
    OrvoSecuritiesTraderApi::setApiLogPath(".");
    OrvoSecuritiesTraderApi* api = OrvoSecuritiesTraderApi::createTraderApi();
    ChainSpi spi(*api, orders);
    api->registerSpi(&spi);
    ConfigParam config = exampleConfig(argv[1], argv[2], "100200300400", "pw123456");
    config.ThreadSafe = 1;
    int rc = api->reqLoginEx(&config, 1);
    const bool ok = rc == interfaceCallOk && spi.run();
    if (rc != interfaceCallOk) std::printf("reqLoginEx refused: %d\n", rc);
    rc = api->reqLogout("100200300400", 2);
    if (rc != interfaceCallOk) std::printf("reqLogout refused: %d\n", rc);
    api->release();
    delete api;
    std::printf("orders_from_callbacks: %s\n", ok ? "done" : "FAILED");
    return ok ? 0 : 1;
}
