/*
 * Both helpers send each text in one fwrite, then flush.
 */
#include "console_line.h"

#include <cstdio>

void printText(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void printLine(const std::string& text) {
    printText(text + '\n');
}
