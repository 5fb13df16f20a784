// The process-wide switch for detailed per-request logging. A request
// operation logs its record when this switch or its instance's SuperLog key
// is on.
#ifndef ORVO_SUPER_LOG_H
#define ORVO_SUPER_LOG_H

#include <atomic>

extern std::atomic<bool> g_processSuperLog;

inline void setProcessSuperLog(bool enabled) {
    g_processSuperLog.store(enabled, std::memory_order_relaxed);
}

inline bool processSuperLog() {
    return g_processSuperLog.load(std::memory_order_relaxed);
}

#endif  // ORVO_SUPER_LOG_H
