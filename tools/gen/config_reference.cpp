// Renders the configuration reference from the library's key table.
//   config_reference                 prints it
//   config_reference --check FILE    exits with 1 (and says how to renew it) when FILE differs
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "api/config_keys.h"

int main(int argc, char** argv) {
    const std::string reference = renderConfigReference();
    if (argc == 1) {
        std::fputs(reference.c_str(), stdout);
        return 0;
    }
    if (argc != 3 || std::strcmp(argv[1], "--check") != 0) {
        std::fprintf(stderr, "usage: %s [--check FILE]\n", argv[0]);
        return 2;
    }
    std::ifstream file(argv[2], std::ios::binary);
    std::ostringstream committed;
    committed << file.rdbuf();
    if (file && committed.str() == reference) return 0;
    std::fprintf(stderr, "%s is not current: build/tests/config_reference > %s\n", argv[2], argv[2]);
    return 1;
}
