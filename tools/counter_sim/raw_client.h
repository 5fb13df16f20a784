// A raw client of one counter channel over loopback, for tests and
// benchmarks: it stamps request headers with the session it was granted,
// keeps its own sequence numbers, and cuts response frames the way a client
// library does (skipping noise and frames announcing more than 1024 bytes).
// It uses the public record headers only.
#ifndef ORVO_COUNTER_SIM_RAW_CLIENT_H
#define ORVO_COUNTER_SIM_RAW_CLIENT_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "OrvoSecuritiesUserApiStruct.h"

namespace counter_sim {

template <size_t N>
void putText(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(N, text.size()));
}
template <size_t N>
std::string getText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}
template <size_t N>
std::string getText(const unsigned char (&field)[N]) {
    return getText(reinterpret_cast<const char(&)[N]>(field));
}

struct RawFrame {
    COrvoFairRspHeadField head{};
    std::vector<uint8_t> body;
    template <class Record>
    Record as() const {
        Record record{};
        std::memcpy(&record, body.data(), std::min(sizeof(Record), body.size()));
        return record;
    }
};

class RawClient {
public:
    explicit RawClient(uint16_t port, const char* address = "127.0.0.1") {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        inet_pton(AF_INET, address, &to.sin_addr);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0;
        int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    }
    ~RawClient() {
        if (m_fd >= 0) ::close(m_fd);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return m_connected; }
    int fd() const { return m_fd; }
    uint16_t localPort() const {
        sockaddr_in address{};
        socklen_t length = sizeof(address);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.sin_port);
    }

    // Header values of the next requests (the library's values before login).
    int16_t session = 256;
    uint16_t token = 0xFFFF;
    uint32_t seq = 1;

    // Appends one complete request frame to `out`.
    template <class Record>
    void appendFrame(std::vector<uint8_t>& out, uint8_t id, const Record& record, int32_t requestId,
                     size_t bodyBytes = sizeof(Record)) {
        COrvoFairReqHeadField head{};
        head.ProtocolId = '_';
        head.MessageID = id;
        head.MessageLength = static_cast<uint16_t>(sizeof(head) + bodyBytes);
        head.SessionId = session;
        head.Token = token;
        head.SeqNo = seq++;
        head.RequestId = requestId;
        size_t start = out.size();
        out.resize(start + sizeof(head) + bodyBytes, 0);
        std::memcpy(&out[start], &head, sizeof(head));
        std::memcpy(&out[start + sizeof(head)], &record, std::min(sizeof(Record), bodyBytes));
    }
    template <class Record>
    std::vector<uint8_t> frame(uint8_t id, const Record& record, int32_t requestId) {
        std::vector<uint8_t> out;
        appendFrame(out, id, record, requestId);
        return out;
    }
    template <class Record>
    bool send(uint8_t id, const Record& record, int32_t requestId = 1) {
        return sendRaw(frame(id, record, requestId));
    }
    bool sendRaw(const std::vector<uint8_t>& bytes) { return sendRaw(bytes.data(), bytes.size()); }
    bool sendRaw(const uint8_t* data, size_t length) {
        while (length > 0) {
            ssize_t n = ::send(m_fd, data, length, MSG_NOSIGNAL);
            if (n <= 0) return false;
            data += n;
            length -= static_cast<size_t>(n);
        }
        return true;
    }

    // The next response frame; false on time-out or when the counter closed.
    // A time-out of 0 takes only what has already arrived, without waiting.
    bool read(RawFrame& frame, int timeoutMs) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (cut(frame)) {
                if (skipHeartbeats && frame.head.MessageID >= 2 && frame.head.MessageID <= 6) {
                    ++heartbeats;
                    continue;
                }
                return true;
            }
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if ((left.count() <= 0 && timeoutMs > 0) || !fill(std::max(0, static_cast<int>(left.count()))))
                return false;
        }
    }

    // Counts response frames without copying them (benchmarks): returns how
    // many complete frames arrived, reading until at least `wanted` did.
    size_t drainFrames(size_t wanted, int timeoutMs) {
        size_t frames = 0;
        while (frames < wanted) {
            size_t pos = 0;
            while (m_buffer.size() - pos >= 4) {
                uint16_t length;
                std::memcpy(&length, &m_buffer[pos + 2], 2);
                if (length < 20 || m_buffer.size() - pos < length) break;
                pos += length;
                ++frames;
            }
            m_buffer.erase(m_buffer.begin(), m_buffer.begin() + pos);
            if (frames >= wanted || !fill(timeoutMs)) break;
        }
        return frames;
    }

    bool skipHeartbeats = true;
    size_t garbage = 0;    // noise bytes skipped
    size_t oversized = 0;  // frames announcing an impossible length
    size_t heartbeats = 0;
    bool closed = false;

private:
    bool cut(RawFrame& frame) {
        for (;;) {
            size_t start = 0;
            while (start < m_buffer.size() && m_buffer[start] != '_') ++start;
            garbage += start;
            m_buffer.erase(m_buffer.begin(), m_buffer.begin() + start);
            if (m_buffer.size() < 4) return false;
            uint16_t length;
            std::memcpy(&length, &m_buffer[2], 2);
            if (length > 1024 || length < 20) {
                ++oversized;
                m_buffer.erase(m_buffer.begin(), m_buffer.begin() + 4);
                continue;
            }
            if (m_buffer.size() < length) return false;
            std::memcpy(&frame.head, m_buffer.data(), sizeof(frame.head));
            frame.body.assign(m_buffer.begin() + 20, m_buffer.begin() + length);
            m_buffer.erase(m_buffer.begin(), m_buffer.begin() + length);
            return true;
        }
    }

    bool fill(int timeoutMs) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return false;
        uint8_t chunk[65536];
        ssize_t n = ::recv(m_fd, chunk, sizeof(chunk), 0);
        if (n <= 0) {
            closed = true;
            return false;
        }
        m_buffer.insert(m_buffer.end(), chunk, chunk + n);
        return true;
    }

    int m_fd = -1;
    bool m_connected = false;
    std::vector<uint8_t> m_buffer;
};

// Opens a raw trade session of `account` the way a client library does: a
// query client logs in (message 13), then a trade client takes over the
// session the login granted and initialises the trader (17). `trade` stays
// empty when the login is refused or unanswered within `timeoutMs`; true when
// the trader initialisation is answered (18).
inline bool openTradeSession(uint16_t queryPort, uint16_t tradePort, const std::string& account, int timeoutMs,
                             std::unique_ptr<RawClient>& query, std::unique_ptr<RawClient>& trade) {
    query = std::make_unique<RawClient>(queryPort);
    COrvoReqUserLoginField login{};
    putText(login.AccountID, account);
    query->send(13, login, 1);
    RawFrame answer;
    if (!query->read(answer, timeoutMs) || answer.head.ErrorId != 0) return false;
    const auto granted = answer.as<COrvoRspUserLoginField>();
    trade = std::make_unique<RawClient>(tradePort);
    trade->session = granted.SessionId;
    trade->token = granted.Token;
    trade->seq = query->seq;
    COrvoReqInitTraderField init{};
    putText(init.AccountID, account);
    trade->send(17, init, 2);
    return trade->read(answer, timeoutMs) && answer.head.MessageID == 18;
}

}  // namespace counter_sim

#endif  // ORVO_COUNTER_SIM_RAW_CLIENT_H
