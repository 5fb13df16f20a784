// Entry points of the kernel-bypass transports. Each returns a new transport,
// or null when its stack is not usable in this build or environment; the
// channel then falls back to the kernel transport of the same kind.
#ifndef ORVO_BYPASS_TRANSPORTS_H
#define ORVO_BYPASS_TRANSPORTS_H

class Socket;

// User-space TCP for the trade channel.
Socket* createTcpDirectTransport();
// Raw-frame UDP for the trade channel.
Socket* createUdpEfviTransport();

#endif
