// The two stages' threads together, as an application uses them: orders
// placed from inside callbacks during a burst, frames published the moment a
// stage starts, and a counter that sends half a frame and stalls.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OrvoSecuritiesTraderApi.h"
#include "OrvoSecuritiesUserApiStruct.h"
#include "api/trade_dispatch.h"
#include "pipeline/ApiStatus.h"
#include "pipeline/api_disruptor.h"
#include "transport/Socket.h"
#include "transport/SocketControl.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Every order frame built here is this long, and the counter splits its read stream into orders by
// the same fixed length, so it must equal the MessageLength that OrderFrame writes into the
// header.
constexpr int kOrderFrameLength = 64;
// A follow-up order carries kFollowUpBase plus its burst order's tag. With kBurst at 10000 the
// burst tags are 1..10000 and the follow-ups 1000001..1010000, so the ranges never meet. That lets
// the test split the counter's log by tag and lets onRtnTrade skip follow-ups of follow-ups.
constexpr int kFollowUpBase = 1000000;  // tags of orders placed from callbacks

// Builds a zero-filled frame with the request header copied to its front. RequestId carries the
// tag, which the counter echoes in its answers and the tests use to check order.
std::vector<char> OrderFrame(int tag) {
    std::vector<char> frame(kOrderFrameLength, 0);
    COrvoFairReqHeadField head{};
    head.ProtocolId = '_';
    head.MessageID = 101;
    head.MessageLength = kOrderFrameLength;
    head.RequestId = tag;
    std::memcpy(frame.data(), &head, sizeof(head));
    return frame;
}

// Copies the header out with memcpy instead of casting the pointer, so the frame may sit at any
// alignment inside a read buffer. The buffer must hold at least one header.
int RequestTag(const char* frame) {
    COrvoFairReqHeadField head;
    std::memcpy(&head, frame, sizeof(head));
    return head.RequestId;
}

// A response frame: header (tag as RequestId) and `bodyLength` bytes of
// record ending in `marker`.
std::vector<char> AnswerFrame(uint8_t messageId, int tag, std::size_t bodyLength, char marker = 0) {
    // The frame is the header plus a zeroed body. Every caller passes a record size, so the last
    // byte written with `marker` belongs to the record and not the header.
    std::vector<char> frame(sizeof(COrvoFairRspHeadField) + bodyLength, 0);
    COrvoFairRspHeadField head{};
    head.ProtocolId = '_';
    head.MessageID = messageId;
    // MessageLength counts header and body together and must fit in 16 bits.
    head.MessageLength = static_cast<uint16_t>(frame.size());
    head.RequestId = tag;
    // Each answer is sent as a single, final response to its request.
    head.IsLast = 1;
    std::memcpy(frame.data(), &head, sizeof(head));
    frame.back() = marker;
    return frame;
}

// The address's port is left at zero, so bind lets the kernel pick a free port, and getsockname
// reads it back into `port`. Returns -1 when any of the four calls fails.
int ListenOnLoopback(uint16_t& port) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return -1;
    }
    port = ntohs(address.sin_port);
    return listener;
}

// Connects a trade channel to the listener and returns the peer's end.
int ConnectChannel(int listener, uint16_t port, std::unique_ptr<SocketControl>& channel) {
    // Creates a trade channel aimed at the listener's loopback port. A nonzero socketStart result
    // counts as failure. Otherwise accept takes the queued connection and returns the counter's
    // end of it.
    channel =
        std::make_unique<SocketControl>(kConnTypeTcp, true, SocketPeer{"TCP", "127.0.0.1", port}, false, false, false);
    if (channel->socketStart(5, true) != 0) return -1;
    return accept(listener, nullptr, nullptr);
}

// A counter on loopback that answers every order frame with 102, 214 and
// 217 carrying the order's tag. It never blocks on a write: answers wait in
// its own queue while the client does not read.
class AnsweringCounter {
public:
    // The listener is opened here, and callers check listener() before connecting and calling
    // serve.
    AnsweringCounter() { m_listener = ListenOnLoopback(m_port); }
    ~AnsweringCounter() { stop(); }

    uint16_t port() const { return m_port; }
    int listener() const { return m_listener; }

