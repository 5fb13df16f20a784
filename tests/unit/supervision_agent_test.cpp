// The local terminal-information agent's handshake, with a test agent on
// loopback: right and wrong tokens, messages in pieces, an early agent, no
// agent, and the listener's refusal of anything but the loopback address.
#include <arpa/inet.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "supervision_agent_support.h"
#include "terminal/supervision_agent.h"
#include "terminal/supervision_info.h"

namespace {

using namespace agent_test;
using std::chrono::milliseconds;

TEST(SupervisionAgent, WaitsTenSecondsByDefault) {
    EXPECT_EQ(SupervisionAgentListener::kDefaultWait, milliseconds(10000));
    EXPECT_EQ(supervisionAgentWait(), milliseconds(10000));
    SupervisionAgentListener listener;
    EXPECT_EQ(listener.wait(), milliseconds(10000));
    // A shortened process-wide wait applies to existing listeners too.
    setSupervisionAgentWait(milliseconds(150));
    EXPECT_EQ(listener.wait(), milliseconds(150));
    EXPECT_EQ(SupervisionAgentListener(milliseconds(40)).wait(), milliseconds(40));
    setSupervisionAgentWait(SupervisionAgentListener::kDefaultWait);
    EXPECT_EQ(listener.wait(), milliseconds(10000));
}

TEST(SupervisionAgent, TokenTransformInvertsForEveryToken) {
    for (uint32_t token = 0; token < 65535; ++token)
        ASSERT_EQ(ProcDecryption(agentToken(static_cast<uint16_t>(token))), token);
    // Any value of the same 8263-wide step is accepted; the step below is not.
    EXPECT_EQ(ProcDecryption(agentToken(42) + 8262), 42u);
    EXPECT_EQ(ProcDecryption(agentToken(42) - 1), 41u);
}

TEST(SupervisionAgent, OpenAnnouncesALoopbackPortAndAToken) {
    SupervisionAgentListener listener(milliseconds(200));
    TerminalResult failure;
    unsigned int value = listener.open(&failure);
    ASSERT_NE(value, 0u) << failure.message;
    EXPECT_EQ(value >> 16, listener.port());
    EXPECT_NE(listener.port(), 0);
    EXPECT_LT(value & 0xFFFF, 65535u);
    EXPECT_EQ(value & 0xFFFF, listener.token());

    int local = connectTo("127.0.0.1", listener.port());
    EXPECT_GE(local, 0) << "the agent reaches the listener on loopback";
    if (local >= 0) close(local);

    // Any other address of this machine is refused: terminal information
    // is never accepted from the network.
    bool ok = false;
    for (const InterfaceAddress& item : listInterfaceAddresses(ok)) {
        in_addr parsed{};
        if (inet_pton(AF_INET, item.address.c_str(), &parsed) != 1) continue;
        int remote = connectTo(item.address.c_str(), listener.port());
        EXPECT_LT(remote, 0) << item.name << " " << item.address;
        if (remote >= 0) close(remote);
    }
}

struct AgentCase {
    const char* name;
    char market;
    std::vector<std::size_t> pieces;  // how the agent splits its message
    bool extended;                    // the agent sends the extended block
};

// Test listings and failures name the case instead of dumping its bytes.
void PrintTo(const AgentCase& c, std::ostream* os) {
    *os << c.name;
}

class SupervisionAgentDelivery : public ::testing::TestWithParam<AgentCase> {};

TEST_P(SupervisionAgentDelivery, RightTokenDeliversTheTerminalInformation) {
    const AgentCase& c = GetParam();
    SupervisionAgentListener listener(milliseconds(3000));
    ASSERT_NE(listener.open(), 0u);
    std::string extended(kAgentExtendedSize, 'x');
    extended.replace(0, 3, "PC1");
    const SysLocalInfoField info = sampleInfo();
    TestAgent agent(listener.port(), agentMessage(agentToken(listener.token()), info, c.extended ? extended : ""),
                    c.pieces);

    AgentMessage message;
    TerminalResult result = listener.receive(listener.port(), listener.token(), c.market, message);
    EXPECT_EQ(result.code, 0) << result.message;
    EXPECT_EQ(agent.answer(), "has sent");
    EXPECT_EQ(std::memcmp(&message.info, &info, sizeof(info)), 0);
    EXPECT_EQ(ProcDecryption(message.token), listener.token());
    bool option = c.market == '3' || c.market == '4';
    EXPECT_EQ(message.hasExtended, option);
    if (option && c.extended) {
        EXPECT_EQ(std::string(message.extended, kAgentExtendedSize), extended);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SupervisionAgentDelivery,
                         ::testing::Values(AgentCase{"StockWhole", '1', {}, false},
                                           AgentCase{"StockInPieces", '2', {4, 50}, false},
                                           AgentCase{"OptionWhole", '3', {}, true},
                                           AgentCase{"OptionInPieces", '4', {10, 110, 100}, true},
                                           AgentCase{"StockIgnoresExtended", '1', {}, true}),
                         [](const ::testing::TestParamInfo<AgentCase>& info) { return std::string(info.param.name); });

TEST(SupervisionAgent, AgentConnectingBeforeTheLoginIsServed) {
    SupervisionAgentListener listener(milliseconds(3000));
    ASSERT_NE(listener.open(), 0u);
    TestAgent agent(listener.port(), agentMessage(agentToken(listener.token()), sampleInfo()));
    std::this_thread::sleep_for(milliseconds(50));  // the agent is queued before the handshake starts
    AgentMessage message;
    EXPECT_EQ(listener.receive(listener.port(), listener.token(), '1', message).code, 0);
    EXPECT_EQ(agent.answer(), "has sent");
}

TEST(SupervisionAgent, WrongTokenFailsWithMinusOne) {
    SupervisionAgentListener listener(milliseconds(3000));
    ASSERT_NE(listener.open(), 0u);
    uint16_t other = static_cast<uint16_t>((listener.token() + 1) % 65535);
    TestAgent agent(listener.port(), agentMessage(agentToken(other), sampleInfo()));
    AgentMessage message;
    TerminalResult result = listener.receive(listener.port(), listener.token(), '1', message);
    EXPECT_EQ(result.code, -1);
    EXPECT_EQ(result.message, "get supervision information failed, Error Token");
    EXPECT_EQ(agent.answer(), "has sent");
}

TEST(SupervisionAgent, NoAgentTimesOutWith55077) {
    SupervisionAgentListener listener(milliseconds(100));
    ASSERT_NE(listener.open(), 0u);
    AgentMessage message;
    auto start = std::chrono::steady_clock::now();
    TerminalResult result = listener.receive(listener.port(), listener.token(), '1', message);
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.code, kAgentTimeoutCode);
    EXPECT_EQ(result.message, "read supervise msg timeout");
    EXPECT_GE(elapsed, milliseconds(100));
    EXPECT_LT(elapsed, milliseconds(3000));
    // The listener is closed afterwards: a late agent is refused. The agent
    // connects from another loopback address: from 127.0.0.1 the kernel
    // might give it the freed port itself as its own, and a socket
    // connecting to its own address and port is connected to itself.
    EXPECT_EQ(connectFrom("127.0.0.2", "127.0.0.1", listener.port()), -ECONNREFUSED);
}

TEST(SupervisionAgent, SilentAgentTimesOutWith55077) {
    SupervisionAgentListener listener(milliseconds(150));
    ASSERT_NE(listener.open(), 0u);
    int silent = connectTo("127.0.0.1", listener.port());
    ASSERT_GE(silent, 0);
    AgentMessage message;
    EXPECT_EQ(listener.receive(listener.port(), listener.token(), '1', message).code, kAgentTimeoutCode);
    close(silent);
}

TEST(SupervisionAgent, HandshakeWithoutAnnouncedPortListensAndTimesOut) {
    SupervisionAgentListener listener(milliseconds(100));
    AgentMessage message;
    EXPECT_EQ(listener.receive(0, 0, '1', message).code, kAgentTimeoutCode);
}

}  // namespace
