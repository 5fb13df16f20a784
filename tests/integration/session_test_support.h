// What the session tests share: a callback object that records every
// callback in arrival order and lets the test wait for one, a login
// configuration aimed at an in-process counter simulator, an owner that
// releases and deletes the API object, and an ordinary limit order.
#ifndef ORVO_SESSION_TEST_SUPPORT_H
#define ORVO_SESSION_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "OrvoSecuritiesTraderApi.h"
#include "OrvoSecuritiesUserApiStruct.h"
#include "api_text_spi.h"
#include "counter_sim/client_records.h"
#include "counter_sim/counter_engine.h"

namespace session_test {

using namespace std::chrono_literals;

// One recorded callback. errorId holds the ErrorID from the response info, or the onApiText code;
// text is empty unless the callback fills it, and a default Event, with an empty name, is what
// last() returns when nothing matches.
struct Event {
    Event() = default;
    Event(std::string n, unsigned err = 0, int id = 0, std::string t = "")
        : name(std::move(n)), errorId(err), requestId(id), text(std::move(t)) {}
    std::string name;
    unsigned errorId = 0;
    int requestId = 0;
    std::string text;  // onApiMsg text, or a field of interest
};

// Each callback appends under m_mutex and then wakes every waiter on m_changed, so a waiting test
// recounts after every arrival. Named callbacks go to m_events, and onApiText goes to m_messages;
// the two lists are only counted together in total().
class RecordingSpi : public ApiTextSpi {
public:
    // Events whose name is in this list are recorded; the rest (onApiMsg
    // texts) are kept apart.
    void onFrontManagerQueryConnect() override { add({"onFrontManagerQueryConnect"}); }
    void onFrontQueryConnect() override { add({"onFrontQueryConnect"}); }
    void onFrontTradeConnect() override { add({"onFrontTradeConnect"}); }
    void onFrontManagerQueryDisconnected(int) override { add({"onFrontManagerQueryDisconnected"}); }
    void onFrontQueryDisconnected(int) override { add({"onFrontQueryDisconnected"}); }
    void onFrontTradeDisconnected(int) override { add({"onFrontTradeDisconnected"}); }
    // text is the trading day: at most 9 bytes, cut at the first NUL, so an unterminated field is
    // not read past that bound. It is empty when rsp is null.
    void onRspLoginManager(COrvoRspUserLoginManagerField* rsp, COrvoRspInfo* info, int id, bool) override {
        add({"onRspLoginManager", info->ErrorID, id,
             rsp ? std::string(rsp->TradingDay, strnlen(rsp->TradingDay, 9)) : ""});
    }
    void onRspLogin(COrvoRspUserLoginField* rsp, COrvoRspInfo* info, int id, bool) override {
        // text is the single TradeType character, for example "1" when TradeType is '1', or empty
        // when rsp is null.
        add({"onRspLogin", info->ErrorID, id, rsp ? std::string(1, rsp->TradeType) : ""});
    }
    void onRspInitTrader(COrvoRspInitTraderField*, COrvoRspInfo* info, int id, bool) override {
        add({"onRspInitTrader", info->ErrorID, id});
    }
    void onRspLogoutManager(COrvoRspUserLogoutManagerField*, COrvoRspInfo* info, int id, bool) override {
        add({"onRspLogoutManager", info->ErrorID, id});
    }
    void onRspLogout(COrvoRspUserLogoutField*, COrvoRspInfo* info, int id, bool) override {
        add({"onRspLogout", info->ErrorID, id});
    }
    void onRspUpdatePwd(COrvoRspUserPasswordUpdateField* rsp, COrvoRspInfo* info, int id, bool) override {
        // The account is bounded by the field's own size, so it ends at the first NUL or at the
        // end of the array.
        add({"onRspUpdatePwd", info->ErrorID, id,
             rsp ? std::string(rsp->AccountID, strnlen(rsp->AccountID, sizeof(rsp->AccountID))) : ""});
    }
    void onRspInsertOrder(COrvoRspOrderInsertField*, COrvoRspInfo* info, int id, bool) override {
        add({"onRspInsertOrder", info->ErrorID, id});
    }
    void onRtnOrder(COrvoRtnOrderField*, COrvoRspInfo* info, int id, bool) override {
        add({"onRtnOrder", info->ErrorID, id});
    }
    void onRtnTrade(COrvoRtnTradeField*, COrvoRspInfo* info, int id, bool) override {
        add({"onRtnTrade", info->ErrorID, id});
    }
    void onRspQryFund(COrvoRspQryStockClientAccountField*, COrvoRspInfo* info, int id, bool) override {
        add({"onRspQryFund", info->ErrorID, id});
    }
    void onRspQryBtFund(COrvoRspQryClientAccountFundManagerField*, COrvoRspInfo* info, int id, bool) override {
        add({"onRspQryBtFund", info->ErrorID, id});
    }
    void onRspBTFundTransfer(COrvoRspBTCapTransferManagerField*, COrvoRspInfo* info, int id, bool) override {
        add({"onRspBTFundTransfer", info->ErrorID, id});
    }
    void onRtnBTFundTransfer(COrvoRtnBtCapTransferManagerField*, COrvoRspInfo* info, int id, bool) override {
        add({"onRtnBTFundTransfer", info->ErrorID, id});
    }
    void onRspQryOrderFlow(COrvoRspQryOrderFlowField*, COrvoRspInfo* info, int id, bool) override {
        add({"onRspQryOrderFlow", info->ErrorID, id});
    }
    void onRspRebuildFinish(COrvoRspRebuildFinishField*, COrvoRspInfo* info, int id, bool) override {
        add({"onRspRebuildFinish", info->ErrorID, id});
    }
    void onRspCommonFunc(COrvoRspCommonFuncField*, COrvoRspInfo* info, int id, bool) override {
        add({"onRspCommonFunc", info->ErrorID, id});
    }
    // The code is stored cast to unsigned with request id 0. Because it lands in m_messages,
    // count(), names(), events() and last() never see it; only the message functions and total()
    // do.
    void onApiText(int code, const char* text) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back({"onApiMsg", static_cast<unsigned>(code), 0, text});
        m_changed.notify_all();
    }

