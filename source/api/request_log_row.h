// The verbose log line of a request record as data: the line's text with one
// printf conversion per value, and the record fields the values come from,
// read through the record's generated field table. One renderer serves every
// record, so a line cannot read a field the record does not have or read a
// text field beyond its end.
#ifndef ORVO_REQUEST_LOG_ROW_H
#define ORVO_REQUEST_LOG_ROW_H

#include <cstddef>

namespace request {

struct LogRow {
    const char* record;  // the record type whose field table names the fields
    const char* format;  // the line; conversions %s %c %d %u %x %f, with flags, precision and h
    const char* fields;  // the field of each conversion, in order, separated by spaces
};

// Renders `row` for the record image at `record` into `out` (always
// terminated). A text field is printed from a terminated copy of its bytes.
// Returns the characters written, without the terminator.
std::size_t renderLogRow(const LogRow& row, const void* record, char* out, std::size_t outSize);

// Whether every conversion of `row` has a field of the record whose kind it
// can print, and every field a conversion; `problem` names the first fault.
bool checkLogRow(const LogRow& row, const char** problem);

// Every row of the request records' log lines (request_logs.cpp).
struct LogRowList {
    const LogRow* const* rows;
    std::size_t count;
};
LogRowList requestLogRows();

}  // namespace request

#endif
