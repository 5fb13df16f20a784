/*
 * Process-wide helpers for the API: CPU pinning and thread and process identity, URL and IPv4
 * checks, string splitting and config parsing, decimal-price and hex conversion, file checksums,
 * and tick-based timing. Timing works in two steps: getUs reads raw ticks, getCpu_ghz or
 * getCpu_mhz calibrate ticks against gettimeofday over about a millisecond, and to_ns and
 * printCurrentTime_ns turn tick counts into nanoseconds. Two static atomic flags record whether
 * the application and the API are running; the notify and is method pairs set, clear and read
 * them.
 */
#include "common_utils/api_common_utils.h"

#include <arpa/inet.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
// When defined, getUs reads the processor's time-stamp counter and measureTscSpan checks CPUID.
// Other builds fall back to the steady clock's raw count.
#define ORVO_HAVE_TSC 1
#else
#include <chrono>
#endif

#include "log/api_log.h"

namespace Api {
namespace utils {

// Shared by every thread in the process. 1 means started and 0 means stopped.
std::atomic<int> CommonUtils::is_app_running{0};
std::atomic<int> CommonUtils::is_api_running{0};

namespace {

// Cores outside 0..1023 are not added to the affinity set in bindCore.
constexpr int kCpuSetSize = 1024;
// isValidIp looks only at this many leading characters.
constexpr std::size_t kMaxIpText = 35;
// With checkManagerPort set, urlcheck accepts a port only if it is strictly above this value.
constexpr int kManagerPortFloor = 50000;
// Prices are fixed point with eight fraction digits. Example: 1.5 becomes 150000000.
constexpr uint64_t kPriceScale = 100000000ULL;
constexpr int kPriceFractionDigits = 8;
// A price string whose '.' comes after this many integer characters makes doubleStringToInt return
// 0.
constexpr std::string::size_type kMaxIntegerDigits = 19;

uint64_t microsNow() {
    timeval now;
    gettimeofday(&now, nullptr);
    return static_cast<uint64_t>(now.tv_sec) * 1000000ULL + static_cast<uint64_t>(now.tv_usec);
}

void warnWithoutInvariantTsc() {
#ifdef ORVO_HAVE_TSC
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Returns silently when CPUID reports the invariant counter that the warning refers to.
    // Otherwise it warns on stderr, and non-x86 builds never warn.
    if (__get_cpuid(0x80000007, &eax, &ebx, &ecx, &edx) && (edx & (1u << 8)) != 0) return;
    std::fprintf(stderr,
                 "WARNING: Cannot produce reliable results on machines without an invariant Time Stamp Counter\n");
#endif
}

struct TscSpan {
    uint64_t ticks;
    uint64_t micros;
};

// Counter ticks elapsed over a little more than one millisecond of wall time,
// both ends taken right at a microsecond edge.
TscSpan measureTscSpan() {
    warnWithoutInvariantTsc();
    uint64_t t1 = 0;
    uint64_t c1 = 0;
    // Waits for the microsecond reading to change, samples the counter right after, and retries if
    // another microsecond has passed by the time of the check. This keeps the start of the span
    // aligned to a microsecond edge.
    for (;;) {
        uint64_t start = microsNow();
        do {
            t1 = microsNow();
            c1 = CommonUtils::getUs();
        } while (t1 == start);
        if (microsNow() == t1) break;
    }
    uint64_t t2 = 0;
    uint64_t c2 = 0;
    for (;;) {
        t2 = microsNow();
        c2 = CommonUtils::getUs();
        // Spins until more than 999 microseconds have passed and the reading is stable, so micros
        // is at least 1000 and the divisions in getCpu_ghz and getCpu_mhz never divide by zero.
        if (t2 - t1 > 999 && microsNow() == t2) break;
    }
    return {c2 - c1, t2 - t1};
}

// Digits only, value within 0..255 (leading zeros allowed).
bool isOctet(const std::string& piece) {
    if (piece.empty() || !CommonUtils::validDigit(piece.c_str())) return false;
    unsigned value = 0;
    for (char c : piece) {
        // Returns false as soon as the value exceeds 255, so a long run of digits cannot overflow.
        // Example: "001" gives 1 and is accepted.
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 255) return false;
    }
    return true;
}

// Always returns false, so that callers can log a rejected URL and return its result in one
// statement.
bool urlInvalid(const char* url) {
    API_LOG_INFO("url is invalid [%s]", url);
    return false;
}

// Decimal digits of text appended to value with saturation at UINT64_MAX.
uint64_t appendDigits(uint64_t value, const std::string& text) {
    for (char c : text) {
        if (c < '0' || c > '9') break;
        uint64_t digit = static_cast<uint64_t>(c - '0');
        // Returns UINT64_MAX once another digit would overflow. Digits after the first non-digit
        // are ignored.
        if (value > (UINT64_MAX - digit) / 10) return UINT64_MAX;
        value = value * 10 + digit;
    }
    return value;
}

// Shifts one hex digit into byte; any other character leaves byte unchanged.
int appendHexDigit(int byte, char c) {
    // A non-hex character adds no digit, so "4g" decodes to 0x04.
    if (c >= '0' && c <= '9') return (byte << 4) | (c - '0');
    if (c >= 'a' && c <= 'f') return (byte << 4) | (c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return (byte << 4) | (c - 'A' + 10);
    return byte;
}

}  // namespace

bool CommonUtils::bindCore(int core) {
    cpu_set_t set;
    CPU_ZERO(&set);
    // An out-of-range core leaves the set empty and passes it to sched_setaffinity unchanged. Pid
    // 0 applies the mask to the calling thread.
    if (core >= 0 && core < kCpuSetSize) CPU_SET(core, &set);
    return sched_setaffinity(0, sizeof(set), &set) == 0;
}

long CommonUtils::getThreadId() {
    // The kernel's thread ID, which differs from getpid() on threads other than the main one.
    return static_cast<long>(syscall(SYS_gettid));
}

std::string CommonUtils::getAppName() {
    char link[64];
    std::snprintf(link, sizeof(link), "/proc/%d/exe", static_cast<int>(getpid()));
    char target[257];
    // The link target is read without a terminator into 256 usable bytes, and length gives its
    // end. Returns an empty string when the link cannot be read.
    ssize_t length = readlink(link, target, sizeof(target) - 1);
    if (length <= 0) return std::string();
    std::string path(target, static_cast<std::size_t>(length));
    // With no '/', rfind gives npos and npos + 1 wraps to 0, so the whole path is returned.
    return path.substr(path.rfind('/') + 1);
}

bool CommonUtils::urlcheck(const char* url, bool checkManagerPort) {
    if (url == nullptr) {
        API_LOG_INFO("url is NULL");
        return false;
    }
    const std::string text(url);
    const std::string::size_type colon = text.find(':');
    // The scheme before the first ':' must be non-empty and made only of ASCII letters.
    if (colon == std::string::npos || colon == 0) return urlInvalid(url);
    for (std::string::size_type i = 0; i < colon; ++i) {
        char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        if (lower < 'a' || lower > 'z') return urlInvalid(url);
    }
    // The two characters after the ':' are the "//" of "://".
    const std::string::size_type hostStart = std::min(colon + 3, text.size());
    for (std::string::size_type i = hostStart; i < text.size(); ++i) {
        char c = text[i];
        if (c != '.' && c != ':' && !(c >= '0' && c <= '9')) return urlInvalid(url);
    }
    const std::string::size_type hostEnd = text.find(':', hostStart);
    const std::string address =
        text.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
    if (inet_addr(address.c_str()) == INADDR_NONE || !isValidIp(address)) return urlInvalid(url);
    if (checkManagerPort) {
        // The port is read from after the last ':'. atoi returns 0 when there are no digits, which
        // also fails the floor check.
        int port = std::atoi(text.c_str() + text.rfind(':') + 1);
        if (port <= kManagerPortFloor) {
            API_LOG_INFO("url is invalid [%s] ,manager port need > 50000", url);
            return false;
        }
    }
    return true;
}

bool CommonUtils::isValidIp(const std::string& ip) {
    const std::string text = ip.substr(0, kMaxIpText);
    if (text.empty()) return false;
    // Unlike splitString, a trailing empty piece counts here, so "1.2.3.4." has
    // five pieces.
    int pieces = 0;
    std::string::size_type start = 0;
    for (;;) {
        std::string::size_type dot = text.find('.', start);
        // Each piece between dots, including an empty one, must pass isOctet, and exactly four
        // pieces are required.
        std::string piece = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!isOctet(piece)) return false;
        ++pieces;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return pieces == 4;
}

bool CommonUtils::validDigit(const char* text) {
    // A null pointer fails, while an empty string passes because the loop never runs.
    if (text == nullptr) return false;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') return false;
    }
    return true;
}

// Appends to parts without clearing it. Empty pieces between adjacent delimiters are kept, but a
// trailing empty piece is dropped. Example: "a,,b," with "," adds "a", "", "b".
void CommonUtils::splitString(const std::string& s, std::vector<std::string>& parts, const std::string& delimiter) {
    if (delimiter.empty()) {
        if (!s.empty()) parts.push_back(s);
        return;
    }
    std::string::size_type start = 0;
    std::string::size_type found;
    while ((found = s.find(delimiter, start)) != std::string::npos) {
        parts.push_back(s.substr(start, found - start));
        start = found + delimiter.size();
    }
    if (start < s.size()) parts.push_back(s.substr(start));
}

bool CommonUtils::isZeroOfDouble(double value) {
    // The interval (-1e-5, 1e-5] counts as zero.
    return value <= 1e-5 && value > -1e-5;
}

int CommonUtils::compare_uint64(const void* a, const void* b) {
    uint64_t left = *static_cast<const uint64_t*>(a);
    uint64_t right = *static_cast<const uint64_t*>(b);
    // A qsort-style comparator that compares rather than subtracts, so the difference of two
    // 64-bit values never has to fit in the int result.
    return left < right ? -1 : (left > right ? 1 : 0);
}

unsigned char CommonUtils::calcChecksum(const char* buf, unsigned len) {
    unsigned sum = 0;
    // The sum of all bytes modulo 256. A zero len yields 0.
    for (unsigned i = 0; i < len; ++i) sum += static_cast<unsigned char>(buf[i]);
    return static_cast<unsigned char>(sum & 0xff);
}

uint64_t CommonUtils::getUs() {
#ifdef ORVO_HAVE_TSC
    unsigned aux;
    return __rdtscp(&aux);
#else
    return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

float CommonUtils::getCpu_ghz() {
    TscSpan span = measureTscSpan();
    // Ticks per nanosecond. Example: 3000000 ticks over 1000 µs gives 3.0. Each call re-runs the
    // roughly 1 ms calibration.
    return static_cast<float>(span.ticks) / static_cast<float>(span.micros * 1000);
}

uint64_t CommonUtils::getCpu_mhz() {
    TscSpan span = measureTscSpan();
    // The same span expressed as ticks per microsecond, truncated. Example: 3000000 / 1000 = 3000.
    return span.ticks / span.micros;
}

uint64_t CommonUtils::to_ns(float ghz, uint64_t ticks) {
    // The negated test also rejects NaN. Example: 3000 ticks at 3.0 GHz gives 1000 ns.
    if (!(ghz > 0.0f)) return 0;
    return static_cast<uint64_t>(static_cast<float>(ticks) / ghz);
}

void CommonUtils::printCurrentTime_ns(uint64_t ticks) {
    // Calibrates on every call, so each log line costs about a millisecond of spinning.
    float ghz = getCpu_ghz();
    API_LOG_TRACE("timing: %lu ns ", static_cast<unsigned long>(to_ns(ghz, ticks)));
}

// Non-raw mode sorts the caller's array in place.
void CommonUtils::printCurrentTime_ns(uint64_t* samples, int count, bool raw) {
    if (samples == nullptr || count <= 0) return;
    float ghz = getCpu_ghz();
    if (raw) {
        for (int i = 0; i < count; ++i) {
            API_LOG_TRACE("%lu ns ", static_cast<unsigned long>(to_ns(ghz, samples[i])));
        }
        return;
    }
    // With a single sample the first measurement is all there is.
    const int lowest = count > 1 ? 1 : 0;
    // samples[0] is kept out of the sort and reported as "first". Example with count 5: indices
    // 1..4 are sorted, giving min samples[1], median samples[2] and max samples[4].
    std::sort(samples + lowest, samples + count);
    API_LOG_TRACE("min=%luns median=%luns max=%luns first=%luns cpu_ghz=%.3f",
                  static_cast<unsigned long>(to_ns(ghz, samples[lowest])),
                  static_cast<unsigned long>(to_ns(ghz, samples[count / 2])),
                  static_cast<unsigned long>(to_ns(ghz, samples[count - 1])),
                  static_cast<unsigned long>(to_ns(ghz, samples[0])), static_cast<double>(ghz));
}

void CommonUtils::printUs(const char* text) {
    timeval now;
    gettimeofday(&now, nullptr);
    std::printf("%s", text != nullptr ? text : "");
    // Prints only the microseconds within the current second, not the seconds.
    std::printf("microsecond:%ld\n", static_cast<long>(now.tv_usec));
}

void CommonUtils::printHexDump(const char* buf, std::size_t len, const char* tag) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(len * 2);
    // Two lowercase hex characters per byte, with no separators.
    for (std::size_t i = 0; i < len; ++i) {
        unsigned char byte = static_cast<unsigned char>(buf[i]);
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 0x0f]);
    }
    if (tag != nullptr) {
        std::printf("[%s] Hex dump(length=%ld): (%s)\n", tag, static_cast<long>(len), hex.c_str());
    } else {
        std::printf("Hex dump(length=%ld): (%s)\n", static_cast<long>(len), hex.c_str());
    }
}

