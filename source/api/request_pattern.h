// The one pattern every request operation follows: check the channel state,
// stamp the message's template, copy the caller's record behind its header and
// hand the frame over (publish it into the request ring, or write it on the
// caller's thread). An operation is a row of request_rows.h; this file is the
// only place the steps are written.
//
// The pattern reaches the API object's state through a Host, which provides:
//   const ApiConfigParam& config();     ApiStatus& status();
//   ApiVariable& variables();           ApiBuf& templates();
//   SocketControl* tradeTcp();          SocketControl* tradeUdp();
//   SocketControl* queryTcp();          SocketControl* managerTcp();
//   ApiOrderReqSend* sender();          OrvoSecuritiesTraderSpi* spi();
//   std::mutex& mutex();
// (request_host.h binds it to OrvoSecuritiesCommApi; tests bind it to fakes.)
//
// The order path (a trade row that passes its checks) allocates nothing,
// formats nothing and takes no lock beyond ThreadSafe's mutex; on the ring path
// it makes no system call, on the direct path exactly the one send.
#ifndef ORVO_REQUEST_PATTERN_H
#define ORVO_REQUEST_PATTERN_H

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <type_traits>

#include "OrvoSecuritiesTraderApi.h"
#include "api/api_config.h"
#include "api/request_rows.h"
#include "log/api_log.h"
#include "log/super_log.h"
#include "pipeline/ApiStatus.h"
#include "pipeline/api_disruptor.h"
#include "pipeline/backoff.h"
#include "protocol/OrvoSecuritiesCommStruct.h"
#include "transport/SocketControl.h"

