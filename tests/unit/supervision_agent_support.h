// A test agent for the agent login mode: it connects to the library's
// loopback listener, sends its message (optionally in pieces) and reads the
// library's answer.
#ifndef ORVO_SUPERVISION_AGENT_SUPPORT_H
#define ORVO_SUPERVISION_AGENT_SUPPORT_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "terminal/supervision_agent.h"

namespace agent_test {

using std::chrono::milliseconds;

inline sockaddr_in ipv4Address(const char* ip, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, ip, &address.sin_addr);
    return address;
}

// Connects from a given local address (any port) when localIp is given; the
// connected descriptor, or minus the error number of the failed bind or
// connect.
inline int connectFrom(const char* localIp, const char* ip, uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in local = ipv4Address(localIp != nullptr ? localIp : "0.0.0.0", 0);
    const sockaddr_in address = ipv4Address(ip, port);
    if ((localIp != nullptr && bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) ||
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        const int error = errno;
        close(fd);
        return -error;
    }
    return fd;
}

// The connected descriptor, or -1.
inline int connectTo(const char* ip, uint16_t port) {
    const int fd = connectFrom(nullptr, ip, port);
    return fd >= 0 ? fd : -1;
}

// The agent's message: token text in bytes 0-9, the terminal record, and
// the extended block when given.
inline std::string agentMessage(uint32_t token, const SysLocalInfoField& info, const std::string& extended = "") {
    std::string message(kAgentInfoOffset, '\0');
    std::string text = std::to_string(token);
    message.replace(0, text.size(), text);
    message.append(reinterpret_cast<const char*>(&info), sizeof(info));
    message += extended;
    return message;
}

inline SysLocalInfoField sampleInfo() {
    SysLocalInfoField info{};
    std::strcpy(info.mac_addr, "0a1b2c3d4e5f");
    std::strcpy(info.hard_disk_serial, "SERIAL0001");
    std::strcpy(info.ip_addr, "10.1.2.3");
    std::strcpy(info.cpu_serial, "0306A9000FEBFBFF");
    std::strcpy(info.hostname, "trader-box");
    return info;
}

// A test agent: connects to the listener, writes its message in the given
// pieces (pausing between them) and reads the library's answer.
class TestAgent {
public:
    TestAgent(uint16_t port, std::string message, std::vector<std::size_t> pieces = {},
              milliseconds startDelay = milliseconds(0))
        : m_thread([=] { run(port, message, pieces, startDelay); }) {}
    ~TestAgent() { join(); }
    void join() {
        if (m_thread.joinable()) m_thread.join();
    }
    std::string answer() {
        join();
        return m_answer;
    }

private:
    void run(uint16_t port, const std::string& message, const std::vector<std::size_t>& pieces,
             milliseconds startDelay) {
        std::this_thread::sleep_for(startDelay);
        int fd = connectTo("127.0.0.1", port);
        if (fd < 0) return;
        std::size_t sent = 0;
        for (std::size_t piece : pieces) {
            sent += static_cast<std::size_t>(write(fd, message.data() + sent, piece));
            std::this_thread::sleep_for(milliseconds(20));
        }
        if (sent < message.size()) (void)!write(fd, message.data() + sent, message.size() - sent);
        char answer[32] = {};
        ssize_t count = read(fd, answer, sizeof(answer));
        if (count > 0) m_answer.assign(answer, static_cast<std::size_t>(count));
        close(fd);
    }

    std::string m_answer;
    std::thread m_thread;
};

}  // namespace agent_test

#endif  // ORVO_SUPERVISION_AGENT_SUPPORT_H
