/*
 * Runs the simulator's network side on one epoll loop that holds listeners for the manager, query
 * and trade channels, a UDP socket and an eventfd used to wake the loop. Bytes from each accepted
 * connection go through its FrameReader into a StreamSink, which hands whole frames to the
 * Counter. The Counter's answers come back through deliver, which stamps the connection's own
 * sequence number, applies the configured faults (muting, noise, an oversized frame, delays, a
 * rate limit, a held rebuild end) and appends the result to the connection's output buffer. Each
 * pass of the loop then flushes the connections marked dirty, frees the ones closed during the
 * pass and publishes statistics. Other threads act only through post and waitApplied, requestStop
 * and stats, which are guarded by mutexes and woken through the eventfd.
 */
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

// Caps on one pass: the number of events taken from one epoll_wait, and the recv calls made for
// one readable connection. Reads are level-triggered, so bytes left unread are reported again at
// the next poll.
constexpr int kMaxEvents = 256;
constexpr int kReadsPerEvent = 16;
// Sets how often idle timeouts and heartbeats are checked. It is also the longest ordinary sleep
// of the loop when no delayed frame is due sooner.
constexpr auto kHousekeepingPeriod = std::chrono::milliseconds(50);
// Set to 64 MiB of queued, unsent output; append closes the connection when this would be
// exceeded.
constexpr size_t kMaxPendingOut = 64u << 20;  // a client that stops reading is dropped
// Larger than the 1024-byte limit that RawClient applies when it cuts frames, so a client must
// skip this frame.
constexpr uint16_t kOversizedLength = 1100;
constexpr uint8_t kNoiseByte = 0xA5;  // never the protocol byte

std::string errnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Any channel other than manager or query, which in practice means trade, gets the trade heartbeat
// id.
uint8_t heartbeatId(Channel channel) {
    switch (channel) {
        case Channel::Manager:
            return msg::kManagerHeartbeat;
        case Channel::Query:
            return msg::kQueryHeartbeat;
        default:
            return msg::kTradeHeartbeat;
    }
}

// Reports what the reader cuts from one connection to the counter.
class StreamSink final : public FrameSink {
public:
    // Lives for one onReadable call and binds the Counter to a single connection.
    StreamSink(Counter& counter, Connection& connection) : m_counter(counter), m_connection(connection) {}
    // handlingRequest tells deliver that any answers come from this request, which is what the
    // rate limit applies to. Resetting turnTaken makes every answer to this one request share a
    // single turn. Once the Counter has closed the connection, the reader is stopped so that no
    // more frames are cut from bytes already buffered.
    void onFrame(const uint8_t* frame, size_t length) override {
        m_connection.handlingRequest = true;
        m_connection.turnTaken = false;
        m_counter.onFrame(m_connection, frame, length);
        m_connection.handlingRequest = false;
        if (m_connection.dead) m_connection.reader.stop();
    }
    // Reports the number of noise bytes skipped. For a bad length, the announced length is
    // reported instead.
    void onGarbage(size_t count) override {
        m_counter.onStreamViolation(&m_connection, Violation::ProtocolByte, count);
        if (m_connection.dead) m_connection.reader.stop();
    }
    void onBadLength(uint32_t length) override {
        m_counter.onStreamViolation(&m_connection, Violation::Length, length);
        if (m_connection.dead) m_connection.reader.stop();
    }

private:
    Counter& m_counter;
    Connection& m_connection;
};

// Has no connection, so violations are reported with a null connection. m_peer refers to the peer
// variable in readDatagrams, which outlives this sink because both belong to the same loop
// iteration.
class DatagramSink final : public FrameSink {
public:
    DatagramSink(Counter& counter, const sockaddr_in& peer) : m_counter(counter), m_peer(peer) {}
    void onFrame(const uint8_t* frame, size_t length) override { m_counter.onDatagramFrame(m_peer, frame, length); }
    void onGarbage(size_t count) override { m_counter.onStreamViolation(nullptr, Violation::ProtocolByte, count); }
    void onBadLength(uint32_t length) override { m_counter.onStreamViolation(nullptr, Violation::Length, length); }

private:
    Counter& m_counter;
    const sockaddr_in& m_peer;
};

}  // namespace

Server::Server(const SimConfig& config) : m_config(config), m_counter(m_config, *this, m_violations) {}

