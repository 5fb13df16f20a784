#include "bypass_transports.h"

// No kernel-bypass stack is built in yet: every channel uses the kernel.
Socket* createTcpDirectTransport() {
    return nullptr;
}
Socket* createUdpEfviTransport() {
    return nullptr;
}
