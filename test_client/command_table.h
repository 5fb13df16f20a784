// The probe's command table: one row per operation of the library that the
// driver can run, naming its request file, the request record the file fills
// (through the record's field table) and the keys read, and the function that
// sends it.
#ifndef ORVO_COMMAND_TABLE_H
#define ORVO_COMMAND_TABLE_H

#include <cstddef>
#include <string>
#include <vector>

#include "OrvoTradeApi.h"

class RequestValues;

struct CommandInput {
    const char* name;
    const RequestValues& file;     // the request file, already read, with the command line's values over it
    void* record;                  // the filled request record, nullptr for commands without one
    const std::string& directory;  // where the request file was found
};

struct ProbeCommand {
    const char* name;
    const char* file;        // request file under the request directory
    const char* record;      // request record type, nullptr when the command reads its keys itself
    std::size_t recordSize;  // sizeof the record type, checked against its field table
    const char* keys;        // "Key,Key>Field,Key#,Key!" (see parseRequestKeys): every key the command reads
    CommandResult (*run)(OrvoTradeApi& driver, CommandInput& input);
    const char* failureText;  // printed when the library returns a negative value
};

const std::vector<ProbeCommand>& probeCommands();
const ProbeCommand* findProbeCommand(const std::string& name);

#endif
