// Every request operation through the public interface against the counter
// simulator: the frame the counter receives (channel, message, length,
// request id, the record's bytes) and the callbacks the application gets
// (request id, IsLast, error code and text), answers, error returns and
// pushes; batches of each algorithm and size; concurrent senders with
// ThreadSafe; refusals that put nothing on the wire.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "api_session_support.h"

namespace {

using namespace api_session;
using counter_sim::Channel;

// The field is cleared first, then at most N bytes are copied. A shorter text leaves zero padding
// behind it. A text of N or more characters fills the field with no terminating zero; for example,
// "600000" into a 6-byte field fills it exactly.
template <size_t N>
void put(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    std::memcpy(field, text, std::min(N, std::strlen(text)));
}

template <class Record>
std::string bytesOf(const Record& record) {
    // The record's object representation, all sizeof bytes of it, is taken. Comparisons therefore
    // cover every byte, padding included.
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

std::string expectedText(unsigned errorId, char market) {
    // Error id 0 means success, and the callback text is then "OK". Any other id looks up the
    // library's message for that market and keeps its first 80 characters, as the test expects a
    // callback to carry.
    if (errorId == 0) return "OK";
    std::string text = OrvoSecuritiesTraderApi::getErrMsg(errorId, market);
    return text.substr(0, 80);
}

// One callback the operation must produce.
struct Expected {
    const char* name;
    unsigned errorId = 0;
    // When multi is set, waiting goes on until a callback with IsLast arrives. Otherwise the first
    // callback is enough.
    bool multi = false;  // a query answer of one or more frames, IsLast on the last
};

// This holds the operation's return value and the record's bytes before and after the call. The
// test uses them to check that the caller's record is untouched.
struct Sent {
    int result;
    std::string before;
    std::string after;
};

// frameBytes is the whole frame as seen on the wire, header included. callbacks are awaited in the
// order listed.
struct Operation {
    const char* name;
    Channel channel;
    uint8_t message;
    std::size_t frameBytes;
    std::vector<Expected> callbacks;
    std::function<Sent(OrvoSecuritiesTraderApi&, int)> call;
};

// Calls `method` with `record`, keeping the record's bytes before and after.
template <class Record, class Method>
std::function<Sent(OrvoSecuritiesTraderApi&, int)> calling(Method method, Record record) {
    // The lambda is mutable so that its own copy of the record can be passed to the member
    // function by non-const reference. A change made by one call would persist into the next call
    // of the same function.
    return [method, record](OrvoSecuritiesTraderApi& api, int requestId) mutable {
        Sent sent;
        sent.before = bytesOf(record);
        sent.result = (api.*method)(record, requestId);
        sent.after = bytesOf(record);
        return sent;
    };
}

constexpr char kOperWay = '5';  // the session's configured operating way

// Operway is set to the session's value, so the library has no reason to fill it in. The before
// and after bytes of the caller's record can then match.
COrvoReqOrderInsertField buyOrder(uint32_t localId) {
    COrvoReqOrderInsertField order{};
    order.UserLocalID = localId;
    put(order.SecuritiesID, "600000");
    order.Direction = '1';
    order.LimitPrice = 10.0;
    order.Volume = 100;
    order.OrderType = '0';
    order.TimeCondition = '0';
    order.Operway = kOperWay;
    return order;
}

template <class Record>
Record withOperway(Record record) {
    record.Operway = kOperWay;
    return record;
}

COrvoReqOrderActionField cancelOf(uint32_t localId, uint32_t origSysId) {
    COrvoReqOrderActionField action{};
    action.UserLocalID = localId;
    action.OrigSysID = origSysId;
    action.Operway = kOperWay;
    return action;
}

// A fresh list is built on each call, so each test gets unmodified records. Order matters: the
// queries further down expect the order inserted first to have produced one order and one fill.
std::vector<Operation> operations() {
    using A = OrvoSecuritiesTraderApi;
    std::vector<Operation> ops;
    auto add = [&](const char* name, Channel channel, uint8_t message, std::size_t frameBytes,
                   std::vector<Expected> callbacks, std::function<Sent(OrvoSecuritiesTraderApi&, int)> call) {
        ops.push_back({name, channel, message, frameBytes, std::move(callbacks), std::move(call)});
    };
    const Channel T = Channel::Trade;
    const Channel Q = Channel::Query;
    const Channel M = Channel::Manager;
    const unsigned none = 55047;  // "No relevant records": the empty answer

    // A successful insert yields the answer, then an order push and a trade push, each awaited
    // under this request id.
    add("reqInsertOrder", T, 101, 64, {{"onRspInsertOrder"}, {"onRtnOrder"}, {"onRtnTrade"}},
        calling(&A::reqInsertOrder, buyOrder(11)));
    // System id 999999 names no order the simulator holds, so the cancel comes back as an error
    // return with the empty-answer code.
    add("reqCancelOrder", T, 103, 64, {{"onErrRtnCancelOrder", none}},
        calling(&A::reqCancelOrder, cancelOf(12, 999999)));
    {
        COrvoReqExerciseInsertField r{};
        r.UserLocalID = 13;
        put(r.SecuritiesID, "10000001");
        r.Volume = 1;
        r.OwnerType = '1';
        add("reqInsertExercise", T, 111, 64, {{"onRspInsertExercise"}, {"onRtnExerciseOrder"}},
            calling(&A::reqInsertExercise, withOperway(r)));
    }
    add("reqCancelExercise", T, 113, 64, {{"onRspCancelExercise"}}, calling(&A::reqCancelExercise, cancelOf(14, 1)));
    {
        COrvoReqExerciseCombInsertField r{};
        r.UserLocalID = 15;
        put(r.LegSecuritiesID1, "10000001");
        put(r.LegSecuritiesID2, "10000002");
        r.LegVolume1 = r.LegVolume2 = 1;
        r.OfferVolume = 1;
        add("reqInsertExerciseComb", T, 120, 64, {{"onRspInsertExerciseComb"}, {"onRtnExerciseCombOrder"}},
            calling(&A::reqInsertExerciseComb, withOperway(r)));
    }
    add("reqCancelExerciseComb", T, 122, 64, {{"onRspCancelExerciseComb"}},
        calling(&A::reqCancelExerciseComb, cancelOf(16, 1)));
    {
        COrvoReqOptionCombInsertField r{};
        r.UserLocalID = 17;
        r.OrderMode = '1';
        r.CombVolume = 1;
        r.SumLegs = 2;
        put(r.CombLeg[0].LegSecuritiesID, "10000001");
        put(r.CombLeg[1].LegSecuritiesID, "10000002");
        // This frame is 128 bytes, unlike the 64 of most trade requests.
        add("reqInsertCombOrder", T, 118, 128, {{"onRspInsertCombOrder"}, {"onRtnCombOrder"}},
            calling(&A::reqInsertCombOrder, withOperway(r)));
    }
    {
        COrvoReqSecuritiesLockField r{};
        r.UserLocalID = 18;
        put(r.UnderlyingSecuritiesID, "600000");
        r.OrderQty = 100;
        r.Side = '1';
        add("reqOTU", T, 109, 64, {{"onRspOTU"}, {"onRtnOTU"}}, calling(&A::reqOTU, withOperway(r)));
    }
    {
        COrvoReqOptionDisposalField r{};
        r.UserLocalID = 19;
        put(r.UnderlyingSecuritiesID, "600000");
        r.Volume = 1;
        r.Method = '1';
        add("reqOTT", T, 131, 64, {{"onRspOTT"}, {"onRtnOTT"}}, calling(&A::reqOTT, withOperway(r)));
    }
    add("reqCancelOTT", T, 134, 64, {{"onRspCancelOTT"}}, calling(&A::reqCancelOTT, cancelOf(20, 1)));
    {
        COrvoReqBilateralOrderInsertField r{};
        r.UserLocalID = 21;
        put(r.SecuritiesID, "10000001");
        r.BidPx = 0.5;
        r.OfferPx = 0.6;
        r.BidVolume = r.OfferVolume = 1;
        // This frame is 130 bytes, unlike the 64 of most trade requests.
        add("reqInsertOQO", T, 137, 130, {{"onRspInsertOQO"}, {"onRtnInsertOQO"}},
            calling(&A::reqInsertOQO, withOperway(r)));
    }
    add("reqCancelOQO", T, 140, 64, {{"onRspCancelOQO"}}, calling(&A::reqCancelOQO, cancelOf(22, 1)));
    {
        COrvoReqOptionMarginField r{};
        r.UserLocalID = 23;
        put(r.MarginAcct, "M100200300400");
        add("reqOMR", T, 143, 64, {{"onRspOMR"}, {"onRtnOMR"}}, calling(&A::reqOMR, withOperway(r)));
    }
    {
        COrvoReqTenderOfferOrderField r{};
        r.UserLocalID = 24;
        put(r.SecuritiesID, "706001");
        r.Direction = '1';
        r.Volume = 100;
        put(r.TendererID, "T001");
        add("reqTenderOfferOrder", T, 161, 64, {{"onRspTenderOfferOrder"}},
            calling(&A::reqTenderOfferOrder, withOperway(r)));
    }
    {
        COrvoReqWarrantExerciseOrderField r{};
        r.UserLocalID = 25;
        put(r.SecuritiesID, "580001");
        r.Direction = '1';
        r.LimitPrice = 1.0;
        r.Volume = 100;
        add("reqWarrantExerciseOrder", T, 163, 64, {{"onRspWarrantExerciseOrder"}},
            calling(&A::reqWarrantExerciseOrder, withOperway(r)));
    }

    // Queries and transfers, after the order above: one order, one fill.
    {
        COrvoReqQryOrderField r{};
        // The answer may span several frames, and IsLast must be set only on the final one.
        add("reqQryOrder", Q, 19, 178, {{"onRspQryOrder", 0, true}}, calling(&A::reqQryOrder, r));
        COrvoReqQryTradeField t{};
        add("reqQryTrade", Q, 21, 174, {{"onRspQryTrade", 0, true}}, calling(&A::reqQryTrade, t));
    }
    {
        COrvoReqQryClientAccountField r{};
        put(r.AccountID, kAccount);
        // The same record backs two operations. calling copies it into each lambda, so neither
        // call can affect the other.
        add("reqQryFund", Q, 23, 159, {{"onRspQryFund"}}, calling(&A::reqQryFund, r));
        add("reqQryOptionFund", Q, 33, 159, {{"onRspQryOptionFund"}}, calling(&A::reqQryOptionFund, r));
    }
    {
        COrvoReqQryPositionField r{};
        put(r.SecuritiesID, "600000");
        add("reqQryPosition", Q, 25, 167, {{"onRspQryPosition", 0, true}}, calling(&A::reqQryPosition, r));
        // The expected result is the empty answer code rather than a record.
        add("reqQryOptionPosition", Q, 31, 167, {{"onRspQryOptionPosition", none}},
            calling(&A::reqQryOptionPosition, r));
    }
    {
        COrvoReqQrySecuritiesField r{};
        put(r.SecuritiesID, "600000");
        add("reqQrySecurities", Q, 27, 152, {{"onRspQrySecurities", 0, true}}, calling(&A::reqQrySecurities, r));
        add("reqQryOptionSecurities", Q, 38, 152, {{"onRspQryOptionSecurities", none}},
            calling(&A::reqQryOptionSecurities, r));
    }
    {
        COrvoReqQryStockFeeField r{};
        put(r.SecuritiesID, "600000");
        add("reqQryRate", Q, 29, 179, {{"onRspQryRate"}}, calling(&A::reqQryRate, r));
        COrvoReqQryOptionMarginFeeField o{};
        add("reqQryOptionRate", Q, 35, 179, {{"onRspQryOptionRate", none}}, calling(&A::reqQryOptionRate, o));
    }
    {
        COrvoReqCapTransferField r{};
        put(r.AccountID, kAccount);
        r.Fundamt = 400.0;
        // Both transfer directions expect the answer followed by a transfer-details push.
        add("reqInFund", Q, 39, 150, {{"onRspInFund"}, {"onRtnCapitalTransferDetails"}}, calling(&A::reqInFund, r));
        add("reqOutFund", Q, 41, 150, {{"onRspOutFund"}, {"onRtnCapitalTransferDetails"}}, calling(&A::reqOutFund, r));
        COrvoReqQryCapTransferRecordField q{};
        add("reqQryInOutFundRecord", Q, 43, 99, {{"onRspQryInOutFundRecord", 0, true}},
            calling(&A::reqQryInOutFundRecord, q));
    }
    {
        COrvoReqQryOptionCombPositionField r{};
        add("reqQryOptionCombPosition", Q, 45, 159, {{"onRspQryOptionCombPosition", none}},
            calling(&A::reqQryOptionCombPosition, r));
    }
    {
        COrvoReqPosTransferField r{};
        put(r.AccountID, kAccount);
        put(r.SecuritiesID, "000001");
        r.Volume = 100;
        add("reqInPosition", Q, 55, 155, {{"onRspInPosition"}}, calling(&A::reqInPosition, r));
        add("reqOutPosition", Q, 57, 155, {{"onRspOutPosition"}}, calling(&A::reqOutPosition, r));
    }
    {
        COrvoReqQryCentralTradingFundField r{};
        add("reqQryCentralTradingFund", Q, 59, 211, {{"onRspQryCentralTradingFund"}},
            calling(&A::reqQryCentralTradingFund, r));
        COrvoReqQryStockQuotaField s{};
        add("reqQryRightsAndInterests", Q, 61, 168, {{"onRspQryRightsAndInterests"}},
            calling(&A::reqQryRightsAndInterests, s));
        COrvoReqQryInvestorInfoField i{};
        add("reqQryInvestorInfo", Q, 63, 159, {{"onRspQryInvestorInfo"}}, calling(&A::reqQryInvestorInfo, i));
        COrvoReqQryPrcProgramInfoField p{};
        p.PrcProgramType = '1';
        add("reqQryPrcProgramInfo", Q, 69, 52, {{"onRspQryPrcProgramInfo"}}, calling(&A::reqQryPrcProgramInfo, p));
    }
    {
        COrvoReqInOutPositionField r{};
        put(r.AccountID, kAccount);
        put(r.SecuritiesID, "000001");
        r.Volume = 100;
        r.InOutDirection = '1';
        add("reqInOutPosition", Q, 71, 300, {{"onRspInOutPosition"}, {"onRtnInOutPosition"}},
            calling(&A::reqInOutPosition, r));
        COrvoReqQryInOutPositionDetailsField d{};
        add("reqQryInOutPositionDetails", Q, 73, 167, {{"onRspQryInOutPositionDetails", 0, true}},
            calling(&A::reqQryInOutPositionDetails, d));
        COrvoReqQryPositionTransferRecordField t{};
        add("reqQryInOutPositionRecord", Q, 151, 167, {{"onRspQryInOutPositionRecord", 0, true}},
            calling(&A::reqQryInOutPositionRecord, t));
    }
    {
        COrvoReqQryExChangeGateWayField r{};
        add("reqQryExChangeGateWay", Q, 75, 80, {{"onRspQryExChangeGateWay"}}, calling(&A::reqQryExChangeGateWay, r));
        COrvoReqQryETFCreationRedemptionSecuritiesField e{};
        add("reqQryETFCreationRedemptionSecurities", Q, 96, 144, {{"onRspQryETFCreationRedemptionSecurities", none}},
            calling(&A::reqQryETFCreationRedemptionSecurities, e));
        COrvoReqQryETFCreationRedemptionComponentSecuritiesField c{};
        add("reqQryETFCreationRedemptionComponentSecurities", Q, 98, 144,
            {{"onRspQryETFCreationRedemptionComponentSecurities", none}},
            calling(&A::reqQryETFCreationRedemptionComponentSecurities, c));
        COrvoReqQryAvailableGateWayRecordField g{};
        add("reqQryGateWaysRecord", Q, 153, 160, {{"onRspQryGateWaysRecord", none}},
            calling(&A::reqQryGateWaysRecord, g));
        COrvoReqQryQFIIOrderField qo{};
        add("reqQryQFIIOrder", Q, 155, 176, {{"onRspQryQFIIOrder", none}}, calling(&A::reqQryQFIIOrder, qo));
        COrvoReqQryQFIITradeField qt{};
        add("reqQryQFIITrade", Q, 157, 202, {{"onRspQryQFIITrade", none}}, calling(&A::reqQryQFIITrade, qt));
        COrvoReqQryQFIIPositionField qp{};
        add("reqQryQFIIPosition", Q, 159, 144, {{"onRspQryQFIIPosition", none}}, calling(&A::reqQryQFIIPosition, qp));
    }
    {
        COrvoReqBTCapTransferManagerField r{};
        put(r.AccountID, kAccount);
        r.Fundamt = 2500.5;
        r.Direction = '1';
        // These three use the manager channel, whose frames the test expects to stay on that
        // channel in every variant.
        add("reqBTFundTransfer", M, 15, 108, {{"onRspBTFundTransfer"}, {"onRtnBTFundTransfer"}},
            calling(&A::reqBTFundTransfer, r));
        COrvoReqQryBTCapTransferManagerField q{};
        put(q.AccountID, kAccount);
        add("reqQryBTFundTransferRecord", M, 17, 98, {{"onRspQryBTFundTransferRecord", 0, true}},
            calling(&A::reqQryBTFundTransferRecord, q));
        COrvoReqQryClientAccountFundManagerField f{};
        put(f.AccountID, kAccount);
        f.Market = '1';
        add("reqQryBtFund", M, 19, 80, {{"onRspQryBtFund"}}, calling(&A::reqQryBtFund, f));
    }
    return ops;
}

// The callbacks of one expectation, once the last of them has arrived.
std::vector<Callback> awaitCallbacks(RecordingSpi& spi, const Expected& expected, int requestId) {
    // Generous: the wait ends as soon as the last answer is in, and the
    // sanitizer builds on a loaded machine are slow.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // Each pass waits at most 100 ms for callbacks of this name and request id. For a multi answer
    // the loop goes on until the newest one carries IsLast. At the deadline, whatever has arrived
    // is returned, possibly nothing, and the caller's checks then fail.
    std::vector<Callback> found;
    while (Clock::now() < deadline) {
        found = spi.waitFor(expected.name, requestId, 1, std::chrono::milliseconds(100));
        if (!found.empty() && (!expected.multi || found.back().isLast)) break;
    }
    return found;
}

// The ways a trade frame can leave: the ring (either size) or the caller's
// thread, over TCP or UDP.
struct Variant {
    const char* name;
    // Going by the instances below, apiMode 1 selects the big ring, recvSendDetach 1 sends on the
    // caller's thread, and tradeProtocol 2 moves trade frames to UDP.
    int apiMode;
    int recvSendDetach;
    int tradeProtocol;
};

// Test listings and failures name the case instead of dumping its bytes.
void PrintTo(const Variant& c, std::ostream* os) {
    *os << c.name;
}

// The fixture has no state of its own. Each test builds its own Session from the variant.
class RequestOperations : public ::testing::TestWithParam<Variant> {};

// The whole operation list runs in order in one session per variant. Later queries depend on the
// effects of earlier requests.
TEST_P(RequestOperations, EachSendsItsFrameAndGetsItsCallbacks) {
    const Variant variant = GetParam();
    Session::Options options;
    options.apiMode = variant.apiMode;
    options.recvSendDetach = variant.recvSendDetach;
    options.tradeProtocol = variant.tradeProtocol;
    Session session(options);
    ASSERT_TRUE(session.ready);
    // Request ids start at 1001 and rise by one per operation. A callback can therefore be matched
    // to exactly one operation.
    int requestId = 1000;
    uint32_t previousSeqNo = 0;
    for (const Operation& op : operations()) {
        SCOPED_TRACE(op.name);
        ++requestId;
        const Sent sent = op.call(*session.api, requestId);
        ASSERT_EQ(sent.result, 0);
        // The library must leave the caller's record byte for byte as it was.
        EXPECT_EQ(sent.after, sent.before) << "the caller's record changed";

        for (const Expected& expected : op.callbacks) {
            SCOPED_TRACE(expected.name);
            const auto callbacks = awaitCallbacks(session.spi, expected, requestId);
            ASSERT_FALSE(callbacks.empty()) << "no callback";
            if (op.channel == Channel::Trade && &expected == &op.callbacks.front()) {
                // The answer names the request: its UserLocalID follows OrderSysID.
                ASSERT_GE(callbacks[0].record.size(), 8u);
                EXPECT_EQ(callbacks[0].record.substr(4, 4), sent.before.substr(0, 4));
            }
            for (std::size_t i = 0; i < callbacks.size(); ++i) {
                const Callback& callback = callbacks[i];
                // Within one callback name, only the final callback may carry IsLast. A
                // single-frame answer must therefore have it set.
                EXPECT_EQ(callback.isLast, i + 1 == callbacks.size());
                EXPECT_EQ(callback.errorId, expected.errorId);
                // Error text is looked up for market '1' and compared with what the callback
                // delivered.
                EXPECT_EQ(callback.errorMsg, expectedText(expected.errorId, '1'));
            }
        }

        // frames() hands over the frames tapped since its previous call. Exactly one frame must
        // therefore have left for this operation.
        const auto frames = session.frames();
        ASSERT_EQ(frames.size(), 1u) << "frames on the wire";
        const auto& frame = frames[0];
        // Under UDP only trade-channel frames switch to the UDP channel. Query and manager frames
        // stay on their TCP channels.
        const bool udp = variant.tradeProtocol == 2 && op.channel == Channel::Trade;
        EXPECT_EQ(frame.channel, udp ? Channel::Udp : op.channel);
        const COrvoFairReqHeadField& head = headOf(frame.bytes);
        // Unary plus turns the header field into a plain integer value. It prints as a number
        // rather than a character, and a packed or bit-field member never has to bind to
        // EXPECT_EQ's reference parameters.
        EXPECT_EQ(+head.MessageID, op.message);
        EXPECT_EQ(+head.MessageLength, op.frameBytes);
        EXPECT_EQ(frame.bytes.size(), op.frameBytes);
        EXPECT_EQ(+head.RequestId, requestId);
        // One sequence counts across the whole session and all channels. Each operation's SeqNo
        // must exceed the previous operation's.
        EXPECT_GT(+head.SeqNo, previousSeqNo);
        previousSeqNo = head.SeqNo;
        // The caller's record must appear verbatim in the frame from offset 16, directly after the
        // header.
        EXPECT_EQ(frame.bytes.substr(16, sent.before.size()), sent.before);
    }
    // Any frame the simulator judged malformed or out of order during the run fails the test here.
    EXPECT_EQ(session.engine->totalViolations(), 0u);
    // Session messages are allowed only if the first of them has code 0.
    EXPECT_TRUE(session.spi.messages().empty() || session.spi.messages().front().code == 0);
}

// The name generator makes each case appear as SmallRing, BigRing, Direct or Udp in test listings.
INSTANTIATE_TEST_SUITE_P(Paths, RequestOperations,
                         ::testing::Values(Variant{"SmallRing", 0, 0, 1}, Variant{"BigRing", 1, 0, 1},
                                           Variant{"Direct", 0, 1, 1}, Variant{"Udp", 0, 0, 2}),
                         [](const ::testing::TestParamInfo<Variant>& info) { return info.param.name; });

// A zero Operway is replaced with the session's value both in the caller's record and in the frame
// sent.
TEST(RequestOperationsEndToEnd, EmptyOperwayIsFilledInTheCallersOrder) {
    Session session(Session::Options{});
    ASSERT_TRUE(session.ready);
    auto order = buyOrder(50);
    order.Operway = 0;
    ASSERT_EQ(session.api->reqInsertOrder(order, 77), 0);
    EXPECT_EQ(+order.Operway, kOperWay);
    ASSERT_FALSE(session.spi.waitFor("onRspInsertOrder", 77).empty());
    const auto frames = session.frames();
    ASSERT_EQ(frames.size(), 1u);
    COrvoReqOrderInsertField sent;
    std::memcpy(&sent, frames[0].bytes.data() + 16, sizeof sent);
    EXPECT_EQ(+sent.Operway, kOperWay);
}

// In Reject mode the counter refuses the order. The application gets one error return with code
// 60001, the library's text for it and IsLast set, instead of an answer.
TEST(RequestOperationsEndToEnd, RejectedOrderComesBackAsAnErrorReturn) {
    Session::Options options;
    options.orderMode = counter_sim::OrderMode::Reject;
    Session session(options);
    ASSERT_TRUE(session.ready);
    auto order = buyOrder(60);
    ASSERT_EQ(session.api->reqInsertOrder(order, 88), 0);
    const auto errors = session.spi.waitFor("onErrRtnInsertOrder", 88);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].errorId, 60001u);
    EXPECT_EQ(errors[0].errorMsg, expectedText(60001, '1'));
    EXPECT_TRUE(errors[0].isLast);
}

