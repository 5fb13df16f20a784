/*
 * Gathers the machine's terminal identity (host name, CPU signature, disk serial, interface IP and
 * MAC) and appends it, with the version and supervise sections, to a login frame. Every writer
 * ends in appendSection, which copies at the header's MessageLength and grows it, so sections land
 * in the order the caller appends them. Section 1 runs GetSystemInfos (or takes a supplied copy),
 * then reprocessWinsysInfo, then SimpleEncrypt. The extended block is filled from placement tables
 * chosen by terminal and OS type. The disk serial is shared process-wide through
 * hardDiskSerial/setHardDiskSerial, and the test switch is read once.
 */
#include "terminal/supervision_info.h"

#include <arpa/inet.h>
#include <cpuid.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/socket.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "OrvoSecuritiesTraderApi.h"
#include "log/api_log.h"
#include "terminal/get_hard_disk_serial.h"

namespace {

// GetHostName keeps this many trailing characters, so its buffer needs one more byte for the
// terminator.
constexpr std::size_t kHostNameMax = 20;
// reprocessWinsysInfo keeps only this many trailing characters of a longer disk serial.
constexpr std::size_t kHardDiskSerialKept = 20;

// Copies at most `limit` characters of `text` (stopping at a zero byte)
// into the zeroed `field` of `size` bytes.
void copyBounded(char* field, std::size_t size, const char* text, std::size_t limit) {
    // The field is cleared before the null check, so a null `text` leaves an empty field rather
    // than stale bytes.
    std::memset(field, 0, size);
    if (text == nullptr) return;
    // When `limit` equals `size`, a full-length text fills the field with no zero byte left. For
    // example, 16 characters into a 16-byte field.
    std::size_t length = strnlen(text, std::min(limit, size));
    std::memcpy(field, text, length);
}

// Replaces every space of the field by a zero byte.
void blankOutSpaces(char* field, std::size_t size) {
    // Zero bytes end the text for C-string readers, but the characters after a space stay in the
    // field.
    std::replace(field, field + size, ' ', '\0');
}

// Keeps at most `length` characters: the byte at `length` becomes zero.
void cutTo(char* field, std::size_t length) {
    // The caller must pass `length` below the field size. Callers pass size - 1, so the last byte
    // is always zero.
    field[length] = '\0';
}

COrvoFairReqHeadField* headOf(char* frame) {
    return reinterpret_cast<COrvoFairReqHeadField*>(frame);
}

// Appends `size` bytes at the frame's end; -1 (nothing appended) when they
// do not fit.
int appendSection(char* frame, std::size_t capacity, const void* section, std::size_t size) {
    COrvoFairReqHeadField* head = headOf(frame);
    std::size_t length = head->MessageLength;
    // This rejects a header shorter than itself, a section that would overrun the buffer, and a
    // total above 65535. For example, at length 200 with capacity 512, 110 bytes fit (new length
    // 310), while 400 would not.
    if (length < sizeof(COrvoFairReqHeadField) || length + size > capacity || length + size > UINT16_MAX) {
        API_LOG_ERROR("terminal section of %zu bytes does not fit the login frame (%zu of %zu bytes used)", size,
                      length, capacity);
        return -1;
    }
    std::memcpy(frame + length, section, size);
    head->MessageLength = static_cast<TOrvoMessageLenType>(length + size);
    return 0;
}

// Appends the 110-byte record normalised and scrambled.
int appendScrambled(char* frame, std::size_t capacity, SysLocalInfoField record) {
    // `record` is a by-value copy, so scrambling it in place leaves the caller's record unchanged.
    char* bytes = reinterpret_cast<char*>(&record);
    SimpleEncrypt(bytes);
    return appendSection(frame, capacity, bytes, kSysLocalInfoSize);
}

int appendSuperviseText(char* frame, std::size_t capacity, const std::string& text, std::size_t size,
                        const char* logName) {
    // An empty text appends nothing and still counts as success.
    if (text.empty()) return 0;
    // The block is sized for the larger (384-byte) section, so it also serves the 128-byte one.
    // Bytes past the text stay zero.
    char block[kAllSuperviseInfoSectionSize] = {};
    std::memcpy(block, text.data(), std::min(text.size(), size));
    API_LOG_INFO("%s [%.*s]", logName, static_cast<int>(std::min(text.size(), size)), text.data());
    return appendSection(frame, capacity, block, size);
}

template <typename Record>
void setIpMac(Record& record, const std::string& ip, const std::string& mac, const char* partition) {
    copyBounded(record.ClientIp, sizeof(record.ClientIp), ip.c_str(), sizeof(record.ClientIp));
    copyBounded(record.ClientMac, sizeof(record.ClientMac), mac.c_str(), sizeof(record.ClientMac));
    // A null or empty partition leaves HdPartitionInfo cleared only by nothing: the early return
    // skips it, and the earlier IP and MAC copies stand.
    std::size_t length = partition == nullptr ? 0 : strnlen(partition, kHardDiskPartitionSize);
    if (length == 0) return;
    // One byte is kept free for the terminator. The tail is taken: with a 30-character partition
    // and a 21-byte field, copying starts at character 10.
    std::size_t kept = std::min(length, sizeof(record.HdPartitionInfo) - 1);
    copyBounded(record.HdPartitionInfo, sizeof(record.HdPartitionInfo), partition + length - kept, kept);
}

// Where the extended block takes each field of SysLocalInfoFieldALL, by
// terminal type.
struct ExtendedPlacement {
    std::size_t blockOffset;
    std::size_t sourceOffset;
    std::size_t size;
};
// The source offset and width come from the struct itself, so each copy moves the whole field.
#define ORVO_PLACE(at, field) \
    { at, offsetof(SysLocalInfoFieldALL, field), sizeof(SysLocalInfoFieldALL::field) }
// Entries are copied in table order. Block offset 3 follows the terminal type and the OS byte at
// 2.
const ExtendedPlacement kPcPlacements[] = {ORVO_PLACE(3, pri_ip_addr), ORVO_PLACE(43, pub_ip_addr),
                                           ORVO_PLACE(83, pub_port),   ORVO_PLACE(88, pc_serial),
                                           ORVO_PLACE(109, pi),        ORVO_PLACE(130, vol)};
const ExtendedPlacement kMobilePlacements[] = {
    ORVO_PLACE(3, pri_ip_addr), ORVO_PLACE(43, pub_ip_addr), ORVO_PLACE(83, pub_port),
    ORVO_PLACE(88, idfv),       ORVO_PLACE(125, iccid),      ORVO_PLACE(146, imsi),
    ORVO_PLACE(162, rmpn),      ORVO_PLACE(174, umpn),       ORVO_PLACE(186, osv)};
const ExtendedPlacement kPublicIpPlacements[] = {ORVO_PLACE(3, pub_ip_addr)};
const ExtendedPlacement kPhonePlacements[] = {ORVO_PLACE(3, phone_no)};
const ExtendedPlacement kBankPlacements[] = {ORVO_PLACE(3, bank_serial)};
#undef ORVO_PLACE

struct ExtendedLayout {
    char type[3];
    char osType;  // 0: any
    const ExtendedPlacement* first;
    std::size_t count;
};
#define ORVO_LAYOUT(type, os, table) \
    { type, os, table, sizeof(table) / sizeof(table[0]) }
// The first matching entry wins. "OH" matches only with os_type '1'; any other OH, or an unknown
// type, gets no layout, so only type and OS are written.
const ExtendedLayout kExtendedLayouts[] = {
    ORVO_LAYOUT("PC", 0, kPcPlacements),       ORVO_LAYOUT("MI", 0, kMobilePlacements),
    ORVO_LAYOUT("MA", 0, kMobilePlacements),   ORVO_LAYOUT("OH", '1', kMobilePlacements),
    ORVO_LAYOUT("DW", 0, kPublicIpPlacements), ORVO_LAYOUT("TO", 0, kPhonePlacements),
    ORVO_LAYOUT("BK", 0, kBankPlacements)};
#undef ORVO_LAYOUT

const ExtendedLayout* extendedLayoutOf(const SysLocalInfoFieldALL& extended) {
    for (const ExtendedLayout& layout : kExtendedLayouts) {
        // Compares the whole terminal_type field against the table's text, terminator included
        // when the field is that wide.
        if (std::memcmp(layout.type, extended.terminal_type, sizeof(extended.terminal_type)) != 0) continue;
        if (layout.osType == 0 || layout.osType == extended.os_type) return &layout;
    }
    return nullptr;
}

std::string macText(const unsigned char* address) {
    // 17 characters ("xx:" five times plus "xx") and the terminator.
    char text[18];
    std::snprintf(text, sizeof(text), "%02x:%02x:%02x:%02x:%02x:%02x", address[0], address[1], address[2], address[3],
                  address[4], address[5]);
    return text;
}

}  // namespace

