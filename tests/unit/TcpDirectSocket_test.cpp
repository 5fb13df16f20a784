// The TCPDirect transport over the stand-in stack on loopback: connection,
// frames reassembled from zero-copy buffers cut at every offset, garbage and
// impossible headers, the send path, the rate limit and the choice of
// transport. Every test ends with the stand-in reporting no misuse of its
// zero-copy calls.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <memory>
#include <numeric>
#include <thread>

#include "bypass_standin_controls.h"
#include "transport/SocketControl.h"
#include "transport/TcpDirectSocket.h"
#include "transport_test_support.h"

namespace {

using namespace transport_test;
using std::chrono::milliseconds;

struct Recorded : FrameReportSink {
    void garbage(const char* bytes, std::size_t stored, std::size_t count) override {
        reports.push_back(std::to_string(count) + ":" + std::string(bytes, stored));
    }
    void oversized(unsigned) override {}
    void streamEnded(long, int) override {}
    std::vector<std::string> reports;
};

void setSplit(std::vector<std::size_t> sizes) {
    zfStandinSetRxSplit(sizes.data(), sizes.size());
}

class TcpDirect : public ::testing::Test {
protected:
    void SetUp() override {
        ORVO_REQUIRE_ZF_STANDIN();
        setenv("ZF_ATTR", "interface=lo", 1);
        setSplit({});
        m_misuseBefore = zfStandinMisuseCount();
    }
    void TearDown() override {
        EXPECT_EQ(zfStandinMisuseCount(), m_misuseBefore) << "zero-copy calls out of order";
        setSplit({});
    }

    // A transport connected to a loopback peer; `peerFd` is the peer's end.
    std::unique_ptr<TcpDirectSocket> connect(Fd& peerFd, bool blocking = false) {
        m_peer.listen();
        std::unique_ptr<TcpDirectSocket> socket(TcpDirectSocket::createTcpDirectSocket());
        if (!socket) return nullptr;
        socket->setReportSink(&m_reports);
        socket->setSocket(SocketPeer{"tcp", kLoopback, m_peer.port()}, blocking);
        if (socket->autoConnect(5, true) != 0) return nullptr;
        peerFd = m_peer.accept();
        return socket;
    }

    // The next frame, polling while there is none yet.
    static long receive(TcpDirectSocket& socket, char* buf) {
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            const long got = socket.recv_data(buf, static_cast<int>(kMaxFrameLength));
            if (got != -2 || secondsSince(start) > 10) return got;
        }
    }

    TcpPeer m_peer;
    Recorded m_reports;
    unsigned long m_misuseBefore = 0;
};

