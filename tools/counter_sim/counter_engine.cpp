#include "counter_engine.h"

namespace counter_sim {

CounterEngine::CounterEngine(const SimConfig& config)
    : config_(config), server_(std::make_unique<Server>(config_)) {}

CounterEngine::~CounterEngine() { stop(); }

bool CounterEngine::open(std::string* error) {
  std::string reason;
  opened_ = server_->open(reason);
  if (!opened_ && error) *error = reason;
  return opened_;
}

bool CounterEngine::start(std::string* error) {
  if (thread_.joinable()) return true;
  if (!opened_ && !open(error)) return false;
  thread_ = std::thread([this] { server_->run(); });
  return true;
}

void CounterEngine::run() {
  if (opened_) server_->run();
}

void CounterEngine::requestStop() { server_->requestStop(); }

void CounterEngine::stop() {
  requestStop();
  if (thread_.joinable()) thread_.join();
}

Ports CounterEngine::ports() const { return server_->ports(); }

std::string CounterEngine::readyLine() const {
  Ports p = ports();
  return "counter_sim ready manager=" + std::to_string(p.manager) + " query=" + std::to_string(p.query) +
         " trade=" + std::to_string(p.trade) + " udp=" + std::to_string(p.udp) + " address=" + config_.address;
}

uint64_t CounterEngine::violations(Violation kind) const { return server_->violations().get(kind); }
uint64_t CounterEngine::totalViolations() const { return server_->violations().total(); }
ViolationCounts CounterEngine::violationCounts() const { return server_->violations().snapshot(); }
EngineStats CounterEngine::stats() const { return server_->stats(); }

void CounterEngine::setFaults(const FaultConfig& faults) {
  server_->post([faults](SimConfig& config) { config.faults = faults; });
}

void CounterEngine::setOrderMode(OrderMode mode) {
  server_->post([mode](SimConfig& config) { config.orderMode = mode; });
}

}  // namespace counter_sim
