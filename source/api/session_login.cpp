// Login, logout, re-login, trader initialisation, password change and
// account initialisation of the API object.
//
// The application's calls only validate, store the credentials, build the
// login records and register the first front; the control threads connect
// and send; the response handlers complete each step.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "api/OrvoSecuritiesCommApi.h"
#include "api/request_host.h"
#include "api/request_pattern.h"
#include "api/session_texts.h"
#include "log/api_log.h"
#include "pipeline/api_disruptor.h"

namespace {

// Upper limits on characters taken from caller text. A length check compares the bounded length
// against these, so a 16-character account makes boundedLength return 16, which is above 15, and
// the login is refused with code 7.
constexpr std::size_t kAccountMax = 15;
constexpr std::size_t kPasswordMax = 10;
constexpr std::size_t kAppIdMax = 29;
constexpr std::size_t kAppIdExtMax = 11;
// Copied unchanged into the AuthCode field of both the manager and the query login record.
constexpr char kAuthCode[] = "7146";

// Length of a possibly null text, never reading beyond `limit` + 1.
std::size_t boundedLength(const char* text, std::size_t limit) {
    // Scanning at most limit + 1 characters is enough to tell "too long" from "fits" without
    // walking an unterminated or very long text. For example, with limit 10 and a 20-character
    // password it returns 11. A null pointer counts as length 0.
    return text == nullptr ? 0 : strnlen(text, limit + 1);
}

// Copies at most `max` characters (and never more than the field holds).
template <typename Char, std::size_t N>
void putText(Char (&field)[N], const std::string& text, std::size_t max = N) {
    // Byte-sized characters are required so that N, max and the memcpy count are all the same
    // unit.
    static_assert(sizeof(Char) == 1, "a text field");
    // The whole field is zeroed before the copy, so bytes past the copied text never keep data
    // from an earlier use of the same template.
    std::memset(field, 0, N);
    // The copy length is the smallest of the text length, the caller's limit and the field size.
    // For example, a 20-character string put into a 16-byte field with max 15 copies 15
    // characters.
    std::memcpy(field, text.data(), std::min({text.size(), max, N}));
}

// C-string overload. strnlen is bounded by N, so the source is read for at most N bytes. A null
// text leaves the field all zero.
template <typename Char, std::size_t N>
void putText(Char (&field)[N], const char* text, std::size_t max = N) {
    static_assert(sizeof(Char) == 1, "a text field");
    std::memset(field, 0, N);
    if (text != nullptr) std::memcpy(field, text, std::min({strnlen(text, N), max, N}));
}

// Each frame buffer holds a request head followed directly by the record, so the record begins
// sizeof(COrvoFairReqHeadField) bytes into the frame. The caller must pass a buffer large enough
// for the head plus the Record.
template <typename Record>
Record* bodyOf(char* frame) {
    return reinterpret_cast<Record*>(frame + sizeof(COrvoFairReqHeadField));
}

// AppID: 29 characters in AppID, the rest (up to 11) in AppIDExt.
template <typename Record>
void putAppId(Record& record, const std::string& appId, const char* bufName) {
    // Example: a 35-character AppID puts its first 29 characters in AppID and the remaining 6 in
    // AppIDExt. With 45 characters, the 16-character rest is cut to 11.
    putText(record.AppID, appId, kAppIdMax);
    // AppIDExt is cleared on every call, so a short AppID does not inherit an extension from an
    // earlier, longer one.
    std::memset(record.AppIDExt, 0, sizeof(record.AppIDExt));
    if (appId.size() > kAppIdMax) {
        API_LOG_WARN("In %s,AppID [%s] is longer than [%lu]", bufName, appId.c_str(),
                     static_cast<unsigned long>(kAppIdMax));
        putText(record.AppIDExt, appId.substr(kAppIdMax), kAppIdExtMax);
    }
}

// What the terminal takes from the configuration into a login message.
LoginOptions loginOptions(const ApiConfigParam& config) {
    // Encryption is enabled only when openEncryption is exactly 1. Every other value turns it off.
    LoginOptions options;
    options.encrypt = config.openEncryption == 1;
    options.allSuperviseInfo = config.AllSuperviseInfo;
    options.superviseExtraInfo = config.SuperviseExtraInfo;
    return options;
}

}  // namespace

// LoginCommon and reLogin call restartSeqNo, so numbering starts over with each login attempt.
// Between those calls, every login, logout and init-trader frame takes its number here.
uint32_t OrvoSecuritiesCommApi::nextSeqNo() {
    // The control threads stamp concurrently (the manager and the query
    // logout of one tick, the trader initialisation beside the application's
    // queries): one atomic step per number, so no number is given twice.
    return apiData.apiVar.takeSeqNo();
}

// Logs the text, passes it to the application through reportApiMsg, and returns the code
// unchanged. This lets a caller refuse with a single `return reportRefusal(...)`.
int OrvoSecuritiesCommApi::reportRefusal(int code, const char* text) {
    API_LOG_ERROR("%s", text);
    reportApiMsg(code, text);
    return code;
}

// ---------------------------------------------------------------------------
// Login validation

int OrvoSecuritiesCommApi::CheckLoginStatus() {
    // Holds references to the live statuses, not copies. Each text is a format string whose %d is
    // filled with the returned code.
    struct Check {
        const StatusBase& status;
        const char* ready;
        const char* underWay;
    };
    const Check checks[] = {
        {apiStatus.tradeStatus, "trade already logged,last error %d", "trade login ready,last error %d"},
        {apiStatus.queryStatus, "query already logged,last error %d", "query login ready,last error %d"},
        {apiStatus.managerStatus, "manager already logged,last error %d", "manager login ready,last error %d"},
    };
    // The first pass finishes before the second starts. A channel that is already logged in is
    // reported as 44 even while another channel is still connecting.
    for (const Check& check : checks) {
        if (check.status.ready) {
            API_LOG_ERROR(check.ready, 44);
            if (spi) spi->onApiMsg(44, check.ready, 44);
            return 44;
        }
    }
    // The login status values are ordered. ConnectSocketIng or any later value means a login has
    // started on that channel but it is not ready yet, which gives code 2.
    for (const Check& check : checks) {
        if (check.status.loginStatusBase >= ConnectSocketIng) {
            API_LOG_ERROR(check.underWay, 2);
            if (spi) spi->onApiMsg(2, check.underWay, 2);
            return 2;
        }
    }
    return 0;
}

