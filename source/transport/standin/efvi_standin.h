// A stand-in for the network-card access layer of the accelerated cards, built
// when the vendor's headers are absent. It offers the calls the ef_vi UDP
// transport makes, with the behaviour the transport relies on:
//   - a protection domain names an existing network interface;
//   - the virtual interface transmits whole Ethernet frames, exactly as given,
//     through an AF_PACKET socket bound to that interface (so the driver
//     needs CAP_NET_RAW);
//   - a cut-through post (ef_vi_transmit_ctpio) transmits the frame at once
//     unless the card refuses it (it does while an earlier descriptor still
//     waits to be transmitted); it creates no transmit descriptor;
//   - every frame needs its descriptor (ef_vi_transmit_ctpio_fallback), which
//     names the registered buffer holding the same frame: when the cut-through
//     post was refused, the card transmits the frame from that buffer later,
//     when it processes the descriptor (at the next ef_eventq_poll that is not
//     held back), reading the buffer as it is then; the descriptor occupies a
//     slot of the transmit ring (-EAGAIN when full) until it is retired;
//   - completions arrive through ef_eventq_poll, in posting order, as events
//     covering up to EF_VI_TRANSMIT_BATCH descriptors: transmit events, or
//     transmit errors, or others as efStandinCompletionKinds says.
//     ef_vi_transmit_unbundle turns a transmit or error event into the posted
//     ids and retires them; descriptors of any other kind of event are retired
//     by the card itself;
//   - ef_vi_transmit_fill_level counts the descriptors not yet retired.
#ifndef ORVO_EFVI_STANDIN_H
#define ORVO_EFVI_STANDIN_H

#include <stddef.h>
#include <stdint.h>

extern "C" {

typedef int ef_driver_handle;
typedef uint64_t ef_addr;
typedef int ef_request_id;

enum ef_pd_flags { EF_PD_DEFAULT = 0 };
enum ef_vi_flags { EF_VI_FLAGS_DEFAULT = 0, EF_VI_TX_CTPIO = 0x1000000 };

enum {
    EF_EVENT_TYPE_RX,
    EF_EVENT_TYPE_TX,
    EF_EVENT_TYPE_RX_DISCARD,
    EF_EVENT_TYPE_TX_ERROR,
};

#define EF_VI_TRANSMIT_BATCH 64

typedef union {
    struct {
        unsigned type : 16;
        unsigned q_id : 16;
        unsigned first;  // first descriptor of the event, in posting order
        unsigned count;  // descriptors completed
    } generic;
} ef_event;

#define EF_EVENT_TYPE(e) ((e).generic.type)

struct ef_standin_pd;
struct ef_standin_vi;

typedef struct {
    struct ef_standin_pd* impl;
} ef_pd;

typedef struct {
    struct ef_standin_vi* impl;
} ef_vi;

typedef struct {
    void* base;
    size_t length;
    ef_addr dmaBase;
} ef_memreg;

int ef_driver_open(ef_driver_handle* dh_out);
int ef_driver_close(ef_driver_handle dh);

int ef_pd_alloc_by_name(ef_pd* pd, ef_driver_handle pd_dh, const char* cluster_or_intf_name, enum ef_pd_flags flags);
int ef_pd_free(ef_pd* pd, ef_driver_handle pd_dh);

int ef_vi_alloc_from_pd(ef_vi* vi, ef_driver_handle vi_dh, ef_pd* pd, ef_driver_handle pd_dh, int evq_capacity,
                        int rxq_capacity, int txq_capacity, ef_vi* evq_opt, ef_driver_handle evq_dh,
                        enum ef_vi_flags flags);
int ef_vi_free(ef_vi* vi, ef_driver_handle dh);

int ef_memreg_alloc(ef_memreg* mr, ef_driver_handle mr_dh, ef_pd* pd, ef_driver_handle pd_dh, void* p_mem,
                    size_t len_bytes);
int ef_memreg_free(ef_memreg* mr, ef_driver_handle mr_dh);
ef_addr ef_memreg_dma_addr(ef_memreg* mr, size_t offset);

void ef_vi_transmit_ctpio(ef_vi* vi, const void* frame_buf, size_t frame_len, unsigned ct_threshold);
int ef_vi_transmit_ctpio_fallback(ef_vi* vi, ef_addr dma_addr, size_t len, ef_request_id dma_id);

int ef_eventq_poll(ef_vi* evq, ef_event* evs, int evs_len);
// Writes the ids completed by a transmit event to `ids` (room for
// EF_VI_TRANSMIT_BATCH) and returns their count.
int ef_vi_transmit_unbundle(ef_vi* vi, const ef_event* ev, ef_request_id* ids);
int ef_vi_transmit_fill_level(ef_vi* vi);

}  // extern "C"

// Controls of the stand-in itself, for tests and benchmarks.
// The next `count` cut-through posts are refused by the card.
void efStandinRefuseCutThrough(unsigned count);
// While held, completions are kept back from ef_eventq_poll (a slow card).
void efStandinHoldCompletions(bool hold);
// Completion events take these kinds in turn (EF_EVENT_TYPE_TX,
// EF_EVENT_TYPE_TX_ERROR, kEfStandinOtherEvent); none: transmit events only.
void efStandinCompletionKinds(const unsigned* kinds, size_t count);
// A completion kind the transport is not meant to know, whose descriptors the
// card retires without an unbundle.
constexpr unsigned kEfStandinOtherEvent = 0xFF;
// Frames that left through the interface since the process started.
unsigned long efStandinFramesSent();

#endif
