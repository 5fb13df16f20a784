// Filling and cutting one table of the error catalogue.
#include "errors/error_message_table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

bool ErrorMessageTable::store(const ErrorTableData& data) noexcept {
    // The size is checked over all spans before anything is written, so a short buffer leaves the
    // table untouched.
    if (data.spanTextBytes < spanTextBytes(data.spans, data.spanCount)) return false;

    char* next = data.spanTexts;
    for (std::size_t i = 0; i < data.spanCount; ++i) {
        const ErrorSpan& span = data.spans[i];
        for (unsigned int code = span.first; code <= span.last && code <= m_validLast; ++code) {
            // sprintf returns the length without the terminator, so next steps one byte further:
            // "Stock counter service error 55002" writes 33 and advances 34, matching what
            // spanTextBytes counted.
            const int written = std::sprintf(next, "%s %u", span.prefix, code);
            m_slots[code] = next;
            next += written + 1;
        }
    }
    for (std::size_t i = 0; i < data.messageCount; ++i) {
        const ErrorMessage& message = data.messages[i];
        // Applied after the spans so a listed text wins over a generated one.
        if (message.code <= m_validLast) m_slots[message.code] = message.text;
    }
    return true;
}

bool ErrorMessageTable::cutLongTexts() noexcept {
    for (unsigned int code = 0; code <= m_validLast; ++code) {
        const char* text = m_slots[code];
        if (text == nullptr || std::strlen(text) <= kMaxTextLength) continue;
        // 81 bytes: the first 80 characters and a terminator.
        char* cut = static_cast<char*>(std::malloc(kMaxTextLength + 1));
        if (cut == nullptr) return false;
        std::memcpy(cut, text, kMaxTextLength);
        cut[kMaxTextLength] = '\0';
        m_slots[code] = cut;
    }
    return true;
}
