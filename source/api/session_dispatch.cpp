// The response handlers of the manager, query, trade and common-function
// channels: each reads at most one frame, refreshes the channel's receive
// timer, builds the error record and dispatches by message identifier,
// either through a table of plain callbacks or to a handler of its own for
// the answers that move the session (logins, logouts, trader
// initialisation, flow rebuild, encrypted password change).
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "api/OrvoSecuritiesCommApi.h"
#include "api/dispatch_helpers.h"
#include "api/session_texts.h"
#include "api/trade_dispatch.h"
#include "log/api_log.h"
#include "log/super_log.h"
#include "pipeline/api_disruptor.h"
#include "protocol/PrintRspOrRtnField.h"
#include "protocol/response_frame.h"
#include "sent/unsent_request.h"

namespace {

using Spi = OrvoSecuritiesTraderSpi;
// One entry of a route array: an identifier paired with the plain callback its frames reach.
template <typename Id>
using PlainRoute = dispatch::Route<Id>;

// Rows whose callback's record must be the one the catalogue names.
template <TradeMsgId Message, auto Callback>
constexpr PlainRoute<TradeMsgId> queryRoute() {
    // Message and Callback are template parameters. Each route is therefore built at compile time,
    // which is what lets kQueryRoutes be a constexpr array.
    return dispatch::callbackRoute<kTradeMessages, Message, Callback>();
}

// The manager twin of queryRoute, checked against kManagerMessages instead of kTradeMessages.
template <ManagerMsgId Message, auto Callback>
constexpr PlainRoute<ManagerMsgId> managerRoute() {
    return dispatch::callbackRoute<kManagerMessages, Message, Callback>();
}

using T = TradeMsgId;
using M = ManagerMsgId;

// Query-channel answers and pushes that only reach their callback.
constexpr PlainRoute<TradeMsgId> kQueryRoutes[] = {
    queryRoute<T::TID_RSP_USER_UPDATE_PWD, &Spi::onRspUpdatePwd>(),
    queryRoute<T::TID_RSP_QRY_ORDER, &Spi::onRspQryOrder>(),
    queryRoute<T::TID_RSP_QRY_TRADE, &Spi::onRspQryTrade>(),
    queryRoute<T::TID_RSP_QRY_STOCK_CLIENT_ACCOUNT, &Spi::onRspQryFund>(),
    queryRoute<T::TID_RSP_QRY_STOCK_POSITION, &Spi::onRspQryPosition>(),
    queryRoute<T::TID_RSP_QRY_STOCK_INISTRUMENT, &Spi::onRspQrySecurities>(),
    queryRoute<T::TID_RSP_QRY_COMMISSION_RATE, &Spi::onRspQryRate>(),
    queryRoute<T::TID_RSP_QRY_OPTION_POSITION, &Spi::onRspQryOptionPosition>(),
    queryRoute<T::TID_RSP_QRY_OPTION_CLIENT_ACCOUNT, &Spi::onRspQryOptionFund>(),
    queryRoute<T::TID_RSP_QRY_OPTION_MARGIN_FEE, &Spi::onRspQryOptionRate>(),
    queryRoute<T::TID_RSP_QRY_OPTION_SECURITIES, &Spi::onRspQryOptionSecurities>(),
    queryRoute<T::TID_RSP_FREEZE_CAP, &Spi::onRspInFund>(),
    queryRoute<T::TID_RSP_UNFREEZE_CAP, &Spi::onRspOutFund>(),
    queryRoute<T::TID_RSP_QRY_CAP_TRANSFER_RECORD, &Spi::onRspQryInOutFundRecord>(),
    queryRoute<T::TID_RSP_QRY_OPTION_COMB_POSITION, &Spi::onRspQryOptionCombPosition>(),
    queryRoute<T::TID_RSP_QRY_ORDER_FLOW, &Spi::onRspQryOrderFlow>(),
    queryRoute<T::TID_RSP_FREEZE_POSITION, &Spi::onRspInPosition>(),
    queryRoute<T::TID_RSP_UNFREEZE_POSITION, &Spi::onRspOutPosition>(),
    queryRoute<T::TID_RSP_QRY_CENTRAL_TRADING_FUND, &Spi::onRspQryCentralTradingFund>(),
    queryRoute<T::TID_RSP_QRY_STOCK_QUOTA, &Spi::onRspQryRightsAndInterests>(),
    queryRoute<T::TID_RSP_QRY_INVESTOR_INFO, &Spi::onRspQryInvestorInfo>(),
    queryRoute<T::TID_RSP_QRY_PRC_PROGRAM_INFO, &Spi::onRspQryPrcProgramInfo>(),
    queryRoute<T::TID_RSP_INOUT_POSITION, &Spi::onRspInOutPosition>(),
    queryRoute<T::TID_RSP_QRY_INOUT_POSITION_DETAILS, &Spi::onRspQryInOutPositionDetails>(),
    queryRoute<T::TID_RSP_QRY_EXCHANGE_GATEWAY, &Spi::onRspQryExChangeGateWay>(),
    queryRoute<T::TID_RTN_EXCHANGE_GATEWAY, &Spi::onRtnExChangeGateWay>(),
    queryRoute<T::TID_RTN_INOUT_POSITION, &Spi::onRtnInOutPosition>(),
    queryRoute<T::TID_RSP_QRY_ETF_REDEMPTION, &Spi::onRspQryETFCreationRedemptionSecurities>(),
    queryRoute<T::TID_RSP_QRY_ETF_COMPONENT, &Spi::onRspQryETFCreationRedemptionComponentSecurities>(),
    queryRoute<T::TID_RSP_QRY_POSITION_TRANSFER_RECORD, &Spi::onRspQryInOutPositionRecord>(),
    queryRoute<T::TID_RSP_QRY_GATEWAYS_RECORD, &Spi::onRspQryGateWaysRecord>(),
    queryRoute<T::TID_RSP_QRY_QFII_ORDER, &Spi::onRspQryQFIIOrder>(),
    queryRoute<T::TID_RSP_QRY_QFII_TRADE, &Spi::onRspQryQFIITrade>(),
    queryRoute<T::TID_RSP_QRY_QFII_STOCK_POSITION, &Spi::onRspQryQFIIPosition>(),
};

// Manager-channel answers and pushes that only reach their callback.
constexpr PlainRoute<ManagerMsgId> kManagerRoutes[] = {
    managerRoute<M::MID_RSP_BT_CAP_TRANSFER, &Spi::onRspBTFundTransfer>(),
    managerRoute<M::MID_RSP_QRY_BT_CAP_TRANSFER, &Spi::onRspQryBTFundTransferRecord>(),
    managerRoute<M::MID_RSP_QRY_CLIENT_ACCOUNT_FUND, &Spi::onRspQryBtFund>(),
    managerRoute<M::MID_RTN_BT_CAP_TRANSFER, &Spi::onRtnBTFundTransfer>(),
};

// Turns each route array into a table indexed by the one-byte message identifier. The handlers
// index it with static_cast<uint8_t>(id) and skip an empty entry. Identifiers with a case of their
// own in a switch, such as the logins, are not in the arrays.
constexpr auto kQueryTable = dispatch::buildRouteTable(kQueryRoutes);
constexpr auto kManagerTable = dispatch::buildRouteTable(kManagerRoutes);

// Copies a fixed text field up to its first NUL or up to max bytes, whichever comes first, so a
// field filled to the end without a terminator is still bounded. max is capped at N by std::min.
// For example, a 16-byte field read with max 15 never yields more than 15 characters, and max 40
// on that field still reads at most 16.
template <typename Char, std::size_t N>
std::string textOf(const Char (&field)[N], std::size_t max = N) {
    // Only single-byte character types are allowed, so reading the field through const char* sees
    // the bytes as they are.
    static_assert(sizeof(Char) == 1, "a text field");
    const char* text = reinterpret_cast<const char*>(field);
    return std::string(text, strnlen(text, std::min(N, max)));
}

}  // namespace