    // The peer is made nonblocking so that read and write in run never hold the loop, and the
    // thread starts only after m_peer is set.
    void serve(int peer) {
        m_peer = peer;
        fcntl(m_peer, F_SETFL, fcntl(m_peer, F_GETFL) | O_NONBLOCK);
        m_thread = std::thread([this] { run(); });
    }
    // Can be called twice, from the test and again from the destructor: the join is guarded by
    // joinable and both descriptors are reset to -1 once closed.
    void stop() {
        m_stop.store(true);
        if (m_thread.joinable()) m_thread.join();
        if (m_peer >= 0) close(m_peer);
        if (m_listener >= 0) close(m_listener);
        m_peer = m_listener = -1;
    }
    // Atomic so the test thread can poll progress while run appends to m_orders, which is read
    // without a lock and so only after stop.
    std::size_t ordersSeen() const { return m_ordersSeen.load(); }
    // The tags in the order the counter read them (after stop()).
    const std::vector<int>& orders() const { return m_orders; }

private:
    // Polls with a 10 ms timeout so the stop flag is rechecked at least that often. Bytes read
    // collect in `in`, and only whole 64-byte frames are taken from it. For example, 150 bytes
    // read yield two orders (128 bytes) and leave 22 for the next read. Answers queue in `out`,
    // and `outDone` tracks how much of it the socket has taken.
    void run() {
        std::vector<char> in;
        std::vector<char> out;
        std::size_t outDone = 0;
        char chunk[65536];
        while (!m_stop.load()) {
            // POLLOUT is asked for only while answers are pending. Without that guard, poll would
            // return at once on a writable socket and the loop would spin.
            pollfd ready{m_peer, static_cast<short>(POLLIN | (outDone < out.size() ? POLLOUT : 0)), 0};
            if (poll(&ready, 1, 10) <= 0) continue;
            if (ready.revents & POLLIN) {
                const ssize_t got = read(m_peer, chunk, sizeof(chunk));
                // End of stream or a read error ends the thread, after which ordersSeen stops
                // growing.
                if (got <= 0) return;
                in.insert(in.end(), chunk, chunk + got);
                std::size_t at = 0;
                while (in.size() - at >= kOrderFrameLength) {
                    const int tag = RequestTag(&in[at]);
                    m_orders.push_back(tag);
                    // Each order gets three answers, 102 then 214 then 217, all carrying its tag,
                    // appended in the order the orders were read.
                    for (const auto& answer : {AnswerFrame(102, tag, sizeof(COrvoRspOrderInsertField)),
                                               AnswerFrame(214, tag, sizeof(COrvoRtnOrderField)),
                                               AnswerFrame(217, tag, sizeof(COrvoRtnTradeField))}) {
                        out.insert(out.end(), answer.begin(), answer.end());
                    }
                    at += kOrderFrameLength;
                }
                // Drops only the consumed frames, keeping a trailing partial frame for the next
                // read.
                in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(at));
                m_ordersSeen.store(m_orders.size());
            }
            // The write may be partial, since the socket is nonblocking. `outDone` advances by
            // what was taken, and the buffer is emptied only once all of it has gone, so queued
            // answers keep their order.
            if (outDone < out.size()) {
                const ssize_t put = write(m_peer, out.data() + outDone, out.size() - outDone);
                if (put > 0) outDone += static_cast<std::size_t>(put);
                if (outDone == out.size()) {
                    out.clear();
                    outDone = 0;
                }
            }
        }
    }

    uint16_t m_port = 0;
    int m_listener = -1;
    int m_peer = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<std::size_t> m_ordersSeen{0};
    // Written only by the run thread.
    std::vector<int> m_orders;
};

// One callback as seen by FollowUpSpi. Equality compares both fields, for the final order check.
struct Answer {
    int messageId;
    int tag;
    bool operator==(const Answer& other) const { return messageId == other.messageId && tag == other.tag; }
};

// Records every answer and, like a strategy, places one follow-up order from
// onRtnTrade for every order of the burst.
class FollowUpSpi : public OrvoSecuritiesTraderSpi {
public:
    // Holds a reference to the test's pointer variable, so it calls through whatever that variable
    // holds when a callback runs.
    explicit FollowUpSpi(ApiOrderReqSend*& stage) : m_stage(stage) {}