    // Waits until `count` events named `name` have arrived. The default
    // deadline is generous (sanitizer builds on a loaded machine are slow);
    // a wait that succeeds ends at once.
    bool waitFor(const std::string& name, std::chrono::milliseconds timeout = 20000ms, std::size_t count = 1) {
        // The predicate is checked before any wait, so an event that has already arrived returns
        // true at once. Counts are cumulative since the last clear(): with count 2, one earlier
        // onRspLogin plus one new one is enough. It returns false when the deadline passes first.
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return countLocked(name) >= count; });
    }
    bool waitForMessage(const std::string& text, std::chrono::milliseconds timeout = 20000ms, std::size_t count = 1) {
        // This matches by substring, like messageWith, so a message holding "login failed" also
        // counts for "failed".
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return messageCountLocked(text) >= count; });
    }
    // The first onApiMsg text holding `text`; empty when none came.
    std::string messageWith(const std::string& text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Event& message : m_messages) {
            if (message.text.find(text) != std::string::npos) return message.text;
        }
        return {};
    }
    // This is a snapshot; an event may arrive right after the lock is released, so use waitFor to
    // wait for one.
    std::size_t count(const std::string& name) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return countLocked(name);
    }
    std::size_t messageCount(const std::string& text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return messageCountLocked(text);
    }
    std::vector<std::string> names() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> out;
        for (const Event& event : m_events) out.push_back(event.name);
        return out;
    }
    std::vector<Event> events() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    // The search runs from the newest event backwards, so the most recent callback of that name is
    // returned.
    Event last(const std::string& name) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_events.rbegin(); it != m_events.rend(); ++it) {
            if (it->name == name) return *it;
        }
        return {};
    }
    std::size_t total() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events.size() + m_messages.size();
    }
    // Later waitFor and count calls start again from zero, which lets one object serve several
    // phases of a test.
    void clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.clear();
        m_messages.clear();
    }

private:
    // The notify happens while the lock is held, so a waiter cannot miss an event added between
    // its check and its sleep.
    void add(Event event) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(std::move(event));
        m_changed.notify_all();
    }
    // Both counting helpers must be called with m_mutex held; the public functions take it before
    // calling them.
    std::size_t countLocked(const std::string& name) const {
        return static_cast<std::size_t>(
            std::count_if(m_events.begin(), m_events.end(), [&](const Event& e) { return e.name == name; }));
    }
    std::size_t messageCountLocked(const std::string& text) const {
        return static_cast<std::size_t>(std::count_if(m_messages.begin(), m_messages.end(), [&](const Event& e) {
            return e.text.find(text) != std::string::npos;
        }));
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
    std::vector<Event> m_messages;
};

inline std::string url(uint16_t port, const char* protocol = "tcp") {
    return std::string(protocol) + "://127.0.0.1:" + std::to_string(port);
}

// A login configuration for a counter at these ports: caller-supplied terminal
// information (no disk serial is needed), the small ring, no signal capture.
inline ConfigParam loginConfig(const counter_sim::Ports& ports, bool withManager = true) {
    // It starts from the simulator's own parameters for these ports; the lines below override only
    // what the session tests depend on.
    ConfigParam param = counter_sim::loginParam(ports);
    // An empty ManagerURL logs in without the manager link.
    if (!withManager) param.ManagerURL.clear();
    param.ApiMode = 0;
    param.CaptureSignal = 0;
    // The heartbeat interval and time-out count are fixed here at 1 and 3, whatever loginParam
    // chose.
    param.HeartBeatInterval = 1;
    param.HeartBeatTimeOutCnt = 3;
    return param;
}

// This forwards to the Ports overload with the engine's bound ports, so a test can pass the engine
// directly.
inline ConfigParam loginConfig(const counter_sim::CounterEngine& engine, bool withManager = true) {
    return loginConfig(engine.ports(), withManager);
}

// Owns an API object: releases it, then deletes it.
struct ApiDeleter {
    // release() is always called before delete, in that order. unique_ptr never calls the deleter
    // for a null pointer, so a reset of an empty ApiPtr does nothing.
    void operator()(OrvoSecuritiesTraderApi* api) const {
        api->release();
        delete api;
    }
};
using ApiPtr = std::unique_ptr<OrvoSecuritiesTraderApi, ApiDeleter>;

// The tests' order: a buy the simulator fills.
using counter_sim::limitOrder;

// This sets quiet output and logs protocol violations; the soak test turns logViolations off again
// because it injects garbage on purpose.
inline counter_sim::SimConfig quietSim() {
    counter_sim::SimConfig config;
    config.quiet = true;
    config.logViolations = true;
    return config;
}

}  // namespace session_test

#endif  // ORVO_SESSION_TEST_SUPPORT_H
