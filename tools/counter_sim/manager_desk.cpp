// The manager channel: login and logout, fund transfers with their push,
// transfer records, the fund query, and the common-function account
// initialisation that arrives on the same port.
#include <cstdio>

#include "counter.h"
#include "credential_cipher.h"
#include "message_table.h"

namespace counter_sim {

namespace {
// Direction of a manager fund transfer: '1' into the fast system, '2' out.
constexpr char kTransferIn = '1';
}  // namespace

// Dispatches a manager-channel frame by its message id; an id without a case gets no answer. Each
// handler copies the body into a local record with memcpy rather than reading the frame bytes in
// place.
void Counter::managerDesk(Request& request) {
    switch (request.head.MessageID) {
        case msg::kManagerLogin: {
            COrvoReqUserLoginManagerField login;
            std::memcpy(&login, request.body, sizeof(login));
            managerLogin(request, login);
            break;
        }
        case msg::kManagerEncryptedLogin:
            // The encrypted record is turned into the plain login record, so both kinds of login
            // share managerLogin.
            managerLogin(request, decryptLogin<COrvoReqUserLoginManagerField, COrvoReqUserEncryptionLoginManagerField>(
                                      request.body));
            break;
        case msg::kManagerLogout:
            managerLogout(request);
            break;
        case msg::kBtTransfer:
            btTransfer(request);
            break;
        case msg::kQryBtTransfer:
            queryBtTransfers(request);
            break;
        case msg::kQryBtFund:
            queryBtFund(request);
            break;
        case msg::kAccountInit:
            accountInit(request);
            break;
        default:
            break;
    }
}

void Counter::managerLogin(Request& request, const COrvoReqUserLoginManagerField& login) {
    Connection& connection = *request.connection;
    std::string accountId = fieldText(login.AccountID);
    Account* account = nullptr;
    // refusal stays 0 only for an accepted login, and account is what the session opens with.
    uint16_t refusal = judgeLogin(accountId, fieldText(login.Password), fieldText(login.TradingDay), true, account);
    // The four markets of the counter; NUL leaves the choice to the counter.
    const bool knownMarket = login.Market == 0 || (login.Market >= '1' && login.Market <= '4');
    // A bad market only replaces an otherwise accepted result, so a wrong password is reported
    // ahead of it.
    if (refusal == 0 && !knownMarket) refusal = error::kWrongMarket;

    auto answer = loginAnswer<COrvoRspUserLoginManagerField>(login);
    // The login's market wins and NUL falls back to the configured one. For example, Market '3' is
    // answered with '3', and Market 0 with m_config.market.
    char market = login.Market != 0 ? login.Market : m_config.market;
    if (refusal != 0) {
        ++m_stats.loginsRefused;
        log("manager login of %s refused with %u", accountId.c_str(), refusal);
        // No session exists on refusal, so the reply is built straight from the request's reply
        // target and request id.
        Reply(m_io, request.reply, request.head.RequestId, market).send(msg::kManagerLoginAnswer, answer, refusal);
        return;
    }
    // A second login on the same connection closes the earlier session first, so a connection
    // holds at most one session.
    if (connection.hasSession) m_sessions.close(connection.sessionId);
    Session& session = m_sessions.open(true, account, market, connection.serial);
    connection.hasSession = true;
    connection.sessionId = session.id;
    request.session = &session;
    ++m_stats.loginsGranted;

    // This id and token are what resolveSession later demands in every request header of this
    // login.
    answer.SessionId = session.id;
    answer.Token = session.token;
    answer.HeartBeatInterval = m_config.heartbeatInterval;
    answer.HeartBeatTimeout = m_config.heartbeatTimeout;
    if (m_config.sendCounterUrl) {
        char url[64];
        // Points the client at this simulator's query port under the configured address. snprintf
        // cuts anything past 63 characters.
        std::snprintf(url, sizeof(url), "tcp://%s:%u", m_config.address.c_str(), m_io.ports().query);
        setField(answer.CounterUrl, url);
    }
    log("manager login of %s: session %d", accountId.c_str(), session.id);
    replyTo(request).send(msg::kManagerLoginAnswer, answer);
}

void Counter::managerLogout(Request& request) {
    COrvoReqUserLogoutManagerField logout;
    std::memcpy(&logout, request.body, sizeof(logout));
    COrvoRspUserLogoutManagerField answer{};
    setField(answer.TradingDay, m_tradingDay);
    setField(answer.LogoutTime, PaperBook::clockTime().substr(0, 8));
    std::memcpy(answer.AccountID, logout.AccountID, sizeof(answer.AccountID));
    answer.SessionId = request.session->id;
    // The answer goes out while the session still exists. Once it is closed, the connection has no
    // session and its later requests are flagged as before login.
    replyTo(request).send(msg::kManagerLogoutAnswer, answer);
    request.connection->hasSession = false;
    m_sessions.close(request.session->id);
}

void Counter::btTransfer(Request& request) {
    COrvoReqBTCapTransferManagerField transfer;
    std::memcpy(&transfer, request.body, sizeof(transfer));
    Account& account = *request.session->account;
    // Any direction other than '1' is handled as a transfer out.
    bool in = transfer.Direction == kTransferIn;
    double amount = transfer.Fundamt;
    uint16_t result = m_book.transferFunds(account, in, amount, true);

    COrvoRspBTCapTransferManagerField answer{};
    std::memcpy(answer.OrgID, transfer.OrgID, sizeof(answer.OrgID));
    std::memcpy(answer.AccountID, transfer.AccountID, sizeof(answer.AccountID));
    answer.Currency = transfer.Currency;
    answer.Fundamt = amount;
    answer.Direction = transfer.Direction;
    // Only a successful transfer has a record, and its serial is taken from the newest entry of
    // account.fundTransfers.
    if (result == 0) answer.UniqueNumber = static_cast<int32_t>(account.fundTransfers.back().serial);
    Reply reply = replyTo(request);
    reply.send(msg::kBtTransferAnswer, answer, result);
    // The push follows only a successful answer, on the same reply target.
    if (result != 0) return;

    COrvoRtnBtCapTransferManagerField push{};
    // This relies on the push starting with the answer's fields in the same layout; Status '1' is
    // then set on top.
    std::memcpy(&push, &answer, sizeof(answer));  // same leading fields
    push.Status = '1';
    reply.send(msg::kBtTransferPush, push);
}

void Counter::queryBtTransfers(Request& request) {
    Account& account = *request.session->account;
    std::vector<COrvoRspQryBTCapTransferManagerField> records;
    for (const FundTransfer& transfer : account.fundTransfers) {
        // Only transfers with the manager flag are listed. Each record is rebuilt from the
        // account, with currency '0' and status '1'.
        if (!transfer.manager) continue;
        COrvoRspQryBTCapTransferManagerField& record = records.emplace_back();
        record = {};
        record.UniqueNumber = static_cast<int32_t>(transfer.serial);
        setField(record.AccountID, account.accountId);
        record.Currency = '0';
        record.Fund = transfer.amount;
        record.Direction = transfer.in ? kTransferIn : '2';
        // Takes the first eight characters of the stored time.
        setField(record.Time, transfer.time.substr(0, 8));
        record.Status = '1';
    }
    replyTo(request).sendAll<COrvoRspQryBTCapTransferManagerField>(msg::kQryBtTransferAnswer, records,
                                                                   error::kNoRecords);
}

void Counter::queryBtFund(Request& request) {
    const Account& account = *request.session->account;
    COrvoRspQryClientAccountFundManagerField answer{};
    setField(answer.AccountID, account.accountId);
    answer.AvailableFund = account.available();
    // AvailableFund and AvailableCash both report account.available().
    answer.AvailableCash = account.available();
    answer.FrozeCapital = account.frozenCash;
    answer.InitTotalFund = account.initialCash;
    answer.SellFund = account.sellFund;
    answer.BuyFund = account.buyFund;
    answer.Market = request.session->market;
    replyTo(request).send(msg::kQryBtFundAnswer, answer);
}

void Counter::accountInit(Request& request) {
    COrvoReqAccountInitField init;
    std::memcpy(&init, request.body, sizeof(init));
    Account* account = nullptr;
    // Checks account and password only and opens no session; result is sent as the answer's error
    // code.
    uint16_t result = m_book.authenticate(fieldText(init.AccountID), fieldText(init.Password), account);
    COrvoRspCommonFuncField answer{};
    std::memcpy(answer.CommandNum, init.CommandNum, sizeof(answer.CommandNum));
    char market = init.Market != 0 ? init.Market : m_config.market;
    // As with a refused login, the reply is built without a session, using the request's market or
    // the configured one.
    Reply(m_io, request.reply, request.head.RequestId, market).send(msg::kCommonFuncAnswer, answer, result);
}

}  // namespace counter_sim
