// Texts and constants shared by the session's source files.
#ifndef ORVO_SESSION_TEXTS_H
#define ORVO_SESSION_TEXTS_H

#include <cstdint>

constexpr char kManagerLinkBroken[] = "manager query link broken,close manager query tcp connections";
constexpr char kInitTraderFailed[] = "init trade failed,close trade tcp connections";
// The counter refuses a re-login into another trading day with this code;
// automatic re-login stops for good.
constexpr unsigned kReLoginRefused = 55088;
// Control threads pass every 50 ms: heartbeat arithmetic and the session's
// tick counts use 20 ticks per second.
constexpr uint64_t kTicksPerSecond = 20;
// A refused manager login under LoopRepeatConnect is tried again after one
// second: 20 control ticks.
constexpr int kLoopRepeatRetryTicks = 20;
// A login for another counter waits at most this long for the channel of an
// abandoned connect to be reset.
constexpr int kConnectAbandonWaitSec = 10;
// reqInitTrader waits at most this long for the query login.
constexpr int kInitTraderWaitSec = 10;

#endif  // ORVO_SESSION_TEXTS_H
