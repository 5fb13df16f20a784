// The request sender stage against a loopback peer: batching, the deferred
// frame, detachment on failure, receive passes and the hand-over of received
// frames to the callback stage; and the publish operations' refusals. Most
// tests leave the stage's threads unstarted and drive one pass at a time;
// the last ones run the threads.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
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

constexpr int kRequestHead = 16;
constexpr int kResponseHead = 20;

// A request frame whose RequestId names it: '_', id, length, zeros, tag.
std::vector<char> RequestFrame(uint8_t messageId, int tag, int length = 64) {
    std::vector<char> frame(length, 0);
    frame[0] = '_';
    frame[1] = static_cast<char>(messageId);
    const auto wireLength = static_cast<uint16_t>(length);
    std::memcpy(&frame[2], &wireLength, 2);
    std::memcpy(&frame[12], &tag, 4);
    return frame;
}

int TagOf(const char* frame) {
    int tag;
    std::memcpy(&tag, frame + 12, 4);
    return tag;
}

// A response frame (message 214) carrying `tag` as its RequestId.
std::vector<char> ResponseFrame(int tag) {
    std::vector<char> frame(kResponseHead + 240, 0);
    COrvoFairRspHeadField head{};
    head.ProtocolId = '_';
    head.MessageID = 214;
    head.MessageLength = static_cast<uint16_t>(frame.size());
    head.RequestId = tag;
    head.IsLast = true;
    std::memcpy(frame.data(), &head, sizeof(head));
    return frame;
}

// What the sending thread did on the transport, in order.
struct Event {
    char kind;  // 'S' send, 'W' warm-up send, 'R' frame received
    int tag;
    long result;
    bool operator==(const Event& other) const {
        return kind == other.kind && tag == other.tag && result == other.result;
    }
};

std::ostream& operator<<(std::ostream& out, const Event& event) {
    return out << event.kind << event.tag << "(" << event.result << ")";
}

// Kernel TCP with a script: sends of a tagged frame can be answered with
// scripted results instead of being sent, and every send and every delivered
// frame is logged.
class ScriptedSocket : public NativeSocket {
public:
    // Runs `hook` inside the next send of `tag`, before it returns.
    void DuringSend(int tag, std::function<void()> hook) {
        std::lock_guard<std::mutex> lock(mutex_);
        hooks_[tag] = std::move(hook);
    }
    // The next sends of `tag` return these results without sending.
    void Script(int tag, std::vector<int> results) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int result : results) script_[tag].push_back(result);
    }
    std::vector<Event> Events() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    // From now on the transport reports itself closed.
    void ReportClosed() { reportClosed_ = true; }
    bool isClose() override { return reportClosed_ || NativeSocket::isClose(); }

    // Sends of several frames gather them into one write, as kernel TCP
    // does (logged 'G' with the first frame's tag); by default this
    // transport hands frames over one by one.
    void Gather() { gather_ = true; }
    bool gathersFrames() const override { return gather_; }
    int sendFramesOrDefer(const iovec* frames, int count, int& wholeFrames) override {
        const int tag = TagOf(static_cast<const char*>(frames[0].iov_base));
        int result = 0;
        wholeFrames = 0;
        if (!TakeScripted(tag, result)) result = NativeSocket::sendFramesOrDefer(frames, count, wholeFrames);
        Log({'G', tag, result});
        return result;
    }
    int sendn(const char* buf, int len) override { return Send(buf, len, 'S'); }
    int sendOrDefer(const char* buf, int len) override { return Send(buf, len, 'S'); }
    int send_warm(const char* buf, int len) override { return Send(buf, len, 'W'); }
    long recv_data(char* buf, int len) override {
        const long result = NativeSocket::recv_data(buf, len);
        if (result > 0) Log({'R', TagOfResponse(buf), result});
        return result;
    }

