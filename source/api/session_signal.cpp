// Signal capture: on SIGSEGV or SIGABRT the process writes a crash report
// (library version, /proc/self/maps, the signal, the backtrace) to
// "orvoapi-securities-<local time>.coredump" in the current directory, or to
// standard error when the file cannot be created, and then ends.
//
// A signal handler may run on a small stack and at any point of the
// program, the allocator's locks included. Everything it needs is therefore
// prepared when the handlers are installed: the report buffer is static,
// the local-time offset is taken once, the backtrace machinery is loaded
// once. The handler itself only makes system calls (open, read, write,
// close) and formats numbers by hand.
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <ctime>

#include "api/OrvoSecuritiesCommApi.h"
#include "log/api_log.h"

namespace {

constexpr std::size_t kMapsBufferSize = 4096000;
constexpr std::size_t kMapsChunk = 4096;
constexpr int kMaxFrames = 1024;

char g_mapsText[kMapsBufferSize];
void* g_frames[kMaxFrames];
long g_utcOffsetSec = 0;

void writeAll(int fd, const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, text, length);
        if (n <= 0) return;
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}

void writeText(int fd, const char* text) {
    writeAll(fd, text, strlen(text));
}

// Appends `value` with at least `width` digits; returns the new end.
char* putNumber(char* out, long value, int width) {
    char digits[24];
    int n = 0;
    if (value < 0) {
        *out++ = '-';
        value = -value;
    }
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n < width) digits[n++] = '0';
    while (n > 0) *out++ = digits[--n];
    return out;
}

// Civil date of a day count since 1970-01-01 (proleptic Gregorian).
void civilFromDays(long days, long& year, long& month, long& day) {
    days += 719468;
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const long doe = days - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

// "orvoapi-securities-%d-%02d-%02d-%02d:%02d:%02d.coredump" of the local time.
void reportFileName(char* name) {
    const long now = static_cast<long>(time(nullptr)) + g_utcOffsetSec;
    long days = now / 86400;
    long secs = now % 86400;
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    long year = 0, month = 0, day = 0;
    civilFromDays(days, year, month, day);
    char* out = name;
    const char prefix[] = "orvoapi-securities-";
    std::memcpy(out, prefix, sizeof(prefix) - 1);
    out += sizeof(prefix) - 1;
    out = putNumber(out, year, 1);
    *out++ = '-';
    out = putNumber(out, month, 2);
    *out++ = '-';
    out = putNumber(out, day, 2);
    *out++ = '-';
    out = putNumber(out, secs / 3600, 2);
    *out++ = ':';
    out = putNumber(out, secs / 60 % 60, 2);
    *out++ = ':';
    out = putNumber(out, secs % 60, 2);
    const char suffix[] = ".coredump";
    std::memcpy(out, suffix, sizeof(suffix));
}

std::size_t readMaps() {
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::size_t used = 0;
    while (used < kMapsBufferSize) {
        const std::size_t room = kMapsBufferSize - used;
        const ssize_t n = read(fd, g_mapsText + used, room < kMapsChunk ? room : kMapsChunk);
        if (n <= 0) break;
        used += static_cast<std::size_t>(n);
    }
    close(fd);
    return used;
}

}  // namespace

void OrvoSecuritiesCommApi::installSignalCapture() {
    // Prepared here, never in the handler: the local-time offset and the
    // unwinder (its first use may load a library and allocate).
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    g_utcOffsetSec = local.tm_gmtoff;
    backtrace(g_frames, 1);

    struct sigaction action {};
    action.sa_handler = &OrvoSecuritiesCommApi::SigHandler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, nullptr);
    sigaction(SIGABRT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    API_LOG_INFO("signal capture installed");
}

void OrvoSecuritiesCommApi::SigHandler(int sig) {
    char name[101] = {};
    reportFileName(name);
    const std::size_t mapsLength = readMaps();
    const int frames = backtrace(g_frames, kMaxFrames);
    char signalLine[64] = "\n\nHandling Signal Number: ";
    char* end = putNumber(signalLine + strlen(signalLine), sig, 1);
    std::memcpy(end, "\n\n", 3);

    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool toStderr = fd < 0;
    if (toStderr) fd = STDERR_FILENO;
    writeText(fd, OrvoSecuritiesTraderApi::getVersion());
    writeText(fd, "\n\n");
    if (toStderr) {
        writeText(fd, "****");
        writeText(fd, name);
        writeText(fd, "****\n");
    }
    writeText(fd, "[/proc/self/maps]\n");
    writeAll(fd, g_mapsText, mapsLength);
    writeText(fd, signalLine);
    writeText(fd, "[backtrace]\n");
    backtrace_symbols_fd(g_frames, frames, fd);
    if (!toStderr) close(fd);

    // End abnormally with the signal's own default action (the signal is
    // blocked while its handler runs: unblock it, or raise only queues it).
    signal(sig, SIG_DFL);
    sigset_t self;
    sigemptyset(&self);
    sigaddset(&self, sig);
    pthread_sigmask(SIG_UNBLOCK, &self, nullptr);
    raise(sig);
    _exit(128 + sig);
}
