// QuickFIX initiator and acceptor for the order round-trip benchmark. The
// settings are ours, written from QuickFIX's documented session keys: FIX.4.4,
// no data dictionary, messages kept in memory, no log, Nagle off, a session
// open all day.
#include "quickfix_peer.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "answer_count.h"
#include "order_chain.h"

#include <quickfix/Application.h>
#include <quickfix/MessageStore.h>
#include <quickfix/Session.h>
#include <quickfix/SessionSettings.h>
#include <quickfix/ThreadedSocketAcceptor.h>
#include <quickfix/ThreadedSocketInitiator.h>
#include <quickfix/fix44/ExecutionReport.h>
#include <quickfix/fix44/NewOrderSingle.h>

namespace {

// Steady clock in nanoseconds, so deadlines and round trips do not move with wall-clock changes;
// only the difference of two readings means anything.
uint64_t nowNanos() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// A loopback port that was free a moment ago.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zero-initialised address leaves sin_port 0, so bind lets the kernel pick a port, which
    // getsockname then reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Stays 0 when bind or getsockname fails, and start() takes 0 as "no free port".
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Both roles' files come from here: they differ in role, the swapped comp IDs and the connect
// host. The one port is the acceptor's listen port and the initiator's connect port.
void writeSettings(const std::string& path, const std::string& role, const std::string& sender,
                   const std::string& target, int port) {
    std::ofstream out(path);
    // ResetOnLogon=Y restarts sequence numbers at each logon, and the empty [SESSION] section
    // takes every key from [DEFAULT].
    out << "[DEFAULT]\n"
        << "ConnectionType=" << role << "\n"
        << "BeginString=FIX.4.4\n"
        << "SenderCompID=" << sender << "\n"
        << "TargetCompID=" << target << "\n"
        << "StartTime=00:00:00\nEndTime=00:00:00\n"
        << "HeartBtInt=30\nReconnectInterval=1\n"
        << "UseDataDictionary=N\nResetOnLogon=Y\nPersistMessages=N\nSocketNodelay=Y\n"
        << (role == "acceptor" ? "SocketAcceptPort=" : "SocketConnectPort=") << port << "\n"
        << (role == "acceptor" ? "" : "SocketConnectHost=127.0.0.1\n") << "\n[SESSION]\n";
}

// Answers every NewOrderSingle with a filled ExecutionReport.
class Acceptor : public FIX::Application {
public:
    void onCreate(const FIX::SessionID&) override {}
    void onLogon(const FIX::SessionID&) override {}
    void onLogout(const FIX::SessionID&) override {}
    void toAdmin(FIX::Message&, const FIX::SessionID&) override {}
    void toApp(FIX::Message&, const FIX::SessionID&) throw(FIX::DoNotSend) override {}
    void fromAdmin(const FIX::Message&, const FIX::SessionID&) throw(FIX::FieldNotFound, FIX::IncorrectDataFormat,
                                                                     FIX::IncorrectTagValue,
                                                                     FIX::RejectLogon) override {}
    // Any message other than a NewOrderSingle is dropped. If one of the five fields read below is
    // absent, getField throws FieldNotFound out of this method before a report is built.
    void fromApp(const FIX::Message& message,
                 const FIX::SessionID& session) throw(FIX::FieldNotFound, FIX::IncorrectDataFormat,
                                                      FIX::IncorrectTagValue, FIX::UnsupportedMessageType) override {
        FIX::MsgType type;
        message.getHeader().getField(type);
        if (type != FIX::MsgType_NewOrderSingle) return;
        FIX::ClOrdID clOrdId;
        FIX::Symbol symbol;
        FIX::Side side;
        FIX::OrderQty quantity;
        FIX::Price price;
        message.getField(clOrdId);
        message.getField(symbol);
        message.getField(side);
        message.getField(quantity);
        message.getField(price);
        // OrderID and ExecID share one counter: the first report carries "1" for both, the next
        // "2".
        const std::string id = std::to_string(++m_executions);
        // Filled at once: LeavesQty 0, with CumQty and AvgPx copied from the order, so 100 at 10.0
        // comes back as CumQty 100, AvgPx 10.0. The side is echoed.
        FIX44::ExecutionReport report{FIX::OrderID(id),
                                      FIX::ExecID(id),
                                      FIX::ExecType(FIX::ExecType_TRADE),
                                      FIX::OrdStatus(FIX::OrdStatus_FILLED),
                                      side,
                                      FIX::LeavesQty(0),
                                      FIX::CumQty(quantity),
                                      FIX::AvgPx(price)};
        report.set(clOrdId);
        report.set(symbol);
        report.set(FIX::LastQty(quantity));
        report.set(FIX::LastPx(price));
        // Goes back on the session the order came in on.
        FIX::Session::sendToTarget(report, session);
    }

private:
    uint64_t m_executions = 0;
};

// Counts the ExecutionReports that come back; a callback-driven round sends
// its next order from here.
class Initiator : public FIX::Application {
public:
    // Keeps a reference, so the chain must outlive this object; Impl declares chain before
    // initiatorApp for that.
    explicit Initiator(OrderChain& chain) : m_chain(chain) {}
    void onCreate(const FIX::SessionID&) override {}
    void onLogon(const FIX::SessionID& session) override {
        // The release store below pairs with the acquire in loggedOn(), so a thread that reads
        // true also sees this session ID.
        m_session = session;
        m_loggedOn.store(true, std::memory_order_release);
    }
    // m_session keeps the old ID; only the flag falls.
    void onLogout(const FIX::SessionID&) override { m_loggedOn.store(false, std::memory_order_release); }
    void toAdmin(FIX::Message&, const FIX::SessionID&) override {}
    void toApp(FIX::Message&, const FIX::SessionID&) throw(FIX::DoNotSend) override {}
    void fromAdmin(const FIX::Message&, const FIX::SessionID&) throw(FIX::FieldNotFound, FIX::IncorrectDataFormat,
                                                                     FIX::IncorrectTagValue,
                                                                     FIX::RejectLogon) override {}
    void fromApp(const FIX::Message& message, const FIX::SessionID&) throw(FIX::FieldNotFound, FIX::IncorrectDataFormat,
                                                                           FIX::IncorrectTagValue,
                                                                           FIX::UnsupportedMessageType) override {
        FIX::MsgType type;
        message.getHeader().getField(type);
        if (type != FIX::MsgType_ExecutionReport) return;
        // Each ExecutionReport reaches both the chain and the count, whichever of roundTrip or
        // chainedRound is running; m_reports rises once per report.
        m_chain.onAnswer();
        m_reports.raise();
    }

