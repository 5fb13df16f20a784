// The request pattern against fake transports: every operation's row agrees
// with the catalogue, every trade and query row sends its frame (header,
// record, caller's record untouched but for Operway) or refuses with its code
// and text and nothing on the wire; short writes are errors; the batch
// splits, packets and write-back; the ring path and ThreadSafe senders.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "api/batch_order.h"
#include "api/request_pattern.h"
#include "api/request_rows.h"
#include "api/trade_dispatch.h"
#include "request_test_support.h"
#include "transport_test_support.h"

namespace {

using namespace request;
using namespace request_test;

// Request id given to every send, and checked in each header's RequestId.
constexpr int kRequestId = 4242;
// Operway configured on the fake host, which shows where a sender fills in the configured value.
constexpr char kOperWay = '7';
// Every frame begins with this header, so body checks measure from its end.
constexpr std::size_t kHead = sizeof(COrvoFairReqHeadField);

template <class Record>
std::string bytesOf(const Record& record) {
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// A record whose every byte is a printable non-zero character other than '9'.
template <class Record>
Record patterned() {
    Record record;
    auto* bytes = reinterpret_cast<unsigned char*>(&record);
    // Byte i is 'A' plus i mod 26. No byte is 0, so a field the sender zeroes shows up. No byte is
    // '9', so no record turns into the direction that is accepted but never sent.
    for (std::size_t i = 0; i < sizeof record; ++i) bytes[i] = static_cast<unsigned char>('A' + i % 26);
    return record;
}

struct Sent {
    // The send's return code plus the caller's record as bytes before and after the call, so a
    // test can see exactly what the sender wrote back.
    int result;
    std::string before;  // the caller's record before the call
    std::string after;   // and after it
};

struct TradeCase {
    // One trade row: its message id, its kind, the byte offsets of Operway and Direction in the
    // record (kNoField when the record has no Direction), and a closure that builds and sends the
    // record.
    const char* name;
    uint8_t message;
    TradeKind kind;
    int operway;
    int direction;
    std::function<Sent(Host&, bool emptyOperway, char direction)> send;
};

template <const auto& Row>
TradeCase tradeCase(const char* name) {
    return {name,
            static_cast<uint8_t>(Row.message),
            Row.kind,
            Row.operway,
            Row.direction,
            [](Host& host, bool emptyOperway, char direction) {
                // The closure patterns a record of the row's own type, then zeroes Operway or sets
                // Direction only when asked, so every other byte stays predictable.
                auto record = patterned<RowRecord<Row>>();
                if (emptyOperway) fieldByte(record, Row.operway) = 0;
                if (Row.direction != kNoField) fieldByte(record, Row.direction) = direction;
                Sent sent;
                sent.before = bytesOf(record);
                // sendTrade can change the caller's record, so the after snapshot is taken
                // immediately after it returns.
                sent.result = sendTrade<Row>(host, record, kRequestId);
                sent.after = bytesOf(record);
                return sent;
            }};
}

std::vector<TradeCase> tradeCases() {
    // Each trade operation gets the same battery of cases through one table.
    return {
        tradeCase<kInsertOrder>("reqInsertOrder"),
        tradeCase<kCancelOrder>("reqCancelOrder"),
        tradeCase<kInsertExercise>("reqInsertExercise"),
        tradeCase<kCancelExercise>("reqCancelExercise"),
        tradeCase<kInsertExerciseComb>("reqInsertExerciseComb"),
        tradeCase<kCancelExerciseComb>("reqCancelExerciseComb"),
        tradeCase<kInsertCombOrder>("reqInsertCombOrder"),
        tradeCase<kOTU>("reqOTU"),
        tradeCase<kOTT>("reqOTT"),
        tradeCase<kCancelOTT>("reqCancelOTT"),
        tradeCase<kInsertOQO>("reqInsertOQO"),
        tradeCase<kCancelOQO>("reqCancelOQO"),
        tradeCase<kOMR>("reqOMR"),
        tradeCase<kTenderOffer>("reqTenderOfferOrder"),
        tradeCase<kWarrantExercise>("reqWarrantExerciseOrder"),
    };
}

struct QueryCase {
    // manager is true when the row's channel is not the query channel, and it decides which fake
    // socket must carry the frame and which catalogue gives the body size.
    const char* name;
    uint8_t message;
    bool manager;
    std::function<Sent(Host&)> send;
};

template <const auto& Row>
QueryCase queryCase(const char* name) {
    return {name, Row.message, Row.channel != QueryChannel::Query, [](Host& host) {
                // Query records are only read, so the closure snapshots the bytes around sendQuery
                // to prove that nothing changed.
                auto record = patterned<RowRecord<Row>>();
                Sent sent;
                sent.before = bytesOf(record);
                sent.result = sendQuery<Row>(host, record, kRequestId);
                sent.after = bytesOf(record);
                return sent;
            }};
}

std::vector<QueryCase> queryCases() {
    return {
        queryCase<kQryOrder>("reqQryOrder"),
        queryCase<kQryTrade>("reqQryTrade"),
        queryCase<kQryFund>("reqQryFund"),
        queryCase<kQryPosition>("reqQryPosition"),
        queryCase<kQrySecurities>("reqQrySecurities"),
        queryCase<kQryRate>("reqQryRate"),
        queryCase<kQryOptionPosition>("reqQryOptionPosition"),
        queryCase<kQryOptionFund>("reqQryOptionFund"),
        queryCase<kQryOptionRate>("reqQryOptionRate"),
        queryCase<kQryOptionSecurities>("reqQryOptionSecurities"),
        queryCase<kInFund>("reqInFund"),
        queryCase<kOutFund>("reqOutFund"),
        queryCase<kQryInOutFundRecord>("reqQryInOutFundRecord"),
        queryCase<kQryOptionCombPosition>("reqQryOptionCombPosition"),
        queryCase<kInPosition>("reqInPosition"),
        queryCase<kOutPosition>("reqOutPosition"),
        queryCase<kQryCentralTradingFund>("reqQryCentralTradingFund"),
        queryCase<kQryRightsAndInterests>("reqQryRightsAndInterests"),
        queryCase<kQryInvestorInfo>("reqQryInvestorInfo"),
        queryCase<kQryPrcProgramInfo>("reqQryPrcProgramInfo"),
        queryCase<kInOutPosition>("reqInOutPosition"),
        queryCase<kQryInOutPositionDetails>("reqQryInOutPositionDetails"),
        queryCase<kQryExChangeGateWay>("reqQryExChangeGateWay"),
        queryCase<kQryEtfSecurities>("reqQryETFCreationRedemptionSecurities"),
        queryCase<kQryEtfComponent>("reqQryETFCreationRedemptionComponentSecurities"),
        queryCase<kQryInOutPositionRecord>("reqQryInOutPositionRecord"),
        queryCase<kQryGateWaysRecord>("reqQryGateWaysRecord"),
        queryCase<kQryQFIIOrder>("reqQryQFIIOrder"),
        queryCase<kQryQFIITrade>("reqQryQFIITrade"),
        queryCase<kQryQFIIPosition>("reqQryQFIIPosition"),
        queryCase<kBTFundTransfer>("reqBTFundTransfer"),
        queryCase<kQryBTFundTransferRecord>("reqQryBTFundTransferRecord"),
        queryCase<kQryBtFund>("reqQryBtFund"),
        {"reqUpdatePwd", kUpdatePwd.message, false,
         [](Host& host) {
             // The password change has its own sender. This case does not enable openEncryption,
             // so the callback must never run, and it fails the test if it does.
             auto record = patterned<COrvoReqUserPasswordUpdateField>();
             Sent sent;
             sent.before = bytesOf(record);
             sent.result = sendPasswordUpdate(host, record, kRequestId, [](const auto&, auto&) {
                 ADD_FAILURE() << "encrypted without openEncryption";
                 return false;
             });
             sent.after = bytesOf(record);
             return sent;
         }},
    };
}

// Each row's message, template and record agree with the catalogue, and the
// catalogue names the row's operation.
template <class Row, class Info>
void expectRowMatchesCatalogue(ApiBuf& buf, const Row& row, const Info* info, char* frame, const char* name,
                               std::size_t recordSize) {
    // The catalogue entry must exist and name this operation as its handler. It must give the
    // record's size, and its template name must resolve to the same frame buffer the row uses.
    ASSERT_NE(info, nullptr) << name;
    EXPECT_STREQ(info->handler, name);
    EXPECT_EQ(info->recordSize, recordSize) << name;
    ASSERT_NE(info->templateName, nullptr) << name;
    EXPECT_EQ(buf.templateByName(info->templateName), frame) << name;
    (void)row;
}

template <const auto& Row>
void checkTradeRow(ApiBuf& buf, const char* name) {
    // A trade row holds a pointer to a member of buf.trade, so its frame is that member of this
    // very buffer, compared by address.
    expectRowMatchesCatalogue(buf, Row, findMessage(Row.message), buf.trade.*Row.frame, name, sizeof(RowRecord<Row>));
}

template <const auto& Row>
void checkQueryRow(ApiBuf& buf, const char* name) {
    // A query row resolves its frame through templateOf. Its message id is cast to the trade or
    // the manager id type according to its channel, because the two catalogues are looked up by
    // different enums.
    char* frame = templateOf(buf, Row.frame);
    if (Row.channel == QueryChannel::Query)
        expectRowMatchesCatalogue(buf, Row, findMessage(static_cast<TradeMsgId>(Row.message)), frame, name,
                                  sizeof(RowRecord<Row>));
    else
        expectRowMatchesCatalogue(buf, Row, findMessage(static_cast<ManagerMsgId>(Row.message)), frame, name,
                                  sizeof(RowRecord<Row>));
}

TEST(RequestRows, AgreeWithTheCatalogue) {
    // One zero-initialised buffer serves every row, so frame addresses can be compared as
    // pointers.
    static ApiBuf buf{};
    checkTradeRow<kInsertOrder>(buf, "reqInsertOrder");
    checkTradeRow<kCancelOrder>(buf, "reqCancelOrder");
    checkTradeRow<kInsertExercise>(buf, "reqInsertExercise");
    checkTradeRow<kCancelExercise>(buf, "reqCancelExercise");
    checkTradeRow<kInsertExerciseComb>(buf, "reqInsertExerciseComb");
    checkTradeRow<kCancelExerciseComb>(buf, "reqCancelExerciseComb");
    checkTradeRow<kInsertCombOrder>(buf, "reqInsertCombOrder");
    checkTradeRow<kOTU>(buf, "reqOTU");
    checkTradeRow<kOTT>(buf, "reqOTT");
    checkTradeRow<kCancelOTT>(buf, "reqCancelOTT");
    checkTradeRow<kInsertOQO>(buf, "reqInsertOQO");
    checkTradeRow<kCancelOQO>(buf, "reqCancelOQO");
    checkTradeRow<kOMR>(buf, "reqOMR");
    checkTradeRow<kTenderOffer>(buf, "reqTenderOfferOrder");
    checkTradeRow<kWarrantExercise>(buf, "reqWarrantExerciseOrder");
    checkQueryRow<kQryOrder>(buf, "reqQryOrder");
    checkQueryRow<kQryTrade>(buf, "reqQryTrade");
    checkQueryRow<kQryFund>(buf, "reqQryFund");
    checkQueryRow<kQryPosition>(buf, "reqQryPosition");
    checkQueryRow<kQrySecurities>(buf, "reqQrySecurities");
    checkQueryRow<kQryRate>(buf, "reqQryRate");
    checkQueryRow<kQryOptionPosition>(buf, "reqQryOptionPosition");
    checkQueryRow<kQryOptionFund>(buf, "reqQryOptionFund");
    checkQueryRow<kQryOptionRate>(buf, "reqQryOptionRate");
    checkQueryRow<kQryOptionSecurities>(buf, "reqQryOptionSecurities");
    checkQueryRow<kInFund>(buf, "reqInFund");
    checkQueryRow<kOutFund>(buf, "reqOutFund");
    checkQueryRow<kQryInOutFundRecord>(buf, "reqQryInOutFundRecord");
    checkQueryRow<kQryOptionCombPosition>(buf, "reqQryOptionCombPosition");
    checkQueryRow<kInPosition>(buf, "reqInPosition");
    checkQueryRow<kOutPosition>(buf, "reqOutPosition");
    checkQueryRow<kQryCentralTradingFund>(buf, "reqQryCentralTradingFund");
    checkQueryRow<kQryRightsAndInterests>(buf, "reqQryRightsAndInterests");
    checkQueryRow<kQryInvestorInfo>(buf, "reqQryInvestorInfo");
    checkQueryRow<kQryPrcProgramInfo>(buf, "reqQryPrcProgramInfo");
    checkQueryRow<kInOutPosition>(buf, "reqInOutPosition");
    checkQueryRow<kQryInOutPositionDetails>(buf, "reqQryInOutPositionDetails");
    checkQueryRow<kQryExChangeGateWay>(buf, "reqQryExChangeGateWay");
    checkQueryRow<kQryEtfSecurities>(buf, "reqQryETFCreationRedemptionSecurities");
    checkQueryRow<kQryEtfComponent>(buf, "reqQryETFCreationRedemptionComponentSecurities");
    checkQueryRow<kQryInOutPositionRecord>(buf, "reqQryInOutPositionRecord");
    checkQueryRow<kQryGateWaysRecord>(buf, "reqQryGateWaysRecord");
    checkQueryRow<kQryQFIIOrder>(buf, "reqQryQFIIOrder");
    checkQueryRow<kQryQFIITrade>(buf, "reqQryQFIITrade");
    checkQueryRow<kQryQFIIPosition>(buf, "reqQryQFIIPosition");
    checkQueryRow<kBTFundTransfer>(buf, "reqBTFundTransfer");
    checkQueryRow<kQryBTFundTransferRecord>(buf, "reqQryBTFundTransferRecord");
    checkQueryRow<kQryBtFund>(buf, "reqQryBtFund");
    // The plain and the encrypted password rows both belong to reqUpdatePwd.
    checkQueryRow<kUpdatePwd>(buf, "reqUpdatePwd");
    checkQueryRow<kUpdatePwdEncrypted>(buf, "reqUpdatePwd");
}

TEST(RequestRows, OperwayOffsetsAreTheRecordLayouts) {
    // Pins each trade row's Operway offset to a fixed byte, so any change to a record layout or to
    // a row shows up here as a number.
    const std::pair<int, int> rows[] = {
        {kInsertOrder.operway, 40},
        {kCancelOrder.operway, 41},
        {kInsertExercise.operway, 25},
        {kCancelExercise.operway, 41},
        {kInsertExerciseComb.operway, 35},
        {kCancelExerciseComb.operway, 41},
        {kInsertCombOrder.operway, 83},
        {kOTU.operway, 25},
        {kOTT.operway, 26},
        {kCancelOTT.operway, 41},
        {kInsertOQO.operway, 47},
        {kCancelOQO.operway, 41},
        {kOMR.operway, 37},
        {kTenderOffer.operway, 17},
        {kWarrantExercise.operway, 26},
    };
    for (const auto& [offset, expected] : rows) EXPECT_EQ(offset, expected);
}

TEST(TradeRequest, EveryRowSendsItsFrameAndLeavesTheCallersRecord) {
    for (const TradeCase& c : tradeCases()) {
        // Each row runs once with Operway already set and once with it zeroed, because the fill-in
        // rule depends on which.
        for (bool emptyOperway : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (emptyOperway ? " Operway 0" : " Operway set"));
            FakeHost fake;
            fake.config.OperWay = kOperWay;
            // Starting at 77 shows that the header takes the current number and the host then
            // moves on to 78.
            fake.variables.seqNo = 77;
            Host host{fake};
            const Sent sent = c.send(host, emptyOperway, '1');
            ASSERT_EQ(sent.result, 0);
            const auto frames = fake.tcp.socket->frames();
            ASSERT_EQ(frames.size(), 1u);
            const std::string& frame = frames[0];
            const COrvoFairReqHeadField& head = headOf(frame);
            // Unary plus turns packed and char-sized fields into plain integers that gtest can
            // compare and print. MessageLength must equal the bytes actually written, which must
            // be the header plus the catalogue's body size.
            EXPECT_EQ(+head.ProtocolId, 95);
            EXPECT_EQ(+head.MessageID, c.message);
            EXPECT_EQ(+head.MessageLength, frame.size());
            EXPECT_EQ(frame.size(), kHead + bodySizeOf(static_cast<TradeMsgId>(c.message)));
            EXPECT_EQ(+head.RequestId, kRequestId);
            EXPECT_EQ(+head.SeqNo, 77u);
            EXPECT_EQ(fake.variables.seqNo, 78u);

            // The caller's record: only an empty Operway of the operations
            // that fill it changes.
            std::string expectedRecord = sent.before;
            // Non-option kinds write the configured Operway back into the caller's record, and
            // only when the caller left it 0. Option kinds never change the caller's record.
            const bool fillsCaller = c.kind != TradeKind::Option && emptyOperway;
            if (fillsCaller) expectedRecord[static_cast<std::size_t>(c.operway)] = kOperWay;
            EXPECT_EQ(sent.after, expectedRecord);

            // The frame: the record as sent, with the configured Operway where
            // the operation puts it.
            std::string expectedBody = expectedRecord;
            // Option kinds instead put the configured Operway into the frame whatever the caller
            // had, so the body differs from the record at that one offset.
            if (c.kind == TradeKind::Option) expectedBody[static_cast<std::size_t>(c.operway)] = kOperWay;
            EXPECT_EQ(frame.substr(kHead, expectedBody.size()), expectedBody);
            // A successful send leaves nothing in the recorder.
            EXPECT_TRUE(fake.recorder.messages().empty());
        }
    }
}

TEST(TradeRequest, DirectionNineIsAcceptedUnsent) {
    for (const TradeCase& c : tradeCases()) {
        // Rows whose record has no Direction field are skipped.
        if (c.direction == kNoField) continue;
        SCOPED_TRACE(c.name);
        FakeHost fake;
        fake.variables.seqNo = 5;
        Host host{fake};
        // Direction '9' returns 0, yet writes no frame and uses no sequence number.
        EXPECT_EQ(c.send(host, false, '9').result, 0);
        EXPECT_EQ(fake.tcp.socket->frameCount(), 0u);
        EXPECT_EQ(fake.variables.seqNo, 5u);
    }
}

// The refusal each kind gives in each state.
struct Refusal {
    // One host state, and, indexed by kindIndex, the return code and message text each of the four
    // kinds must give in it.
    const char* state;
    std::function<void(FakeHost&)> arrange;
    // code and text per kind: Order, Cancel, Option, Exchange; a null text
    // means the kind sends anyway (code 0) or refuses silently.
    int code[4];
    const char* text[4];
};

// Depends on TradeKind's values being 0 to 3 in the column order Order, Cancel, Option, Exchange.
int kindIndex(TradeKind kind) {
    return static_cast<int>(kind);
}

TEST(TradeRequest, RefusalsSendNothingAndReportTheirCode) {
    // The kinds do not all behave alike. Without a trade link the exchange kind still sends. In
    // the hardware channel state only the exchange kind stops, with 49 and no message, while the
    // others send. The rebuilding texts differ per kind, trailing spaces included, and flags 1 and
    // 3 give the same refusal.
    const Refusal refusals[] = {
        {"no trade link",
         [](FakeHost& f) { f.config.EstablishTradeLink = 0; },
         {51, 51, 51, 0},
         {"No trade link", "No trade link", "No trade link", nullptr}},
        {"no trade transport",
         [](FakeHost& f) { f.hasTcp = false; },
         {-1, -1, -1, -1},
         {"trade tcp not connect", "trade tcp not connect", "trade tcp not connect", "trade tcp not connect"}},
        {"no udp transport",
         [](FakeHost& f) {
             // m_isTcp false selects the UDP side, so the missing-transport text names udp.
             f.variables.m_isTcp = false;
             f.hasTcp = false;
         },
         {-1, -1, -1, -1},
         {"trade udp not connect", "trade udp not connect", "trade udp not connect", "trade udp not connect"}},
        {"trade channel not ready",
         [](FakeHost& f) { f.status.tradeStatus.ready = false; },
         {-1, -1, -1, -1},
         {"trade tcp not connect,last error -1", "trade tcp not connect,last error -1",
          "trade tcp not connect,last error -1", "trade tcp not connect,last error -1"}},
        {"udp channel not ready",
         [](FakeHost& f) {
             // With the UDP channel present but not ready, the option kind still reports the tcp
             // text, as its column shows.
             f.variables.m_isTcp = false;
             f.hasUdp = true;
             f.status.tradeStatus.ready = false;
         },
         {-1, -1, -1, -1},
         {"trade udp not connect,last error -1", "trade udp not connect,last error -1",
          "trade tcp not connect,last error -1", "trade udp not connect,last error -1"}},
        {"rebuilding (1)",
         [](FakeHost& f) { f.variables.m_rebuild_flag = 1; },
         {-1, -1, -1, -1},
         {"rebuilding,wait to be finished... ", "rebuilding,wait to be finished...",
          "OrvoTrade is rebuilding,wait to be finished... ", "rebuilding, wait to be finished... "}},
        {"rebuild failed (3)",
         [](FakeHost& f) { f.variables.m_rebuild_flag = 3; },
         {-1, -1, -1, -1},
         {"rebuilding,wait to be finished... ", "rebuilding,wait to be finished...",
          "OrvoTrade is rebuilding,wait to be finished... ", "rebuilding, wait to be finished... "}},
        {"hardware trade channel",
         [](FakeHost& f) { f.variables.m_trade_type = '0'; },
         {0, 0, 0, 49},
         {nullptr, nullptr, nullptr, nullptr}},
    };
    // Every state is crossed with every row on a fresh host, each starting at sequence 9.
    for (const Refusal& refusal : refusals) {
        for (const TradeCase& c : tradeCases()) {
            SCOPED_TRACE(std::string(refusal.state) + " / " + c.name);
            FakeHost fake;
            refusal.arrange(fake);
            fake.variables.seqNo = 9;
            Host host{fake};
            const int k = kindIndex(c.kind);
            const Sent sent = c.send(host, false, '1');
            EXPECT_EQ(sent.result, refusal.code[k]);
            const auto messages = fake.recorder.messages();
            const std::size_t onWire = fake.tcp.socket->frameCount() + fake.udp.socket->frameCount();
            // A code of 0 means the frame went out, counted over the TCP and UDP sockets together,
            // and nothing was reported.
            if (refusal.code[k] == 0) {
                EXPECT_EQ(onWire, 1u);
                EXPECT_TRUE(messages.empty());
                continue;
            }
            // A refusal leaves both sockets empty, the sequence number unused and the caller's
            // record unchanged.
            EXPECT_EQ(onWire, 0u);
            EXPECT_EQ(fake.variables.seqNo, 9u);
            EXPECT_EQ(sent.after, sent.before);
            // A null text with a non-zero code means a silent refusal with no message at all.
            // Otherwise exactly one message must carry the same code and text.
            if (refusal.text[k] == nullptr) {
                EXPECT_TRUE(messages.empty());
            } else {
                ASSERT_EQ(messages.size(), 1u);
                EXPECT_EQ(messages[0].code, refusal.code[k]);
                EXPECT_EQ(messages[0].text, refusal.text[k]);
            }
        }
    }
}

TEST(TradeRequest, UdpChannelCarriesTheFrame) {
    FakeHost fake;
    // With m_isTcp false and a UDP transport present, the order leaves on UDP and the TCP socket
    // stays empty.
    fake.variables.m_isTcp = false;
    fake.hasUdp = true;
    Host host{fake};
    auto order = patterned<COrvoReqOrderInsertField>();
    order.Direction = '1';
    EXPECT_EQ(sendTrade<kInsertOrder>(host, order, 1), 0);
    EXPECT_EQ(fake.udp.socket->frameCount(), 1u);
    EXPECT_EQ(fake.tcp.socket->frameCount(), 0u);
}

TEST(TradeRequest, ShortWriteIsAnErrorNeverSuccess) {
    for (bool withoutErrno : {false, true}) {
        FakeHost fake;
        // failFrom(0) makes the first write fail. The flag chooses a failure without errno, which
        // must return -1, while the other failure returns EPIPE; neither may return 0.
        fake.tcp.socket->failFrom(0, withoutErrno);
        Host host{fake};
        auto order = patterned<COrvoReqOrderInsertField>();
        order.Direction = '1';
        const int result = sendTrade<kInsertOrder>(host, order, 1);
        EXPECT_EQ(result, withoutErrno ? -1 : EPIPE);
        EXPECT_EQ(fake.variables.seqNo, 2u);  // consumed, as on the wire side nothing can be taken back
    }
}

TEST(TradeRequest, VerboseLoggingWritesTheRecordLineBeforeSending) {
    transport_test::LogCapture log;
    FakeHost fake;
    // SuperLog 1 turns the record lines on. It is set back to 0 before the last send, which must
    // not add a second order line.
    fake.config.SuperLog = 1;
    Host host{fake};
    COrvoReqOrderInsertField order{};
    order.UserLocalID = 7;
    std::memcpy(order.SecuritiesID, "60000012", 8);  // fills the field: no terminator
    order.Direction = '1';
    order.LimitPrice = 10.5;
    order.Volume = 100;
    order.OrderType = '0';
    order.TimeCondition = '0';
    std::memcpy(order.BusinessUnit, "BU000001", 8);
    order.Operway = '3';
    ASSERT_EQ(sendTrade<kInsertOrder>(host, order, 1), 0);
    COrvoReqQryPrcProgramInfoField program{};
    std::memcpy(program.AccountID, "100200300400", 12);
    program.PrcProgramType = '2';
    ASSERT_EQ(sendQuery<kQryPrcProgramInfo>(host, program, 2), 0);
    COrvoReqUserPasswordUpdateField change{};
    std::memcpy(change.AccountID, "100200300400", 12);
    std::memcpy(change.NewPassword, "new-secret", 10);
    std::memcpy(change.OldPassword, "old-secret", 10);
    // This callback reports failure, yet the send succeeds, because openEncryption is not set here
    // and the plain record is used.
    ASSERT_EQ(sendPasswordUpdate(host, change, 4, [](const auto&, auto&) { return false; }), 0);
    fake.config.SuperLog = 0;
    ASSERT_EQ(sendTrade<kInsertOrder>(host, order, 3), 0);  // not logged
    const auto orders = log.linesWith("COrvoReqOrderInsertField:");
    ASSERT_EQ(orders.size(), 1u);
    // Full-width text fields print whole without a terminator. TimeCondition prints as hex, so '0'
    // shows as 0x30. The fields appear in the row's order.
    EXPECT_NE(orders[0].find("COrvoReqOrderInsertField: UserLocalID [7]\t SecuritiesID [60000012]\t Direction [1]\t "
                             "LimitPrice [10.500000]\t Volume [100]\t OrderType [0]\t TimeCondition [0x30]\t "
                             "BusinessUnit [BU000001]\t ExchangeFrontID[0]\t Operway[3]\t ErrorId [0]"),
              std::string::npos)
        << orders[0];
    EXPECT_EQ(log.linesWith("COrvoReqQryPrcProgramInfoField: AccountID [100200300400]").size(), 1u);
    EXPECT_EQ(log.linesWith("COrvoReqQryPrcProgramInfoField: PrcProgramType [2]").size(), 1u);
    // Both password fields print as six asterisks, and the plain values appear nowhere in the
    // captured log.
    EXPECT_EQ(log.linesWith("COrvoReqUserPasswordUpdateField: AccountID [100200300400]\t NewPassword [******]\t "
                            "OldPassword [******]")
                  .size(),
              1u);
    EXPECT_TRUE(log.linesWith("new-secret").empty());
    EXPECT_TRUE(log.linesWith("old-secret").empty());
}

// ---------------------------------------------------------------------------
// Query and manager channels

TEST(QueryRequest, EveryRowWritesItsFrameAndOnlyReadsTheRecord) {
    // Each query row is sent on a fresh host starting at sequence 31.
    for (const QueryCase& c : queryCases()) {
        SCOPED_TRACE(c.name);
        FakeHost fake;
        fake.variables.seqNo = 31;
        Host host{fake};
        const Sent sent = c.send(host);
        ASSERT_EQ(sent.result, 0);
        EXPECT_EQ(sent.after, sent.before);
        // Manager rows must use the manager socket and every other row the query socket. The other
        // socket must stay empty.
        RecordingSocket* socket = c.manager ? fake.manager.socket : fake.query.socket;
        const auto frames = socket->frames();
        ASSERT_EQ(frames.size(), 1u);
        const std::string& frame = frames[0];
        const COrvoFairReqHeadField& head = headOf(frame);
        EXPECT_EQ(+head.MessageID, c.message);
        // The body size comes from the catalogue of the row's own channel.
        const uint16_t body = c.manager ? bodySizeOf(static_cast<ManagerMsgId>(c.message))
                                        : bodySizeOf(static_cast<TradeMsgId>(c.message));
        EXPECT_EQ(frame.size(), kHead + body);
        EXPECT_EQ(+head.MessageLength, frame.size());
        EXPECT_EQ(+head.RequestId, kRequestId);
        // Queries take the host's sequence number just as trade requests do.
        EXPECT_EQ(+head.SeqNo, 31u);
        EXPECT_EQ(frame.substr(kHead, sent.before.size()), sent.before);
        // Beyond the record (message 71 only) the body is zero.
        EXPECT_EQ(frame.substr(kHead + sent.before.size()), std::string(body - sent.before.size(), '\0'));
        EXPECT_EQ((c.manager ? fake.query.socket : fake.manager.socket)->frameCount(), 0u);
    }
}

TEST(QueryRequest, InOutPositionSendsThreeHundredBytes) {
    FakeHost fake;
    Host host{fake};
    auto record = patterned<COrvoReqInOutPositionField>();
    ASSERT_EQ(sendQuery<kInOutPosition>(host, record, 1), 0);
    const auto frames = fake.query.socket->frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size(), 300u);
    // Everything after byte 172, the header and the record, is 128 zero bytes, padding the frame
    // to 300.
    EXPECT_EQ(frames[0].substr(172), std::string(128, '\0'));
}

