// Helpers shared by the library: CPU binding of the pipeline threads, counter
// URL and IPv4 checks, string splitting, time-stamp-counter timing, hex and
// file utilities, and two process-wide running flags.
#ifndef ORVO_API_COMMON_UTILS_H
#define ORVO_API_COMMON_UTILS_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Api {
namespace utils {

// The public utility surface CommonUtils offers as a whole. The library
// itself calls bindCore, urlcheck, validDigit and splitString; every other
// member is kept as part of that surface although nothing in the library
// calls it (its test is its one caller here).
class CommonUtils {
public:
    CommonUtils() = delete;

    // Pins the calling thread to one CPU. A core outside 0..1023 (such as -1,
    // "no binding") leaves the set empty, which the kernel refuses: false.
    static bool bindCore(int core);
    // Kernel thread id of the calling thread.
    static long getThreadId();
    // File name of the running executable; empty when it cannot be read.
    static std::string getAppName();

    // Counter URL check: protocol (letters) ':' two characters then only digits,
    // '.' and ':'; the address up to the next ':' must be a dotted quad. With
    // checkManagerPort the port must be above 50000.
    static bool urlcheck(const char* url, bool checkManagerPort);
    // Dotted quad of exactly four decimal pieces, each 0..255.
    static bool isValidIp(const std::string& ip);
    // Every character a decimal digit (an empty text qualifies; null does not).
    static bool validDigit(const char* text);
    // Appends to parts every piece between delimiters (empty pieces included)
    // and the remainder after the last delimiter when it is not empty.
    static void splitString(const std::string& s, std::vector<std::string>& parts, const std::string& delimiter);

    static bool isZeroOfDouble(double value);
    // qsort comparator of two uint64_t values.
    static int compare_uint64(const void* a, const void* b);
    // Sum of the bytes modulo 256.
    static unsigned char calcChecksum(const char* buf, unsigned len);

    // Time-stamp counter (ticks, not microseconds).
    static uint64_t getUs();
    // Measured counter rate in ticks per nanosecond; takes about 1 ms.
    static float getCpu_ghz();
    // Measured counter rate in whole ticks per microsecond; takes about 1 ms.
    static uint64_t getCpu_mhz();
    static uint64_t to_ns(float ghz, uint64_t ticks);
    // Logs "timing: <ns> ns " for a tick count.
    static void printCurrentTime_ns(uint64_t ticks);
    // Latency summary of count tick samples; sample 0 is the first measurement
    // and stays in place, samples 1..count-1 are sorted. raw logs every sample.
    static void printCurrentTime_ns(uint64_t* samples, int count, bool raw);
    static void printUs(const char* text);
    static void printHexDump(const char* buf, std::size_t len, const char* tag);
    // Hex text to bytes; dst must hold srcLen / 2 bytes. dstLen receives the
    // byte count; returns the index reached in src.
    static int convertMsgToHex(char* dst, int& dstLen, const char* src, int srcLen);

    // False for backspace, tab, line feed, form feed, carriage return and
    // space; true for every other character (vertical tab included).
    static bool isSpace(char c);
    // Removes every occurrence of c from line.
    static void formatLine(std::string& line, char c);
    // Decimal text to an integer scaled by 10^8 ("12.5" gives 1250000000).
    static uint64_t doubleStringToInt(const std::string& s);

    static bool getFilename(const std::string& path, std::string& name);
    static uint64_t getFilesize(const std::string& path);
    // Wrap-around sum of the file read as host-order 64-bit words (the tail
    // padded with zeros); 0 for an empty path or an unreadable file.
    static uint64_t getFileChecksum(const std::string& path);
    // key=value lines ('#' and "//" start comments); value up to white space.
    static void readConfig(const std::string& path, std::map<std::string, std::string>& config);
    static void printConfig(const std::map<std::string, std::string>& config);
    // "tag=value" items separated by 0x01 into a map from tag to value; false
    // when an item is not of that form.
    static bool convertStringToStepMap(const std::string& text, std::map<int, std::string>& steps);

    static void notifyStartApplication();
    static void notifyStopApplication();
    static bool isAppRunning();
    static void notifyStartApi();
    static void notifyStopApi();
    static bool isApiRunning();

private:
    static std::atomic<int> is_app_running;
    static std::atomic<int> is_api_running;
};

}  // namespace utils
}  // namespace Api

#endif  // ORVO_API_COMMON_UTILS_H
