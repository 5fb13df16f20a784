// The two pipeline stages of the trade channel.
//
// ApiOrderReqSend: application threads and the API's trade thread publish
// complete request frames into its ring; its one thread sends them in order
// through the trade channel's SocketControl and, between batches, reads the
// counter's frames from the same socket and hands each to the callback stage.
//
// ApiTraderRspSend: owned by the sender stage; its thread turns each response
// frame into a call on the application's OrvoSecuritiesTraderSpi, so that the
// sending thread never runs application code.
//
// The API object drives both through the set-up calls below and learns of
// trade-socket failures and of the trade initialisation outcome through two
// callbacks of type ApiStageCallback (its own pointer is the param).
//
// Each stage is a duty cycle (duty_cycle.h): doWork() is one pass of its
// thread, and a DutyCycleRunner owns the thread, its name, its core and its
// naps. A stage registers as its ring's consumer before its thread starts,
// so frames published as soon as ThdStart returns are never overwritten.
#ifndef ORVO_API_DISRUPTOR_H
#define ORVO_API_DISRUPTOR_H

#include <sys/uio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "pipeline/api_disruptor_base.h"
#include "pipeline/backoff.h"
#include "pipeline/duty_cycle.h"
#include "pipeline/duty_cycle_runner.h"
#include "pipeline/futex_signal.h"
#include "sent/pending_reconcile.h"
#include "sent/sent_log.h"

class SocketControl;
class OrvoSecuritiesTraderSpi;
struct ApiStatus;
struct COrvoRspInfo;

// A report from a stage to its owner: param is the owner, flag the outcome.
using ApiStageCallback = void (*)(void* param, bool flag);
// The callback stage's route from a trade response frame to the
// application's callback, set by the API (its trade dispatch table): the
// record at `body` of message `messageId` goes to the Spi; false when the
// identifier has no route. Message 217 first delivers the order return
// derived from the fill when `createOrderByTrade` is set.
using TradeFrameHandler = bool (*)(OrvoSecuritiesTraderSpi& spi, uint8_t messageId, char* body, COrvoRspInfo* info,
                                   int requestId, bool isLast, bool createOrderByTrade);

// Bytes per payload block of both stages: the largest frame a ring carries.
inline constexpr uint32_t kStageBlockSize = 1024;

// Results of the stages' publish operations.
enum PublishResult : int {
    PublishRefused = 0,  // nothing published: see each operation for why
    Published = 1,
};

// What became of a frame offered to a ring, when the caller must tell a full
// ring (try again later) from a frame that can never be published.
enum class PublishOutcome {
    Published,
    RingFull,  // non-blocking claim: no room now, or lost to another publisher
    Refused,   // no ring, or the frame does not fit one payload block
};

// Ring, payload area, consumer position and thread shared by both stages. The
// ring size is fixed at construction by the API mode (non-zero: big ring) and
// never changes.
class DisruptorStage : public DutyCycle {
public:
    DisruptorStage(const DisruptorStage&) = delete;
    DisruptorStage& operator=(const DisruptorStage&) = delete;

    int apiMode() const { return m_apiMode; }
    int core() const { return m_runner.core(); }
    bool isRunning() const { return m_runner.running(); }
    const DutyCycleRunner& runner() const { return m_runner; }
    // The stage's consumer is registered on its ring.
    bool consumerRegistered() const { return m_consumerRegistered; }
    bool ringFromHeap() const { return is_ring_buf_malloc; }
    bool payloadFromHeap() const { return is_dataPayload_malloc; }
    const ring_buffer_t* bigRing() const { return ring_buf; }
    const ring_buffer_t_small* smallRing() const { return ring_buf_small; }
    bool hasRing() const { return m_apiMode != 0 ? ring_buf != nullptr : ring_buf_small != nullptr; }
    // Closed for good (release): every publication from then on is refused.
    bool closed() const { return m_closed.load(std::memory_order_relaxed); }

protected:
    enum class SlotContent { FrameLength, Sequence };
    enum class InitResult { Ok, RingFailed, PayloadFailed };