// Direction '9' is accepted with return 0, but no frame for it may ever reach the counter.
TEST(RequestOperationsEndToEnd, DirectionNineIsAcceptedAndNothingIsSent) {
    Session session(Session::Options{});
    ASSERT_TRUE(session.ready);
    auto order = buyOrder(70);
    order.Direction = '9';
    EXPECT_EQ(session.api->reqInsertOrder(order, 1), 0);
    // An ordinary order behind it on the same channel: once its answer is
    // back, anything sent before it has reached the counter too.
    auto marker = buyOrder(71);
    ASSERT_EQ(session.api->reqInsertOrder(marker, 2), 0);
    ASSERT_FALSE(session.spi.waitFor("onRspInsertOrder", 2).empty());
    const auto frames = session.frames();
    ASSERT_EQ(frames.size(), 1u);
    COrvoReqOrderInsertField sent;
    std::memcpy(&sent, frames[0].bytes.data() + 16, sizeof sent);
    // The single tapped frame must be the marker (local id 71), not the order with direction '9'.
    EXPECT_EQ(sent.UserLocalID, 71u);
}

// ---------------------------------------------------------------------------
// Batches: every algorithm, 1 to 33 children; what the counter saw and what
// the batch record says agree.

COrvoReqBatchOrderInsertField batchOf(char type, uint32_t n) {
    // The parent's UserLocalID starts at 5000, and its children are separate orders with local ids
    // from 7000. Volume is 100 per child.
    COrvoReqBatchOrderInsertField batch{};
    batch.BatchType = type;
    batch.MaxOrderQty = 100;
    batch.DecreaseQty = 0;
    batch.BatchOrderQty = n;
    batch.UserLocalID = 5000;
    put(batch.SecuritiesID, "600000");
    batch.Direction = '1';
    batch.LimitPrice = 10.0;
    batch.Volume = 100 * n;
    batch.OrderType = '0';
    for (uint32_t i = 0; i < n; ++i) batch.ReqOrderInsertField[i] = buyOrder(7000 + i);
    return batch;
}

