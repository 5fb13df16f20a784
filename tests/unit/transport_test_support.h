// Loopback peers and log capture for the transport tests. Every peer lives on
// 127.0.0.1 with a port chosen by the kernel.
#ifndef ORVO_TESTS_TRANSPORT_TEST_SUPPORT_H
#define ORVO_TESTS_TRANSPORT_TEST_SUPPORT_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "log/api_log.h"
#include "protocol/frame_reader.h"

namespace transport_test {

constexpr const char* kLoopback = "127.0.0.1";

// A frame: '_', message id, little-endian length, then `length` - 4 bytes of
// `fill` (never '_').
inline std::string makeFrame(unsigned length, unsigned char id = 214, char fill = 'b') {
    std::string frame(length < 4 ? 4 : length, fill);
    frame[0] = '_';
    frame[1] = static_cast<char>(id);
    frame[2] = static_cast<char>(length & 0xFF);
    frame[3] = static_cast<char>(length >> 8);
    return frame;
}

inline sockaddr_in loopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, kLoopback, &address.sin_addr);
    return address;
}

inline int boundPort(int fd) {
    sockaddr_in address{};
    socklen_t size = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : m_fd(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        reset(other.release());
        return *this;
    }
    int get() const { return m_fd; }
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// A TCP port bound on loopback. Until listen() is called nobody listens on it,
// so connecting is refused; keeping it bound keeps the port from others.
class TcpPeer {
public:
    TcpPeer() : m_fd(socket(AF_INET, SOCK_STREAM, 0)) {
        const int on = 1;
        setsockopt(m_fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        const sockaddr_in address = loopbackAddress(0);
        EXPECT_EQ(bind(m_fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        m_port = boundPort(m_fd.get());
    }
    int port() const { return m_port; }
    void listen() { EXPECT_EQ(::listen(m_fd.get(), 16), 0); }

    // Waits up to `timeout` for a connection; an invalid Fd when none came.
    Fd accept(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        pollfd p{m_fd.get(), POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(timeout.count())) != 1) return Fd();
        return Fd(::accept(m_fd.get(), nullptr, nullptr));
    }

private:
    Fd m_fd;
    int m_port = 0;
};

// Reads exactly `n` bytes (blocking, up to 10 s); fewer when the peer closed.
inline std::string readExactly(int fd, std::size_t n) {
    std::string out;
    char buf[4096];
    while (out.size() < n) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10000) != 1) break;
        const ssize_t got = recv(fd, buf, std::min(sizeof(buf), n - out.size()), 0);
        if (got <= 0) break;
        out.append(buf, static_cast<std::size_t>(got));
    }
    return out;
}

// True when something (or a close) arrives on `fd` within `timeout`.
inline bool readable(int fd, std::chrono::milliseconds timeout) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, static_cast<int>(timeout.count())) == 1;
}

inline void writeAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        ASSERT_GT(n, 0);
        sent += static_cast<std::size_t>(n);
    }
}

// Binds a UDP socket to a port the kernel picks on loopback; returns the port.
inline int bindUdpOnLoopback(int fd) {
    const sockaddr_in address = loopbackAddress(0);
    EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    return boundPort(fd);
}

// A UDP socket bound on loopback that receives datagrams.
class UdpReceiver {
public:
    UdpReceiver() : m_fd(socket(AF_INET, SOCK_DGRAM, 0)), m_port(bindUdpOnLoopback(m_fd.get())) {}
    int port() const { return m_port; }
    // The next datagram, or an empty optional-like "" with ok=false on time-out.
    bool receive(std::string& datagram, std::chrono::milliseconds timeout) {
        if (!readable(m_fd.get(), timeout)) return false;
        char buf[65536];
        const ssize_t got = recv(m_fd.get(), buf, sizeof(buf), 0);
        if (got < 0) return false;
        datagram.assign(buf, static_cast<std::size_t>(got));
        return true;
    }

private:
    Fd m_fd;
    int m_port = 0;
};

// A loopback UDP port that refuses every datagram. The socket is bound, so
// no other socket is given the number (a port closed after use may be handed
// to anyone, even to the sender's own socket, which then receives its own
// datagrams); it is connected elsewhere, so the kernel delivers it nothing
// from other senders and answers them "port unreachable".
class UdpRefuser {
public:
    UdpRefuser() : m_fd(socket(AF_INET, SOCK_DGRAM, 0)), m_port(bindUdpOnLoopback(m_fd.get())) {
        const sockaddr_in elsewhere = loopbackAddress(1);
        EXPECT_EQ(connect(m_fd.get(), reinterpret_cast<const sockaddr*>(&elsewhere), sizeof(elsewhere)), 0);
    }
    int port() const { return m_port; }

private:
    Fd m_fd;
    int m_port = 0;
};

// Installs a logger writing into a fresh directory for the lifetime of the
// object; text() stops it and returns everything it wrote.
class LogCapture {
public:
    LogCapture() {
        char pattern[] = "/tmp/transport_log.XXXXXX";
        EXPECT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        OrvoLog::setLogPath(m_dir.c_str());
        m_logger = std::make_unique<OrvoLog>("t", 2048, 4096);
        m_logger->Init();
        m_logger->Start();
        m_previous = g_plogger.exchange(m_logger.get());
    }
    ~LogCapture() {
        stop();
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    std::string text() {
        stop();
        std::string all;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream content;
            content << in.rdbuf();
            all += content.str();
        }
        return all;
    }

    // The log lines containing `fragment`, in order.
    std::vector<std::string> linesWith(const std::string& fragment) {
        std::vector<std::string> lines;
        std::istringstream in(text());
        for (std::string line; std::getline(in, line);) {
            if (line.find(fragment) != std::string::npos) lines.push_back(line);
        }
        return lines;
    }

    static std::size_t count(const std::string& text, const std::string& fragment) {
        std::size_t n = 0;
        for (std::size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) ++n;
        return n;
    }

private:
    void stop() {
        if (!m_logger) return;
        g_plogger.store(m_previous);
        m_logger->Stop();
        m_logger.reset();
    }

    std::string m_dir;
    std::unique_ptr<OrvoLog> m_logger;
    OrvoLog* m_previous = nullptr;
};

inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace transport_test

#endif
