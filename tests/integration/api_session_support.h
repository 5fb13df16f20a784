// An application for end-to-end tests: a Spi that records every callback
// (name, record bytes, request id, IsLast, error code and text) and onApiMsg,
// and a session that logs an API object in to an in-process counter
// simulator and waits for the trade channel.
#ifndef ORVO_TESTS_API_SESSION_SUPPORT_H
#define ORVO_TESTS_API_SESSION_SUPPORT_H

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OrvoSecuritiesTraderApi.h"
#include "OrvoSecuritiesUserApiStruct.h"
#include "api_text_spi.h"
#include "counter_sim/client_records.h"
#include "counter_sim/counter_engine.h"
#include "spi_callback_list.h"

namespace api_session {

using Clock = std::chrono::steady_clock;

// One recorded callback. For a disconnection event the record is empty and requestId holds the
// reason.
struct Callback {
    std::string name;
    std::string record;  // the record's bytes as handed to the callback
    int requestId = 0;
    bool isLast = false;
    // errorId and errorMsg stay 0 and empty when the callback came without a COrvoRspInfo.
    unsigned errorId = 0;
    std::string errorMsg;
};

// One onApiText call: its return code and text.
struct ApiMessage {
    int code;
    std::string text;
};

// Every callback of the interface is recorded, in arrival order.
class RecordingSpi : public ApiTextSpi {
public:
// Defines an override for each callback listed by ORVO_SPI_RECORD_CALLBACKS, recording
// sizeof(Field) bytes of the record under the callback's own name.
#define ORVO_RECORD_CALLBACK(name, Field)                                              \
    void name(Field* field, COrvoRspInfo* info, int requestId, bool isLast) override { \
        record(#name, field, sizeof(Field), info, requestId, isLast);                  \
    }
    ORVO_SPI_RECORD_CALLBACKS(ORVO_RECORD_CALLBACK)
#undef ORVO_RECORD_CALLBACK

    void onFrontTradeDisconnected(int reason) override {
        recordEvent("onFrontTradeDisconnected", reason);
    }
    void onFrontQueryDisconnected(int reason) override {
        recordEvent("onFrontQueryDisconnected", reason);
    }
    void onFrontManagerQueryDisconnected(int reason) override {
        recordEvent("onFrontManagerQueryDisconnected", reason);
    }

    // Messages are kept apart from callbacks and do not notify m_changed, so a waiter is not woken
    // by them.
    void onApiText(int ret, const char* text) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back({ret, text});
    }

    // Returns a copy made under the lock, so the caller can inspect it while callbacks keep
    // arriving on other threads.
    std::vector<Callback> callbacks() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_callbacks;
    }
    std::vector<ApiMessage> messages() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }
    // The callbacks named `name` with `requestId` once `count` of them have
    // arrived, or what arrived within `timeout`.
    std::vector<Callback> waitFor(const std::string& name, int requestId, std::size_t count = 1,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock<std::mutex> lock(m_mutex);
        std::vector<Callback> found;
        // The predicate runs under the lock on each wake-up, and found keeps its last result, so
        // on timeout the caller gets the fewer than `count` matches seen so far.
        m_changed.wait_for(lock, timeout, [&] {
            found = matching(name, requestId);
            return found.size() >= count;
        });
        return found;
    }
    std::size_t count(const std::string& name) {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::size_t n = 0;
        // Counts across every request id, unlike waitFor.
        for (const Callback& callback : m_callbacks) n += callback.name == name;
        return n;
    }
    bool waitForCount(const std::string& name, std::size_t n, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Returns the predicate's final result: true as soon as n callbacks of that name are held,
        // false on timeout.
        return m_changed.wait_for(lock, timeout, [&] {
            std::size_t seen = 0;
            for (const Callback& callback : m_callbacks) seen += callback.name == name;
            return seen >= n;
        });
    }
    // Drops what was recorded so far. Waiters are not notified, and any waiter counting already
    // recorded callbacks sees fewer of them afterwards.
    void clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_callbacks.clear();
        m_messages.clear();
    }

private:
    // An event without a record: its argument is kept as the request id.
    void recordEvent(const char* name, int argument) {
        // Events have no record and no info, and are always marked last.
        record(name, nullptr, 0, nullptr, argument, true);
    }
    void record(const char* name, const void* field, std::size_t size, const COrvoRspInfo* info, int requestId,
                bool isLast) {
        Callback callback;
        callback.name = name;
        // The record bytes are copied before the lock is taken, since the field pointer is only
        // read during the callback. A null field leaves the record empty.
        if (field) callback.record.assign(static_cast<const char*>(field), size);
        callback.requestId = requestId;
        callback.isLast = isLast;
        if (info) {
            callback.errorId = info->ErrorID;
            // strnlen keeps the copy within the ErrorMsg array even when the text is not
            // terminated.
            callback.errorMsg = std::string(info->ErrorMsg, strnlen(info->ErrorMsg, sizeof info->ErrorMsg));
        }
        {
            // The lock is released before notify_all, so woken waiters can take the mutex at once.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_callbacks.push_back(std::move(callback));
        }
        m_changed.notify_all();
    }
    std::vector<Callback> matching(const std::string& name, int requestId) const {
        std::vector<Callback> found;
        for (const Callback& callback : m_callbacks)
            if (callback.name == name && callback.requestId == requestId) found.push_back(callback);
        return found;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Callback> m_callbacks;
    std::vector<ApiMessage> m_messages;
};

