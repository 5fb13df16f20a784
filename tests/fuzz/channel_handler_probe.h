// Plays a byte stream to one response handler of the API object as if the
// counter had sent it: the stream is cut by the frame reader, in pieces of
// varying size, and every whole frame goes through the handler's dispatch
// into a callback object that formats what it is given. The object is built
// once per process; each input starts from the channel state its first byte
// selects, so the answers that move the session (logins, logouts, trader
// initialisation) are reached in every state.
#ifndef ORVO_CHANNEL_HANDLER_PROBE_H
#define ORVO_CHANNEL_HANDLER_PROBE_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "api/OrvoSecuritiesCommApi.h"
#include "protocol/frame_reader.h"
#include "transport/SocketControl.h"

// A transport whose received bytes come from a buffer; sends succeed and go
// nowhere.
class ScriptedSocket : public Socket {
public:
    void load(const uint8_t* data, std::size_t size, std::size_t piece) {
        m_data = data;
        m_size = size;
        m_pos = 0;
        m_piece = piece == 0 ? 1 : piece;
        m_reader.reset();
    }
    int autoConnect(long, bool) override { return -1; }
    int getLocalPort() override { return 0; }
    std::string getLocalIp(std::string& ip) override {
        ip = "127.0.0.1";
        return ip;
    }
    void notifyClose() override {}
    bool Close() override { return true; }
    bool isClose() override { return false; }
    long recv_data(char* buf, int) override {
        Source source{*this};
        return m_reader.readFrame(source, buf, false);
    }
    int send_warm(const char*, int len) override { return len; }
    int sendn(const char*, int len) override { return len; }

private:
    struct Source : ByteSource {
        explicit Source(ScriptedSocket& owner) : socket(owner) {}
        long readSome(char* dst, std::size_t capacity) override {
            if (socket.m_pos >= socket.m_size) return StreamClosed;
            std::size_t n = socket.m_size - socket.m_pos;
            if (n > capacity) n = capacity;
            if (n > socket.m_piece) n = socket.m_piece;
            std::memcpy(dst, socket.m_data + socket.m_pos, n);
            socket.m_pos += n;
            return static_cast<long>(n);
        }
        ScriptedSocket& socket;
    };
    struct QuietSink : FrameReportSink {
        void garbage(const char*, std::size_t, std::size_t) override {}
        void oversized(unsigned) override {}
        void streamEnded(long, int) override {}
    };

    const uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_pos = 0;
    std::size_t m_piece = 1;
    QuietSink m_sink;
    FrameReader m_reader{&m_sink};
};

// Formats every message text the library hands over, so that a bad format
// argument shows.
class FormattingSpi : public OrvoSecuritiesTraderSpi {
public:
    void onApiMsg(int, const char* format, ...) override {
        char text[1024];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof(text), format, args);
        va_end(args);
    }
};

struct ChannelHandlerProbe {
    enum class Handler { Manager, Query, Trade, Common };

    // spi: the callback object (null: one that only formats message texts).
    explicit ChannelHandlerProbe(Handler handler, OrvoSecuritiesTraderSpi* spi = nullptr) : m_handler(handler) {
        m_api.registerSpi(spi != nullptr ? spi : &m_spi);
        m_socket = new ScriptedSocket;  // owned by the channel from here on
        const SocketPeer peer("TCP", "127.0.0.1", 1);
        owner().adopt(std::make_unique<SocketControl>(kConnTypeTcp, false, peer, false, false, m_socket));
    }

    // Byte 0: bit 0 the channel is logged in, bit 1 its login answer is
    // awaited, bit 2 automatic re-login, bit 3 order returns made from fills,
    // bit 4 a logout is under way, bits 5-7 the size of the pieces the stream
    // arrives in (1 to 8 times 37 bytes). The rest is the stream.
    // Returns the number of frames handled.
    int run(const uint8_t* data, std::size_t size) {
        if (size < 1) return 0;
        const uint8_t mode = data[0];
        ApiConfigParam& config = m_api.m_config.aloneWithTheObject();
        config.AutoReLogin = (mode & 4) ? 1 : 0;
        config.AutoReLoginRspSwitch = (mode & 4) ? 1 : 0;
        config.CreateRtnOrderByRtnTrade = (mode & 8) ? 1 : 0;
        m_api.apiStatus.canReLogin = NO;
        m_socket->load(data + 1, size - 1, 37u * (1u + (mode >> 5)));
        // Each frame is handled from the selected state, so that a frame
        // which raises an error flag does not hide the ones after it.
        int frames = 0;
        for (; frames < 1 << 20; ++frames) {
            setState(mode);
            if (handle() <= 0) break;
        }
        return frames;
    }

private:
    ChannelOwner& owner() {
        switch (m_handler) {
            case Handler::Manager:
                return m_api.m_managerSession.owner();
            case Handler::Query:
                return m_api.m_querySession.owner();
            case Handler::Trade:
                return m_api.m_tradeSession.owner();
            case Handler::Common:
                return m_api.m_commonSession.owner();
        }
        return m_api.m_querySession.owner();
    }
    StatusBase& status() {
        switch (m_handler) {
            case Handler::Manager:
                return m_api.apiStatus.managerStatus;
            case Handler::Query:
                return m_api.apiStatus.queryStatus;
            case Handler::Trade:
                return m_api.apiStatus.tradeStatus;
            case Handler::Common:
                return m_api.m_common_Status;
        }
        return m_api.apiStatus.queryStatus;
    }
    void setState(uint8_t mode) {
        StatusBase& st = status();
        st.apiSocketError = false;
        st.serverSocketError = false;
        st.ready = (mode & 1) != 0;
        st.loginStatusBase = (mode & 2) ? SendLoginIng : LoginInit;
        st.logoutStatusBase = (mode & 16) ? SendLogoutIng : LogoutInit;
        // The trade initialisation answer on the query channel checks the
        // trade channel's progress.
        m_api.apiStatus.tradeStatus.loginStatusBase = (mode & 2) ? SendLoginIng : LoginInit;
        m_api.m_commonThrdRunning = true;
    }
    long handle() {
        switch (m_handler) {
            case Handler::Manager:
                return m_api.ManagerQueryTcpHandler();
            case Handler::Query:
                return m_api.QueryTcpHandler();
            case Handler::Trade:
                return m_api.TradeTcpHandler();
            case Handler::Common:
                return m_api.CommonFunTcpHandler();
        }
        return 0;
    }

    Handler m_handler;
    FormattingSpi m_spi;
    OrvoSecuritiesCommApi m_api;
    ScriptedSocket* m_socket = nullptr;
};

// The entry point of one target.
#define ORVO_CHANNEL_HANDLER_FUZZ(handler)                                    \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { \
        static ChannelHandlerProbe probe(handler);                            \
        probe.run(data, size);                                                \
        return 0;                                                             \
    }

#endif  // ORVO_CHANNEL_HANDLER_PROBE_H
