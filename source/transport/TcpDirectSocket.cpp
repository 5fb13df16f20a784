#include "transport/TcpDirectSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

#include "log/api_log.h"

namespace {

using StackGuard = std::lock_guard<TcpDirectSocket::StackLock>;

// The process-wide initialisation of the stack library, counted over the
// objects that use it: zf_init for the first, zf_deinit when the last is
// gone. One object failing its set-up must not shut the library down under
// another that trades on its own stack.
std::mutex g_zfLibraryMutex;
unsigned g_zfLibraryUsers = 0;

bool acquireZfLibrary() {
    std::lock_guard<std::mutex> guard(g_zfLibraryMutex);
    if (g_zfLibraryUsers == 0) {
        const int rc = zf_init();
        if (rc < 0) {
            API_LOG_ERROR("zf_init falild = %d, please check env", rc);
            return false;
        }
    }
    ++g_zfLibraryUsers;
    return true;
}

void releaseZfLibrary() {
    std::lock_guard<std::mutex> guard(g_zfLibraryMutex);
    if (--g_zfLibraryUsers == 0) {
        zf_deinit();
    }
}

// Between two failed connection attempts: short, so that a retry is still
// immediate for the caller, but long enough that a refusing peer does not
// make the loop flood the log.
constexpr std::chrono::milliseconds kRetryPause{10};

uint64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

long realtimeSeconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long>(now.tv_sec);
}

const char* errorText(int err, char* buf, std::size_t size) {
    return strerror_r(err, buf, size);
}

