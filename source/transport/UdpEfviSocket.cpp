#include "transport/UdpEfviSocket.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "log/api_log.h"

// A packet buffer: its bus address at byte 8, its index at byte 16, the
// generation of the headers in its frame at byte 20, the Ethernet frame from
// byte 64.
struct UdpEfviSocket::PktBuf {
    uint64_t reserved;
    ef_addr dmaAddr;
    int index;
    unsigned headerGeneration;

    char* frame() { return reinterpret_cast<char*>(this) + kFrameOffset; }
};

namespace {

using LockGuard = std::lock_guard<SpinLock>;

static_assert(UdpEfviSocket::kTxRingSize * UdpEfviSocket::kPktBufSize <= UdpEfviSocket::kPktBufMemSize,
              "packet buffers fit the registered region");

// Offsets of the header fields in a frame.
constexpr std::size_t kEthDst = 0;
constexpr std::size_t kEthSrc = 6;
constexpr std::size_t kEthType = 12;
constexpr std::size_t kIpHeader = 14;
constexpr std::size_t kIpTotalLength = 16;
constexpr std::size_t kIpChecksum = 24;
constexpr std::size_t kIpSrc = 26;
constexpr std::size_t kIpDst = 30;
constexpr std::size_t kUdpSrcPort = 34;
constexpr std::size_t kUdpDstPort = 36;
constexpr std::size_t kUdpLength = 38;
constexpr std::size_t kUdpChecksum = 40;
constexpr int kPollEvents = 32;

void put16(char* at, uint16_t hostValue) {
    const uint16_t wire = htons(hostValue);
    std::memcpy(at, &wire, sizeof(wire));
}

std::string addressText(uint32_t networkOrder) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr address{};
    address.s_addr = networkOrder;
    inet_ntop(AF_INET, &address, text, sizeof(text));
    return text;
}

const char* errorText(int err, char* buf, std::size_t size) {
    return strerror_r(err, buf, size);
}

}  // namespace

UdpEfviSocket::~UdpEfviSocket() {
    teardown();
}

// ---------------------------------------------------------------------------
// The kernel socket that fixes the local address and port
// ---------------------------------------------------------------------------

int UdpEfviSocket::open() {
    return openUdp("failed to create udp efvi socket: errno=%d, msg=%s.");
}

int UdpEfviSocket::tryConnect(long timeoutSec, bool needSetTimeout) {
    const int err = KernelSocket::tryConnect(timeoutSec, needSetTimeout);
    if (err != 0 && m_connFd.load() == -1) {  // connect itself failed
        char buf[128];
        API_LOG_ERROR("udp efvi socket connected failed: errno=%d, msg=%s.", err, errorText(err, buf, sizeof(buf)));
    }
    return err;
}

void UdpEfviSocket::logNonBlockFailure(bool readingFlags) {
    logErrNo(readingFlags ? "udp efvi socket failed to get file flag: errno=%d, msg=%s."
                          : "udp efvi socket failed to set non-block: errno=%d, msg=%s.");
}

// The card is set up once per object. On every connection the headers are
// rebuilt, since the local port, the counter and so the next hop may differ;
// buffers still with the card keep their frames and take the new headers
// when they are next used. A reconnection that cannot find the next hop
// leaves the object not set up, so that nothing is sent with the headers of
// the old connection; the next connection sets it up afresh.
int UdpEfviSocket::onConnected() {
    if (mInited.load()) {
        LockGuard guard(mSpinLock);
        if (getOutMac(mOutMac) == 0) {
            initUdpPacket(m_headerTemplate);
            ++m_headerGeneration;
            return ConnectOk;
        }
        teardown();
    } else if (setup() == 0) {
        mInited.store(true);
        return ConnectOk;
    }
    Close();
    API_LOG_ERROR("efvi setup failed.");
    return ConnectFailed;
}

// ---------------------------------------------------------------------------
// Set-up and tear-down of the card's resources
// ---------------------------------------------------------------------------

