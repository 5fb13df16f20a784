// order_entry: one complete trading session from C++.
//
//   order_entry MANAGER_URL QUERY_URL [ACCOUNT PASSWORD]
//   order_entry tcp://127.0.0.1:41201 tcp://127.0.0.1:41202
//
// Configures the API object from code, logs in, waits until the trade channel
// is ready (onRspInitTrader), places one limit order, cancels what is left of
// it, queries the account's orders, logs out and releases the object. Every
// return code is checked; the program exits with 0 only when each step was
// answered as expected.
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>

#include "OrvoSecuritiesTraderApi.h"
#include "example_config.h"

namespace {

constexpr std::chrono::seconds kAnswerWait{10};

// The Spi is called from several library threads (the query response thread,
// the trade callback thread, the control threads) and, for onApiMsg, from the
// caller's own thread inside a request. Every member is read and written
// under one mutex; the main thread waits on the condition variable.
class SessionSpi : public OrvoSecuritiesTraderSpi {
public:
    // Waits until ready() holds (checked under the mutex) or the time runs out.
    bool waitFor(const char* what, const std::function<bool()>& ready) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_changed.wait_for(lock, kAnswerWait, ready)) return true;
        std::printf("order_entry: no %s within %lld s\n", what, static_cast<long long>(kAnswerWait.count()));
        return false;
    }

    // State the main thread reads, always under lock().
    std::mutex& mutex() { return m_mutex; }
    bool loggedIn = false;
    bool tradeReady = false;
    bool orderAnswered = false;
    bool orderRejected = false;
    bool cancelAnswered = false;
    bool cancelled = false;
    bool queryDone = false;
    bool loggedOut = false;
    int failures = 0;
    TOrvoOrderIDType maxUserLocalId = 0;
    TOrvoOrderIDType orderSysId = 0;
    int ordersFound = 0;

    void onRspLogin(COrvoRspUserLoginField* login, COrvoRspInfo* info, int, bool) override {
        update([&] {
            if (!succeeded("login", info)) return;
            // Every order's UserLocalID must lie above this number, and each
            // must be above the one sent before it.
            maxUserLocalId = login->MaxUserLocalID;
            loggedIn = true;
            std::printf("logged in, MaxUserLocalID %u\n", login->MaxUserLocalID);
        });
    }
    // Logged in is not yet ready to trade: orders are accepted from here on.
    void onRspInitTrader(COrvoRspInitTraderField*, COrvoRspInfo* info, int, bool) override {
        update([&] {
            if (!succeeded("trade channel", info)) return;
            tradeReady = true;
            std::printf("trade channel ready\n");
        });
    }
    void onRspInsertOrder(COrvoRspOrderInsertField* order, COrvoRspInfo* info, int requestId, bool) override {
        update([&] {
            orderAnswered = true;
            // 55900: the order never reached the counter (the trade link was lost).
            if (!succeeded("order", info)) return;
            orderSysId = order->OrderSysID;
            std::printf("order %u accepted as %u (request %d)\n", order->UserLocalID, order->OrderSysID, requestId);
        });
    }
    // The counter refused the order.
    void onErrRtnInsertOrder(COrvoRspOrderInsertField* order, COrvoRspInfo* info, int, bool) override {
        update([&] {
            orderAnswered = orderRejected = true;
            ++failures;
            std::printf("order %u rejected: %d %s\n", order->UserLocalID, info->ErrorID, info->ErrorMsg);
        });
    }
    void onRtnOrder(COrvoRtnOrderField* order, COrvoRspInfo*, int, bool) override {
        update([&] {
            std::printf("order %u status '%c', traded %u, left %u\n", order->UserLocalID, order->OrderStatus,
                        order->TradeVolume, order->LeavesVolume);
            if (order->OrderStatus == orvo::order_status::kCancelled) cancelled = true;
        });
    }
    void onRtnTrade(COrvoRtnTradeField* trade, COrvoRspInfo*, int, bool) override {
        update([&] {
            std::printf("trade: order %u, %u at %.2f\n", trade->UserLocalID, trade->TradeVolume, trade->TradePrice);
        });
    }
    void onRspCancelOrder(COrvoRspOrderActionField* action, COrvoRspInfo* info, int, bool) override {
        update([&] {
            cancelAnswered = true;
            if (succeeded("cancel", info)) std::printf("cancel of order %u accepted\n", action->OrigUserLocalID);
        });
    }
    void onErrRtnCancelOrder(COrvoRspOrderActionField* action, COrvoRspInfo* info, int, bool) override {
        update([&] {
            cancelAnswered = true;
            ++failures;
            std::printf("cancel of order %u refused: %d %s\n", action->OrigUserLocalID, info->ErrorID, info->ErrorMsg);
        });
    }
    // One call per order found; bIsLast marks the end of the answer.
    void onRspQryOrder(COrvoRspQryOrderField* order, COrvoRspInfo* info, int, bool isLast) override {
        update([&] {
            if (info != nullptr && info->ErrorID == 0 && order != nullptr) ++ordersFound;
            if (isLast) queryDone = true;
        });
    }
    void onRspLogout(COrvoRspUserLogoutField*, COrvoRspInfo*, int, bool) override {
        update([&] { loggedOut = true; });
    }
    void onFrontTradeDisconnected(int reason) override {
        update([&] { std::printf("trade channel lost (reason %d)\n", reason); });
    }
    // The library's own diagnostics. Also called on the caller's thread inside
    // a request that fails, so it must not wait for anything the caller holds.
    void onApiMsg(int code, const char* format, ...) override {
        va_list args;
        va_start(args, format);
        const std::string text = apiMsgText(format, args);
        va_end(args);
        std::lock_guard<std::mutex> lock(m_mutex);
        std::printf("library message %d: %s\n", code, text.c_str());
    }