int CommonUtils::convertMsgToHex(char* dst, int& dstLen, const char* src, int srcLen) {
    dstLen = 0;
    int index = 0;
    // Each pair of source characters becomes one byte, and an odd final character is skipped. The
    // return value is the number of characters consumed, and dst needs room for srcLen / 2 bytes.
    for (; index + 1 < srcLen; index += 2) {
        int byte = appendHexDigit(appendHexDigit(0, src[index]), src[index + 1]);
        dst[dstLen++] = static_cast<char>(byte);
    }
    return index;
}

bool CommonUtils::isSpace(char c) {
    switch (c) {
        case 8:
        case 9:
        case 10:
        case 12:
        case 13:
        case 32:
            return false;
        default:
            return true;
    }
}

void CommonUtils::formatLine(std::string& line, char c) {
    // Removes every occurrence of c, not only leading or trailing ones.
    line.erase(std::remove(line.begin(), line.end(), c), line.end());
}

uint64_t CommonUtils::doubleStringToInt(const std::string& s) {
    // A leading '-' gives 0.
    if (!s.empty() && s[0] == '-') return 0;
    const std::string::size_type point = s.find('.');
    if (point == std::string::npos) {
        uint64_t whole = appendDigits(0, s);
        // Without a '.', the integer is scaled by 1e8, saturating at UINT64_MAX. Example: "3"
        // gives 300000000.
        return whole > UINT64_MAX / kPriceScale ? UINT64_MAX : whole * kPriceScale;
    }
    if (point == 0 || point > kMaxIntegerDigits) return 0;
    // Keeps at most eight fraction digits and pads with zeros. Appending those digits to the
    // integer part gives the 1e8 scaling. Example: "12.5" becomes 12 followed by "50000000", which
    // is 1250000000.
    std::string fraction = s.substr(point + 1, kPriceFractionDigits);
    fraction.append(kPriceFractionDigits - fraction.size(), '0');
    return appendDigits(appendDigits(0, s.substr(0, point)), fraction);
}

