// The callback stage: dispatch of response frames to a recording Spi, the
// trade initialisation answer during (re-)login, the order return derived
// from a fill, the error record, and frames passing through the stage's ring
// and thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OrvoSecuritiesTraderApi.h"
#include "OrvoSecuritiesUserApiStruct.h"
#include "api/trade_dispatch.h"
#include "errors/errorCode.h"
#include "huge_page_probe.h"
#include "pipeline/ApiStatus.h"
#include "pipeline/api_disruptor.h"
#include "protocol/response_frame.h"

namespace {

// One recorded callback. For onApiMsg, requestId holds the ret code and errorMsg holds the format
// string.
struct Call {
    std::string name;
    int requestId;
    bool isLast;
    unsigned errorId;
    std::string errorMsg;
    std::vector<char> record;  // a copy of the record's bytes (order and trade returns)
};

// Records every trade-channel callback with its arguments.
class RecordingSpi : public OrvoSecuritiesTraderSpi {
public:
    // Returns a copy taken under the lock, so a test can inspect the calls while the stage thread
    // keeps adding to them.
    std::vector<Call> Calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    // Only the callback names, in call order, for comparisons where the arguments do not matter.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const Call& call : Calls()) names.push_back(call.name);
        return names;
    }
    // Blocks until at least count calls are recorded or ten seconds pass; the predicate is
    // rechecked after every notify, and the result is false on timeout.
    bool WaitForCalls(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return calls_.size() >= count; });
    }
    // Lets a loop reuse one Spi and check the calls made by each frame separately.
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.clear();
    }

    // The variadic arguments are ignored; only ret and the unformatted format string are kept.
    void onApiMsg(int ret, const char* format, ...) override { Add({"onApiMsg", ret, false, 0, format, {}}); }

// Each generated override records the callback name through stringizing, reads ErrorID and
// ErrorMsg from info, which must therefore be non-null, and copies RecordBytes<Record>() bytes
// from field.
#define ORVO_RECORD(callback, Record)                                                       \
    void callback(Record* field, COrvoRspInfo* info, int requestId, bool isLast) override { \
        Add({#callback, requestId, isLast, info->ErrorID, info->ErrorMsg,                   \
             std::vector<char>(reinterpret_cast<char*>(field),                              \
                               reinterpret_cast<char*>(field) + RecordBytes<Record>())});   \
    }
    // One override per trade-channel callback that the dispatch table in this file expects, plus
    // onRspInitTrader for message 18.
    ORVO_RECORD(onRspInitTrader, COrvoRspInitTraderField)
    ORVO_RECORD(onRspInsertOrder, COrvoRspOrderInsertField)
    ORVO_RECORD(onErrRtnInsertOrder, COrvoRspOrderInsertField)
    ORVO_RECORD(onRspCancelOrder, COrvoRspOrderActionField)
    ORVO_RECORD(onErrRtnCancelOrder, COrvoRspOrderActionField)
    ORVO_RECORD(onRtnOrder, COrvoRtnOrderField)
    ORVO_RECORD(onRtnTrade, COrvoRtnTradeField)
    ORVO_RECORD(onRspTenderOfferOrder, COrvoRspTenderOfferOrderField)
    ORVO_RECORD(onRspWarrantExerciseOrder, COrvoRspWarrantExerciseOrderField)
    ORVO_RECORD(onRspInsertCombOrder, COrvoRspOptionCombInsertField)
    ORVO_RECORD(onErrRtnInsertCombOrder, COrvoRspOptionCombInsertField)
    ORVO_RECORD(onRtnCombOrder, COrvoRtnOptionCombOrderField)
    ORVO_RECORD(onRtnCombTrade, COrvoRtnOptionCombTradeField)
    ORVO_RECORD(onRspInsertExercise, COrvoRspExerciseInsertField)
    ORVO_RECORD(onErrRtnInsertExercise, COrvoRspExerciseInsertField)
    ORVO_RECORD(onRspCancelExercise, COrvoRspOrderActionField)
    ORVO_RECORD(onErrRtnCancelExercise, COrvoRspOrderActionField)
    ORVO_RECORD(onRtnExerciseOrder, COrvoRtnExerciseOrderField)
    ORVO_RECORD(onRspInsertExerciseComb, COrvoRspExerciseCombInsertField)
    ORVO_RECORD(onErrRtnInsertExerciseComb, COrvoRspExerciseCombInsertField)
    ORVO_RECORD(onRspCancelExerciseComb, COrvoRspOrderActionField)
    ORVO_RECORD(onErrRtnCancelExerciseComb, COrvoRspOrderActionField)
    ORVO_RECORD(onRtnExerciseCombOrder, COrvoRtnExerciseCombOrderField)
    ORVO_RECORD(onRspOTU, COrvoRspSecuritiesLockField)
    ORVO_RECORD(onRtnOTU, COrvoRtnSecuritiesLockField)
    ORVO_RECORD(onErrRtnOTU, COrvoRspSecuritiesLockField)
    ORVO_RECORD(onRtnCapitalTransferDetails, COrvoRtnCapTransferDetailsField)
    ORVO_RECORD(onRspOTT, COrvoRspOptionDisposalField)
    ORVO_RECORD(onRtnOTT, COrvoRtnOptionDisposalField)
    ORVO_RECORD(onErrRtnOTT, COrvoRspOptionDisposalField)
    ORVO_RECORD(onRspCancelOTT, COrvoRspOrderActionField)
    ORVO_RECORD(onErrRtnCancelOTT, COrvoRspOrderActionField)
    ORVO_RECORD(onRspInsertOQO, COrvoRspBilateralOrderInsertField)
    ORVO_RECORD(onRtnInsertOQO, COrvoRtnBilateralOrderField)
    ORVO_RECORD(onErrRtnInsertOQO, COrvoRspBilateralOrderInsertField)
    ORVO_RECORD(onRspCancelOQO, COrvoRspOrderActionField)
    ORVO_RECORD(onErrRtnCancelOQO, COrvoRspOrderActionField)
    ORVO_RECORD(onRspOMR, COrvoRspOptionMarginField)
    ORVO_RECORD(onRtnOMR, COrvoRtnOptionMarginField)