int GetHostName(char* hostname) {
    struct utsname names;
    if (uname(&names) != 0) {
        std::printf("Get Hostname Error\n");
        std::fflush(stdout);
        return -1;
    }
    std::size_t length = strnlen(names.nodename, sizeof(names.nodename));
    // For a 25-character node name, the first 5 are skipped and the last 20 kept. Shorter names
    // are kept whole.
    const char* text = names.nodename + (length > kHostNameMax ? length - kHostNameMax : 0);
    std::snprintf(hostname, kHostNameMax + 1, "%s", text);
    return 0;
}

int GetCpuSerial(char* cpuSerial) {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Leaf 1 returns the processor signature in eax and the feature flags in edx. Only those two
    // words are used.
    __cpuid_count(1, 0, eax, ebx, ecx, edx);
    if (eax == 0 && edx == 0) {
        std::printf("Get Cpu Info Error\n");
        std::fflush(stdout);
        return -1;
    }
    // Each word is byte-swapped before printing. For example, eax 0x000906EA prints as "EA060900".
    // The 16 hex digits plus terminator fit the 21 bytes.
    std::snprintf(cpuSerial, 21, "%08X%08X", __builtin_bswap32(eax), __builtin_bswap32(edx));
    return 0;
}

std::vector<InterfaceAddress> listInterfaceAddresses(bool& ok) {
    std::vector<InterfaceAddress> interfaces;
    ifaddrs* list = nullptr;
    ok = getifaddrs(&list) == 0;
    if (!ok) return interfaces;
    // getifaddrs yields one entry per address family for the same interface. The map merges them
    // by name, and `order` keeps first-seen order for the result.
    std::map<std::string, InterfaceAddress> byName;
    std::vector<std::string> order;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name == nullptr || entry->ifa_addr == nullptr) continue;
        std::string name = entry->ifa_name;
        if (name == "lo") continue;
        if (byName.find(name) == byName.end()) order.push_back(name);
        InterfaceAddress& item = byName[name];
        item.name = name;
        if (entry->ifa_addr->sa_family == AF_INET) {
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof(text));
            // If an interface has several IPv4 entries, the last one listed overwrites the earlier
            // ones.
            item.address = text;
        } else if (entry->ifa_addr->sa_family == AF_PACKET) {
            const sockaddr_ll* link = reinterpret_cast<sockaddr_ll*>(entry->ifa_addr);
            // Only 6-byte link addresses give a MAC. Others leave it empty.
            if (link->sll_halen == 6) item.mac = macText(link->sll_addr);
        }
    }
    // Every needed value was already copied into std::string, so the list can be freed before the
    // result is built.
    freeifaddrs(list);
    for (const std::string& name : order) {
        InterfaceAddress item = byName[name];
        // An interface without IPv4 is reported under its name as address, so it never matches a
        // dotted IP in macOfAddress.
        if (item.address.empty()) item.address = item.name;
        interfaces.push_back(item);
    }
    return interfaces;
}