#define EFVI_TRY(call, text)                                                       \
    do {                                                                           \
        const int efviRc_ = (call);                                                \
        if (efviRc_ < 0) {                                                         \
            API_LOG_ERROR("TRY(%s) failed, rc=%d errno=%d", text, efviRc_, errno); \
            teardown();                                                            \
            return efviRc_;                                                        \
        }                                                                          \
    } while (0)

int UdpEfviSocket::setup() {
    mSrcNic.clear();
    const char* efviNic = std::getenv("ef_vi_nic");
    if (efviNic == nullptr) {
        API_LOG_ERROR("get env <ef_vi_nic> failed.");
        return SetupFailed;
    }
    API_LOG_TRACE("get env: ef_vi_nic=%s", efviNic);
    teardown();  // nothing of an earlier failed attempt survives

    EFVI_TRY(ef_driver_open(&mDh), "ef_driver_open(&mDh)");
    m_haveDriver = true;
    EFVI_TRY(ef_pd_alloc_by_name(&mPd, mDh, efviNic, EF_PD_DEFAULT),
             "ef_pd_alloc_by_name(&mPd, mDh, efviNic, pd_flags)");
    m_havePd = true;
    EFVI_TRY(ef_vi_alloc_from_pd(&mVi, mDh, &mPd, mDh, -1, 0, kTxRingSize, nullptr, -1, EF_VI_TX_CTPIO),
             "ef_vi_alloc_from_pd(&mVi, mDh, &mPd, mDh, -1, 0, TX_RING_SIZE, nullptr, -1, vi_flags)");
    m_haveVi = true;

    if (allocatePacketMemory() != 0) {
        API_LOG_ERROR("sfc transporter memory align failed.");
        teardown();
        return SetupFailed;
    }
    EFVI_TRY(ef_memreg_alloc(&mMemreg, mDh, &mPd, mDh, mPktBufMem, kPktBufMemSize),
             "ef_memreg_alloc(&mMemreg, mDh, &mPd, mDh, mPktBufMem, PKT_BUF_MEM_SIZE)");
    m_haveMemreg = true;
    mPktBufPtrArray = new (std::nothrow) PktBuf*[kTxRingSize];
    if (mPktBufPtrArray == nullptr) {
        API_LOG_ERROR("PktBuf pointer array malloc failed.");
        teardown();
        return SetupFailed;
    }

    mSrcNic = efviNic;
    int rc = getSrcMac(mSrcMac);
    if (rc != 0) {
        API_LOG_ERROR("get src mac address failed, rc=%d.", rc);
        teardown();
        return SetupNoSrcMac;
    }
    rc = getOutMac(mOutMac);
    if (rc != 0) {
        API_LOG_ERROR("get out mac address failed, rc=%d.", rc);
        teardown();
        return SetupNoOutMac;
    }

    initUdpPacket(m_headerTemplate);
    ++m_headerGeneration;
    for (int i = 0; i < kTxRingSize; ++i) {
        const std::size_t offset = static_cast<std::size_t>(i) * kPktBufSize;
        auto* pkt = reinterpret_cast<PktBuf*>(static_cast<char*>(mPktBufMem) + offset);
        pkt->index = i;
        pkt->dmaAddr = ef_memreg_dma_addr(&mMemreg, offset + kFrameOffset);
        std::memcpy(pkt->frame(), m_headerTemplate, kHeadersSize);
        pkt->headerGeneration = m_headerGeneration;
        mPktBufPtrArray[i] = pkt;
    }
    mPktBufIndex = 0;
    mPktBufUnbundled = kTxRingSize;
    m_ringFullLogged = false;
    m_txErrors = 0;
    m_txErrorBurst = false;
    API_LOG_INFO("sfc transporter load success.");
    return SetupOk;
}

#undef EFVI_TRY

// One huge page when the system has one reserved, 2 MiB-aligned heap memory
// otherwise.
int UdpEfviSocket::allocatePacketMemory() {
    void* mem = mmap(nullptr, kPktBufMemSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_HUGETLB, -1, 0);
    if (mem != MAP_FAILED) {
        mPktBufMem = mem;
        m_hugePages = true;
        return 0;
    }
    if (posix_memalign(&mem, kPktBufMemSize, kPktBufMemSize) != 0) {
        return -1;
    }
    std::memset(mem, 0, kPktBufMemSize);
    mPktBufMem = mem;
    m_hugePages = false;
    return 0;
}

