// The reconciliation of the sent-request copies after a lost trade link, one
// for both trade paths: the sending stage (pipeline mode) and the trade
// channel's owner (RecvSendDetach 1). The copies of the lost connections
// whose UserLocalID lies above the counter's highest one never reached the
// counter: each gets its made-up answer (kRequestNotSent); the other copies
// of those connections are forgotten (the counter has them).
#ifndef ORVO_RECONCILE_SENT_H
#define ORVO_RECONCILE_SENT_H

#include <cstddef>
#include <cstdint>

#include "sent/sent_log.h"
#include "sent/unsent_request.h"

struct SentReconciliation {
    int reported = 0;           // requests answered with kRequestNotSent
    std::size_t unchecked = 0;  // copies that gave way before they could be checked
};

// Hands `deliver` the made-up answer of each request kept in `log` for a
// connection other than `spared` whose UserLocalID is above `maxSeen`,
// forgets every copy of those connections and takes the count of their
// copies that gave way. Logs nothing: a caller holding the log's lock logs
// once it has released it (logReconciliation).
SentReconciliation reconcileSentCopies(SentLog& log, uint32_t maxSeen, uint64_t spared, NotSentDelivery deliver,
                                       void* context);

// The reconciliation's log lines: the requests reported, the copies that
// could not be checked.
void logReconciliation(const SentReconciliation& result, uint32_t maxSeen);

#endif  // ORVO_RECONCILE_SENT_H
