/*
 * Tests SocketControl, which picks a transport from the channel kind and acceleration flag, times
 * heartbeats from a tick counter and passes sends and receives to the transport under a send lock.
 * Most tests start a channel against a loopback TcpPeer through ConnectedChannel, then read on the
 * peer's end what the channel wrote. Heartbeat tests call update_local_timer by hand, with 20
 * ticks counting as a second, so no test waits on the clock. HeldTransport keeps a send inside the
 * transport until the test releases it, which lets the lock tests see who holds the send lock. The
 * interleaving test checks that frames from concurrent senders reach the peer unbroken.
 */
#include "transport/SocketControl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "transport_test_support.h"

namespace {

using namespace transport_test;
using std::chrono::milliseconds;

// Port 1 is used by channels that are never started, where only construction or the tick counters
// are under test.
SocketPeer tcpPeer(int port) {
    return SocketPeer{"TCP", kLoopback, port};
}

// How the API object builds its channels: several senders, non-blocking.
std::unique_ptr<SocketControl> channel(int connType, const SocketPeer& peer, bool accelerated = false) {
    // The channel is only built here; socketStart must succeed before any send reaches a peer.
    return std::make_unique<SocketControl>(connType, true, peer, false, false, accelerated);
}

// A started TCP channel and the accepted descriptor of its peer. The server listens before
// socketStart so the first connect attempt can succeed, and accept runs after it, when the
// connection is already queued.
struct ConnectedChannel {
    TcpPeer server;
    std::unique_ptr<SocketControl> control;
    Fd peer;

