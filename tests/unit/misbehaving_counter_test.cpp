// A counter that misbehaves on the wire: answers to requests never made,
// frames longer or shorter than their message, identifiers nobody knows,
// garbage between frames, a flood of returns. Each stream goes through the
// frame reader into the channel's handler; the handler logs what it cannot
// use, delivers what it can, carries on with the next frame and returns.
// A counter that never reads its trade connection holds no caller, and every
// order lost with that connection is reported.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/trade_dispatch.h"
#include "fuzz/channel_handler_probe.h"
#include "pipeline/ApiStatus.h"
#include "pipeline/api_disruptor.h"

namespace {

using namespace std::chrono_literals;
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

// A trade link to a counter played by the test: the library's side is a
// connected SocketControl and a started sender stage, the counter's side a
// plain accepted socket (`m_peer`).
class MisbehavingCounterLink : public ::testing::Test {
protected:
    void connect(OrvoSecuritiesTraderSpi* spi) {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(m_listener, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        // Small buffers: a counter that does not read fills them within a
        // few hundred orders, whatever the machine's defaults.
        const int buffer = 16384;
        setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof(buffer));
        ASSERT_EQ(listen(m_listener, 1), 0);
        socklen_t length = sizeof(address);
        ASSERT_EQ(getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
        m_channel = std::make_unique<SocketControl>(
            kConnTypeTcp, true, SocketPeer{"TCP", "127.0.0.1", ntohs(address.sin_port)}, false, false, false);
        ASSERT_EQ(m_channel->socketStart(5, true), 0);
        setsockopt(m_channel->getFd(), SOL_SOCKET, SO_SNDBUF, &buffer, sizeof(buffer));
        m_peer = accept(m_listener, nullptr, nullptr);
        ASSERT_GE(m_peer, 0);
        m_stage = std::make_unique<ApiOrderReqSend>(kStageBlockSize, 0, 0, 0, 0, &m_status);
        m_stage->SetHeartbeat(m_channel.get());
        m_stage->SetTraderSpi(spi);
        m_stage->setTradeFrameHandler(&dispatchTradeMessage);
        m_stage->SetTradeTcpReady();
        m_stage->ThdStart();
    }

    void closePeer() {
        if (m_peer >= 0) close(m_peer);
        m_peer = -1;
    }

    void TearDown() override {
        m_stage.reset();
        closePeer();
        if (m_listener >= 0) close(m_listener);
    }

    int m_listener = -1;
    int m_peer = -1;
    ApiStatus m_status;
    std::unique_ptr<SocketControl> m_channel;
    std::unique_ptr<ApiOrderReqSend> m_stage;
};

// An order request frame as the application's call hands it to the stage.
std::string orderRequest(unsigned userLocalId) {
    COrvoReqOrderInsertField order{};
    order.UserLocalID = userLocalId;
    std::string request(sizeof(COrvoFairReqHeadField) + sizeof(order), '\0');
    request[0] = '_';
    request[1] = 101;
    request[2] = static_cast<char>(request.size());
    std::memcpy(&request[sizeof(COrvoFairReqHeadField)], &order, sizeof(order));
    return request;
}

// An application that takes 5 ms per return while the counter pushes 600
// of them at once: the sender stage leaves what the callback ring cannot
// take in the socket and goes on sending, so the application's requests are
// never held up behind its own callbacks.
class SlowSpi : public OrvoSecuritiesTraderSpi {
public:
    void onRtnOrder(COrvoRtnOrderField*, COrvoRspInfo*, int, bool) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ++returns;
    }
    std::atomic<int> returns{0};
};

TEST_F(MisbehavingCounterLink, FloodOfPushesDoesNotHoldUpTheApplicationsRequests) {
    SlowSpi spi;
    connect(&spi);
    if (HasFatalFailure()) return;
    const int peer = m_peer;
    auto& stage = m_stage;

    std::string flood;
    for (int i = 0; i < 600; ++i) flood += frame(214, sizeof(COrvoRtnOrderField), i);
    ASSERT_EQ(send(peer, flood.data(), flood.size(), 0), static_cast<ssize_t>(flood.size()));
    // The counter reads the requests.
    std::atomic<bool> reading{true};
    std::thread drain([&] {
        char buffer[65536];
        while (reading) {
            if (recv(peer, buffer, sizeof(buffer), MSG_DONTWAIT) <= 0) std::this_thread::sleep_for(1ms);
        }
    });
    while (spi.returns == 0) std::this_thread::sleep_for(1ms);

    const std::string request = orderRequest(0);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 400; ++i) {
        ASSERT_EQ(stage->PublisherMsgSmall(request.data(), static_cast<int>(request.size())), 1);
    }
    const auto publishing = std::chrono::steady_clock::now() - start;
    // Without the hold-back the 400 requests wait behind ~470 callbacks of
    // 5 ms (over 2 s).
    EXPECT_LT(publishing, std::chrono::milliseconds(1500))
        << std::chrono::duration_cast<std::chrono::milliseconds>(publishing).count() << " ms";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (spi.returns < 600 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(spi.returns.load(), 600) << "every return is delivered in the end";
    stage.reset();
    reading = false;
    drain.join();
}

// A counter that accepts the trade connection and never reads it: the
// socket's buffers fill, nothing drains from the ring, and once nothing has
// drained for the patience the caller waiting for room is refused, and so is
// every later caller that finds the ring full, at once. When the connection
// finally drops, every request the counter never read is reported with the
// not-sent code, exactly once: those still in the ring at once, those written
// into the socket after the next login answer names the counter's highest
// UserLocalID.
class NotSentSpi : public OrvoSecuritiesTraderSpi {
public:
    void onRspInsertOrder(COrvoRspOrderInsertField* rsp, COrvoRspInfo* info, int, bool) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (info->ErrorID == 55900) ++m_reported[rsp->UserLocalID];
    }
    std::map<unsigned, int> reported() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reported;
    }

