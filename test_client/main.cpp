// trade_probe: drives the library one command per line, from standard input
// or from a command file, and prints every callback.
//
// Interactive use (a terminal on standard input) goes on after a failed
// command. Unattended use (a command file, or standard input that is not a
// terminal) stops at the first failed command. The exit status is the worst
// outcome: 0 every command returned 0, 1 the library refused a command or a
// wait timed out, 2 an unknown command or a missing request or configuration
// file.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "OrvoTradeApi.h"
#include "console_line.h"
#include "line_editor.h"

namespace {

const char* const kPrompt = "autotest# ";

int usage(int status) {
    (status == 0 ? std::cout : std::cerr)
        << "usage: trade_probe [--config-dir DIR] [COMMAND_FILE]\n"
           "Runs commands one per line from COMMAND_FILE or standard input ('help' lists them; quit, exit or\n"
           "the end of input ends the session). Request files are read from DIR when given, otherwise from the\n"
           "first of ../api_txt_config/ (relative to the working directory), api_txt_config/ beside the\n"
           "program's folder and api_txt_config/ in it that has them.\n";
    return status;
}

std::string executableDir() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) return "./";
    const std::string self(path, static_cast<std::size_t>(length));
    return self.substr(0, self.rfind('/') + 1);
}

std::vector<std::string> defaultRequestDirs() {
    const std::string beside = executableDir();
    return {"../api_txt_config/", beside + "../api_txt_config/", beside + "api_txt_config/"};
}

struct Options {
    std::vector<std::string> requestDirs = defaultRequestDirs();
    std::string commandFile;
};

// False (after printing why) when the arguments are not understood.
bool parseOptions(int argc, char** argv, Options& options, int& status) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            status = usage(0);
            return false;
        }
        if (argument == "--config-dir" && i + 1 < argc) {
            options.requestDirs = {argv[++i]};
        } else if (argument.rfind("--config-dir=", 0) == 0) {
            options.requestDirs = {argument.substr(std::strlen("--config-dir="))};
        } else if (argument[0] != '-' && options.commandFile.empty()) {
            options.commandFile = argument;
        } else {
            std::cerr << "trade_probe: unknown argument " << argument << '\n';
            status = usage(2);
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    int status = 0;
    if (!parseOptions(argc, argv, options, status)) return status;
    std::ifstream commandFile;
    if (!options.commandFile.empty()) {
        commandFile.open(options.commandFile);
        if (!commandFile.is_open()) {
            std::cerr << "trade_probe: cannot open command file " << options.commandFile << std::endl;
            return 2;
        }
    }
    const bool fromFile = !options.commandFile.empty();
    std::istream& in = fromFile ? static_cast<std::istream&>(commandFile) : std::cin;
    const bool unattended = fromFile || !isatty(STDIN_FILENO);

    {
        OrvoTradeApi driver(options.requestDirs);
        LineEditor editor(in, !unattended);
        printLine("mode => hand");
        std::string line;
        int lineNumber = 0;
        while (editor.readLine(kPrompt, line)) {
            ++lineNumber;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const std::size_t first = line.find_first_not_of(" \t");
            if (first == std::string::npos || line[first] == '#') continue;
            if (OrvoTradeApi::endsSession(line)) break;
            const CommandResult result = driver.execute(line.substr(first));
            if (result.outcome != CommandOutcome::Ok) {
                std::cerr << "trade_probe: line " << lineNumber << ": " << result.reason << std::endl;
                status = std::max(status, static_cast<int>(result.outcome));
                if (unattended) break;
            }
        }
        std::cout << std::endl;
    }
    return status;
}
