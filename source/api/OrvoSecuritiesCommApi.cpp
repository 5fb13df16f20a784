// Construction and destruction of the API object.
#include "OrvoSecuritiesCommApi.h"

#include "api_disruptor.h"
#include "api_log.h"
#include "errorCode.h"

OrvoSecuritiesCommApi::OrvoSecuritiesCommApi() {
    apiStatus.apiStatusBase = Init;
    // The logger and the error catalogue are process-wide: the first object
    // creates them, later ones share them.
    CreateProcessLogger();
    if (ApiErrorMsg::Init() != 0) {
        API_LOG_ERROR("error catalogue could not be filled; messages fall back to defaults");
    }
    apiStatus.apiStatusBase = CreateApi;
}

OrvoSecuritiesCommApi::~OrvoSecuritiesCommApi() {
    release();
}
