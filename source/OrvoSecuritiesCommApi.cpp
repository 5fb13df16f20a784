// Construction and destruction of the API object.
#include "OrvoSecuritiesCommApi.h"

#include "api_log.h"

OrvoSecuritiesCommApi::OrvoSecuritiesCommApi() {
}

OrvoSecuritiesCommApi::~OrvoSecuritiesCommApi() {
    release();
}
