// The request pattern's view of the API object: the state the request
// operations read and stamp, reached by reference (no copies, no locks).
#ifndef ORVO_REQUEST_HOST_H
#define ORVO_REQUEST_HOST_H

#include "api/OrvoSecuritiesCommApi.h"
#include "pipeline/api_disruptor.h"

struct OrvoSecuritiesCommApi::RequestHost {
    OrvoSecuritiesCommApi& api;

    const ApiConfigParam& config() { return api.config(); }
    ApiStatus& status() { return api.apiStatus; }
    ApiVariable& variables() { return api.apiData.apiVar; }
    ApiBuf& templates() { return api.apiData.apiBuf; }
    SocketControl* tradeTcp() { return api.m_tradeSession.channel(); }
    SocketControl* tradeUdp() { return api.m_udpTradeSession.channel(); }
    SocketControl* queryTcp() { return api.m_querySession.channel(); }
    SocketControl* managerTcp() { return api.m_managerSession.channel(); }
    ApiOrderReqSend* sender() { return api.apiSendDisruptor.get(); }
    OrvoSecuritiesTraderSpi* spi() { return api.spi; }
    std::mutex& mutex() { return api.m_mutex; }
};

#endif  // ORVO_REQUEST_HOST_H