private:
    static int TagOfResponse(const char* frame) {
        int tag;
        std::memcpy(&tag, frame + 4, 4);
        return tag;
    }
    // Runs the hook of `tag`, then takes its next scripted result if any.
    bool TakeScripted(int tag, int& result) {
        std::function<void()> hook;
        bool isScripted = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto found = hooks_.find(tag);
            if (found != hooks_.end()) {
                hook = std::move(found->second);
                hooks_.erase(found);
            }
            auto entry = script_.find(tag);
            if (entry != script_.end() && !entry->second.empty()) {
                result = entry->second.front();
                entry->second.pop_front();
                isScripted = true;
            }
        }
        if (hook) hook();
        return isScripted;
    }
    int Send(const char* buf, int len, char kind) {
        const int tag = TagOf(buf);
        int result = 0;
        if (!TakeScripted(tag, result)) {
            result = kind == 'W' ? NativeSocket::send_warm(buf, len) : NativeSocket::sendn(buf, len);
        }
        Log({kind, tag, result});
        return result;
    }
    void Log(Event event) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
    }

    std::mutex mutex_;
    std::map<int, std::deque<int>> script_;
    std::map<int, std::function<void()>> hooks_;
    std::vector<Event> events_;
    std::atomic<bool> reportClosed_{false};
    bool gather_ = false;
};

// Counts the response frames delivered by the callback stage, in order.
class OrderSpi : public OrvoSecuritiesTraderSpi {
public:
    void onRtnOrder(COrvoRtnOrderField*, COrvoRspInfo*, int requestId, bool) override {
        std::lock_guard<std::mutex> lock(mutex_);
        tags_.push_back(requestId);
        changed_.notify_all();
    }
    std::vector<int> WaitForTags(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, 10s, [&] { return tags_.size() >= count; });
        return tags_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> tags_;
};

// A loopback listener, the trade channel connected to it through the
// scripted transport, and the stage attached to that channel.
class SenderStage : public ::testing::Test {
protected:
    void SetUp() override { Build(0, 0, false); }
    void TearDown() override {
        stage_.reset();
        channel_.reset();
        if (peer_ >= 0) close(peer_);
        if (listener_ >= 0) close(listener_);
    }

    // threads: run the stages' threads; otherwise the test drives passes.
    void Build(int apiMode, int isOnlyQuery, bool threads) {
        stage_ = std::make_unique<ApiOrderReqSend>(kStageBlockSize, isOnlyQuery, apiMode, 0, 0, &status_);
        ConnectPeer();
        stage_->SetHeartbeat(channel_.get());
        stage_->SetTraderSpi(&spi_);
        stage_->setTradeFrameHandler(&dispatchTradeMessage);
        stage_->SetApiNormalCallback(this, &SenderStage::OnSocketError);
        stage_->SetTradeTcpReady();
        if (threads) {
            stage_->ThdStart();
        } else {
            CallbackPass();  // registers the callback stage as its ring's consumer
        }
    }

    // One pass of the sending thread; returns the frames it moved.
    int Pass() { return stage_->doWork(); }
    // One pass of the callback thread; returns the frames it dispatched.
    int CallbackPass() { return stage_->callbackStage()->doWork(); }
    // Passes until the first failure report (bounded).
    void PassUntilReported() {
        for (int i = 0; i < 10000 && Reports().empty(); ++i) {
            Pass();
            if (Reports().empty()) std::this_thread::sleep_for(1ms);
        }
    }