    // threadName: the thread's name for the big and for the small ring;
    // policy: its naps for the big and for the small ring.
    DisruptorStage(uint32_t dataBlockSize, int apiMode, const char* const (&threadName)[2],
                   const IdlePolicy (&policy)[2]);
    ~DisruptorStage() override;

    // Obtains and resets the ring of the mode and a zeroed payload area. The
    // big ring and its payload try huge pages first; the small ring does so
    // only when smallRingTriesHugePages, its payload always comes from the heap.
    InitResult allocateRingAndPayload(bool smallRingTriesHugePages);
    // Frees with the release matching each block's origin; false when an
    // unmapping failed.
    bool releasePayload();
    bool releaseRing();

    // Registers the stage as its ring's consumer unless it is registered;
    // false when the stage has no ring. The next sequence to take is then
    // m_nextSequence.
    bool registerConsumer();
    void unregisterConsumer();
    // Registers the consumer, then starts the thread unless it runs; a stage
    // without a ring (its allocation failed) logs and starts nothing.
    void startThread(const char* stageName);
    // Stops and joins the thread when it runs, then unregisters the consumer.
    void stopThread();
    void setCore(int core) { m_runner.setCore(core); }
    void setSpinBeforePark(std::chrono::microseconds spin) { m_runner.setSpinBeforePark(spin); }
    // Calls f with the ring of the stage's mode.
    template <class F>
    auto withRing(F&& f) {
        return m_apiMode != 0 ? f(ring_buf) : f(ring_buf_small);
    }

    char* payloadBlock(uint64_t sequence) const {
        const uint64_t mask = m_apiMode != 0 ? ring_buffer_t::kPayloadMask : ring_buffer_t_small::kPayloadMask;
        return dataPayload + (sequence & mask) * dataBlockSize;
    }

    // Claims a slot (blocking or once), stores the slot word, copies the frame
    // into the slot's payload block and commits.
    template <class Ring>
    [[nodiscard]] PublishOutcome publish(Ring* ring, const char* msg, int len, bool blocking, SlotContent content);
    // Publishes a frame of len bytes that fill(char* block) writes straight
    // into the claimed slot's payload block, without waiting: RingFull when
    // no slot is free now. The checks are those of publish.
    template <class Ring, class Fill>
    [[nodiscard, gnu::always_inline]] PublishOutcome tryPublishInPlace(Ring* ring, int len, Fill& fill) {
        if (ring == nullptr || len < 0 || static_cast<uint32_t>(len) > dataBlockSize) return refusePublish(ring, len);
        cursor_t cursor;
        if (publisher_next_entry_nonblocking(ring, &cursor) == 0) return PublishOutcome::RingFull;
        if (refuseClaimWhenClosed(ring, cursor)) return PublishOutcome::Refused;
        ring_buffer_acquire_entry(ring, &cursor)->content = static_cast<uint64_t>(len);
        fill(dataPayload + (cursor.sequence & Ring::kPayloadMask) * dataBlockSize);
        publisher_commit_entry_blocking(ring, &cursor);
        m_runner.doorbell().ring();
        return PublishOutcome::Published;
    }
    // Refuses every publication from now on. Returns the last sequence
    // claimed before: each claim up to it is committed soon, with its frame
    // or, when its publisher saw the stage closed, as an empty slot.
    uint64_t closeRing();
    // After a claim: on a closed stage the slot is committed empty (the
    // consumer must be able to pass it) and the publication is refused.
    template <class Ring>
    [[gnu::always_inline]] bool refuseClaimWhenClosed(Ring* ring, const cursor_t& cursor) {
        if (!m_closed.load(std::memory_order_seq_cst)) return false;
        ring_buffer_acquire_entry(ring, &cursor)->content = 0;
        publisher_commit_entry_blocking(ring, &cursor);
        return true;
    }
    // Calls f(frame, length) for every slot from `first` up to `last`; a
    // slot still uncommitted gives length -1. For the consumer's untaken
    // frames once its thread has stopped (or from that thread itself).
    template <class F>
    void forEachSlot(uint64_t first, uint64_t last, F&& f) const;
    // Logs why a frame of len bytes cannot be published; always Refused.
    PublishOutcome refusePublish(const void* ring, int len) const;
    static PublishResult resultOf(PublishOutcome outcome) {
        return outcome == PublishOutcome::Published ? Published : PublishRefused;
    }