std::string macOfAddress(const std::vector<InterfaceAddress>& interfaces, const std::string& ip) {
    for (const InterfaceAddress& item : interfaces)
        if (item.address == ip) return item.mac;
    return std::string();
}

std::string getMacWithIp(const std::string& ip) {
    bool ok = false;
    std::vector<InterfaceAddress> interfaces = listInterfaceAddresses(ok);
    // This text is returned in place of a MAC, and composeLoginFrame passes it on as the client
    // MAC.
    if (!ok) return "get if addrs error";
    return macOfAddress(interfaces, ip);
}

bool localSystemTestEnabled() {
    // A function-local static is initialised once, so later environment changes are not seen.
    static const bool enabled = std::getenv("NRBA_LOCAL_SYSTEM_TEST") != nullptr;
    return enabled;
}

void PrintAllInfo(const SysLocalInfoField* record) {
    // The precision is the field width, so a field filled without a zero byte prints only its own
    // bytes.
    std::printf("Get MAC Address:%.*s\n", static_cast<int>(sizeof(record->mac_addr)), record->mac_addr);
    std::printf("Get Hard Disk Serial:%.*s\n", static_cast<int>(sizeof(record->hard_disk_serial)),
                record->hard_disk_serial);
    std::printf("Get IP  Address:%.*s\n", static_cast<int>(sizeof(record->ip_addr)), record->ip_addr);
    std::printf("Get Cpu Serial:%.*s\n", static_cast<int>(sizeof(record->cpu_serial)), record->cpu_serial);
    std::printf("Get Hostname:%.*s\n", static_cast<int>(sizeof(record->hostname)), record->hostname);
    std::fflush(stdout);
}