// Only descriptors that are still open are closed here; closeNow has already set a dead
// connection's fd to -1.
Server::~Server() {
    for (auto& entry : m_connections)
        if (entry.second->fd >= 0) ::close(entry.second->fd);
    for (Listener& listener : m_listeners)
        if (listener.fd >= 0) ::close(listener.fd);
    if (m_udp >= 0) ::close(m_udp);
    if (m_wake >= 0) ::close(m_wake);
    if (m_epoll >= 0) ::close(m_epoll);
}

// Returns false with a text in error on the first failing step. A descriptor left open by a
// failure stays in the listener and is closed by the destructor.
bool Server::listenOn(Listener& listener, Channel channel, uint16_t port, uint16_t& bound, std::string& error) {
    listener.channel = channel;
    listener.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener.fd < 0) return error = errnoText("socket"), false;
    int one = 1;
    ::setsockopt(listener.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (inet_pton(AF_INET, m_config.address.c_str(), &address.sin_addr) != 1)
        return error = "bad listen address " + m_config.address, false;
    if (::bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener.fd, 128) != 0)
        return error = errnoText((std::string("listen on the ") + channelName(channel) + " port").c_str()), false;
    // The bound port is read back so that a configured port of 0 reports the port the kernel
    // chose.
    socklen_t length = sizeof(address);
    ::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&address), &length);
    bound = ntohs(address.sin_port);
    epoll_event event{};
    event.events = EPOLLIN;
    // Registered through its Pollable base so that serve can dispatch on kind.
    event.data.ptr = static_cast<Pollable*>(&listener);
    // The comma expression only runs when epoll_ctl fails, and then sets error and yields false.
    return ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, listener.fd, &event) == 0 || (error = errnoText("epoll_ctl"), false);
}

bool Server::openUdp(std::string& error) {
    m_udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_udp < 0) return error = errnoText("socket"), false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_config.udpPort);
    // The result is not checked here, but open only reaches openUdp after listenOn has accepted
    // the same address.
    inet_pton(AF_INET, m_config.address.c_str(), &address.sin_addr);
    if (::bind(m_udp, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        return error = errnoText("bind the UDP port"), false;
    socklen_t length = sizeof(address);
    ::getsockname(m_udp, reinterpret_cast<sockaddr*>(&address), &length);
    m_ports.udp = ntohs(address.sin_port);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = &m_udpPoll;
    return ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_udp, &event) == 0 || (error = errnoText("epoll_ctl"), false);
}

// Returns at once when already opened. Otherwise it creates epoll and the eventfd, registers the
// wake source, then opens the three listeners and the UDP socket in order, stopping at the first
// failure.
bool Server::open(std::string& error) {
    if (m_epoll >= 0) return true;
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_epoll < 0 || m_wake < 0) return error = errnoText("epoll/eventfd"), false;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = &m_wakePoll;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &event);
    return listenOn(m_listeners[0], Channel::Manager, m_config.managerPort, m_ports.manager, error) &&
           listenOn(m_listeners[1], Channel::Query, m_config.queryPort, m_ports.query, error) &&
           listenOn(m_listeners[2], Channel::Trade, m_config.tradePort, m_ports.trade, error) && openUdp(error);
}

// Can be called from any thread. Writing the eventfd breaks a blocked epoll_wait, so the flag is
// seen at the top of the next pass.
void Server::requestStop() {
    m_stopRequested.store(true);
    uint64_t one = 1;
    if (m_wake >= 0) {
        ssize_t ignored = ::write(m_wake, &one, sizeof(one));
        (void)ignored;
    }
}

// The ticket is the posted count after this change. For example, the third post returns 3, and
// waitApplied(3) returns once the loop has run it.
uint64_t Server::post(std::function<void(SimConfig&)> change) {
    uint64_t ticket;
    {
        std::lock_guard<std::mutex> lock(m_postMutex);
        m_posted.push_back(std::move(change));
        ticket = ++m_postedCount;
    }
    uint64_t one = 1;
    ssize_t ignored = ::write(m_wake, &one, sizeof(one));
    (void)ignored;
    return ticket;
}