bool CommonUtils::getFilename(const std::string& path, std::string& name) {
    if (path.empty()) {
        name.clear();
        return false;
    }
    std::string::size_type slash = path.rfind('/');
    // Returns whatever follows the last '/', which is empty for a path that ends in '/'.
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    return true;
}

uint64_t CommonUtils::getFilesize(const std::string& path) {
    struct stat info;
    // A failed stat and an empty file both give 0.
    if (stat(path.c_str(), &info) != 0) return 0;
    return static_cast<uint64_t>(info.st_size);
}

uint64_t CommonUtils::getFileChecksum(const std::string& path) {
    if (path.empty()) return 0;
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return 0;
    uint64_t sum = 0;
    for (;;) {
        uint64_t word = 0;
        // Reads the file as 64-bit words in host byte order. word starts at zero, so a short final
        // read leaves it padded with zeros. The sum wraps modulo 2^64, and 0 is also returned when
        // the file cannot be opened.
        in.read(reinterpret_cast<char*>(&word), sizeof(word));
        if (in.gcount() == 0) break;
        sum += word;
        if (in.gcount() < static_cast<std::streamsize>(sizeof(word))) break;
    }
    return sum;
}

void CommonUtils::readConfig(const std::string& path, std::map<std::string, std::string>& config) {
    std::ifstream in(path);
    if (!in.is_open()) {
        API_LOG_INFO("No config");
        return;
    }
    constexpr std::string::size_type kMaxKey = 99;
    std::string line;
    while (std::getline(in, line)) {
        // Lines that start with "#" or "//" are comments.
        if (line.compare(0, 1, "#") == 0 || line.compare(0, 2, "//") == 0) continue;
        // key: up to 99 characters before the first '='; value: the first word
        // after it. Lines that do not have both are skipped.
        std::string::size_type equals = line.find('=');
        if (equals == std::string::npos || equals == 0 || equals > kMaxKey) continue;
        std::string::size_type valueStart = line.find_first_not_of(" \t\r\n\v\f", equals + 1);
        if (valueStart == std::string::npos) continue;
        std::string::size_type valueEnd = line.find_first_of(" \t\r\n\v\f", valueStart);
        // The key keeps any spaces before the '=', so "a = b" stores key "a ". A later line with
        // the same key overwrites the earlier one.
        config[line.substr(0, equals)] =
            line.substr(valueStart, valueEnd == std::string::npos ? std::string::npos : valueEnd - valueStart);
    }
    // Logs the whole map, including entries that were already there before this call.
    printConfig(config);
}

