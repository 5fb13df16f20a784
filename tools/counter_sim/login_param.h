// The login record of an API object for a simulator, for tests and
// benchmarks: the simulator's manager and query addresses, an account and
// password it accepts, and terminal information given in the record (a host
// without a disk serial cannot collect its own). Callers set what they vary.
#ifndef ORVO_COUNTER_SIM_LOGIN_PARAM_H
#define ORVO_COUNTER_SIM_LOGIN_PARAM_H

#include <cstring>
#include <string>

#include "OrvoSecuritiesUserApiStruct.h"
#include "counter.h"

namespace counter_sim {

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

}  // namespace counter_sim

#endif  // ORVO_COUNTER_SIM_LOGIN_PARAM_H
