// Operations of OrvoSecuritiesCommApi that are not built yet. Each reports that
// nothing was sent; none of them pretends to have reached the counter.
#include "OrvoSecuritiesCommApi.h"

namespace {
int NotSentYet() {
    return -1;
}
}  // namespace

int OrvoSecuritiesCommApi::join() {
    return 0;
}

void OrvoSecuritiesCommApi::release() {
    apiStatus.Released();
}

int OrvoSecuritiesCommApi::checkPassword(const char* /*accountId*/, const char* /*password*/) {
    return NotSentYet();
}

void OrvoSecuritiesCommApi::registerSpi(OrvoSecuritiesTraderSpi* pspi) {
    spi = pspi;
}

int OrvoSecuritiesCommApi::commonFunc(const char* /*configPath*/, const char* /*command*/,
                                      const char* /*commandStruct*/, char /*market*/, int /*node*/, int /*nRequstID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqLogin(const char* /*configPath*/, const char* /*accountId*/, const char* /*password*/,
                                    int /*node*/, char /*market*/, int /*nRequestID*/) {
    return NotSentYet();
}

std::pair<char*, unsigned short> OrvoSecuritiesCommApi::getTradeUrl() {
    static char empty[1] = {0};
    return {empty, 0};
}

int OrvoSecuritiesCommApi::reqInitTrader(const char* /*srcTcpIp*/, uint16_t /*srcTcpPort*/, const char* /*srcUdpIp*/,
                                         uint16_t /*srcUdpPort*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqLoginEx(const ConfigParam* /*param*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqUpdatePwd(const COrvoReqUserPasswordUpdateField& /*inputField*/, int /*nRequestID*/) {
    return NotSentYet();
}

int OrvoSecuritiesCommApi::reqLogout(const char* /*accountId*/, int /*nRequestID*/) {
    return NotSentYet();
}

unsigned int OrvoSecuritiesCommApi::getSupervisionServerInfo() {
    return 0;
}