#undef ORVO_RECORD

private:
    // Only order and trade returns are compared byte by byte.
    template <class Record>
    static std::size_t RecordBytes() {
        // For every other record type the size is zero, so the copied range is empty and none of
        // field's bytes are read.
        if constexpr (std::is_same_v<Record, COrvoRtnOrderField> || std::is_same_v<Record, COrvoRtnTradeField>) {
            return sizeof(Record);
        }
        return 0;
    }
    // The push and the notify both happen under the lock, so WaitForCalls cannot miss a call added
    // between its check and its wait.
    void Add(Call call) {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(std::move(call));
        changed_.notify_all();
    }

    // Guards calls_, and is the lock that changed_ waits on.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Call> calls_;
};

// A response frame: header, then the body (zero-filled up to bodyLength).
std::vector<char> MakeFrame(uint8_t messageId, int requestId, bool isLast, uint16_t errorId = 0, char market = '1',
                            const void* body = nullptr, std::size_t bodyLength = 300) {
    // The whole frame is zero-filled, so a body shorter than its record, or no body at all, reads
    // as zeros; with the default 300-byte body the frame is the header size plus 300.
    std::vector<char> frame(sizeof(COrvoFairRspHeadField) + bodyLength, 0);
    COrvoFairRspHeadField head{};
    head.ProtocolId = '_';
    head.MessageID = messageId;
    // MessageLength counts the header and the body together.
    head.MessageLength = static_cast<uint16_t>(frame.size());
    head.RequestId = requestId;
    head.IsLast = isLast;
    head.ErrorId = errorId;
    head.Market = market;
    std::memcpy(frame.data(), &head, sizeof(head));
    // Without a body pointer the body stays all zeros, which is enough for dispatch tests that
    // check only names and header fields.
    if (body != nullptr) std::memcpy(frame.data() + sizeof(head), body, bodyLength);
    return frame;
}

