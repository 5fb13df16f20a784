// The session's other operations through the public interface against the
// counter simulator: reqLogin with a configuration file, password change
// (plain and encrypted), checkPassword, account initialisation over the
// common-function channel, the agent login mode, and a table of bad input
// to every session operation: the specified code, nothing sent.
#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "session_test_support.h"
#include "terminal/get_hard_disk_serial.h"
#include "terminal/supervision_agent.h"

namespace {

using namespace session_test;
using counter_sim::CounterEngine;

// A configuration file in the test's temporary folder.
class ConfigFileOnDisk {
public:
    explicit ConfigFileOnDisk(const std::string& text) {
        char name[] = "/tmp/orvo_session_cfgXXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        m_path = name;
        std::ofstream(m_path) << text;
    }
    ~ConfigFileOnDisk() { std::remove(m_path.c_str()); }
    const char* path() const { return m_path.c_str(); }

private:
    std::string m_path;
};

std::string configText(const CounterEngine& engine, const std::string& extra = "") {
    return "ManagerURL=" + url(engine.ports().manager) + "\nQueryURL=" + url(engine.ports().query) +
           "\nApiMode=0\nCaptureSignal=0\n" + extra;
}

class SessionOperations : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_engine.start());
        m_api.reset(OrvoSecuritiesTraderApi::createTraderApi());
        m_api->registerSpi(&m_spi);
    }
    void login(int openEncryption = 0, const char* password = "pw123456") {
        ConfigParam param = loginConfig(m_engine);
        param.openEncryption = openEncryption;
        param.Password = password;
        ASSERT_EQ(m_api->reqLoginEx(&param, 1), 0);
        ASSERT_TRUE(m_spi.waitFor("onRspInitTrader")) << testing::PrintToString(m_spi.names());
    }

    CounterEngine m_engine{quietSim()};
    RecordingSpi m_spi;
    ApiPtr m_api;
};

TEST_F(SessionOperations, LoginFromAConfigurationFileWithSupervisionText) {
    // No disk serial is needed when the supervision text is configured.
    ConfigFileOnDisk file(configText(m_engine, "AllSuperviseInfo=agent-supplied supervision text\n"));
    ASSERT_EQ(m_api->reqLogin(file.path(), "100200300400", "pw123456", 0, '1', 4), 0);
    ASSERT_TRUE(m_spi.waitFor("onRspInitTrader"));
    EXPECT_EQ(m_spi.last("onRspLogin").requestId, 4);
    EXPECT_EQ(m_engine.totalViolations(), 0u);
}

TEST_F(SessionOperations, LoginCollectingTerminalInformationWithoutDiskSerialFailsWith54) {
    char empty[] = "/tmp/orvo_session_rootXXXXXX";
    ASSERT_NE(mkdtemp(empty), nullptr);
    setTerminalProbeRoot(empty);
    ConfigFileOnDisk file(configText(m_engine));
    EXPECT_EQ(m_api->reqLogin(file.path(), "100200300400", "pw123456", 0, '1', 4), 54);
    EXPECT_EQ(m_spi.messageCount("hard disk serial"), 1u);
    ConfigParam param = loginConfig(m_engine);
    param.isAutoGetSysInfo = true;
    EXPECT_EQ(m_api->reqLoginEx(&param, 1), 54);
    setTerminalProbeRoot("");
    rmdir(empty);
    EXPECT_EQ(m_engine.stats().framesReceived, 0u);
}

TEST_F(SessionOperations, PasswordChangePlainAndEncrypted) {
    // The counter keeps the new password: the second round logs in with it
    // and changes it back.
    const char* passwords[] = {"pw123456", "pw654321"};
    for (int encrypted : {0, 1}) {
        SCOPED_TRACE(encrypted);
        m_api.reset(OrvoSecuritiesTraderApi::createTraderApi());
        m_api->registerSpi(&m_spi);
        m_spi.clear();
        login(encrypted, passwords[encrypted]);
        COrvoReqUserPasswordUpdateField change{};
        std::strcpy(change.AccountID, "100200300400");
        std::strcpy(change.OldPassword, passwords[encrypted]);
        std::strcpy(change.NewPassword, passwords[1 - encrypted]);
        ASSERT_EQ(m_api->reqUpdatePwd(change, 21), 0);
        ASSERT_TRUE(m_spi.waitFor("onRspUpdatePwd"));
        EXPECT_EQ(m_spi.last("onRspUpdatePwd").requestId, 21);
        EXPECT_EQ(m_spi.last("onRspUpdatePwd").errorId, 0u);
        EXPECT_EQ(m_spi.last("onRspUpdatePwd").text, "100200300400");
    }
    EXPECT_EQ(m_engine.totalViolations(), 0u);
}

