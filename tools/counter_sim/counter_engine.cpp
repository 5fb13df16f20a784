/*
 * Wraps a Server built from a private copy of the config and exposes it as a library object.
 * open() binds the sockets; start() opens if needed and runs the server loop on a member thread,
 * while run() uses the calling thread instead. stop() asks the loop to end and joins any thread,
 * and the destructor calls it. Setting changes are posted to the loop as lambdas and waited on.
 * Counters, stats and the frame tap are read straight from the server.
 */
#include "counter_engine.h"

namespace counter_sim {

CounterEngine::CounterEngine(const SimConfig& config)
    : m_config(config), m_server(std::make_unique<Server>(m_config)) {}

CounterEngine::~CounterEngine() {
    stop();
}

bool CounterEngine::open(std::string* error) {
    std::string reason;
    m_opened = m_server->open(reason);
    if (!m_opened && error) *error = reason;
    return m_opened;
}

bool CounterEngine::start(std::string* error) {
    // A second start() while the thread is running returns true and starts nothing. Otherwise
    // open() runs first unless an earlier open() succeeded, so its error reaches the caller.
    if (m_thread.joinable()) return true;
    if (!m_opened && !open(error)) return false;
    m_thread = std::thread([this] { m_server->run(); });
    return true;
}

void CounterEngine::run() {
    // Without a successful open() this returns at once and serves nothing.
    if (m_opened) m_server->run();
}

void CounterEngine::requestStop() {
    m_server->requestStop();
}

void CounterEngine::stop() {
    // The loop is asked to end before the join, or the join would wait for a loop that never ends.
    // With no background thread this only requests the stop.
    requestStop();
    if (m_thread.joinable()) m_thread.join();
}

Ports CounterEngine::ports() const {
    return m_server->ports();
}

std::string CounterEngine::readyLine() const {
    Ports p = ports();
    return "counter_sim ready manager=" + std::to_string(p.manager) + " query=" + std::to_string(p.query) +
           " trade=" + std::to_string(p.trade) + " udp=" + std::to_string(p.udp) + " address=" + m_config.address;
}

uint64_t CounterEngine::violations(Violation kind) const {
    return m_server->violations().get(kind);
}
uint64_t CounterEngine::totalViolations() const {
    return m_server->violations().total();
}
ViolationCounts CounterEngine::violationCounts() const {
    return m_server->violations().snapshot();
}
EngineStats CounterEngine::stats() const {
    return m_server->stats();
}

void CounterEngine::setFaults(const FaultConfig& faults) {
    // The lambda holds its own copy of the faults and runs on the loop thread. waitApplied blocks
    // until the loop has run it, so the caller never returns before the loop has the new settings.
    m_server->waitApplied(m_server->post([faults](SimConfig& config) { config.faults = faults; }));
}

void CounterEngine::setOrderMode(OrderMode mode) {
    m_server->waitApplied(m_server->post([mode](SimConfig& config) { config.orderMode = mode; }));
}

void CounterEngine::recordFrames(bool on) {
    // Unlike the setters, this goes to the tap directly rather than through a posted change.
    m_server->tap().enable(on);
}

std::vector<TappedFrame> CounterEngine::takeFrames() {
    return m_server->tap().take();
}

}  // namespace counter_sim
