// Terminal information: normalising, scrambling, the extended block and the
// byte images of whole login messages. Every expected image is laid out here
// by hand from the record and section tables (offsets, sizes, texts), not
// produced by the code under test.
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <string>

#include "supervision_agent_support.h"
#include "terminal/supervision_info.h"
#include "terminal/terminal_info.h"
#include "terminal_test_tree.h"

namespace {

using Bytes = std::string;

// Writes `text` at `offset` of `image` (the rest stays as it is).
void put(Bytes& image, std::size_t offset, const std::string& text) {
    // std::string::replace swaps exactly text.size() bytes, so the image keeps its length unless
    // the text runs past the end, where the image grows; an offset beyond the end throws
    // std::out_of_range.
    image.replace(offset, text.size(), text);
}

Bytes zeros(std::size_t size) {
    return Bytes(size, '\0');
}

// A supplied terminal record, laid out by field offset: mac_addr 0 (19),
// hard_disk_serial 19 (33), ip_addr 52 (16), cpu_serial 68 (21),
// hostname 89 (21).
Bytes terminalRecord(const std::string& mac, const std::string& disk, const std::string& ip, const std::string& cpu,
                     const std::string& host) {
    // The field sizes add up to the whole record: 19 + 33 + 16 + 21 + 21 = 110, so the hostname
    // field at 89 ends exactly at byte 110.
    Bytes record = zeros(110);
    put(record, 0, mac);
    put(record, 19, disk);
    put(record, 52, ip);
    put(record, 68, cpu);
    put(record, 89, host);
    return record;
}

// Copies sizeof(field) bytes straight from the string, so the record must hold at least that many
// bytes; the 110-byte records built here are what the field layout above describes.
SysLocalInfoField asField(const Bytes& record) {
    SysLocalInfoField field;
    std::memcpy(&field, record.data(), sizeof(field));
    return field;
}

// Section 1 as the counter receives it: each byte lowered by the shared
// offset, then the 110 bytes in reverse order.
Bytes scrambled(const Bytes& record) {
    // Laid out by hand instead of calling SimpleEncrypt. out[0] comes from record[109], the last
    // hostname byte. The subtraction is done on unsigned char, so it wraps modulo 256 for low byte
    // values.
    Bytes out = zeros(110);
    for (std::size_t i = 0; i < 110; ++i)
        out[i] = static_cast<char>(static_cast<unsigned char>(record[109 - i]) - kTerminalScrambleOffset);
    return out;
}

// Section 2 is 31 bytes holding the version text; 110 bytes of section 1 plus these 31 give the
// 141 bytes that every login grows by below.
Bytes versionSection() {
    Bytes section = zeros(31);
    put(section, 0, "3.2.916-2372720");
    return section;
}

TEST(TerminalRecord, NormalisingFollowsTheFieldRules) {
    struct Case {
        const char* name;
        Bytes supplied;
        Bytes expected;
    };
    const std::string disk30 = "ABCDEFGHIJ0123456789KLMNOPQRST";
    // A 16-character address fills ip_addr (52 to 67) with no terminating zero; normalising cuts
    // it to 15 characters by zeroing the last one, which gives cutIp.
    Bytes fullIp = terminalRecord("", "", "", "", "");
    put(fullIp, 52, "123.123.123.1234");  // 16 characters fill the field
    Bytes cutIp = terminalRecord("", "", "123.123.123.123", "", "");
    Bytes fullDisk = terminalRecord("", "", "", "", "");
    // 33 bytes fill hard_disk_serial completely. Only the first 32 count, and their last 20 are
    // indices 12 to 31, so the kept text is the 'X' followed by 19 'D's, which is keptDisk.
    put(fullDisk, 19, std::string(33, 'D').replace(12, 1, "X"));  // no terminating zero
    Bytes keptDisk = terminalRecord("", std::string(19, 'D').insert(0, "X"), "", "", "");
    // For the 30-character serial, keeping the last 20 drops "ABCDEFGHIJ". The cpu and host cases
    // supply 21 characters in a 21-byte field, so they also test a field with no terminator.
    const Case cases[] = {
        {"mac loses its colons", terminalRecord("0a:1b:2c:3d:4e:5f", "", "", "", ""),
         terminalRecord("0a1b2c3d4e5f", "", "", "", "")},
        {"spaces become zero bytes", terminalRecord("", "", "10.0.0.1 ", "0306 A9", "host name"),
         terminalRecord("", "", "10.0.0.1", std::string("0306\0A9", 7), std::string("host\0name", 9))},
        {"ip cut to 15", fullIp, cutIp},
        {"host name cut to 20", terminalRecord("", "", "", "", std::string(21, 'h')),
         terminalRecord("", "", "", "", std::string(20, 'h'))},
        {"cpu cut to 20", terminalRecord("", "", "", std::string(21, 'C'), ""),
         terminalRecord("", "", "", std::string(20, 'C'), "")},
        {"disk serial keeps its last 20", terminalRecord("", disk30, "", "", ""),
         terminalRecord("", "0123456789KLMNOPQRST", "", "", "")},
        {"disk serial filling its field: last 20 of the first 32", fullDisk, keptDisk},
        {"disk serial of 20 unchanged", terminalRecord("", "01234567890123456789", "", "", ""),
         terminalRecord("", "01234567890123456789", "", "", "")},
    };
    for (const Case& c : cases) {
        Bytes record = c.supplied;
        // Normalises the 110-byte buffer in place. Comparing whole strings also checks that every
        // byte outside the changed fields is left as it was.
        reprocessWinsysInfo(&record[0]);
        EXPECT_EQ(record, c.expected) << c.name;
    }
}

TEST(TerminalRecord, ScramblingIsUndoneByTheCounter) {
    Bytes record = terminalRecord("0a1b2c3d4e5f", "SERIAL", "10.0.0.1", "0306A9000FEBFBFF", "host");
    // Every seventh byte gets i * 37 truncated to a char. This mixes zero bytes and values above
    // 127 into the record, so wrapping in both directions of the per-byte shift is exercised.
    for (std::size_t i = 0; i < 110; i += 7) record[i] = static_cast<char>(i * 37);  // every byte value class
    Bytes scrambledRecord = record;
    // The library's scrambling must match the hand-made image byte for byte, and simpleDecrypt
    // must then give back the original record exactly.
    SimpleEncrypt(&scrambledRecord[0]);
    EXPECT_EQ(scrambledRecord, scrambled(record));
    simpleDecrypt(&scrambledRecord[0]);
    EXPECT_EQ(scrambledRecord, record);
}

TEST(TerminalRecord, DeleteCharOfStringKeepsOrder) {
    char text[19] = "0a:1b:2c:3d:4e:5f";
    // Removing the five colons leaves 12 characters. The remaining 7 bytes of the 19-byte buffer
    // must read as zeros, so nothing shifted is left behind past the text.
    DeleteCharOfString(text, sizeof(text));
    EXPECT_EQ(Bytes(text, sizeof(text)), Bytes("0a1b2c3d4e5f") + zeros(7));
}

TEST(TerminalCollectors, CpuIdIsSixteenHexDigits) {
    char cpu[21];
    // Filling the buffer with 'x' first makes a short write or a missing terminator show up as a
    // wrong length or a non-hex digit.
    std::memset(cpu, 'x', sizeof(cpu));
    ASSERT_EQ(GetCpuSerial(cpu), 0);
    ASSERT_EQ(std::strlen(cpu), 16u);
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(cpu[i])) && !std::islower(cpu[i]));
}