    // start() polls this every 5 ms until logon or its deadline.
    bool loggedOn() const { return m_loggedOn.load(std::memory_order_acquire); }
    const FIX::SessionID& session() const { return m_session; }
    AnswerCount& reports() { return m_reports; }

private:
    OrderChain& m_chain;
    std::atomic<bool> m_loggedOn{false};
    AnswerCount m_reports;
    FIX::SessionID m_session;  // written before m_loggedOn is raised
};

}  // namespace

struct QuickFixPeer::Impl {
    std::string directory;
    std::string failure;
    Acceptor acceptorApp;
    // The chain sends through sendOrder, capturing this Impl.
    OrderChain chain{[this] { return sendOrder(); }};
    Initiator initiatorApp{chain};
    // Each engine gets its own in-memory store.
    FIX::MemoryStoreFactory acceptorStore, initiatorStore;
    std::unique_ptr<FIX::SessionSettings> acceptorSettings, initiatorSettings;
    std::unique_ptr<FIX::ThreadedSocketAcceptor> acceptor;
    std::unique_ptr<FIX::ThreadedSocketInitiator> initiator;
    // Orders made so far by nextOrder, from roundTrip and chained rounds alike. It is both the
    // next ClOrdID and the report count roundTrip waits for.
    uint64_t sent = 0;
    // Bounds the logon wait in start() and every report wait.
    int waitMs = 0;

