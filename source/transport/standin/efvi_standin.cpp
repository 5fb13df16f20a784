/*
 * Implements the ef_vi calls the UDP transport uses on top of AF_PACKET raw sockets. A protection
 * domain only records an interface index, and a VI owns a raw socket bound to that interface.
 * Memory registration gives each region bus addresses in its own window, which resolveDma maps
 * back to user memory. ef_vi_transmit_ctpio tries an immediate send and records the outcome in
 * lastCut, which the next ef_vi_transmit_ctpio_fallback reads when it queues a descriptor.
 * ef_eventq_poll sends what is still queued and reports descriptors as completion events, which
 * ef_vi_transmit_unbundle retires; the efStandin functions steer and count this process-wide.
 */
#include "transport/standin/efvi_standin.h"

#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace {

constexpr std::size_t kMacBytes = 6;
// Fake bus addresses: every registration gets its own 4 GiB window.
constexpr ef_addr kDmaWindow = ef_addr(1) << 32;

// Number of coming cut-through attempts to refuse, across all VIs; each attempt in
// ef_vi_transmit_ctpio uses up one.
std::atomic<unsigned> g_refuseCutThrough{0};
// While set, ef_eventq_poll returns no events and sends nothing queued, so every posted descriptor
// stays live.
std::atomic<bool> g_holdCompletions{false};
std::atomic<unsigned long> g_framesSent{0};

// The kinds completion events take in turn.
std::mutex g_kindsMutex;
// Event kinds other than TX and TX_ERROR retire their descriptors inside the poll, without ids,
// and unbundle then returns 0 for them.
std::vector<unsigned> g_completionKinds{EF_EVENT_TYPE_TX};
std::size_t g_nextKind = 0;

// Round robin shared by all VIs: with kinds {TX, TX_ERROR}, successive events are TX, TX_ERROR,
// TX, and so on.
unsigned nextCompletionKind() {
    std::lock_guard<std::mutex> guard(g_kindsMutex);
    const unsigned kind = g_completionKinds[g_nextKind % g_completionKinds.size()];
    ++g_nextKind;
    return kind;
}

// Registered memory, to resolve the bus addresses of transmit descriptors.
std::mutex g_regMutex;
// Points at the callers' ef_memreg structs, which must keep their address until ef_memreg_free
// removes them.
std::vector<ef_memreg*> g_registrations;
ef_addr g_nextDma = kDmaWindow;

// Resolves only when the whole range [dma, dma + len) lies inside one registration: with dmaBase B
// and length 2 MiB, B + 64 gives base + 64, while B + 2 MiB - 10 with len 64 gives null.
const char* resolveDma(ef_addr dma, std::size_t len) {
    std::lock_guard<std::mutex> guard(g_regMutex);
    for (const ef_memreg* mr : g_registrations) {
        if (dma >= mr->dmaBase && dma + len <= mr->dmaBase + mr->length) {
            return static_cast<const char*>(mr->base) + (dma - mr->dmaBase);
        }
    }
    return nullptr;
}

enum class CutThrough { None, Sent, Refused };

}  // namespace

struct ef_standin_pd {
    unsigned ifindex = 0;
};

// A posted transmit descriptor.
struct ef_standin_tx {
    ef_request_id id;
    const char* frame;  // in registered memory, read when the card transmits it
    std::size_t len;
    bool transmitted;  // by cut-through, or by the card from the buffer
    bool retired;
};

struct ef_standin_vi {
    int fd = -1;
    unsigned ifindex = 0;
    std::size_t txCapacity = 0;
    CutThrough lastCut = CutThrough::None;
    std::deque<ef_standin_tx> ring;  // posted descriptors, oldest first
    std::size_t reported = 0;        // of `ring`, already reported by a poll
    std::size_t live = 0;            // of `ring`, not yet retired
    std::size_t untransmitted = 0;   // of `ring`, waiting for the card to send them
    // ring[i] has posting number sequence + i, which is how retire maps an event's `first` onto
    // the deque.
    unsigned sequence = 0;           // descriptors popped from the ring so far

