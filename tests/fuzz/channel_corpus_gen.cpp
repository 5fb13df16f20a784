// Writes the seed corpora of the channel handler fuzzing targets from real
// frames of the counter simulator: it logs in on each channel over loopback,
// sends a few requests, and stores what the counter answered (heartbeats
// included) as one stream per file, behind the probe's mode byte.
//
//   channel_corpus_gen <tests/fuzz/corpus>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "OrvoSecuritiesUserApiStruct.h"
#include "counter_sim/counter_engine.h"
#include "counter_sim/raw_client.h"

namespace {

using counter_sim::RawClient;
using counter_sim::RawFrame;

// The only account configured in the simulator below. Every login and query here names it.
constexpr char kAccount[] = "100200300400";
constexpr char kPassword[] = "pw123456";

// Frames read back as bytes, as they came off the wire.
struct Capture {
    // Each frame's header bytes followed by its body, appended in read order so the file replays
    // as one continuous stream.
    std::vector<uint8_t> bytes;
    RawFrame last;
    // Reads count frames, each with 2000 passed as RawClient::read's wait. It returns false at the
    // first frame that does not arrive, keeping the bytes of the frames before it.
    bool read(RawClient& client, int count = 1) {
        for (int i = 0; i < count; ++i) {
            if (!client.read(last, 2000)) return false;
            // The header is copied as its in-memory bytes, so the stream follows this build's
            // layout of the header struct.
            const auto* head = reinterpret_cast<const uint8_t*>(&last.head);
            bytes.insert(bytes.end(), head, head + sizeof(last.head));
            bytes.insert(bytes.end(), last.body.begin(), last.body.end());
        }
        return true;
    }
};

// The file holds the mode byte and then the stream, which the probe reads as channel state and
// frames. ofstream does not create the target directory, and the printed size counts the mode
// byte.
bool write(const std::string& dir, const std::string& target, const std::string& name, uint8_t mode,
           const std::vector<uint8_t>& stream) {
    const std::string path = dir + "/" + target + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.put(static_cast<char>(mode));
    out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    std::printf("%s: %zu bytes\n", path.c_str(), stream.size() + 1);
    // False when the file could not be opened or written.
    return static_cast<bool>(out);
}

// A limit order at a fixed price for the one configured security. Only the local id, direction and
// volume vary between calls.
COrvoReqOrderInsertField order(uint32_t localId, char direction, uint32_t volume) {
    COrvoReqOrderInsertField record{};
    record.UserLocalID = localId;
    counter_sim::putText(record.SecuritiesID, "600000");
    record.Direction = direction;
    record.LimitPrice = 10.5;
    record.Volume = volume;
    record.OrderType = '0';
    record.TimeCondition = '0';
    record.Operway = '1';
    return record;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    counter_sim::SimConfig config;
    config.quiet = true;
    config.accounts.push_back({kAccount, kPassword, 1000000.0, {{"600000", 10000}}});
    // Partial mode answers each order with several frames, which is why nine reads follow the
    // three orders.
    config.orderMode = counter_sim::OrderMode::Partial;
    counter_sim::CounterEngine engine(config);
    // Nothing is written if the simulator does not start.
    if (!engine.start()) return 1;
    const counter_sim::Ports ports = engine.ports();
    bool ok = true;
    // Modes: 0x03 logged in and awaiting an answer; 0x0F also re-login and
    // order returns from fills; 0x12 a logout under way.

    // Manager: login, transfer with its push, fund query, records, logout.
    {
        RawClient manager(ports.manager);
        Capture capture;
        COrvoReqUserLoginManagerField login{};
        counter_sim::putText(login.AccountID, kAccount);
        counter_sim::putText(login.Password, kPassword);
        login.Market = '2';
        manager.send(11, login, 3);
        ok &= capture.read(manager);
        const auto answer = capture.last.as<COrvoRspUserLoginManagerField>();
        // The session and token from the login answer are set on the client for the requests that
        // follow.
        manager.session = answer.SessionId;
        manager.token = answer.Token;
        COrvoReqBTCapTransferManagerField transfer{};
        counter_sim::putText(transfer.AccountID, kAccount);
        transfer.Fundamt = 2500.5;
        transfer.Direction = '1';
        manager.send(15, transfer, 4);
        ok &= capture.read(manager, 2);
        COrvoReqQryClientAccountFundManagerField fund{};
        counter_sim::putText(fund.AccountID, kAccount);
        manager.send(19, fund, 5);
        COrvoReqQryBTCapTransferManagerField records{};
        manager.send(17, records, 6);
        ok &= capture.read(manager, 2);
        // 0x03 sets bits 0 and 1, so the probe replays this stream from a logged-in channel
        // awaiting its login answer. Bits 5-7 are zero, so the pieces are 37 bytes.
        ok &= write(dir, "manager_channel_fuzz", "session", 0x03, capture.bytes);
        COrvoReqUserLogoutManagerField logout{};
        counter_sim::putText(logout.AccountID, kAccount);
        manager.send(13, logout, 8);
        Capture bye;
        ok &= bye.read(manager);
        // 0x13 adds bit 4, a logout under way, to the logged-in and awaiting bits. That is the
        // state the logout answer is handled in.
        ok &= write(dir, "manager_channel_fuzz", "logout", 0x13, bye.bytes);

        // The common-function answer comes on a manager connection of its own.
        RawClient common(ports.manager);
        COrvoReqAccountInitField init{};
        counter_sim::putText(init.AccountID, kAccount);
        counter_sim::putText(init.Password, kPassword);
        init.Market = '1';
        common.send(21, init, 9);
        Capture answerCapture;
        ok &= answerCapture.read(common);
        // Mode 0x00 replays the answer to a channel that is neither logged in nor awaiting
        // anything.
        ok &= write(dir, "common_channel_fuzz", "account_init", 0x00, answerCapture.bytes);
    }

    // Query and trade: login, trader initialisation on both, orders with
    // their answers, returns and fills, queries.
    {
        RawClient query(ports.query);
        RawClient trade(ports.trade);
        Capture q;
        COrvoReqUserLoginField login{};
        counter_sim::putText(login.AccountID, kAccount);
        counter_sim::putText(login.Password, kPassword);
        login.ProtocolFlag = '1';
        query.send(13, login, 7);
        ok &= q.read(query);
        const auto answer = q.last.as<COrvoRspUserLoginField>();
        // Both channels share the query login's session and token, and the trade client continues
        // the query client's sequence numbering.
        query.session = trade.session = answer.SessionId;
        query.token = trade.token = answer.Token;
        trade.seq = query.seq;
        COrvoReqInitTraderField initTrader{};
        counter_sim::putText(initTrader.AccountID, kAccount);
        counter_sim::putText(reinterpret_cast<char(&)[15]>(initTrader.TradeDestIp), "127.0.0.1");
        // Points trader initialisation at the running simulator's own trade port.
        initTrader.TradeDestPort = ports.trade;
        Capture t;
        trade.send(17, initTrader, 9);
        ok &= t.read(trade);
        for (uint32_t i = 0; i < 3; ++i) trade.send(101, order(100 + i, '1', 200), 20 + static_cast<int>(i));
        // Partial mode: answer, accepted return, one fill per order.
        ok &= t.read(trade, 9);
        COrvoReqOrderActionField cancel{};
        cancel.UserLocalID = 200;
        cancel.OrigUserLocalID = 100;
        trade.send(103, cancel, 30);
        // Unlike the other reads, this result does not enter ok, so the orders file is written
        // even if the cancel's frames do not come.
        t.read(trade, 2);
        ok &= write(dir, "trade_channel_fuzz", "orders", 0x03, t.bytes);
        // The same stream again under 0x0F, which also sets bit 2, automatic re-login, and bit 3,
        // order returns made from fills.
        ok &= write(dir, "trade_channel_fuzz", "orders_from_fills", 0x0F, t.bytes);

        COrvoReqQryClientAccountField fund{};
        counter_sim::putText(fund.AccountID, kAccount);
        query.send(23, fund, 30);
        ok &= q.read(query);
        COrvoReqQryPositionField position{};
        counter_sim::putText(position.AccountID, kAccount);
        query.send(25, position, 31);
        ok &= q.read(query);
        COrvoReqQryOrderField orders{};
        query.send(19, orders, 32);
        ok &= q.read(query, 3);
        ok &= write(dir, "query_channel_fuzz", "session", 0x03, q.bytes);
        // 0x07 adds bit 2, automatic re-login, to the logged-in and awaiting state.
        ok &= write(dir, "query_channel_fuzz", "session_relogin", 0x07, q.bytes);
        COrvoReqUserLogoutField logout{};
        counter_sim::putText(logout.AccountID, kAccount);
        query.send(15, logout, 40);
        Capture bye;
        ok &= bye.read(query);
        // 0x11 sets bits 0 and 4: logged in with a logout under way, and no login answer awaited.
        ok &= write(dir, "query_channel_fuzz", "logout", 0x11, bye.bytes);
    }
    engine.stop();
    // Exits 1 if the simulator's answers fell short or any file failed, even though the other
    // files were still written.
    return ok ? 0 : 1;
}
