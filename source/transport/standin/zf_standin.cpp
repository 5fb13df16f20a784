/*
 * Replaces the user-space TCP stack with kernel non-blocking TCP sockets, moving data only when
 * zf_reactor_perform is called. A stack records its interface and its zockets, and
 * zf_reactor_perform walks them, finishing pending connects and reading each socket into a
 * per-zocket queue of packet buffers cut by the current split pattern. Zero-copy receive hands out
 * the front packets of that queue, and the done call pops them. Library state (init flag, live
 * stack count, epoch) sits under one mutex. Process-wide atomic counters record misuse,
 * outstanding messages, connects and injected allocation failures for the test controls at the
 * end.
 */
#include "transport/standin/zf_standin.h"

#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kDefaultPacketBytes = 1460;
// Packets a zocket queues before the reactor stops reading its kernel socket
// (the receive ring of the stand-in).
constexpr std::size_t kRxRingPackets = 256;
constexpr std::size_t kKernelReadBytes = 65536;

// Counted by a second zero-copy receive over an outstanding message, a done call with nothing
// outstanding, and a deinit while stacks are alive.
std::atomic<unsigned long> g_misuse{0};
// Counts messages, not packets: each zocket adds at most one while it has buffers handed out.
std::atomic<unsigned long> g_outstanding{0};
std::atomic<unsigned long> g_connects{0};
std::atomic<unsigned> g_failStackAllocs{0};

// The library's state: zf_init done, and the stacks alive. A stack that was
// alive at a zf_deinit is dead: its calls fail from then on.
std::mutex g_libraryMutex;
bool g_initialised = false;
unsigned long g_liveStacks = 0;
std::atomic<unsigned> g_epoch{0};  // advanced by every zf_deinit

// Decrements the counter only if it is above zero and reports whether it did, so each injected
// failure is used exactly once even under concurrent callers. On a failed compare_exchange_weak,
// `left` is reloaded with the current value and the loop checks for zero again.
bool takeOne(std::atomic<unsigned>& counter) {
    unsigned left = counter.load();
    while (left > 0 && !counter.compare_exchange_weak(left, left - 1)) {
    }
    return left > 0;
}

// The packet cut pattern; zockets reload it when the generation moves on.
std::mutex g_splitMutex;
std::vector<std::size_t> g_split{kDefaultPacketBytes};
std::atomic<unsigned> g_splitGeneration{0};

// Reads the pattern and its generation under the same lock, so a zocket never pairs a new pattern
// with an old generation number.
std::vector<std::size_t> currentSplit(unsigned& generation) {
    std::lock_guard<std::mutex> guard(g_splitMutex);
    generation = g_splitGeneration.load();
    return g_split;
}

// "name=value;name=value" from ZF_ATTR.
void applyEnvironment(std::map<std::string, std::string>& settings) {
    // Splits at ';' and then at the first '=' of each item; items without '=' are skipped and a
    // later duplicate overwrites an earlier one. For "a=1;b;a=2" the result is a="2". A trailing
    // ';' gives one empty item, which is skipped.
    const char* text = std::getenv("ZF_ATTR");
    if (text == nullptr) {
        return;
    }
    std::string all(text);
    std::size_t start = 0;
    // Using <= keeps the text after the last ';' and still ends the loop: when no ';' remains, end
    // becomes size() and start becomes size()+1.
    while (start <= all.size()) {
        const std::size_t end = std::min(all.find(';', start), all.size());
        const std::string item = all.substr(start, end - start);
        const std::size_t eq = item.find('=');
        if (eq != std::string::npos) {
            settings[item.substr(0, eq)] = item.substr(eq + 1);
        }
        start = end + 1;
    }
}

}  // namespace

struct zf_attr {
    std::map<std::string, std::string> text;
    // Only names already in this map are accepted by zf_attr_set_int and zf_attr_get_int; any
    // other name is -ENOENT.
    std::map<std::string, int64_t> ints{{"reactor_spin_count", 128}, {"tcp_delayed_ack", 1}};
};

struct zf_stack {
    std::string interfaceName;
    std::vector<zft*> zockets;
    unsigned epoch = 0;  // g_epoch when allocated

    // A zf_deinit advances g_epoch, so every stack allocated before it stops matching, and a later
    // zf_init does not bring those stacks back.
    bool alive() const { return epoch == g_epoch.load(std::memory_order_relaxed); }
};

struct zft_handle {
    zf_stack* stack;
};

