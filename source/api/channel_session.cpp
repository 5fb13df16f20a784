// The heartbeat values a login answer grants a channel.
#include "api/channel_session.h"

#include "log/api_log.h"

// The counter's 64-bit fields have carried values that made the tick
// arithmetic wrap: they are bounded here, once per answer, with a warning.
void ChannelSession::grantHeartbeat(uint64_t& interval, uint64_t& timeout, uint64_t grantedInterval,
                                    uint64_t grantedTimeout) {
    // A zero from the counter keeps the value already in the pair, whether that is the configured
    // default or an earlier grant.
    if (grantedInterval != 0) interval = grantedInterval;
    if (grantedTimeout != 0) timeout = grantedTimeout;
    const uint64_t boundedInterval = boundedHeartbeatSeconds(interval, kMaxHeartbeatIntervalSeconds);
    const uint64_t boundedTimeout = boundedHeartbeatSeconds(timeout, kMaxHeartbeatTimeoutSeconds);
    // Comparing the pair with its bounded form warns only when bounding changed a value, once per
    // answer.
    if (boundedInterval != interval || boundedTimeout != timeout) {
        API_LOG_WARN("%s heartbeat interval [%llu] time-out [%llu] from the counter out of range, using [%llu] [%llu]",
                     m_name, static_cast<unsigned long long>(interval), static_cast<unsigned long long>(timeout),
                     static_cast<unsigned long long>(boundedInterval), static_cast<unsigned long long>(boundedTimeout));
    }
    interval = boundedInterval;
    timeout = boundedTimeout;
    API_LOG_INFO("reset HeartBeatInterval is [%lu], HeartBeatTimeout is [%lu]", static_cast<unsigned long>(interval),
                 static_cast<unsigned long>(timeout));
    // The two values are stored relaxed before the release store of the flag, so the control
    // thread's acquiring exchange in applyGrant sees both.
    m_grantedInterval.store(interval, std::memory_order_relaxed);
    m_grantedTimeout.store(timeout, std::memory_order_relaxed);
    m_grantPending.store(true, std::memory_order_release);
}

bool ChannelSession::applyGrant(const char* frame, std::size_t length) {
    SocketControl* ch = channel();
    // The exchange clears the flag, so each grant is applied once; with no channel yet the flag
    // stays set and the grant waits.
    if (ch == nullptr || !m_grantPending.exchange(false, std::memory_order_acq_rel)) return false;
    ch->set_interval_and_overtime(m_grantedInterval.load(std::memory_order_relaxed),
                                  m_grantedTimeout.load(std::memory_order_relaxed));
    // The frame is copied on every apply, which is also how refreshHeartbeat's pending flag
    // delivers a refilled frame.
    ch->set_heartbeat_msg(frame, length);
    return true;
}
