/*
 * Reads command lines either through libedit with a history file or from the given stream. Editing
 * is chosen in the constructor and is only possible when built with libedit. The destructor saves
 * history only when the constructor loaded a history path.
 */
#include "line_editor.h"

#include <cstdlib>

#include "console_line.h"

#ifdef ORVO_HAVE_LIBEDIT
#include <editline/readline.h>
#endif

LineEditor::LineEditor(std::istream& in, bool editing) : m_in(in) {
#ifdef ORVO_HAVE_LIBEDIT
    m_editing = editing;
    const char* home = std::getenv("HOME");
    // History is kept only when editing and HOME is set; otherwise m_history stays empty and
    // nothing is saved.
    if (m_editing && home != nullptr) {
        m_history = std::string(home) + "/.trade_probe_history";
        using_history();
        read_history(m_history.c_str());
    }
#else
    (void)editing;
    m_editing = false;
#endif
}

LineEditor::~LineEditor() {
#ifdef ORVO_HAVE_LIBEDIT
    if (!m_history.empty()) write_history(m_history.c_str());
#endif
}

bool LineEditor::readLine(const std::string& prompt, std::string& line) {
#ifdef ORVO_HAVE_LIBEDIT
    if (m_editing) {
        char* typed = readline(prompt.c_str());
        if (typed == nullptr) return false;
        line = typed;
        std::free(typed);
        // Lines holding only spaces or tabs are kept out of the history.
        if (line.find_first_not_of(" \t") != std::string::npos) add_history(line.c_str());
        return true;
    }
#endif
    printText(prompt);
    // Without editing the prompt is printed first, and false comes back at end of input or on a
    // read error.
    return static_cast<bool>(std::getline(m_in, line));
}
