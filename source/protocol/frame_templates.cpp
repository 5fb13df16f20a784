// Filling the headers of the request templates with the session values.
#include <cstring>

#include "protocol/OrvoSecuritiesCommStruct.h"

namespace {

// Every request header gets this value as its ProtocolId. It is the same value as kFrameSyncByte,
// the byte that received frames start with.
constexpr uint8_t kProtocolId = 95;  // '_'

// Builds the slot of one query- or trade-session template. The identifier is stored as a byte and
// the body size comes from the catalogue, so the header length a template gets follows the
// catalogue's bodySize. An identifier missing from the catalogue would give a body size of 0.
constexpr TemplateSlot querySlot(const char* name, std::size_t offset, std::size_t capacity, TradeMsgId id,
                                 uint8_t roles) {
    return {name, offset, capacity, static_cast<uint8_t>(id), bodySizeOf(id), TemplateSession::Query, roles};
}

// Builds a manager-session slot the same way. fillHeader later picks SetManagerPackage for these
// slots, so they carry the manager session id and token instead of the client ones.
constexpr TemplateSlot managerSlot(const char* name, std::size_t offset, std::size_t capacity, ManagerMsgId id,
                                   uint8_t roles) {
    return {name, offset, capacity, static_cast<uint8_t>(id), bodySizeOf(id), TemplateSession::Manager, roles};
}

// The slot name is the member's own spelling, and the offset and capacity are its place and size
// inside ApiBuf. For example, ORVO_Q(trade, odr_ins_buff, TID_REQ_ORDER_INSERT) gives a slot named
// "odr_ins_buff", which templateByName finds by that string.
#define ORVO_Q_ROLES(group, member, id, roles) \
    querySlot(#member, offsetof(ApiBuf, group.member), sizeof(ApiBuf::group.member), TradeMsgId::id, roles)
// Plain query slots have no role bits. SetAllPackage refills them only when all is true, InitBuf
// clears them only with all true, and ReSetManagerPackage never touches them.
#define ORVO_Q(group, member, id) ORVO_Q_ROLES(group, member, id, 0)
// Manager slots always pass their roles explicitly.
#define ORVO_M(group, member, id, roles) \
    managerSlot(#member, offsetof(ApiBuf, group.member), sizeof(ApiBuf::group.member), ManagerMsgId::id, roles)

// A slot with both bits gets its header from SetAllPackage(false) and again from
// ReSetManagerPackage.
constexpr uint8_t kLoginSideRenewed = RoleManagerLoginSide | RoleManagerRenewed;

// One row per request template. The role bits decide which of SetAllPackage, ReSetManagerPackage
// and InitBuf touch a slot. The order of rows matters only to templateByName, which returns the
// first name that matches.
const TemplateSlot kSlots[] = {
    ORVO_Q(query, query_odr_buff, TID_REQ_QRY_ORDER),
    ORVO_Q(query, query_trade_buff, TID_REQ_QRY_TRADE),
    ORVO_Q(query, query_stock_client_account_buff, TID_REQ_QRY_STOCK_CLIENT_ACCOUNT),
    ORVO_Q(query, query_stock_position_buff, TID_REQ_QRY_STOCK_POSITION),
    ORVO_Q(query, query_stock_Securities_buff, TID_REQ_QRY_STOCK_INISTRUMENT),
    ORVO_Q(query, query_commission_buff, TID_REQ_QRY_COMMISSION_RATE),
    ORVO_Q(query, query_option_position_buff, TID_REQ_QRY_OPTION_POSITION),
    ORVO_Q(query, query_option_client_account_buff, TID_REQ_QRY_OPTION_CLIENT_ACCOUNT),
    ORVO_Q(query, query_option_margin_fee_buff, TID_REQ_QRY_OPTION_MARGIN_FEE),
    ORVO_Q(query, query_option_Securities_buff, TID_REQ_QRY_OPTION_SECURITIES),
    ORVO_Q(query, query_frz_cap_buff, TID_REQ_FREEZE_CAP),
    ORVO_Q(query, query_unfrz_cap_buff, TID_REQ_UNFREEZE_CAP),
    ORVO_Q(query, query_cap_transfer, TID_REQ_QRY_CAP_TRANSFER_RECORD),
    ORVO_Q(query, query_comb_pos_buff, TID_REQ_QRY_OPTION_COMB_POSITION),
    ORVO_Q(query, query_frz_pos_buff, TID_REQ_FREEZE_POSITION),
    ORVO_Q(query, query_unfrz_pos_buff, TID_REQ_UNFREEZE_POSITION),
    ORVO_Q(query, query_central_trading_fund_buff, TID_REQ_QRY_CENTRAL_TRADING_FUND),
    ORVO_Q(query, query_stock_quota_buff, TID_REQ_QRY_STOCK_QUOTA),
    ORVO_Q(query, query_investor_info_buff, TID_REQ_QRY_INVESTOR_INFO),
    ORVO_Q_ROLES(query, query_prc_program_info_buff, TID_REQ_QRY_PRC_PROGRAM_INFO, RoleClearedWithManager),
    ORVO_Q(query, query_in_out_position, TID_REQ_INOUT_POSITION),
    ORVO_Q(query, query_in_out_position_records, TID_REQ_QRY_INOUT_POSITION_DETAILS),
    ORVO_Q_ROLES(query, query_exchange_gateway_info_buff, TID_REQ_QRY_EXCHANGE_GATEWAY, RoleClearedWithManager),
    ORVO_Q(query, query_etf_creation_redemption_securities_buff, TID_REQ_QRY_ETF_REDEMPTION),
    ORVO_Q(query, query_etf_creation_redemption_component_securities_buff, TID_REQ_QRY_ETF_COMPONENT),
    ORVO_Q(query, query_pos_transfer, TID_REQ_QRY_POSITION_TRANSFER_RECORD),
    ORVO_Q(query, query_gateways_buff, TID_REQ_QRY_GATEWAYS_RECORD),
    ORVO_Q(query, query_QFII_odr_buff, TID_REQ_QRY_QFII_ORDER),
    ORVO_Q(query, query_QFII_trade_buff, TID_REQ_QRY_QFII_TRADE),
    ORVO_Q(query, query_QFII_stock_position_buff, TID_REQ_QRY_QFII_STOCK_POSITION),
    ORVO_M(query, query_bt_manager_buff, MID_REQ_BT_CAP_TRANSFER, RoleManagerRenewed),
    ORVO_M(query, query_bt_record_manager_buff, MID_REQ_QRY_BT_CAP_TRANSFER, RoleManagerRenewed),
    ORVO_M(query, query_client_account_fund_manager, MID_REQ_QRY_CLIENT_ACCOUNT_FUND, RoleManagerRenewed),

    ORVO_Q(trade, order_heart_buff, TID_TRADE_HEARTBEAT),
    ORVO_Q(trade, odr_ins_buff, TID_REQ_ORDER_INSERT),
    ORVO_Q(trade, odr_action_buff, TID_REQ_ORDER_ACTION),
    ORVO_Q(trade, security_lock_buff, TID_REQ_LOCK_INSERT),
    ORVO_Q(trade, exercise_buff, TID_REQ_EXERCISE_INSERT),
    ORVO_Q(trade, exercise_action_buff, TID_REQ_EXERCISE_ACTION),
    ORVO_Q(trade, option_comb_insert_buff, TID_REQ_OPTION_COMB_INSERT),
    ORVO_Q(trade, query_comb_buff, TID_REQ_OPTION_COMB_INSERT),
    ORVO_Q(trade, exercise_comb_insert_buff, TID_REQ_EXERCISE_COMB_INSERT),
    ORVO_Q(trade, exercise_comb_action_buff, TID_REQ_EXERCISE_COMB_ACTION),
    ORVO_Q(trade, option_disposal_buff, TID_REQ_DISPOSAL_INSERT),
    ORVO_Q(trade, disposal_action_buff, TID_REQ_DISPOSAL_ACTION),
    ORVO_Q(trade, order_quote_buff, TID_REQ_ORDER_QUOTE),
    ORVO_Q(trade, quote_action_buff, TID_REQ_QUOTE_ACTION),
    ORVO_Q(trade, option_margin_buff, TID_REQ_OPTION_MARGIN),
    ORVO_Q(trade, tender_offer_buf, TID_REQ_TENDER_OFFER),
    ORVO_Q(trade, warrant_exercise_buf, TID_REQ_WARRANT_EXERCISE),

    ORVO_Q(comm, login_buf, TID_REQ_USER_LOGIN),
    ORVO_Q(comm, encryption_login_buf, TID_REQ_USER_ENCRYPTION_LOGIN),
    ORVO_M(comm, login_manager_buf, MID_REQ_USER_LOGIN, kLoginSideRenewed),
    ORVO_M(comm, encryption_login_manager_buf, MID_REQ_USER_ENCRYPTION_LOGIN, kLoginSideRenewed),
    ORVO_Q(comm, logout_buf, TID_REQ_USER_LOGOUT),
    ORVO_M(comm, logout_manager_buf, MID_REQ_USER_LOGOUT, kLoginSideRenewed),
    ORVO_Q(comm, update_pwd_buf, TID_REQ_USER_UPDATE_PWD),
    ORVO_Q(comm, encryption_update_pwd_buf, TID_REQ_USER_ENCRYPTION_UPDATE_PWD),
    ORVO_Q(comm, inittrader_buff, TID_REQ_INIT_TRADER),
    ORVO_Q(comm, query_heart_buff, TID_QUERY_HEARTBEAT),
    ORVO_M(comm, query_heart_manager_buff, MID_HEARTBEAT, RoleManagerRenewed),
    ORVO_M(comm, account_init_buff, MID_REQ_ACCOUNT_INIT, RoleManagerLoginSide),
};

#undef ORVO_Q
#undef ORVO_Q_ROLES
#undef ORVO_M

// The offset comes from offsetof on ApiBuf, so adding it to the object's address gives the first
// byte of that template.
char* areaOf(ApiBuf& buf, const TemplateSlot& slot) {
    return reinterpret_cast<char*>(&buf) + slot.offset;
}

// The request header sits at the start of each template area. The slot's session picks which
// session id and token are written into it.
void fillHeader(ApiBuf& buf, const TemplateSlot& slot, const ApiVariable& var) {
    COrvoFairReqHeadField* head = requestHead(areaOf(buf, slot));
    if (slot.session == TemplateSession::Query)
        ApiBuf::SetOnePackage(head, static_cast<TradeMsgId>(slot.messageId), slot.bodySize, var);
    else
        ApiBuf::SetManagerPackage(head, static_cast<ManagerMsgId>(slot.messageId), slot.bodySize, var);
}

// MessageLength counts header and body. For TID_REQ_ORDER_INSERT with its 48-byte body and the
// 16-byte request header, that is 48 + 16 = 64. Only the low 16 bits of the token are kept.
void writeHeader(COrvoFairReqHeadField* head, uint8_t id, uint16_t bodyLength, int16_t sessionId, uint32_t token) {
    head->ProtocolId = kProtocolId;
    head->MessageID = id;
    head->MessageLength = static_cast<uint16_t>(bodyLength + sizeof(COrvoFairReqHeadField));
    head->SessionId = sessionId;
    head->Token = static_cast<uint16_t>(token);
}

}  // namespace

// Query and trade templates take the client session's id and token.
void ApiBuf::SetOnePackage(COrvoFairReqHeadField* head, TradeMsgId id, uint16_t bodyLength, const ApiVariable& var) {
    writeHeader(head, static_cast<uint8_t>(id), bodyLength, var.m_session_id, var.m_token);
}

// Manager and common-function templates take the manager session's id and token, so one
// ApiVariable can fill both kinds.
void ApiBuf::SetManagerPackage(COrvoFairReqHeadField* head, ManagerMsgId id, uint16_t bodyLength,
                               const ApiVariable& var) {
    writeHeader(head, static_cast<uint8_t>(id), bodyLength, var.m_manager_session_id, var.m_manager_token);
}

// With all false, only the four slots marked RoleManagerLoginSide get headers: the manager login,
// the encrypted manager login, the manager logout and the account init templates.
void ApiBuf::SetAllPackage(bool all, const ApiVariable& var) {
    for (const TemplateSlot& slot : kSlots) {
        if (all || (slot.roles & RoleManagerLoginSide)) fillHeader(*this, slot, var);
    }
}

// Refreshes the seven slots with RoleManagerRenewed after the manager session's id or token
// changes. These are the three manager query templates, the manager heartbeat and the three
// login-side slots that also carry the bit. Query templates stay untouched.
void ApiBuf::ReSetManagerPackage(const ApiVariable& var) {
    for (const TemplateSlot& slot : kSlots) {
        if (slot.roles & RoleManagerRenewed) fillHeader(*this, slot, var);
    }
}

// Clearing has to come before SetAllPackage, because the memset also wipes the header at the start
// of each area. The trading-day buffers are zeroed on every call, whichever side is reset.
void ApiBuf::InitBuf(bool all, const ApiVariable& var) {
    for (const TemplateSlot& slot : kSlots) {
        const bool querySide = slot.session == TemplateSession::Query;
        // With all true, every query-session slot is zeroed and the manager slots keep their
        // contents. With all false, every manager slot is zeroed, plus the two query slots marked
        // RoleClearedWithManager. Manager slots that are not login-side then keep a zero header
        // until ReSetManagerPackage runs.
        const bool clear = all ? querySide : (!querySide || (slot.roles & RoleClearedWithManager));
        // The whole member is cleared, sized by sizeof of the ApiBuf member, not just the body the
        // catalogue counts.
        if (clear) std::memset(areaOf(*this, slot), 0, slot.capacity);
    }
    SetAllPackage(all, var);
    resetLoginTradingDay();
}

// Both the client and the manager trading day are cleared together.
void ApiBuf::resetLoginTradingDay() {
    std::memset(m_LoginTradingDay, 0, sizeof m_LoginTradingDay);
    std::memset(m_ManagerLoginTradingDay, 0, sizeof m_ManagerLoginTradingDay);
}

// Compares the name with each slot's member spelling in table order. It returns nullptr for a name
// no slot has.
char* ApiBuf::templateByName(const char* name) {
    for (const TemplateSlot& slot : kSlots) {
        if (std::strcmp(slot.name, name) == 0) return areaOf(*this, slot);
    }
    return nullptr;
}

// Hands out the table with its row count, so a caller can walk every template with its offset,
// size and roles.
TemplateSlotList ApiBuf::slots() {
    return {kSlots, sizeof kSlots / sizeof kSlots[0]};
}
