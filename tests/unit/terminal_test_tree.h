// A fake machine for the terminal-information collectors: a temporary root
// folder with "bin" (fake disk tools, first on the tools' PATH) and
// "sys/block" (fake block devices). Removed with its contents at the end.
#ifndef ORVO_TERMINAL_TEST_TREE_H
#define ORVO_TERMINAL_TEST_TREE_H

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

class TerminalTestTree {
public:
    TerminalTestTree() {
        char pattern[] = "/tmp/orvo-terminal-XXXXXX";
        m_root = mkdtemp(pattern);
        makeFolder("bin");
        makeFolder("sys");
        makeFolder("sys/block");
    }
    ~TerminalTestTree() { (void)!std::system(("rm -rf '" + m_root + "'").c_str()); }
    TerminalTestTree(const TerminalTestTree&) = delete;
    TerminalTestTree& operator=(const TerminalTestTree&) = delete;

    const std::string& root() const { return m_root; }

    void makeFolder(const std::string& relative) const { mkdir((m_root + "/" + relative).c_str(), 0755); }

    void writeFile(const std::string& relative, const std::string& content) const {
        std::ofstream(m_root + "/" + relative, std::ios::binary) << content;
    }

    // A fake tool: a shell script with the given body.
    void writeTool(const std::string& name, const std::string& body) const {
        std::string path = m_root + "/bin/" + name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        chmod(path.c_str(), 0755);
    }

    // A block device with the given serial files ("" leaves a file out).
    void addBlockDevice(const std::string& name, const std::string& scsiSerial, const std::string& shortSerial) const {
        makeFolder("sys/block/" + name);
        makeFolder("sys/block/" + name + "/device");
        if (!scsiSerial.empty()) writeFile("sys/block/" + name + "/device/vpd_pg80", scsiSerial);
        if (!shortSerial.empty()) writeFile("sys/block/" + name + "/device/serial", shortSerial);
    }

    // lsblk naming `disk` as the first disk, and udevadm printing the
    // property lines `lines` (one per line) for that disk only.
    void fakeDeviceManager(const std::string& disk, const std::string& lines) const {
        writeTool("lsblk", "echo '" + disk + "    253:0    0   40G  0 disk '\necho '" + disk +
                               "1   253:1    0   40G  0 part /'");
        std::string body = "case \"$*\" in *--name=/dev/" + disk + "*) ;; *) exit 1;; esac\n";
        body += "cat <<'EOF'\nE: DEVNAME=/dev/" + disk + "\n" + lines + "\nEOF";
        writeTool("udevadm", body);
    }

private:
    std::string m_root;
};

#endif  // ORVO_TERMINAL_TEST_TREE_H