    bool is_ring_buf_malloc = false;
    bool is_dataPayload_malloc = false;
    const uint32_t dataBlockSize;
    ring_buffer_t* ring_buf = nullptr;
    ring_buffer_t_small* ring_buf_small = nullptr;
    char* dataPayload = nullptr;
    const int m_apiMode;
    int m_bufferLen = 0;
    int m_blockDataLen = 0;
    // Consumer state, touched only by the one thread that runs doWork.
    count_t m_consumer{};
    uint64_t m_nextSequence = 0;
    bool m_consumerRegistered = false;
    std::atomic<bool> m_closed{false};
    DutyCycleRunner m_runner;
};

template <class F>
void DisruptorStage::forEachSlot(uint64_t first, uint64_t last, F&& f) const {
    if (!hasRing()) return;
    const_cast<DisruptorStage*>(this)->withRing([&](const auto* ring) {
        for (uint64_t sequence = first == 0 ? 1 : first; sequence <= last; ++sequence) {
            if (!ring_buffer_is_published(ring, sequence)) {
                f(nullptr, -1);
                continue;
            }
            const auto length = static_cast<int>(ring->buffer[sequence & ring->reduced_size.count].content);
            f(payloadBlock(sequence), length);
        }
    });
}

class ApiTraderRspSend : public DisruptorStage {
public:
    ApiTraderRspSend(uint32_t dataBlockSize, int isOnlyQuery, int apiMode, int superLog, int createOrderByTrade,
                     ApiStatus* apiStatus);
    ~ApiTraderRspSend() override;

    int DisruptorInit();
    // Registers the consumer and starts the callback thread ("TraderRsp",
    // small ring "TraderRspSmall"); unless bound to a core it parks once it
    // has found nothing for the spin before parking, until a frame is
    // published.
    void ThdStart();
    // One pass: every published frame, in order, to OrderTcpHandler. Returns
    // the number of frames dispatched.
    int doWork() override;
    // Null is logged and ignored.
    void SetTraderSpi(OrvoSecuritiesTraderSpi* traderSpi);
    // The route of every frame but the trade initialisation answer; until
    // it is set frames are logged and dropped.
    void setTradeFrameHandler(TradeFrameHandler handler) { m_frameHandler.store(handler, std::memory_order_release); }
    // Each stored only when non-null. fn(param, success) reports the outcome
    // of the trade initialisation answer.
    void SetCallback(void* param, ApiStageCallback fn);
    // One int: the core of the callback thread. Null is logged and ignored.
    void SetBindCore(const int* core);
    // A different API mode is logged and ignored: the ring is fixed.
    void SetParam(int apiMode, int superLog, int createOrderByTrade, ApiStatus* apiStatus, int autoReLogin,
                  int autoReLoginRspSwitch);

    // One whole response frame (20-byte header + record) into the ring; the
    // frame carries its own length. Blocking: Published, or PublishRefused
    // when the frame does not fit a payload block or the stage has no ring.
    [[nodiscard]] int PublisherMsg(const char* msg, int len);
    [[nodiscard]] int PublisherMsg2Small(const char* msg, int len);
    // The same into the ring of the stage's mode without waiting: the sending
    // thread must never wait for the callback thread, which may itself be
    // waiting for the sending thread (an order placed from a callback).
    [[nodiscard]] PublishOutcome tryPublishFrame(const char* msg, int len);