// One frame as read: its header, body, error record and callback arguments.
struct OrvoSecuritiesCommApi::ReceivedFrame {
    // Sized for the largest frame. One recv_data call fills it with one frame per handler pass.
    char buffer[kMaxFrameLength];
    // Zeroed for each frame before it is filled, so a frame carrying no error leaves ErrorID at 0,
    // which the handlers test.
    COrvoRspInfo info;
    // 0 when no socket was read, else the recv_data result. The handlers return this value
    // unchanged.
    long length = 0;

    // The header sits at the start of the buffer. The accessors below read through it, so they are
    // only meaningful after a positive read or a made-up answer has been copied in.
    COrvoFairRspHeadField& head() { return *reinterpret_cast<COrvoFairRspHeadField*>(buffer); }
    // GetRspData finds where the record begins behind the header. The handlers cast this pointer
    // to the record type of the message identifier.
    char* body() { return GetRspData(buffer); }
    int requestId() { return head().RequestId; }
    // IsLast travels as a wire byte. wireFlag turns it into the bool the callbacks take.
    bool isLast() { return wireFlag(head().IsLast); }
};

// How a channel's handler receives: what it checks first, what a closed link
// means for it, which timer a frame refreshes and how the error record and the
// verbose line are made.
struct OrvoSecuritiesCommApi::ChannelReceipt {
    // Pointer-to-member picking the session of this channel: one of m_managerSession,
    // m_querySession, m_tradeSession or m_commonSession.
    ChannelSession OrvoSecuritiesCommApi::*channel;
    // Null: the channel keeps no error flags, and its handler leaves a closed
    // link to the control thread.
    StatusBase ApiStatus::*status;
    // Re-login marked when the counter closes the link of a ready channel.
    void (OrvoSecuritiesCommApi::*markReLogin)();
    const char* name;     // in "<name> tcp recv ret = %ld"
    bool managerSpace;    // identifiers are ManagerMsgId, else TradeMsgId
    bool extendedErrors;  // login and fund-transfer answers may carry a long error text
    bool superLog;        // the verbose line is the frame printer's, else "tid is [%d]"
};

// One constant row per channel. For example, CounterTradeHeartBeat (2) gets the trade row:
// tradeStatus flags, markTradeReLogin, TradeMsgId identifiers, no extended errors and the frame
// printer's verbose line. The common row has neither flags nor re-login and uses ManagerMsgId
// identifiers.
const OrvoSecuritiesCommApi::ChannelReceipt& OrvoSecuritiesCommApi::receiptOf(HEARTBEATMANAGERTYPE channel) {
    using Api = OrvoSecuritiesCommApi;
    // Indexed by channel.
    static constexpr ChannelReceipt kReceipts[] = {
        {&Api::m_managerSession, &ApiStatus::managerStatus, &Api::markManagerReLogin, "manager", true, false, true},
        {&Api::m_querySession, &ApiStatus::queryStatus, &Api::markTradeReLogin, "query", false, true, true},
        {&Api::m_tradeSession, &ApiStatus::tradeStatus, &Api::markTradeReLogin, "trade", false, false, true},
        {&Api::m_commonSession, nullptr, nullptr, "common", true, false, false},
    };
    // Ties each enum value to its position in kReceipts. Reordering or renumbering the channel
    // enum stops the build instead of giving a channel the wrong row.
    static_assert(
        ManagerQueryHeartHeat == 0 && CounterQueryHeartBeat == 1 && CounterTradeHeartBeat == 2 && CommonHeartBeat == 3,
        "receipts are indexed by channel");
    return kReceipts[channel];
}