TEST_F(TcpDirect, ConnectsAndReportsTheLocalEnd) {
    LogCapture log;
    Fd peer;
    auto socket = connect(peer);
    ASSERT_TRUE(socket);
    ASSERT_GE(peer.get(), 0);
    EXPECT_FALSE(socket->isClose());
    std::string ip;
    EXPECT_EQ(socket->getLocalIp(ip), "127.0.0.1");
    sockaddr_in remote{};
    socklen_t size = sizeof(remote);
    getpeername(peer.get(), reinterpret_cast<sockaddr*>(&remote), &size);
    EXPECT_EQ(socket->getLocalPort(), ntohs(remote.sin_port));
    const std::string text = log.text();
    for (const char* line : {"using tcp direct technology to accelerate", "reactor_spin_count = 1,",
                             "tcp_delayed_ack = 0,", "local_port =", "mss = "}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
}

// Frames of several lengths, cut into packets of every size from 1 to past a
// whole frame, so that packet boundaries fall at every offset of the header
// and of the body. Each frame comes out whole and in order, and every packet
// is returned to the stack.
TEST_F(TcpDirect, ReassemblesFramesCutAtEveryOffset) {
    Fd peer;
    auto socket = connect(peer);
    ASSERT_TRUE(socket);
    std::vector<std::string> frames;
    for (unsigned length : {20u, 64u, 333u, 1024u, 21u}) {
        frames.push_back(makeFrame(length, 214, static_cast<char>('a' + frames.size())));
    }
    std::vector<std::size_t> sizes(70);
    std::iota(sizes.begin(), sizes.end(), 1);
    for (std::size_t extra : {333, 1023, 1024, 1025, 1460}) sizes.push_back(extra);

    char buf[kMaxFrameLength];
    for (std::size_t size : sizes) {
        setSplit({size});
        std::string stream;
        for (int round = 0; round < 2; ++round)
            for (const std::string& f : frames) stream += f;
        writeAll(peer.get(), stream);
        for (int round = 0; round < 2; ++round) {
            for (const std::string& f : frames) {
                ASSERT_EQ(receive(*socket, buf), static_cast<long>(f.size())) << "packet size " << size;
                ASSERT_EQ(std::string(buf, f.size()), f) << "packet size " << size;
            }
        }
        EXPECT_EQ(socket->recv_data(buf, sizeof(buf)), -2);
        EXPECT_EQ(zfStandinOutstandingMessages(), 0u) << "packet size " << size;
    }
    EXPECT_TRUE(m_reports.reports.empty());
}

// Bytes before a '_' and the three bytes after a '_' whose header announces an
// impossible length are skipped, collected and reported once, when the next
// frame is complete; the frames around them come out whole.
TEST_F(TcpDirect, SkipsGarbageAndImpossibleHeaders) {
    Fd peer;
    auto socket = connect(peer);
    ASSERT_TRUE(socket);
    const std::string first = makeFrame(40, 214, 'f');
    const std::string second = makeFrame(30, 217, 's');
    std::string tooShort = "_\x01\x05";
    tooShort += '\0';
    std::string tooLong = "_\x02\xD0\x07";  // 2000
    char buf[kMaxFrameLength];
    for (std::size_t size : {1u, 2u, 3u, 5u, 1460u}) {
        m_reports.reports.clear();
        setSplit({size});
        writeAll(peer.get(), "xyz" + first + tooShort + tooLong + second);
        ASSERT_EQ(receive(*socket, buf), 40);
        EXPECT_EQ(std::string(buf, 40), first);
        ASSERT_EQ(receive(*socket, buf), 30);
        EXPECT_EQ(std::string(buf, 30), second);
        std::string skipped = tooShort.substr(1) + tooLong.substr(1);
        EXPECT_EQ(m_reports.reports, (std::vector<std::string>{"3:xyz", "6:" + skipped})) << "packet size " << size;
    }
}

TEST_F(TcpDirect, DeliversWhatCameBeforeThePeerClosed) {
    Fd peer;
    auto socket = connect(peer);
    ASSERT_TRUE(socket);
    const std::string frame = makeFrame(50);
    writeAll(peer.get(), frame + frame);
    peer.reset();
    char buf[kMaxFrameLength];
    EXPECT_EQ(receive(*socket, buf), 50);
    EXPECT_EQ(receive(*socket, buf), 50);
    EXPECT_EQ(receive(*socket, buf), -1);
    EXPECT_TRUE(socket->isClose());
}

TEST_F(TcpDirect, SendsWholeFramesAndWarmsWithoutTransmitting) {
    Fd peer;
    auto socket = connect(peer);
    ASSERT_TRUE(socket);
    const std::string warm = makeFrame(64, 101, 'w');
    EXPECT_EQ(socket->send_warm(warm.data(), 64), 64);
    EXPECT_FALSE(readable(peer.get(), milliseconds(100)));
    const std::string frame = makeFrame(64, 101, 'o');
    EXPECT_EQ(socket->sendn(frame.data(), 64), 64);
    EXPECT_EQ(readExactly(peer.get(), 64), frame);

    socket->Close();  // shuts the sending side
    EXPECT_TRUE(socket->isClose());
    EXPECT_EQ(socket->send_warm(warm.data(), 64), -1);
    EXPECT_EQ(socket->sendn(frame.data(), 64), -2);
}

// A receiving thread and a sending thread use the one stack at the same time
// (the sender stage reads while the control thread sends heartbeats): every
// frame still arrives whole, both ways.
TEST_F(TcpDirect, ReceiverAndSenderShareTheStack) {
    Fd peer;
    auto socket = connect(peer);
    ASSERT_TRUE(socket);
    constexpr int kFrames = 400;
    setSplit({7, 13, 64});
    std::thread echo([&] {
        for (int i = 0; i < kFrames; ++i) {
            const std::string got = readExactly(peer.get(), 64);
            if (got.size() != 64) return;
            writeAll(peer.get(), got);
        }
    });
    int received = 0;
    std::thread receiver([&] {
        char buf[kMaxFrameLength];
        for (; received < kFrames; ++received) {
            const long got = receive(*socket, buf);
            if (got != 64 || buf[4] != static_cast<char>('A' + received % 26)) return;
        }
    });
    for (int i = 0; i < kFrames; ++i) {
        const std::string frame = makeFrame(64, 101, static_cast<char>('A' + i % 26));
        ASSERT_EQ(socket->sendn(frame.data(), 64), 64);
    }
    echo.join();
    receiver.join();
    EXPECT_EQ(received, kFrames);
}

// A blocking receiver spins on the stack while nothing arrives, handing the
// lock over between reactor passes: senders still get through, and the
// receiver takes the answer that finally comes.
TEST_F(TcpDirect, ABlockingReceiverLetsSendersIn) {
    Fd peer;
    auto socket = connect(peer, true);
    ASSERT_TRUE(socket);
    long answered = 0;
    std::thread receiver([&] {
        char buf[kMaxFrameLength];
        answered = socket->recv_data(buf, sizeof(buf));
    });
    constexpr int kFrames = 300;
    const std::string frame = makeFrame(64, 101, 'o');
    int sent = 0;
    while (sent < kFrames && socket->sendn(frame.data(), 64) == 64) ++sent;
    EXPECT_EQ(sent, kFrames);
    EXPECT_EQ(readExactly(peer.get(), sent * 64).size(), sent * 64u);
    writeAll(peer.get(), makeFrame(48, 214, 'a'));
    receiver.join();
    EXPECT_EQ(answered, 48);
}

uint64_t g_fakeNow = 0;
uint64_t fakeClock() {
    return g_fakeNow;
}

// Any 5000 consecutive frames spread over at least one second: after 4999
// frames in half a second the next is refused with -3 (one log line for the
// whole burst of refusals) until the first of them is one second old.
TEST_F(TcpDirect, LimitsTheSendRate) {
    LogCapture log;
    Fd peer;
    auto socket = connect(peer);
    ASSERT_TRUE(socket);
    socket->setClock(fakeClock);
    const std::string frame = makeFrame(20, 101);
    const uint64_t start = 5000000000ull;
    for (int i = 0; i < 4999; ++i) {
        g_fakeNow = start + static_cast<uint64_t>(i) * 100000;
        ASSERT_EQ(socket->sendn(frame.data(), 20), 20) << i;
    }
    for (uint64_t late : {500000000ull, 999999999ull}) {
        g_fakeNow = start + late;
        EXPECT_EQ(socket->sendn(frame.data(), 20), -3) << late;
    }
    g_fakeNow = start + 1000000000ull;
    EXPECT_EQ(socket->sendn(frame.data(), 20), 20);
    EXPECT_EQ(socket->sendn(frame.data(), 20), -3);  // the 2nd frame is not a second old yet
    EXPECT_EQ(readExactly(peer.get(), 5000 * 20).size(), 5000u * 20);
    EXPECT_FALSE(readable(peer.get(), milliseconds(50)));
    EXPECT_EQ(log.linesWith("send rate limit reached").size(), 2u);  // two bursts
}

TEST_F(TcpDirect, ConnectionAttemptsEndAtTheDeadlineOrWhenStopped) {
    LogCapture log;
    std::unique_ptr<TcpDirectSocket> socket(TcpDirectSocket::createTcpDirectSocket());
    ASSERT_TRUE(socket);
    socket->setSocket(SocketPeer{"tcp", kLoopback, m_peer.port()}, false);  // nobody listens
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(socket->autoConnect(1, true), -2);
    EXPECT_LT(secondsSince(start), 3.0);
    EXPECT_TRUE(socket->isClose());
    socket->stopAutoConnect();
    EXPECT_EQ(socket->autoConnect(1, true), -1);
    EXPECT_EQ(log.linesWith("autoConnect time out.").size(), 1u);
    EXPECT_EQ(log.linesWith("m_connect_flag [0]").size(), 1u);
}

// The trade channel's choice: TCPDirect when the stack works on the named
// interface, the kernel otherwise, with the fallback line.
TEST_F(TcpDirect, ChannelFallsBackToTheKernelWithoutAUsableInterface) {
    struct Case {
        const char* zfAttr;
        bool accelerated;
        bool direct;
        const char* line;
    } cases[] = {
        {"interface=lo", true, true, "using tcp direct technology to accelerate"},
        {"interface=nosuch0", true, false, "tcp direct env does not match,then use native socket"},
        {"", true, false, "tcp direct env does not match,then use native socket"},
        {"interface=lo", false, false, "use tcp native socket."},
    };
    for (const Case& c : cases) {
        LogCapture log;
        setenv("ZF_ATTR", c.zfAttr, 1);
        SocketControl channel(kConnTypeTcp, true, SocketPeer{"tcp", kLoopback, m_peer.port()}, false, false,
                              c.accelerated);
        EXPECT_EQ(dynamic_cast<TcpDirectSocket*>(channel.transport()) != nullptr, c.direct) << c.zfAttr;
        EXPECT_EQ(dynamic_cast<NativeSocket*>(channel.transport()) != nullptr, !c.direct) << c.zfAttr;
        EXPECT_EQ(log.linesWith(c.line).size(), 1u) << c.zfAttr;
    }
}

// One object failing its set-up must not shut the stack library down under
// another that trades on its own stack; the library is deinitialised only
// when the last object is gone.
TEST_F(TcpDirect, FailedSetUpOfAnotherObjectLeavesTheFirstTrading) {
    LogCapture log;
    Fd peer;
    auto first = connect(peer);
    ASSERT_TRUE(first);
    zfStandinFailStackAllocs(1);
    std::unique_ptr<TcpDirectSocket> second(TcpDirectSocket::createTcpDirectSocket());
    EXPECT_FALSE(second);
    EXPECT_EQ(log.linesWith("zf_stack_alloc falild = -12, please check env").size(), 1u);

    const std::string order = makeFrame(64, 101, 'o');
    ASSERT_EQ(first->sendn(order.data(), 64), 64);
    EXPECT_EQ(readExactly(peer.get(), 64), order);
    const std::string answer = makeFrame(80, 214, 'a');
    writeAll(peer.get(), answer);
    char buf[kMaxFrameLength];
    ASSERT_EQ(receive(*first, buf), 80);
    EXPECT_EQ(std::string(buf, 80), answer);

    EXPECT_TRUE(zfStandinInitialised());
    first.reset();
    EXPECT_FALSE(zfStandinInitialised());
}

// The stack lock is handed to a thread already waiting for it before its
// holder, which releases it and asks again at once (a receiver between two
// reactor passes), can take it back. No waiting is logged; it is counted.
TEST(TcpDirectStackLock, HandsOverToAWaitingThreadBeforeItIsRetaken) {
    LogCapture log;
    TcpDirectSocket::StackLock lock;
    constexpr int kRounds = 20;
    std::atomic<int> waiterTurns{0};
    lock.lock();
    std::thread waiter([&] {
        for (int i = 0; i < kRounds; ++i) {
            lock.lock();
            waiterTurns.fetch_add(1);
            lock.unlock();
            // Queue again only once the holder has asked for the lock anew.
            while (i + 1 < kRounds && lock.queued() == 0) std::this_thread::yield();
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        while (lock.queued() < 2) std::this_thread::yield();  // the waiter is queued behind us
        lock.unlock();
        lock.lock();
        EXPECT_EQ(waiterTurns.load(), i + 1) << "round " << i;
    }
    lock.unlock();
    waiter.join();
    EXPECT_GE(lock.contended(), static_cast<uint64_t>(kRounds));
    EXPECT_TRUE(log.linesWith("lock").empty()) << log.text();
}

}  // namespace
