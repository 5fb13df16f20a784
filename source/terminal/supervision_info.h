// The terminal information every login message carries for the regulator's
// supervision of trading terminals, and the sections that carry it.
//
// A login message is a frame (16-byte header + login record) to which
// sections are appended at its current end, each growing the header's
// MessageLength:
//   1. 110 bytes: the SysLocalInfoField (MAC, disk serial, IP, CPU id, host
//      name), normalised and scrambled; always.
//   2. 31 bytes: the library version, zero-padded; always.
//   3. 197 bytes: extended terminal information of a local agent; query
//      login in agent mode for option markets ('3', '4') only.
//   4. 384 bytes of AllSuperviseInfo, or else 128 bytes of
//      SuperviseExtraInfo, when configured.
// Every writer here checks the frame's capacity and appends nothing (result
// -1) when the section would not fit.
#ifndef ORVO_SUPERVISION_INFO_H
#define ORVO_SUPERVISION_INFO_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "OrvoSecuritiesUserApiStruct.h"

constexpr std::size_t kSysLocalInfoSize = 110;
constexpr std::size_t kVersionSectionSize = 31;
constexpr std::size_t kExtendedInfoSize = 197;
constexpr std::size_t kAllSuperviseInfoSectionSize = 384;
constexpr std::size_t kSuperviseExtraInfoSectionSize = 128;
static_assert(sizeof(SysLocalInfoField) == kSysLocalInfoSize, "terminal record is 110 packed bytes");
static_assert(sizeof(SysLocalInfoFieldALL) == 292, "extended terminal record is 292 packed bytes");

// The offset the scrambling subtracts from every byte of the terminal
// record; the counter adds it back. Shared with the counter: never change it
// on one side only.
constexpr uint8_t kTerminalScrambleOffset = 0x1D;

// The outcome of a terminal-information step: code 0 on success, otherwise
// the code the login returns. `message` has already been logged; a failing
// step's message is what the caller reports through onApiMsg.
struct TerminalResult {
    int code = 0;
    std::string message;
};

// --- Collectors --------------------------------------------------------------

// The node name (its last 20 characters when longer) into `hostname` (21
// bytes). -1 (and "Get Hostname Error" on standard output) when uname fails.
int GetHostName(char* hostname);
// "%08X%08X" of the byte-swapped processor signature and feature words
// (identification leaf 1) into `cpuSerial` (21 bytes). -1 (and "Get Cpu Info
// Error") when both words are 0.
int GetCpuSerial(char* cpuSerial);

// One network interface as getifaddrs reports it ("lo" excluded): its IPv4
// address in dotted text (its name when it has none) and its hardware
// address as six lower-case hex bytes joined by ':'.
struct InterfaceAddress {
    std::string name;
    std::string address;
    std::string mac;
};
// The machine's interfaces; `ok` false when they cannot be enumerated.
std::vector<InterfaceAddress> listInterfaceAddresses(bool& ok);
// The MAC of the interface whose address is `ip` ("" when none).
std::string macOfAddress(const std::vector<InterfaceAddress>& interfaces, const std::string& ip);
// The same on this machine's interfaces; "get if addrs error" when they
// cannot be enumerated.
std::string getMacWithIp(const std::string& ip);

// Fills `record` from the machine: zeroed, IP (at most ipLength bytes, 16
// at most), MAC (at most macLength, 19 at most) without its ':', host
// name, CPU id, and the process-wide disk serial (collected now when still
// empty). Printed when NRBA_LOCAL_SYSTEM_TEST is set. Returns 0.
int GetSystemInfos(SysLocalInfoField* record, const char* ip, std::size_t ipLength, const char* mac,
                   std::size_t macLength);

// --- Normalising and scrambling ------------------------------------------------

// Cuts each field to its width, replaces spaces by zero bytes, removes ':'
// from the MAC and keeps the last 20 characters of a longer disk serial.
void reprocessWinsysInfo(char* record);
// Removes every ':' of the first `length` bytes; the rest keeps its order
// and the freed tail is zero-filled.
void DeleteCharOfString(char* text, std::size_t length);
// Subtracts kTerminalScrambleOffset from each of the 110 bytes, then
// reverses them.
void SimpleEncrypt(char* record);
// The counter's inverse of SimpleEncrypt: reverses, then adds the offset.
void simpleDecrypt(char* record);
// "Get MAC Address:%s\n" ... "Get Hostname:%s\n" on standard output.
void PrintAllInfo(const SysLocalInfoField* record);
// Whether NRBA_LOCAL_SYSTEM_TEST is set (looked up once per process).
bool localSystemTestEnabled();

// --- Login record fields -------------------------------------------------------

// ClientIp (cleared, at most 25 characters) = ip; ClientMac (cleared, at
// most 18) = mac; HdPartitionInfo (cleared) = the last 20 characters of
// `partition` when it is not empty.
void SetIpMacInfo(COrvoReqUserLoginField& record, const std::string& ip, const std::string& mac, const char* partition);
void SetManagerIpMacInfo(COrvoReqUserLoginManagerField& record, const std::string& ip, const std::string& mac,
                         const char* partition);

// --- Sections appended to a login frame -------------------------------------------
// `frame` starts with a COrvoFairReqHeadField whose MessageLength is the
// frame's current length; `capacity` is the size of the frame's buffer.
// Each returns 0, or -1 when the section does not fit (nothing appended).

// Section 1, collected: GetSystemInfos from the channel's local IP and MAC,
// normalised and scrambled.
int SetSysLocalInfo(char* frame, std::size_t capacity, const std::string& localIp, const std::string& localMac);
// Section 1, supplied by the application or an agent: the 110 bytes,
// normalised (printed when NRBA_LOCAL_SYSTEM_TEST is set) and scrambled.
int SetWinSysInfo(char* frame, std::size_t capacity, const SysLocalInfoField& supplied);
// Section 2: the library version, zero-padded to 31 bytes.
int SetExternInfo(char* frame, std::size_t capacity);
// Section 3: the 197-byte block of CopyWinSysinfoPlusToBuf.
int SetWinSysInfoPlus(char* frame, std::size_t capacity, const SysLocalInfoFieldALL& extended);
// The 197-byte extended block: terminal type and OS type, the fields its
// terminal type calls for at their offsets, every remaining zero byte a
// space.
void CopyWinSysinfoPlusToBuf(char* block, const SysLocalInfoFieldALL& extended);
// The extended record as an agent supplies it: its first 197 bytes, the
// rest empty.
SysLocalInfoFieldALL extendedFromAgentImage(const char* image, std::size_t length);
// Section 4: nothing when `text` is empty (result 0), else at most 384
// (128) characters in a zeroed block, logged at info level.
int SetAllSuperviseInfo(char* frame, std::size_t capacity, const std::string& text);
int SetSuperviseExtraInfo(char* frame, std::size_t capacity, const std::string& text);

#endif  // ORVO_SUPERVISION_INFO_H