// The stage with a recording Spi and the channel status it shares with the
// API object, whose status callback is played by the real status entry.
class CallbackStage : public ::testing::Test {
protected:
    // The stage is given the block size and a pointer to status_; the trade frame handler is the
    // real dispatch function, so identifier routing is tested as built.
    void SetUp() override {
        stage_ = std::make_unique<ApiTraderRspSend>(kStageBlockSize, 0, 0, 0, 0, &status_);
        stage_->SetTraderSpi(&spi_);
        stage_->setTradeFrameHandler(&dispatchTradeMessage);
        stage_->SetCallback(this, &CallbackStage::OnStatus);
    }
    // Static trampoline matching the stage's void* callback: it counts the reports and forwards
    // the result to tradeInitAnswered with the stage's current autoReLogin, so the init tests see
    // real ApiStatus transitions.
    static void OnStatus(void* param, bool success) {
        auto* self = static_cast<CallbackStage*>(param);
        ++self->statusReports_;
        self->status_.tradeInitAnswered(success, self->stage_->autoReLogin() != 0);
    }
    // Calls the frame handler directly on the test thread, bypassing the ring; the frame is taken
    // by value so the buffer lives for the whole call.
    void Handle(std::vector<char> frame) { stage_->OrderTcpHandler(frame.data()); }

    // status_ and spi_ are declared before stage_, so they are destroyed after it and stay valid
    // while the stage shuts down.
    ApiStatus status_;
    RecordingSpi spi_;
    std::unique_ptr<ApiTraderRspSend> stage_;
    // Number of times the stage reported an initialisation result through OnStatus.
    int statusReports_ = 0;
};

// The init answer also reports status and surfaces the answer conditionally, so the routing test
// skips it and the InitTraderAnswer suite covers it.
constexpr uint8_t kInitTraderAnswer = 18;

// Every identifier the trade channel routes, with its callback.
const std::map<int, std::string> kTradeCallbacks = {
    {102, "onRspInsertOrder"},
    {104, "onRspCancelOrder"},
    {110, "onRspOTU"},
    {112, "onRspInsertExercise"},
    {114, "onRspCancelExercise"},
    {119, "onRspInsertCombOrder"},
    {121, "onRspInsertExerciseComb"},
    {123, "onRspCancelExerciseComb"},
    {124, "onErrRtnInsertExerciseComb"},
    {125, "onErrRtnCancelExerciseComb"},
    {126, "onRtnExerciseCombOrder"},
    {127, "onRtnCapitalTransferDetails"},
    {132, "onRspOTT"},
    {133, "onErrRtnOTT"},
    {135, "onRspCancelOTT"},
    {136, "onErrRtnCancelOTT"},
    {138, "onRspInsertOQO"},
    {139, "onErrRtnInsertOQO"},
    {141, "onRspCancelOQO"},
    {142, "onErrRtnCancelOQO"},
    {144, "onRspOMR"},
    {162, "onRspTenderOfferOrder"},
    {164, "onRspWarrantExerciseOrder"},
    {201, "onErrRtnInsertOrder"},
    {203, "onErrRtnCancelOrder"},
    {209, "onErrRtnOTU"},
    {211, "onErrRtnInsertExercise"},
    {213, "onErrRtnCancelExercise"},
    {214, "onRtnOrder"},
    {215, "onRtnExerciseOrder"},
    {217, "onRtnTrade"},
    {228, "onRtnCombOrder"},
    {229, "onRtnCombTrade"},
    {230, "onErrRtnInsertCombOrder"},
    {241, "onRtnOTU"},
    {242, "onRtnOTT"},
    {243, "onRtnInsertOQO"},
    {244, "onRtnOMR"},
};

// Every byte value is tried as a message identifier; for example, 102 must produce exactly one
// onRspInsertOrder with requestId 1102 and isLast true, and an identifier not in the map must
// produce no call. A zero header error id must yield the text OK.
TEST_F(CallbackStage, EveryIdentifierReachesItsCallbackAndAllOthersAreIgnored) {
    for (int id = 0; id < 256; ++id) {
        if (id == kInitTraderAnswer) continue;
        spi_.Clear();
        Handle(MakeFrame(static_cast<uint8_t>(id), 1000 + id, id % 2 == 0));
        const std::vector<Call> calls = spi_.Calls();
        const auto expected = kTradeCallbacks.find(id);
        if (expected == kTradeCallbacks.end()) {
            EXPECT_TRUE(calls.empty()) << "identifier " << id << " must be ignored";
            continue;
        }
        ASSERT_EQ(calls.size(), 1u) << "identifier " << id;
        EXPECT_EQ(calls[0].name, expected->second) << "identifier " << id;
        EXPECT_EQ(calls[0].requestId, 1000 + id);
        EXPECT_EQ(calls[0].isLast, id % 2 == 0);
        EXPECT_EQ(calls[0].errorId, 0u);
        EXPECT_EQ(calls[0].errorMsg, "OK");
    }
}