    void ConnectPeer() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(listener_, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ASSERT_EQ(listen(listener_, 1), 0);
        socklen_t length = sizeof(address);
        ASSERT_EQ(getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length), 0);
        transport_ = new ScriptedSocket;
        channel_ = std::make_unique<SocketControl>(
            kConnTypeTcp, true, SocketPeer{"TCP", "127.0.0.1", ntohs(address.sin_port)}, false, false, transport_);
        ASSERT_EQ(channel_->socketStart(5, true), 0);
        peer_ = accept(listener_, nullptr, nullptr);
        ASSERT_GE(peer_, 0);
    }

    static void OnSocketError(void* param, bool serverSide) {
        auto* self = static_cast<SenderStage*>(param);
        std::lock_guard<std::mutex> lock(self->reportsMutex_);
        self->reports_.push_back(serverSide);
    }
    std::vector<bool> Reports() {
        std::lock_guard<std::mutex> lock(reportsMutex_);
        return reports_;
    }

    void publish(int tag, uint8_t messageId = 101) {
        const std::vector<char> frame = RequestFrame(messageId, tag);
        ASSERT_EQ(stage_->PublisherMsgSmall(frame.data(), static_cast<int>(frame.size())), 1);
    }

    // The tags of the next `count` request frames the peer receives.
    std::vector<int> PeerReads(int count) {
        std::vector<int> tags;
        std::vector<char> frame(kStageBlockSize);
        for (int i = 0; i < count; ++i) {
            if (!ReadExactly(frame.data(), 4)) break;
            uint16_t length;
            std::memcpy(&length, &frame[2], 2);
            if (!ReadExactly(frame.data() + 4, length - 4)) break;
            tags.push_back(TagOf(frame.data()));
        }
        return tags;
    }
    bool ReadExactly(char* into, std::size_t count) {
        while (count > 0) {
            pollfd ready{peer_, POLLIN, 0};
            if (poll(&ready, 1, 10000) != 1) return false;
            const ssize_t got = read(peer_, into, count);
            if (got <= 0) return false;
            into += got;
            count -= static_cast<std::size_t>(got);
        }
        return true;
    }
    // Sends on loopback are complete when the send call returns: a pass-driven
    // test can look at once.
    bool PeerHasNothing() {
        int pending = 0;
        ioctl(peer_, FIONREAD, &pending);
        return pending == 0;
    }

    // Peer writes response frames; returns the bytes written.
    int PeerWritesResponses(int firstTag, int count) {
        int total = 0;
        for (int i = 0; i < count; ++i) {
            const std::vector<char> frame = ResponseFrame(firstTag + i);
            EXPECT_EQ(write(peer_, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
            total += static_cast<int>(frame.size());
        }
        return total;
    }

    // Peer writes response frames and waits until all of them wait in the
    // stage's socket (for a stage whose thread is held and reads nothing).
    void PeerSendsResponses(int firstTag, int count) {
        const int total = PeerWritesResponses(firstTag, count);
        for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
            int pending = 0;
            ioctl(channel_->getFd(), FIONREAD, &pending);
            if (pending >= total) return;
            std::this_thread::sleep_for(1ms);
        }
        FAIL() << "responses did not arrive";
    }

    static std::vector<Event> Sends(const std::vector<Event>& events) {
        std::vector<Event> sends;
        for (const Event& event : events) {
            if (event.kind != 'R') sends.push_back(event);
        }
        return sends;
    }

    ApiStatus status_;
    OrderSpi spi_;
    std::unique_ptr<ApiOrderReqSend> stage_;
    std::unique_ptr<SocketControl> channel_;
    ScriptedSocket* transport_ = nullptr;  // owned by channel_
    int listener_ = -1;
    int peer_ = -1;
    std::mutex reportsMutex_;
    std::vector<bool> reports_;
};

// Three frames published and seven response frames waiting: the first pass
// sends two frames and reads five, the second sends one and reads two; the
// callback stage then delivers the seven in order.
TEST_F(SenderStage, SendsInBatchesOfTwoAndReceivesAtMostFiveFramesPerPass) {
    for (int tag : {1, 2, 3}) publish(tag);
    PeerSendsResponses(101, 7);

    EXPECT_EQ(Pass(), 2 + 5);
    EXPECT_EQ(Pass(), 1 + 2);
    EXPECT_EQ(Pass(), 0);
    const std::vector<Event> expected = {
        {'S', 1, 64},    {'S', 2, 64},    {'R', 101, 260}, {'R', 102, 260}, {'R', 103, 260},
        {'R', 104, 260}, {'R', 105, 260}, {'S', 3, 64},    {'R', 106, 260}, {'R', 107, 260},
    };
    EXPECT_EQ(transport_->Events(), expected);
    EXPECT_EQ(PeerReads(3), (std::vector<int>{1, 2, 3}));

    EXPECT_EQ(CallbackPass(), 7);
    EXPECT_EQ(spi_.WaitForTags(7), (std::vector<int>{101, 102, 103, 104, 105, 106, 107}));
    EXPECT_TRUE(Reports().empty());
}