    explicit ConnectedChannel(int connType = kConnTypeTcp) {
        server.listen();
        control = channel(connType, tcpPeer(server.port()));
        EXPECT_EQ(control->socketStart(5, true), 0);
        peer = server.accept();
        EXPECT_GE(peer.get(), 0);
    }
};

TEST(SocketControlTransport, ChoiceFollowsChannelKindAndAcceleration) {
    struct Row {
        int connType;
        bool accelerated;
        bool udp;
        const char* logLine;
    };
    // Acceleration is expected to be unavailable where the tests run, so the accelerated rows fall
    // back to native sockets and log the mismatch. Kind 102 is neither TCP nor UDP and gets the
    // TCP native socket whatever the flag.
    const Row rows[] = {
        {kConnTypeTcp, false, false, "use tcp native socket."},
        {kConnTypeTcp, true, false, "tcp direct env does not match,then use native socket"},
        {kConnTypeUdp, false, true, "use udp native socket."},
        {kConnTypeUdp, true, true, "udp efvi env does not match,then use udp native socket"},
        {102, false, false, "use tcp native socket."},
        {102, true, false, "use tcp native socket."},
    };
    for (const Row& row : rows) {
        // A fresh capture per row, so each count covers one construction only.
        LogCapture log;
        // The transport is chosen in the constructor; nothing connects to port 1.
        auto control = channel(row.connType, tcpPeer(1), row.accelerated);
        Socket* transport = control->transport();
        if (row.udp) {
            EXPECT_NE(dynamic_cast<UdpNativeSocket*>(transport), nullptr) << row.connType << " " << row.accelerated;
        } else {
            EXPECT_NE(dynamic_cast<NativeSocket*>(transport), nullptr) << row.connType << " " << row.accelerated;
        }
        // Exactly one line, so the choice is logged once per channel.
        EXPECT_EQ(LogCapture::count(log.text(), row.logLine), 1u) << row.logLine;
        EXPECT_EQ(control->getConnType(), row.connType);
    }
}

TEST(SocketControlTransport, SetSocketControlRetargetsTheChannel) {
    ConnectedChannel c;
    // Kept to show that the retarget reuses this transport object instead of building a new one.
    Socket* const transport = c.control->transport();
    TcpPeer next;
    next.listen();
    c.control->setSocketControl(kConnTypeTcp, true, tcpPeer(next.port()), false, false, false);
    EXPECT_EQ(c.control->transport(), transport);
    // Retargeting closes the old connection and leaves the channel closed until socketStart runs
    // again.
    EXPECT_TRUE(c.control->isClose());
    EXPECT_EQ(c.control->getUserPort(), next.port());
    // The restart connects to the new port, which the accept on next confirms.
    EXPECT_EQ(c.control->socketStart(5, true), 0);
    EXPECT_GE(next.accept().get(), 0);
}

TEST(SocketControlHeartbeat, DueOnTheSixtiethTickAtIntervalThree) {
    auto control = channel(kConnTypeTcp, tcpPeer(1));
    control->init_heartbeat(3, 6, "\x5f\x03\x11\x00", 4);
    // need_send_heartbeat(20) counts 20 ticks to the second, so interval 3 is due after 3 × 20 =
    // 60 calls of update_local_timer; ticks 1 to 59 are not due.
    for (int tick = 1; tick < 60; ++tick) {
        control->update_local_timer();
        ASSERT_FALSE(control->need_send_heartbeat(20)) << "tick " << tick;
    }
    control->update_local_timer();
    EXPECT_TRUE(control->need_send_heartbeat(20));
    // sendtime_clear restarts the send counter, as after a heartbeat went out, so the next one is
    // again 60 ticks away.
    control->sendtime_clear();
    EXPECT_FALSE(control->need_send_heartbeat(20));
}

TEST(SocketControlHeartbeat, TimesOutOnTheTickAfterOvertimePlusOneSeconds) {
    // Interval 3 with a time-out count of 2 gives an overtime of 6 seconds.
    auto control = channel(kConnTypeTcp, tcpPeer(1));
    control->init_heartbeat(3, 3 * 2, "\x5f\x03\x11\x00", 4);
    // Overtime 6 s at 20 ticks a second: the time-out needs more than (6 + 1) × 20 = 140 ticks, so
    // ticks 1 to 140 pass and tick 141 times out.
    for (int tick = 1; tick <= 140; ++tick) {
        control->update_local_timer();
        ASSERT_FALSE(control->is_heartbeat_timeout(20)) << "tick " << tick;
    }
    control->update_local_timer();
    EXPECT_TRUE(control->is_heartbeat_timeout(20));
    // recvtime_clear restarts the receive counter, as when data arrives.
    control->recvtime_clear();
    EXPECT_FALSE(control->is_heartbeat_timeout(20));
}

// Values a counter may grant that wrapped the tick arithmetic (20 x seconds in
// 64 bits): an interval of 2^63 made a heartbeat due on every tick, a time-out
// of 2^62 timed the channel out after one second. Both stand for "rarely":
// within a minute of silence neither is due.
TEST(SocketControlHeartbeat, HugeGrantedValuesNeverWrapToDueOrTimedOut) {
    struct Row {
        uint64_t interval;
        uint64_t overtime;
    };
    // Rows: an interval of 2^63 with a 120 s time-out, interval 3 with a time-out of 2^62, and
    // both at the maximum. After 1200 ticks, sixty seconds, only the row with interval 3 has a
    // heartbeat due, and no row has timed out.
    const Row rows[] = {{uint64_t{1} << 63, 120}, {3, uint64_t{1} << 62}, {UINT64_MAX, UINT64_MAX}};
    for (const Row& row : rows) {
        auto control = channel(kConnTypeTcp, tcpPeer(1));
        control->init_heartbeat(row.interval, row.overtime, "\x5f\x03\x11\x00", 4);
        for (int tick = 1; tick <= 20 * 60; ++tick) control->update_local_timer();
        EXPECT_EQ(control->need_send_heartbeat(20), row.interval == 3) << row.interval;
        EXPECT_FALSE(control->is_heartbeat_timeout(20)) << row.overtime;
        // set_interval_and_overtime must bound the values the same way init_heartbeat does.
        control->set_interval_and_overtime(row.interval, row.overtime);
        EXPECT_FALSE(control->is_heartbeat_timeout(20)) << row.overtime;
    }
    // The bounds themselves: a day of silence times out, an hour is the
    // longest interval.
    auto control = channel(kConnTypeTcp, tcpPeer(1));
    // Both values exceed the caps, so the interval becomes kMaxHeartbeatIntervalSeconds and the
    // time-out kMaxHeartbeatTimeoutSeconds; a null frame of length 0 is accepted.
    control->init_heartbeat(uint64_t{1} << 63, uint64_t{1} << 62, nullptr, 0);
    // 20 × kMaxHeartbeatIntervalSeconds ticks make the capped interval due.
    for (uint64_t tick = 1; tick <= 20 * kMaxHeartbeatIntervalSeconds; ++tick) control->update_local_timer();
    EXPECT_TRUE(control->need_send_heartbeat(20));
    // Starting from the count already reached, this runs 20 × (kMaxHeartbeatTimeoutSeconds + 1) −
    // 20 × kMaxHeartbeatIntervalSeconds + 1 more ticks, a total of 20 ×
    // (kMaxHeartbeatTimeoutSeconds + 1) + 1: the first tick past the time-out, by the rule the
    // test above checks.
    for (uint64_t tick = 20 * kMaxHeartbeatIntervalSeconds; tick <= 20 * (kMaxHeartbeatTimeoutSeconds + 1); ++tick) {
        control->update_local_timer();
    }
    EXPECT_TRUE(control->is_heartbeat_timeout(20));
}

TEST(SocketControlHeartbeat, InitRestartsBothCounters) {
    auto control = channel(kConnTypeTcp, tcpPeer(1));
    control->update_local_timer();
    control->update_local_timer();
    // Two ticks were counted before; init_heartbeat puts both the send and the receive counter
    // back to 0.
    control->init_heartbeat(1, 1, nullptr, 0);
    EXPECT_EQ(control->getSendTimer(), 0u);
    EXPECT_EQ(control->getRecvTimer(), 0u);
}

TEST(SocketControlHeartbeat, FramesOverTheBufferAreRefused) {
    auto control = channel(kConnTypeTcp, tcpPeer(1));
    const std::string largest(1024, 'h');
    // 1024 bytes is the largest frame accepted.
    control->init_heartbeat(3, 6, largest.data(), largest.size());
    EXPECT_EQ(control->getHeartbeatLength(), 1024u);

    const std::string tooLong(1025, 'h');
    // A frame over the limit makes init_heartbeat store no frame at all, length 0.
    control->init_heartbeat(3, 6, tooLong.data(), tooLong.size());
    EXPECT_EQ(control->getHeartbeatLength(), 0u);

    control->set_heartbeat_msg(largest.data(), 17);
    EXPECT_EQ(control->getHeartbeatLength(), 17u);
    // set_heartbeat_msg refuses the same too-long frame but, unlike init_heartbeat, keeps the
    // 17-byte frame stored before.
    control->set_heartbeat_msg(tooLong.data(), tooLong.size());
    EXPECT_EQ(control->getHeartbeatLength(), 17u) << "a refused frame keeps the stored one";
}

TEST(SocketControlHeartbeat, StoredFrameIsSentWhole) {
    ConnectedChannel c;
    // Nothing to send is success, not a broken link, and sends nothing.
    EXPECT_TRUE(c.control->send_heartbeat_busy()) << "no frame stored yet";
    EXPECT_TRUE(c.control->send_heartbeat_idle()) << "no frame stored yet";
    const std::string heartbeat = makeFrame(17, 3, '\0');
    c.control->init_heartbeat(3, 6, heartbeat.data(), heartbeat.size());
    EXPECT_TRUE(c.control->send_heartbeat_busy());
    EXPECT_TRUE(c.control->send_heartbeat_idle());
    // Two successful sends of the stored 17-byte frame put exactly 34 bytes, two copies, on the
    // peer's end; the two calls before the frame was stored added nothing.
    EXPECT_EQ(readExactly(c.peer.get(), 34), heartbeat + heartbeat);
}

TEST(SocketControlSend, OnlyTcpAndUdpChannelsSend) {
    // Kind 102 still connects, over the TCP native socket chosen for it, so a peer exists; only
    // the send calls refuse this kind.
    ConnectedChannel c(102);
    const std::string frame = makeFrame(64, 101);
    // Both send paths return -1 for this kind.
    EXPECT_EQ(c.control->send_data_busy(frame.data(), 64, false), -1);
    EXPECT_EQ(c.control->send_data_idle(frame.data(), 64, false), -1);
    // 100 ms of silence on the peer shows the refusal happened before the transport.
    EXPECT_FALSE(readable(c.peer.get(), milliseconds(100))) << "something was sent";
}

TEST(SocketControlSend, TcpChannelSendsFramesAndWarmUps) {
    ConnectedChannel c;
    const std::string frame = makeFrame(64, 101);
    const std::string warm = makeFrame(17, 0, '\0');
    // Both the busy and the idle path return the byte count sent.
    EXPECT_EQ(c.control->send_data_busy(frame.data(), 64, false), 64);
    // On TCP a warm-up frame is transmitted like data, so the peer reads 64 + 17 = 81 bytes in
    // send order.
    EXPECT_EQ(c.control->send_data_idle(warm.data(), 17, true), 17);
    EXPECT_EQ(readExactly(c.peer.get(), 81), frame + warm);
}

TEST(SocketControlSend, UdpChannelSendsDatagramsAndNoWarmUps) {
    UdpReceiver receiver;
    auto control = channel(kConnTypeUdp, SocketPeer{"UDP", kLoopback, receiver.port()});
    ASSERT_EQ(control->socketStart(5, true), 0);
    const std::string frame = makeFrame(64, 101);
    // On UDP the warm-up call reports all 64 bytes but sends nothing.
    EXPECT_EQ(control->send_data_busy(frame.data(), 64, true), 64);
    EXPECT_EQ(control->send_data_busy(frame.data(), 64, false), 64);
    std::string datagram;
    // Exactly one datagram, the frame sent without the warm-up flag, arrives within 2 s.
    ASSERT_TRUE(receiver.receive(datagram, milliseconds(2000)));
    EXPECT_EQ(datagram, frame);
    EXPECT_FALSE(receiver.receive(datagram, milliseconds(100))) << "the warm-up frame was sent";
}

TEST(SocketControlReceive, DeliversFramesFromTheTransport) {
    ConnectedChannel c;
    char buf[kMaxFrameLength];
    // -2 means no frame is pending yet, not an error.
    EXPECT_EQ(c.control->recv_data(buf, sizeof(buf)), -2);
    const std::string frame = makeFrame(120, 214);
    writeAll(c.peer.get(), frame);
    long got = -2;
    // Polls up to 1000 times 2 ms apart, about 2 s, until the frame is whole.
    for (int i = 0; i < 1000 && got == -2; ++i) {
        got = c.control->recv_data(buf, sizeof(buf));
        if (got == -2) std::this_thread::sleep_for(milliseconds(2));
    }
    ASSERT_EQ(got, 120);
    EXPECT_EQ(std::string(buf, 120), frame);
}

// A transport whose sends wait until the test lets them go.
class HeldTransport : public Socket {
public:
    // Everything but sendn returns at once with a fixed result; notifyClose only counts its calls
    // in closes.
    int autoConnect(long, bool) override { return 0; }
    int getLocalPort() override { return 0; }
    std::string getLocalIp(std::string& ip) override { return ip; }
    void notifyClose() override { ++closes; }
    bool Close() override { return true; }
    bool isClose() override { return false; }
    long recv_data(char*, int) override { return ReceiveNothingNow; }
    int send_warm(const char*, int len) override { return len; }
    // inside counts the senders currently in sendn; each spins until released is set, so a test
    // can keep a sender inside as long as it needs.
    int sendn(const char*, int len) override {
        inside.fetch_add(1);
        while (!released.load()) std::this_thread::yield();
        inside.fetch_sub(1);
        return len;
    }