void Server::waitApplied(uint64_t ticket) {
    std::unique_lock<std::mutex> lock(m_postMutex);
    // Also returns when the loop is not running, so a waiter on a stopped server does not block
    // for ever.
    m_appliedChanged.wait(lock, [&] { return m_appliedCount >= ticket || !m_looping; });
}

// The queue is swapped out under the lock and the changes run without it, so posting threads do
// not wait on them. Every ticket up to the count taken at the swap counts as applied. Read
// interest is synced afterwards because a change may have held or released reads.
void Server::applyPosted() {
    std::vector<std::function<void(SimConfig&)>> changes;
    uint64_t applied;
    {
        std::lock_guard<std::mutex> lock(m_postMutex);
        changes.swap(m_posted);
        applied = m_postedCount;
    }
    for (auto& change : changes) change(m_config);
    if (!changes.empty()) syncReadInterest();
    {
        std::lock_guard<std::mutex> lock(m_postMutex);
        m_appliedCount = applied;
    }
    m_appliedChanged.notify_all();
}

// Marks the loop as running for waitApplied. On exit the flag is cleared and all waiters are
// woken.
void Server::run() {
    {
        std::lock_guard<std::mutex> lock(m_postMutex);
        m_looping = true;
    }
    serve();
    {
        std::lock_guard<std::mutex> lock(m_postMutex);
        m_looping = false;
    }
    m_appliedChanged.notify_all();
}

void Server::serve() {
    epoll_event events[kMaxEvents];
    m_nextHousekeeping = Clock::now() + kHousekeepingPeriod;
    while (!m_stopRequested.load(std::memory_order_relaxed)) {
        applyPosted();
        // With busy polling, epoll_wait never sleeps.
        int timeout = m_config.busyPoll ? 0 : pollTimeoutMs(Clock::now());
        int count = ::epoll_wait(m_epoll, events, kMaxEvents, timeout);
        // On EINTR, count stays -1, so no event is handled and the pass just goes on.
        if (count < 0 && errno != EINTR) {
            std::fprintf(stderr, "counter_sim: %s\n", errnoText("epoll_wait").c_str());
            break;
        }
        for (int i = 0; i < count; ++i) {
            // Every registered data.ptr is a Pollable pointer: a listener, a connection, or the
            // UDP and wake members.
            auto* pollable = static_cast<Pollable*>(events[i].data.ptr);
            switch (pollable->kind) {
                case Pollable::Kind::Listener:
                    acceptAll(*static_cast<Listener*>(pollable));
                    break;
                case Pollable::Kind::Udp:
                    readDatagrams();
                    break;
                case Pollable::Kind::Wake: {
                    uint64_t value;
                    // Reading the eventfd resets its counter; without this, the level-triggered
                    // wake source would fire on every poll.
                    ssize_t ignored = ::read(m_wake, &value, sizeof(value));
                    (void)ignored;
                    break;
                }
                case Pollable::Kind::Connection: {
                    auto* connection = static_cast<Connection*>(pollable);
                    // A connection closed earlier in this batch can still have events pending;
                    // they are ignored.
                    if (connection->dead) break;
                    if (!connection->readArmed) {
                        // Reads are held: only a broken connection is acted on.
                        if (events[i].events & (EPOLLHUP | EPOLLERR)) closeNow(*connection);
                    } else if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
                        onReadable(*connection);
                    }
                    // Writable again: the connection is queued so that its pending output is
                    // retried in this pass.
                    if (!connection->dead && (events[i].events & EPOLLOUT)) markDirty(*connection);
                    break;
                }
            }
        }
        Clock::time_point now = Clock::now();
        // Also runs when any connection has delayed frames, so that those frames leave when due
        // and not only every 50 ms.
        if (now >= m_nextHousekeeping || m_delayedConnections > 0) housekeeping(now);
        // Indexing instead of iterators lets entries pushed during the loop be flushed too.
        // Clearing queuedForFlush first lets a connection marked again during its own flush be
        // queued again.
        for (size_t i = 0; i < m_dirty.size(); ++i) {
            m_dirty[i]->queuedForFlush = false;
            flush(*m_dirty[i]);
        }
        m_dirty.clear();
        // Comes after the flush, because m_dirty and this pass's events may still name dead
        // connections.
        reap();
        publishStats();
    }
}

