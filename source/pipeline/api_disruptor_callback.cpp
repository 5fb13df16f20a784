// The callback stage: response frames of the trade channel in, calls on the
// application's OrvoSecuritiesTraderSpi out, on a thread of its own.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "OrvoSecuritiesTraderApi.h"
#include "OrvoSecuritiesUserApiStruct.h"
#include "log/api_log.h"
#include "log/super_log.h"
#include "pipeline/ApiStatus.h"
#include "pipeline/api_disruptor.h"
#include "protocol/PrintRspOrRtnField.h"
#include "protocol/message_catalogue.h"
#include "protocol/response_frame.h"
#include "sent/unsent_request.h"

namespace {

// The callback thread, unbound, parks once it has found nothing for the
// spin before parking, until the sending thread publishes a frame.
constexpr const char* kCallbackThreadNames[2] = {"TraderRsp", "TraderRspSmall"};
// Both entries are the same policy, so whichever of the two the stage picks, its thread parks once
// it has found nothing for kDefaultSpinBeforePark.
constexpr IdlePolicy kCallbackIdle[2] = {IdlePolicy::parkWhenIdle(kDefaultSpinBeforePark),
                                         IdlePolicy::parkWhenIdle(kDefaultSpinBeforePark)};

// These texts are both logged and handed to onApiMsg when the answer to the trader initialisation
// arrives: success goes out with code 0, failure with kApiMsgInitTraderFailed.
constexpr char kInitTraderFailed[] = "init trade failed,close trade tcp connections";
constexpr char kInitTraderReceived[] = "TradeTcpHandler: trade add trader rsp received";
constexpr int kApiMsgInitTraderFailed = 17;

}  // namespace

ApiTraderRspSend::ApiTraderRspSend(uint32_t blockSize, int isOnlyQuery, int apiMode, int superLog,
                                   int createOrderByTrade, ApiStatus* apiStatus)
    : DisruptorStage(blockSize, apiMode, kCallbackThreadNames, kCallbackIdle),
      m_is_only_query_(isOnlyQuery),
      m_superLog(superLog),
      m_createOrderByTrade(createOrderByTrade),
      m_apistatus(apiStatus) {
    // The ring and payload are allocated at construction. The result is dropped, so a failed
    // allocation shows only in the log.
    DisruptorInit();
}

// The thread is stopped first because its passes read the ring and the payload blocks. Releasing
// them while a pass runs would pull memory from under a callback.
ApiTraderRspSend::~ApiTraderRspSend() {
    stopThread();
    if (!releasePayload()) perror("munmap dataPayload fail");
    // The message names the ring by m_apiMode: non-zero is reported as ring_buf, zero as
    // ring_buf_small.
    const bool big = m_apiMode != 0;
    if (!releaseRing()) perror(big ? "munmap ring_buf fail" : "munmap ring_buf_small fail");
}

// Returns 1 only on InitResult::Ok and 0 on either failure. The errno logged is whatever the
// failed allocation left.
int ApiTraderRspSend::DisruptorInit() {
    switch (allocateRingAndPayload(true)) {
        case InitResult::RingFailed:
            API_LOG_ERROR("ring_buf malloc fail, errno=%d", errno);
            return 0;
        case InitResult::PayloadFailed:
            API_LOG_ERROR("dataPayload NULL, errno=%d", errno);
            return 0;
        case InitResult::Ok:
            return 1;
    }
    // This is reached only for a value outside the three listed results.
    return 0;
}

void ApiTraderRspSend::ThdStart() {
    startThread("trade callback stage");
}

// A null spi is ignored and the previous one stays. The release store pairs with the acquire loads
// on the callback thread, which then sees the spi fully built.
void ApiTraderRspSend::SetTraderSpi(OrvoSecuritiesTraderSpi* traderSpi) {
    if (traderSpi == nullptr) {
        API_LOG_INFO("OrvoSecuritiesTraderSpi empty");
        return;
    }
    spi.store(traderSpi, std::memory_order_release);
}

