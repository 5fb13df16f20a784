// Per-record field tables: for every record of the protocol, its fields in
// record order, each with its name, kind, offset and size. The tables are
// generated from tools/gen/records.txt (record_ids.h, record_tables.cpp) and
// carry no formatting: the field printer, the test program's printer and the
// language bindings each read them in their own way.
//
// The tables describe bytes, not C++ members: a reader takes a record image
// (a frame body) and reads each field at its offset with memcpy, never through
// a pointer to the packed member.
#ifndef ORVO_RECORD_TABLE_H
#define ORVO_RECORD_TABLE_H

#include <cstddef>
#include <cstdint>

#include "protocol/message_catalogue.h"
#include "protocol/record_ids.h"

enum class FieldKind : uint8_t {
    Text,    // fixed-width text, zero-filled, not zero-terminated when full
    Secret,  // text that never reaches a log: passwords, plain or encrypted
    Char,    // a one-byte code ('0', '1', ...)
    Bool,    // one byte, any non-zero value is true
    U8,      // little-endian integers of 1, 2, 4 and 8 bytes
    I8,
    U16,
    I16,
    U32,
    I32,
    U64,
    I64,
    F64,       // IEEE 754 double, 8 bytes
    Bits,      // a 32-bit word of bit fields
    Reserved,  // bytes without meaning
    Record,    // an embedded record (or `count` of them, back to back)
};

struct RecordTable;

struct RecordField {
    const char* name;
    FieldKind kind;
    uint16_t offset;              // from the start of the record
    uint16_t size;                // bytes of the whole field (every element of an array)
    uint16_t count;               // elements of an embedded record array, else 1
    const RecordTable* embedded;  // the embedded record, kind Record only
};

struct RecordTable {
    const char* name;  // the record's type name, "COrvoRspOrderInsertField"
    uint16_t size;
    bool isUnion;  // the fields are alternative views of the same bytes
    uint16_t fieldCount;
    const RecordField* fields;

    const RecordField* begin() const { return fields; }
    const RecordField* end() const { return fields + fieldCount; }
    // The field of that name, nullptr when the record has none.
    const RecordField* field(const char* fieldName) const;
};

namespace record_table_detail {
extern const RecordTable kRecordTables[kRecordCount];
extern const uint16_t kRecordsByName[kRecordCount];  // indexes of kRecordTables, by name
}  // namespace record_table_detail

inline const RecordTable& recordTable(RecordId id) {
    return record_table_detail::kRecordTables[static_cast<std::size_t>(id)];
}

// Every table, in definition order.
inline const RecordTable* allRecordTables() {
    return record_table_detail::kRecordTables;
}

// The table of a record type name; nullptr when there is none.
const RecordTable* findRecordTable(const char* recordName);

// The table of the record a catalogued message carries; nullptr for a message
// outside the catalogue or one without a record (heartbeats, warm-up).
const RecordTable* recordTableOf(TradeMsgId id);
const RecordTable* recordTableOf(ManagerMsgId id);

#endif
