// The counter proper: takes the frames cut from each channel, checks them,
// and answers them from its sessions and its paper-trading book. The event
// loop (server.h) owns the sockets; this class owns the business.
#ifndef ORVO_COUNTER_SIM_COUNTER_H
#define ORVO_COUNTER_SIM_COUNTER_H

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>

#include "OrvoSecuritiesUserApiStruct.h"
#include "connection.h"
#include "credential_cipher.h"
#include "frame_tap.h"
#include "outbox.h"
#include "paper_book.h"
#include "session_table.h"
#include "sim_config.h"
#include "violations.h"

namespace counter_sim {

struct Ports {
    uint16_t manager = 0;
    uint16_t query = 0;
    uint16_t trade = 0;
    uint16_t udp = 0;
};

// What the counter needs from the event loop.
class CounterIo : public Outbox {
public:
    virtual Connection* connection(uint64_t serial) = 0;
    // The trade connection whose client side uses `port`, if any.
    virtual Connection* tradeConnectionFromPort(uint16_t port) = 0;
    virtual void closeNow(Connection& connection) = 0;
    virtual const Ports& ports() const = 0;
};

// One request as the desks see it.
struct Request {
    Channel channel;
    Connection* connection;  // null for a datagram
    Destination reply;       // where answers go
    COrvoFairReqHeadField head;
    const uint8_t* body;
    Session* session;  // the checked session, or null before login
};

struct CounterStats {
    uint64_t framesReceived = 0;
    uint64_t ordersReceived = 0;
    uint64_t heartbeatsReceived = 0;
    uint64_t loginsGranted = 0;
    uint64_t loginsRefused = 0;
};

class Counter {
public:
    Counter(SimConfig& config, CounterIo& io, ViolationCounters& violations);

    // One frame received on a TCP connection.
    void onFrame(Connection& connection, const uint8_t* frame, size_t length);
    // One frame of a datagram received on the UDP trade port.
    void onDatagramFrame(const sockaddr_in& peer, const uint8_t* frame, size_t length);
    // A frame that could not be cut: garbage or an impossible length.
    void onStreamViolation(Connection* connection, Violation violation, size_t detail);
    // A connection was accepted.
    void onAccepted(Connection& connection);
    // The connection is going away.
    void onClosed(Connection& connection);

    const std::string& tradingDay() const { return m_tradingDay; }
    const CounterStats& stats() const { return m_stats; }
    PaperBook& book() { return m_book; }
    FrameTap& tap() { return m_tap; }

private:
    // Checking (frame_checks.cpp).
    bool checkFrame(Request& request, Connection* connection, const sockaddr_in* peer);
    Session* resolveSession(Request& request, Connection* connection);
    void checkSequence(Request& request, Connection* connection);
    void flag(Violation violation, const Request& request, const char* detail);
    void joinTrade(Connection& connection, Session& session);

    // Desks, one per channel (manager_desk.cpp, query_desk.cpp, trade_desk.cpp).
    void managerDesk(Request& request);
    void queryDesk(Request& request);
    void tradeDesk(Request& request);

    // Manager channel.
    void managerLogin(Request& request, const COrvoReqUserLoginManagerField& login);
    void managerLogout(Request& request);
    void btTransfer(Request& request);
    void queryBtTransfers(Request& request);
    void queryBtFund(Request& request);
    void accountInit(Request& request);

    // Query channel.
    void queryLogin(Request& request, const COrvoReqUserLoginField& login);
    void queryLogout(Request& request);
    void initTrader(Request& request);
    void updatePassword(Request& request);
    void updateEncryptedPassword(Request& request);
    void transferFunds(Request& request, bool in);
    void transferPosition(Request& request, bool in);
    void inOutPosition(Request& request);
    bool answerQuery(Request& request);  // query_answers.cpp; false: not a query

    // Trade channel.
    void insertOrder(Request& request, const COrvoReqOrderInsertField& order);
    void echoOrder(Request& request, const COrvoReqOrderInsertField& order);
    void cancelOrder(Request& request);
    void optionOperation(Request& request);

    // Helpers.
    Reply replyTo(const Request& request) const;
    // The fields both login answers share, filled from the login request.
    template <class Answer, class Login>
    Answer loginAnswer(const Login& login) const;
    uint16_t judgeLogin(const std::string& accountId, const std::string& password, const std::string& tradingDay,
                        bool manager, Account*& account);
    // Events, unless quiet; violations, unless their logging is off.
    void log(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void logViolation(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void write(const char* format, va_list args) const;

    SimConfig& m_config;
    CounterIo& m_io;
    ViolationCounters& m_violations;
    PaperBook m_book;
    FrameTap m_tap;
    SessionTable m_sessions;
    std::string m_tradingDay;
    CounterStats m_stats;
    uint32_t m_echoSysId = 1;            // order numbers of echo mode (no book)
    uint32_t m_optionSysId = 900000001;  // numbers of acknowledged option operations
};

// Copies a fixed-width text field into a string (stops at the first NUL).
template <size_t N>
std::string fieldText(const char (&field)[N]) {
    size_t length = 0;
    while (length < N && field[length] != '\0') ++length;
    return std::string(field, length);
}
template <size_t N>
std::string fieldText(const unsigned char (&field)[N]) {
    return fieldText(reinterpret_cast<const char(&)[N]>(field));
}

// Writes a string into a fixed-width text field, zero-filled, cut to fit.
template <size_t N>
void setField(char (&field)[N], const std::string& text) {
    size_t length = text.size() < N ? text.size() : N;
    std::memcpy(field, text.data(), length);
    std::memset(field + length, 0, N - length);
}
template <size_t N>
void setField(unsigned char (&field)[N], const std::string& text) {
    setField(reinterpret_cast<char(&)[N]>(field), text);
}

template <class Answer, class Login>
Answer Counter::loginAnswer(const Login& login) const {
    Answer answer{};
    setField(answer.TradingDay, m_tradingDay);
    setField(answer.LoginTime, PaperBook::clockTime().substr(0, 8));
    std::memcpy(answer.AccountID, login.AccountID, sizeof(answer.AccountID));
    answer.Operway = login.Operway;
    answer.SubClientIndex = login.SubClientIndex;
    answer.IsInternetConnect = m_config.internetConnect;
    return answer;
}

// The plain login record inside an encrypted one (which starts with it):
// the client zeroed the plain account and password and sent them encrypted.
template <class Plain, class Encrypted>
Plain decryptLogin(const uint8_t* body) {
    Encrypted encrypted;
    std::memcpy(&encrypted, body, sizeof(encrypted));
    Plain login;
    static_assert(sizeof(Plain) < sizeof(Encrypted), "the encrypted record extends the plain one");
    std::memcpy(&login, &encrypted, sizeof(login));
    setField(login.AccountID, decryptCredential(fieldText(encrypted.EnAccountID)));
    setField(login.Password, decryptCredential(fieldText(encrypted.EnPassword)));
    return login;
}

}  // namespace counter_sim

#endif  // ORVO_COUNTER_SIM_COUNTER_H