// The trade path of the first login stays for the object's life: the send
// stage's ring is sized by its ApiMode at creation, and RecvSendDetach chose
// between the stage and the trade response thread, both of which read the
// trade socket. A later login naming other values is refused with the code
// of the key's check (21, 41) instead of running the trade channel on a
// path nothing serves (the stage ignored a new ApiMode, and a second reader
// of the trade socket appeared); releasing the object and creating a new one
// changes them.
int OrvoSecuritiesCommApi::checkTradePathUnchanged(const ApiConfigParam& candidate) {
    // If the send stage exists, the first login ran with RecvSendDetach 0. If the trade response
    // thread is running, it ran with 1. When neither exists, as on a first login, every candidate
    // passes all three checks.
    if (apiSendDisruptor && candidate.RecvSendDetach != 0) {
        return reportRefusal(41, "RecvSendDetach differs from the first login's (0): create a new api to change it");
    }
    if (apiSendDisruptor && candidate.apiMode != apiSendDisruptor->apiMode()) {
        API_LOG_ERROR("ApiMode differs from the first login's (%d): create a new api to change it",
                      apiSendDisruptor->apiMode());
        if (spi) {
            spi->onApiMsg(21, "ApiMode differs from the first login's (%d): create a new api to change it",
                          apiSendDisruptor->apiMode());
        }
        return 21;
    }
    if (m_trade_tcp_thrd.running() && candidate.RecvSendDetach != 1) {
        return reportRefusal(41, "RecvSendDetach differs from the first login's (1): create a new api to change it");
    }
    return 0;
}

// commonFunc's configuration keeps the trade path in force (see
// checkTradePathUnchanged): it only names the fronts of the common channel.
void OrvoSecuritiesCommApi::keepTradePath(ApiConfigParam& candidate) const {
    // Until a trade path has been built, the candidate's own values stand. Afterwards the
    // committed values overwrite them, so the later commit in commonFunc cannot change the path.
    if (!apiSendDisruptor && !m_trade_tcp_thrd.running()) return;
    candidate.apiMode = config().apiMode;
    candidate.RecvSendDetach = config().RecvSendDetach;
}

