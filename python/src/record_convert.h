// Conversions between the protocol's records and Python dicts, by walking the
// generated per-record field tables: no field of any record is named here.
//
// Output: one entry per field (reserved bytes left out); text as str (UTF-8,
// up to the first zero byte), one-byte codes as one-character str, integers,
// floats, bools, embedded records as dicts (lists of dicts for arrays).
// Input: the same shapes; text may also be bytes. Too-long text, an unknown
// field name or a value out of range raises ValueError (or TypeError for a
// value of the wrong type) naming the record, the field and its limit.
#ifndef ORVO_PY_RECORD_CONVERT_H
#define ORVO_PY_RECORD_CONVERT_H

#include <pybind11/pybind11.h>

#include "record_table.h"

namespace orvo_py {

// The table of a public record type; throws when the tables and the compiled
// record disagree in size (the module and the library were built apart).
const RecordTable& tableOf(const char* recordName, std::size_t recordSize);

pybind11::dict recordToDict(const RecordTable& table, const void* record);

// Fills `record` (zeroed first) from a mapping and/or keyword arguments; either may be None.
void recordFromPython(const RecordTable& table, pybind11::handle mapping, pybind11::handle kwargs, void* record);

}  // namespace orvo_py

#endif