// Sends the `len` bytes at `buf` with `sendOnce(from, count)`, one zero-copy
// send call each, running the stack's reactor whenever the send buffer is
// full. Returns true when every byte went out; otherwise false with the
// failing call's result (0 or a negative error other than -EAGAIN) in
// `failure`, errno as that call left it.
template <typename SendOnce>
bool sendWhole(zf_stack* stack, const char* buf, int len, SendOnce sendOnce, ssize_t& failure) {
    int sent = 0;
    while (sent < len) {
        const ssize_t rc = sendOnce(buf + sent, static_cast<std::size_t>(len - sent));
        if (rc > 0) {
            sent += static_cast<int>(rc);
            continue;
        }
        if (rc == -EAGAIN) {
            zf_reactor_perform(stack);
            continue;
        }
        failure = rc;
        return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Environment and connection
// ---------------------------------------------------------------------------

TcpDirectSocket* TcpDirectSocket::createTcpDirectSocket() {
    auto* socket = new TcpDirectSocket();
    if (!socket->initEnv()) {
        delete socket;
        return nullptr;
    }
    return socket;
}

TcpDirectSocket::~TcpDirectSocket() {
    {
        StackGuard guard(m_stackLock);
        cleanCache();
    }
    if (m_holdsZfLibrary) {
        releaseZfLibrary();
    }
}

bool TcpDirectSocket::initEnv() {
    if (!m_holdsZfLibrary) {
        if (!acquireZfLibrary()) {
            return false;
        }
        m_holdsZfLibrary = true;
    }
    int rc = zf_attr_alloc(&m_attr);
    if (rc >= 0) {
        rc = zf_stack_alloc(m_attr, &m_stack);
        if (rc >= 0) {
            rc = zft_alloc(m_stack, m_attr, &m_tcp_handle);
            if (rc >= 0) {
                API_LOG_INFO("using tcp direct technology to accelerate");
                return true;
            }
            API_LOG_ERROR("zft_alloc falild = %d, please check env", rc);
        } else {
            API_LOG_ERROR("zf_stack_alloc falild = %d, please check env", rc);
        }
    } else {
        API_LOG_ERROR("zf_attr_alloc falild = %d, please check env", rc);
    }
    cleanCache();
    // Deinitialises the library only when no other object holds it.
    releaseZfLibrary();
    m_holdsZfLibrary = false;
    return false;
}

void TcpDirectSocket::cleanCache() {
    if (m_zock != nullptr) {
        if (holdingBuffer()) {
            zft_zc_recv_done(m_zock, m_msg.msg());
        }
        zft_free(m_zock);
        m_zock = nullptr;
    }
    m_msg.msg()->iovcnt = 0;
    m_iov_base_left = 0;
    m_zock_has_rx_data = false;
    if (m_tcp_handle != nullptr) {
        zft_handle_free(m_tcp_handle);
        m_tcp_handle = nullptr;
    }
    if (m_stack != nullptr) {
        zf_stack_free(m_stack);
        m_stack = nullptr;
    }
    if (m_attr != nullptr) {
        zf_attr_free(m_attr);
        m_attr = nullptr;
    }
}

int TcpDirectSocket::autoConnect(long timeoutSec, bool /*needSetTimeout*/) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(m_port));
    if (inet_pton(AF_INET, m_ipAddr.c_str(), &peer.sin_addr) != 1) {
        API_LOG_ERROR("Invalid argument (socket),maybe ip error. err_level [%d]", EINVAL);
        return ConnectFailed;
    }
    const long start = realtimeSeconds();
    for (bool first = true;; first = false) {
        if (!m_isNetStart.load()) {
            API_LOG_INFO("connect failed ip [%s] port [%d], m_connect_flag [%d]", m_ipAddr.c_str(), m_port, 0);
            return ConnectFailed;
        }
        if (deadlinePassed(timeoutSec, start)) {
            API_LOG_INFO("autoConnect time out.");
            return ConnectDeadlinePassed;
        }
        if (!first) {
            std::this_thread::sleep_for(kRetryPause);
        }
        // The stack's own error numbers are logged where they occur; the
        // caller gets the transport's code for a permanent error, never a
        // negative error number that could read as another code.
        if (allocateAndConnect(peer) < 0) {
            return ConnectFailed;
        }
        for (;;) {
            StackGuard guard(m_stackLock);
            if (zft_state(m_zock) != TCP_SYN_SENT) {
                break;
            }
            zf_reactor_perform(m_stack);
            if (deadlinePassed(timeoutSec, start)) {
                API_LOG_INFO("autoConnect time out.");
                return ConnectDeadlinePassed;
            }
        }
        StackGuard guard(m_stackLock);
        if (zft_state(m_zock) != TCP_ESTABLISHED) {
            continue;
        }
        initLocalIpAndPort();
        m_iov_base_left = 0;
        API_LOG_INFO("mss = %d", zft_get_mss(m_zock));
        return 0;
    }
}

bool TcpDirectSocket::deadlinePassed(long timeoutSec, long start) const {
    return timeoutSec != -1 && realtimeSeconds() - start > timeoutSec;
}

// Fresh attributes, stack, handle and zocket for one attempt.
int TcpDirectSocket::allocateAndConnect(const sockaddr_in& peer) {
    StackGuard guard(m_stackLock);
    cleanCache();
    int rc = zf_attr_alloc(&m_attr);
    if (rc < 0) {
        API_LOG_ERROR("zf_attr_alloc falild = %d, please check env", rc);
        return rc;
    }
    int64_t value = 0;
    zf_attr_set_int(m_attr, "reactor_spin_count", 1);
    zf_attr_get_int(m_attr, "reactor_spin_count", &value);
    API_LOG_INFO("reactor_spin_count = %d,", static_cast<int>(value));
    zf_attr_set_int(m_attr, "tcp_delayed_ack", 0);
    zf_attr_get_int(m_attr, "tcp_delayed_ack", &value);
    API_LOG_INFO("tcp_delayed_ack = %d,", static_cast<int>(value));
    rc = zf_stack_alloc(m_attr, &m_stack);
    if (rc < 0) {
        API_LOG_ERROR("zf_stack_alloc falild = %d, please check env", rc);
        return rc;
    }
    rc = zft_alloc(m_stack, m_attr, &m_tcp_handle);
    if (rc < 0) {
        API_LOG_ERROR("zft_alloc falild = %d, please check env", rc);
        return rc;
    }
    // A successful connect turns the handle into the zocket: the handle is
    // gone, and freeing it as well would free the zocket's state twice. A
    // failed connect leaves the handle untouched and ours, so cleanCache
    // frees it (forgetting it would leak it). The stand-in follows the same
    // rule.
    rc = zft_connect(m_tcp_handle, reinterpret_cast<const sockaddr*>(&peer), sizeof(peer), &m_zock);
    if (rc < 0) {
        API_LOG_ERROR("zft_connect falild = %d, please check env", rc);
        return rc;
    }
    m_tcp_handle = nullptr;
    return 0;
}

