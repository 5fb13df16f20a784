// counter_sim: the counter simulator as a program. Prints one ready line
// with its ports once it listens, serves until SIGINT or SIGTERM.
#include <signal.h>

#include <cstdio>
#include <string>

#include "counter_engine.h"

namespace {

// Lets the signal handler reach the engine. It is set only after open() succeeds and cleared once
// run() returns.
counter_sim::CounterEngine* g_engine = nullptr;

void onStopSignal(int) {
    if (g_engine) g_engine->requestStop();
}

}  // namespace

int main(int argc, char** argv) {
    counter_sim::SimConfig config;
    bool help = false;
    std::string error;
    if (!counter_sim::parseCommandLine(argc, argv, config, help, error)) {
        std::fprintf(stderr, "counter_sim: %s\nTry 'counter_sim --help'.\n", error.c_str());
        // The exit status is 2 for a bad command line, 1 when the engine cannot open, and 0 after
        // a normal stop.
        return 2;
    }
    if (help) {
        std::fputs(counter_sim::usageText(), stdout);
        return 0;
    }

    counter_sim::CounterEngine engine(config);
    if (!engine.open(&error)) {
        std::fprintf(stderr, "counter_sim: %s\n", error.c_str());
        return 1;
    }
    g_engine = &engine;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A write to a peer that has closed its socket then fails with EPIPE instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);

    std::printf("%s\n", engine.readyLine().c_str());
    // Flushed at once, because stdout to a pipe is fully buffered and a parent waiting for the
    // ready line would otherwise see nothing.
    std::fflush(stdout);
    engine.run();
    g_engine = nullptr;

    // The summary goes to stderr, so stdout carries only the ready line.
    counter_sim::EngineStats stats = engine.stats();
    std::fprintf(stderr,
                 "counter_sim: stopped; %lu connections, %lu frames received, %lu sent, %lu orders, "
                 "%lu violations\n",
                 static_cast<unsigned long>(stats.connectionsAccepted),
                 static_cast<unsigned long>(stats.framesReceived), static_cast<unsigned long>(stats.framesSent),
                 static_cast<unsigned long>(stats.ordersReceived),
                 static_cast<unsigned long>(engine.totalViolations()));
    return 0;
}