// Sizes 1, 16, 17, 32 and 33 sit on and just past 16 and 32, for each of the three batch types.
// Echo mode answers every child.
TEST(RequestOperationsEndToEnd, BatchesOfEveryAlgorithmAndSize) {
    Session::Options options;
    options.orderMode = counter_sim::OrderMode::Echo;
    Session session(options);
    ASSERT_TRUE(session.ready);
    int requestId = 300;
    for (char type : {'1', '2', '3'}) {
        for (uint32_t n : {1u, 16u, 17u, 32u, 33u}) {
            SCOPED_TRACE(std::string(1, type) + " x " + std::to_string(n));
            ++requestId;
            auto batch = batchOf(type, n);
            const uint32_t firstLocalId = batch.UserLocalID;
            ASSERT_EQ(session.api->reqInsertBatchOrder(batch, requestId), 0);
            // The library records in the caller's batch how many child orders it split off.
            EXPECT_EQ(+batch.SplitOrderVolume, n);
            const auto answers = session.spi.waitFor("onRspInsertOrder", requestId, n);
            EXPECT_EQ(answers.size(), n);
            const auto frames = session.frames();
            // Each child leaves as its own order frame, with consecutive SeqNo values and the
            // batch's request id.
            ASSERT_EQ(frames.size(), n);
            uint32_t seqNo = headOf(frames[0].bytes).SeqNo;
            for (uint32_t i = 0; i < n; ++i) {
                const COrvoFairReqHeadField& head = headOf(frames[i].bytes);
                EXPECT_EQ(+head.MessageID, 101);
                EXPECT_EQ(+head.RequestId, requestId);
                EXPECT_EQ(+head.SeqNo, seqNo + i);
                COrvoReqOrderInsertField child;
                std::memcpy(&child, frames[i].bytes.data() + 16, sizeof child);
                // Type '3' sends the children as given, with ids 7000 upward. Types '1' and '2'
                // number children from the batch's UserLocalID, each with Volume 100, and advance
                // it past them. For example, n = 17 gives children 5000 to 5016, leaving 5017 in
                // the batch.
                if (type == '3') {
                    EXPECT_EQ(+child.UserLocalID, 7000 + i);
                } else {
                    EXPECT_EQ(+child.UserLocalID, firstLocalId + i);
                    EXPECT_EQ(+child.Volume, 100u);
                }
            }
            if (type != '3') {
                EXPECT_EQ(+batch.UserLocalID, firstLocalId + n);
            }
            // Type '1' leaves the batch Volume at 0. Types '2' and '3' leave 100 × n unchanged.
            EXPECT_EQ(+batch.Volume, type == '1' ? 0u : 100 * n);
        }
    }
    EXPECT_EQ(session.engine->totalViolations(), 0u);
}