TEST(TerminalCollectors, LongHostNameSentAsItsLast20) {
    // A host name of our own needs a UTS namespace (root); run it in a child.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit code 77 means the namespace or host name could not be set up, and the parent turns
        // it into a skip. Codes 1 and 2 separate a failed call from a wrong result. _exit leaves
        // the child without running the test framework's exit handlers.
        if (unshare(CLONE_NEWUTS) != 0) _exit(77);
        // Keeping the last 20 of these 25 characters drops "abcde", which leaves
        // "f-trading-host-00001".
        const char name[] = "abcdef-trading-host-00001";  // 25 characters
        // sizeof(name) - 1 leaves out the terminating zero of the literal.
        if (sethostname(name, sizeof(name) - 1) != 0) _exit(77);
        char host[21];
        std::memset(host, 'x', sizeof(host));
        if (GetHostName(host) != 0) _exit(1);
        _exit(std::strcmp(host, "f-trading-host-00001") == 0 ? 0 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no UTS namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(TerminalCollectors, MacOfAnAddress) {
    // The second entry's address equals its name, which is how an interface without IPv4 is
    // listed. The third has an empty MAC, so finding its address still returns "".
    const std::vector<InterfaceAddress> interfaces = {
        {"eth0", "192.0.2.2", "0a:1b:2c:3d:4e:5f"},
        {"eth1", "eth1", "00:11:22:33:44:55"},  // no IPv4 address: entered by name
        {"tun0", "10.8.0.1", ""},
    };
    EXPECT_EQ(macOfAddress(interfaces, "192.0.2.2"), "0a:1b:2c:3d:4e:5f");
    EXPECT_EQ(macOfAddress(interfaces, "eth1"), "00:11:22:33:44:55");
    EXPECT_EQ(macOfAddress(interfaces, "10.8.0.1"), "");
    EXPECT_EQ(macOfAddress(interfaces, "127.0.0.1"), "");
}

TEST(TerminalCollectors, MacOfThisMachineMatchesSysfs) {
    bool ok = false;
    // The enumeration must leave out the loopback interface. Entries with no sysfs address file,
    // and name-only entries, are skipped because there is nothing to compare them with.
    std::vector<InterfaceAddress> interfaces = listInterfaceAddresses(ok);
    ASSERT_TRUE(ok);
    int checked = 0;
    for (const InterfaceAddress& item : interfaces) {
        EXPECT_NE(item.name, "lo");
        std::ifstream file("/sys/class/net/" + item.name + "/address");
        std::string sysfs;
        if (!(file >> sysfs) || item.address == item.name) continue;
        EXPECT_EQ(getMacWithIp(item.address), sysfs) << item.name;
        ++checked;
    }
    EXPECT_EQ(getMacWithIp("127.0.0.1"), "");  // loopback is never looked at
    // The test only skips after the loop, so the loopback check above runs even on a machine
    // without other IPv4 interfaces.
    if (checked == 0) GTEST_SKIP() << "no interface with an IPv4 address besides loopback";
}

// --- The extended block --------------------------------------------------------

SysLocalInfoFieldALL extendedSource(const char* type, char os) {
    // Zeroing first makes every field that is not set here, and any padding, read as zero in the
    // images compared below.
    SysLocalInfoFieldALL e;
    std::memset(&e, 0, sizeof(e));
    // terminal_type and pub_port are copied without a terminator, so they fill their 2- and 4-byte
    // fields exactly.
    std::memcpy(e.terminal_type, type, 2);
    e.os_type = os;
    std::strcpy(e.pri_ip_addr, "10.0.0.1");
    std::strcpy(e.pub_ip_addr, "203.0.113.9");
    std::memcpy(e.pub_port, "8080", 4);
    std::strcpy(e.pc_serial, "PCSER");
    std::strcpy(e.pi, "PIVAL");
    std::strcpy(e.vol, "VOL1");
    std::strcpy(e.idfv, "IDFV-1");
    std::strcpy(e.iccid, "ICCID-1");
    std::strcpy(e.imsi, "IMSI-1");
    std::strcpy(e.rmpn, "RMPN-1");
    std::strcpy(e.umpn, "UMPN-1");
    std::strcpy(e.osv, "OSV-1");
    std::strcpy(e.phone_no, "13800000000");
    std::strcpy(e.bank_serial, "BANK-1");
    return e;
}

// 197 spaces with the leading type and OS bytes.
Bytes extendedBlank(const char* type, char os) {
    // Only the first three bytes are set: two for the terminal type and one for the OS byte at
    // offset 2. Every other byte is a space.
    Bytes block(197, ' ');
    put(block, 0, std::string(type, 2) + os);
    return block;
}

TEST(ExtendedBlock, FieldsByTerminalType) {
    // PC layout: private address at 3, public address at 43, port at 83, then PC serial at 88, PI
    // at 109 and volume at 130.
    Bytes pc = extendedBlank("PC", '1');
    put(pc, 3, "10.0.0.1");
    put(pc, 43, "203.0.113.9");
    put(pc, 83, "8080");
    put(pc, 88, "PCSER");
    put(pc, 109, "PIVAL");
    put(pc, 130, "VOL1");
    // The mobile layout shares the first three fields with PC, then has IDFV at 88, ICCID at 125,
    // IMSI at 146, the two phone-number fields at 162 and 174, and OS version at 186.
    Bytes mobile = extendedBlank("MI", '2');
    put(mobile, 3, "10.0.0.1");
    put(mobile, 43, "203.0.113.9");
    put(mobile, 83, "8080");
    put(mobile, 88, "IDFV-1");
    put(mobile, 125, "ICCID-1");
    put(mobile, 146, "IMSI-1");
    put(mobile, 162, "RMPN-1");
    put(mobile, 174, "UMPN-1");
    put(mobile, 186, "OSV-1");
    // "OH" with OS '1' takes the mobile layout, but the "OH" / '2' case below expects a blank
    // block. For this type, the OS byte decides whether any fields are copied.
    Bytes otherHandheld = mobile;
    put(otherHandheld, 0, "OH1");
    Bytes android = mobile;
    put(android, 0, "MA2");
    Bytes desktopWeb = extendedBlank("DW", '1');
    put(desktopWeb, 3, "203.0.113.9");
    Bytes telephone = extendedBlank("TO", '1');
    put(telephone, 3, "13800000000");
    // Desktop web, telephone and bank each carry one field at offset 3. An unknown type such as
    // "ZZ" gets only its leading bytes.
    Bytes bank = extendedBlank("BK", '1');
    put(bank, 3, "BANK-1");

    struct Case {
        const char* type;
        char os;
        Bytes expected;
    };
    const Case cases[] = {
        {"PC", '1', pc},
        {"MI", '2', mobile},
        {"MA", '2', android},
        {"OH", '1', otherHandheld},
        {"OH", '2', extendedBlank("OH", '2')},
        {"DW", '1', desktopWeb},
        {"TO", '1', telephone},
        {"BK", '1', bank},
        {"ZZ", '1', extendedBlank("ZZ", '1')},
    };
    for (const Case& c : cases) {
        // The block is left uninitialised and compared in full, so CopyWinSysinfoPlusToBuf must
        // write all 197 bytes itself.
        char block[197];
        CopyWinSysinfoPlusToBuf(block, extendedSource(c.type, c.os));
        EXPECT_EQ(Bytes(block, sizeof(block)), c.expected) << c.type << c.os;
    }
}

TEST(ExtendedBlock, AgentImageCarriesOnlyItsFirst197Bytes) {
    SysLocalInfoFieldALL full = extendedSource("MI", '1');
    // Only the first 197 bytes of the structure come from the agent. The 95 bytes after them must
    // come back as zero, not as leftovers.
    SysLocalInfoFieldALL fromAgent = extendedFromAgentImage(reinterpret_cast<const char*>(&full), 197);
    EXPECT_EQ(std::memcmp(&fromAgent, &full, 197), 0);
    EXPECT_EQ(Bytes(reinterpret_cast<const char*>(&fromAgent) + 197, 95), zeros(95));
    SysLocalInfoFieldALL phone = extendedSource("TO", '1');
    char block[197];
    // phone_no lies past byte 197, so when it is rebuilt from the agent image the telephone block
    // carries only its type and OS bytes.
    CopyWinSysinfoPlusToBuf(block, extendedFromAgentImage(reinterpret_cast<const char*>(&phone), 197));
    EXPECT_EQ(Bytes(block, 197), extendedBlank("TO", '1'));  // the phone number lies beyond the image
}

// --- Whole login messages --------------------------------------------------------

constexpr std::size_t kHead = 16;
// Size of both frame buffers in the fixture; tests that check the capacity limit pass a smaller
// value explicitly.
constexpr std::size_t kCapacity = 1024;

// Header bytes: '_', message id, length (little-endian), session id 7,
// token 0x1234, SeqNo 1, RequestId 99.
Bytes header(uint8_t id, uint16_t length) {
    // The length is written low byte first: 16 + 242 = 258 = 0x0102 gives head[2] = 0x02 and
    // head[3] = 0x01. The token 0x1234 is stored the same way in bytes 6 and 7.
    Bytes head = zeros(kHead);
    head[0] = '_';
    head[1] = static_cast<char>(id);
    head[2] = static_cast<char>(length & 0xFF);
    head[3] = static_cast<char>(length >> 8);
    head[4] = 7;
    head[6] = 0x34;
    head[7] = 0x12;
    head[8] = 1;
    head[12] = 99;
    return head;
}

// Login records with account, password and AppID set, and the address
// fields (ClientIp, ClientMac, HdPartitionInfo) as the login writes them.
Bytes queryRecord(const std::string& ip, const std::string& mac, const std::string& partition) {
    // A 242-byte query record: account (15) at 0, password at 15, AppID at 25. The address fields
    // start at 71, 96 and 177.
    Bytes record = zeros(242);
    put(record, 0, "123456789012345");
    put(record, 15, "abc");
    put(record, 25, "APP");
    put(record, 71, ip);
    put(record, 96, mac);
    put(record, 177, partition);
    put(record, 222, "1");  // FpgaRspRcv
    return record;
}

Bytes managerRecord(const std::string& ip, const std::string& mac, const std::string& partition) {
    // The manager record is 240 bytes, with Market at 140 and the partition text at 175 instead of
    // 177.
    Bytes record = zeros(240);
    put(record, 0, "123456789012345");
    put(record, 15, "abc");
    put(record, 25, "APP");
    put(record, 71, ip);
    put(record, 96, mac);
    put(record, 140, "3");  // Market
    put(record, 175, partition);
    return record;
}

struct LoginFixture : public ::testing::Test {
    // tree is declared before terminal, so it is built first; makeTerminal depends on that, and
    // reordering the members would pass it an unbuilt tree.
    LoginFixture() : tree(), terminal(makeTerminal(tree)) {}

    static TerminalInfo makeTerminal(const TerminalTestTree& tree) {
        // A partition text of 25 characters: the record keeps its last 20.
        tree.fakeDeviceManager("vda", "");
        // With any argument the fake blkid reports a GPT partition table; without arguments it
        // lists one ext4 partition. fdisk reports a 1000 GiB disk. Together they give the
        // partition text "/dev/vda^ext4^1000GiB".
        tree.writeTool("blkid",
                       "if [ $# -gt 0 ]; then echo '/dev/vda: PTTYPE=\"gpt\"'; exit 0; fi\n"
                       "echo '/dev/vda1: UUID=\"2222\" TYPE=\"ext4\"'");
        tree.writeTool("fdisk", "echo 'Disk /dev/vda: 1000 GiB, 1 bytes'");
        return TerminalInfo(DiskInfo(tree.root()));
    }

    // A template holding the plain header and the record before the login
    // writes its address fields.
    void prepare(LoginKind kind, uint8_t id) {
        // The 0x5A fill marks every byte the composer leaves untouched. An expected image with
        // zeros there proves that the composer clears or writes those bytes.
        std::memset(plain, 0x5A, sizeof(plain));  // leftovers of an earlier login
        std::memset(encrypted, 0x5A, sizeof(encrypted));
        Bytes record = kind == LoginKind::Query ? queryRecord("", "", "") : managerRecord("", "", "");
        // The header length covers only the header and the bare record, as it stands before the
        // login adds its sections.
        Bytes frame = header(id, static_cast<uint16_t>(kHead + record.size())) + record;
        std::memcpy(plain, frame.data(), frame.size());
        // An earlier, longer login left stale address text.
        std::memset(plain + kHead + 71, 'z', 25 + 18);
    }

    LoginFrame compose(LoginKind kind, char market = '1') {
        LoginFrameInput input;
        input.kind = kind;
        input.plainFrame = plain;
        input.encryptedFrame = encrypted;
        input.capacity = kCapacity;
        // No interface holds this address, so the composed frame reports an empty localMac and
        // leaves ClientMac at zero.
        input.localIp = "10.99.88.77";  // held by no interface: no MAC
        input.market = market;
        return terminal.composeLoginFrame(input, config, cipher);
    }

    TerminalTestTree tree;
    TerminalInfo terminal;
    LoginOptions config;
    OrvoEncrypt cipher;
    char plain[kCapacity];
    char encrypted[kCapacity];
};

Bytes suppliedRecord() {
    // The supplied text needs every normalising rule: colons in the MAC, a 30-character disk
    // serial and a space in the host name.
    return terminalRecord("0a:1b:2c:3d:4e:5f", "ABCDEFGHIJ0123456789KLMNOPQRST", "10.1.2.3", "0306A9000FEBFBFF",
                          "trader box");
}
Bytes suppliedSent() {
    // The same record after normalising: colons gone, the last 20 of the serial kept, the space
    // turned into a zero byte. It is then scrambled as the counter receives it.
    return scrambled(terminalRecord("0a1b2c3d4e5f", "0123456789KLMNOPQRST", "10.1.2.3", "0306A9000FEBFBFF",
                                    std::string("trader\0box", 10)));
}

TEST_F(LoginFixture, QueryLoginGrowsBy141_269_525) {
    terminal.useSupplied(asField(suppliedRecord()));
    // The 21-character text loses its leading slash when the record keeps its last 20 characters.
    const std::string partition = "dev/vda^ext4^1000GiB";  // the last 20 of 21 characters
    ASSERT_STREQ(terminal.partition(), "/dev/vda^ext4^1000GiB");
    Bytes extra = zeros(128);
    put(extra, 0, "extra-info");
    Bytes all = zeros(384);
    // The 390 'A's supplied below are cut to this 384-byte block. AllSuperviseInfo also replaces
    // the 128-byte SuperviseExtraInfo block instead of being added to it.
    put(all, 0, std::string(384, 'A'));
    struct Case {
        const char* name;
        std::string superviseExtra;
        std::string allSupervise;
        Bytes tail;
    };
    const Case cases[] = {
        {"no supervision text", "", "", ""},
        {"SuperviseExtraInfo", "extra-info", "", extra},
        {"AllSuperviseInfo wins, cut to 384", "extra-info", std::string(390, 'A'), all},
    };
    for (const Case& c : cases) {
        // prepare refills both buffers on each pass, so stale bytes from an earlier case cannot
        // hide a missing write.
        prepare(LoginKind::Query, 13);
        config.superviseExtraInfo = c.superviseExtra;
        config.allSuperviseInfo = c.allSupervise;
        LoginFrame frame = compose(LoginKind::Query);
        ASSERT_EQ(frame.code, 0) << c.name;
        // The growth is 141 with no supervision text, 141 + 128 = 269 with SuperviseExtraInfo, and
        // 141 + 384 = 525 with AllSuperviseInfo, as the test name says.
        const std::size_t growth = 141 + c.tail.size();
        Bytes expected = header(13, static_cast<uint16_t>(kHead + 242 + growth)) +
                         queryRecord("10.99.88.77", "", partition) + suppliedSent() + versionSection() + c.tail;
        // An unencrypted login is composed in place, in the plain buffer.
        EXPECT_EQ(frame.data, plain) << c.name;
        EXPECT_EQ(frame.length, kHead + 242 + growth) << c.name;
        EXPECT_EQ(Bytes(frame.data, frame.length), expected) << c.name;
        EXPECT_EQ(frame.localMac, "") << c.name;
    }
}

TEST_F(LoginFixture, ManagerLoginImage) {
    terminal.useSupplied(asField(suppliedRecord()));
    prepare(LoginKind::Manager, 11);
    config.superviseExtraInfo = "extra-info";
    // Market '3' gives no extended section here: a manager login does not carry it, and no agent
    // has delivered one.
    LoginFrame frame = compose(LoginKind::Manager, '3');
    ASSERT_EQ(frame.code, 0);
    Bytes extra = zeros(128);
    put(extra, 0, "extra-info");
    Bytes expected = header(11, kHead + 240 + 269) + managerRecord("10.99.88.77", "", "dev/vda^ext4^1000GiB") +
                     suppliedSent() + versionSection() + extra;
    EXPECT_EQ(Bytes(frame.data, frame.length), expected);
}

TEST_F(LoginFixture, EncryptedLoginsCarryTheSectionsInReserved1) {
    terminal.useSupplied(asField(suppliedRecord()));
    config.encrypt = true;
    config.allSuperviseInfo = "all-info";
    Bytes all = zeros(384);
    put(all, 0, "all-info");
    // The credentials as the openssl command line encrypts them.
    const std::string account = "2LiVJcLvK0OC68YoJXKSsA==";
    const std::string password = "rnDa2mkdDzdvywbxvbV9kC==";
    struct Case {
        LoginKind kind;
        uint8_t plainId, encryptedId;
        std::size_t plainSize, encryptedSize, enAccount;
    };
    // The message id changes (13 to 65, 11 to 23) and the record grows to 487 or 485 bytes.
    // Reserved1 starts at the plain record size; 242 + 141 = 383 and 240 + 141 = 381 put the
    // encrypted account right after it.
    const Case cases[] = {{LoginKind::Query, 13, 65, 242, 487, 383}, {LoginKind::Manager, 11, 23, 240, 485, 381}};
    for (const Case& c : cases) {
        prepare(c.kind, c.plainId);
        LoginFrame frame = compose(c.kind);
        ASSERT_EQ(frame.code, 0);
        Bytes plainRecord = c.kind == LoginKind::Query ? queryRecord("10.99.88.77", "", "dev/vda^ext4^1000GiB")
                                                       : managerRecord("10.99.88.77", "", "dev/vda^ext4^1000GiB");
        // In encrypted logins the 25 bytes of plain account and password are zeroed; those
        // credentials appear only in their encrypted fields.
        put(plainRecord, 0, zeros(25));  // account and password only encrypted
        Bytes record = zeros(c.encryptedSize);
        put(record, 0, plainRecord);
        put(record, c.plainSize, suppliedSent() + versionSection());  // Reserved1
        put(record, c.enAccount, account);
        // The encrypted account takes a 32-byte field, so the password follows at enAccount + 32.
        put(record, c.enAccount + 32, password);
        // The 384-byte AllSuperviseInfo block follows the enlarged record, so the query header
        // length is 16 + 487 + 384 = 887.
        Bytes expected = header(c.encryptedId, static_cast<uint16_t>(kHead + c.encryptedSize + 384)) + record + all;
        // Encrypted logins are written to the separate encrypted buffer, not into the plain one.
        EXPECT_EQ(frame.data, encrypted);
        EXPECT_EQ(Bytes(frame.data, frame.length), expected) << static_cast<int>(c.encryptedId);
    }
}

TEST_F(LoginFixture, CollectedInformationUsesTheMachine) {
    terminal.useCollected();
    prepare(LoginKind::Query, 13);
    LoginFrame frame = compose(LoginKind::Query);
    ASSERT_EQ(frame.code, 0);
    // config is fresh for each test, so no supervision text is set; the frame grows only by the
    // 141 bytes of sections 1 and 2.
    ASSERT_EQ(frame.length, kHead + 242 + 141);
    Bytes section(frame.data + kHead + 242, 110);
    simpleDecrypt(&section[0]);
    char host[21] = {}, cpu[21] = {};
    GetHostName(host);
    GetCpuSerial(cpu);
    // The ip field carries the localIp given to compose (11 characters and 5 zeros), not an
    // address read from an interface.
    EXPECT_EQ(Bytes(section.data() + 52, 16), Bytes("10.99.88.77") + zeros(5));
    EXPECT_EQ(Bytes(section.data() + 68, 21), Bytes(cpu) + zeros(21 - std::strlen(cpu)));
    std::string hostField(section.data() + 89, 21);
    // Only the text up to the first space of the real host name is compared, because normalising
    // turns spaces into zero bytes.
    EXPECT_EQ(hostField.substr(0, hostField.find('\0')), std::string(host).substr(0, std::string(host).find(' ')));
}

TEST_F(LoginFixture, CollectedDiskSerialIsRead32AndSent20) {
    // A 40-character serial from the device manager: its last 32 characters
    // are kept when read, its last 20 are sent.
    const std::string forty = "ABCDEFGHIJ0123456789abcdefghij0123456789";
    TerminalTestTree machine;
    machine.fakeDeviceManager("vda", "E: SCSI_SERIAL=" + forty);
    // The probe root and the held disk serial are process-wide, so they are reset to empty here
    // and after compose for the tests that follow.
    setTerminalProbeRoot(machine.root());
    setHardDiskSerial("");
    TerminalInfo collecting;  // reads below the probe root
    EXPECT_EQ(collecting.checkDiskSerial("").code, 0);
    // substr(8) is the last 32 of the 40 characters, the limit kept when the serial is read.
    EXPECT_EQ(hardDiskSerial(), forty.substr(8));

    terminal.useCollected();

    prepare(LoginKind::Query, 13);
    // Clearing the held serial makes compose collect it again under the fake probe root.
    setHardDiskSerial("");  // collected again at send time when still empty
    LoginFrame frame = compose(LoginKind::Query);
    // The root is reset before the ASSERT below, so a failing frame cannot leave the probe root
    // set for later tests.
    setTerminalProbeRoot("");
    ASSERT_EQ(frame.code, 0);
    Bytes section(frame.data + kHead + 242, 110);
    simpleDecrypt(&section[0]);
    // Sending keeps the last 20 characters, forty.substr(20); the 13 bytes after them fill the
    // 33-byte field with zeros.
    EXPECT_EQ(Bytes(section.data() + 19, 33), forty.substr(20) + zeros(13));
}

TEST_F(LoginFixture, AgentExtendedSectionOnlyForQueryLoginsOnOptionMarkets) {
    SupervisionAgentListener& listener = terminal.agentListener();
    ASSERT_NE(listener.open(), 0u);
    SysLocalInfoFieldALL source = extendedSource("PC", '1');
    std::string extendedImage(reinterpret_cast<const char*>(&source), 197);
    agent_test::TestAgent agent(listener.port(), agent_test::agentMessage(agentToken(listener.token()),
                                                                          asField(suppliedRecord()), extendedImage));
    // Delivery through the agent switches the terminal to supplied information from the agent. The
    // extended image is kept for later logins.
    TerminalResult result = terminal.receiveFromAgent(listener.port(), listener.token(), '3');
    ASSERT_EQ(result.code, 0) << result.message;
    EXPECT_EQ(terminal.source(), TerminalSource::Agent);
    EXPECT_TRUE(terminal.suppliedMode());

    char block[197];
    CopyWinSysinfoPlusToBuf(block, source);
    struct Case {
        LoginKind kind;
        char market;
        bool extended;
    };
    // Only query logins on markets '3' and '4' get the 197-byte extended section, appended after
    // the 141 bytes of sections 1 and 2. Market '1', and manager logins even on '3', get only 141
    // bytes.
    const Case cases[] = {{LoginKind::Query, '3', true},
                          {LoginKind::Query, '4', true},
                          {LoginKind::Query, '1', false},
                          {LoginKind::Manager, '3', false}};
    for (const Case& c : cases) {
        prepare(c.kind, 13);
        LoginFrame frame = compose(c.kind, c.market);
        ASSERT_EQ(frame.code, 0);
        std::size_t recordSize = c.kind == LoginKind::Query ? 242 : 240;
        ASSERT_EQ(frame.length, kHead + recordSize + 141 + (c.extended ? 197 : 0)) << c.market;
        EXPECT_EQ(Bytes(frame.data + kHead + recordSize, 110), suppliedSent());
        if (c.extended) {
            EXPECT_EQ(Bytes(frame.data + kHead + recordSize + 141, 197), Bytes(block, 197));
        }
    }

    // Encrypted, the extended section has no place: the record keeps its
    // size and Reserved2 stays zero.
    config.encrypt = true;
    prepare(LoginKind::Query, 13);
    LoginFrame frame = compose(LoginKind::Query, '3');
    ASSERT_EQ(frame.code, 0);
    EXPECT_EQ(frame.length, kHead + 487);
    // Reserved2 begins at 447 = 383 + 32 + 32, after the encrypted account and password. Its 40
    // bytes stay zero because the encrypted record has no room for the 197-byte block.
    EXPECT_EQ(Bytes(frame.data + kHead + 447, 40), zeros(40));
}

TEST_F(LoginFixture, SectionsThatDoNotFitAreRefused) {
    terminal.useSupplied(asField(suppliedRecord()));
    prepare(LoginKind::Query, 13);
    LoginFrameInput input;
    input.kind = LoginKind::Query;
    input.plainFrame = plain;
    input.encryptedFrame = encrypted;
    // 100 bytes are left after the record, fewer than the 110 of section 1, so composing is
    // refused with code -1 and no frame data.
    input.capacity = kHead + 242 + 100;  // section 1 does not fit
    LoginFrame frame = terminal.composeLoginFrame(input, config, cipher);
    EXPECT_EQ(frame.code, -1);
    EXPECT_EQ(frame.data, nullptr);

    char small[kHead + 242 + 10];
    std::memcpy(small, plain, sizeof(small));
    // Ten bytes past the record are not enough either. SetExternInfo returns -1 and leaves the
    // header length at 16 + 242 = 258, as prepare wrote it.
    EXPECT_EQ(SetExternInfo(small, sizeof(small)), -1);
    EXPECT_EQ(reinterpret_cast<COrvoFairReqHeadField*>(small)->MessageLength, kHead + 242);
}

// --- Password change ------------------------------------------------------------

TEST(PasswordChange, EncryptedRequestAndAnswer) {
    OrvoEncrypt cipher;
    COrvoReqUserPasswordUpdateField request{};
    std::memcpy(request.AccountID, "123456789012345", 15);
    std::memcpy(request.NewPassword, "abc", 3);
    std::memcpy(request.OldPassword, "0123456789", 10);
    std::memset(request.Reserved, 'r', sizeof(request.Reserved));
    COrvoReqUserEncryptionPasswordUpdateField sent;
    ASSERT_TRUE(encryptPasswordUpdate(request, sent, cipher));
    // The 35 bytes of plain account, new and old password stay zero. The 64 Reserved bytes are
    // copied to 35 to 98, followed by the three 32-byte encrypted fields at 99, 131 and 163.
    Bytes expected = zeros(195);
    put(expected, 35, Bytes(64, 'r'));
    // The account and the new password "abc" are the texts used in the encrypted login test, and
    // they give the same encrypted strings.
    put(expected, 99, "2LiVJcLvK0OC68YoJXKSsA==");
    put(expected, 131, "rnDa2mkdDzdvywbxvbV9kC==");
    put(expected, 163, cipher.encode("0123456789", 10));
    EXPECT_EQ(Bytes(reinterpret_cast<const char*>(&sent), sizeof(sent)), expected);

    // The answer: 24-character texts in 32-byte fields; whole credentials
    // come back (15, 10 and 10 characters).
    COrvoRspUserEncryptionPasswordUpdateField answer{};
    std::memcpy(answer.EnAccountID, sent.EnAccountID, 32);
    std::memcpy(answer.EnNewPassword, cipher.encode("9876543210", 10).c_str(), 24);
    std::memcpy(answer.EnOldPassword, sent.EnOldPassword, 32);
    COrvoRspUserPasswordUpdateField plainAnswer;
    // The 0x5A fill checks that decoding writes every byte of the 99-byte answer: account at 0,
    // new password at 15, old password at 25, zeros elsewhere.
    std::memset(&plainAnswer, 0x5A, sizeof(plainAnswer));
    decryptPasswordUpdateAnswer(answer, plainAnswer, cipher);
    Bytes plainExpected = zeros(99);
    put(plainExpected, 0, "123456789012345");
    put(plainExpected, 15, "9876543210");
    put(plainExpected, 25, "0123456789");
    EXPECT_EQ(Bytes(reinterpret_cast<const char*>(&plainAnswer), sizeof(plainAnswer)), plainExpected);

    // Undecodable fields give empty values, never stale bytes.
    std::memset(&answer, '*', sizeof(answer));
    // A field full of '*' cannot be decoded, so every field must come back zero-filled over the
    // earlier answer.
    decryptPasswordUpdateAnswer(answer, plainAnswer, cipher);
    EXPECT_EQ(Bytes(reinterpret_cast<const char*>(&plainAnswer), sizeof(plainAnswer)), zeros(99));
}

}  // namespace
