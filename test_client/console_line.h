// The probe's standard output is written by two threads: the command loop and
// the API's callback thread. Each text goes out in one stdio write, which the
// stream's lock keeps whole, so a callback's block never lands inside a line
// of the command loop (the session checks read the output line by line).
#ifndef ORVO_PROBE_CONSOLE_LINE_H
#define ORVO_PROBE_CONSOLE_LINE_H

#include <string>

// Writes text as it stands, then flushes.
void printText(const std::string& text);
// Writes text and a newline, then flushes.
void printLine(const std::string& text);

#endif
