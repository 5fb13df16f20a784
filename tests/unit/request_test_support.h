// A request Host over fakes: transports that record every frame they are
// given (or fail as scripted), a configuration, status, session values and
// templates of its own, and a Spi that records onApiMsg. The request pattern
// runs against it exactly as against the API object.
#ifndef ORVO_TESTS_REQUEST_TEST_SUPPORT_H
#define ORVO_TESTS_REQUEST_TEST_SUPPORT_H

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "OrvoSecuritiesTraderApi.h"
#include "api/api_config.h"
#include "api_text_spi.h"
#include "pipeline/ApiStatus.h"
#include "pipeline/api_disruptor.h"
#include "protocol/OrvoSecuritiesCommStruct.h"
#include "transport/Socket.h"
#include "transport/SocketControl.h"

namespace request_test {

// Records each frame handed to it. failFrom: the sends from that index on
// fail (result -2, errno EPIPE; or -3 without errno when failWithoutErrno).
class RecordingSocket : public Socket {
public:
    // The connection calls are inert: connecting, closing and the local port succeed with fixed
    // values, and getLocalIp hands back the string it was given, so a SocketControl can wrap this
    // transport without any peer.
    int autoConnect(long, bool) override { return 0; }
    int getLocalPort() override { return 0; }
    std::string getLocalIp(std::string& ip) override { return ip; }
    void notifyClose() override {}
    bool Close() override { return true; }
    bool isClose() override { return false; }
    // With answerRequests on, each request frame sent is answered (message
    // id + 1, its RequestId, an empty body) like a counter that reads.
    long recv_data(char* buffer, int size) override {
        // Answers are handed out whole and first in, first out; when none is queued, or the oldest
        // is longer than the caller's buffer, it returns ReceiveNothingNow and leaves that answer
        // queued, so a small read never splits a frame.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_answers.empty() || static_cast<int>(m_answers.front().size()) > size) return ReceiveNothingNow;
        const std::string answer = std::move(m_answers.front());
        m_answers.erase(m_answers.begin());
        std::memcpy(buffer, answer.data(), answer.size());
        return static_cast<long>(answer.size());
    }
    // Only frames sent after the switch is turned on are answered; answers already queued stay
    // queued when it is turned off.
    void answerRequests(bool on) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answerRequests = on;
    }
    int send_warm(const char*, int len) override { return len; }
    int sendn(const char* buf, int len) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        // m_sends counts failed sends too, so with failFrom(2) sends 0 and 1 are recorded and
        // every later one fails. A failed frame is neither recorded nor answered.
        if (m_failFrom >= 0 && static_cast<int>(m_sends) >= m_failFrom) {
            ++m_sends;
            // This path leaves errno as it was, so a caller sees only the result code.
            if (m_failWithoutErrno) return SendFailed;
            errno = EPIPE;
            return -2;
        }
        ++m_sends;
        // One recorded frame is the whole buffer given to sendn, which may hold several requests
        // back to back; queueAnswers walks them.
        m_frames.emplace_back(buf, static_cast<std::size_t>(len));
        if (m_answerRequests) queueAnswers(buf, len);
        return len;
    }
    // A copy is returned under the lock, so a test may inspect the frames while another thread is
    // still sending.
    std::vector<std::string> frames() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }
    std::size_t frameCount() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames.size();
    }
    // The initial index of -1 turns failures off. m_sends is not reset here, so the index counts
    // from the socket's first send.
    void failFrom(int index, bool withoutErrno = false) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failFrom = index;
        m_failWithoutErrno = withoutErrno;
    }

private:
    void queueAnswers(const char* buf, int len) {
        // The packet is walked request by request by each header's MessageLength. The walk stops
        // when fewer bytes than a header remain, or when a header claims less than a header's
        // size, which also stops a zero length from looping forever.
        for (int at = 0; len - at >= static_cast<int>(sizeof(COrvoFairReqHeadField));) {
            COrvoFairReqHeadField request;
            std::memcpy(&request, buf + at, sizeof(request));
            if (request.MessageLength < sizeof(request)) break;
            COrvoFairRspHeadField head{};
            head.ProtocolId = '_';
            // The answer id is the request id plus one, wrapping within uint8_t: request 101 is
            // answered with 102. The RequestId is copied so the reply matches its request.
            head.MessageID = static_cast<uint8_t>(request.MessageID + 1);
            // Each answer is the header followed by 100 zero bytes, with IsLast set, so it is a
            // complete single reply.
            head.MessageLength = sizeof(head) + 100;
            head.RequestId = request.RequestId;
            head.IsLast = 1;
            std::string answer(head.MessageLength, '\0');
            std::memcpy(&answer[0], &head, sizeof(head));
            m_answers.push_back(std::move(answer));
            at += request.MessageLength;
        }
    }

    std::mutex m_mutex;
    std::vector<std::string> m_answers;
    bool m_answerRequests = false;
    std::vector<std::string> m_frames;
    std::size_t m_sends = 0;
    int m_failFrom = -1;
    bool m_failWithoutErrno = false;
};