void TcpDirectSocket::initLocalIpAndPort() {
    // Both ends are asked for: whether the stack accepts a null remote
    // address is not something to rely on.
    sockaddr_in local{};
    sockaddr_in remote{};
    socklen_t localSize = sizeof(local);
    socklen_t remoteSize = sizeof(remote);
    zft_getname(m_zock, reinterpret_cast<sockaddr*>(&local), &localSize, reinterpret_cast<sockaddr*>(&remote),
                &remoteSize);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &local.sin_addr, text, sizeof(text));
    m_local_ip = text;
    m_local_port = ntohs(local.sin_port);
    API_LOG_INFO("local_port =%d,local_ip = %s", m_local_port, m_local_ip.c_str());
}

bool TcpDirectSocket::established() {
    return m_zock != nullptr && zft_state(m_zock) == TCP_ESTABLISHED;
}

bool TcpDirectSocket::isClose() {
    StackGuard guard(m_stackLock);
    return !established();
}

// Shuts the sending side; the objects are freed by the next cleanCache.
bool TcpDirectSocket::Close() {
    StackGuard guard(m_stackLock);
    while (m_zock != nullptr && m_stack != nullptr && zft_shutdown_tx(m_zock) == -EAGAIN) {
        zf_reactor_perform(m_stack);
    }
    return true;
}

void TcpDirectSocket::notifyClose() {
    Close();
}

std::string TcpDirectSocket::getLocalIp(std::string& ip) {
    ip = m_local_ip;
    return ip;
}

// ---------------------------------------------------------------------------
// Sending
// ---------------------------------------------------------------------------

int TcpDirectSocket::sendn(const char* buf, int len) {
    StackGuard guard(m_stackLock);
    if (!m_rateLimit.admit(m_clock != nullptr ? m_clock() : monotonicNs())) {
        if (!m_rateLimited) {
            m_rateLimited = true;  // one line per burst of refusals
            API_LOG_WARN("send rate limit reached: %lu frames within one second, frames are refused until it passes",
                         static_cast<unsigned long>(SendRateLimit::kWindowFrames));
        }
        return SendTryAgain;
    }
    m_rateLimited = false;
    if (m_zock == nullptr) {
        API_LOG_ERROR("connection is closed  %d: %s ", ENOTCONN, "not connected");
        return SendFailed;
    }
    ssize_t rc = 0;
    const auto sendOnce = [this](const char* from, std::size_t count) {
        return zft_send_single(m_zock, from, count, 0);
    };
    if (sendWhole(m_stack, buf, len, sendOnce, rc)) {
        return len;
    }
    const int err = rc < 0 ? static_cast<int>(-rc) : errno;
    char text[128];
    if (rc == 0) {
        API_LOG_ERROR("errno %d: %d ret=%s", errno, static_cast<int>(rc), errorText(err, text, sizeof(text)));
        return SendNothingWritten;
    }
    if (err == EPIPE || errno == EPIPE) {
        signal(SIGPIPE, SIG_IGN);
        return SendBrokenPipe;
    }
    API_LOG_ERROR("errno %d: %d ret=%s", err, static_cast<int>(rc), errorText(err, text, sizeof(text)));
    return SendFailed;
}