// Sleeps until the earliest of the next housekeeping and the front of each delayed queue. The 1 ms
// added rounds up the truncated milliseconds, so the wake is never early: 49.6 ms left gives 49 +
// 1 = 50. The result is capped at 1000 ms.
int Server::pollTimeoutMs(Clock::time_point now) const {
    Clock::time_point wake = m_nextHousekeeping;
    if (m_delayedConnections > 0) {
        for (const auto& entry : m_connections) {
            const Connection& connection = *entry.second;
            if (!connection.delayed.empty()) wake = std::min(wake, connection.delayed.front().due);
        }
    }
    if (wake <= now) return 0;
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count() + 1;
    return static_cast<int>(std::min<int64_t>(wait, 1000));
}

// Accepts until accept4 fails on the nonblocking listener. Each connection gets the next serial,
// TCP_NODELAY, and read interest unless its channel's reads are held. When reads are held it is
// registered with no events; epoll still reports hang-up and error, which serve acts on.
void Server::acceptAll(Listener& listener) {
    for (;;) {
        sockaddr_in peer{};
        socklen_t length = sizeof(peer);
        int fd = ::accept4(listener.fd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;  // EAGAIN, or a transient failure: try again on the next event
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        auto connection = std::make_unique<Connection>();
        connection->serial = m_nextSerial++;
        connection->fd = fd;
        connection->channel = listener.channel;
        connection->peer = peer;
        connection->lastSent = connection->lastReceived = Clock::now();
        connection->readArmed = !readsHeld(*connection);
        epoll_event event{};
        event.events = connection->readArmed ? uint32_t{EPOLLIN} : 0u;
        event.data.ptr = static_cast<Pollable*>(connection.get());
        if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) != 0) {
            ::close(fd);
            continue;
        }
        ++m_local.connectionsAccepted;
        if (!m_config.quiet)
            std::fprintf(stderr, "counter_sim: %s conn=%lu accepted from port %u\n", channelName(listener.channel),
                         static_cast<unsigned long>(connection->serial), ntohs(peer.sin_port));
        // The reference is taken before the unique_ptr is moved into the map, and the connection
        // is stored before the Counter hears of it.
        Connection& accepted = *connection;
        m_connections[connection->serial] = std::move(connection);
        m_counter.onAccepted(accepted);
    }
}

