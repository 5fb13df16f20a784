// Session values and pre-built request frames of one API object.
//
// Every request message has a template: a fixed area whose header is filled
// once per login with the session values the counter granted (SessionId,
// Token). A request operation then only stamps RequestId and SeqNo, copies
// its record behind the header and sends MessageLength bytes from the start
// of the area (stampRequestFrame).
#ifndef ORVO_SECURITIES_COMM_STRUCT_H
#define ORVO_SECURITIES_COMM_STRUCT_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>

#include "OrvoSecuritiesUserApiStruct.h"
#include "protocol/message_catalogue.h"

// Session values used by the frame headers and the login sequence.
struct ApiVariable {
    // Query, trade and login frames; granted by the query login answer.
    int16_t m_session_id = kQuerySessionIdLoggedOut;
    uint32_t m_token = kTokenLoggedOut;  // only the low 16 bits go on the wire
    // Manager-channel and common-function frames; granted by the manager login answer.
    int16_t m_manager_session_id = kManagerSessionIdLoggedOut;
    uint32_t m_manager_token = kTokenLoggedOut;
    uint16_t supervise_token = 0;
    uint16_t m_supervise_port = 0;
    uint16_t m_dest_port = 0;  // trade TCP port
    uint16_t m_dest_udp_port = 0;
    std::string m_accountID;
    std::string m_password;
    std::string m_commonAccountID;
    std::string m_commonPassword;
    std::string m_dest_ip;
    std::string m_dest_udp_ip;
    char m_trade_type = 0;  // '0' hardware trade channel, '1' software (login answer)
    int m_rebuild_flag = 0;
    int m_flowRebuild_Flag = 0;
    // Protocol, IP, port of the last front registered; written under the API
    // object's connect gate (fronts are registered from several threads).
    std::tuple<std::string, std::string, int> m_url_tuple;
    std::string login_local_ip;
    std::string login_local_mac;
    bool m_init_trader_flag = false;
    int m_market_id = 0;
    bool m_isTcp = true;  // false: UDP trade channel plus TCP
    // One running number for every request frame of every channel; 1 at
    // every login start. Taken with takeSeqNo() only: the application's
    // requests and the control threads' logins, logouts and trader
    // initialisation stamp concurrently, and no number may be given twice.
    std::atomic<uint32_t> seqNo{0};
    uint32_t takeSeqNo() { return seqNo.fetch_add(1, std::memory_order_relaxed); }
    // Gives back `taken`, the number of a frame that is not sent after all,
    // when no number was taken after it (else the gap stays). True when
    // given back.
    bool giveBackSeqNo(uint32_t taken) {
        uint32_t next = taken + 1;
        return seqNo.compare_exchange_strong(next, taken, std::memory_order_relaxed);
    }
    void restartSeqNo() { seqNo.store(1, std::memory_order_relaxed); }
    uint32_t commonFuncSeqNo = 1;
    bool is_connect_common_manager = false;
    int loginRequestID = 0;
    int logoutRequestID = 0;
    bool is_obot_login_mode = false;
    uint64_t heartbeat_interval = 0;
    uint64_t heartbeat_timeout = 0;
    uint64_t manager_heartbeat_interval = 0;
    uint64_t manager_heartbeat_timeout = 0;

    // Values before the first login and after a confirmed logout.
    static constexpr int16_t kQuerySessionIdLoggedOut = 256;
    static constexpr int16_t kManagerSessionIdLoggedOut = 255;
    static constexpr uint32_t kTokenLoggedOut = 0xFFFF;
};

