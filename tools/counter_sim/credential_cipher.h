// The credential cipher clients use for encrypted logins and password
// changes: one 16-byte block, AES-256 without chaining, base64 text.
#pragma once

#include <string>

namespace counter_sim {

// Plain text of an encrypted credential field ("" when it does not decode).
std::string decryptCredential(const std::string& base64Text);
// The base64 text a client would send for `plain` (at most 15 characters).
std::string encryptCredential(const std::string& plain);

}  // namespace counter_sim
