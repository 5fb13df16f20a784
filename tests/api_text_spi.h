// A Spi base for tests that keep the library's onApiMsg texts: it fills the
// format in with its arguments and hands the text to onApiText.
#ifndef ORVO_TESTS_API_TEXT_SPI_H
#define ORVO_TESTS_API_TEXT_SPI_H

#include <cstdarg>
#include <cstdio>

#include "OrvoSecuritiesTraderApi.h"

class ApiTextSpi : public OrvoSecuritiesTraderSpi {
public:
    void onApiMsg(int code, const char* format, ...) final {
        char text[1024];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        onApiText(code, text);
    }

protected:
    // One onApiMsg call: its code and its text, formatted.
    virtual void onApiText(int code, const char* text) = 0;
};

#endif  // ORVO_TESTS_API_TEXT_SPI_H