struct zft {
    zf_stack* stack = nullptr;
    int fd = -1;
    int state = TCP_CLOSE;
    bool txShut = false;
    std::deque<std::vector<char>> rx;  // received packets, oldest first
    int outstanding = 0;               // packets handed out in the current message
    std::vector<std::size_t> split;
    std::size_t splitIndex = 0;
    std::size_t packetLeft = 0;  // bytes still to come in the packet being cut
    // ~0u forces the first reloadSplit to load the pattern, since the generation counter starts at
    // 0.
    unsigned splitGeneration = ~0u;
};

namespace {

// When the pattern changes, the cut restarts from the first size, and any partial packet still
// owed under the old pattern is dropped.
void reloadSplit(zft* ts) {
    if (ts->splitGeneration == g_splitGeneration.load(std::memory_order_acquire)) {
        return;
    }
    ts->split = currentSplit(ts->splitGeneration);
    ts->splitIndex = 0;
    ts->packetLeft = 0;
}

// Cuts freshly read bytes into packets: a packet ends where the pattern says
// or where the read ended.
void queuePackets(zft* ts, const char* data, std::size_t n) {
    reloadSplit(ts);
    while (n > 0) {
        if (ts->packetLeft == 0) {
            // A size of 0 becomes 1 so the loop always makes progress. splitIndex grows without
            // bound and is taken modulo the pattern length, so the sizes repeat in turn.
            ts->packetLeft = std::max<std::size_t>(1, ts->split[ts->splitIndex % ts->split.size()]);
            ++ts->splitIndex;
        }
        // If a read ends mid-packet, packetLeft stays non-zero and the next read finishes that
        // packet as a separate buffer. With pattern {100}, a read of 150 gives 100 and 50; a
        // following read of 80 gives 50 (the rest of the second slot) and then 30, leaving 70
        // still owed.
        const std::size_t take = std::min(n, ts->packetLeft);
        ts->rx.emplace_back(data, data + take);
        ts->packetLeft -= take;
        data += take;
        n -= take;
    }
}

int progressConnect(zft* ts) {
    // A zero-timeout poll for writability tells whether the non-blocking connect has finished.
    // SO_ERROR then says whether it succeeded, and 1 is reported because the state changed.
    pollfd p{ts->fd, POLLOUT, 0};
    if (poll(&p, 1, 0) != 1) {
        return 0;
    }
    int err = 0;
    socklen_t size = sizeof(err);
    getsockopt(ts->fd, SOL_SOCKET, SO_ERROR, &err, &size);
    ts->state = err == 0 ? TCP_ESTABLISHED : TCP_CLOSE;
    return 1;
}

void peerClosed(zft* ts) {
    // If our side already shut down sending, both directions are now closed, so the zocket goes
    // straight to TCP_CLOSE.
    ts->state = ts->txShut ? TCP_CLOSE : TCP_CLOSE_WAIT;
}

int readKernel(zft* ts) {
    // A full queue stops reading so the kernel socket buffer holds the backlog. After
    // end-of-stream or an error there is nothing left to read.
    if (ts->rx.size() >= kRxRingPackets || ts->state == TCP_CLOSE || ts->state == TCP_CLOSE_WAIT) {
        return 0;
    }
    char buf[kKernelReadBytes];
    // The 64 KiB buffer is on the stack, and everything read is copied into packet buffers before
    // returning.
    const ssize_t got = recv(ts->fd, buf, sizeof(buf), MSG_DONTWAIT);
    if (got > 0) {
        queuePackets(ts, buf, static_cast<std::size_t>(got));
        return 1;
    }
    if (got == 0) {
        peerClosed(ts);
        return 1;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        return 0;
    }
    // Any other receive error ends the connection, and 1 is returned because the state changed.
    ts->state = TCP_CLOSE;
    return 1;
}

int performOne(zft* ts) {
    if (ts->state == TCP_SYN_SENT) {
        return progressConnect(ts);
    }
    return readKernel(ts);
}

}  // namespace

