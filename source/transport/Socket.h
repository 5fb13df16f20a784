// The transport under every counter channel, and its kernel implementations.
//
// The results every transport shares are the three enums below; the virtual
// operations keep their int / long results, which callers compare against them.
#ifndef ORVO_SOCKET_H
#define ORVO_SOCKET_H

#include <netinet/in.h>
#include <sys/uio.h>

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "protocol/frame_reader.h"

// What autoConnect (and SocketControl::socketStart) reports.
enum ConnectResult : int {
    ConnectOk = 0,
    ConnectFailed = -1,  // permanent error
    ConnectDeadlinePassed = -2,
    ConnectCancelled = 4,  // stopAutoConnect() was called
};

// What sendn and send_warm (and SocketControl's send operations) report when
// the result is not the frame's length.
enum SendResult : int {
    SendNothingWritten = 0,
    SendFailed = -1,
    SendBrokenPipe = -2,
    SendTryAgain = -3,  // rate-limited transport: nothing sent, offer the frame again later
};

// What recv_data reports when the result is not a frame length.
enum ReceiveResult : long {
    ReceiveClosed = 0,       // the peer closed the connection during a header
    ReceiveFailed = -1,      // error, or the peer closed during a body
    ReceiveNothingNow = -2,  // non-blocking socket with no whole frame pending
};

// Every buffer handed to recv_data holds this many bytes.
constexpr int kReceiveBufferSize = static_cast<int>(kMaxFrameLength);

// A peer: transport type ("TCP" or "UDP"), dotted-quad address, port.
using SocketPeer = std::tuple<std::string, std::string, int>;
using SocketPeerList = std::vector<SocketPeer>;

// Waits until `doorbell` or `fd` (each -1: none) is readable, or `timeout`
// passes; true when one is. Without any descriptor it waits a short bound
// (1 ms) at most. The wait of a parked duty-cycle thread.
bool parkOnDescriptors(int doorbell, int fd, std::chrono::milliseconds timeout);

class Socket;
// A socket a parked thread waits on, and what for: a frame to read, room in
// its send buffer, or both.
struct SocketWait {
    Socket* socket;  // null: skipped
    bool readable;
    bool writable;
};
// Waits until `doorbell` (-1: none) or any of `sockets` is ready for what it
// is waited on for, or `timeout` passes; true when woken before the
// time-out. Each socket's descriptor is held in use for the wait (see
// Socket::holdWaitDescriptor). A socket without a descriptor to wait on
// shortens the wait to a short bound (1 ms). A parked reader of several
// channels, and a parked sender whose frame the socket deferred, wait here.
bool waitAny(int doorbell, std::initializer_list<SocketWait> sockets, std::chrono::milliseconds timeout);
// waitAny for a frame to read on each of `sockets` (null entries skipped).
bool waitAnyReadable(int doorbell, std::initializer_list<Socket*> sockets, std::chrono::milliseconds timeout);

