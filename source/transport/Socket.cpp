/*
 * Connects, reads and writes a client socket shared between threads. autoConnect repeats
 * nextAttempt until one attempt connects, fails for good, passes the deadline or is cancelled;
 * each attempt opens a descriptor through open(), connects without blocking and polls in short
 * slices, and after a failure can move round-robin through slave peers. The descriptor sits in
 * m_connFd: calls on it hold a DescriptorUse, and Close swaps in -1, then shuts the descriptor
 * down and waits for those uses to end before closing it. NativeSocket reads frames through its
 * frame reader and writes with sendmsg, resuming after short writes; the free wait functions poll
 * a doorbell together with socket descriptors.
 */
#include "transport/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include "log/api_log.h"

namespace {

using std::chrono::milliseconds;

// Both the send and receive buffers request 64 MiB; when the kernel refuses, open() only prints
// the error and goes on.
constexpr int kSocketBufferBytes = 64 * 1024 * 1024;
// Flags of a warm-up send: MSG_DONTWAIT plus the accelerated stacks' warm-up
// flag, which the kernel ignores (so the frame is really transmitted).
constexpr int kWarmSendFlags = 0x440;
// Longest single sleep while connecting, so that cancellation is seen soon.
constexpr milliseconds kPauseSlice{50};
// Longest single wait for a connect under way, for the same reason.
constexpr milliseconds kConnectPollSlice{20};
// nextAttempt's result when the connect loop goes on; it differs from every
// ConnectResult.
constexpr int kAttemptAgain = 1;

// NativeSocket hands out the frame reader's results as its own.
static_assert(static_cast<long>(StreamClosed) == static_cast<long>(ReceiveClosed) &&
                  static_cast<long>(StreamError) == static_cast<long>(ReceiveFailed) &&
                  static_cast<long>(StreamNoData) == static_cast<long>(ReceiveNothingNow),
              "the frame reader's results are recv_data's");

// Makes the connection type compare case-insensitively with "TCP" and "UDP"; the cast to unsigned
// char keeps toupper away from negative char values.
std::string upperCased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Whole milliseconds: a deadline of n seconds passes n seconds after the
// start, not up to a second later as whole seconds would have it.
long long millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// Relies on the GNU form of strerror_r, which returns a pointer to the text (not always buf); the
// XSI form returns int and would not convert to const char*.
const char* errorText(int err, char* buf, std::size_t size) {
    return strerror_r(err, buf, size);
}

void logErrno(int err) {
    char buf[128];
    API_LOG_ERROR("errno %d: %s", err, errorText(err, buf, sizeof(buf)));
}

}  // namespace

// ---------------------------------------------------------------------------
// Socket
// ---------------------------------------------------------------------------

Socket::~Socket() = default;

// The current descriptor is closed before the run flag is set again, so the next autoConnect
// starts from this peer. The tuple holds type, address and port, in that order.
void Socket::setSocket(const SocketPeer& peer, bool isBlock) {
    m_port = std::get<2>(peer);
    m_ipAddr = std::get<1>(peer);
    m_connType = upperCased(std::get<0>(peer));
    m_isBlock = isBlock;
    Close();
    m_isNetStart.store(true);
}

// The list is copied; takeSlavePeer cycles through it after failed attempts.
void Socket::setSlaveIpPort(const SocketPeerList& peers) {
    m_slaveTypeIpPortTupleVec = peers;
}

// Clearing the flag ends autoConnect's loop, pause() and connectWithin's polls within one of their
// short slices.
bool Socket::stopAutoConnect() {
    m_isNetStart.store(false);
    return true;
}

// ---------------------------------------------------------------------------
// KernelSocket
// ---------------------------------------------------------------------------

KernelSocket::~KernelSocket() {
    // The qualified call runs KernelSocket's own Close, as a virtual call from a destructor would
    // anyway, and makes that explicit.
    KernelSocket::Close();
}

