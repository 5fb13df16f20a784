/*
 * Walks generated field tables to print a received record image and to fill a request record.
 * printRecord goes through printFields, which recurses into embedded records and hands each plain
 * field to printValue. parseRequestKeys turns a request file's key list into RequestKey entries.
 * fillRecord zeroes the record, then looks up each stored key's field in the table and has
 * storeValue convert the file's value by that field's kind. All access goes through byte offsets
 * from the table.
 */
#include "probe_records.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "config_file_process.h"
#include "request_values.h"

namespace {

// memcpy reads a field at any offset, so a packed record's unaligned fields need no aligned
// pointer.
template <typename T>
T readAt(const unsigned char* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

template <typename T>
void writeAt(unsigned char* bytes, T value) {
    std::memcpy(bytes, &value, sizeof(value));
}

void printValue(std::ostream& out, const RecordField& field, const unsigned char* bytes) {
    switch (field.kind) {
        case FieldKind::Text:
            // Stops at the first NUL or at the field's width, whichever comes first, so text
            // filling the whole field without a terminator prints only its own bytes.
            out.write(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), field.size));
            break;
        case FieldKind::Secret:
            out << "******";
            break;
        case FieldKind::Char:
            // A zero character prints nothing, so an unset character field shows as "Name: " with
            // an empty value.
            if (bytes[0] != 0) out << static_cast<char>(bytes[0]);
            break;
        case FieldKind::Bool:
            out << (bytes[0] != 0 ? 1 : 0);
            break;
        case FieldKind::U8:
            out << static_cast<unsigned>(bytes[0]);
            break;
        case FieldKind::I8:
            // Goes through int8_t so the byte keeps its sign: a stored 255 prints -1, not 255.
            out << static_cast<int>(static_cast<int8_t>(bytes[0]));
            break;
        case FieldKind::U16:
            out << readAt<uint16_t>(bytes);
            break;
        case FieldKind::I16:
            out << readAt<int16_t>(bytes);
            break;
        case FieldKind::U32:
        // Bit sets print as one unsigned 32-bit number.
        case FieldKind::Bits:
            out << readAt<uint32_t>(bytes);
            break;
        case FieldKind::I32:
            out << readAt<int32_t>(bytes);
            break;
        case FieldKind::U64:
            out << readAt<uint64_t>(bytes);
            break;
        case FieldKind::I64:
            out << readAt<int64_t>(bytes);
            break;
        case FieldKind::F64:
            out << readAt<double>(bytes);
            break;
        case FieldKind::Reserved:
        case FieldKind::Record:
            break;
    }
}

void printFields(std::ostream& out, const RecordTable& table, const unsigned char* record, const std::string& prefix) {
    for (const RecordField& field : table) {
        // Reserved fields get no line at all, not even an empty one.
        if (field.kind == FieldKind::Reserved) continue;
        if (field.kind == FieldKind::Record) {
            // Elements of an embedded array lie back to back from the field's offset. With offset
            // 16 and an element size of 40, elements 0, 1 and 2 start at 16, 56 and 96.
            const std::size_t elementSize = field.embedded->size;
            for (uint16_t i = 0; i < field.count; ++i) {
                std::string inner = prefix + field.name;
                // The index is added only for arrays, so a single embedded record prints
                // "Outer.Field" and an array prints "Outer[0].Field". Deeper levels chain their
                // prefixes.
                if (field.count > 1) inner += "[" + std::to_string(i) + "]";
                printFields(out, *field.embedded, record + field.offset + i * elementSize, inner + ".");
            }
            continue;
        }
        out << prefix << field.name << ": ";
        printValue(out, field, record + field.offset);
        out << '\n';
    }
}