    // Sends the frame as one datagram to the hardware address in its first six bytes (the Ethernet
    // destination); only a complete send counts.
    bool transmit(const void* frame, std::size_t len) const {
        if (len < ETH_HLEN) {
            return false;
        }
        sockaddr_ll to{};
        to.sll_family = AF_PACKET;
        to.sll_ifindex = static_cast<int>(ifindex);
        to.sll_halen = kMacBytes;
        std::memcpy(to.sll_addr, frame, kMacBytes);
        const ssize_t sent = sendto(fd, frame, len, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
        if (sent != static_cast<ssize_t>(len)) {
            return false;
        }
        g_framesSent.fetch_add(1, std::memory_order_relaxed);
        return true;
    }

    // The card works through the descriptors not yet reported, sending from
    // their buffers what cut-through did not send.
    void processPosted() {
        // Starts at `reported` because earlier descriptors were handled by an earlier poll. The
        // result of transmit is not checked, and every descriptor passed here is marked
        // transmitted.
        for (std::size_t i = reported; i < ring.size(); ++i) {
            ef_standin_tx& tx = ring[i];
            if (!tx.transmitted) {
                transmit(tx.frame, tx.len);
                tx.transmitted = true;
                --untransmitted;
            }
        }
    }

    // Retires descriptors [first, first + count) of the posting order; the
    // ids of those not retired before go to `ids` when given.
    int retire(unsigned first, std::size_t count, ef_request_id* ids) {
        int n = 0;
        for (std::size_t i = 0; i < count; ++i) {
            // With sequence 10, first 12 and i 1, at is 3. `first < sequence` is tested first, so
            // a wrapped `at` is never used as an index.
            const std::size_t at = first - sequence + i;
            // Descriptors already popped or already retired are skipped, so a repeated unbundle of
            // the same event yields no ids.
            if (first < sequence || at >= ring.size() || ring[at].retired) {
                continue;
            }
            ring[at].retired = true;
            --live;
            if (ids != nullptr) {
                ids[n] = ring[at].id;
            }
            ++n;
        }
        // Pops only retired, reported descriptors from the front. An unretired front descriptor
        // keeps later retired ones in the deque, and sequence keeps posting numbers stable.
        while (!ring.empty() && ring.front().retired && reported > 0) {
            ring.pop_front();
            --reported;
            ++sequence;
        }
        return n;
    }
};

extern "C" {

int ef_driver_open(ef_driver_handle* dh_out) {
    // The socket's descriptor serves as the driver handle; failures return the negative errno.
    const int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -errno;
    }
    *dh_out = fd;
    return 0;
}

int ef_driver_close(ef_driver_handle dh) {
    return ::close(dh) == 0 ? 0 : -errno;
}

int ef_pd_alloc_by_name(ef_pd* pd, ef_driver_handle /*pd_dh*/, const char* name, enum ef_pd_flags /*flags*/) {
    // A null or unknown interface name gives -ENODEV.
    const unsigned ifindex = name != nullptr ? if_nametoindex(name) : 0;
    if (ifindex == 0) {
        return -ENODEV;
    }
    pd->impl = new ef_standin_pd{ifindex};
    return 0;
}

int ef_pd_free(ef_pd* pd, ef_driver_handle /*pd_dh*/) {
    delete pd->impl;
    pd->impl = nullptr;
    return 0;
}

int ef_vi_alloc_from_pd(ef_vi* vi, ef_driver_handle /*vi_dh*/, ef_pd* pd, ef_driver_handle /*pd_dh*/,
                        int /*evq_capacity*/, int /*rxq_capacity*/, int txq_capacity, ef_vi* /*evq_opt*/,
                        ef_driver_handle /*evq_dh*/, enum ef_vi_flags /*flags*/) {
    if (pd == nullptr || pd->impl == nullptr || txq_capacity <= 0) {
        return -EINVAL;
    }
    const int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);  // protocol 0: transmit only
    if (fd < 0) {
        return -errno;
    }
    sockaddr_ll local{};
    local.sll_family = AF_PACKET;
    local.sll_ifindex = static_cast<int>(pd->impl->ifindex);
    // Binding to the interface index makes every send leave through it; on failure the socket is
    // closed before returning.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
        const int err = errno;
        ::close(fd);
        return -err;
    }
    auto* impl = new ef_standin_vi();
    impl->fd = fd;
    impl->ifindex = pd->impl->ifindex;
    impl->txCapacity = static_cast<std::size_t>(txq_capacity);
    vi->impl = impl;
    return 0;
}

int ef_vi_free(ef_vi* vi, ef_driver_handle /*dh*/) {
    if (vi->impl != nullptr) {
        ::close(vi->impl->fd);
        delete vi->impl;
        vi->impl = nullptr;
    }
    return 0;
}

int ef_memreg_alloc(ef_memreg* mr, ef_driver_handle /*mr_dh*/, ef_pd* /*pd*/, ef_driver_handle /*pd_dh*/, void* p_mem,
                    size_t len_bytes) {
    // The region must be page aligned, non-empty and no larger than one window, so its addresses
    // never reach the next registration.
    if (p_mem == nullptr || len_bytes == 0 || len_bytes > kDmaWindow ||
        reinterpret_cast<uintptr_t>(p_mem) % 4096 != 0) {
        return -EINVAL;
    }
    std::lock_guard<std::mutex> guard(g_regMutex);
    mr->base = p_mem;
    mr->length = len_bytes;
    mr->dmaBase = g_nextDma;
    // Each registration takes a whole window: the first gets 4 GiB, the second 8 GiB.
    g_nextDma += kDmaWindow;
    g_registrations.push_back(mr);
    return 0;
}