// The counter's IsLast byte is not always 0 or 1: any non-zero byte means
// the last frame, and reading it must not rely on a valid bool.
TEST_F(CallbackStage, AnyNonZeroIsLastByteMeansLast) {
    // 235 is a byte that is neither 0 nor 1, so it checks that the value is tested for non-zero
    // rather than read as a bool.
    for (unsigned char byte : {0, 1, 2, 235}) {
        spi_.Clear();
        std::vector<char> frame = MakeFrame(102, 7, false);
        // Overwrites the header byte in place, after MakeFrame has already built the frame with
        // isLast false.
        frame[offsetof(COrvoFairRspHeadField, IsLast)] = static_cast<char>(byte);
        Handle(frame);
        const std::vector<Call> calls = spi_.Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].isLast, byte != 0) << "IsLast byte " << int(byte);
    }
}

// For each market, error id 10 must carry the catalogue's text for that code and market, cut at 80
// characters as the stage's error record does.
TEST_F(CallbackStage, ErrorRecordCarriesTheCatalogueTextForCodeAndMarket) {
    for (char market : {'1', '2', '3', '4', '0'}) {
        spi_.Clear();
        Handle(MakeFrame(201, 7, true, 10, market));
        const std::vector<Call> calls = spi_.Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].name, "onErrRtnInsertOrder");
        EXPECT_EQ(calls[0].errorId, 10u);
        EXPECT_EQ(calls[0].errorMsg, std::string(ApiErrorMsg::ParseMsg(10, market)).substr(0, 80));
    }
}

// The longest text the catalogue holds for a market arrives whole (the
// catalogue keeps every text within 80 characters) and zero-terminated.
TEST_F(CallbackStage, LongestCatalogueTextArrivesWholeAndTerminated) {
    // Finds, for each market, the code with the longest text; the strict comparison keeps the
    // first such code when several texts are equally long.
    for (char market : {'1', '2', '3', '4', '0'}) {
        unsigned longestCode = 1;
        std::size_t longest = 0;
        for (unsigned code = 1; code <= 0xFFFF; ++code) {
            const std::size_t length = std::strlen(ApiErrorMsg::ParseMsg(code, market));
            if (length > longest) {
                longest = length;
                longestCode = code;
            }
        }
        spi_.Clear();
        // Message 203 routes to onErrRtnCancelOrder, which carries the error record.
        Handle(MakeFrame(203, 1, true, static_cast<uint16_t>(longestCode), market));
        const std::vector<Call> calls = spi_.Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_LE(calls[0].errorMsg.size(), 80u);
        EXPECT_EQ(calls[0].errorMsg, std::string(ApiErrorMsg::ParseMsg(longestCode, market)).substr(0, 80));
    }
}

// The stage builds its error record with GetRspErrInfo, which cuts a longer
// text at 80 characters and keeps ErrorMsg terminated.
const char* HundredCharacterText(unsigned, char) {
    // Returns the same 100-character text (50 'a' then 50 'b') for any code and market, so the cut
    // at 80 falls inside the 'b' run.
    static const std::string text = std::string(50, 'a') + std::string(50, 'b');
    return text.c_str();
}

// 0x7F fills the record first, so any byte GetRspErrInfo does not write stays non-zero and a
// missing terminator would show; the expected text is 50 'a' and 30 'b', 80 characters, with
// ErrorMsg[80] zero.
TEST(RspInfoText, LongerTextIsCutToEightyCharacters) {
    COrvoFairRspHeadField head{};
    head.ErrorId = 10;
    COrvoRspInfo info;
    std::memset(&info, 0x7F, sizeof(info));
    GetRspErrInfo(&head, &info, &HundredCharacterText);
    EXPECT_EQ(info.ErrorID, 10u);
    EXPECT_EQ(std::string(info.ErrorMsg), std::string(50, 'a') + std::string(30, 'b'));
    EXPECT_EQ(info.ErrorMsg[80], '\0');
}

