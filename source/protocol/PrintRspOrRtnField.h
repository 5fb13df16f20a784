// The field printer: renders a received answer, error return or push as one
// log line, field by field, so that the counter's traffic can be traced in the
// log when verbose logging is on. Also the masked hex dump of whole frames.
//
// Lines look like
//   [TID_RSP_ORDER_INSERT] COrvoRspOrderInsertField:\tOrderSysID[7]\tUserLocalID[42]...
// One printer row per record type names the message identifiers it prints,
// the record and the fields shown; the fields are read through the generated
// field tables (record_table.h) and formatted by record_format.h. Passwords
// are always masked, in lines and in dumps.
//
// Thread-safe: the printer holds no state and only calls the logger. Nothing
// is formatted when the process-wide logger does not exist.
#ifndef ORVO_PRINT_RSP_OR_RTN_FIELD_H
#define ORVO_PRINT_RSP_OR_RTN_FIELD_H

#include <cstddef>
#include <cstdint>

#include "protocol/record_table.h"

// Frames to the counter start with the 16-byte request header, frames from it
// with the 20-byte response header.
enum class FrameDirection : uint8_t { ToCounter, FromCounter };
// The identifier space of a frame: query and trade channels, or manager and
// common-function channels.
enum class MessageSpace : uint8_t { Trade, Manager };

class PrintRspOrRtnField {
public:
    // The process-wide instance, created on first call and never destroyed.
    static PrintRspOrRtnField* getInstance();

    // `frame` is a whole received frame (response header, then the record).
    // Without a length, the header's MessageLength bounds what is read; a
    // frame shorter than its record prints the missing bytes as zero.
    void printTIDField(int tid, const char* frame) const;
    void printTIDField(int tid, const char* frame, std::size_t frameLength) const;
    void printMIDField(int mid, const char* frame) const;
    void printMIDField(int mid, const char* frame, std::size_t frameLength) const;

    // The name of a message identifier as the lines show it; "UNKNOWN_TID" /
    // "UNKNOWN_MID" for one the catalogue does not name.
    static const char* getStrTidByIntTid(int tid);
    static const char* getStrMidByIntMid(int mid);

    // The text printTIDField / printMIDField would log for a record body
    // (without the logger's prefix), into `out`; returns its length. Heartbeat
    // and unknown identifiers give their one-line messages.
    static std::size_t formatTIDLine(int tid, const void* body, std::size_t bodyLength, char* out,
                                     std::size_t capacity);
    static std::size_t formatMIDLine(int mid, const void* body, std::size_t bodyLength, char* out,
                                     std::size_t capacity);

    // "<RecordName>:\t<Field>[<value>]..." for any record, every field but the
    // reserved ones, secrets masked: the verbose line of a record that has no
    // printer row (requests, for instance). Returns the length.
    static std::size_t formatRecordLine(const RecordTable& table, const void* record, std::size_t recordLength,
                                        char* out, std::size_t capacity);

    // Hex dump of a whole frame (WiresharkPrint rows at LL_INFO) from a copy
    // in which every secret field of the frame's record is masked.
    static void dumpFrame(const void* frame, std::size_t length, FrameDirection direction, MessageSpace space);

private:
    PrintRspOrRtnField() = default;
};

#endif
