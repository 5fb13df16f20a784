// The configuration both order examples log in with, filled from code, and
// the formatting of the library's onApiMsg texts.
//
// Three settings differ from the defaults of ConfigParam on purpose:
//  - ApiMode 0: the small request ring. The default (1) maps over 1 GiB
//    per API object.
//  - CaptureSignal 0: the library installs no process-wide handlers of fatal
//    signals; the application keeps its own.
//  - isAutoGetSysInfo false with sysInfo filled: the terminal information of
//    the login comes from the application. Collected automatically, it needs
//    a readable disk serial, and without one the login fails with 54.
#ifndef ORVO_EXAMPLE_CONFIG_H
#define ORVO_EXAMPLE_CONFIG_H

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "OrvoSecuritiesTraderApi.h"

inline ConfigParam exampleConfig(const char* managerUrl, const char* queryUrl, const char* account,
                                 const char* password) {
    ConfigParam param;
    param.ManagerURL = managerUrl;  // "tcp://IP:port", several separated by ';'
    param.QueryURL = queryUrl;
    param.AccountId = account;
    param.Password = password;
    param.Market = orvo::market::kShanghaiStock;
    param.ApiMode = 0;
    param.CaptureSignal = 0;
    param.isAutoGetSysInfo = false;
    std::strncpy(param.sysInfo.mac_addr, "0a:1b:2c:3d:4e:5f", sizeof param.sysInfo.mac_addr - 1);
    std::strncpy(param.sysInfo.hard_disk_serial, "EXAMPLE0001", sizeof param.sysInfo.hard_disk_serial - 1);
    std::strncpy(param.sysInfo.ip_addr, "127.0.0.1", sizeof param.sysInfo.ip_addr - 1);
    std::strncpy(param.sysInfo.cpu_serial, "BFEBFBFF000306C3", sizeof param.sysInfo.cpu_serial - 1);
    std::strncpy(param.sysInfo.hostname, "example", sizeof param.sysInfo.hostname - 1);
    return param;
}

// The text of an onApiMsg call: its printf format with the arguments.
inline std::string apiMsgText(const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    return text;
}

#endif  // ORVO_EXAMPLE_CONFIG_H
