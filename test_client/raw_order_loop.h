// The paced order loop sent by a raw socket client instead of the library:
// the reference the library's figures stand beside. It opens a trade session
// on the counter the way the library does (query login, then the trader
// initialisation on the trade channel), writes each order as one frame with
// one send on the same schedule as the library's loop, and reads the answers
// on the same thread while it waits for the next order's turn. Frames and
// session come from the simulator's raw client (counter_sim/raw_client.h),
// which the round-trip benchmark uses too.
#ifndef ORVO_PROBE_RAW_ORDER_LOOP_H
#define ORVO_PROBE_RAW_ORDER_LOOP_H

#include <cstdint>
#include <string>

#include "OrvoSecuritiesUserApiStruct.h"
#include "order_schedule.h"

struct RawLoopSettings {
    uint16_t queryPort = 0;
    uint16_t tradePort = 0;
    std::string account;
    unsigned orders = 0;
    uint64_t intervalNs = 0;
    int answerWaitMs = 30000;  // after the last send, for the answers still missing
};

struct RawLoopOutcome {
    bool session = false;  // the trade session opened
    unsigned sent = 0;
    unsigned answered = 0;  // first answers, error answers included
    unsigned refusedByCounter = 0;
};

// Sends settings.orders copies of `order` (UserLocalID 1, 2, ... and request
// ids 0, 1, ...) and stamps the recorder's samples as the library's loop does.
RawLoopOutcome runRawOrderLoop(const COrvoReqOrderInsertField& order, const RawLoopSettings& settings,
                               const LoopRecording& recording);

// The port of "tcp://host:port"; 0 when there is none.
uint16_t portOfUrl(const std::string& url);

#endif