// ---------------------------------------------------------------------------
// Trade initialisation answer (message 18)
// ---------------------------------------------------------------------------
struct InitCase {
    std::string name;
    uint16_t errorId;
    ApiReLoginStatus reLoginBefore;
    LoginStatusBase tradeLoginBefore;
    bool tradeReadyBefore;
    int autoReLogin;
    int rspSwitch;
    // Expected.
    int apiMsgCode;
    bool initTraderDelivered;
    bool tradeReadyAfter;
    ApiReLoginStatus reLoginAfter;
};

// Test listings and failures name the case instead of dumping its bytes.
void PrintTo(const InitCase& c, std::ostream* os) {
    *os << c.name;
}

// Combines the stage fixture with a parameter, so each row gets a fresh stage, Spi and status.
class InitTraderAnswer : public CallbackStage, public ::testing::WithParamInterface<InitCase> {};

TEST_P(InitTraderAnswer, ReportsStatusAndSurfacesTheAnswerOnlyWhenAllowed) {
    const InitCase& row = GetParam();
    // The channel state is set before the frame arrives because OnStatus passes the answer to
    // tradeInitAnswered, which acts on it.
    status_.canReLogin = row.reLoginBefore;
    status_.tradeStatus.loginStatusBase = row.tradeLoginBefore;
    status_.tradeStatus.ready = row.tradeReadyBefore;
    // Only autoReLogin and rspSwitch vary here; the remaining arguments are zero, and the status
    // pointer is the fixture's own.
    stage_->SetParam(0, 0, 0, &status_, row.autoReLogin, row.rspSwitch);

    Handle(MakeFrame(kInitTraderAnswer, 5, true, row.errorId));

    const std::vector<Call> calls = spi_.Calls();
    ASSERT_GE(calls.size(), 1u);
    // onApiMsg comes first in every row, with one of two fixed texts chosen by whether the code is
    // zero.
    EXPECT_EQ(calls[0].name, "onApiMsg");
    EXPECT_EQ(calls[0].requestId, row.apiMsgCode);
    EXPECT_EQ(calls[0].errorMsg, row.apiMsgCode == 0 ? "TradeTcpHandler: trade add trader rsp received"
                                                     : "init trade failed,close trade tcp connections");
    // The status callback runs exactly once per answer, whether or not the answer reaches the
    // application.
    EXPECT_EQ(statusReports_, 1);
    // onRspInitTrader follows as a second call only when the row expects delivery, and then it
    // carries the header's error id and request id 5.
    EXPECT_EQ(calls.size(), row.initTraderDelivered ? 2u : 1u);
    if (row.initTraderDelivered && calls.size() == 2) {
        EXPECT_EQ(calls[1].name, "onRspInitTrader");
        EXPECT_EQ(calls[1].errorId, row.errorId);
        EXPECT_EQ(calls[1].requestId, 5);
    }
    // The flags are read with load(), so ready and canReLogin are atomics in ApiStatus.
    EXPECT_EQ(status_.tradeStatus.ready.load(), row.tradeReadyAfter);
    EXPECT_EQ(status_.canReLogin.load(), row.reLoginAfter);
}

// Columns: name, error id, marker before, login stage before, ready before, autoReLogin,
// rspSwitch, then the expected onApiMsg code, delivery, ready after and marker after. In
// ReLoginAnswerNotAwaited the stage is ConnectSocketEnd, so tradeInitAnswered changes nothing and
// ReConnectTrade stays pending.
const InitCase kInitCases[] = {
    {"FirstLoginSucceeds", 0, NO, SendLoginIng, false, 0, 0, 0, true, true, NO},
    {"FirstLoginRefused", 10, NO, SendLoginIng, false, 0, 0, 17, true, false, NO},
    {"ReLoginWithoutSwitchIsSilentAndEndsTheReLogin", 0, ReConnectTrade, SendLoginIng, false, 1, 0, 0, false, true, NO},
    {"ReLoginWithSwitchIsDeliveredAndEndsTheReLogin", 0, ReConnectTrade, SendLoginIng, false, 1, 1, 0, true, true, NO},
    {"ReLoginAnswerNotAwaitedLeavesTheReLoginPending", 0, ReConnectTrade, ConnectSocketEnd, false, 1, 0, 0, false,
     false, ReConnectTrade},
    {"RefusedWhileStillReadyIsAServerFailureAndStaysMarked", 10, NO, LoginEnd, true, 1, 0, 17, false, true,
     ReConnectTrade},
};