// Returns the transport to read only if all of these hold: the channel has no raised socket error
// (tested only for channels with a status), a session channel exists, it has a transport, and it
// is not closed. In every other case it returns nullptr.
Socket* OrvoSecuritiesCommApi::socketToRead(HEARTBEATMANAGERTYPE channel) {
    const ChannelReceipt& how = receiptOf(channel);
    if (how.status != nullptr) {
        const StatusBase& st = apiStatus.*how.status;
        if (st.apiSocketError || st.serverSocketError) return nullptr;
    }
    SocketControl* ch = (this->*how.channel).channel();
    if (ch == nullptr || ch->transport() == nullptr || ch->isClose()) return nullptr;
    return ch->transport();
}

bool OrvoSecuritiesCommApi::receiveChannelFrame(HEARTBEATMANAGERTYPE channel, ReceivedFrame& frame) {
    const ChannelReceipt& how = receiptOf(channel);
    // Reset first, so a return at the socket check reports 0 rather than a value left from an
    // earlier use.
    frame.length = 0;
    if (socketToRead(channel) == nullptr) return false;
    // Null for the common channel, whose receipt has no status. The close handling below then does
    // nothing and leaves the close to CommonFunTcpHandler.
    StatusBase* const st = how.status != nullptr ? &(apiStatus.*how.status) : nullptr;
    SocketControl* ch = (this->*how.channel).channel();
    frame.length = ch->recv_data(frame.buffer, sizeof(frame.buffer));
    if (frame.length <= 0) {
        // A link closed on our side (a stop, a re-login) is not the counter's
        // doing; the descriptor is gone before the reader wakes.
        if (st != nullptr && (frame.length == ReceiveClosed || frame.length == ReceiveFailed) && !ch->isClose()) {
            API_LOG_INFO("%s tcp recv ret = %ld", how.name, frame.length);
            // The channel is failed whether or not its login completed: a
            // link closed before then used to be read again on every pass
            // (two log lines each) until the heartbeat time-out. With the
            // error raised, the next pass stops at the check above, and the
            // control thread closes and reports the channel once.
            if (st->ready) (this->*how.markReLogin)();
            st->serverSocketError = true;
            st->notify = false;
        }
        return false;
    }
    // The handlers read the whole record of the message: behind a short frame
    // they find zeros, not the previous frame's bytes.
    const auto length = static_cast<std::size_t>(frame.length);
    // The identifier space picks the template instance. This matters because the same MessageID
    // byte names different messages on the manager and the trade catalogues.
    if (how.managerSpace) {
        clearFrameTail<ManagerMsgId>(frame.buffer, length, sizeof(frame.buffer));
    } else {
        clearFrameTail<TradeMsgId>(frame.buffer, length, sizeof(frame.buffer));
    }
    std::memset(&frame.info, 0, sizeof(frame.info));
    // Refreshed only after a positive read, so closed or failed links do not keep a channel's
    // timer alive.
    UpdateHeartbeatTimer(channel);
    // Cast on every channel, but only read by ExtendFieldAdapter. Only the query receipt sets
    // extendedErrors, so on the other channels the value is never used.
    const auto tradeId = static_cast<TradeMsgId>(frame.head().MessageID);
    // On the query channel ExtendFieldAdapter is tried first. Only when it returns false is the
    // error record filled from the header by GetRspErrInfo. Every other channel goes straight to
    // GetRspErrInfo.
    if (!how.extendedErrors ||
        !ExtendFieldAdapter(static_cast<int>(frame.length), frame.buffer, tradeId, &frame.info, &frame.head())) {
        GetRspErrInfo(&frame.head(), &frame.info);
    }
    // Only the common receipt turns superLog off, so it alone logs the short "tid is" line.
    if (how.superLog) {
        superLogFrame(frame.buffer, how.managerSpace);
    } else {
        API_LOG_INFO("tid is [%d]", frame.head().MessageID);
    }
    return true;
}

// Logs the text and also hands it to the application through reportApiMsg with code 0.
void OrvoSecuritiesCommApi::noteAndReport(const char* text) {
    API_LOG_INFO("%s", text);
    reportApiMsg(0, text);
}

// Prints nothing unless process-level super logging is on or the configuration's SuperLog is
// non-zero. The header's MessageLength is capped at kMaxFrameLength, so a header claiming more
// bytes is printed only up to the buffer's size.
void OrvoSecuritiesCommApi::superLogFrame(const char* frame, bool managerSpace) const {
    if (!processSuperLog() && config().SuperLog == 0) return;
    const auto& head = *reinterpret_cast<const COrvoFairRspHeadField*>(frame);
    const std::size_t length = std::min<std::size_t>(head.MessageLength, kMaxFrameLength);
    if (managerSpace) {
        PrintRspOrRtnField::getInstance()->printMIDField(head.MessageID, frame, length);
    } else {
        PrintRspOrRtnField::getInstance()->printTIDField(head.MessageID, frame, length);
    }
}

// ---------------------------------------------------------------------------
// Query channel

long OrvoSecuritiesCommApi::QueryTcpHandler() {
    ReceivedFrame frame;
    // Reading and preparing the frame is shared by all four handlers. Here nothing was read, so
    // the length is handed back for the caller to act on.
    if (!receiveChannelFrame(CounterQueryHeartBeat, frame)) return frame.length;
    const auto id = static_cast<TradeMsgId>(frame.head().MessageID);
    // The five answers that change session state get their own handlers. Every other identifier
    // goes through kQueryTable. An identifier with no route is dropped, and nothing is delivered
    // while spi is null.
    switch (id) {
        case T::TID_RSP_USER_LOGIN:
            onQueryLoginAnswer(frame.head(), *reinterpret_cast<COrvoRspUserLoginField*>(frame.body()), frame.info);
            break;
        case T::TID_RSP_USER_LOGOUT:
            onQueryLogoutAnswer(frame.head(), frame.body(), frame.info);
            break;
        case T::TID_RSP_INIT_TRADER:
            onQueryInitTraderAnswer(frame.head(), frame.body(), frame.info);
            break;
        case T::TID_REBUILD_FINISH:
            onRebuildFinish(frame.head(), frame.body(), frame.info);
            break;
        case T::TID_RSP_USER_ENCRYPTION_UPDATE_PWD:
            onEncryptedPasswordAnswer(frame.head(), frame.body(), frame.info);
            break;
        default:
            if (const auto handler = kQueryTable[static_cast<uint8_t>(id)]; handler && spi) {
                handler(*spi, frame.body(), &frame.info, frame.requestId(), frame.isLast());
            }
            break;
    }
    return frame.length;
}