void UdpEfviSocket::teardown() {
    if (m_haveMemreg) {
        ef_memreg_free(&mMemreg, mDh);
        m_haveMemreg = false;
    }
    if (m_haveVi) {
        ef_vi_free(&mVi, mDh);
        m_haveVi = false;
    }
    if (m_havePd) {
        ef_pd_free(&mPd, mDh);
        m_havePd = false;
    }
    if (m_haveDriver) {
        ef_driver_close(mDh);
        m_haveDriver = false;
    }
    mDh = 0;
    if (mPktBufMem != nullptr) {
        if (m_hugePages) {
            munmap(mPktBufMem, kPktBufMemSize);
        } else {
            std::free(mPktBufMem);
        }
        mPktBufMem = nullptr;
    }
    delete[] mPktBufPtrArray;
    mPktBufPtrArray = nullptr;
    mInited.store(false);
}

// ---------------------------------------------------------------------------
// Headers
// ---------------------------------------------------------------------------

void UdpEfviSocket::initUdpPacket(char* frame) {
    std::memcpy(frame + kEthDst, mOutMac.bytes, sizeof(mOutMac.bytes));
    std::memcpy(frame + kEthSrc, mSrcMac.bytes, sizeof(mSrcMac.bytes));
    put16(frame + kEthType, 0x0800);
    char* ip = frame + kIpHeader;
    ip[0] = 0x45;           // IPv4, 5 words of header
    ip[1] = 0;              // type of service
    put16(ip + 4, 0);       // identification
    put16(ip + 6, 0x4000);  // don't fragment
    ip[8] = 64;             // time to live
    ip[9] = IPPROTO_UDP;
    const uint32_t src = getSrcIp();
    const uint32_t dst = getDstIp();
    std::memcpy(frame + kIpSrc, &src, sizeof(src));
    std::memcpy(frame + kIpDst, &dst, sizeof(dst));
    put16(frame + kUdpSrcPort, getSrcPort());
    put16(frame + kUdpDstPort, getDstPort());
    updateUdpPacket(frame, 0);
}

void UdpEfviSocket::updateUdpPacket(char* frame, int payloadLen) {
    put16(frame + kIpTotalLength, static_cast<uint16_t>(payloadLen + 28));
    put16(frame + kIpChecksum, 0);
    const std::size_t ipHeaderBytes = (static_cast<unsigned char>(frame[kIpHeader]) & 0x0F) * 4u;
    const uint16_t checksum = ipFastChecksum(frame + kIpHeader, ipHeaderBytes);
    std::memcpy(frame + kIpChecksum, &checksum, sizeof(checksum));  // already in wire order
    put16(frame + kUdpLength, static_cast<uint16_t>(payloadLen + 8));
    put16(frame + kUdpChecksum, 0);  // optional for UDP over IPv4; left out
}

// The one's-complement sum of 16-bit words as they lie in memory, folded and
// complemented; the result is stored as it is (it is in wire order).
uint16_t UdpEfviSocket::ipFastChecksum(const void* data, std::size_t len) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    uint32_t sum = 0;
    for (; len > 1; len -= 2, bytes += 2) {
        uint16_t word;
        std::memcpy(&word, bytes, sizeof(word));
        sum += word;
    }
    if (len == 1) {
        uint16_t word = 0;
        std::memcpy(&word, bytes, 1);
        sum += word;
    }
    while (sum >> 16) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<uint16_t>(~sum);
}

// ---------------------------------------------------------------------------
// Sending
// ---------------------------------------------------------------------------

// Set up and connected: the headers in use belong to the current connection.
bool UdpEfviSocket::readyToSend() {
    return mInited.load(std::memory_order_acquire) && m_connFd.load(std::memory_order_relaxed) != -1;
}

