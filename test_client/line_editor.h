// Reading command lines: from a terminal with line editing and a history
// kept across sessions (~/.trade_probe_history) when the program was built
// with libedit, otherwise (and from files and pipes) plain lines, the prompt
// printed before each.
#ifndef ORVO_PROBE_LINE_EDITOR_H
#define ORVO_PROBE_LINE_EDITOR_H

#include <istream>
#include <string>

class LineEditor {
public:
    // `editing`: the input is a terminal the user types at.
    LineEditor(std::istream& in, bool editing);
    ~LineEditor();
    LineEditor(const LineEditor&) = delete;
    LineEditor& operator=(const LineEditor&) = delete;

    // Prompts and reads one line; false at the end of input.
    bool readLine(const std::string& prompt, std::string& line);

private:
    std::istream& m_in;
    bool m_editing;
    std::string m_history;
};

#endif