// Sets m_isTcp. With DependentCounterVersion 2 it starts as TCP and becomes UDP only when
// TradeProtocol is 2 and the login answer sets UdpTradeSupported. TradeProtocol 2 without that
// support stays TCP and reports an error. Any other version leaves m_isTcp unchanged, except that
// Market '1' turns it to UDP; this path never sets it back to TCP.
void OrvoSecuritiesCommApi::chooseTradeTransport(const COrvoFairRspHeadField& head, const COrvoRspUserLoginField& rsp) {
    ApiVariable& var = apiData.apiVar;
    const ApiConfigParam& cfg = config();
    if (cfg.DependentCounterVersion == 2) {
        var.m_isTcp = true;
        noteAndReport("QueryTcpHandler: Counter Generation Is Two");
        if (cfg.TradeProtocol == 2) {
            if (rsp.SystemFeatures.UdpTradeSupported != 0) {
                var.m_isTcp = false;
                noteAndReport("QueryTcpHandler: Counter support UDP trading.");
            } else {
                API_LOG_ERROR("QueryTcpHandler: Counter not support UDP trading.");
                reportApiMsg(0, "QueryTcpHandler: Counter not support UDP trading.");
            }
        }
        return;
    }
    if (head.Market == '1') var.m_isTcp = false;
    noteAndReport("QueryTcpHandler: Counter Generation Is One");
}

// A configured TradeURL or UdpTradeURL overrides the address in the login answer. DecodeURL's
// tuple holds the host at index 1 and the port at index 2. The UDP address is taken only when UDP
// was chosen and the counter set UdpTradeSupported. Messages longer than 255 characters are cut by
// snprintf.
void OrvoSecuritiesCommApi::takeTradeAddress(const COrvoRspUserLoginField& rsp) {
    ApiVariable& var = apiData.apiVar;
    const ApiConfigParam& cfg = config();
    char text[256];
    if (!cfg.TradeURL.empty()) {
        const auto url = ApiConfiguration::DecodeURL(cfg.TradeURL);
        var.m_dest_ip = std::get<1>(url);
        var.m_dest_port = static_cast<uint16_t>(std::get<2>(url));
        snprintf(text, sizeof(text), "QueryTcpHandler: Use TradeURL [%s]", cfg.TradeURL.c_str());
    } else {
        // The answer's IP field is read to at most 15 bytes or its first NUL.
        var.m_dest_ip = textOf(rsp.TradeDestIp, 15);
        var.m_dest_port = rsp.TradeDestPort;
        snprintf(text, sizeof(text), "QueryTcpHandler: Use Rsp TradeURL [%s] [%d]", var.m_dest_ip.c_str(),
                 var.m_dest_port);
    }
    noteAndReport(text);
    if (!var.m_isTcp && rsp.SystemFeatures.UdpTradeSupported != 0) {
        if (!cfg.UdpTradeURL.empty()) {
            const auto url = ApiConfiguration::DecodeURL(cfg.UdpTradeURL);
            var.m_dest_udp_ip = std::get<1>(url);
            var.m_dest_udp_port = static_cast<uint16_t>(std::get<2>(url));
            snprintf(text, sizeof(text), "QueryTcpHandler: Use UdpTradeURL [%s]", cfg.UdpTradeURL.c_str());
        } else {
            var.m_dest_udp_ip = textOf(rsp.UdpTradeDestIp, 15);
            var.m_dest_udp_port = rsp.UdpTradeDestPort;
            snprintf(text, sizeof(text), "QueryTcpHandler: Use Rsp UdpTradeURL [%s] [%d]", var.m_dest_udp_ip.c_str(),
                     var.m_dest_udp_port);
        }
        noteAndReport(text);
    }
}