int TcpDirectSocket::send_warm(const char* buf, int len) {
    StackGuard guard(m_stackLock);
    char text[128];
    if (!established()) {
        API_LOG_ERROR("connection is closed  %d: %s ", errno, errorText(errno, text, sizeof(text)));
        return SendFailed;
    }
    ssize_t rc = 0;
    const auto sendOnce = [this](const char* from, std::size_t count) {
        return zft_send_single_warm(m_zock, from, count);
    };
    if (sendWhole(m_stack, buf, len, sendOnce, rc)) {
        return len;
    }
    const int err = rc < 0 ? static_cast<int>(-rc) : errno;
    API_LOG_ERROR("errno %d: %s ret = %d", err, errorText(err, text, sizeof(text)), static_cast<int>(rc));
    return SendFailed;
}

// ---------------------------------------------------------------------------
// Receiving: one whole frame per call, gathered from zero-copy buffers.
//
// The transport holds at most one buffer of the stack at a time. A held
// buffer is read on from m_iov_base_left by the next call (never fetched
// again), and is released before the next one is fetched.
// ---------------------------------------------------------------------------

long TcpDirectSocket::recv_data(char* buf, int /*len: the buffer always holds a whole frame*/) {
    StackGuard guard(m_stackLock);
    if (m_zock == nullptr) {
        return ReceiveFailed;
    }
    if (!holdingBuffer() && !waitForData()) {
        return established() ? ReceiveNothingNow : ReceiveFailed;
    }
    switch (getFirstBytes(buf)) {
        case Step::NoData:
            return ReceiveNothingNow;
        case Step::Failed:
            return ReceiveFailed;
        case Step::Done:
            break;
    }
    std::size_t received = 1;
    if (gatherBytes(buf, received, kFrameLookahead) != Step::Done) {
        return ReceiveFailed;
    }
    uint16_t length = 0;
    std::memcpy(&length, buf + 2, sizeof(length));
    if (length < kMinFrameLength || length > kMaxFrameLength) {
        recordErrorMsg(buf + 1, kFrameLookahead - 1);  // scanning goes on after these bytes
        return ReceiveNothingNow;
    }
    m_expect_body_len = length;
    if (gatherBytes(buf, received, m_expect_body_len) != Step::Done) {
        return ReceiveFailed;
    }
    reportErrorMsg();
    if (bytesLeft() == 0 && recvDone() < 0) {
        return ReceiveFailed;
    }
    return static_cast<long>(m_expect_body_len);
}

bool TcpDirectSocket::holdingBuffer() {
    const zft_msg* msg = m_msg.msg();
    return msg->iovcnt > 0 && msg->iov[0].iov_len > 0;
}

std::size_t TcpDirectSocket::bytesLeft() {
    return holdingBuffer() ? m_msg.msg()->iov[0].iov_len - m_iov_base_left : 0;
}

const char* TcpDirectSocket::cursor() {
    return static_cast<const char*>(m_msg.msg()->iov[0].iov_base) + m_iov_base_left;
}

// Fetches the next buffer: on a non-blocking socket after at most one
// reactor pass, on a blocking one once data (or the end) has come.
bool TcpDirectSocket::waitForData() {
    for (;;) {
        if (!m_zock_has_rx_data) {
            zf_reactor_perform(m_stack);
        }
        if (fetchBuffer()) {
            return true;
        }
        if (!m_isBlock || !established() || !handOverStack()) {
            return false;
        }
    }
}

// One zero-copy receive; true when it handed out a non-empty buffer.
bool TcpDirectSocket::fetchBuffer() {
    zft_msg* msg = m_msg.msg();
    msg->iovcnt = 1;
    zft_zc_recv(m_zock, msg, 0);
    if (msg->iovcnt == 0) {
        m_zock_has_rx_data = false;
        return false;
    }
    if (msg->iov[0].iov_len == 0) {  // the end of the stream
        zft_zc_recv_done(m_zock, msg);
        msg->iovcnt = 0;
        m_zock_has_rx_data = false;
        return false;
    }
    m_zock_has_rx_data = msg->pkts_left != 0;
    m_iov_base_left = 0;
    return true;
}

