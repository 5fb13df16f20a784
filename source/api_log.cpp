// Placeholder logger; replaced by the asynchronous logger.
#include "api_log.h"
OrvoLog* g_plogger = nullptr;
void OrvoLog::Log(int, const char*, int, const char*, const char*, const char*, ...) {}
void OrvoLog::LogHex(int, const char*, int, const char*, const void*, std::size_t) {}
