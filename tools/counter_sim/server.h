// The single-threaded epoll loop of the simulator: listening sockets for the
// manager, query and trade channels, the UDP trade port, every accepted
// connection, heartbeats, delayed answers and the faults applied on output.
#ifndef ORVO_COUNTER_SIM_SERVER_H
#define ORVO_COUNTER_SIM_SERVER_H

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "connection.h"
#include "counter.h"
#include "sim_config.h"
#include "violations.h"

namespace counter_sim {

struct EngineStats {
    uint64_t connectionsAccepted = 0;
    uint64_t framesReceived = 0;
    uint64_t framesSent = 0;
    uint64_t ordersReceived = 0;
    uint64_t heartbeatsReceived = 0;
    uint64_t heartbeatsSent = 0;
    uint64_t answersMuted = 0;
    uint64_t loginsGranted = 0;
    uint64_t loginsRefused = 0;
    uint64_t openConnections = 0;
};

class Server final : public CounterIo {
public:
    explicit Server(const SimConfig& config);
    ~Server() override;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool open(std::string& error);  // creates and binds every socket
    void run();                     // serves until requestStop()
    void requestStop();             // async-signal-safe
    // Changes settings from any thread; applied by the loop before its next
    // poll. Returns the change's ticket for waitApplied().
    uint64_t post(std::function<void(SimConfig&)> change);
    // Returns once the loop has applied the change of `ticket`, or at once
    // when no loop runs (a loop that starts later applies it before its
    // first poll). Not to be called on the loop's own thread.
    void waitApplied(uint64_t ticket);

    EngineStats stats() const;
    const ViolationCounters& violations() const { return m_violations; }
    FrameTap& tap() { return m_counter.tap(); }

    // CounterIo
    const Ports& ports() const override { return m_ports; }
    void deliver(const Destination& to, const uint8_t* frame, size_t length) override;
    Connection* connection(uint64_t serial) override;
    Connection* tradeConnectionFromPort(uint16_t port) override;
    void closeNow(Connection& connection) override;

private:
    struct Listener : Pollable {
        Listener() : Pollable(Kind::Listener) {}
        int fd = -1;
        Channel channel = Channel::Query;
    };

    bool listenOn(Listener& listener, Channel channel, uint16_t port, uint16_t& bound, std::string& error);
    bool openUdp(std::string& error);
    void acceptAll(Listener& listener);
    void onReadable(Connection& connection);
    void readDatagrams();
    void flush(Connection& connection);
    void markDirty(Connection& connection);
    void holdForTurn(Connection& connection, uint32_t rate, const uint8_t* frame, size_t length, uint32_t seq);
    void append(Connection& connection, const uint8_t* data, size_t length);
    void housekeeping(Clock::time_point now);
    void releaseDelayed(Connection& connection, Clock::time_point now);
    void sendHeartbeat(Connection& connection, Clock::time_point now);
    int pollTimeoutMs(Clock::time_point now) const;
    void serve();
    void applyPosted();
    void reap();
    void publishStats();
    void setWriteInterest(Connection& connection, bool wanted);
    bool readsHeld(const Connection& connection) const;
    void setInterest(Connection& connection, bool read, bool write);
    void syncReadInterest();

    SimConfig m_config;
    ViolationCounters m_violations;
    Counter m_counter;
    int m_epoll = -1;
    int m_wake = -1;
    int m_udp = -1;
    Listener m_listeners[3];
    Pollable m_udpPoll{Pollable::Kind::Udp};
    Pollable m_wakePoll{Pollable::Kind::Wake};
    Ports m_ports;

    std::unordered_map<uint64_t, std::unique_ptr<Connection>> m_connections;
    std::vector<Connection*> m_dirty;
    std::vector<uint64_t> m_dead;  // closed this pass, freed by reap()
    uint64_t m_nextSerial = 1;
    size_t m_delayedConnections = 0;
    Clock::time_point m_nextHousekeeping;
    FrameReader m_udpReader;
    uint32_t m_udpSeqOut = 0;

    std::atomic<bool> m_stopRequested{false};
    std::mutex m_postMutex;
    std::condition_variable m_appliedChanged;
    std::vector<std::function<void(SimConfig&)>> m_posted;
    uint64_t m_postedCount = 0;   // tickets handed out (under m_postMutex)
    uint64_t m_appliedCount = 0;  // tickets applied by the loop (under m_postMutex)
    bool m_looping = false;       // run() is serving (under m_postMutex)

    // Counters kept by the loop, published for other threads after each pass.
    EngineStats m_local;
    mutable std::mutex m_statsMutex;
    EngineStats m_published;
};

}  // namespace counter_sim

#endif  // ORVO_COUNTER_SIM_SERVER_H
