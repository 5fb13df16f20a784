// Receiving a burst of frames over loopback TCP: the frame reader's bulk reads
// against the reference method of one recv per byte. Both cut the same frames;
// the table shows the time per burst and the recv calls per frame.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "protocol/frame_reader.h"

namespace {

// Sixteen frames of 120 bytes make one send of 1920 bytes per iteration.
constexpr int kBurst = 16;
constexpr unsigned kFrameLength = 120;  // an order answer

struct LoopbackPair {
    int sender = -1;
    int receiver = -1;

    // Binding port 0 lets the kernel pick a free port, which getsockname reads back; the blocking
    // connect completes against the backlog of one before accept takes it, and the listener is
    // then closed.
    LoopbackPair() {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t size = sizeof(address);
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
        listen(listener, 1);
        receiver = socket(AF_INET, SOCK_STREAM, 0);
        connect(receiver, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        sender = accept(listener, nullptr, nullptr);
        close(listener);
        const int on = 1;
        // Without Nagle's delay each burst leaves at once instead of waiting for earlier data to
        // be acknowledged.
        setsockopt(sender, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    }
    ~LoopbackPair() {
        close(sender);
        close(receiver);
    }
};

// recv with MSG_DONTWAIT, at most `maxPerRead` bytes per call.
class RecvSource : public ByteSource {
public:
    RecvSource(int fd, std::size_t maxPerRead) : m_fd(fd), m_maxPerRead(maxPerRead) {}
    // Every call is counted, empty ones too, so recv_per_frame includes polls that found nothing;
    // with MSG_DONTWAIT an empty socket gives a negative result, mapped to StreamNoData, while 0
    // means the peer closed.
    long readSome(char* dst, std::size_t capacity) override {
        ++calls;
        const ssize_t got = recv(m_fd, dst, capacity < m_maxPerRead ? capacity : m_maxPerRead, MSG_DONTWAIT);
        if (got > 0) return got;
        return got == 0 ? StreamClosed : StreamNoData;
    }
    std::size_t calls = 0;

private:
    int m_fd;
    std::size_t m_maxPerRead;
};

// Header: '_', message id 102, then the length little-endian, so 120 gives the bytes 120 and 0;
// the rest is filler.
std::string burst() {
    std::string frame(kFrameLength, 'b');
    frame[0] = '_';
    frame[1] = 102;
    frame[2] = static_cast<char>(kFrameLength & 0xFF);
    frame[3] = static_cast<char>(kFrameLength >> 8);
    std::string all;
    for (int i = 0; i < kBurst; ++i) all += frame;
    return all;
}

void receiveBursts(benchmark::State& state, std::size_t maxPerRead) {
    LoopbackPair pair;
    RecvSource source(pair.receiver, maxPerRead);
    FrameReader reader;
    const std::string bytes = burst();
    char frame[kMaxFrameLength];
    std::size_t frames = 0;
    for (auto _ : state) {
        // A short or failed send would leave the reader waiting for bytes that never arrive, so
        // the run stops.
        if (send(pair.sender, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
            state.SkipWithError("send failed");
            break;
        }
        for (int i = 0; i < kBurst; ++i) {
            // Each burst must yield exactly sixteen frames of 120 bytes.
            if (reader.readFrame(source, frame, true) != static_cast<long>(kFrameLength)) {
                state.SkipWithError("bad frame");
                return;
            }
        }
        frames += kBurst;
    }
    // With one byte per recv, each 120-byte frame needs at least 120 calls, so the reference row
    // reads 120 or more.
    state.counters["recv_per_frame"] = frames ? static_cast<double>(source.calls) / static_cast<double>(frames) : 0;
}

void BM_ReceiveBurst_FrameReaderBulk(benchmark::State& state) {
    receiveBursts(state, FrameReader::kBufferSize);
}
void BM_ReceiveBurst_ReferenceOneBytePerRecv(benchmark::State& state) {
    receiveBursts(state, 1);
}

BENCHMARK(BM_ReceiveBurst_FrameReaderBulk);
BENCHMARK(BM_ReceiveBurst_ReferenceOneBytePerRecv);

}  // namespace

BENCHMARK_MAIN();
