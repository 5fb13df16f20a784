/*
 * Grants login sessions and keeps each Session keyed by its id. open takes ids in sequence from a
 * random start and tokens from the same generator; find, close and awaitingTradePort look sessions
 * up or drop them.
 */
#include "session_table.h"

namespace counter_sim {

namespace {
// Values the library uses before any login; never granted.
constexpr int16_t kUnsetSessionId = 256;
constexpr int16_t kUnsetManagerSessionId = 255;
constexpr uint16_t kUnsetToken = 0xFFFF;
}  // namespace

// A zero seed takes its seed from std::random_device, so only a nonzero seed repeats the same ids
// and tokens across runs.
SessionTable::SessionTable(uint32_t seed) : m_random(seed != 0 ? seed : std::random_device{}()) {
    // The first id lies in 1000..1999; for example, a draw of 12345 gives 1000 + 345 = 1345.
    m_nextId = static_cast<int16_t>(1000 + m_random() % 1000);
}

Session& SessionTable::open(bool manager, Account* account, char market, uint64_t connection) {
    int16_t id;
    do {
        id = m_nextId;
        // After INT16_MAX the counter wraps to 1, so ids stay positive. The two unset values and
        // any id still held are passed over.
        m_nextId = m_nextId == INT16_MAX ? 1 : static_cast<int16_t>(m_nextId + 1);
    } while (id == kUnsetSessionId || id == kUnsetManagerSessionId || m_sessions.count(id));
    uint16_t token;
    // Tokens are 16-bit draws, and a draw of 0 or the unset value is drawn again.
    do token = static_cast<uint16_t>(m_random());
    while (token == 0 || token == kUnsetToken);

    // The id was just checked to be free, so operator[] creates the entry, and the Session{}
    // assignment starts it from defaults.
    Session& session = m_sessions[id];
    session = Session{};
    session.id = id;
    session.token = token;
    session.manager = manager;
    session.account = account;
    session.market = market;
    session.loginConnection = connection;
    return session;
}

Session* SessionTable::awaitingTradePort(uint16_t port) {
    for (auto& entry : m_sessions)
        if (entry.second.awaitedTradePort == port) return &entry.second;
    return nullptr;
}

void SessionTable::close(int16_t id) {
    m_sessions.erase(id);
}

Session* SessionTable::find(int16_t id) {
    auto it = m_sessions.find(id);
    return it == m_sessions.end() ? nullptr : &it->second;
}

}  // namespace counter_sim