// A timeoutSec of -1 means no deadline. The deadline is only checked between attempts, so one
// attempt can run past it by up to its own limit: with timeoutSec 5, the loop gives up at the
// first check after 5000 ms have elapsed.
int KernelSocket::autoConnect(long timeoutSec, bool needSetTimeout) {
    Close();
    const auto start = std::chrono::steady_clock::now();
    std::size_t slaveIndex = 0;
    while (m_isNetStart.load()) {
        if (timeoutSec != -1 && millisecondsSince(start) > static_cast<long long>(timeoutSec) * 1000) {
            API_LOG_INFO("autoConnect time out.");
            return ConnectDeadlinePassed;
        }
        // Any result other than kAttemptAgain ends the loop: onConnected's result on success, or
        // ConnectFailed.
        const int result = nextAttempt(timeoutSec, needSetTimeout, slaveIndex);
        if (result != kAttemptAgain) {
            return result;
        }
    }
    API_LOG_INFO("connect cancelled, ip [%s] port [%d]", m_ipAddr.c_str(), m_port);
    // Reached once stopAutoConnect (or anything else that clears m_isNetStart) has cleared the
    // flag between attempts.
    return ConnectCancelled;
}

// One pass of the connect loop: kAttemptAgain to go on, otherwise autoConnect's
// result.
int KernelSocket::nextAttempt(long timeoutSec, bool needSetTimeout, std::size_t& slaveIndex) {
    Close();  // a descriptor left by a failed attempt is not reused
    // open() returns 0 on success, 1 when the socket cannot be created, 2 when an option fails,
    // and 3 for an unknown type; every failure retries after 50 ms.
    switch (open()) {
        case 0:
            break;
        case 1:
            API_LOG_INFO("socket create failed.");
            Close();
            pause(kPauseSlice);
            return kAttemptAgain;
        case 2:
            API_LOG_INFO("socket set failed.");
            Close();
            pause(kPauseSlice);
            return kAttemptAgain;
        default:
            API_LOG_INFO("socket connect type error.");
            Close();
            pause(kPauseSlice);
            return kAttemptAgain;
    }

    pause(milliseconds(50));
    API_LOG_INFO("try connect: type [%s] ip [%s] port [%d]", m_connType.c_str(), m_ipAddr.c_str(), m_port);
    const int err = tryConnect(timeoutSec, needSetTimeout);
    PrintConnectRet(err);

    // With slave peers configured, every failed attempt, even EINVAL, moves on to the next peer
    // and retries. The switch below therefore only decides when there are no slaves. The pause is
    // 300 ms when there is a deadline and 1 s when there is none.
    if (err != 0 && !m_slaveTypeIpPortTupleVec.empty()) {
        takeSlavePeer(slaveIndex);
        Close();
        pause(timeoutSec != -1 ? milliseconds(300) : milliseconds(1000));
        return kAttemptAgain;
    }
    switch (err) {
        case 0: {
            const int ready = onConnected();
            if (ready == 0) {
                // The counter changes only for a connection that onConnected accepted;
                // NativeSocket::recv_data compares it with the last value it saw to learn that the
                // stream is new.
                m_connections.fetch_add(1, std::memory_order_release);
            }
            return ready;
        }
        // EBADF also covers a descriptor that another thread closed during the attempt.
        case EBADF:
        case EISCONN:
            Close();
            pause(milliseconds(1000));
            return kAttemptAgain;
        // These end the loop with ConnectFailed. EINPROGRESS here is connectWithin's report that
        // no answer came within the attempt's time. ECANCELED falls to the default case, whose
        // pause returns at once because the flag is already cleared.
        case EINVAL:
        case ENETUNREACH:
        case ETIMEDOUT:
        case EINPROGRESS:
            Close();
            return ConnectFailed;
        default:
            pause(milliseconds(1000));
            return kAttemptAgain;
    }
}

// Overwrites the current peer with the slave at slaveIndex and advances the index modulo the list
// size: with two slaves it goes 0, 1, 0 and so on. The primary peer is not put back by this loop.
void KernelSocket::takeSlavePeer(std::size_t& slaveIndex) {
    const SocketPeer& peer = m_slaveTypeIpPortTupleVec[slaveIndex];
    m_connType = upperCased(std::get<0>(peer));
    m_ipAddr = std::get<1>(peer);
    m_port = std::get<2>(peer);
    slaveIndex = (slaveIndex + 1) % m_slaveTypeIpPortTupleVec.size();
}