// Skips to the next '_', recording what it skips. Runs over the held buffer
// and whatever else is already queued, but does not wait for more.
TcpDirectSocket::Step TcpDirectSocket::getFirstBytes(char* buf) {
    for (;;) {
        const std::size_t left = bytesLeft();
        if (left > 0) {
            const char* at = cursor();
            const void* sync = std::memchr(at, kFrameSyncByte, left);
            const std::size_t skipped = sync ? static_cast<std::size_t>(static_cast<const char*>(sync) - at) : left;
            recordErrorMsg(at, skipped);
            m_iov_base_left += skipped;
            if (sync != nullptr) {
                buf[0] = static_cast<char>(kFrameSyncByte);
                ++m_iov_base_left;
                return Step::Done;
            }
        }
        if (recvDone() < 0) {
            return Step::Failed;
        }
        if (!m_zock_has_rx_data || !fetchBuffer()) {
            return Step::NoData;
        }
    }
}

// Copies bytes until `wanted` are in `buf`, moving from buffer to buffer; a
// frame that has begun is waited for.
TcpDirectSocket::Step TcpDirectSocket::gatherBytes(char* buf, std::size_t& received, std::size_t wanted) {
    while (received < wanted) {
        const std::size_t left = bytesLeft();
        if (left == 0) {
            if (recvDone() < 0 || recvData() < 0) {
                return Step::Failed;
            }
            continue;
        }
        const std::size_t n = std::min(left, wanted - received);
        std::memcpy(buf + received, cursor(), n);
        m_iov_base_left += n;
        received += n;
    }
    return Step::Done;
}

int TcpDirectSocket::recvDone() {
    int rc = 0;
    zft_msg* msg = m_msg.msg();
    if (holdingBuffer() && zft_zc_recv_done(m_zock, msg) < 1) {
        API_LOG_ERROR("zft_zc_recv_done < 1");
        rc = -1;
    }
    m_iov_base_left = 0;
    msg->iovcnt = 1;
    msg->iov[0].iov_len = 0;
    return rc;
}

// Spins until the next buffer comes, whatever the blocking mode: the rest of
// a frame that has begun is on its way. -1 when the connection ends first.
int TcpDirectSocket::recvData() {
    for (;;) {
        if (!m_zock_has_rx_data) {
            zf_reactor_perform(m_stack);
        }
        if (fetchBuffer()) {
            return 0;
        }
        if (!established() || !handOverStack()) {
            return -1;
        }
    }
}

// Between two reactor passes of a waiting receiver: a sender already waiting
// for the stack takes it first (the lock is fair). False when the zocket was
// freed meanwhile.
bool TcpDirectSocket::handOverStack() {
    m_stackLock.unlock();
    m_stackLock.lock();
    return m_zock != nullptr;
}

void TcpDirectSocket::recordErrorMsg(const char* bytes, std::size_t n) {
    if (n == 0 || m_errrorMsgLen >= kMaxFrameLength) {
        return;
    }
    const std::size_t room = kMaxFrameLength - m_errrorMsgLen;
    std::memcpy(m_errorMsg + m_errrorMsgLen, bytes, std::min(n, room));
    m_errrorMsgLen = std::min(m_errrorMsgLen + n, kMaxFrameLength);
}

void TcpDirectSocket::reportErrorMsg() {
    if (m_errrorMsgLen == 0) {
        return;
    }
    FrameReportSink* sink = m_reports != nullptr ? m_reports : &LogFrameReportSink::instance();
    sink->garbage(m_errorMsg, m_errrorMsgLen, m_errrorMsgLen);
    resetErrorMsg();
}
