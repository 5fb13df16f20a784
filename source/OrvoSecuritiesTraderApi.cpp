// Static entry points of the public interface and the factory.
#include "OrvoSecuritiesTraderApi.h"

#include <dirent.h>

#include "OrvoSecuritiesCommApi.h"
#include "api_log.h"

namespace {
constexpr const char* kApiVersion = "3.2.916-2372720";
bool g_superLog = false;
}  // namespace

OrvoSecuritiesTraderApi* OrvoSecuritiesTraderApi::createTraderApi() {
    return new OrvoSecuritiesCommApi();
}

const char* OrvoSecuritiesTraderApi::getVersion() {
    return kApiVersion;
}

// The market is ignored, and every nonzero code gets the same generic text.
const char* OrvoSecuritiesTraderApi::getErrMsg(unsigned int error_code, char /*market*/) {
    return error_code == 0 ? "OK" : "check out the Api documentation";
}

// Only checks that the path opens as a directory; the path is not kept.
bool OrvoSecuritiesTraderApi::setApiLogPath(const char* logPath) {
    if (logPath == nullptr) return false;
    DIR* dir = opendir(logPath);
    if (dir == nullptr) return false;
    closedir(dir);
    return true;
}

void OrvoSecuritiesTraderApi::setApiSuperLog(int superLog) {
    // Any nonzero value turns super logging on.
    g_superLog = superLog != 0;
}
