// The queue between the library's threads and Python. A library thread copies
// the callback (its record bytes, error record, request id, last flag) into an
// event and appends it under a mutex held for the append only; it never takes
// the interpreter lock and never waits for Python. The module's delivery
// thread (a Python thread) takes events in arrival order and calls the Spi.
// A slow Python callback makes the queue deeper, never the library slower.
#ifndef ORVO_PY_CALLBACK_QUEUE_H
#define ORVO_PY_CALLBACK_QUEUE_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "OrvoSecuritiesUserApiStruct.h"

namespace orvo_py {

struct CallbackEvent {
    uint16_t callback = 0;   // index into the module's callback table
    bool hasRecord = false;  // the library passed a record pointer
    bool hasInfo = false;    // the library passed an error record
    bool isLast = false;
    int requestId = 0;  // request id, disconnect reason or onApiMsg code
    COrvoRspInfo info{};
    std::string bytes;  // the record image, or the onApiMsg text
    std::chrono::steady_clock::time_point queuedAt;
};

struct CallbackQueueStats {
    std::size_t depth = 0;
    std::size_t peak = 0;
    uint64_t delivered = 0;
    uint64_t discarded = 0;
    double meanDelayUs = 0;  // from the library's call to the start of the Python call
    double maxDelayUs = 0;
};

class CallbackQueue {
public:
    // Library threads. Dropped once the queue is closed.
    void push(CallbackEvent&& event);

    // Delivery thread: waits up to `timeout` for an event. False when nothing
    // came or the queue is closed (closed() tells which).
    bool pop(CallbackEvent& event, std::chrono::milliseconds timeout);
    // The delivery thread reports the delay of an event it starts delivering.
    void noteDelivered(std::chrono::steady_clock::time_point queuedAt);

    // Closes the queue and discards what is pending; returns how many.
    std::size_t close();
    bool closed() const;
    std::size_t depth() const;
    CallbackQueueStats stats() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<CallbackEvent> m_events;
    bool m_closed = false;
    std::size_t m_peak = 0;
    uint64_t m_delivered = 0;
    uint64_t m_discarded = 0;
    double m_totalDelayUs = 0;
    double m_maxDelayUs = 0;
};

}  // namespace orvo_py

#endif
