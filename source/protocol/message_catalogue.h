// The message catalogue: every frame exchanged with the counter, with its
// body size, direction, channels, record and request template. It is the one
// source for the frame templates, the response dispatch, the field printer
// and the tests.
//
// Message identifiers are one byte in two separate spaces: the query and
// trade channels use TradeMsgId, the manager and common-function channels
// ManagerMsgId, where the same numbers mean other messages. The two are
// distinct types so that an identifier of one space cannot be looked up in
// the other by mistake.
#ifndef ORVO_MESSAGE_CATALOGUE_H
#define ORVO_MESSAGE_CATALOGUE_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "OrvoSecuritiesUserApiStruct.h"

// Query and trade channels.
enum class TradeMsgId : uint8_t {
    // The warm-up frame has a one-byte body on the trade channel, with no record and no request
    // template. It is left unnamed, so the field printer has no name for it, and no manager
    // message uses the number 0.
    TID_WARM_UP = 0,
    // The counter's own heartbeats, 2 and 6, are catalogued with bodySize 0, which marks a
    // heartbeat of any size. They have no template because the library never sends them.
    TID_COUNTER_HEARTBEAT_2 = 2,
    // The library's trade heartbeat has a one-byte body written from the order_heart_buff
    // template. In the manager space the number 3 means MID_COUNTER_HEARTBEAT_3, so looking it up
    // in the wrong table would give another message.
    TID_TRADE_HEARTBEAT = 3,
    // The query heartbeat has a one-byte body from query_heart_buff. In the manager space, 5 is a
    // counter heartbeat instead.
    TID_QUERY_HEARTBEAT = 5,
    TID_COUNTER_HEARTBEAT_6 = 6,
    // From 11 to 36 each request has an odd number and its answer the next even one, for example
    // 13 and 14. Later ranges do not keep this rule: see 37 and 38, or 96 and 97.
    TID_REQ_USER_UPDATE_PWD = 11,
    TID_RSP_USER_UPDATE_PWD = 12,
    // The login request carries a 242-byte body from login_buf. Its answer, 14, is catalogued with
    // 177 bytes, or 433 with the optional error text (177 + 256).
    TID_REQ_USER_LOGIN = 13,
    TID_RSP_USER_LOGIN = 14,
    TID_REQ_USER_LOGOUT = 15,
    TID_RSP_USER_LOGOUT = 16,
    // Init trader travels on both the query and the trade channel (ChannelQuery | ChannelTrade =
    // 6). Its request has 143 bytes and its answer 128.
    TID_REQ_INIT_TRADER = 17,
    TID_RSP_INIT_TRADER = 18,
    // The order query sends 162 bytes and is answered with 272-byte records.
    TID_REQ_QRY_ORDER = 19,
    TID_RSP_QRY_ORDER = 20,
    TID_REQ_QRY_TRADE = 21,
    TID_RSP_QRY_TRADE = 22,
    // The stock and option client-account queries share the 143-byte request record
    // COrvoReqQryClientAccountField but have their own identifiers and templates. Their answers
    // use different records of 224 and 257 bytes.
    TID_REQ_QRY_STOCK_CLIENT_ACCOUNT = 23,
    TID_RSP_QRY_STOCK_CLIENT_ACCOUNT = 24,
    TID_REQ_QRY_STOCK_POSITION = 25,
    TID_RSP_QRY_STOCK_POSITION = 26,
    TID_REQ_QRY_STOCK_INISTRUMENT = 27,
    TID_RSP_QRY_STOCK_INISTRUMENT = 28,
    TID_REQ_QRY_COMMISSION_RATE = 29,
    TID_RSP_QRY_COMMISSION_RATE = 30,
    // The option position query reuses the stock position request record, COrvoReqQryPositionField
    // (151 bytes). Its answer is a separate 354-byte option record.
    TID_REQ_QRY_OPTION_POSITION = 31,
    TID_RSP_QRY_OPTION_POSITION = 32,
    TID_REQ_QRY_OPTION_CLIENT_ACCOUNT = 33,
    TID_RSP_QRY_OPTION_CLIENT_ACCOUNT = 34,
    TID_REQ_QRY_OPTION_MARGIN_FEE = 35,
    TID_RSP_QRY_OPTION_MARGIN_FEE = 36,
    // Here the answer takes the lower number, 37, and its request 38. Rows follow numeric order,
    // so the answer row comes first in kTable.
    TID_RSP_QRY_OPTION_SECURITIES = 37,
    TID_REQ_QRY_OPTION_SECURITIES = 38,
    // Freezing and unfreezing capital use the same request and answer records. The answers are 136
    // bytes, or 392 with the 256-byte error text.
    TID_REQ_FREEZE_CAP = 39,
    TID_RSP_FREEZE_CAP = 40,
    TID_REQ_UNFREEZE_CAP = 41,
    TID_RSP_UNFREEZE_CAP = 42,
    TID_REQ_QRY_CAP_TRANSFER_RECORD = 43,
    TID_RSP_QRY_CAP_TRANSFER_RECORD = 44,
    TID_REQ_QRY_OPTION_COMB_POSITION = 45,
    TID_RSP_QRY_OPTION_COMB_POSITION = 46,
    // This answer has no request identifier in this enum. Its row still has a printer name and the
    // handler onRspQryOrderFlow.
    TID_RSP_QRY_ORDER_FLOW = 52,
    // Freezing and unfreezing positions share a 139-byte request record and a 138-byte answer
    // record. Unlike the capital answers, they have no extended size.
    TID_REQ_FREEZE_POSITION = 55,
    TID_RSP_FREEZE_POSITION = 56,
    TID_REQ_UNFREEZE_POSITION = 57,
    TID_RSP_UNFREEZE_POSITION = 58,
    TID_REQ_QRY_CENTRAL_TRADING_FUND = 59,
    TID_RSP_QRY_CENTRAL_TRADING_FUND = 60,
    TID_REQ_QRY_STOCK_QUOTA = 61,
    TID_RSP_QRY_STOCK_QUOTA = 62,
    TID_REQ_QRY_INVESTOR_INFO = 63,
    TID_RSP_QRY_INVESTOR_INFO = 64,
    // The encrypted login has no answer identifier of its own in this enum, because there is no
    // 66. Its request body of 487 bytes comes from encryption_login_buf.
    TID_REQ_USER_ENCRYPTION_LOGIN = 65,
    TID_REQ_USER_ENCRYPTION_UPDATE_PWD = 67,
    TID_RSP_USER_ENCRYPTION_UPDATE_PWD = 68,
    // The program-info query, like the exchange-gateway query at 75, is a query-session template
    // that InitBuf(false) also clears, through RoleClearedWithManager.
    TID_REQ_QRY_PRC_PROGRAM_INFO = 69,
    TID_RSP_QRY_PRC_PROGRAM_INFO = 70,
    TID_REQ_INOUT_POSITION = 71,
    TID_RSP_INOUT_POSITION = 72,
    TID_REQ_QRY_INOUT_POSITION_DETAILS = 73,
    TID_RSP_QRY_INOUT_POSITION_DETAILS = 74,
    TID_REQ_QRY_EXCHANGE_GATEWAY = 75,
    TID_RSP_QRY_EXCHANGE_GATEWAY = 76,
    // Pushes 77 and 78 come unsolicited on the query channel, not the trade channel, so the query
    // channel's reader has to expect them.
    TID_RTN_EXCHANGE_GATEWAY = 77,
    TID_RTN_INOUT_POSITION = 78,
    // With 15 bytes, the rebuild-finished push has the shortest body that carries a record in this
    // table.
    TID_REBUILD_FINISH = 93,
    // The ETF queries take even request numbers (96, 98) and odd answers (97, 99). Both requests
    // have 128-byte bodies.
    TID_REQ_QRY_ETF_REDEMPTION = 96,
    TID_RSP_QRY_ETF_REDEMPTION = 97,
    TID_REQ_QRY_ETF_COMPONENT = 98,
    TID_RSP_QRY_ETF_COMPONENT = 99,
    // Most trade-channel requests have 48-byte bodies. The insert and action answers are 100
    // bytes.
    TID_REQ_ORDER_INSERT = 101,
    TID_RSP_ORDER_INSERT = 102,
    TID_REQ_ORDER_ACTION = 103,
    TID_RSP_ORDER_ACTION = 104,
    TID_REQ_LOCK_INSERT = 109,
    TID_RSP_LOCK_INSERT = 110,
    TID_REQ_EXERCISE_INSERT = 111,
    TID_RSP_EXERCISE_INSERT = 112,
    TID_REQ_EXERCISE_ACTION = 113,
    TID_RSP_EXERCISE_ACTION = 114,
    // The combination insert is larger: a 112-byte request and a 163-byte answer. The error return
    // at 230 reuses that answer record.
    TID_REQ_OPTION_COMB_INSERT = 118,
    TID_RSP_OPTION_COMB_INSERT = 119,
    TID_REQ_EXERCISE_COMB_INSERT = 120,
    TID_RSP_EXERCISE_COMB_INSERT = 121,
    TID_REQ_EXERCISE_COMB_ACTION = 122,
    TID_RSP_EXERCISE_COMB_ACTION = 123,
    // The error returns for exercise combinations sit right after their answers, at 124 and 125,
    // instead of in the 200 range. They reuse the answer records: 117 bytes for insert and 100 for
    // action.
    TID_ERR_EXERCISE_COMB_INSERT = 124,
    TID_ERR_EXERCISE_COMB_ACTION = 125,
    TID_EXERCISE_COMB_RTN_ORDER = 126,
    TID_RTN_CAP_TRANSFER_DETAILS = 127,
    // Disposal and quote messages come in threes of request, answer and error return, for example
    // 131, 132 and 133. Each error return has the same record and size as its answer.
    TID_REQ_DISPOSAL_INSERT = 131,
    TID_RSP_DISPOSAL_INSERT = 132,
    TID_ERR_DISPOSAL_INSERT = 133,
    TID_REQ_DISPOSAL_ACTION = 134,
    TID_RSP_DISPOSAL_ACTION = 135,
    TID_ERR_DISPOSAL_ACTION = 136,
    TID_REQ_ORDER_QUOTE = 137,
    TID_RSP_ORDER_QUOTE = 138,
    TID_ERR_ORDER_QUOTE = 139,
    TID_REQ_QUOTE_ACTION = 140,
    TID_RSP_QUOTE_ACTION = 141,
    TID_ERR_QUOTE_ACTION = 142,
    // The margin request has 48 bytes and its answer 134. A related push, 244, carries a 139-byte
    // record.
    TID_REQ_OPTION_MARGIN = 143,
    TID_RSP_OPTION_MARGIN = 144,
    // The position-transfer and gateway queries are on the query channel, although their numbers
    // lie among the trade-channel messages.
    TID_REQ_QRY_POSITION_TRANSFER_RECORD = 151,
    TID_RSP_QRY_POSITION_TRANSFER_RECORD = 152,
    TID_REQ_QRY_GATEWAYS_RECORD = 153,
    TID_RSP_QRY_GATEWAYS_RECORD = 154,
    // The QFII order, trade and position queries answer with 334, 338 and 256 bytes.
    TID_REQ_QRY_QFII_ORDER = 155,
    TID_RSP_QRY_QFII_ORDER = 156,
    TID_REQ_QRY_QFII_TRADE = 157,
    TID_RSP_QRY_QFII_TRADE = 158,
    TID_REQ_QRY_QFII_STOCK_POSITION = 159,
    TID_RSP_QRY_QFII_STOCK_POSITION = 160,
    // The tender-offer and warrant-exercise answers are 96 bytes and have no error-return
    // identifiers in this enum.
    TID_REQ_TENDER_OFFER = 161,
    TID_RSP_TENDER_OFFER = 162,
    TID_REQ_WARRANT_EXERCISE = 163,
    TID_RSP_WARRANT_EXERCISE = 164,
    // For five order kinds, the error return is the request number plus 100: 101 to 201, 103 to
    // 203, 109 to 209, 111 to 211 and 113 to 213. Each reuses its answer's record and size.
    TID_ERR_ORDER_INSERT = 201,
    TID_ERR_ORDER_ACTION = 203,
    TID_ERR_LOCK_INSERT = 209,
    TID_ERR_EXERCISE_INSERT = 211,
    TID_ERR_EXERCISE_ACTION = 213,
    // The order, exercise and trade pushes are 240, 128 and 297 bytes. 297 is the largest body
    // among trade-channel pushes.
    TID_RTN_ORDER = 214,
    TID_RTN_EXERCISE = 215,
    TID_RTN_TRADE = 217,
    TID_RTN_OPTION_COMB_ORDER = 228,
    TID_RTN_OPTION_COMB_TRADE = 229,
    TID_ERR_OPTION_COMB_INSERT = 230,
    // The lock, disposal and quote pushes (241 to 243) have records of their own, separate from
    // the answer records.
    TID_RTN_LOCK = 241,
    TID_RTN_DISPOSAL = 242,
    TID_RTN_ORDER_QUOTE = 243,
    // This is the highest trade identifier, 244. The index covers all 256 byte values, so the
    // identifiers themselves are not limited, only the number of rows.
    TID_RTN_OPTION_MARGIN = 244,
};

