// The credential cipher of the encrypted login and password change.
//
// An account id or a password (at most 15 characters) is placed in one
// zero-filled 16-byte block, encrypted with AES-256 as a single block (no
// chaining, no initialisation vector) under the fixed 32-character key that
// the counter shares, and sent as the 24-character base64 text of the
// encrypted block. The counter answers an encrypted password change with
// texts built the same way.
//
// The object holds no state besides the key pointer; its operations are
// const and may be called from any thread.
#ifndef ORVO_ENCRYPT_H
#define ORVO_ENCRYPT_H

#include <cstddef>
#include <string>

class OrvoEncrypt {
public:
    // Size of one cipher block and of the key.
    static constexpr std::size_t kBlockSize = 16;
    static constexpr std::size_t kKeySize = 32;
    // Longest credential that fits one block with its terminating zero.
    static constexpr std::size_t kMaxPlainLength = kBlockSize - 1;
    // Length of the base64 text of one block ("...==").
    static constexpr std::size_t kEncodedLength = 24;

    OrvoEncrypt();

    // At most `len` characters of `text` (stopping at a zero byte, and never
    // more than kMaxPlainLength) encrypted and base64-encoded: 24 characters,
    // or "" when the key cannot be set. A null `text` encodes the empty value.
    std::string encode(const char* text, std::size_t len) const;

    // The first `len` characters of `text` (stopping at a zero byte) decoded
    // from base64 (decoding stops at the first '=' or character outside the
    // alphabet), the first block decrypted, and the result up to its first
    // zero byte. "" when fewer than 16 bytes decode or the key cannot be set.
    std::string decode(const char* text, std::size_t len) const;

    // One block encrypted (decrypted) with the key; false when the key
    // cannot be set (out is then zero-filled).
    bool aes_256_cbc_encode(const unsigned char* in, unsigned char* out) const;
    bool aes_256_cbc_decode(const unsigned char* in, unsigned char* out) const;

    // Standard base64 (RFC 4648 alphabet, '=' padding).
    static std::string base64Encode(const unsigned char* data, std::size_t length);
    // Decodes until the first '=', zero byte or character outside the
    // alphabet, or `length` characters; a trailing group of fewer than two
    // characters carries no whole byte and is dropped.
    static std::string base64Decode(const char* text, std::size_t length);
    static bool is_base64(unsigned char c);

    // The 32-character AES key text shared with the counter.
    const char* userKey;
};

#endif  // ORVO_ENCRYPT_H