// The next buffer whose transmit is done, with the current connection's
// headers, or null when every buffer is still with the card.
UdpEfviSocket::PktBuf* UdpEfviSocket::takeBuffer() {
    if (mPktBufUnbundled <= 0) {
        handleCompletions();
    }
    if (mPktBufUnbundled <= 0 && !recoverLostCompletions()) {
        if (!m_ringFullLogged) {
            m_ringFullLogged = true;
            API_LOG_WARN("udp efvi transmit ring full: %d frames in flight, frames are refused until they complete",
                         kTxRingSize);
        }
        return nullptr;
    }
    m_ringFullLogged = false;
    PktBuf* pkt = mPktBufPtrArray[mPktBufIndex];
    mPktBufIndex = (mPktBufIndex + 1) % kTxRingSize;
    --mPktBufUnbundled;
    if (pkt->headerGeneration != m_headerGeneration) {
        std::memcpy(pkt->frame(), m_headerTemplate, kHeadersSize);
        pkt->headerGeneration = m_headerGeneration;
    }
    return pkt;
}

// Every buffer counts as in flight, but the card holds no descriptor: their
// completions came in a form that returned nothing. All buffers are free.
bool UdpEfviSocket::recoverLostCompletions() {
    if (ef_vi_transmit_fill_level(&mVi) != 0) {
        return false;
    }
    API_LOG_WARN("udp efvi transmit completions lost: the card holds no frame, %d buffers are free again",
                 kTxRingSize - mPktBufUnbundled);
    mPktBufUnbundled = kTxRingSize;
    return true;
}

// Posts a frame by cut-through (when `cutThrough` is given) together with its
// descriptor, which the card transmits from the buffer if it refused the
// cut-through post and which completes the buffer either way.
int UdpEfviSocket::post(PktBuf* pkt, std::size_t frameLen, const char* cutThrough) {
    if (cutThrough != nullptr) {
        ef_vi_transmit_ctpio(&mVi, cutThrough, frameLen, static_cast<unsigned>(frameLen));
    }
    const int rc = ef_vi_transmit_ctpio_fallback(&mVi, pkt->dmaAddr, frameLen, pkt->index);
    if (rc < 0) {
        API_LOG_ERROR("send frame ef_vi_transmit_ctpio_fallback failed, rc=%d, errno=%d", rc, errno);
        mPktBufIndex = (mPktBufIndex + kTxRingSize - 1) % kTxRingSize;  // the buffer was not posted
        ++mPktBufUnbundled;
    }
    return rc;
}

int UdpEfviSocket::sendn(const char* buf, int len) {
    // The virtual interface is not thread-safe: one sender at a time posts.
    LockGuard guard(mSpinLock);
    if (len <= 0 || len > kMaxPayload) {
        API_LOG_ERROR("udp efvi frame refused: length %d (1 to %d)", len, kMaxPayload);
        return SendFailed;
    }
    if (!readyToSend()) {
        if (!m_notReadyLogged) {
            m_notReadyLogged = true;  // one line per burst of refusals
            API_LOG_ERROR("udp efvi frame refused: not set up or not connected, frames are refused until it is");
        }
        return SendFailed;
    }
    m_notReadyLogged = false;
    PktBuf* pkt = takeBuffer();
    if (pkt == nullptr) {
        return SendTryAgain;
    }
    char* frame = pkt->frame();
    std::memcpy(frame + kHeadersSize, buf, static_cast<std::size_t>(len));
    updateUdpPacket(frame, len);
    if (post(pkt, static_cast<std::size_t>(len) + kHeadersSize, frame) < 0) {
        return SendFailed;
    }
    handleCompletions();
    return len;
}