// Manager and common-function channels.
enum class ManagerMsgId : uint8_t {
    // This is the only heartbeat with a record, COrvoHeartBeatManager (9 bytes), and it travels on
    // the manager and common channels. The library sends it from query_heart_manager_buff.
    MID_HEARTBEAT = 2,
    // Counter heartbeats 3 to 5 have bodies of any size (bodySize 0), no record and no template.
    MID_COUNTER_HEARTBEAT_3 = 3,
    MID_COUNTER_HEARTBEAT_4 = 4,
    MID_COUNTER_HEARTBEAT_5 = 5,
    // The manager login sends 240 bytes and is answered with 155. In the trade space, 11 is the
    // password-update request.
    MID_REQ_USER_LOGIN = 11,
    MID_RSP_USER_LOGIN = 12,
    MID_REQ_USER_LOGOUT = 13,
    MID_RSP_USER_LOGOUT = 14,
    // The three manager queries (15, 17, 19) are refreshed by ReSetManagerPackage, together with
    // the manager heartbeat and the login-side templates.
    MID_REQ_BT_CAP_TRANSFER = 15,
    MID_RSP_BT_CAP_TRANSFER = 16,
    MID_REQ_QRY_BT_CAP_TRANSFER = 17,
    MID_RSP_QRY_BT_CAP_TRANSFER = 18,
    MID_REQ_QRY_CLIENT_ACCOUNT_FUND = 19,
    MID_RSP_QRY_CLIENT_ACCOUNT_FUND = 20,
    // Account init goes on the common channel only. Its answer is the general MID_RSP_COMMON_FUNC
    // row at 22, and both are 128 bytes.
    MID_REQ_ACCOUNT_INIT = 21,
    MID_RSP_COMMON_FUNC = 22,
    // The encrypted manager login has 485 bytes. Its number comes after the common-function
    // answer, not next to the plain login at 11.
    MID_REQ_USER_ENCRYPTION_LOGIN = 23,
    // The only manager push, with a 97-byte body.
    MID_RTN_BT_CAP_TRANSFER = 81,
};

// Direction separates what the library builds from what it receives. In both tables every request
// row except the warm-up names a template, and no answer, error-return or push row does.
enum class MessageDirection : uint8_t {
    Request,      // library to counter
    Answer,       // counter's answer to a request
    ErrorReturn,  // counter's asynchronous rejection
    Push,         // counter's unsolicited return
    // This direction also covers the heartbeats the library sends: those rows name
    // order_heart_buff, query_heart_buff or query_heart_manager_buff. The counter's own heartbeats
    // name no template.
    Heartbeat,    // keeps a channel alive; received ones are not dispatched
};

