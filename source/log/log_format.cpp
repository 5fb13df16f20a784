// printf-style formatting for log records. glibc's vsnprintf takes several
// hundred nanoseconds for a line with a floating-point price; the common
// conversions are rendered here directly (prices with a few decimals from the
// double's exact value, other doubles through std::to_chars, both rounding
// exactly as printf does), the rare ones by snprintf.
#include "log/log_format.h"

#include <sys/types.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <utility>

namespace {

// Bounded output: keeps one byte for the terminator.
class Output {
public:
    Output(char* out, std::size_t capacity) : m_begin(out), m_pos(out), m_end(out + capacity - 1) {}

    bool full() const { return m_pos == m_end; }
    std::size_t room() const { return static_cast<std::size_t>(m_end - m_pos); }
    std::size_t written() const { return static_cast<std::size_t>(m_pos - m_begin); }
    char* position() { return m_pos; }

    void put(const char* text, std::size_t n) {
        n = std::min(n, room());
        if (n == 0) return;
        std::memcpy(m_pos, text, n);
        m_pos += n;
    }
    void fill(char c, std::size_t n) {
        n = std::min(n, room());
        if (n == 0) return;
        std::memset(m_pos, c, n);
        m_pos += n;
    }
    void advance(int n) {
        if (n > 0) m_pos += std::min(static_cast<std::size_t>(n), room());
    }
    // Copies the format's text up to the next '%' or its end; returns where
    // it stopped. A byte loop: the pieces between conversions are short.
    const char* copyLiteral(const char* p) {
        char* pos = m_pos;  // a local: stores through char* could alias the member
        while (*p != '%' && *p != '\0' && pos != m_end) *pos++ = *p++;
        m_pos = pos;
        return p;
    }
    std::size_t finish() {
        *m_pos = '\0';
        return written();
    }

private:
    char* m_begin;
    char* m_pos;
    char* m_end;
};

enum class Length { None, Char, Short, Long, LongLong, LongDouble, IntMax, Size, PtrDiff };

struct FieldFormat {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    bool zero = false;
    bool grouping = false;    // ' and I: left to snprintf
    bool takes_star = false;  // width or precision given by an argument
    int width = 0;
    int precision = -1;
    Length length = Length::None;
    const char* length_text = "";
    char conversion = '\0';
};

const char* parseFlags(const char* p, FieldFormat& field) {
    for (;; ++p) {
        switch (*p) {
            case '-':
                field.left = true;
                break;
            case '+':
                field.plus = true;
                break;
            case ' ':
                field.space = true;
                break;
            case '#':
                field.alternate = true;
                break;
            case '0':
                field.zero = true;
                break;
            case '\'':
            case 'I':
                field.grouping = true;
                break;
            default:
                return p;
        }
    }
}

int parseNumber(const char*& p) {
    int value = 0;
    while (*p >= '0' && *p <= '9') {
        value = std::min(value * 10 + (*p - '0'), 1 << 24);
        ++p;
    }
    return value;
}

const char* parseLength(const char* p, FieldFormat& field) {
    auto take = [&](Length length, const char* text, std::size_t n) {
        field.length = length;
        field.length_text = text;
        return p + n;
    };
    switch (*p) {
        case 'h':
            return p[1] == 'h' ? take(Length::Char, "hh", 2) : take(Length::Short, "h", 1);
        case 'l':
            return p[1] == 'l' ? take(Length::LongLong, "ll", 2) : take(Length::Long, "l", 1);
        case 'L':
            return take(Length::LongDouble, "L", 1);
        case 'q':
            return take(Length::LongLong, "q", 1);
        case 'j':
            return take(Length::IntMax, "j", 1);
        case 'z':
            return take(Length::Size, "z", 1);
        case 'Z':
            return take(Length::Size, "Z", 1);
        case 't':
            return take(Length::PtrDiff, "t", 1);
        default:
            return p;
    }
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the last `length` decimal digits of value (with leading zeros).
void writeDecimal(char* out, std::size_t length, unsigned long long value) {
    char* p = out + length;
    while (p - out >= 2) {
        p -= 2;
        std::memcpy(p, &kDigitPairs[2 * (value % 100)], 2);
        value /= 100;
    }
    if (p != out) *--p = static_cast<char>('0' + value % 10);
}

std::size_t countDecimalDigits(unsigned long long value) {
    for (std::size_t count = 1;; count += 4) {
        if (value < 10) return count;
        if (value < 100) return count + 1;
        if (value < 1000) return count + 2;
        if (value < 10000) return count + 3;
        value /= 10000;
    }
}

// Bases 8 and 16 by shifts, base 10 by constant divisions: a division by a
// base known only at run time is slow.
unsigned bitsPerDigit(unsigned base) {
    return base == 16 ? 4 : 3;
}

std::size_t countDigits(unsigned long long value, unsigned base) {
    if (base == 10) return countDecimalDigits(value);
    std::size_t count = 1;
    for (const unsigned bits = bitsPerDigit(base); (value >>= bits) != 0;) ++count;
    return count;
}

// Bodies are rendered straight into the output. Building text in a local
// buffer and copying it would read back bytes just stored, and such a load
// waits until every earlier store (the record's block may not be in the cache
// yet) has reached the cache.
struct TextBody {
    const char* text;
    std::size_t length;
    void writeFirst(char* out, std::size_t n) const { std::memcpy(out, text, n); }
};

struct DigitsBody {
    unsigned long long value;
    unsigned base;
    const char* digit_set;
    std::size_t length;

    void writeAll(char* out) const {
        if (base == 10) {
            writeDecimal(out, length, value);
            return;
        }
        const unsigned bits = bitsPerDigit(base);
        unsigned long long rest = value;
        for (char* p = out + length; p != out; rest >>= bits) *--p = digit_set[rest & (base - 1)];
    }
    void writeFirst(char* out, std::size_t n) const {
        if (n == length) {
            writeAll(out);
            return;
        }
        char all[64];
        writeAll(all);
        std::memcpy(out, all, n);
    }
};

// A double in "%.Nf" notation, from its exact value: digits before the point
// and the fraction scaled by 10^N, rounded to nearest, ties to even.
struct FixedBody {
    unsigned long long integer;
    unsigned long long fraction;
    int precision;
    std::size_t length;

    void writeAll(char* out) const {
        const std::size_t integer_length = countDecimalDigits(integer);
        writeDecimal(out, integer_length, integer);
        if (precision == 0) return;
        out[integer_length] = '.';
        writeDecimal(out + integer_length + 1, static_cast<std::size_t>(precision), fraction);
    }
    void writeFirst(char* out, std::size_t n) const {
        if (n == length) {
            writeAll(out);
            return;
        }
        char all[48];
        writeAll(all);
        std::memcpy(out, all, n);
    }
};

constexpr unsigned long long kPowersOfTen[] = {1,      10,      100,      1000,      10000,
                                               100000, 1000000, 10000000, 100000000, 1000000000};
constexpr int kMaxFastPrecision = 9;

// The magnitudes below which value × 10^precision fits 63 bits.
constexpr double kFixedLimits[] = {9.0e18, 9.0e17, 9.0e16, 9.0e15, 9.0e14, 9.0e13, 9.0e12, 9.0e11, 9.0e10, 9.0e9};

// Splits a scaled value at the decimal point. A division by a divisor known
// only at run time takes tens of cycles; one instance per precision lets the
// compiler multiply instead.
template <std::size_t Precision>
bool splitScaledBy(unsigned long long scaled, FixedBody& body) {
    constexpr unsigned long long kScale = kPowersOfTen[Precision];
    body.integer = scaled / kScale;
    body.fraction = scaled % kScale;
    return true;
}

template <std::size_t... Precision>
void splitScaled(unsigned long long scaled, std::size_t precision, FixedBody& body, std::index_sequence<Precision...>) {
    (void)((precision == Precision && splitScaledBy<Precision>(scaled, body)) || ...);
}

void splitScaled(unsigned long long scaled, int precision, FixedBody& body) {
    splitScaled(scaled, static_cast<std::size_t>(precision), body, std::make_index_sequence<kMaxFastPrecision + 1>());
}

// The fixed notation of |value| when value × 10^precision fits 63 bits.
bool toFixed(double value, int precision, FixedBody& body) {
    const double magnitude = std::fabs(value);
    if (precision > kMaxFastPrecision || !(magnitude < kFixedLimits[precision])) return false;
    uint64_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    const int biased_exponent = static_cast<int>(bits >> 52);
    uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
    int exponent = -1074;  // value = mantissa × 2^exponent
    if (biased_exponent != 0) {
        mantissa |= uint64_t{1} << 52;
        exponent = biased_exponent - 1075;
    }
    const unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * kPowersOfTen[precision];
    unsigned long long rounded = 0;
    if (exponent >= 0) {
        rounded = static_cast<unsigned long long>(scaled << exponent);
    } else if (exponent > -120) {  // below that the value rounds to zero
        const int shift = -exponent;
        rounded = static_cast<unsigned long long>(scaled >> shift);
        const unsigned __int128 remainder = scaled & ((static_cast<unsigned __int128>(1) << shift) - 1);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        if (remainder > half || (remainder == half && (rounded & 1) != 0)) ++rounded;
    }
    splitScaled(rounded, precision, body);
    body.precision = precision;
    body.length = countDecimalDigits(body.integer) + (precision > 0 ? 1 + static_cast<std::size_t>(precision) : 0);
    return true;
}

// Writes sign/prefix, leading zeros and the body, padded to the width.
template <typename Body>
void emitField(Output& out, const FieldFormat& field, const char* prefix, std::size_t prefix_length, std::size_t zeros,
               const Body& body, bool zero_pad) {
    const std::size_t used = prefix_length + zeros + body.length;
    const std::size_t pad = field.width > 0 && static_cast<std::size_t>(field.width) > used
                                ? static_cast<std::size_t>(field.width) - used
                                : 0;
    if (!field.left && !zero_pad) out.fill(' ', pad);
    out.put(prefix, prefix_length);
    out.fill('0', zeros + (!field.left && zero_pad ? pad : 0));
    const std::size_t n = std::min(body.length, out.room());
    if (n != 0) body.writeFirst(out.position(), n);
    out.advance(static_cast<int>(n));
    if (field.left) out.fill(' ', pad);
}

// The conversion rebuilt as its own format with explicit width and precision.
void buildSingleFormat(char* text, const FieldFormat& field) {
    char* p = text;
    *p++ = '%';
    if (field.left) *p++ = '-';
    if (field.plus) *p++ = '+';
    if (field.space) *p++ = ' ';
    if (field.alternate) *p++ = '#';
    if (field.zero) *p++ = '0';
    if (field.grouping) *p++ = '\'';
    if (field.width > 0) p += std::sprintf(p, "%d", field.width);
    if (field.precision >= 0) p += std::sprintf(p, ".%d", field.precision);
    p = stpcpy(p, field.length_text);
    *p++ = field.conversion;
    *p = '\0';
}

template <typename Value>
void emitWithSnprintf(Output& out, const FieldFormat& field, Value value) {
    char single[64];
    buildSingleFormat(single, field);
    out.advance(std::snprintf(out.position(), out.room() + 1, single, value));
}

// "%d", "%ld", "%u" and the like without flags, width or precision, the
// conversions nearly every log line uses: the digits go straight out.
bool emitPlainDecimal(Output& out, const FieldFormat& field, unsigned long long magnitude, bool negative) {
    const bool plain = field.width == 0 && field.precision < 0 && !field.plus && !field.space && !field.alternate &&
                       field.conversion != 'o' && (field.conversion | 0x20) != 'x';
    if (!plain) return false;
    const std::size_t digits = countDecimalDigits(magnitude);
    if (digits + (negative ? 1 : 0) > out.room()) return false;
    if (negative) out.put("-", 1);
    writeDecimal(out.position(), digits, magnitude);
    out.advance(static_cast<int>(digits));
    return true;
}

void emitInteger(Output& out, const FieldFormat& field, unsigned long long magnitude, bool negative, bool is_signed) {
    if (emitPlainDecimal(out, field, magnitude, negative)) return;
    const char conversion = field.conversion;
    const unsigned base = conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X') ? 16 : 10;
    const DigitsBody digits{magnitude, base, conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef",
                            magnitude == 0 && field.precision == 0 ? 0 : countDigits(magnitude, base)};
    std::size_t zeros = field.precision > 0 && static_cast<std::size_t>(field.precision) > digits.length
                            ? static_cast<std::size_t>(field.precision) - digits.length
                            : 0;
    char prefix[2];
    std::size_t prefix_length = 0;
    if (is_signed && (negative || field.plus || field.space))
        prefix[prefix_length++] = negative ? '-' : field.plus ? '+' : ' ';
    // "#o": the first digit is a zero.
    if (field.alternate && base == 8 && zeros == 0 && magnitude != 0) zeros = 1;
    if (field.alternate && base == 8 && magnitude == 0 && digits.length == 0) zeros = 1;
    if (field.alternate && base == 16 && magnitude != 0) {
        prefix[prefix_length++] = '0';
        prefix[prefix_length++] = conversion;
    }
    emitField(out, field, prefix, prefix_length, zeros, digits, field.zero && field.precision < 0);
}

void emitSigned(Output& out, const FieldFormat& field, long long value) {
    const unsigned long long magnitude =
        value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    emitInteger(out, field, magnitude, value < 0, true);
}

long long fetchSigned(const FieldFormat& field, va_list& args) {
    switch (field.length) {
        case Length::Char:
            return static_cast<signed char>(va_arg(args, int));
        case Length::Short:
            return static_cast<short>(va_arg(args, int));
        case Length::Long:
            return va_arg(args, long);
        case Length::LongLong:
        case Length::LongDouble:
            return va_arg(args, long long);
        case Length::IntMax:
            return va_arg(args, intmax_t);
        case Length::Size:
            return va_arg(args, ssize_t);
        case Length::PtrDiff:
            return va_arg(args, ptrdiff_t);
        case Length::None:
            break;
    }
    return va_arg(args, int);
}

unsigned long long fetchUnsigned(const FieldFormat& field, va_list& args) {
    switch (field.length) {
        case Length::Char:
            return static_cast<unsigned char>(va_arg(args, unsigned));
        case Length::Short:
            return static_cast<unsigned short>(va_arg(args, unsigned));
        case Length::Long:
            return va_arg(args, unsigned long);
        case Length::LongLong:
        case Length::LongDouble:
            return va_arg(args, unsigned long long);
        case Length::IntMax:
            return va_arg(args, uintmax_t);
        case Length::Size:
            return va_arg(args, size_t);
        case Length::PtrDiff:
            return static_cast<unsigned long long>(va_arg(args, ptrdiff_t));
        case Length::None:
            break;
    }
    return va_arg(args, unsigned);
}

void emitDouble(Output& out, const FieldFormat& field, double value) {
    // Alternative forms, grouping, non-finite values and very long fractions
    // are left to snprintf.
    if (!std::isfinite(value) || field.alternate || field.grouping || field.precision > 60) {
        emitWithSnprintf(out, field, value);
        return;
    }
    const char lower = static_cast<char>(field.conversion | 0x20);
    const std::chars_format style = lower == 'f'   ? std::chars_format::fixed
                                    : lower == 'e' ? std::chars_format::scientific
                                                   : std::chars_format::general;
    const int precision = field.precision < 0 ? 6 : field.precision;
    const bool negative = std::signbit(value);
    const char sign = negative ? '-' : field.plus ? '+' : ' ';
    const std::size_t sign_length = (negative || field.plus || field.space) ? 1 : 0;
    const bool upper = field.conversion == 'E' || field.conversion == 'G';
    FixedBody fixed{};
    if (style == std::chars_format::fixed && toFixed(value, precision, fixed)) {
        emitField(out, field, &sign, sign_length, 0, fixed, field.zero);
        return;
    }
    if (field.width == 0) {  // converted in place
        out.put(&sign, sign_length);
        char* const start = out.position();
        const auto result = std::to_chars(start, start + out.room(), std::fabs(value), style, precision);
        if (result.ec == std::errc()) {
            if (upper) std::replace(start, result.ptr, 'e', 'E');
            out.advance(static_cast<int>(result.ptr - start));
            return;
        }
    }
    char body[400];  // the largest double in fixed notation, plus the fraction
    const auto result = std::to_chars(body, body + sizeof body, std::fabs(value), style, precision);
    if (upper) std::replace(body, result.ptr, 'e', 'E');
    const TextBody text{body, static_cast<std::size_t>(result.ptr - body)};
    if (field.width == 0) {  // cut: the sign is already out
        out.put(text.text, text.length);
        return;
    }
    emitField(out, field, &sign, sign_length, 0, text, field.zero);
}

void emitString(Output& out, const FieldFormat& field, const char* text) {
    if (text == nullptr || field.zero) {  // "(null)" and zero flags: snprintf's rules
        emitWithSnprintf(out, field, text);
        return;
    }
    // Measures no further than can matter: the precision, or what fits.
    const std::size_t limit = field.precision >= 0 ? static_cast<std::size_t>(field.precision)
                                                   : std::max(out.room(), static_cast<std::size_t>(field.width));
    emitField(out, field, nullptr, 0, 0, TextBody{text, strnlen(text, limit)}, false);
}

// Renders one conversion, taking its argument. Returns false when the
// conversion is unknown (the caller then copies it as text).
bool emitConversion(Output& out, const FieldFormat& field, va_list& args) {
    switch (field.conversion) {
        case 'd':
        case 'i':
            emitSigned(out, field, fetchSigned(field, args));
            return true;
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            emitInteger(out, field, fetchUnsigned(field, args), false, false);
            return true;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (field.length == Length::LongDouble) {
                emitWithSnprintf(out, field, va_arg(args, long double));
            } else if ((field.conversion | 0x20) == 'a') {
                emitWithSnprintf(out, field, va_arg(args, double));
            } else {
                emitDouble(out, field, va_arg(args, double));
            }
            return true;
        case 'c':
            if (field.length == Length::Long || field.zero) {
                emitWithSnprintf(out, field, va_arg(args, wint_t));
            } else {
                const char c = static_cast<char>(va_arg(args, int));
                emitField(out, field, nullptr, 0, 0, TextBody{&c, 1}, false);
            }
            return true;
        case 's':
            if (field.length == Length::Long) {
                emitWithSnprintf(out, field, va_arg(args, const wchar_t*));
            } else {
                emitString(out, field, va_arg(args, const char*));
            }
            return true;
        case 'p':
            emitWithSnprintf(out, field, va_arg(args, void*));
            return true;
        case 'm':
            emitWithSnprintf(out, field, 0);
            return true;
        case 'n': {
            // Stores the count so far; the pointer's type follows the length.
            void* const target = va_arg(args, void*);
            const long long count = static_cast<long long>(out.written());
            switch (field.length) {
                case Length::Char:
                    *static_cast<signed char*>(target) = static_cast<signed char>(count);
                    break;
                case Length::Short:
                    *static_cast<short*>(target) = static_cast<short>(count);
                    break;
                case Length::Long:
                    *static_cast<long*>(target) = static_cast<long>(count);
                    break;
                case Length::LongLong:
                    *static_cast<long long*>(target) = count;
                    break;
                case Length::IntMax:
                    *static_cast<intmax_t*>(target) = count;
                    break;
                case Length::Size:
                    *static_cast<ssize_t*>(target) = static_cast<ssize_t>(count);
                    break;
                case Length::PtrDiff:
                    *static_cast<ptrdiff_t*>(target) = static_cast<ptrdiff_t>(count);
                    break;
                default:
                    *static_cast<int*>(target) = static_cast<int>(count);
                    break;
            }
            return true;
        }
        case '%':
            out.put("%", 1);
            return true;
        default:
            return false;
    }
}

// The bare conversions nearly every log line is made of: "%d", "%i", "%u",
// "%ld", "%li", "%lu", "%s", "%c" and "%.Nf", without flags or width. They
// are rendered without describing the field first. Returns the format after
// the conversion, or null (nothing taken) for any other conversion.
const char* emitBareConversion(Output& out, const char* p, va_list& args) {
    FieldFormat field;
    auto decimal = [&](char conversion, unsigned long long magnitude, bool negative) {
        field.conversion = conversion;
        emitInteger(out, field, magnitude, negative, conversion != 'u');
    };
    auto signedDecimal = [&](char conversion, long long value) {
        decimal(conversion, value < 0 ? 0ULL - static_cast<unsigned long long>(value) : value, value < 0);
    };
    switch (p[0]) {
        case 'd':
        case 'i':
            signedDecimal(p[0], va_arg(args, int));
            return p + 1;
        case 'u':
            decimal('u', va_arg(args, unsigned), false);
            return p + 1;
        case 'l':
            if (p[1] == 'd' || p[1] == 'i') {
                signedDecimal(p[1], va_arg(args, long));
                return p + 2;
            }
            if (p[1] == 'u') {
                decimal('u', va_arg(args, unsigned long), false);
                return p + 2;
            }
            return nullptr;
        case 's': {
            const char* text = va_arg(args, const char*);
            if (text == nullptr) text = "(null)";
            out.put(text, strnlen(text, out.room()));
            return p + 1;
        }
        case 'c': {
            const char c = static_cast<char>(va_arg(args, int));
            out.put(&c, 1);
            return p + 1;
        }
        case '.':
            if (p[1] >= '0' && p[1] <= '9' && p[2] == 'f') {
                field.precision = p[1] - '0';
                field.conversion = 'f';
                emitDouble(out, field, va_arg(args, double));
                return p + 3;
            }
            return nullptr;
        default:
            return nullptr;
    }
}

// A conversion that names its argument ("%1$d"): the whole format must.
bool isPositional(const char* p) {
    if (*p < '1' || *p > '9') return false;
    while (*p >= '0' && *p <= '9') ++p;
    return *p == '$';
}

// Reads flags, width, precision and length after the '%'; the conversion
// character is left in field.conversion. Width or precision '*' take an
// argument.
const char* parseSpec(const char* p, FieldFormat& field, va_list& args) {
    p = parseFlags(p, field);
    if (*p == '*') {
        field.takes_star = true;
        field.width = va_arg(args, int);
        if (field.width < 0) {
            field.left = true;
            field.width = field.width == INT_MIN ? 0 : -field.width;
        }
        ++p;
    } else {
        field.width = parseNumber(p);
    }
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            field.takes_star = true;
            field.precision = std::max(va_arg(args, int), -1);
            ++p;
        } else {
            field.precision = parseNumber(p);
        }
    }
    p = parseLength(p, field);
    field.conversion = *p;
    return p;
}

}  // namespace

