// A counter that misbehaves on the wire: answers to requests never made,
// frames longer or shorter than their message, identifiers nobody knows,
// garbage between frames, a flood of returns. Each stream goes through the
// frame reader into the channel's handler; the handler logs what it cannot
// use, delivers what it can, carries on with the next frame and returns.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fuzz/channel_handler_probe.h"

namespace {

using Handler = ChannelHandlerProbe::Handler;

std::string frame(uint8_t id, std::size_t bodyBytes, int requestId, uint16_t error = 0, char fill = 0) {
    COrvoFairRspHeadField head{};
    head.ProtocolId = '_';
    head.MessageID = id;
    head.MessageLength = static_cast<uint16_t>(sizeof(head) + bodyBytes);
    head.RequestId = requestId;
    head.IsLast = 1;
    head.ErrorId = error;
    head.Market = '1';
    std::string bytes(sizeof(head) + bodyBytes, fill);
    std::memcpy(&bytes[0], &head, sizeof(head));
    return bytes;
}

// Records callback names with their request ids.
class CountingSpi : public FormattingSpi {
public:
    void onRspInsertOrder(COrvoRspOrderInsertField*, COrvoRspInfo*, int id, bool) override {
        add("onRspInsertOrder", id);
    }
    void onRtnOrder(COrvoRtnOrderField*, COrvoRspInfo*, int id, bool) override { add("onRtnOrder", id); }
    void onRtnTrade(COrvoRtnTradeField*, COrvoRspInfo*, int id, bool) override { add("onRtnTrade", id); }
    void onRspQryFund(COrvoRspQryStockClientAccountField*, COrvoRspInfo*, int id, bool) override {
        add("onRspQryFund", id);
    }
    void onRspQryBtFund(COrvoRspQryClientAccountFundManagerField*, COrvoRspInfo*, int id, bool) override {
        add("onRspQryBtFund", id);
    }
    void onRspCommonFunc(COrvoRspCommonFuncField*, COrvoRspInfo*, int id, bool) override { add("onRspCommonFunc", id); }
    std::vector<std::string> calls;

private:
    void add(const char* name, int id) { calls.push_back(std::string(name) + "#" + std::to_string(id)); }
};

struct MisbehaviourCase {
    const char* name;
    Handler handler;
    uint8_t mode;  // the probe's state byte: 1 logged in
    std::string stream;
    std::vector<std::string> expected;
};

std::vector<MisbehaviourCase> cases() {
    const std::size_t orderAnswer = sizeof(COrvoRspOrderInsertField);
    return {
        {"answer to a request never made",
         Handler::Trade,
         1,
         frame(102, orderAnswer, 987654),
         {"onRspInsertOrder#987654"}},
        {"answer shorter than its record (rest reads as zeros)",
         Handler::Trade,
         1,
         frame(102, 10, 5, 0, 'x') + frame(214, sizeof(COrvoRtnOrderField), 6),
         {"onRspInsertOrder#5", "onRtnOrder#6"}},
        {"answer longer than its record",
         Handler::Trade,
         1,
         frame(102, 900, 5, 0, 'x') + frame(217, sizeof(COrvoRtnTradeField), 7),
         {"onRspInsertOrder#5", "onRtnTrade#7"}},
        {"header without a body", Handler::Manager, 1, frame(20, 0, 3), {"onRspQryBtFund#3"}},
        {"identifier nobody knows, then a known answer",
         Handler::Query,
         1,
         frame(250, 40, 1) + frame(24, sizeof(COrvoRspQryStockClientAccountField), 2),
         {"onRspQryFund#2"}},
        {"trade answer on the query channel", Handler::Query, 1, frame(102, orderAnswer, 4), {}},
        {"garbage and an oversized header between frames",
         Handler::Trade,
         1,
         frame(102, orderAnswer, 1) + std::string("noise\x01\x02", 7) + std::string("_\x66\xff\x7f", 4) +
             frame(102, orderAnswer, 2),
         {"onRspInsertOrder#1", "onRspInsertOrder#2"}},
        {"common-function answer with an error and no body",
         Handler::Common,
         0,
         frame(22, 0, 8, 55003),
         {"onRspCommonFunc#8"}},
        {"frame cut by the close",
         Handler::Trade,
         1,
         frame(102, orderAnswer, 1) + frame(102, orderAnswer, 2).substr(0, 40),
         {"onRspInsertOrder#1"}},
    };
}

TEST(MisbehavingCounter, EachStreamIsHandledAndTheHandlerCarriesOn) {
    for (const MisbehaviourCase& c : cases()) {
        CountingSpi spi;
        ChannelHandlerProbe probe(c.handler, &spi);
        std::string input(1, static_cast<char>(c.mode));
        input += c.stream;
        probe.run(reinterpret_cast<const uint8_t*>(input.data()), input.size());
        EXPECT_EQ(spi.calls, c.expected) << c.name;
    }
}

// Returns pushed far faster than one read per frame: all delivered, in
// order, and the handler returns when the stream ends.
TEST(MisbehavingCounter, FloodOfReturnsIsDeliveredInOrderAndEnds) {
    CountingSpi spi;
    ChannelHandlerProbe probe(Handler::Trade, &spi);
    std::string input(1, '\x01');
    for (int i = 0; i < 20000; ++i) input += frame(214, sizeof(COrvoRtnOrderField), i);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(probe.run(reinterpret_cast<const uint8_t*>(input.data()), input.size()), 20000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    ASSERT_EQ(spi.calls.size(), 20000u);
    EXPECT_EQ(spi.calls.front(), "onRtnOrder#0");
    EXPECT_EQ(spi.calls.back(), "onRtnOrder#19999");
}

}  // namespace