int GetSystemInfos(SysLocalInfoField* record, const char* ip, std::size_t ipLength, const char* mac,
                   std::size_t macLength) {
    // Zeroing first means a collector that fails, whose result is ignored below, leaves its field
    // empty.
    std::memset(record, 0, sizeof(*record));
    copyBounded(record->ip_addr, sizeof(record->ip_addr), ip, ipLength);
    copyBounded(record->mac_addr, sizeof(record->mac_addr), mac, macLength);
    DeleteCharOfString(record->mac_addr, sizeof(record->mac_addr));
    GetHostName(record->hostname);
    GetCpuSerial(record->cpu_serial);
    std::string serial = hardDiskSerial();
    // The serial is collected only while the shared value is empty, and stored only on success. A
    // failure leaves the field empty and is retried on the next call.
    if (serial.empty()) {
        char collected[kHardDiskSerialSize] = {};
        if (GetHardDiskSerial(collected) == 0) {
            serial = collected;
            setHardDiskSerial(serial);
        }
    }
    // One byte is kept free so the serial field always ends in zero.
    copyBounded(record->hard_disk_serial, sizeof(record->hard_disk_serial), serial.c_str(),
                sizeof(record->hard_disk_serial) - 1);
    if (localSystemTestEnabled()) PrintAllInfo(record);
    return 0;
}

void DeleteCharOfString(char* text, std::size_t length) {
    // std::remove shifts the kept bytes forward. For example, "aa:bb:cc" becomes "aabbcc", then
    // the freed tail is zero-filled.
    char* end = std::remove(text, text + length, ':');
    std::fill(end, text + length, '\0');
}

void reprocessWinsysInfo(char* bytes) {
    SysLocalInfoField* record = reinterpret_cast<SysLocalInfoField*>(bytes);
    // Each field's last byte is forced to zero before spaces are blanked, so every field ends
    // within its width.
    cutTo(record->ip_addr, sizeof(record->ip_addr) - 1);
    blankOutSpaces(record->ip_addr, sizeof(record->ip_addr));
    cutTo(record->mac_addr, sizeof(record->mac_addr) - 1);
    blankOutSpaces(record->mac_addr, sizeof(record->mac_addr));
    DeleteCharOfString(record->mac_addr, sizeof(record->mac_addr));
    cutTo(record->hostname, sizeof(record->hostname) - 1);
    blankOutSpaces(record->hostname, sizeof(record->hostname));
    cutTo(record->cpu_serial, sizeof(record->cpu_serial) - 1);
    blankOutSpaces(record->cpu_serial, sizeof(record->cpu_serial));

    char* serial = record->hard_disk_serial;
    // Spaces are blanked first, so the length below counts only up to the first space. For
    // example, "ABC DEF" counts as 3.
    blankOutSpaces(serial, sizeof(record->hard_disk_serial));
    std::size_t length = strnlen(serial, sizeof(record->hard_disk_serial));
    if (length > kHardDiskSerialKept) {
        // A field with no zero byte counts one short of its width.
        length = std::min(length, sizeof(record->hard_disk_serial) - 1);
        char kept[kHardDiskSerialKept];
        // Keeps the last 20 counted characters. From a 30-character serial, characters 10 to 29
        // are kept, moved to the start, and the rest zeroed.
        std::memcpy(kept, serial + length - kHardDiskSerialKept, kHardDiskSerialKept);
        std::memset(serial, 0, sizeof(record->hard_disk_serial));
        std::memcpy(serial, kept, kHardDiskSerialKept);
    }
    blankOutSpaces(serial, sizeof(record->hard_disk_serial));
}

void SimpleEncrypt(char* record) {
    for (std::size_t i = 0; i < kSysLocalInfoSize; ++i)
        record[i] = static_cast<char>(static_cast<uint8_t>(record[i]) - kTerminalScrambleOffset);
    std::reverse(record, record + kSysLocalInfoSize);
}