struct ApiMsg {
    int code;
    std::string text;
};

class RecordingSpi : public ApiTextSpi {
public:
    void onApiText(int ret, const char* text) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back({ret, text});
    }
    std::vector<ApiMsg> messages() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }

private:
    std::mutex m_mutex;
    std::vector<ApiMsg> m_messages;
};

// One fake channel: the SocketControl owns the transport.
struct FakeChannel {
    // The RecordingSocket is allocated here and passed to the SocketControl, which owns it. socket
    // is only a view for the tests and is valid while control lives.
    explicit FakeChannel(int connType) {
        socket = new RecordingSocket;
        control =
            std::make_unique<SocketControl>(connType, true, SocketPeer{"TCP", "127.0.0.1", 1}, false, false, socket);
    }
    RecordingSocket* socket;
    std::unique_ptr<SocketControl> control;
};

// Logged in on every channel, TCP trade channel written directly
// (RecvSendDetach 1), no rebuild.
struct FakeHost {
    // The session values are set before InitBuf, because InitBuf is given the variables.
    FakeHost() {
        config.RecvSendDetach = 1;
        config.OperWay = '7';
        variables.seqNo = 1;
        variables.m_market_id = '1';
        variables.m_trade_type = '1';
        templates.InitBuf(true, variables);
        status.tradeStatus.ready = true;
        status.queryStatus.ready = true;
        status.managerStatus.ready = true;
    }

    ApiConfigParam config;
    ApiStatus status;
    ApiVariable variables;
    ApiBuf templates{};
    FakeChannel tcp{kConnTypeTcp};
    // The UDP channel is built even though hasUdp is false, so a test enables it by flipping the
    // flag alone.
    FakeChannel udp{kConnTypeUdp};
    FakeChannel query{kConnTypeTcp};
    FakeChannel manager{kConnTypeTcp};
    bool hasTcp = true;
    bool hasUdp = false;
    bool hasQuery = true;
    bool hasManager = true;
    // Until a test sets a ring, sender() returns nullptr.
    ApiOrderReqSend* ring = nullptr;
    RecordingSpi recorder;
    bool spiRegistered = true;
    std::mutex lock;
};

// The Host view of a FakeHost (the names the pattern calls).
struct Host {
    // Host holds only a reference, so the FakeHost must outlive it. Each accessor reads the flags
    // when it is called, so changing hasTcp or spiRegistered between calls changes what the
    // pattern sees next.
    FakeHost& f;
    const ApiConfigParam& config() { return f.config; }
    ApiStatus& status() { return f.status; }
    ApiVariable& variables() { return f.variables; }
    ApiBuf& templates() { return f.templates; }
    // A channel flagged absent is reported as nullptr.
    SocketControl* tradeTcp() { return f.hasTcp ? f.tcp.control.get() : nullptr; }
    SocketControl* tradeUdp() { return f.hasUdp ? f.udp.control.get() : nullptr; }
    SocketControl* queryTcp() { return f.hasQuery ? f.query.control.get() : nullptr; }
    SocketControl* managerTcp() { return f.hasManager ? f.manager.control.get() : nullptr; }
    ApiOrderReqSend* sender() { return f.ring; }
    OrvoSecuritiesTraderSpi* spi() { return f.spiRegistered ? &f.recorder : nullptr; }
    std::mutex& mutex() { return f.lock; }
};

// The frame's bytes are read in place. The frame must be at least a header long, and the reference
// is valid only while the string lives unchanged.
inline const COrvoFairReqHeadField& headOf(const std::string& frame) {
    return *reinterpret_cast<const COrvoFairReqHeadField*>(frame.data());
}

template <class Record>
Record bodyOf(const std::string& frame, std::size_t at = 0) {
    Record record;
    std::memcpy(&record, frame.data() + at + sizeof(COrvoFairReqHeadField), sizeof record);
    return record;
}

}  // namespace request_test

#endif  // ORVO_TESTS_REQUEST_TEST_SUPPORT_H