// The simulator's account and the login parameters both use these values, so they must match for
// the login to succeed.
constexpr char kAccount[] = "100200300400";
constexpr char kPassword[] = "pw123456";

// A counter simulator, and an API object logged in to it on the manager,
// query and trade channels.
struct Session {
    struct Options {
        int apiMode = 0;
        int recvSendDetach = 0;
        int threadSafe = 0;
        int tradeProtocol = 1;  // 2: UDP trade channel
        char market = '1';
        unsigned char flowRebuild = 0;
        // The callback that ends the login: the trade channel's initialisation
        // unless a test waits for another one.
        const char* readyCallback = "onRspInitTrader";
        counter_sim::OrderMode orderMode = counter_sim::OrderMode::Fill;
        // Runs after the default account is added, so a test can change that account or add others
        // to the simulator's configuration.
        std::function<void(counter_sim::SimConfig&)> adjust;
    };

    // Starts the simulator, logs in and waits for readyCallback. Any failure is reported with
    // ADD_FAILURE and returns early, leaving ready false and handing what was already made to the
    // destructor.
    explicit Session(const Options& options) {
        counter_sim::SimConfig config;
        config.quiet = true;
        config.orderMode = options.orderMode;
        config.market = options.market;
        config.accounts.push_back({kAccount, kPassword, 1000000.0, {{"600000", 10000}, {"000001", 5000}}});
        if (options.adjust) options.adjust(config);
        engine = std::make_unique<counter_sim::CounterEngine>(config);
        std::string error;
        if (!engine->start(&error)) {
            ADD_FAILURE() << "counter_sim: " << error;
            return;
        }
        // Frames are tapped from the start; the login frames are discarded by the takeFrames call
        // after the settling pause.
        engine->recordFrames(true);
        api = OrvoSecuritiesTraderApi::createTraderApi();
        api->registerSpi(&spi);
        ConfigParam param = counter_sim::loginParam(engine->ports());
        param.AccountId = kAccount;
        param.Password = kPassword;
        param.ApiMode = options.apiMode;
        param.RecvSendDetach = options.recvSendDetach;
        param.ThreadSafe = options.threadSafe;
        param.TradeProtocol = options.tradeProtocol;
        param.Market = options.market;
        param.OperWay = '5';
        param.FlowRebuildFlag = options.flowRebuild;
        const int login = api->reqLoginEx(&param, 1);
        if (login != 0) {
            ADD_FAILURE() << "reqLoginEx returned " << login;
            return;
        }
        // Waits up to ten seconds for the first readyCallback of any request id.
        if (!spi.waitForCount(options.readyCallback, 1, std::chrono::seconds(10))) {
            ADD_FAILURE() << "no " << options.readyCallback << " after login";
            return;
        }
        ready = true;
        // Let the login traffic settle, then start from clean records.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Frame recording and callback records are cleared together, so a test sees only its own
        // traffic.
        engine->takeFrames();
        spi.clear();
    }
    // The API object is released and deleted before the engine is stopped.
    ~Session() {
        if (api) {
            api->release();
            delete api;
        }
        if (engine) engine->stop();
    }

    // Frames received since the last call, without heartbeats.
    std::vector<counter_sim::TappedFrame> frames() {
        std::vector<counter_sim::TappedFrame> kept;
        for (auto& frame : engine->takeFrames()) {
            const uint8_t id = static_cast<uint8_t>(frame.bytes[1]);
            const bool managerSide = frame.channel == counter_sim::Channel::Manager;
            // Byte 1 is taken as the message identifier, so each frame must have at least two
            // bytes. On the manager channel identifier 2 is dropped; on the other channels
            // identifiers 3 and 5 are dropped.
            const bool heartbeat = managerSide ? id == 2 : (id == 3 || id == 5);
            if (!heartbeat) kept.push_back(std::move(frame));
        }
        return kept;
    }

    RecordingSpi spi;
    std::unique_ptr<counter_sim::CounterEngine> engine;
    // Owned by Session and deleted in its destructor; stays null if the engine failed to start.
    OrvoSecuritiesTraderApi* api = nullptr;
    // True only once the login reached readyCallback.
    bool ready = false;
};

// Reads the request header in place. The frame must hold at least a full header and must outlive
// the returned reference.
inline const COrvoFairReqHeadField& headOf(const std::string& frame) {
    return *reinterpret_cast<const COrvoFairReqHeadField*>(frame.data());
}

}  // namespace api_session

#endif  // ORVO_TESTS_API_SESSION_SUPPORT_H
