// The agent login mode: a local terminal-information agent delivers the
// terminal information instead of the library collecting it.
//
// The application calls getSupervisionServerInfo, which opens this
// listener on an ephemeral loopback port and draws a token; it passes port
// and token to its agent. reqLoginEx (isObot) then waits, at most a bounded
// time, for the agent to connect and send its message:
//   bytes 0-9    the token, transformed (agentToken), as decimal text
//   bytes 10-119 a SysLocalInfoField
//   bytes 120-316 extended information (option markets '3' and '4' only)
// The library answers "has sent" (8 bytes) and closes the connection.
//
// The listener binds to 127.0.0.1 only: the agent runs on the same machine,
// and terminal information must never be accepted from the network.
#ifndef ORVO_SUPERVISION_AGENT_H
#define ORVO_SUPERVISION_AGENT_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "OrvoSecuritiesUserApiStruct.h"
#include "terminal/supervision_info.h"

// The agent did not deliver within the wait ("read supervise msg timeout").
constexpr int kAgentTimeoutCode = 55077;
constexpr std::size_t kAgentMessageMax = 512;
constexpr std::size_t kAgentTokenSize = 10;
constexpr std::size_t kAgentInfoOffset = 10;
constexpr std::size_t kAgentExtendedOffset = 120;
constexpr std::size_t kAgentExtendedSize = 197;
// What the library answers once it has read the agent's message.
constexpr char kAgentAnswer[] = "has sent";

// The agent's token transformation: (token - 8263) / 8263 in unsigned 32-bit
// arithmetic must equal the supervision token.
uint32_t ProcDecryption(uint32_t token);
// A token value an agent may send for `superviseToken` (the inverse).
uint32_t agentToken(uint16_t superviseToken);

// What the agent delivered.
struct AgentMessage {
    uint32_t token = 0;                      // decimal text of bytes 0-9
    SysLocalInfoField info = {};             // bytes 10-119
    char extended[kAgentExtendedSize] = {};  // bytes 120-316, option markets only
    bool hasExtended = false;
    std::size_t length = 0;  // bytes read
};

// How long a handshake waits for its agent: kDefaultWait (10 s) unless a
// test shortened it.
void setSupervisionAgentWait(std::chrono::milliseconds wait);
std::chrono::milliseconds supervisionAgentWait();

// Not thread-safe: used from the application's thread that logs in.
class SupervisionAgentListener {
public:
    static constexpr std::chrono::milliseconds kDefaultWait{10000};

    // Without a wait of its own, a handshake waits supervisionAgentWait() as
    // it is when the handshake starts.
    SupervisionAgentListener();
    explicit SupervisionAgentListener(std::chrono::milliseconds wait);
    ~SupervisionAgentListener();
    SupervisionAgentListener(const SupervisionAgentListener&) = delete;
    SupervisionAgentListener& operator=(const SupervisionAgentListener&) = delete;

    // getSupervisionServerInfo: opens the listening socket on an ephemeral
    // loopback port (closing any earlier one) and draws a new token below
    // 65535. Returns token | port << 16, or 0 with `failure` set (code: the
    // failing call's result; message: "Create Supervise Server Failed!",
    // "upn bind, %d, %s" or "upn, getsockname: %d, %s").
    unsigned int open(TerminalResult* failure = nullptr);

    // The agent handshake of reqLoginEx: waits for one agent on `port` (the
    // listener opened by `open` when it is that port, else a new listener
    // on 127.0.0.1:port), reads its message, answers "has sent", closes the
    // listener and checks the token against `superviseToken`. The extended
    // information is kept for markets '3' and '4'. Codes: 0; the negative
    // result of a listener that cannot be created ("CreateSupervisionServer
    // Failed!"); -1 read error ("read supervise msg error, %d %s"); 55077
    // nothing within the wait ("read supervise msg timeout"); -1 wrong token
    // ("get supervision information failed, Error Token").
    TerminalResult receive(uint16_t port, uint16_t superviseToken, char market, AgentMessage& message);

    // Closes the listener, if open (release, or a new open).
    void close();

    uint16_t port() const { return m_port; }
    uint16_t token() const { return m_token; }
    std::chrono::milliseconds wait() const;

private:
    int listenOn(uint16_t port, TerminalResult& failure);

    std::chrono::milliseconds m_wait;  // negative: the process-wide wait
    int m_fd = -1;
    uint16_t m_port = 0;
    uint16_t m_token = 0;
};

#endif  // ORVO_SUPERVISION_AGENT_H
