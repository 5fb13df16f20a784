// The low-level AES block functions are the ones the counter's own
// implementation uses; OpenSSL 3 marks them deprecated but keeps them.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "orvo_encrypt.h"

#include <openssl/aes.h>
#include <openssl/evp.h>

#include <cstring>

namespace {

// The key text; the static_assert below requires exactly kKeySize characters plus the terminating
// zero, because the AES key setup reads kKeySize bytes from it.
const char kUserKey[] = "CeheloUtgvwacUgxgtywhmi463121082";
static_assert(sizeof(kUserKey) == OrvoEncrypt::kKeySize + 1, "the key is 32 characters");

// Value of a base64 character, -1 outside the alphabet.
int base64Value(unsigned char c) {
    // Maps the standard base64 alphabet to 0..63; '=' and every other byte give -1, which ends
    // decoding in base64Decode.
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Wipes a block that held a plain credential.
void wipe(unsigned char* block, std::size_t length) {
    // Writes through a volatile pointer so the zeroing stores are not dropped as dead stores
    // before the buffer goes out of scope.
    volatile unsigned char* bytes = block;
    for (std::size_t i = 0; i < length; ++i) bytes[i] = 0;
}

}  // namespace

OrvoEncrypt::OrvoEncrypt() : userKey(kUserKey) {}

bool OrvoEncrypt::aes_256_cbc_encode(const unsigned char* in, unsigned char* out) const {
    AES_KEY key;
    // kKeySize * 8 is 256 bits; the key schedule is built afresh on each call and wiped
    // afterwards, so no key state survives between calls.
    if (AES_set_encrypt_key(reinterpret_cast<const unsigned char*>(userKey), kKeySize * 8, &key) != 0) {
        std::memset(out, 0, kBlockSize);
        return false;
    }
    AES_encrypt(in, out, &key);
    wipe(reinterpret_cast<unsigned char*>(&key), sizeof(key));
    return true;
}

bool OrvoEncrypt::aes_256_cbc_decode(const unsigned char* in, unsigned char* out) const {
    AES_KEY key;
    if (AES_set_decrypt_key(reinterpret_cast<const unsigned char*>(userKey), kKeySize * 8, &key) != 0) {
        std::memset(out, 0, kBlockSize);
        return false;
    }
    AES_decrypt(in, out, &key);
    wipe(reinterpret_cast<unsigned char*>(&key), sizeof(key));
    return true;
}

bool OrvoEncrypt::is_base64(unsigned char c) {
    return base64Value(c) >= 0;
}

std::string OrvoEncrypt::base64Encode(const unsigned char* data, std::size_t length) {
    // EVP_EncodeBlock writes 4 characters per started group of 3 bytes and a
    // terminating zero.
    std::string text(4 * ((length + 2) / 3) + 1, '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&text[0]), data, static_cast<int>(length));
    text.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return text;
}

std::string OrvoEncrypt::base64Decode(const char* text, std::size_t length) {
    std::string bytes;
    if (text == nullptr) return bytes;
    unsigned bits = 0;
    int pending = 0;
    for (std::size_t i = 0; i < length; ++i) {
        int value = base64Value(static_cast<unsigned char>(text[i]));
        if (value < 0) break;
        // Only the low 24 bits are kept; at most 13 bits are still unread at any time, so nothing
        // needed is lost.
        bits = ((bits << 6) | static_cast<unsigned>(value)) & 0xFFFFFF;
        pending += 6;
        // Each whole byte is taken from the top of the pending bits: two characters give 12 bits,
        // one byte out and 4 left, so a lone final character never yields a byte.
        if (pending >= 8) {
            pending -= 8;
            bytes.push_back(static_cast<char>((bits >> pending) & 0xFF));
        }
    }
    return bytes;
}

std::string OrvoEncrypt::encode(const char* text, std::size_t len) const {
    unsigned char block[kBlockSize] = {};
    if (text != nullptr) {
        // Copies at most 15 bytes, so the block keeps at least one trailing zero; a 20-character
        // password is cut to its first 15 characters.
        std::size_t length = strnlen(text, len < kMaxPlainLength ? len : kMaxPlainLength);
        std::memcpy(block, text, length);
    }
    unsigned char cipher[kBlockSize];
    bool keySet = aes_256_cbc_encode(block, cipher);
    // The plain block is wiped whether or not the key could be set.
    wipe(block, sizeof(block));
    return keySet ? base64Encode(cipher, kBlockSize) : std::string();
}

std::string OrvoEncrypt::decode(const char* text, std::size_t len) const {
    if (text == nullptr) return std::string();
    // A 24-character text stops at its '==' padding after 22 characters; those 132 bits give the
    // 16 bytes of one block plus 4 bits that are dropped.
    std::string cipher = base64Decode(text, strnlen(text, len));
    // Shorter input cannot fill the 16 bytes that AES_decrypt reads, so it is rejected; bytes
    // beyond the first block are ignored.
    if (cipher.size() < kBlockSize) return std::string();
    unsigned char plain[kBlockSize];
    if (!aes_256_cbc_decode(reinterpret_cast<const unsigned char*>(cipher.data()), plain)) return std::string();
    // strnlen is bounded by kBlockSize, so a block without a zero byte yields all 16 bytes instead
    // of reading past plain.
    std::string result(reinterpret_cast<const char*>(plain), strnlen(reinterpret_cast<const char*>(plain), kBlockSize));
    wipe(plain, sizeof(plain));
    return result;
}
