#include "server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "message_table.h"

namespace counter_sim {

namespace {

constexpr int kMaxEvents = 256;
constexpr int kReadsPerEvent = 16;
constexpr auto kHousekeepingPeriod = std::chrono::milliseconds(50);
constexpr size_t kMaxPendingOut = 64u << 20;  // a client that stops reading is dropped
constexpr uint16_t kOversizedLength = 1100;
constexpr uint8_t kNoiseByte = 0xA5;  // never the protocol byte

std::string errnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

uint8_t heartbeatId(Channel channel) {
  switch (channel) {
    case Channel::Manager: return msg::kManagerHeartbeat;
    case Channel::Query: return msg::kQueryHeartbeat;
    default: return msg::kTradeHeartbeat;
  }
}

// Reports what the reader cuts from one connection to the counter.
class StreamSink final : public FrameSink {
 public:
  StreamSink(Counter& counter, Connection& connection) : counter_(counter), connection_(connection) {}
  void onFrame(const uint8_t* frame, size_t length) override {
    counter_.onFrame(connection_, frame, length);
    if (connection_.dead) connection_.reader.stop();
  }
  void onGarbage(size_t count) override {
    counter_.onStreamViolation(&connection_, Violation::ProtocolByte, count);
    if (connection_.dead) connection_.reader.stop();
  }
  void onBadLength(uint32_t length) override {
    counter_.onStreamViolation(&connection_, Violation::Length, length);
    if (connection_.dead) connection_.reader.stop();
  }

 private:
  Counter& counter_;
  Connection& connection_;
};

class DatagramSink final : public FrameSink {
 public:
  DatagramSink(Counter& counter, const sockaddr_in& peer) : counter_(counter), peer_(peer) {}
  void onFrame(const uint8_t* frame, size_t length) override { counter_.onDatagramFrame(peer_, frame, length); }
  void onGarbage(size_t count) override { counter_.onStreamViolation(nullptr, Violation::ProtocolByte, count); }
  void onBadLength(uint32_t length) override { counter_.onStreamViolation(nullptr, Violation::Length, length); }

 private:
  Counter& counter_;
  const sockaddr_in& peer_;
};

}  // namespace

Server::Server(const SimConfig& config) : config_(config), counter_(config_, *this, violations_) {}

Server::~Server() {
  for (auto& entry : connections_)
    if (entry.second->fd >= 0) ::close(entry.second->fd);
  for (Listener& listener : listeners_)
    if (listener.fd >= 0) ::close(listener.fd);
  if (udp_ >= 0) ::close(udp_);
  if (wake_ >= 0) ::close(wake_);
  if (epoll_ >= 0) ::close(epoll_);
}

bool Server::listenOn(Listener& listener, Channel channel, uint16_t port, uint16_t& bound, std::string& error) {
  listener.channel = channel;
  listener.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listener.fd < 0) return error = errnoText("socket"), false;
  int one = 1;
  ::setsockopt(listener.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (inet_pton(AF_INET, config_.address.c_str(), &address.sin_addr) != 1)
    return error = "bad listen address " + config_.address, false;
  if (::bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listener.fd, 128) != 0)
    return error = errnoText((std::string("listen on the ") + channelName(channel) + " port").c_str()), false;
  socklen_t length = sizeof(address);
  ::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&address), &length);
  bound = ntohs(address.sin_port);
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.ptr = static_cast<Pollable*>(&listener);
  return ::epoll_ctl(epoll_, EPOLL_CTL_ADD, listener.fd, &event) == 0 || (error = errnoText("epoll_ctl"), false);
}