TEST_F(SessionOperations, CheckPasswordComparesWithTheCurrentLogin) {
    EXPECT_EQ(m_api->checkPassword("100200300400", "pw123456"), 37);
    login();
    EXPECT_EQ(m_api->checkPassword("100200300400", "pw123456"), 0);
    EXPECT_EQ(m_api->checkPassword("100200300400", "wrong"), 59);
    EXPECT_EQ(m_api->checkPassword("100200300401", "pw123456"), 59);
    EXPECT_EQ(m_spi.messageCount("AccountID or password check failed"), 2u);
}

TEST_F(SessionOperations, AccountInitOverTheCommonFunctionChannel) {
    ConfigFileOnDisk file(configText(m_engine));
    char request[512] = {};
    std::strcpy(request, "100200300400");
    std::strcpy(request + 15, "pw123456");
    for (int round = 1; round <= 2; ++round) {
        ASSERT_EQ(m_api->commonFunc(file.path(), "AccountInit", request, '1', 0, 30 + round), 0);
        ASSERT_TRUE(m_spi.waitFor("onRspCommonFunc", 5000ms, static_cast<std::size_t>(round)));
        EXPECT_EQ(m_spi.last("onRspCommonFunc").requestId, 30 + round);
        // The thread ends after the answer; a second call starts a new one.
        ASSERT_TRUE(m_spi.waitForMessage("commonFunc rsp thread end"));
    }
    EXPECT_EQ(m_engine.totalViolations(), 0u);
}

// A commonFunc the counter never answers, or whose link it closes first:
// the failure is reported through onApiMsg (the answer's deadline is the
// configuration's heartbeat time-out), and a later commonFunc works. An
// unanswered call used to leave the channel busy for the object's life,
// every later call refused with -1.
TEST_F(SessionOperations, UnansweredAccountInitEndsAndTheNextOneWorks) {
    struct Case {
        const char* name;
        bool closeLink;
        const char* report;
    };
    const Case cases[] = {
        {"silent", false, "commonFunc answer not received within the heartbeat time-out"},
        {"closed", true, "commonFunc link closed by the counter before its answer"},
    };
    ConfigFileOnDisk file(configText(m_engine, "HeartBeatInterval=1\nHeartBeatTimeOutCnt=2\n"));
    char request[512] = {};
    std::strcpy(request, "100200300400");
    std::strcpy(request + 15, "pw123456");
    std::size_t answers = 0;
    std::size_t threadEnds = 0;  // each case ends two threads: the failed call's and the next one's
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        counter_sim::FaultConfig faults;
        faults.of(counter_sim::Channel::Manager).muteAnswers = true;
        if (c.closeLink) faults.of(counter_sim::Channel::Manager).closeAfterFrames = 1;
        m_engine.setFaults(faults);
        ASSERT_EQ(m_api->commonFunc(file.path(), "AccountInit", request, '1', 0, 40), 0);
        ASSERT_TRUE(m_spi.waitForMessage(c.report));
        m_engine.setFaults(counter_sim::FaultConfig());
        // The failed call's thread ends on its next pass.
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        int rc = -1;
        while (std::chrono::steady_clock::now() < deadline &&
               (rc = m_api->commonFunc(file.path(), "AccountInit", request, '1', 0, 41)) == -1) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_EQ(rc, 0) << testing::PrintToString(m_spi.names());
        ASSERT_TRUE(m_spi.waitFor("onRspCommonFunc", 20000ms, ++answers));
        EXPECT_EQ(m_spi.last("onRspCommonFunc").requestId, 41);
        // The answered call's thread has ended before the next case calls.
        threadEnds += 2;
        ASSERT_TRUE(m_spi.waitForMessage("commonFunc rsp thread end", 20000ms, threadEnds));
    }
}

