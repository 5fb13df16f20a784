// One counter channel: chooses and owns its transport, serialises senders and
// keeps the tick counters of the channel's heartbeat and receive time-out.
//
// One tick is one pass of the owning control thread (50 ms); the owners pass
// 20 ticks per second as `unit`, so the counters measure time in 1/20 s.
#ifndef ORVO_SOCKET_CONTROL_H
#define ORVO_SOCKET_CONTROL_H

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include "sent/reconcile_sent.h"
#include "transport/Socket.h"
#include "transport/SpinLock.h"

// Channel kinds; no other kind may send.
constexpr int kConnTypeTcp = 100;
constexpr int kConnTypeUdp = 101;
// Largest heartbeat frame.
constexpr std::size_t kHeartbeatBufferSize = 1024;
// Heartbeat interval and receive time-out a channel accepts, in seconds. The
// counter grants both in its login answers as 64-bit values; beyond these
// bounds a value only ever meant "rarely" or "never", and the tick arithmetic
// (unit x seconds) would wrap around to a heartbeat every tick or a time-out
// within a second.
constexpr uint64_t kMinHeartbeatSeconds = 1;
constexpr uint64_t kMaxHeartbeatIntervalSeconds = 3600;
constexpr uint64_t kMaxHeartbeatTimeoutSeconds = 86400;
// `seconds` brought into [kMinHeartbeatSeconds, max].
constexpr uint64_t boundedHeartbeatSeconds(uint64_t seconds, uint64_t max) {
    return seconds < kMinHeartbeatSeconds ? kMinHeartbeatSeconds : (seconds > max ? max : seconds);
}

class SocketControl {
public:
    // How a sender waits for the send lock.
    enum SendMode { SpinWait = 0, YieldWait = 1 };

    // connType: kConnTypeTcp or kConnTypeUdp. multipleThread: senders take
    // the send lock. accelerated: use the kernel-bypass transport of the
    // channel kind when the environment provides it.
    SocketControl(int connType, bool multipleThread, const SocketPeer& peer, bool isBlock, bool superLog,
                  bool accelerated);
    // Takes over an already built transport (the accelerated flag is unused).
    SocketControl(int connType, bool multipleThread, const SocketPeer& peer, bool isBlock, bool superLog,
                  Socket* transport);
    ~SocketControl();
    SocketControl(const SocketControl&) = delete;
    SocketControl& operator=(const SocketControl&) = delete;

    // Re-targets the channel before reconnecting; builds the transport when
    // there is none.
    void setSocketControl(int connType, bool multipleThread, const SocketPeer& peer, bool isBlock, bool superLog,
                          bool accelerated);

    // The transport's autoConnect: a ConnectResult.
    [[nodiscard]] int socketStart(long timeoutSec, bool needSetTimeout);

    // Sends one frame (or a warm-up frame) under the send lock; returns the
    // transport's result: the length, or a SendResult.
    [[nodiscard]] int send_data(const char* buf, int len, int mode, bool warm);
    // send_data with a spinning / a yielding lock wait; SendFailed without
    // sending on a channel that is neither TCP nor UDP.
    [[nodiscard]] int send_data_busy(const char* buf, int len, bool warm) {
        return sendChecked(buf, len, SpinWait, warm);
    }
    [[nodiscard]] int send_data_idle(const char* buf, int len, bool warm) {
        return sendChecked(buf, len, YieldWait, warm);
    }
    // send_data_busy of a frame, for a sender with other work to do: when
    // the transport takes no byte of it now (the counter does not read),
    // SendTryAgain, and the caller offers it again later.
    [[nodiscard]] int sendDataOrDefer(const char* buf, int len) {
        if (m_conn_type != kConnTypeTcp && m_conn_type != kConnTypeUdp) return SendFailed;
        return sendLocked(buf, len, SpinWait, SendKind::Deferrable);
    }
    // sendDataOrDefer of `count` whole frames in order, with one system
    // call where the transport gathers frames (Socket::sendFramesOrDefer):
    // their total length, SendTryAgain when no byte went, or a failure with
    // `wholeFrames` set to the frames written whole before it.
    [[nodiscard]] int sendFramesOrDefer(const iovec* frames, int count, int& wholeFrames);
    // The transport can write several frames with one system call.
    bool gathersFrames() const { return m_socket->gathersFrames(); }
    // A deferred frame's sender can wait for room (Socket::announcesRoom).
    bool announcesRoom() const { return m_socket->announcesRoom(); }
    // Send the stored heartbeat frame; true when all of it was written. A
    // channel without a heartbeat frame has nothing to send: true, nothing
    // sent (an empty heartbeat is not a broken link).
    [[nodiscard]] bool send_heartbeat_busy();
    [[nodiscard]] bool send_heartbeat_idle();

    // Socket::waitReady of the transport: a parked reader's or sender's wait.
    bool waitReady(int doorbell, bool readable, bool writable, std::chrono::milliseconds timeout) {
        return m_socket->waitReady(doorbell, readable, writable, timeout);
    }
    // One whole frame into `buf` (kReceiveBufferSize bytes): the length, or a
    // ReceiveResult.
    [[nodiscard]] long recv_data(char* buf, int len) { return m_socket->recv_data(buf, len); }