    // Dispatches one response frame to the application.
    void OrderTcpHandler(char* frame);
    // Ends the stage for good (release): no callback starts afterwards.
    // From another thread: the frames already in the ring are delivered
    // first for up to `deliveryBound`, then the thread is stopped and
    // joined. From inside a callback (the stage's own thread): the thread
    // is only asked to end once that callback returns; it touches nothing
    // outside the stage on its way out, and the stage is destroyed later,
    // from another thread. Returns the frames left undelivered.
    int close(std::chrono::milliseconds deliveryBound);
    // Whether one more frame can be published without waiting for the
    // application's callbacks (the sender stage is the ring's one publisher).
    bool hasRoom();
    // A reconciliation found `count` copies of the lost link given way: the
    // callback thread tells the application through onApiMsg (any thread).
    void reportUncheckedCopies(std::size_t count) {
        m_uncheckedCopies.fetch_add(count, std::memory_order_release);
        m_runner.wake();
    }
    // The unbound thread's poll after its last pass that did work before it
    // parks (before ThdStart).
    using DisruptorStage::setSpinBeforePark;

    int autoReLogin() const { return m_autoReLogin.load(std::memory_order_relaxed); }
    int autoReLoginRspSwitch() const { return m_autoReLoginRspSwitch.load(std::memory_order_relaxed); }
    int createOrderByTrade() const { return m_createOrderByTrade.load(std::memory_order_relaxed); }

private:
    template <class Ring>
    int dispatchPublished(Ring* ring);

    // onApiMsg for copies reportUncheckedCopies counted; 1 when it called.
    int deliverUncheckedCopies();
    // Trade initialisation answer (message 18).
    void onInitTraderAnswer(char* body, COrvoRspInfo* info, int requestId, bool isLast);
    // The place where a received frame is printed in detail when super
    // logging is on.
    void superLogFrame(const char* frame) const;

    std::atomic<OrvoSecuritiesTraderSpi*> spi{nullptr};
    std::atomic<TradeFrameHandler> m_frameHandler{nullptr};
    std::atomic<ApiStageCallback> apiStatusCallback{nullptr};
    std::atomic<void*> m_param{nullptr};
    [[maybe_unused]] const int m_is_only_query_;  // kept with the stage's other settings; this stage does not read it
    std::atomic<int> m_superLog;
    std::atomic<int> m_createOrderByTrade;
    std::atomic<int> m_autoReLogin{0};
    std::atomic<int> m_autoReLoginRspSwitch{0};
    std::atomic<ApiStatus*> m_apistatus;
    std::atomic<std::size_t> m_uncheckedCopies{0};
};

class ApiOrderReqSend : public DisruptorStage {
public:
    ApiOrderReqSend(uint32_t dataBlockSize, int isOnlyQuery, int apiMode, int superLog, int createOrderByTrade,
                    ApiStatus* apiStatus);
    ~ApiOrderReqSend() override;

    int DisruptorInit();
    // Two ints: the sender's core, then the callback stage's. Null is logged
    // and changes nothing.
    void SetBindCore(const int* cores);
    // Starts the callback thread, then registers this stage's consumer and
    // starts the sending thread ("OrderReq", small ring "OrderReqSmall"),
    // which, unless bound to a core, parks once it has found nothing for the
    // spin before parking, until a frame is published, the trade socket is
    // readable, or it takes bytes again for a frame it deferred.
    void ThdStart();
    // One pass: up to two frames from the ring to the socket (sendFrames),
    // then up to five frames from the socket to the callback stage. Returns
    // the number of frames moved.
    int doWork() override;
    // Attaches the trade channel's socket owner (null is logged and ignored).
    void SetHeartbeat(SocketControl* socketControl);
    void SetTraderSpi(OrvoSecuritiesTraderSpi* traderSpi);
    void setTradeFrameHandler(TradeFrameHandler handler) { apiTradeCallbackDisruptor->setTradeFrameHandler(handler); }
    // Forwarded to the callback stage's SetCallback.
    void SetApiStatusCallback(void* param, ApiStageCallback fn);
    // fn(param, serverSide) reports a trade-socket failure: false for a local
    // one (socket found closed, short send), true when the counter closed the
    // connection or the read failed. Each stored only when non-null.
    void SetApiNormalCallback(void* param, ApiStageCallback fn);
    // The trade socket is connected: its frames are to be read by this stage.
    void SetTradeTcpReady();
    // The unbound sending and callback threads' poll after their last pass
    // that did work before they park (before ThdStart).
    void setSpinBeforePark(std::chrono::microseconds spin);
    // Parking: not while a frame for the callback ring or a made-up answer
    // waits, nor while a deferred frame waits on a transport that does not
    // announce room; parked, the thread waits on its doorbell and on the
    // trade socket: for reading when its pass reads it, for room while a
    // deferred frame waits.
    bool mayPark() override;
    bool park(int doorbell, std::chrono::milliseconds timeout) override;
    // A different API mode is logged and ignored: the ring is fixed.
    void SetParam(int apiMode, int superLog, int createOrderByTrade, ApiStatus* apiStatus, int autoReLogin,
                  int autoReLoginRspSwitch);