// The callback ring fills: the pass that fills it stops
// reading and keeps the one frame it could not hand over, later passes go on
// sending, and once the callback thread has made room every frame arrives,
// in order.
TEST_F(SenderStage, FullCallbackRingStopsReadingButNotSending) {
    constexpr int kAnswers = 140;
    PeerSendsResponses(1000, kAnswers);
    int handedOver = 0;
    for (int pass = 0; pass < 100; ++pass) handedOver += Pass();
    const int room = handedOver;
    EXPECT_GE(room, 127) << "the callback ring's room";
    ASSERT_LT(room, kAnswers);

    publish(7);
    EXPECT_EQ(Pass(), 1) << "sending goes on while the callback ring is full";
    EXPECT_EQ(PeerReads(1), std::vector<int>{7});

    EXPECT_EQ(CallbackPass(), room);
    for (int pass = 0; pass < 10; ++pass) handedOver += Pass();
    EXPECT_EQ(handedOver, kAnswers);
    EXPECT_EQ(CallbackPass(), kAnswers - room);
    const std::vector<int> tags = spi_.WaitForTags(kAnswers);
    ASSERT_EQ(tags.size(), static_cast<std::size_t>(kAnswers));
    for (int i = 0; i < kAnswers; ++i) ASSERT_EQ(tags[i], 1000 + i);
    EXPECT_TRUE(Reports().empty());
}

// Kernel TCP announces room for a deferred frame: the thread may park on it
// (a rate-limited bypass transport would keep it polling instead).
TEST_F(SenderStage, FrameTheTransportDefersIsSentAgainBeforeAnyLaterFrame) {
    transport_->Script(2, {-3, -3});
    for (int tag : {1, 2, 3, 4}) publish(tag);

    EXPECT_EQ(Pass(), 1) << "1 sent, 2 deferred";
    EXPECT_TRUE(stage_->sendDeferred());
    EXPECT_TRUE(stage_->mayPark()) << "waits for room on the socket";
    EXPECT_EQ(Pass(), 0) << "2 deferred again";
    EXPECT_TRUE(stage_->sendDeferred());
    EXPECT_EQ(Pass(), 2) << "2 and 3";
    EXPECT_FALSE(stage_->sendDeferred());
    EXPECT_EQ(Pass(), 1) << "4";
    EXPECT_EQ(PeerReads(4), (std::vector<int>{1, 2, 3, 4}));
    const std::vector<Event> expected = {{'S', 1, 64}, {'S', 2, -3}, {'S', 2, -3},
                                         {'S', 2, 64}, {'S', 3, 64}, {'S', 4, 64}};
    EXPECT_EQ(Sends(transport_->Events()), expected);
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(stage_->socketControl(), channel_.get());
}