// A failed answer before the channel is ready raises apiSocketError, so the next pass stops
// reading this channel. A failed answer after it is ready only clears notify. A success stores the
// session values, then checks the status, then reconciles sent requests, marks the channel ready,
// takes the trade address and finally tells the application.
void OrvoSecuritiesCommApi::onQueryLoginAnswer(const COrvoFairRspHeadField& head, COrvoRspUserLoginField& rsp,
                                               COrvoRspInfo& info) {
    StatusBase& st = apiStatus.queryStatus;
    ApiVariable& var = apiData.apiVar;
    const int requestId = head.RequestId;
    const bool isLast = wireFlag(head.IsLast);
    if (info.ErrorID != 0) {
        if (!st.ready) {
            // A refused re-login under auto re-login sets ReConnectErr. That makes the next line
            // deliver onRspLogin even when AutoReLoginRspSwitchStatus is off.
            if (info.ErrorID == kReLoginRefused && autoReLogin()) apiStatus.canReLogin = ReConnectErr;
            if ((AutoReLoginRspSwitchStatus() || apiStatus.canReLogin == ReConnectErr) && spi) {
                spi->onRspLogin(&rsp, &info, requestId, isLast);
            }
            st.apiSocketError = true;
        }
        st.notify = false;
        return;
    }
    char text[256];
    snprintf(text, sizeof(text), "QueryTcpHandler: query login rsp received TradeDestIp [%s], TradeDestPort[%d]",
             textOf(rsp.TradeDestIp, 15).c_str(), rsp.TradeDestPort);
    noteAndReport(text);
    var.m_init_trader_flag = wireFlag(rsp.TradeFlag);
    var.m_trade_type = rsp.TradeType;
    chooseTradeTransport(head, rsp);
    {
        // Held while the session id and token change and all templates are refilled, so a control
        // thread never stamps a frame with a mix of old and new values.
        std::lock_guard<std::mutex> templates(m_templateMutex);
        var.m_session_id = rsp.SessionId;
        var.m_token = rsp.Token;
        apiData.apiBuf.SetAllPackage(true, var);
    }
    // The control threads take the refilled heartbeat frames and values.
    m_querySession.grantHeartbeat(var.heartbeat_interval, var.heartbeat_timeout, rsp.HeartBeatInterval,
                                  rsp.HeartBeatTimeout);
    m_managerSession.refreshHeartbeat();

    // The templates and heartbeat are already refreshed at this point. An answer arriving outside
    // SendLoginIng stops here with code 13, leaving ready and the login state untouched.
    if (st.loginStatusBase != SendLoginIng) {
        API_LOG_ERROR("api_status check error,please restart api");
        reportApiMsg(13, "api_status check error,please restart api");
        return;
    }
    // Requests written to a trade connection lost before this login and
    // never read by the counter are reported now.
    if (apiSendDisruptor) apiSendDisruptor->reconcileSent(rsp.MaxUserLocalID);
    // In detached mode the trade connection's own sent copies are reconciled on the reader thread.
    // The request is handed over with the connection's generation, and the reader is woken so
    // TradeTcpHandler runs reconcileDetached.
    if (SocketControl* trade = m_tradeSession.channel(); trade != nullptr && config().RecvSendDetach == 1) {
        m_detachedReconcile.ask(rsp.MaxUserLocalID, trade->generation());
        wakeReader(CounterTradeHeartBeat);
    }
    std::memcpy(apiData.apiBuf.m_LoginTradingDay, rsp.TradingDay, sizeof(TOrvoDateType));
    const int rebuild = var.m_flowRebuild_Flag;
    // Configured rebuild values 1 to 3 mark a rebuild as expected. For example, 2 gives 1, while 0
    // or 4 give 0. onRebuildFinish later moves the flag to 2 or 3.
    var.m_rebuild_flag = (rebuild >= 1 && rebuild <= 3) ? 1 : 0;
    st.loginStatusBase = SendLoginEnd;
    st.loginStatusBase = LoginEnd;
    st.ready = true;
    // The trade address is stored before the application hears of the
    // login: reqInitTrader called from onRspLogin needs it.
    if (var.m_init_trader_flag) takeTradeAddress(rsp);
    if (AutoReLoginRspSwitchStatus() && spi) spi->onRspLogin(&rsp, &info, requestId, isLast);

    // With trader initialisation the trade login starts next. Without it, an internet connection
    // is query-only, and anything else is reported as code 18.
    if (var.m_init_trader_flag) {
        apiStatus.tradeStatus.loginStatusBase = LoginStart;
    } else if (rsp.IsInternetConnect == '1') {
        if (apiStatus.canReLogin == ReConnectTrade && st.ready && autoReLogin()) {
            apiStatus.canReLogin = NO;
            API_LOG_INFO("reconnect internet success");
        }
        API_LOG_INFO("login internet connect success, just can query.");
    } else {
        API_LOG_INFO("no free toe_session");
        reportApiMsg(18, "no free toe_session");
    }
    st.notify = false;
}

// On failure both channels go back to LogoutInit and their heartbeats restart, so they stay logged
// in. On success the state changes only if the query logout was actually under way. The
// application hears the answer in either case.
void OrvoSecuritiesCommApi::onQueryLogoutAnswer(const COrvoFairRspHeadField& head, char* body, COrvoRspInfo& info) {
    StatusBase& query = apiStatus.queryStatus;
    StatusBase& trade = apiStatus.tradeStatus;
    if (info.ErrorID != 0) {
        query.logoutStatusBase = LogoutInit;
        trade.logoutStatusBase = LogoutInit;
        if (SocketControl* ch = m_querySession.channel()) ch->startHeartbeat();
        if (SocketControl* ch = m_tradeSession.channel()) ch->startHeartbeat();
    } else if (query.logoutStatusBase == SendLogoutIng) {
        ApiVariable& var = apiData.apiVar;
        {
            // The control threads stamp frames with these under the lock.
            std::lock_guard<std::mutex> templates(m_templateMutex);
            var.m_session_id = ApiVariable::kQuerySessionIdLoggedOut;
            var.m_token = ApiVariable::kTokenLoggedOut;
        }
        var.m_init_trader_flag = false;
        query.logoutStatusBase = SendLogoutEnd;
        trade.logoutStatusBase = SendLogoutEnd;
        query.logoutStatusBase = LogoutEnd;
        trade.logoutStatusBase = LogoutEnd;
        query.ready = false;
        trade.ready = false;
    }
    if (spi) {
        spi->onRspLogout(reinterpret_cast<COrvoRspUserLogoutField*>(body), &info, head.RequestId,
                         wireFlag(head.IsLast));
    }
}