// Channels a message travels on (bit set).
enum MessageChannel : uint8_t {
    // The values are separate bits, so one row can list several channels. For example,
    // ChannelQuery | ChannelTrade = 6 is used by the trade-space heartbeats and init trader, and
    // ChannelManager | ChannelCommon = 9 by the manager heartbeat.
    ChannelManager = 1,
    ChannelQuery = 2,
    ChannelTrade = 4,
    ChannelCommon = 8,
};

// One row layout serves both identifier spaces. The Id type keeps each table's rows typed by their
// own space, so findMessage is overloaded per space and bodySizeOf and messageName work for
// either.
template <typename Id>
struct MessageInfo {
    // Rows are found by this value through the one-byte index below, not by their position.
    Id id;
    // Rows made with ORVO_NAMED carry the enumerator's own spelling, for example
    // "TID_RSP_ORDER_INSERT"; messageName returns this pointer.
    const char* name;  // name the field printer logs ("heartbeat" for heartbeats); nullptr: unknown to it
    MessageDirection direction;
    uint8_t channels;           // MessageChannel bits
    // frame_templates.cpp reads this through bodySizeOf when it writes a request header, so
    // MessageLength there is bodySize plus the header size.
    uint16_t bodySize;          // body bytes counted in MessageLength (0: heartbeat of any size)
    // Where it is set, it is exactly 256 more than bodySize: 177 and 433 for the login answer, 136
    // and 392 for the capital answers.
    uint16_t extendedBodySize;  // body bytes with the optional 256-byte error text, else 0
    // Rows built with ORVO_NO_RECORD hold a plain byte count here instead, for example 1 for the
    // warm-up and the library's heartbeats.
    uint16_t recordSize;        // size of the record the body carries
    const char* recordName;     // nullptr: the body is no record (heartbeats, warm-up)
    // This is the same string kSlots uses as the slot name, so ApiBuf::templateByName with it
    // returns that template's area.
    const char* templateName;   // request template member, nullptr for received messages
    // Free text naming an API operation or callback; nothing in this header reads it.
    const char* handler;        // API operation or callback
};

using TradeMessageInfo = MessageInfo<TradeMsgId>;
using ManagerMessageInfo = MessageInfo<ManagerMsgId>;

namespace catalogue_detail {
using Dir = MessageDirection;
}  // namespace catalogue_detail

// Each identifier macro expands to two initialisers, the enumerator and the name. Space is aliased
// inside each table's namespace, so one macro resolves TID_ names in one table and MID_ names in
// the other.
#define ORVO_NAMED(id) Space::id, #id
// Gives nullptr as the name, so messageName reports that the message has no name.
#define ORVO_UNNAMED(id) Space::id, nullptr
// Heartbeats get the fixed name "heartbeat" instead of their enumerator spelling.
#define ORVO_HEARTBEAT(id) Space::id, "heartbeat"
// Fills recordSize with sizeof(T) and recordName with T's spelling, so the two always match the
// type named.
#define ORVO_RECORD(T) sizeof(T), #T
// Fills recordSize with the given count and leaves recordName as nullptr.
#define ORVO_NO_RECORD(bytes) bytes, nullptr

