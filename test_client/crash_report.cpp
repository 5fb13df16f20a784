/*
 * Writes a crash report from inside a signal handler using only raw write calls on file
 * descriptors. It writes a header, the process memory map copied from /proc/self/maps, the signal
 * number and a symbolised backtrace. The handler first prints a notice to standard output and
 * names the report after the local time. It falls back to standard error when that file cannot be
 * created, then re-raises SIGSEGV.
 */
#include "crash_report.h"

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

std::once_flag s_once_flag;

// Loops because write may take only part of the text; an error or zero-byte write ends it
// silently.
void writeText(int fd, const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = write(fd, text, left);
        if (n <= 0) return;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

void copyMaps(int fd) {
    const int maps = open("/proc/self/maps", O_RDONLY);
    if (maps < 0) return;
    char piece[4096];
    std::size_t total = 0;
    ssize_t n;
    // Copies in 4096-byte pieces and stops after about 4,096,000 bytes, at end of file, on a read
    // error or on a short write.
    while (total < 4096000 && (n = read(maps, piece, sizeof(piece))) > 0) {
        if (write(fd, piece, static_cast<std::size_t>(n)) != n) break;
        total += static_cast<std::size_t>(n);
    }
    close(maps);
}

void writeReport(int fd, int sig, const char* reportName) {
    writeText(fd, "crash_report.cpp\n");
    if (reportName) {
        writeText(fd, "****");
        writeText(fd, reportName);
        writeText(fd, "****\n");
    }
    writeText(fd, "\n[/proc/self/maps]\n");
    copyMaps(fd);
    char line[64];
    std::snprintf(line, sizeof(line), "\n\nHandling Signal Number: %d\n\n", sig);
    writeText(fd, line);
    writeText(fd, "[backtrace]\n");
    void* frames[1024];
    const int depth = backtrace(frames, 1024);
    backtrace_symbols_fd(frames, depth, fd);
}

}  // namespace

void SigHandler(int sig) {
    char message[64];
    std::snprintf(message, sizeof(message), "trade_probe get SIG_HANDLER_RECV_SIG: %d\n", sig);
    writeText(STDOUT_FILENO, message);

    char name[96];
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    // Second resolution only: two crashes in the same second reuse one name, and O_TRUNC
    // overwrites the earlier report.
    std::snprintf(name, sizeof(name), "orvoapi-securities-%d-%02d-%02d-%02d:%02d:%02d.coredump", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        writeReport(fd, sig, nullptr);
        close(fd);
    } else {
        // On standard error the header carries the file name that could not be created, between
        // asterisks.
        writeReport(STDERR_FILENO, sig, name);
    }
    // End as an unhandled segmentation fault.
    signal(SIGSEGV, SIG_DFL);
    raise(SIGSEGV);
    // Reached only if the re-raised signal returns; the status matches a process killed by
    // SIGSEGV.
    _exit(128 + SIGSEGV);
}

void installCrashReport() {
    // call_once makes any later call do nothing.
    std::call_once(s_once_flag, [] {
        struct sigaction action;
        std::memset(&action, 0, sizeof(action));
        action.sa_handler = SigHandler;
        sigemptyset(&action.sa_mask);
        // All three signals share this handler, so sending SIGUSR1 produces a report and then ends
        // the process.
        for (int sig : {SIGSEGV, SIGABRT, SIGUSR1}) sigaction(sig, &action, nullptr);
        signal(SIGPIPE, SIG_IGN);
    });
}