// A local agent: connects to the library's listener and delivers a token
// and the terminal information.
void runAgent(uint16_t port, uint32_t tokenValue) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 100 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    char message[kAgentExtendedOffset] = {};
    snprintf(message, kAgentTokenSize, "%u", tokenValue);
    SysLocalInfoField sys{};
    std::strcpy(sys.mac_addr, "0a1b2c3d4e5f");
    std::strcpy(sys.ip_addr, "127.0.0.1");
    std::memcpy(message + kAgentInfoOffset, &sys, sizeof(sys));
    (void)write(fd, message, sizeof(message));
    char answer[16] = {};
    (void)read(fd, answer, sizeof(answer));
    close(fd);
}

TEST_F(SessionOperations, AgentSuppliesTerminalInformation) {
    const unsigned info = m_api->getSupervisionServerInfo();
    ASSERT_NE(info, 0u);
    const uint16_t port = static_cast<uint16_t>(info >> 16);
    const uint16_t token = static_cast<uint16_t>(info & 0xFFFF);
    std::thread agent(runAgent, port, agentToken(token));
    ConfigParam param = loginConfig(m_engine);
    param.isObot = true;
    const int rc = m_api->reqLoginEx(&param, 1);
    agent.join();
    ASSERT_EQ(rc, 0);
    EXPECT_TRUE(m_spi.waitFor("onRspInitTrader"));
    EXPECT_EQ(m_engine.totalViolations(), 0u);
}

TEST_F(SessionOperations, AgentWithWrongTokenFailsWithMinus1) {
    const unsigned info = m_api->getSupervisionServerInfo();
    ASSERT_NE(info, 0u);
    const uint16_t token = static_cast<uint16_t>(info & 0xFFFF);
    std::thread agent(runAgent, static_cast<uint16_t>(info >> 16), agentToken(static_cast<uint16_t>(token ^ 1)));
    ConfigParam param = loginConfig(m_engine);
    param.isObot = true;
    const int rc = m_api->reqLoginEx(&param, 1);
    agent.join();
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(m_spi.messageCount("Error Token"), 1u);
    EXPECT_EQ(m_engine.stats().framesReceived, 0u);
}

TEST_F(SessionOperations, NoAgentFailsWith55077) {
    const auto wait = supervisionAgentWait();
    setSupervisionAgentWait(200ms);
    m_api.reset(OrvoSecuritiesTraderApi::createTraderApi());
    m_api->registerSpi(&m_spi);
    ASSERT_NE(m_api->getSupervisionServerInfo(), 0u);
    ConfigParam param = loginConfig(m_engine);
    param.isObot = true;
    EXPECT_EQ(m_api->reqLoginEx(&param, 1), 55077);
    setSupervisionAgentWait(wait);
    EXPECT_EQ(m_spi.messageCount("read supervise msg timeout"), 1u);
}

TEST_F(SessionOperations, InitTraderForATradeLinkOfTheApplication) {
    ConfigParam param = loginConfig(m_engine);
    param.EstablishTradeLink = 0;
    ASSERT_EQ(m_api->reqLoginEx(&param, 1), 0);
    ASSERT_TRUE(m_spi.waitFor("onRspLogin"));
    // A software channel refuses: the library would own the trade link.
    EXPECT_EQ(m_api->reqInitTrader("127.0.0.1", 40000, "", 0, 8), 52);
    EXPECT_EQ(m_spi.count("onFrontTradeConnect"), 0u);
}

// An application with a trade link of its own on a hardware channel asks for
// the trader initialisation from inside onRspLogin: the trade address of the
// login answer is already stored, and the request goes out on the query link.
class InitTraderOnLoginSpi : public RecordingSpi {
public:
    void onRspLogin(COrvoRspUserLoginField* rsp, COrvoRspInfo* info, int id, bool isLast) override {
        if (info->ErrorID == 0 && api != nullptr) result = api->reqInitTrader("127.0.0.1", 40000, "", 0, 8);
        RecordingSpi::onRspLogin(rsp, info, id, isLast);
    }
    OrvoSecuritiesTraderApi* api = nullptr;
    std::atomic<int> result{-100};
};

