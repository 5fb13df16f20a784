// Reading and writing records by their field tables: the probe prints every
// received record and fills every request record from a request file without
// a hand-written field list, walking the per-record tables generated from
// tools/gen/records.txt.
#ifndef ORVO_PROBE_RECORDS_H
#define ORVO_PROBE_RECORDS_H

#include <ostream>
#include <string>
#include <vector>

#include "protocol/record_table.h"
#include "request_values.h"

// Writes one "Name: value" line per field of the record image. Reserved bytes
// are skipped, secrets are masked, embedded records are printed field by field
// with "Outer[i]." in front of each name.
void printRecord(std::ostream& out, const RecordTable& table, const void* record);

// One entry of a request file's key list: the key read from the file, the
// record field it fills, whether the value is a decimal number stored in a
// one-byte field whatever the field's kind, and whether the command reads it
// itself instead of storing it in the record.
struct RequestKey {
    std::string key;
    std::string field;
    bool numericByte = false;
    bool commandOnly = false;
};

// Parses a key list "Key,Key>Field,Key#,Key!": '>' names a field spelt
// differently from the key, a trailing '#' stores the decimal value in the
// field's byte, a trailing '!' marks a key the command reads itself.
std::vector<RequestKey> parseRequestKeys(const char* keys);

// The key of `keys` named `name`, or nullptr.
const RequestKey* findRequestKey(const std::vector<RequestKey>& keys, const std::string& name);

// Zeroes the record, then fills each listed field from the values: a character
// field takes the value's first character, an integer field its decimal value,
// a price or amount its floating value, a text field the value cut to the
// field's width. A key missing from the file leaves its field zero. Returns the
// name of the first listed field the record does not have (a fault of the key
// list), or an empty text.
std::string fillRecord(const RecordTable& table, void* record, const std::vector<RequestKey>& keys,
                       const RequestValues& values);

#endif
