// Bad input for every public operation: null pointers, texts without a
// terminator and out-of-range codes, negative and huge numbers (records
// filled with one byte pattern), calls before registerSpi, before login and
// after release. No call crashes or reads past the caller's record (the
// records sit in heap blocks of exactly their size, so the address
// sanitizer sees any overread); a call the library refuses sends nothing;
// a call it accepts reaches the counter, whose judgement of the values comes
// back through the callbacks, and the session stays usable.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "session_test_support.h"

namespace {

using namespace session_test;
using Clock = std::chrono::steady_clock;

// A record of type R in a heap block of exactly its size, every byte `fill`.
template <class R>
class Hostile {
public:
    explicit Hostile(unsigned char fill) : m_bytes(new unsigned char[sizeof(R)]) {
        std::memset(m_bytes.get(), fill, sizeof(R));
    }
    R& get() { return *reinterpret_cast<R*>(m_bytes.get()); }

private:
    std::unique_ptr<unsigned char[]> m_bytes;
};

// A text of n bytes with no terminator, in a block of exactly n bytes.
class Unterminated {
public:
    explicit Unterminated(std::size_t n) : m_bytes(new char[n]) { std::memset(m_bytes.get(), 'A', n); }
    const char* get() const { return m_bytes.get(); }

private:
    std::unique_ptr<char[]> m_bytes;
};

struct Operation {
    const char* name;
    // Calls the operation with hostile input made with `fill`; returns its
    // result, or 0 for operations without one.
    std::function<int(OrvoSecuritiesTraderApi*, unsigned char fill, int requestId)> call;
    bool returnsCode;  // a request operation: 0 means "handed over"
};

// An operation taking a record, called with a record of one byte pattern.
template <class Record>
Operation recordOp(const char* name, int (OrvoSecuritiesTraderApi::*op)(Record&, int)) {
    return {name,
            [op](OrvoSecuritiesTraderApi* api, unsigned char fill, int id) {
                Hostile<std::remove_const_t<Record>> record(fill);
                return (api->*op)(record.get(), id);
            },
            true};
}

// Every operation that takes a record, in the order of the public class.
std::vector<Operation> recordOperations() {
    return {
        recordOp("reqUpdatePwd", &OrvoSecuritiesTraderApi::reqUpdatePwd),
        recordOp("reqInsertOrder", &OrvoSecuritiesTraderApi::reqInsertOrder),
        recordOp("reqInsertBatchOrder", &OrvoSecuritiesTraderApi::reqInsertBatchOrder),
        recordOp("reqCancelOrder", &OrvoSecuritiesTraderApi::reqCancelOrder),
        recordOp("reqQryOrder", &OrvoSecuritiesTraderApi::reqQryOrder),
        recordOp("reqQryTrade", &OrvoSecuritiesTraderApi::reqQryTrade),
        recordOp("reqBTFundTransfer", &OrvoSecuritiesTraderApi::reqBTFundTransfer),
        recordOp("reqQryBTFundTransferRecord", &OrvoSecuritiesTraderApi::reqQryBTFundTransferRecord),
        recordOp("reqQryRate", &OrvoSecuritiesTraderApi::reqQryRate),
        recordOp("reqQryCentralTradingFund", &OrvoSecuritiesTraderApi::reqQryCentralTradingFund),
        recordOp("reqInFund", &OrvoSecuritiesTraderApi::reqInFund),
        recordOp("reqOutFund", &OrvoSecuritiesTraderApi::reqOutFund),
        recordOp("reqQryInOutFundRecord", &OrvoSecuritiesTraderApi::reqQryInOutFundRecord),
        recordOp("reqInPosition", &OrvoSecuritiesTraderApi::reqInPosition),
        recordOp("reqOutPosition", &OrvoSecuritiesTraderApi::reqOutPosition),
        recordOp("reqQryInOutPositionRecord", &OrvoSecuritiesTraderApi::reqQryInOutPositionRecord),
        recordOp("reqInOutPosition", &OrvoSecuritiesTraderApi::reqInOutPosition),
        recordOp("reqQryInOutPositionDetails", &OrvoSecuritiesTraderApi::reqQryInOutPositionDetails),
        recordOp("reqQryGateWaysRecord", &OrvoSecuritiesTraderApi::reqQryGateWaysRecord),
        recordOp("reqQryBtFund", &OrvoSecuritiesTraderApi::reqQryBtFund),
        recordOp("reqQryFund", &OrvoSecuritiesTraderApi::reqQryFund),
        recordOp("reqQryPosition", &OrvoSecuritiesTraderApi::reqQryPosition),
        recordOp("reqQrySecurities", &OrvoSecuritiesTraderApi::reqQrySecurities),
        recordOp("reqQryETFCreationRedemptionComponentSecurities",
                 &OrvoSecuritiesTraderApi::reqQryETFCreationRedemptionComponentSecurities),
        recordOp("reqQryETFCreationRedemptionSecurities",
                 &OrvoSecuritiesTraderApi::reqQryETFCreationRedemptionSecurities),
        recordOp("reqQryRightsAndInterests", &OrvoSecuritiesTraderApi::reqQryRightsAndInterests),
        recordOp("reqQryInvestorInfo", &OrvoSecuritiesTraderApi::reqQryInvestorInfo),
        recordOp("reqQryPrcProgramInfo", &OrvoSecuritiesTraderApi::reqQryPrcProgramInfo),
        recordOp("reqQryExChangeGateWay", &OrvoSecuritiesTraderApi::reqQryExChangeGateWay),
        recordOp("reqQryQFIIOrder", &OrvoSecuritiesTraderApi::reqQryQFIIOrder),
        recordOp("reqQryQFIITrade", &OrvoSecuritiesTraderApi::reqQryQFIITrade),
        recordOp("reqQryQFIIPosition", &OrvoSecuritiesTraderApi::reqQryQFIIPosition),
        recordOp("reqTenderOfferOrder", &OrvoSecuritiesTraderApi::reqTenderOfferOrder),
        recordOp("reqWarrantExerciseOrder", &OrvoSecuritiesTraderApi::reqWarrantExerciseOrder),
        recordOp("reqInsertCombOrder", &OrvoSecuritiesTraderApi::reqInsertCombOrder),
        recordOp("reqInsertExercise", &OrvoSecuritiesTraderApi::reqInsertExercise),
        recordOp("reqCancelExercise", &OrvoSecuritiesTraderApi::reqCancelExercise),
        recordOp("reqInsertExerciseComb", &OrvoSecuritiesTraderApi::reqInsertExerciseComb),
        recordOp("reqCancelExerciseComb", &OrvoSecuritiesTraderApi::reqCancelExerciseComb),
        recordOp("reqOTU", &OrvoSecuritiesTraderApi::reqOTU),
        recordOp("reqQryOptionPosition", &OrvoSecuritiesTraderApi::reqQryOptionPosition),
        recordOp("reqQryOptionFund", &OrvoSecuritiesTraderApi::reqQryOptionFund),
        recordOp("reqQryOptionSecurities", &OrvoSecuritiesTraderApi::reqQryOptionSecurities),
        recordOp("reqQryOptionRate", &OrvoSecuritiesTraderApi::reqQryOptionRate),
        recordOp("reqQryOptionCombPosition", &OrvoSecuritiesTraderApi::reqQryOptionCombPosition),
        recordOp("reqOTT", &OrvoSecuritiesTraderApi::reqOTT),
        recordOp("reqCancelOTT", &OrvoSecuritiesTraderApi::reqCancelOTT),
        recordOp("reqInsertOQO", &OrvoSecuritiesTraderApi::reqInsertOQO),
        recordOp("reqCancelOQO", &OrvoSecuritiesTraderApi::reqCancelOQO),
        recordOp("reqOMR", &OrvoSecuritiesTraderApi::reqOMR),
    };
}

// The operations with pointers, texts and plain values: null pointers, a
// text without a terminator, codes out of range. reqLogin, reqLoginEx and
// reqLogout come last: they change the session.
std::vector<Operation> otherOperations() {
    return {
        {"join", [](OrvoSecuritiesTraderApi* api, unsigned char, int) { return api->join(); }, false},
        {"getTradeUrl",
         [](OrvoSecuritiesTraderApi* api, unsigned char, int) {
             const auto url = api->getTradeUrl();
             if (url.first != nullptr) (void)std::strlen(url.first);
             return 0;
         },
         false},
        {"getRebuildFlag", [](OrvoSecuritiesTraderApi* api, unsigned char, int) { return api->getRebuildFlag(); },
         false},
        {"getSupervisionServerInfo",
         [](OrvoSecuritiesTraderApi* api, unsigned char, int) {
             (void)api->getSupervisionServerInfo();
             return 0;
         },
         false},
        {"checkPassword null",
         [](OrvoSecuritiesTraderApi* api, unsigned char, int) { return api->checkPassword(nullptr, nullptr); }, true},
        {"checkPassword unterminated",
         [](OrvoSecuritiesTraderApi* api, unsigned char, int) {
             Unterminated account(16), password(11);
             return api->checkPassword(account.get(), password.get());
         },
         true},
        {"commonFunc null",
         [](OrvoSecuritiesTraderApi* api, unsigned char fill, int id) {
             return api->commonFunc(nullptr, nullptr, nullptr, static_cast<char>(fill), -1, id);
         },
         true},
        {"commonFunc unknown command",
         [](OrvoSecuritiesTraderApi* api, unsigned char fill, int id) {
             Unterminated command(40), record(15);
             return api->commonFunc("/nonexistent/orvo.ini", "NoSuchCommand", record.get(), static_cast<char>(fill),
                                    1 << 30, id);
         },
         true},
        {"reqInitTrader null",
         [](OrvoSecuritiesTraderApi* api, unsigned char, int id) {
             return api->reqInitTrader(nullptr, 65535, nullptr, 0, id);
         },
         true},
        {"registerSpi null",
         [](OrvoSecuritiesTraderApi* api, unsigned char, int) {
             api->registerSpi(nullptr);
             return 0;
         },
         false},
        {"reqLogin null",
         [](OrvoSecuritiesTraderApi* api, unsigned char fill, int id) {
             return api->reqLogin(nullptr, nullptr, nullptr, -1, static_cast<char>(fill), id);
         },
         true},
        {"reqLogin unterminated",
         [](OrvoSecuritiesTraderApi* api, unsigned char fill, int id) {
             Unterminated account(64), password(64);
             return api->reqLogin("/nonexistent/orvo.ini", account.get(), password.get(), 1 << 30,
                                  static_cast<char>(fill), id);
         },
         true},
        {"reqLoginEx null",
         [](OrvoSecuritiesTraderApi* api, unsigned char, int id) { return api->reqLoginEx(nullptr, id); }, true},
        {"reqLogout null",
         [](OrvoSecuritiesTraderApi* api, unsigned char, int id) { return api->reqLogout(nullptr, id); }, true},
    };
}

// The static functions with out-of-range and null arguments.
TEST(BadInput, StaticFunctionsTakeNullsAndCodesOutOfRange) {
    EXPECT_NE(OrvoSecuritiesTraderApi::getVersion(), nullptr);
    for (unsigned code : {0u, 1u, 55900u, 69999u, 99999u, 100000u, 0xffffffffu}) {
        for (char market : {'\0', '1', '4', '9', '\x80', '\xff'}) {
            const char* text = OrvoSecuritiesTraderApi::getErrMsg(code, market);
            ASSERT_NE(text, nullptr);
            EXPECT_LE(std::strlen(text), 80u);
        }
    }
    EXPECT_FALSE(OrvoSecuritiesTraderApi::setApiLogPath(nullptr));
    EXPECT_FALSE(OrvoSecuritiesTraderApi::setApiLogPath("/nonexistent/orvo/logs"));
    OrvoSecuritiesTraderApi::setApiSuperLog(-7);
    OrvoSecuritiesTraderApi::setApiSuperLog(0);
}

// Frames the counter received, heartbeats and warm-up frames left out.
std::size_t requestsOnTheWire(counter_sim::CounterEngine& engine) {
    std::size_t n = 0;
    for (const counter_sim::TappedFrame& frame : engine.takeFrames()) {
        if (frame.bytes.size() > 17) ++n;
    }
    return n;
}

constexpr unsigned char kFills[] = {0xff, 0x80, 0x7f};

// Not yet usable (before registerSpi, before login) and released: every
// request operation is refused, nothing reaches the counter.
TEST(BadInput, NothingIsSentBeforeRegisterSpiBeforeLoginOrAfterRelease) {
    counter_sim::CounterEngine engine(quietSim());
    ASSERT_TRUE(engine.start());
    engine.recordFrames(true);
    OrvoSecuritiesTraderApi* api = OrvoSecuritiesTraderApi::createTraderApi();
    RecordingSpi spi;
    const auto refusesAll = [&](const char* phase) {
        for (const Operation& op : recordOperations()) {
            for (unsigned char fill : kFills) EXPECT_NE(op.call(api, fill, 7), 0) << phase << ": " << op.name;
        }
        for (const Operation& op : otherOperations()) {
            const int rc = op.call(api, 0xff, 7);
            if (op.returnsCode) {
                EXPECT_NE(rc, 0) << phase << ": " << op.name;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(requestsOnTheWire(engine), 0u) << phase;
    };
    refusesAll("before registerSpi");
    api->registerSpi(&spi);
    refusesAll("before login");
    api->release();
    refusesAll("after release");
    delete api;
}

// Records the counter's rejections of orders too.
class OrderAnswersSpi : public RecordingSpi {
public:
    void onErrRtnInsertOrder(COrvoRspOrderInsertField*, COrvoRspInfo* info, int id, bool) override {
        std::lock_guard<std::mutex> lock(m_rejections);
        m_lastRejected = id;
        ++m_rejected;
        (void)info;
    }
    std::size_t rejected() {
        std::lock_guard<std::mutex> lock(m_rejections);
        return m_rejected;
    }
    int lastRejected() {
        std::lock_guard<std::mutex> lock(m_rejections);
        return m_lastRejected;
    }

private:
    std::mutex m_rejections;
    std::size_t m_rejected = 0;
    int m_lastRejected = 0;
};

// Logged in: hostile records either are refused (nothing sent) or reach the
// counter; nothing crashes, and an ordinary order afterwards is answered.
TEST(BadInput, HostileRecordsAreRefusedOrJudgedByTheCounterAndTheSessionGoesOn) {
    counter_sim::CounterEngine engine(quietSim());
    ASSERT_TRUE(engine.start());
    OrderAnswersSpi spi;
    OrvoSecuritiesTraderApi* api = OrvoSecuritiesTraderApi::createTraderApi();
    api->registerSpi(&spi);
    ConfigParam param = loginConfig(engine);
    ASSERT_EQ(api->reqLoginEx(&param, 1), 0);
    ASSERT_TRUE(spi.waitFor("onRspInitTrader")) << testing::PrintToString(spi.names());
    engine.recordFrames(true);

    int requestId = 100;
    for (const Operation& op : recordOperations()) {
        for (unsigned char fill : kFills) {
            const int rc = op.call(api, fill, ++requestId);
            std::size_t sent = 0;
            const auto deadline = Clock::now() + std::chrono::milliseconds(rc == 0 ? 1000 : 30);
            do {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                sent += requestsOnTheWire(engine);
            } while (sent == 0 && Clock::now() < deadline);
            if (rc == 0) {
                EXPECT_GE(sent, 1u) << op.name << " fill " << int(fill) << ": accepted but nothing sent";
            } else {
                EXPECT_EQ(sent, 0u) << op.name << " fill " << int(fill) << ": refused with " << rc << " but sent";
            }
        }
    }
    // The session is whole: an ordinary order is answered.
    COrvoReqOrderInsertField order = limitOrder(1000000);
    const std::size_t answersBefore = spi.count("onRspInsertOrder") + spi.rejected();
    ASSERT_EQ(api->reqInsertOrder(order, 999), 0);
    // Answered or rejected (the hostile orders took the highest UserLocalID).
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (spi.count("onRspInsertOrder") + spi.rejected() <= answersBefore && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(spi.count("onRspInsertOrder") + spi.rejected(), answersBefore);
    EXPECT_EQ(spi.lastRejected(), 999) << "the ordinary order is judged by the counter";
    // The operations with pointers and texts, the session-changing ones last.
    for (const Operation& op : otherOperations()) (void)op.call(api, 0xff, ++requestId);
    api->release();
    delete api;
}

}  // namespace
