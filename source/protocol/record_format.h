// How the library's log lines show record fields: the formatting half of the
// field tables (record_table.h), shared by the field printer and the verbose
// request lines.
//
//   text      "%.<width>s"  (an unterminated field prints in full, never beyond)
//   secret    "******"      whatever the field holds: passwords never reach a log
//   char      "%c"          a blank when the byte is not printable
//   bool, u8, i8, i32  "%d";  u16 "%hu";  i16 "%hd";  u32, bits "%u";
//   u64 "%lu";  i64 "%ld";  f64 "%f"
//   reserved  not shown
//   record    each field of the embedded record, labelled "Outer.Inner" or
//             "Outer[i].Inner" for an array
//
// A record image may be shorter than its record (a short frame): the missing
// bytes read as zero, nothing is read beyond the image.
#ifndef ORVO_RECORD_FORMAT_H
#define ORVO_RECORD_FORMAT_H

#include <cstddef>

#include "protocol/record_table.h"

// Shown instead of a secret field's bytes in every log line.
inline constexpr char kMaskedSecret[] = "******";

// Appends text to a caller's fixed buffer, always zero-terminated, silently
// cut at the capacity.
class LineWriter {
public:
    LineWriter(char* out, std::size_t capacity);

    void append(const char* text);
    void appendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // "\t<label>[<value>]" for one field (several for an embedded record; none
    // for a reserved one). `label` defaults to the field's name.
    void appendField(const RecordField& field, const void* image, std::size_t imageLength, const char* label = nullptr);
    // appendField for every field of the table, in record order.
    void appendFields(const RecordTable& table, const void* image, std::size_t imageLength);

    const char* text() const { return m_out; }
    std::size_t length() const { return m_length; }

private:
    void appendValue(const RecordField& field, const unsigned char* bytes);
    void appendEmbedded(const RecordField& field, const unsigned char* image, std::size_t imageLength,
                        const char* label);

    char* m_out;
    std::size_t m_capacity;
    std::size_t m_length = 0;
};

// Overwrites every secret field inside the first `length` bytes of a record
// image with '*' (embedded records included), so that a copy of a frame can be
// dumped. Bytes beyond `length` are not touched.
void maskSecrets(const RecordTable& table, void* image, std::size_t length);

#endif
