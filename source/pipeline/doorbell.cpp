// The eventfd behind a parked thread's doorbell.
#include "pipeline/doorbell.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

Doorbell::Doorbell() : m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Doorbell::~Doorbell() {
    if (m_fd >= 0) close(m_fd);
}

void Doorbell::write() {
    m_rings.fetch_add(1, std::memory_order_relaxed);
    if (m_fd < 0) return;
    const uint64_t one = 1;
    // A full counter (never, in practice) still leaves the descriptor
    // readable: the wake-up is not lost.
    [[maybe_unused]] const ssize_t written = ::write(m_fd, &one, sizeof(one));
}

void Doorbell::disarm() {
    m_parking.store(false, std::memory_order_relaxed);
    if (m_fd < 0) return;
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(m_fd, &count, sizeof(count));
}
