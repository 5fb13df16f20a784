/*
 * Parses an INI-style file line by line into a map keyed "section/name" and answers lookups
 * against that map. reloadConfigFile builds a fresh map through parseLine, which carries the
 * current section from line to line, and swaps it in only after the whole file was read. Every
 * lookup builds its key with keyOf, so callers must spell sections as they look after trimming.
 * The const lookups return a shared empty value when a key is absent, while the overloads taking a
 * default insert that default and return the stored entry.
 */
#include "config_file_process.h"

#include <cstdio>
#include <fstream>

namespace {

// Includes CR so that lines of a CR-LF file are trimmed like those of an LF file.
constexpr const char* kBlanks = " \t\r\n";

// Applies one line to the table being built; section carries the current
// section name from line to line.
void parseLine(const std::string& line, std::string& section, std::map<std::string, Chameleon>& table) {
    // A line of blanks only (a CR-LF file's empty line among them) is empty.
    if (line.empty() || trim(line, kBlanks).empty()) return;
    // Only the first column marks a comment: an indented "  # x" has no '=' and is stored as an
    // entry named "# x".
    if (line[0] == '#' || line[0] == ';') return;
    if (line[0] == '[') {
        std::string::size_type close = line.find(']');
        // Example: "[ main ] x" gives close 7 and length 6, so substr yields " main " and the
        // section becomes "main"; without a ']' the rest of the line is taken.
        std::string::size_type length = close == std::string::npos ? std::string::npos : close - 1;
        section = trim(line.substr(1, length), kBlanks);
        return;
    }
    std::string::size_type equals = line.find('=');
    std::string name;
    std::string value;
    if (equals == std::string::npos) {
        name = trim(line, kBlanks);
        // A bare line such as "verbose" stores the value "verbose" under "section/verbose".
        value = name;
    } else {
        name = trim(line.substr(0, equals), kBlanks);
        value = trim(line.substr(equals + 1), kBlanks);
    }
    // operator[] overwrites, so a key repeated later in the file replaces the earlier value.
    table[section + "/" + name] = Chameleon(value);
}

}  // namespace

std::string trim(const std::string& source, const char* delims) {
    std::string::size_type first = source.find_first_not_of(delims);
    if (first == std::string::npos) return std::string();
    std::string::size_type last = source.find_last_not_of(delims);
    return source.substr(first, last - first + 1);
}

ConfigFile::ConfigFile(const std::string& path) {
    reloadConfigFile(path);
}

bool ConfigFile::reloadConfigFile(const std::string& path) {
    std::ifstream in(path);
    if (!in.is_open()) {
        m_loaded = false;
        return false;
    }
    std::map<std::string, Chameleon> table;
    std::string section;
    std::string line;
    while (std::getline(in, line)) {
        parseLine(line, section, table);
    }
    // The new table replaces the old one only after the whole read, so a failed open leaves the
    // previous entries untouched.
    content_.swap(table);
    m_loaded = true;
    return true;
}

std::string ConfigFile::missingFileMessage(const std::string& path) {
    return "config param file not exist,path [" + path + "]";
}

bool ConfigFile::CheckConfExists(const std::string& entry) const {
    if (content_.count(keyOf("", entry)) != 0) return true;
    std::printf("key [%s] not exist, use default value\n", entry.c_str());
    return false;
}

std::vector<std::string> ConfigFile::entriesBeforeSections() const {
    std::vector<std::string> names;
    for (const auto& entry : content_) {
        // Entries before any header have an empty section, so their keys start with "/"; the map's
        // ordering returns their names sorted.
        if (entry.first.compare(0, 1, "/") == 0) names.push_back(entry.first.substr(1));
    }
    return names;
}

const Chameleon& ConfigFile::Value(const std::string& entry) const {
    return lookup(keyOf("", entry));
}

const Chameleon& ConfigFile::Value(const std::string& section, const std::string& entry) const {
    return lookup(keyOf(section, entry));
}

const Chameleon& ConfigFile::Value(const std::string& section, const std::string& entry, double defaultValue) {
    return lookupOrStore(keyOf(section, entry), Chameleon(defaultValue));
}

const Chameleon& ConfigFile::Value(const std::string& section, const std::string& entry,
                                   const std::string& defaultValue) {
    return lookupOrStore(keyOf(section, entry), Chameleon(defaultValue));
}

const Chameleon& ConfigFile::lookup(const std::string& key) const {
    auto found = content_.find(key);
    // Returns a member rather than a temporary, so the caller's reference stays valid for the
    // object's lifetime.
    return found == content_.end() ? emptyChameleon_ : found->second;
}

const Chameleon& ConfigFile::lookupOrStore(const std::string& key, Chameleon defaultValue) {
    // emplace does not overwrite, so a value read from the file wins over the default; the
    // returned reference points into the map, whose nodes stay put on later insertions.
    return content_.emplace(key, std::move(defaultValue)).first->second;
}
