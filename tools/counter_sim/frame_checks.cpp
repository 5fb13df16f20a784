// Checks of every request frame against the session it claims: the session
// id and token granted at login, sequence numbers strictly increasing within
// a login, sensible request ids.
#include <cstdio>

#include "counter.h"
#include "message_table.h"

namespace counter_sim {

namespace {

bool isHeartbeat(Channel channel, uint8_t id) {
    switch (channel) {
        case Channel::Manager:
            return id == msg::kManagerHeartbeat;
        case Channel::Query:
            return id == msg::kQueryHeartbeat;
        default:
            return id == msg::kTradeHeartbeat;
    }
}

// Frames that open a login (and so a new run of sequence numbers) or that
// the common-function channel sends without any login of its own.
bool opensLogin(Channel channel, uint8_t id) {
    if (channel == Channel::Manager)
        return id == msg::kManagerLogin || id == msg::kManagerEncryptedLogin || id == msg::kAccountInit;
    return channel == Channel::Query && (id == msg::kLogin || id == msg::kEncryptedLogin);
}

bool isTrade(Channel channel) {
    return channel == Channel::Trade || channel == Channel::Udp;
}

}  // namespace

const char* violationName(Violation violation) {
    static const char* const names[kViolationKinds] = {"protocol-byte", "length", "unknown-message", "not-logged-in",
                                                       "session",       "token",  "sequence",        "request-id"};
    return names[static_cast<size_t>(violation)];
}

void Counter::flag(Violation violation, const Request& request, const char* detail) {
    m_violations.add(violation);
    Connection* connection = request.connection;
    logViolation("violation %s on %s conn=%lu: message %u session %d token %u seq %u request %d: %s",
                 violationName(violation), channelName(request.channel),
                 connection ? static_cast<unsigned long>(connection->serial) : 0UL, request.head.MessageID,
                 request.head.SessionId, request.head.Token, request.head.SeqNo, request.head.RequestId, detail);
    if (connection && m_config.strict) m_io.closeNow(*connection);
}

bool Counter::checkFrame(Request& request, Connection* connection, const sockaddr_in* peer) {
    const COrvoFairReqHeadField& head = request.head;
    const uint8_t id = head.MessageID;
    auto alive = [connection] { return !connection || !connection->dead; };

    if (isTrade(request.channel) && id == msg::kWarmUp) {
        if (head.SessionId != 0 || head.Token != 0 || head.SeqNo != 0 || head.RequestId != 0)
            flag(Violation::RequestId, request, "warm-up frame with non-zero header fields");
        return false;  // nothing to answer
    }
    if (isHeartbeat(request.channel, id)) {
        ++m_stats.heartbeatsReceived;
        // A trade connection that has only sent heartbeats so far (its trader
        // initialisation went over the query channel) joins its session by them,
        // so that it gets heartbeats back.
        if (connection && request.channel == Channel::Trade && !connection->hasSession) {
            Session* session = m_sessions.find(head.SessionId);
            if (session && !session->manager && session->token == head.Token) joinTrade(*connection, *session);
        }
        return false;  // otherwise refreshes the connection's receive time only
    }
    if (head.RequestId < 0) {
        flag(Violation::RequestId, request, "negative request id");
        if (!alive()) return false;
    }

    if (opensLogin(request.channel, id)) {
        if (connection) {
            connection->seqStarted = true;
            connection->lastSeq = head.SeqNo;
        }
        return alive();
    }

    request.session = resolveSession(request, connection);
    if (!request.session) return false;
    if (peer && !request.session->udpPeerKnown) {
        request.session->udpPeer = *peer;
        request.session->udpPeerKnown = true;
    }
    checkSequence(request, connection);
    if (!alive()) return false;
    if (isTrade(request.channel) && id != msg::kInitTrader && !request.session->traderInitialised)
        flag(Violation::NotLoggedIn, request, "trade request before the trader initialisation");
    return alive();
}

Session* Counter::resolveSession(Request& request, Connection* connection) {
    const COrvoFairReqHeadField& head = request.head;
    Session* session = nullptr;
    if (connection && connection->hasSession) {
        session = m_sessions.find(connection->sessionId);
        if (!session) {
            flag(Violation::NotLoggedIn, request, "request after the session ended");
            return nullptr;
        }
        if (head.SessionId != session->id) {
            flag(Violation::Session, request, "session id differs from the login's");
            if (connection->dead) return nullptr;  // strict: the session ended with it
        }
    } else if (request.channel == Channel::Manager || request.channel == Channel::Query) {
        flag(Violation::NotLoggedIn, request, "request before login");
        return nullptr;
    } else {
        // The trade connection and the UDP port join a query login by its session.
        session = m_sessions.find(head.SessionId);
        if (!session || session->manager) {
            flag(Violation::Session, request, "no such session");
            return nullptr;
        }
        if (head.Token != session->token) {
            flag(Violation::Token, request, "token differs from the one granted");
            return nullptr;
        }
        if (connection) joinTrade(*connection, *session);
        return session;
    }
    if (head.Token != session->token) {
        flag(Violation::Token, request, "token differs from the one granted");
        if (connection && connection->dead) return nullptr;
    }
    return session;
}

void Counter::checkSequence(Request& request, Connection* connection) {
    bool& started = connection ? connection->seqStarted : request.session->udpSeqStarted;
    uint32_t& last = connection ? connection->lastSeq : request.session->udpLastSeq;
    if (started && request.head.SeqNo <= last) {
        char detail[80];
        std::snprintf(detail, sizeof(detail), "sequence number %u after %u", request.head.SeqNo, last);
        flag(Violation::Sequence, request, detail);
        return;
    }
    started = true;
    last = request.head.SeqNo;
}

}  // namespace counter_sim