// Row names become test names, so each must be unique and contain only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(CallbackStage, InitTraderAnswer, ::testing::ValuesIn(kInitCases),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Trade return (message 217)
// ---------------------------------------------------------------------------
// A packed field read by value (gtest binds references, which packed fields
// do not allow).
template <class T>
T Value(T field) {
    // Copying the packed member into a by-value parameter gives gtest an ordinary value to bind
    // its references to.
    return field;
}

// The record is zeroed first so that padding and unset fields are defined and the byte-for-byte
// comparison of the fill is meaningful.
COrvoRtnTradeField SampleTrade() {
    COrvoRtnTradeField trade;
    std::memset(&trade, 0, sizeof(trade));
    trade.UserLocalID = 4242;
    std::memcpy(trade.SecuritiesID, "600000", 6);
    trade.Direction = '1';
    trade.LimitPrice = 10.25;
    trade.Volume = 300;
    trade.Market = '1';
    trade.OrderSysID = 77;
    trade.TradeID = 99;
    trade.TradePrice = 10.2;
    trade.TradeVolume = 200;
    trade.LeavesVolume = 100;
    std::memcpy(trade.TransactTime, "20240102-09:30:00.123", sizeof(trade.TransactTime));
    trade.OrderStatus = '1';
    trade.Margin = 55.5;
    trade.SubClientIndex = 3;
    std::memcpy(trade.BusinessUnit, "BU000001", sizeof(trade.BusinessUnit));
    trade.RecoveryFlag = 1;
    std::memcpy(trade.StrOrderSysID, "S123456789", sizeof(trade.StrOrderSysID));
    std::memcpy(trade.AccountID, "ABCDEFGHIJKLMNO", sizeof(trade.AccountID));  // 15 characters, no terminator
    trade.ExchangeFrontID = 9;
    return trade;
}

// SetParam's third argument is 1 here, which turns on the derived order: the stage must call
// onRtnOrder before onRtnTrade with the same header fields, and the derived order's TradeVolume
// must be Volume minus LeavesVolume, 300 - 100 = 200.
TEST_F(CallbackStage, TradeReturnWithDerivedOrderComesOrderFirstWithTradedVolumeVolumeMinusLeaves) {
    stage_->SetParam(0, 0, 1, &status_, 0, 0);
    const COrvoRtnTradeField trade = SampleTrade();
    Handle(MakeFrame(217, 31, true, 0, '1', &trade, sizeof(trade)));

    const std::vector<Call> calls = spi_.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "onRtnOrder");
    EXPECT_EQ(calls[1].name, "onRtnTrade");
    for (const Call& call : calls) {
        EXPECT_EQ(call.requestId, 31);
        EXPECT_TRUE(call.isLast);
        EXPECT_EQ(call.errorMsg, "OK");
    }
    ASSERT_EQ(calls[1].record.size(), sizeof(COrvoRtnTradeField));
    EXPECT_EQ(std::memcmp(calls[1].record.data(), &trade, sizeof(trade)), 0) << "the fill itself is unchanged";

    COrvoRtnOrderField order;
    ASSERT_EQ(calls[0].record.size(), sizeof(order));
    std::memcpy(&order, calls[0].record.data(), sizeof(order));
    // The first 50 bytes of the two records share one layout and must be copied unchanged.
    EXPECT_EQ(std::memcmp(&order, &trade, 50), 0) << "the common head is copied";
    EXPECT_EQ(Value(order.TradeVolume), 200u);
    EXPECT_EQ(Value(order.LeavesVolume), 100u);
    // The derived order's DiscretionPrice must equal the fill's LimitPrice, 10.25.
    EXPECT_EQ(Value(order.DiscretionPrice), 10.25);
    EXPECT_EQ(std::memcmp(order.TransactTime, trade.TransactTime, sizeof(order.TransactTime)), 0);
    EXPECT_EQ(Value(order.OrderStatus), '1');
    EXPECT_EQ(Value(order.SubClientIndex), 3);
    EXPECT_EQ(std::memcmp(order.BusinessUnit, "BU000001", sizeof(order.BusinessUnit)), 0);
    EXPECT_EQ(Value(order.RecoveryFlag), 1);
    EXPECT_EQ(std::memcmp(order.StrOrderSysID, "S123456789", sizeof(order.StrOrderSysID)), 0);
    // The fill's AccountID holds 15 characters with no terminator; the order must keep the first
    // 14 and end with a terminator.
    EXPECT_STREQ(order.AccountID, "ABCDEFGHIJKLMN") << "at most 14 characters, terminated";
    EXPECT_EQ(Value(order.ExchangeFrontID), 9);
    // Fields with no counterpart in a fill (margin, frozen premium and fee, original local id)
    // must come out zero, even though the fill's own Margin is 55.5.
    EXPECT_EQ(Value(order.Margin), 0.0);
    EXPECT_EQ(Value(order.FrozenPremium), 0.0);
    EXPECT_EQ(Value(order.FrozenFee), 0.0);
    EXPECT_EQ(Value(order.OrigUserLocalID), 0u);
}

