// The credential cipher clients use for encrypted logins and password
// changes: one 16-byte block, AES-256 without chaining, base64 text.
#ifndef ORVO_COUNTER_SIM_CREDENTIAL_CIPHER_H
#define ORVO_COUNTER_SIM_CREDENTIAL_CIPHER_H

#include <string>

namespace counter_sim {

// Plain text of an encrypted credential field ("" when it does not decode).
std::string decryptCredential(const std::string& base64Text);
// The base64 text a client would send for `plain` (at most 15 characters).
std::string encryptCredential(const std::string& plain);

}  // namespace counter_sim

#endif  // ORVO_COUNTER_SIM_CREDENTIAL_CIPHER_H