// A missing channel and a channel that is not ready each refuse every row with -1 and one message.
// Only the missing-channel text depends on whether the row is a manager row.
TEST(QueryRequest, RefusalsSendNothing) {
    struct Row {
        const char* state;
        std::function<void(FakeHost&)> arrange;
        const char* queryText;    // for query rows
        const char* managerText;  // for manager rows
    };
    const Row rows[] = {
        {"no channel",
         [](FakeHost& f) {
             f.hasQuery = false;
             f.hasManager = false;
         },
         "query tcp not connect", "manager tcp not connect"},
        {"not logged in",
         [](FakeHost& f) {
             f.status.queryStatus.ready = false;
             f.status.managerStatus.ready = false;
         },
         "api not login,last error -1", "api not login,last error -1"},
    };
    for (const Row& row : rows) {
        for (const QueryCase& c : queryCases()) {
            SCOPED_TRACE(std::string(row.state) + " / " + c.name);
            FakeHost fake;
            row.arrange(fake);
            fake.variables.seqNo = 3;
            Host host{fake};
            EXPECT_EQ(c.send(host).result, -1);
            EXPECT_EQ(fake.query.socket->frameCount() + fake.manager.socket->frameCount(), 0u);
            EXPECT_EQ(fake.variables.seqNo, 3u);
            const auto messages = fake.recorder.messages();
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].code, -1);
            EXPECT_EQ(messages[0].text, c.manager ? row.managerText : row.queryText);
        }
    }
}

