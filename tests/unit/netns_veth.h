// A private Ethernet link for tests and benchmarks that send raw frames.
//
// The calling thread moves into a new network namespace holding one end of a
// veth pair (kLocalNic, 10.77.0.1/24); the other end (kPeerNic, 10.77.0.2/24)
// lives in the namespace of a child process, which listens on a UDP port and
// relays to this process everything that arrives there: the datagrams its
// kernel socket receives, and the raw Ethernet frames that carried them. The
// peer's MAC is in the local neighbour table; 10.77.0.3 is on the link but
// has no neighbour entry.
//
// Destroying the object ends the child and returns the thread to its
// namespace; both namespaces, and the pair with them, then vanish. They also
// vanish when the process dies, so nothing outlives a failed test.
#ifndef ORVO_TESTS_NETNS_VETH_H
#define ORVO_TESTS_NETNS_VETH_H

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace netns_test {

constexpr const char* kLocalNic = "orvo0";
constexpr const char* kPeerNic = "orvo1";
constexpr const char* kLocalIp = "10.77.0.1";
constexpr const char* kPeerIp = "10.77.0.2";
constexpr const char* kUnknownIp = "10.77.0.3";  // on the link, no neighbour entry
constexpr uint8_t kLocalMac[6] = {0x02, 0, 0, 0, 0, 0x01};
constexpr uint8_t kPeerMac[6] = {0x02, 0, 0, 0, 0, 0x02};
constexpr int kPeerPort = 47001;

class VethPair {
public:
    // `relay` false: the peer receives and drops everything (benchmarks).
    explicit VethPair(bool relay = true) : m_relayTraffic(relay) {
        m_ip = findIp();
        if (m_ip == nullptr) {
            m_error = "the ip command is not installed";
            return;
        }
        m_home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (m_home < 0 || unshare(CLONE_NEWNET) != 0) {
            m_error = std::string("network namespaces are not allowed here: ") + std::strerror(errno);
            return;
        }
        m_inside = true;
        if (!build()) {
            if (m_error.empty()) m_error = "could not build the veth pair";
        }
    }

    ~VethPair() {
        if (m_child > 0) {
            kill(m_child, SIGKILL);
            waitpid(m_child, nullptr, 0);
        }
        if (m_relay >= 0) ::close(m_relay);
        if (m_inside) setns(m_home, CLONE_NEWNET);
        if (m_home >= 0) ::close(m_home);
    }

    VethPair(const VethPair&) = delete;
    VethPair& operator=(const VethPair&) = delete;

    // Empty when the link stands; otherwise why it could not be made.
    const std::string& error() const { return m_error; }

    // The next datagram received by the peer's UDP socket, or false after
    // `timeout`.
    bool nextDatagram(std::string& payload, std::chrono::milliseconds timeout) {
        return next(m_datagrams, payload, timeout);
    }
    // The Ethernet frame that carried the next datagram to the peer.
    bool nextFrame(std::string& frame, std::chrono::milliseconds timeout) { return next(m_frames, frame, timeout); }

private:
    static const char* findIp() {
        for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
            if (access(path, X_OK) == 0) return path;
        }
        return nullptr;
    }

    // Runs the ip command with `args` (null-terminated, args[0] = "ip").
    // Uses nothing but fork, exec and wait, so a forked child may call it.
    bool run(const char* const* args) const {
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, 1);
                dup2(null, 2);
            }
            execv(m_ip, const_cast<char* const*>(args));
            _exit(127);
        }
        int status = 0;
        return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    bool build() {
        static const char* const link[] = {"ip",   "link", "add",  "orvo0", "address", "02:00:00:00:00:01", "type",
                                           "veth", "peer", "name", "orvo1", "address", "02:00:00:00:00:02", nullptr};
        static const char* const loUp[] = {"ip", "link", "set", "lo", "up", nullptr};
        static const char* const address[] = {"ip", "addr", "add", "10.77.0.1/24", "dev", "orvo0", nullptr};
        static const char* const up[] = {"ip", "link", "set", "orvo0", "up", nullptr};
        static const char* const neighbour[] = {"ip",  "neigh", "replace", "10.77.0.2", "lladdr", "02:00:00:00:00:02",
                                                "dev", "orvo0", "nud",     "permanent", nullptr};
        if (!run(loUp) || !run(link)) {
            m_error = "ip link add ... type veth failed";
            return false;
        }
        int sync[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sync) != 0) return false;
        m_child = fork();
        if (m_child == 0) {
            ::close(sync[0]);
            _exit(peerMain(sync[1]));
        }
        ::close(sync[1]);
        m_relay = sync[0];
        if (m_child < 0 || readByte() != 'n') return false;
        const std::string pid = std::to_string(m_child);
        const char* const move[] = {"ip", "link", "set", "orvo1", "netns", pid.c_str(), nullptr};
        if (!run(move) || !run(address) || !run(up) || !run(neighbour)) {
            m_error = "configuring the local end failed";
            return false;
        }
        const char go = 'm';
        if (write(m_relay, &go, 1) != 1) return false;
        if (readByte() != 'r') {
            m_error = "the peer namespace could not be set up";
            return false;
        }
        return true;
    }

    char readByte() {
        pollfd p{m_relay, POLLIN, 0};
        char c = 0;
        if (poll(&p, 1, 10000) != 1 || read(m_relay, &c, 1) != 1) return 0;
        return c;
    }

    // ---- the peer's side, in the forked child: system calls only ----

    int peerMain(int relay) const {
        if (unshare(CLONE_NEWNET) != 0) return 1;
        char c = 'n';
        if (write(relay, &c, 1) != 1 || read(relay, &c, 1) != 1 || c != 'm') return 1;
        static const char* const address[] = {"ip", "addr", "add", "10.77.0.2/24", "dev", "orvo1", nullptr};
        static const char* const up[] = {"ip", "link", "set", "orvo1", "up", nullptr};
        static const char* const loUp[] = {"ip", "link", "set", "lo", "up", nullptr};
        if (!run(address) || !run(up) || !run(loUp)) return reply(relay, 'f');

        const int udp = socket(AF_INET, SOCK_DGRAM, 0);
        const int raw = socket(AF_PACKET, SOCK_RAW, htons(ETH_P_IP));
        const int big = 8 << 20;
        setsockopt(udp, SOL_SOCKET, SO_RCVBUFFORCE, &big, sizeof(big));
        setsockopt(raw, SOL_SOCKET, SO_RCVBUFFORCE, &big, sizeof(big));
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(kPeerPort);
        inet_pton(AF_INET, kPeerIp, &local.sin_addr);
        ifreq request{};
        std::strncpy(request.ifr_name, kPeerNic, IFNAMSIZ - 1);
        if (udp < 0 || raw < 0 || bind(udp, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
            ioctl(raw, SIOCGIFINDEX, &request) != 0) {
            return reply(relay, 'f');
        }
        sockaddr_ll link{};
        link.sll_family = AF_PACKET;
        link.sll_protocol = htons(ETH_P_IP);
        link.sll_ifindex = request.ifr_ifindex;
        if (bind(raw, reinterpret_cast<sockaddr*>(&link), sizeof(link)) != 0) return reply(relay, 'f');
        if (reply(relay, 'r') != 0) return 1;
        relayLoop(relay, udp, raw, m_relayTraffic);
        return 0;
    }

    static int reply(int relay, char c) { return write(relay, &c, 1) == 1 ? 0 : 1; }

    // Forwards records {kind 'U' or 'R', 32-bit length, bytes} until the
    // parent goes away.
    static void relayLoop(int relay, int udp, int raw, bool forwarding) {
        static char buf[65536];
        for (;;) {
            pollfd p[3] = {{udp, POLLIN, 0}, {raw, POLLIN, 0}, {relay, POLLIN, 0}};
            if (poll(p, 3, -1) < 0) return;
            if (p[2].revents != 0) return;  // the parent closed its end
            if (p[0].revents & POLLIN) {
                const ssize_t n = recv(udp, buf, sizeof(buf), 0);
                if (n >= 0 && forwarding && !forward(relay, 'U', buf, static_cast<std::size_t>(n))) return;
            }
            if (p[1].revents & POLLIN) {
                sockaddr_ll from{};
                socklen_t size = sizeof(from);
                const ssize_t n = recvfrom(raw, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &size);
                if (forwarding && n >= 38 && from.sll_pkttype != PACKET_OUTGOING &&
                    static_cast<unsigned char>(buf[23]) == 17 &&
                    (static_cast<unsigned char>(buf[36]) << 8 | static_cast<unsigned char>(buf[37])) == kPeerPort &&
                    !forward(relay, 'R', buf, static_cast<std::size_t>(n))) {
                    return;
                }
            }
        }
    }

    static bool forward(int relay, char kind, const char* data, std::size_t n) {
        char head[5];
        head[0] = kind;
        const uint32_t length = static_cast<uint32_t>(n);
        std::memcpy(head + 1, &length, sizeof(length));
        return writeAll(relay, head, sizeof(head)) && writeAll(relay, data, n);
    }

    static bool writeAll(int fd, const char* data, std::size_t n) {
        while (n > 0) {
            const ssize_t w = write(fd, data, n);
            if (w <= 0) return false;
            data += w;
            n -= static_cast<std::size_t>(w);
        }
        return true;
    }

    // ---- this side: records from the relay ----

    bool next(std::deque<std::string>& queue, std::string& out, std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (queue.empty()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readRecord(static_cast<int>(left.count()))) return false;
        }
        out = queue.front();
        queue.pop_front();
        return true;
    }

    bool readRecord(int timeoutMs) {
        pollfd p{m_relay, POLLIN, 0};
        if (m_relay < 0 || poll(&p, 1, timeoutMs) != 1) return false;
        char head[5];
        if (!readAll(head, sizeof(head))) return false;
        uint32_t length = 0;
        std::memcpy(&length, head + 1, sizeof(length));
        std::string data(length, '\0');
        if (!readAll(&data[0], length)) return false;
        (head[0] == 'U' ? m_datagrams : m_frames).push_back(std::move(data));
        return true;
    }

    bool readAll(char* data, std::size_t n) {
        while (n > 0) {
            const ssize_t r = read(m_relay, data, n);
            if (r <= 0) return false;
            data += r;
            n -= static_cast<std::size_t>(r);
        }
        return true;
    }

    bool m_relayTraffic = true;
    const char* m_ip = nullptr;
    std::string m_error;
    int m_home = -1;
    bool m_inside = false;
    pid_t m_child = -1;
    int m_relay = -1;
    std::deque<std::string> m_datagrams;
    std::deque<std::string> m_frames;
};

}  // namespace netns_test

#endif