// Each null argument leaves its earlier value, so the parameter and the function can be set by
// separate calls.
void ApiTraderRspSend::SetCallback(void* param, ApiStageCallback fn) {
    if (param != nullptr) m_param.store(param, std::memory_order_release);
    if (fn != nullptr) apiStatusCallback.store(fn, std::memory_order_release);
}

// A null pointer leaves whatever core was set before.
void ApiTraderRspSend::SetBindCore(const int* core) {
    if (core == nullptr) {
        API_LOG_INFO("core is empty,close bind core");
        return;
    }
    setCore(*core);
}

// Only the ring size stays fixed. The other values are atomics that the callback thread picks up
// at its next load, frame by frame.
void ApiTraderRspSend::SetParam(int apiMode, int superLog, int createOrderByTrade, ApiStatus* apiStatus,
                                int autoReLogin, int autoReLoginRspSwitch) {
    if (apiMode != m_apiMode) {
        API_LOG_WARN("trade callback stage keeps ApiMode %d: its ring is fixed at creation, ApiMode %d ignored",
                     m_apiMode, apiMode);
    }
    m_superLog.store(superLog, std::memory_order_relaxed);
    m_createOrderByTrade.store(createOrderByTrade, std::memory_order_relaxed);
    m_apistatus.store(apiStatus, std::memory_order_release);
    m_autoReLogin.store(autoReLogin, std::memory_order_relaxed);
    m_autoReLoginRspSwitch.store(autoReLoginRspSwitch, std::memory_order_relaxed);
}

// This names ring_buf directly and passes true as the fourth argument, whereas tryPublishFrame
// goes through withRing and passes false.
int ApiTraderRspSend::PublisherMsg(const char* msg, int len) {
    return resultOf(publish(ring_buf, msg, len, true, SlotContent::Sequence));
}

int ApiTraderRspSend::PublisherMsg2Small(const char* msg, int len) {
    return resultOf(publish(ring_buf_small, msg, len, true, SlotContent::Sequence));
}

PublishOutcome ApiTraderRspSend::tryPublishFrame(const char* msg, int len) {
    return withRing([&](auto* ring) { return publish(ring, msg, len, false, SlotContent::Sequence); });
}

// Asks about write cursor + 1, the slot the next publish would claim: with the cursor at 41 it
// checks slot 42. The relaxed load makes the answer a snapshot, not a reservation.
bool ApiTraderRspSend::hasRoom() {
    if (!hasRing()) return true;  // publishing refuses at once, it never waits
    return withRing([](auto* ring) {
        return ring_buffer_has_room(ring, ring_atomic::load_relaxed(ring->write_cursor.sequence) + 1);
    });
}

// Out of line and cold: with verbose logging off the callback thread pays one
// flag test, never the printer's code in its instruction cache.
[[gnu::noinline, gnu::cold]] void ApiTraderRspSend::superLogFrame(const char* frame) const {
    // The print is capped at dataBlockSize: a MessageLength of 5000 in a 1024-byte block prints
    // 1024 bytes, never past the block.
    const auto& head = *reinterpret_cast<const COrvoFairRspHeadField*>(frame);
    PrintRspOrRtnField::getInstance()->printTIDField(head.MessageID, frame,
                                                     std::min<std::size_t>(head.MessageLength, dataBlockSize));
}