bool Server::openUdp(std::string& error) {
  udp_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (udp_ < 0) return error = errnoText("socket"), false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(config_.udpPort);
  inet_pton(AF_INET, config_.address.c_str(), &address.sin_addr);
  if (::bind(udp_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    return error = errnoText("bind the UDP port"), false;
  socklen_t length = sizeof(address);
  ::getsockname(udp_, reinterpret_cast<sockaddr*>(&address), &length);
  ports_.udp = ntohs(address.sin_port);
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.ptr = &udpPoll_;
  return ::epoll_ctl(epoll_, EPOLL_CTL_ADD, udp_, &event) == 0 || (error = errnoText("epoll_ctl"), false);
}

bool Server::open(std::string& error) {
  if (epoll_ >= 0) return true;
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (epoll_ < 0 || wake_ < 0) return error = errnoText("epoll/eventfd"), false;
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.ptr = &wakePoll_;
  ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event);
  return listenOn(listeners_[0], Channel::Manager, config_.managerPort, ports_.manager, error) &&
         listenOn(listeners_[1], Channel::Query, config_.queryPort, ports_.query, error) &&
         listenOn(listeners_[2], Channel::Trade, config_.tradePort, ports_.trade, error) && openUdp(error);
}

void Server::requestStop() {
  stopRequested_.store(true);
  uint64_t one = 1;
  if (wake_ >= 0) {
    ssize_t ignored = ::write(wake_, &one, sizeof(one));
    (void)ignored;
  }
}

void Server::post(std::function<void(SimConfig&)> change) {
  {
    std::lock_guard<std::mutex> lock(postMutex_);
    posted_.push_back(std::move(change));
  }
  uint64_t one = 1;
  ssize_t ignored = ::write(wake_, &one, sizeof(one));
  (void)ignored;
}

void Server::applyPosted() {
  std::vector<std::function<void(SimConfig&)>> changes;
  {
    std::lock_guard<std::mutex> lock(postMutex_);
    changes.swap(posted_);
  }
  for (auto& change : changes) change(config_);
}

void Server::run() {
  epoll_event events[kMaxEvents];
  nextHousekeeping_ = Clock::now() + kHousekeepingPeriod;
  while (!stopRequested_.load(std::memory_order_relaxed)) {
    applyPosted();
    int timeout = config_.busyPoll ? 0 : pollTimeoutMs(Clock::now());
    int count = ::epoll_wait(epoll_, events, kMaxEvents, timeout);
    if (count < 0 && errno != EINTR) {
      std::fprintf(stderr, "counter_sim: %s\n", errnoText("epoll_wait").c_str());
      break;
    }
    for (int i = 0; i < count; ++i) {
      auto* pollable = static_cast<Pollable*>(events[i].data.ptr);
      switch (pollable->kind) {
        case Pollable::Kind::Listener: acceptAll(*static_cast<Listener*>(pollable)); break;
        case Pollable::Kind::Udp: readDatagrams(); break;
        case Pollable::Kind::Wake: {
          uint64_t value;
          ssize_t ignored = ::read(wake_, &value, sizeof(value));
          (void)ignored;
          break;
        }
        case Pollable::Kind::Connection: {
          auto* connection = static_cast<Connection*>(pollable);
          if (connection->dead) break;
          if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) onReadable(*connection);
          if (!connection->dead && (events[i].events & EPOLLOUT)) markDirty(*connection);
          break;
        }
      }
    }
    Clock::time_point now = Clock::now();
    if (now >= nextHousekeeping_ || delayedConnections_ > 0) housekeeping(now);
    for (size_t i = 0; i < dirty_.size(); ++i) {
      dirty_[i]->queuedForFlush = false;
      flush(*dirty_[i]);
    }
    dirty_.clear();
    reap();
    publishStats();
  }
}

int Server::pollTimeoutMs(Clock::time_point now) const {
  Clock::time_point wake = nextHousekeeping_;
  if (delayedConnections_ > 0) {
    for (const auto& entry : connections_) {
      const Connection& connection = *entry.second;
      if (!connection.delayed.empty()) wake = std::min(wake, connection.delayed.front().due);
    }
  }
  if (wake <= now) return 0;
  auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count() + 1;
  return static_cast<int>(std::min<int64_t>(wait, 1000));
}

void Server::acceptAll(Listener& listener) {
  for (;;) {
    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    int fd = ::accept4(listener.fd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;  // EAGAIN, or a transient failure: try again on the next event
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    auto connection = std::make_unique<Connection>();
    connection->serial = nextSerial_++;
    connection->fd = fd;
    connection->channel = listener.channel;
    connection->peer = peer;
    connection->lastSent = connection->lastReceived = Clock::now();
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = static_cast<Pollable*>(connection.get());
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) {
      ::close(fd);
      continue;
    }
    ++local_.connectionsAccepted;
    if (!config_.quiet)
      std::fprintf(stderr, "counter_sim: %s conn=%lu accepted from port %u\n", channelName(listener.channel),
                   static_cast<unsigned long>(connection->serial), ntohs(peer.sin_port));
    Connection& accepted = *connection;
    connections_[connection->serial] = std::move(connection);
    counter_.onAccepted(accepted);
  }
}