TEST(SessionInitTrader, CalledFromOnRspLoginFindsTheTradeAddress) {
    counter_sim::SimConfig sim = quietSim();
    sim.tradeType = '0';
    CounterEngine engine(sim);
    ASSERT_TRUE(engine.start());
    InitTraderOnLoginSpi spi;
    ApiPtr api(OrvoSecuritiesTraderApi::createTraderApi());
    spi.api = api.get();
    api->registerSpi(&spi);
    ConfigParam param = loginConfig(engine);
    param.EstablishTradeLink = 0;
    ASSERT_EQ(api->reqLoginEx(&param, 1), 0);
    ASSERT_TRUE(spi.waitFor("onRspLogin", 20000ms));
    EXPECT_EQ(spi.result.load(), 0);
    EXPECT_EQ(spi.messageCount("trade ip"), 0u);
}

// The market is the counter's to judge: the library sends whatever market the
// application names, and the counter's refusal reaches onRspLoginManager.
TEST_F(SessionOperations, UnknownMarketIsSentAndTheCounterRefusesIt) {
    ConfigParam param = loginConfig(m_engine);
    param.Market = '9';
    ASSERT_EQ(m_api->reqLoginEx(&param, 1), 0);
    ASSERT_TRUE(m_spi.waitFor("onRspLoginManager", 20000ms));
    EXPECT_EQ(m_spi.last("onRspLoginManager").errorId, 55011u);
    EXPECT_EQ(m_spi.count("onRspLogin"), 0u);
}

TEST_F(SessionOperations, UnknownMarketOfReqLoginIsSentAndTheCounterRefusesIt) {
    ConfigFileOnDisk file(configText(m_engine, "AllSuperviseInfo=supplied\n"));
    ASSERT_EQ(m_api->reqLogin(file.path(), "100200300400", "pw123456", 0, '9', 1), 0);
    ASSERT_TRUE(m_spi.waitFor("onRspLoginManager", 20000ms));
    EXPECT_EQ(m_spi.last("onRspLoginManager").errorId, 55011u);
}

// Bad input to every session operation: the specified code and nothing sent.
struct BadInput {
    const char* name;
    int expected;
    std::function<int(OrvoSecuritiesTraderApi&, const CounterEngine&)> call;
};

ConfigParam paramWith(const CounterEngine& engine, const std::function<void(ConfigParam&)>& change) {
    ConfigParam param = loginConfig(engine);
    change(param);
    return param;
}

class SessionBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(SessionBadInput, RefusedWithItsCodeAndNothingSent) {
    CounterEngine engine(quietSim());
    ASSERT_TRUE(engine.start());
    RecordingSpi spi;
    ApiPtr api(OrvoSecuritiesTraderApi::createTraderApi());
    api->registerSpi(&spi);
    EXPECT_EQ(GetParam().call(*api, engine), GetParam().expected);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(engine.stats().framesReceived, 0u);
}