// Query-channel request templates, and the manager-channel requests of the
// application (fund transfer, its records, fund query).
struct ApiBufQuery {
    TOrvoSendBuffType query_odr_buff;
    TOrvoSendBuffType query_trade_buff;
    TOrvoSendBuffType query_stock_client_account_buff;
    TOrvoSendBuffType query_stock_position_buff;
    TOrvoSendBuffType query_stock_Securities_buff;
    TOrvoSendBuffType query_commission_buff;
    TOrvoSendBuffType query_option_position_buff;
    TOrvoSendBuffType query_option_client_account_buff;
    TOrvoSendBuffType query_option_margin_fee_buff;
    TOrvoSendBuffType query_option_Securities_buff;
    TOrvoSendBuffType query_frz_cap_buff;
    TOrvoSendBuffType query_unfrz_cap_buff;
    TOrvoSendBuffType query_cap_transfer;
    TOrvoSendBuffType query_comb_pos_buff;
    TOrvoSendBuffType query_frz_pos_buff;
    TOrvoSendBuffType query_unfrz_pos_buff;
    TOrvoSendBuffType query_central_trading_fund_buff;
    TOrvoSendBuffType query_stock_quota_buff;
    TOrvoSendBuffType query_investor_info_buff;
    TOrvoSendBuffType query_prc_program_info_buff;
    TOrvoSendBuffType query_in_out_position;
    TOrvoSendBuffType query_in_out_position_records;
    TOrvoSendBuffType query_exchange_gateway_info_buff;
    TOrvoSendBuffType query_etf_creation_redemption_securities_buff;
    TOrvoSendBuffType query_etf_creation_redemption_component_securities_buff;
    TOrvoSendBuffType query_pos_transfer;
    TOrvoSendBuffType query_gateways_buff;
    TOrvoSendBuffType query_QFII_odr_buff;
    TOrvoSendBuffType query_QFII_trade_buff;
    TOrvoSendBuffType query_QFII_stock_position_buff;
    TOrvoSendBuffType query_bt_manager_buff;
    TOrvoSendBuffType query_bt_record_manager_buff;
    TOrvoSendBuffType query_client_account_fund_manager;
};

// Trade-channel request templates.
struct ApiBufTrade {
    TOrvoSendBuffType order_heart_buff;
    TOrvoSendBuffType odr_ins_buff;
    TOrvoSendBuffType odr_action_buff;
    TOrvoSendBuffType security_lock_buff;
    TOrvoSendBuffType exercise_buff;
    TOrvoSendBuffType exercise_action_buff;
    TOrvoSendBuffType option_comb_insert_buff;
    TOrvoSendBuffType query_comb_buff;  // same header as option_comb_insert_buff; not sent
    TOrvoSendBuffType exercise_comb_insert_buff;
    TOrvoSendBuffType exercise_comb_action_buff;
    TOrvoSendBuffType option_disposal_buff;
    TOrvoSendBuffType disposal_action_buff;
    TOrvoSendBuffType order_quote_buff;
    TOrvoSendBuffType quote_action_buff;
    TOrvoSendBuffType option_margin_buff;
    TOrvoSendBuffType tender_offer_buf;
    TOrvoSendBuffType warrant_exercise_buf;
};

// Session templates: logins, logouts, password change, trader
// initialisation, heartbeats and the common-function request.
struct ApiBufComm {
    TOrvoSendBuffType1 login_buf;
    TOrvoSendBuffType1 encryption_login_buf;
    TOrvoSendBuffType1 login_manager_buf;
    TOrvoSendBuffType1 encryption_login_manager_buf;
    TOrvoSendBuffType logout_buf;
    TOrvoSendBuffType logout_manager_buf;
    TOrvoSendBuffType update_pwd_buf;
    TOrvoSendBuffType encryption_update_pwd_buf;
    TOrvoSendBuffType inittrader_buff;
    TOrvoSendBuffType query_heart_buff;
    TOrvoSendBuffType query_heart_manager_buff;  // manager and common-function heartbeat
    TOrvoSendBuffType account_init_buff;
};

// Which session values a template's header carries.
enum class TemplateSession : uint8_t {
    Query,    // m_session_id / m_token: query, trade and query-login templates
    Manager,  // m_manager_session_id / m_manager_token
};