int ef_memreg_free(ef_memreg* mr, ef_driver_handle /*mr_dh*/) {
    std::lock_guard<std::mutex> guard(g_regMutex);
    g_registrations.erase(std::remove(g_registrations.begin(), g_registrations.end(), mr), g_registrations.end());
    return 0;
}

ef_addr ef_memreg_dma_addr(ef_memreg* mr, size_t offset) {
    return mr->dmaBase + offset;
}

void ef_vi_transmit_ctpio(ef_vi* vi, const void* frame_buf, size_t frame_len, unsigned /*ct_threshold*/) {
    ef_standin_vi* impl = vi->impl;
    // The compare-exchange loop takes one refusal atomically; a non-zero `refuse` afterwards means
    // this attempt is refused.
    unsigned refuse = g_refuseCutThrough.load(std::memory_order_relaxed);
    while (refuse > 0 && !g_refuseCutThrough.compare_exchange_weak(refuse, refuse - 1)) {
    }
    // Cut-through is also refused when the ring is full or queued frames still wait to be sent, so
    // it never overtakes them.
    if (refuse > 0 || impl->live >= impl->txCapacity || impl->untransmitted > 0) {
        impl->lastCut = CutThrough::Refused;
        return;
    }
    impl->lastCut = impl->transmit(frame_buf, frame_len) ? CutThrough::Sent : CutThrough::Refused;
}

int ef_vi_transmit_ctpio_fallback(ef_vi* vi, ef_addr dma_addr, size_t len, ef_request_id dma_id) {
    ef_standin_vi* impl = vi->impl;
    // lastCut is consumed and reset, so a fallback only sees the ctpio call just before it.
    const CutThrough cut = impl->lastCut;
    impl->lastCut = CutThrough::None;
    // At capacity the caller must poll and unbundle before posting again.
    if (impl->live >= impl->txCapacity) {
        return -EAGAIN;
    }
    const char* frame = resolveDma(dma_addr, len);
    if (frame == nullptr || len < ETH_HLEN) {
        return -EINVAL;
    }
    // The frame is read later, in processPosted, so the buffer must stay unchanged until then.
    impl->ring.push_back(ef_standin_tx{dma_id, frame, len, cut == CutThrough::Sent, false});
    ++impl->live;
    impl->untransmitted += cut == CutThrough::Sent ? 0 : 1;
    return 0;
}

int ef_eventq_poll(ef_vi* evq, ef_event* evs, int evs_len) {
    ef_standin_vi* impl = evq->impl;
    if (g_holdCompletions.load(std::memory_order_relaxed)) {
        return 0;
    }
    impl->processPosted();
    int n = 0;
    while (n < evs_len && impl->reported < impl->ring.size()) {
        const std::size_t count = std::min<std::size_t>(EF_VI_TRANSMIT_BATCH, impl->ring.size() - impl->reported);
        // The posting number of the first descriptor not yet reported.
        const unsigned first = impl->sequence + static_cast<unsigned>(impl->reported);
        evs[n].generic.type = nextCompletionKind();
        evs[n].generic.q_id = 0;
        evs[n].generic.first = first;
        evs[n].generic.count = static_cast<unsigned>(count);
        impl->reported += count;
        if (evs[n].generic.type != EF_EVENT_TYPE_TX && evs[n].generic.type != EF_EVENT_TYPE_TX_ERROR) {
            impl->retire(first, count, nullptr);
        }
        ++n;
    }
    return n;
}

int ef_vi_transmit_unbundle(ef_vi* vi, const ef_event* ev, ef_request_id* ids) {
    const unsigned type = EF_EVENT_TYPE(*ev);
    if (type != EF_EVENT_TYPE_TX && type != EF_EVENT_TYPE_TX_ERROR) {
        return 0;
    }
    return vi->impl->retire(ev->generic.first, ev->generic.count, ids);
}

// Posted descriptors not yet retired.
int ef_vi_transmit_fill_level(ef_vi* vi) {
    return static_cast<int>(vi->impl->live);
}

}  // extern "C"

// Replaces any refusals still pending rather than adding to them.
void efStandinRefuseCutThrough(unsigned count) {
    g_refuseCutThrough.store(count);
}

void efStandinHoldCompletions(bool hold) {
    g_holdCompletions.store(hold);
}

void efStandinCompletionKinds(const unsigned* kinds, size_t count) {
    std::lock_guard<std::mutex> guard(g_kindsMutex);
    // An empty list restores TX-only events; the rotation restarts either way.
    if (count == 0) {
        g_completionKinds.assign(1, EF_EVENT_TYPE_TX);
    } else {
        g_completionKinds.assign(kinds, kinds + count);
    }
    g_nextKind = 0;
}

// Frames fully sent by every VI, by cut-through or from queued buffers.
unsigned long efStandinFramesSent() {
    return g_framesSent.load();
}
