// Memory of one API object and the time its creation and release take, for
// both ring sizes (ApiMode 0: small request ring, 1: large, about 1 GiB).
//
// For each mode, one object at a time: the process's resident and mapped
// sizes (VmRSS, VmSize of /proc/self/status) are read before createTraderApi,
// after it, and after a login to the in-process counter simulator (echo mode)
// has started the object's channels, threads and rings; release is timed on
// the logged-in object. Memory a released object leaves to the allocator
// (not returned to the system) makes a later row look smaller. Resident memory counts the pages touched, so it grows
// with use of the ring; mapped is what the object reserves.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include "OrvoSecuritiesTraderApi.h"
#include "bench_login.h"
#include "counter_sim/client_records.h"
#include "counter_sim/counter_engine.h"

namespace {

struct Memory {
    long residentKiB = 0;
    long mappedKiB = 0;
};

Memory readMemory() {
    Memory memory;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) memory.residentKiB = std::stol(line.substr(6));
        if (line.rfind("VmSize:", 0) == 0) memory.mappedKiB = std::stol(line.substr(7));
    }
    return memory;
}

double millisSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

bool login(OrvoSecuritiesTraderApi* api, InitTraderSpi& spi, const counter_sim::Ports& ports, int mode) {
    ConfigParam param = counter_sim::loginParam(ports);
    param.ApiMode = mode;
    return loginAndWait(api, spi, param);
}

}  // namespace

int main() {
    counter_sim::SimConfig config;
    config.quiet = true;
    config.orderMode = counter_sim::OrderMode::Echo;
    counter_sim::CounterEngine engine(config);
    if (!engine.start()) return 1;
    std::printf("memory per API object (KiB) and create/release times (ms)\n");
    std::printf("%-8s %12s %12s %14s %14s %10s %10s\n", "ApiMode", "created RSS", "created map", "logged-in RSS",
                "logged-in map", "create", "release");
    // The first object of a process also starts the process-wide logger (its
    // pool of records); it gets a row of its own, then one object per mode.
    const std::pair<const char*, int> rows[] = {{"0 first", 0}, {"0", 0}, {"1", 1}};
    for (const auto& [name, mode] : rows) {
        const Memory before = readMemory();
        auto start = std::chrono::steady_clock::now();
        OrvoSecuritiesTraderApi* api = OrvoSecuritiesTraderApi::createTraderApi();
        const double createMs = millisSince(start);
        const Memory created = readMemory();
        InitTraderSpi spi;
        api->registerSpi(&spi);
        const bool ok = login(api, spi, engine.ports(), mode);
        const Memory loggedIn = readMemory();
        start = std::chrono::steady_clock::now();
        api->release();
        delete api;
        const double releaseMs = millisSince(start);
        std::printf("%-8s %12ld %12ld %14ld %14ld %10.2f %10.2f%s\n", name, created.residentKiB - before.residentKiB,
                    created.mappedKiB - before.mappedKiB, loggedIn.residentKiB - before.residentKiB,
                    loggedIn.mappedKiB - before.mappedKiB, createMs, releaseMs, ok ? "" : "  (login failed)");
    }
    engine.stop();
    return 0;
}
