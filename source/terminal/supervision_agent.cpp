/*
 * Runs the loopback listener that receives a supervision agent's message during login and checks
 * the token it carries. open creates a listener on a system-chosen port and draws a random token,
 * packing both into one value. receive listens again on the given port if needed, accepts one
 * agent, reads until the message for the market is complete or the wait expires, answers, and
 * closes everything. The token the agent returns must decode, through ProcDecryption, back to the
 * supervise token. The wait comes from the object or from a process-wide atomic setting.
 */
#include "terminal/supervision_agent.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

#include "log/api_log.h"

namespace {

// agentToken multiplies by this factor and ProcDecryption divides by it.
constexpr uint32_t kTokenFactor = 8263;
constexpr int kBacklog = 5;

// Process-wide, in milliseconds; read by every listener built with the default constructor.
std::atomic<long long> g_agent_wait_ms{SupervisionAgentListener::kDefaultWait.count()};

std::string formatted(const char* format, int error) {
    char text[160];
    // Every format passed here takes the error number, then its text.
    std::snprintf(text, sizeof(text), format, error, std::strerror(error));
    return text;
}

// A token below 65535 from a generator seeded once per process: unlike an
// unseeded rand(), it differs from one run to the next.
uint16_t drawToken() {
    static std::mutex mutex;
    static std::mt19937 generator{std::random_device{}()};
    std::lock_guard<std::mutex> lock(mutex);
    // The modulo keeps tokens in 0..65534, so they fit the low 16 bits of open's packed result.
    return static_cast<uint16_t>(generator() % 65535u);
}

sockaddr_in loopbackAddress(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Only loopback is bound, so only local processes can connect.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

using Clock = std::chrono::steady_clock;

// Milliseconds left before `deadline`, rounded up; 0 when it has passed.
int remainingMs(Clock::time_point deadline) {
    // Rounding up keeps 0.3 ms left as 1 ms, so poll does not return early with a zero time-out
    // before the deadline.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until `fd` is readable or the deadline has passed: 1 ready, 0
// time-out, -1 error (errno set).
int waitReadable(int fd, Clock::time_point deadline) {
    for (;;) {
        pollfd entry{fd, POLLIN, 0};
        int left = remainingMs(deadline);
        int ready = poll(&entry, 1, left);
        // Signals and early time-outs retry with the new remainder; once the deadline has passed,
        // poll runs with 0 and its 0 is returned.
        if ((ready < 0 && errno == EINTR) || (ready == 0 && left > 0)) continue;
        return ready;
    }
}

}  // namespace

void setSupervisionAgentWait(std::chrono::milliseconds wait) {
    g_agent_wait_ms.store(wait.count());
}

std::chrono::milliseconds supervisionAgentWait() {
    return std::chrono::milliseconds(g_agent_wait_ms.load());
}

uint32_t ProcDecryption(uint32_t token) {
    // Reverses agentToken: for supervise token 10, (90893 - 8263) / 8263 gives back 10.
    return (token - kTokenFactor) / kTokenFactor;
}

uint32_t agentToken(uint16_t superviseToken) {
    // Supervise token 10 gives (10 + 1) * 8263 = 90893.
    return (static_cast<uint32_t>(superviseToken) + 1) * kTokenFactor;
}

// A negative wait means the process-wide setting is read by wait().
SupervisionAgentListener::SupervisionAgentListener() : m_wait(-1) {}

SupervisionAgentListener::SupervisionAgentListener(std::chrono::milliseconds wait) : m_wait(wait) {}

std::chrono::milliseconds SupervisionAgentListener::wait() const {
    return m_wait.count() >= 0 ? m_wait : supervisionAgentWait();
}

SupervisionAgentListener::~SupervisionAgentListener() {
    close();
}

void SupervisionAgentListener::close() {
    // Safe to repeat: m_fd is -1 after the first call.
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

// Unlike open, this binds the exact port given and reports failures as negated errno, or -1 when
// errno is 0.
int SupervisionAgentListener::listenOn(uint16_t port, TerminalResult& failure) {
    close();
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        failure = {errno ? -errno : -1, "CreateSupervisionServer Failed!"};
        return failure.code;
    }
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address = loopbackAddress(port);
    socklen_t length = sizeof(address);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, kBacklog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        int error = errno;
        ::close(fd);
        failure = {error ? -error : -1, "CreateSupervisionServer Failed!"};
        return failure.code;
    }
    m_fd = fd;
    m_port = ntohs(address.sin_port);
    return 0;
}

unsigned int SupervisionAgentListener::open(TerminalResult* failure) {
    TerminalResult result;
    close();
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        result = {-1, "Create Supervise Server Failed!"};
        API_LOG_ERROR("%s", result.message.c_str());
    } else {
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        // Port 0 lets the system choose a free port; getsockname below reads which one it took.
        sockaddr_in address = loopbackAddress(0);
        socklen_t length = sizeof(address);
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            result = {-1, formatted("upn bind, %d, %s", errno)};
        } else if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            result = {-1, formatted("upn, getsockname: %d, %s", errno)};
        } else if (listen(fd, kBacklog) != 0) {
            result = {-1, formatted("upn listen, %d, %s", errno)};
        }
        if (result.code != 0) {
            API_LOG_INFO("%s", result.message.c_str());
            ::close(fd);
        } else {
            m_fd = fd;
            m_port = ntohs(address.sin_port);
            m_token = drawToken();
        }
    }
    if (failure != nullptr) *failure = result;
    if (result.code != 0) return 0;
    // Port in the high 16 bits, token in the low: port 40000 with token 1234 gives 2621441234. A
    // result of 0 means failure.
    return static_cast<unsigned int>(m_token) | (static_cast<unsigned int>(m_port) << 16);
}

