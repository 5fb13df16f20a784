// The kernel-bypass transports against the kernel ones, side by side:
//   - one UDP order send: UdpNativeSocket against UdpEfviSocket, both sending
//     a 64-byte order frame over a veth pair in a private network namespace
//     (needs root; skipped otherwise);
//   - one trade round trip: NativeSocket against TcpDirectSocket, each
//     sending a 64-byte order frame to an echo peer on loopback and
//     receiving a 120-byte answer frame.
// In this build the bypass transports run over our stand-in layers (kernel
// TCP, an AF_PACKET socket), not over the cards: the figures compare the
// transports' own code plus the stand-ins, not the cards' latency.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "netns_veth.h"
#include "transport/Socket.h"
#include "transport/TcpDirectSocket.h"
#include "transport/UdpEfviSocket.h"

namespace {

constexpr int kOrderLength = 64;
constexpr unsigned kAnswerLength = 120;

std::string frame(unsigned length, unsigned char id) {
    std::string f(length, 'o');
    f[0] = '_';
    f[1] = static_cast<char>(id);
    f[2] = static_cast<char>(length & 0xFF);
    f[3] = static_cast<char>(length >> 8);
    return f;
}

// ---------------------------------------------------------------------------
// UDP order send
// ---------------------------------------------------------------------------

netns_test::VethPair& link() {
    static netns_test::VethPair pair(false);
    return pair;
}

template <class Transport>
void udpOrderSend(benchmark::State& state) {
    if (!link().error().empty()) {
        state.SkipWithError(("no veth pair: " + link().error()).c_str());
        return;
    }
    setenv("ef_vi_nic", netns_test::kLocalNic, 1);
    Transport socket;
    socket.setSocket(SocketPeer{"udp", netns_test::kPeerIp, netns_test::kPeerPort}, false);
    if (socket.autoConnect(5, true) != ConnectOk) {
        state.SkipWithError("connect failed");
        return;
    }
    const std::string order = frame(kOrderLength, 101);
    int failed = 0;
    for (auto _ : state) {
        failed += socket.sendn(order.data(), kOrderLength) != kOrderLength;
    }
    state.counters["failed"] = failed;
}

void BM_UdpOrderSend_Kernel(benchmark::State& state) {
    udpOrderSend<UdpNativeSocket>(state);
}
void BM_UdpOrderSend_EfviStandin(benchmark::State& state) {
    udpOrderSend<UdpEfviSocket>(state);
}
BENCHMARK(BM_UdpOrderSend_Kernel);
BENCHMARK(BM_UdpOrderSend_EfviStandin);

// ---------------------------------------------------------------------------
// TCP trade round trip
// ---------------------------------------------------------------------------

// Answers every 64-byte order with a 120-byte frame, on its own thread.
class EchoPeer {
public:
    EchoPeer() {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t size = sizeof(address);
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        listen(m_listener, 1);
        m_thread = std::thread([this] { serve(); });
    }
    ~EchoPeer() {
        m_stop = true;
        m_thread.join();
        close(m_listener);
    }
    int port() const { return m_port; }

private:
    void serve() {
        pollfd p{m_listener, POLLIN, 0};
        while (!m_stop && poll(&p, 1, 100) != 1) {
        }
        if (m_stop) return;
        const int fd = accept(m_listener, nullptr, nullptr);
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        const timeval wake{0, 100000};  // to notice the end of the run
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wake, sizeof(wake));
        const std::string answer = frame(kAnswerLength, 214);
        char buf[kOrderLength];
        std::size_t have = 0;
        while (!m_stop) {
            // Blocking: on a small machine a spinning peer would take the
            // processor from the transport under test.
            const ssize_t n = recv(fd, buf + have, sizeof(buf) - have, 0);
            if (n == 0) break;
            if (n < 0) continue;
            have += static_cast<std::size_t>(n);
            if (have == sizeof(buf)) {
                have = 0;
                send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            }
        }
        close(fd);
    }

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The TCPDirect transport limits sends to 5000 a second; its clock is moved
// on by a millisecond per frame so that the loop measures the path, not the
// limit.
uint64_t g_fakeNow = 1000000000000ull;
uint64_t advancingClock() {
    return g_fakeNow += 1000000;
}

void tradeRoundTrip(benchmark::State& state, Socket& socket) {
    const std::string order = frame(kOrderLength, 101);
    char answer[1024];
    int failed = 0;
    for (auto _ : state) {
        if (socket.sendn(order.data(), kOrderLength) != kOrderLength) {
            ++failed;
            continue;
        }
        long got;
        while ((got = socket.recv_data(answer, sizeof(answer))) == ReceiveNothingNow) {
        }
        failed += got != static_cast<long>(kAnswerLength);
    }
    state.counters["failed"] = failed;
}

void BM_TradeRoundTrip_KernelTcp(benchmark::State& state) {
    EchoPeer peer;
    NativeSocket socket;
    socket.setSocket(SocketPeer{"tcp", "127.0.0.1", peer.port()}, false);
    if (socket.autoConnect(5, true) != ConnectOk) {
        state.SkipWithError("connect failed");
        return;
    }
    tradeRoundTrip(state, socket);
}

void BM_TradeRoundTrip_TcpDirectStandin(benchmark::State& state) {
    setenv("ZF_ATTR", "interface=lo", 1);
    EchoPeer peer;
    std::unique_ptr<TcpDirectSocket> socket(TcpDirectSocket::createTcpDirectSocket());
    if (!socket) {
        state.SkipWithError("no TCPDirect stack");
        return;
    }
    socket->setClock(advancingClock);
    socket->setSocket(SocketPeer{"tcp", "127.0.0.1", peer.port()}, false);
    if (socket->autoConnect(5, true) != ConnectOk) {
        state.SkipWithError("connect failed");
        return;
    }
    tradeRoundTrip(state, *socket);
}

BENCHMARK(BM_TradeRoundTrip_KernelTcp)->UseRealTime();
BENCHMARK(BM_TradeRoundTrip_TcpDirectStandin)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
