// The credential cipher: base64 and AES-256 against published vectors, the
// counter's key against values computed with the openssl command line, and
// round trips over every credential length.
#include <gtest/gtest.h>

#include <string>

#include "orvo_encrypt.h"

namespace {

TEST(OrvoEncryptBase64, EncodesTheStandardVectors) {
    struct Case {
        const char* plain;
        const char* encoded;
    };
    const Case cases[] = {{"", ""},
                          {"f", "Zg=="},
                          {"fo", "Zm8="},
                          {"foo", "Zm9v"},
                          {"foob", "Zm9vYg=="},
                          {"fooba", "Zm9vYmE="},
                          {"foobar", "Zm9vYmFy"}};
    for (const Case& c : cases) {
        std::string plain = c.plain;
        EXPECT_EQ(OrvoEncrypt::base64Encode(reinterpret_cast<const unsigned char*>(plain.data()), plain.size()),
                  c.encoded)
            << plain;
        EXPECT_EQ(OrvoEncrypt::base64Decode(c.encoded, std::string(c.encoded).size()), plain) << c.encoded;
    }
}

TEST(OrvoEncryptBase64, DecodingStopsAtPadOrForeignCharacter) {
    EXPECT_EQ(OrvoEncrypt::base64Decode("Zm9v=Zm9v", 9), "foo");
    EXPECT_EQ(OrvoEncrypt::base64Decode("Zm9v*Zm9v", 9), "foo");
    EXPECT_EQ(OrvoEncrypt::base64Decode("Zm9vYmFy", 4), "foo");  // length bounds the text
    EXPECT_EQ(OrvoEncrypt::base64Decode("Z", 1), "");            // six bits make no byte
    EXPECT_EQ(OrvoEncrypt::base64Decode(nullptr, 4), "");
    EXPECT_TRUE(OrvoEncrypt::is_base64('+'));
    EXPECT_TRUE(OrvoEncrypt::is_base64('/'));
    EXPECT_FALSE(OrvoEncrypt::is_base64('='));
    EXPECT_FALSE(OrvoEncrypt::is_base64('-'));
}

TEST(OrvoEncryptBlock, MatchesTheAes256KnownAnswer) {
    // FIPS-197 appendix C.3.
    static const char key[] =
        "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f"
        "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f";
    const unsigned char plain[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                     0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    const unsigned char expected[16] = {0x8e, 0xa2, 0xb7, 0xca, 0x51, 0x67, 0x45, 0xbf,
                                        0xea, 0xfc, 0x49, 0x90, 0x4b, 0x49, 0x60, 0x89};
    OrvoEncrypt cipher;
    cipher.userKey = key;
    unsigned char encrypted[16], decrypted[16];
    ASSERT_TRUE(cipher.aes_256_cbc_encode(plain, encrypted));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(encrypted), 16),
              std::string(reinterpret_cast<const char*>(expected), 16));
    ASSERT_TRUE(cipher.aes_256_cbc_decode(encrypted, decrypted));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(decrypted), 16),
              std::string(reinterpret_cast<const char*>(plain), 16));
}

TEST(OrvoEncryptCredential, UsesTheCounterKey) {
    OrvoEncrypt cipher;
    EXPECT_STREQ(cipher.userKey, "CeheloUtgvwacUgxgtywhmi463121082");
    // openssl enc -aes-256-ecb -nopad -K <hex of the key> over the
    // zero-filled block, then base64.
    EXPECT_EQ(cipher.encode("123456789012345", 15), "2LiVJcLvK0OC68YoJXKSsA==");
    EXPECT_EQ(cipher.encode("abc", 10), "rnAu0pqrTkppbwcjqgJ9yQ==");
    EXPECT_EQ(cipher.decode("rnAu0pqrTkppbwcjqgJ9yQ==", 24), "abc");
}

TEST(OrvoEncryptCredential, RoundTripsEveryLengthUpToFifteen) {
    OrvoEncrypt cipher;
    const std::string source = "Ab3$efGh9!klMnOpq";
    for (std::size_t length = 0; length <= OrvoEncrypt::kMaxPlainLength; ++length) {
        std::string plain = source.substr(0, length);
        std::string encoded = cipher.encode(plain.c_str(), length);
        ASSERT_EQ(encoded.size(), OrvoEncrypt::kEncodedLength) << length;
        EXPECT_EQ(encoded.substr(22), "==") << length;
        EXPECT_EQ(cipher.decode(encoded.c_str(), encoded.size()), plain) << length;
    }
}

TEST(OrvoEncryptCredential, BoundsItsInputs) {
    OrvoEncrypt cipher;
    // Never more than 15 characters go into the block, nor beyond a zero byte
    // or the given length.
    EXPECT_EQ(cipher.decode(cipher.encode("1234567890123456789", 19).c_str(), 24), "123456789012345");
    EXPECT_EQ(cipher.encode("abc\0def", 7), cipher.encode("abc", 3));
    EXPECT_EQ(cipher.encode("abcdef", 3), cipher.encode("abc", 3));
    EXPECT_EQ(cipher.encode(nullptr, 5), cipher.encode("", 0));
    // A 32-byte field holding the 24-character text and zero padding.
    char field[32] = {};
    std::string encoded = cipher.encode("pass", 10);
    encoded.copy(field, encoded.size());
    EXPECT_EQ(cipher.decode(field, sizeof(field)), "pass");
    // Texts that do not carry a whole block decode to nothing.
    EXPECT_EQ(cipher.decode("rnAu0pqrTkppbwcj", 16), "");
    EXPECT_EQ(cipher.decode("", 0), "");
    EXPECT_EQ(cipher.decode(nullptr, 24), "");
}

}  // namespace
