// The trade channel's TCP connection through the accelerated cards' user-space
// TCP stack. Received data is read in place from the stack's zero-copy
// buffers and copied once into the caller's frame buffer; a frame may span
// several buffers. Sends are limited to 5000 frames per second.
//
// The stack is not thread-safe: every call into it (reactor passes, receives,
// sends, shutdown) is made under m_stackLock, taken per call. The lock is
// fair, so that a receiver waiting for data, which hands it over between
// reactor passes, never keeps a waiting sender out for long.
//
// The stack library is initialised once for the process and shared by every
// object: each object that passed initEnv holds it until it is destroyed,
// and the last holder to go deinitialises it.
#ifndef ORVO_TCP_DIRECT_SOCKET_H
#define ORVO_TCP_DIRECT_SOCKET_H

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/frame_reader.h"
#include "transport/Socket.h"
#include "transport/TicketLock.h"
#include "transport/send_rate_limit.h"
#include "transport/zf_layer.h"

class TcpDirectSocket : public Socket {
public:
    // Monotonic nanoseconds; replaceable for tests of the rate limit.
    using Clock = uint64_t (*)();
    // Serialises the calls into the stack; fair, see above.
    using StackLock = TicketLock;

    // A transport whose stack environment works, or null (the caller then
    // uses the kernel transport).
    static TcpDirectSocket* createTcpDirectSocket();

    ~TcpDirectSocket() override;

    [[nodiscard]] int autoConnect(long timeoutSec, bool needSetTimeout) override;
    int getLocalPort() override { return m_local_port; }
    std::string getLocalIp(std::string& ip) override;
    void notifyClose() override;
    bool Close() override;
    bool isClose() override;
    [[nodiscard]] long recv_data(char* buf, int len) override;
    [[nodiscard]] int send_warm(const char* buf, int len) override;
    [[nodiscard]] int sendn(const char* buf, int len) override;

    // Proves that the stack can be initialised and allocated here.
    bool initEnv();
    // Frees the zocket, handle, stack and attributes that exist.
    void cleanCache();

    // Diagnostics go to `reports` instead of the log (tests).
    void setReportSink(FrameReportSink* reports) { m_reports = reports; }
    void setClock(Clock clock) { m_clock = clock; }
    // Acquisitions of the stack lock that had to wait for another thread.
    uint64_t stackLockContention() const { return m_stackLock.contended(); }

private:
    // A zero-copy receive descriptor with room for one buffer.
    struct RxMsg {
        zft_msg* msg() { return reinterpret_cast<zft_msg*>(m_storage); }
        alignas(zft_msg) unsigned char m_storage[sizeof(zft_msg) + sizeof(iovec)];
    };
    enum class Step { Done, NoData, Failed };

    TcpDirectSocket() = default;

    int allocateAndConnect(const sockaddr_in& peer);
    bool deadlinePassed(long timeoutSec, long start) const;
    void initLocalIpAndPort();
    bool established();

    // Receive steps.
    bool holdingBuffer();
    std::size_t bytesLeft();
    const char* cursor();
    bool waitForData();
    bool handOverStack();
    bool fetchBuffer();
    Step getFirstBytes(char* buf);
    Step gatherBytes(char* buf, std::size_t& received, std::size_t wanted);
    int recvDone();
    int recvData();
    void recordErrorMsg(const char* bytes, std::size_t n);
    void resetErrorMsg() { m_errrorMsgLen = 0; }
    void reportErrorMsg();

    zf_attr* m_attr = nullptr;
    zf_stack* m_stack = nullptr;
    zft* m_zock = nullptr;
    zft_handle* m_tcp_handle = nullptr;
    std::string m_local_ip;
    int m_local_port = 0;
    RxMsg m_msg{};
    std::size_t m_iov_base_left = 0;
    bool m_holdsZfLibrary = false;  // this object counts among the library's users
    char m_errorMsg[kMaxFrameLength] = {};
    std::size_t m_errrorMsgLen = 0;
    std::size_t m_expect_body_len = 0;
    bool m_zock_has_rx_data = false;
    SendRateLimit m_rateLimit;
    bool m_rateLimited = false;  // the current refusal burst was logged
    StackLock m_stackLock;
    FrameReportSink* m_reports = nullptr;
    Clock m_clock = nullptr;
};

#endif
