/*
 * Keeps copies of written trade requests in a fixed ring of kCapacity entries counted from m_head.
 * recordPacket pushes frames that have a not-sent answer, and acknowledge marks the answered copy
 * and all earlier ones of its connection. reconcile reports other connections' copies above the
 * counter's highest UserLocalID. popAcknowledged then drops marked entries from the front. A full
 * ring drops its oldest copy, and unanswered drops are counted per connection for takeUnchecked.
 */
#include "sent/sent_log.h"

#include <cstring>

#include "OrvoSecuritiesUserApiStruct.h"
#include "log/api_log.h"
#include "protocol/message_catalogue.h"
#include "protocol/record_table.h"
#include "protocol/request_packet.h"
#include "sent/unsent_request.h"

namespace {

// Returns -1 when the message has no table or its UserLocalID is not 4 bytes, so readLocalId then
// finds nothing.
int16_t localIdOffsetOf(uint8_t messageId) {
    const RecordTable* table = recordTableOf(static_cast<TradeMsgId>(messageId));
    if (table == nullptr) return -1;
    const RecordField* field = table->field("UserLocalID");
    if (field == nullptr || field->size != sizeof(uint32_t)) return -1;
    return static_cast<int16_t>(field->offset);
}

bool readLocalId(const char* body, std::size_t bodyLength, int16_t offset, uint32_t& id) {
    // Refuses a field ending past the body, e.g. offset 40 in a 42-byte body (40 + 4 > 42),
    // leaving id unchanged.
    if (offset < 0 || std::size_t(offset) + sizeof(id) > bodyLength) return false;
    std::memcpy(&id, body + offset, sizeof(id));
    return true;
}

}  // namespace

SentLog::SentLog() : m_entries(kCapacity) {
    // Filled once for all 256 one-byte message ids, so push and acknowledge index it without a
    // catalogue lookup.
    for (int id = 0; id < 256; ++id) m_localIdOffset[id] = localIdOffsetOf(static_cast<uint8_t>(id));
}

int SentLog::recordPacket(const char* packet, std::size_t length, uint64_t generation) {
    int kept = 0;
    forEachFrame(packet, length, [&](const char* frame, const COrvoFairReqHeadField& head) {
        // A frame longer than kFrameBytes is not kept: Entry::frame could not hold it.
        if (hasNotSentAnswer(head.MessageID) && head.MessageLength <= kFrameBytes) {
            push(frame, head.MessageLength, generation);
            ++kept;
        }
    });
    return kept;
}

void SentLog::push(const char* frame, std::size_t length, uint64_t generation) {
    if (m_size == kCapacity) giveWay();
    Entry& entry = at(m_size);
    COrvoFairReqHeadField head;
    std::memcpy(&head, frame, sizeof(head));
    entry.generation = generation;
    entry.requestId = head.RequestId;
    entry.messageId = head.MessageID;
    entry.userLocalId = 0;
    // userLocalId stays 0 when the request has no usable UserLocalID.
    readLocalId(frame + sizeof(head), length - sizeof(head), m_localIdOffset[head.MessageID], entry.userLocalId);
    entry.acknowledged = false;
    entry.length = static_cast<uint16_t>(length);
    std::memcpy(entry.frame, frame, length);
    ++m_size;
}

void SentLog::giveWay() {
    const Entry& oldest = at(0);
    if (!oldest.acknowledged) {
        ++m_givenWay;
        // When the dropped copy belongs to another connection than the one last counted, that
        // count moves to m_uncheckedOlder, so takeUnchecked can hold back the count of a
        // connection still current.
        if (oldest.generation != m_uncheckedGeneration) {
            m_uncheckedOlder += m_uncheckedLatest;
            m_uncheckedLatest = 0;
            m_uncheckedGeneration = oldest.generation;
        }
        ++m_uncheckedLatest;
        if (!m_givingWay) {
            m_givingWay = true;
            API_LOG_WARN(
                "trade link: %zu requests written and not answered yet, the oldest copies give way (a lost link "
                "cannot check them)",
                m_size);
        }
    }
    m_head = (m_head + 1) % kCapacity;
    --m_size;
}

std::size_t SentLog::takeUnchecked(uint64_t current) {
    std::size_t unchecked = m_uncheckedOlder;
    m_uncheckedOlder = 0;
    // The latest count is held back while its connection is current and is taken by a later call
    // with another current connection.
    if (m_uncheckedGeneration != current) {
        unchecked += m_uncheckedLatest;
        m_uncheckedLatest = 0;
    }
    return unchecked;
}

void SentLog::acknowledge(const char* frame, std::size_t length, uint64_t generation) {
    if (m_size == 0 || length < sizeof(COrvoFairRspHeadField)) return;
    COrvoFairRspHeadField head;
    std::memcpy(&head, frame, sizeof(head));
    const TradeMessageInfo* info = findMessage(static_cast<TradeMsgId>(head.MessageID));
    if (info == nullptr ||
        (info->direction != MessageDirection::Answer && info->direction != MessageDirection::ErrorReturn)) {
        return;
    }
    uint32_t answerLocalId = 0;
    const bool hasLocalId =
        readLocalId(frame + sizeof(head), length - sizeof(head), m_localIdOffset[head.MessageID], answerLocalId);
    // The oldest matching request of the connection: the counter answers in
    // the order it reads.
    std::size_t matched = m_size;
    for (std::size_t i = 0; i < m_size; ++i) {
        const Entry& entry = at(i);
        if (entry.generation != generation || entry.acknowledged || entry.requestId != head.RequestId) continue;
        // An answer naming an order must name this one; one without a
        // UserLocalID is matched by its request id alone.
        if (hasLocalId && answerLocalId != 0 && entry.userLocalId != answerLocalId) continue;
        matched = i;
        break;
    }
    if (matched == m_size) return;
    // Only entries of the same connection are marked; other connections' entries in between wait
    // for reconcile.
    for (std::size_t i = 0; i <= matched; ++i) {
        Entry& entry = at(i);
        if (entry.generation == generation) entry.acknowledged = true;
    }
    popAcknowledged();
}

void SentLog::popAcknowledged() {
    while (m_size > 0 && at(0).acknowledged) {
        m_head = (m_head + 1) % kCapacity;
        --m_size;
    }
    // The episode ends at 32768 / 4 * 3 = 24576 entries, so a later drop logs again.
    if (m_givingWay && m_size <= kCapacity / 4 * 3) m_givingWay = false;
}

int SentLog::reconcile(uint32_t maxSeen, uint64_t current, Report report, void* context) {
    int reported = 0;
    for (std::size_t i = 0; i < m_size; ++i) {
        Entry& entry = at(i);
        // Every entry of another connection is marked, reported or not; popAcknowledged removes
        // only the front run of marked entries, so entries behind an unmarked one stay.
        if (entry.generation == current || entry.acknowledged) continue;
        if (entry.userLocalId > maxSeen) {
            report(context, entry.frame, entry.length);
            ++reported;
        }
        entry.acknowledged = true;
    }
    popAcknowledged();
    return reported;
}
