// The library's credential cipher against the counter simulator's own,
// independent implementation: each decrypts what the other encrypts, for
// single credentials, whole encrypted logins and password changes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "counter_sim/counter.h"
#include "counter_sim/credential_cipher.h"
#include "orvo_encrypt.h"
#include "terminal/credential_records.h"
#include "terminal/terminal_info.h"

namespace {

// A credential of `length` printable characters.
std::string randomCredential(std::mt19937& generator, std::size_t length) {
    // Codes 33 to 126 are the printable ASCII characters without the space, so a generated
    // credential never holds a space or a zero byte.
    std::uniform_int_distribution<int> printable(33, 126);
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(printable(generator));
    return text;
}

// Every length from 0 (the empty credential) up to and including kMaxPlainLength is tried in each
// of 40 rounds. Both ciphertexts must match byte for byte, and each side must decrypt the other's
// output.
TEST(CredentialInterop, EachSideDecryptsTheOther) {
    OrvoEncrypt cipher;
    // A fixed seed gives the same credentials on every run, so a failing input can be reproduced.
    std::mt19937 generator(20261212);
    for (int round = 0; round < 40; ++round) {
        for (std::size_t length = 0; length <= OrvoEncrypt::kMaxPlainLength; ++length) {
            std::string plain = randomCredential(generator, length);
            std::string ours = cipher.encode(plain.c_str(), plain.size());
            std::string theirs = counter_sim::encryptCredential(plain);
            // The plaintext is streamed into the failure message, so a mismatch names the
            // credential that caused it.
            EXPECT_EQ(ours, theirs) << plain;
            EXPECT_EQ(counter_sim::decryptCredential(ours), plain);
            EXPECT_EQ(cipher.decode(theirs.c_str(), theirs.size()), plain);
        }
    }
}

// An encrypted login as the library sends it, read back by the simulator.
template <typename Plain, typename Encrypted>
void checkLogin(LoginKind kind, uint8_t plainId) {
    // Both buffers start zeroed, so any field the test leaves unwritten is zero. Their size is
    // what goes into input.capacity.
    char plainFrame[1024] = {};
    char encryptedFrame[1024] = {};
    // The plain frame is laid out as the request header followed directly by the record of type
    // Plain. The library builds the encrypted frame from it.
    COrvoFairReqHeadField* head = reinterpret_cast<COrvoFairReqHeadField*>(plainFrame);
    head->ProtocolId = '_';
    head->MessageID = plainId;
    Plain* record = reinterpret_cast<Plain*>(plainFrame + sizeof(COrvoFairReqHeadField));
    std::memcpy(record->AccountID, "110000012345678", 15);  // fills the field: no terminating zero
    std::memcpy(record->Password, "pw-1234567", 10);
    std::memcpy(record->AppID, "APP", 3);

    // The terminal's IP comes from the supplied record, and the request's localIp carries the same
    // address. Either source therefore yields the ClientIp checked below.
    TerminalInfo terminal{DiskInfo("/nonexistent")};
    SysLocalInfoField supplied{};
    std::strcpy(supplied.ip_addr, "10.0.0.1");
    terminal.useSupplied(supplied);
    LoginOptions config;
    config.encrypt = true;
    LoginFrameInput input;
    input.kind = kind;
    input.plainFrame = plainFrame;
    input.encryptedFrame = encryptedFrame;
    input.capacity = sizeof(plainFrame);
    input.localIp = "10.0.0.1";
    OrvoEncrypt cipher;
    LoginFrame frame = terminal.composeLoginFrame(input, config, cipher);
    ASSERT_EQ(frame.code, 0);
    // The length must be the header plus the encrypted record type, not the plain one. This shows
    // the library switched layouts.
    ASSERT_EQ(frame.length, sizeof(COrvoFairReqHeadField) + sizeof(Encrypted));

    // The simulator decrypts the record that follows the header with its own code and returns the
    // plain layout. Each field is then compared over its written width.
    Plain read = counter_sim::decryptLogin<Plain, Encrypted>(
        reinterpret_cast<const uint8_t*>(frame.data + sizeof(COrvoFairReqHeadField)));
    EXPECT_EQ(std::string(read.AccountID, 15), "110000012345678");
    EXPECT_EQ(std::string(read.Password, 10), "pw-1234567");
    EXPECT_EQ(std::string(read.AppID, 3), "APP");
    EXPECT_EQ(std::string(read.ClientIp, 8), "10.0.0.1");
}

TEST(CredentialInterop, EncryptedLoginsReadByTheCounter) {
    // Both login kinds are checked, each with its own plain and encrypted record types and message
    // id.
    checkLogin<COrvoReqUserLoginField, COrvoReqUserEncryptionLoginField>(LoginKind::Query, 13);
    checkLogin<COrvoReqUserLoginManagerField, COrvoReqUserEncryptionLoginManagerField>(LoginKind::Manager, 11);
}

TEST(CredentialInterop, PasswordChangeBothWays) {
    OrvoEncrypt cipher;
    COrvoReqUserPasswordUpdateField request{};
    std::memcpy(request.AccountID, "110000012345678", 15);
    std::memcpy(request.NewPassword, "new-pass10", 10);
    std::memcpy(request.OldPassword, "old", 3);
    COrvoReqUserEncryptionPasswordUpdateField sent;
    // Each encrypted field is read back through the simulator's fieldText and decrypted
    // independently of the library.
    ASSERT_TRUE(encryptPasswordUpdate(request, sent, cipher));
    EXPECT_EQ(counter_sim::decryptCredential(counter_sim::fieldText(sent.EnAccountID)), "110000012345678");
    EXPECT_EQ(counter_sim::decryptCredential(counter_sim::fieldText(sent.EnNewPassword)), "new-pass10");
    EXPECT_EQ(counter_sim::decryptCredential(counter_sim::fieldText(sent.EnOldPassword)), "old");

    // The counter's answer, encrypted by the simulator.
    COrvoRspUserEncryptionPasswordUpdateField answer{};
    counter_sim::setField(answer.EnAccountID, counter_sim::encryptCredential("110000012345678"));
    counter_sim::setField(answer.EnNewPassword, counter_sim::encryptCredential("new-pass10"));
    counter_sim::setField(answer.EnOldPassword, counter_sim::encryptCredential("old"));
    // The result is not zero-initialised, so the check on OldPassword also shows that the library
    // writes every byte of the field.
    COrvoRspUserPasswordUpdateField plain;
    decryptPasswordUpdateAnswer(answer, plain, cipher);
    EXPECT_EQ(std::string(plain.AccountID, 15), "110000012345678");
    EXPECT_EQ(std::string(plain.NewPassword, 10), "new-pass10");
    // All 10 bytes of OldPassword are compared. "old" must be followed by seven zero bytes, so
    // decryption pads the rest of the field with zeros.
    EXPECT_EQ(std::string(plain.OldPassword, 10), std::string("old") + std::string(7, '\0'));
}

}  // namespace