    // Publishing, from any thread; len bytes of msg, at most one payload
    // block. Blocking (big / small ring): Published, or PublishRefused when
    // the frame does not fit or the stage has no ring; with isOnlyQuery 1
    // Published at once and nothing published. Non-blocking: Published, or
    // PublishRefused when full, lost to another publisher, or refused (the
    // caller offers the frame again later).
    [[nodiscard]] int PublisherMsg(const char* msg, int len);
    [[nodiscard]] int PublisherMsgSmall(const char* msg, int len);
    [[nodiscard]] int PublisherMsgNoBlocking(const char* msg, int len);
    [[nodiscard]] int PublisherMsgNoBlockingSmall(const char* msg, int len);
    // A frame of the session's control thread (trader initialisation,
    // heartbeat, warm-up) into the ring this stage was built with, whatever
    // a later configuration's ApiMode says: the stage reads no other ring.
    // Blocking / non-blocking as above; true when published.
    [[nodiscard]] bool publishFrame(const char* msg, int len) {
        return (apiMode() != 0 ? PublisherMsg(msg, len) : PublisherMsgSmall(msg, len)) == Published;
    }
    [[nodiscard]] bool offerFrame(const char* msg, int len) {
        return (apiMode() != 0 ? PublisherMsgNoBlocking(msg, len) : PublisherMsgNoBlockingSmall(msg, len)) == Published;
    }
    // A trade request of an application thread, into the ring of the stage's
    // mode. A full ring is waited for while the sending thread drains it,
    // from any thread (a callback too: the sending thread keeps reading
    // answers while the callback ring has room). RingFull only when nothing
    // has left the ring for kDrainPatience: the trade socket takes no more
    // bytes, the counter does not read. Once a caller has been refused that
    // way, the next callers that find the ring full are refused at once
    // until something drains again. With isOnlyQuery 1: Published at once.
    [[nodiscard]] PublishOutcome publishRequest(const char* msg, int len);
    // The same for a frame of len bytes that fill(char* block) writes
    // straight into the claimed slot's payload block: a request is composed
    // once, in place, instead of being stamped into its template and then
    // copied. fill runs only once a slot is claimed, so a refused request
    // takes nothing (no SeqNo) that a later one would miss.
    template <class Fill>
    [[nodiscard]] PublishOutcome publishRequestComposed(int len, Fill&& fill) {
        if (m_is_only_query != 0) return PublishOutcome::Published;
        return waitForRoom([&]() __attribute__((always_inline)) {
            return apiMode() != 0 ? tryPublishInPlace(ring_buf, len, fill)
                                  : tryPublishInPlace(ring_buf_small, len, fill);
        });
    }
    // How long a full ring may drain nothing before callers are refused.
    static constexpr std::chrono::milliseconds kDrainPatience{1000};
    // A caller found nothing drained for kDrainPatience, and nothing has
    // drained since.
    bool linkStalled() const { return m_stalledAt.load(std::memory_order_acquire) == stallMark(); }
    // The first frame of the ring is waiting for the trade socket to take
    // bytes again (sending thread's state, read by anyone).
    bool sendDeferred() const { return m_sendDeferred.load(std::memory_order_relaxed); }