    void onRspInsertOrder(COrvoRspOrderInsertField*, COrvoRspInfo*, int tag, bool) override { record(102, tag); }
    void onRtnOrder(COrvoRtnOrderField*, COrvoRspInfo*, int tag, bool) override { record(214, tag); }
    // Runs on the callback thread. It publishes a follow-up only for burst tags, and every publish
    // that does not return 1 is counted in m_refused, which the test expects to stay zero.
    void onRtnTrade(COrvoRtnTradeField*, COrvoRspInfo*, int tag, bool) override {
        record(217, tag);
        if (tag >= kFollowUpBase) return;
        const std::vector<char> followUp = OrderFrame(kFollowUpBase + tag);
        if (m_stage->PublisherMsgSmall(followUp.data(), kOrderFrameLength) != 1) m_refused.fetch_add(1);
    }

    // Lock-free read for the test's polling loop.
    std::size_t answersSeen() const { return m_count.load(); }
    int refused() const { return m_refused.load(); }
    // Returns a copy taken under the lock, so the caller never reads while callbacks append.
    std::vector<Answer> answers() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_answers;
    }

private:
    // The count is stored inside the lock, so it always equals the size of the vector at some
    // moment.
    void record(int messageId, int tag) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers.push_back({messageId, tag});
        m_count.store(m_answers.size());
    }

    ApiOrderReqSend*& m_stage;
    std::mutex m_mutex;
    std::vector<Answer> m_answers;
    std::atomic<std::size_t> m_count{0};
    std::atomic<int> m_refused{0};
};

// A burst of orders whose trades each place a follow-up order from the
// callback thread, with the small rings: the request ring and the callback
// ring both fill. Every order must reach the counter and every answer its
// callback, in order; nothing may wait on anything else for good.
TEST(PipelineThreads, BurstWithOrdersPlacedFromCallbacksCompletesInOrder) {
    // Large enough, together with the follow-ups, to fill both the request ring and the callback
    // ring.
    constexpr int kBurst = 10000;
    AnsweringCounter counter;
    ASSERT_GE(counter.listener(), 0);
    std::unique_ptr<SocketControl> channel;
    const int peer = ConnectChannel(counter.listener(), counter.port(), channel);
    ASSERT_GE(peer, 0);
    counter.serve(peer);

    ApiStatus status;
    // A raw pointer, because FollowUpSpi keeps a reference to this variable. It is deleted
    // explicitly while spi is still alive.
    ApiOrderReqSend* stage = new ApiOrderReqSend(kStageBlockSize, 0, 0, 0, 0, &status);
    FollowUpSpi spi(stage);
    // All configuration, including channel, callbacks, frame handler and the ready flag, is set
    // before ThdStart starts the stage's threads.
    stage->SetHeartbeat(channel.get());
    stage->SetTraderSpi(&spi);
    stage->setTradeFrameHandler(&dispatchTradeMessage);
    stage->SetTradeTcpReady();
    stage->ThdStart();

    const auto start = Clock::now();
    for (int tag = 1; tag <= kBurst; ++tag) {
        const std::vector<char> order = OrderFrame(tag);
        ASSERT_EQ(stage->PublisherMsgSmall(order.data(), kOrderFrameLength), 1);
    }
    // Three answers for each of 2 × 10000 orders, burst and follow-ups, make 60000.
    const std::size_t expectedAnswers = 3u * 2u * kBurst;
    // Waits up to 120 s. If the loop times out, the assertions below report a stall with the
    // counts reached.
    while ((counter.ordersSeen() < 2u * kBurst || spi.answersSeen() < expectedAnswers) && Clock::now() - start < 120s) {
        std::this_thread::sleep_for(5ms);
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    std::printf(
        "burst of %d orders with %d follow-ups: %zu orders reached the counter, %zu answers their "
        "callbacks, %lld ms\n",
        kBurst, kBurst, counter.ordersSeen(), spi.answersSeen(), static_cast<long long>(elapsed.count()));
    ASSERT_EQ(counter.ordersSeen(), 2u * kBurst) << "stalled";
    ASSERT_EQ(spi.answersSeen(), expectedAnswers) << "stalled";

    // The stage goes first, then the counter stops, so that counter.orders() may be read
    // afterwards.
    delete stage;
    counter.stop();
    EXPECT_EQ(spi.refused(), 0);
    // The burst reaches the counter in order, the follow-ups too.
    std::vector<int> burst;
    std::vector<int> followUps;
    // The tag range alone tells a burst order from a follow-up.
    for (int tag : counter.orders()) (tag >= kFollowUpBase ? followUps : burst).push_back(tag);
    ASSERT_EQ(burst.size(), static_cast<std::size_t>(kBurst));
    ASSERT_EQ(followUps.size(), static_cast<std::size_t>(kBurst));
    // Each group must arrive as 1..kBurst in sequence. How the two groups interleave is not
    // checked.
    for (int i = 0; i < kBurst; ++i) {
        ASSERT_EQ(burst[i], i + 1);
        ASSERT_EQ(followUps[i], kFollowUpBase + i + 1);
    }
    // Answers reach the callbacks in the order the counter sent them.
    std::vector<Answer> expected;
    // The expected callbacks are derived from the counter's read order, because the counter writes
    // its answers in that order.
    for (int tag : counter.orders()) {
        for (int messageId : {102, 214, 217}) expected.push_back({messageId, tag});
    }
    const std::vector<Answer> answers = spi.answers();
    ASSERT_EQ(answers.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_TRUE(answers[i] == expected[i])
            << "answer " << i << ": " << answers[i].messageId << " for " << answers[i].tag << ", expected "
            << expected[i].messageId << " for " << expected[i].tag;
    }
}

// Records the tags of the frames sent through it; connects to nothing.
class RecordingTransport : public NativeSocket {
public:
    // Records the tag of each frame and reports the whole length as sent.
    int sendn(const char* buf, int len) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tags.push_back(RequestTag(buf));
        return len;
    }
    // Routes the deferred path through sendn, so frames are recorded whichever path the stage
    // uses.
    int sendOrDefer(const char* buf, int len) override { return sendn(buf, len); }
    std::vector<int> tags() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_tags;
    }