// ---------------------------------------------------------------------------
// ThreadSafe: four application threads at once.

TEST(RequestOperationsEndToEnd, FourThreadsOfTenThousandOrdersWithThreadSafe) {
    Session::Options options;
    options.orderMode = counter_sim::OrderMode::Echo;
    // With threadSafe set, four threads call reqInsertOrder at once on the same api object.
    options.threadSafe = 1;
    Session session(options);
    ASSERT_TRUE(session.ready);
    constexpr int kThreads = 4;
    constexpr int kOrders = 10000;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kOrders; ++i) {
                auto order = buyOrder(static_cast<uint32_t>(t * kOrders + i));
                // Volume 100 + t and request id 10 + t both encode the thread index. A frame whose
                // two values disagree was assembled from two threads.
                order.Volume = static_cast<uint32_t>(100 + t);
                if (session.api->reqInsertOrder(order, 10 + t) != 0) ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    // The test waits up to 60 s for all 40000 answers before collecting frames.
    EXPECT_TRUE(session.spi.waitForCount("onRspInsertOrder", kThreads * kOrders, std::chrono::seconds(60)));
    std::vector<counter_sim::TappedFrame> frames;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    // frames() drains on each call, so results are accumulated by polling every 10 ms for up to 30
    // s.
    while (frames.size() < static_cast<std::size_t>(kThreads * kOrders) && Clock::now() < deadline) {
        for (auto& frame : session.frames()) frames.push_back(std::move(frame));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(kThreads * kOrders));
    uint32_t previous = 0;
    for (const auto& frame : frames) {
        ASSERT_EQ(frame.bytes.size(), 64u);
        const COrvoFairReqHeadField& head = headOf(frame.bytes);
        // SeqNo must strictly rise in the order frames were tapped, even with four senders.
        ASSERT_GT(+head.SeqNo, previous);
        previous = head.SeqNo;
        COrvoReqOrderInsertField order;
        std::memcpy(&order, frame.bytes.data() + 16, sizeof order);
        ASSERT_EQ(static_cast<int>(order.Volume) - 100, head.RequestId - 10) << "frame mixed from two threads";
    }
    EXPECT_EQ(session.engine->violations(counter_sim::Violation::Sequence), 0u);
}