void ApiTraderRspSend::OrderTcpHandler(char* frame) {
    const auto& head = *reinterpret_cast<const COrvoFairRspHeadField*>(frame);
    COrvoRspInfo info;
    // Zeroed first, so any field GetRspErrInfo leaves unset reads as 0 rather than stack contents.
    std::memset(&info, 0, sizeof(info));
    GetRspErrInfo(&head, &info);
    if (processSuperLog() || m_superLog.load(std::memory_order_relaxed) != 0) superLogFrame(frame);

    char* const body = GetRspData(frame);
    const int requestId = head.RequestId;
    const bool isLast = wireFlag(head.IsLast);
    // The initialisation answer is handled before the spi and handler checks. It also drives the
    // channel status, which must move even when no spi is registered.
    if (head.MessageID == static_cast<uint8_t>(TradeMsgId::TID_RSP_INIT_TRADER)) {
        onInitTraderAnswer(body, &info, requestId, isLast);
        return;
    }
    OrvoSecuritiesTraderSpi* const traderSpi = spi.load(std::memory_order_acquire);
    if (traderSpi == nullptr) {
        API_LOG_ERROR("TID[%d] dropped: no OrvoSecuritiesTraderSpi registered", head.MessageID);
        return;
    }
    const TradeFrameHandler handler = m_frameHandler.load(std::memory_order_acquire);
    if (handler == nullptr) {
        API_LOG_ERROR("TID[%d] dropped: no trade frame handler set", head.MessageID);
        return;
    }
    // Every other message goes to the registered frame handler, with createOrderByTrade reduced to
    // a bool.
    handler(*traderSpi, head.MessageID, body, &info, requestId, isLast,
            m_createOrderByTrade.load(std::memory_order_relaxed) != 0);
}

// The order matters here. The application hears onApiMsg first; then, unless a callback closed the
// stage, the status callback runs. After that come the stale-answer check, the re-login
// completion, and finally onRspInitTrader.
void ApiTraderRspSend::onInitTraderAnswer(char* body, COrvoRspInfo* info, int requestId, bool isLast) {
    OrvoSecuritiesTraderSpi* const traderSpi = spi.load(std::memory_order_acquire);
    const bool success = info->ErrorID == 0;
    if (success) {
        API_LOG_INFO("%s", kInitTraderReceived);
        if (traderSpi != nullptr) traderSpi->onApiMsg(0, kInitTraderReceived);
    } else {
        API_LOG_ERROR("%s", kInitTraderFailed);
        if (traderSpi != nullptr) traderSpi->onApiMsg(kApiMsgInitTraderFailed, kInitTraderFailed);
    }
    // A callback may have released (and even deleted) the API object: the
    // status it owns is not touched any more.
    if (closed()) return;
    if (const ApiStageCallback report = apiStatusCallback.load(std::memory_order_acquire)) {
        report(m_param.load(std::memory_order_acquire), success);
    }

    ApiStatus* const status = m_apistatus.load(std::memory_order_acquire);
    const bool autoReLogin = m_autoReLogin.load(std::memory_order_relaxed) != 0;
    const bool rspSwitch = m_autoReLoginRspSwitch.load(std::memory_order_relaxed) != 0;
    // Without an ApiStatus the answer is always delivered. With one, it decides from the two
    // re-login switches.
    const bool deliver = status == nullptr || status->reLoginAnswersDelivered(autoReLogin, rspSwitch);
    // A success the channel did not take (the answer of an attempt a
    // re-login has since reset) is not reported as one: the application
    // would place orders on a channel that refuses them.
    if (success && status != nullptr && !status->tradeStatus.ready) {
        API_LOG_INFO("trader initialisation answer of an earlier attempt, not delivered");
        return;
    }
    // Only a success the channel still counts as ready completes the re-login.
    if (success && status != nullptr) status->tradeReLoginCompleted();
    if (deliver && traderSpi != nullptr) {
        traderSpi->onRspInitTrader(reinterpret_cast<COrvoRspInitTraderField*>(body), info, requestId, isLast);
    }
}