// Row: id and printer name (heartbeats are named "heartbeat": the printer logs
// its heartbeat line for them, not the unknown-message line), direction, channels, body bytes, body bytes with
// the long error text, record size and name, request template, handler.
// Message 71 is the one message whose body is longer than its record: 128
// zero bytes follow the record.
namespace catalogue_detail::trade {
using Space = TradeMsgId;
// Rows must stay in ascending identifier order, with each identifier once. The static_assert below
// stops the build otherwise, and each row's position is what the index stores.
inline constexpr TradeMessageInfo kTable[] = {
    {ORVO_UNNAMED(TID_WARM_UP), Dir::Request, ChannelTrade, 1, 0, ORVO_NO_RECORD(1), nullptr, "warm-up frame"},
    {ORVO_HEARTBEAT(TID_COUNTER_HEARTBEAT_2), Dir::Heartbeat, ChannelQuery | ChannelTrade, 0, 0, ORVO_NO_RECORD(0),
     nullptr, "counter heartbeat (not dispatched)"},
    {ORVO_HEARTBEAT(TID_TRADE_HEARTBEAT), Dir::Heartbeat, ChannelQuery | ChannelTrade, 1, 0, ORVO_NO_RECORD(1),
     "order_heart_buff", "trade heartbeat"},
    {ORVO_HEARTBEAT(TID_QUERY_HEARTBEAT), Dir::Heartbeat, ChannelQuery | ChannelTrade, 1, 0, ORVO_NO_RECORD(1),
     "query_heart_buff", "query heartbeat"},
    {ORVO_HEARTBEAT(TID_COUNTER_HEARTBEAT_6), Dir::Heartbeat, ChannelQuery | ChannelTrade, 0, 0, ORVO_NO_RECORD(0),
     nullptr, "counter heartbeat (not dispatched)"},
    {ORVO_UNNAMED(TID_REQ_USER_UPDATE_PWD), Dir::Request, ChannelQuery, 99, 0,
     ORVO_RECORD(COrvoReqUserPasswordUpdateField), "update_pwd_buf", "reqUpdatePwd"},
    {ORVO_NAMED(TID_RSP_USER_UPDATE_PWD), Dir::Answer, ChannelQuery, 99, 0,
     ORVO_RECORD(COrvoRspUserPasswordUpdateField), nullptr, "onRspUpdatePwd"},
    {ORVO_UNNAMED(TID_REQ_USER_LOGIN), Dir::Request, ChannelQuery, 242, 0, ORVO_RECORD(COrvoReqUserLoginField),
     "login_buf", "login"},
    {ORVO_NAMED(TID_RSP_USER_LOGIN), Dir::Answer, ChannelQuery, 177, 433, ORVO_RECORD(COrvoRspUserLoginField), nullptr,
     "onRspLogin"},
    {ORVO_UNNAMED(TID_REQ_USER_LOGOUT), Dir::Request, ChannelQuery, 79, 0, ORVO_RECORD(COrvoReqUserLogoutField),
     "logout_buf", "reqLogout"},
    {ORVO_NAMED(TID_RSP_USER_LOGOUT), Dir::Answer, ChannelQuery, 103, 0, ORVO_RECORD(COrvoRspUserLogoutField), nullptr,
     "onRspLogout"},
    {ORVO_UNNAMED(TID_REQ_INIT_TRADER), Dir::Request, ChannelQuery | ChannelTrade, 143, 0,
     ORVO_RECORD(COrvoReqInitTraderField), "inittrader_buff", "reqInitTrader"},
    {ORVO_NAMED(TID_RSP_INIT_TRADER), Dir::Answer, ChannelQuery | ChannelTrade, 128, 0,
     ORVO_RECORD(COrvoRspInitTraderField), nullptr, "onRspInitTrader"},
    {ORVO_UNNAMED(TID_REQ_QRY_ORDER), Dir::Request, ChannelQuery, 162, 0, ORVO_RECORD(COrvoReqQryOrderField),
     "query_odr_buff", "reqQryOrder"},
    {ORVO_NAMED(TID_RSP_QRY_ORDER), Dir::Answer, ChannelQuery, 272, 0, ORVO_RECORD(COrvoRspQryOrderField), nullptr,
     "onRspQryOrder"},
    {ORVO_UNNAMED(TID_REQ_QRY_TRADE), Dir::Request, ChannelQuery, 158, 0, ORVO_RECORD(COrvoReqQryTradeField),
     "query_trade_buff", "reqQryTrade"},
    {ORVO_NAMED(TID_RSP_QRY_TRADE), Dir::Answer, ChannelQuery, 259, 0, ORVO_RECORD(COrvoRspQryTradeField), nullptr,
     "onRspQryTrade"},
    {ORVO_UNNAMED(TID_REQ_QRY_STOCK_CLIENT_ACCOUNT), Dir::Request, ChannelQuery, 143, 0,
     ORVO_RECORD(COrvoReqQryClientAccountField), "query_stock_client_account_buff", "reqQryFund"},
    {ORVO_NAMED(TID_RSP_QRY_STOCK_CLIENT_ACCOUNT), Dir::Answer, ChannelQuery, 224, 0,
     ORVO_RECORD(COrvoRspQryStockClientAccountField), nullptr, "onRspQryFund"},
    {ORVO_UNNAMED(TID_REQ_QRY_STOCK_POSITION), Dir::Request, ChannelQuery, 151, 0,
     ORVO_RECORD(COrvoReqQryPositionField), "query_stock_position_buff", "reqQryPosition"},
    {ORVO_NAMED(TID_RSP_QRY_STOCK_POSITION), Dir::Answer, ChannelQuery, 255, 0,
     ORVO_RECORD(COrvoRspQryStockPositionField), nullptr, "onRspQryPosition"},
    {ORVO_UNNAMED(TID_REQ_QRY_STOCK_INISTRUMENT), Dir::Request, ChannelQuery, 136, 0,
     ORVO_RECORD(COrvoReqQrySecuritiesField), "query_stock_Securities_buff", "reqQrySecurities"},
    {ORVO_NAMED(TID_RSP_QRY_STOCK_INISTRUMENT), Dir::Answer, ChannelQuery, 280, 0,
     ORVO_RECORD(COrvoRspQryStockSecuritiesField), nullptr, "onRspQrySecurities"},
    {ORVO_UNNAMED(TID_REQ_QRY_COMMISSION_RATE), Dir::Request, ChannelQuery, 163, 0,
     ORVO_RECORD(COrvoReqQryStockFeeField), "query_commission_buff", "reqQryRate"},
    {ORVO_NAMED(TID_RSP_QRY_COMMISSION_RATE), Dir::Answer, ChannelQuery, 195, 0, ORVO_RECORD(COrvoRspQryStockFeeField),
     nullptr, "onRspQryRate"},
    {ORVO_UNNAMED(TID_REQ_QRY_OPTION_POSITION), Dir::Request, ChannelQuery, 151, 0,
     ORVO_RECORD(COrvoReqQryPositionField), "query_option_position_buff", "reqQryOptionPosition"},
    {ORVO_UNNAMED(TID_RSP_QRY_OPTION_POSITION), Dir::Answer, ChannelQuery, 354, 0,
     ORVO_RECORD(COrvoRspQryOptionPositionField), nullptr, "onRspQryOptionPosition"},
    {ORVO_UNNAMED(TID_REQ_QRY_OPTION_CLIENT_ACCOUNT), Dir::Request, ChannelQuery, 143, 0,
     ORVO_RECORD(COrvoReqQryClientAccountField), "query_option_client_account_buff", "reqQryOptionFund"},
    {ORVO_UNNAMED(TID_RSP_QRY_OPTION_CLIENT_ACCOUNT), Dir::Answer, ChannelQuery, 257, 0,
     ORVO_RECORD(COrvoRspQryOptionClientAccountField), nullptr, "onRspQryOptionFund"},
    {ORVO_UNNAMED(TID_REQ_QRY_OPTION_MARGIN_FEE), Dir::Request, ChannelQuery, 163, 0,
     ORVO_RECORD(COrvoReqQryOptionMarginFeeField), "query_option_margin_fee_buff", "reqQryOptionRate"},
    {ORVO_UNNAMED(TID_RSP_QRY_OPTION_MARGIN_FEE), Dir::Answer, ChannelQuery, 203, 0,
     ORVO_RECORD(COrvoRspQryOptionMarginFeeField), nullptr, "onRspQryOptionRate"},
    {ORVO_UNNAMED(TID_RSP_QRY_OPTION_SECURITIES), Dir::Answer, ChannelQuery, 445, 0,
     ORVO_RECORD(COrvoRspQryOptionSecuritiesField), nullptr, "onRspQryOptionSecurities"},
    {ORVO_UNNAMED(TID_REQ_QRY_OPTION_SECURITIES), Dir::Request, ChannelQuery, 136, 0,
     ORVO_RECORD(COrvoReqQrySecuritiesField), "query_option_Securities_buff", "reqQryOptionSecurities"},
    {ORVO_UNNAMED(TID_REQ_FREEZE_CAP), Dir::Request, ChannelQuery, 134, 0, ORVO_RECORD(COrvoReqCapTransferField),
     "query_frz_cap_buff", "reqInFund"},
    {ORVO_NAMED(TID_RSP_FREEZE_CAP), Dir::Answer, ChannelQuery, 136, 392, ORVO_RECORD(COrvoRspCapTransferField),
     nullptr, "onRspInFund"},
    {ORVO_UNNAMED(TID_REQ_UNFREEZE_CAP), Dir::Request, ChannelQuery, 134, 0, ORVO_RECORD(COrvoReqCapTransferField),
     "query_unfrz_cap_buff", "reqOutFund"},
    {ORVO_NAMED(TID_RSP_UNFREEZE_CAP), Dir::Answer, ChannelQuery, 136, 392, ORVO_RECORD(COrvoRspCapTransferField),
     nullptr, "onRspOutFund"},
    {ORVO_UNNAMED(TID_REQ_QRY_CAP_TRANSFER_RECORD), Dir::Request, ChannelQuery, 83, 0,
     ORVO_RECORD(COrvoReqQryCapTransferRecordField), "query_cap_transfer", "reqQryInOutFundRecord"},
    {ORVO_NAMED(TID_RSP_QRY_CAP_TRANSFER_RECORD), Dir::Answer, ChannelQuery, 105, 0,
     ORVO_RECORD(COrvoRspQryCapTransferRecordField), nullptr, "onRspQryInOutFundRecord"},
    {ORVO_UNNAMED(TID_REQ_QRY_OPTION_COMB_POSITION), Dir::Request, ChannelQuery, 143, 0,
     ORVO_RECORD(COrvoReqQryOptionCombPositionField), "query_comb_pos_buff", "reqQryOptionCombPosition"},
    {ORVO_UNNAMED(TID_RSP_QRY_OPTION_COMB_POSITION), Dir::Answer, ChannelQuery, 213, 0,
     ORVO_RECORD(COrvoRspQryOptionCombPositionField), nullptr, "onRspQryOptionCombPosition"},
    {ORVO_NAMED(TID_RSP_QRY_ORDER_FLOW), Dir::Answer, ChannelQuery, 83, 0, ORVO_RECORD(COrvoRspQryOrderFlowField),
     nullptr, "onRspQryOrderFlow"},
    {ORVO_UNNAMED(TID_REQ_FREEZE_POSITION), Dir::Request, ChannelQuery, 139, 0, ORVO_RECORD(COrvoReqPosTransferField),
     "query_frz_pos_buff", "reqInPosition"},
    {ORVO_NAMED(TID_RSP_FREEZE_POSITION), Dir::Answer, ChannelQuery, 138, 0, ORVO_RECORD(COrvoRspPosTransferField),
     nullptr, "onRspInPosition"},
    {ORVO_UNNAMED(TID_REQ_UNFREEZE_POSITION), Dir::Request, ChannelQuery, 139, 0, ORVO_RECORD(COrvoReqPosTransferField),
     "query_unfrz_pos_buff", "reqOutPosition"},
    {ORVO_NAMED(TID_RSP_UNFREEZE_POSITION), Dir::Answer, ChannelQuery, 138, 0, ORVO_RECORD(COrvoRspPosTransferField),
     nullptr, "onRspOutPosition"},
    {ORVO_UNNAMED(TID_REQ_QRY_CENTRAL_TRADING_FUND), Dir::Request, ChannelQuery, 195, 0,
     ORVO_RECORD(COrvoReqQryCentralTradingFundField), "query_central_trading_fund_buff", "reqQryCentralTradingFund"},
    {ORVO_NAMED(TID_RSP_QRY_CENTRAL_TRADING_FUND), Dir::Answer, ChannelQuery, 191, 0,
     ORVO_RECORD(COrvoRspQryCentralTradingFundField), nullptr, "onRspQryCentralTradingFund"},
    {ORVO_UNNAMED(TID_REQ_QRY_STOCK_QUOTA), Dir::Request, ChannelQuery, 152, 0, ORVO_RECORD(COrvoReqQryStockQuotaField),
     "query_stock_quota_buff", "reqQryRightsAndInterests"},
    {ORVO_NAMED(TID_RSP_QRY_STOCK_QUOTA), Dir::Answer, ChannelQuery, 176, 0, ORVO_RECORD(COrvoRspQryStockQuotaField),
     nullptr, "onRspQryRightsAndInterests"},
    {ORVO_UNNAMED(TID_REQ_QRY_INVESTOR_INFO), Dir::Request, ChannelQuery, 143, 0,
     ORVO_RECORD(COrvoReqQryInvestorInfoField), "query_investor_info_buff", "reqQryInvestorInfo"},
    {ORVO_NAMED(TID_RSP_QRY_INVESTOR_INFO), Dir::Answer, ChannelQuery, 224, 0,
     ORVO_RECORD(COrvoRspQryInvestorInfoField), nullptr, "onRspQryInvestorInfo"},
    {ORVO_UNNAMED(TID_REQ_USER_ENCRYPTION_LOGIN), Dir::Request, ChannelQuery, 487, 0,
     ORVO_RECORD(COrvoReqUserEncryptionLoginField), "encryption_login_buf", "encrypted login"},
    {ORVO_UNNAMED(TID_REQ_USER_ENCRYPTION_UPDATE_PWD), Dir::Request, ChannelQuery, 195, 0,
     ORVO_RECORD(COrvoReqUserEncryptionPasswordUpdateField), "encryption_update_pwd_buf", "reqUpdatePwd"},
    {ORVO_UNNAMED(TID_RSP_USER_ENCRYPTION_UPDATE_PWD), Dir::Answer, ChannelQuery, 160, 0,
     ORVO_RECORD(COrvoRspUserEncryptionPasswordUpdateField), nullptr, "onRspUpdatePwd (after decryption)"},
    {ORVO_UNNAMED(TID_REQ_QRY_PRC_PROGRAM_INFO), Dir::Request, ChannelQuery, 36, 0,
     ORVO_RECORD(COrvoReqQryPrcProgramInfoField), "query_prc_program_info_buff", "reqQryPrcProgramInfo"},
    {ORVO_UNNAMED(TID_RSP_QRY_PRC_PROGRAM_INFO), Dir::Answer, ChannelQuery, 134, 0,
     ORVO_RECORD(COrvoRspQryPrcProgramInfoField), nullptr, "onRspQryPrcProgramInfo"},
    {ORVO_UNNAMED(TID_REQ_INOUT_POSITION), Dir::Request, ChannelQuery, 284, 0, ORVO_RECORD(COrvoReqInOutPositionField),
     "query_in_out_position", "reqInOutPosition"},
    {ORVO_UNNAMED(TID_RSP_INOUT_POSITION), Dir::Answer, ChannelQuery, 435, 0, ORVO_RECORD(COrvoRspInOutPositionField),
     nullptr, "onRspInOutPosition"},
    {ORVO_UNNAMED(TID_REQ_QRY_INOUT_POSITION_DETAILS), Dir::Request, ChannelQuery, 151, 0,
     ORVO_RECORD(COrvoReqQryInOutPositionDetailsField), "query_in_out_position_records", "reqQryInOutPositionDetails"},
    {ORVO_UNNAMED(TID_RSP_QRY_INOUT_POSITION_DETAILS), Dir::Answer, ChannelQuery, 515, 0,
     ORVO_RECORD(COrvoRspQryInOutPositionDetailsField), nullptr, "onRspQryInOutPositionDetails"},
    {ORVO_UNNAMED(TID_REQ_QRY_EXCHANGE_GATEWAY), Dir::Request, ChannelQuery, 64, 0,
     ORVO_RECORD(COrvoReqQryExChangeGateWayField), "query_exchange_gateway_info_buff", "reqQryExChangeGateWay"},
    {ORVO_NAMED(TID_RSP_QRY_EXCHANGE_GATEWAY), Dir::Answer, ChannelQuery, 128, 0,
     ORVO_RECORD(COrvoRspQryExChangeGateWayField), nullptr, "onRspQryExChangeGateWay"},
    {ORVO_NAMED(TID_RTN_EXCHANGE_GATEWAY), Dir::Push, ChannelQuery, 128, 0, ORVO_RECORD(COrvoRtnExChangeGateWayField),
     nullptr, "onRtnExChangeGateWay"},
    {ORVO_NAMED(TID_RTN_INOUT_POSITION), Dir::Push, ChannelQuery, 110, 0, ORVO_RECORD(COrvoRtnInOutPositionField),
     nullptr, "onRtnInOutPosition"},
    {ORVO_NAMED(TID_REBUILD_FINISH), Dir::Push, ChannelQuery, 15, 0, ORVO_RECORD(COrvoRspRebuildFinishField), nullptr,
     "onRspRebuildFinish"},
    {ORVO_UNNAMED(TID_REQ_QRY_ETF_REDEMPTION), Dir::Request, ChannelQuery, 128, 0,
     ORVO_RECORD(COrvoReqQryETFCreationRedemptionSecuritiesField), "query_etf_creation_redemption_securities_buff",
     "reqQryETFCreationRedemptionSecurities"},
    {ORVO_NAMED(TID_RSP_QRY_ETF_REDEMPTION), Dir::Answer, ChannelQuery, 260, 0,
     ORVO_RECORD(COrvoRspQryETFCreationRedemptionSecuritiesField), nullptr, "onRspQryETFCreationRedemptionSecurities"},
    {ORVO_UNNAMED(TID_REQ_QRY_ETF_COMPONENT), Dir::Request, ChannelQuery, 128, 0,
     ORVO_RECORD(COrvoReqQryETFCreationRedemptionComponentSecuritiesField),
     "query_etf_creation_redemption_component_securities_buff", "reqQryETFCreationRedemptionComponentSecurities"},
    {ORVO_NAMED(TID_RSP_QRY_ETF_COMPONENT), Dir::Answer, ChannelQuery, 254, 0,
     ORVO_RECORD(COrvoRspQryETFCreationRedemptionComponentSecuritiesField), nullptr,
     "onRspQryETFCreationRedemptionComponentSecurities"},
    {ORVO_UNNAMED(TID_REQ_ORDER_INSERT), Dir::Request, ChannelTrade, 48, 0, ORVO_RECORD(COrvoReqOrderInsertField),
     "odr_ins_buff", "reqInsertOrder"},
    {ORVO_NAMED(TID_RSP_ORDER_INSERT), Dir::Answer, ChannelTrade, 100, 0, ORVO_RECORD(COrvoRspOrderInsertField),
     nullptr, "onRspInsertOrder"},
    {ORVO_UNNAMED(TID_REQ_ORDER_ACTION), Dir::Request, ChannelTrade, 48, 0, ORVO_RECORD(COrvoReqOrderActionField),
     "odr_action_buff", "reqCancelOrder"},
    {ORVO_NAMED(TID_RSP_ORDER_ACTION), Dir::Answer, ChannelTrade, 100, 0, ORVO_RECORD(COrvoRspOrderActionField),
     nullptr, "onRspCancelOrder"},
    {ORVO_UNNAMED(TID_REQ_LOCK_INSERT), Dir::Request, ChannelTrade, 48, 0, ORVO_RECORD(COrvoReqSecuritiesLockField),
     "security_lock_buff", "reqOTU"},
    {ORVO_NAMED(TID_RSP_LOCK_INSERT), Dir::Answer, ChannelTrade, 100, 0, ORVO_RECORD(COrvoRspSecuritiesLockField),
     nullptr, "onRspOTU"},
    {ORVO_UNNAMED(TID_REQ_EXERCISE_INSERT), Dir::Request, ChannelTrade, 48, 0, ORVO_RECORD(COrvoReqExerciseInsertField),
     "exercise_buff", "reqInsertExercise"},
    {ORVO_NAMED(TID_RSP_EXERCISE_INSERT), Dir::Answer, ChannelTrade, 105, 0, ORVO_RECORD(COrvoRspExerciseInsertField),
     nullptr, "onRspInsertExercise"},
    {ORVO_UNNAMED(TID_REQ_EXERCISE_ACTION), Dir::Request, ChannelTrade, 48, 0, ORVO_RECORD(COrvoReqOrderActionField),
     "exercise_action_buff", "reqCancelExercise"},
    {ORVO_NAMED(TID_RSP_EXERCISE_ACTION), Dir::Answer, ChannelTrade, 100, 0, ORVO_RECORD(COrvoRspOrderActionField),
     nullptr, "onRspCancelExercise"},
    {ORVO_UNNAMED(TID_REQ_OPTION_COMB_INSERT), Dir::Request, ChannelTrade, 112, 0,
     ORVO_RECORD(COrvoReqOptionCombInsertField), "option_comb_insert_buff", "reqInsertCombOrder"},
    {ORVO_UNNAMED(TID_RSP_OPTION_COMB_INSERT), Dir::Answer, ChannelTrade, 163, 0,
     ORVO_RECORD(COrvoRspOptionCombInsertField), nullptr, "onRspInsertCombOrder"},
    {ORVO_UNNAMED(TID_REQ_EXERCISE_COMB_INSERT), Dir::Request, ChannelTrade, 48, 0,
     ORVO_RECORD(COrvoReqExerciseCombInsertField), "exercise_comb_insert_buff", "reqInsertExerciseComb"},
    {ORVO_NAMED(TID_RSP_EXERCISE_COMB_INSERT), Dir::Answer, ChannelTrade, 117, 0,
     ORVO_RECORD(COrvoRspExerciseCombInsertField), nullptr, "onRspInsertExerciseComb"},
    {ORVO_UNNAMED(TID_REQ_EXERCISE_COMB_ACTION), Dir::Request, ChannelTrade, 48, 0,
     ORVO_RECORD(COrvoReqOrderActionField), "exercise_comb_action_buff", "reqCancelExerciseComb"},
    {ORVO_NAMED(TID_RSP_EXERCISE_COMB_ACTION), Dir::Answer, ChannelTrade, 100, 0, ORVO_RECORD(COrvoRspOrderActionField),
     nullptr, "onRspCancelExerciseComb"},
    {ORVO_NAMED(TID_ERR_EXERCISE_COMB_INSERT), Dir::ErrorReturn, ChannelTrade, 117, 0,
     ORVO_RECORD(COrvoRspExerciseCombInsertField), nullptr, "onErrRtnInsertExerciseComb"},
    {ORVO_NAMED(TID_ERR_EXERCISE_COMB_ACTION), Dir::ErrorReturn, ChannelTrade, 100, 0,
     ORVO_RECORD(COrvoRspOrderActionField), nullptr, "onErrRtnCancelExerciseComb"},
    {ORVO_NAMED(TID_EXERCISE_COMB_RTN_ORDER), Dir::Push, ChannelTrade, 134, 0,
     ORVO_RECORD(COrvoRtnExerciseCombOrderField), nullptr, "onRtnExerciseCombOrder"},
    {ORVO_NAMED(TID_RTN_CAP_TRANSFER_DETAILS), Dir::Push, ChannelTrade, 77, 0,
     ORVO_RECORD(COrvoRtnCapTransferDetailsField), nullptr, "onRtnCapitalTransferDetails"},
    {ORVO_UNNAMED(TID_REQ_DISPOSAL_INSERT), Dir::Request, ChannelTrade, 48, 0, ORVO_RECORD(COrvoReqOptionDisposalField),
     "option_disposal_buff", "reqOTT"},
    {ORVO_UNNAMED(TID_RSP_DISPOSAL_INSERT), Dir::Answer, ChannelTrade, 123, 0, ORVO_RECORD(COrvoRspOptionDisposalField),
     nullptr, "onRspOTT"},
    {ORVO_UNNAMED(TID_ERR_DISPOSAL_INSERT), Dir::ErrorReturn, ChannelTrade, 123, 0,
     ORVO_RECORD(COrvoRspOptionDisposalField), nullptr, "onErrRtnOTT"},
    {ORVO_UNNAMED(TID_REQ_DISPOSAL_ACTION), Dir::Request, ChannelTrade, 48, 0, ORVO_RECORD(COrvoReqOrderActionField),
     "disposal_action_buff", "reqCancelOTT"},
    {ORVO_NAMED(TID_RSP_DISPOSAL_ACTION), Dir::Answer, ChannelTrade, 100, 0, ORVO_RECORD(COrvoRspOrderActionField),
     nullptr, "onRspCancelOTT"},
    {ORVO_NAMED(TID_ERR_DISPOSAL_ACTION), Dir::ErrorReturn, ChannelTrade, 100, 0, ORVO_RECORD(COrvoRspOrderActionField),
     nullptr, "onErrRtnCancelOTT"},
    {ORVO_UNNAMED(TID_REQ_ORDER_QUOTE), Dir::Request, ChannelTrade, 114, 0,
     ORVO_RECORD(COrvoReqBilateralOrderInsertField), "order_quote_buff", "reqInsertOQO"},
    {ORVO_NAMED(TID_RSP_ORDER_QUOTE), Dir::Answer, ChannelTrade, 144, 0, ORVO_RECORD(COrvoRspBilateralOrderInsertField),
     nullptr, "onRspInsertOQO"},
    {ORVO_NAMED(TID_ERR_ORDER_QUOTE), Dir::ErrorReturn, ChannelTrade, 144, 0,
     ORVO_RECORD(COrvoRspBilateralOrderInsertField), nullptr, "onErrRtnInsertOQO"},
    {ORVO_UNNAMED(TID_REQ_QUOTE_ACTION), Dir::Request, ChannelTrade, 48, 0, ORVO_RECORD(COrvoReqOrderActionField),
     "quote_action_buff", "reqCancelOQO"},
    {ORVO_NAMED(TID_RSP_QUOTE_ACTION), Dir::Answer, ChannelTrade, 100, 0, ORVO_RECORD(COrvoRspOrderActionField),
     nullptr, "onRspCancelOQO"},
    {ORVO_NAMED(TID_ERR_QUOTE_ACTION), Dir::ErrorReturn, ChannelTrade, 100, 0, ORVO_RECORD(COrvoRspOrderActionField),
     nullptr, "onErrRtnCancelOQO"},
    {ORVO_UNNAMED(TID_REQ_OPTION_MARGIN), Dir::Request, ChannelTrade, 48, 0, ORVO_RECORD(COrvoReqOptionMarginField),
     "option_margin_buff", "reqOMR"},
    {ORVO_UNNAMED(TID_RSP_OPTION_MARGIN), Dir::Answer, ChannelTrade, 134, 0, ORVO_RECORD(COrvoRspOptionMarginField),
     nullptr, "onRspOMR"},
    {ORVO_UNNAMED(TID_REQ_QRY_POSITION_TRANSFER_RECORD), Dir::Request, ChannelQuery, 151, 0,
     ORVO_RECORD(COrvoReqQryPositionTransferRecordField), "query_pos_transfer", "reqQryInOutPositionRecord"},
    {ORVO_NAMED(TID_RSP_QRY_POSITION_TRANSFER_RECORD), Dir::Answer, ChannelQuery, 153, 0,
     ORVO_RECORD(COrvoRspQryPositionTransferRecordField), nullptr, "onRspQryInOutPositionRecord"},
    {ORVO_UNNAMED(TID_REQ_QRY_GATEWAYS_RECORD), Dir::Request, ChannelQuery, 144, 0,
     ORVO_RECORD(COrvoReqQryAvailableGateWayRecordField), "query_gateways_buff", "reqQryGateWaysRecord"},
    {ORVO_NAMED(TID_RSP_QRY_GATEWAYS_RECORD), Dir::Answer, ChannelQuery, 208, 0,
     ORVO_RECORD(COrvoRspQryAvailableGateWayRecordField), nullptr, "onRspQryGateWaysRecord"},
    {ORVO_UNNAMED(TID_REQ_QRY_QFII_ORDER), Dir::Request, ChannelQuery, 160, 0, ORVO_RECORD(COrvoReqQryQFIIOrderField),
     "query_QFII_odr_buff", "reqQryQFIIOrder"},
    {ORVO_NAMED(TID_RSP_QRY_QFII_ORDER), Dir::Answer, ChannelQuery, 334, 0, ORVO_RECORD(COrvoRspQryQFIIOrderField),
     nullptr, "onRspQryQFIIOrder"},
    {ORVO_UNNAMED(TID_REQ_QRY_QFII_TRADE), Dir::Request, ChannelQuery, 186, 0, ORVO_RECORD(COrvoReqQryQFIITradeField),
     "query_QFII_trade_buff", "reqQryQFIITrade"},
    {ORVO_NAMED(TID_RSP_QRY_QFII_TRADE), Dir::Answer, ChannelQuery, 338, 0, ORVO_RECORD(COrvoRspQryQFIITradeField),
     nullptr, "onRspQryQFIITrade"},
    {ORVO_UNNAMED(TID_REQ_QRY_QFII_STOCK_POSITION), Dir::Request, ChannelQuery, 128, 0,
     ORVO_RECORD(COrvoReqQryQFIIPositionField), "query_QFII_stock_position_buff", "reqQryQFIIPosition"},
    {ORVO_NAMED(TID_RSP_QRY_QFII_STOCK_POSITION), Dir::Answer, ChannelQuery, 256, 0,
     ORVO_RECORD(COrvoRspQryQFIIStockPositionField), nullptr, "onRspQryQFIIPosition"},
    {ORVO_UNNAMED(TID_REQ_TENDER_OFFER), Dir::Request, ChannelTrade, 48, 0, ORVO_RECORD(COrvoReqTenderOfferOrderField),
     "tender_offer_buf", "reqTenderOfferOrder"},
    {ORVO_UNNAMED(TID_RSP_TENDER_OFFER), Dir::Answer, ChannelTrade, 96, 0, ORVO_RECORD(COrvoRspTenderOfferOrderField),
     nullptr, "onRspTenderOfferOrder"},
    {ORVO_UNNAMED(TID_REQ_WARRANT_EXERCISE), Dir::Request, ChannelTrade, 48, 0,
     ORVO_RECORD(COrvoReqWarrantExerciseOrderField), "warrant_exercise_buf", "reqWarrantExerciseOrder"},
    {ORVO_UNNAMED(TID_RSP_WARRANT_EXERCISE), Dir::Answer, ChannelTrade, 96, 0,
     ORVO_RECORD(COrvoRspWarrantExerciseOrderField), nullptr, "onRspWarrantExerciseOrder"},
    {ORVO_NAMED(TID_ERR_ORDER_INSERT), Dir::ErrorReturn, ChannelTrade, 100, 0, ORVO_RECORD(COrvoRspOrderInsertField),
     nullptr, "onErrRtnInsertOrder"},
    {ORVO_NAMED(TID_ERR_ORDER_ACTION), Dir::ErrorReturn, ChannelTrade, 100, 0, ORVO_RECORD(COrvoRspOrderActionField),
     nullptr, "onErrRtnCancelOrder"},
    {ORVO_NAMED(TID_ERR_LOCK_INSERT), Dir::ErrorReturn, ChannelTrade, 100, 0, ORVO_RECORD(COrvoRspSecuritiesLockField),
     nullptr, "onErrRtnOTU"},
    {ORVO_NAMED(TID_ERR_EXERCISE_INSERT), Dir::ErrorReturn, ChannelTrade, 105, 0,
     ORVO_RECORD(COrvoRspExerciseInsertField), nullptr, "onErrRtnInsertExercise"},
    {ORVO_NAMED(TID_ERR_EXERCISE_ACTION), Dir::ErrorReturn, ChannelTrade, 100, 0, ORVO_RECORD(COrvoRspOrderActionField),
     nullptr, "onErrRtnCancelExercise"},
    {ORVO_NAMED(TID_RTN_ORDER), Dir::Push, ChannelTrade, 240, 0, ORVO_RECORD(COrvoRtnOrderField), nullptr,
     "onRtnOrder"},
    {ORVO_NAMED(TID_RTN_EXERCISE), Dir::Push, ChannelTrade, 128, 0, ORVO_RECORD(COrvoRtnExerciseOrderField), nullptr,
     "onRtnExerciseOrder"},
    {ORVO_NAMED(TID_RTN_TRADE), Dir::Push, ChannelTrade, 297, 0, ORVO_RECORD(COrvoRtnTradeField), nullptr,
     "onRtnTrade"},
    {ORVO_UNNAMED(TID_RTN_OPTION_COMB_ORDER), Dir::Push, ChannelTrade, 277, 0,
     ORVO_RECORD(COrvoRtnOptionCombOrderField), nullptr, "onRtnCombOrder"},
    {ORVO_UNNAMED(TID_RTN_OPTION_COMB_TRADE), Dir::Push, ChannelTrade, 277, 0,
     ORVO_RECORD(COrvoRtnOptionCombTradeField), nullptr, "onRtnCombTrade"},
    {ORVO_UNNAMED(TID_ERR_OPTION_COMB_INSERT), Dir::ErrorReturn, ChannelTrade, 163, 0,
     ORVO_RECORD(COrvoRspOptionCombInsertField), nullptr, "onErrRtnInsertCombOrder"},
    {ORVO_NAMED(TID_RTN_LOCK), Dir::Push, ChannelTrade, 148, 0, ORVO_RECORD(COrvoRtnSecuritiesLockField), nullptr,
     "onRtnOTU"},
    {ORVO_UNNAMED(TID_RTN_DISPOSAL), Dir::Push, ChannelTrade, 140, 0, ORVO_RECORD(COrvoRtnOptionDisposalField), nullptr,
     "onRtnOTT"},
    {ORVO_NAMED(TID_RTN_ORDER_QUOTE), Dir::Push, ChannelTrade, 167, 0, ORVO_RECORD(COrvoRtnBilateralOrderField),
     nullptr, "onRtnInsertOQO"},
    {ORVO_UNNAMED(TID_RTN_OPTION_MARGIN), Dir::Push, ChannelTrade, 139, 0, ORVO_RECORD(COrvoRtnOptionMarginField),
     nullptr, "onRtnOMR"},
};

}  // namespace catalogue_detail::trade