const BadInput kBadInputs[] = {
    {"LoginExNullRecord", -1,
     [](OrvoSecuritiesTraderApi& api, const CounterEngine&) { return api.reqLoginEx(nullptr, 1); }},
    {"LoginExAccountTooLong", 7,
     [](OrvoSecuritiesTraderApi& api, const CounterEngine& e) {
         ConfigParam p = paramWith(e, [](ConfigParam& c) { c.AccountId = "1234567890123456"; });
         return api.reqLoginEx(&p, 1);
     }},
    {"LoginExPasswordTooLong", 8,
     [](OrvoSecuritiesTraderApi& api, const CounterEngine& e) {
         ConfigParam p = paramWith(e, [](ConfigParam& c) { c.Password = "12345678901"; });
         return api.reqLoginEx(&p, 1);
     }},
    {"LoginExNoAddress", 28,
     [](OrvoSecuritiesTraderApi& api, const CounterEngine& e) {
         ConfigParam p = paramWith(e, [](ConfigParam& c) { c.ManagerURL.clear(), c.QueryURL.clear(); });
         return api.reqLoginEx(&p, 1);
     }},
    {"LoginExBadManagerUrl", 27,
     [](OrvoSecuritiesTraderApi& api, const CounterEngine& e) {
         ConfigParam p = paramWith(e, [](ConfigParam& c) { c.ManagerURL = "tcp://host.example:1"; });
         return api.reqLoginEx(&p, 1);
     }},
    {"LoginNullConfigPath", -1,
     [](OrvoSecuritiesTraderApi& api, const CounterEngine&) {
         return api.reqLogin(nullptr, "100200300400", "pw123456", 0, '1', 1);
     }},
    {"LogoutBeforeLogin", 37, [](OrvoSecuritiesTraderApi& api, const CounterEngine&) { return api.reqLogout("a", 1); }},
    {"CheckPasswordNullAccount", 7,
     [](OrvoSecuritiesTraderApi& api, const CounterEngine&) { return api.checkPassword(nullptr, "pw"); }},
    {"CheckPasswordLongPassword", 8,
     [](OrvoSecuritiesTraderApi& api, const CounterEngine&) { return api.checkPassword("a", "12345678901"); }},
    {"UpdatePwdBeforeLogin", -1,
     [](OrvoSecuritiesTraderApi& api, const CounterEngine&) {
         COrvoReqUserPasswordUpdateField change{};
         return api.reqUpdatePwd(change, 1);
     }},
    {"InitTraderBeforeLogin", 36,
     [](OrvoSecuritiesTraderApi& api, const CounterEngine&) { return api.reqInitTrader("1.2.3.4", 1, "", 0, 1); }},
    {"CommonFuncEmptyCommand", -1,
     [](OrvoSecuritiesTraderApi& api, const CounterEngine&) { return api.commonFunc("x", "", "y", '1', 0, 1); }},
    {"CommonFuncNullStruct", -1,
     [](OrvoSecuritiesTraderApi& api, const CounterEngine&) {
         return api.commonFunc("x", "AccountInit", nullptr, '1', 0, 1);
     }},
};

// Names the case in test listings and failure lines.
void PrintTo(const BadInput& c, std::ostream* os) {
    *os << c.name;
}