// Makes at most kReadsPerEvent recv calls. A read shorter than the free room means the socket is
// drained: with 4096 bytes of room and 1000 read, the loop stops. A return of 0 or a hard error
// closes the connection.
void Server::onReadable(Connection& connection) {
    StreamSink sink(m_counter, connection);
    for (int i = 0; i < kReadsPerEvent && !connection.dead; ++i) {
        FrameReader& reader = connection.reader;
        size_t room = reader.writableBytes();
        ssize_t n = ::recv(connection.fd, reader.writable(), room, 0);
        if (n > 0) {
            // While closing, bytes are still read, so that the peer's close is noticed, but they
            // are discarded.
            if (connection.closeWhenFlushed) continue;  // closing: input is ignored
            reader.commit(static_cast<size_t>(n));
            reader.drain(sink);
            if (static_cast<size_t>(n) < room) break;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
        closeNow(connection);  // peer closed, or a socket error
    }
    // Queues a flush at the end of the pass for any answers the frames produced.
    if (!connection.dead) markDirty(connection);
}

// Reads until recvfrom fails, which on the nonblocking socket means no datagram is waiting. Each
// datagram is committed and drained as one unit, together with its own sender address.
void Server::readDatagrams() {
    for (;;) {
        sockaddr_in peer{};
        socklen_t length = sizeof(peer);
        ssize_t n = ::recvfrom(m_udp, m_udpReader.writable(), m_udpReader.writableBytes(), 0,
                               reinterpret_cast<sockaddr*>(&peer), &length);
        if (n <= 0) return;
        m_udpReader.commit(static_cast<size_t>(n));
        DatagramSink sink(m_counter, peer);
        m_udpReader.drainDatagram(sink);
    }
}

// UDP answers take a server-wide sequence number and are sent at once, without faults. TCP answers
// are dropped when muted; otherwise they take the connection's next sequence number. The held
// rebuild end is checked before the rate limit, and both before noise, oversized frames and delay.
void Server::deliver(const Destination& to, const uint8_t* frame, size_t length) {
    ++m_local.framesSent;
    if (to.udp) {
        uint8_t copy[kMaxFrameBytes];
        std::memcpy(copy, frame, length);
        uint32_t seq = ++m_udpSeqOut;
        std::memcpy(copy + offsetof(COrvoFairRspHeadField, SeqNo), &seq, sizeof(seq));
        ::sendto(m_udp, copy, length, 0, reinterpret_cast<const sockaddr*>(&to.udpPeer), sizeof(to.udpPeer));
        return;
    }
    Connection& connection = *to.connection;
    if (connection.dead) return;
    const ChannelFaults& faults = m_config.faults.of(connection.channel);
    // Muting starts once more frames have arrived than the limit: with muteAfterFrames 3, the
    // answers to the fourth and later frames are dropped. Muted answers consume no sequence
    // number.
    if (faults.muteAnswers && connection.framesIn > faults.muteAfterFrames) {
        ++m_local.answersMuted;
        return;
    }
    uint32_t seq = ++connection.seqOut;
    if (m_config.faults.rebuildHoldMs > 0 && connection.channel == Channel::Query &&
        frame[offsetof(COrvoFairRspHeadField, MessageID)] == msg::kRebuildFinished) {
        // A long replay: the end of the rebuild comes later, the other
        // answers go on meanwhile.
        std::vector<uint8_t> bytes(frame, frame + length);
        std::memcpy(bytes.data() + offsetof(COrvoFairRspHeadField, SeqNo), &seq, sizeof(seq));
        if (connection.delayed.empty()) ++m_delayedConnections;
        connection.delayed.push_back(
            {Clock::now() + std::chrono::milliseconds(m_config.faults.rebuildHoldMs), std::move(bytes)});
        return;
    }
    // Only answers produced while a request is being handled are rate-limited. Heartbeats and
    // released delayed frames go through append directly.
    if (faults.answersPerSecond > 0 && connection.handlingRequest) {
        holdForTurn(connection, faults.answersPerSecond, frame, length, seq);
        return;
    }
    if (faults.garbageBytes == 0 && !faults.oversizedFrame && faults.delayMs == 0) {
        uint8_t stamped[kMaxFrameBytes];  // the common case: straight onto the connection
        std::memcpy(stamped, frame, length);
        std::memcpy(stamped + offsetof(COrvoFairRspHeadField, SeqNo), &seq, sizeof(seq));
        append(connection, stamped, length);
        return;
    }
    // The bytes are laid out as noise, then the optional oversized frame, then the real frame; the
    // sequence number is stamped at frameStart. With 3 noise bytes and an oversized frame,
    // frameStart is 3 + 1100 = 1103.
    std::vector<uint8_t> bytes;
    bytes.reserve(faults.garbageBytes + (faults.oversizedFrame ? kOversizedLength : 0) + length);
    bytes.insert(bytes.end(), faults.garbageBytes, kNoiseByte);
    if (faults.oversizedFrame) {
        // A header announcing a frame longer than any the protocol allows, followed
        // by that many bytes; the client must skip it and find the next frame.
        COrvoFairRspHeadField head;
        fillResponseHeader(head, 0xFF, kOversizedLength, 0, 0, true, 0, m_config.market);
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(&head);
        bytes.insert(bytes.end(), raw, raw + sizeof(head));
        bytes.insert(bytes.end(), kOversizedLength - sizeof(head), kNoiseByte);
    }
    size_t frameStart = bytes.size();
    bytes.insert(bytes.end(), frame, frame + length);
    std::memcpy(bytes.data() + frameStart + offsetof(COrvoFairRspHeadField, SeqNo), &seq, sizeof(seq));

    // The noise and the oversized frame are delayed together with the real frame as one queued
    // entry.
    if (faults.delayMs > 0) {
        if (connection.delayed.empty()) ++m_delayedConnections;
        connection.delayed.push_back({Clock::now() + std::chrono::milliseconds(faults.delayMs), std::move(bytes)});
        return;
    }
    append(connection, bytes.data(), bytes.size());
}

// The answers of the request being handled leave at its turn: one turn per
// request, 1/rate s after the previous one (or now, when the connection has
// been quiet).
void Server::holdForTurn(Connection& connection, uint32_t rate, const uint8_t* frame, size_t length, uint32_t seq) {
    // The turn is fixed by the first answer of a request. At a rate of 4 the turns are 250 ms
    // apart: after a turn at t, a request arriving at t+100 ms answers at t+250 ms, and the next
    // turn is due at t+500 ms.
    if (!connection.turnTaken) {
        const Clock::time_point now = Clock::now();
        connection.answerTurn = std::max(now, connection.nextAnswerTurn);
        connection.nextAnswerTurn =
            connection.answerTurn + std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / rate;
        connection.turnTaken = true;
    }
    std::vector<uint8_t> bytes(frame, frame + length);
    std::memcpy(bytes.data() + offsetof(COrvoFairRspHeadField, SeqNo), &seq, sizeof(seq));
    if (connection.delayed.empty()) ++m_delayedConnections;
    connection.delayed.push_back({connection.answerTurn, std::move(bytes)});
}

// Past the 64 MiB cap the connection is closed and the frame dropped. lastSent counts from
// queueing, so the heartbeat interval is measured from the last answer queued.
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
    m_dirty.push_back(&connection);
}