TEST(QueryRequest, ManagerFundQueryIsRefusedOnOptionMarkets) {
    for (char market : {'1', '2', '3', '4'}) {
        SCOPED_TRACE(market);
        FakeHost fake;
        fake.variables.m_market_id = market;
        Host host{fake};
        auto fund = patterned<COrvoReqQryClientAccountFundManagerField>();
        auto transfer = patterned<COrvoReqBTCapTransferManagerField>();
        const bool option = market == '3' || market == '4';
        // Markets '3' and '4' refuse the manager fund query with -1 and a message. The transfer on
        // the same channel is sent for every market, so the manager socket holds one frame or two.
        EXPECT_EQ(sendQuery<kQryBtFund>(host, fund, 1), option ? -1 : 0);
        EXPECT_EQ(sendQuery<kBTFundTransfer>(host, transfer, 2), 0);
        EXPECT_EQ(fake.manager.socket->frameCount(), option ? 1u : 2u);
        if (option) {
            EXPECT_EQ(fake.recorder.messages().at(0).text, "option trader not support this function");
        }
    }
}

TEST(QueryRequest, QueriesAndOrdersShareOneSequence) {
    FakeHost fake;
    // Queries and orders draw from one counter across two sockets: the query gets 1, the order 2
    // and the next query 3.
    fake.variables.seqNo = 1;
    Host host{fake};
    auto query = patterned<COrvoReqQryOrderField>();
    auto order = patterned<COrvoReqOrderInsertField>();
    order.Direction = '1';
    ASSERT_EQ(sendQuery<kQryOrder>(host, query, 1), 0);
    ASSERT_EQ(sendTrade<kInsertOrder>(host, order, 2), 0);
    ASSERT_EQ(sendQuery<kQryOrder>(host, query, 3), 0);
    EXPECT_EQ(headOf(fake.query.socket->frames()[0]).SeqNo, 1u);
    EXPECT_EQ(headOf(fake.tcp.socket->frames()[0]).SeqNo, 2u);
    EXPECT_EQ(headOf(fake.query.socket->frames()[1]).SeqNo, 3u);
}