// ---------------------------------------------------------------------------
// Refusals: the specified code and text, nothing on the wire.

TEST(RequestOperationsEndToEnd, NothingIsSentBeforeLogin) {
    // No login has happened, so each channel refuses with -1 and reports one message naming that
    // channel.
    RecordingSpi spi;
    OrvoSecuritiesTraderApi* api = OrvoSecuritiesTraderApi::createTraderApi();
    api->registerSpi(&spi);
    auto order = buyOrder(1);
    EXPECT_EQ(api->reqInsertOrder(order, 1), -1);
    COrvoReqQryOrderField query{};
    EXPECT_EQ(api->reqQryOrder(query, 2), -1);
    COrvoReqQryClientAccountFundManagerField fund{};
    EXPECT_EQ(api->reqQryBtFund(fund, 3), -1);
    const auto messages = spi.messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].text, "trade tcp not connect");
    EXPECT_EQ(messages[1].text, "query tcp not connect");
    EXPECT_EQ(messages[2].text, "manager tcp not connect");
    api->release();
    delete api;
}

TEST(RequestOperationsEndToEnd, RefusedAfterAFailedFlowRebuild) {
    Session::Options options;
    options.flowRebuild = 1;
    options.readyCallback = "onRspRebuildFinish";
    // The counter is made to fail the flow rebuild with code 55090. ready then waits for
    // onRspRebuildFinish rather than the login answer.
    options.adjust = [](counter_sim::SimConfig& config) { config.faults.rebuildErrorCode = 55090; };
    Session session(options);
    ASSERT_TRUE(session.ready);
    // After the failed rebuild the flag must read 3, and trade requests are refused from then on.
    EXPECT_EQ(session.api->getRebuildFlag(), 3);
    // Frames and messages from session setup are discarded, so the checks below see only what the
    // refusals produce.
    session.frames();
    session.spi.clear();
    auto order = buyOrder(1);
    EXPECT_EQ(session.api->reqInsertOrder(order, 1), -1);
    auto batch = batchOf('1', 3);
    EXPECT_EQ(session.api->reqInsertBatchOrder(batch, 2), -1);
    COrvoReqOrderActionField cancel = cancelOf(3, 1);
    EXPECT_EQ(session.api->reqCancelOrder(cancel, 3), -1);
    // The 100 ms pause gives any late frame time to be tapped before the wire is checked as empty.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(session.frames().empty());
    // Each refusal is reported (the session's own reports may come in between).
    std::size_t refusals = 0;
    for (const ApiMessage& message : session.spi.messages()) {
        // Any of these texts counts as a refusal. Other session reports may arrive in between and
        // are skipped, but exactly three refusals with code -1 must appear.
        const bool refusal = message.text == "trade tcp not connect" ||
                             message.text == "trade tcp not connect,last error -1" ||
                             message.text.rfind("rebuilding", 0) == 0;
        if (!refusal) continue;
        EXPECT_EQ(message.code, -1) << message.text;
        ++refusals;
    }
    EXPECT_EQ(refusals, 3u);
}

TEST(RequestOperationsEndToEnd, TenderOfferOnAHardwareChannelIsRefusedSilently) {
    Session::Options options;
    // tradeType '0' asks for a hardware-channel login. When the session cannot get one, the test
    // is skipped rather than failed.
    options.adjust = [](counter_sim::SimConfig& config) { config.tradeType = '0'; };
    Session session(options);
    if (!session.ready) GTEST_SKIP() << "no hardware-channel login";
    COrvoReqTenderOfferOrderField tender{};
    COrvoReqWarrantExerciseOrderField warrant{};
    // Both requests return 49 without sending a frame or reporting any message.
    EXPECT_EQ(session.api->reqTenderOfferOrder(tender, 1), 49);
    EXPECT_EQ(session.api->reqWarrantExerciseOrder(warrant, 2), 49);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(session.frames().empty());
    EXPECT_TRUE(session.spi.messages().empty());
}

}  // namespace
