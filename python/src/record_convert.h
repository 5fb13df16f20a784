// Conversions between the protocol's records and Python dicts, by walking the
// generated per-record field tables: no field of any record is named here.
//
// Output: one entry per field (reserved bytes left out); text up to the first
// zero byte, as str decoded with the codec's encoding (undecodable bytes
// replaced) or as the bytes themselves; one-byte codes as one-character str
// whose code point is the byte (0x80 reads back as "\x80"; zero as ""),
// integers, floats, bools, embedded records as dicts (lists of dicts for
// arrays).
// Input: the same shapes; text may also be bytes (sent as they are), str is
// encoded with the codec's encoding; a code may also be an int 0..255 or one
// byte. Too-long text, text the encoding cannot represent, an unknown field
// name, a value out of range, NaN or an infinite float raises ValueError;
// a value of the wrong type (True for an int, "0" for a yes/no field) raises
// TypeError; each names the record, the field and its limit.
#ifndef ORVO_PY_RECORD_CONVERT_H
#define ORVO_PY_RECORD_CONVERT_H

#include <pybind11/pybind11.h>

#include <string>

#include "protocol/record_table.h"

namespace orvo_py {

// How text fields meet Python: the encoding of str (a Python codec name),
// and whether text fields are read as bytes.
struct TextCodec {
    std::string encoding = "gb18030";
    bool textAsBytes = false;
};

// Checks that Python knows the encoding; raises LookupError otherwise.
TextCodec makeTextCodec(const std::string& encoding, bool textAsBytes);
pybind11::str decodeText(const TextCodec& codec, const char* text, std::size_t length);
// A one-byte code as the one-character str of that code point ("" for zero).
pybind11::str codeText(unsigned char code);

// The table of a public record type; throws when the tables and the compiled
// record disagree in size (the module and the library were built apart).
const RecordTable& tableOf(const char* recordName, std::size_t recordSize);

pybind11::dict recordToDict(const RecordTable& table, const void* record, const TextCodec& codec);

// Fills `record` (zeroed first) from a mapping and/or keyword arguments; either may be None.
void recordFromPython(const RecordTable& table, pybind11::handle mapping, pybind11::handle kwargs, void* record,
                      const TextCodec& codec);

// Where a value goes, for the messages: "<record>.<field>".
struct ValuePlace {
    const char* record;
    const char* field;
};

// One value checked as record fields are, for members that are not record
// fields (ConfigParam's).
template <typename T>
T integerFrom(ValuePlace place, pybind11::handle value);
bool yesNoFrom(ValuePlace place, pybind11::handle value);
std::string bytesFrom(ValuePlace place, pybind11::handle value, const TextCodec& codec);
unsigned char codeFrom(ValuePlace place, pybind11::handle value);

}  // namespace orvo_py

#endif
