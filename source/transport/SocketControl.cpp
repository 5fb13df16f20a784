/*
 * Implements a counter channel on top of a Socket. The constructor or setSocketControl picks the
 * transport, preferring a kernel-bypass one and falling back to the kernel transports, and points
 * it at its peer. socketStart connects it and counts each successful connection as a new
 * generation. Every send goes through sendLocked or sendFramesOrDefer under one spin lock. While
 * the lock is held, each frame written whole is copied into the SentLog, tagged with the current
 * generation. acknowledgeSent and reconcileSent take the same lock, so they never run while such a
 * copy is being recorded.
 */
#include "transport/SocketControl.h"

#include <cstring>

#include "log/api_log.h"
#include "transport/bypass_transports.h"

namespace {

// The transport of a channel kind, with the kernel transports standing in
// for an accelerated one that the environment cannot provide.
Socket* chooseTransport(int connType, bool accelerated) {
    // A null result from the factory means the environment lacks the bypass stack; the kernel TCP
    // transport takes its place.
    if (connType == kConnTypeTcp && accelerated) {
        if (Socket* direct = createTcpDirectTransport()) {
            return direct;
        }
        API_LOG_INFO("tcp direct env does not match,then use native socket");
        return new NativeSocket();
    }
    if (connType == kConnTypeUdp && accelerated) {
        if (Socket* efvi = createUdpEfviTransport()) {
            API_LOG_INFO("use udp efvi socket.");
            return efvi;
        }
        API_LOG_INFO("udp efvi env does not match,then use udp native socket");
        return new UdpNativeSocket();
    }
    if (connType == kConnTypeUdp) {
        API_LOG_INFO("use udp native socket.");
        return new UdpNativeSocket();
    }
    API_LOG_INFO("use tcp native socket.");
    return new NativeSocket();
}

}  // namespace

// Delegates so that the transport exists before configure calls setSocket on it.
SocketControl::SocketControl(int connType, bool multipleThread, const SocketPeer& peer, bool isBlock, bool superLog,
                             bool accelerated)
    : SocketControl(connType, multipleThread, peer, isBlock, superLog, chooseTransport(connType, accelerated)) {}

SocketControl::SocketControl(int connType, bool multipleThread, const SocketPeer& peer, bool isBlock, bool superLog,
                             Socket* transport)
    : m_socket(transport) {
    configure(connType, multipleThread, peer, isBlock, superLog);
}

// The heartbeat flag is cleared before the join, and the transport is deleted last: the channel
// owns the transport it was given or chose.
SocketControl::~SocketControl() {
    m_running.store(false, std::memory_order_relaxed);
    if (m_thread_) {
        if (m_thread_->joinable()) {
            m_thread_->join();
        }
        delete m_thread_;
    }
    delete m_socket;
}

void SocketControl::setSocketControl(int connType, bool multipleThread, const SocketPeer& peer, bool isBlock,
                                     bool superLog, bool accelerated) {
    // An existing transport is kept and only re-targeted, so `accelerated` has no effect on a
    // second call.
    if (!m_socket) {
        m_socket = chooseTransport(connType, accelerated);
    }
    configure(connType, multipleThread, peer, isBlock, superLog);
}

void SocketControl::configure(int connType, bool multipleThread, const SocketPeer& peer, bool isBlock, bool superLog) {
    m_socket->setSocket(peer, isBlock);
    m_conn_type = connType;
    m_is_multiple_thread = multipleThread;
    m_superLog = superLog;
}

int SocketControl::socketStart(long timeoutSec, bool needSetTimeout) {
    const int result = m_socket->autoConnect(timeoutSec, needSetTimeout);
    // Only a successful connect starts a new generation. Copies recorded afterwards carry it, so a
    // channel's first connection records under generation 1.
    if (result == ConnectOk) m_generation.fetch_add(1, std::memory_order_acq_rel);
    return result;
}

int SocketControl::send_data(const char* buf, int len, int mode, bool warm) {
    return sendLocked(buf, len, mode, warm ? SendKind::Warm : SendKind::Frame);
}

void SocketControl::lockSend(int mode) {
    // A single-threaded channel takes no lock, so recordSent then runs unlocked as well.
    if (!m_is_multiple_thread) return;
    if (mode == SpinWait) {
        m_lock.lock();
    } else {
        m_lock.idlelock();
    }
}

void SocketControl::unlockSend() {
    if (m_is_multiple_thread) m_lock.unlock();
}

void SocketControl::recordSent(const char* frame, int length) {
    if (SentLog* log = m_sentLog.load(std::memory_order_acquire); log != nullptr) {
        log->recordPacket(frame, static_cast<std::size_t>(length), m_generation.load(std::memory_order_relaxed));
    }
}

