// Static entry points of the public interface and the factory.
#include "OrvoSecuritiesTraderApi.h"

#include <dirent.h>

#include <mutex>

#include "api/OrvoSecuritiesCommApi.h"
#include "errors/errorCode.h"
#include "log/api_log.h"
#include "log/super_log.h"

namespace {
constexpr const char* kApiVersion = "3.2.916-2372720";
}  // namespace

// Each call returns a new OrvoSecuritiesCommApi through its public interface type.
OrvoSecuritiesTraderApi* OrvoSecuritiesTraderApi::createTraderApi() {
    return new OrvoSecuritiesCommApi();
}

const char* OrvoSecuritiesTraderApi::getVersion() {
    return kApiVersion;
}

const char* OrvoSecuritiesTraderApi::getErrMsg(unsigned int error_code, char market) {
    return ApiErrorMsg::ParseMsg(error_code, market);
}

// Accepts the path only if it opens as a directory, and closes that handle at once. The logger
// mutex keeps the path change from overlapping other users of the log.
bool OrvoSecuritiesTraderApi::setApiLogPath(const char* logPath) {
    if (logPath == nullptr) return false;
    DIR* dir = opendir(logPath);
    if (dir == nullptr) return false;
    closedir(dir);
    std::lock_guard<std::mutex> lock(g_logger_mtx);
    OrvoLog::setLogPath(logPath);
    return true;
}

// Any nonzero value turns the process super log on.
void OrvoSecuritiesTraderApi::setApiSuperLog(int superLog) {
    setProcessSuperLog(superLog != 0);
}