    // Ends the stage for good (release), from any thread but the sending
    // one: requests are refused from now on; what the ring accepted before
    // is written while the trade link stands, for up to `drainBound`; then
    // the sending thread is stopped and the callback stage closed (see
    // ApiTraderRspSend::close). The counts of what did not make it are
    // returned for the owner to report.
    struct CloseReport {
        int requestsNotSent = 0;      // accepted into the ring, never written
        int requestsUnanswered = 0;   // written, not known to have been read
        int answersNotDelivered = 0;  // in the callback ring, never delivered
    };
    CloseReport close(std::chrono::milliseconds drainBound);

    // Sends one frame (called on the sending thread only): 0, or SendTryAgain
    // (Socket.h) to have the same frame offered again first on the next pass.
    [[nodiscard]] virtual int ProcessData(const char* msg, int len);

    // The counter's login answer reports the highest UserLocalID it has
    // (any thread). The requests written to a lost trade connection above it
    // never reached the counter: the sending thread reports each with
    // kRequestNotSent once that connection is no longer attached.
    void reconcileSent(uint32_t maxUserLocalId);

    ApiTraderRspSend* callbackStage() const { return apiTradeCallbackDisruptor; }
    SocketControl* socketControl() const { return m_socketControl.load(std::memory_order_acquire); }
    bool tradeTcpReady() const { return m_tradeTcpReady.load(std::memory_order_acquire); }

private:
    // Up to two frames to the socket; a frame it defers stays first.
    template <class Ring>
    int sendBatch(Ring* ring);
    // Sends the pass's frames in order: both with one system call where the
    // transport gathers frames, otherwise each through ProcessData. Returns
    // the frames that left the ring; the one after them was deferred.
    int sendFrames(const iovec* frames, int count);
    // Frames that may leave with one system call: ordinary requests on a
    // transport that gathers frames.
    static bool mayGather(SocketControl* socketControl, const iovec* frames, int count);
    // Reads up to five frames and hands them to the callback stage; stops
    // reading when the callback ring is full (the rest waits in the kernel).
    int receivePass();
    // Hands the callback stage a made-up answer with kRequestNotSent for
    // each trade request of a frame that did not reach the socket.
    void reportNotSent(const char* msg, int len);
    // Offers a request until it is published, refused, or nothing drains
    // for kDrainPatience. The first offer is inline; waiting for room is out
    // of line, off the path of a request that finds a free slot.
    template <class Offer>
    [[gnu::always_inline]] PublishOutcome waitForRoom(Offer&& offer) {
        const PublishOutcome outcome = offer();
        if (outcome != PublishOutcome::RingFull) return outcome;
        return keepOffering(offer);
    }
    template <class Offer>
    [[gnu::noinline]] PublishOutcome keepOffering(Offer& offer) {
        PublishOutcome outcome = PublishOutcome::RingFull;
        uint64_t taken = m_taken.load(std::memory_order_acquire);
        auto deadline = std::chrono::steady_clock::now() + kDrainPatience;
        // Spins and yields first (the sender usually takes a frame within
        // moments), then waits until the sender signals that it took one; a
        // caller bound to a core only spins.
        Backoff backoff(thisThreadIsBound() ? kBoundBackoff : kRoomBackoff);
        while (outcome == PublishOutcome::RingFull && !linkStalled() && !closed()) {
            outcome = backoff.spinOrYield() ? offer() : offerOrWaitForRoom(offer, deadline);
            const uint64_t now = m_taken.load(std::memory_order_acquire);
            if (now != taken) {
                taken = now;
                deadline = std::chrono::steady_clock::now() + kDrainPatience;
            } else if (std::chrono::steady_clock::now() >= deadline) {
                noteStall(taken);
                break;
            }
        }
        return outcome;
    }
    // Offers once more after saying that it waits; when there is still no
    // room, sleeps until the sender takes a frame (m_room), the stage closes,
    // a caller notes a stall, `deadline` or a short slice.
    template <class Offer>
    PublishOutcome offerOrWaitForRoom(Offer& offer, std::chrono::steady_clock::time_point deadline) {
        const uint32_t epoch = m_room.beginWait();
        const PublishOutcome outcome = offer();
        if (outcome == PublishOutcome::RingFull && !linkStalled() && !closed()) {
            const auto left = deadline - std::chrono::steady_clock::now();
            m_room.wait(epoch, std::min<std::chrono::nanoseconds>(left, kRoomWaitSlice));
        }
        m_room.endWait();
        return outcome;
    }
    // Spins and yields of a caller waiting for room before it sleeps.
    static constexpr BackoffSteps kRoomBackoff{64, 16};
    // The longest sleep of a caller waiting for room without a signal.
    static constexpr std::chrono::milliseconds kRoomWaitSlice{20};
    // The value of m_stalledAt that says "stalled at the current m_taken".
    uint64_t stallMark() const { return m_taken.load(std::memory_order_acquire) + 1; }
    // A caller waited kDrainPatience with m_taken at `taken`: logged once per
    // stall.
    void noteStall(uint64_t taken);
    // Runs a reconciliation asked for by reconcileSent once the connection
    // attached when it was asked is gone.
    void applyReconcile();
    // Offers a made-up answer to the callback stage without waiting; when the
    // ring is full it waits in m_madeUpBacklog, in order.
    void handOverMadeUp(const char* answer, int length);
    // Offers the backlog again; true when it is empty.
    bool drainMadeUp();
    // Offers m_pendingFrame to the callback stage without waiting; true
    // when it is gone (published, or dropped as unpublishable).
    bool handOverPending();
    // The attached socket and its connection's generation: every
    // SetHeartbeat starts a new generation, even with the same SocketControl
    // (a reconnection reuses it), and so does every detach.
    struct Attachment {
        SocketControl* socket;
        uint64_t generation;
    };
    Attachment attached() const;
    // ProcessData of several frames with one system call: the frames that
    // left the ring (all of them, or 0 when the transport deferred).
    int sendGathered(const Attachment& attachment, const iovec* frames, int count);
    // Forgets the socket if the failed connection is still the attached one
    // and reports the failure: each connection is reported at most once, and
    // a failure of an old connection never detaches its successor.
    void detach(const Attachment& failed, bool serverSide);

