/*
 * Sends the paced order loop over a raw client instead of the library. openTradeSession opens the
 * query and trade clients, and OrderFrame builds the order frame once, then restamps its sequence
 * number, request id and local id for each send. runPacedOrders drives the sends; between them,
 * readArrived drains whatever frames the trade client already holds into AnswerBook, which counts
 * the first answer per request id and stamps the recorder. After the last send the loop keeps
 * reading until every sent order is answered, the deadline passes or the channel closes.
 */
#include "raw_order_loop.h"

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "counter_sim/raw_client.h"

namespace {

// Message ids for the order request, its answer and its error return; AnswerBook counts only the
// last two.
constexpr uint8_t kInsertOrder = 101;
constexpr uint8_t kInsertAnswer = 102;
constexpr uint8_t kInsertErrorReturn = 201;
constexpr int kSessionWaitMs = 10000;

// The order frame, stamped again for each order: SeqNo, RequestId, UserLocalID.
class OrderFrame {
public:
    OrderFrame(counter_sim::RawClient& client, const COrvoReqOrderInsertField& order) : m_client(client) {
        client.appendFrame(m_bytes, kInsertOrder, order, 0);
        client.seq--;  // restamped before each send
    }
    int send(unsigned k) {
        // Post-increment: each send takes the current number and advances it, so a send the socket
        // refuses still uses up a number.
        const uint32_t seq = m_client.seq++;
        const int32_t requestId = static_cast<int32_t>(k);
        const uint32_t localId = k + 1;
        // Header fields are patched in place at their offsets. The order body follows the header,
        // so UserLocalID sits at the header size plus its offset. For k = 0 this writes RequestId
        // 0 and UserLocalID 1.
        std::memcpy(&m_bytes[offsetof(COrvoFairReqHeadField, SeqNo)], &seq, sizeof seq);
        std::memcpy(&m_bytes[offsetof(COrvoFairReqHeadField, RequestId)], &requestId, sizeof requestId);
        std::memcpy(&m_bytes[sizeof(COrvoFairReqHeadField) + offsetof(COrvoReqOrderInsertField, UserLocalID)], &localId,
                    sizeof localId);
        // A failed raw send gives -1, which runPacedOrders counts as refused.
        return m_client.sendRaw(m_bytes) ? 0 : -1;
    }

private:
    counter_sim::RawClient& m_client;
    std::vector<uint8_t> m_bytes;
};

// Counts each order's first answer and stamps it in the recorder.
class AnswerBook {
public:
    // One flag per order, indexed by request id, marks orders already answered.
    AnswerBook(unsigned orders, const LoopRecording& recording) : m_first(orders, false), m_recording(recording) {}
    void take(const counter_sim::RawFrame& frame, RawLoopOutcome& outcome) {
        const uint8_t id = frame.head.MessageID;
        if (id != kInsertAnswer && id != kInsertErrorReturn) return;
        const int32_t k = frame.head.RequestId;
        // Drops ids outside the loop and every answer after an order's first, so an order that
        // gets both an answer and an error return counts once.
        if (k < 0 || static_cast<std::size_t>(k) >= m_first.size() || m_first[k]) return;
        m_first[k] = true;
        ++outcome.answered;
        // An answer carrying an error still counts as answered, and also as refused by the
        // counter.
        if (frame.head.ErrorId != 0) ++outcome.refusedByCounter;
        if (!m_recording.records(static_cast<unsigned>(k))) return;
        // Paired mode stamps point + 1 to match the point the call stamped; otherwise the sample
        // is ended with the answer's error id.
        if (m_recording.paired)
            statistic_delay::setPoint(m_recording.point + 1, k);
        else
            statistic_delay::end(m_recording.point, k, frame.head.ErrorId);
    }

private:
    std::vector<bool> m_first;
    // Held by reference, so the recording must outlive the book; in runRawOrderLoop it is the
    // caller's argument.
    const LoopRecording& m_recording;
};

}  // namespace

uint16_t portOfUrl(const std::string& url) {
    const std::size_t colon = url.rfind(':');
    if (colon == std::string::npos) return 0;
    const long port = std::strtol(url.c_str() + colon + 1, nullptr, 10);
    return port > 0 && port < 65536 ? static_cast<uint16_t>(port) : 0;
}

RawLoopOutcome runRawOrderLoop(const COrvoReqOrderInsertField& order, const RawLoopSettings& settings,
                               const LoopRecording& recording) {
    RawLoopOutcome outcome;
    std::unique_ptr<counter_sim::RawClient> query;
    std::unique_ptr<counter_sim::RawClient> trade;
    // When the session does not open, the outcome has session false and all counts zero.
    if (!counter_sim::openTradeSession(settings.queryPort, settings.tradePort, settings.account, kSessionWaitMs, query,
                                       trade))
        return outcome;
    outcome.session = true;
    OrderFrame frame(*trade, order);
    AnswerBook answers(settings.orders, recording);
    counter_sim::RawFrame answer;
    auto readArrived = [&] {
        while (trade->read(answer, 0)) answers.take(answer, outcome);
    };
    int firstRefusal = 0;
    const unsigned refused = runPacedOrders(
        settings.orders, settings.intervalNs, recording, [&](unsigned k) { return frame.send(k); }, readArrived,
        [](unsigned) {}, firstRefusal);
    // Only orders the socket accepted are awaited.
    outcome.sent = settings.orders - refused;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(settings.answerWaitMs);
    while (outcome.answered < outcome.sent && std::chrono::steady_clock::now() < deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // duration_cast truncates, so adding 1 ms keeps the wait from being 0: with 0.7 ms left
        // the read waits 1 ms.
        if (trade->read(answer, static_cast<int>(left.count()) + 1)) answers.take(answer, outcome);
        // A closed trade channel ends the wait even with answers missing.
        if (trade->closed) break;
    }
    return outcome;
}