INSTANTIATE_TEST_SUITE_P(Session, SessionBadInput, ::testing::ValuesIn(kBadInputs),
                         [](const testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

TEST(SessionBadInputWithoutSpi, LoginBeforeRegisterSpiReturns1) {
    ApiPtr api(OrvoSecuritiesTraderApi::createTraderApi());
    ConfigParam param;
    EXPECT_EQ(api->reqLoginEx(&param, 1), 1);
    EXPECT_EQ(api->reqLogin("x", "a", "b", 0, '1', 1), 1);
    EXPECT_EQ(api->commonFunc("x", "AccountInit", "y", '1', 0, 1), 1);
    api->registerSpi(nullptr);  // refused: a later valid registration still works
    RecordingSpi spi;
    api->registerSpi(&spi);
    EXPECT_EQ(api->reqLogout("a", 1), 37);
    EXPECT_EQ(spi.messageCount("api not login"), 1u);
}

// ---------------------------------------------------------------------------
// release()

// Calls release() (and, when asked, deletes the object) from inside its first
// onRtnTrade, on the callback thread of the default pipeline mode; records
// when that call returned. Every callback recorded after that is a fault.
class ReleasingSpi : public RecordingSpi {
public:
    ApiPtr* api = nullptr;
    bool deleteToo = false;
    std::atomic<bool> released{false};
    std::atomic<int> lateCallbacks{0};

    void onRtnTrade(COrvoRtnTradeField* rtn, COrvoRspInfo* info, int id, bool last) override {
        if (released) {
            ++lateCallbacks;
            return;
        }
        RecordingSpi::onRtnTrade(rtn, info, id, last);
        OrvoSecuritiesTraderApi* own = deleteToo ? api->release() : api->get();
        own->release();
        released = true;
        if (deleteToo) delete own;  // release() returned: the object may go
        RecordingSpi::onApiText(0, "released from a callback");
    }
    void onRspInsertOrder(COrvoRspOrderInsertField* rsp, COrvoRspInfo* info, int id, bool last) override {
        if (released) ++lateCallbacks;
        RecordingSpi::onRspInsertOrder(rsp, info, id, last);
    }
    void onRtnOrder(COrvoRtnOrderField* rtn, COrvoRspInfo* info, int id, bool last) override {
        if (released) ++lateCallbacks;
        RecordingSpi::onRtnOrder(rtn, info, id, last);
    }
};

TEST(SessionRelease, FromATradeCallbackStopsEverythingAndNoCallbackStartsAfterIt) {
    for (bool deleteToo : {false, true}) {
        SCOPED_TRACE(deleteToo ? "release and delete" : "release");
        CounterEngine engine{quietSim()};
        ASSERT_TRUE(engine.start());
        ReleasingSpi spi;
        ApiPtr api(OrvoSecuritiesTraderApi::createTraderApi());
        spi.api = &api;
        spi.deleteToo = deleteToo;
        api->registerSpi(&spi);
        ConfigParam param = loginConfig(engine);
        ASSERT_EQ(api->reqLoginEx(&param, 1), 0);
        ASSERT_TRUE(spi.waitFor("onRspInitTrader"));
        // Several orders: the answers of the later ones come while the
        // first trade's callback releases.
        for (uint32_t i = 0; i < 8; ++i) {
            COrvoReqOrderInsertField order = limitOrder(100 + i);
            ASSERT_EQ(api->reqInsertOrder(order, static_cast<int>(10 + i)), 0);
        }
        ASSERT_TRUE(spi.waitForMessage("released from a callback"));
        std::this_thread::sleep_for(200ms);  // room for callbacks that must not come
        EXPECT_EQ(spi.lateCallbacks, 0);
        if (!deleteToo) api.reset();
    }
}

// The threads the library names (its control, response and stage threads;
// the test's, the counter's and the logger's carry the process's name).
std::size_t libraryThreads() {
    std::ifstream self("/proc/self/comm");
    std::string processName;
    std::getline(self, processName);
    std::size_t named = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* task = readdir(tasks)) {
            if (task->d_name[0] == '.') continue;
            std::ifstream comm(std::string("/proc/self/task/") + task->d_name + "/comm");
            std::string name;
            if (std::getline(comm, name) && name != processName) ++named;
        }
        closedir(tasks);
    }
    return named;
}

