// The simulator's own catalogue of the requests it accepts, per channel:
// message id, the exact frame length it must have, and a printable name.
// It is written independently of the library's catalogue so that a wrong
// size on either side shows up as a length violation.
#ifndef ORVO_COUNTER_SIM_MESSAGE_TABLE_H
#define ORVO_COUNTER_SIM_MESSAGE_TABLE_H

#include <cstddef>
#include <cstdint>

#include "sim_config.h"

namespace counter_sim {

// What may follow a login record: the terminal sections (110-byte
// terminal record and 31-byte version, the 197-byte extended block of an
// option-market agent login) and the supervision text (128 or 384 bytes).
enum class LoginTrailer : uint8_t {
    None,       // the frame is exactly frameBytes long
    Plain,      // terminal sections (or none), then optionally a supervision text
    Encrypted,  // the sections sit inside the record; optionally a supervision text
};

struct RequestShape {
    uint8_t id;
    uint16_t frameBytes;  // request header + body
    const char* name;
    LoginTrailer trailer = LoginTrailer::None;
};

// Whether a frame of `length` bytes has the shape's length, trailer included.
bool lengthAccepted(const RequestShape& shape, size_t length);

// The request `id` as accepted on `channel`, or null when the channel does
// not serve it. The UDP trade port serves the trade channel's requests.
const RequestShape* findRequest(Channel channel, uint8_t id);

// Message identifiers used by the simulator.
namespace msg {
// Manager and common-function channel.
constexpr uint8_t kManagerHeartbeat = 2;
constexpr uint8_t kManagerLogin = 11;
constexpr uint8_t kManagerLoginAnswer = 12;
constexpr uint8_t kManagerLogout = 13;
constexpr uint8_t kManagerLogoutAnswer = 14;
constexpr uint8_t kBtTransfer = 15;
constexpr uint8_t kBtTransferAnswer = 16;
constexpr uint8_t kQryBtTransfer = 17;
constexpr uint8_t kQryBtTransferAnswer = 18;
constexpr uint8_t kQryBtFund = 19;
constexpr uint8_t kQryBtFundAnswer = 20;
constexpr uint8_t kAccountInit = 21;
constexpr uint8_t kCommonFuncAnswer = 22;
constexpr uint8_t kManagerEncryptedLogin = 23;
constexpr uint8_t kBtTransferPush = 81;
// Query and trade channels.
constexpr uint8_t kWarmUp = 0;
constexpr uint8_t kTradeHeartbeat = 3;
constexpr uint8_t kQueryHeartbeat = 5;
constexpr uint8_t kUpdatePassword = 11;
constexpr uint8_t kUpdatePasswordAnswer = 12;
constexpr uint8_t kLogin = 13;
constexpr uint8_t kLoginAnswer = 14;
constexpr uint8_t kLogout = 15;
constexpr uint8_t kLogoutAnswer = 16;
constexpr uint8_t kInitTrader = 17;
constexpr uint8_t kInitTraderAnswer = 18;
constexpr uint8_t kInFund = 39;
constexpr uint8_t kInFundAnswer = 40;
constexpr uint8_t kOutFund = 41;
constexpr uint8_t kOutFundAnswer = 42;
constexpr uint8_t kEncryptedLogin = 65;
constexpr uint8_t kEncryptedUpdatePassword = 67;
constexpr uint8_t kEncryptedUpdatePasswordAnswer = 68;
constexpr uint8_t kInOutPositionPush = 78;
constexpr uint8_t kOrderFlow = 52;
constexpr uint8_t kRebuildFinished = 93;
constexpr uint8_t kOrderInsert = 101;
constexpr uint8_t kOrderInsertAnswer = 102;
constexpr uint8_t kOrderAction = 103;
constexpr uint8_t kOrderActionAnswer = 104;
constexpr uint8_t kOrderInsertError = 201;
constexpr uint8_t kOrderActionError = 203;
constexpr uint8_t kOrderReturn = 214;
constexpr uint8_t kTradeReturn = 217;
}  // namespace msg

}  // namespace counter_sim

#endif  // ORVO_COUNTER_SIM_MESSAGE_TABLE_H