// With EstablishTradeLink 0 the answer is only forwarded. Otherwise a failure raises the trade
// channel's serverSocketError, and a success makes the trade channel ready only from SendLoginIng.
// An answer arriving in any other state returns with code 13 and no callback.
void OrvoSecuritiesCommApi::onQueryInitTraderAnswer(const COrvoFairRspHeadField& head, char* body, COrvoRspInfo& info) {
    auto* rsp = reinterpret_cast<COrvoRspInitTraderField*>(body);
    const int requestId = head.RequestId;
    const bool isLast = wireFlag(head.IsLast);
    if (config().EstablishTradeLink == 0) {
        if (spi) spi->onRspInitTrader(rsp, &info, requestId, isLast);
        return;
    }
    StatusBase& trade = apiStatus.tradeStatus;
    if (info.ErrorID != 0) {
        API_LOG_ERROR("%s", kInitTraderFailed);
        reportApiMsg(17, kInitTraderFailed);
        trade.serverSocketError = true;
    } else {
        noteAndReport("QueryTcpHandler: query addtrader rsp received");
        if (trade.loginStatusBase != SendLoginIng) {
            API_LOG_ERROR("api_status check error,please restart api");
            reportApiMsg(13, "api_status check error,please restart api");
            return;
        }
        trade.loginStatusBase = SendLoginEnd;
        trade.loginStatusBase = LoginEnd;
        trade.ready = true;
    }
    if ((AutoReLoginRspSwitchStatus() || apiStatus.canReLogin == ReConnectErr) && spi) {
        spi->onRspInitTrader(rsp, &info, requestId, isLast);
    }
    // A pending trade reconnection counts as finished only once the trade channel is ready and
    // auto re-login is on.
    if (apiStatus.canReLogin == ReConnectTrade && trade.ready && autoReLogin()) {
        apiStatus.canReLogin = NO;
    }
    trade.notify = false;
}

// Moves m_rebuild_flag from the 1 set at login to 2 on success or 3 on failure. A failure also
// raises the trade channel's apiSocketError, so its reading stops.
void OrvoSecuritiesCommApi::onRebuildFinish(const COrvoFairRspHeadField& head, char* body, COrvoRspInfo& info) {
    ApiVariable& var = apiData.apiVar;
    if (info.ErrorID != 0) {
        var.m_rebuild_flag = 3;
        apiStatus.tradeStatus.apiSocketError = true;
        API_LOG_ERROR("flow rebuild failed,close trade tcp connections");
        reportApiMsg(19, "flow rebuild failed,close trade tcp connections");
    } else {
        noteAndReport("RebuildFinish rsp received");
        var.m_rebuild_flag = 2;
    }
    if (spi) {
        spi->onRspRebuildFinish(reinterpret_cast<COrvoRspRebuildFinishField*>(body), &info, head.RequestId,
                                wireFlag(head.IsLast));
    }
}

// The encrypted answer is decrypted into a zeroed plain record and delivered through the same
// onRspUpdatePwd as the plain answer. The application gets one callback for both forms.
void OrvoSecuritiesCommApi::onEncryptedPasswordAnswer(const COrvoFairRspHeadField& head, char* body,
                                                      COrvoRspInfo& info) {
    COrvoRspUserPasswordUpdateField plain;
    std::memset(&plain, 0, sizeof(plain));
    decryptPasswordUpdateAnswer(*reinterpret_cast<const COrvoRspUserEncryptionPasswordUpdateField*>(body), plain,
                                mporvoEncrypt);
    if (spi) spi->onRspUpdatePwd(&plain, &info, head.RequestId, wireFlag(head.IsLast));
}

// ---------------------------------------------------------------------------
// Manager channel

long OrvoSecuritiesCommApi::ManagerQueryTcpHandler() {
    ReceivedFrame frame;
    // Returns 0 or the failed read's result when there is no frame to dispatch.
    if (!receiveChannelFrame(ManagerQueryHeartHeat, frame)) return frame.length;
    const auto id = static_cast<ManagerMsgId>(frame.head().MessageID);
    switch (id) {
        case M::MID_RSP_USER_LOGIN:
            onManagerLoginAnswer(frame.head(), *reinterpret_cast<COrvoRspUserLoginManagerField*>(frame.body()),
                                 frame.info);
            break;
        case M::MID_RSP_USER_LOGOUT:
            onManagerLogoutAnswer(frame.head(), frame.body(), frame.info);
            break;
        default:
            // Indexed with the identifier's byte like the query table. Unrouted identifiers and a
            // null spi deliver nothing.
            if (const auto handler = kManagerTable[static_cast<uint8_t>(id)]; handler && spi) {
                handler(*spi, frame.body(), &frame.info, frame.requestId(), frame.isLast());
            }
            break;
    }
    return frame.length;
}

