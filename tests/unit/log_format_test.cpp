// The log formatter must render exactly what vsnprintf renders.
#include "log/log_format.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

// Fills the buffer with a fill byte so any byte the formatter leaves unwritten stays visible.
// formatLogText must return a length below capacity with '\0' at that position, and the string is
// cut to that length.
std::string Ours(std::size_t capacity, const char* format, ...) {
    std::string out(capacity, '\x7f');
    va_list args;
    va_start(args, format);
    const std::size_t n = formatLogText(&out[0], capacity, format, args);
    va_end(args);
    EXPECT_LT(n, capacity);
    EXPECT_EQ(out[n], '\0');
    out.resize(n);
    return out;
}

template <typename... Args>
std::string Reference(std::size_t capacity, const char* format, Args... args) {
    std::string out(capacity, '\0');
    // snprintf returns the untruncated length, so n is clamped to capacity - 1 to get what was
    // written. For example, capacity 5 keeps 4 characters, and a negative return gives an empty
    // string.
    const int n = snprintf(&out[0], capacity, format, args...);
    out.resize(std::min(static_cast<std::size_t>(std::max(n, 0)), capacity - 1));
    return out;
}

// Both sides use 256-byte buffers, so wide results such as "%.80f" of 1e300 are compared after
// both are cut at 255 characters.
#define EXPECT_SAME(format, ...) \
    EXPECT_EQ(Ours(256, format, __VA_ARGS__), Reference(256, format, __VA_ARGS__)) << "format: " << format

TEST(LogFormatTest, IntegersMatchPrintf) {
    for (int value : {0, 1, -1, 42, -42, 255, INT_MAX, INT_MIN}) {
        for (const char* format :
             {"%d",       "%i",     "%5d",   "%-5d|", "%05d", "%+d",  "% d",    "%.3d", "%.0d",  "%8.3d",
              "%-+8.3d|", "%08.3d", "%+05d", "%x",    "%#x",  "%#X",  "%o",     "%#o",  "%#.3o", "%#5.0o",
              "%u",       "%02X",   "%#08x", "%hd",   "%hhd", "%hhu", "%02hhX", "%.0x"}) {
            EXPECT_SAME(format, value);
        }
    }
    EXPECT_SAME("%ld %li %lu %lx", LONG_MIN, LONG_MAX, ULONG_MAX, LONG_MAX);
    EXPECT_SAME("%lld %llu %qd", LLONG_MIN, ULLONG_MAX, LLONG_MAX);
    EXPECT_SAME("%zu %zd %jd %ju %td", SIZE_MAX, static_cast<ssize_t>(-5), INTMAX_MIN, UINTMAX_MAX,
                static_cast<ptrdiff_t>(-7));
    // '*' takes width or precision from the arguments: width -6 left-justifies, and precision -1
    // counts as no precision.
    EXPECT_SAME("[%*d] [%*d] [%.*d] [%.*d]", 6, 12, -6, 12, 4, 7, -1, 7);
}

TEST(LogFormatTest, CharactersStringsAndLiteralsMatchPrintf) {
    EXPECT_SAME("[%c] [%3c] [%-3c] [%05c]", 'a', 'b', 'c', 'd');
    EXPECT_SAME("[%s] [%.2s] [%10s] [%-10s] [%10.2s] [%05s]", "abc", "abc", "abc", "abc", "abc", "ab");
    const char* volatile no_text = nullptr;  // hidden from the compiler's format checks
    // A null %s argument must render as the C library renders it, with precision and width
    // applied.
    EXPECT_SAME("[%s] [%.3s] [%10s]", no_text, no_text, no_text);
    // %y is no conversion; the formatter must render it exactly as the library does.
    EXPECT_SAME("100%% done, %y and %d", 3);
    EXPECT_SAME("%p %p %10p", static_cast<void*>(nullptr), reinterpret_cast<void*>(0x1234),
                reinterpret_cast<void*>(0xab));
    EXPECT_SAME("%ls %lc", L"wide", static_cast<wint_t>(L'w'));
    EXPECT_SAME("%2$s %1$d", 7, "second");
    EXPECT_SAME("100%% %2$s %1$d", 7, "second");
    errno = ENOENT;
    // %m takes its text from errno, which is set just before the call.
    EXPECT_EQ(Ours(256, "error: %m"), "error: " + std::string(strerror(ENOENT)));
    int count = 0;
    long long_count = 0;
    // %n stores the count written so far: 3 after "abc", and %ln 6 after "abc de".
    Ours(256, "abc%n de%ln", &count, &long_count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(long_count, 6);
}

TEST(LogFormatTest, DoublesMatchPrintf) {
    const double values[] = {0.0,
                             -0.0,
                             1.0,
                             -1.5,
                             10.5,
                             2.5,
                             0.125,
                             0.0005,
                             1e-7,
                             123456789.987654321,
                             1e300,
                             -1e-300,
                             5e-324,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::nan("")};
    for (double value : values) {
        for (const char* format :
             {"%f",    "%F", "%.3f",   "%.0f",     "%.2f",     "%10.4f", "%-10.2f|", "%010.2f", "%+.1f",
              "% .1f", "%e", "%.3E",   "%.0e",     "%g",       "%G",     "%.12g",    "%.0g",    "%#g",
              "%#.0f", "%a", "%15.4f", "%-12.3e|", "%+012.3g", "%.60f",  "%.80f"}) {
            EXPECT_SAME(format, value);
        }
    }
    EXPECT_SAME("%Lf %Le", 1.25L, -3.5e10L);
}

// A fixed seed makes any failing round repeat on each run. Even rounds replace the raw bit pattern
// with a 53-bit integer scaled by 2^-60 to 2^19; odd rounds keep arbitrary bits, including NaNs
// and infinities.
TEST(LogFormatTest, RandomDoublesAndIntegersMatchPrintf) {
    std::mt19937_64 random(20240105);
    const char* const double_formats[] = {"%f", "%.3f", "%.10f", "%e", "%.2e", "%g", "%.12g", "%15.4f", "%-12.3e"};
    for (int i = 0; i < 20000; ++i) {
        double value;
        const uint64_t bits = random();
        std::memcpy(&value, &bits, sizeof value);
        if (i % 2 == 0) value = std::ldexp(static_cast<double>(bits >> 11), static_cast<int>(random() % 80) - 60);
        for (const char* format : double_formats) EXPECT_SAME(format, value);
        // Shifting by 0 to 63 bits spreads the integers over every magnitude.
        const long long integer = static_cast<long long>(random()) >> (random() % 64);
        EXPECT_SAME("%lld %llx %+20lld %-8.5llo|", integer, integer, integer, integer);
        // Stops at the first failing round to keep the output short.
        if (HasFailure()) break;
    }
}

TEST(LogFormatTest, LongOutputIsCutLikeSnprintf) {
    // Capacity 1 leaves room only for the terminator; the larger ones cut the output at different
    // conversions.
    for (std::size_t capacity : {1, 2, 5, 9, 17, 40}) {
        EXPECT_EQ(Ours(capacity, "value %d price %.3f name %s %x", 123456, 10.25, "abcdefgh", 0xbeef),
                  Reference(capacity, "value %d price %.3f name %s %x", 123456, 10.25, "abcdefgh", 0xbeef))
            << capacity;
        EXPECT_EQ(Ours(capacity, "%2$s %1$d", 7, "second"), Reference(capacity, "%2$s %1$d", 7, "second"));
    }
}

}  // namespace
