// printf-style formatting for log records, on the logging thread's hot path.
#ifndef ORVO_LOG_FORMAT_H
#define ORVO_LOG_FORMAT_H

#include <cstdarg>
#include <cstddef>

// Formats like vsnprintf into out[0, capacity - 1) and terminates the text
// (capacity must be at least 1). Returns the number of characters written,
// which is less than capacity; a longer text is cut. Integers, characters,
// strings and finite doubles in f, e and g notation are rendered here without
// the C library's printf machinery; every other conversion is rendered by
// snprintf, one conversion at a time, so the output matches vsnprintf.
std::size_t formatLogText(char* out, std::size_t capacity, const char* format, va_list args);

#endif