namespace catalogue_detail::manager {
using Space = ManagerMsgId;
// The same rules apply as for the trade table. Row positions here are independent of it, because
// each space has its own index.
inline constexpr ManagerMessageInfo kTable[] = {
    {ORVO_HEARTBEAT(MID_HEARTBEAT), Dir::Heartbeat, ChannelManager | ChannelCommon, 9, 0,
     ORVO_RECORD(COrvoHeartBeatManager), "query_heart_manager_buff", "manager heartbeat"},
    {ORVO_HEARTBEAT(MID_COUNTER_HEARTBEAT_3), Dir::Heartbeat, ChannelManager, 0, 0, ORVO_NO_RECORD(0), nullptr,
     "counter heartbeat (not dispatched)"},
    {ORVO_HEARTBEAT(MID_COUNTER_HEARTBEAT_4), Dir::Heartbeat, ChannelManager, 0, 0, ORVO_NO_RECORD(0), nullptr,
     "counter heartbeat (not dispatched)"},
    {ORVO_HEARTBEAT(MID_COUNTER_HEARTBEAT_5), Dir::Heartbeat, ChannelManager, 0, 0, ORVO_NO_RECORD(0), nullptr,
     "counter heartbeat (not dispatched)"},
    {ORVO_UNNAMED(MID_REQ_USER_LOGIN), Dir::Request, ChannelManager, 240, 0, ORVO_RECORD(COrvoReqUserLoginManagerField),
     "login_manager_buf", "manager login"},
    {ORVO_NAMED(MID_RSP_USER_LOGIN), Dir::Answer, ChannelManager, 155, 0, ORVO_RECORD(COrvoRspUserLoginManagerField),
     nullptr, "onRspLoginManager"},
    {ORVO_UNNAMED(MID_REQ_USER_LOGOUT), Dir::Request, ChannelManager, 79, 0,
     ORVO_RECORD(COrvoReqUserLogoutManagerField), "logout_manager_buf", "manager logout"},
    {ORVO_NAMED(MID_RSP_USER_LOGOUT), Dir::Answer, ChannelManager, 99, 0, ORVO_RECORD(COrvoRspUserLogoutManagerField),
     nullptr, "onRspLogoutManager"},
    {ORVO_UNNAMED(MID_REQ_BT_CAP_TRANSFER), Dir::Request, ChannelManager, 92, 0,
     ORVO_RECORD(COrvoReqBTCapTransferManagerField), "query_bt_manager_buff", "reqBTFundTransfer"},
    {ORVO_NAMED(MID_RSP_BT_CAP_TRANSFER), Dir::Answer, ChannelManager, 96, 0,
     ORVO_RECORD(COrvoRspBTCapTransferManagerField), nullptr, "onRspBTFundTransfer"},
    {ORVO_UNNAMED(MID_REQ_QRY_BT_CAP_TRANSFER), Dir::Request, ChannelManager, 82, 0,
     ORVO_RECORD(COrvoReqQryBTCapTransferManagerField), "query_bt_record_manager_buff", "reqQryBTFundTransferRecord"},
    {ORVO_NAMED(MID_RSP_QRY_BT_CAP_TRANSFER), Dir::Answer, ChannelManager, 113, 0,
     ORVO_RECORD(COrvoRspQryBTCapTransferManagerField), nullptr, "onRspQryBTFundTransferRecord"},
    {ORVO_UNNAMED(MID_REQ_QRY_CLIENT_ACCOUNT_FUND), Dir::Request, ChannelManager, 64, 0,
     ORVO_RECORD(COrvoReqQryClientAccountFundManagerField), "query_client_account_fund_manager", "reqQryBtFund"},
    {ORVO_NAMED(MID_RSP_QRY_CLIENT_ACCOUNT_FUND), Dir::Answer, ChannelManager, 128, 0,
     ORVO_RECORD(COrvoRspQryClientAccountFundManagerField), nullptr, "onRspQryBtFund"},
    {ORVO_UNNAMED(MID_REQ_ACCOUNT_INIT), Dir::Request, ChannelCommon, 128, 0, ORVO_RECORD(COrvoReqAccountInitField),
     "account_init_buff", "commonFunc AccountInit"},
    {ORVO_UNNAMED(MID_RSP_COMMON_FUNC), Dir::Answer, ChannelCommon, 128, 0, ORVO_RECORD(COrvoRspCommonFuncField),
     nullptr, "onRspCommonFunc"},
    {ORVO_UNNAMED(MID_REQ_USER_ENCRYPTION_LOGIN), Dir::Request, ChannelManager, 485, 0,
     ORVO_RECORD(COrvoReqUserEncryptionLoginManagerField), "encryption_login_manager_buf", "encrypted manager login"},
    {ORVO_NAMED(MID_RTN_BT_CAP_TRANSFER), Dir::Push, ChannelManager, 97, 0,
     ORVO_RECORD(COrvoRtnBtCapTransferManagerField), nullptr, "onRtnBTFundTransfer"},
};
}  // namespace catalogue_detail::manager

