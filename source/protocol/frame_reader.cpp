#include "protocol/frame_reader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "log/api_log.h"

namespace {

// Longest text of one garbage line; the hex dump that follows shows every
// collected byte.
constexpr std::size_t kGarbageTextSize = 1024;

unsigned frameLengthAt(const char* header) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(header);
    return static_cast<unsigned>(bytes[2]) | (static_cast<unsigned>(bytes[3]) << 8);
}

bool isPrintable(unsigned char c) {
    return c >= 0x20 && c < 0x7F;
}

// A byte as shown in a log line: printable ASCII as it is, the backslash
// doubled, anything else as \xHH.
std::size_t escapedWidth(unsigned char c) {
    if (c == '\\') {
        return 2;
    }
    return isPrintable(c) ? 1 : 4;
}

std::size_t writeEscaped(unsigned char c, char* out) {
    static const char kHex[] = "0123456789ABCDEF";
    if (c == '\\') {
        out[0] = '\\';
        out[1] = '\\';
        return 2;
    }
    if (isPrintable(c)) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    out[0] = '\\';
    out[1] = 'x';
    out[2] = kHex[c >> 4];
    out[3] = kHex[c & 0xF];
    return 4;
}

}  // namespace

std::size_t renderBytesForLog(const char* bytes, std::size_t n, char* out, std::size_t outSize) {
    static const char kEllipsis[] = "...";
    if (outSize == 0) {
        return 0;
    }
    const std::size_t limit = outSize - 1;
    std::size_t total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        total += escapedWidth(static_cast<unsigned char>(bytes[i]));
    }
    // When not everything fits, keep room for "...".
    const std::size_t room = total <= limit ? limit : limit - std::min(limit, sizeof(kEllipsis) - 1);
    std::size_t written = 0;
    std::size_t i = 0;
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (written + escapedWidth(c) > room) {
            break;
        }
        written += writeEscaped(c, out + written);
    }
    if (i < n) {
        const std::size_t dots = std::min(limit - written, sizeof(kEllipsis) - 1);
        std::memcpy(out + written, kEllipsis, dots);
        written += dots;
    }
    out[written] = '\0';
    return written;
}

void LogFrameReportSink::garbage(const char* bytes, std::size_t stored, std::size_t count) {
    char text[kGarbageTextSize];
    renderBytesForLog(bytes, stored, text, sizeof(text));
    const int shownCount = count > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(count);
    API_LOG_INFO("error msg len %d,error msg:%s", shownCount, text);
    WiresharkPrint(bytes, stored);
}

void LogFrameReportSink::oversized(unsigned /*length*/) {
    API_LOG_INFO("body len > 1024");
}

void LogFrameReportSink::streamEnded(long result, int err) {
    char reason[128];
    const char* text = strerror_r(err, reason, sizeof(reason));
    if (result == StreamClosed) {
        API_LOG_INFO("errno %d: %s", err, text);
    } else {
        API_LOG_ERROR("errno %d: %s", err, text);
    }
}

LogFrameReportSink& LogFrameReportSink::instance() {
    static LogFrameReportSink sink;
    return sink;
}

FrameReader::FrameReader(FrameReportSink* sink) : m_sink(sink ? sink : &LogFrameReportSink::instance()) {}

void FrameReader::reset() {
    m_begin = 0;
    m_end = 0;
    m_garbageCount = 0;
}

long FrameReader::readFrame(ByteSource& source, char* frame, bool waitForData) {
    for (;;) {
        const long start = findFrameStart(source, waitForData);
        if (start <= 0) {
            return start;
        }
        reportGarbage();

        const long header = fill(source, kFrameLookahead, waitForData);
        if (header <= 0) {
            return header;  // rest not here yet: -2; closed inside a header: 0; error: -1
        }
        const unsigned length = frameLengthAt(m_buffer + m_begin);
        if (length > kMaxFrameLength || length < kMinFrameLength) {
            if (length > kMaxFrameLength) {
                m_sink->oversized(length);
            }
            collectGarbage(m_buffer + m_begin + 1, kFrameLookahead - 1);
            m_begin += kFrameLookahead;
            continue;
        }

        const long body = fill(source, length, waitForData);
        if (body == StreamNoData) {
            return StreamNoData;  // the started frame stays buffered for the next call
        }
        if (body <= 0) {
            return StreamError;  // a frame cut short is lost either way
        }
        std::memcpy(frame, m_buffer + m_begin, length);
        std::memset(frame + length, 0, kMaxFrameLength - length);
        m_begin += length;
        return static_cast<long>(length);
    }
}

// Positions m_begin on the next '_', collecting the bytes before it as
// garbage. Returns 1 when found, otherwise the source's result.
long FrameReader::findFrameStart(ByteSource& source, bool waitForData) {
    for (;;) {
        const char* from = m_buffer + m_begin;
        const auto* sync = static_cast<const char*>(std::memchr(from, kFrameSyncByte, m_end - m_begin));
        if (sync) {
            collectGarbage(from, static_cast<std::size_t>(sync - from));
            m_begin = static_cast<std::size_t>(sync - m_buffer);
            return 1;
        }
        collectGarbage(from, m_end - m_begin);
        m_begin = m_end = 0;
        const long got = refill(source);
        if (got == StreamNoData && !waitForData) {
            return StreamNoData;
        }
        if (got == StreamClosed || got == StreamError) {
            return got;
        }
    }
}

// Reads until `needed` bytes from m_begin are buffered. Returns 1, the
// source's StreamClosed / StreamError, or StreamNoData when the source has
// nothing now and the caller does not wait (what was read stays buffered).
long FrameReader::fill(ByteSource& source, std::size_t needed, bool waitForData) {
    while (m_end - m_begin < needed) {
        if (m_begin + needed > kBufferSize) {
            std::memmove(m_buffer, m_buffer + m_begin, m_end - m_begin);
            m_end -= m_begin;
            m_begin = 0;
        }
        const long got = refill(source);
        if (got == StreamClosed || got == StreamError) {
            return got;
        }
        if (got == StreamNoData && !waitForData) {
            return StreamNoData;
        }
    }
    return 1;
}

// One read into the free tail of the buffer.
long FrameReader::refill(ByteSource& source) {
    const long got = source.readSome(m_buffer + m_end, kBufferSize - m_end);
    if (got > 0) {
        m_end += std::min(static_cast<std::size_t>(got), kBufferSize - m_end);
        return got;
    }
    if (got == StreamClosed || got == StreamError) {
        // A read of 0 bytes sets no errno: what errno holds then is left
        // from an earlier call (the last "try again" read, 11).
        m_sink->streamEnded(got, got == StreamClosed ? 0 : errno);
        return got;
    }
    return StreamNoData;
}

void FrameReader::collectGarbage(const char* bytes, std::size_t n) {
    if (n == 0) {
        return;
    }
    const std::size_t stored = std::min(m_garbageCount, kMaxFrameLength);
    const std::size_t copied = std::min(n, kMaxFrameLength - stored);
    std::memcpy(m_garbage + stored, bytes, copied);
    m_garbageCount += n;
}

void FrameReader::reportGarbage() {
    if (m_garbageCount == 0) {
        return;
    }
    m_sink->garbage(m_garbage, std::min(m_garbageCount, kMaxFrameLength), m_garbageCount);
    m_garbageCount = 0;
}
