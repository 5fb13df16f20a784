// Cuts request frames out of a TCP byte stream or a UDP datagram.
//
// A frame starts with the protocol byte '_' followed by the message id and a
// little-endian 16-bit MessageLength that counts the whole frame (16-byte
// request header included). Bytes that do not start a frame are skipped up
// to the next '_' and reported as one protocol-byte violation per run; a
// MessageLength outside [16, 1024] is reported as a length violation and the
// reader resynchronises on the next '_'. Nothing in the input can make the
// reader read or write outside its buffer.
#ifndef ORVO_COUNTER_SIM_FRAME_READER_H
#define ORVO_COUNTER_SIM_FRAME_READER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace counter_sim {

constexpr uint8_t kProtocolByte = 95;  // '_'
constexpr size_t kRequestHeaderBytes = 16;
constexpr size_t kResponseHeaderBytes = 20;
constexpr size_t kMaxFrameBytes = 1024;

// What the reader reports while draining its buffer.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    // One complete frame of `length` bytes (length >= 16, <= 1024).
    virtual void onFrame(const uint8_t* frame, size_t length) = 0;
    // `count` bytes skipped that did not start with the protocol byte.
    virtual void onGarbage(size_t count) = 0;
    // A protocol byte followed by an impossible MessageLength.
    virtual void onBadLength(uint32_t announcedLength) = 0;
};

class FrameReader {
public:
    static constexpr size_t kReadChunk = 64 * 1024;

    FrameReader() { m_buffer.resize(kReadChunk + kMaxFrameBytes); }

    // Room at the end of the buffer for the next read.
    uint8_t* writable() { return m_buffer.data() + m_used; }
    size_t writableBytes() const { return m_buffer.size() - m_used; }
    void commit(size_t bytes) { m_used += bytes; }

    // Appends bytes (for callers that do not read straight into the buffer).
    void append(const uint8_t* data, size_t length);

    // Reports every complete frame in the buffer, keeps an incomplete tail.
    // Stops early when `sink` asks for it through stop().
    void drain(FrameSink& sink);

    // Treats the buffer as one datagram: like drain(), then an incomplete tail
    // is a length violation and is dropped.
    void drainDatagram(FrameSink& sink);

    void stop() { m_stopped = true; }
    size_t pendingBytes() const { return m_used; }

private:
    std::vector<uint8_t> m_buffer;
    size_t m_used = 0;
    bool m_stopped = false;
};

}  // namespace counter_sim

#endif  // ORVO_COUNTER_SIM_FRAME_READER_H