#undef ORVO_NAMED
#undef ORVO_UNNAMED
#undef ORVO_HEARTBEAT
#undef ORVO_RECORD
#undef ORVO_NO_RECORD

// Every catalogued message of each space, in ascending identifier order.
inline constexpr auto& kTradeMessages = catalogue_detail::trade::kTable;
// These are references to the tables, so the pointers findMessage returns point into the very
// arrays these names refer to.
inline constexpr auto& kManagerMessages = catalogue_detail::manager::kTable;

namespace catalogue_detail {

// Marks an identifier byte with no catalogue row. It can do that only because every real row
// position is below it.
constexpr uint8_t kNoEntry = 0xFF;

// Inverts a table, storing for each possible identifier byte the position of its row. For example,
// the trade row TID_WARM_UP at position 0 gives index[0] = 0, while index[1], with no row, stays
// kNoEntry.
template <typename Info, std::size_t N>
constexpr std::array<uint8_t, 256> buildIndex(const Info (&table)[N]) {
    // Positions run from 0 to N - 1, so N < 255 keeps every position below kNoEntry.
    static_assert(N < kNoEntry, "catalogue too large for a one-byte index");
    std::array<uint8_t, 256> index{};
    // Value-initialisation alone would leave 0 everywhere, and 0 is a real position, so every
    // unknown identifier would resolve to the first row.
    for (auto& slot : index) slot = kNoEntry;
    // A repeated identifier would let the later row overwrite the earlier one;
    // idsAscendAndAreUnique rejects such a table first.
    for (std::size_t i = 0; i < N; ++i) index[static_cast<uint8_t>(table[i].id)] = static_cast<uint8_t>(i);
    return index;
}

// Checks each neighbouring pair with a strict less-than, so both a repeated identifier and an
// out-of-order row fail. A table of zero or one row passes.
template <typename Info, std::size_t N>
constexpr bool idsAscendAndAreUnique(const Info (&table)[N]) {
    for (std::size_t i = 1; i < N; ++i)
        if (!(static_cast<uint8_t>(table[i - 1].id) < static_cast<uint8_t>(table[i].id))) return false;
    return true;
}

// Both checks run at compile time, so a table edited out of order fails the build instead of being
// indexed wrongly.
static_assert(idsAscendAndAreUnique(kTradeMessages), "trade catalogue: ids must ascend, each once");
static_assert(idsAscendAndAreUnique(kManagerMessages), "manager catalogue: ids must ascend, each once");

// Built at compile time, one 256-byte array per space.
inline constexpr std::array<uint8_t, 256> kTradeIndex = buildIndex(kTradeMessages);
inline constexpr std::array<uint8_t, 256> kManagerIndex = buildIndex(kManagerMessages);

}  // namespace catalogue_detail