private:
    std::mutex m_mutex;
    std::vector<int> m_tags;
};

// Polls the first consumer's cursor until it reaches `sequence` or 5 s pass, treating
// kRingNoConsumer as not started yet. Callers ignore the result: a timeout shows up as missing
// tags in the comparison that follows.
template <class Ring>
bool WaitUntilConsumed(const Ring* ring, uint64_t sequence) {
    for (const auto deadline = Clock::now() + 5s; Clock::now() < deadline;) {
        // An atomic read, because the consumer thread moves this cursor.
        const uint64_t released = __atomic_load_n(&ring->entry_processor_cursors[0].sequence, __ATOMIC_ACQUIRE);
        if (released != kRingNoConsumer && released >= sequence) return true;
        std::this_thread::yield();
    }
    return false;
}

// A frame lost at startup depends on thread timing, so each start test repeats 200 times and
// counts the trials that went wrong.
constexpr int kStartTrials = 200;
constexpr int kFramesAfterStart = 400;

// The channel sends through RecordingTransport, so the recorded tags show exactly what the sending
// thread sent, in order.
TEST(PipelineThreads, FramesPublishedAsSoonAsTheSenderStartsAreAllSent) {
    int trialsWithLoss = 0;
    std::size_t worstLoss = 0;
    for (int trial = 0; trial < kStartTrials; ++trial) {
        auto* transport = new RecordingTransport;
        // The port is never reached, because sending goes through the recording transport.
        SocketControl channel(kConnTypeTcp, true, SocketPeer{"TCP", "127.0.0.1", 1}, false, false, transport);
        ApiStatus status;
        ApiOrderReqSend stage(kStageBlockSize, 0, 0, 0, 0, &status);
        stage.SetHeartbeat(&channel);
        // Bound, the sending thread spins instead of napping 100 us per
        // batch of two: 200 trials take a second, not fifteen.
        const int cores[2] = {0, -1};
        stage.SetBindCore(cores);
        stage.ThdStart();
        for (int tag = 1; tag <= kFramesAfterStart; ++tag) {
            const std::vector<char> order = OrderFrame(tag);
            ASSERT_EQ(stage.PublisherMsgSmall(order.data(), kOrderFrameLength), 1);
        }
        // Waits until the consumer has released 400 frames before reading the tags.
        WaitUntilConsumed(stage.smallRing(), kFramesAfterStart);
        const std::vector<int> tags = transport->tags();
        std::vector<int> expected(kFramesAfterStart);
        for (int i = 0; i < kFramesAfterStart; ++i) expected[i] = i + 1;
        if (tags != expected) {
            ++trialsWithLoss;
            // Counts only frames that are missing. For example, 397 recorded tags give a loss of
            // 3. A trial that is complete but misordered still counts as a trial with loss, with a
            // loss of 0.
            worstLoss = std::max(worstLoss, kFramesAfterStart - std::min<std::size_t>(tags.size(), kFramesAfterStart));
        }
    }
    std::printf("sender: %d of %d trials lost or misordered frames, worst loss %zu of %d\n", trialsWithLoss,
                kStartTrials, worstLoss, kFramesAfterStart);
    EXPECT_EQ(trialsWithLoss, 0);
}