class Socket {
public:
    Socket() = default;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // The order of these slots is part of the transport contract.
    virtual ~Socket();
    // Connects with retries until connected, timeoutSec seconds have passed
    // (-1: no deadline) or stopAutoConnect() was called.
    [[nodiscard]] virtual int autoConnect(long timeoutSec, bool needSetTimeout) = 0;
    virtual int getLocalPort() = 0;
    // Fills `ip` with the local address and returns it.
    virtual std::string getLocalIp(std::string& ip) = 0;
    // Shuts the read side (waking a blocked reader), then closes.
    virtual void notifyClose() = 0;
    virtual bool Close() = 0;
    virtual bool isClose() = 0;
    // Delivers one whole frame into `buf`, which must hold 1024 bytes.
    [[nodiscard]] virtual long recv_data(char* buf, int len) = 0;
    // Sends a warm-up frame; transports that can warm their send path
    // without transmitting do so.
    [[nodiscard]] virtual int send_warm(const char* buf, int len) = 0;
    // Sends all `len` bytes of a frame.
    [[nodiscard]] virtual int sendn(const char* buf, int len) = 0;
    // sendn for a sender with other work to do: a transport whose send
    // buffer takes no byte of the frame now returns SendTryAgain instead of
    // waiting (a frame taken in part is still finished).
    [[nodiscard]] virtual int sendOrDefer(const char* buf, int len) { return sendn(buf, len); }
    // Whether a sender whose frame was deferred can wait for the send
    // buffer to take bytes again (waitAny for writable): the deferral is
    // a full kernel buffer, announced by the descriptor. False: the
    // transport defers for a reason nothing announces (a rate limit), and
    // the sender offers the frame again soon.
    virtual bool announcesRoom() const { return false; }
    // Whether sendFramesOrDefer writes several frames with one system call;
    // false: the sender hands over frame by frame.
    virtual bool gathersFrames() const { return false; }
    // sendOrDefer of `count` whole frames in order, as one stream of bytes.
    // The sum of their lengths when every byte went; SendTryAgain when the
    // buffer took no byte; otherwise a failure (a SendResult), with
    // `wholeFrames` set to the frames that went whole before it (a frame
    // taken in part is still finished, and so are the frames after it).
    [[nodiscard]] virtual int sendFramesOrDefer(const iovec* frames, int count, int& wholeFrames);
    // Waits until a frame may be readable (when `readable`), the send buffer
    // may take bytes (when `writable`), `doorbell` (a descriptor, -1: none)
    // is readable, or `timeout` passes; true when woken before the time-out.
    // A transport without a descriptor to wait on waits a short bound. Wait
    // for a frame only after recv_data found no whole frame.
    bool waitReady(int doorbell, bool readable, bool writable, std::chrono::milliseconds timeout) {
        return waitAny(doorbell, {SocketWait{this, readable, writable}}, timeout);
    }
    // The descriptor a parked reader waits on, held in use until
    // releaseWaitDescriptor(): -1 when the socket is closed,
    // kNoWaitDescriptor when the transport has none (the default).
    static constexpr int kNoWaitDescriptor = -2;
    virtual int holdWaitDescriptor() { return kNoWaitDescriptor; }
    virtual void releaseWaitDescriptor() {}

    // Configures the peer and the blocking mode, closes any open descriptor
    // and enables connecting.
    void setSocket(const SocketPeer& peer, bool isBlock);
    // Alternative peers tried in turn after each failed attempt.
    void setSlaveIpPort(const SocketPeerList& peers);
    // Cancels a running connect loop; further autoConnect calls return 4
    // until setSocket enables connecting again.
    bool stopAutoConnect();

    std::string getUseIp() const { return m_ipAddr; }
    int getUsePort() const { return m_port; }
    bool isBlock() const { return m_isBlock; }
    int getFd() const { return m_connFd.load(std::memory_order_relaxed); }

protected:
    int m_port = 0;
    int m_errNo = 0;
    std::atomic<int> m_connFd{-1};
    bool m_isBlock = false;
    std::atomic<bool> m_isNetStart{false};
    std::string m_ipAddr;
    std::string m_connType;
    SocketPeerList m_slaveTypeIpPortTupleVec;
};

// What the kernel transports share: the connect loop with its deadline,
// alternative peers and error-number rules, the descriptor, the local address.
class KernelSocket : public Socket {
public:
    ~KernelSocket() override;

    [[nodiscard]] int autoConnect(long timeoutSec, bool needSetTimeout) override;
    int getLocalPort() override;
    std::string getLocalIp(std::string& ip) override;
    void notifyClose() override;
    bool Close() override;
    bool isClose() override;

    // Creates the descriptor for the current peer type: 0, 1 (creation
    // failed), 2 (option failed) or 3 (type not served by this transport).
    // The connecting thread owns the descriptor until autoConnect returns.
    virtual int open() = 0;
    // Connects the open descriptor to the current peer; 0 or an error number
    // (ECANCELED when stopAutoConnect() interrupted it).
    virtual int tryConnect(long timeoutSec, bool needSetTimeout);
    // Logs the outcome of one connection attempt.
    void PrintConnectRet(int err);

protected:
    // A thread reading or writing the descriptor holds a use of it for the
    // length of the system call. Close() takes the descriptor away first,
    // shuts a descriptor in use down (waking a blocked reader, failing a
    // sender that waits for buffer room) and closes it only once every use
    // has ended: a descriptor number is never closed under a thread that may
    // still pass it to the kernel, where it could name a newer socket.
    class DescriptorUse {
    public:
        explicit DescriptorUse(const KernelSocket& owner) : m_owner(owner), m_fd(owner.beginUse()) {}
        ~DescriptorUse() { m_owner.endUse(); }
        DescriptorUse(const DescriptorUse&) = delete;
        DescriptorUse& operator=(const DescriptorUse&) = delete;
        // The descriptor, or -1 when the socket is closed.
        int fd() const { return m_fd; }

    private:
        const KernelSocket& m_owner;
        int m_fd = -1;
    };