// Sleeps in slices of at most 50 ms and stops as soon as the run flag clears; 1000 ms becomes 20
// slices.
void KernelSocket::pause(milliseconds duration) const {
    while (duration.count() > 0 && m_isNetStart.load(std::memory_order_relaxed)) {
        const milliseconds slice = std::min(duration, kPauseSlice);
        std::this_thread::sleep_for(slice);
        duration -= slice;
    }
}

// inet_pton takes only numeric IPv4 text, so a host name fails here with EINVAL.
int KernelSocket::tryConnect(long timeoutSec, bool needSetTimeout) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(m_port));
    if (inet_pton(AF_INET, m_ipAddr.c_str(), &peer.sin_addr) != 1) {
        Close();
        return EINVAL;
    }
    // One attempt waits at most this long for the peer's answer.
    const long attemptSec = (needSetTimeout && timeoutSec > 0) ? timeoutSec : 1;
    // needSetTimeout with timeoutSec 3 gives a 3 s attempt; timeoutSec -1 or needSetTimeout false
    // gives 1 s.
    const int err = connectWithin(peer, std::chrono::seconds(attemptSec));
    if (err != 0) {
        Close();
        return err;
    }
    // A blocking socket is switched back to blocking mode after the non-blocking connect; on
    // failure the errno is returned with the descriptor still open, and the next attempt's Close
    // takes it away.
    if (m_isBlock) {
        const DescriptorUse use(*this);
        const int flags = fcntl(use.fd(), F_GETFL, 0);
        if (flags < 0 || fcntl(use.fd(), F_SETFL, flags & ~O_NONBLOCK) < 0) {
            m_errNo = errno;
            logNonBlockFailure(flags < 0);
            return m_errNo;
        }
        return 0;
    }
    std::this_thread::sleep_for(milliseconds(50));
    return 0;
}

// The connect itself is non-blocking and waited for in short polls: a
// blocking connect to a front that drops the attempt (a full accept queue, a
// filtering firewall) held the thread, and release() behind it, for the whole
// attempt. Each poll ends within kConnectPollSlice to look at the cancel flag
// and at the descriptor, which Close() may have taken away meanwhile. The
// descriptor is held as a use throughout, like every other call on it.
int KernelSocket::connectWithin(const sockaddr_in& peer, std::chrono::milliseconds limit) {
    const DescriptorUse use(*this);
    const int fd = use.fd();
    if (fd == -1) return EBADF;
    // Still bounds each send of a blocking socket, as it did the connect.
    const timeval sendTimeout{static_cast<time_t>(std::chrono::duration_cast<std::chrono::seconds>(limit).count()), 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof(sendTimeout));
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        m_errNo = errno;
        logNonBlockFailure(flags < 0);
        return m_errNo;
    }
    // connect can succeed at once, for example on a loopback address.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof(peer)) == 0) return 0;
    if (errno != EINPROGRESS) return errno;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (!m_isNetStart.load(std::memory_order_relaxed)) return ECANCELED;
        // A concurrent Close swaps m_connFd to -1, and a new open could put another number there;
        // either way the descriptor this attempt started with is no longer its own.
        if (m_connFd.load(std::memory_order_acquire) != fd) return EBADF;
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return EINPROGRESS;  // no answer within the attempt's time
        pollfd waiting{fd, POLLOUT, 0};
        // Each poll waits the smaller of the time left and 20 ms, so the cancel flag and
        // descriptor checks above run at least every 20 ms.
        const int ready = poll(&waiting, 1, static_cast<int>(std::min(left, kConnectPollSlice).count()));
        if (ready < 0 && errno != EINTR) return errno;
        // A timeout or EINTR goes back round to check the flag, the descriptor and the deadline
        // again.
        if (ready <= 0) continue;
        if (m_connFd.load(std::memory_order_acquire) != fd) return EBADF;
        int err = 0;
        socklen_t size = sizeof(err);
        // SO_ERROR carries the connect's outcome: 0 when connected, otherwise its error
        // (ECONNREFUSED, for instance), which is returned as is.
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &size) != 0) return errno;
        return err;
    }
}