// The catalogue entry of a message, nullptr for an identifier outside the
// catalogue. Constant time; usable in constant expressions.
constexpr const TradeMessageInfo* findMessage(TradeMsgId id) {
    // Casting to uint8_t keeps every value within 0 to 255, inside the index. For example,
    // static_cast<TradeMsgId>(66), which no enumerator names, reads kNoEntry and gives nullptr.
    const uint8_t at = catalogue_detail::kTradeIndex[static_cast<uint8_t>(id)];
    return at == catalogue_detail::kNoEntry ? nullptr : &kTradeMessages[at];
}

// The same byte maps through the manager index instead: 3 finds the MID_COUNTER_HEARTBEAT_3 row
// here and the trade heartbeat row in the trade overload.
constexpr const ManagerMessageInfo* findMessage(ManagerMsgId id) {
    const uint8_t at = catalogue_detail::kManagerIndex[static_cast<uint8_t>(id)];
    return at == catalogue_detail::kNoEntry ? nullptr : &kManagerMessages[at];
}

// Body size of a catalogued message; 0 for an identifier outside the catalogue.
template <typename Id>
constexpr uint16_t bodySizeOf(Id id) {
    // Returns 0 both for an identifier outside the catalogue and for counter heartbeats catalogued
    // with bodySize 0, so only findMessage can tell them apart. For example, TID_REQ_ORDER_INSERT
    // gives 48.
    const auto* info = findMessage(id);
    return info ? info->bodySize : 0;
}

// Name the field printer logs for a message; nullptr when it has none.
template <typename Id>
constexpr const char* messageName(Id id) {
    // Also returns nullptr for rows made with ORVO_UNNAMED, such as TID_REQ_ORDER_INSERT, and
    // "heartbeat" for every heartbeat row.
    const auto* info = findMessage(id);
    return info ? info->name : nullptr;
}

#endif
