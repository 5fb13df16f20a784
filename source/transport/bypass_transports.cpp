#include "transport/bypass_transports.h"

#include <cstdlib>

#include "transport/TcpDirectSocket.h"
#include "transport/UdpEfviSocket.h"
#include "transport/efvi_layer.h"

Socket* createTcpDirectTransport() {
    return TcpDirectSocket::createTcpDirectSocket();
}

// The card layer must open and know the interface named by "ef_vi_nic";
// otherwise the channel uses the kernel. Everything else (addresses, the next
// hop) is checked when the channel connects.
Socket* createUdpEfviTransport() {
    const char* nic = std::getenv("ef_vi_nic");
    ef_driver_handle probe = 0;
    if (nic == nullptr || ef_driver_open(&probe) < 0) {
        return nullptr;
    }
    ef_pd pd{};
    const bool known = ef_pd_alloc_by_name(&pd, probe, nic, EF_PD_DEFAULT) >= 0;
    if (known) {
        ef_pd_free(&pd, probe);
    }
    ef_driver_close(probe);
    return known ? new UdpEfviSocket() : nullptr;
}