// The password change takes the request lock whenever ThreadSafe is not 0
// (seen from another thread while the record is being encrypted), and with
// openEncryption 1 sends what the encryption made, as message 67.
TEST(QueryRequest, PasswordChangeLocksLikeEveryRequestAndSendsTheEncryptedRecord) {
    // ThreadSafe 0 is tried along with two non-zero values, so the lock must follow "not 0", not
    // "equals 1".
    for (int threadSafe : {0, 1, 2}) {
        SCOPED_TRACE(threadSafe);
        FakeHost fake;
        fake.config.ThreadSafe = threadSafe;
        fake.config.openEncryption = 1;
        fake.variables.seqNo = 5;
        Host host{fake};
        const auto plain = patterned<COrvoReqUserPasswordUpdateField>();
        bool lockedWhileEncrypting = false;
        const auto encrypt = [&](const COrvoReqUserPasswordUpdateField&,
                                 COrvoReqUserEncryptionPasswordUpdateField& encrypted) {
            // The probe runs on a second thread because the sending thread may be the one holding
            // the lock. A failed try_lock there means the sender held the lock while encrypting.
            lockedWhileEncrypting = !std::async(std::launch::async, [&] {
                                         const bool free = fake.lock.try_lock();
                                         if (free) fake.lock.unlock();
                                         return free;
                                     }).get();
            // The encrypted bytes the callback produces are what the frame body must hold, checked
            // at the end.
            encrypted = patterned<COrvoReqUserEncryptionPasswordUpdateField>();
            return true;
        };
        ASSERT_EQ(sendPasswordUpdate(host, plain, 9, encrypt), 0);
        EXPECT_EQ(lockedWhileEncrypting, threadSafe != 0);
        const auto frames = fake.query.socket->frames();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(+headOf(frames[0]).MessageID, static_cast<int>(TradeMsgId::TID_REQ_USER_ENCRYPTION_UPDATE_PWD));
        EXPECT_EQ(+headOf(frames[0]).RequestId, 9);
        EXPECT_EQ(+headOf(frames[0]).SeqNo, 5u);
        // The body is the encrypted record alone, with nothing of the plain record.
        EXPECT_EQ(frames[0].substr(kHead), bytesOf(patterned<COrvoReqUserEncryptionPasswordUpdateField>()));
    }
}