// Sends until the socket would block; partial sends advance outHead. Once everything is sent, the
// buffer is reset, write interest is dropped, and a connection waiting to close is closed only
// when no delayed frames remain. Otherwise write interest is armed so that EPOLLOUT resumes the
// flush.
void Server::flush(Connection& connection) {
    if (connection.dead) return;
    while (connection.pendingOut() > 0) {
        ssize_t n =
            ::send(connection.fd, connection.out.data() + connection.outHead, connection.pendingOut(), MSG_NOSIGNAL);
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
        // The sent prefix is erased only once it passes 1 MiB, so that a slow reader does not cost
        // a move of the whole buffer after every partial send.
        if (connection.outHead > (1u << 20)) {
            connection.out.erase(connection.out.begin(), connection.out.begin() + connection.outHead);
            connection.outHead = 0;
        }
        setWriteInterest(connection, true);
    }
}

void Server::setWriteInterest(Connection& connection, bool wanted) {
    // Skips the epoll_ctl call when the interest would not change.
    if (connection.writeArmed == wanted) return;
    setInterest(connection, connection.readArmed, wanted);
}

bool Server::readsHeld(const Connection& connection) const {
    return m_config.faults.of(connection.channel).holdReads;
}

// Keeps readArmed and writeArmed in step with what epoll has registered, since both
// setWriteInterest and syncReadInterest rely on them.
void Server::setInterest(Connection& connection, bool read, bool write) {
    epoll_event event{};
    event.events = (read ? uint32_t{EPOLLIN} : 0u) | (write ? uint32_t{EPOLLOUT} : 0u);
    event.data.ptr = static_cast<Pollable*>(&connection);
    ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, connection.fd, &event);
    connection.readArmed = read;
    connection.writeArmed = write;
}

// After a change of faults: connections whose reads were held or released
// ask for input accordingly (level-triggered, so bytes that waited are
// reported at the next poll).
void Server::syncReadInterest() {
    for (auto& entry : m_connections) {
        Connection& connection = *entry.second;
        const bool read = !readsHeld(connection);
        if (!connection.dead && connection.readArmed != read) setInterest(connection, read, connection.writeArmed);
    }
}

// Releases due delayed frames on every call. Idle timeouts and heartbeats are checked only when
// the 50 ms period has passed.
void Server::housekeeping(Clock::time_point now) {
    bool periodic = now >= m_nextHousekeeping;
    if (periodic) m_nextHousekeeping = now + kHousekeepingPeriod;
    for (auto& entry : m_connections) {
        Connection& connection = *entry.second;
        if (connection.dead) continue;
        if (!connection.delayed.empty()) releaseDelayed(connection, now);
        if (!periodic) continue;
        if (m_config.idleTimeoutSec > 0 &&
            now - connection.lastReceived > std::chrono::seconds(m_config.idleTimeoutSec)) {
            if (!m_config.quiet)
                std::fprintf(stderr, "counter_sim: %s conn=%lu silent for %u s; closing\n",
                             channelName(connection.channel), static_cast<unsigned long>(connection.serial),
                             m_config.idleTimeoutSec);
            closeNow(connection);
            continue;
        }
        // Heartbeats go only to connections holding a session that are not closing and not
        // silenced by a fault, once nothing has been sent for heartbeatInterval seconds.
        if (connection.hasSession && !connection.closeWhenFlushed &&
            !m_config.faults.of(connection.channel).noHeartbeat &&
            now - connection.lastSent >= std::chrono::seconds(m_config.heartbeatInterval))
            sendHeartbeat(connection, now);
    }
}