// With the fixture's default zero for the third SetParam argument, only the fill itself is
// delivered.
TEST_F(CallbackStage, TradeReturnWithoutTheSwitchIsDeliveredAlone) {
    const COrvoRtnTradeField trade = SampleTrade();
    Handle(MakeFrame(217, 31, false, 0, '1', &trade, sizeof(trade)));
    EXPECT_EQ(spi_.Names(), std::vector<std::string>{"onRtnTrade"});
}

// ---------------------------------------------------------------------------
// Through the ring and the thread
// ---------------------------------------------------------------------------
TEST_F(CallbackStage, FramesPublishedIntoTheRingAreDeliveredInOrderOnTheStageThread) {
    // Starts the stage thread that drains the small ring; from here on the callbacks run on that
    // thread, not the test's.
    stage_->ThdStart();
    ASSERT_TRUE(stage_->isRunning());
    constexpr int kFrames = 300;  // more than two laps of the small ring
    // ASSERT inside the lambda only returns from the lambda, so a refused publish stops the feeder
    // early and then shows as a shortfall in WaitForCalls.
    std::thread feeder([&] {
        for (int i = 0; i < kFrames; ++i) {
            const std::vector<char> frame = MakeFrame(i % 2 == 0 ? 102 : 214, i, true);
            // A return of 1 means the frame was accepted into the ring; publishing 300 frames laps
            // the ring, so the stage must keep up or the publisher must wait.
            ASSERT_EQ(stage_->PublisherMsg2Small(frame.data(), static_cast<int>(frame.size())), 1);
        }
    });
    feeder.join();
    // Waits for every frame to reach the Spi before the calls are read, since the stage thread
    // delivers them asynchronously.
    ASSERT_TRUE(spi_.WaitForCalls(kFrames));
    const std::vector<Call> calls = spi_.Calls();
    ASSERT_EQ(calls.size(), static_cast<std::size_t>(kFrames));
    // Delivery order must match publish order: even indices produce onRspInsertOrder (102) and odd
    // ones onRtnOrder (214).
    for (int i = 0; i < kFrames; ++i) {
        EXPECT_EQ(calls[i].requestId, i);
        EXPECT_EQ(calls[i].name, i % 2 == 0 ? "onRspInsertOrder" : "onRtnOrder");
    }
}