TEST(QueryRequest, PasswordChangeWhoseEncryptionFailsSendsNothing) {
    FakeHost fake;
    fake.config.openEncryption = 1;
    fake.variables.seqNo = 5;
    Host host{fake};
    const auto plain = patterned<COrvoReqUserPasswordUpdateField>();
    // An encryption failure returns -1, sends nothing, keeps the sequence number and reports one
    // message.
    EXPECT_EQ(sendPasswordUpdate(host, plain, 9, [](const auto&, auto&) { return false; }), -1);
    EXPECT_EQ(fake.query.socket->frameCount(), 0u);
    EXPECT_EQ(fake.variables.seqNo, 5u);
    const auto messages = fake.recorder.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].code, -1);
    EXPECT_EQ(messages[0].text, "password encryption failed");
}

TEST(QueryRequest, GenericSenderWritesTheGivenBodyLength) {
    FakeHost fake;
    Host host{fake};
    char record[195];
    std::memset(record, 'x', sizeof record);
    char* frame = fake.templates.comm.encryption_update_pwd_buf;
    // The generic sender takes a frame, a request id and a record with an explicit length, and the
    // 195 bytes must appear whole right after the header.
    ASSERT_EQ(sendQueryFrame(host, frame, 12, record, sizeof record), 0);
    const auto frames = fake.query.socket->frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size(), kHead + 195);
    EXPECT_EQ(headOf(frames[0]).RequestId, 12);
    EXPECT_EQ(frames[0].substr(kHead), std::string(record, sizeof record));
}