// On a transport that gathers frames a pass's two frames leave with one
// write, byte for byte what frame-by-frame sends would have written, and
// each keeps its copy; deferred, both stay first in the ring.
TEST_F(SenderStage, PassWritesItsTwoFramesWithOneGatheredSend) {
    transport_->Gather();
    transport_->Script(1, {-3});
    for (int tag : {1, 2, 3}) publish(tag);

    EXPECT_EQ(Pass(), 0) << "1 and 2 deferred together";
    EXPECT_TRUE(stage_->sendDeferred());
    EXPECT_EQ(Pass(), 2);
    EXPECT_FALSE(stage_->sendDeferred());
    EXPECT_EQ(Pass(), 1) << "a lone frame goes by itself";
    const std::vector<Event> expected = {{'G', 1, -3}, {'G', 1, 128}, {'S', 3, 64}};
    EXPECT_EQ(Sends(transport_->Events()), expected);

    std::vector<char> wire;
    for (int tag : {1, 2, 3}) {
        const std::vector<char> frame = RequestFrame(101, tag);
        wire.insert(wire.end(), frame.begin(), frame.end());
    }
    std::vector<char> received(wire.size());
    ASSERT_TRUE(ReadExactly(received.data(), received.size()));
    EXPECT_EQ(received, wire);
    EXPECT_TRUE(PeerHasNothing());
    EXPECT_EQ(stage_->close(0ms).requestsUnanswered, 3) << "a copy of each frame written";
    EXPECT_TRUE(Reports().empty());
}

TEST_F(SenderStage, ShortSendDetachesOnceAndLaterFramesAreDroppedUntilReattached) {
    transport_->Script(2, {63});
    for (int tag : {1, 2, 3, 4}) publish(tag);
    Pass();
    Pass();

    EXPECT_EQ(Reports(), std::vector<bool>{false}) << "one local failure";
    EXPECT_EQ(stage_->socketControl(), nullptr);
    EXPECT_FALSE(stage_->tradeTcpReady());
    EXPECT_EQ(Sends(transport_->Events()), (std::vector<Event>{{'S', 1, 64}, {'S', 2, 63}}));
    EXPECT_EQ(PeerReads(1), std::vector<int>{1});
    EXPECT_TRUE(PeerHasNothing());

    stage_->SetHeartbeat(channel_.get());
    stage_->SetTradeTcpReady();
    publish(5);
    Pass();
    EXPECT_EQ(PeerReads(1), std::vector<int>{5});
    EXPECT_EQ(Reports().size(), 1u);
}

// The channel is reconnected (same SocketControl, a new connection) while a
// send on the old connection is failing: the failure belongs to the old
// connection and must neither detach nor report the new one.
TEST_F(SenderStage, FailureOfAReplacedConnectionLeavesItsSuccessorAttached) {
    transport_->Script(1, {63});
    transport_->DuringSend(1, [this] {
        stage_->SetHeartbeat(channel_.get());
        stage_->SetTradeTcpReady();
    });
    publish(1);
    Pass();
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(stage_->socketControl(), channel_.get());
    EXPECT_TRUE(stage_->tradeTcpReady());

    publish(2);
    Pass();
    EXPECT_EQ(PeerReads(1), std::vector<int>{2}) << "the new connection carries orders";
}

TEST_F(SenderStage, WarmUpFrameTakesTheTransportsWarmUpPath) {
    const std::vector<char> warm = RequestFrame(0, 9, 17);
    ASSERT_EQ(stage_->PublisherMsgNoBlockingSmall(warm.data(), static_cast<int>(warm.size())), 1);
    publish(10);
    Pass();
    EXPECT_EQ(PeerReads(2), (std::vector<int>{9, 10}));
    EXPECT_EQ(Sends(transport_->Events()), (std::vector<Event>{{'W', 9, 17}, {'S', 10, 64}}));
}

