// Disk serial and partition collectors on a fake machine: fake disk tools
// first on PATH and fake block devices below a temporary root.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "terminal/get_hard_disk_serial.h"
#include "terminal/terminal_info.h"
#include "terminal_test_tree.h"

namespace {

// Prefills the buffer with 'x' so a missing terminator shows. GetHardDiskSerial must leave the
// last byte '\0' whatever it finds. The result is read up to the first '\0', and the optional
// out-parameter receives the collector's return code.
std::string serialOf(const TerminalTestTree& tree, int* result = nullptr) {
    char serial[kHardDiskSerialSize];
    std::memset(serial, 'x', sizeof(serial));
    int found = GetHardDiskSerial(serial, DiskInfo(tree.root()));
    if (result != nullptr) *result = found;
    EXPECT_EQ(serial[kHardDiskSerialSize - 1], '\0');
    return serial;
}

// From the device manager's lines, SCSI_SERIAL wins over ID_SERIAL_SHORT and ID_SERIAL is never
// taken. The value is everything after the first '=', and a value longer than 32 characters keeps
// its last 32.
TEST(HardDiskSerial, DeviceManagerSerialComesFirst) {
    struct Case {
        const char* name;
        std::string lines;
        const char* expected;
    };
    const std::string forty = "ABCDEFGHIJ0123456789abcdefghij0123456789";
    const Case cases[] = {
        {"scsi serial", "E: ID_SERIAL_SHORT=SHORT1\nE: SCSI_SERIAL=SCSI1", "SCSI1"},
        {"short serial when no scsi serial", "E: ID_SERIAL=LONG_SHORT2\nE: ID_SERIAL_SHORT=SHORT2", "SHORT2"},
        {"text after the first '='", "E: SCSI_SERIAL=AB=CD", "AB=CD"},
        {"a 40-character serial keeps its last 32", "E: SCSI_SERIAL=" + forty, nullptr},
    };
    for (const Case& c : cases) {
        TerminalTestTree tree;
        tree.fakeDeviceManager("vda", c.lines);
        // The block device's serial is present but must lose to the device-manager answer.
        tree.addBlockDevice("vda", "", "BLOCKSERIAL");  // not reached
        int result = 1;
        // A null expectation means the 40-character serial cut to its last 32 characters
        // (forty.substr(8)).
        std::string expected = c.expected != nullptr ? c.expected : forty.substr(8);
        EXPECT_EQ(serialOf(tree, &result), expected) << c.name;
        EXPECT_EQ(result, 0) << c.name;
    }
}

// The device manager offers only ID_SERIAL, which is not used, so the collector falls back to the
// devices under sys/block.
TEST(HardDiskSerial, BlockDevicesWhenTheDeviceManagerHasNone) {
    struct Case {
        const char* name;
        void (*populate)(const TerminalTestTree&);
        const char* expected;
    };
    const Case cases[] = {
        {"scsi serial preferred, trimmed, alphanumeric only",
         [](const TerminalTestTree& t) {
             // vpd_pg80 starts with its binary page header.
             t.addBlockDevice("sda", std::string("\x00\x80\x00\x0c  WD-12 34\n", 15), "SHORT");
         },
         "WD1234"},
        {"short serial when the scsi serial is empty",
         [](const TerminalTestTree& t) { t.addBlockDevice("vda", "", " vol-0a1b \n"); }, "vol0a1b"},
        {"loop devices skipped",
         [](const TerminalTestTree& t) {
             // A loop device is passed over even though it has a serial, so vdb answers.
             t.addBlockDevice("loop0", "", "LOOPSERIAL");
             t.addBlockDevice("vdb", "", "REAL");
         },
         "REAL"},
        {"devices without a device folder or serial skipped",
         [](const TerminalTestTree& t) {
             // zram0 has a folder under sys/block but nothing more, and nvme0n1 has empty serials.
             // Both are passed over, so sdb answers.
             t.makeFolder("sys/block/zram0");
             t.addBlockDevice("nvme0n1", "", "");
             t.addBlockDevice("sdb", "", "SECOND");
         },
         "SECOND"},
    };
    for (const Case& c : cases) {
        TerminalTestTree tree;
        tree.fakeDeviceManager("vda", "E: ID_SERIAL=nothing-usable");
        c.populate(tree);
        int result = 1;
        // A serial found through block devices returns 0, the same as a device-manager serial.
        EXPECT_EQ(serialOf(tree, &result), c.expected) << c.name;
        EXPECT_EQ(result, 0) << c.name;
    }
}

// An empty buffer comes with two codes: -1 when sys/block exists but no device has a serial, -2
// when sys/block itself is missing.
TEST(HardDiskSerial, NoSerialAndNoBlockFolder) {
    TerminalTestTree tree;
    tree.fakeDeviceManager("vda", "");
    tree.addBlockDevice("vda", "", "");
    int result = 0;
    EXPECT_EQ(serialOf(tree, &result), "");
    EXPECT_EQ(result, -1);

    // A second tree, whose sys/block folder is deleted.
    TerminalTestTree bare;
    bare.fakeDeviceManager("vda", "");
    (void)!std::system(("rm -rf '" + bare.root() + "/sys/block'").c_str());
    EXPECT_EQ(serialOf(bare, &result), "");
    EXPECT_EQ(result, -2);
}

TEST(HardDiskSerial, KeepAlphanumeric) {
    std::string text = " a-B_c.9 \t\n";
    // Works in place, dropping spaces, '-', '_', '.', tabs and newlines while keeping letters of
    // either case and digits.
    DiskInfo::keep_alphanumeric(text);
    EXPECT_EQ(text, "aBc9");
}

// blkid with an argument prints the disk, without one every partition;
// fdisk prints the disk's size line.
void fakeDiskTools(const TerminalTestTree& tree) {
    tree.fakeDeviceManager("vda", "");
    // The argument-free listing puts vdb1 first. The collector must take the TYPE of the vda
    // partition (ext4), not the first line's.
    tree.writeTool("blkid",
                   "if [ $# -gt 0 ]; then echo '/dev/vda: PTUUID=\"0a0b\" PTTYPE=\"gpt\"'; exit 0; fi\n"
                   "echo '/dev/vdb1: UUID=\"1111\" TYPE=\"xfs\"'\n"
                   "echo '/dev/vda1: UUID=\"2222\" TYPE=\"ext4\" PARTUUID=\"3333\"'");
    // Only the "Disk /dev/vda:" line carries the size; "40 GiB" is joined into "40GiB" in the
    // result.
    tree.writeTool("fdisk",
                   "echo 'Disk /dev/vda: 40 GiB, 42949672960 bytes, 83886080 sectors'\n"
                   "echo 'Disk model: fake'");
}

// The result joins device, file-system type and size with '^'. The same text must appear through
// TerminalInfo, which collects it when constructed.
TEST(HardDiskPartition, DevicePathFileSystemAndSize) {
    TerminalTestTree tree;
    fakeDiskTools(tree);
    char partition[kHardDiskPartitionSize];
    EXPECT_EQ(GetHardDiskPartition(partition, DiskInfo(tree.root())), 0);
    EXPECT_STREQ(partition, "/dev/vda^ext4^40GiB");
    // The object gathers it at construction.
    EXPECT_STREQ(TerminalInfo(DiskInfo(tree.root())).partition(), "/dev/vda^ext4^40GiB");
}

TEST(HardDiskPartition, NeverLongerThan39Characters) {
    TerminalTestTree tree;
    fakeDiskTools(tree);
    // The comma ends the size unit, so the unit alone runs far past the buffer. The text must be
    // cut to one character less than kHardDiskPartitionSize and stay terminated.
    tree.writeTool("fdisk", "echo 'Disk /dev/vda: 40 GiBibytesGiBibytesGiBibytesGiBibytes, 1 bytes'");
    char partition[kHardDiskPartitionSize];
    EXPECT_EQ(GetHardDiskPartition(partition, DiskInfo(tree.root())), 0);
    EXPECT_EQ(std::strlen(partition), kHardDiskPartitionSize - 1);
    EXPECT_EQ(std::string(partition).substr(0, 19), "/dev/vda^ext4^40GiB");
}

// The path of the system's awk, for a fake awk that fails on one step only.
std::string systemAwk() {
    // Asks the shell for awk's path before a fake awk shadows it on PATH. The result is empty when
    // none is found, and the trailing newline is removed.
    FILE* pipe = popen("command -v awk", "r");
    char path[256] = {};
    if (pipe != nullptr) {
        if (std::fgets(path, sizeof(path), pipe) == nullptr) path[0] = '\0';
        pclose(pipe);
    }
    std::string text = path;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// The fake awk exits 2 only when its arguments match one step's field-separator pattern, and
// otherwise runs the real awk, so exactly one step fails. The collector prints which step failed,
// returns -1 and keeps the parts gathered before it.
TEST(HardDiskPartition, EachFailingStepSaysWhich) {
    struct Case {
        const char* name;
        const char* failingPattern;  // the awk of the step that fails (its field separator)
        const char* printed;
        const char* kept;
    };
    const Case cases[] = {
        {"disk step", "*'[ :1]+'*", "Get System Disk Error\n", ""},
        {"file-system step", "*'[\"\"]'*", "Get File System Error\n", "/dev/vda"},
        {"size step", "*'[ :,]+'*", "Get Disk Size Error\n", "/dev/vda^ext4"},
    };
    const std::string awk = systemAwk();
    // Without a real awk every step would fail, so the cases would mean nothing.
    ASSERT_FALSE(awk.empty());
    for (const Case& c : cases) {
        TerminalTestTree tree;
        fakeDiskTools(tree);
        tree.writeTool("awk",
                       std::string("case \"$*\" in ") + c.failingPattern + ") exit 2;; esac\nexec " + awk + " \"$@\"");
        char partition[kHardDiskPartitionSize];
        // Stdout is captured so the printed error line can be compared exactly.
        testing::internal::CaptureStdout();
        int result = GetHardDiskPartition(partition, DiskInfo(tree.root()));
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, -1) << c.name;
        EXPECT_EQ(printed, c.printed) << c.name;
        EXPECT_STREQ(partition, c.kept) << c.name;
    }
}

TEST(HardDiskPartition, EmptyAnswers) {
    // No device: nothing else is asked. No file-system type (an LVM disk):
    // the text keeps an empty part.
    struct Case {
        const char* name;
        const char* blkid;
        int result;
        const char* partition;
    };
    // A blkid that prints nothing yields -1, an empty buffer and no message. An LVM member
    // partition yields an empty middle part, yet returns 0 with the fdisk size.
    const Case cases[] = {
        {"no device", "exit 0", -1, ""},
        {"no file-system type",
         "if [ $# -gt 0 ]; then echo '/dev/vda: PTTYPE=\"gpt\"'; exit 0; fi\necho '/dev/vda2: UUID=\"1\" "
         "TYPE=\"LVM2_member\"'",
         0, "/dev/vda^^40GiB"},
    };
    for (const Case& c : cases) {
        TerminalTestTree tree;
        fakeDiskTools(tree);
        tree.writeTool("blkid", c.blkid);
        char partition[kHardDiskPartitionSize];
        testing::internal::CaptureStdout();
        EXPECT_EQ(GetHardDiskPartition(partition, DiskInfo(tree.root())), c.result) << c.name;
        // Neither case prints anything, unlike a failing awk step.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
        EXPECT_STREQ(partition, c.partition) << c.name;
    }
}

// checkDiskSerial returns kNoDiskSerialCode only when the terminal collected its own data, found
// no serial and received an empty AllSuperviseInfo. A supplied record or a non-empty
// AllSuperviseInfo gives 0.
TEST(LoginDiskCheck, FailsWith54OnlyWhenCollectingWithoutSerial) {
    TerminalTestTree none;
    none.fakeDeviceManager("vda", "");
    TerminalTestTree one;
    one.fakeDeviceManager("vda", "E: SCSI_SERIAL=DISK42");
    SysLocalInfoField supplied{};
    std::strcpy(supplied.hard_disk_serial, "SUPPLIED");

    struct Case {
        const char* name;
        const TerminalTestTree* tree;
        bool supply;
        const char* allSuperviseInfo;
        int code;
    };
    const Case cases[] = {
        {"collected, no serial", &none, false, "", kNoDiskSerialCode},
        {"collected, serial found", &one, false, "", 0},
        {"AllSuperviseInfo given", &none, false, "terminal=given", 0},
        {"supplied by the application", &none, true, "", 0},
    };
    for (const Case& c : cases) {
        TerminalInfo terminal{DiskInfo(c.tree->root())};
        if (c.supply) terminal.useSupplied(supplied);
        TerminalResult result = terminal.checkDiskSerial(c.allSuperviseInfo);
        EXPECT_EQ(result.code, c.code) << c.name;
        if (c.code != 0) {
            // The failure message is fixed text, carrying -1 and 54 as shown.
            EXPECT_EQ(result.message, "Get hard disk serial fail ret [-1], last error 54") << c.name;
        }
    }
    // After the loop hardDiskSerial() still reports DISK42, the serial of the second case,
    // although the later cases built terminals on the tree without one.
    EXPECT_EQ(hardDiskSerial(), "DISK42");
}

TEST(LoginDiskCheck, ThisMachineAgreesWithItsCollector) {
    // On a machine without a disk serial (like the build machine) a login
    // that collects its terminal information fails with 54.
    char serial[kHardDiskSerialSize];
    // An empty root makes DiskInfo read this machine, so the login check's outcome must match the
    // collector's own result here.
    int found = GetHardDiskSerial(serial, DiskInfo(""));
    TerminalInfo terminal{DiskInfo("")};
    EXPECT_EQ(terminal.checkDiskSerial("").code, found == 0 ? 0 : kNoDiskSerialCode);
}

}  // namespace
