// The owner of one channel's SocketControl inside the API object.
//
// A channel is created on its first use (front registration, trade connect)
// by one thread while the control and response threads already look at it,
// and it is then kept and re-targeted for the object's whole life. The
// pointer is therefore published once with release and read with acquire;
// the object is deleted only by the API object's destructor, after every
// thread has been joined.
#ifndef ORVO_CHANNEL_OWNER_H
#define ORVO_CHANNEL_OWNER_H

#include <atomic>
#include <memory>

#include "transport/SocketControl.h"

class ChannelOwner {
public:
    ChannelOwner() = default;
    ~ChannelOwner() { delete m_channel.load(std::memory_order_acquire); }
    ChannelOwner(const ChannelOwner&) = delete;
    ChannelOwner& operator=(const ChannelOwner&) = delete;

    SocketControl* get() const { return m_channel.load(std::memory_order_acquire); }
    SocketControl* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

    // Takes ownership of a newly created channel. Only the first one is
    // kept: a channel already present is never replaced, so readers never
    // hold a pointer to a deleted object.
    SocketControl* adopt(std::unique_ptr<SocketControl> channel) {
        SocketControl* expected = nullptr;
        SocketControl* fresh = channel.get();
        if (m_channel.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) {
            channel.release();
            return fresh;
        }
        return expected;
    }

private:
    std::atomic<SocketControl*> m_channel{nullptr};
};

#endif  // ORVO_CHANNEL_OWNER_H