// A caller that finds the ring full sleeps until the sending thread takes a
// frame: it burns no core meanwhile (a loose bound: a caller yielding in a
// loop takes most of one), and a pass that takes a frame lets it in at once.
TEST_F(SenderStage, CallerWaitingForRoomSleepsUntilAFrameIsTaken) {
    EXPECT_EQ(Pass(), 0) << "registers the sender as the ring's consumer";
    int published = 0;
    while (published < 1000) {
        const std::vector<char> frame = RequestFrame(101, published);
        if (stage_->PublisherMsgNoBlockingSmall(frame.data(), static_cast<int>(frame.size())) != 1) break;
        ++published;
    }
    ASSERT_LT(published, 1000) << "the ring fills";

    std::atomic<bool> returned{false};
    long cpuMicros = 0;
    PublishOutcome outcome = PublishOutcome::Refused;
    std::thread caller([&] {
        const auto cpu = [] {
            rusage usage{};
            getrusage(RUSAGE_THREAD, &usage);
            return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000L + usage.ru_utime.tv_usec +
                   usage.ru_stime.tv_usec;
        };
        const long before = cpu();
        const std::vector<char> frame = RequestFrame(101, published);
        outcome = stage_->publishRequest(frame.data(), static_cast<int>(frame.size()));
        cpuMicros = cpu() - before;
        returned = true;
    });
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(returned) << "the caller waits for room";
    EXPECT_GT(Pass(), 0);
    caller.join();
    EXPECT_EQ(outcome, PublishOutcome::Published);
    EXPECT_LT(cpuMicros, 60000) << "the caller used " << cpuMicros << " us of CPU waiting 300 ms for room";
}

TEST_F(SenderStage, FailedWarmUpSendDetachesAsALocalFailure) {
    transport_->Script(9, {-1});
    const std::vector<char> warm = RequestFrame(0, 9, 17);
    ASSERT_EQ(stage_->PublisherMsgNoBlockingSmall(warm.data(), static_cast<int>(warm.size())), 1);
    Pass();
    Pass();
    EXPECT_EQ(Reports(), std::vector<bool>{false});
    EXPECT_EQ(stage_->socketControl(), nullptr);
}

TEST_F(SenderStage, PeerClosingIsReportedOnceAsACounterSideFailure) {
    close(peer_);
    peer_ = -1;
    PassUntilReported();
    Pass();
    EXPECT_EQ(Reports(), std::vector<bool>{true});
    EXPECT_EQ(stage_->socketControl(), nullptr);
    EXPECT_FALSE(stage_->tradeTcpReady());
}

TEST_F(SenderStage, SocketFoundClosedIsReportedOnceAsALocalFailure) {
    transport_->ReportClosed();
    Pass();
    Pass();
    EXPECT_EQ(Reports(), std::vector<bool>{false});
    EXPECT_EQ(stage_->socketControl(), nullptr);
}

TEST_F(SenderStage, FrameLargerThanAPayloadBlockIsRefusedAndNothingIsPublished) {
    const std::vector<char> tooLong = RequestFrame(101, 1, kStageBlockSize + 1);
    EXPECT_EQ(stage_->PublisherMsgSmall(tooLong.data(), static_cast<int>(tooLong.size())), 0);
    EXPECT_EQ(stage_->PublisherMsgNoBlockingSmall(tooLong.data(), static_cast<int>(tooLong.size())), 0);
    EXPECT_EQ(stage_->PublisherMsgSmall(tooLong.data(), -1), 0);
    EXPECT_EQ(stage_->smallRing()->write_cursor.sequence, 0u);

    const std::vector<char> largest = RequestFrame(101, 2, kStageBlockSize);
    EXPECT_EQ(stage_->PublisherMsgSmall(largest.data(), static_cast<int>(largest.size())), 1);
    Pass();
    EXPECT_EQ(PeerReads(1), std::vector<int>{2});
}

TEST_F(SenderStage, ApiModeChangeIsIgnoredAndTheSmallRingKeepsWorking) {
    stage_->SetParam(1, 0, 0, &status_, 1, 1);
    EXPECT_EQ(stage_->apiMode(), 0);
    EXPECT_EQ(stage_->callbackStage()->apiMode(), 0);
    EXPECT_EQ(stage_->bigRing(), nullptr);
    EXPECT_EQ(stage_->callbackStage()->autoReLogin(), 1) << "the other values are taken";
    publish(1);
    Pass();
    EXPECT_EQ(PeerReads(1), std::vector<int>{1});
    const std::vector<char> frame = RequestFrame(101, 2);
    EXPECT_EQ(stage_->PublisherMsg(frame.data(), static_cast<int>(frame.size())), 0)
        << "the big ring was never allocated";
}

