// reqInsertBatchOrder: one batch record split into order-insert frames, sent
// in packets of up to 16 frames (1024 bytes) per ring slot, write or datagram.
//
// The children are produced one at a time by the batch type's generator
// (equal split, decreasing split, or the listed orders). The batch record
// receives its results only for what has left: when a packet cannot be handed
// over the batch stops there, and SplitOrderVolume, UserLocalID and Volume
// describe the orders of the packets that did leave; the failure code is
// returned and reported.
#ifndef ORVO_BATCH_ORDER_H
#define ORVO_BATCH_ORDER_H

#include <cstdint>
#include <cstring>

#include "api/request_pattern.h"

namespace request {

enum BatchCode : int {
    BatchTypeError = 20,
    BatchQtyTooLarge = 30,
    BatchEmpty = 29,
};

constexpr uint32_t kMaxBatchOrders = 100;
constexpr int kFramesPerPacket = 16;
constexpr int kOrderFrameBytes = static_cast<int>(sizeof(COrvoFairReqHeadField) + sizeof(COrvoReqOrderInsertField));
constexpr int kPacketBytes = kFramesPerPacket * kOrderFrameBytes;
static_assert(kPacketBytes == 1024, "a full packet is one ring block");

// Up to 16 order frames back to back, each with the order template's header.
class BatchPacket {
public:
    BatchPacket(const char* header, int requestId) : m_requestId(requestId) {
        std::memcpy(m_header, header, sizeof m_header);
    }
    // Appends one frame numbered `seqNo`; true when the packet is full.
    bool add(const COrvoReqOrderInsertField& order, uint32_t seqNo) {
        char* slot = m_bytes + m_frames * kOrderFrameBytes;
        std::memcpy(slot, m_header, sizeof m_header);
        COrvoFairReqHeadField* head = requestHead(slot);
        head->RequestId = m_requestId;
        head->SeqNo = seqNo;
        std::memcpy(slot + sizeof(COrvoFairReqHeadField), &order, sizeof order);
        return ++m_frames == kFramesPerPacket;
    }
    void clear() {
        std::memset(m_bytes, 0, static_cast<std::size_t>(length()));
        m_frames = 0;
    }
    const char* data() const { return m_bytes; }
    int frames() const { return m_frames; }
    int length() const { return m_frames * kOrderFrameBytes; }

private:
    char m_header[sizeof(COrvoFairReqHeadField)];
    int m_requestId;
    int m_frames = 0;
    char m_bytes[kPacketBytes] = {};
};

// A child of the equal and decreasing splits: the batch record's order fields,
// TimeCondition '0' and the configured operating way.
inline COrvoReqOrderInsertField childOrder(const COrvoReqBatchOrderInsertField& batch, uint32_t userLocalId,
                                           uint32_t volume, char operWay) {
    COrvoReqOrderInsertField child{};
    child.UserLocalID = userLocalId;
    const std::size_t codeLength = strnlen(batch.SecuritiesID, sizeof child.SecuritiesID);
    std::memcpy(child.SecuritiesID, batch.SecuritiesID, codeLength);
    child.Direction = batch.Direction;
    child.LimitPrice = batch.LimitPrice;
    child.Volume = volume;
    child.OrderType = batch.OrderType;
    child.TimeCondition = '0';
    std::memcpy(child.BusinessUnit, batch.BusinessUnit, sizeof child.BusinessUnit);
    child.Operway = operWay;
    return child;
}

// Equal split: ceil(Volume / MaxOrderQty) children of MaxOrderQty, the last
// one taking what remains. Volume is reduced by each full-size child.
class EqualSplit {
public:
    EqualSplit(const COrvoReqBatchOrderInsertField& batch, char operWay)
        : m_batch(&batch), m_operWay(operWay), m_userLocalId(batch.UserLocalID), m_volume(batch.Volume) {
        const uint32_t max = batch.MaxOrderQty;
        m_count = batch.Volume / max + (batch.Volume % max != 0 ? 1 : 0);
    }
    uint32_t count() const { return m_count; }
    COrvoReqOrderInsertField next() {
        const uint32_t max = m_batch->MaxOrderQty;
        uint32_t volume = max;
        if (m_volume < max)
            volume = m_volume;  // the last, smaller child; Volume stays
        else
            m_volume -= max;
        return childOrder(*m_batch, m_userLocalId++, volume, m_operWay);
    }
    // The batch record's results after the children produced so far.
    void writeBack(COrvoReqBatchOrderInsertField& batch) const {
        batch.UserLocalID = m_userLocalId;
        batch.Volume = m_volume;
    }

private:
    const COrvoReqBatchOrderInsertField* m_batch;
    char m_operWay;
    uint32_t m_userLocalId;
    uint32_t m_volume;
    uint32_t m_count = 0;
};

// Decreasing split: MaxOrderQty, then DecreaseQty less each time, until a
// term would fall below 1 or the terms cover Volume; the last child takes
// what the others leave. Volume is not changed.
// Terms and partial sums are computed in 64 bits: in 32-bit arithmetic a
// large MaxOrderQty or DecreaseQty wraps, giving a wrong number of children
// and a last child whose volume underflows. For every batch whose sums fit
// 32 bits the two give the same orders.
class DecreasingSplit {
public:
    DecreasingSplit(const COrvoReqBatchOrderInsertField& batch, char operWay)
        : m_batch(&batch), m_operWay(operWay), m_userLocalId(batch.UserLocalID) {
        const int64_t volume = batch.Volume;
        int64_t sum = 0;
        if (volume == 0) return;
        for (int64_t k = 1;; ++k) {
            const int64_t term = term64(k);
            sum += term;
            if (term < 1 || sum >= volume) {
                m_count = static_cast<uint32_t>(k);
                break;
            }
        }
    }
    uint32_t count() const { return m_count; }
    COrvoReqOrderInsertField next() {
        ++m_index;
        uint32_t volume;
        if (m_index == m_count)
            volume = static_cast<uint32_t>(static_cast<int64_t>(m_batch->Volume) - m_sent);
        else
            volume = static_cast<uint32_t>(term64(m_index));
        m_sent += volume;
        return childOrder(*m_batch, m_userLocalId++, volume, m_operWay);
    }
    void writeBack(COrvoReqBatchOrderInsertField& batch) const { batch.UserLocalID = m_userLocalId; }

private:
    int64_t term64(int64_t k) const {
        return static_cast<int64_t>(m_batch->MaxOrderQty) - (k - 1) * static_cast<int64_t>(m_batch->DecreaseQty);
    }

