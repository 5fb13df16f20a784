// The order the round-trip benchmarks send, through the library and raw
// alike: the simulator's limit order with its Operway filled in, so that the
// library has no need to fill it in the caller's record.
#ifndef ORVO_BENCH_ORDER_H
#define ORVO_BENCH_ORDER_H

#include "counter_sim/client_records.h"

inline COrvoReqOrderInsertField benchOrder() {
    COrvoReqOrderInsertField order = counter_sim::limitOrder(0);
    order.Operway = '1';
    return order;
}

#endif  // ORVO_BENCH_ORDER_H