void CommonUtils::printConfig(const std::map<std::string, std::string>& config) {
    for (const auto& entry : config) {
        API_LOG_INFO("Key = %-30s, Value = %-30s", entry.first.c_str(), entry.second.c_str());
    }
}

bool CommonUtils::convertStringToStepMap(const std::string& text, std::map<int, std::string>& steps) {
    std::vector<std::string> items;
    // Items are separated by the \x01 byte, and each one has the form tag=value. Example:
    // "35=D\x0149=X" gives {35:"D", 49:"X"}.
    splitString(text, items, std::string(1, '\x01'));
    bool wellFormed = true;
    for (const std::string& item : items) {
        if (item.empty()) continue;
        std::string::size_type equals = item.find('=');
        std::string tag = item.substr(0, equals);
        // A tag must be 1 to 9 digits so that atoi cannot overflow. Bad items are skipped, and the
        // result becomes false while the other items are still stored.
        if (equals == std::string::npos || tag.empty() || tag.size() > 9 || !validDigit(tag.c_str())) {
            wellFormed = false;
            continue;
        }
        steps[std::atoi(tag.c_str())] = item.substr(equals + 1);
    }
    return wellFormed;
}

void CommonUtils::notifyStartApplication() {
    // Setting the flag again has no further effect. Stop clears it whatever its value, and
    // isAppRunning reads it again on every call.
    is_app_running.fetch_or(1);
}
void CommonUtils::notifyStopApplication() {
    is_app_running.exchange(0);
}
bool CommonUtils::isAppRunning() {
    return is_app_running.load() > 0;
}
void CommonUtils::notifyStartApi() {
    is_api_running.fetch_or(1);
}
void CommonUtils::notifyStopApi() {
    is_api_running.exchange(0);
}
bool CommonUtils::isApiRunning() {
    return is_api_running.load() > 0;
}

}  // namespace utils
}  // namespace Api
