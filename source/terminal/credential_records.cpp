/*
 * Builds the encrypted login and password-change records from their plain versions, and decodes
 * the encrypted password-change answer, through the cipher's encode and decode calls.
 * encryptLoginFrame picks the manager or query record type. encryptLogin then copies the plain
 * frame over a zeroed buffer, rewrites the header's id and length, and calls encryptCredentials.
 * Each step encodes the plain credentials before wiping them, and reports an empty encoding as
 * failure. The field helpers keep every copy inside its fixed array and leave unused bytes zero.
 */
#include "terminal/credential_records.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "log/api_log.h"
#include "protocol/message_catalogue.h"

namespace {

// Records start at this offset after the request header, so record pointers are taken at frame +
// kHeadSize.
constexpr std::size_t kHeadSize = sizeof(COrvoFairReqHeadField);

// Writes an encoded credential into its 32-byte field, zero-filled.
template <std::size_t N>
void setEncoded(char (&field)[N], const std::string& encoded) {
    // Zeroing first leaves the bytes after a short encoded text at zero; a text of N bytes or more
    // is cut at N.
    std::memset(field, 0, N);
    std::memcpy(field, encoded.data(), std::min(encoded.size(), N));
}

// Zeroes a plain credential field; volatile so the clearing is never elided.
template <std::size_t N>
void wipeField(char (&field)[N]) {
    volatile char* bytes = field;
    for (std::size_t i = 0; i < N; ++i) bytes[i] = 0;
}

// The decoded text, at most `limit` characters, into a zeroed field.
template <std::size_t N>
void setDecoded(char (&field)[N], const std::string& plain, std::size_t limit) {
    std::memset(field, 0, N);
    // The copy takes the smallest of three bounds: a 20-character decoded text with limit 16 and a
    // 16-byte field copies 16 bytes.
    std::memcpy(field, plain.data(), std::min({plain.size(), limit, N}));
}

template <std::size_t N>
std::size_t fieldLength(const char (&field)[N]) {
    // Bounded by N, so a field with no zero byte counts as N characters and the decoder never
    // reads past the array.
    return strnlen(field, N);
}

// Encrypts the credentials of a record that starts with AccountID and
// Password and carries EnAccountID and EnPassword.
template <typename Encrypted>
bool encryptCredentials(Encrypted& record, const OrvoEncrypt& cipher) {
    // encode reads the plain fields, so both encodings must run before the wipes below; in the
    // reverse order the zeroed bytes would be encoded instead.
    std::string account = cipher.encode(record.AccountID, sizeof(record.AccountID));
    std::string password = cipher.encode(record.Password, sizeof(record.Password));
    wipeField(record.AccountID);
    wipeField(record.Password);
    setEncoded(record.EnAccountID, account);
    setEncoded(record.EnPassword, password);
    // The local copy of the encoded password is overwritten once it sits in the record. An empty
    // encoding from either call makes the whole result false.
    std::fill(password.begin(), password.end(), '\0');
    return !account.empty() && !password.empty();
}

template <typename Encrypted>
uint16_t encryptLogin(uint8_t messageId, const char* plainFrame, char* encryptedFrame, std::size_t capacity,
                      const OrvoEncrypt& cipher) {
    constexpr std::size_t kEncryptedLength = kHeadSize + sizeof(Encrypted);
    static_assert(kEncryptedLength <= UINT16_MAX, "frame length fits the header");
    // Checked before any write, so a small buffer is left untouched and 0 is returned.
    if (capacity < kEncryptedLength) return 0;
    const COrvoFairReqHeadField* plainHead = reinterpret_cast<const COrvoFairReqHeadField*>(plainFrame);
    // Header, plain record and the terminal sections that fall on Reserved1;
    // anything beyond the encrypted record is not part of it.
    std::size_t copied = std::min<std::size_t>(plainHead->MessageLength, kEncryptedLength);
    // Zeroing the whole encrypted length first leaves the tail at zero when the plain frame is
    // shorter. A longer plain frame is cut at kEncryptedLength by the min above.
    std::memset(encryptedFrame, 0, kEncryptedLength);
    std::memcpy(encryptedFrame, plainFrame, copied);

    COrvoFairReqHeadField* head = reinterpret_cast<COrvoFairReqHeadField*>(encryptedFrame);
    API_LOG_INFO("head->messageLength is [%d]", static_cast<int>(head->MessageLength));
    // The copied header still holds the plain login's id and length, so both are replaced here.
    head->MessageID = messageId;
    head->MessageLength = static_cast<TOrvoMessageLenType>(kEncryptedLength);
    Encrypted* record = reinterpret_cast<Encrypted*>(encryptedFrame + kHeadSize);
    // Cleared after the copy, because bytes of a long plain frame may have landed in Reserved2.
    std::memset(record->Reserved2, 0, sizeof(record->Reserved2));
    bool ok = encryptCredentials(*record, cipher);
    API_LOG_INFO("head->messageLength is [%d]", static_cast<int>(head->MessageLength));
    return ok ? head->MessageLength : 0;
}

}  // namespace

