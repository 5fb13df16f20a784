// The query channel: login and logout, trader initialisation of hardware
// channels, password changes, and the fund and position transfers. The
// queries themselves are answered in query_answers.cpp.
#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "counter.h"
#include "credential_cipher.h"
#include "message_table.h"

namespace counter_sim {

namespace {

// The two direction characters. inOutPosition accepts only these two, and transferFunds writes
// them into the push it sends to the trade channel.
constexpr char kInOutIn = '1';
constexpr char kInOutOut = '2';
// kInvalidInOutDirection answers an in-out request whose direction is neither character.
// kWrongAccount answers trader initialisation and password changes whose account differs from the
// session's account.
constexpr uint16_t kInvalidInOutDirection = 55103;
constexpr uint16_t kWrongAccount = 55016;

// Error texts of the 256-byte extended form.
const char* refusalText(uint16_t code) {
    // Any code not listed here falls to the default text. The text is sent only under the
    // long-error-text fault, or in the error message of a fund transfer answer.
    switch (code) {
        case error::kWrongPassword:
            return "counter_sim: wrong password";
        case error::kAccountUnknown:
            return "counter_sim: account does not exist";
        case error::kTradingDayMismatch:
            return "counter_sim: trading day of the re-login differs from the counter's";
        case error::kInsufficientFunds:
            return "counter_sim: insufficient available funds for the transfer";
        case error::kAmountNotPositive:
            return "counter_sim: transfer amount must be positive";
        default:
            return "counter_sim: refused by fault injection";
    }
}

}  // namespace

// Dispatches on the message id. Encrypted login is decrypted into the plain login record first, so
// both login forms share queryLogin. Ids 55, 57 and 71 are the position transfers, answered with
// 56, 58 and 72. Every other id, known or not, goes to answerQuery.
void Counter::queryDesk(Request& request) {
    switch (request.head.MessageID) {
        case msg::kLogin: {
            COrvoReqUserLoginField login;
            // The body is copied into a local record, which needs at least a full record's bytes
            // in the body.
            std::memcpy(&login, request.body, sizeof(login));
            queryLogin(request, login);
            break;
        }
        case msg::kEncryptedLogin:
            queryLogin(request, decryptLogin<COrvoReqUserLoginField, COrvoReqUserEncryptionLoginField>(request.body));
            break;
        case msg::kLogout:
            queryLogout(request);
            break;
        case msg::kInitTrader:
            initTrader(request);
            break;
        case msg::kUpdatePassword:
            updatePassword(request);
            break;
        case msg::kEncryptedUpdatePassword:
            updateEncryptedPassword(request);
            break;
        case msg::kInFund:
            transferFunds(request, true);
            break;
        case msg::kOutFund:
            transferFunds(request, false);
            break;
        case 55:
            transferPosition(request, true);
            break;
        case 57:
            transferPosition(request, false);
            break;
        case 71:
            inOutPosition(request);
            break;
        default:
            answerQuery(request);
            break;
    }
}

// A refused login only echoes the login, together with market and trade type, and changes no
// session. A granted one replaces any session the connection holds and answers with the trade
// endpoints, the session and token, and the heartbeat settings. It then optionally replays the
// flow.
void Counter::queryLogin(Request& request, const COrvoReqUserLoginField& login) {
    Connection& connection = *request.connection;
    std::string accountId = fieldText(login.AccountID);
    Account* account = nullptr;
    // A result of 0 means granted. Only then does the code use account, which judgeLogin sets.
    uint16_t refusal = judgeLogin(accountId, fieldText(login.Password), fieldText(login.TradingDay), false, account);

    // The answer is built from the login echo before the outcome is known, so refusal and grant
    // carry the same echoed fields.
    auto answer = loginAnswer<COrvoRspUserLoginField>(login);
    answer.Market = m_config.market;
    answer.TradeType = m_config.tradeType;
    Reply reply(m_io, request.reply, request.head.RequestId, m_config.market);
    if (refusal != 0) {
        ++m_stats.loginsRefused;
        log("login of %s refused with %u", accountId.c_str(), refusal);
        if (m_config.faults.longErrorText)
            reply.sendWithLongText(msg::kLoginAnswer, answer, refusal, refusalText(refusal));
        else
            reply.send(msg::kLoginAnswer, answer, refusal);
        return;
    }
    // A second login on the same connection closes the old session first, so the connection holds
    // only the new one.
    if (connection.hasSession) m_sessions.close(connection.sessionId);
    Session& session = m_sessions.open(false, account, m_config.market, connection.serial);
    session.flowRebuild = login.FlowRebuildFlag;
    connection.hasSession = true;
    connection.sessionId = session.id;
    ++m_stats.loginsGranted;

    // These are the ports the server actually bound; with a configured port of 0, that is the port
    // the kernel chose.
    const Ports& ports = m_io.ports();
    answer.MaxUserLocalID = account->maxUserLocalId;
    answer.SessionId = session.id;
    answer.Token = session.token;
    answer.TradeFlag = m_config.tradeFlag;
    setField(answer.TradeDestIp, m_config.address);
    answer.TradeDestPort = ports.trade;
    answer.HeartBeatInterval = m_config.heartbeatInterval;
    answer.HeartBeatTimeout = m_config.heartbeatTimeout;
    setField(answer.UdpTradeDestIp, m_config.address);
    answer.UdpTradeDestPort = ports.udp;
    // The four bytes are copied in host order whatever SystemFeatures' declared type. With UDP
    // supported the value is 1; without it, 0.
    uint32_t features = m_config.udpSupported ? 1u : 0u;  // bit 0: UDP trading supported
    std::memcpy(&answer.SystemFeatures, &features, sizeof(features));
    log("login of %s: session %d token %u", accountId.c_str(), session.id, session.token);
    reply.send(msg::kLoginAnswer, answer);

    // A requested flow rebuild replays the account's order flow: one 52
    // with the number of orders of the day, then the rebuild-finished push.
    if (session.flowRebuild >= 1 && session.flowRebuild <= 3) {
        COrvoRspQryOrderFlowField flow{};
        setField(flow.AccountID, accountId);
        flow.FlowCount = static_cast<TOrvoFlowCountType>(account->orders.size());
        flow.Market = m_config.market;
        reply.send(msg::kOrderFlow, flow);
        COrvoRspRebuildFinishField finished{};
        setField(finished.AccountID, accountId);
        reply.send(msg::kRebuildFinished, finished, m_config.faults.rebuildErrorCode);
    }
}

// Expects the request to carry a session. The answer and the log read the session, so they come
// before m_sessions.close.
void Counter::queryLogout(Request& request) {
    Session& session = *request.session;
    COrvoRspUserLogoutField answer{};
    setField(answer.TradingDay, m_tradingDay);
    // Only the first eight characters of the clock text are used.
    setField(answer.LogoutTime, PaperBook::clockTime().substr(0, 8));
    answer.MaxUserLocalID = session.account->maxUserLocalId;
    setField(answer.AccountID, session.account->accountId);
    answer.SessionId = session.id;
    replyTo(request).send(msg::kLogoutAnswer, answer);
    log("logout of %s: session %d", session.account->accountId.c_str(), session.id);
    // connection() yields null for serial 0 and for dead connections, so a session never joined to
    // a trade connection skips this step. Clearing hasSession stops the heartbeats that
    // housekeeping sends.
    if (Connection* trade = m_io.connection(session.tradeConnection)) trade->hasSession = false;
    request.connection->hasSession = false;
    m_sessions.close(session.id);
}

// Echoes the account id. On a mismatch it answers kWrongAccount and changes nothing. Otherwise it
// may attach the trade connection, record the UDP peer, and mark the session initialised.
void Counter::initTrader(Request& request) {
    COrvoReqInitTraderField init;
    std::memcpy(&init, request.body, sizeof(init));
    Session& session = *request.session;
    COrvoRspInitTraderField answer{};
    std::memcpy(answer.AccountID, init.AccountID, sizeof(answer.AccountID));
    Reply reply = replyTo(request);
    if (fieldText(init.AccountID) != session.account->accountId) {
        reply.send(msg::kInitTraderAnswer, answer, kWrongAccount);
        return;
    }
    // Over the query channel (hardware channel) the trade connection is found
    // by the source port the client names.
    if (request.channel == Channel::Query) {
        // Matches a live trade connection by its remote port, in host order. When none is
        // connected yet, the port is stored in awaitedTradePort instead.
        if (Connection* trade = m_io.tradeConnectionFromPort(init.TradeSrcPort))
            joinTrade(*trade, session);
        else
            session.awaitedTradePort = init.TradeSrcPort;
    }
    unsigned char udpTradeFlag;  // a byte from the wire: not always 0 or 1
    std::memcpy(&udpTradeFlag, &init.UdpTradeFlag, sizeof(udpTradeFlag));
    if (udpTradeFlag != 0) {
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        // sin_port must be in network order, while the request carries the port as a plain number.
        peer.sin_port = htons(init.UdpTradeSrcPort);
        // inet_pton returns 1 only for a valid IPv4 text. Otherwise the earlier UDP peer, if any,
        // is left as it was, and the request still succeeds.
        if (inet_pton(AF_INET, fieldText(init.UdpTradeSrcIp).c_str(), &peer.sin_addr) == 1) {
            session.udpPeer = peer;
            session.udpPeerKnown = true;
        }
    }
    session.traderInitialised = true;
    log("trader initialised for session %d over the %s channel", session.id, channelName(request.channel));
    reply.send(msg::kInitTraderAnswer, answer);
}

// On an account mismatch, changePassword is never called. The answer is a byte copy of the
// request, so both passwords come back as sent, with the result as the error id.
void Counter::updatePassword(Request& request) {
    COrvoReqUserPasswordUpdateField update;
    std::memcpy(&update, request.body, sizeof(update));
    uint16_t result = fieldText(update.AccountID) != request.session->account->accountId
                          ? kWrongAccount
                          : m_book.changePassword(*request.session->account, fieldText(update.OldPassword),
                                                  fieldText(update.NewPassword));
    COrvoRspUserPasswordUpdateField answer{};
    // The build fails if the two records ever differ in size, which the whole-record copy below
    // relies on.
    static_assert(sizeof(answer) == sizeof(update), "the answer mirrors the request");
    std::memcpy(&answer, &update, sizeof(answer));
    replyTo(request).send(msg::kUpdatePasswordAnswer, answer, result);
}

// The decrypted account id is compared with the session's account. The passwords are decrypted
// only when it matches, since the ternary evaluates one branch. The answer echoes the encrypted
// fields, not the decrypted text.
void Counter::updateEncryptedPassword(Request& request) {
    COrvoReqUserEncryptionPasswordUpdateField update;
    std::memcpy(&update, request.body, sizeof(update));
    std::string accountId = decryptCredential(fieldText(update.EnAccountID));
    uint16_t result =
        accountId != request.session->account->accountId
            ? kWrongAccount
            : m_book.changePassword(*request.session->account, decryptCredential(fieldText(update.EnOldPassword)),
                                    decryptCredential(fieldText(update.EnNewPassword)));
    COrvoRspUserEncryptionPasswordUpdateField answer{};
    std::memcpy(answer.EnAccountID, update.EnAccountID, sizeof(answer.EnAccountID));
    std::memcpy(answer.EnNewPassword, update.EnNewPassword, sizeof(answer.EnNewPassword));
    std::memcpy(answer.EnOldPassword, update.EnOldPassword, sizeof(answer.EnOldPassword));
    replyTo(request).send(msg::kEncryptedUpdatePasswordAnswer, answer, result);
}

// Available funds and cash are captured before the book call; the answer reports them next to the
// values read after the call, whatever the result. Fundbal and AftCashbal both carry the cash
// after the call.
void Counter::transferFunds(Request& request, bool in) {
    COrvoReqCapTransferField transfer;
    std::memcpy(&transfer, request.body, sizeof(transfer));
    Account& account = *request.session->account;
    double availableBefore = account.available();
    double cashBefore = account.cash;
    double amount = transfer.Fundamt;
    uint16_t result = m_book.transferFunds(account, in, amount, false);

    COrvoRspCapTransferField answer{};
    std::memcpy(answer.OrgID, transfer.OrgID, sizeof(answer.OrgID));
    std::memcpy(answer.AccountID, transfer.AccountID, sizeof(answer.AccountID));
    answer.Currency = transfer.Currency;
    answer.BefFundavl = availableBefore;
    answer.AftFundavl = account.available();
    answer.Fundbal = account.cash;
    answer.BefCashbal = cashBefore;
    answer.AftCashbal = account.cash;
    answer.Fundamt = amount;
    answer.TransferType = transfer.TransferType;
    uint8_t id = in ? msg::kInFundAnswer : msg::kOutFundAnswer;
    Reply reply = replyTo(request);
    if (result != 0) {
        // The error id and short text go into the record even when the long-text form is sent as
        // well.
        answer.ctErrorId = result;
        setField(answer.ctErrorMsg, refusalText(result));
        if (m_config.faults.longErrorText)
            reply.sendWithLongText(id, answer, result, refusalText(result));
        else
            reply.send(id, answer, result);
        return;
    }
    // Reads the newest fund transfer record, so it relies on a granted transfer having appended
    // one. On refusal the list is not read.
    answer.Sno = account.fundTransfers.back().serial;
    reply.send(id, answer);

    // The trade channel learns of the cash movement too.
    if (Connection* trade = m_io.connection(request.session->tradeConnection)) {
        COrvoRtnCapTransferDetailsField details{};
        std::memcpy(details.AccountID, transfer.AccountID, sizeof(details.AccountID));
        details.Fundamt = amount;
        details.Direction = in ? kInOutIn : kInOutOut;
        setField(details.Time, account.fundTransfers.back().time.substr(0, 8));
        details.Available = account.available();
        details.Market = request.session->market;
        Destination to;
        to.connection = trade;
        Reply(m_io, to, request.head.RequestId, request.session->market).send(127, details);
    }
}

// A volume of 0 or less is refused with kPositionCheck before the book is asked, which also keeps
// the cast to uint64_t from wrapping a negative number. stkeffect is signed: 300 in gives 300, 300
// out gives -300. Inbound answers use 56, outbound 58.
void Counter::transferPosition(Request& request, bool in) {
    COrvoReqPosTransferField transfer;
    std::memcpy(&transfer, request.body, sizeof(transfer));
    Account& account = *request.session->account;
    int32_t volume = transfer.Volume;
    uint16_t result = volume <= 0 ? error::kPositionCheck
                                  : m_book.transferPosition(account, fieldText(transfer.SecuritiesID), in,
                                                            static_cast<uint64_t>(volume));
    COrvoRspPosTransferField answer{};
    std::memcpy(answer.OrgID, transfer.OrgID, sizeof(answer.OrgID));
    std::memcpy(answer.AccountID, transfer.AccountID, sizeof(answer.AccountID));
    std::memcpy(answer.InvestorID, transfer.InvestorID, sizeof(answer.InvestorID));
    std::memcpy(answer.SecuritiesID, transfer.SecuritiesID, sizeof(answer.SecuritiesID));
    if (result == 0) {
        answer.Sno = account.positionTransfers.back().serial;
        answer.stkeffect = in ? volume : -volume;
    } else {
        setField(answer.ptErrorMsg, "counter_sim: position transfer refused");
    }
    replyTo(request).send(in ? 56 : 58, answer, result);
}

// The direction is checked first, and Volume goes to the book as sent. The answer always echoes
// volume and direction, with ctErrorId equal to the result, 0 on success. On success the push
// follows the answer 72 on the same connection.
void Counter::inOutPosition(Request& request) {
    COrvoReqInOutPositionField transfer;
    std::memcpy(&transfer, request.body, sizeof(transfer));
    Account& account = *request.session->account;
    char direction = transfer.InOutDirection;
    uint16_t result = direction != kInOutIn && direction != kInOutOut
                          ? kInvalidInOutDirection
                          : m_book.transferPosition(account, fieldText(transfer.SecuritiesID), direction == kInOutIn,
                                                    transfer.Volume);
    COrvoRspInOutPositionField answer{};
    std::memcpy(answer.AccountID, transfer.AccountID, sizeof(answer.AccountID));
    std::memcpy(answer.SecuritiesID, transfer.SecuritiesID, sizeof(answer.SecuritiesID));
    answer.Volume = transfer.Volume;
    answer.InOutDirection = direction;
    if (result == 0) answer.Sno = account.positionTransfers.back().serial;
    answer.ctErrorId = result;
    Reply reply = replyTo(request);
    reply.send(72, answer, result);
    if (result != 0) return;

    COrvoRtnInOutPositionField push{};
    std::memcpy(push.AccountID, transfer.AccountID, sizeof(push.AccountID));
    std::memcpy(push.SecuritiesID, transfer.SecuritiesID, sizeof(push.SecuritiesID));
    push.Market = request.session->market;
    push.Volume = transfer.Volume;
    push.InOutDirection = direction;
    reply.send(msg::kInOutPositionPush, push);
}

}  // namespace counter_sim
