// The ef_vi UDP transport over the stand-in layer. The sending tests run on a
// veth pair in network namespaces of their own (skipped where namespaces are
// not allowed): what the transport assembles leaves through the interface as
// it is and must arrive at a kernel UDP socket on the other end. The route and
// neighbour table readers are checked against files in the kernel's format.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "bypass_standin_controls.h"
#include "netns_veth.h"
#include "transport/SocketControl.h"
#include "transport/UdpEfviSocket.h"
#include "transport_test_support.h"

namespace {

using namespace transport_test;
using namespace netns_test;
using std::chrono::milliseconds;

uint16_t get16(const std::string& frame, std::size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(frame[at]) << 8 |
                                 static_cast<unsigned char>(frame[at + 1]));
}

std::string mac(const uint8_t (&bytes)[6]) {
    return std::string(reinterpret_cast<const char*>(bytes), 6);
}

// The UDP checksum over the pseudo-header, as a receiver verifies it: 0 when
// the datagram is intact (a datagram sent without checksum carries 0).
uint16_t udpChecksumResidue(const std::string& frame) {
    if (get16(frame, 40) == 0) return 0;
    std::string pseudo = frame.substr(26, 8);  // source and destination addresses
    pseudo += '\0';
    pseudo += '\x11';
    pseudo += frame.substr(38, 2);  // UDP length
    pseudo += frame.substr(34, get16(frame, 38));
    return UdpEfviSocket::ipFastChecksum(pseudo.data(), pseudo.size());
}

class UdpEfvi : public ::testing::Test {
protected:
    void SetUp() override {
        ORVO_REQUIRE_EFVI_STANDIN();
        if (!m_link.error().empty()) GTEST_SKIP() << "no veth pair: " << m_link.error();
        setenv("ef_vi_nic", kLocalNic, 1);
    }
    void TearDown() override {
        efStandinHoldCompletions(false);
        efStandinRefuseCutThrough(0);
        efStandinCompletionKinds(nullptr, 0);
    }

    // A transport of its own, connected to `ip`: 0, or autoConnect's result.
    static int connectTo(UdpEfviSocket& socket, const char* ip) {
        socket.setSocket(SocketPeer{"udp", ip, kPeerPort}, false);
        return socket.autoConnect(2, true);
    }

    // An accelerated UDP trade channel towards `ip`.
    static std::unique_ptr<SocketControl> channel(const char* ip, bool accelerated = true) {
        return std::make_unique<SocketControl>(kConnTypeUdp, true, SocketPeer{"udp", ip, kPeerPort}, false, false,
                                               accelerated);
    }

    // The payload arrives whole at the peer's socket, in a frame with the
    // right addresses, ports, lengths and checksums.
    void expectArrived(const std::string& payload, int localPort) {
        std::string datagram, frame;
        ASSERT_TRUE(m_link.nextDatagram(datagram, milliseconds(3000)));
        EXPECT_EQ(datagram, payload);
        ASSERT_TRUE(m_link.nextFrame(frame, milliseconds(3000)));
        ASSERT_EQ(frame.size(), payload.size() + 42);
        EXPECT_EQ(frame.substr(0, 6), mac(kPeerMac));
        EXPECT_EQ(frame.substr(6, 6), mac(kLocalMac));
        EXPECT_EQ(get16(frame, 12), 0x0800);
        EXPECT_EQ(static_cast<unsigned char>(frame[14]), 0x45);
        EXPECT_EQ(get16(frame, 16), payload.size() + 28);
        EXPECT_EQ(get16(frame, 20), 0x4000);
        EXPECT_EQ(static_cast<unsigned char>(frame[22]), 64);
        EXPECT_EQ(UdpEfviSocket::ipFastChecksum(frame.data() + 14, 20), 0) << "IPv4 header checksum";
        in_addr src{}, dst{};
        inet_pton(AF_INET, kLocalIp, &src);
        inet_pton(AF_INET, kPeerIp, &dst);
        EXPECT_EQ(frame.substr(26, 4), std::string(reinterpret_cast<const char*>(&src), 4));
        EXPECT_EQ(frame.substr(30, 4), std::string(reinterpret_cast<const char*>(&dst), 4));
        EXPECT_EQ(get16(frame, 34), localPort);
        EXPECT_EQ(get16(frame, 36), kPeerPort);
        EXPECT_EQ(get16(frame, 38), payload.size() + 8);
        EXPECT_EQ(udpChecksumResidue(frame), 0) << "UDP checksum";
        EXPECT_EQ(frame.substr(42, payload.size()), payload);
    }

