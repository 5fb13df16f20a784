// The order the round-trip benchmarks send, through the library and raw
// alike: buy 100 of 600000 at 10, a limit order, Operway '1'.
#ifndef ORVO_BENCH_ORDER_H
#define ORVO_BENCH_ORDER_H

#include <cstring>

#include "OrvoSecuritiesUserApiStruct.h"

inline COrvoReqOrderInsertField benchOrder() {
    COrvoReqOrderInsertField order{};
    std::memcpy(order.SecuritiesID, "600000", 6);
    order.Direction = '1';
    order.LimitPrice = 10.0;
    order.Volume = 100;
    order.OrderType = '0';
    order.Operway = '1';
    return order;
}

#endif  // ORVO_BENCH_ORDER_H