    // Stores interval and time-out (seconds, each bounded by
    // boundedHeartbeatSeconds) and the heartbeat frame; a frame over 1024
    // bytes is refused and leaves the channel without one. Resets both tick
    // counters.
    void init_heartbeat(uint64_t interval, uint64_t overtime, const char* frame, std::size_t len);
    void set_heartbeat_msg(const char* frame, std::size_t len);
    void set_interval_and_overtime(uint64_t interval, uint64_t overtime);

    void sendtime_clear() { m_send_timer.store(0, std::memory_order_relaxed); }
    void recvtime_clear() { m_recv_timer.store(0, std::memory_order_relaxed); }
    // One tick of the control thread.
    void update_local_timer() {
        m_send_timer.fetch_add(1, std::memory_order_relaxed);
        m_recv_timer.fetch_add(1, std::memory_order_relaxed);
    }
    // `interval` seconds have passed without a recorded send.
    bool need_send_heartbeat(uint64_t unit) const {
        return m_send_timer.load(std::memory_order_relaxed) >= unit * m_interval.load(std::memory_order_relaxed);
    }
    // More than `overtime` + 1 seconds have passed without a received frame.
    bool is_heartbeat_timeout(uint64_t unit) const {
        return m_recv_timer.load(std::memory_order_relaxed) > unit * (m_overtime.load(std::memory_order_relaxed) + 1);
    }

    void startHeartbeat() { m_running.store(true, std::memory_order_relaxed); }
    void stopHeartbeat() { m_running.store(false, std::memory_order_relaxed); }
    bool getHeartbeatFlag() const { return m_running.load(std::memory_order_relaxed); }

    // Releases the send lock (a sender stopped behind a dead socket must not
    // keep it), then closes the transport.
    void notifyClose();

    bool isClose() { return m_socket->isClose(); }
    bool isBlock() const { return m_socket->isBlock(); }
    int getFd() const { return m_socket->getFd(); }
    int getLocalPort() { return m_socket->getLocalPort(); }
    std::string getLocalIp(std::string& ip) { return m_socket->getLocalIp(ip); }
    std::string getUserIp() const { return m_socket->getUseIp(); }
    int getUserPort() const { return m_socket->getUsePort(); }
    bool stopSocket() { return m_socket->stopAutoConnect(); }
    void setSlaveIpPort(const SocketPeerList& peers) { m_socket->setSlaveIpPort(peers); }

    int getConnType() const { return m_conn_type; }
    std::size_t getHeartbeatLength() const { return m_msg_len; }
    uint64_t getSendTimer() const { return m_send_timer.load(std::memory_order_relaxed); }
    uint64_t getRecvTimer() const { return m_recv_timer.load(std::memory_order_relaxed); }
    Socket* transport() const { return m_socket; }

    // Keeps, in `log`, a copy of each trade request written whole on this
    // channel, recorded under the send lock (the channel must be built with
    // multipleThread). Set before each connect; `log` outlives the channel's
    // senders.
    void keepSentCopies(SentLog* log) { m_sentLog.store(log, std::memory_order_release); }
    // A frame received on the channel's current connection: the copies it
    // shows the counter read are forgotten.
    void acknowledgeSent(const char* frame, std::size_t length);
    // reconcileSentCopies over the copies of the connections before the
    // current one (and of the current one when `currentIsLost`), under the
    // send lock: `deliver` must only copy the made-up answer.
    SentReconciliation reconcileSent(uint32_t maxSeen, bool currentIsLost, NotSentDelivery deliver, void* context);
    // Counts the channel's connections: one more on each successful connect.
    uint64_t generation() const { return m_generation.load(std::memory_order_acquire); }

private:
    enum class SendKind { Frame, Warm, Deferrable };
    int sendChecked(const char* buf, int len, SendMode mode, bool warm) {
        if (m_conn_type != kConnTypeTcp && m_conn_type != kConnTypeUdp) {
            return SendFailed;
        }
        return send_data(buf, len, mode, warm);
    }
    int sendLocked(const char* buf, int len, int mode, SendKind kind);
    void lockSend(int mode);
    void unlockSend();
    // A frame written whole on the current connection: its copy is kept when
    // keepSentCopies asked for copies (under the send lock).
    void recordSent(const char* frame, int length);
    void configure(int connType, bool multipleThread, const SocketPeer& peer, bool isBlock, bool superLog);

    std::size_t m_msg_len = 0;
    char m_heartbeat_buf[kHeartbeatBufferSize] = {};
    SpinLock m_lock;
    Socket* m_socket = nullptr;
    int m_conn_type = kConnTypeTcp;
    std::thread* m_thread_ = nullptr;
    std::atomic<bool> m_running{false};
    bool m_is_multiple_thread = true;
    [[maybe_unused]] bool m_superLog = false;
    // Atomics: the common-function channel's deadline is read by the manager
    // control thread while a new commonFunc sets it up.
    std::atomic<uint64_t> m_interval{0};
    std::atomic<uint64_t> m_overtime{0};
    std::atomic<SentLog*> m_sentLog{nullptr};
    std::atomic<uint64_t> m_generation{0};
    std::atomic<uint64_t> m_send_timer{0};
    std::atomic<uint64_t> m_recv_timer{0};
    [[maybe_unused]] sockaddr_in m_dest_sock_addr{};                      // reserved
    [[maybe_unused]] void (*timeout_callback)(SocketControl*) = nullptr;  // optional time-out notification
};

#endif