// Only the manager and query sides that are still connecting (ConnectSocketIng) and have a channel
// are examined. Matching is by text: both the IP text and the port number's decimal text must
// occur somewhere in one of the candidate's URLs.
int OrvoSecuritiesCommApi::checkLoginUnderWay(const ApiConfigParam& candidate) {
    struct Side {
        StatusBase& status;
        ChannelSession& session;
        const std::vector<std::string>& urls;
    };
    const Side sides[] = {{apiStatus.managerStatus, m_managerSession, candidate.ManagerURL},
                          {apiStatus.queryStatus, m_querySession, candidate.QueryURL}};
    for (const Side& side : sides) {
        SocketControl* ch = side.session.channel();
        if (side.status.loginStatusBase != ConnectSocketIng || ch == nullptr) continue;
        const std::string ip = ch->getUserIp();
        const std::string port = std::to_string(ch->getUserPort());
        for (const std::string& url : side.urls) {
            if (url.find(ip) != std::string::npos && url.find(port) != std::string::npos) {
                API_LOG_ERROR("api is logining,last error %d", 22);
                if (spi) spi->onApiMsg(22, "api is logining,last error %d", 22);
                return 22;
            }
        }
        // Another counter: abandon the pending connect and wait until its
        // control thread has reset the channel.
        for (ChannelSession* session : {&m_managerSession, &m_querySession, &m_tradeSession}) {
            // Stops the sockets of all three sessions, not only this side's. This abandons the
            // pending connect to the other counter.
            if (SocketControl* other = session->channel()) other->stopSocket();
        }
        // Polls every 50 microseconds until the control thread has returned this side to
        // LoginInit. If the deadline passes first, the function still returns 0 and the login goes
        // on.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kConnectAbandonWaitSec);
        while (side.status.loginStatusBase != LoginInit && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }
    return 0;
}

// Keeps at most 15 account and 10 password characters. Callers check the lengths before this call,
// so nothing is cut silently on the login paths.
void OrvoSecuritiesCommApi::storeCredentials(const char* accountId, const char* password) {
    ApiVariable& var = apiData.apiVar;
    var.m_accountID.assign(accountId, boundedLength(accountId, kAccountMax));
    var.m_password.assign(password, boundedLength(password, kPasswordMax));
}

// Reads the committed configuration, so it must run after m_config.commit. The trade/query and
// manager heartbeats all receive the same interval and time-out.
void OrvoSecuritiesCommApi::applySessionHeartbeats() {
    // The threads read these switches while the application may log out.
    m_autoReLogin.store(config().AutoReLogin == 1, std::memory_order_relaxed);
    m_autoReLoginRspSwitch.store(config().AutoReLoginRspSwitch == 1, std::memory_order_relaxed);
    ApiVariable& var = apiData.apiVar;
    var.heartbeat_interval = config().heartBeatInterval;
    var.heartbeat_timeout = config().heartBeatTimeout();
    var.manager_heartbeat_interval = config().heartBeatInterval;
    var.manager_heartbeat_timeout = config().heartBeatTimeout();
}

// Order of checks: the spi must be registered, the api must not be released, and no channel may be
// ready or logging in. The market is stored before the configuration is read, so it changes even
// if the login is later refused.
int OrvoSecuritiesCommApi::reqLogin(const char* configPath, const char* accountId, const char* password, int node,
                                    char market, int nRequestID) {
    API_LOG_INFO("Login");
    if (spi == nullptr) {
        API_LOG_ERROR("maybe not registerSpi");
        return 1;
    }
    if (apiStatus.apiStatusBase == Release) return reportRefusal(-1, "api released, login refused");
    if (const int rc = CheckLoginStatus()) return rc;
    apiData.apiVar.m_market_id = market;
    // A market of '\0' makes the node number serve as the request id. For example, market '\0',
    // node 3 and nRequestID 7 give request id 3; any other market gives 7.
    const int requestId = market == '\0' ? node : nRequestID;
    if (configPath == nullptr || *configPath == '\0') return reportRefusal(-1, "input param is empty");

    ApiConfigParam candidate;
    if (m_configReader.LoadApiConfigParam(configPath, node, market, candidate, spi) != 0) return -1;
    // A failed configuration, trade-path or under-way check is kept in `checked` rather than
    // returned at once. The credentials are still validated and stored, and the trading day reset,
    // before that code is returned.
    int checked = ApiConfiguration::CheckParam(candidate, spi);
    if (checked == 0) checked = checkTradePathUnchanged(candidate);
    if (checked == 0) checked = checkLoginUnderWay(candidate);

    // This path always uses locally collected terminal information and turns the obot login mode
    // off.
    m_terminal.useCollected();
    apiData.apiVar.is_obot_login_mode = false;
    const TerminalResult disk = m_terminal.checkDiskSerial(candidate.AllSuperviseInfo);
    if (disk.code != 0) return reportRefusal(disk.code, disk.message.c_str());

    if (accountId == nullptr || boundedLength(accountId, kAccountMax) > kAccountMax) {
        return reportRefusal(7, "AccountID length error");
    }
    if (password == nullptr || boundedLength(password, kPasswordMax) > kPasswordMax) {
        return reportRefusal(8, "PassWord length error");
    }
    storeCredentials(accountId, password);
    resetLoginTradingDay();
    // The committed configuration, the threads and the login records stay as they were whenever
    // any check has failed.
    if (checked != 0) return checked;

    // Commit first: applySessionHeartbeats, InitApiThread and LoginCommon all read config(), which
    // must already hold the candidate.
    m_config.commit(candidate);
    applySessionHeartbeats();
    InitApiThread();
    return LoginCommon(requestId);
}

// Unlike reqLogin, each configuration check returns as soon as it fails. Length checks use the
// string sizes, so a 16-character AccountId gives 7 before any credential is stored.
int OrvoSecuritiesCommApi::reqLoginEx(const ConfigParam* param, int nRequestID) {
    API_LOG_INFO("LoginEx");
    if (spi == nullptr) {
        API_LOG_ERROR("maybe not registerSpi");
        return 1;
    }
    if (apiStatus.apiStatusBase == Release) return reportRefusal(-1, "api released, login refused");
    if (param == nullptr) return reportRefusal(-1, "input param is empty");
    if (const int rc = CheckLoginStatus()) return rc;

    ApiConfigParam candidate = ApiConfiguration::fromConfigParam(*param);
    if (const int rc = ApiConfiguration::CheckParam(candidate, spi)) return rc;
    if (const int rc = checkTradePathUnchanged(candidate)) return rc;
    if (const int rc = checkLoginUnderWay(candidate)) return rc;
    if (param->AccountId.size() > kAccountMax) return reportRefusal(7, "AccountID length error");
    if (param->Password.size() > kPasswordMax) return reportRefusal(8, "PassWord length error");
    storeCredentials(param->AccountId.c_str(), param->Password.c_str());
    apiData.apiVar.m_market_id = param->Market;

    ApiVariable& var = apiData.apiVar;
    // There are three sources of terminal information. With isObot, the agent supplies the
    // supervise port and token, and obot mode is on. Without automatic collection, the caller's
    // sysInfo is used, and obot mode is also on. Otherwise the information is collected locally
    // and obot mode is off. An agent failure is reported and returned before the disk check.
    if (param->isObot) {
        var.is_obot_login_mode = true;
        const TerminalResult agent =
            m_terminal.receiveFromAgent(var.m_supervise_port, var.supervise_token, param->Market);
        if (agent.code != 0) {
            reportApiMsg(agent.code, agent.message.c_str());
            return agent.code;
        }
    } else if (!param->isAutoGetSysInfo) {
        var.is_obot_login_mode = true;
        m_terminal.useSupplied(param->sysInfo);
    } else {
        var.is_obot_login_mode = false;
        m_terminal.useCollected();
    }
    const TerminalResult disk = m_terminal.checkDiskSerial(param->AllSuperviseInfo);
    if (disk.code != 0) return reportRefusal(disk.code, disk.message.c_str());

    resetLoginTradingDay();
    m_config.commit(candidate);
    applySessionHeartbeats();
    // Prints the committed configuration, so the values shown are the ones the threads will use.
    ApiConfiguration::PrintApiConfig(config(), param->ManagerURL.c_str(), param->QueryURL.c_str());
    InitApiThread();
    return LoginCommon(nRequestID);
}

// Clears the stored login trading days and sets canReLogin to NO. Both application login calls run
// it before committing, so the next login records start with a cleared TradingDay.
void OrvoSecuritiesCommApi::resetLoginTradingDay() {
    apiData.apiBuf.resetLoginTradingDay();
    apiStatus.canReLogin = NO;
}

// Signal capture is installed at most once per once-flag, however many logins run. The manager
// channel is chosen whenever ManagerURL is non-empty, and then both buffers are initialised.
// Otherwise only the query buffer is initialised and the query channel is used.
int OrvoSecuritiesCommApi::LoginCommon(int nRequestID) {
    API_LOG_INFO("LoginCommon begin");
    if (config().CaptureSignal == 1) std::call_once(s_once_flag, [] { installSignalCapture(); });
    ApiVariable& var = apiData.apiVar;
    m_IsManagerThdWork = true;
    apiStatus.ResetAllStatus();
    std::string front;
    const FrontChannel channel = config().ManagerURL.empty() ? FrontChannel::Query : FrontChannel::Manager;
    // The template mutex is held across buffer initialisation, InitLoginData and RegisterFront.
    // This keeps the response thread from refilling template headers while the records are being
    // rebuilt.
    std::lock_guard<std::mutex> templates(m_templateMutex);
    if (!config().ManagerURL.empty()) {
        front = config().ManagerURL.front();
        apiData.apiBuf.InitBuf(false, var);
        apiData.apiBuf.InitBuf(true, var);
    } else if (!config().QueryURL.empty()) {
        front = config().QueryURL.front();
        apiData.apiBuf.InitBuf(true, var);
    }
    var.restartSeqNo();
    InitLoginData(nRequestID);
    // The first front is registered only while the api status is RegisterSpi. In any other status
    // the records are rebuilt but no front is registered, and 0 is returned.
    if (apiStatus.apiStatusBase == RegisterSpi) return RegisterFront(channel, front.c_str());
    return 0;
}

// Fills only the bodies of the manager and query login templates. sendLoginFrame later stamps the
// request id and sequence number into the heads and packs them.
void OrvoSecuritiesCommApi::InitLoginData(int nRequestID) {
    API_LOG_INFO("InitLoginData begin");
    const ApiConfigParam& cfg = config();
    ApiVariable& var = apiData.apiVar;
    ApiBufComm& comm = apiData.apiBuf.comm;

    auto* manager = bodyOf<COrvoReqUserLoginManagerField>(comm.login_manager_buf);
    putText(manager->AccountID, var.m_accountID, kAccountMax);
    putText(manager->Password, var.m_password, kPasswordMax);
    putAppId(*manager, cfg.AppID, "login_manager_buf");
    putText(manager->AuthCode, kAuthCode);
    // Copies the whole TradingDay field from the day stored in the buffers. The day is cleared at
    // an application login and copied again by reLogin.
    std::memcpy(manager->TradingDay, apiData.apiBuf.m_ManagerLoginTradingDay, sizeof(manager->TradingDay));
    putText(manager->BusinessCode, cfg.BusinessCode, kBusinessCodeMaxLength);
    manager->Operway = cfg.OperWay;
    manager->Market = cfg.Market;
    manager->SubClientIndex = static_cast<decltype(manager->SubClientIndex)>(cfg.SubClientIndex);
    putText(manager->PcPrefix, cfg.PcPrefix, kPcPrefixMaxLength + 1);
    // Remembered so that trader initialisation sent by the control threads carries the login's
    // request id.
    var.loginRequestID = nRequestID;

    auto* query = bodyOf<COrvoReqUserLoginField>(comm.login_buf);
    putText(query->AccountID, var.m_accountID, kAccountMax);
    putText(query->Password, var.m_password, kPasswordMax);
    putAppId(*query, cfg.AppID, "login_buf");
    putText(query->AuthCode, kAuthCode);
    putText(query->BusinessCode, cfg.BusinessCode, kBusinessCodeMaxLength);
    putText(query->PcPrefix, cfg.PcPrefix, kPcPrefixMaxLength + 1);
    std::memcpy(query->TradingDay, apiData.apiBuf.m_LoginTradingDay, sizeof(query->TradingDay));
    query->SubClientIndex = static_cast<decltype(query->SubClientIndex)>(cfg.SubClientIndex);
    query->Operway = cfg.OperWay;
    query->FlowRebuildFlag = cfg.FlowRebuildFlag;
    var.m_flowRebuild_Flag = cfg.FlowRebuildFlag;
    // ProtocolFlag is set only for counter version 2. With any other version it keeps whatever
    // InitBuf left in the template.
    if (cfg.DependentCounterVersion == 2) query->ProtocolFlag = '1';
    query->SoftRspRcv = cfg.softRspRcv != 0 ? 1 : 0;
    // Any FpgaRspRcv other than '0' is sent as '1'. Any non-zero softRspRcv is sent as 1.
    query->FpgaRspRcv = cfg.fpgaRspRcv == '0' ? '0' : '1';
}

int OrvoSecuritiesCommApi::RegisterFront(FrontChannel channel, const char* url) {
    // A null or invalid URL is reported with code 9 and leaves the channel and its status
    // untouched.
    if (url == nullptr || !ApiConfiguration::isValidFrontUrl(url)) {
        API_LOG_ERROR("RegisterFront url error : %s", url ? url : "");
        if (spi) spi->onApiMsg(9, "RegisterFront url error : %s", url ? url : "");
        return 9;
    }
    // The channel is the caller's argument, not a session value: the login
    // call, the query channel's response thread (after the manager login)
    // and the control threads (re-login) register fronts concurrently.
    const auto decoded = ApiConfiguration::DecodeURL(url);
    const SocketPeer peer(std::get<0>(decoded), std::get<1>(decoded), std::get<2>(decoded));
    const bool manager = channel == FrontChannel::Manager;
    // If prepareChannel returns null, -1 is returned and the status stays as it was, so no control
    // thread starts connecting.
    SocketControl* ch =
        prepareChannel(manager ? m_managerSession : m_querySession, kConnTypeTcp, peer, config().SuperLog != 0, false);
    if (ch == nullptr) return -1;
    SocketPeerList alternates;
    // The alternates are every URL configured for that channel, including the first one. The
    // channel can therefore fall back to any of them.
    for (const std::string& entry : manager ? config().ManagerURL : config().QueryURL) {
        const auto alt = ApiConfiguration::DecodeURL(entry);
        alternates.emplace_back(std::get<0>(alt), std::get<1>(alt), std::get<2>(alt));
    }
    ch->setSlaveIpPort(alternates);
    {
        std::lock_guard<std::mutex> gate(m_connectGate);
        apiData.apiVar.m_url_tuple = decoded;
    }
    // Setting LoginStart comes last. It is the signal for the channel's control thread to connect,
    // so the channel and its alternates must be ready before it.
    if (manager) {
        apiStatus.managerStatus.loginStatusBase = LoginStart;
    } else {
        apiStatus.queryStatus.loginStatusBase = LoginStart;
    }
    return 0;
}

// Prepares the common session with the manager URLs as its alternates and super-logging off. It
// sets no login status and does not change m_url_tuple; handlAccountInit connects it directly.
int OrvoSecuritiesCommApi::RegisterCommonFuncFront(const char* url) {
    if (url == nullptr || !ApiConfiguration::isValidFrontUrl(url)) {
        API_LOG_ERROR("RegisterCommonFuncFront url error : %s", url ? url : "");
        if (spi) spi->onApiMsg(9, "RegisterCommonFuncFront url error : %s", url ? url : "");
        return 9;
    }
    const auto decoded = ApiConfiguration::DecodeURL(url);
    const SocketPeer peer(std::get<0>(decoded), std::get<1>(decoded), std::get<2>(decoded));
    SocketControl* ch = prepareChannel(m_commonSession, kConnTypeTcp, peer, false, false);
    if (ch == nullptr) return -1;
    SocketPeerList alternates;
    for (const std::string& entry : config().ManagerURL) {
        const auto alt = ApiConfiguration::DecodeURL(entry);
        alternates.emplace_back(std::get<0>(alt), std::get<1>(alt), std::get<2>(alt));
    }
    ch->setSlaveIpPort(alternates);
    return 0;
}

// ---------------------------------------------------------------------------
// Login messages (control threads)

int OrvoSecuritiesCommApi::sendLoginFrame(bool manager, int nRequestID) {
    StatusBase& st = manager ? apiStatus.managerStatus : apiStatus.queryStatus;
    SocketControl* ch = (manager ? m_managerSession : m_querySession).channel();
    // The socket must be fully connected (ConnectSocketEnd). Otherwise code 13 is returned and
    // nothing is stamped.
    if (ch == nullptr || st.loginStatusBase != ConnectSocketEnd) {
        API_LOG_ERROR("api return error13");
        return 13;
    }
    // The login answers refill template headers on the response thread.
    std::lock_guard<std::mutex> templates(m_templateMutex);
    ApiVariable& var = apiData.apiVar;
    ApiBufComm& comm = apiData.apiBuf.comm;
    char* plain = manager ? comm.login_manager_buf : comm.login_buf;
    COrvoFairReqHeadField* head = requestHead(plain);
    head->RequestId = nRequestID;
    head->SeqNo = nextSeqNo();
    // The local IP is recorded before composing because input.localIp refers to this same string.
    ch->getLocalIp(var.login_local_ip);
    if (manager) {
        ApiBuf::SetManagerPackage(head, ManagerMsgId::MID_REQ_USER_LOGIN, bodySizeOf(ManagerMsgId::MID_REQ_USER_LOGIN),
                                  var);
    } else {
        ApiBuf::SetOnePackage(head, TradeMsgId::TID_REQ_USER_LOGIN, bodySizeOf(TradeMsgId::TID_REQ_USER_LOGIN), var);
    }
    LoginFrameInput input;
    input.kind = manager ? LoginKind::Manager : LoginKind::Query;
    input.plainFrame = plain;
    input.encryptedFrame = manager ? comm.encryption_login_manager_buf : comm.encryption_login_buf;
    // Both kinds use the size of the query login buffer as their capacity.
    input.capacity = sizeof(comm.login_buf);
    input.localIp = var.login_local_ip;
    input.market = static_cast<char>(var.m_market_id);
    if (config().openEncryption == 1) {
        API_LOG_INFO("head->messageLength is [%d]", static_cast<int>(head->MessageLength));
    }
    // composeLoginFrame builds the frame to send from the packed plain template, encrypting it
    // into encryptedFrame when the options ask for it. The returned length is the one sent.
    const LoginFrame frame = m_terminal.composeLoginFrame(input, loginOptions(config()), mporvoEncrypt);
    // The local MAC is stored even when composing fails.
    var.login_local_mac = frame.localMac;
    if (frame.code != 0 || frame.data == nullptr) {
        API_LOG_ERROR("api return error34");
        return 34;
    }
    if (config().openEncryption == 1) API_LOG_INFO("head->messageLength is [%d]", static_cast<int>(frame.length));
    // The status moves to SendLoginIng before the send. After a short send, 34 is returned and the
    // status is left at SendLoginIng.
    st.loginStatusBase = SendLoginIng;
    const int sent = ch->send_data_busy(frame.data, frame.length, false);
    if (sent != frame.length) {
        API_LOG_ERROR("api return error34");
        return 34;
    }
    API_LOG_INFO(manager ? "send LoginManager success" : "send Login success");
    return 0;
}

int OrvoSecuritiesCommApi::SendLoginManager(int nRequestID) {
    return sendLoginFrame(true, nRequestID);
}

int OrvoSecuritiesCommApi::SendLogin(int nRequestID) {
    return sendLoginFrame(false, nRequestID);
}

// ---------------------------------------------------------------------------
// Trader initialisation

void OrvoSecuritiesCommApi::fillInitTraderAddresses(COrvoReqInitTraderField& record) {
    // Destination addresses are limited to 15 characters, the longest dotted IPv4 text. The UDP
    // destination is filled only when the trade type is not TCP.
    const ApiVariable& var = apiData.apiVar;
    putText(record.AccountID, var.m_accountID, kAccountMax);
    putText(record.TradeDestIp, var.m_dest_ip, 15);
    record.TradeDestPort = var.m_dest_port;
    if (!var.m_isTcp) {
        putText(record.UdpTradeDestIp, var.m_dest_udp_ip, 15);
        record.UdpTradeDestPort = var.m_dest_udp_port;
    }
}

// Sent by a control thread once the trade socket is connected. Checks run in this order: query
// channel present (36), query ready (13), free session flag (-1), trade destination known (15),
// trade socket at ConnectSocketEnd (34).
int OrvoSecuritiesCommApi::SendInitTrader() {
    ApiVariable& var = apiData.apiVar;
    SocketControl* query = m_querySession.channel();
    if (query == nullptr) return reportRefusal(36, "api not connect");
    if (!apiStatus.queryStatus.ready) {
        API_LOG_ERROR("check error,please restart api,last error %d", 13);
        return 13;
    }
    if (!var.m_init_trader_flag) return reportRefusal(-1, "no free toe_session");
    if (var.m_dest_ip.empty() || var.m_dest_port == 0) {
        API_LOG_ERROR("trade ip [%s] or trade port [%d] empty", var.m_dest_ip.c_str(), var.m_dest_port);
        if (spi) spi->onApiMsg(15, "trade ip [%s] or trade port [%d] empty", var.m_dest_ip.c_str(), var.m_dest_port);
        return 15;
    }
    StatusBase& st = apiStatus.tradeStatus;
    if (st.loginStatusBase != ConnectSocketEnd) {
        API_LOG_ERROR("api return error34");
        return 34;
    }
    std::unique_lock<std::mutex> templates(m_templateMutex);
    char* frame = apiData.apiBuf.comm.inittrader_buff;
    COrvoFairReqHeadField* head = requestHead(frame);
    head->RequestId = var.loginRequestID;
    head->SeqNo = nextSeqNo();
    auto* record = bodyOf<COrvoReqInitTraderField>(frame);
    // The record is zeroed so that UDP fields left unset on a TCP link are sent as zero.
    std::memset(record, 0, sizeof(*record));
    fillInitTraderAddresses(*record);
    SocketControl* trade = m_tradeSession.channel();
    std::string localIp;
    trade->getLocalIp(localIp);
    putText(record->TradeSrcIp, localIp, 15);
    record->TradeSrcPort = static_cast<uint16_t>(trade->getLocalPort());
    if (!var.m_isTcp) {
        if (SocketControl* udp = m_udpTradeSession.channel()) {
            std::string udpIp;
            udp->getLocalIp(udpIp);
            putText(record->UdpTradeSrcIp, udpIp, 15);
            record->UdpTradeSrcPort = static_cast<uint16_t>(udp->getLocalPort());
        }
        record->UdpTradeFlag = 1;
    }
    // Set before sending and put back to ConnectSocketEnd on failure, so a failed send can be
    // retried from the connected state.
    st.loginStatusBase = SendLoginIng;
    const int length = head->MessageLength;
    int sent = 0;
    // A trade type other than '1' sends over the query channel. With type '1', RecvSendDetach 1
    // writes to the trade socket directly; otherwise the frame is published to the send stage. A
    // publish that is accepted counts as the whole length, and a refused publish counts as 0.
    if (var.m_trade_type != '1') {
        sent = query->send_data_busy(frame, length, false);
    } else if (config().RecvSendDetach == 1) {
        sent = trade->send_data_busy(frame, length, false);
    } else {
        sent = apiSendDisruptor && apiSendDisruptor->publishFrame(frame, length) ? length : 0;
    }
    // The template is released before the failure is reported, so the application callback runs
    // without the template mutex.
    templates.unlock();
    if (sent != length) {
        API_LOG_ERROR("send init trader message fail ret [%d] message len [%d]", sent, length);
        if (spi) spi->onApiMsg(25, "send init trader message fail ret [%d] message len [%d]", sent, length);
        st.loginStatusBase = ConnectSocketEnd;
        return 25;
    }
    return 0;
}

// The application's own trader initialisation. It waits up to kInitTraderWaitSec seconds, checking
// once per second, for the query login to end, and fails at once if the control threads have
// stopped.
int OrvoSecuritiesCommApi::reqInitTrader(const char* srcTcpIp, uint16_t srcTcpPort, const char* srcUdpIp,
                                         uint16_t srcUdpPort, int nRequestID) {
    request::RequestLock lock(m_mutex);
    lock.take(config());
    SocketControl* query = m_querySession.channel();
    if (query == nullptr) return reportRefusal(36, "query tcp not connected");
    for (int waited = 0; apiStatus.queryStatus.loginStatusBase != LoginEnd; ++waited) {
        if (waited >= kInitTraderWaitSec || !m_thrdRunning) {
            return reportRefusal(13, "query link status check error, please restart api, last error: 13");
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    ApiVariable& var = apiData.apiVar;
    // Returns -2 where SendInitTrader returns -1 for the same condition.
    if (!var.m_init_trader_flag) return reportRefusal(-2, "no free toe_session");
    if (var.m_dest_ip.empty() || var.m_dest_port == 0) {
        API_LOG_ERROR("trade ip [%s] or trade port [%d] empty", var.m_dest_ip.c_str(), var.m_dest_port);
        if (spi) spi->onApiMsg(15, "trade ip [%s] or trade port [%d] empty", var.m_dest_ip.c_str(), var.m_dest_port);
        return 15;
    }
    // Refused with 52 when the api builds the trade link itself or the trade type is '1'. In those
    // cases SendInitTrader is the path that sends.
    if (config().EstablishTradeLink == 1 || var.m_trade_type == '1') {
        return reportRefusal(52, "Not allowed to send init trader while trade link is established or soft channel.");
    }
    char* frame = apiData.apiBuf.comm.inittrader_buff;
    COrvoFairReqHeadField* head = requestHead(frame);
    auto* record = bodyOf<COrvoReqInitTraderField>(frame);
    std::memset(record, 0, sizeof(*record));
    fillInitTraderAddresses(*record);
    // The source addresses come from the caller. A null srcTcpIp or srcUdpIp leaves its field
    // zero, because putText's C-string overload copies nothing for null.
    putText(record->TradeSrcIp, srcTcpIp, 15);
    record->TradeSrcPort = srcTcpPort;
    if (!var.m_isTcp) {
        putText(record->UdpTradeSrcIp, srcUdpIp, 15);
        record->UdpTradeSrcPort = srcUdpPort;
        record->UdpTradeFlag = 1;
    }
    head->RequestId = nRequestID;
    head->SeqNo = nextSeqNo();
    const int length = head->MessageLength;
    // Always sent over the query channel, whatever the trade type.
    const int sent = query->send_data_busy(frame, length, false);
    if (sent != length) {
        API_LOG_ERROR("send init trader message fail ret [%d] message len [%d]", sent, length);
        if (spi) spi->onApiMsg(25, "send init trader message fail ret [%d] message len [%d]", sent, length);
        return 25;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Logout

int OrvoSecuritiesCommApi::reqLogout(const char* accountId, int nRequestID) {
    API_LOG_INFO("Logout");
    // Auto re-login is switched off in both the committed configuration and the atomic flag before
    // any check. It stays off even when the logout is refused with 37.
    m_config.commit(config(), [](ApiConfigParam& next) { next.AutoReLogin = 0; });
    m_autoReLogin.store(false, std::memory_order_relaxed);
    StatusBase& manager = apiStatus.managerStatus;
    StatusBase& query = apiStatus.queryStatus;
    // Refused only when neither channel is ready and both are still at LoginInit. A channel that
    // is merely connecting still lets the call proceed.
    if (!manager.ready && !query.ready && manager.loginStatusBase == LoginInit && query.loginStatusBase == LoginInit) {
        API_LOG_ERROR("api not login, rc=%d", 37);
        if (spi) spi->onApiMsg(37, "api not login, rc=%d", 37);
        return 37;
    }
    apiData.apiVar.logoutRequestID = nRequestID;
    struct Side {
        StatusBase& status;
        ChannelSession& session;
        HEARTBEATMANAGERTYPE type;
        char* frame;
        bool manager;
    };
    ApiBufComm& comm = apiData.apiBuf.comm;
    const Side sides[] = {{manager, m_managerSession, ManagerQueryHeartHeat, comm.logout_manager_buf, true},
                          {query, m_querySession, CounterQueryHeartBeat, comm.logout_buf, false}};
    // A ready side gets its logout body filled with the caller's accountId (not the stored one)
    // and is marked LogoutStart for its control thread to send. A side past ConnectSocketIng stops
    // its control without notification. A side that is still connecting only has its socket
    // stopped.
    for (const Side& side : sides) {
        if (side.status.ready) {
            if (side.manager) {
                auto* body = bodyOf<COrvoReqUserLogoutManagerField>(side.frame);
                std::memset(body, 0, sizeof(*body));
                putText(body->AccountID, accountId, kAccountMax);
                body->Market = config().Market;
            } else {
                auto* body = bodyOf<COrvoReqUserLogoutField>(side.frame);
                std::memset(body, 0, sizeof(*body));
                putText(body->AccountID, accountId, kAccountMax);
            }
            side.status.logoutStatusBase = LogoutStart;
        } else if (side.status.loginStatusBase != LoginInit) {
            if (side.status.loginStatusBase > ConnectSocketIng) {
                side.status.notify = false;
                StopSocketControl(side.type);
            } else if (SocketControl* ch = side.session.channel()) {
                ch->stopSocket();
            }
        }
    }
    return 0;
}

int OrvoSecuritiesCommApi::SendLogoutManager(int nRequestID) {
    return sendLogoutFrame(true, nRequestID);
}

int OrvoSecuritiesCommApi::SendLogout(int nRequestID) {
    return sendLogoutFrame(false, nRequestID);
}

// Sends the logout template of the manager or the query session. A failed
// send on the query session marks its socket broken.
int OrvoSecuritiesCommApi::sendLogoutFrame(bool manager, int nRequestID) {
    // A missing channel is refused with 35 for the manager and 36 for the query. Only a failed
    // query send sets apiSocketError.
    SocketControl* ch = (manager ? m_managerSession : m_querySession).channel();
    if (ch == nullptr) {
        return manager ? reportRefusal(35, "manager tcp not connect") : reportRefusal(36, "query tcp not connect");
    }
    std::unique_lock<std::mutex> templates(m_templateMutex);
    ApiBufComm& comm = apiData.apiBuf.comm;
    char* frame = manager ? comm.logout_manager_buf : comm.logout_buf;
    COrvoFairReqHeadField* head = requestHead(frame);
    head->RequestId = nRequestID;
    head->SeqNo = nextSeqNo();
    const bool sent = ch->send_data_busy(frame, head->MessageLength, false) == head->MessageLength;
    templates.unlock();
    if (!sent) {
        if (!manager) apiStatus.queryStatus.apiSocketError = true;
        API_LOG_ERROR("api return error34");
        return 34;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Automatic re-login (control threads)

// Whether the last re-login's attempt is still between a connection and its
// login answer (manager, query or trader initialisation): a connected
// channel not yet logged in. A connect still under way does not count: it
// ends by its own deadline, within the re-login cadence.
bool OrvoSecuritiesCommApi::reLoginAttemptUnderWay() const {
    for (const StatusBase* st : {&apiStatus.managerStatus, &apiStatus.queryStatus, &apiStatus.tradeStatus}) {
        const LoginStatusBase login = st->loginStatusBase;
        // The range runs from ConnectSocketEnd up to, but not including, LoginEnd. A channel that
        // is already ready does not count, even if its status is in that range.
        if (login >= ConnectSocketEnd && login < LoginEnd && !st->ready) return true;
    }
    return false;
}

// The login steps of the three channels as one number: it changes whenever
// an attempt moves on.
int OrvoSecuritiesCommApi::reLoginProgress() const {
    // Base-8 digits give distinct results for distinct combinations as long as each status is
    // below 8. For example, manager 5, query 3 and trade 0 give (5*8+3)*8+0 = 344.
    return (apiStatus.managerStatus.loginStatusBase * 8 + apiStatus.queryStatus.loginStatusBase) * 8 +
           apiStatus.tradeStatus.loginStatusBase;
}

// Called on each control tick with the caller's ReLoginPace. It returns 0 without acting when the
// trade link is not built by the api, and also while an attempt is under way and has moved within
// the patience window.
int OrvoSecuritiesCommApi::reLogin(ReLoginPace& pace) {
    if (config().EstablishTradeLink == 0) {
        API_LOG_INFO("Not allowed relogin while no trade link: EstablishTradeLink=%d.", config().EstablishTradeLink);
        return 0;
    }
    // A counter that answers logins slowly (a second or more per step) needs
    // longer than the 3-second cadence for one attempt; starting the next
    // one reset the statuses under the first, whose answers then came to
    // channels back at their start, and no attempt ever completed. The next
    // attempt waits while this one is under way, as long as each of its
    // steps is answered within the heartbeat time-out (the longest the
    // counter may stay silent on a live link).
    const int progress = reLoginProgress();
    // Any step forward in any channel restarts the idle count, so a slow but progressing attempt
    // is never cut off.
    if (progress != pace.progress) {
        pace.progress = progress;
        pace.idleTicks = 0;
    }
    // The patience is one second beyond the longer of the configured and the current heartbeat
    // time-out. For example, a 10-second time-out gives kTicksPerSecond * 11 ticks.
    const uint64_t patienceTicks =
        kTicksPerSecond * (std::max<uint64_t>(config().heartBeatTimeout(), apiData.apiVar.heartbeat_timeout) + 1);
    if (reLoginAttemptUnderWay() && pace.idleTicks < patienceTicks) {
        API_LOG_INFO("auto reconnect waits for the attempt under way");
        return 0;
    }
    pace.idleTicks = 0;
    API_LOG_INFO("auto reconnect begin");
    ApiVariable& var = apiData.apiVar;
    // After a ReConnectManager request only the manager and query statuses are reset, and the
    // trade status is kept. Any other value resets all three.
    if (apiStatus.canReLogin == ReConnectManager) {
        apiStatus.ResetManagerQueryStatus();
    } else {
        apiStatus.ResetAllStatus();
    }
    const bool manager = !config().ManagerURL.empty();
    std::string front;
    const FrontChannel channel = manager ? FrontChannel::Manager : FrontChannel::Query;
    if (manager) {
        front = config().ManagerURL.front();
    } else if (!config().QueryURL.empty()) {
        front = config().QueryURL.front();
    }
    var.restartSeqNo();
    ApiBufComm& comm = apiData.apiBuf.comm;
    // The stored trading days are copied back into the login templates, so the new attempt sends
    // the day the buffers currently hold.
    std::memcpy(bodyOf<COrvoReqUserLoginManagerField>(comm.login_manager_buf)->TradingDay,
                apiData.apiBuf.m_ManagerLoginTradingDay, sizeof(TOrvoDateType));
    std::memcpy(bodyOf<COrvoReqUserLoginField>(comm.login_buf)->TradingDay, apiData.apiBuf.m_LoginTradingDay,
                sizeof(TOrvoDateType));
    // An invalid front is passed straight to RegisterFront, which reports it with code 9. Nothing
    // is queued for the control thread.
    if (!ApiConfiguration::isValidFrontUrl(front.c_str())) return RegisterFront(channel, front.c_str());
    // The channel is re-targeted by its own control thread at the top of its
    // next pass: the query thread's re-login used to re-target and close the
    // manager channel's socket while the manager thread was connecting on
    // it, losing every second attempt.
    {
        std::lock_guard<std::mutex> lock(m_reLoginFrontMutex);
        m_reLoginFront = front;
    }
    (manager ? m_managerSession : m_querySession).retargetAsked.store(true, std::memory_order_release);
    return 0;
}

// Runs on the channel's own control thread: the front a re-login asked for.
void OrvoSecuritiesCommApi::takeReLoginFront(bool manager) {
    std::atomic<bool>& asked = (manager ? m_managerSession : m_querySession).retargetAsked;
    // The exchange reads and clears the request in one step, so each request is taken only once.
    // Two requests made before it is taken become one, using the latest front.
    if (!asked.exchange(false, std::memory_order_acq_rel)) return;
    std::string front;
    {
        std::lock_guard<std::mutex> lock(m_reLoginFrontMutex);
        front = m_reLoginFront;
    }
    (void)RegisterFront(manager ? FrontChannel::Manager : FrontChannel::Query, front.c_str());
}

// ---------------------------------------------------------------------------
// Credentials

int OrvoSecuritiesCommApi::checkPassword(const char* accountId, const char* password) {
    // The lengths are checked first (7 and 8). After that, both the manager and query channels
    // must be ready (37), and only then are the values compared with the stored credentials (59).
    if (accountId == nullptr || boundedLength(accountId, kAccountMax) > kAccountMax) {
        return reportRefusal(7, "AccountID length error");
    }
    if (password == nullptr || boundedLength(password, kPasswordMax) > kPasswordMax) {
        return reportRefusal(8, "PassWord length error");
    }
    if (!apiStatus.managerStatus.ready || !apiStatus.queryStatus.ready) {
        API_LOG_ERROR("api not login, rc=%d", 37);
        if (spi) spi->onApiMsg(37, "api not login, rc=%d", 37);
        return 37;
    }
    const ApiVariable& var = apiData.apiVar;
    // After the length checks, these bounded copies hold the full input text, so the comparison is
    // exact.
    const std::string account(accountId, boundedLength(accountId, kAccountMax));
    const std::string pass(password, boundedLength(password, kPasswordMax));
    if (account != var.m_accountID || pass != var.m_password) {
        return reportRefusal(59, "AccountID or password check failed");
    }
    return 0;
}

int OrvoSecuritiesCommApi::reqUpdatePwd(const COrvoReqUserPasswordUpdateField& inputField, int nRequestID) {
    // The request helper does the validation and sending. This method only supplies the host
    // wrapper and an encryption step that uses this object's mporvoEncrypt.
    RequestHost host{*this};
    const auto encrypt = [this](const COrvoReqUserPasswordUpdateField& plain,
                                COrvoReqUserEncryptionPasswordUpdateField& encrypted) {
        return encryptPasswordUpdate(plain, encrypted, mporvoEncrypt);
    };
    return request::sendPasswordUpdate(host, inputField, nRequestID, encrypt);
}

// ---------------------------------------------------------------------------
// Common functions: account initialisation

void OrvoSecuritiesCommApi::initCommandMap() {
    // AccountInit is the only command registered. commonFunc looks commands up by their exact
    // text.
    m_command_func_map["AccountInit"] = [this](const char* commandStruct, int nRequestID) {
        return handlAccountInit(commandStruct, nRequestID);
    };
}

// Serialised by m_mutex. Empty arguments return -1 with only a log entry, without calling the spi.
// A loaded and checked configuration is committed before the command is looked up, so even an
// unknown command replaces the committed URLs.
int OrvoSecuritiesCommApi::commonFunc(const char* configPath, const char* command, const char* commandStruct,
                                      char market, int node, int nRequstID) {
    request::RequestLock lock(m_mutex);
    lock.take(config());
    API_LOG_INFO("commonFunc");
    if (spi == nullptr) {
        API_LOG_ERROR("maybe not registerSpi");
        return 1;
    }
    if (configPath == nullptr || command == nullptr || commandStruct == nullptr || *configPath == '\0' ||
        *command == '\0' || *commandStruct == '\0') {
        API_LOG_ERROR("input param is empty");
        return -1;
    }
    apiData.apiVar.m_market_id = market;
    ApiConfigParam candidate;
    if (m_configReader.LoadApiConfigParam(configPath, node, market, candidate, spi) != 0) return -1;
    if (const int rc = ApiConfiguration::CheckParam(candidate, spi)) return rc;
    // keepTradePath must run before commit, or this configuration could change the trade path
    // fixed by the first login.
    keepTradePath(candidate);
    m_config.commit(candidate);
    const auto found = m_command_func_map.find(command);
    if (found == m_command_func_map.end()) {
        API_LOG_ERROR("unknown command [%s]", command);
        if (spi) spi->onApiMsg(-1, "unknown command [%s]", command);
        return -1;
    }
    return found->second(commandStruct, nRequstID);
}

// commandStruct holds the account in its first 15 bytes and the password from byte 15 on. Each is
// read for at most 15 or 10 characters, so an account of exactly 15 characters needs no terminator
// before the password.
int OrvoSecuritiesCommApi::handlAccountInit(const char* commandStruct, int nRequestID) {
    const char* account = commandStruct;
    const char* password = commandStruct + kAccountMax;
    if (strnlen(account, kAccountMax) == 0) return reportRefusal(7, "AccountID length error");
    if (strnlen(password, kPasswordMax) == 0) return reportRefusal(8, "PassWord length error");
    const ApiConfigParam& cfg = config();
    if (cfg.ManagerURL.empty()) {
        API_LOG_ERROR("ManagerURL is empty");
        return 27;
    }
    if (cfg.QueryURL.empty()) {
        API_LOG_ERROR("use AccountInit must input queryUrl");
        return 28;
    }
    if (cfg.OperWay == '\0') {
        API_LOG_ERROR("OperWay is empty");
        return -1;
    }
    // Only one account initialisation may be waiting at a time: a running common response thread
    // refuses the call.
    if (m_common_tcp_thrd.running()) return reportRefusal(-1, "commonFunc still waiting for its answer");
    ApiVariable& var = apiData.apiVar;
    var.m_commonAccountID.assign(account, strnlen(account, kAccountMax));
    var.m_commonPassword.assign(password, strnlen(password, kPasswordMax));
    var.is_connect_common_manager = true;
    // Order matters: the front is registered, the socket connected and the response thread started
    // before the frame is sent, so the thread is already reading when the answer arrives.
    if (const int rc = RegisterCommonFuncFront(cfg.ManagerURL.front().c_str())) return rc;
    if (const int rc = ConnectCommonFuncSocket()) return rc;
    m_commonThrdRunning = true;
    API_LOG_INFO("commonFunc rsp thread start");
    reportApiMsg(0, "commonFunc rsp thread start");
    try {
        startThread(m_common_tcp_thrd, m_rspCommonCycle, -1);
    } catch (const std::system_error&) {
        m_commonThrdRunning = false;
        return reportRefusal(42, "common func thread create failed");
    }
    char* frame = apiData.apiBuf.comm.account_init_buff;
    auto* record = bodyOf<COrvoReqAccountInitField>(frame);
    std::memset(record, 0, sizeof(*record));
    putText(record->AccountID, var.m_commonAccountID, kAccountMax);
    putText(record->Password, var.m_commonPassword, kPasswordMax);
    record->Market = cfg.Market;
    putText(record->CommandNum, "AccountInit");
    record->Operway = cfg.OperWay;
    // Takes the second decoded part of the first query URL, at most 15 characters.
    const std::string query = std::get<1>(ApiConfiguration::DecodeURL(cfg.QueryURL.front()));
    putText(record->QueryURL, query, 15);
    // The manager session values of the common channel: its own login is
    // the account initialisation itself.
    ApiBuf::SetManagerPackage(requestHead(frame), ManagerMsgId::MID_REQ_ACCOUNT_INIT,
                              bodySizeOf(ManagerMsgId::MID_REQ_ACCOUNT_INIT), var);
    return SendAccountInit(nRequestID);
}

// Uses the common channel's own sequence counter, not nextSeqNo, so login numbering is not
// advanced. A missing channel and a short send both return 34.
int OrvoSecuritiesCommApi::SendAccountInit(int nRequestID) {
    char* frame = apiData.apiBuf.comm.account_init_buff;
    COrvoFairReqHeadField* head = requestHead(frame);
    head->RequestId = nRequestID;
    head->SeqNo = apiData.apiVar.commonFuncSeqNo++;
    SocketControl* ch = m_commonSession.channel();
    if (ch == nullptr || ch->send_data_busy(frame, head->MessageLength, false) != head->MessageLength) {
        API_LOG_ERROR("api return error34");
        return 34;
    }
    return 0;
}

// The pointer refers to m_dest_ip's internal storage and stays valid only while that string is
// unchanged.
std::pair<char*, unsigned short> OrvoSecuritiesCommApi::getTradeUrl() {
    ApiVariable& var = apiData.apiVar;
    return {var.m_dest_ip.data(), var.m_dest_port};
}

// A zero value means failure, and the listener's error is reported. Otherwise the low 16 bits are
// the supervise token and the high 16 bits the port. For example, 0x1F900005 gives port 0x1F90
// (8080) and token 5.
unsigned int OrvoSecuritiesCommApi::getSupervisionServerInfo() {
    TerminalResult failure;
    const unsigned int value = m_terminal.openAgentListener(&failure);
    if (value == 0) {
        reportApiMsg(failure.code, failure.message.c_str());
        return 0;
    }
    apiData.apiVar.supervise_token = static_cast<uint16_t>(value & 0xFFFF);
    apiData.apiVar.m_supervise_port = static_cast<uint16_t>(value >> 16);
    return value;
}