std::size_t formatLogText(char* out_text, std::size_t capacity, const char* format, va_list args_in) {
    Output out(out_text, capacity);
    va_list args;
    va_copy(args, args_in);
    bool took_argument = false;
    const char* p = format;
    for (;;) {
        p = out.copyLiteral(p);
        if (*p == '\0' || out.full()) break;
        const char* const start = p++;
        if (const char* const next = emitBareConversion(out, p, args)) {
            p = next;
            took_argument = true;
            continue;
        }
        if (isPositional(p)) {
            if (!took_argument) {  // arguments by position: vsnprintf handles the whole format
                va_end(args);
                const int n = vsnprintf(out_text, capacity, format, args_in);
                return n < 0 ? (*out_text = '\0', 0) : std::min(static_cast<std::size_t>(n), capacity - 1);
            }
            out.put(start, std::strlen(start));  // mixed forms are invalid: show the rest as text
            break;
        }
        FieldFormat field;
        p = parseSpec(p, field, args);
        if (field.conversion == '\0') {
            out.put(start, static_cast<std::size_t>(p - start));
            break;
        }
        ++p;
        if (!emitConversion(out, field, args)) out.put(start, static_cast<std::size_t>(p - start));
        took_argument = took_argument || field.takes_star || field.conversion != '%';
    }
    va_end(args);
    return out.finish();
}