// ---------------------------------------------------------------------------
// Batches

COrvoReqBatchOrderInsertField batchOf(char type) {
    // A batch base for the split tests: ids start at 1000, and every generated child must copy
    // these fields.
    COrvoReqBatchOrderInsertField batch{};
    batch.BatchType = type;
    batch.UserLocalID = 1000;
    std::memcpy(batch.SecuritiesID, "600000", 6);
    batch.Direction = '1';
    batch.LimitPrice = 10.5;
    batch.OrderType = '0';
    std::memcpy(batch.BusinessUnit, "BU000001", 8);
    return batch;
}

// Every order frame of the packets in order.
std::vector<COrvoReqOrderInsertField> ordersIn(const std::vector<std::string>& packets,
                                               std::vector<uint32_t>* seqNos = nullptr) {
    // Packets are walked in 64-byte steps. Each step holds one header and order body, and message
    // 101 with length 64 is checked in each. seqNos, when given, collects the header numbers in
    // wire order.
    std::vector<COrvoReqOrderInsertField> orders;
    for (const std::string& packet : packets) {
        for (std::size_t at = 0; at < packet.size(); at += 64) {
            const COrvoFairReqHeadField& head = *reinterpret_cast<const COrvoFairReqHeadField*>(packet.data() + at);
            EXPECT_EQ(+head.MessageID, 101);
            EXPECT_EQ(+head.MessageLength, 64);
            if (seqNos) seqNos->push_back(head.SeqNo);
            orders.push_back(bodyOf<COrvoReqOrderInsertField>(packet, at));
        }
    }
    return orders;
}

std::vector<uint32_t> volumesOf(const std::vector<COrvoReqOrderInsertField>& orders) {
    std::vector<uint32_t> volumes;
    // Unary plus reads the packed Volume by value before it is stored.
    for (const auto& order : orders) volumes.push_back(+order.Volume);
    return volumes;
}

