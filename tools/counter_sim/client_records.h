// Records an API object sends to a simulator in tests and benchmarks: the
// login record and a limit order the simulator fills.
#ifndef ORVO_COUNTER_SIM_CLIENT_RECORDS_H
#define ORVO_COUNTER_SIM_CLIENT_RECORDS_H

#include <cstdint>
#include <cstring>
#include <string>

#include "OrvoSecuritiesUserApiStruct.h"
#include "counter.h"

namespace counter_sim {

// The simulator's manager and query addresses, an account and password it
// accepts, and terminal information given in the record (a host without a
// disk serial cannot collect its own). Callers set what they vary.
inline ConfigParam loginParam(const Ports& ports) {
    ConfigParam param;
    param.ManagerURL = "tcp://127.0.0.1:" + std::to_string(ports.manager);
    param.QueryURL = "tcp://127.0.0.1:" + std::to_string(ports.query);
    param.AccountId = "100200300400";
    param.Password = "pw123456";
    param.isAutoGetSysInfo = false;
    std::strcpy(param.sysInfo.mac_addr, "00:11:22:33:44:55");
    std::strcpy(param.sysInfo.hard_disk_serial, "SIMDISK0001");
    std::strcpy(param.sysInfo.ip_addr, "127.0.0.1");
    std::strcpy(param.sysInfo.cpu_serial, "BFEBFBFF000906EA");
    std::strcpy(param.sysInfo.hostname, "simhost");
    return param;
}

// A buy order of 100 shares of 600000 at 10, limit, good for the day, for
// the simulator to fill.
inline COrvoReqOrderInsertField limitOrder(uint32_t localId) {
    COrvoReqOrderInsertField order{};
    order.UserLocalID = localId;
    std::strcpy(order.SecuritiesID, "600000");
    order.Direction = '1';
    order.LimitPrice = 10;
    order.Volume = 100;
    order.OrderType = '0';
    order.TimeCondition = '0';
    return order;
}

}  // namespace counter_sim

#endif  // ORVO_COUNTER_SIM_CLIENT_RECORDS_H
