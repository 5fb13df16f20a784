#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "log/api_log.h"
#include "transport/Socket.h"

int UdpNativeSocket::open() {
    return openUdp("failed to create udp socket: errno=%d, msg=%s.");
}

void UdpNativeSocket::logNonBlockFailure(bool readingFlags) {
    logErrNo(readingFlags ? "udp socket failed to get file flag: errno=%d, msg=%s."
                          : "udp socket failed to set non-block: errno=%d, msg=%s.");
}

int UdpNativeSocket::onConnected() {
    std::string localIp;
    getLocalIp(localIp);
    API_LOG_INFO("udp socket connect success: local=[%s:%d], remote=[%s:%d]", localIp.c_str(), getLocalPort(),
                 m_ipAddr.c_str(), m_port);
    return 0;
}

// One datagram per frame; a refused or failed datagram is reported once.
int UdpNativeSocket::sendn(const char* buf, int len) {
    const DescriptorUse use(*this);
    const ssize_t sent = send(use.fd(), buf, static_cast<std::size_t>(len), 0);
    if (sent > 0) {
        return len;
    }
    const int err = errno;
    char text[128];
    API_LOG_ERROR("send udp failed, errno %d: %s", err, strerror_r(err, text, sizeof(text)));
    return SendFailed;
}

// Nothing to warm in the kernel's datagram path: nothing leaves the host.
int UdpNativeSocket::send_warm(const char* /*buf*/, int len) {
    return len;
}

// Answers arrive on the TCP channels; nothing may poll this transport.
long UdpNativeSocket::recv_data(char* /*buf*/, int /*len*/) {
    return ReceiveFailed;
}
