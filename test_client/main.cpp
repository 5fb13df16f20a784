// trade_probe: drives the library one command per line, from standard input
// or from the file named as the only argument, and prints every callback.
//
// Interactive use (a terminal on standard input) goes on after a failed
// command. Unattended use (a command file, or standard input that is not a
// terminal) stops at the first failed command. The exit status is the worst
// outcome: 0 every command returned 0, 1 the library refused a command or a
// wait timed out, 2 an unknown command or a missing request or configuration
// file.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "OrvoTradeApi.h"
#include "console_line.h"

namespace {

int usage() {
    std::cout << "usage: trade_probe [COMMAND_FILE]\n"
                 "Runs commands one per line from COMMAND_FILE or standard input; request files are read from\n"
                 "../api_txt_config/ relative to the working directory. 'help' lists the commands.\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) return usage();
    std::ifstream commandFile;
    if (argc > 1) {
        commandFile.open(argv[1]);
        if (!commandFile.is_open()) {
            std::cerr << "trade_probe: cannot open command file " << argv[1] << std::endl;
            return 2;
        }
    }
    std::istream& in = argc > 1 ? static_cast<std::istream&>(commandFile) : std::cin;
    const bool unattended = argc > 1 || !isatty(STDIN_FILENO);

    int status = 0;
    {
        OrvoTradeApi driver;
        printLine("mode => hand");
        std::string line;
        int lineNumber = 0;
        printText("autotest# ");
        while (std::getline(in, line)) {
            ++lineNumber;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const std::size_t first = line.find_first_not_of(" \t");
            if (first == std::string::npos || line[first] == '#') {
                printText("autotest# ");
                continue;
            }
            const CommandResult result = driver.execute(line.substr(first));
            if (result.outcome != CommandOutcome::Ok) {
                std::cerr << "trade_probe: line " << lineNumber << ": " << result.reason << std::endl;
                status = std::max(status, static_cast<int>(result.outcome));
                if (unattended) break;
            }
            printText("autotest# ");
        }
        std::cout << std::endl;
    }
    return status;
}