void KernelSocket::logNonBlockFailure(bool readingFlags) {
    if (readingFlags) {
        API_LOG_ERROR("failed to get file flag");
    } else {
        API_LOG_ERROR("failed to set non-block");
    }
}

// Returns 3 when the type is not UDP, and 1 when the socket cannot be created, after logging
// creationFailure. On success it returns 0 and stores the descriptor.
int KernelSocket::openUdp(const char* creationFailure) {
    if (m_connType != "UDP") {
        API_LOG_ERROR("m_conn_type (%s)  err", m_connType.c_str());
        return 3;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) {
        m_errNo = errno;
        logErrNo(creationFailure);
        return 1;
    }
    m_connFd.store(fd);
    return 0;
}

// The format must take the errno as %d followed by its text as %s.
void KernelSocket::logErrNo(const char* format) {
    char buf[128];
    API_LOG_ERROR(format, m_errNo, errorText(m_errNo, buf, sizeof(buf)));
}

void KernelSocket::PrintConnectRet(int err) {
    switch (err) {
        case 0:
            API_LOG_INFO("connect ip [%s] port [%d] success!!!", m_ipAddr.c_str(), m_port);
            break;
        case ENETUNREACH:
            API_LOG_INFO("Network is unreachable. err_level [%d]", err);
            break;
        case EINVAL:
            API_LOG_INFO("Invalid argument (socket),maybe ip error. err_level [%d]", err);
            break;
        case EINPROGRESS:
            API_LOG_INFO("Operation now in progress connect timeout. err_level [%d]", err);
            break;
        case ETIMEDOUT:
            API_LOG_INFO("connect timeout. err_level [%d]", err);
            break;
        case ECONNREFUSED:
            API_LOG_INFO("Connection refused,try reconnect type [%s] ip [%s] port [%d] err_level [%d]",
                         m_connType.c_str(), m_ipAddr.c_str(), m_port, err);
            break;
        default:
            API_LOG_INFO("reconnecting type [%s] ip [%s] port [%d] err_level [%d]", m_connType.c_str(),
                         m_ipAddr.c_str(), m_port, err);
            break;
    }
}

// The exchange guarantees only one caller ever closes a given descriptor; a second concurrent
// Close sees -1 and returns true.
bool KernelSocket::Close() {
    const int fd = m_connFd.exchange(-1, std::memory_order_seq_cst);
    if (fd == -1) {
        return true;
    }
    // A thread that took its use before the exchange still holds the old
    // number: wake it and wait until it has left the kernel. One that takes
    // a use from now on reads -1.
    if (m_users.load(std::memory_order_seq_cst) != 0) {
        // shutdown wakes a user blocked in recv, send or poll on this descriptor so that it
        // leaves; the number is closed only after the last use ends, so it cannot be reused under
        // a user.
        shutdown(fd, SHUT_RDWR);
        while (m_users.load(std::memory_order_acquire) != 0) {
            std::this_thread::yield();
        }
    }
    return ::close(fd) == 0;
}

// A relaxed read: the answer can already be stale when the caller acts on it.
bool KernelSocket::isClose() {
    return m_connFd.load(std::memory_order_relaxed) == -1;
}

// Shuts down the read side under a use first, so a reader blocked on the descriptor wakes, then
// closes it.
void KernelSocket::notifyClose() {
    {
        const DescriptorUse use(*this);
        if (use.fd() != -1) {
            shutdown(use.fd(), SHUT_RD);
        }
    }
    Close();
}

// With no descriptor, getsockname fails and the result is -1.
int KernelSocket::getLocalPort() {
    sockaddr_in local{};
    socklen_t size = sizeof(local);
    const DescriptorUse use(*this);
    if (getsockname(use.fd(), reinterpret_cast<sockaddr*>(&local), &size) != 0) {
        return -1;
    }
    return ntohs(local.sin_port);
}

