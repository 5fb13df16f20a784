// The values a command reads: its request file's, with "Key=Value" arguments
// of the command line over them (reqInsertOrder LimitPrice=11 Volume=200).
#ifndef ORVO_PROBE_REQUEST_VALUES_H
#define ORVO_PROBE_REQUEST_VALUES_H

#include <map>
#include <string>

#include "config_file_process.h"

class RequestValues {
public:
    // The file's values as they stand (a file is read through this type
    // wherever a command reads values).
    RequestValues(const ConfigFile& file) : m_file(file) {}  // NOLINT: implicit on purpose

    void set(const std::string& key, const std::string& value) { m_overrides[key] = Chameleon(value); }
    const Chameleon& Value(const std::string& key) const {
        const auto given = m_overrides.find(key);
        return given != m_overrides.end() ? given->second : m_file.Value(key);
    }

private:
    const ConfigFile& m_file;
    std::map<std::string, Chameleon> m_overrides;
};

#endif
