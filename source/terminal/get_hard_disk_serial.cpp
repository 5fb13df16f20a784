/*
 * Finds a serial number for the first disk and builds a "device^file-system^size" text for it,
 * both taken from shell tool output and the block-device tree. DiskInfo holds the root folder: run
 * executes commands with that root's bin folder first on PATH, and sysfs paths are built below the
 * same root. listDisks asks the device manager first, then walks the sorted block devices.
 * GetHardDiskPartition chains three commands and stops at the first failure. The probe root and
 * the last collected serial are process-wide values, each behind its own mutex.
 */
#include "terminal/get_hard_disk_serial.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

namespace {

// The shell text naming the first disk, as the disk tools print it.
const char kFirstDisk[] = "`lsblk | grep disk | awk '{print $1}' | head -1`";
// Longest first output line kept by run; its buffer has one more byte for the terminating zero.
constexpr std::size_t kLineMax = 100;

// Read by the default DiskInfo constructor, so a change affects only objects made later.
std::mutex g_probe_mutex;
std::string g_probe_root;

std::mutex g_serial_mutex;
// Zero-filled, so hardDiskSerial returns "" until setHardDiskSerial is called.
char g_hard_disk_serial[kHardDiskSerialSize] = {};

std::string trimmed(const std::string& text) {
    const char* blanks = " \t\r\n\v\f";
    std::size_t first = text.find_first_not_of(blanks);
    // A text of blanks only gives "" instead of a substr from npos.
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string readFile(const std::string& path) {
    // A missing or unreadable file yields empty text, which the callers treat as no serial.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

bool isDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Single-quoted for the shell.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    // Each quote closes the quoting, adds an escaped quote and reopens it: a'b becomes 'a'\''b'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The serial in a device-manager line "E: KEY=value\n": the text after the
// first '=', without its line end, at most its last 32 characters.
std::string serialOfUdevLine(std::string line) {
    // "E: ID_SERIAL_SHORT=AB12\n" gives "AB12"; a line with no '=' gives "", which the caller
    // treats as not found.
    std::size_t equals = line.find('=');
    if (equals == std::string::npos) return std::string();
    std::string value = line.substr(equals + 1);
    if (!value.empty() && value.back() == '\n') value.pop_back();
    // Keeps the tail: a 40-character value drops its first 8 characters.
    if (value.size() > kHardDiskSerialSize - 1) value = value.substr(value.size() - (kHardDiskSerialSize - 1));
    return value;
}

void copyText(char* field, std::size_t size, const std::string& text) {
    std::memset(field, 0, size);
    // At most size - 1 characters, so the field always ends with a zero.
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// Appends `text` to the partition text, never beyond 39 characters.
void appendPartition(char* partition, const std::string& text) {
    // strnlen is capped at 39, so a full field leaves room 0 and nothing more is appended.
    std::size_t used = strnlen(partition, kHardDiskPartitionSize - 1);
    std::size_t room = kHardDiskPartitionSize - 1 - used;
    std::memcpy(partition + used, text.data(), std::min(text.size(), room));
}

// One step of the partition text: the command's first line without its
// line end; false (with the step's diagnostic on standard output) when the
// command cannot be started or fails.
bool partitionStep(const DiskInfo& disks, const std::string& command, const char* statusError, const char* startError,
                   std::string& text) {
    // A command that ran but exited non-zero prints statusError; one that never started prints
    // startError.
    CommandOutput output = disks.run(command);
    if (!output.started || output.status != 0) {
        std::printf("%s\n", output.started ? statusError : startError);
        std::fflush(stdout);
        return false;
    }
    if (!output.firstLine.empty() && output.firstLine.back() == '\n') output.firstLine.pop_back();
    text = output.firstLine;
    return true;
}

}  // namespace

void setTerminalProbeRoot(const std::string& root) {
    std::lock_guard<std::mutex> lock(g_probe_mutex);
    g_probe_root = root;
}

std::string terminalProbeRoot() {
    std::lock_guard<std::mutex> lock(g_probe_mutex);
    return g_probe_root;
}

std::string hardDiskSerial() {
    std::lock_guard<std::mutex> lock(g_serial_mutex);
    return std::string(g_hard_disk_serial, strnlen(g_hard_disk_serial, sizeof(g_hard_disk_serial)));
}

void setHardDiskSerial(const std::string& serial) {
    std::lock_guard<std::mutex> lock(g_serial_mutex);
    copyText(g_hard_disk_serial, sizeof(g_hard_disk_serial), serial);
}

DiskInfo::DiskInfo(std::string root) : m_root(std::move(root)) {}

CommandOutput DiskInfo::run(const std::string& command) const {
    CommandOutput output;
    std::string script = command;
    // With a root set, the root's bin folder is put ahead of the inherited PATH, so its tools
    // replace the system ones.
    if (!m_root.empty()) script = "PATH=" + shellQuoted(m_root + "/bin") + ":\"$PATH\"; export PATH; " + command;
    // The "e" mode flag makes the pipe close-on-exec in glibc, so other child processes do not
    // inherit it.
    FILE* pipe = popen(script.c_str(), "re");
    if (pipe == nullptr) return output;
    output.started = true;
    char line[kLineMax + 1] = {};
    // fgets stops at 100 characters, so a longer line is cut and its remainder is drained below
    // with the rest.
    if (std::fgets(line, sizeof(line), pipe) != nullptr) output.firstLine = line;
    // Drain the rest so the command never blocks on a full pipe.
    char rest[256];
    while (std::fread(rest, 1, sizeof(rest), pipe) > 0) {
    }
    int status = pclose(pipe);
    // A command killed by a signal, or a failed pclose, reports -1, which callers see as failure.
    output.status = (status != -1 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    return output;
}

void DiskInfo::keep_alphanumeric(std::string& text) {
    // Any byte that is not a letter or digit is removed: "AB-12 3\n" becomes "AB123".
    text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return !std::isalnum(c); }), text.end());
}

int DiskInfo::useUdevadmGetHardDiskSerial(char* serial) const {
    // The SCSI serial is tried first; a command that cannot start, or a grep with no match (empty
    // line), falls through to the short serial. Exit status is not checked.
    static const char* const kKeys[] = {"grep SCSI_SERIAL", "grep ID_SERIAL_SHORT="};
    for (const char* key : kKeys) {
        std::string command = std::string("udevadm info --query=all --name=/dev/") + kFirstDisk + " | " + key;
        CommandOutput output = run(command);
        if (!output.started) continue;
        std::string value = serialOfUdevLine(output.firstLine);
        if (!value.empty()) {
            copyText(serial, kHardDiskSerialSize, value);
            return 0;
        }
    }
    return -1;
}

bool DiskInfo::getDiskSerials(const std::string& device, std::string& scsiSerial, std::string& shortSerial) const {
    // Devices without a device folder under the root are skipped by listDisks.
    std::string folder = m_root + "/sys/block/" + device + "/device/";
    if (!isDirectory(folder)) return false;
    scsiSerial = trimmed(readFile(folder + "vpd_pg80"));
    keep_alphanumeric(scsiSerial);
    shortSerial = trimmed(readFile(folder + "serial"));
    keep_alphanumeric(shortSerial);
    return true;
}

int DiskInfo::listDisks(std::string& serial) const {
    char fromManager[kHardDiskSerialSize] = {};
    // The device manager answer wins whenever it gives a non-empty value; the sysfs walk below
    // runs only otherwise.
    if (useUdevadmGetHardDiskSerial(fromManager) == 0) {
        serial = fromManager;
        return 0;
    }
    DIR* folder = opendir((m_root + "/sys/block").c_str());
    if (folder == nullptr) return -2;
    std::vector<std::string> devices;
    while (dirent* entry = readdir(folder)) {
        std::string name = entry->d_name;
        // Loop devices and the directory's own entries are never serial candidates.
        if (name == "." || name == ".." || name.compare(0, 4, "loop") == 0) continue;
        devices.push_back(name);
    }
    closedir(folder);
    // Directory order is arbitrary; sorted, the choice is reproducible.
    std::sort(devices.begin(), devices.end());
    // The first device, in sorted order, with either serial wins, and its SCSI serial is preferred
    // over its short serial.
    for (const std::string& device : devices) {
        std::string scsi, shortSerial;
        if (!getDiskSerials(device, scsi, shortSerial)) continue;
        if (!scsi.empty() || !shortSerial.empty()) {
            serial = scsi.empty() ? shortSerial : scsi;
            return 0;
        }
    }
    return -1;
}

int GetHardDiskSerial(char* serial, const DiskInfo& disks) {
    std::string found;
    int result = disks.listDisks(found);
    // On failure the field is still written, all zero.
    copyText(serial, kHardDiskSerialSize, result == 0 ? found : std::string());
    return result;
}

int GetHardDiskSerial(char* serial) {
    // The temporary DiskInfo reads the probe root at call time.
    return GetHardDiskSerial(serial, DiskInfo());
}

int GetHardDiskPartition(char* partition, const DiskInfo& disks) {
    std::memset(partition, 0, kHardDiskPartitionSize);
    std::string text;
    // Only an empty device text aborts the chain; later steps may give empty text, for example
    // "/dev/sda^^500GiB".
    if (!partitionStep(disks, std::string("blkid /dev/") + kFirstDisk + " | awk -F '[ :1]+' '{printf \"%s\",$1}'",
                       "Get System Disk Error", "get system disk error", text) ||
        text.empty())
        return -1;
    appendPartition(partition, text);
    if (!partitionStep(disks,
                       std::string("blkid | grep /dev/") + kFirstDisk +
                           " |grep -v LVM2 | awk '{print $3}' | head -1|grep TYPE |awk -F \"[\\\"\\\"]\" '{printf $2}'",
                       "Get File System Error", "get file system error", text))
        return -1;
    // If the three commands print /dev/sda, ext4 and 500GiB, the field ends as
    // "/dev/sda^ext4^500GiB", cut at 39 characters.
    appendPartition(partition, "^" + text);
    if (!partitionStep(disks,
                       std::string("fdisk -l | grep \"Disk /dev/") + kFirstDisk +
                           "\" | awk -F '[ :,]+' '{printf \"%.0f%s\",$3,$4}'",
                       "Get Disk Size Error", "get disk size error", text))
        return -1;
    appendPartition(partition, "^" + text);
    return 0;
}

int GetHardDiskPartition(char* partition) {
    return GetHardDiskPartition(partition, DiskInfo());
}