class CountingSpi : public OrvoSecuritiesTraderSpi {
public:
    // Appends without a lock, because m_tags is read only after the stage has been destroyed.
    void onRtnOrder(COrvoRtnOrderField*, COrvoRspInfo*, int tag, bool) override { m_tags.push_back(tag); }
    std::vector<int> m_tags;  // read once the callback thread has stopped
};

// Checks the callback stage's start path: frames published straight after ThdStart must each reach
// onRtnOrder, in order.
TEST(PipelineThreads, FramesPublishedAsSoonAsTheCallbackStageStartsAreAllDelivered) {
    int trialsWithLoss = 0;
    std::size_t worstLoss = 0;
    for (int trial = 0; trial < kStartTrials; ++trial) {
        ApiStatus status;
        CountingSpi spi;
        std::vector<int> tags;
        {
            // Scoped, so the stage is destroyed at the closing brace, before spi.m_tags is read.
            ApiTraderRspSend stage(kStageBlockSize, 0, 0, 0, 0, &status);
            stage.SetTraderSpi(&spi);
            stage.setTradeFrameHandler(&dispatchTradeMessage);
            stage.ThdStart();
            for (int tag = 1; tag <= kFramesAfterStart; ++tag) {
                const std::vector<char> answer = AnswerFrame(214, tag, sizeof(COrvoRtnOrderField));
                ASSERT_EQ(stage.PublisherMsg2Small(answer.data(), static_cast<int>(answer.size())), 1);
            }
            WaitUntilConsumed(stage.smallRing(), kFramesAfterStart);
        }
        std::vector<int> expected(kFramesAfterStart);
        for (int i = 0; i < kFramesAfterStart; ++i) expected[i] = i + 1;
        if (spi.m_tags != expected) {
            ++trialsWithLoss;
            worstLoss =
                std::max(worstLoss, kFramesAfterStart - std::min<std::size_t>(spi.m_tags.size(), kFramesAfterStart));
        }
    }
    std::printf("callback stage: %d of %d trials lost or misordered frames, worst loss %zu of %d\n", trialsWithLoss,
                kStartTrials, worstLoss, kFramesAfterStart);
    EXPECT_EQ(trialsWithLoss, 0);
}

// The counter sends part of an answer and stalls: the order published after
// it must leave at once, the answer must arrive whole once its rest comes,
// and stopping must not wait for the rest.
struct HalfFrameCase {
    // The case name, printed by PrintTo and turned into the test's name.
    const char* name;
    // Four bytes send part of the header, and zero sends nothing at all before the order.
    std::size_t firstPart;                // bytes of the answer sent at once (0: none)
    std::chrono::milliseconds restAfter;  // when the rest follows (0: never)
};

// Test listings and failures name the case instead of dumping its bytes.
void PrintTo(const HalfFrameCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs one test body per HalfFrameCase.
class HalfFrame : public ::testing::TestWithParam<HalfFrameCase> {};

class MarkerSpi : public OrvoSecuritiesTraderSpi {
public:
    void onRtnOrder(COrvoRtnOrderField* order, COrvoRspInfo*, int tag, bool) override {
        // The last byte of the record is the marker that AnswerFrame wrote. Seeing 'Z' there shows
        // the body arrived all the way to its end.
        const char last = reinterpret_cast<const char*>(order)[sizeof(COrvoRtnOrderField) - 1];
        std::lock_guard<std::mutex> lock(m_mutex);
        m_seen.push_back({tag, last});
    }
    std::vector<std::pair<int, char>> seen() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_seen;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<int, char>> m_seen;
};

// Reads one order frame from `peer` within `timeout`; returns its tag or -1.
int ReadOrder(int peer, std::chrono::milliseconds timeout) {
    // Collects partial reads until a whole frame is in. The poll timeout is recomputed from the
    // deadline on each pass, so the call never takes longer than `timeout` in total. Returns -1 on
    // timeout, poll failure, end of stream or a read error.
    char frame[kOrderFrameLength];
    std::size_t have = 0;
    const auto deadline = Clock::now() + timeout;
    while (have < sizeof(frame)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready{peer, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) != 1) return -1;
        const ssize_t got = read(peer, frame + have, sizeof(frame) - have);
        if (got <= 0) return -1;
        have += static_cast<std::size_t>(got);
    }
    return RequestTag(frame);
}