TerminalResult SupervisionAgentListener::receive(uint16_t port, uint16_t superviseToken, char market,
                                                 AgentMessage& message) {
    message = AgentMessage();
    TerminalResult result;
    // receive closes the listener before returning, so each call after the first opens a new one
    // here.
    if (m_fd < 0 || port != m_port) {
        if (listenOn(port, result) != 0) {
            API_LOG_ERROR("%s", result.message.c_str());
            return result;
        }
    }
    const Clock::time_point deadline = Clock::now() + wait();
    const bool optionMarket = market == '3' || market == '4';
    // Options markets '3' and '4' also need the extended section after the fixed part.
    const std::size_t wanted = optionMarket ? kAgentExtendedOffset + kAgentExtendedSize : kAgentExtendedOffset;
    char buffer[kAgentMessageMax] = {};
    std::size_t received = 0;
    int agent = -1;
    int readError = 0;
    bool agentClosed = false;

    // Accept the agent, then read its message until it is complete, the
    // agent closes, or the wait is over.
    while (received < wanted && !agentClosed && readError == 0) {
        // Before an agent is accepted, the wait is on the listener; afterwards it is on the
        // agent's socket.
        int fd = agent >= 0 ? agent : m_fd;
        int ready = waitReadable(fd, deadline);
        // The wait ran out; any bytes already read are still parsed below.
        if (ready == 0) break;
        if (ready < 0) {
            readError = errno;
            break;
        }
        if (agent < 0) {
            // The listener is non-blocking, so a connection that vanished between poll and accept
            // is retried, not fatal.
            agent = accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (agent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNABORTED && errno != EINTR)
                readError = errno;
            continue;
        }
        ssize_t count = read(agent, buffer + received, sizeof(buffer) - received);
        if (count > 0) {
            received += static_cast<std::size_t>(count);
        } else if (count == 0) {
            agentClosed = true;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            readError = errno;
        }
    }
    // The answer goes only to an agent that sent something. MSG_NOSIGNAL avoids SIGPIPE if it has
    // already closed.
    if (received > 0 && agent >= 0) {
        ssize_t sent = send(agent, kAgentAnswer, sizeof(kAgentAnswer) - 1, MSG_NOSIGNAL);
        (void)sent;
    }
    if (agent >= 0) ::close(agent);
    // The listener is single-use; the next receive listens again.
    close();

    // A read error counts only when nothing arrived; partial data is parsed as if the message were
    // complete.
    if (received == 0 && readError != 0) {
        result = {-1, formatted("read supervise msg error, %d %s", readError)};
        API_LOG_ERROR("%s", result.message.c_str());
        return result;
    }
    if (received == 0) {
        result = {kAgentTimeoutCode, "read supervise msg timeout"};
        API_LOG_ERROR("%s", result.message.c_str());
        return result;
    }

    char tokenText[kAgentTokenSize + 1] = {};
    // The token is decimal text in the first kAgentTokenSize bytes; the extra zero byte ends it
    // for atoi.
    std::memcpy(tokenText, buffer, kAgentTokenSize);
    message.token = static_cast<uint32_t>(std::atoi(tokenText));
    // The buffer starts zeroed, so bytes the agent never sent read as zero in the copied sections.
    std::memcpy(&message.info, buffer + kAgentInfoOffset, sizeof(message.info));
    if (optionMarket) {
        std::memcpy(message.extended, buffer + kAgentExtendedOffset, kAgentExtendedSize);
        message.hasExtended = true;
    }
    message.length = received;
    // The message stays filled even when the token does not match; only the result reports the
    // failure.
    if (ProcDecryption(message.token) != superviseToken) {
        result = {-1, "get supervision information failed, Error Token"};
        API_LOG_ERROR("%s", result.message.c_str());
        return result;
    }
    return result;
}