// On failure before ready, LoopRepeatConnect 1 without a pending re-login only schedules a retry
// and delivers no callback. Otherwise the failure raises apiSocketError and may deliver. A success
// refills the templates (the manager ones included) under the lock, checks the status, then
// decides whether the query link is opened.
void OrvoSecuritiesCommApi::onManagerLoginAnswer(const COrvoFairRspHeadField& head, COrvoRspUserLoginManagerField& rsp,
                                                 COrvoRspInfo& info) {
    StatusBase& st = apiStatus.managerStatus;
    ApiVariable& var = apiData.apiVar;
    const ApiConfigParam& cfg = config();
    const int requestId = head.RequestId;
    const bool isLast = wireFlag(head.IsLast);
    if (info.ErrorID != 0) {
        if (!st.ready) {
            if (cfg.LoopRepeatConnect == 1 && apiStatus.canReLogin == NO) {
                st.apiSocketError = true;
                API_LOG_WARN(
                    "LoopRepeatConnect Please check the error code [%d]. If you need to end, please manually close "
                    "it!",
                    static_cast<int>(info.ErrorID));
                // The manager control thread starts the login again one
                // second (20 ticks) after it has closed the channel.
                m_managerRetryTicks = kLoopRepeatRetryTicks;
            } else {
                st.apiSocketError = true;
                API_LOG_ERROR("manager login fail,close tcp,error id [%d]", static_cast<int>(info.ErrorID));
                if (info.ErrorID == kReLoginRefused && autoReLogin()) apiStatus.canReLogin = ReConnectErr;
                if ((AutoReLoginRspSwitchStatus() || apiStatus.canReLogin == ReConnectErr) && spi) {
                    spi->onRspLoginManager(&rsp, &info, requestId, isLast);
                }
            }
        }
        st.notify = false;
        return;
    }
    char text[256];
    snprintf(text, sizeof(text), "Manager QueryTcpHandler: query login rsp received CounterUrl [%s]",
             textOf(rsp.CounterUrl, 30).c_str());
    noteAndReport(text);
    {
        std::lock_guard<std::mutex> templates(m_templateMutex);
        var.m_manager_session_id = rsp.SessionId;
        var.m_manager_token = rsp.Token;
        apiData.apiBuf.SetAllPackage(false, var);
        apiData.apiBuf.ReSetManagerPackage(var);
    }
    m_managerSession.grantHeartbeat(var.manager_heartbeat_interval, var.manager_heartbeat_timeout,
                                    rsp.HeartBeatInterval, rsp.HeartBeatTimeout);

    if (st.loginStatusBase != SendLoginIng) {
        API_LOG_ERROR("api_status check error,please restart api");
        reportApiMsg(13, "api_status check error,please restart api");
        return;
    }
    st.loginStatusBase = SendLoginEnd;
    st.loginStatusBase = LoginEnd;
    st.ready = true;

    const std::string counterUrl = textOf(rsp.CounterUrl, 30);
    // The first matching case wins: manager-only mode, then a manager-only reconnection, then the
    // first configured query URL, then the counter URL from the answer, then a warning for the
    // internet port. A failed RegisterFront raises apiSocketError, which also keeps the re-login
    // state pending below.
    if (cfg.isJustConnectManager == 1) {
        snprintf(text, sizeof(text), "just connect manager [%d]", cfg.isJustConnectManager);
        noteAndReport(text);
    } else if (apiStatus.canReLogin == ReConnectManager) {
        m_managerSession.refreshHeartbeat();
        API_LOG_INFO("just reconnect manager");
    } else if (!cfg.QueryURL.empty()) {
        if (RegisterFront(FrontChannel::Query, cfg.QueryURL.front().c_str()) != 0) st.apiSocketError = true;
    } else if (!counterUrl.empty()) {
        if (RegisterFront(FrontChannel::Query, counterUrl.c_str()) != 0) st.apiSocketError = true;
    } else if (rsp.IsInternetConnect == '1') {
        noteAndReport("The internet port connecting to the Manager must be set with query link address!");
        noteAndReport("If you want to use the query link function, please log out and log in again.");
    } else {
        noteAndReport("counterUrl empty");
    }
    if (AutoReLoginRspSwitchStatus() && spi) spi->onRspLoginManager(&rsp, &info, requestId, isLast);
    if (!st.apiSocketError && apiStatus.canReLogin == ReConnectManager && autoReLogin()) {
        apiStatus.canReLogin = NO;
    }
    // Copied after onRspLoginManager has run, so the callback still sees the earlier trading day
    // in m_ManagerLoginTradingDay.
    std::memcpy(apiData.apiBuf.m_ManagerLoginTradingDay, rsp.TradingDay, sizeof(TOrvoDateType));
    st.notify = false;
}

// A success clears the manager session id and token even when no logout was under way. Only from
// SendLogoutIng does the channel end up not ready and the query logout start.
void OrvoSecuritiesCommApi::onManagerLogoutAnswer(const COrvoFairRspHeadField& head, char* body, COrvoRspInfo& info) {
    StatusBase& st = apiStatus.managerStatus;
    if (info.ErrorID != 0) {
        st.logoutStatusBase = LogoutInit;
        if (SocketControl* ch = m_managerSession.channel()) ch->startHeartbeat();
    } else {
        ApiVariable& var = apiData.apiVar;
        {
            std::lock_guard<std::mutex> templates(m_templateMutex);
            var.m_manager_session_id = ApiVariable::kManagerSessionIdLoggedOut;
            var.m_manager_token = ApiVariable::kTokenLoggedOut;
        }
        if (st.logoutStatusBase == SendLogoutIng) {
            st.logoutStatusBase = SendLogoutEnd;
            st.logoutStatusBase = LogoutEnd;
            st.ready = false;
            // The query channel logs out next, unless its logout is already
            // under way (reqLogout starts both): a second logout on the same
            // session would be refused and leave the channel logged in.
            StatusBase& query = apiStatus.queryStatus;
            if (query.ready && query.logoutStatusBase == LogoutInit) query.logoutStatusBase = LogoutStart;
        }
    }
    if (spi) {
        spi->onRspLogoutManager(reinterpret_cast<COrvoRspUserLogoutManagerField*>(body), &info, head.RequestId,
                                wireFlag(head.IsLast));
    }
}

// ---------------------------------------------------------------------------
// Trade channel (RecvSendDetach 1)

long OrvoSecuritiesCommApi::TradeTcpHandler() {
    // Runs on every pass, even when no frame arrives. This lets a reconciliation asked for at the
    // query login proceed once the lost connection is found closed.
    reconcileDetached();
    ReceivedFrame frame;
    if (!receiveChannelFrame(CounterTradeHeartBeat, frame)) return frame.length;
    // The answer shows which copied requests the counter read.
    if (SocketControl* ch = m_tradeSession.channel())
        ch->acknowledgeSent(frame.buffer, static_cast<std::size_t>(frame.length));
    // Only the trader initialisation answer changes trade-channel state here. Everything else goes
    // to dispatchTradeMessage, which also receives the CreateRtnOrderByRtnTrade setting.
    if (frame.head().MessageID == static_cast<uint8_t>(T::TID_RSP_INIT_TRADER)) {
        onTradeInitTraderAnswer(frame.head(), frame.body(), frame.info);
    } else if (spi) {
        dispatchTradeMessage(*spi, frame.head().MessageID, frame.body(), &frame.info, frame.requestId(), frame.isLast(),
                             config().CreateRtnOrderByRtnTrade != 0);
    }
    return frame.length;
}