int UdpEfviSocket::send_frame(const char* frame, int len) {
    LockGuard guard(mSpinLock);
    if (len < 14 || static_cast<std::size_t>(len) > kPktBufSize - kFrameOffset || !mInited.load()) {
        API_LOG_ERROR("udp efvi frame refused: length %d (14 to %d), set up %d", len,
                      static_cast<int>(kPktBufSize - kFrameOffset), static_cast<int>(mInited.load()));
        return SendFailed;
    }
    PktBuf* pkt = takeBuffer();
    if (pkt == nullptr) {
        return SendTryAgain;
    }
    std::memcpy(pkt->frame(), frame, static_cast<std::size_t>(len));
    pkt->headerGeneration = 0;  // the caller's headers: the next send takes the template again
    const int rc = post(pkt, static_cast<std::size_t>(len), pkt->frame());
    if (rc < 0) {
        return rc;
    }
    handleCompletions();
    return len;
}

// Exercises the send path's code and data without transmitting anything.
int UdpEfviSocket::send_warm(const char* buf, int len) {
    if (len > 1500 || len < 0) {
        return len;
    }
    std::memcpy(m_warmFrame + kHeadersSize, buf, static_cast<std::size_t>(len));
    updateUdpPacket(m_warmFrame, len);
    return len;
}

long UdpEfviSocket::recv_data(char* /*buf*/, int /*len*/) {
    return ReceiveFailed;
}

// Every completion that ends a send gives its buffers back: a transmit
// event, and a transmit error as well (the frame is lost, its buffer is not).
// Other events carry no buffer. Errors are counted and logged once per burst.
void UdpEfviSocket::handleCompletions() {
    ef_event events[kPollEvents];
    ef_request_id ids[EF_VI_TRANSMIT_BATCH];
    const int n = ef_eventq_poll(&mVi, events, kPollEvents);
    int sent = 0;
    int failed = 0;
    for (int i = 0; i < n; ++i) {
        const int type = static_cast<int>(EF_EVENT_TYPE(events[i]));
        if (type == EF_EVENT_TYPE_TX) {
            sent += ef_vi_transmit_unbundle(&mVi, &events[i], ids);
        } else if (type == EF_EVENT_TYPE_TX_ERROR) {
            failed += ef_vi_transmit_unbundle(&mVi, &events[i], ids);
        } else {
            API_LOG_TRACE("ignore unexpected event type: %d", type);
        }
    }
    mPktBufUnbundled += sent + failed;
    if (failed > 0) {
        noteTransmitErrors(failed);
    } else if (sent > 0) {
        m_txErrorBurst = false;
    }
}

void UdpEfviSocket::noteTransmitErrors(int frames) {
    m_txErrors += static_cast<unsigned long>(frames);
    if (!m_txErrorBurst) {
        m_txErrorBurst = true;
        API_LOG_ERROR(
            "udp efvi transmit errors: the card failed %d frames (%lu since set-up); "
            "logged again after the next successful transmit",
            frames, m_txErrors);
    }
}

// ---------------------------------------------------------------------------
// Address discovery
// ---------------------------------------------------------------------------

uint32_t UdpEfviSocket::getSrcIp() {
    sockaddr_in local{};
    socklen_t size = sizeof(local);
    getsockname(m_connFd.load(), reinterpret_cast<sockaddr*>(&local), &size);
    return local.sin_addr.s_addr;
}

uint16_t UdpEfviSocket::getSrcPort() {
    return static_cast<uint16_t>(getLocalPort());
}

uint32_t UdpEfviSocket::getDstIp() const {
    in_addr address{};
    inet_pton(AF_INET, m_ipAddr.c_str(), &address);
    return address.s_addr;
}

int UdpEfviSocket::getSrcMac(MacAddress& mac) {
    if (mSrcNic.empty()) {
        API_LOG_ERROR("src nic empty.");
        return -1;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        API_LOG_ERROR("socket SOCK_DGRAM failed\n");
        return -1;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, mSrcNic.c_str(), IFNAMSIZ - 1);
    const int rc = ioctl(fd, SIOCGIFHWADDR, &request);
    ::close(fd);
    if (rc != 0) {
        API_LOG_ERROR("ioctl SIOCGETIFHWADDR failed\n");
        return rc;
    }
    std::memcpy(mac.bytes, request.ifr_hwaddr.sa_data, sizeof(mac.bytes));
    return 0;
}

