/*
 * Defines the process-wide switch, which starts off until setProcessSuperLog turns it on.
 */
#include "log/super_log.h"

std::atomic<bool> g_processSuperLog{false};
