#include "frame_reader.h"

namespace counter_sim {

void FrameReader::append(const uint8_t* data, size_t length) {
  while (length > 0) {
    if (writableBytes() == 0) {
      // Only reachable when a caller appends more than one chunk without
      // draining; grow rather than lose bytes.
      buffer_.resize(buffer_.size() * 2);
    }
    size_t n = length < writableBytes() ? length : writableBytes();
    std::memcpy(writable(), data, n);
    commit(n);
    data += n;
    length -= n;
  }
}

void FrameReader::drain(FrameSink& sink) {
  stopped_ = false;
  size_t pos = 0;
  while (pos < used_ && !stopped_) {
    const uint8_t* p = buffer_.data() + pos;
    size_t available = used_ - pos;
    if (p[0] != kProtocolByte) {
      const void* sync = std::memchr(p, kProtocolByte, available);
      size_t skipped = sync ? static_cast<const uint8_t*>(sync) - p : available;
      pos += skipped;
      sink.onGarbage(skipped);
      continue;
    }
    if (available < 4) break;
    uint16_t length = 0;
    std::memcpy(&length, p + 2, sizeof(length));
    if (length < kRequestHeaderBytes || length > kMaxFrameBytes) {
      sink.onBadLength(length);
      pos += 1;  // resynchronise on the next protocol byte
      continue;
    }
    if (available < length) break;
    pos += length;
    sink.onFrame(p, length);
  }
  if (pos > 0) {
    std::memmove(buffer_.data(), buffer_.data() + pos, used_ - pos);
    used_ -= pos;
  }
}

void FrameReader::drainDatagram(FrameSink& sink) {
  drain(sink);
  if (used_ > 0 && !stopped_) {
    uint16_t length = 0;
    if (used_ >= 4) std::memcpy(&length, buffer_.data() + 2, sizeof(length));
    sink.onBadLength(length);
  }
  used_ = 0;
}

}  // namespace counter_sim