    // Returns false at the first failure, with `failure` set, which ok() reads.
    bool start() {
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/orvo_quickfix_XXXXXX";
        if (::mkdtemp(pattern) == nullptr) return fail("no temporary directory");
        directory = pattern;
        const int port = freePort();
        if (port == 0) return fail("no free port");
        writeSettings(directory + "/acceptor.cfg", "acceptor", "ORVOEXCH", "ORVOCLNT", port);
        writeSettings(directory + "/initiator.cfg", "initiator", "ORVOCLNT", "ORVOEXCH", port);
        // QuickFIX reports unreadable settings or socket trouble by exceptions, caught here as
        // std::exception.
        try {
            acceptorSettings = std::make_unique<FIX::SessionSettings>(directory + "/acceptor.cfg");
            initiatorSettings = std::make_unique<FIX::SessionSettings>(directory + "/initiator.cfg");
            acceptor = std::make_unique<FIX::ThreadedSocketAcceptor>(acceptorApp, acceptorStore, *acceptorSettings);
            initiator =
                std::make_unique<FIX::ThreadedSocketInitiator>(initiatorApp, initiatorStore, *initiatorSettings);
            // The acceptor is started first, so its port is listening when the initiator connects;
            // the initiator retries every ReconnectInterval (1 s).
            acceptor->start();
            initiator->start();
        } catch (const std::exception& error) {
            return fail(error.what());
        }
        // For waitMs 2000 the deadline is now + 2,000,000,000 ns.
        const uint64_t deadline = nowNanos() + uint64_t(waitMs) * 1000000;
        while (!initiatorApp.loggedOn() && nowNanos() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // fail() returns false, so this is true only once logged on; otherwise it records "no
        // logon".
        return initiatorApp.loggedOn() || fail("no logon");
    }

    // The next NewOrderSingle.
    FIX44::NewOrderSingle nextOrder() {
        // Every order is the same buy of 100 at limit 10.0 on 600000. Only ClOrdID changes: "1",
        // "2", ...
        FIX44::NewOrderSingle order{FIX::ClOrdID(std::to_string(++sent)), FIX::Side(FIX::Side_BUY), FIX::TransactTime(),
                                    FIX::OrdType(FIX::OrdType_LIMIT)};
        order.set(FIX::Symbol("600000"));
        order.set(FIX::OrderQty(100));
        order.set(FIX::Price(10.0));
        return order;
    }
    // True when the session took `order`.
    bool send(FIX44::NewOrderSingle& order) { return FIX::Session::sendToTarget(order, initiatorApp.session()); }
    // A callback-driven round composes each order as it sends it, as a
    // strategy reacting to a report must.
    bool sendOrder() {
        // Building the order here puts its cost inside a chained round's times, whereas roundTrip
        // builds it before starting the clock.
        FIX44::NewOrderSingle order = nextOrder();
        return send(order);
    }

    // Keeps only the latest reason. Returning false lets callers write `return fail(...)`.
    bool fail(const std::string& why) {
        failure = why;
        return false;
    }

    void stop() {
        // Each engine is stopped only if start() got as far as creating it.
        if (initiator) initiator->stop();
        if (acceptor) acceptor->stop();
        // Empty when mkdtemp failed: there are no files to remove.
        if (directory.empty()) return;
        std::remove((directory + "/acceptor.cfg").c_str());
        std::remove((directory + "/initiator.cfg").c_str());
        ::rmdir(directory.c_str());
    }
};

// The result of start() is not kept; callers check ok() instead.
QuickFixPeer::QuickFixPeer(int waitMs) : m_impl(std::make_unique<Impl>()) {
    m_impl->waitMs = waitMs;
    m_impl->start();
}

QuickFixPeer::~QuickFixPeer() {
    // Stops both engines and removes the files before the Impl members are destroyed.
    m_impl->stop();
}

bool QuickFixPeer::ok() const {
    return m_impl->failure.empty();
}

const std::string& QuickFixPeer::failure() const {
    return m_impl->failure;
}

uint64_t QuickFixPeer::roundTrip(bool spin) {
    Impl& impl = *m_impl;
    // Built before the clock starts, so composing the order is not timed.
    FIX44::NewOrderSingle order = impl.nextOrder();
    const uint64_t begin = nowNanos();
    if (!impl.send(order)) return 0;
    // Waits until the report count reaches `sent`: the fifth order waits for the fifth report. A
    // refused send and a missing report both return 0.
    if (!impl.initiatorApp.reports().waitFor(static_cast<uint32_t>(impl.sent), spin, impl.waitMs)) return 0;
    return nowNanos() - begin;
}

void QuickFixPeer::chainedRound(size_t orders, std::vector<uint64_t>& out, size_t& failed, uint64_t budgetNanos) {
    // Orders sent by the chain also raise `sent`, so a later roundTrip waits for the combined
    // count.
    m_impl->chain.run(orders, out, failed, budgetNanos, m_impl->waitMs);
}
