/*
 * Collects stream or datagram bytes in one buffer and splits them into frames for a FrameSink.
 * After each drain, unread bytes are compacted to the front.
 */
#include "frame_reader.h"

namespace counter_sim {

void FrameReader::append(const uint8_t* data, size_t length) {
    while (length > 0) {
        if (writableBytes() == 0) {
            // Only reachable when a caller appends more than one chunk without
            // draining; grow rather than lose bytes.
            m_buffer.resize(m_buffer.size() * 2);
        }
        size_t n = length < writableBytes() ? length : writableBytes();
        std::memcpy(writable(), data, n);
        commit(n);
        data += n;
        length -= n;
    }
}

void FrameReader::drain(FrameSink& sink) {
    // Cleared on entry, so a stop() from the previous drain does not end this one.
    m_stopped = false;
    size_t pos = 0;
    while (pos < m_used && !m_stopped) {
        const uint8_t* p = m_buffer.data() + pos;
        size_t available = m_used - pos;
        if (p[0] != kProtocolByte) {
            const void* sync = std::memchr(p, kProtocolByte, available);
            size_t skipped = sync ? static_cast<const uint8_t*>(sync) - p : available;
            pos += skipped;
            sink.onGarbage(skipped);
            continue;
        }
        // Fewer than four bytes cannot hold the length field yet, so this waits for more.
        if (available < 4) break;
        uint16_t length = 0;
        std::memcpy(&length, p + 2, sizeof(length));
        if (length < kRequestHeaderBytes || length > kMaxFrameBytes) {
            sink.onBadLength(length);
            // The bytes after a bad length, up to the next '_', are then reported as garbage as
            // well.
            pos += 1;  // resynchronise on the next protocol byte
            continue;
        }
        if (available < length) break;
        pos += length;
        sink.onFrame(p, length);
    }
    // Frames left behind by a stop() stay in the buffer for the next drain.
    if (pos > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + pos, m_used - pos);
        m_used -= pos;
    }
}

void FrameReader::drainDatagram(FrameSink& sink) {
    drain(sink);
    // An unconsumed tail is reported with its announced length, or with 0 when it is too short to
    // hold one. After a stop, the rest of the datagram is dropped unreported.
    if (m_used > 0 && !m_stopped) {
        uint16_t length = 0;
        if (m_used >= 4) std::memcpy(&length, m_buffer.data() + 2, sizeof(length));
        sink.onBadLength(length);
    }
    m_used = 0;
}

}  // namespace counter_sim