int UdpEfviSocket::getOutMac(MacAddress& mac) {
    if (mSrcNic.empty()) {
        return -1;
    }
    const int routeRc = getRouteFromNic(mSrcNic, getDstIp(), mOutIp);
    if (routeRc != 0) {
        API_LOG_ERROR("get out ip failed, error code: %d, nic: %s", routeRc, mSrcNic.c_str());
        return routeRc;
    }
    if (mOutIp == 0) {
        mOutIp = getDstIp();  // directly connected: the counter is the next hop
    }
    const int rc = getRemoteMacFromIp(mOutIp, mac);
    const std::string outIp = addressText(mOutIp);
    if (rc != 0) {
        API_LOG_ERROR("get remote mac for out ip failed, error code: %d, out ip: %s", rc, outIp.c_str());
    } else {
        API_LOG_INFO("get remote mac for out ip success, out ip: %s", outIp.c_str());
    }
    return rc;
}

// The most specific route of `nic` that covers `dst` (a default route of the
// nic covers everything); its gateway, 0 for a directly connected network.
int UdpEfviSocket::getRouteFromNic(const std::string& nic, uint32_t dst, uint32_t& outIp, const char* path) {
    FILE* table = std::fopen(path, "re");
    if (table == nullptr) {
        return -1;
    }
    char line[512];
    if (std::fgets(line, sizeof(line), table) == nullptr) {
        std::fclose(table);
        return -2;
    }
    bool found = false;
    bool viaDefault = false;
    uint32_t bestMask = 0;
    while (std::fgets(line, sizeof(line), table) != nullptr) {
        char iface[16], destText[16], gatewayText[16], maskText[16];
        if (std::sscanf(line, "%15s %15s %15s %*s %*s %*s %*s %15s", iface, destText, gatewayText, maskText) != 4 ||
            strcasecmp(iface, nic.c_str()) != 0) {
            continue;
        }
        // The kernel prints the words of network-order addresses in hexadecimal.
        const auto destination = static_cast<uint32_t>(std::strtoul(destText, nullptr, 16));
        const auto gateway = static_cast<uint32_t>(std::strtoul(gatewayText, nullptr, 16));
        const auto mask = static_cast<uint32_t>(std::strtoul(maskText, nullptr, 16));
        if ((dst & mask) != (destination & mask)) {
            continue;
        }
        if (!found || ntohl(mask) > ntohl(bestMask)) {
            found = true;
            bestMask = mask;
            outIp = gateway;
            viaDefault = mask == 0;
        }
    }
    std::fclose(table);
    if (found && viaDefault) {
        API_LOG_INFO("get default gw: nic=%s, ip=%s", nic.c_str(), addressText(outIp).c_str());
    }
    return found ? 0 : -1;
}

int UdpEfviSocket::getRemoteMacFromIp(uint32_t ip, MacAddress& mac, const char* path) {
    FILE* table = std::fopen(path, "re");
    if (table == nullptr) {
        return -2;
    }
    char line[512];
    if (std::fgets(line, sizeof(line), table) == nullptr) {
        std::fclose(table);
        return -3;
    }
    constexpr unsigned long kEntryComplete = 0x2;  // an entry still being resolved has no address yet
    int rc = -1;
    while (std::fgets(line, sizeof(line), table) != nullptr) {
        char ipText[16], flagsText[16], hwText[19];
        in_addr address{};
        if (std::sscanf(line, "%15s %*s %15s %18s", ipText, flagsText, hwText) != 3 ||
            inet_pton(AF_INET, ipText, &address) != 1 || address.s_addr != ip ||
            (std::strtoul(flagsText, nullptr, 16) & kEntryComplete) == 0) {
            continue;
        }
        unsigned b[6];
        if (std::sscanf(hwText, "%02x:%02x:%02x:%02x:%02x:%02x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) != 6) {
            API_LOG_ERROR("hw_addr read failed: %s", hwText);
            rc = -4;
            break;
        }
        for (int i = 0; i < 6; ++i) {
            mac.bytes[i] = static_cast<uint8_t>(b[i]);
        }
        rc = 0;
        break;
    }
    std::fclose(table);
    return rc;
}
