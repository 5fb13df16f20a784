// Cuts a byte stream from the counter into response frames.
//
// A frame starts with the synchronisation byte '_' (95); bytes 2-3 hold the
// frame's whole length (little-endian, header included), which must lie
// between the response header size (20) and the receive buffer size (1024).
// Bytes in front of a '_' are garbage: they are collected (the first 1024 of
// them), reported once when the next '_' arrives and dropped. A '_' whose
// length is out of range is dropped together with the three header bytes that
// follow it, and the search goes on with the next '_'.
//
// The reader reads from its byte source in bulk into a buffer of its own and
// hands out one whole frame per call, so that a burst of frames costs one
// system call instead of one per byte. Bytes read after a frame stay in the
// reader for the next call; the source is read only when the reader holds too
// few bytes to finish the current step.
#ifndef ORVO_FRAME_READER_H
#define ORVO_FRAME_READER_H

#include <cstddef>
#include <cstdint>

constexpr unsigned char kFrameSyncByte = 95;   // '_'
constexpr std::size_t kMaxFrameLength = 1024;  // size of every receive buffer
constexpr std::size_t kMinFrameLength = 20;    // response header
constexpr std::size_t kFrameLookahead = 4;     // '_', message id, length

// Results of ByteSource::readSome and FrameReader::readFrame besides a
// positive byte or frame count.
enum StreamResult : long {
    StreamClosed = 0,   // the peer closed the stream
    StreamError = -1,   // read error; errno holds the reason
    StreamNoData = -2,  // nothing available right now
};

// Where the reader takes its bytes from: a socket, a zero-copy receive
// buffer, a test's script.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Copies up to `capacity` available bytes into `dst` without waiting.
    // Returns the count (> 0), StreamClosed, StreamError (errno set) or
    // StreamNoData.
    virtual long readSome(char* dst, std::size_t capacity) = 0;
};

// Receives the reader's diagnostics. The default sink writes them to the
// process log; tests record them.
class FrameReportSink {
public:
    virtual ~FrameReportSink() = default;
    // `count` bytes were skipped before a '_'; the first `stored` of them
    // (at most kMaxFrameLength) are in `bytes`.
    virtual void garbage(const char* bytes, std::size_t stored, std::size_t count) = 0;
    // A header announced more than kMaxFrameLength bytes.
    virtual void oversized(unsigned length) = 0;
    // The stream ended: `result` is StreamClosed or StreamError, `err` the
    // errno of the failed read.
    virtual void streamEnded(long result, int err) = 0;
};

// Writes the diagnostics as the log lines "error msg len %d,error msg:%s"
// (info level, followed by a hex dump), "body len > 1024" and "errno %d: %s".
class LogFrameReportSink : public FrameReportSink {
public:
    void garbage(const char* bytes, std::size_t stored, std::size_t count) override;
    void oversized(unsigned length) override;
    void streamEnded(long result, int err) override;
    static LogFrameReportSink& instance();
};

// Renders `n` raw bytes as text that is safe to print: printable ASCII as it
// is, backslash as "\\", every other byte as "\xHH". Writes at most
// `outSize` - 1 characters and a terminating zero, never cuts an escape in
// half, and appends "..." when not every byte fitted. Returns the number of
// characters written (without the zero).
std::size_t renderBytesForLog(const char* bytes, std::size_t n, char* out, std::size_t outSize);

class FrameReader {
public:
    // Read-ahead capacity: room for a burst of frames per system call.
    static constexpr std::size_t kBufferSize = 16384;

    explicit FrameReader(FrameReportSink* sink = nullptr);
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    // Delivers the next whole frame into `frame`, which must hold
    // kMaxFrameLength bytes; the bytes of `frame` behind the frame are
    // zero-filled, so a frame shorter than its record reads as zeros there.
    // Returns the frame length, StreamClosed when the peer closed before or
    // inside a header, StreamError on a read error or a close inside a body,
    // or StreamNoData when no complete frame is available and `waitForData`
    // is false (with `waitForData` true the reader keeps polling instead).
    // A frame that has started but is not complete stays in the reader's
    // buffer and the next call resumes it: a caller that does not wait is
    // never held by a peer that sent half a frame and stalled.
    long readFrame(ByteSource& source, char* frame, bool waitForData);

    // Forgets buffered bytes and pending garbage: the next stream starts afresh.
    void reset();

    // Bytes read from the source and not yet handed out or dropped.
    std::size_t buffered() const { return m_end - m_begin; }

private:
    long findFrameStart(ByteSource& source, bool waitForData);
    long fill(ByteSource& source, std::size_t needed, bool waitForData);
    long refill(ByteSource& source);
    void collectGarbage(const char* bytes, std::size_t n);
    void reportGarbage();

    FrameReportSink* m_sink;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    std::size_t m_garbageCount = 0;
    char m_garbage[kMaxFrameLength];
    char m_buffer[kBufferSize];
};

#endif
