// The pipeline stages' shared ring and payload handling, and the request
// sender stage.
#include "pipeline/api_disruptor.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "common_utils/api_common_utils.h"
#include "log/api_log.h"
#include "sent/reconcile_sent.h"
#include "sent/unsent_request.h"
#include "transport/SocketControl.h"

namespace {

// Copies `length` bytes as two fixed-size copies of N bytes, one from each
// end (they overlap when length < 2N): N <= length <= 2N.
template <std::size_t N>
inline void copyEnds(char* to, const char* from, std::size_t length) {
    std::memcpy(to, from, N);
    std::memcpy(to + length - N, from + length - N, N);
}

// The frame copy of a publish. Frames are short (an order is 68 bytes): the
// copy is inlined as a few wide moves, where the library's memcpy would first
// cost a call and its size dispatch.
inline void copyFrame(char* to, const char* from, std::size_t length) {
    if (length > 64) {
        if (length <= 128) {
            copyEnds<64>(to, from, length);
        } else {
            std::memcpy(to, from, length);
        }
    } else if (length > 32) {
        copyEnds<32>(to, from, length);
    } else if (length > 16) {
        copyEnds<16>(to, from, length);
    } else if (length >= 8) {
        copyEnds<8>(to, from, length);
    } else {
        for (std::size_t i = 0; i < length; ++i) to[i] = from[i];
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// DisruptorStage
// ---------------------------------------------------------------------------

DisruptorStage::DisruptorStage(uint32_t blockSize, int apiMode, const char* const (&threadName)[2],
                               const IdlePolicy (&policy)[2])
    : dataBlockSize(blockSize),
      m_apiMode(apiMode),
      m_runner(threadName[apiMode != 0 ? 0 : 1], policy[apiMode != 0 ? 0 : 1]) {}

// The derived stage stops the thread and releases the ring in its own
// destructor: doWork and the ring must outlive the thread.
DisruptorStage::~DisruptorStage() = default;

DisruptorStage::InitResult DisruptorStage::allocateRingAndPayload(bool smallRingTriesHugePages) {
    if (m_apiMode != 0) {
        m_bufferLen = static_cast<int>(ring_buffer_t::kHugePageLength);
        ring_buf = ring_buffer_malloc<ring_buffer_t>(is_ring_buf_malloc, m_bufferLen);
        if (ring_buf == nullptr) return InitResult::RingFailed;
        ring_buffer_init(ring_buf, ring_buffer_t::kSlots);
        m_blockDataLen = static_cast<int>(dataBlockSize << ring_buffer_t::kSlotShift);
    } else {
        m_bufferLen = static_cast<int>(ring_buffer_t_small::kHugePageLength);
        is_ring_buf_malloc = !smallRingTriesHugePages;
        is_dataPayload_malloc = true;
        ring_buf_small = ring_buffer_malloc<ring_buffer_t_small>(is_ring_buf_malloc, m_bufferLen);
        if (ring_buf_small == nullptr) return InitResult::RingFailed;
        ring_buffer_init(ring_buf_small, ring_buffer_t_small::kSlots);
        m_blockDataLen = static_cast<int>(dataBlockSize << ring_buffer_t_small::kSlotShift);
    }
    const auto length = static_cast<std::size_t>(m_blockDataLen);
    dataPayload = static_cast<char*>(ring_memory_acquire(is_dataPayload_malloc, length, length, nullptr));
    return dataPayload == nullptr ? InitResult::PayloadFailed : InitResult::Ok;
}

bool DisruptorStage::releasePayload() {
    const bool released = ring_memory_release(dataPayload, is_dataPayload_malloc, m_blockDataLen);
    dataPayload = nullptr;
    return released;
}

bool DisruptorStage::releaseRing() {
    void* ring = m_apiMode != 0 ? static_cast<void*>(ring_buf) : static_cast<void*>(ring_buf_small);
    const bool released = ring_memory_release(ring, is_ring_buf_malloc, m_bufferLen);
    ring_buf = nullptr;
    ring_buf_small = nullptr;
    return released;
}

bool DisruptorStage::registerConsumer() {
    if (m_consumerRegistered) return true;
    if (!hasRing()) return false;
    m_nextSequence = withRing([this](auto* ring) { return entry_processor_barrier_register(ring, &m_consumer); });
    m_consumerRegistered = true;
    return true;
}

void DisruptorStage::unregisterConsumer() {
    if (!m_consumerRegistered) return;
    withRing([this](auto* ring) { entry_processor_barrier_unregister(ring, &m_consumer); });
    m_consumerRegistered = false;
}

void DisruptorStage::startThread(const char* stageName) {
    if (m_runner.running()) return;
    if (!registerConsumer()) {
        API_LOG_ERROR("%s has no ring, thread not started", stageName);
        return;
    }
    m_runner.start(*this);
}

void DisruptorStage::stopThread() {
    m_runner.stop();
    unregisterConsumer();
}

uint64_t DisruptorStage::closeRing() {
    m_closed.store(true, std::memory_order_seq_cst);
    if (!hasRing()) return 0;
    return withRing([](auto* ring) { return __atomic_load_n(&ring->write_cursor.sequence, __ATOMIC_SEQ_CST); });
}

PublishOutcome DisruptorStage::refusePublish(const void* ring, int len) const {
    if (ring == nullptr) {
        API_LOG_ERROR("publish without a ring, frame of %d bytes dropped", len);
    } else {
        API_LOG_ERROR("frame of %d bytes does not fit a payload block of %u bytes, not published", len, dataBlockSize);
    }
    return PublishOutcome::Refused;
}

template <class Ring>
PublishOutcome DisruptorStage::publish(Ring* ring, const char* msg, int len, bool blocking, SlotContent content) {
    if (ring == nullptr || len < 0 || static_cast<uint32_t>(len) > dataBlockSize) return refusePublish(ring, len);
    cursor_t cursor;
    if (blocking) {
        publisher_next_entry_blocking(ring, &cursor);
    } else if (publisher_next_entry_nonblocking(ring, &cursor) == 0) {
        return PublishOutcome::RingFull;
    }
    if (refuseClaimWhenClosed(ring, cursor)) return PublishOutcome::Refused;
    ring_buffer_acquire_entry(ring, &cursor)->content =
        content == SlotContent::FrameLength ? static_cast<uint64_t>(len) : cursor.sequence;
    copyFrame(dataPayload + (cursor.sequence & Ring::kPayloadMask) * dataBlockSize, msg, static_cast<std::size_t>(len));
    publisher_commit_entry_blocking(ring, &cursor);
    m_runner.doorbell().ring();
    return PublishOutcome::Published;
}

template PublishOutcome DisruptorStage::publish(ring_buffer_t*, const char*, int, bool, SlotContent);
template PublishOutcome DisruptorStage::publish(ring_buffer_t_small*, const char*, int, bool, SlotContent);

// ---------------------------------------------------------------------------
// ApiOrderReqSend
// ---------------------------------------------------------------------------

namespace {

// The sending thread, unbound, parks once it has found nothing to do for
// the spin before parking; it wakes on a published frame (the doorbell) or a
// readable trade socket.
constexpr const char* kSenderThreadNames[2] = {"OrderReq", "OrderReqSmall"};
constexpr IdlePolicy kSenderIdle[2] = {IdlePolicy::parkWhenIdle(kDefaultSpinBeforePark),
                                       IdlePolicy::parkWhenIdle(kDefaultSpinBeforePark)};
// Batches: at most two frames sent, then at most five frames received.
constexpr uint64_t kSendBatch = 2;
constexpr int kReceivePassFrames = 5;
constexpr uint8_t kWarmUpMessageId = 0;

}  // namespace

ApiOrderReqSend::ApiOrderReqSend(uint32_t blockSize, int isOnlyQuery, int apiMode, int superLog, int createOrderByTrade,
                                 ApiStatus* apiStatus)
    : DisruptorStage(blockSize, apiMode, kSenderThreadNames, kSenderIdle),
      m_is_only_query(isOnlyQuery),
      m_superLog(superLog),
      m_apistatus(apiStatus) {
    DisruptorInit();
    apiTradeCallbackDisruptor =
        new ApiTraderRspSend(blockSize, isOnlyQuery, apiMode, superLog, createOrderByTrade, apiStatus);
}

ApiOrderReqSend::~ApiOrderReqSend() {
    stopThread();
    delete apiTradeCallbackDisruptor;
    apiTradeCallbackDisruptor = nullptr;
    if (!releasePayload()) perror("munmap dataPayload fail");
    const int ringLength = m_bufferLen;
    if (!releaseRing()) API_LOG_INFO("munmap fail errno %d,munmap len %d", errno, ringLength);
}

int ApiOrderReqSend::DisruptorInit() {
    switch (allocateRingAndPayload(false)) {
        case InitResult::RingFailed:
            API_LOG_ERROR("ring_buf malloc fail");
            return 0;
        case InitResult::PayloadFailed:
            API_LOG_ERROR("dataPayload NULL");
            return 0;
        case InitResult::Ok:
            return 1;
    }
    return 0;
}

void ApiOrderReqSend::SetBindCore(const int* cores) {
    if (cores == nullptr) {
        API_LOG_INFO("bind core is empty,close core bind");
        return;
    }
    setCore(cores[0]);
    apiTradeCallbackDisruptor->SetBindCore(cores + 1);
}

void ApiOrderReqSend::ThdStart() {
    apiTradeCallbackDisruptor->ThdStart();
    startThread("order sender");
}

void ApiOrderReqSend::SetHeartbeat(SocketControl* socketControl) {
    if (socketControl == nullptr) {
        API_LOG_INFO("heartbeat is empty");
        return;
    }
    std::lock_guard<std::mutex> lock(m_attachMutex);
    m_socketControl.store(socketControl, std::memory_order_release);
    m_generation.fetch_add(1, std::memory_order_release);  // a new connection
    m_runner.wake();                                       // a parked thread waits on the new socket
}

void ApiOrderReqSend::SetTraderSpi(OrvoSecuritiesTraderSpi* traderSpi) {
    apiTradeCallbackDisruptor->SetTraderSpi(traderSpi);
    if (traderSpi != nullptr) spi.store(traderSpi, std::memory_order_release);
}

void ApiOrderReqSend::SetApiStatusCallback(void* param, ApiStageCallback fn) {
    apiTradeCallbackDisruptor->SetCallback(param, fn);
}

void ApiOrderReqSend::SetApiNormalCallback(void* param, ApiStageCallback fn) {
    if (param != nullptr) m_param.store(param, std::memory_order_release);
    if (fn != nullptr) apiNormalCallback.store(fn, std::memory_order_release);
}

void ApiOrderReqSend::SetTradeTcpReady() {
    m_tradeTcpReady.store(true, std::memory_order_release);
    m_runner.wake();
}

void ApiOrderReqSend::setSpinBeforePark(std::chrono::microseconds spin) {
    DisruptorStage::setSpinBeforePark(spin);
    apiTradeCallbackDisruptor->setSpinBeforePark(spin);
}

bool ApiOrderReqSend::mayPark() {
    // Work that neither the doorbell nor the socket announces keeps the
    // thread polling: a frame for the callback ring, a made-up answer, a
    // deferred frame on a transport that does not announce room.
    if (m_pendingLength != 0 || !m_madeUpBacklog.empty()) return false;
    if (!m_frameDeferred) return true;
    SocketControl* const socketControl = attached().socket;
    return socketControl != nullptr && !socketControl->isClose() && socketControl->announcesRoom();
}

bool ApiOrderReqSend::park(int doorbell, std::chrono::milliseconds timeout) {
    // Exactly what the pass needs: a socket the pass leaves alone would stay
    // readable (or writable) and turn parking into spinning. It reads the
    // trade socket once it is ready, and writes to it when a frame waits for
    // room.
    if (SocketControl* const socketControl = attached().socket; socketControl && !socketControl->isClose()) {
        const bool reads = m_tradeTcpReady.load(std::memory_order_acquire);
        if (reads || m_frameDeferred) return socketControl->waitReady(doorbell, reads, m_frameDeferred, timeout);
    }
    return DutyCycle::park(doorbell, timeout);
}

void ApiOrderReqSend::SetParam(int apiMode, int superLog, int createOrderByTrade, ApiStatus* apiStatus, int autoReLogin,
                               int autoReLoginRspSwitch) {
    if (apiMode != m_apiMode) {
        API_LOG_WARN("order sender keeps ApiMode %d: its ring is fixed at creation, ApiMode %d ignored", m_apiMode,
                     apiMode);
    }
    m_superLog.store(superLog, std::memory_order_relaxed);
    m_apistatus.store(apiStatus, std::memory_order_release);
    apiTradeCallbackDisruptor->SetParam(apiMode, superLog, createOrderByTrade, apiStatus, autoReLogin,
                                        autoReLoginRspSwitch);
}

int ApiOrderReqSend::PublisherMsg(const char* msg, int len) {
    if (m_is_only_query != 0) return Published;
    return resultOf(publish(ring_buf, msg, len, true, SlotContent::FrameLength));
}

int ApiOrderReqSend::PublisherMsgSmall(const char* msg, int len) {
    if (m_is_only_query != 0) return Published;
    return resultOf(publish(ring_buf_small, msg, len, true, SlotContent::FrameLength));
}

int ApiOrderReqSend::PublisherMsgNoBlocking(const char* msg, int len) {
    return resultOf(publish(ring_buf, msg, len, false, SlotContent::FrameLength));
}

int ApiOrderReqSend::PublisherMsgNoBlockingSmall(const char* msg, int len) {
    return resultOf(publish(ring_buf_small, msg, len, false, SlotContent::FrameLength));
}

PublishOutcome ApiOrderReqSend::publishRequest(const char* msg, int len) {
    if (m_is_only_query != 0) return PublishOutcome::Published;
    return waitForRoom(
        [&] { return withRing([&](auto* ring) { return publish(ring, msg, len, false, SlotContent::FrameLength); }); });
}

ApiOrderReqSend::Attachment ApiOrderReqSend::attached() const {
    // The generation first: a socket read after it is that generation's or a
    // later one's, never an earlier one's.
    const uint64_t generation = m_generation.load(std::memory_order_acquire);
    return {m_socketControl.load(std::memory_order_acquire), generation};
}

void ApiOrderReqSend::detach(const Attachment& failed, bool serverSide) {
    {
        std::lock_guard<std::mutex> lock(m_attachMutex);
        if (m_generation.load(std::memory_order_relaxed) != failed.generation ||
            m_socketControl.load(std::memory_order_relaxed) != failed.socket) {
            return;  // already detached, or a newer connection is attached
        }
        // Not ready before the socket is gone: whoever sees the detach and
        // attaches again sets the flag after this, never before.
        m_tradeTcpReady.store(false, std::memory_order_release);
        m_socketControl.store(nullptr, std::memory_order_release);
        m_generation.fetch_add(1, std::memory_order_release);
    }
    if (const ApiStageCallback report = apiNormalCallback.load(std::memory_order_acquire)) {
        report(m_param.load(std::memory_order_acquire), serverSide);
    }
}

void ApiOrderReqSend::reportNotSent(const char* msg, int len) {
    const int reported = forEachNotSentAnswer(
        msg, static_cast<std::size_t>(len),
        [](void* self, const char* answer, std::size_t length) {
            static_cast<ApiOrderReqSend*>(self)->handOverMadeUp(answer, static_cast<int>(length));
        },
        this);
    if (reported > 0) {
        API_LOG_ERROR("trade link lost, %d request(s) of messageId [%d] not sent, reported with error %d", reported,
                      static_cast<uint8_t>(msg[1]), static_cast<int>(kRequestNotSent));
    }
}

void ApiOrderReqSend::handOverMadeUp(const char* answer, int length) {
    if (m_madeUpBacklog.empty()) {
        switch (apiTradeCallbackDisruptor->tryPublishFrame(answer, length)) {
            case PublishOutcome::Published:
                return;
            case PublishOutcome::Refused:
                API_LOG_ERROR("made-up answer of %d bytes dropped: the callback stage cannot take it", length);
                return;
            case PublishOutcome::RingFull:
                break;
        }
    }
    m_madeUpBacklog.emplace_back(answer, answer + length);
}

bool ApiOrderReqSend::drainMadeUp() {
    while (!m_madeUpBacklog.empty()) {
        const std::vector<char>& answer = m_madeUpBacklog.front();
        const auto outcome = apiTradeCallbackDisruptor->tryPublishFrame(answer.data(), static_cast<int>(answer.size()));
        if (outcome == PublishOutcome::RingFull) return false;
        m_madeUpBacklog.pop_front();
    }
    return true;
}

int ApiOrderReqSend::ProcessData(const char* msg, int len) {
    const Attachment attachment = attached();
    SocketControl* const socketControl = attachment.socket;
    if (socketControl == nullptr) {
        reportNotSent(msg, len);
        return 0;
    }
    const auto messageId = static_cast<uint8_t>(msg[1]);
    if (messageId == kWarmUpMessageId) {
        if (socketControl->send_data_busy(msg, len, true) != len) {
            detach(attachment, false);
            API_LOG_INFO("send warm heartbeat fail");
        }
        return 0;
    }
    // A socket that takes no byte now (the counter is behind in reading)
    // does not hold the thread: the frame is offered again first on the
    // next pass, and answers are read meanwhile.
    const int sent = socketControl->sendDataOrDefer(msg, len);
    if (sent == SendTryAgain) return SendTryAgain;
    if (sent == len) {
        m_sentLog.recordPacket(msg, static_cast<std::size_t>(len), attachment.generation);
    } else {
        detach(attachment, false);
        API_LOG_INFO("send order fail, messageId [%d], ret=%d, len=%d", messageId, sent, len);
        // Nothing, or part of the frame, reached the counter: a cut frame is
        // dropped there as garbage.
        reportNotSent(msg, len);
    }
    return 0;
}

int ApiOrderReqSend::receivePass() {
    // Made-up answers waiting for room go first; until they are gone the
    // socket is not read.
    if (!drainMadeUp()) return 0;
    int received = 0;
    while (received < kReceivePassFrames) {
        if (m_pendingLength == 0) {
            if (!m_tradeTcpReady.load(std::memory_order_acquire)) break;
            const Attachment attachment = attached();
            SocketControl* const socketControl = attachment.socket;
            if (socketControl == nullptr) break;
            if (socketControl->isClose()) {
                detach(attachment, false);
                break;
            }
            const long length = socketControl->recv_data(m_pendingFrame, kReceiveBufferSize);
            if (length == ReceiveNothingNow) break;
            if (length == ReceiveClosed || length == ReceiveFailed) {
                if (m_apiMode != 0) {
                    API_LOG_INFO("recv() ret = %ld ,close fd[%d]", length, socketControl->getFd());
                } else {
                    API_LOG_INFO("trade tcp recv ret = %ld,close fd[%d]", length, socketControl->getFd());
                }
                detach(attachment, true);
                break;
            }
            if (length < 0) continue;
            socketControl->recvtime_clear();
            m_sentLog.acknowledge(m_pendingFrame, static_cast<std::size_t>(length), attachment.generation);
            m_pendingLength = static_cast<int>(length);
        }
        // With the callback ring full, the sending thread goes back to
        // sending: the callback thread may be waiting for room in the request
        // ring, which only this thread drains. Unread frames wait in the
        // kernel's receive buffer (the counter is held back by flow control).
        // Frames are waiting, so the link is alive: its receive timer is
        // cleared.
        if (!handOverPending()) {
            if (SocketControl* const socketControl = attached().socket) socketControl->recvtime_clear();
            break;
        }
        ++received;
    }
    return received;
}

bool ApiOrderReqSend::handOverPending() {
    switch (apiTradeCallbackDisruptor->tryPublishFrame(m_pendingFrame, m_pendingLength)) {
        case PublishOutcome::RingFull:
            return false;
        case PublishOutcome::Refused:
            API_LOG_ERROR("received frame of %d bytes dropped: the callback stage cannot take it", m_pendingLength);
            break;
        case PublishOutcome::Published:
            break;
    }
    m_pendingLength = 0;
    return true;
}

template <class Ring>
int ApiOrderReqSend::sendBatch(Ring* ring) {
    cursor_t upper;
    upper.sequence = m_nextSequence;
    if (entry_processor_barrier_wait_for_nonblocking(ring, &upper, kSendBatch) == 0) return 0;
    iovec frames[kSendBatch];
    int count = 0;
    for (cursor_t at = upper; count < static_cast<int>(kSendBatch) && m_nextSequence + count <= upper.sequence;
         ++count) {
        at.sequence = m_nextSequence + count;
        frames[count].iov_base = payloadBlock(at.sequence);
        frames[count].iov_len = ring_buffer_show_entry(ring, &at)->content;
    }
    const int taken = sendFrames(frames, count);
    // A frame the transport deferred stays first in the ring: it is offered
    // again on the next pass. The thread parks meanwhile where the socket
    // announces room (mayPark), and keeps polling where it does not.
    const bool deferred = taken < count;
    if (deferred != m_frameDeferred) {
        m_frameDeferred = deferred;
        m_sendDeferred.store(deferred, std::memory_order_relaxed);
    }
    if (taken == 0) return 0;
    upper.sequence = m_nextSequence + static_cast<uint64_t>(taken) - 1;
    entry_processor_barrier_release_entry(ring, &m_consumer, &upper);
    m_nextSequence = upper.sequence + 1;
    m_taken.store(m_nextSequence, std::memory_order_release);
    m_room.signal();
    return taken;
}

int ApiOrderReqSend::sendFrames(const iovec* frames, int count) {
    if (count > 1) {
        const Attachment attachment = attached();
        if (mayGather(attachment.socket, frames, count)) return sendGathered(attachment, frames, count);
    }
    for (int i = 0; i < count; ++i) {
        if (frames[i].iov_len == 0) continue;  // claimed after the stage closed: nothing in it
        if (ProcessData(static_cast<const char*>(frames[i].iov_base), static_cast<int>(frames[i].iov_len)) ==
            SendTryAgain) {
            return i;
        }
    }
    return count;
}

bool ApiOrderReqSend::mayGather(SocketControl* socketControl, const iovec* frames, int count) {
    if (socketControl == nullptr || !socketControl->gathersFrames()) return false;
    for (int i = 0; i < count; ++i) {
        // An empty slot and a warm-up frame go their own way.
        if (frames[i].iov_len == 0 || static_cast<const uint8_t*>(frames[i].iov_base)[1] == kWarmUpMessageId) {
            return false;
        }
    }
    return true;
}

int ApiOrderReqSend::sendGathered(const Attachment& attachment, const iovec* frames, int count) {
    int whole = 0;
    const int sent = attachment.socket->sendFramesOrDefer(frames, count, whole);
    if (sent == SendTryAgain) return 0;
    for (int i = 0; i < whole; ++i) {
        m_sentLog.recordPacket(static_cast<const char*>(frames[i].iov_base), frames[i].iov_len, attachment.generation);
    }
    if (whole == count) return count;
    detach(attachment, false);
    const auto* failed = static_cast<const char*>(frames[whole].iov_base);
    API_LOG_INFO("send order fail, messageId [%d], ret=%d, len=%d", static_cast<uint8_t>(failed[1]), sent,
                 static_cast<int>(frames[whole].iov_len));
    // The frame cut short is dropped by the counter as garbage; neither it
    // nor the frames after it reached the counter.
    for (int i = whole; i < count; ++i) {
        reportNotSent(static_cast<const char*>(frames[i].iov_base), static_cast<int>(frames[i].iov_len));
    }
    return count;
}

ApiOrderReqSend::CloseReport ApiOrderReqSend::close(std::chrono::milliseconds drainBound) {
    const uint64_t last = closeRing();
    m_room.wakeAll();  // callers waiting for room are refused
    // Every request accepted before the close is taken by the sending
    // thread: written while the link stands, or answered with
    // kRequestNotSent by the callback stage when it does not.
    const auto deadline = std::chrono::steady_clock::now() + drainBound;
    // Then, while the link stands, for the counter's answers: a request it
    // has not read when the connection closes may be lost with it.
    const auto pending = [&] {
        if (last != 0 && m_taken.load(std::memory_order_acquire) <= last) return true;
        return m_unanswered.load(std::memory_order_relaxed) != 0 && attached().socket != nullptr;
    };
    while (isRunning() && pending() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    stopThread();
    CloseReport report;
    report.requestsUnanswered = static_cast<int>(m_sentLog.size());
    forEachSlot(m_nextSequence, last, [&](const char* frame, int length) {
        if (length < 0) {
            ++report.requestsNotSent;  // its publisher had not committed it yet
        } else if (length > 0) {
            report.requestsNotSent += forEachNotSentAnswer(
                frame, static_cast<std::size_t>(length), [](void*, const char*, std::size_t) {}, nullptr);
        }
    });
    if (!m_madeUpBacklog.empty()) {
        // Made-up answers the callback ring never took.
        report.answersNotDelivered += static_cast<int>(m_madeUpBacklog.size());
        m_madeUpBacklog.clear();
    }
    report.answersNotDelivered += apiTradeCallbackDisruptor->close(drainBound);
    return report;
}

void ApiOrderReqSend::reconcileSent(uint32_t maxUserLocalId) {
    m_reconcile.ask(maxUserLocalId, m_generation.load(std::memory_order_acquire));
    // A pending reconciliation is no work until its connection is gone:
    // the thread looks at it on this wake-up, and on attach and detach.
    m_runner.wake();
}

void ApiOrderReqSend::applyReconcile() {
    const Attachment attachment = attached();
    uint32_t maxSeen = 0;
    if (!m_reconcile.take(attachment.socket != nullptr, attachment.generation, maxSeen)) return;
    const SentReconciliation result = reconcileSentCopies(
        m_sentLog, maxSeen, attachment.generation,
        [](void* self, const char* answer, std::size_t length) {
            static_cast<ApiOrderReqSend*>(self)->handOverMadeUp(answer, static_cast<int>(length));
        },
        this);
    logReconciliation(result, maxSeen);
    if (result.unchecked > 0) apiTradeCallbackDisruptor->reportUncheckedCopies(result.unchecked);
}

void ApiOrderReqSend::noteStall(uint64_t taken) {
    uint64_t expected = m_stalledAt.load(std::memory_order_acquire);
    if (expected == taken + 1) return;
    if (!m_stalledAt.compare_exchange_strong(expected, taken + 1, std::memory_order_acq_rel)) return;
    m_room.wakeAll();  // callers waiting for room are refused too
    API_LOG_ERROR("trade link: nothing drained for %lld ms (%s), requests refused until it drains",
                  static_cast<long long>(kDrainPatience.count()),
                  sendDeferred() ? "the socket takes no more bytes" : "the sending thread does not run");
}

int ApiOrderReqSend::doWork() {
    if (!registerConsumer()) return 0;
    applyReconcile();
    const int sent = withRing([this](auto* ring) { return sendBatch(ring); });
    const int received = receivePass();
    m_unanswered.store(m_sentLog.size(), std::memory_order_relaxed);
    return sent + received;
}
