// Disk identification for the terminal information of a login: the serial of
// the machine's first disk and the text describing its partition.
//
// Both are read from the system through the device manager and the disk
// tools (udevadm, lsblk, blkid, fdisk, run by the shell) and from the block
// devices under "/sys/block". Everything is read below a root folder: the
// real system by default; tests point it at a fake tree, whose "bin" folder
// then comes first on the tools' PATH and whose "sys/block" replaces
// "/sys/block".
#ifndef ORVO_GET_HARD_DISK_SERIAL_H
#define ORVO_GET_HARD_DISK_SERIAL_H

#include <cstddef>
#include <string>

// Field sizes of the two texts, terminating zero included.
constexpr std::size_t kHardDiskSerialSize = 33;     // at most 32 characters
constexpr std::size_t kHardDiskPartitionSize = 40;  // at most 39 characters

// The root folder the collectors read below ("" is the real system). Set it
// before the API objects that should use it are created or log in.
void setTerminalProbeRoot(const std::string& root);
std::string terminalProbeRoot();

// Result of one shell command: whether it could be started, its exit status
// and its first output line (at most 100 characters, line end included).
struct CommandOutput {
    bool started = false;
    int status = -1;
    std::string firstLine;
};

class DiskInfo {
public:
    explicit DiskInfo(std::string root = terminalProbeRoot());

    // The device manager's serial of the first disk (SCSI serial, else the
    // short serial), at most its last 32 characters, into `serial` (33
    // bytes). 0 when found, -1 otherwise.
    int useUdevadmGetHardDiskSerial(char* serial) const;

    // Serial search: the device manager first, then the block devices.
    // 0 found, -1 none, -2 the block device folder cannot be opened.
    int listDisks(std::string& serial) const;

    // SCSI serial ("vpd_pg80") and short serial ("serial") of one block
    // device, trimmed and reduced to alphanumeric characters. False when the
    // device has no device folder.
    bool getDiskSerials(const std::string& device, std::string& scsiSerial, std::string& shortSerial) const;

    static void keep_alphanumeric(std::string& text);

    // Runs a command through the shell with the root's "bin" folder first on
    // PATH and returns its first output line.
    CommandOutput run(const std::string& command) const;

    const std::string& root() const { return m_root; }

private:
    std::string m_root;
};

// The disk serial into `serial` (33 bytes, zero-filled, at most 32
// characters): 0, or the search's failure (-1 none, -2 no block folder).
int GetHardDiskSerial(char* serial);
int GetHardDiskSerial(char* serial, const DiskInfo& disks);

// "device^file-system^size" of the first disk into `partition` (40 bytes,
// at most 39 characters): 0, or -1 when a command cannot be started or
// fails, or no device is found (the texts gathered so far stay). An empty
// file-system type or size stays empty. Diagnostics go to standard output.
int GetHardDiskPartition(char* partition);
int GetHardDiskPartition(char* partition, const DiskInfo& disks);

// The process-wide disk serial of the last login that collected it ("" until
// then). Shared by every API object; guarded by a mutex.
std::string hardDiskSerial();
void setHardDiskSerial(const std::string& serial);

#endif  // ORVO_GET_HARD_DISK_SERIAL_H