// The static_asserts stop the build if either record's size changes. Any kind other than Manager
// takes the query record and its message id.
uint16_t encryptLoginFrame(LoginKind kind, const char* plainFrame, char* encryptedFrame, std::size_t capacity,
                           const OrvoEncrypt& cipher) {
    static_assert(sizeof(COrvoReqUserEncryptionLoginField) == 487, "encrypted login record");
    static_assert(sizeof(COrvoReqUserEncryptionLoginManagerField) == 485, "encrypted manager login record");
    if (kind == LoginKind::Manager)
        return encryptLogin<COrvoReqUserEncryptionLoginManagerField>(
            static_cast<uint8_t>(ManagerMsgId::MID_REQ_USER_ENCRYPTION_LOGIN), plainFrame, encryptedFrame, capacity,
            cipher);
    return encryptLogin<COrvoReqUserEncryptionLoginField>(
        static_cast<uint8_t>(TradeMsgId::TID_REQ_USER_ENCRYPTION_LOGIN), plainFrame, encryptedFrame, capacity, cipher);
}

bool encryptPasswordUpdate(const COrvoReqUserPasswordUpdateField& plain,
                           COrvoReqUserEncryptionPasswordUpdateField& encrypted, const OrvoEncrypt& cipher) {
    std::memset(&encrypted, 0, sizeof(encrypted));
    // The encrypted record's leading bytes take the plain record's layout; the earlier memset
    // leaves every later field zero until it is set below.
    std::memcpy(&encrypted, &plain, sizeof(plain));
    // All three are encoded before any wipe, for the same reason as in encryptCredentials.
    std::string account = cipher.encode(encrypted.AccountID, sizeof(encrypted.AccountID));
    std::string newPassword = cipher.encode(encrypted.NewPassword, sizeof(encrypted.NewPassword));
    std::string oldPassword = cipher.encode(encrypted.OldPassword, sizeof(encrypted.OldPassword));
    wipeField(encrypted.AccountID);
    wipeField(encrypted.NewPassword);
    wipeField(encrypted.OldPassword);
    setEncoded(encrypted.EnAccountID, account);
    setEncoded(encrypted.EnNewPassword, newPassword);
    setEncoded(encrypted.EnOldPassword, oldPassword);
    return !account.empty() && !newPassword.empty() && !oldPassword.empty();
}

void decryptPasswordUpdateAnswer(const COrvoRspUserEncryptionPasswordUpdateField& encrypted,
                                 COrvoRspUserPasswordUpdateField& plain, const OrvoEncrypt& cipher) {
    std::memset(&plain, 0, sizeof(plain));
    // Each field is decoded only up to its first zero byte, or all 32 bytes when none is present.
    std::string account = cipher.decode(encrypted.EnAccountID, fieldLength(encrypted.EnAccountID));
    std::string newPassword = cipher.decode(encrypted.EnNewPassword, fieldLength(encrypted.EnNewPassword));
    std::string oldPassword = cipher.decode(encrypted.EnOldPassword, fieldLength(encrypted.EnOldPassword));
    setDecoded(plain.AccountID, account, sizeof(plain.AccountID));
    setDecoded(plain.NewPassword, newPassword, sizeof(plain.NewPassword));
    setDecoded(plain.OldPassword, oldPassword, sizeof(plain.OldPassword));
    // The decoded passwords are cleared once copied into the answer.
    std::fill(newPassword.begin(), newPassword.end(), '\0');
    std::fill(oldPassword.begin(), oldPassword.end(), '\0');
}
