// The counter simulator in a child process (echo mode), for the benchmarks
// that measure this process alone: its allocations, its threads' CPU time.
#ifndef ORVO_BENCH_SIM_PROCESS_H
#define ORVO_BENCH_SIM_PROCESS_H

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "counter_sim/counter_engine.h"

class SimProcess {
public:
    // `busyPoll`: the simulator spins on its sockets instead of sleeping in poll.
    explicit SimProcess(bool busyPoll) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            counter_sim::SimConfig config;
            config.quiet = true;
            config.orderMode = counter_sim::OrderMode::Echo;
            config.busyPoll = busyPoll;
            counter_sim::CounterEngine engine(config);
            counter_sim::Ports ports{};
            if (engine.open()) ports = engine.ports();
            if (::write(fds[1], &ports, sizeof ports) != static_cast<ssize_t>(sizeof ports)) _exit(1);
            ::close(fds[1]);
            if (ports.query == 0) _exit(1);
            engine.run();
            _exit(0);
        }
        ::close(fds[1]);
        counter_sim::Ports ports{};
        m_ok =
            m_pid > 0 && ::read(fds[0], &ports, sizeof ports) == static_cast<ssize_t>(sizeof ports) && ports.query != 0;
        m_ports = ports;
        ::close(fds[0]);
    }
    ~SimProcess() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool ok() const { return m_ok; }
    const counter_sim::Ports& ports() const { return m_ports; }

private:
    pid_t m_pid = -1;
    bool m_ok = false;
    counter_sim::Ports m_ports{};
};

#endif  // ORVO_BENCH_SIM_PROCESS_H
