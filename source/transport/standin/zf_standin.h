// A stand-in for the user-space TCP stack of the accelerated network cards,
// built when the vendor's headers are absent. It offers the calls the TCPDirect
// transport makes, with the behaviour the transport relies on, over kernel
// non-blocking TCP:
//   - nothing moves outside zf_reactor_perform: the reactor completes
//     connections and reads the kernel socket into packet buffers;
//   - received data is handed out in place (zero-copy) as a message of up to
//     iovcnt packet buffers together with the count of packets still queued,
//     and stays owned by the stack until zft_zc_recv_done;
//   - a zocket has at most one outstanding zero-copy message: a second
//     zft_zc_recv before the done call, or a done call without a message, is
//     refused and counted as a misuse;
//   - zft_connect consumes the handle on success; on failure the handle stays
//     the caller's;
//   - zf_init and zf_deinit bracket the library's use in the process: a
//     stack call outside them fails, and a deinit while a stack is alive
//     leaves that stack unusable (counted as a misuse).
// The packet sizes of the received stream are set by zfStandinSetRxSplit so
// that tests can place buffer boundaries at every offset of a frame.
#ifndef ORVO_ZF_STANDIN_H
#define ORVO_ZF_STANDIN_H

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdint.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>

extern "C" {

struct zf_attr;
struct zf_stack;
struct zft_handle;
struct zft;

// A zero-copy receive message: the caller sets iovcnt to the room behind the
// header; the stack sets iovcnt to the buffers handed out and pkts_left to the
// packets still queued behind them.
struct zft_msg {
    int reserved[4];
    int pkts_left;
    int flags;
    int iovcnt;
    struct iovec iov[];
};

int zf_init(void);
int zf_deinit(void);

// Attributes start from the defaults and the "name=value[;name=value]"
// settings of the ZF_ATTR environment variable ("interface" names the
// network interface of the stack).
int zf_attr_alloc(struct zf_attr** attr_out);
void zf_attr_free(struct zf_attr* attr);
int zf_attr_set_int(struct zf_attr* attr, const char* name, int64_t val);
int zf_attr_get_int(struct zf_attr* attr, const char* name, int64_t* val);

// Fails with -ENOENT without an interface, -ENODEV when it does not exist,
// -ENOTSUP before zf_init and -ENOMEM when zfStandinFailStackAllocs says so.
int zf_stack_alloc(struct zf_attr* attr, struct zf_stack** stack_out);
int zf_stack_free(struct zf_stack* stack);
// One pass over the stack's zockets; non-zero when something happened
// (never on a stack that a zf_deinit made unusable).
int zf_reactor_perform(struct zf_stack* stack);

int zft_alloc(struct zf_stack* stack, const struct zf_attr* attr, struct zft_handle** handle_out);
int zft_handle_free(struct zft_handle* handle);
// Starts connecting (state TCP_SYN_SENT); the reactor completes it.
int zft_connect(struct zft_handle* handle, const struct sockaddr* raddr, socklen_t raddrlen, struct zft** ts_out);
int zft_free(struct zft* ts);
// A TCP state of <netinet/tcp.h> (TCP_ESTABLISHED, TCP_SYN_SENT, ...).
int zft_state(struct zft* ts);
int zft_shutdown_tx(struct zft* ts);
void zft_getname(struct zft* ts, struct sockaddr* laddr, socklen_t* laddrlen, struct sockaddr* raddr,
                 socklen_t* raddrlen);
int zft_get_mss(struct zft* ts);

// Bytes taken, or -EAGAIN (send buffer full), -EPIPE (errno EPIPE),
// -ENOTCONN, -ENOTSUP (the stack is unusable) or another negative error
// number.
ssize_t zft_send_single(struct zft* ts, const void* buf, size_t buflen, int flags);
// Runs the send path without transmitting anything.
ssize_t zft_send_single_warm(struct zft* ts, const void* buf, size_t buflen);

void zft_zc_recv(struct zft* ts, struct zft_msg* msg, int flags);
// Returns the buffers of `msg` to the stack: 1, or a negative error number.
int zft_zc_recv_done(struct zft* ts, struct zft_msg* msg);

}  // extern "C"

// Controls of the stand-in itself, for tests and benchmarks.
// Received bytes are cut into packets of these sizes in turn (a size of 0 is
// taken as 1); a packet also ends where a kernel read ended. The default is
// one size of 1460. The cut pattern restarts for every zocket and on every call.
void zfStandinSetRxSplit(const std::size_t* sizes, std::size_t count);
// The next `count` zf_stack_alloc calls fail with -ENOMEM.
void zfStandinFailStackAllocs(unsigned count);
// zf_init has run and zf_deinit has not undone it.
bool zfStandinInitialised();
// Refused calls (a zero-copy receive over an outstanding message, a done
// call without one, a deinit while a stack is alive) since the process
// started.
unsigned long zfStandinMisuseCount();
// Zero-copy messages handed out and not yet returned, over all zockets.
unsigned long zfStandinOutstandingMessages();
// Connections started with zft_connect since the process started.
unsigned long zfStandinConnects();

#endif
