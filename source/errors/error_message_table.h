// One table of the error catalogue: message texts indexed directly by code.
//
// A table is described by constant data (texts listed code by code, plus
// spans of codes whose texts are generated as "<prefix> <code>") and filled
// once into a flat array of text pointers, so that a lookup is one range
// check and one array read. Filling is not thread-safe; ApiErrorMsg
// serialises it and publishes the result.
#ifndef ORVO_ERROR_MESSAGE_TABLE_H
#define ORVO_ERROR_MESSAGE_TABLE_H

#include <cstddef>
#include <string>

// One code with its text.
struct ErrorMessage {
    unsigned int code;
    const char* text;
};

// The codes first..last (inclusive), each with the text "<prefix> <code>".
struct ErrorSpan {
    unsigned int first;
    unsigned int last;
    const char* prefix;
};

// Everything one table is filled from. spanTexts is where the texts
// generated from the spans are written; it must hold spanTextBytes(spans).
struct ErrorTableData {
    const ErrorMessage* messages;
    std::size_t messageCount;
    const ErrorSpan* spans;
    std::size_t spanCount;
    char* spanTexts;
    std::size_t spanTextBytes;
};

constexpr std::size_t decimalDigits(unsigned int value) {
    std::size_t digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// Bytes needed for the texts of a span list, terminators included.
constexpr std::size_t spanTextBytes(const ErrorSpan* spans, std::size_t count) {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t prefixLength = std::char_traits<char>::length(spans[i].prefix);
        for (unsigned int code = spans[i].first; code <= spans[i].last; ++code) {
            bytes += prefixLength + 1 + decimalDigits(code) + 1;
        }
    }
    return bytes;
}

template <std::size_t N>
constexpr std::size_t spanTextBytes(const ErrorSpan (&spans)[N]) {
    return spanTextBytes(spans, N);
}

// The data of a table with texts listed and generated.
template <std::size_t M, std::size_t S, std::size_t B>
constexpr ErrorTableData makeErrorTableData(const ErrorMessage (&messages)[M], const ErrorSpan (&spans)[S],
                                            char (&spanTexts)[B]) {
    return {messages, M, spans, S, spanTexts, B};
}

class ErrorMessageTable {
public:
    // Longest text a lookup returns: the message field of a response holds
    // 80 characters and its terminator.
    static constexpr std::size_t kMaxTextLength = 80;

    // slots must hold validLast + 1 null pointers and outlive the table.
    constexpr ErrorMessageTable(const char** slots, unsigned int validFirst, unsigned int validLast) noexcept
        : m_slots(slots), m_validFirst(validFirst), m_validLast(validLast) {}

    // Writes the span texts, then the listed texts, so a listed text
    // replaces a generated one and a later listing of a code replaces an
    // earlier one. Codes above the lookup-valid range are skipped. Returns
    // false, storing nothing, when data.spanTexts is too small.
    bool store(const ErrorTableData& data) noexcept;

    // Replaces every stored text longer than kMaxTextLength with a newly
    // allocated copy of its first kMaxTextLength characters. The copies are
    // never freed. Returns false, leaving the rest unchecked, when an
    // allocation fails.
    bool cutLongTexts() noexcept;

    bool isLookupValid(unsigned int code) const noexcept { return code >= m_validFirst && code <= m_validLast; }

    // The text of code, or null when the code has none or lies outside the
    // lookup-valid range.
    const char* find(unsigned int code) const noexcept { return isLookupValid(code) ? m_slots[code] : nullptr; }

    // The text of code, or else the fallback table's text; null without
    // asking the fallback when the code lies outside this table's range.
    const char* findWithFallback(unsigned int code, const ErrorMessageTable& fallback) const noexcept {
        if (!isLookupValid(code)) return nullptr;
        const char* text = m_slots[code];
        return text != nullptr ? text : fallback.find(code);
    }

private:
    const char** m_slots;
    unsigned int m_validFirst;
    unsigned int m_validLast;
};

#endif