int SocketControl::sendLocked(const char* buf, int len, int mode, SendKind kind) {
    const bool warm = kind == SendKind::Warm;
    lockSend(mode);
    const int result = warm                           ? m_socket->send_warm(buf, len)
                       : kind == SendKind::Deferrable ? m_socket->sendOrDefer(buf, len)
                                                      : m_socket->sendn(buf, len);
    // Only a result equal to the length counts as sent. For example, a 200-byte frame answered
    // with SendTryAgain or SendBrokenPipe leaves no copy, and warm-up frames never leave one.
    if (!warm && result == len) recordSent(buf, len);
    unlockSend();
    return result;
}

int SocketControl::sendFramesOrDefer(const iovec* frames, int count, int& wholeFrames) {
    // Cleared first, so a call refused for its channel kind reports no whole frames.
    wholeFrames = 0;
    if (m_conn_type != kConnTypeTcp && m_conn_type != kConnTypeUdp) return SendFailed;
    lockSend(SpinWait);
    const int result = m_socket->sendFramesOrDefer(frames, count, wholeFrames);
    // Only the leading frames the transport reports as whole are copied, in order and still under
    // the lock. With three frames and a failure that sets wholeFrames to 1, only frames[0] is
    // recorded.
    for (int i = 0; i < wholeFrames; ++i) {
        recordSent(static_cast<const char*>(frames[i].iov_base), static_cast<int>(frames[i].iov_len));
    }
    unlockSend();
    return result;
}

bool SocketControl::send_heartbeat_busy() {
    const int len = static_cast<int>(m_msg_len);
    // A stored length of 0 returns true without touching the transport.
    return len == 0 || send_data_busy(m_heartbeat_buf, len, false) == len;
}

bool SocketControl::send_heartbeat_idle() {
    const int len = static_cast<int>(m_msg_len);
    return len == 0 || send_data_idle(m_heartbeat_buf, len, false) == len;
}

void SocketControl::init_heartbeat(uint64_t interval, uint64_t overtime, const char* frame, std::size_t len) {
    set_interval_and_overtime(interval, overtime);
    std::memset(m_heartbeat_buf, 0, sizeof(m_heartbeat_buf));
    // set_heartbeat_msg returns without changing anything when it refuses a frame. Zeroing the
    // length here is what leaves a refused channel with no heartbeat.
    m_msg_len = 0;
    set_heartbeat_msg(frame, len);
    m_send_timer.store(0, std::memory_order_relaxed);
    m_recv_timer.store(0, std::memory_order_relaxed);
}

void SocketControl::set_heartbeat_msg(const char* frame, std::size_t len) {
    // A frame over 1024 bytes, or a non-zero length with a null frame, is ignored. A length of 0
    // with a null frame is accepted and clears the heartbeat.
    if (len > sizeof(m_heartbeat_buf) || (len > 0 && frame == nullptr)) {
        return;
    }
    if (len > 0) {
        std::memcpy(m_heartbeat_buf, frame, len);
    }
    m_msg_len = len;
}

void SocketControl::set_interval_and_overtime(uint64_t interval, uint64_t overtime) {
    // For example, an interval of 0 becomes 1 second, 5000 becomes 3600, and a time-out of 100000
    // becomes 86400.
    m_interval.store(boundedHeartbeatSeconds(interval, kMaxHeartbeatIntervalSeconds), std::memory_order_relaxed);
    m_overtime.store(boundedHeartbeatSeconds(overtime, kMaxHeartbeatTimeoutSeconds), std::memory_order_relaxed);
}

void SocketControl::acknowledgeSent(const char* frame, std::size_t length) {
    SentLog* const log = m_sentLog.load(std::memory_order_acquire);
    if (log == nullptr) return;
    // This takes the lock even on a single-threaded channel, because acknowledgement may come from
    // a reader thread.
    m_lock.lock();
    log->acknowledge(frame, length, m_generation.load(std::memory_order_relaxed));
    m_lock.unlock();
}

SentReconciliation SocketControl::reconcileSent(uint32_t maxSeen, bool currentIsLost, NotSentDelivery deliver,
                                                void* context) {
    SentLog* const log = m_sentLog.load(std::memory_order_acquire);
    if (log == nullptr) return {};
    m_lock.lock();
    // A lost current connection keeps no copies: none of its generation is
    // spared.
    const uint64_t current = m_generation.load(std::memory_order_relaxed);
    const uint64_t spared = currentIsLost ? current + 1 : current;
    const SentReconciliation result = reconcileSentCopies(*log, maxSeen, spared, deliver, context);
    m_lock.unlock();
    return result;
}

void SocketControl::notifyClose() {
    m_lock.unlock();
    m_socket->notifyClose();
}