    VethPair m_link;
};

TEST_F(UdpEfvi, OrdersArriveWholeAtTheCounter) {
    LogCapture log;
    auto c = channel(kPeerIp);
    ASSERT_NE(dynamic_cast<UdpEfviSocket*>(c->transport()), nullptr);
    ASSERT_EQ(c->socketStart(5, true), 0);
    const int localPort = c->getLocalPort();
    const std::vector<std::string> payloads = {makeFrame(64, 101, 'o'), makeFrame(20, 103, 'c'),
                                               makeFrame(1024, 101, 'l'), makeFrame(17, 0, 'w')};
    for (const std::string& p : payloads) {
        ASSERT_EQ(c->send_data_busy(p.data(), static_cast<int>(p.size()), false), static_cast<int>(p.size()));
        expectArrived(p, localPort);
    }
    // A cut-through post the card refuses goes out from the buffer instead.
    efStandinRefuseCutThrough(1);
    const std::string refused = makeFrame(64, 101, 'r');
    ASSERT_EQ(c->send_data_busy(refused.data(), 64, false), 64);
    expectArrived(refused, localPort);

    const std::string text = log.text();
    for (const char* line : {"use udp efvi socket.", "get remote mac for out ip success, out ip: 10.77.0.2",
                             "sfc transporter load success."}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
}

// The warm-up runs the header code without transmitting.
TEST_F(UdpEfvi, WarmUpTransmitsNothing) {
    auto c = channel(kPeerIp);
    ASSERT_EQ(c->socketStart(5, true), 0);
    const unsigned long before = efStandinFramesSent();
    const std::string big(1501, 'x');
    EXPECT_EQ(c->send_data_busy(big.data(), 17, true), 17);
    EXPECT_EQ(c->send_data_busy(big.data(), 1500, true), 1500);
    EXPECT_EQ(c->send_data_busy(big.data(), 1501, true), 1501);
    EXPECT_EQ(efStandinFramesSent(), before);
    EXPECT_EQ(c->send_data_busy(big.data(), 1473, false), -1);  // more than one Ethernet frame holds
}

// While the card has not completed a buffer it is not reused: with every
// buffer in flight the frame is refused with -3 (one log line per burst), and
// once completions come every frame arrives intact.
TEST_F(UdpEfvi, ReusesABufferOnlyAfterItsCompletion) {
    LogCapture log;
    auto c = channel(kPeerIp);
    ASSERT_EQ(c->socketStart(5, true), 0);
    efStandinHoldCompletions(true);
    std::vector<std::string> sent;
    for (int i = 0; i < UdpEfviSocket::kTxRingSize; ++i) {
        sent.push_back(makeFrame(40, 101, static_cast<char>('A' + i % 26)));
        sent.back()[10] = static_cast<char>(i);
        ASSERT_EQ(c->send_data_busy(sent.back().data(), 40, false), 40) << i;
    }
    const std::string extra = makeFrame(40, 101, '!');
    EXPECT_EQ(c->send_data_busy(extra.data(), 40, false), -3);
    EXPECT_EQ(c->send_data_busy(extra.data(), 40, false), -3);
    efStandinHoldCompletions(false);
    EXPECT_EQ(c->send_data_busy(extra.data(), 40, false), 40);
    sent.push_back(extra);
    const int localPort = c->getLocalPort();
    for (const std::string& p : sent) expectArrived(p, localPort);
    EXPECT_EQ(log.linesWith("udp efvi transmit ring full").size(), 1u);
}

// Every completion that ends a send gives its buffer back, whatever kind the
// card reports: transmit errors are counted and logged once per burst, and
// buffers whose completions came in a form that returned nothing are free
// again once the card holds no frame. No frame is ever refused.
TEST_F(UdpEfvi, EveryKindOfCompletionGivesItsBufferBack) {
    LogCapture log;
    UdpEfviSocket socket;
    ASSERT_EQ(connectTo(socket, kPeerIp), 0);
    const unsigned kinds[] = {EF_EVENT_TYPE_TX, EF_EVENT_TYPE_TX_ERROR, EF_EVENT_TYPE_TX_ERROR, kEfStandinOtherEvent,
                              EF_EVENT_TYPE_TX_ERROR};
    efStandinCompletionKinds(kinds, std::size(kinds));
    const unsigned long before = efStandinFramesSent();
    const std::string order = makeFrame(64, 101, 'o');
    constexpr int kSends = 10000;
    for (int i = 0; i < kSends; ++i) {
        ASSERT_EQ(socket.sendn(order.data(), 64), 64) << "send " << i;
    }
    EXPECT_EQ(efStandinFramesSent() - before, static_cast<unsigned long>(kSends));
    EXPECT_GT(socket.transmitErrors(), 0u);
    const std::size_t errorLines = log.linesWith("udp efvi transmit errors").size();
    EXPECT_GE(errorLines, 1u);
    EXPECT_LT(errorLines, socket.transmitErrors() / 2) << "errors are logged per burst, not per frame";
    EXPECT_GE(log.linesWith("udp efvi transmit completions lost").size(), 1u);
    EXPECT_TRUE(log.linesWith("udp efvi transmit ring full").empty());
}

// A reconnection that cannot reach the next hop leaves the transport not set
// up: nothing is sent with the old connection's headers until a reconnection
// succeeds, after which frames carry the new local port.
TEST_F(UdpEfvi, AFailedReconnectionSendsNothing) {
    UdpEfviSocket socket;
    ASSERT_EQ(connectTo(socket, kPeerIp), 0);
    const std::string order = makeFrame(64, 101, 'o');
    ASSERT_EQ(socket.sendn(order.data(), 64), 64);
    expectArrived(order, socket.getLocalPort());

    LogCapture log;
    EXPECT_EQ(connectTo(socket, kUnknownIp), -1);  // no neighbour entry for it
    const unsigned long before = efStandinFramesSent();
    EXPECT_EQ(socket.sendn(order.data(), 64), -1);
    EXPECT_EQ(socket.sendn(order.data(), 64), -1);
    EXPECT_EQ(efStandinFramesSent(), before);
    EXPECT_EQ(log.linesWith("efvi setup failed.").size(), 1u);
    EXPECT_EQ(log.linesWith("udp efvi frame refused: not set up or not connected").size(), 1u);  // one per burst

    ASSERT_EQ(connectTo(socket, kPeerIp), 0);
    const std::string next = makeFrame(64, 101, 'n');
    ASSERT_EQ(socket.sendn(next.data(), 64), 64);
    expectArrived(next, socket.getLocalPort());
}

// Frames still with the card when the transport reconnects leave as they
// were built, with the old connection's headers; frames sent afterwards
// carry the new ones.
TEST_F(UdpEfvi, AReconnectionLeavesFramesInFlightIntact) {
    UdpEfviSocket socket;
    ASSERT_EQ(connectTo(socket, kPeerIp), 0);
    const int oldPort = socket.getLocalPort();
    efStandinHoldCompletions(true);
    efStandinRefuseCutThrough(1);  // the card sends from the buffers, later
    std::vector<std::string> inFlight;
    for (char c : {'a', 'b', 'c'}) {
        inFlight.push_back(makeFrame(40 + (c - 'a') * 100, 101, c));
        ASSERT_EQ(socket.sendn(inFlight.back().data(), static_cast<int>(inFlight.back().size())),
                  static_cast<int>(inFlight.back().size()));
    }
    ASSERT_EQ(connectTo(socket, kPeerIp), 0);
    const int newPort = socket.getLocalPort();
    efStandinHoldCompletions(false);
    const std::string after = makeFrame(64, 101, 'z');
    ASSERT_EQ(socket.sendn(after.data(), 64), 64);
    for (const std::string& p : inFlight) expectArrived(p, oldPort);
    expectArrived(after, newPort);
}

// Set-up failures end the connection attempt with -1, each with its code.
TEST_F(UdpEfvi, SetUpFailuresGiveTheirCodes) {
    struct Case {
        const char* nic;  // null: the variable is unset
        const char* ip;
        int setupCode;
        const char* line;
    } cases[] = {
        {kLocalNic, kUnknownIp, UdpEfviSocket::SetupNoOutMac, "get out mac address failed, rc=-1."},
        {"nosuch0", kPeerIp, -ENODEV, "TRY(ef_pd_alloc_by_name(&mPd, mDh, efviNic, pd_flags)) failed, rc=-19"},
        {nullptr, kPeerIp, UdpEfviSocket::SetupFailed, "get env <ef_vi_nic> failed."},
    };
    for (const Case& k : cases) {
        LogCapture log;
        if (k.nic != nullptr) {
            setenv("ef_vi_nic", k.nic, 1);
        } else {
            unsetenv("ef_vi_nic");
        }
        UdpEfviSocket socket;
        socket.setSocket(SocketPeer{"udp", k.ip, kPeerPort}, false);
        EXPECT_EQ(socket.autoConnect(2, true), -1) << k.line;
        EXPECT_TRUE(socket.isClose());
        EXPECT_EQ(socket.setup(), k.setupCode) << k.line;
        const std::string text = log.text();
        EXPECT_NE(text.find(k.line), std::string::npos) << k.line;
        EXPECT_NE(text.find("efvi setup failed."), std::string::npos) << k.line;
    }
}

// The UDP trade channel's choice of transport: ef_vi when enabled and the
// named interface exists, the kernel otherwise.
TEST_F(UdpEfvi, ChannelUsesEfviOnlyWhenEnabledAndTheInterfaceExists) {
    struct Case {
        const char* nic;  // null: the variable is unset
        bool accelerated;
        bool efvi;
        const char* line;
    } cases[] = {
        {kLocalNic, true, true, "use udp efvi socket."},
        {"nosuch0", true, false, "udp efvi env does not match,then use udp native socket"},
        {nullptr, true, false, "udp efvi env does not match,then use udp native socket"},
        {kLocalNic, false, false, "use udp native socket."},
    };
    for (const Case& k : cases) {
        LogCapture log;
        if (k.nic != nullptr) {
            setenv("ef_vi_nic", k.nic, 1);
        } else {
            unsetenv("ef_vi_nic");
        }
        auto c = channel(kPeerIp, k.accelerated);
        EXPECT_EQ(dynamic_cast<UdpEfviSocket*>(c->transport()) != nullptr, k.efvi) << k.line;
        EXPECT_EQ(dynamic_cast<UdpNativeSocket*>(c->transport()) != nullptr, !k.efvi) << k.line;
        EXPECT_EQ(log.linesWith(k.line).size(), 1u) << k.line;
    }
}

// ---------------------------------------------------------------------------
// Route and neighbour tables in the kernel's format
// ---------------------------------------------------------------------------

class TableFile {
public:
    explicit TableFile(const std::string& text) {
        char pattern[] = "/tmp/efvi_table.XXXXXX";
        const int fd = mkstemp(pattern);
        EXPECT_GE(fd, 0);
        ::close(fd);
        m_path = pattern;
        std::ofstream(m_path) << text;
    }
    ~TableFile() { std::remove(m_path.c_str()); }
    const char* path() const { return m_path.c_str(); }

private:
    std::string m_path;
};

uint32_t ip(const char* text) {
    in_addr address{};
    inet_pton(AF_INET, text, &address);
    return address.s_addr;
}

constexpr const char* kRouteHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

TEST(UdpEfviTables, NextHopIsTheMostSpecificRouteOfTheInterface) {
    // Words as the kernel prints them: network-order addresses in hexadecimal.
    const TableFile routes(std::string(kRouteHeader) +
                           "eth0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"    // default via 192.168.1.1
                           "eth0\t0001A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"    // 192.168.1.0/24
                           "eth0\t00000A0A\t0201A8C0\t0003\t0\t0\t0\t0000FFFF\t0\t0\t0\n"    // 10.10.0.0/16 via .2
                           "eth10\t00000B0A\t00000000\t0001\t0\t0\t0\t0000FFFF\t0\t0\t0\n"   // 10.11.0.0/16
                           "eth1\t00000000\t0102A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n");  // default via 192.168.2.1
    struct Case {
        const char* nic;
        const char* dst;
        int rc;
        const char* nextHop;
    } cases[] = {
        {"eth0", "192.168.1.77", 0, "0.0.0.0"},   // directly connected
        {"eth0", "10.10.3.4", 0, "192.168.1.2"},  // the /16 beats the default route
        {"eth0", "8.8.8.8", 0, "192.168.1.1"},    // default route of the interface
        {"ETH0", "8.8.8.8", 0, "192.168.1.1"},    // names compare without case
        {"eth1", "10.11.0.9", 0, "192.168.2.1"},  // eth10's route is not eth1's
        {"eth10", "8.8.8.8", -1, nullptr},        // no route covers it
        {"eth2", "192.168.1.77", -1, nullptr},
    };
    for (const Case& c : cases) {
        uint32_t out = 0xFFFFFFFF;
        EXPECT_EQ(UdpEfviSocket::getRouteFromNic(c.nic, ip(c.dst), out, routes.path()), c.rc) << c.nic << c.dst;
        if (c.nextHop != nullptr) {
            EXPECT_EQ(out, ip(c.nextHop)) << c.nic << " " << c.dst;
        }
    }
    uint32_t out = 0;
    const TableFile empty("");
    EXPECT_EQ(UdpEfviSocket::getRouteFromNic("eth0", ip("1.2.3.4"), out, empty.path()), -2);
    EXPECT_EQ(UdpEfviSocket::getRouteFromNic("eth0", ip("1.2.3.4"), out, "/nonexistent/route"), -1);
}

TEST(UdpEfviTables, NeighbourAddressOnlyFromACompleteEntry) {
    const TableFile arp(
        "IP address       HW type     Flags       HW address            Mask     Device\n"
        "192.168.1.1      0x1         0x2         aa:bb:cc:dd:ee:0f     *        eth0\n"
        "192.168.1.5      0x1         0x0         00:00:00:00:00:00     *        eth0\n"
        "192.168.1.6      0x1         0x6         aa:bb:cc:dd:ee        *        eth0\n");
    MacAddress found{};
    EXPECT_EQ(UdpEfviSocket::getRemoteMacFromIp(ip("192.168.1.1"), found, arp.path()), 0);
    const uint8_t expected[6] = {0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0x0f};
    EXPECT_EQ(std::memcmp(found.bytes, expected, 6), 0);
    EXPECT_EQ(UdpEfviSocket::getRemoteMacFromIp(ip("192.168.1.5"), found, arp.path()), -1);  // still resolving
    EXPECT_EQ(UdpEfviSocket::getRemoteMacFromIp(ip("192.168.1.6"), found, arp.path()), -4);
    EXPECT_EQ(UdpEfviSocket::getRemoteMacFromIp(ip("192.168.1.9"), found, arp.path()), -1);
    const TableFile empty("");
    EXPECT_EQ(UdpEfviSocket::getRemoteMacFromIp(ip("192.168.1.1"), found, empty.path()), -3);
    EXPECT_EQ(UdpEfviSocket::getRemoteMacFromIp(ip("192.168.1.1"), found, "/nonexistent/arp"), -2);
}

}  // namespace
