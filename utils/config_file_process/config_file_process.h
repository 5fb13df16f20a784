// Reader of the INI-style configuration files of the library and of
// trade_probe.
//
// Syntax, one item per line:
//   # or ; in the first column   comment (only the first column is examined)
//   [section]                    starts a section (name trimmed, text after ']' ignored)
//   name = value                 entry; split at the first '=', both sides trimmed,
//                                quotes kept; a line without '=' is an entry whose
//                                name and value are the whole trimmed line
// Entries are stored under "section/name"; entries before any header under
// "/name". A repeated key keeps its last value.
#ifndef ORVO_CONFIG_FILE_PROCESS_H
#define ORVO_CONFIG_FILE_PROCESS_H

#include <map>
#include <string>
#include <vector>

#include "Chameleon.h"

// Copy of source without leading and trailing characters found in delims.
std::string trim(const std::string& source, const char* delims = " \t\r\n");

class ConfigFile {
public:
    // An empty table; fill it with reloadConfigFile.
    ConfigFile() = default;
    // Reads path at once; check isLoaded() to learn whether the file was read.
    explicit ConfigFile(const std::string& path);

    // Re-reads the whole file, replacing every value read before. Returns false
    // and keeps the previous table when the file cannot be opened; the caller
    // reports it (missingFileMessage gives the text).
    bool reloadConfigFile(const std::string& path);
    // Whether the last read succeeded.
    bool isLoaded() const { return m_loaded; }

    // The text reported for a file that cannot be opened:
    // "config param file not exist,path [<path>]".
    static std::string missingFileMessage(const std::string& path);

    // True when the entry stands before any section header. When it does not,
    // prints "key [<entry>] not exist, use default value" to standard output.
    bool CheckConfExists(const std::string& entry) const;

    // Names of the entries that stand before any section header, in name order.
    std::vector<std::string> entriesBeforeSections() const;

    // Value of an entry before any section header / of section/entry; the empty
    // value when absent.
    const Chameleon& Value(const std::string& entry) const;
    const Chameleon& Value(const std::string& section, const std::string& entry) const;
    // Value of section/entry; when absent the default is stored and returned.
    const Chameleon& Value(const std::string& section, const std::string& entry, double defaultValue);
    const Chameleon& Value(const std::string& section, const std::string& entry, const std::string& defaultValue);

private:
    static std::string keyOf(const std::string& section, const std::string& entry) { return section + "/" + entry; }
    const Chameleon& lookup(const std::string& key) const;
    const Chameleon& lookupOrStore(const std::string& key, Chameleon defaultValue);

    std::map<std::string, Chameleon> content_;
    Chameleon emptyChameleon_;
    bool m_loaded = false;
};

#endif  // ORVO_CONFIG_FILE_PROCESS_H
