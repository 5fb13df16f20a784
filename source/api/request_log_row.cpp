#include "api/request_log_row.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "protocol/record_format.h"
#include "protocol/record_table.h"

namespace request {

namespace {

// Longest text value printed; every request text field is shorter.
constexpr std::size_t kMaxTextValue = 256;
constexpr std::size_t kMaxDirective = 16;
constexpr std::size_t kMaxFieldName = 64;

// One conversion of a row's format: its text ("%.8s") and its letter.
struct Conversion {
    char directive[kMaxDirective];
    char letter;
};

// Reads the conversion starting at `at` (a '%'); returns the position after
// it, or nullptr when the format does not hold a conversion this renderer
// knows there.
const char* readConversion(const char* at, Conversion& conversion) {
    const char* p = at + 1;
    while (*p != '\0' && std::strchr("-+ #0123456789.", *p) != nullptr) ++p;
    while (*p == 'h') ++p;
    if (*p == '\0' || std::strchr("scdufx", *p) == nullptr) return nullptr;
    const auto length = static_cast<std::size_t>(p + 1 - at);
    if (length >= kMaxDirective) return nullptr;
    std::memcpy(conversion.directive, at, length);
    conversion.directive[length] = '\0';
    conversion.letter = *p;
    return p + 1;
}

// Copies the next space-separated name of `names` into `name`; returns the
// position after it, or nullptr when there is none left.
const char* readFieldName(const char* names, char (&name)[kMaxFieldName]) {
    while (*names == ' ') ++names;
    std::size_t length = 0;
    while (names[length] != '\0' && names[length] != ' ') ++length;
    if (length == 0 || length >= kMaxFieldName) return nullptr;
    std::memcpy(name, names, length);
    name[length] = '\0';
    return names + length;
}

bool isSigned(FieldKind kind) {
    switch (kind) {
        case FieldKind::Char:  // char is signed here, as the record's C++ type
        case FieldKind::I8:
        case FieldKind::I16:
        case FieldKind::I32:
        case FieldKind::I64:
            return true;
        default:
            return false;
    }
}

bool isInteger(FieldKind kind) {
    return isSigned(kind) || kind == FieldKind::Bool || kind == FieldKind::U8 || kind == FieldKind::U16 ||
           kind == FieldKind::U32 || kind == FieldKind::U64;
}

// Whether a conversion can print a field of that kind and size.
bool printable(char letter, const RecordField& field) {
    switch (letter) {
        case 's':
            return field.kind == FieldKind::Text || field.kind == FieldKind::Char || field.kind == FieldKind::Secret;
        case 'c':
            return (field.kind == FieldKind::Char || field.kind == FieldKind::U8) && field.size == 1;
        case 'f':
            return field.kind == FieldKind::F64;
        default:  // d u x
            return isInteger(field.kind) && field.size <= 8;
    }
}

// The little-endian integer of the field, sign-extended when its kind is
// signed and `extend` is set.
uint64_t integerOf(const RecordField& field, const unsigned char* bytes, bool extend) {
    uint64_t value = 0;
    for (std::size_t i = field.size; i > 0; --i) value = (value << 8) | bytes[i - 1];
    const unsigned bits = field.size * 8u;
    if (extend && isSigned(field.kind) && bits < 64 && (value >> (bits - 1)) != 0) value |= ~uint64_t{0} << bits;
    return value;
}

// Appends formatted text to a fixed buffer, cutting what does not fit.
class LineWriter {
public:
    LineWriter(char* out, std::size_t size) : m_out(out), m_size(size) {
        if (m_size > 0) m_out[0] = '\0';
    }
    void put(char c) {
        if (m_used + 1 < m_size) {
            m_out[m_used++] = c;
            m_out[m_used] = '\0';
        }
    }
    template <class Value>
    void print(const char* directive, Value value) {
        if (m_used + 1 >= m_size) return;
        const int n = std::snprintf(m_out + m_used, m_size - m_used, directive, value);
        if (n > 0) m_used = std::min(m_size - 1, m_used + static_cast<std::size_t>(n));
    }
    std::size_t used() const { return m_used; }

private:
    char* m_out;
    std::size_t m_size;
    std::size_t m_used = 0;
};

void printValue(LineWriter& line, const Conversion& conversion, const RecordField& field, const unsigned char* record) {
    const unsigned char* bytes = record + field.offset;
    switch (conversion.letter) {
        case 's': {
            if (field.kind == FieldKind::Secret) {
                line.print(conversion.directive, kMaskedSecret);
                return;
            }
            char text[kMaxTextValue + 1];
            const std::size_t length = std::min<std::size_t>(field.size, kMaxTextValue);
            std::memcpy(text, bytes, length);
            text[length] = '\0';
            line.print(conversion.directive, static_cast<const char*>(text));
            return;
        }
        case 'c':
            // A NUL would end the line there and hide every later field: a
            // character that does not print is shown as a blank.
            line.print(conversion.directive, std::isprint(bytes[0]) != 0 ? static_cast<int>(bytes[0]) : ' ');
            return;
        case 'f': {
            double value;
            std::memcpy(&value, bytes, sizeof(value));
            line.print(conversion.directive, value);
            return;
        }
        case 'd':
            line.print(conversion.directive, static_cast<int>(integerOf(field, bytes, true)));
            return;
        default:  // u x: the field's bits, as the record's unsigned value
            line.print(conversion.directive, static_cast<unsigned>(integerOf(field, bytes, false)));
            return;
    }
}

}  // namespace

std::size_t renderLogRow(const LogRow& row, const void* record, char* out, std::size_t outSize) {
    LineWriter line(out, outSize);
    const RecordTable* table = findRecordTable(row.record);
    const auto* image = static_cast<const unsigned char*>(record);
    const char* names = row.fields;
    for (const char* p = row.format; *p != '\0';) {
        Conversion conversion;
        const char* next = *p == '%' ? readConversion(p, conversion) : nullptr;
        if (next == nullptr) {
            line.put(*p++);
            continue;
        }
        p = next;
        char name[kMaxFieldName];
        names = names != nullptr ? readFieldName(names, name) : nullptr;
        const RecordField* field = names != nullptr && table != nullptr ? table->field(name) : nullptr;
        if (field != nullptr && printable(conversion.letter, *field)) printValue(line, conversion, *field, image);
    }
    return line.used();
}

bool checkLogRow(const LogRow& row, const char** problem) {
    const RecordTable* table = findRecordTable(row.record);
    if (table == nullptr) {
        *problem = "no field table for the record";
        return false;
    }
    const char* names = row.fields;
    for (const char* p = row.format; *p != '\0';) {
        if (*p != '%') {
            ++p;
            continue;
        }
        Conversion conversion;
        p = readConversion(p, conversion);
        if (p == nullptr) {
            *problem = "a conversion the renderer does not know";
            return false;
        }
        char name[kMaxFieldName];
        names = names != nullptr ? readFieldName(names, name) : nullptr;
        if (names == nullptr) {
            *problem = "more conversions than fields";
            return false;
        }
        const RecordField* field = table->field(name);
        if (field == nullptr) {
            *problem = "a field the record does not have";
            return false;
        }
        if (!printable(conversion.letter, *field)) {
            *problem = "a conversion that cannot print its field";
            return false;
        }
    }
    char extra[kMaxFieldName];
    if (names != nullptr && readFieldName(names, extra) != nullptr) {
        *problem = "more fields than conversions";
        return false;
    }
    return true;
}

}  // namespace request
