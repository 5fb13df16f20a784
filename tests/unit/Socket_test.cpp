/*
 * Tests NativeSocket over loopback connections: how autoConnect retries, keeps deadlines, cycles
 * through alternative peers and can be cancelled, and the socket options it sets. Further tests
 * cover whole and gathered sends, Close while other threads are blocked in the socket, and how
 * recv_data cuts the received stream into frames while reporting bad bytes to a FrameReportSink. A
 * TcpPeer that never listens gives a port that refuses connections, and Connected gives a socket
 * already connected to an accepted peer descriptor. One test also pins the order of Socket's
 * virtual functions.
 */
#include "transport/Socket.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <future>
#include <thread>

#include "transport_test_support.h"

namespace {

using namespace transport_test;
using std::chrono::milliseconds;

// The type is written in lower case here and as "Tcp" below; both connect, and the log still
// prints TCP.
SocketPeer tcpPeer(int port, const char* address = kLoopback) {
    return SocketPeer{"tcp", address, port};
}

// A connected pair: our NativeSocket and the peer's end of the connection.
struct Connected {
    TcpPeer server;
    NativeSocket socket;
    Fd peer;

    // Non-blocking unless isBlock is set; reports, when given, receives the frame parser's
    // complaints. autoConnect(5, true) allows 5 s to connect.
    explicit Connected(bool isBlock = false, FrameReportSink* reports = nullptr) : socket(reports) {
        server.listen();
        socket.setSocket(tcpPeer(server.port()), isBlock);
        EXPECT_EQ(socket.autoConnect(5, true), 0);
        peer = server.accept();
        EXPECT_GE(peer.get(), 0);
    }
};

int intOption(int fd, int level, int name) {
    int value = 0;
    socklen_t size = sizeof(value);
    // A failed getsockopt leaves value at 0, which the checks read as the option being off.
    getsockopt(fd, level, name, &value, &size);
    return value;
}

// Itanium C++ ABI: a pointer to a virtual member function holds 1 + the byte
// offset of its slot in the virtual table.
template <typename MemberPointer>
std::ptrdiff_t slotIndex(MemberPointer member) {
    // On a 64-bit target a function in slot 2 sits at byte offset 16, so the pointer holds 17 and
    // (17 − 1) / 8 gives 2.
    std::ptrdiff_t raw[2];
    // The pointer is two words, the function word and the this adjustment; only the first is read.
    static_assert(sizeof(member) == sizeof(raw), "unexpected member pointer size");
    std::memcpy(raw, &member, sizeof(raw));
    return (raw[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

// Every transport fills the same slots, in this order, after the two slots of
// the virtual destructor.
TEST(SocketInterface, SlotsComeInContractOrder) {
    const std::vector<std::ptrdiff_t> slots = {
        slotIndex(&Socket::autoConnect), slotIndex(&Socket::getLocalPort), slotIndex(&Socket::getLocalIp),
        slotIndex(&Socket::notifyClose), slotIndex(&Socket::Close),        slotIndex(&Socket::isClose),
        slotIndex(&Socket::recv_data),   slotIndex(&Socket::send_warm),    slotIndex(&Socket::sendn),
    };
    // The nine functions must occupy slots 2 to 10 in the listed order.
    for (std::size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(slots[i], static_cast<std::ptrdiff_t>(i + 2)) << i;
}

TEST(NativeSocketConnect, ConnectsAndPreparesTheSocket) {
    LogCapture log;
    Connected c;
    const int fd = c.socket.getFd();
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(c.socket.isClose());
    // Nagle's algorithm is off, so small frames go out without waiting.
    EXPECT_EQ(intOption(fd, IPPROTO_TCP, TCP_NODELAY), 1);
    linger lingering{};
    socklen_t size = sizeof(lingering);
    getsockopt(fd, SOL_SOCKET, SO_LINGER, &lingering, &size);
    // Linger on with a zero time-out makes close reset the connection instead of waiting for
    // unsent data.
    EXPECT_EQ(lingering.l_onoff, 1);
    EXPECT_EQ(lingering.l_linger, 0);
    // The kernel caps the request at its limit; it must be at least raised.
    EXPECT_GT(intOption(fd, SOL_SOCKET, SO_SNDBUF), 212992 - 1);
    // A non-blocking channel gets O_NONBLOCK on its descriptor.
    EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);

    std::string ip;
    // getLocalIp fills its argument and returns the same address.
    EXPECT_EQ(c.socket.getLocalIp(ip), kLoopback);
    EXPECT_EQ(ip, kLoopback);
    EXPECT_GT(c.socket.getLocalPort(), 0);
    // getUseIp and getUsePort report the peer actually connected to.
    EXPECT_EQ(c.socket.getUseIp(), kLoopback);
    EXPECT_EQ(c.socket.getUsePort(), c.server.port());

    const std::string port = std::to_string(c.server.port());
    const std::string text = log.text();
    EXPECT_NE(text.find("try connect: type [TCP] ip [127.0.0.1] port [" + port + "]"), std::string::npos);
    EXPECT_NE(text.find("connect ip [127.0.0.1] port [" + port + "] success!!!"), std::string::npos);
}

TEST(NativeSocketConnect, BlockingChannelStaysBlocking) {
    Connected c(true);
    EXPECT_TRUE(c.socket.isBlock());
    // The blocking flag leaves O_NONBLOCK clear.
    EXPECT_EQ(fcntl(c.socket.getFd(), F_GETFL) & O_NONBLOCK, 0);
}

TEST(NativeSocketConnect, RefusedIsRetriedUntilTheDeadline) {
    LogCapture log;
    TcpPeer refusing;
    NativeSocket socket;
    // refusing never listens, so every attempt at its port is refused.
    socket.setSocket(tcpPeer(refusing.port()), false);
    const auto start = std::chrono::steady_clock::now();
    // -2 is the deadline running out; the socket is left closed.
    EXPECT_EQ(socket.autoConnect(2, true), -2);
    const double took = secondsSince(start);
    std::printf("refused, deadline 2 s: -2 after %.3f s\n", took);
    EXPECT_GE(took, 2.0);
    // The upper bound of 2.8 s shows the deadline is not rounded up to another whole second.
    EXPECT_LT(took, 2.8) << "the deadline is compared in milliseconds, not whole seconds";
    EXPECT_TRUE(socket.isClose());

    const std::string text = log.text();
    const std::string refused = "Connection refused,try reconnect type [TCP] ip [127.0.0.1] port [" +
                                std::to_string(refusing.port()) + "] err_level [111]";
    // Each refusal is logged, at least twice within 2 s, and the time-out exactly once.
    EXPECT_GE(LogCapture::count(text, refused), 2u);
    EXPECT_EQ(LogCapture::count(text, "autoConnect time out."), 1u);
}

TEST(NativeSocketConnect, RefusedIsRetriedUntilTheServerListens) {
    TcpPeer late;
    NativeSocket socket;
    socket.setSocket(tcpPeer(late.port()), false);
    // The listener appears after 300 ms; the refused attempts before it are retried, well within
    // the 10 s deadline.
    std::thread opener([&] {
        std::this_thread::sleep_for(milliseconds(300));
        late.listen();
    });
    EXPECT_EQ(socket.autoConnect(10, true), 0);
    opener.join();
    EXPECT_GE(late.accept().get(), 0);
}

// The attempts, in order, as the connect loop logged them.
std::vector<int> attemptedPorts(LogCapture& log) {
    std::vector<int> ports;
    for (const std::string& line : log.linesWith("try connect: type [TCP] ip [127.0.0.1] port [")) {
        // The port follows the last '['; stoi stops at the closing ']'.
        const std::size_t at = line.rfind('[');
        ports.push_back(std::stoi(line.substr(at + 1)));
    }
    return ports;
}

TEST(NativeSocketConnect, AlternativePeersAreTriedInOrderAndWrapAround) {
    LogCapture log;
    TcpPeer primary, first, second;
    NativeSocket socket;
    socket.setSocket(tcpPeer(primary.port()), false);
    socket.setSlaveIpPort({tcpPeer(first.port()), tcpPeer(second.port())});
    // Nothing listens anywhere, so the loop runs until the 2 s deadline.
    EXPECT_EQ(socket.autoConnect(2, true), -2);

    const std::vector<int> ports = attemptedPorts(log);
    ASSERT_GE(ports.size(), 4u) << "expected the list to wrap";
    EXPECT_EQ(ports[0], primary.port());
    // After the first attempt at the primary peer only the alternatives are tried, first, second,
    // first and so on; the primary is not tried again.
    for (std::size_t i = 1; i < ports.size(); ++i) {
        EXPECT_EQ(ports[i], i % 2 == 1 ? first.port() : second.port()) << "attempt " << i;
    }
}

TEST(NativeSocketConnect, AnAlternativePeerThatListensIsReached) {
    TcpPeer primary, refusing, listening;
    listening.listen();
    NativeSocket socket;
    socket.setSocket(tcpPeer(primary.port()), false);
    socket.setSlaveIpPort({tcpPeer(refusing.port()), SocketPeer{"Tcp", kLoopback, listening.port()}});
    // The refusing alternative is passed over and the listening one, given with type "Tcp", is
    // connected.
    EXPECT_EQ(socket.autoConnect(10, true), 0);
    // The port in use is the alternative's, not the primary's.
    EXPECT_EQ(socket.getUsePort(), listening.port());
    EXPECT_GE(listening.accept().get(), 0);
}

TEST(NativeSocketConnect, StopAutoConnectCancelsARunningLoopAndLaterCalls) {
    LogCapture log;
    TcpPeer refusing;
    NativeSocket socket;
    socket.setSocket(tcpPeer(refusing.port()), false);
    // A deadline of -1 keeps retrying until stopped.
    auto running = std::async(std::launch::async, [&] { return socket.autoConnect(-1, false); });
    std::this_thread::sleep_for(milliseconds(200));
    // stopAutoConnect reports true and ends the running loop.
    EXPECT_TRUE(socket.stopAutoConnect());
    ASSERT_EQ(running.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // A cancelled loop returns 4.
    EXPECT_EQ(running.get(), 4);

    const auto start = std::chrono::steady_clock::now();
    // The cancellation persists: a later call returns 4 at once without trying, yet still logs the
    // cancellation, two lines in all.
    EXPECT_EQ(socket.autoConnect(-1, false), 4);
    EXPECT_LT(secondsSince(start), 0.5);
    EXPECT_EQ(LogCapture::count(log.text(),
                                "connect cancelled, ip [127.0.0.1] port [" + std::to_string(refusing.port()) + "]"),
              2u);

    // setSocket enables connecting again.
    TcpPeer server;
    server.listen();
    // setSocket clears the cancellation, so this connect succeeds.
    socket.setSocket(tcpPeer(server.port()), false);
    EXPECT_EQ(socket.autoConnect(5, true), 0);
}

TEST(NativeSocketConnect, AddressThatIsNoAddressEndsAtOnce) {
    NativeSocket socket;
    socket.setSocket(tcpPeer(1, "not.an.address"), false);
    const auto start = std::chrono::steady_clock::now();
    // An address that cannot be parsed ends with -1 at once, even with no deadline, and is not
    // retried.
    EXPECT_EQ(socket.autoConnect(-1, false), -1);
    EXPECT_LT(secondsSince(start), 1.0);
    EXPECT_TRUE(socket.isClose());
}

TEST(NativeSocketConnect, UnknownTransportTypeIsRetriedUntilTheDeadline) {
    NativeSocket socket;
    socket.setSocket(SocketPeer{"SCTP", kLoopback, 1}, false);
    const auto start = std::chrono::steady_clock::now();
    // The unknown type is retried like a refusal until the 1 s deadline, then -2.
    EXPECT_EQ(socket.autoConnect(1, true), -2);
    const double took = secondsSince(start);
    std::printf("unknown type, deadline 1 s: -2 after %.3f s\n", took);
    EXPECT_LT(took, 1.6) << "the deadline is compared in milliseconds, not whole seconds";
}

// In a network namespace of its own only the loopback interface exists, and it
// is down: connecting fails with ENETUNREACH, which is not retried.
TEST(NativeSocketConnect, UnreachableNetworkEndsAtOnce) {
    constexpr int kNoNamespace = 77;
    // The child creates the namespace so the test process keeps its own network; it reports by
    // exit status, 0 for -1 within a second, 1 otherwise, 77 when unshare fails.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (unshare(CLONE_NEWNET) != 0) _exit(kNoNamespace);
        NativeSocket socket;
        socket.setSocket(tcpPeer(5000), false);
        const auto start = std::chrono::steady_clock::now();
        const int result = socket.autoConnect(10, true);
        const bool atOnce = secondsSince(start) < 1.0;
        // _exit leaves the child without running the forked copy's exit handlers.
        _exit(result == -1 && atOnce ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Exit status 77 means no namespace could be created, so the test is skipped instead of
    // failed.
    if (WEXITSTATUS(status) == kNoNamespace) {
        GTEST_SKIP() << "cannot create a network namespace here (needs root or user namespaces)";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "autoConnect did not end at once with -1";
}

TEST(NativeSocketSend, FramesArriveWhole) {
    Connected c;
    std::string batch;
    for (int i = 0; i < 16; ++i) batch += makeFrame(64, 101, static_cast<char>('A' + i));
    const std::string single = makeFrame(300, 19, 'q');
    // 16 frames of 64 bytes in one call return 1024, the whole batch.
    EXPECT_EQ(c.socket.sendn(batch.data(), static_cast<int>(batch.size())), 1024);
    EXPECT_EQ(c.socket.sendn(single.data(), static_cast<int>(single.size())), 300);
    // The peer reads 1024 + 300 = 1324 bytes in the order written.
    EXPECT_EQ(readExactly(c.peer.get(), 1324), batch + single);
}

TEST(NativeSocketSend, WarmUpFrameIsTransmittedOnAKernelSocket) {
    Connected c;
    const std::string warm = makeFrame(17, 0, '\0');
    // On a kernel socket send_warm transmits the frame like data and returns its length.
    EXPECT_EQ(c.socket.send_warm(warm.data(), 17), 17);
    EXPECT_EQ(readExactly(c.peer.get(), 17), warm);
}

// Frames handed over together leave as one stream, in order, byte for byte;
// frames larger than the socket's buffers go out in part, and the rest
// follows once the peer reads (the sender waits for room meanwhile).
TEST(NativeSocketSend, GatheredFramesArriveInOrderWhateverTheBufferTakesAtOnce) {
    Connected c;
    const int small = 16384;
    // Both buffers are shrunk to 16384 bytes so the 520000 bytes cannot be taken at once.
    setsockopt(c.socket.getFd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    setsockopt(c.peer.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    // Each piece is a 60000-byte frame followed by 200000 more bytes, 260000 in all.
    const std::string first = makeFrame(60000, 101, 'x') + std::string(200000, 'y');
    const std::string second = makeFrame(60000, 102, 'z') + std::string(200000, 'w');
    const iovec frames[2] = {{const_cast<char*>(first.data()), first.size()},
                             {const_cast<char*>(second.data()), second.size()}};
    int whole = -1;
    // sendFramesOrDefer sends both pieces together and writes into whole how many of them went out
    // complete.
    auto sending = std::async(std::launch::async, [&] { return c.socket.sendFramesOrDefer(frames, 2, whole); });
    // After 200 ms the send still waits, so it can only finish once the peer reads.
    EXPECT_EQ(sending.wait_for(milliseconds(200)), std::future_status::timeout) << "the buffers took everything";
    EXPECT_EQ(readExactly(c.peer.get(), first.size() + second.size()), first + second);
    EXPECT_EQ(sending.get(), static_cast<int>(first.size() + second.size()));
    // Both pieces went out whole, and the total returned is 520000.
    EXPECT_EQ(whole, 2);
    EXPECT_TRUE(c.socket.gathersFrames());
}

// Sending into a connection the peer has closed must report it, not kill the
// process with SIGPIPE (checked in a child with the default SIGPIPE action).
TEST(NativeSocketSend, BrokenPipeIsReportedWithoutASignal) {
    Connected c;
    // The peer's end is closed before the fork; the child inherits the connected socket.
    c.peer.reset();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With the default action a SIGPIPE raised by a send would kill the child.
        signal(SIGPIPE, SIG_DFL);
        const std::string frame = makeFrame(64);
        int result = 64;
        // The first sends after the peer closed may still succeed, so the child keeps sending, up
        // to 200 times 5 ms apart, until one reports failure.
        for (int i = 0; i < 200 && result == 64; ++i) {
            result = c.socket.sendn(frame.data(), 64);
            std::this_thread::sleep_for(milliseconds(5));
        }
        // Either -2 or -1 counts as the failure being reported.
        _exit(result == -2 || result == -1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Death by a signal means a send raised SIGPIPE.
    ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A sender waiting for room in a full send buffer (the peer reads nothing)
// and a reader polling the same socket, as the sender stage does: Close()
// from a third thread wakes both and returns, and the descriptor is closed
// only after they have left the kernel (ThreadSanitizer checks that order).
TEST(NativeSocketClose, WakesASenderWaitingForRoomAndAPollingReader) {
    Connected c;
    std::atomic<int> sendResult{0};
    std::atomic<long> readResult{-2};
    std::thread sender([&] {
        const std::string frame = makeFrame(1000);
        int result = 1000;
        while (result == 1000) result = c.socket.sendn(frame.data(), 1000);
        sendResult = result;
    });
    std::thread reader([&] {
        char buf[1024];
        long result = -2;
        while (result == -2) result = c.socket.recv_data(buf, sizeof(buf));
        readResult = result;
    });
    // Long enough for the sender to fill the buffers and wait for room.
    std::this_thread::sleep_for(milliseconds(300));
    auto closing = std::async(std::launch::async, [&] { return c.socket.Close(); });
    // Close must return within 10 s while both threads are still in the socket.
    EXPECT_EQ(closing.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    sender.join();
    reader.join();
    EXPECT_TRUE(closing.get());
    // The waiting sender ends with a negative result and the reader with 0 or less.
    EXPECT_LT(sendResult.load(), 0);
    EXPECT_LE(readResult.load(), 0);
    EXPECT_TRUE(c.socket.isClose());
}

struct Recorded : FrameReportSink {
    // Each sink callback becomes one line of text so the whole sequence of reports can be compared
    // at once.
    void garbage(const char* bytes, std::size_t stored, std::size_t count) override {
        // count is the number of bad bytes; stored is how many of them were handed over in bytes.
        reports.push_back("garbage " + std::to_string(count) + " " + std::string(bytes, stored));
    }
    void oversized(unsigned length) override { reports.push_back("oversized " + std::to_string(length)); }
    // Only the result is recorded.
    void streamEnded(long result, int) override { reports.push_back("ended " + std::to_string(result)); }
    std::vector<std::string> reports;
};

// Receives the next frame, polling while recv_data reports nothing yet.
long receive(NativeSocket& socket, char* buf) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const long got = socket.recv_data(buf, static_cast<int>(kMaxFrameLength));
        // Gives up after about 10 s and returns -2 then; any other result is returned at once.
        if (got != -2 || secondsSince(start) > 10) return got;
        std::this_thread::sleep_for(milliseconds(1));
    }
}

TEST(NativeSocketReceive, NothingPendingOnANonBlockingSocket) {
    Connected c;
    char buf[kMaxFrameLength];
    // With nothing pending each call returns -2 and changes nothing.
    EXPECT_EQ(c.socket.recv_data(buf, sizeof(buf)), -2);
    EXPECT_EQ(c.socket.recv_data(buf, sizeof(buf)), -2);
}

// The peer writes frames in small pieces with pauses, mixed with garbage and
// headers announcing impossible lengths; recv_data hands out exactly the
// frames, each whole.
TEST(NativeSocketReceive, FramesWrittenInPiecesAmongBadBytes) {
    Recorded recorded;
    Connected c(false, &recorded);
    const std::string a = makeFrame(64, 102, 'a');
    const std::string b = makeFrame(1024, 214, 'c');
    const std::string d = makeFrame(20, 217, 'd');
    const std::string oversized = makeFrame(1025).substr(0, 4);
    const std::string undersized = makeFrame(19).substr(0, 4);
    // The stream: 3 bytes of garbage, frame a, a lone header announcing 1025 bytes, frame b, a
    // lone header announcing 19 bytes, frame d.
    const std::string stream = "xyz" + a + oversized + b + undersized + d;
    std::thread writer([&] {
        // Written 7 bytes at a time with pauses, so headers and bodies arrive split across reads.
        for (std::size_t at = 0; at < stream.size(); at += 7) {
            writeAll(c.peer.get(), stream.substr(at, 7));
            std::this_thread::sleep_for(milliseconds(1));
        }
    });
    char buf[kMaxFrameLength];
    // Only a, b and d come out, whole and in order: 1024 and 20 are accepted lengths, 1025 and 19
    // are not.
    for (const std::string* expected : {&a, &b, &d}) {
        const long got = receive(c.socket, buf);
        ASSERT_EQ(got, static_cast<long>(expected->size()));
        EXPECT_EQ(std::string(buf, static_cast<std::size_t>(got)), *expected);
    }
    writer.join();
    // A header announcing too much is reported as oversized and one announcing too little is not;
    // either way its first byte is passed over and its other 3 bytes are reported as garbage
    // before the next frame is found.
    const std::vector<std::string> expectedReports = {
        "garbage 3 xyz",
        "oversized 1025",
        "garbage 3 " + oversized.substr(1),
        "garbage 3 " + undersized.substr(1),
    };
    EXPECT_EQ(recorded.reports, expectedReports);
}

TEST(NativeSocketReceive, PeerCloseBetweenFramesIsZero) {
    Connected c;
    const std::string a = makeFrame(40);
    writeAll(c.peer.get(), a);
    c.peer.reset();
    char buf[kMaxFrameLength];
    // The frame written before the close is still handed out, then 0 for the end of the stream.
    EXPECT_EQ(receive(c.socket, buf), 40);
    EXPECT_EQ(receive(c.socket, buf), 0);
}

TEST(NativeSocketReceive, PeerCloseInsideAHeaderIsZero) {
    Connected c;
    // Only two bytes of a header.
    writeAll(c.peer.get(), "_\x66");
    std::this_thread::sleep_for(milliseconds(20));
    c.peer.reset();
    char buf[kMaxFrameLength];
    // A stream ending inside a header counts as a close between frames, 0.
    EXPECT_EQ(receive(c.socket, buf), 0);
}

TEST(NativeSocketReceive, PeerCloseInsideABodyIsMinusOne) {
    Connected c;
    writeAll(c.peer.get(), makeFrame(200).substr(0, 90));
    std::this_thread::sleep_for(milliseconds(20));
    c.peer.reset();
    char buf[kMaxFrameLength];
    // Ending after 90 of a frame's 200 bytes is an error, -1, unlike ending inside a header.
    EXPECT_EQ(receive(c.socket, buf), -1);
}

TEST(NativeSocketReceive, ClosedSocketIsAnError) {
    Connected c;
    // After notifyClose recv_data reports -1, not -2.
    c.socket.notifyClose();
    EXPECT_TRUE(c.socket.isClose());
    char buf[kMaxFrameLength];
    EXPECT_EQ(c.socket.recv_data(buf, sizeof(buf)), -1);
}

// Bytes left over from a connection must not be glued to the next one.
TEST(NativeSocketReceive, ReconnectionStartsAFreshStream) {
    Connected c;
    const std::string first = makeFrame(40, 102, 'f');
    // The two bytes after the frame begin another header and stay buffered.
    writeAll(c.peer.get(), first + "_\x01");  // a frame and the start of another
    char buf[kMaxFrameLength];
    std::this_thread::sleep_for(milliseconds(20));
    ASSERT_EQ(receive(c.socket, buf), 40);

    TcpPeer next;
    next.listen();
    // Reconnecting to another peer drops those buffered bytes, so the new peer's 48-byte frame is
    // read alone.
    c.socket.setSocket(tcpPeer(next.port()), false);
    ASSERT_EQ(c.socket.autoConnect(5, true), 0);
    Fd peer = next.accept();
    const std::string second = makeFrame(48, 214, 's');
    writeAll(peer.get(), second);
    ASSERT_EQ(receive(c.socket, buf), 48);
    EXPECT_EQ(std::string(buf, 48), second);
}

}  // namespace