extern "C" {

int zf_init(void) {
    std::lock_guard<std::mutex> guard(g_libraryMutex);
    g_initialised = true;
    return 0;
}

int zf_deinit(void) {
    std::lock_guard<std::mutex> guard(g_libraryMutex);
    // The deinit still goes ahead; it is only counted, and the stacks it kills fail from then on
    // through alive().
    if (g_liveStacks > 0) {
        g_misuse.fetch_add(1);
    }
    g_initialised = false;
    g_epoch.fetch_add(1);
    return 0;
}

int zf_attr_alloc(zf_attr** attr_out) {
    auto* attr = new zf_attr();
    applyEnvironment(attr->text);
    // Each integer attribute whose name also appears in ZF_ATTR takes that text parsed with base
    // 0, so "0x10" reads as 16 and "010" as 8.
    for (auto& [name, value] : attr->ints) {
        const auto it = attr->text.find(name);
        if (it != attr->text.end()) {
            value = std::strtoll(it->second.c_str(), nullptr, 0);
        }
    }
    *attr_out = attr;
    return 0;
}

void zf_attr_free(zf_attr* attr) {
    delete attr;
}

int zf_attr_set_int(zf_attr* attr, const char* name, int64_t val) {
    const auto it = attr->ints.find(name);
    if (it == attr->ints.end()) {
        return -ENOENT;
    }
    it->second = val;
    return 0;
}

int zf_attr_get_int(zf_attr* attr, const char* name, int64_t* val) {
    const auto it = attr->ints.find(name);
    if (it == attr->ints.end()) {
        return -ENOENT;
    }
    *val = it->second;
    return 0;
}

int zf_stack_alloc(zf_attr* attr, zf_stack** stack_out) {
    // An injected failure is consumed before any other check, so it counts even when the call
    // would have failed anyway.
    if (takeOne(g_failStackAllocs)) {
        return -ENOMEM;
    }
    const auto it = attr->text.find("interface");
    if (it == attr->text.end() || it->second.empty()) {
        return -ENOENT;
    }
    if (if_nametoindex(it->second.c_str()) == 0) {
        return -ENODEV;
    }
    std::lock_guard<std::mutex> guard(g_libraryMutex);
    if (!g_initialised) {
        return -ENOTSUP;
    }
    // The stack takes the current epoch under the library lock, the same lock zf_deinit holds
    // while advancing it.
    auto* stack = new zf_stack();
    stack->interfaceName = it->second;
    stack->epoch = g_epoch.load();
    ++g_liveStacks;
    *stack_out = stack;
    return 0;
}

int zf_stack_free(zf_stack* stack) {
    // Every zocket must be freed first; the stack is neither freed nor uncounted while any remain.
    if (!stack->zockets.empty()) {
        return -EBUSY;
    }
    {
        std::lock_guard<std::mutex> guard(g_libraryMutex);
        --g_liveStacks;
    }
    delete stack;
    return 0;
}

int zf_reactor_perform(zf_stack* stack) {
    if (!stack->alive()) {
        return 0;
    }
    int work = 0;
    for (zft* ts : stack->zockets) {
        // The results are OR-ed so the caller learns whether any zocket did anything in this pass,
        // with one step per zocket.
        work |= performOne(ts);
    }
    return work;
}

int zft_alloc(zf_stack* stack, const zf_attr* /*attr*/, zft_handle** handle_out) {
    *handle_out = new zft_handle{stack};
    return 0;
}

int zft_handle_free(zft_handle* handle) {
    delete handle;
    return 0;
}

int zft_connect(zft_handle* handle, const sockaddr* raddr, socklen_t raddrlen, zft** ts_out) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        return -errno;
    }
    const int on = 1;
    // Nagle is turned off so each send goes out at once instead of being held back to merge with
    // the next.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    auto* ts = new zft();
    ts->stack = handle->stack;
    ts->fd = fd;
    if (connect(fd, raddr, raddrlen) == 0) {
        ts->state = TCP_ESTABLISHED;
    } else if (errno == EINPROGRESS) {
        ts->state = TCP_SYN_SENT;
    } else {
        ts->state = TCP_CLOSE;  // refused at once: seen as a connection that ended
    }
    // The zocket joins the stack even when the connect was refused at once, so the caller sees the
    // refusal through zft_state.
    handle->stack->zockets.push_back(ts);
    g_connects.fetch_add(1);
    delete handle;  // the handle becomes the zocket
    *ts_out = ts;
    return 0;
}

int zft_free(zft* ts) {
    auto& zockets = ts->stack->zockets;
    zockets.erase(std::remove(zockets.begin(), zockets.end(), ts), zockets.end());
    // A zocket freed while holding a message takes its one outstanding count with it.
    g_outstanding.fetch_sub(ts->outstanding > 0 ? 1 : 0);
    ::close(ts->fd);
    delete ts;
    return 0;
}

int zft_state(zft* ts) {
    return ts->state;
}

int zft_shutdown_tx(zft* ts) {
    if (ts->txShut) {
        // Only the first shutdown does anything; a repeat is refused.
        return -ENOTCONN;
    }
    ts->txShut = true;
    shutdown(ts->fd, SHUT_WR);
    if (ts->state == TCP_ESTABLISHED) {
        ts->state = TCP_FIN_WAIT1;
    } else if (ts->state == TCP_CLOSE_WAIT) {
        ts->state = TCP_LAST_ACK;
    }
    return 0;
}

