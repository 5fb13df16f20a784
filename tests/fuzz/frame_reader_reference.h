// A plain byte-at-a-time model of cutting a stream into frames, and a driver
// that runs the real FrameReader over the same stream in arbitrary pieces.
// Both produce one transcript (frames, garbage reports, oversize reports,
// end of stream), which must be identical.
#ifndef ORVO_TESTS_FRAME_READER_REFERENCE_H
#define ORVO_TESTS_FRAME_READER_REFERENCE_H

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "protocol/frame_reader.h"

namespace frame_reference {

// Transcript entries: "frame <bytes>", "garbage <count> <first 1024 bytes>",
// "oversized <length>", "end <result>".
using Transcript = std::vector<std::string>;

inline std::string entry(const char* kind, const std::string& detail) {
    return std::string(kind) + " " + detail;
}

// The model: one byte at a time, the stream ends with a close.
inline Transcript referenceTranscript(const std::string& stream) {
    Transcript out;
    std::size_t pos = 0;
    std::string garbage;
    std::size_t garbageCount = 0;
    auto addGarbage = [&](const std::string& bytes) {
        for (char c : bytes) {
            if (garbage.size() < kMaxFrameLength) garbage.push_back(c);
            ++garbageCount;
        }
    };
    for (;;) {
        while (pos < stream.size() && static_cast<unsigned char>(stream[pos]) != kFrameSyncByte) {
            addGarbage(stream.substr(pos, 1));
            ++pos;
        }
        if (pos == stream.size()) {
            out.push_back(entry("end", "0"));
            return out;
        }
        if (garbageCount > 0) {
            out.push_back(entry("garbage", std::to_string(garbageCount) + " " + garbage));
            garbage.clear();
            garbageCount = 0;
        }
        if (stream.size() - pos < kFrameLookahead) {
            out.push_back(entry("end", "0"));
            return out;
        }
        const auto lo = static_cast<unsigned char>(stream[pos + 2]);
        const auto hi = static_cast<unsigned char>(stream[pos + 3]);
        const unsigned length = lo | (hi << 8);
        if (length > kMaxFrameLength || length < kMinFrameLength) {
            if (length > kMaxFrameLength) out.push_back(entry("oversized", std::to_string(length)));
            addGarbage(stream.substr(pos + 1, 3));
            pos += kFrameLookahead;
            continue;
        }
        if (stream.size() - pos < length) {
            out.push_back(entry("end", "-1"));
            return out;
        }
        out.push_back(entry("frame", stream.substr(pos, length)));
        pos += length;
    }
}

// Serves a stream in given pieces; "nothing now" between pieces; a close at
// the end.
class PieceSource : public ByteSource {
public:
    PieceSource(const std::string& stream, std::vector<std::size_t> pieces)
        : m_stream(stream), m_pieces(std::move(pieces)) {}

    long readSome(char* dst, std::size_t capacity) override {
        ++m_reads;
        if (m_pos == m_stream.size()) {
            errno = 0;
            return StreamClosed;
        }
        if (m_pieceLeft == 0) {
            if (m_gapPending) {
                m_gapPending = false;
                return StreamNoData;
            }
            m_pieceLeft = m_next < m_pieces.size() ? m_pieces[m_next++] : m_stream.size();
            m_pieceLeft = std::max<std::size_t>(1, std::min(m_pieceLeft, m_stream.size() - m_pos));
        }
        const std::size_t n = std::min(capacity, m_pieceLeft);
        std::memcpy(dst, m_stream.data() + m_pos, n);
        m_pos += n;
        m_pieceLeft -= n;
        if (m_pieceLeft == 0) m_gapPending = true;
        return static_cast<long>(n);
    }

    std::size_t reads() const { return m_reads; }

private:
    const std::string& m_stream;
    std::vector<std::size_t> m_pieces;
    std::size_t m_next = 0;
    std::size_t m_pos = 0;
    std::size_t m_pieceLeft = 0;
    bool m_gapPending = false;
    std::size_t m_reads = 0;
};

class TranscriptSink : public FrameReportSink {
public:
    explicit TranscriptSink(Transcript& out) : m_out(out) {}
    void garbage(const char* bytes, std::size_t stored, std::size_t count) override {
        m_out.push_back(entry("garbage", std::to_string(count) + " " + std::string(bytes, stored)));
    }
    void oversized(unsigned length) override { m_out.push_back(entry("oversized", std::to_string(length))); }
    void streamEnded(long, int) override {}

private:
    Transcript& m_out;
};

// What the reader makes of the stream served in `pieces`. Checks on the way
// that every delivered frame is zero-filled behind its end; a violation is
// recorded as a "fault" entry.
inline Transcript readerTranscript(const std::string& stream, const std::vector<std::size_t>& pieces) {
    Transcript out;
    TranscriptSink sink(out);
    FrameReader reader(&sink);
    PieceSource source(stream, pieces);
    char frame[kMaxFrameLength];
    std::memset(frame, 0x5A, sizeof(frame));
    for (;;) {
        const long result = reader.readFrame(source, frame, false);
        if (result == StreamNoData) continue;
        if (result <= 0) {
            out.push_back(entry("end", std::to_string(result)));
            return out;
        }
        const auto length = static_cast<std::size_t>(result);
        for (std::size_t i = length; i < kMaxFrameLength; ++i) {
            if (frame[i] != 0) {
                out.push_back(entry("fault", "tail not zero"));
                break;
            }
        }
        out.push_back(entry("frame", std::string(frame, length)));
        std::memset(frame, 0x5A, sizeof(frame));
    }
}

}  // namespace frame_reference

#endif
