// Arbitrary bytes into the counter simulator: its frame reader, its checks
// and every desk behind them, without sockets. The input is a series of
// chunks, each [channel byte][length byte][bytes], fed to one of three
// connections (manager, query, trade) or the UDP port. Every answer the
// simulator produces must be a well-formed response frame.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "counter_sim/counter.h"
#include "counter_sim/frame_reader.h"

namespace {

using namespace counter_sim;

// Stands in for the server's sockets: three fixed connections (manager, query, trade) and a set of
// ports, with outgoing frames checked instead of sent.
class FakeIo final : public CounterIo {
public:
    Connection connections[3];

    FakeIo() {
        const Channel channels[3] = {Channel::Manager, Channel::Query, Channel::Trade};
        for (int i = 0; i < 3; ++i) {
            // Serials start at 1, so connection(serial) finds index serial - 1, and serial 0 or
            // anything above 3 finds nothing.
            connections[i].serial = static_cast<uint64_t>(i + 1);
            connections[i].channel = channels[i];
            // The peers get ports 40000, 40001 and 40002, but tradeConnectionFromPort compares
            // only against the trade connection's 40002.
            connections[i].peer.sin_port = htons(static_cast<uint16_t>(40000 + i));
        }
        ports_.manager = 1;
        ports_.query = 2;
        ports_.trade = 3;
        ports_.udp = 4;
    }

    void deliver(const Destination& to, const uint8_t* frame, size_t length) override {
        // Any answer shorter than its header, longer than kMaxFrameBytes, with a wrong protocol
        // byte, with a header length that differs from the bytes handed over, or with neither a
        // UDP nor a connection destination aborts the run, and the fuzzer keeps that input.
        COrvoFairRspHeadField head;
        if (length < sizeof(head) || length > kMaxFrameBytes) std::abort();
        std::memcpy(&head, frame, sizeof(head));
        if (head.ProtocolId != kProtocolByte || head.MessageLength != length) std::abort();
        if (!to.udp && !to.connection) std::abort();
    }
    Connection* connection(uint64_t serial) override {
        // A closed connection is reported as absent, so the counter cannot address it again by
        // serial.
        return serial >= 1 && serial <= 3 && !connections[serial - 1].dead ? &connections[serial - 1] : nullptr;
    }
    Connection* tradeConnectionFromPort(uint16_t port) override {
        return ntohs(connections[2].peer.sin_port) == port ? &connections[2] : nullptr;
    }
    void closeNow(Connection& connection) override {
        // Closing twice returns early, so onClosed runs at most once per connection.
        if (connection.dead) return;
        connection.dead = true;
        if (counter) counter->onClosed(connection);  // as the server does: the login ends with it
    }
    // Set only after the Counter is built, because the Counter needs this FakeIo when it is
    // constructed; a close before then marks the connection dead without telling the counter.
    Counter* counter = nullptr;
    const Ports& ports() const override { return ports_; }

private:
    Ports ports_;
};

// Routes the reader's output into the counter: a null connection means the UDP port, with a zeroed
// AF_INET peer as the sender.
class Sink final : public FrameSink {
public:
    Sink(Counter& counter, Connection* connection) : counter_(counter), connection_(connection) {
        peer_.sin_family = AF_INET;
    }
    void onFrame(const uint8_t* frame, size_t length) override {
        if (connection_)
            counter_.onFrame(*connection_, frame, length);
        else
            counter_.onDatagramFrame(peer_, frame, length);
    }
    // Stream violations carry the connection, which is null for the UDP port, and the count of
    // dropped bytes or the bad length.
    void onGarbage(size_t count) override { counter_.onStreamViolation(connection_, Violation::ProtocolByte, count); }
    void onBadLength(uint32_t length) override { counter_.onStreamViolation(connection_, Violation::Length, length); }

private:
    Counter& counter_;
    Connection* connection_;
    sockaddr_in peer_{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SimConfig config;
    config.quiet = true;
    config.logViolations = false;
    config.sessionSeed = 1;  // reproducible tokens
    // Byte 0 configures the run: its high bit selects strict mode and its value mod 5 the order
    // mode. For example, 0x87 gives strict mode and 135 % 5 = 0. Chunks start at byte 1.
    config.strict = size > 0 && (data[0] & 0x80);
    config.orderMode = static_cast<OrderMode>(size > 0 ? data[0] % 5 : 0);
    FakeIo io;
    ViolationCounters violations;
    Counter counter(config, io, violations);
    io.counter = &counter;
    FrameReader udpReader;

    size_t pos = 1;
    // Each chunk needs its two header bytes. A length beyond the remaining input is clipped: with
    // 5 bytes left and a length of 200, 5 bytes are fed and pos reaches size.
    while (pos + 2 <= size) {
        uint8_t target = data[pos] % 4;
        size_t length = data[pos + 1];
        pos += 2;
        if (length > size - pos) length = size - pos;
        // One UDP reader serves every UDP chunk, so bytes left over from one chunk stay in it when
        // the next chunk is appended.
        if (target == 3) {
            udpReader.append(data + pos, length);
            Sink sink(counter, nullptr);
            udpReader.drainDatagram(sink);
        } else {
            Connection& connection = io.connections[target];
            // A chunk sent to a closed connection is dropped, but pos still moves past its bytes.
            if (!connection.dead) {
                connection.reader.append(data + pos, length);
                Sink sink(counter, &connection);
                connection.reader.drain(sink);
            }
        }
        pos += length;
    }
    return 0;
}
