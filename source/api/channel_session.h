// One counter channel as its control thread keeps it: the socket owner, the
// first-connect flag, the working ticks, the heartbeat values a login answer
// granted, and the heartbeat step of one tick.
//
// Time is counted in control ticks (kTicksPerSecond per second): a tick is
// one call of tickHeartbeat, so a test drives the channel one tick at a time
// over a scripted transport (a SocketControl built on a Socket of its own)
// without waiting for a real clock.
#ifndef ORVO_CHANNEL_SESSION_H
#define ORVO_CHANNEL_SESSION_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "api/channel_owner.h"
#include "api/session_texts.h"
#include "transport/SocketControl.h"

// What the heartbeat step of one tick did.
enum class HeartbeatTick {
    Quiet,       // nothing due (or the channel's heartbeat is not running)
    Sent,        // a heartbeat was due and went out; the send timer restarts
    SendFailed,  // a heartbeat was due and did not go out; it is due again next tick
    TimedOut,    // nothing received for longer than the granted time-out
};

// What a control thread keeps of the re-login attempts it starts: ticks
// since the attempt last made progress, and the channels' login steps then.
struct ReLoginPace {
    uint64_t idleTicks = 0;
    int progress = 0;
};

class ChannelSession {
public:
    // name: the channel's name in log lines.
    explicit ChannelSession(const char* name) : m_name(name) {}
    ChannelSession(const ChannelSession&) = delete;
    ChannelSession& operator=(const ChannelSession&) = delete;

    ChannelOwner& owner() { return m_owner; }
    // The channel's socket owner, or null before its first use.
    SocketControl* channel() const { return m_owner.get(); }

    // True until the channel's first successful connect: the longer first
    // time-out and one extra attempt. release() sets it again.
    bool firstConnect() const { return m_firstConnect.load(std::memory_order_relaxed); }
    void connected() { m_firstConnect.store(false, std::memory_order_relaxed); }
    void forgetConnects() { m_firstConnect.store(true, std::memory_order_relaxed); }

    // Counts one working tick of the control thread.
    void countTick() { ++m_ticks; }
    // The count is a multiple of `cadence` (the re-login's and the
    // warm-up's pace).
    bool onCadence(uint64_t cadence) const { return m_ticks % cadence == 0; }

    // The pace of the re-login attempts this channel's control thread starts
    // (manager and query); control thread only.
    ReLoginPace reLoginPace;
    // A re-login asked the channel's control thread to re-target the channel
    // at the top of its next pass (manager and query).
    std::atomic<bool> retargetAsked{false};

    // Takes the heartbeat values of a login answer (response thread) into
    // the session's pair: a zero keeps the pair's value, a value out of the
    // channel's bounds is brought into them with one warning. The control
    // thread applies the pair on its next tick (applyGrant).
    void grantHeartbeat(uint64_t& interval, uint64_t& timeout, uint64_t grantedInterval, uint64_t grantedTimeout);
    // The heartbeat frame was refilled: the control thread copies it (with
    // the last granted values) on its next tick.
    void refreshHeartbeat() { m_grantPending.store(true, std::memory_order_release); }
    // Control thread: a pending grant goes to the channel, with `frame` as
    // its heartbeat frame. False when nothing was pending (or no channel).
    bool applyGrant(const char* frame, std::size_t length);

    bool heartbeatRunning() const {
        SocketControl* ch = channel();
        return ch != nullptr && ch->getHeartbeatFlag();
    }

    // The heartbeat step of one tick, while the heartbeat runs: the timers
    // advance; a receive silence beyond the time-out is TimedOut; otherwise
    // a heartbeat due (or owed by a failed send) is handed to
    // send(SocketControl&), which returns whether it went out.
    template <class Send>
    HeartbeatTick tickHeartbeat(Send&& send) {
        SocketControl* ch = channel();
        if (ch == nullptr || !ch->getHeartbeatFlag()) {
            // A heartbeat owed to a stopped connection is owed no more: the
            // next connection starts its timers afresh.
            m_heartbeatOwed = false;
            return HeartbeatTick::Quiet;
        }
        ch->update_local_timer();
        if (ch->is_heartbeat_timeout(kTicksPerSecond)) return HeartbeatTick::TimedOut;
        if (!m_heartbeatOwed && !ch->need_send_heartbeat(kTicksPerSecond)) return HeartbeatTick::Quiet;
        m_heartbeatOwed = !send(*ch);
        if (m_heartbeatOwed) return HeartbeatTick::SendFailed;
        ch->sendtime_clear();
        return HeartbeatTick::Sent;
    }
    // The step with the channel's stored heartbeat frame written directly.
    HeartbeatTick tickHeartbeat() {
        return tickHeartbeat([](SocketControl& ch) { return ch.send_heartbeat_idle(); });
    }
    // The step of a channel that sends no heartbeats and only keeps a
    // receive deadline (the common-function channel): Quiet or TimedOut.
    HeartbeatTick tickReceiveDeadline() {
        return tickHeartbeat([](SocketControl&) { return true; }) == HeartbeatTick::TimedOut ? HeartbeatTick::TimedOut
                                                                                             : HeartbeatTick::Quiet;
    }

private:
    const char* const m_name;
    ChannelOwner m_owner;
    std::atomic<bool> m_firstConnect{true};
    // Control thread only.
    uint64_t m_ticks = 0;
    bool m_heartbeatOwed = false;
    // Written by the response thread that reads the login answer, taken by
    // the control thread.
    std::atomic<bool> m_grantPending{false};
    std::atomic<uint64_t> m_grantedInterval{0};
    std::atomic<uint64_t> m_grantedTimeout{0};
};

#endif  // ORVO_CHANNEL_SESSION_H