// Stores the text of a request file in one field, converted by the field's kind.
void storeValue(const RecordField& field, unsigned char* bytes, const Chameleon& value, bool numericByte) {
    // A '#' key ignores the field's kind and keeps only the low byte of the integer: 300 is stored
    // as 44.
    if (numericByte) {
        bytes[0] = static_cast<unsigned char>(value.toInt());
        return;
    }
    switch (field.kind) {
        case FieldKind::Text:
        case FieldKind::Secret: {
            const std::string& text = value.toString();
            // Copies at most the field's width and adds no terminator. Shorter text stays
            // terminated only because fillRecord has zeroed the record first.
            std::memcpy(bytes, text.data(), text.size() < field.size ? text.size() : field.size);
            break;
        }
        case FieldKind::Char:
            bytes[0] = static_cast<unsigned char>(value.toChar());
            break;
        case FieldKind::Bool:
            bytes[0] = value.toInt() != 0 ? 1 : 0;
            break;
        case FieldKind::U8:
        case FieldKind::I8:
        // A key may name a reserved field; it is stored as one byte like U8.
        case FieldKind::Reserved:
            bytes[0] = static_cast<unsigned char>(value.toInt());
            break;
        case FieldKind::U16:
        case FieldKind::I16:
            // Signed and unsigned share one store: -1 becomes the bit pattern 65535, which I16
            // reads back as -1.
            writeAt(bytes, static_cast<uint16_t>(value.toInt()));
            break;
        case FieldKind::U32:
        case FieldKind::I32:
        case FieldKind::Bits:
            // Parses the text in base 10 rather than going through toInt. Text that does not start
            // with a number stores 0, and strtoul's wrap of a leading minus sign lets "-1" read
            // back as -1 from an I32 field.
            writeAt(bytes, static_cast<uint32_t>(std::strtoul(value.toString().c_str(), nullptr, 10)));
            break;
        case FieldKind::U64:
        case FieldKind::I64:
            // The 64-bit case uses the same text parse, with strtoull.
            writeAt(bytes, static_cast<uint64_t>(std::strtoull(value.toString().c_str(), nullptr, 10)));
            break;
        case FieldKind::F64:
            writeAt(bytes, value.toDouble());
            break;
        // Unreachable from fillRecord, which returns before storing into an embedded record.
        case FieldKind::Record:
            break;
    }
}

}  // namespace

void printRecord(std::ostream& out, const RecordTable& table, const void* record) {
    printFields(out, table, static_cast<const unsigned char*>(record), std::string());
}

std::vector<RequestKey> parseRequestKeys(const char* keys) {
    std::vector<RequestKey> parsed;
    // A null key list is treated like an empty one and gives no keys.
    const std::string text = keys ? keys : "";
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t comma = text.find(',', begin);
        // The last item runs to the end of the text.
        if (comma == std::string::npos) comma = text.size();
        std::string item = trim(text.substr(begin, comma - begin));
        begin = comma + 1;
        // Empty items, as from ",," or a trailing comma, are skipped.
        if (item.empty()) continue;
        RequestKey key;
        // '!' is checked before '#', so "Key#!" sets both flags. With "Key!#", the '!' stays part
        // of the key.
        if (item.back() == '!') {
            key.commandOnly = true;
            item.pop_back();
        }
        if (item.back() == '#') {
            key.numericByte = true;
            item.pop_back();
        }
        const std::size_t arrow = item.find('>');
        // Without '>' both key and field are the whole item. "Price>LimitPrice" reads key Price
        // into field LimitPrice.
        key.key = item.substr(0, arrow);
        key.field = arrow == std::string::npos ? item : item.substr(arrow + 1);
        parsed.push_back(key);
    }
    return parsed;
}

const RequestKey* findRequestKey(const std::vector<RequestKey>& keys, const std::string& name) {
    // With duplicate keys the first one wins.
    for (const RequestKey& key : keys)
        if (key.key == name) return &key;
    return nullptr;
}

std::string fillRecord(const RecordTable& table, void* record, const std::vector<RequestKey>& keys,
                       const RequestValues& values) {
    auto* bytes = static_cast<unsigned char*>(record);
    // The whole record is zeroed, so every field not listed stays zero.
    std::memset(bytes, 0, table.size);
    for (const RequestKey& key : keys) {
        // Keys the command reads itself are never written into the record.
        if (key.commandOnly) continue;
        const RecordField* field = table.field(key.field.c_str());
        // Stops at the first unknown field or embedded-record name. Keys before it have already
        // been stored, so the record is left partly filled.
        if (field == nullptr || field->kind == FieldKind::Record) return key.field;
        storeValue(*field, bytes + field->offset, values.Value(key.key), key.numericByte);
    }
    // An empty name means every listed key was stored.
    return std::string();
}