void zft_getname(zft* ts, sockaddr* laddr, socklen_t* laddrlen, sockaddr* raddr, socklen_t* raddrlen) {
    if (laddr != nullptr) {
        getsockname(ts->fd, laddr, laddrlen);
    }
    if (raddr != nullptr) {
        getpeername(ts->fd, raddr, raddrlen);
    }
}

int zft_get_mss(zft* ts) {
    int mss = 0;
    socklen_t size = sizeof(mss);
    if (getsockopt(ts->fd, IPPROTO_TCP, TCP_MAXSEG, &mss, &size) != 0) {
        return -errno;
    }
    return mss;
}

ssize_t zft_send_single(zft* ts, const void* buf, size_t buflen, int /*flags*/) {
    if (!ts->stack->alive()) {
        errno = ENOTSUP;
        return -ENOTSUP;
    }
    if (ts->state != TCP_ESTABLISHED && ts->state != TCP_CLOSE_WAIT) {
        // With MSG_NOSIGNAL below, writing after shutdown fails with EPIPE instead of raising
        // SIGPIPE.
        errno = ts->txShut ? EPIPE : ENOTCONN;
        return -errno;
    }
    const ssize_t sent = send(ts->fd, buf, buflen, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent >= 0) {
        return sent;
    }
    // Both EWOULDBLOCK and an interrupted send are reported as -EAGAIN, meaning the caller should
    // try again.
    if (errno == EWOULDBLOCK || errno == EINTR) {
        return -EAGAIN;
    }
    return -errno;
}

ssize_t zft_send_single_warm(zft* ts, const void* /*buf*/, size_t buflen) {
    if (ts->state != TCP_ESTABLISHED && ts->state != TCP_CLOSE_WAIT) {
        return -ENOTCONN;
    }
    return static_cast<ssize_t>(buflen);
}

void zft_zc_recv(zft* ts, zft_msg* msg, int /*flags*/) {
    if (ts->outstanding > 0) {
        g_misuse.fetch_add(1);
        msg->iovcnt = 0;
        msg->pkts_left = static_cast<int>(ts->rx.size());
        return;
    }
    // A negative iovcnt is treated as no room. A zero-room call still reports pkts_left but leaves
    // nothing outstanding, so a done call after it is counted as misuse.
    const std::size_t room = msg->iovcnt > 0 ? static_cast<std::size_t>(msg->iovcnt) : 0;
    const std::size_t n = std::min(room, ts->rx.size());
    for (std::size_t i = 0; i < n; ++i) {
        // The iovecs point at the front packets' own buffers. The reactor only appends behind
        // them, and only zft_zc_recv_done removes them.
        msg->iov[i].iov_base = ts->rx[i].data();
        msg->iov[i].iov_len = ts->rx[i].size();
    }
    msg->iovcnt = static_cast<int>(n);
    msg->pkts_left = static_cast<int>(ts->rx.size() - n);
    ts->outstanding = static_cast<int>(n);
    if (n > 0) {
        g_outstanding.fetch_add(1);
    }
}

int zft_zc_recv_done(zft* ts, zft_msg* msg) {
    if (ts->outstanding == 0) {
        g_misuse.fetch_add(1);
        return -EINVAL;
    }
    // Exactly as many packets are popped as were handed out; packets queued since the receive
    // stay.
    for (int i = 0; i < ts->outstanding; ++i) {
        ts->rx.pop_front();
    }
    ts->outstanding = 0;
    msg->iovcnt = 0;
    g_outstanding.fetch_sub(1);
    return 1;
}

}  // extern "C"

void zfStandinSetRxSplit(const std::size_t* sizes, std::size_t count) {
    std::lock_guard<std::mutex> guard(g_splitMutex);
    // A count of zero restores the single default size. The release increment pairs with the
    // acquire in reloadSplit, and zockets notice the new generation on their next read.
    if (count == 0) {
        g_split.assign(1, kDefaultPacketBytes);
    } else {
        g_split.assign(sizes, sizes + count);
    }
    g_splitGeneration.fetch_add(1, std::memory_order_release);
}

void zfStandinFailStackAllocs(unsigned count) {
    g_failStackAllocs.store(count);
}

bool zfStandinInitialised() {
    std::lock_guard<std::mutex> guard(g_libraryMutex);
    return g_initialised;
}

unsigned long zfStandinMisuseCount() {
    return g_misuse.load();
}

unsigned long zfStandinOutstandingMessages() {
    return g_outstanding.load();
}

unsigned long zfStandinConnects() {
    return g_connects.load();
}