// One template as the refill operations see it.
struct TemplateSlot {
    const char* name;      // member name, as in the message catalogue
    std::size_t offset;    // of the area inside ApiBuf
    std::size_t capacity;  // 512, or 1024 for the login templates
    uint8_t messageId;     // TradeMsgId for Query templates, ManagerMsgId for Manager ones
    uint16_t bodySize;     // from the catalogue
    TemplateSession session;
    uint8_t roles;  // TemplateRole bits
};

struct TemplateSlotList {
    const TemplateSlot* first;
    std::size_t count;
    const TemplateSlot* begin() const { return first; }
    const TemplateSlot* end() const { return first + count; }
};

enum TemplateRole : uint8_t {
    // Manager templates refilled by SetAllPackage(false): manager login,
    // encrypted manager login, manager logout, account initialisation.
    RoleManagerLoginSide = 1,
    // Manager templates refilled by ReSetManagerPackage: all but account
    // initialisation.
    RoleManagerRenewed = 2,
    // Query templates that InitBuf(false) clears as well (program-trading
    // and exchange-gateway queries).
    RoleClearedWithManager = 4,
};

// All request templates of one API object, plus the trading days of the last
// logins, which a re-login within the same day sends back to the counter.
struct ApiBuf {
    ApiBufQuery query;
    ApiBufTrade trade;
    ApiBufComm comm;
    TOrvoDateType m_LoginTradingDay = {};
    TOrvoDateType m_ManagerLoginTradingDay = {};

    // Header of a query, trade or query-login template: '_', id, 16 + body
    // length, m_session_id, low 16 bits of m_token. SeqNo and RequestId
    // stay as they are.
    static void SetOnePackage(COrvoFairReqHeadField* head, TradeMsgId id, uint16_t bodyLength, const ApiVariable& var);
    // The same with m_manager_session_id and m_manager_token.
    static void SetManagerPackage(COrvoFairReqHeadField* head, ManagerMsgId id, uint16_t bodyLength,
                                  const ApiVariable& var);

    // all = true: every query-side template with the query session values and
    // every manager-side template with the manager session values. all =
    // false: only manager login, encrypted manager login, manager logout and
    // account initialisation.
    void SetAllPackage(bool all, const ApiVariable& var);
    // Manager heartbeat, fund transfer, transfer records, fund query, manager
    // login, encrypted manager login and manager logout.
    void ReSetManagerPackage(const ApiVariable& var);
    // Clears the templates of one side (all = true: query side; false:
    // manager side and the program-trading and gateway queries), refills
    // their headers with SetAllPackage(all) and forgets the login trading
    // days.
    void InitBuf(bool all, const ApiVariable& var);
    void resetLoginTradingDay();

    // Start of a template area by its catalogue member name, nullptr if none.
    char* templateByName(const char* name);

    // Every template with its session side and refill roles.
    static TemplateSlotList slots();
};

// Templates and session values of one API object.
struct ApiDataStructure {
    ApiBuf apiBuf;
    ApiVariable apiVar;
};

inline COrvoFairReqHeadField* requestHead(char* frame) {
    return reinterpret_cast<COrvoFairReqHeadField*>(frame);
}

// The common step of every request operation: RequestId = requestId,
// SeqNo taken from the session's counter, the record copied behind the header. Returns the number of
// bytes to send (MessageLength). Bytes of the body beyond the record (message
// 71) stay as InitBuf left them: zero.
template <typename Record>
inline uint16_t stampRequestFrame(char* frame, const Record& record, int requestId, ApiVariable& var) {
    COrvoFairReqHeadField* head = requestHead(frame);
    head->RequestId = requestId;
    head->SeqNo = var.takeSeqNo();
    std::memcpy(frame + sizeof(COrvoFairReqHeadField), &record, sizeof(Record));
    return head->MessageLength;
}

#endif
