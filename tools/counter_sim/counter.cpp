/*
 * Turns cut frames into work for the desks. TCP frames enter through onFrame and UDP datagram
 * frames through onDatagramFrame. Each is recorded in the tap, its header is copied into a
 * Request, and it is looked up by channel and message id. Its length and frame are then checked,
 * and only a frame that passes every check reaches a desk. onAccepted and onClosed tie trade
 * connections to sessions and untie them. judgeLogin orders the login checks, and log and
 * logViolation share one writer under separate switches.
 */
#include "counter.h"

#include <arpa/inet.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "message_table.h"

namespace counter_sim {

namespace {

// Local date as eight digits, YYYYMMDD. The 16-byte buffer holds it and its NUL.
std::string todayText() {
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof(text), "%Y%m%d", &local);
    return text;
}

}  // namespace

// An empty configured trading day falls back to the local date at construction.
Counter::Counter(SimConfig& config, CounterIo& io, ViolationCounters& violations)
    : m_config(config),
      m_io(io),
      m_violations(violations),
      m_book(config),
      m_sessions(config.sessionSeed),
      m_tradingDay(config.tradingDay.empty() ? todayText() : config.tradingDay) {}

void Counter::write(const char* format, va_list args) const {
    // vsnprintf cuts a message longer than the 511 characters that fit.
    char line[512];
    std::vsnprintf(line, sizeof(line), format, args);
    std::fprintf(stderr, "counter_sim: %s\n", line);
}

void Counter::log(const char* format, ...) const {
    // Only quiet silences events. Violations are governed by logViolations alone, so each switch
    // works without the other.
    if (m_config.quiet) return;
    va_list args;
    va_start(args, format);
    write(format, args);
    va_end(args);
}

void Counter::logViolation(const char* format, ...) const {
    if (!m_config.logViolations) return;
    va_list args;
    va_start(args, format);
    write(format, args);
    va_end(args);
}

Reply Counter::replyTo(const Request& request) const {
    // A request with a checked session answers in that session's market, and one before login
    // answers in the configured default.
    char market = request.session ? request.session->market : m_config.market;
    return Reply(m_io, request.reply, request.head.RequestId, market);
}

void Counter::onFrame(Connection& connection, const uint8_t* frame, size_t length) {
    // Frames still cut from a connection already closed are dropped before they are recorded or
    // counted.
    if (connection.dead) return;
    // The tap and the counters see every frame, including those rejected below.
    m_tap.record(connection.channel, frame, length);
    ++connection.framesIn;
    ++m_stats.framesReceived;
    connection.lastReceived = Clock::now();

    Request request{};
    request.channel = connection.channel;
    request.connection = &connection;
    request.reply.connection = &connection;
    std::memcpy(&request.head, frame, sizeof(request.head));
    // body points into the caller's buffer, so it is valid only for the length of this call.
    request.body = frame + kRequestHeaderBytes;

    // Only one outcome is possible: unknown id, bad length, failed frame check, or a desk. The
    // first three are flagged and the frame gets no answer.
    const RequestShape* shape = findRequest(connection.channel, request.head.MessageID);
    if (m_config.verbose)
        log("%s conn=%lu received message %u (%s) length %zu seq %u request %d", channelName(connection.channel),
            static_cast<unsigned long>(connection.serial), request.head.MessageID, shape ? shape->name : "unknown",
            length, request.head.SeqNo, request.head.RequestId);
    if (!shape) {
        flag(Violation::UnknownMessage, request, "message not served on this channel");
    } else if (!lengthAccepted(*shape, length)) {
        flag(Violation::Length, request, shape->name);
    } else if (checkFrame(request, &connection, nullptr)) {
        // Trade and any channel other than Manager and Query go to the trade desk.
        switch (connection.channel) {
            case Channel::Manager:
                managerDesk(request);
                break;
            case Channel::Query:
                queryDesk(request);
                break;
            default:
                tradeDesk(request);
                break;
        }
    }

    ChannelFaults& faults = m_config.faults.of(connection.channel);
    // framesIn was raised before the checks, so rejected frames count too. With closeAfterFrames
    // 3, the third frame is still handled. Then closeWhenFlushed is set and the reader stopped, so
    // answers already queued go out but no later frame is cut.
    if (faults.closeAfterFrames != 0 && connection.framesIn >= faults.closeAfterFrames && !connection.dead) {
        log("%s conn=%lu closing after %lu frames (fault)", channelName(connection.channel),
            static_cast<unsigned long>(connection.serial), static_cast<unsigned long>(connection.framesIn));
        connection.closeWhenFlushed = true;
        connection.reader.stop();
        // A one-time drop: the client's next connection is left alone, however
        // soon it comes.
        if (faults.closeOnce) faults.closeAfterFrames = 0;
    }
}