    const COrvoReqBatchOrderInsertField* m_batch;
    char m_operWay;
    uint32_t m_userLocalId;
    uint32_t m_count = 0;
    uint32_t m_index = 0;
    int64_t m_sent = 0;
};

// The listed orders, sent as they are (no Operway filling, no '9' test).
class ListedOrders {
public:
    explicit ListedOrders(const COrvoReqBatchOrderInsertField& batch) : m_batch(&batch) {}
    uint32_t count() const { return m_batch->BatchOrderQty; }
    COrvoReqOrderInsertField next() { return m_batch->ReqOrderInsertField[m_index++]; }
    void writeBack(COrvoReqBatchOrderInsertField&) const {}

private:
    const COrvoReqBatchOrderInsertField* m_batch;
    uint32_t m_index = 0;
};

// Sends every child of `split` in packets. After each packet that left, the
// results so far are committed into the batch record; a packet that cannot
// be handed over stops the batch, and its code is returned and reported.
template <class Host, class Split>
int sendChildren(Host& host, COrvoReqBatchOrderInsertField& batch, Split split, int requestId) {
    const uint32_t total = split.count();
    batch.SplitOrderVolume = 0;
    BatchPacket packet(host.templates().trade.odr_ins_buff, requestId);
    ApiVariable& var = host.variables();
    uint32_t left = 0;
    Split committed = split;
    for (uint32_t i = 0; i < total; ++i) {
        const bool full = packet.add(split.next(), var.takeSeqNo());
        if (!full && i + 1 != total) continue;
        const int result = handOverTrade(host, packet.data(), packet.length());
        if (result != Handed) {
            committed.writeBack(batch);
            batch.SplitOrderVolume = left;
            return refuse(host, LL_ERROR, result, "batch stopped: %u of %u orders sent, packet of %d orders not sent",
                          left, total, packet.frames());
        }
        left += static_cast<uint32_t>(packet.frames());
        committed = split;
        packet.clear();
    }
    split.writeBack(batch);
    batch.SplitOrderVolume = left;
    return Handed;
}

// The whole operation, after the trade link test: lock, channel checks, type
// checks, log, split and send.
template <class Host>
int sendBatch(Host& host, COrvoReqBatchOrderInsertField& batch, int requestId) {
    const ApiConfigParam& config = host.config();
    if (config.EstablishTradeLink == 0) return refuseNoTradeLink(host);
    RequestLock lock(host.mutex());
    lock.take(config);
    if (const int refused = checkTradeChannel<TradeKind::Batch>(host); refused != Handed) {
        return refused;
    }
    const char type = batch.BatchType;
    if (type != '1' && type != '2' && type != '3')
        return refuse(host, LL_ERROR, BatchTypeError, "batch type error,need in ('1','2','3')");
    if (type == '3' && batch.BatchOrderQty > kMaxBatchOrders)
        return refuse(host, LL_ERROR, BatchQtyTooLarge, "BatchOrderQty value too large");
    if (verbose(config)) logBatch(batch);
    // The checks below belong to the splitting step: once it is reached the
    // call returns 0, and an empty list or an equal split without a size is
    // reported through onApiMsg only. A packet that cannot be handed over is
    // different: its code is returned, since nothing of it was sent.
    if (type == '3') {
        if (batch.BatchOrderQty == 0) {
            batch.SplitOrderVolume = 0;
            refuse(host, LL_ERROR, BatchEmpty, "batch muilt order volumn check error");
            return Handed;
        }
        return sendChildren(host, batch, ListedOrders(batch), requestId);
    }
    if (type == '1') {
        if (batch.MaxOrderQty == 0) {
            refuse(host, LL_ERROR, Refused, "input param MaxOrderQty should not be zero");
            return Handed;
        }
        return sendChildren(host, batch, EqualSplit(batch, config.OperWay), requestId);
    }
    // A decreasing split needs no size: with MaxOrderQty 0 the first term is
    // already below 1, so one order carries the whole volume.
    return sendChildren(host, batch, DecreasingSplit(batch, config.OperWay), requestId);
}

}  // namespace request

#endif  // ORVO_BATCH_ORDER_H