// Releases frames in queue order and stops at the first one not yet due, even if a later entry is
// due. If append closed the connection, closeNow has already cleared the queue and decremented the
// count, hence the early return.
void Server::releaseDelayed(Connection& connection, Clock::time_point now) {
    while (!connection.delayed.empty() && connection.delayed.front().due <= now) {
        std::vector<uint8_t> bytes = std::move(connection.delayed.front().bytes);
        connection.delayed.pop_front();
        append(connection, bytes.data(), bytes.size());
        if (connection.dead) return;
    }
    if (connection.delayed.empty()) --m_delayedConnections;
}

// The frame is a header and one zero byte, stamped here with the next sequence number. It goes to
// append directly, so muting, noise and delays never touch it.
void Server::sendHeartbeat(Connection& connection, Clock::time_point now) {
    uint8_t frame[kResponseHeaderBytes + 1] = {};
    COrvoFairRspHeadField head;
    fillResponseHeader(head, heartbeatId(connection.channel), sizeof(frame), 0, ++connection.seqOut, true, 0,
                       m_config.market);
    std::memcpy(frame, &head, sizeof(head));
    append(connection, frame, sizeof(frame));
    connection.lastSent = now;
    ++m_local.heartbeatsSent;
}

// Serial 0 stands for no connection; dead connections are hidden until they are reaped.
Connection* Server::connection(uint64_t serial) {
    if (serial == 0) return nullptr;
    auto it = m_connections.find(serial);
    return it == m_connections.end() || it->second->dead ? nullptr : it->second.get();
}

// A linear scan that returns the first live trade connection whose remote port, converted to host
// order, equals the given value.
Connection* Server::tradeConnectionFromPort(uint16_t port) {
    for (auto& entry : m_connections) {
        Connection& connection = *entry.second;
        if (!connection.dead && connection.channel == Channel::Trade && ntohs(connection.peer.sin_port) == port)
            return &connection;
    }
    return nullptr;
}

// Calling it again on a dead connection does nothing. Delayed frames are dropped, the descriptor
// is unregistered before it is closed, and the Counter is told. The Connection object stays in the
// map until reap, because events and lists of this pass may still point to it.
void Server::closeNow(Connection& connection) {
    if (connection.dead) return;
    connection.dead = true;
    if (!connection.delayed.empty()) {
        connection.delayed.clear();
        --m_delayedConnections;
    }
    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, connection.fd, nullptr);
    ::close(connection.fd);
    connection.fd = -1;
    m_counter.onClosed(connection);
    if (!m_config.quiet)
        std::fprintf(stderr, "counter_sim: %s conn=%lu closed after %lu frames\n", channelName(connection.channel),
                     static_cast<unsigned long>(connection.serial), static_cast<unsigned long>(connection.framesIn));
    m_dead.push_back(connection.serial);
}

void Server::reap() {
    // Dead connections may still be named by events and lists of this pass;
    // they are freed only once the pass is over.
    for (uint64_t serial : m_dead) m_connections.erase(serial);
    m_dead.clear();
}

// Copies the Counter's counts into m_local and publishes a copy under the stats mutex, which
// stats() reads. Connections closed but not yet reaped are not counted as open.
void Server::publishStats() {
    const CounterStats& counter = m_counter.stats();
    m_local.framesReceived = counter.framesReceived;
    m_local.ordersReceived = counter.ordersReceived;
    m_local.heartbeatsReceived = counter.heartbeatsReceived;
    m_local.loginsGranted = counter.loginsGranted;
    m_local.loginsRefused = counter.loginsRefused;
    m_local.openConnections = m_connections.size() - m_dead.size();
    std::lock_guard<std::mutex> lock(m_statsMutex);
    m_published = m_local;
}

EngineStats Server::stats() const {
    std::lock_guard<std::mutex> lock(m_statsMutex);
    return m_published;
}

}  // namespace counter_sim
