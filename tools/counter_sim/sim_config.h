// Settings of the counter simulator: addresses, login grants, order handling
// and fault injection. Filled from the command line and/or an INI scenario.
#ifndef ORVO_COUNTER_SIM_SIM_CONFIG_H
#define ORVO_COUNTER_SIM_SIM_CONFIG_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace counter_sim {

// The three TCP channels a client opens, plus the UDP trade port.
enum class Channel : uint8_t { Manager = 0, Query = 1, Trade = 2, Udp = 3 };
constexpr int kChannelCount = 4;
const char* channelName(Channel channel);
bool parseChannel(const std::string& text, Channel& channel);

// How the paper-trading desk answers an order insert.
enum class OrderMode : uint8_t {
    Fill,     // 102, 214 accepted, then 217 fills for the whole volume
    Partial,  // 102, 214 accepted, one 217 for half the volume; the rest rests
    Rest,     // 102, 214 accepted; rests until cancelled
    Reject,   // 201 with the configured reject code
    Echo,     // 102 only, no book keeping (round-trip benchmarks)
};
const char* orderModeName(OrderMode mode);
bool parseOrderMode(const std::string& text, OrderMode& mode);

// Faults applied to one channel. Frame counts are frames received on one
// connection of that channel; 0 means "never" for the *_after counters.
struct ChannelFaults {
    uint32_t closeAfterFrames = 0;  // answer the Nth frame, then close
    bool closeOnce = false;         // closeAfterFrames ends with the first connection it closes
    bool muteAnswers = false;       // answers stop after muteAfterFrames frames
    uint32_t muteAfterFrames = 0;
    bool noHeartbeat = false;  // the simulator sends no heartbeats
    uint32_t delayMs = 0;      // every answer is held back this long
    // At most this many requests of a connection answered per second (0: no
    // cap). Every frame is still read as it arrives; the answers of each
    // request wait their turn and leave together, in order.
    uint32_t answersPerSecond = 0;
    uint32_t garbageBytes = 0;    // bytes of noise written before each answer
    bool oversizedFrame = false;  // a frame announcing > 1024 bytes before each answer
    // Nothing is read from connections of the channel while set: what the
    // client writes waits in the socket, and is read (and the other faults
    // judged on it) once the fault is lifted. Lets a test line up a burst of
    // requests before the counter sees the first of them.
    bool holdReads = false;
};

struct FaultConfig {
    ChannelFaults channel[kChannelCount];
    uint16_t refuseLoginCode = 0;  // 0: logins are judged normally
    bool refuseManagerLogin = true;
    bool refuseQueryLogin = true;
    bool longErrorText = true;      // refused query logins carry the 256-byte text
    uint16_t rebuildErrorCode = 0;  // error carried by the rebuild-finished push
    uint32_t rebuildHoldMs = 0;     // the rebuild-finished push waits this long (a long replay)

    ChannelFaults& of(Channel c) { return channel[static_cast<int>(c)]; }
    const ChannelFaults& of(Channel c) const { return channel[static_cast<int>(c)]; }
};

struct AccountSeed {
    std::string accountId;
    std::string password;  // empty: any password is accepted
    double cash = 10000000.0;
    std::map<std::string, uint64_t> positions;  // security id -> shares
};

struct SimConfig {
    std::string address = "127.0.0.1";
    uint16_t managerPort = 0;  // 0: an ephemeral port, reported by the ready line
    uint16_t queryPort = 0;
    uint16_t tradePort = 0;
    uint16_t udpPort = 0;

    // Values granted in the login answers.
    std::string tradingDay;  // empty: today's local date, YYYYMMDD
    uint64_t heartbeatInterval = 3;
    uint64_t heartbeatTimeout = 9;
    char tradeType = '1';   // '1' software channel, '0' hardware channel
    bool tradeFlag = true;  // grant a trade link in the query login answer
    bool udpSupported = true;
    char internetConnect = '0';
    char market = '1';
    bool sendCounterUrl = true;  // manager login answer names the query port

    // Book and order handling.
    OrderMode orderMode = OrderMode::Fill;
    uint32_t fillParts = 1;  // Fill mode: number of 217 frames per order
    uint16_t rejectCode = 60001;
    std::vector<AccountSeed> accounts;  // empty: any account logs in
    // Commission charged on each fill: rate x amount, at least minCommission
    // (0: no fees). The fee query reports both.
    double commissionRate = 0;
    double minCommission = 0;
    AccountSeed defaultAccount;  // template for accounts not listed

    // Protocol checking.
    bool strict = false;          // a violation closes the connection
    uint32_t idleTimeoutSec = 0;  // close a connection silent this long (0: never)

    FaultConfig faults;
    bool busyPoll = false;      // spin on the event queue instead of sleeping (lower latency)
    uint32_t sessionSeed = 0;   // non-zero: reproducible session ids and tokens
    bool quiet = false;         // no per-event log lines on stderr
    bool logViolations = true;  // violations are logged even when quiet
    bool verbose = false;       // log every frame received

    SimConfig();
};

// Parses the command line into `config`. Returns false with a message in
// `error` on a bad option; sets `helpRequested` for --help.
bool parseCommandLine(int argc, const char* const* argv, SimConfig& config, bool& helpRequested, std::string& error);

// Reads an INI scenario file (see README.md) over the current settings.
bool loadScenarioFile(const std::string& path, SimConfig& config, std::string& error);

const char* usageText();

}  // namespace counter_sim

#endif  // ORVO_COUNTER_SIM_SIM_CONFIG_H
