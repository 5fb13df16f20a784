/*
 * Turns a binary record image into one line of tab-separated name[value] entries, driven by a
 * RecordTable that gives each field's kind, offset and size. LineWriter writes into a caller-owned
 * buffer and silently cuts output at capacity. appendFields calls appendField for each field,
 * which either formats a scalar through appendValue or flattens an embedded record through
 * appendEmbedded with dotted labels. Fields partly or wholly beyond the image length are read as
 * zero. maskSecrets separately overwrites Secret bytes in place with '*', recursing into embedded
 * records the same way.
 */
#include "protocol/record_format.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Largest field value shown; longer fields (none today) are cut.
constexpr std::size_t kMaxValueBytes = 1024;
constexpr std::size_t kMaxLabel = 128;

// Bytes of [offset, offset + size) present in an image of `length` bytes.
std::size_t presentBytes(std::size_t offset, std::size_t size, std::size_t length) {
    // Example: offset 10, size 8, length 14 gives 4; an offset at or past the end gives 0, so
    // callers never copy past the image.
    return offset >= length ? 0 : std::min(size, length - offset);
}

template <typename T>
T readValue(const unsigned char* bytes) {
    T value;
    // memcpy reads from any alignment without breaking aliasing rules, which a pointer cast would
    // not allow.
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

}  // namespace

LineWriter::LineWriter(char* out, std::size_t capacity) : m_out(out), m_capacity(capacity) {
    // Keeps the buffer a valid empty string even if nothing is ever appended; a zero capacity is
    // never written.
    if (m_capacity > 0) m_out[0] = '\0';
}

void LineWriter::append(const char* text) {
    appendFormat("%s", text);
}

void LineWriter::appendFormat(const char* format, ...) {
    // Stops once only the terminator's slot is left.
    if (m_length + 1 >= m_capacity) return;
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(m_out + m_length, m_capacity - m_length, format, args);
    va_end(args);
    // vsnprintf returns the untruncated length, so it is clamped. Example: capacity 10, length 6,
    // six chars written returns 6 but only three fit, so length becomes 9.
    if (written > 0) m_length = std::min(m_length + static_cast<std::size_t>(written), m_capacity - 1);
}

void LineWriter::appendValue(const RecordField& field, const unsigned char* bytes) {
    switch (field.kind) {
        case FieldKind::Text:
            // The precision stops at the first NUL or at the field size, whichever comes first, so
            // text need not be terminated.
            appendFormat("%.*s", static_cast<int>(std::min<std::size_t>(field.size, kMaxValueBytes)),
                         reinterpret_cast<const char*>(bytes));
            break;
        case FieldKind::Secret:
            append(kMaskedSecret);
            break;
        case FieldKind::Char: {
            const unsigned char c = bytes[0];
            // Bytes outside printable ASCII are shown as a space.
            appendFormat("%c", (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : ' ');
            break;
        }
        case FieldKind::Bool:
        case FieldKind::U8:
            appendFormat("%d", static_cast<int>(bytes[0]));
            break;
        case FieldKind::I8:
            appendFormat("%d", static_cast<int>(static_cast<int8_t>(bytes[0])));
            break;
        case FieldKind::U16:
            appendFormat("%hu", readValue<uint16_t>(bytes));
            break;
        case FieldKind::I16:
            appendFormat("%hd", readValue<int16_t>(bytes));
            break;
        case FieldKind::U32:
        case FieldKind::Bits:
            // Bits fields print as their raw unsigned value.
            appendFormat("%u", readValue<uint32_t>(bytes));
            break;
        case FieldKind::I32:
            appendFormat("%d", readValue<int32_t>(bytes));
            break;
        case FieldKind::U64:
            appendFormat("%lu", static_cast<unsigned long>(readValue<uint64_t>(bytes)));
            break;
        case FieldKind::I64:
            appendFormat("%ld", static_cast<long>(readValue<int64_t>(bytes)));
            break;
        case FieldKind::F64:
            appendFormat("%f", readValue<double>(bytes));
            break;
        case FieldKind::Reserved:
        case FieldKind::Record:
            break;
    }
}

void LineWriter::appendField(const RecordField& field, const void* image, std::size_t imageLength, const char* label) {
    if (field.kind == FieldKind::Reserved) return;
    const char* name = label ? label : field.name;
    const auto* bytes = static_cast<const unsigned char*>(image);
    if (field.kind == FieldKind::Record) {
        appendEmbedded(field, bytes, imageLength, name);
        return;
    }
    // The zero-filled copy means bytes missing from a short image print as zero. The scalar kinds
    // read at most eight bytes, which the buffer always holds.
    unsigned char value[kMaxValueBytes + 1] = {};
    const std::size_t shown = std::min<std::size_t>(field.size, kMaxValueBytes);
    const std::size_t present = presentBytes(field.offset, shown, imageLength);
    if (present > 0) std::memcpy(value, bytes + field.offset, present);
    appendFormat("\t%s[", name);
    appendValue(field, value);
    append("]");
}

void LineWriter::appendEmbedded(const RecordField& field, const unsigned char* image, std::size_t imageLength,
                                const char* label) {
    const RecordTable& inner = *field.embedded;
    for (std::size_t i = 0; i < field.count; ++i) {
        const std::size_t at = field.offset + i * inner.size;
        // An element starting past the image gets a null pointer and zero length, so each of its
        // sub-fields prints as zeros and is never read.
        const unsigned char* element = at < imageLength ? image + at : nullptr;
        const std::size_t elementLength = presentBytes(at, inner.size, imageLength);
        for (const RecordField& sub : inner) {
            char name[kMaxLabel];
            // Arrays get indexed labels such as "addr[1].port"; a single element gives
            // "addr.port". Labels longer than kMaxLabel are cut by snprintf.
            if (field.count > 1)
                std::snprintf(name, sizeof name, "%s[%zu].%s", label, i, sub.name);
            else
                std::snprintf(name, sizeof name, "%s.%s", label, sub.name);
            appendField(sub, element, elementLength, name);
        }
    }
}

void LineWriter::appendFields(const RecordTable& table, const void* image, std::size_t imageLength) {
    for (const RecordField& field : table) appendField(field, image, imageLength);
}

void maskSecrets(const RecordTable& table, void* image, std::size_t length) {
    auto* bytes = static_cast<unsigned char*>(image);
    for (const RecordField& field : table) {
        if (field.kind == FieldKind::Secret) {
            const std::size_t present = presentBytes(field.offset, field.size, length);
            if (present > 0) std::memset(bytes + field.offset, '*', present);
        } else if (field.kind == FieldKind::Record) {
            for (std::size_t i = 0; i < field.count; ++i) {
                const std::size_t at = field.offset + i * field.embedded->size;
                // Later elements start even further out, so the loop stops at the first one that
                // begins past the image.
                if (at >= length) break;
                maskSecrets(*field.embedded, bytes + at, presentBytes(at, field.embedded->size, length));
            }
        }
    }
}