// Fills ip and also returns a copy of it; on any failure both are empty.
std::string KernelSocket::getLocalIp(std::string& ip) {
    ip.clear();
    sockaddr_in local{};
    socklen_t size = sizeof(local);
    char text[INET_ADDRSTRLEN] = {};
    const DescriptorUse use(*this);
    if (getsockname(use.fd(), reinterpret_cast<sockaddr*>(&local), &size) == 0 &&
        inet_ntop(AF_INET, &local.sin_addr, text, sizeof(text)) != nullptr) {
        ip = text;
    }
    return ip;
}

// ---------------------------------------------------------------------------
// NativeSocket
// ---------------------------------------------------------------------------

NativeSocket::NativeSocket(FrameReportSink* reports) : m_reader(reports) {}

// The descriptor is stored before the options are set, so a failing option leaves it in m_connFd
// for nextAttempt's Close. m_stream records whether the transport is TCP.
int NativeSocket::open() {
    int fd = -1;
    m_stream.store(m_connType == "TCP", std::memory_order_relaxed);
    if (m_connType == "TCP") {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    } else if (m_connType == "UDP") {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    } else {
        API_LOG_ERROR("m_conn_type (%s)  err", m_connType.c_str());
        return 3;
    }
    if (fd < 0) {
        m_errNo = errno;
        return 1;
    }
    m_connFd.store(fd);

    if (m_connType == "TCP") {
        const int noDelay = 1;
        // TCP_NODELAY sends small frames at once instead of holding them back to coalesce.
        if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay)) != 0) {
            m_errNo = errno;
            return 2;
        }
    }
    const int bufferBytes = kSocketBufferBytes;
    if (setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof(bufferBytes)) != 0) {
        perror("setopt(SO_SNDBUF)");
    }
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof(bufferBytes)) != 0) {
        perror("setopt(SO_RCVBUF)");
    }
    // Closing resets the connection and discards unsent data.
    const linger noLinger{1, 0};
    if (setsockopt(fd, SOL_SOCKET, SO_LINGER, &noLinger, sizeof(noLinger)) != 0) {
        perror("setopt(SO_LINGER)");
    }
    return 0;
}

long NativeSocket::DescriptorSource::readSome(char* dst, std::size_t capacity) {
    // recv never blocks here, whatever the socket's mode; any waiting is left to the frame reader,
    // which receives m_isBlock. 0 bytes maps to StreamClosed, EAGAIN, EWOULDBLOCK and EINTR to
    // StreamNoData, and everything else to StreamError.
    const ssize_t got = recv(m_fd, dst, capacity, MSG_DONTWAIT);
    if (got > 0) {
        return static_cast<long>(got);
    }
    if (got == 0) {
        return StreamClosed;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        return StreamNoData;
    }
    return StreamError;
}

long NativeSocket::recv_data(char* buf, int /*len: the buffer always holds a whole frame*/) {
    // A changed count means a reconnect since the last read, so the frame reader's partial bytes
    // are discarded.
    const unsigned connection = connectionCount();
    if (connection != m_readerConnection) {
        m_reader.reset();  // bytes of an earlier connection are not this stream's
        m_readerConnection = connection;
    }
    const DescriptorUse use(*this);
    DescriptorSource source(use.fd());
    return m_reader.readFrame(source, buf, m_isBlock);
}

int NativeSocket::sendn(const char* buf, int len) {
    // sendn never defers: while the buffer is full it waits for room until the whole frame is
    // written or an error occurs.
    return sendAll(buf, len, MSG_DONTWAIT, false);
}

