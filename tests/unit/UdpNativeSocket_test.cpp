/*
 * Checks the kernel UDP transport against a local receiver on the loopback address. It covers the
 * connection and its log line, one datagram per send call, warm-up and receive calls that pass
 * nothing on, a missing listener reported on a later send, and the refusal of non-UDP peers. It
 * also checks that the kernel TCP transport serves a UDP peer through the same calls.
 */
#include <gtest/gtest.h>

#include "transport/Socket.h"
#include "transport_test_support.h"

namespace {

using namespace transport_test;
using std::chrono::milliseconds;

// Members are built in declaration order and destroyed in reverse, so the socket is torn down
// before the receiver it sends to.
struct UdpChannel {
    UdpReceiver receiver;
    UdpNativeSocket socket;

    UdpChannel() {
        socket.setSocket(SocketPeer{"udp", kLoopback, receiver.port()}, false);
        EXPECT_EQ(socket.autoConnect(5, true), 0);
    }
};

TEST(UdpNativeSocket, ConnectsAndLogsBothEnds) {
    LogCapture log;
    UdpChannel c;
    EXPECT_FALSE(c.socket.isClose());
    const std::string expected =
        "udp socket connect success: local=[127.0.0.1:" + std::to_string(c.socket.getLocalPort()) +
        "], remote=[127.0.0.1:" + std::to_string(c.receiver.port()) + "]";
    EXPECT_NE(log.text().find(expected), std::string::npos);
}

TEST(UdpNativeSocket, SendsOneDatagramPerFrame) {
    UdpChannel c;
    std::string batch;
    // Sixteen frames joined into one buffer and passed to one sendn call must arrive as one
    // datagram of all their bytes, not one per frame.
    for (int i = 0; i < 16; ++i) batch += makeFrame(64, 101, static_cast<char>('A' + i));
    const std::vector<std::string> frames = {makeFrame(64, 101), batch, makeFrame(300, 19)};
    for (const std::string& frame : frames) {
        EXPECT_EQ(c.socket.sendn(frame.data(), static_cast<int>(frame.size())), static_cast<int>(frame.size()));
    }
    // Datagrams are read back in send order, which the loopback path keeps.
    for (const std::string& frame : frames) {
        std::string datagram;
        ASSERT_TRUE(c.receiver.receive(datagram, milliseconds(2000)));
        EXPECT_EQ(datagram, frame);
    }
}

TEST(UdpNativeSocket, WarmUpSendsNothing) {
    UdpChannel c;
    const std::string warm = makeFrame(17, 0, '\0');
    EXPECT_EQ(c.socket.send_warm(warm.data(), 17), 17);
    std::string datagram;
    // Nothing arriving within 200 ms is taken as nothing sent.
    EXPECT_FALSE(c.receiver.receive(datagram, milliseconds(200)));
}

TEST(UdpNativeSocket, ReceivesNothing) {
    UdpChannel c;
    char buf[kMaxFrameLength];
    EXPECT_EQ(c.socket.recv_data(buf, sizeof(buf)), -1);
}

// With nobody listening the refusal comes back asynchronously: a later send
// reports it with -1.
TEST(UdpNativeSocket, RefusedDatagramsAreReported) {
    UdpRefuser nobody;
    UdpNativeSocket socket;
    // The peer type is given in capitals here, which the transport accepts as well as lower case.
    socket.setSocket(SocketPeer{"UDP", kLoopback, nobody.port()}, false);
    ASSERT_EQ(socket.autoConnect(5, true), 0);
    const std::string frame = makeFrame(64);
    int result = 64;
    // On a connected UDP socket the kernel reports the port-unreachable reply on a later send, so
    // the loop keeps sending, 2 ms apart, for up to 100 tries until a send returns -1.
    for (int i = 0; i < 100 && result == 64; ++i) {
        result = socket.sendn(frame.data(), 64);
        std::this_thread::sleep_for(milliseconds(2));
    }
    EXPECT_EQ(result, -1);
}

TEST(UdpNativeSocket, OnlyServesUdpPeers) {
    UdpNativeSocket socket;
    socket.setSocket(SocketPeer{"TCP", kLoopback, 1}, false);
    // A peer whose type is not UDP fails the connection with -2 and leaves the socket closed.
    EXPECT_EQ(socket.autoConnect(1, true), -2);
    EXPECT_TRUE(socket.isClose());
}

// The kernel TCP transport also serves a peer of type "UDP", by the same code.
TEST(UdpNativeSocket, NativeSocketSendsDatagramsToUdpPeers) {
    UdpReceiver receiver;
    NativeSocket socket;
    socket.setSocket(SocketPeer{"udp", kLoopback, receiver.port()}, false);
    ASSERT_EQ(socket.autoConnect(5, true), 0);
    const std::string frame = makeFrame(64);
    EXPECT_EQ(socket.sendn(frame.data(), 64), 64);
    std::string datagram;
    ASSERT_TRUE(receiver.receive(datagram, milliseconds(2000)));
    EXPECT_EQ(datagram, frame);
}

}  // namespace