private:
    std::mutex m_mutex;
    std::map<unsigned, int> m_reported;
};

// User plus system CPU time, in clock ticks, of this process's thread named
// `name`; -1 when there is none.
long threadCpuTicks(const std::string& name) {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return -1;
    long ticks = -1;
    while (const dirent* task = readdir(tasks)) {
        const std::string dir = std::string("/proc/self/task/") + task->d_name;
        std::ifstream comm(dir + "/comm");
        std::string threadName;
        if (!std::getline(comm, threadName) || threadName != name) continue;
        std::ifstream statFile(dir + "/stat");
        std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
        // After the name in parentheses: state, then fields 4 to 13, then
        // utime and stime.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        for (int i = 3; i <= 13 && fields >> field; ++i) {
        }
        long user = 0;
        long system = 0;
        if (fields >> user >> system) ticks = user + system;
        break;
    }
    closedir(tasks);
    return ticks;
}

TEST_F(MisbehavingCounterLink, CounterThatNeverReadsHoldsNoCallerAndEveryUnreadOrderIsReported) {
    NotSentSpi spi;
    connect(&spi);
    if (HasFatalFailure()) return;
    auto& stage = m_stage;

    unsigned accepted = 0;
    auto slowest = std::chrono::steady_clock::duration::zero();
    bool refused = false;
    for (unsigned id = 1; id <= 20000 && !refused; ++id) {
        const std::string request = orderRequest(id);
        const auto start = std::chrono::steady_clock::now();
        const PublishOutcome outcome = stage->publishRequest(request.data(), static_cast<int>(request.size()));
        slowest = std::max(slowest, std::chrono::steady_clock::now() - start);
        if (outcome == PublishOutcome::Published) {
            ++accepted;
        } else {
            EXPECT_EQ(outcome, PublishOutcome::RingFull);
            refused = true;
        }
    }
    ASSERT_TRUE(refused) << "the ring fills while the counter does not read";
    // No call waits much longer than the patience (generous for a loaded
    // machine).
    EXPECT_LT(slowest, ApiOrderReqSend::kDrainPatience + std::chrono::seconds(2))
        << "a call waited " << std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count() << " ms";
    EXPECT_TRUE(stage->linkStalled());
    const std::string late = orderRequest(accepted + 1);
    const auto lateStart = std::chrono::steady_clock::now();
    EXPECT_EQ(stage->publishRequest(late.data(), static_cast<int>(late.size())), PublishOutcome::RingFull);
    EXPECT_LT(std::chrono::steady_clock::now() - lateStart, ApiOrderReqSend::kDrainPatience / 2)
        << "a caller after the stall is refused at once";
    EXPECT_TRUE(spi.reported().empty()) << "nothing is lost while the link stands";

    // The sending thread, unbound, with the ring's first frame waiting for
    // room the socket never makes, waits for the socket instead of spinning
    // (which takes a whole core when it has one, and still a quarter on a
    // machine loaded four times over): well under a tenth of a core.
    EXPECT_TRUE(stage->sendDeferred());
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    const long before = threadCpuTicks("OrderReqSmall");
    ASSERT_GE(before, 0) << "the sending thread";
    std::this_thread::sleep_for(1s);
    const long used = threadCpuTicks("OrderReqSmall") - before;
    EXPECT_LT(used, ticksPerSecond / 10) << "the sending thread used " << used << " of " << ticksPerSecond
                                         << " ticks in a second with nothing to send";

    // The counter gives up: it closes without having read anything. Its
    // next login answer reports no order (MaxUserLocalID 0).
    // Each wait has a deadline of its own, generous for a loaded machine; a
    // wait that is met ends at once.
    closePeer();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (stage->socketControl() != nullptr && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    stage->reconcileSent(0);
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (spi.reported().size() < accepted && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    const std::map<unsigned, int> reported = spi.reported();
    EXPECT_EQ(reported.size(), accepted);
    for (const auto& [id, times] : reported) {
        EXPECT_EQ(times, 1) << "order " << id;
        EXPECT_LE(id, accepted);
    }
}

}  // namespace