void Counter::onDatagramFrame(const sockaddr_in& peer, const uint8_t* frame, size_t length) {
    // Datagrams belong to no Connection, so they have no framesIn, no dead check and no close
    // fault.
    m_tap.record(Channel::Udp, frame, length);
    ++m_stats.framesReceived;
    Request request{};
    request.channel = Channel::Udp;
    request.reply.udp = true;
    request.reply.udpPeer = peer;
    std::memcpy(&request.head, frame, sizeof(request.head));
    request.body = frame + kRequestHeaderBytes;

    const RequestShape* shape = findRequest(Channel::Udp, request.head.MessageID);
    if (!shape) {
        flag(Violation::UnknownMessage, request, "message not served on the UDP port");
    } else if (!lengthAccepted(*shape, length)) {
        flag(Violation::Length, request, shape->name);
    } else if (checkFrame(request, nullptr, &peer)) {
        // Answers of UDP orders travel on the session's trade connection when
        // there is one, as the library reads them there.
        if (request.session && request.session->tradeConnection != 0) {
            // If the serial no longer names a connection, the reply stays a datagram to the
            // sender.
            if (Connection* trade = m_io.connection(request.session->tradeConnection)) {
                request.reply.udp = false;
                request.reply.connection = trade;
            }
        }
        tradeDesk(request);
    }
}

void Counter::onStreamViolation(Connection* connection, Violation violation, size_t detail) {
    // Every violation is counted, whether or not it is logged. Strict mode closes a TCP connection
    // at once, and a null connection, the UDP case, is never closed.
    m_violations.add(violation);
    logViolation("violation %s on %s conn=%lu (%zu)", violationName(violation),
                 connection ? channelName(connection->channel) : "udp",
                 connection ? static_cast<unsigned long>(connection->serial) : 0UL, detail);
    if (connection && m_config.strict) m_io.closeNow(*connection);
}

void Counter::joinTrade(Connection& connection, Session& session) {
    // Links both ways, session to connection serial and connection to session id. It also clears
    // the awaited port so a later connection from that port does not join.
    connection.hasSession = true;
    connection.sessionId = session.id;
    session.tradeConnection = connection.serial;
    session.awaitedTradePort = 0;
}

void Counter::onAccepted(Connection& connection) {
    // ntohs converts the peer's client port to host order before it is compared with the port the
    // session announced.
    if (connection.channel != Channel::Trade) return;
    // A hardware channel may name its trade connection (over the query
    // channel) before the connection was accepted here.
    if (Session* session = m_sessions.awaitingTradePort(ntohs(connection.peer.sin_port)))
        joinTrade(connection, *session);
}

void Counter::onClosed(Connection& connection) {
    if (!connection.hasSession) return;
    // A session id that no longer resolves leaves nothing to unlink.
    Session* session = m_sessions.find(connection.sessionId);
    if (!session) return;
    if (session->tradeConnection == connection.serial) {
        session->tradeConnection = 0;
        // Losing the trade connection also resets traderInitialised for that session.
        session->traderInitialised = false;
    }
    // A login ends with the connection that made it; its trade link with it.
    if (session->loginConnection == connection.serial) m_sessions.close(connection.sessionId);
}

uint16_t Counter::judgeLogin(const std::string& accountId, const std::string& password, const std::string& tradingDay,
                             bool manager, Account*& account) {
    // account stays null on every refusal path. Only authenticate may set it.
    account = nullptr;
    const FaultConfig& faults = m_config.faults;
    // A configured refusal wins over everything, but only when its code is non-zero and this kind
    // of login is selected.
    if (faults.refuseLoginCode != 0 && (manager ? faults.refuseManagerLogin : faults.refuseQueryLogin))
        return faults.refuseLoginCode;
    // A re-login names the trading day of its first login; another day is refused.
    if (!tradingDay.empty() && tradingDay != m_tradingDay) return error::kTradingDayMismatch;
    return m_book.authenticate(accountId, password, account);
}

}  // namespace counter_sim
