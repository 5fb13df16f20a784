// The UDP trade channel sent as raw Ethernet frames straight to the
// accelerated card (ef_vi, cut-through transmit). A kernel datagram socket is
// still connected to the counter, only to learn the local address and port
// that go into the hand-built headers. The transport only sends.
//
// Packet memory: 512 buffers of 2048 bytes at the start of a 2 MiB region
// registered once with the card. Each buffer holds its bus address at byte 8,
// its index at byte 16, the generation of its headers at byte 20 and the
// Ethernet frame from byte 64 (the payload from byte 106). A buffer is reused
// only after the card has reported its transmit done, successful or not.
//
// The headers of a connection are built once into a template. A buffer takes
// them over when it is next used, so that a reconnection never rewrites a
// frame the card may still be reading.
#ifndef ORVO_UDP_EFVI_SOCKET_H
#define ORVO_UDP_EFVI_SOCKET_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "transport/Socket.h"
#include "transport/SpinLock.h"
#include "transport/efvi_layer.h"

struct MacAddress {
    uint8_t bytes[6];
};

class UdpEfviSocket : public KernelSocket {
public:
    static constexpr int kTxRingSize = 512;
    static constexpr std::size_t kPktBufSize = 2048;
    static constexpr std::size_t kPktBufMemSize = 2097152;
    static constexpr std::size_t kFrameOffset = 64;
    static constexpr std::size_t kHeadersSize = 42;  // Ethernet 14, IPv4 20, UDP 8
    // Largest payload: an Ethernet frame of 1500 bytes of IPv4.
    static constexpr int kMaxPayload = 1500 - 28;

    // Results of setup besides the card layer's negative error numbers.
    enum SetupResult { SetupOk = 0, SetupFailed = -1, SetupNoSrcMac = -2, SetupNoOutMac = -3 };

    UdpEfviSocket() = default;
    ~UdpEfviSocket() override;

    [[nodiscard]] long recv_data(char* buf, int len) override;
    [[nodiscard]] int send_warm(const char* buf, int len) override;
    // Sends one frame: the payload length, -1 (refused: not set up, not
    // connected, bad length, or not posted) or -3 (every buffer still in
    // flight; try again later).
    [[nodiscard]] int sendn(const char* buf, int len) override;
    int open() override;
    int tryConnect(long timeoutSec, bool needSetTimeout) override;

    // Opens the card for the interface named by "ef_vi_nic" and builds the
    // packet buffers: 0, a negative code of the card layer, or a SetupResult.
    int setup();
    void teardown();
    // Sends a complete, caller-built Ethernet frame.
    int send_frame(const char* frame, int len);

    // Internet checksum (RFC 1071) of `len` bytes.
    static uint16_t ipFastChecksum(const void* data, std::size_t len);
    // Next hop towards `dst` (network order) through `nic` from a route table
    // in the kernel's format (0 for a directly connected peer): 0, -1 (no
    // route, or the table cannot be opened) or -2 (no header line).
    static int getRouteFromNic(const std::string& nic, uint32_t dst, uint32_t& outIp,
                               const char* path = "/proc/net/route");
    // The hardware address of `ip` (network order) from a neighbour table in
    // the kernel's format: 0, -1 (no complete entry), -2 (cannot open), -3
    // (no header line), -4 (malformed address).
    static int getRemoteMacFromIp(uint32_t ip, MacAddress& mac, const char* path = "/proc/net/arp");

    const MacAddress& srcMac() const { return mSrcMac; }
    const MacAddress& outMac() const { return mOutMac; }
    int freeBuffers() const { return mPktBufUnbundled; }
    // Frames the card reported as failed since set-up.
    unsigned long transmitErrors() const { return m_txErrors; }

protected:
    int onConnected() override;
    void logNonBlockFailure(bool readingFlags) override;

private:
    struct PktBuf;

    int allocatePacketMemory();
    int getSrcMac(MacAddress& mac);
    int getOutMac(MacAddress& mac);
    uint32_t getSrcIp();
    uint16_t getSrcPort();
    uint32_t getDstIp() const;
    uint16_t getDstPort() const { return static_cast<uint16_t>(m_port); }
    void initUdpPacket(char* frame);
    static void updateUdpPacket(char* frame, int payloadLen);
    bool readyToSend();
    PktBuf* takeBuffer();
    bool recoverLostCompletions();
    int post(PktBuf* pkt, std::size_t frameLen, const char* cutThrough);
    void handleCompletions();
    void noteTransmitErrors(int frames);

    ef_driver_handle mDh = 0;
    ef_vi mVi{};
    ef_pd mPd{};
    ef_memreg mMemreg{};
    void* mPktBufMem = nullptr;
    PktBuf** mPktBufPtrArray = nullptr;
    int mPktBufUnbundled = 0;
    int mPktBufIndex = 0;
    std::atomic<bool> mInited{false};
    std::string mSrcNic;
    uint32_t mOutIp = 0;
    SpinLock mSpinLock;
    MacAddress mSrcMac{};
    MacAddress mOutMac{};

    // What setup acquired, released by teardown whatever step failed.
    bool m_haveDriver = false;
    bool m_havePd = false;
    bool m_haveVi = false;
    bool m_haveMemreg = false;
    bool m_hugePages = false;
    bool m_ringFullLogged = false;  // one line per burst of refusals
    bool m_notReadyLogged = false;  // one line per burst of refusals
    // The headers of the current connection, and their generation: a buffer
    // whose generation differs takes them over when it is next used.
    char m_headerTemplate[kHeadersSize] = {};
    unsigned m_headerGeneration = 0;
    unsigned long m_txErrors = 0;  // frames reported failed by the card
    bool m_txErrorBurst = false;   // the current burst of errors was logged
    char m_warmFrame[kHeadersSize + 1500] = {};
};

#endif