// A payload block keeps what an earlier frame left behind the new frame's
// length: a frame shorter than its record reaches the callback with zeros
// there, not with the earlier frame's bytes.
TEST_F(CallbackStage, ShortFrameIsDispatchedWithZerosBehindIt) {
    // 0x5a marks every byte of a full trade record, so leftover bytes in a reused block are easy
    // to spot.
    const std::vector<char> dirty(sizeof(COrvoRtnTradeField), '\x5a');
    const std::vector<char> full = MakeFrame(217, 1, true, 0, '1', dirty.data(), dirty.size());
    // Publishing and then draining one frame per slot, with doWork returning 1 for each frame
    // handled, leaves every payload block holding a full dirty record before the short frame
    // arrives.
    for (uint64_t i = 0; i < ring_buffer_t_small::kSlots; ++i) {  // every block once holds a full record
        ASSERT_EQ(stage_->PublisherMsg2Small(full.data(), static_cast<int>(full.size())), 1);
        ASSERT_EQ(stage_->doWork(), 1);
    }
    constexpr std::size_t kShortBody = 8;
    // Only 8 body bytes are sent, so everything in the record behind them must come from the
    // stage, not from the block's earlier contents.
    const std::vector<char> cut = MakeFrame(217, 2, true, 0, '1', dirty.data(), kShortBody);
    ASSERT_EQ(stage_->PublisherMsg2Small(cut.data(), static_cast<int>(cut.size())), 1);
    ASSERT_EQ(stage_->doWork(), 1);

    // The short frame is the last call; its request id 2 tells it apart from the full frames,
    // which all use 1.
    const Call last = spi_.Calls().back();
    ASSERT_EQ(last.requestId, 2);
    ASSERT_EQ(last.record.size(), sizeof(COrvoRtnTradeField));
    const auto bodyEnd = last.record.begin() + kShortBody;
    EXPECT_EQ(std::count(last.record.begin(), bodyEnd, '\x5a'), static_cast<long>(kShortBody)) << "the frame's bytes";
    EXPECT_TRUE(std::all_of(bodyEnd, last.record.end(), [](char c) { return c == 0; })) << "stale bytes behind it";
}

TEST_F(CallbackStage, FrameLargerThanAPayloadBlockIsRefused) {
    // One byte more than a payload block can hold.
    const std::vector<char> tooLong(kStageBlockSize + 1, '_');
    EXPECT_EQ(stage_->PublisherMsg2Small(tooLong.data(), static_cast<int>(tooLong.size())), 0);
    // A refused frame must not advance the write cursor, or a slot would be claimed and never
    // filled.
    EXPECT_EQ(stage_->smallRing()->write_cursor.sequence, 0u) << "nothing claimed";
    // A frame whose total size stays under the block size must still be accepted after the
    // refusal.
    const std::vector<char> fits = MakeFrame(102, 1, true, 0, '1', nullptr, kStageBlockSize - 20);
    EXPECT_EQ(stage_->PublisherMsg2Small(fits.data(), static_cast<int>(fits.size())), 1);
}

TEST_F(CallbackStage, ApiModeChangeAfterCreationIsIgnored) {
    // SetParam's first argument is the API mode; changing it after construction must leave the
    // mode at 0 and no big ring allocated.
    stage_->SetParam(1, 0, 0, &status_, 0, 0);
    EXPECT_EQ(stage_->apiMode(), 0);
    EXPECT_EQ(stage_->bigRing(), nullptr);
    stage_->ThdStart();
    const std::vector<char> frame = MakeFrame(102, 1, true);
    // The small ring still works after the ignored change, and the stage thread delivers its
    // frame.
    ASSERT_EQ(stage_->PublisherMsg2Small(frame.data(), static_cast<int>(frame.size())), 1);
    EXPECT_TRUE(spi_.WaitForCalls(1));
    // PublisherMsg uses the big ring, which does not exist here, so it must refuse with 0.
    EXPECT_EQ(stage_->PublisherMsg(frame.data(), static_cast<int>(frame.size())), 0)
        << "the big ring was never allocated";
}

TEST(CallbackStageMemory, SmallRingFallsBackToTheHeapAndPayloadIsOnTheHeap) {
    // Read before the stage is built; a negative value means the probe cannot read this process's
    // usage, and the ring check below is skipped.
    const long ownBefore = huge_page_probe::OwnKb();
    ApiStatus status;
    ApiTraderRspSend stage(kStageBlockSize, 0, 0, 0, 0, &status);
    // The stage must have a small ring but no big ring in this mode, and its payload blocks must
    // be on the heap.
    ASSERT_NE(stage.smallRing(), nullptr);
    EXPECT_EQ(stage.bigRing(), nullptr);
    EXPECT_TRUE(stage.payloadFromHeap());
    // Read after the stage took its ring (which it touches), from this
    // process's own huge pages: another test process may reserve pages
    // meanwhile, so the pool's free count could mislead.
    if (ownBefore >= 0) {
        // Growth in the process's own huge-page use since the first reading means the ring landed
        // on huge pages, and ringFromHeap must then be false.
        const bool onHugePage = huge_page_probe::OwnKb() > ownBefore;
        EXPECT_EQ(stage.ringFromHeap(), !onHugePage) << "how the ring was obtained must be recorded for the release";
    }
}

}  // namespace
