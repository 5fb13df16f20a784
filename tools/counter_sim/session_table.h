// Sessions granted at login. A query login opens a session that the trade
// channel and the UDP port join by presenting its SessionId and Token; a
// manager login opens a session of its own.
#ifndef ORVO_COUNTER_SIM_SESSION_TABLE_H
#define ORVO_COUNTER_SIM_SESSION_TABLE_H

#include <netinet/in.h>

#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>

namespace counter_sim {

struct Account;

struct Session {
    int16_t id = 0;
    uint16_t token = 0;
    bool manager = false;
    char market = '1';
    Account* account = nullptr;
    uint64_t loginConnection = 0;   // serial of the connection that logged in
    uint64_t tradeConnection = 0;   // serial of the trade connection that joined, 0: none
    uint16_t awaitedTradePort = 0;  // client port of a trade connection named before it was accepted
    bool traderInitialised = false;
    uint8_t flowRebuild = 0;
    bool udpPeerKnown = false;
    sockaddr_in udpPeer{};
    bool udpSeqStarted = false;
    uint32_t udpLastSeq = 0;
};

class SessionTable {
public:
    // seed 0: ids and tokens from the system's random source.
    explicit SessionTable(uint32_t seed);
    Session& open(bool manager, Account* account, char market, uint64_t connection);
    void close(int16_t id);
    Session* find(int16_t id);
    // The session waiting for a trade connection from this client port.
    Session* awaitingTradePort(uint16_t port);
    size_t size() const { return m_sessions.size(); }

private:
    std::unordered_map<int16_t, Session> m_sessions;
    int16_t m_nextId;
    std::mt19937 m_random;
};

}  // namespace counter_sim

#endif  // ORVO_COUNTER_SIM_SESSION_TABLE_H
