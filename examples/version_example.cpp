// A minimal application: prints the library's version and a few error texts.
#include <cstdio>

#include "OrvoSecuritiesTraderApi.h"

int main() {
    std::printf("OrvoSecuritiesAPI version %s\n", OrvoSecuritiesTraderApi::getVersion());
    // Error id 0 gives "OK"; market '0' is none of the orvo::market codes, so that pair reads the
    // manager table, while '1' to '4' each read their market's table.
    const struct {
        unsigned int code;
        char market;
    } samples[] = {{0, '1'}, {1, '0'}, {1, '1'}, {1, '2'}, {1, '3'}, {1, '4'}};
    for (const auto& sample : samples) {
        std::printf("error %u market '%c': %s\n", sample.code, sample.market,
                    OrvoSecuritiesTraderApi::getErrMsg(sample.code, sample.market));
    }
    OrvoSecuritiesTraderApi* api = OrvoSecuritiesTraderApi::createTraderApi();
    // createTraderApi starts the object's control threads, so release() must return before delete.
    api->release();
    delete api;
    return 0;
}