TEST_P(HalfFrame, OrderLeavesAtOnceAnswerArrivesWholeAndStopDoesNotWait) {
    const HalfFrameCase& c = GetParam();
    uint16_t port = 0;
    const int listener = ListenOnLoopback(port);
    ASSERT_GE(listener, 0);
    std::unique_ptr<SocketControl> channel;
    const int peer = ConnectChannel(listener, port, channel);
    ASSERT_GE(peer, 0);

    ApiStatus status;
    MarkerSpi spi;
    auto stage = std::make_unique<ApiOrderReqSend>(kStageBlockSize, 0, 0, 0, 0, &status);
    stage->SetHeartbeat(channel.get());
    stage->SetTraderSpi(&spi);
    stage->setTradeFrameHandler(&dispatchTradeMessage);
    stage->SetTradeTcpReady();
    stage->ThdStart();

    // An order answer for tag 77 ending in 'Z', so MarkerSpi can tell a whole answer from a cut
    // one.
    const std::vector<char> answer = AnswerFrame(214, 77, sizeof(COrvoRtnOrderField), 'Z');
    const auto sentFirst = Clock::now();
    if (c.firstPart > 0) {
        ASSERT_EQ(write(peer, answer.data(), c.firstPart), static_cast<ssize_t>(c.firstPart));
    }
    std::thread rest;
    // The rest thread writes the remaining bytes at a fixed time after the first part. It captures
    // by reference and is joined before `answer` and `c` leave scope.
    if (c.restAfter.count() > 0) {
        rest = std::thread([&] {
            std::this_thread::sleep_until(sentFirst + c.restAfter);
            const std::size_t left = answer.size() - c.firstPart;
            EXPECT_EQ(write(peer, answer.data() + c.firstPart, left), static_cast<ssize_t>(left));
        });
    }
    std::this_thread::sleep_for(20ms);  // the sending thread has read the part by now

    const std::vector<char> order = OrderFrame(5);
    const auto published = Clock::now();
    // The order must get out even while the counter's answer is half read.
    ASSERT_EQ(stage->PublisherMsgSmall(order.data(), kOrderFrameLength), 1);
    const int tag = ReadOrder(peer, 2000ms);
    const auto latency = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - published);
    std::printf("%s: order left %lld us after it was published\n", c.name, static_cast<long long>(latency.count()));
    EXPECT_EQ(tag, 5) << "the order did not leave";
    // 150 ms is the bound on "at once" for the order to reach the peer.
    EXPECT_LT(latency, 150ms);

    // Only the cases that send the rest can expect a callback. They wait up to 5 s for exactly one
    // answer, with tag 77 and marker 'Z'.
    if (rest.joinable()) {
        rest.join();
        for (const auto deadline = Clock::now() + 5s; spi.seen().empty() && Clock::now() < deadline;) {
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_EQ(spi.seen(), (std::vector<std::pair<int, char>>{{77, 'Z'}})) << "the answer, whole";
    }

    // Destroying the stage must finish within 500 ms even when the rest of the answer never comes,
    // as in the "header then stall" case.
    const auto stopping = Clock::now();
    stage.reset();
    const auto stopTime = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - stopping);
    std::printf("%s: stopping took %lld us\n", c.name, static_cast<long long>(stopTime.count()));
    EXPECT_LT(stopTime, 500ms);
    // The peer is closed only after the stage is gone.
    close(peer);
    close(listener);
}

const HalfFrameCase kHalfFrameCases[] = {
    {"header then stall", 4, 0ms},
    {"header then the rest 300 ms later", 4, 300ms},
    {"no header", 0, 0ms},
};

// gtest test names allow only letters, digits and underscores, so the name keeps only
// alphanumerics. For example, "header then stall" becomes "headerthenstall".
INSTANTIATE_TEST_SUITE_P(PipelineThreads, HalfFrame, ::testing::ValuesIn(kHalfFrameCases),
                         [](const ::testing::TestParamInfo<HalfFrameCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; ++p) {
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             }
                             return name;
                         });

}  // namespace