namespace request {

// Codes of the trade operations besides 0, -1 and errno.
enum RequestCode : int {
    Handed = 0,
    Refused = -1,
    NoTradeLink = 51,
    HardwareChannel = 49,
};

inline bool verbose(const ApiConfigParam& config) {
    return processSuperLog() || config.SuperLog != 0;
}

// Logs a refusal and reports it through onApiMsg with the same text; returns
// the code. Never on the path of a request that is sent, so kept out of line.
template <class Host, class... Args>
[[gnu::cold, gnu::noinline]] int refuse(Host& host, int level, int code, const char* text, Args... args) {
    OrvoSecuritiesTraderSpi* spi = host.spi();
    if constexpr (sizeof...(Args) == 0) {
        // A text without arguments is never read as a format.
        API_LOG_AT(level, "%s", text);
        if (spi) spi->onApiMsg(code, "%s", text);
    } else {
        API_LOG_AT(level, text, args...);
        if (spi) spi->onApiMsg(code, text, args...);
    }
    return code;
}

// m_mutex of the host when ThreadSafe is set; released by every return.
class RequestLock {
public:
    explicit RequestLock(std::mutex& mutex) : m_lock(mutex, std::defer_lock) {}
    void take(const ApiConfigParam& config) {
        if (config.ThreadSafe != 0 && !m_lock.owns_lock()) m_lock.lock();
    }

private:
    std::unique_lock<std::mutex> m_lock;
};

// The result of a write of `length` bytes that returned `sent`.
inline int sentWhole(int sent, int length) {
    if (sent == length) return Handed;
    const int error = errno != 0 ? errno : Refused;
    API_LOG_ERROR("request frame of %d bytes not sent whole (send result %d, errno %d)", length, sent, error);
    return error;
}

// Writes a whole frame on the caller's thread: 0 when every byte left, else
// errno of the write (-1 when the transport failed without setting errno, so
// that a failure never reads as success). A missing channel sends nothing.
inline int sendWhole(SocketControl* channel, const char* frame, int length, bool busy) {
    if (channel == nullptr) return Refused;
    errno = 0;
    const int sent =
        busy ? channel->send_data_busy(frame, length, false) : channel->send_data_idle(frame, length, false);
    return sentWhole(sent, length);
}

// A frame the trade socket took no byte of (the counter is behind in
// reading): offered again until it goes, or refused when the socket has taken
// nothing for the patience of the ring path. A refused frame gives its SeqNo
// back unless a later frame took one meanwhile.
template <class Host>
[[gnu::cold, gnu::noinline]] int sendWhenDrained(Host& host, SocketControl& channel, const char* frame, int length) {
    const auto deadline = std::chrono::steady_clock::now() + ApiOrderReqSend::kDrainPatience;
    int sent = SendTryAgain;
    // Spins and yields briefly, then waits for the socket to announce room
    // (a caller bound to a core only spins; a transport that announces
    // nothing is offered the frame again within a millisecond).
    Backoff backoff(thisThreadIsBound() ? kBoundBackoff : kCommitBackoff);
    for (auto now = std::chrono::steady_clock::now(); sent == SendTryAgain && now < deadline;
         now = std::chrono::steady_clock::now()) {
        if (!backoff.spinOrYield()) {
            channel.waitReady(-1, false, true, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
        }
        errno = 0;
        sent = channel.sendDataOrDefer(frame, length);
    }
    if (sent != SendTryAgain) return sentWhole(sent, length);
    host.variables().giveBackSeqNo(requestHead(const_cast<char*>(frame))->SeqNo);
    return refuse(host, LL_ERROR, Refused, "trade link: the counter has read nothing for %lld ms, request refused",
                  static_cast<long long>(ApiOrderReqSend::kDrainPatience.count()));
}

// The result of a request offered to the ring.
template <class Host>
int handOverResult(Host& host, PublishOutcome outcome, int length) {
    switch (outcome) {
        case PublishOutcome::Published:
            return Handed;
        case PublishOutcome::RingFull:
            // Nothing has drained for the patience (the counter does not
            // read): the caller is refused rather than held.
            return refuse(host, LL_ERROR, Refused, "request ring full, the trade link does not drain");
        case PublishOutcome::Refused:
            break;
    }
    return refuse(host, LL_ERROR, Refused, "request ring refused a frame of %d bytes", length);
}

// The trade hand-over: the ring on TCP without RecvSendDetach, a direct write
// otherwise. The ring is the one the stage was built with (its mode is fixed
// at construction), so a later configuration change cannot aim at a ring the
// stage does not have. A refused publication is an error, never success.
template <class Host>
int handOverTrade(Host& host, const char* frame, int length) {
    if (!host.variables().m_isTcp) {
        if (host.tradeUdp() == nullptr) return refuse(host, LL_ERROR, Refused, "trade udp not connect");
        return sendWhole(host.tradeUdp(), frame, length, true);
    }
    if (host.config().RecvSendDetach != 0) {
        SocketControl* channel = host.tradeTcp();
        if (channel == nullptr) return refuse(host, LL_ERROR, Refused, "trade tcp not connect");
        errno = 0;
        const int sent = channel->sendDataOrDefer(frame, length);
        if (sent == SendTryAgain) return sendWhenDrained(host, *channel, frame, length);
        return sentWhole(sent, length);
    }
    ApiOrderReqSend* sender = host.sender();
    if (sender == nullptr) return refuse(host, LL_ERROR, Refused, "request ring refused a frame of %d bytes", length);
    return handOverResult(host, sender->publishRequest(frame, length), length);
}

// The state checks of a trade row (and of the batch). 0 when the frame may go.
template <TradeKind Kind, class Host>
int checkTradeChannel(Host& host) {
    const ApiVariable& var = host.variables();
    const bool tcp = var.m_isTcp;
    if constexpr (Kind == TradeKind::Order || Kind == TradeKind::Exchange) {
        if (host.tradeTcp() == nullptr && host.tradeUdp() == nullptr)
            return refuse(host, LL_ERROR, Refused, tcp ? "trade tcp not connect" : "trade udp not connect");
    } else {
        if (tcp ? host.tradeTcp() == nullptr : host.tradeUdp() == nullptr)
            return refuse(host, LL_ERROR, Refused, tcp ? "trade tcp not connect" : "trade udp not connect");
    }
    if (!host.status().tradeStatus.ready) {
        const bool tcpText = tcp || Kind == TradeKind::Option;
        return refuse(host, LL_ERROR, Refused,
                      tcpText ? "trade tcp not connect,last error %d" : "trade udp not connect,last error %d", -1);
    }
    if (var.m_rebuild_flag == 1 || var.m_rebuild_flag == 3) {
        if constexpr (Kind == TradeKind::Option)
            return refuse(host, LL_INFO, Refused, "OrvoTrade is rebuilding,wait to be finished... ");
        else if constexpr (Kind == TradeKind::Cancel)
            return refuse(host, LL_ERROR, Refused, "rebuilding,wait to be finished...");
        else if constexpr (Kind == TradeKind::Exchange)
            return refuse(host, LL_ERROR, Refused, "rebuilding, wait to be finished... ");
        else
            return refuse(host, LL_ERROR, Refused, "rebuilding,wait to be finished... ");
    }
    return Handed;
}

template <class Host>
int refuseNoTradeLink(Host& host) {
    return refuse(host, LL_ERROR, NoTradeLink, "No trade link");
}

// The one-byte field at `offset` of a record.
template <class Record>
inline char& fieldByte(Record& record, int offset) {
    return reinterpret_cast<char*>(&record)[offset];
}

template <const auto& Row>
using RowRecord = typename std::decay_t<decltype(Row)>::Record;

// RequestId, SeqNo (then SeqNo + 1) and the record; returns MessageLength.
template <class Record>
inline int stamp(char* frame, const Record& record, int requestId, ApiVariable& var) {
    return stampRequestFrame(frame, record, requestId, var);
}

// The sender stage when a trade frame goes through the ring (TCP without
// RecvSendDetach), else null.
template <class Host>
ApiOrderReqSend* ringSender(Host& host) {
    if (!host.variables().m_isTcp || host.config().RecvSendDetach != 0) return nullptr;
    return host.sender();
}

// The ring path of a trade row: the frame is composed in the claimed slot,
// the template's bytes with RequestId, SeqNo and the record in place. The
// template itself is only read: stamping it and copying it again would cost
// a second copy, and reading back bytes just stored in pieces stalls until
// the stores complete. SeqNo is taken once the slot is claimed, so a request
// the ring refuses takes no number (the numbers on the wire have no gap), and
// before the slot is written: its locked add would otherwise wait for the
// slot's stores to reach a line that the sending thread last read.
template <const auto& Row, class Host>
int publishComposed(Host& host, ApiOrderReqSend& sender, const char* frame, const RowRecord<Row>& record,
                    int requestId) {
    constexpr std::size_t kHead = sizeof(COrvoFairReqHeadField);
    constexpr std::size_t kRecord = sizeof(RowRecord<Row>);
    const int length = requestHead(const_cast<char*>(frame))->MessageLength;
    ApiVariable& variables = host.variables();
    const char operway = host.config().OperWay;
    // Writes the frame into the claimed slot; inlined into the publication.
    auto compose = [&](char* block) __attribute__((always_inline)) {
        const uint32_t seqNo = variables.takeSeqNo();
        const auto size = static_cast<std::size_t>(length);
        std::memcpy(block, frame, kHead);
        if (size == kHead + kRecord) {
            // The usual case, the body is the record: copies of a known
            // size compile to a few vector moves.
            std::memcpy(block + kHead, &record, kRecord);
        } else if (size > kHead + kRecord) {
            std::memcpy(block + kHead, &record, kRecord);
            std::memcpy(block + kHead + kRecord, frame + kHead + kRecord, size - kHead - kRecord);
        } else if (size > kHead) {
            std::memcpy(block + kHead, &record, size - kHead);
        }
        COrvoFairReqHeadField* head = requestHead(block);
        head->RequestId = requestId;
        head->SeqNo = seqNo;
        if constexpr (Row.kind == TradeKind::Option) {
            // Always the configured operating way, in the frame only.
            if (kHead + Row.operway < size) block[kHead + Row.operway] = operway;
        }
    };
    return handOverResult(host, sender.publishRequestComposed(length, compose), length);
}

// One trade-channel request: the row's checks in the row kind's order, then
// stamp, copy and hand over.
template <const auto& Row, class Host>
int sendTrade(Host& host, RowRecord<Row>& record, int requestId) {
    constexpr TradeKind kKind = Row.kind;
    const ApiConfigParam& config = host.config();
    RequestLock lock(host.mutex());
    if constexpr (kKind == TradeKind::Order || kKind == TradeKind::Cancel) {
        if (config.EstablishTradeLink == 0) return refuseNoTradeLink(host);
        lock.take(config);
    } else if constexpr (kKind == TradeKind::Option) {
        lock.take(config);
    }
    if (verbose(config)) Row.log(record);
    if constexpr (kKind == TradeKind::Option) {
        if (config.EstablishTradeLink == 0) return refuseNoTradeLink(host);
    }
    if constexpr (kKind == TradeKind::Exchange) {
        if (host.variables().m_trade_type == '0') return HardwareChannel;  // silent
    }
    if (const int refused = checkTradeChannel<kKind>(host); refused != Handed) return refused;
    if constexpr (Row.direction != kNoField) {
        if (fieldByte(record, Row.direction) == '9') return Handed;  // accepted, not sent
    }
    lock.take(config);
    if constexpr (kKind != TradeKind::Option) {
        // The one change made to the caller's record: an empty operating way
        // is filled with the configured one.
        if (fieldByte(record, Row.operway) == 0) fieldByte(record, Row.operway) = config.OperWay;
    }
    char* frame = host.templates().trade.*Row.frame;
    if (ApiOrderReqSend* sender = ringSender(host))
        return publishComposed<Row>(host, *sender, frame, record, requestId);
    const int length = stamp(frame, record, requestId, host.variables());
    if constexpr (kKind == TradeKind::Option) {
        // Always the configured operating way, in the frame only: the
        // caller's record is left as it was given.
        frame[sizeof(COrvoFairReqHeadField) + Row.operway] = config.OperWay;
    }
    return handOverTrade(host, frame, length);
}

// The common sender of the query channel (SendQueryTcpData): checks, stamps
// and writes `bodyLength` bytes of `record` behind the template's header. No
// lock, no record log: the caller does both when it needs them.
template <class Host>
int sendQueryFrame(Host& host, char* frame, int requestId, const void* record, std::size_t bodyLength) {
    if (host.queryTcp() == nullptr) return refuse(host, LL_ERROR, Refused, "query tcp not connect");
    if (!host.status().queryStatus.ready) return refuse(host, LL_ERROR, Refused, "api not login,last error %d", -1);
    COrvoFairReqHeadField* head = requestHead(frame);
    head->RequestId = requestId;
    head->SeqNo = host.variables().takeSeqNo();
    std::memcpy(frame + sizeof(COrvoFairReqHeadField), record, bodyLength);
    return sendWhole(host.queryTcp(), frame, head->MessageLength, false);
}

// The template of a query row, in the area of ApiBuf its row names.
inline char* templateOf(ApiBuf& templates, TOrvoSendBuffType ApiBufQuery::*frame) {
    return templates.query.*frame;
}
inline char* templateOf(ApiBuf& templates, TOrvoSendBuffType ApiBufComm::*frame) {
    return templates.comm.*frame;
}

// The steps of a query- or manager-channel row up to the frame: the lock, the
// verbose line, the channel checks; then `send(channel, config)` writes the
// frame. The configuration is read once for the whole request, so a login on
// another thread cannot change it halfway.
template <const auto& Row, class Host, class Send>
int sendQueryThrough(Host& host, const RowRecord<Row>& record, Send send) {
    constexpr bool kManager = Row.channel != QueryChannel::Query;
    const ApiConfigParam& config = host.config();
    RequestLock lock(host.mutex());
    lock.take(config);
    if (verbose(config)) Row.log(record);
    SocketControl* channel = kManager ? host.managerTcp() : host.queryTcp();
    if (channel == nullptr)
        return refuse(host, LL_ERROR, Refused, kManager ? "manager tcp not connect" : "query tcp not connect");
    const StatusBase& status = kManager ? host.status().managerStatus : host.status().queryStatus;
    if (!status.ready) return refuse(host, LL_ERROR, Refused, "api not login,last error %d", -1);
    if constexpr (Row.channel == QueryChannel::ManagerStockOnly) {
        const int market = host.variables().m_market_id;
        if (market == '3' || market == '4')
            return refuse(host, LL_ERROR, Refused, "option trader not support this function");
    }
    return send(*channel, config);
}

// Stamps the row's template with `record` and writes it on `channel`.
template <const auto& Row, class Host>
int stampAndWrite(Host& host, SocketControl& channel, const RowRecord<Row>& record, int requestId) {
    char* frame = templateOf(host.templates(), Row.frame);
    const int length = stamp(frame, record, requestId, host.variables());
    return sendWhole(&channel, frame, length, false);
}

// One query- or manager-channel request, written on the caller's thread.
// The caller's record is only read.
template <const auto& Row, class Host>
int sendQuery(Host& host, const RowRecord<Row>& record, int requestId) {
    return sendQueryThrough<Row>(host, record, [&](SocketControl& channel, const ApiConfigParam&) {
        return stampAndWrite<Row>(host, channel, record, requestId);
    });
}

// The password change: the steps of its query row. With openEncryption 1 the
// record goes as the encrypted message, made by `encrypt(plain, encrypted)`
// (false when the key cannot be set: nothing is sent).
template <class Host, class Encrypt>
int sendPasswordUpdate(Host& host, const COrvoReqUserPasswordUpdateField& record, int requestId, Encrypt encrypt) {
    return sendQueryThrough<kUpdatePwd>(host, record, [&](SocketControl& channel, const ApiConfigParam& config) {
        if (config.openEncryption != 1) return stampAndWrite<kUpdatePwd>(host, channel, record, requestId);
        COrvoReqUserEncryptionPasswordUpdateField encrypted{};
        if (!encrypt(record, encrypted)) return refuse(host, LL_ERROR, Refused, "password encryption failed");
        return stampAndWrite<kUpdatePwdEncrypted>(host, channel, encrypted, requestId);
    });
}

}  // namespace request

#endif  // ORVO_REQUEST_PATTERN_H