namespace {

constexpr std::chrono::milliseconds kShortParkBound{1};
// Longest single wait of a sender for room in a full send buffer: the
// descriptor announces room, this only bounds a wake-up the kernel missed.
constexpr int kRoomWaitSliceMs = 100;

// poll's result is ignored; the sendParts loop retries sendmsg after every wake-up or timeout.
void waitForRoom(int fd) {
    pollfd room{fd, POLLOUT, 0};
    poll(&room, 1, kRoomWaitSliceMs);
}

// At most four sockets are held; further ones, null ones and ones asked for neither event are
// skipped. A socket with no wait descriptor shortens the wait to 1 ms so that its caller polls it
// again soon. A held socket whose descriptor is negative is not polled, but is still released
// afterwards. The result is true only when poll reports a ready descriptor; an error counts as
// false.
bool waitOn(int doorbell, const SocketWait* sockets, std::size_t count, std::chrono::milliseconds timeout) {
    constexpr std::size_t kMaxSockets = 4;
    pollfd fds[kMaxSockets + 1];
    Socket* held[kMaxSockets];
    nfds_t polled = 0;
    std::size_t holds = 0;
    bool noDescriptor = false;
    if (doorbell >= 0) fds[polled++] = pollfd{doorbell, POLLIN, 0};
    for (const SocketWait* wait = sockets; wait != sockets + count; ++wait) {
        if (wait->socket == nullptr || holds == kMaxSockets || !(wait->readable || wait->writable)) continue;
        const int fd = wait->socket->holdWaitDescriptor();
        if (fd == Socket::kNoWaitDescriptor) {
            noDescriptor = true;  // nothing announces this transport's frames
            continue;
        }
        held[holds++] = wait->socket;
        const auto events = static_cast<short>((wait->readable ? POLLIN : 0) | (wait->writable ? POLLOUT : 0));
        if (fd >= 0) fds[polled++] = pollfd{fd, events, 0};
    }
    // A 100 ms timeout becomes 1 ms when nothing can be polled or one socket has no descriptor.
    const auto wait = (polled == 0 || noDescriptor) ? std::min(timeout, kShortParkBound) : timeout;
    const bool woken = poll(fds, polled, static_cast<int>(wait.count())) > 0;
    for (std::size_t i = 0; i < holds; ++i) held[i]->releaseWaitDescriptor();
    return woken;
}

}  // namespace

// Same wait rule without socket holds: with neither descriptor valid, the wait is capped at 1 ms.
bool parkOnDescriptors(int doorbell, int fd, std::chrono::milliseconds timeout) {
    pollfd fds[2];
    nfds_t count = 0;
    for (const int descriptor : {doorbell, fd}) {
        if (descriptor >= 0) fds[count++] = pollfd{descriptor, POLLIN, 0};
    }
    const auto wait = count == 0 ? std::min(timeout, kShortParkBound) : timeout;
    return poll(fds, count, static_cast<int>(wait.count())) > 0;
}

bool waitAny(int doorbell, std::initializer_list<SocketWait> sockets, std::chrono::milliseconds timeout) {
    return waitOn(doorbell, sockets.begin(), sockets.size(), timeout);
}

// Builds readable-only waits; sockets past the fourth are dropped.
bool waitAnyReadable(int doorbell, std::initializer_list<Socket*> sockets, std::chrono::milliseconds timeout) {
    constexpr std::size_t kMaxSockets = 4;
    SocketWait waits[kMaxSockets];
    std::size_t count = 0;
    for (Socket* const socket : sockets) {
        if (count < kMaxSockets) waits[count++] = SocketWait{socket, true, false};
    }
    return waitOn(doorbell, waits, count, timeout);
}

// Only the first frame may defer, and its SendTryAgain is passed through. A later frame waits for
// room, because the earlier ones are already out. A short non-negative result becomes SendFailed,
// and negative codes pass through. wholeFrames counts the frames that were written completely.
int Socket::sendFramesOrDefer(const iovec* frames, int count, int& wholeFrames) {
    wholeFrames = 0;
    int total = 0;
    for (int i = 0; i < count; ++i) {
        const char* const frame = static_cast<const char*>(frames[i].iov_base);
        const auto length = static_cast<int>(frames[i].iov_len);
        const int sent = i == 0 ? sendOrDefer(frame, length) : sendn(frame, length);
        if (sent != length) return i == 0 && sent == SendTryAgain ? SendTryAgain : (sent >= 0 ? SendFailed : sent);
        total += length;
        ++wholeFrames;
    }
    return total;
}

int NativeSocket::holdWaitDescriptor() {
    return beginUse();
}

void NativeSocket::releaseWaitDescriptor() {
    endUse();
}

int NativeSocket::sendOrDefer(const char* buf, int len) {
    return sendAll(buf, len, MSG_DONTWAIT, false, true);
}