    std::atomic<int> inside{0};
    std::atomic<bool> released{false};
    std::atomic<int> closes{0};
};

template <typename Condition>
bool eventually(Condition condition) {
    // Checks about every millisecond for up to 5000 tries, some 5 s, then once more, returning
    // whether the condition held.
    for (int i = 0; i < 5000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(milliseconds(1));
    }
    return condition();
}

TEST(SocketControlSend, NotifyCloseReleasesTheSendLock) {
    auto* transport = new HeldTransport;
    SocketControl control(kConnTypeTcp, true, tcpPeer(1), false, false, transport);
    // Only who holds the send lock matters here, not what the sends report.
    std::thread first([&] { (void)control.send_data_busy("x", 1, false); });
    ASSERT_TRUE(eventually([&] { return transport->inside.load() == 1; }));

    // The second sender must wait on the lock, so inside stays at 1.
    std::thread second([&] { (void)control.send_data_idle("y", 1, false); });
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(transport->inside.load(), 1) << "the lock let a second sender in";

    // notifyClose releases the send lock while the first sender is still inside, letting the
    // second in, and passes the close to the transport once.
    control.notifyClose();
    EXPECT_TRUE(eventually([&] { return transport->inside.load() == 2; })) << "the lock was not released";
    EXPECT_EQ(transport->closes.load(), 1);
    // Only now do both sends return, so the threads can be joined.
    transport->released.store(true);
    first.join();
    second.join();
}

TEST(SocketControlSend, NotifyCloseWithTheLockFreeLeavesItUsable) {
    auto* transport = new HeldTransport;
    transport->released.store(true);
    SocketControl control(kConnTypeTcp, true, tcpPeer(1), false, false, transport);
    // notifyClose while nobody holds the lock.
    control.notifyClose();
    EXPECT_EQ(control.send_data_busy("x", 1, false), 1);
    // A second send succeeds too, so the first one released the lock normally after notifyClose.
    EXPECT_EQ(control.send_data_busy("x", 1, false), 1);
}

// Frames of several threads through one channel: the peer cuts the stream by
// the length in each header and checks every frame's content, so a frame
// interleaved with another is caught.
namespace interleaving {

constexpr int kThreads = 4;
constexpr int kFramesPerThread = 3000;

unsigned frameLength(int seq) {
    // Lengths run from 20 to 1019: seq 0 gives 20, seq 27 gives 20 + 999 = 1019, seq 28 gives 20 +
    // 36 = 56.
    return 20 + static_cast<unsigned>(seq * 37) % 1000;
}
char fillByte(int thread, int seq) {
    return static_cast<char>('a' + (thread * 7 + seq) % 26);
}

std::string frame(int thread, int seq) {
    // The thread number lands in the frame's second byte, where the reader takes it back from
    // buf[1].
    std::string f = makeFrame(frameLength(seq), static_cast<unsigned char>(thread), fillByte(thread, seq));
    // The sequence number overwrites bytes 4 to 7, which every frame has since the shortest is 20
    // bytes, so each frame of a thread is distinct and one delivered out of turn is caught.
    std::memcpy(&f[4], &seq, sizeof(seq));
    return f;
}

// Blocking reads from the peer's end, giving up after 10 s of silence.
class PeerSource : public ByteSource {
public:
    explicit PeerSource(int fd) : m_fd(fd) {}
    // Waits up to 10 s for data; silence and an orderly close both end the stream, and a failed
    // recv is an error.
    long readSome(char* dst, std::size_t capacity) override {
        if (!readable(m_fd, milliseconds(10000))) return StreamClosed;
        const ssize_t got = recv(m_fd, dst, capacity, 0);
        return got > 0 ? got : (got == 0 ? StreamClosed : StreamError);
    }

private:
    int m_fd;
};

}  // namespace interleaving

TEST(SocketControlSend, ConcurrentSendersNeverInterleave) {
    using namespace interleaving;
    ConnectedChannel c;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        // Even threads send with send_data_busy and odd ones with send_data_idle, so both paths
        // contend for the same lock.
        senders.emplace_back([&, t] {
            for (int seq = 0; seq < kFramesPerThread; ++seq) {
                const std::string f = frame(t, seq);
                const int len = static_cast<int>(f.size());
                const int sent = t % 2 == 0 ? c.control->send_data_busy(f.data(), len, false)
                                            : c.control->send_data_idle(f.data(), len, false);
                // A failing ASSERT here only ends this sender's lambda; the reader then reports
                // the frames that never came.
                ASSERT_EQ(sent, len);
            }
        });
    }

    PeerSource source(c.peer.get());
    FrameReader reader;
    char buf[kMaxFrameLength];
    // The next expected sequence number per thread: frames of one thread must arrive in sending
    // order, though threads may alternate between frames.
    int nextSeq[kThreads] = {};
    int received = 0;
    for (; received < kThreads * kFramesPerThread; ++received) {
        // readFrame cuts the stream by each header's length; a positive result is one whole frame.
        const long got = reader.readFrame(source, buf, true);
        ASSERT_GT(got, 0) << "after " << received << " frames";
        const auto thread = static_cast<unsigned char>(buf[1]);
        ASSERT_LT(thread, kThreads);
        const std::string expected = frame(thread, nextSeq[thread]);
        ASSERT_EQ(std::string(buf, static_cast<std::size_t>(got)), expected)
            << "frame " << received << " of thread " << int(thread);
        ++nextSeq[thread];
    }
    for (auto& s : senders) s.join();
    // All 4 × 3000 = 12000 frames were consumed, nothing is left buffered, and no further bytes
    // arrive.
    EXPECT_EQ(reader.buffered(), 0u);
    EXPECT_FALSE(readable(c.peer.get(), milliseconds(50))) << "bytes beyond the frames";
}

}  // namespace
