// The records of the encrypted login and password change, built from their
// plain twins with the credential cipher, and the decoding of the encrypted
// password-change answer.
//
// An encrypted login record extends the plain one: the plain frame (header,
// record, terminal sections 1 and 2) is copied over the encrypted template,
// so the 141 bytes of the two sections land in its Reserved1 area; the plain
// account id and password are then zeroed and sent encrypted in EnAccountID
// and EnPassword. Reserved2 is always zero. The extended section of an
// option-market agent login (197 bytes) has no place in the encrypted
// record and is not sent with it.
#ifndef ORVO_CREDENTIAL_RECORDS_H
#define ORVO_CREDENTIAL_RECORDS_H

#include <cstddef>
#include <cstdint>

#include "OrvoSecuritiesUserApiStruct.h"
#include "orvo_encrypt.h"

// Which login a frame carries.
enum class LoginKind : uint8_t { Manager, Query };

// Turns the plain login frame `plainFrame` (its header's MessageLength
// covering header, record and terminal sections) into the encrypted login in
// `encryptedFrame` (a buffer of `capacity` bytes): message id 23 (manager) or
// 65 (query), MessageLength 16 + 485 or 16 + 487, encrypted credentials.
// Returns the encrypted frame's length, or 0 when the buffer is too small or
// the key cannot be set (nothing usable to send).
uint16_t encryptLoginFrame(LoginKind kind, const char* plainFrame, char* encryptedFrame, std::size_t capacity,
                           const OrvoEncrypt& cipher);

// The encrypted password change: the 99 plain bytes, the three credentials
// zeroed there and sent encrypted. False when the key cannot be set.
bool encryptPasswordUpdate(const COrvoReqUserPasswordUpdateField& plain,
                           COrvoReqUserEncryptionPasswordUpdateField& encrypted, const OrvoEncrypt& cipher);

// The counter's encrypted password-change answer decoded: each 32-byte field
// holds a base64 text; the whole text is decoded and the first 15, 10 and
// 10 characters of the plain results fill a zeroed plain answer.
void decryptPasswordUpdateAnswer(const COrvoRspUserEncryptionPasswordUpdateField& encrypted,
                                 COrvoRspUserPasswordUpdateField& plain, const OrvoEncrypt& cipher);

#endif  // ORVO_CREDENTIAL_RECORDS_H