// All frames go in one sendmsg sequence. On failure wholeFrames counts the frames whose every byte
// was written: with frames of 100, 200 and 50 bytes and 250 written, the count stops at 1.
int NativeSocket::sendFramesOrDefer(const iovec* frames, int count, int& wholeFrames) {
    int written = 0;
    const int result = sendParts(frames, count, MSG_DONTWAIT, false, true, written);
    wholeFrames = 0;
    if (result >= 0) {
        wholeFrames = count;
        return result;
    }
    for (std::size_t bytes = 0; wholeFrames < count; ++wholeFrames) {
        bytes += frames[wholeFrames].iov_len;
        if (bytes > static_cast<std::size_t>(written)) break;
    }
    return result;
}

// kWarmSendFlags includes MSG_DONTWAIT; any failure other than a full buffer or EINTR is logged
// and reported as SendFailed.
int NativeSocket::send_warm(const char* buf, int len) {
    return sendAll(buf, len, kWarmSendFlags, true);
}

int NativeSocket::sendAll(const char* buf, int len, int flags, bool warm, bool deferWhenFull) {
    // iovec's base pointer is non-const; sendmsg only reads through it.
    const iovec frame{const_cast<char*>(buf), static_cast<std::size_t>(len)};
    int written = 0;
    const int result = sendParts(&frame, 1, flags, warm, deferWhenFull, written);
    // Success reports len, since sendParts returns only after every byte is written.
    return result >= 0 ? len : result;
}

// Writes every byte of `parts` with sendmsg, resuming after a short write.
// While the socket buffer is full the sender waits for room on the
// descriptor (a close from another thread shuts it down, which ends the
// wait) instead of spinning, unless it may defer and nothing is written
// yet. A broken pipe is reported as SendBrokenPipe without raising SIGPIPE
// in the process.
int NativeSocket::sendParts(const iovec* parts, int count, int flags, bool warm, bool deferWhenFull, int& written) {
    constexpr int kMaxParts = 4;
    // From one to four parts are accepted; any other count fails before anything is sent.
    if (count <= 0 || count > kMaxParts) return SendFailed;
    iovec rest[kMaxParts];
    std::size_t total = 0;
    for (int i = 0; i < count; ++i) {
        rest[i] = parts[i];
        total += parts[i].iov_len;
    }
    const DescriptorUse use(*this);
    // After a Close the descriptor is -1, so sendmsg fails and the error path below reports
    // SendFailed.
    const int fd = use.fd();
    written = 0;
    int first = 0;
    while (static_cast<std::size_t>(written) < total) {
        msghdr message{};
        message.msg_iov = rest + first;
        message.msg_iovlen = static_cast<std::size_t>(count - first);
        const ssize_t n = sendmsg(fd, &message, flags | MSG_NOSIGNAL);
        if (n > 0) {
            written += static_cast<int>(n);
            // Moves past the bytes sent: parts of 100 and 50 bytes with n = 120 empty the first
            // part and leave the second starting 20 bytes in with 30 to go.
            for (auto taken = static_cast<std::size_t>(n); taken > 0;) {
                const std::size_t part = std::min(taken, rest[first].iov_len);
                rest[first].iov_base = static_cast<char*>(rest[first].iov_base) + part;
                rest[first].iov_len -= part;
                taken -= part;
                // first never moves past the last part, so message.msg_iov stays inside rest.
                if (rest[first].iov_len == 0 && first + 1 < count) ++first;
            }
            continue;
        }
        const int err = errno;
        if (n < 0 && err == EINTR) continue;
        if (n < 0 && (err == EAGAIN || err == EWOULDBLOCK)) {
            // Deferring is allowed only before any byte is out, so a caller never gets
            // SendTryAgain with a frame half written.
            if (deferWhenFull && written == 0) return SendTryAgain;
            waitForRoom(fd);
            continue;
        }
        if (warm) {
            logErrno(err);
            return SendFailed;
        }
        if (n == 0) {
            logErrno(err);
            return SendNothingWritten;
        }
        if (err == EPIPE) {
            // MSG_NOSIGNAL already kept this call from raising SIGPIPE; this also makes the whole
            // process ignore SIGPIPE from here on.
            signal(SIGPIPE, SIG_IGN);
            return SendBrokenPipe;
        }
        logErrno(err);
        return SendFailed;
    }
    return written;
}