TEST(BatchRequest, SplitsAsSpecifiedByExample) {
    struct Example {
        char type;
        uint32_t max, decrease, volume;
        std::vector<uint32_t> volumes;
        uint32_t volumeAfter;
    };
    // Type '1' cuts pieces of MaxOrderQty and writes Volume back: 250 gives 100, 100, 50 and
    // leaves 50, 200 gives two orders and leaves 0, and 0 gives none. Type '2' starts at
    // MaxOrderQty, lowers each order by DecreaseQty, and puts what remains into one last order.
    // For example, 250 with 100 and 30 gives 100, 70, 40, 10 and a final 30, and 1000 with 100 and
    // 50 gives 100, 50 and 850. Volume is kept as given.
    const Example examples[] = {
        {'1', 100, 0, 250, {100, 100, 50}, 50},
        {'1', 100, 0, 200, {100, 100}, 0},
        {'1', 100, 0, 0, {}, 0},
        {'2', 100, 30, 250, {100, 70, 40, 10, 30}, 250},
        {'2', 100, 50, 150, {100, 50}, 150},
        {'2', 100, 50, 30, {30}, 30},
        {'2', 100, 50, 1000, {100, 50, 850}, 1000},
        // No size: the first term is below 1, one order takes the volume.
        {'2', 0, 50, 300, {300}, 300},
        // A decrease that wraps in 32 bits: the second term is below 1.
        {'2', 100, 0xFFFFFFF0u, 250, {100, 150}, 250},
    };
    for (const Example& e : examples) {
        SCOPED_TRACE(std::string(1, e.type) + " volume " + std::to_string(e.volume));
        FakeHost fake;
        Host host{fake};
        auto batch = batchOf(e.type);
        batch.MaxOrderQty = e.max;
        batch.DecreaseQty = e.decrease;
        batch.Volume = e.volume;
        ASSERT_EQ(sendBatch(host, batch, 5), 0);
        const auto orders = ordersIn(fake.tcp.socket->frames());
        EXPECT_EQ(volumesOf(orders), e.volumes);
        // SplitOrderVolume is written back as the number of orders sent.
        EXPECT_EQ(+batch.SplitOrderVolume, e.volumes.size());
        EXPECT_EQ(+batch.Volume, e.volumeAfter);
        // Children take consecutive UserLocalIDs from the batch's, and the batch's id is moved
        // past them, to 1000 plus the count.
        EXPECT_EQ(+batch.UserLocalID, 1000u + e.volumes.size());
        for (std::size_t i = 0; i < orders.size(); ++i) {
            EXPECT_EQ(+orders[i].UserLocalID, 1000u + i);
            EXPECT_EQ(std::string(orders[i].SecuritiesID, 6), "600000");
            // SecuritiesID is copied as six characters followed by a 0 byte.
            EXPECT_EQ(orders[i].SecuritiesID[6], 0);
            EXPECT_EQ(+orders[i].Direction, '1');
            EXPECT_EQ(+orders[i].LimitPrice, 10.5);
            EXPECT_EQ(+orders[i].TimeCondition, '0');
            // Children carry the configured Operway, not a value from the batch.
            EXPECT_EQ(+orders[i].Operway, fake.config.OperWay);
            EXPECT_EQ(std::string(orders[i].BusinessUnit, 8), "BU000001");
        }
    }
}

// n children of each type: equal (MaxOrderQty 10, Volume 10 n), decreasing
// (DecreaseQty 0), listed (BatchOrderQty n).
COrvoReqBatchOrderInsertField batchOfSize(char type, uint32_t n) {
    auto batch = batchOf(type);
    batch.MaxOrderQty = 10;
    batch.DecreaseQty = 0;
    batch.Volume = 10 * n;
    batch.BatchOrderQty = n;
    for (uint32_t i = 0; i < n && i < 100; ++i) {
        // Patterned children with distinct ids let type '3' prove that each child is sent byte for
        // byte.
        batch.ReqOrderInsertField[i] = patterned<COrvoReqOrderInsertField>();
        batch.ReqOrderInsertField[i].UserLocalID = 5000 + i;
        batch.ReqOrderInsertField[i].Operway = 0;  // sent as given
    }
    return batch;
}

TEST(BatchRequest, PacketsHoldAtMostSixteenOrdersWithConsecutiveNumbers) {
    for (char type : {'1', '2', '3'}) {
        for (uint32_t n : {1u, 16u, 17u, 32u, 33u}) {
            SCOPED_TRACE(std::string(1, type) + " x " + std::to_string(n));
            FakeHost fake;
            fake.variables.seqNo = 100;
            Host host{fake};
            auto batch = batchOfSize(type, n);
            const auto original = batch;
            ASSERT_EQ(sendBatch(host, batch, 8), 0);
            const auto packets = fake.tcp.socket->frames();
            // A packet holds up to 16 orders of 64 bytes, so 17 orders make two packets and 33
            // make three.
            ASSERT_EQ(packets.size(), (n + 15) / 16);
            for (std::size_t p = 0; p < packets.size(); ++p) {
                // Full packets hold 16 orders and the last holds the rest: 33 gives 16, 16 and 1.
                const uint32_t inPacket = std::min<uint32_t>(16, n - static_cast<uint32_t>(p) * 16);
                EXPECT_EQ(packets[p].size(), inPacket * 64);
            }
            std::vector<uint32_t> seqNos;
            const auto orders = ordersIn(packets, &seqNos);
            ASSERT_EQ(orders.size(), n);
            // Numbers run on from 100 without gaps across packets, and the host ends at 100 plus
            // n.
            for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(seqNos[i], 100 + i);
            EXPECT_EQ(fake.variables.seqNo, 100 + n);
            EXPECT_EQ(+batch.SplitOrderVolume, n);
            // Listed batches send their children unchanged and keep the batch id. Generated ones
            // advance the id, and each child carries MaxOrderQty 10.
            if (type == '3') {
                for (uint32_t i = 0; i < n; ++i)
                    EXPECT_EQ(bytesOf(orders[i]), bytesOf(original.ReqOrderInsertField[i])) << i;
                EXPECT_EQ(+batch.UserLocalID, +original.UserLocalID);
            } else {
                EXPECT_EQ(+batch.UserLocalID, original.UserLocalID + n);
                for (const auto& order : orders) EXPECT_EQ(+order.Volume, 10u);
            }
            // Only equal splits write Volume back, here 0 since 10n splits evenly into pieces of
            // 10.
            EXPECT_EQ(+batch.Volume, type == '1' ? 0u : original.Volume);
            // Nothing else of the caller's record changed.
            auto expected = original;
            // The three fields the sender may write are copied over, so any other change shows in
            // the byte comparison.
            expected.SplitOrderVolume = batch.SplitOrderVolume;
            expected.UserLocalID = batch.UserLocalID;
            expected.Volume = batch.Volume;
            EXPECT_EQ(bytesOf(batch), bytesOf(expected));
        }
    }
}

TEST(BatchRequest, StopsAtAPacketThatCannotLeaveAndSaysWhatLeft) {
    for (char type : {'1', '2', '3'}) {
        SCOPED_TRACE(type);
        FakeHost fake;
        // The first packet leaves and the second fails, so 16 of 40 orders are sent.
        fake.tcp.socket->failFrom(1);  // the second packet fails
        Host host{fake};
        auto batch = batchOfSize(type, 40);
        const auto original = batch;
        EXPECT_EQ(sendBatch(host, batch, 8), EPIPE);
        EXPECT_EQ(fake.tcp.socket->frameCount(), 1u);
        // The fields written back count only what left: 16 orders, and the id 16 further on for
        // generated batches.
        EXPECT_EQ(+batch.SplitOrderVolume, 16u);
        if (type != '3') {
            EXPECT_EQ(+batch.UserLocalID, original.UserLocalID + 16);
        }
        if (type == '1') {
            // Equal split: the 400 given less the 160 sent leaves 240.
            EXPECT_EQ(+batch.Volume, original.Volume - 16 * 10);
        }
        const auto messages = fake.recorder.messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].code, EPIPE);
        EXPECT_EQ(messages[0].text, "batch stopped: 16 of 40 orders sent, packet of 16 orders not sent");
    }
}