// Returns how many published frames were never handed to a callback. It counts the non-zero-length
// slots from the first undelivered sequence up to the sequence closeRing() returns.
int ApiTraderRspSend::close(std::chrono::milliseconds deliveryBound) {
    uint64_t last = 0;
    uint64_t first = m_nextSequence;
    // A thread cannot wait for its own consumption, so on the callback thread the ring is closed
    // at once and the thread is only asked to stop.
    if (m_runner.onOwnThread()) {
        last = closeRing();
        first = m_nextSequence + 1;  // the frame whose callback is running is delivered
        m_runner.stop();             // only asks: the thread ends once the callback returns
    } else {
        // From another thread, the ring is polled every 100 microseconds until the consumer has
        // released everything written, the thread stops, or deliveryBound passes.
        const auto deadline = std::chrono::steady_clock::now() + deliveryBound;
        const auto allTaken = [this] {
            return withRing([this](auto* ring) {
                const uint64_t written = __atomic_load_n(&ring->write_cursor.sequence, __ATOMIC_ACQUIRE);
                const uint64_t released = ring_atomic::load_acquire(ring->entry_processor_cursors[0].sequence);
                // kRingNoConsumer means no consumer ever registered, so there is nothing to wait
                // for.
                return released == kRingNoConsumer || released >= written;
            });
        };
        while (isRunning() && hasRing() && !allTaken() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        last = closeRing();
        stopThread();
        // Read only after stopThread(), when the callback thread can no longer advance it.
        first = m_nextSequence;
    }
    int undelivered = 0;
    forEachSlot(first, last, [&](const char*, int length) { undelivered += length != 0 ? 1 : 0; });
    return undelivered;
}

// Dispatches every sequence from m_nextSequence up to the highest one available without blocking,
// and returns how many reached OrderTcpHandler.
template <class Ring>
int ApiTraderRspSend::dispatchPublished(Ring* ring) {
    cursor_t upper;
    upper.sequence = m_nextSequence;
    if (entry_processor_barrier_wait_for_nonblocking(ring, &upper) == 0) return 0;
    int dispatched = 0;
    // With m_nextSequence 5 and upper 7, frames 5, 6 and 7 are dispatched in order.
    for (cursor_t at = upper; m_nextSequence <= upper.sequence; ++m_nextSequence) {
        at.sequence = m_nextSequence;
        // Slots are published with SlotContent::Sequence, so a slot whose content differs from its
        // own sequence has not been filled for this round.
        if (ring_buffer_show_entry(ring, &at)->content != m_nextSequence) {
            API_LOG_INFO("Entry processor - ERROR");
            break;
        }
        // After close() (release() from a callback) no further callback starts.
        if (m_closed.load(std::memory_order_relaxed)) break;
        char* const frame = payloadBlock(m_nextSequence);
        // The block holds only the frame's own bytes; the callbacks read the
        // whole record, which behind a short frame must be zeros, not what an
        // earlier frame left in the block.
        clearFrameTail<TradeMsgId>(frame, reinterpret_cast<const COrvoFairRspHeadField*>(frame)->MessageLength,
                                   dataBlockSize);
        OrderTcpHandler(frame);
        // Released only after the callbacks return, because they read the frame in place. An
        // earlier release would let a publisher overwrite the block mid-callback.
        entry_processor_barrier_release_entry(ring, &m_consumer, &at);
        ++dispatched;
    }
    // The next pass starts after upper whether the loop finished or broke out.
    m_nextSequence = upper.sequence + 1;
    return dispatched;
}

int ApiTraderRspSend::deliverUncheckedCopies() {
    // exchange takes the count and zeroes it in one step, so copies added meanwhile are reported
    // on a later pass. If no spi is registered, the count taken here is not reported.
    const std::size_t unchecked = m_uncheckedCopies.exchange(0, std::memory_order_acq_rel);
    if (unchecked == 0) return 0;
    if (OrvoSecuritiesTraderSpi* const traderSpi = spi.load(std::memory_order_acquire)) {
        traderSpi->onApiMsg(static_cast<int>(kRequestNotSent), kUncheckedCopiesText, unchecked);
    }
    // This counts as one unit of work, so the runner does not treat the pass as idle.
    return 1;
}

int ApiTraderRspSend::doWork() {
    // Nothing is dispatched until the stage is registered as the ring's consumer.
    if (!registerConsumer()) return 0;
    const int dispatched = withRing([this](auto* ring) { return dispatchPublished(ring); });
    // After the made-up answers published before it.
    if (m_uncheckedCopies.load(std::memory_order_relaxed) == 0) return dispatched;
    return dispatched + deliverUncheckedCopies();
}