void Server::onReadable(Connection& connection) {
  StreamSink sink(counter_, connection);
  for (int i = 0; i < kReadsPerEvent && !connection.dead; ++i) {
    FrameReader& reader = connection.reader;
    size_t room = reader.writableBytes();
    ssize_t n = ::recv(connection.fd, reader.writable(), room, 0);
    if (n > 0) {
      if (connection.closeWhenFlushed) continue;  // closing: input is ignored
      reader.commit(static_cast<size_t>(n));
      reader.drain(sink);
      if (static_cast<size_t>(n) < room) break;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
    closeNow(connection);  // peer closed, or a socket error
  }
  if (!connection.dead) markDirty(connection);
}

void Server::readDatagrams() {
  for (;;) {
    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    ssize_t n = ::recvfrom(udp_, udpReader_.writable(), udpReader_.writableBytes(), 0,
                           reinterpret_cast<sockaddr*>(&peer), &length);
    if (n <= 0) return;
    udpReader_.commit(static_cast<size_t>(n));
    DatagramSink sink(counter_, peer);
    udpReader_.drainDatagram(sink);
  }
}

void Server::deliver(const Destination& to, const uint8_t* frame, size_t length) {
  ++local_.framesSent;
  if (to.udp) {
    uint8_t copy[kMaxFrameBytes];
    std::memcpy(copy, frame, length);
    uint32_t seq = ++udpSeqOut_;
    std::memcpy(copy + offsetof(COrvoFairRspHeadField, SeqNo), &seq, sizeof(seq));
    ::sendto(udp_, copy, length, 0, reinterpret_cast<const sockaddr*>(&to.udpPeer), sizeof(to.udpPeer));
    return;
  }
  Connection& connection = *to.connection;
  if (connection.dead) return;
  const ChannelFaults& faults = config_.faults.of(connection.channel);
  if (faults.muteAnswers && connection.framesIn > faults.muteAfterFrames) {
    ++local_.answersMuted;
    return;
  }
  uint32_t seq = ++connection.seqOut;
  if (faults.garbageBytes == 0 && !faults.oversizedFrame && faults.delayMs == 0) {
    uint8_t stamped[kMaxFrameBytes];  // the common case: straight onto the connection
    std::memcpy(stamped, frame, length);
    std::memcpy(stamped + offsetof(COrvoFairRspHeadField, SeqNo), &seq, sizeof(seq));
    append(connection, stamped, length);
    return;
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(faults.garbageBytes + (faults.oversizedFrame ? kOversizedLength : 0) + length);
  bytes.insert(bytes.end(), faults.garbageBytes, kNoiseByte);
  if (faults.oversizedFrame) {
    // A header announcing a frame longer than any the protocol allows, followed
    // by that many bytes; the client must skip it and find the next frame.
    COrvoFairRspHeadField head;
    fillResponseHeader(head, 0xFF, kOversizedLength, 0, 0, true, 0, config_.market);
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&head);
    bytes.insert(bytes.end(), raw, raw + sizeof(head));
    bytes.insert(bytes.end(), kOversizedLength - sizeof(head), kNoiseByte);
  }
  size_t frameStart = bytes.size();
  bytes.insert(bytes.end(), frame, frame + length);
  std::memcpy(bytes.data() + frameStart + offsetof(COrvoFairRspHeadField, SeqNo), &seq, sizeof(seq));

  if (faults.delayMs > 0) {
    if (connection.delayed.empty()) ++delayedConnections_;
    connection.delayed.push_back({Clock::now() + std::chrono::milliseconds(faults.delayMs), std::move(bytes)});
    return;
  }
  append(connection, bytes.data(), bytes.size());
}

void Server::append(Connection& connection, const uint8_t* data, size_t length) {
  if (connection.pendingOut() + length > kMaxPendingOut) {
    std::fprintf(stderr, "counter_sim: %s conn=%lu does not read its answers; closing\n",
                 channelName(connection.channel), static_cast<unsigned long>(connection.serial));
    closeNow(connection);
    return;
  }
  connection.out.insert(connection.out.end(), data, data + length);
  connection.lastSent = Clock::now();
  markDirty(connection);
}

void Server::markDirty(Connection& connection) {
  if (connection.queuedForFlush) return;
  connection.queuedForFlush = true;
  dirty_.push_back(&connection);
}

void Server::flush(Connection& connection) {
  if (connection.dead) return;
  while (connection.pendingOut() > 0) {
    ssize_t n = ::send(connection.fd, connection.out.data() + connection.outHead, connection.pendingOut(),
                       MSG_NOSIGNAL);
    if (n > 0) {
      connection.outHead += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n < 0 && errno == EINTR) continue;
    closeNow(connection);
    return;
  }
  if (connection.pendingOut() == 0) {
    connection.out.clear();
    connection.outHead = 0;
    setWriteInterest(connection, false);
    if (connection.closeWhenFlushed && connection.delayed.empty()) closeNow(connection);
  } else {
    if (connection.outHead > (1u << 20)) {
      connection.out.erase(connection.out.begin(), connection.out.begin() + connection.outHead);
      connection.outHead = 0;
    }
    setWriteInterest(connection, true);
  }
}

void Server::setWriteInterest(Connection& connection, bool wanted) {
  if (connection.writeArmed == wanted) return;
  epoll_event event{};
  event.events = wanted ? (EPOLLIN | EPOLLOUT) : EPOLLIN;
  event.data.ptr = static_cast<Pollable*>(&connection);
  ::epoll_ctl(epoll_, EPOLL_CTL_MOD, connection.fd, &event);
  connection.writeArmed = wanted;
}

void Server::housekeeping(Clock::time_point now) {
  bool periodic = now >= nextHousekeeping_;
  if (periodic) nextHousekeeping_ = now + kHousekeepingPeriod;
  for (auto& entry : connections_) {
    Connection& connection = *entry.second;
    if (connection.dead) continue;
    if (!connection.delayed.empty()) releaseDelayed(connection, now);
    if (!periodic) continue;
    if (config_.idleTimeoutSec > 0 && now - connection.lastReceived > std::chrono::seconds(config_.idleTimeoutSec)) {
      if (!config_.quiet)
        std::fprintf(stderr, "counter_sim: %s conn=%lu silent for %u s; closing\n", channelName(connection.channel),
                     static_cast<unsigned long>(connection.serial), config_.idleTimeoutSec);
      closeNow(connection);
      continue;
    }
    if (connection.hasSession && !connection.closeWhenFlushed && !config_.faults.of(connection.channel).noHeartbeat &&
        now - connection.lastSent >= std::chrono::seconds(config_.heartbeatInterval))
      sendHeartbeat(connection, now);
  }
}

void Server::releaseDelayed(Connection& connection, Clock::time_point now) {
  while (!connection.delayed.empty() && connection.delayed.front().due <= now) {
    std::vector<uint8_t> bytes = std::move(connection.delayed.front().bytes);
    connection.delayed.pop_front();
    append(connection, bytes.data(), bytes.size());
    if (connection.dead) return;
  }
  if (connection.delayed.empty()) --delayedConnections_;
}

void Server::sendHeartbeat(Connection& connection, Clock::time_point now) {
  uint8_t frame[kResponseHeaderBytes + 1] = {};
  COrvoFairRspHeadField head;
  fillResponseHeader(head, heartbeatId(connection.channel), sizeof(frame), 0, ++connection.seqOut, true, 0,
                     config_.market);
  std::memcpy(frame, &head, sizeof(head));
  append(connection, frame, sizeof(frame));
  connection.lastSent = now;
  ++local_.heartbeatsSent;
}

Connection* Server::connection(uint64_t serial) {
  if (serial == 0) return nullptr;
  auto it = connections_.find(serial);
  return it == connections_.end() || it->second->dead ? nullptr : it->second.get();
}

Connection* Server::tradeConnectionFromPort(uint16_t port) {
  for (auto& entry : connections_) {
    Connection& connection = *entry.second;
    if (!connection.dead && connection.channel == Channel::Trade && ntohs(connection.peer.sin_port) == port)
      return &connection;
  }
  return nullptr;
}

void Server::closeNow(Connection& connection) {
  if (connection.dead) return;
  connection.dead = true;
  if (!connection.delayed.empty()) {
    connection.delayed.clear();
    --delayedConnections_;
  }
  ::epoll_ctl(epoll_, EPOLL_CTL_DEL, connection.fd, nullptr);
  ::close(connection.fd);
  connection.fd = -1;
  counter_.onClosed(connection);
  if (!config_.quiet)
    std::fprintf(stderr, "counter_sim: %s conn=%lu closed after %lu frames\n", channelName(connection.channel),
                 static_cast<unsigned long>(connection.serial), static_cast<unsigned long>(connection.framesIn));
  dead_.push_back(connection.serial);
}

void Server::reap() {
  // Dead connections may still be named by events and lists of this pass;
  // they are freed only once the pass is over.
  for (uint64_t serial : dead_) connections_.erase(serial);
  dead_.clear();
}

void Server::publishStats() {
  const CounterStats& counter = counter_.stats();
  local_.framesReceived = counter.framesReceived;
  local_.ordersReceived = counter.ordersReceived;
  local_.heartbeatsReceived = counter.heartbeatsReceived;
  local_.loginsGranted = counter.loginsGranted;
  local_.loginsRefused = counter.loginsRefused;
  local_.openConnections = connections_.size() - dead_.size();
  std::lock_guard<std::mutex> lock(statsMutex_);
  published_ = local_;
}

EngineStats Server::stats() const {
  std::lock_guard<std::mutex> lock(statsMutex_);
  return published_;
}

}  // namespace counter_sim