// Whether the library's threads are back to `before`. A thread joined a
// moment ago may still be listed while it leaves the kernel, so the count is
// read again for up to 50 ms.
bool libraryThreadsBackTo(std::size_t before) {
    for (int look = 0; look < 50; ++look) {
        if (libraryThreads() <= before) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// A callback that takes its time: the first answer of the kind chosen comes
// back to the library 300 ms after it started.
class SlowCallbackSpi : public RecordingSpi {
public:
    explicit SlowCallbackSpi(bool slowOrderAnswer) : m_slowOrderAnswer(slowOrderAnswer) {}
    void onRspQryFund(COrvoRspQryStockClientAccountField* rsp, COrvoRspInfo* info, int id, bool last) override {
        if (!m_slowOrderAnswer) takeTime();
        RecordingSpi::onRspQryFund(rsp, info, id, last);
    }
    void onRspInsertOrder(COrvoRspOrderInsertField* rsp, COrvoRspInfo* info, int id, bool last) override {
        if (m_slowOrderAnswer) takeTime();
        RecordingSpi::onRspInsertOrder(rsp, info, id, last);
    }

private:
    void takeTime() {
        if (m_slowed.exchange(true)) return;
        RecordingSpi::onApiText(0, "slow callback started");
        std::this_thread::sleep_for(300ms);
    }
    const bool m_slowOrderAnswer;
    std::atomic<bool> m_slowed{false};
};

// Two application threads call release() at the same instant while an
// answer's callback is under way (on the query response thread, then on the
// trade callback stage), so the release waits for that callback. Each call
// returns only once everything is stopped: no library thread runs and no
// callback comes after it. The second call used to return at once while the
// first was still stopping the threads (an application deleting the object
// then freed it under the first call), and both could delete the send stage.
TEST(SessionRelease, TwoThreadsReleasingAtOnceBothReturnWithEverythingStopped) {
    CounterEngine engine{quietSim()};
    ASSERT_TRUE(engine.start());
    for (bool slowOrderAnswer : {false, true}) {
        SCOPED_TRACE(slowOrderAnswer ? "order answer under way" : "query answer under way");
        SlowCallbackSpi spi(slowOrderAnswer);
        const std::size_t threadsBefore = libraryThreads();
        ApiPtr api(OrvoSecuritiesTraderApi::createTraderApi());
        api->registerSpi(&spi);
        ConfigParam param = loginConfig(engine);
        ASSERT_EQ(api->reqLoginEx(&param, 1), 0);
        ASSERT_TRUE(spi.waitFor("onRspInitTrader"));
        if (slowOrderAnswer) {
            COrvoReqOrderInsertField order = limitOrder(800);
            ASSERT_EQ(api->reqInsertOrder(order, 80), 0);
        } else {
            COrvoReqQryClientAccountField fund{};
            std::strcpy(fund.AccountID, "100200300400");
            ASSERT_EQ(api->reqQryFund(fund, 80), 0);
        }
        ASSERT_TRUE(spi.waitForMessage("slow callback started"));

        std::atomic<int> waiting{0};
        std::atomic<bool> go{false};
        bool allStopped[2] = {};
        std::size_t eventsAtReturn[2] = {};
        auto releaseOnGo = [&](int caller) {
            waiting.fetch_add(1);
            while (!go.load(std::memory_order_acquire)) {
            }
            api->release();
            eventsAtReturn[caller] = spi.total();
            allStopped[caller] = libraryThreadsBackTo(threadsBefore);
        };
        std::thread first(releaseOnGo, 0);
        std::thread second(releaseOnGo, 1);
        while (waiting.load() < 2) std::this_thread::yield();
        go.store(true, std::memory_order_release);
        first.join();
        second.join();
        std::this_thread::sleep_for(100ms);  // room for callbacks that must not come
        const std::size_t events = spi.total();
        for (int caller : {0, 1}) {
            EXPECT_TRUE(allStopped[caller]) << "release() returned while the library still ran";
            EXPECT_EQ(eventsAtReturn[caller], events) << "a callback came after release() returned";
        }
    }
}

// Orders accepted into the ring just before release() are either written to
// the counter or counted in release()'s report; none is lost without a word.
TEST(SessionRelease, OrdersAcceptedJustBeforeReleaseAreSentOrReported) {
    CounterEngine engine{quietSim()};
    ASSERT_TRUE(engine.start());
    RecordingSpi spi;
    ApiPtr api(OrvoSecuritiesTraderApi::createTraderApi());
    api->registerSpi(&spi);
    ConfigParam param = loginConfig(engine);
    ASSERT_EQ(api->reqLoginEx(&param, 1), 0);
    ASSERT_TRUE(spi.waitFor("onRspInitTrader"));
    const uint64_t before = engine.stats().ordersReceived;
    constexpr int kOrders = 100;  // fewer than the small ring holds
    int accepted = 0;
    for (int i = 0; i < kOrders; ++i) {
        COrvoReqOrderInsertField order = limitOrder(static_cast<uint32_t>(1000 + i));
        accepted += api->reqInsertOrder(order, i) == 0 ? 1 : 0;
    }
    api->release();
    // What release() could not vouch for is in its report: requests never
    // written, and requests written that the counter had not answered when
    // the link closed (it may have read them or not).
    int notSent = 0;
    int unanswered = 0;
    const std::string report = spi.messageWith("api release:");
    if (!report.empty()) {
        ASSERT_EQ(std::sscanf(report.c_str(), "api release: %d trade request(s) not sent, %d", &notSent, &unanswered),
                  2)
            << report;
    }
    // The counter reads what reached it on its own thread.
    uint64_t received = 0;
    for (int wait = 0; wait < 200; ++wait) {
        received = engine.stats().ordersReceived - before;
        if (static_cast<int>(received) + notSent + unanswered >= accepted) break;
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(accepted, kOrders);
    EXPECT_LE(static_cast<int>(received) + notSent, accepted) << report << ", received " << received;
    EXPECT_GE(static_cast<int>(received) + notSent + unanswered, accepted) << report << ", received " << received;
}

// One object logged in against a counter of its own, on the trade path of
// `detach`.
struct LoggedInObject {
    bool logIn(int detach, int threadSafe = 0) {
        if (!engine.start()) return false;
        api->registerSpi(&spi);
        ConfigParam param = loginConfig(engine);
        param.RecvSendDetach = detach;
        param.ThreadSafe = threadSafe;
        return api->reqLoginEx(&param, 1) == 0 && spi.waitFor("onRspInitTrader");
    }

    CounterEngine engine{quietSim()};
    RecordingSpi spi;
    ApiPtr api{OrvoSecuritiesTraderApi::createTraderApi()};
};

// Application threads keep placing orders while release() runs: each
// request is refused or handed over, and release() does not wait on them.
TEST(SessionRelease, WhileThreadsPlaceOrdersReleaseIsPromptAndRequestsAreRefusedAfterIt) {
    for (int detach : {0, 1}) {
        SCOPED_TRACE(detach);
        LoggedInObject object;
        ASSERT_TRUE(object.logIn(detach, 1));
        ApiPtr& api = object.api;
        std::atomic<bool> stop{false};
        std::atomic<bool> releaseReturned{false};
        std::atomic<int> handed{0};
        std::atomic<int> handedAfterRelease{0};
        auto placeOrders = [&](uint32_t first) {
            for (uint32_t i = 0; !stop; ++i) {
                const bool after = releaseReturned;
                COrvoReqOrderInsertField order = limitOrder(first + i);
                if (api->reqInsertOrder(order, 1) != 0) continue;
                ++handed;
                if (after) ++handedAfterRelease;
            }
        };
        std::thread a(placeOrders, 100000u);
        std::thread b(placeOrders, 200000u);
        while (handed < 50) std::this_thread::yield();
        const auto start = std::chrono::steady_clock::now();
        api->release();
        const auto took = std::chrono::steady_clock::now() - start;
        releaseReturned = true;
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(handedAfterRelease, 0);  // a request made once release() returned is refused
        stop = true;
        a.join();
        b.join();
        EXPECT_LT(took, 500ms);
    }
}

// The response threads park once idle. An answer after an idle spell wakes
// its reader at once, not at the parked wait's one-second safety bound, and
// release() ends parked readers at once too. (The link closed by the counter
// while a reader parks is reported as before: session_loss_test.)
TEST(SessionIdleReaders, AnswersAfterAnIdleSpellAndReleaseArePrompt) {
    constexpr auto kIdle = 300ms;
    constexpr auto kPrompt = 600ms;  // well under the 1 s safety bound, generous for a loaded machine
    for (int detach : {0, 1}) {
        SCOPED_TRACE(detach);
        LoggedInObject object;
        ASSERT_TRUE(object.logIn(detach));
        ApiPtr& api = object.api;
        RecordingSpi& spi = object.spi;

        std::this_thread::sleep_for(kIdle);
        COrvoReqQryClientAccountField fund{};
        std::strcpy(fund.AccountID, "100200300400");
        auto asked = std::chrono::steady_clock::now();
        ASSERT_EQ(api->reqQryFund(fund, 42), 0);
        ASSERT_TRUE(spi.waitFor("onRspQryFund"));
        EXPECT_LT(std::chrono::steady_clock::now() - asked, kPrompt) << "query answer";

        std::this_thread::sleep_for(kIdle);
        COrvoReqOrderInsertField order = limitOrder(700);
        asked = std::chrono::steady_clock::now();
        ASSERT_EQ(api->reqInsertOrder(order, 43), 0);
        ASSERT_TRUE(spi.waitFor("onRspInsertOrder"));
        EXPECT_LT(std::chrono::steady_clock::now() - asked, kPrompt) << "order answer";

        std::this_thread::sleep_for(kIdle);
        const auto start = std::chrono::steady_clock::now();
        api->release();
        EXPECT_LT(std::chrono::steady_clock::now() - start, kPrompt) << "release";
    }
}

}  // namespace