    // A use of the descriptor, begun and ended by hand (a parked reader's
    // wait); DescriptorUse for a scope. beginUse returns the descriptor, -1
    // when closed.
    int beginUse() const {
        m_users.fetch_add(1, std::memory_order_seq_cst);
        return m_connFd.load(std::memory_order_seq_cst);
    }
    void endUse() const { m_users.fetch_sub(1, std::memory_order_acq_rel); }

    // Runs once a connection stands; a non-zero result is returned by
    // autoConnect instead of 0.
    virtual int onConnected() { return 0; }
    // Logs a failure to read (`readingFlags`) or set the descriptor flags.
    virtual void logNonBlockFailure(bool readingFlags);
    // Creates the datagram descriptor of a UDP transport: 3 when the peer is
    // not of type "UDP", 1 when the socket cannot be created (logged with
    // `creationFailure`, see logErrNo), otherwise 0.
    int openUdp(const char* creationFailure);
    // Logs the error line `format`, which takes m_errNo and its text.
    void logErrNo(const char* format);

    // Number of connections made so far; a receiver compares it to notice
    // that its buffered bytes belong to an earlier connection.
    unsigned connectionCount() const { return m_connections.load(std::memory_order_acquire); }

private:
    int connectWithin(const sockaddr_in& peer, std::chrono::milliseconds limit);
    int nextAttempt(long timeoutSec, bool needSetTimeout, std::size_t& slaveIndex);
    void takeSlavePeer(std::size_t& slaveIndex);
    // Sleeps, returning early when connecting is cancelled.
    void pause(std::chrono::milliseconds duration) const;

    std::atomic<unsigned> m_connections{0};
    // Threads inside a system call on the descriptor (DescriptorUse).
    mutable std::atomic<int> m_users{0};
};

// Kernel TCP (and, for peers of type "UDP", kernel datagrams by the same code).
class NativeSocket : public KernelSocket {
public:
    NativeSocket() = default;
    // `reports` receives the frame reader's diagnostics (default: the log).
    explicit NativeSocket(FrameReportSink* reports);

    [[nodiscard]] long recv_data(char* buf, int len) override;
    [[nodiscard]] int send_warm(const char* buf, int len) override;
    [[nodiscard]] int sendn(const char* buf, int len) override;
    [[nodiscard]] int sendOrDefer(const char* buf, int len) override;
    // Kernel TCP only: a datagram's frames never share a send.
    bool announcesRoom() const override { return m_stream.load(std::memory_order_relaxed); }
    bool gathersFrames() const override { return m_stream.load(std::memory_order_relaxed); }
    [[nodiscard]] int sendFramesOrDefer(const iovec* frames, int count, int& wholeFrames) override;
    // A parked reader waits on the connected descriptor, holding it in use:
    // a close from another thread shuts it down, which wakes the wait, and
    // the number is not reused before the wait ends.
    int holdWaitDescriptor() override;
    void releaseWaitDescriptor() override;
    int open() override;

private:
    // Non-blocking reads from the connected descriptor.
    class DescriptorSource : public ByteSource {
    public:
        explicit DescriptorSource(int fd) : m_fd(fd) {}
        long readSome(char* dst, std::size_t capacity) override;

    private:
        const int m_fd;
    };

    // deferWhenFull: SendTryAgain when the buffer takes no byte of the frame.
    int sendAll(const char* buf, int len, int flags, bool warm, bool deferWhenFull = false);
    // Writes every byte of `parts` in order (sendAll of several frames):
    // the bytes written, or a SendResult with `written` set to the bytes
    // that went before the failure. While the buffer is full it waits for
    // room on the descriptor, unless deferWhenFull and nothing is written.
    int sendParts(const iovec* parts, int count, int flags, bool warm, bool deferWhenFull, int& written);

    FrameReader m_reader;
    unsigned m_readerConnection = 0;
    // The descriptor last opened is a TCP stream (set by open()).
    std::atomic<bool> m_stream{false};
};

// Kernel UDP for the trade channel: sends each frame as one datagram and
// receives nothing (answers come over TCP).
class UdpNativeSocket : public KernelSocket {
public:
    [[nodiscard]] long recv_data(char* buf, int len) override;
    [[nodiscard]] int send_warm(const char* buf, int len) override;
    [[nodiscard]] int sendn(const char* buf, int len) override;
    int open() override;

protected:
    int onConnected() override;
    void logNonBlockFailure(bool readingFlags) override;
};

#endif
