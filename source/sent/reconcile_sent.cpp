/*
 * Runs SentLog::reconcile over the copies of connections other than `spared` and turns each
 * reported frame into its not-sent answers for the caller's delivery function. It then takes the
 * count of copies that gave way, and logs both totals separately.
 */
#include "sent/reconcile_sent.h"

#include "log/api_log.h"

namespace {

struct Delivery {
    NotSentDelivery deliver;
    void* context;
};

}  // namespace

SentReconciliation reconcileSentCopies(SentLog& log, uint32_t maxSeen, uint64_t spared, NotSentDelivery deliver,
                                       void* context) {
    Delivery delivery{deliver, context};
    SentReconciliation result;
    // A captureless lambda converts to the plain Report function pointer; deliver and context
    // reach it through `delivery`, which lives on this stack frame for the whole call.
    result.reported = log.reconcile(
        maxSeen, spared,
        [](void* target, const char* frame, std::size_t length) {
            const auto* to = static_cast<const Delivery*>(target);
            forEachNotSentAnswer(frame, length, to->deliver, to->context);
        },
        &delivery);
    result.unchecked = log.takeUnchecked(spared);
    return result;
}

void logReconciliation(const SentReconciliation& result, uint32_t maxSeen) {
    if (result.reported > 0) {
        API_LOG_ERROR(
            "%d request(s) written to the lost trade link never reached the counter (its highest "
            "UserLocalID is %u), reported with error %d",
            result.reported, maxSeen, static_cast<int>(kRequestNotSent));
    }
    if (result.unchecked > 0) API_LOG_ERROR(kUncheckedCopiesText, result.unchecked);
}
