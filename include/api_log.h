// Placeholder logger interface; replaced by the asynchronous logger.
#ifndef ORVO_API_LOG_H
#define ORVO_API_LOG_H
#include <cstddef>
// LL_TRACE_HEX and LL_ERROR_HEX sit beside their plain levels. The macros below pass only
// LL_TRACE, LL_WARN, LL_INFO, LL_ERROR and LL_DEBUG themselves; API_LOG_HEX takes its level from
// the caller.
enum LOGLevel { LL_TRACE_HEX = 0, LL_TRACE, LL_WARN, LL_INFO, LL_ERROR_HEX, LL_ERROR, LL_FATAL, LL_EXCEPTION, LL_DEBUG, LL_MAX };
class OrvoLog {
public:
    // The format attribute counts the implicit this as argument 1, so 7 is format and 8 is the
    // first variadic argument.
    void Log(int level, const char* file, int line, const char* function, const char* tag, const char* format, ...)
        __attribute__((format(printf, 7, 8)));
    void LogHex(int level, const char* file, int line, const char* function, const void* data, std::size_t length);
};
extern OrvoLog* g_plogger;
// Does nothing while g_plogger is null. The tag is always empty, and do-while(0) makes each macro
// a single statement.
#define API_LOG_AT(level, ...) \
    do { if (g_plogger) g_plogger->Log(level, __FILE__, __LINE__, __func__, "", __VA_ARGS__); } while (0)
#define API_LOG_TRACE(...) API_LOG_AT(LL_TRACE, __VA_ARGS__)
#define API_LOG_WARN(...) API_LOG_AT(LL_WARN, __VA_ARGS__)
#define API_LOG_INFO(...) API_LOG_AT(LL_INFO, __VA_ARGS__)
#define API_LOG_ERROR(...) API_LOG_AT(LL_ERROR, __VA_ARGS__)
#define API_LOG_DEBUG(...) API_LOG_AT(LL_DEBUG, __VA_ARGS__)
#define API_LOG_HEX(level, data, len) \
    do { if (g_plogger) g_plogger->LogHex(level, __FILE__, __LINE__, __func__, data, len); } while (0)
#endif