    std::atomic<SocketControl*> m_socketControl{nullptr};
    std::atomic<uint64_t> m_generation{0};
    std::mutex m_attachMutex;  // attach and detach; the send path only reads
    ApiTraderRspSend* apiTradeCallbackDisruptor = nullptr;
    std::atomic<OrvoSecuritiesTraderSpi*> spi{nullptr};
    std::atomic<ApiStageCallback> apiNormalCallback{nullptr};
    std::atomic<void*> m_param{nullptr};
    const int m_is_only_query;
    std::atomic<bool> m_tradeTcpReady{false};
    std::atomic<int> m_superLog;
    std::atomic<ApiStatus*> m_apistatus;
    // Copies of the requests written to the socket that the counter is not
    // yet known to have read; sending thread only.
    SentLog m_sentLog;
    // Frames taken from the ring so far: publishers waiting for room watch it.
    std::atomic<uint64_t> m_taken{0};
    // Signalled by the sending thread when it takes frames and a publisher
    // waits for room; woken for all on a stall and on close.
    FutexSignal m_room;
    // m_taken + 1 when a caller found nothing drained for kDrainPatience;
    // a later m_taken ends the stall.
    std::atomic<uint64_t> m_stalledAt{0};
    std::atomic<bool> m_sendDeferred{false};
    // Copies in m_sentLog after the last pass: close() waits for the answers.
    std::atomic<std::size_t> m_unanswered{0};
    PendingReconcile m_reconcile;
    // Made-up answers the callback ring had no room for; sending thread only.
    std::deque<std::vector<char>> m_madeUpBacklog;
    // The transport refused the first frame of the ring with SendTryAgain and
    // it has not gone yet; sending thread only.
    bool m_frameDeferred = false;
    // A received frame the callback ring had no room for; sending thread only.
    int m_pendingLength = 0;
    char m_pendingFrame[kStageBlockSize];
};

#endif  // ORVO_API_DISRUPTOR_H