void simpleDecrypt(char* record) {
    // Undoes the steps in the opposite order, reversing first and then adding the offset back.
    std::reverse(record, record + kSysLocalInfoSize);
    for (std::size_t i = 0; i < kSysLocalInfoSize; ++i)
        record[i] = static_cast<char>(static_cast<uint8_t>(record[i]) + kTerminalScrambleOffset);
}

void SetIpMacInfo(COrvoReqUserLoginField& record, const std::string& ip, const std::string& mac,
                  const char* partition) {
    // Both login record types carry ClientIp, ClientMac and HdPartitionInfo, so one template
    // serves both.
    setIpMac(record, ip, mac, partition);
}

void SetManagerIpMacInfo(COrvoReqUserLoginManagerField& record, const std::string& ip, const std::string& mac,
                         const char* partition) {
    setIpMac(record, ip, mac, partition);
}

int SetSysLocalInfo(char* frame, std::size_t capacity, const std::string& localIp, const std::string& localMac) {
    // Left uninitialised here because GetSystemInfos zeroes it first.
    SysLocalInfoField record;
    GetSystemInfos(&record, localIp.c_str(), localIp.size(), localMac.c_str(), localMac.size());
    reprocessWinsysInfo(reinterpret_cast<char*>(&record));
    return appendScrambled(frame, capacity, record);
}

int SetWinSysInfo(char* frame, std::size_t capacity, const SysLocalInfoField& supplied) {
    // Works on a copy, so the caller's supplied record is not normalised or scrambled. The debug
    // print shows it normalised but not yet scrambled.
    SysLocalInfoField record = supplied;
    reprocessWinsysInfo(reinterpret_cast<char*>(&record));
    if (localSystemTestEnabled()) PrintAllInfo(&record);
    return appendScrambled(frame, capacity, record);
}

int SetExternInfo(char* frame, std::size_t capacity) {
    char section[kVersionSectionSize] = {};
    // snprintf keeps at most 30 characters and a zero byte. The rest of the 31 bytes stays zero.
    std::snprintf(section, sizeof(section), "%s", OrvoSecuritiesTraderApi::getVersion());
    return appendSection(frame, capacity, section, sizeof(section));
}

void CopyWinSysinfoPlusToBuf(char* block, const SysLocalInfoFieldALL& extended) {
    std::memset(block, 0, kExtendedInfoSize);
    std::memcpy(block, extended.terminal_type, sizeof(extended.terminal_type));
    block[2] = extended.os_type;
    const ExtendedLayout* layout = extendedLayoutOf(extended);
    if (layout != nullptr) {
        const char* source = reinterpret_cast<const char*>(&extended);
        for (const ExtendedPlacement* place = layout->first; place != layout->first + layout->count; ++place)
            std::memcpy(block + place->blockOffset, source + place->sourceOffset, place->size);
    }
    // Fixed-width fields: each field's zero padding becomes spaces, so no
    // field hides the ones after it.
    std::replace(block, block + kExtendedInfoSize, '\0', ' ');
}

SysLocalInfoFieldALL extendedFromAgentImage(const char* image, std::size_t length) {
    SysLocalInfoFieldALL extended;
    std::memset(&extended, 0, sizeof(extended));
    // At most 197 bytes are read. Every field of the 292-byte record lying beyond them stays zero.
    if (image != nullptr) std::memcpy(&extended, image, std::min(length, kExtendedInfoSize));
    return extended;
}

int SetWinSysInfoPlus(char* frame, std::size_t capacity, const SysLocalInfoFieldALL& extended) {
    char block[kExtendedInfoSize];
    CopyWinSysinfoPlusToBuf(block, extended);
    return appendSection(frame, capacity, block, sizeof(block));
}

int SetAllSuperviseInfo(char* frame, std::size_t capacity, const std::string& text) {
    // The same writer serves both section-4 variants, differing only in block size and log label.
    return appendSuperviseText(frame, capacity, text, kAllSuperviseInfoSectionSize, "allSuperviseInfo.data");
}

int SetSuperviseExtraInfo(char* frame, std::size_t capacity, const std::string& text) {
    return appendSuperviseText(frame, capacity, text, kSuperviseExtraInfoSectionSize, "superviseExtraInfo.data");
}