TEST(BatchRequest, Refusals) {
    struct Row {
        const char* what;
        std::function<void(FakeHost&, COrvoReqBatchOrderInsertField&)> arrange;
        int code;
        int reported;
        const char* text;
    };
    // code is what sendBatch returns and reported is the code in the single message, and the last
    // two rows show that these can differ. Each row starts from a valid listed batch of five.
    const Row rows[] = {
        {"no trade link", [](FakeHost& f, auto&) { f.config.EstablishTradeLink = 0; }, 51, 51, "No trade link"},
        {"no transport", [](FakeHost& f, auto&) { f.hasTcp = false; }, -1, -1, "trade tcp not connect"},
        {"not ready", [](FakeHost& f, auto&) { f.status.tradeStatus.ready = false; }, -1, -1,
         "trade tcp not connect,last error -1"},
        {"rebuilding", [](FakeHost& f, auto&) { f.variables.m_rebuild_flag = 1; }, -1, -1,
         "rebuilding,wait to be finished... "},
        {"bad type", [](FakeHost&, auto& b) { b.BatchType = '4'; }, 20, 20, "batch type error,need in ('1','2','3')"},
        {"too many", [](FakeHost&, auto& b) { b.BatchOrderQty = 101; }, 30, 30, "BatchOrderQty value too large"},
        // Reported, but the splitting step was reached: 0.
        {"empty list", [](FakeHost&, auto& b) { b.BatchOrderQty = 0; }, 0, 29, "batch muilt order volumn check error"},
        {"zero MaxOrderQty",
         [](FakeHost&, auto& b) {
             // The type is switched to '1', because a decreasing batch accepts MaxOrderQty 0, as
             // the split examples show.
             b.BatchType = '1';
             b.MaxOrderQty = 0;
         },
         0, -1, "input param MaxOrderQty should not be zero"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        FakeHost fake;
        Host host{fake};
        auto batch = batchOfSize('3', 5);
        row.arrange(fake, batch);
        EXPECT_EQ(sendBatch(host, batch, 1), row.code);
        EXPECT_EQ(fake.tcp.socket->frameCount(), 0u);
        // Every refusal leaves the sequence at the fake's starting 1.
        EXPECT_EQ(fake.variables.seqNo, 1u);
        const auto messages = fake.recorder.messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].code, row.reported);
        EXPECT_EQ(messages[0].text, row.text);
    }
}

// ---------------------------------------------------------------------------
// The ring path

struct RingHost {
    // fake is declared before stage, so it is already built when the initializer hands stage the
    // address of fake.status. With RecvSendDetach 0, ThreadSafe 1 and fake.ring set, trade frames
    // go through the stage.
    explicit RingHost(bool start = true, uint32_t blockSize = 1024) : stage(blockSize, 0, 0, 0, 0, &fake.status) {
        fake.config.RecvSendDetach = 0;
        fake.config.ThreadSafe = 1;
        fake.ring = &stage;
        if (!start) return;
        // The stage allocated its ring when it was built. The counter reads
        // and answers, as a live one does.
        fake.tcp.socket->answerRequests(true);
        // The spi, the frame handler and the heartbeat are set and the TCP side marked ready
        // before ThdStart launches the sender thread.
        stage.SetTraderSpi(&fake.recorder);
        stage.setTradeFrameHandler(&dispatchTradeMessage);
        stage.SetHeartbeat(fake.tcp.control.get());
        stage.SetTradeTcpReady();
        stage.ThdStart();
    }
    // Frames leave from the stage's thread after the send call has already returned, so this polls
    // every millisecond for up to 20 seconds.
    bool waitForFrames(std::size_t n) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (fake.tcp.socket->frameCount() < n) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    FakeHost fake;
    ApiOrderReqSend stage;
};

TEST(RingPath, OrdersAndBatchesLeaveThroughTheSenderThread) {
    RingHost ring;
    Host host{ring.fake};
    auto order = patterned<COrvoReqOrderInsertField>();
    order.Direction = '1';
    ASSERT_EQ(sendTrade<kInsertOrder>(host, order, 1), 0);
    auto batch = batchOfSize('1', 17);
    ASSERT_EQ(sendBatch(host, batch, 2), 0);
    ASSERT_TRUE(ring.waitForFrames(3));
    const auto frames = ring.fake.tcp.socket->frames();
    EXPECT_EQ(frames[0].size(), 64u);
    // The 17 children leave as one 1024-byte packet of 16 orders and a 64-byte packet of one,
    // after the single order.
    EXPECT_EQ(frames[1].size(), 1024u);
    EXPECT_EQ(frames[2].size(), 64u);
}

TEST(RingPath, RefusedPublicationIsAnError) {
    RingHost ring(true, 32);  // blocks of 32 bytes: every order frame is refused
    Host host{ring.fake};
    auto order = patterned<COrvoReqOrderInsertField>();
    order.Direction = '1';
    EXPECT_EQ(sendTrade<kInsertOrder>(host, order, 1), -1);
    const auto messages = ring.fake.recorder.messages();
    ASSERT_EQ(messages.size(), 1u);
    // A refused publication returns -1 and reports the frame size in its one message.
    EXPECT_EQ(messages[0].text, "request ring refused a frame of 64 bytes");
}

TEST(RingPath, ThreadSafeSendersKeepFramesWholeAndNumbersIncreasing) {
    RingHost ring;
    Host host{ring.fake};
    // Each order's Volume and request id both hold the sending thread's number. A header paired
    // with another thread's body would break the match, and the sequence numbers must strictly
    // rise in wire order.
    constexpr int kThreads = 4;
    constexpr int kOrders = 5000;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread builds its own Host over the shared fake, as separate callers would.
            Host mine{ring.fake};
            for (int i = 0; i < kOrders; ++i) {
                COrvoReqOrderInsertField order{};
                order.UserLocalID = static_cast<uint32_t>(t * kOrders + i);
                order.Direction = '1';
                order.Volume = static_cast<uint32_t>(t);
                if (sendTrade<kInsertOrder>(mine, order, t) != 0) ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    // Every order must reach the socket before the frames are checked.
    ASSERT_TRUE(ring.waitForFrames(kThreads * kOrders));
    const auto frames = ring.fake.tcp.socket->frames();
    uint32_t previous = 0;
    for (const std::string& frame : frames) {
        ASSERT_EQ(frame.size(), 64u);
        const COrvoFairReqHeadField& head = headOf(frame);
        EXPECT_GT(+head.SeqNo, previous);
        previous = head.SeqNo;
        // The frame is whole: the body belongs to the thread named in the header.
        EXPECT_EQ(static_cast<int>(bodyOf<COrvoReqOrderInsertField>(frame).Volume), +head.RequestId);
    }
    (void)host;
}

}  // namespace