// Sent copies are kept only in detached mode. The log is created once, owned by the api through
// the unique_ptr and reused by later connections. Outside detached mode the channel is given
// nullptr.
void OrvoSecuritiesCommApi::keepDetachedCopies(SocketControl& channel) {
    if (config().RecvSendDetach != 1) {
        channel.keepSentCopies(nullptr);
        return;
    }
    if (!m_detachedSentLog) m_detachedSentLog = std::make_unique<SentLog>();
    channel.keepSentCopies(m_detachedSentLog.get());
}

// Proceeds only when m_detachedReconcile.take yields a pending request, which also fills maxSeen.
// The lost flag tells reconcileSent whether the connection is gone.
void OrvoSecuritiesCommApi::reconcileDetached() {
    SocketControl* ch = m_tradeSession.channel();
    if (ch == nullptr) return;
    // The connection current at the login answer may be the lost one, not
    // yet found closed: its copies wait until it is closed or replaced.
    const bool lost = ch->transport() == nullptr || ch->isClose();
    uint32_t maxSeen = 0;
    if (!m_detachedReconcile.take(!lost, ch->generation(), maxSeen)) return;
    // The answers are made up under the send lock and delivered after it is
    // released: a callback may send. A rare path, so it may allocate.
    std::vector<std::vector<char>> answers;
    const SentReconciliation result = ch->reconcileSent(
        maxSeen, lost,
        [](void* list, const char* answer, std::size_t length) {
            // A captureless lambda converts to a plain function pointer. The answers vector
            // reaches it as the void* context passed next.
            static_cast<std::vector<std::vector<char>>*>(list)->emplace_back(answer, answer + length);
        },
        &answers);
    logReconciliation(result, maxSeen);
    for (const std::vector<char>& answer : answers) deliverMadeUpAnswer(answer.data(), answer.size());
    // Copies the reconciliation could not check are reported to the application once, with their
    // count.
    if (result.unchecked > 0 && spi)
        spi->onApiMsg(static_cast<int>(kRequestNotSent), kUncheckedCopiesText, result.unchecked);
}

// The whole buffer is zeroed first, so an answer shorter than its record has a zero tail. An
// answer longer than the buffer is cut to the buffer's size. The error record comes from the
// header alone.
void OrvoSecuritiesCommApi::deliverMadeUpAnswer(const char* answer, std::size_t length) {
    ReceivedFrame frame;
    std::memset(frame.buffer, 0, sizeof(frame.buffer));
    std::memcpy(frame.buffer, answer, std::min(length, sizeof(frame.buffer)));
    std::memset(&frame.info, 0, sizeof(frame.info));
    GetRspErrInfo(&frame.head(), &frame.info);
    if (spi) {
        dispatchTradeMessage(*spi, frame.head().MessageID, frame.body(), &frame.info, frame.requestId(), frame.isLast(),
                             config().CreateRtnOrderByRtnTrade != 0);
    }
}

// A failure triggers a re-login and a socket error only on a channel already ready. A success from
// SendLoginIng makes the channel ready. A success that finds the channel not ready returns without
// a callback.
void OrvoSecuritiesCommApi::onTradeInitTraderAnswer(const COrvoFairRspHeadField& head, char* body, COrvoRspInfo& info) {
    StatusBase& st = apiStatus.tradeStatus;
    if (info.ErrorID != 0) {
        API_LOG_ERROR("%s", kInitTraderFailed);
        reportApiMsg(17, kInitTraderFailed);
        if (st.ready) {
            markTradeReLogin();
            st.serverSocketError = true;
        }
    } else {
        noteAndReport("TradeTcpHandler: trade add trader rsp received");
        if (st.loginStatusBase == SendLoginIng) {
            st.loginStatusBase = SendLoginEnd;
            st.ready = true;
        }
        // The answer of an attempt a re-login has since reset: not a success
        // of the channel, so not reported as one.
        if (!st.ready) {
            API_LOG_INFO("trader initialisation answer of an earlier attempt, not delivered");
            return;
        }
    }
    // Sampled before tradeReLoginCompleted runs, so this answer's delivery is decided by the state
    // from before the completion.
    const bool deliver = AutoReLoginRspSwitchStatus();
    if (info.ErrorID == 0) apiStatus.tradeReLoginCompleted();
    if (deliver && spi) {
        spi->onRspInitTrader(reinterpret_cast<COrvoRspInitTraderField*>(body), &info, head.RequestId,
                             wireFlag(head.IsLast));
    }
}

// ---------------------------------------------------------------------------
// Common-function channel

long OrvoSecuritiesCommApi::CommonFunTcpHandler() {
    ReceivedFrame frame;
    // The common receipt has no status flags, so receiveChannelFrame leaves a closed link alone.
    // This handler ends the function itself, but only for a close the counter made while the
    // channel was still open.
    if (!receiveChannelFrame(CommonHeartBeat, frame)) {
        SocketControl* ch = m_commonSession.channel();
        if ((frame.length == ReceiveClosed || frame.length == ReceiveFailed) && ch != nullptr && !ch->isClose()) {
            endCommonFunc("commonFunc link closed by the counter before its answer");
        }
        return frame.length;
    }
    // Only the common-function answer is delivered. After it the running flag is cleared whether
    // or not a spi is set, and other identifiers are ignored.
    if (frame.head().MessageID == static_cast<uint8_t>(M::MID_RSP_COMMON_FUNC)) {
        if (spi) {
            spi->onRspCommonFunc(reinterpret_cast<COrvoRspCommonFuncField*>(frame.body()), &frame.info,
                                 frame.requestId(), frame.isLast());
        }
        m_commonThrdRunning = false;
    }
    return frame.length;
}