TEST(SenderStageSetUp, OnlyQueryDropsBlockingPublishesButNotNonBlockingOnes) {
    ApiStatus status;
    ApiOrderReqSend stage(kStageBlockSize, 1, 0, 0, 0, &status);
    const std::vector<char> frame = RequestFrame(101, 1);
    EXPECT_EQ(stage.PublisherMsgSmall(frame.data(), static_cast<int>(frame.size())), 1);
    EXPECT_EQ(stage.smallRing()->write_cursor.sequence, 0u);
    EXPECT_EQ(stage.PublisherMsgNoBlockingSmall(frame.data(), static_cast<int>(frame.size())), 1);
    EXPECT_EQ(stage.smallRing()->write_cursor.sequence, 1u);
}

TEST(SenderStageSetUp, SmallModeTakesRingAndPayloadFromTheHeapAndBindsNoCoreByDefault) {
    ApiStatus status;
    ApiOrderReqSend stage(kStageBlockSize, 0, 0, 0, 0, &status);
    EXPECT_TRUE(stage.ringFromHeap());
    EXPECT_TRUE(stage.payloadFromHeap());
    EXPECT_EQ(stage.core(), -1);
    stage.SetBindCore(nullptr);
    EXPECT_EQ(stage.core(), -1);
    const int cores[2] = {-1, -1};
    stage.SetBindCore(cores);
    EXPECT_EQ(stage.callbackStage()->core(), -1);
    stage.ThdStart();
    EXPECT_TRUE(stage.isRunning());
    EXPECT_TRUE(stage.callbackStage()->isRunning());
}

// The stages' own threads, small rings: frames go out and answers come back
// without anyone driving passes.
class RunningSenderStage : public SenderStage {
protected:
    void SetUp() override { Build(0, 0, true); }
};

TEST_F(RunningSenderStage, FramesGoOutAndAnswersComeBackThroughTheRunningThreads) {
    EXPECT_TRUE(stage_->isRunning());
    EXPECT_TRUE(stage_->callbackStage()->isRunning());
    for (int tag = 1; tag <= 300; ++tag) publish(tag);
    const std::vector<int> sent = PeerReads(300);
    ASSERT_EQ(sent.size(), 300u);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(sent[i], i + 1);
    PeerWritesResponses(50, 200);
    const std::vector<int> answered = spi_.WaitForTags(200);
    ASSERT_EQ(answered.size(), 200u);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(answered[i], 50 + i);
}

// The big ring: about 1 GiB of payload for the two stages together.
class BigSenderStage : public SenderStage {
protected:
    void SetUp() override {
#if defined(ORVO_TSAN_BUILD)
        GTEST_SKIP() << "1 GiB of shadowed payload; the small-ring tests cover the thread interplay";
#endif
        Build(1, 0, true);
    }
};

TEST_F(BigSenderStage, FramesGoOutAndAnswersComeBackThroughTheBigRings) {
    ASSERT_NE(stage_->bigRing(), nullptr);
    ASSERT_NE(stage_->callbackStage()->bigRing(), nullptr);
    for (int tag = 1; tag <= 3; ++tag) {
        const std::vector<char> frame = RequestFrame(101, tag);
        ASSERT_EQ(stage_->PublisherMsg(frame.data(), static_cast<int>(frame.size())), 1);
    }
    const std::vector<char> heartbeat = RequestFrame(3, 4, 17);
    ASSERT_EQ(stage_->PublisherMsgNoBlocking(heartbeat.data(), static_cast<int>(heartbeat.size())), 1);
    EXPECT_EQ(PeerReads(4), (std::vector<int>{1, 2, 3, 4}));
    // The running sender thread may read them at once: only the callbacks tell.
    PeerWritesResponses(50, 3);
    EXPECT_EQ(spi_.WaitForTags(3), (std::vector<int>{50, 51, 52}));
}

}  // namespace