private:
    // Runs a change under the mutex, prints atomically and wakes the waiter.
    template <typename Change>
    void update(Change change) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            change();
            std::fflush(stdout);
        }
        m_changed.notify_all();
    }
    bool succeeded(const char* what, const COrvoRspInfo* info) {
        if (info == nullptr || info->ErrorID == 0) return true;
        ++failures;
        std::printf("%s failed: %d %s\n", what, info->ErrorID, info->ErrorMsg);
        return false;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
};

// A request operation returns 0 when its message was handed to the channel;
// anything else means nothing was sent (see the return codes in the header).
bool sent(const char* what, int rc) {
    if (rc == interfaceCallOk) return true;
    std::printf("%s refused: %d\n", what, rc);
    return false;
}

// Everything after a successful login; the caller logs out and releases.
bool trade(OrvoSecuritiesTraderApi& api, SessionSpi& spi) {
    if (!spi.waitFor("trade channel", [&] { return spi.tradeReady || spi.failures > 0; }) || spi.failures > 0)
        return false;

    COrvoReqOrderInsertField order{};
    {
        std::lock_guard<std::mutex> lock(spi.mutex());
        order.UserLocalID = spi.maxUserLocalId + 1;
    }
    std::strncpy(order.SecuritiesID, "600000", sizeof order.SecuritiesID);
    order.Direction = orvo::direction::kBuy;
    order.LimitPrice = 10.5;
    order.Volume = 200;
    order.OrderType = orvo::order_type::kLimit;
    order.TimeCondition = orvo::time_condition::kGoodForDay;
    // Operway left 0: the library fills in the configured OperWay.
    if (!sent("reqInsertOrder", api.reqInsertOrder(order, 2))) return false;
    if (!spi.waitFor("order answer", [&] { return spi.orderAnswered; }) || spi.failures > 0) return false;

    COrvoReqOrderActionField cancel{};
    cancel.UserLocalID = order.UserLocalID + 1;  // a request of its own: the next id
    cancel.OrigUserLocalID = order.UserLocalID;  // OrigSysID 0: the order is named by its id
    if (!sent("reqCancelOrder", api.reqCancelOrder(cancel, 3))) return false;
    if (!spi.waitFor("cancel", [&] { return spi.cancelAnswered && spi.cancelled; }) || spi.failures > 0) return false;

    COrvoReqQryOrderField query{};  // every order of the account
    query.Num = 100;
    if (!sent("reqQryOrder", api.reqQryOrder(query, 4))) return false;
    if (!spi.waitFor("order query answer", [&] { return spi.queryDone; })) return false;
    std::lock_guard<std::mutex> lock(spi.mutex());
    std::printf("query found %d order(s)\n", spi.ordersFound);
    return spi.ordersFound > 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: %s MANAGER_URL QUERY_URL [ACCOUNT PASSWORD]\n", argv[0]);
        return 2;
    }
    const char* account = argc == 5 ? argv[3] : "100200300400";
    const char* password = argc == 5 ? argv[4] : "pw123456";
    OrvoSecuritiesTraderApi::setApiLogPath(".");

    SessionSpi spi;
    OrvoSecuritiesTraderApi* api = OrvoSecuritiesTraderApi::createTraderApi();
    api->registerSpi(&spi);
    const ConfigParam config = exampleConfig(argv[1], argv[2], account, password);
    bool ok = sent("reqLoginEx", api->reqLoginEx(&config, 1));
    ok = ok && spi.waitFor("login answer", [&] { return spi.loggedIn || spi.failures > 0; }) && spi.loggedIn;
    ok = ok && trade(*api, spi);

    // Logging out is worth doing even after a failure; 37 means not logged in.
    if (sent("reqLogout", api->reqLogout(account, 5))) spi.waitFor("logout answer", [&] { return spi.loggedOut; });
    api->release();  // no callback runs after this returns
    delete api;
    std::printf("order_entry: %s\n", ok ? "done" : "FAILED");
    return ok ? 0 : 1;
}
