/*
 * Converts a credential field between its base64 text and its plain text through one 16-byte
 * AES-256-ECB block under kKey. encryptCredential zero-fills a block with at most 15 bytes of
 * text, encrypts it and base64-encodes the 16 cipher bytes. decryptCredential reverses this and
 * cuts the plain text at its first NUL. Both return an empty string when a step fails.
 */
#include "credential_cipher.h"

#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace counter_sim {

namespace {

const unsigned char kKey[] = "CeheloUtgvwacUgxgtywhmi463121082";
constexpr size_t kBlock = 16;

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// One block through AES-256 in ECB mode, without padding.
bool cryptBlock(const unsigned char* in, unsigned char* out, bool encrypt) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, kKey, nullptr, encrypt ? 1 : 0) != 1)
        return false;
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    int length = 0;
    // Succeeds only when the update wrote the whole block. No final call follows, because with
    // padding off nothing is held back.
    return EVP_CipherUpdate(ctx.get(), out, &length, in, kBlock) == 1 && length == static_cast<int>(kBlock);
}

std::string base64Encode(const unsigned char* data, size_t length) {
    std::string text;
    for (size_t i = 0; i < length; i += 3) {
        uint32_t chunk = data[i] << 16;
        if (i + 1 < length) chunk |= data[i + 1] << 8;
        if (i + 2 < length) chunk |= data[i + 2];
        text += kAlphabet[(chunk >> 18) & 63];
        text += kAlphabet[(chunk >> 12) & 63];
        text += i + 1 < length ? kAlphabet[(chunk >> 6) & 63] : '=';
        text += i + 2 < length ? kAlphabet[chunk & 63] : '=';
    }
    return text;
}

// Decodes until the first '=' or character outside the alphabet.
std::string base64Decode(const std::string& text) {
    std::string bytes;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        // The NUL test matters because strchr would otherwise match the alphabet's terminator. A
        // trailing '=' simply ends the loop. For example "QUJD" decodes to "ABC".
        const char* found = c ? std::strchr(kAlphabet, c) : nullptr;
        if (!found) break;
        bits = (bits << 6) | static_cast<uint32_t>(found - kAlphabet);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return bytes;
}

}  // namespace

std::string decryptCredential(const std::string& base64Text) {
    std::string cipher = base64Decode(base64Text);
    if (cipher.size() < kBlock) return {};
    // The extra zero byte keeps strnlen inside the array. Cutting at the first NUL drops the zero
    // fill that encryptCredential adds.
    unsigned char plain[kBlock + 1] = {};
    if (!cryptBlock(reinterpret_cast<const unsigned char*>(cipher.data()), plain, false)) return {};
    return std::string(reinterpret_cast<char*>(plain), strnlen(reinterpret_cast<char*>(plain), kBlock));
}

std::string encryptCredential(const std::string& plain) {
    unsigned char block[kBlock] = {};
    // At most 15 bytes are copied, so the block always ends in a zero byte and longer text is cut.
    // A 20-character password round-trips as its first 15 characters.
    std::memcpy(block, plain.data(), plain.size() < kBlock - 1 ? plain.size() : kBlock - 1);
    unsigned char cipher[kBlock];
    if (!cryptBlock(block, cipher, true)) return {};
    return base64Encode(cipher, kBlock);
}

}  // namespace counter_sim
