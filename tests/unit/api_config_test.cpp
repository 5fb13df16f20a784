/*
 * Unit tests for the API configuration layer. They cover CheckParam's per-key codes and messages
 * and the order its checks run in, the text helpers for CPU cores and URLs, the header version
 * comparison, LoadApiConfigParam reading a key-value file into a caller's record, the
 * fromConfigParam conversion, the formatted dump and commit into an ApiConfiguration. RecordingSpi
 * collects every reported code and text, so a test can assert both the return value and exactly
 * which message went out. Files are written under one per-process temporary directory. KeyCases is
 * the shared table for the per-key test and for the test that walks it backwards.
 */
#include "api/api_config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "OrvoSecuritiesTraderApi.h"
#include "api/config_keys.h"
#include "api_text_spi.h"

namespace {

// Keeps every onApiMsg call, formatted.
class RecordingSpi : public ApiTextSpi {
public:
    // One report: code is the ret argument and text is a std::string copy, so it stays readable
    // after the callback returns.
    struct Message {
        int code;
        std::string text;
    };

    // Building the Message copies the C string into a std::string, so the pointer the library
    // passes is not kept.
    void onApiText(int ret, const char* text) override { messages.push_back({ret, text}); }

    // Reports in arrival order. Tests that reuse one spy across several calls see them pile up,
    // which is how a size-1 assertion can also prove that earlier calls reported nothing.
    std::vector<Message> messages;
};

// Every file of this test lives in one directory of its own, removed at exit.
const std::string& TempRoot() {
    // A function-local static, so the lambda runs once however many tests call TempRoot. The
    // process id keeps concurrent test processes apart, and the trailing "/" lets TempPath append
    // names directly.
    static const std::string root = [] {
        std::string dir = ::testing::TempDir() + "api_config_test_" + std::to_string(getpid()) + "/";
        mkdir(dir.c_str(), 0700);
        return dir;
    }();
    return root;
}

// A global gtest environment's TearDown runs once, after every test, so files written by any test
// survive until the whole run ends.
class TempRootCleanup : public ::testing::Environment {
public:
    void TearDown() override { std::filesystem::remove_all(TempRoot()); }
};
// AddGlobalTestEnvironment takes ownership of the object. Calling it from a namespace-scope
// initializer registers it before RUN_ALL_TESTS starts, and the variable exists only to make that
// call happen.
const auto* const kCleanup = ::testing::AddGlobalTestEnvironment(new TempRootCleanup);

// Plain concatenation: a name with a trailing "/" yields a directory path, as HeaderDirectory
// uses.
std::string TempPath(const std::string& name) {
    return TempRoot() + name;
}

// Binary mode writes the content byte for byte, so the "\r\n" in ReadsEveryKey reaches the reader
// unchanged. Truncation replaces what an earlier Load wrote to the fixture's single path.
void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// sysconf returns long. The narrowed count is the bound the tests expect CheckParam to apply:
// valid core numbers run from 0 to online-1, with -1 meaning no binding.
int OnlineProcessors() {
    return static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
}

// A configuration that passes every check.
ApiConfigParam ValidParam() {
    // A default record leaves ManagerURL empty, and ManagerURL and QueryURL both empty is rejected
    // with code 28. One well-formed manager address is enough for every check to pass.
    ApiConfigParam param;
    param.ManagerURL = {"tcp://127.0.0.1:50001"};
    return param;
}

// Directory holding a copy of the public header with the given version line.
std::string HeaderDirectory(const std::string& name, const std::string& versionLine) {
    // The trailing "/" matters because CompareVersion joins the header name straight onto the path
    // text. Only the version line differs between copies, and the include guards around it are
    // fixed.
    const std::string dir = TempPath(name) + "/";
    mkdir(dir.c_str(), 0700);
    WriteFile(dir + "OrvoSecuritiesTraderApi.h", "#ifndef X\n#define X\n" + versionLine + "\n#endif\n");
    return dir;
}

using Mutation = std::function<void(ApiConfigParam&)>;

// One row per key. The valid mutation must make CheckParam return 0 with no report. The invalid
// one must make it return code and report exactly one message equal to message. Rows with no
// invalid mutation carry 0 and an empty text.
struct KeyCase {
    const char* key;
    Mutation valid;
    Mutation invalid;  // null for keys that accept any value
    int code;
    std::string message;
};

// Rows with an invalid mutation are listed in the order CheckParam examines them, which
// FirstFailingCheckWins depends on. The keys that accept anything come last. Each call writes the
// good header file again, which is harmless because WriteFile truncates.
std::vector<KeyCase> KeyCases() {
    // Read here so the CpuCore row's invalid value, online + 1, is out of range on whatever
    // machine runs the test.
    const int online = OnlineProcessors();
    const std::string extra128(128, 'e');
    const std::string extra129(129, 'e');
    // The 128/129 and 384/385 pairs sit on each side of the length limits. The expected messages
    // embed the whole over-long value.
    const std::string all384(384, 'a');
    const std::string all385(385, 'a');
    // The version line matches the ApiVersion that formatApiConfig prints, which is the copy
    // CompareVersion accepts.
    const std::string goodHeader = HeaderDirectory("good_header", "#define API_VERSION \"3.2.916-2372720\"");
    return {
        {"ApiIncludePath", [=](ApiConfigParam& p) { p.ApiIncludePath = goodHeader; },
         [](ApiConfigParam& p) { p.ApiIncludePath = TempPath("no_such_dir/"); }, 43, "api version compare failed"},
        {"DependentCounterVersion", [](ApiConfigParam& p) { p.DependentCounterVersion = 1; },
         [](ApiConfigParam& p) { p.DependentCounterVersion = 3; }, 26,
         "DependentCounterVersion param illegal, check fail"},
        {"OrderWarm", [](ApiConfigParam& p) { p.orderWarm = 1; }, [](ApiConfigParam& p) { p.orderWarm = 2; }, 3,
         "OrderWarm param illegal, check fail"},
        {"CpuCore",
         [](ApiConfigParam& p) {
             // coreNum[0] is the send thread's core and coreNum[1] the receive thread's. -1 leaves
             // a thread unbound, so this mix passes.
             p.coreNum[0] = 0;
             p.coreNum[1] = -1;
         },
         [=](ApiConfigParam& p) { p.coreNum[1] = online + 1; }, 4, "coreNum param check fail"},
        {"LoopRepeatConnect", [](ApiConfigParam& p) { p.LoopRepeatConnect = 1; },
         [](ApiConfigParam& p) { p.LoopRepeatConnect = 2; }, 40, "LoopRepeatConnect param illegal, check fail"},
        {"RecvSendDetach", [](ApiConfigParam& p) { p.RecvSendDetach = 1; },
         [](ApiConfigParam& p) { p.RecvSendDetach = -1; }, 41, "RecvSendDetach param illegal, check fail"},
        {"AutoReLogin", [](ApiConfigParam& p) { p.AutoReLogin = 1; }, [](ApiConfigParam& p) { p.AutoReLogin = 2; }, 39,
         "AutoReLogin param illegal, check fail"},
        {"SocketBlockFlag", [](ApiConfigParam& p) { p.socketFlag = 1; }, [](ApiConfigParam& p) { p.socketFlag = 2; }, 5,
         "socket is block or not, check error"},
        {"SoftRspRcv", [](ApiConfigParam& p) { p.softRspRcv = 1; }, [](ApiConfigParam& p) { p.softRspRcv = 2; }, 6,
         "SoftRspRcv param illegal, check fail"},
        {"FpgaRspRcv", [](ApiConfigParam& p) { p.fpgaRspRcv = '0'; }, [](ApiConfigParam& p) { p.fpgaRspRcv = '2'; }, 48,
         "FpgaRspRcv param illegal, check fail"},
        {"CaptureSignal", [](ApiConfigParam& p) { p.CaptureSignal = 0; },
         [](ApiConfigParam& p) { p.CaptureSignal = 2; }, 50, "CaptureSignal param illegal, check fail"},
        {"ThreadSafe", [](ApiConfigParam& p) { p.ThreadSafe = 1; }, [](ApiConfigParam& p) { p.ThreadSafe = 2; }, 10,
         "ThreadSafe param illegal, check fail"},
        {"openEncryption", [](ApiConfigParam& p) { p.openEncryption = 1; },
         [](ApiConfigParam& p) { p.openEncryption = 2; }, 53, "OpenEncryption param illegal, check fail"},
        {"SuperLog", [](ApiConfigParam& p) { p.SuperLog = 1; }, [](ApiConfigParam& p) { p.SuperLog = 2; }, 23,
         "SuperLog param illegal, check fail"},
        {"CreateRtnOrderByRtnTrade", [](ApiConfigParam& p) { p.CreateRtnOrderByRtnTrade = 1; },
         [](ApiConfigParam& p) { p.CreateRtnOrderByRtnTrade = 2; }, 38,
         "CreateRtnOrderByRtnTrade param illegal, check fail"},
        {"ApiMode", [](ApiConfigParam& p) { p.apiMode = 0; }, [](ApiConfigParam& p) { p.apiMode = 2; }, 21,
         "ApiMode param illegal, check fail"},
        {"TradeProtocol", [](ApiConfigParam& p) { p.TradeProtocol = 2; },
         [](ApiConfigParam& p) { p.TradeProtocol = 0; }, 56, "TradeProtocol param illegal, check fail"},
        {"EnableUdpEfviTrade", [](ApiConfigParam& p) { p.EnableUdpEfviTrade = 1; },
         [](ApiConfigParam& p) { p.EnableUdpEfviTrade = 2; }, 57, "EnableUdpEfviTrade param illegal, check fail"},
        {"ManagerURL and QueryURL",
         [](ApiConfigParam& p) {
             // QueryURL alone is enough to satisfy the both-empty check.
             p.ManagerURL.clear();
             p.QueryURL = {"tcp://10.0.0.1:1"};
         },
         [](ApiConfigParam& p) {
             // Clearing both lists is what triggers code 28. Either list alone being empty passes.
             p.ManagerURL.clear();
             p.QueryURL.clear();
         },
         28, "illegal URL. ManagerURL and QueryURL both empty"},
        {"SuperviseExtraInfo", [=](ApiConfigParam& p) { p.SuperviseExtraInfo = extra128; },
         [=](ApiConfigParam& p) { p.SuperviseExtraInfo = extra129; }, 46,
         "SuperviseExtraInfo too long, more than 128, size is [129], data is [" + extra129 + "]"},
        {"AllSuperviseInfo", [=](ApiConfigParam& p) { p.AllSuperviseInfo = all384; },
         [=](ApiConfigParam& p) { p.AllSuperviseInfo = all385; }, 47,
         "AllSuperviseInfo too long, more then 384, size is [385], data is [" + all385 + "]"},
        {"EstablishTradeLink", [](ApiConfigParam& p) { p.EstablishTradeLink = 0; },
         [](ApiConfigParam& p) { p.EstablishTradeLink = 2; }, 58, "EstablishTradeLink param illegal, check fail"},
        {"ManagerURL",
         [](ApiConfigParam& p) {
             // Two well-formed entries pass, so every entry in the list is checked, not just one.
             p.ManagerURL = {"tcp://192.0.2.1:5000", "tcp://192.0.2.2:5000"};
         },
         [](ApiConfigParam& p) {
             // The first entry is valid and the second has a non-numeric host. The message names
             // the offending entry, which shows that entries after the first are checked and
             // reported by their own text.
             p.ManagerURL = {"tcp://192.0.2.1:5000", "tcp://host:1"};
         },
         27, "Manager URL Check Fail,URL tcp://host:1"},
        {"QueryURL", [](ApiConfigParam& p) { p.QueryURL = {"TCP://192.0.2.3:6000"}; },
         [](ApiConfigParam& p) { p.QueryURL = {"tcp://192.0.2.4:1/x"}; }, 32,
         "Counter Query URL Check Fail,URL tcp://192.0.2.4:1/x"},
        {"TradeURL", [](ApiConfigParam& p) { p.TradeURL = "tcp://192.0.2.4:7000"; },
         [](ApiConfigParam& p) { p.TradeURL = "tcp:/192.0.2.4:7000"; }, 33,
         "Counter Trade URL Check Fail,URL tcp:/192.0.2.4:7000"},
        {"UdpTradeURL", [](ApiConfigParam& p) { p.UdpTradeURL = "UDP://192.0.2.4:9000"; },
         [](ApiConfigParam& p) { p.UdpTradeURL = "TCP://192.0.2.4:9000"; }, 55,
         "Counter UDP Trade URL Check Fail,URL TCP://192.0.2.4:9000"},
        // Keys that accept any value.
        {"IsJustConnectManager", [](ApiConfigParam& p) { p.isJustConnectManager = 7; }, nullptr, 0, ""},
        {"HeartBeatInterval", [](ApiConfigParam& p) { p.heartBeatInterval = 0; }, nullptr, 0, ""},
        {"HeartBeatTimeOutCnt", [](ApiConfigParam& p) { p.heartBeatTimeCnt = 100; }, nullptr, 0, ""},
        {"Market", [](ApiConfigParam& p) { p.Market = '4'; }, nullptr, 0, ""},
        {"OperWay", [](ApiConfigParam& p) { p.OperWay = 'x'; }, nullptr, 0, ""},
        {"AppID", [](ApiConfigParam& p) { p.AppID = std::string(60, 'i'); }, nullptr, 0, ""},
        {"SubClientIndex", [](ApiConfigParam& p) { p.SubClientIndex = -3; }, nullptr, 0, ""},
        {"FlowRebuildFlag", [](ApiConfigParam& p) { p.FlowRebuildFlag = 3; }, nullptr, 0, ""},
        {"BusinessCode", [](ApiConfigParam& p) { p.BusinessCode = "ABCD"; }, nullptr, 0, ""},
        {"AutoReLoginRspSwitch", [](ApiConfigParam& p) { p.AutoReLoginRspSwitch = 9; }, nullptr, 0, ""},
        {"PcPrefix", [](ApiConfigParam& p) { p.PcPrefix = "prefix"; }, nullptr, 0, ""},
        {"SolarfareTradeEthName", [](ApiConfigParam& p) { p.SolarfareTradeEthName = "eth9"; }, nullptr, 0, ""},
    };
}

// For each row, the valid mutation is checked first and then, if present, the invalid one, each on
// a fresh ValidParam. The spy is shared by both calls, so the later size-1 assertion also holds
// the valid call to silence. SCOPED_TRACE labels any failure with the key.
TEST(CheckParamTest, EveryKeyThroughAValidAndAnInvalidValue) {
    for (const KeyCase& c : KeyCases()) {
        SCOPED_TRACE(c.key);
        ApiConfigParam good = ValidParam();
        c.valid(good);
        RecordingSpi spi;
        EXPECT_EQ(ApiConfiguration::CheckParam(good, &spi), 0);
        EXPECT_TRUE(spi.messages.empty());
        // Keys that accept any value are only shown to be accepted.
        if (!c.invalid) continue;

        ApiConfigParam bad = ValidParam();
        c.invalid(bad);
        // CheckParam returns the same code it reports, and it reports only once even though the
        // rest of the record is valid.
        EXPECT_EQ(ApiConfiguration::CheckParam(bad, &spi), c.code);
        ASSERT_EQ(spi.messages.size(), 1u);
        EXPECT_EQ(spi.messages[0].code, c.code);
        EXPECT_EQ(spi.messages[0].text, c.message);
    }
}

TEST(CheckParamTest, FirstFailingCheckWins) {
    // The invalid values are added from the last check to the first: each new
    // one must be reported, since it is examined before every one already there.
    std::vector<KeyCase> cases = KeyCases();
    ApiConfigParam param = ValidParam();
    // Walking backwards, param gathers every invalid value from later rows. Each new one belongs
    // to a check that runs earlier, so it alone must win. An out-of-order table row fails here.
    for (auto c = cases.rbegin(); c != cases.rend(); ++c) {
        if (!c->invalid) continue;
        SCOPED_TRACE(c->key);
        c->invalid(param);
        // CheckParam can rewrite fields, such as resetting an out-of-range core to -1. Checking a
        // copy keeps every accumulated fault in param for the next rounds.
        ApiConfigParam candidate = param;
        RecordingSpi spi;
        // Only the code is compared, because the first failing check decides the result whatever
        // else is wrong.
        EXPECT_EQ(ApiConfiguration::CheckParam(candidate, &spi), c->code);
        ASSERT_EQ(spi.messages.size(), 1u);
        EXPECT_EQ(spi.messages[0].code, c->code);
    }
}

TEST(CheckParamTest, CpuCoreLimits) {
    const int online = OnlineProcessors();
    // checkedSend and checkedReceive are what CheckParam leaves in coreNum afterwards, not what
    // was passed in.
    struct Case {
        int send;
        int receive;
        int code;
        int checkedSend;
        int checkedReceive;
    };
    // Example: {online, 0} fails with code 4, and send is rewritten to -1 while the in-range
    // receive 0 is kept. Any core below -1 or at or above online fails and is reset. kInvalidCore,
    // the parse-failure marker, is rejected the same way.
    const Case cases[] = {
        {-1, -1, 0, -1, -1},
        {0, online - 1, 0, 0, online - 1},
        {online - 1, -1, 0, online - 1, -1},
        {online, 0, 4, -1, 0},  // cores are numbered 0 .. online-1
        {online + 1, 0, 4, -1, 0},
        {0, online + 5, 4, 0, -1},
        {-2, -1, 4, -1, -1},
        {kInvalidCore, kInvalidCore, 4, -1, -1},
    };
    for (const Case& c : cases) {
        ApiConfigParam param = ValidParam();
        param.coreNum[0] = c.send;
        param.coreNum[1] = c.receive;
        RecordingSpi spi;
        EXPECT_EQ(ApiConfiguration::CheckParam(param, &spi), c.code) << c.send << "," << c.receive;
        EXPECT_EQ(param.coreNum[0], c.checkedSend) << c.send << "," << c.receive;
        EXPECT_EQ(param.coreNum[1], c.checkedReceive) << c.send << "," << c.receive;
    }
}

// With no spy, CheckParam still returns the failing code. Here apiMode 5 gives 21, the ApiMode
// code.
TEST(CheckParamTest, WithoutSpiStillReturnsTheCode) {
    ApiConfigParam param = ValidParam();
    param.apiMode = 5;
    EXPECT_EQ(ApiConfiguration::CheckParam(param, nullptr), 21);
}

// parseCpuCore fills a two-int array from "send,receive" text. Text it cannot read becomes
// kInvalidCore rather than an error, and CheckParam later rejects that.
TEST(ParseCpuCoreTest, Texts) {
    struct Case {
        const char* text;
        int send;
        int receive;
    };
    // An overflowing single number gives kInvalidCore to both sides, like any single value. Spaces
    // around numbers are skipped, and anything after the second number is dropped.
    const Case cases[] = {
        {"3", 3, 3},  // one number binds both threads
        {"-1,5", -1, 5},
        {"", -1, -1},  // empty: no binding
        {"2,", 2, -1},
        {",4", -1, 4},
        {" 1 , 2 ", 1, 2},
        {"7 # cores", 7, 7},  // text after the number is ignored, as for other integers
        {"x", kInvalidCore, kInvalidCore},
        {"1,y", 1, kInvalidCore},
        {"99999999999", kInvalidCore, kInvalidCore},
        {"1,2,3", 1, 2},
    };
    for (const Case& c : cases) {
        // Both slots start at 100, so each expectation proves parseCpuCore wrote that slot, -1
        // included.
        int cores[2] = {100, 100};
        ApiConfiguration::parseCpuCore(c.text, cores);
        EXPECT_EQ(cores[0], c.send) << "[" << c.text << "]";
        EXPECT_EQ(cores[1], c.receive) << "[" << c.text << "]";
    }
}

TEST(DecodeUrlTest, Texts) {
    using Decoded = std::tuple<std::string, std::string, int>;
    // DecodeURL returns scheme, address and port. Every failure gives the same ("err", "err", -1)
    // triple, which is why one value serves all the bad rows.
    const Decoded failed("err", "err", -1);
    // Decoding allows an empty scheme and port 0, keeps the scheme's case, and needs "://", a ":"
    // and digits only up to 65535 at the end.
    const std::pair<const char*, Decoded> cases[] = {
        {"tcp://192.0.2.4:5", Decoded("tcp", "192.0.2.4", 5)},
        {"UDP://10.0.0.1:65535", Decoded("UDP", "10.0.0.1", 65535)},
        {"tcp://1.2.3.4:0", Decoded("tcp", "1.2.3.4", 0)},
        {"://1.2.3.4:5", Decoded("", "1.2.3.4", 5)},
        {"tcp:/192.0.2.4:5", failed},  // no "://"
        {"tcp//1.2.3.4:5", failed},
        {"tcp://1.2.3.4", failed},  // no port after the address
        {"tcp://1.2.3.4:", failed},
        {"tcp://1.2.3.4:5x", failed},
        {"tcp://1.2.3.4:65536", failed},
        {"tcp://1.2.3.4:123456", failed},
        {"", failed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ApiConfiguration::DecodeURL(c.first), c.second) << c.first;
    }
}

// isValidFrontUrl is stricter than DecodeURL. Port 0 and a host that is not numeric fail here
// although the text decodes.
TEST(DecodeUrlTest, FrontUrlValidity) {
    const std::pair<const char*, bool> cases[] = {
        {"tcp://192.0.2.4:1", true},  {"tcp://192.0.2.4:65535", true},
        {"tcp://192.0.2.4:0", false}, {"tcp://192.0.2.4:65536", false},
        {"tcp://192.0.2.4", false},   {"tcp://192.0.2.4:", false},
        {"tcp:xx192.0.2.4:5", false},  // passes the character test but has no "://"
        {"tcp://host:1", false},      {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ApiConfiguration::isValidFrontUrl(c.first), c.second) << c.first;
    }
}

// splitUrlList splits on ';' and drops empty pieces, so leading, trailing and doubled separators
// vanish, and ";;" or "" gives an empty list, which the both-empty check then sees.
TEST(SplitUrlListTest, DropsEmptyEntries) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"tcp://192.0.2.1:5000;tcp://192.0.2.2:5000", {"tcp://192.0.2.1:5000", "tcp://192.0.2.2:5000"}},
        {";tcp://192.0.2.1:5000;;tcp://192.0.2.2:5000;", {"tcp://192.0.2.1:5000", "tcp://192.0.2.2:5000"}},
        {";;", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ApiConfiguration::splitUrlList(c.first), c.second) << c.first;
    }
}

// CompareVersion accepts an empty path. A header with a different version, one with no version
// line and a missing directory are all rejected.
TEST(CompareVersionTest, HeaderCopies) {
    EXPECT_TRUE(ApiConfiguration::CompareVersion(""));
    EXPECT_TRUE(
        ApiConfiguration::CompareVersion(HeaderDirectory("same_version", "#define API_VERSION \"3.2.916-2372720\"")));
    EXPECT_FALSE(
        ApiConfiguration::CompareVersion(HeaderDirectory("other_version", "#define API_VERSION \"3.2.915-1\"")));
    EXPECT_FALSE(ApiConfiguration::CompareVersion(HeaderDirectory("no_version", "// nothing here")));
    EXPECT_FALSE(ApiConfiguration::CompareVersion(TempPath("missing_dir/")));

    // Without a trailing separator the header's name is joined to the path text.
    const std::string joined = TempPath("joined");
    // The file sits in the temp root as "joined" followed by the header name. Passing ".../joined"
    // finds it, which proves the join is plain concatenation.
    WriteFile(joined + "OrvoSecuritiesTraderApi.h", "#define API_VERSION \"3.2.916-2372720\"\n");
    EXPECT_TRUE(ApiConfiguration::CompareVersion(joined));
    const std::string dir = HeaderDirectory("no_separator", "#define API_VERSION \"3.2.916-2372720\"");
    // Dropping the last "/" makes the joined path name a file that does not exist, so the
    // comparison fails even though the directory holds a matching header.
    EXPECT_FALSE(ApiConfiguration::CompareVersion(dir.substr(0, dir.size() - 1)));
}

TEST(CompareVersionTest, OurPublicHeaderPasses) {
    // ORVO_SOURCE_ROOT must end in a separator, because "include/" is appended directly.
    const std::string root = ORVO_SOURCE_ROOT;
    EXPECT_TRUE(ApiConfiguration::CompareVersion(root + "include/"));
}

// Each test gets one config file path, removed after the test. Load rewrites it, runs the loader
// on the fixture's ApiConfiguration and keeps whatever the loader printed.
class LoadApiConfigParamTest : public ::testing::Test {
protected:
    void TearDown() override { std::remove(path_.c_str()); }

    int Load(const std::string& content, int node, char market, ApiConfigParam& candidate) {
        WriteFile(path_, content);
        ::testing::internal::CaptureStdout();  // notices of absent keys
        // A successful load fills only the candidate. MissingFileIsReportedAndChangesNothing shows
        // that config_'s own fields keep what commit set.
        int result = config_.LoadApiConfigParam(path_, node, market, candidate, &spi_);
        notices_ = ::testing::internal::GetCapturedStdout();
        return result;
    }

    std::string path_ = TempPath("load.ini");
    // Lives for the whole test, so several Loads share one object and one spy.
    ApiConfiguration config_;
    RecordingSpi spi_;
    std::string notices_;
};

TEST_F(LoadApiConfigParamTest, EmptyFileGivesTheDefaults) {
    ApiConfigParam candidate;
    candidate.apiMode = 0;  // a fresh record is filled, whatever the caller passed
    // Node 3 and market '2' are the only values from outside the file: they land in SubClientIndex
    // and Market.
    ASSERT_EQ(Load("", 3, '2', candidate), 0);
    ApiConfigParam expected;
    expected.Market = '2';
    expected.SubClientIndex = 3;
    // Comparing the formatted dumps compares every printed field at once. Both sides get the same
    // extra arguments, so only the records can differ.
    EXPECT_EQ(ApiConfiguration::formatApiConfig(candidate, "", ""),
              ApiConfiguration::formatApiConfig(expected, "", ""));
    EXPECT_TRUE(candidate.ManagerURL.empty());
    // A missing key is announced on stdout, not through the spy, which stays empty.
    EXPECT_NE(notices_.find("key [ApiMode] not exist, use default value\n"), std::string::npos);
    EXPECT_TRUE(spi_.messages.empty());
}

TEST_F(LoadApiConfigParamTest, ReadsEveryKey) {
    const std::string file =
        "IsJustConnectManager = 1\n"
        "HeartBeatInterval = 5\n"
        "HeartBeatTimeOutCnt = 4\n"
        "OrderWarm = 1\n"
        "SoftRspRcv = 1\n"
        "FpgaRspRcv = 0\n"
        "ApiMode = 0\n"
        "SuperLog = 1\n"
        "CaptureSignal = 0\n"
        "ThreadSafe = 1\n"
        "IdleSpinMicros = 80\n"
        "CreateRtnOrderByRtnTrade = 1\n"
        "CpuCore = -1,5\r\n"
        "SocketBlockFlag = 1\n"
        "ManagerURL = tcp://192.0.2.1:5000;;tcp://192.0.2.2:5000;\n"
        "QueryURL = tcp://192.0.2.3:6000\n"
        "TradeURL = tcp://192.0.2.4:7000\n"
        "UdpTradeURL = udp://192.0.2.4:9000\n"
        "TradeProtocol = 2\n"
        "EnableUdpEfviTrade = 1\n"
        "EstablishTradeLink = 0\n"
        "Market = 4\n"
        "OperWay = 7\n"
        "AppID = app\n"
        "SubClientIndex = 9\n"
        "FlowRebuildFlag = 2\n"
        "DependentCounterVersion = 1\n"
        "BusinessCode = ABCDEF\n"
        "AutoReLogin = 1\n"
        "AutoReLoginRspSwitch = 1\n"
        "LoopRepeatConnect = 1\n"
        "RecvSendDetach = 1\n"
        "PcPrefix = " +
        std::string(40, 'p') +
        "\n"
        "SolarfareTradeEthName = eth1\n"
        "openEncryption = 1\n"
        "SuperviseExtraInfo = extra\n"
        "ApiIncludePath = /opt/app/include/\n"
        "AllSuperviseInfo = all\n"
        "[later]\n"
        "ApiMode = 1\n";
    ApiConfigParam p;
    // Node 0 and market '\0' let the file's Market and SubClientIndex stand (see
    // MarketAndNodeOfTheCallWinUnlessMarketIsNul).
    ASSERT_EQ(Load(file, 0, '\0', p), 0);
    // No notices means every key the reader looks for is present. IsOnlyQuery has no line yet
    // raises no notice, so the reader does not look for it.
    EXPECT_EQ(notices_, "");
    EXPECT_EQ(p.isJustConnectManager, 1);
    EXPECT_EQ(p.heartBeatInterval, 5u);
    EXPECT_EQ(p.heartBeatTimeCnt, 4u);
    // heartBeatTimeout() is interval times count: 5 * 4 = 20.
    EXPECT_EQ(p.heartBeatTimeout(), 20u);
    EXPECT_EQ(p.orderWarm, 1);
    EXPECT_EQ(p.softRspRcv, 1);
    EXPECT_EQ(p.fpgaRspRcv, '0');
    EXPECT_EQ(p.apiMode, 0);  // the key under [later] is not a library key
    EXPECT_EQ(p.SuperLog, 1);
    EXPECT_EQ(p.CaptureSignal, 0);
    EXPECT_EQ(p.ThreadSafe, 1);
    EXPECT_EQ(p.IdleSpinMicros, 80);
    EXPECT_EQ(p.CreateRtnOrderByRtnTrade, 1);
    EXPECT_EQ(p.coreNum[0], -1);
    // The CpuCore line ends in "\r\n". The carriage return is stripped before parsing, so the
    // receive core reads as 5.
    EXPECT_EQ(p.coreNum[1], 5);
    EXPECT_EQ(p.socketFlag, 1);
    // The doubled and trailing ';' leave no empty entries.
    EXPECT_EQ(p.ManagerURL, (std::vector<std::string>{"tcp://192.0.2.1:5000", "tcp://192.0.2.2:5000"}));
    EXPECT_EQ(p.QueryURL, (std::vector<std::string>{"tcp://192.0.2.3:6000"}));
    EXPECT_EQ(p.TradeURL, "tcp://192.0.2.4:7000");
    EXPECT_EQ(p.UdpTradeURL, "udp://192.0.2.4:9000");
    EXPECT_EQ(p.TradeProtocol, 2);
    EXPECT_EQ(p.EnableUdpEfviTrade, 1);
    EXPECT_EQ(p.EstablishTradeLink, 0);
    EXPECT_EQ(p.Market, '4');
    EXPECT_EQ(p.OperWay, '7');
    EXPECT_EQ(p.AppID, "app");
    EXPECT_EQ(p.SubClientIndex, 9);
    EXPECT_EQ(p.FlowRebuildFlag, 2);
    EXPECT_EQ(p.DependentCounterVersion, 1);
    // "ABCDEF" is cut to its first four characters.
    EXPECT_EQ(p.BusinessCode, "ABCD");
    EXPECT_EQ(p.AutoReLogin, 1);
    EXPECT_EQ(p.AutoReLoginRspSwitch, 1);
    EXPECT_EQ(p.LoopRepeatConnect, 1);
    EXPECT_EQ(p.RecvSendDetach, 1);
    // A 40-character prefix is cut to 32.
    EXPECT_EQ(p.PcPrefix, std::string(32, 'p'));
    EXPECT_EQ(p.SolarfareTradeEthName, "eth1");
    EXPECT_EQ(p.openEncryption, 1);
    EXPECT_EQ(p.SuperviseExtraInfo, "extra");
    EXPECT_EQ(p.ApiIncludePath, "/opt/app/include/");
    EXPECT_EQ(p.AllSuperviseInfo, "all");
    EXPECT_EQ(p.IsOnlyQuery, 0);
}

TEST_F(LoadApiConfigParamTest, MarketAndNodeOfTheCallWinUnlessMarketIsNul) {
    const std::string file = "ManagerURL = tcp://127.0.0.1:50001\nMarket = 4\nSubClientIndex = 9\n";
    ApiConfigParam fromCall;
    // A non-NUL market from the call overrides the file's Market, and the call's node overrides
    // the file's SubClientIndex.
    ASSERT_EQ(Load(file, 3, '2', fromCall), 0);
    EXPECT_EQ(fromCall.Market, '2');
    EXPECT_EQ(fromCall.SubClientIndex, 3);

    ApiConfigParam fromFile;
    // With market '\0' both values come from the file. The node 3 from the call is ignored even
    // though it is nonzero.
    ASSERT_EQ(Load(file, 3, '\0', fromFile), 0);
    EXPECT_EQ(fromFile.Market, '4');
    EXPECT_EQ(fromFile.SubClientIndex, 9);

    ApiConfigParam neither;
    // With market '\0' and neither key in the file, Market stays '\0' and SubClientIndex falls
    // back to the call's node.
    ASSERT_EQ(Load("ManagerURL = tcp://127.0.0.1:50001\n", 3, '\0', neither), 0);
    EXPECT_EQ(neither.Market, '\0');
    EXPECT_EQ(neither.SubClientIndex, 3);
}

TEST_F(LoadApiConfigParamTest, CpuCoreTexts) {
    const int online = OnlineProcessors();
    struct Case {
        std::string line;
        int send;
        int receive;
        int code;
    };
    // Loading keeps whatever parseCpuCore gives, even out of range. Only CheckParam rejects it. A
    // bare "CpuCore =" leaves both threads unbound.
    const std::vector<Case> cases = {
        {"CpuCore = 0", 0, 0, 0},
        {"CpuCore = -1,0", -1, 0, 0},
        {"CpuCore =", -1, -1, 0},
        {"CpuCore = " + std::to_string(online + 1), online + 1, online + 1, 4},
        {"CpuCore = 0,abc", 0, kInvalidCore, 4},
    };
    for (const Case& c : cases) {
        ApiConfigParam p;
        // Loading succeeds in every case. The rejection shows up only in the later CheckParam
        // call.
        ASSERT_EQ(Load("ManagerURL = tcp://127.0.0.1:50001\n" + c.line + "\n", 0, '1', p), 0);
        EXPECT_EQ(p.coreNum[0], c.send) << c.line;
        EXPECT_EQ(p.coreNum[1], c.receive) << c.line;
        EXPECT_EQ(ApiConfiguration::CheckParam(p, &spi_), c.code) << c.line;
    }
}

TEST_F(LoadApiConfigParamTest, SuperviseInfoLimitsThroughTheFile) {
    struct Case {
        std::string line;
        int code;
    };
    const Case cases[] = {
        {"SuperviseExtraInfo = " + std::string(128, 's'), 0},
        {"SuperviseExtraInfo = " + std::string(129, 's'), 46},
        {"AllSuperviseInfo = " + std::string(384, 'a'), 0},
        {"AllSuperviseInfo = " + std::string(385, 'a'), 47},
    };
    for (const Case& c : cases) {
        ApiConfigParam p;
        // Unlike PcPrefix and BusinessCode, these texts reach the record uncut, so CheckParam sees
        // their full lengths.
        ASSERT_EQ(Load("ManagerURL = tcp://127.0.0.1:50001\n" + c.line + "\n", 0, '1', p), 0);
        // Only the first 20 characters go into the failure note, to keep it readable.
        EXPECT_EQ(ApiConfiguration::CheckParam(p, &spi_), c.code) << c.line.substr(0, 20);
    }
}

// What the reader cannot use is reported with code 0 and a text naming the
// key; the value taken stays the one the conversion gives.
TEST_F(LoadApiConfigParamTest, UnknownKeysAndUnreadableIntegersAreReported) {
    ApiConfigParam candidate;
    // "QueryUrl" differs from "QueryURL" only in case, so key names are case-sensitive and
    // QueryURL stays empty. Keys under the "[other]" section produce no report at all.
    ASSERT_EQ(Load("QueryUrl = tcp://127.0.0.1:50002\n"
                   "AutoReLogin = yes\n"
                   "HeartBeatInterval = 5s\n"
                   "ApiMode = 0\n"
                   "ManagerURL = tcp://127.0.0.1:50001\n"
                   "[other]\n"
                   "Anything = 1\n",
                   0, '1', candidate),
              0);
    EXPECT_TRUE(candidate.QueryURL.empty());
    // "yes" converts to 0 and "5s" to 5: the leading digits, or none, become the value, and the
    // report says so.
    EXPECT_EQ(candidate.AutoReLogin, 0);
    EXPECT_EQ(candidate.heartBeatInterval, 5u);
    EXPECT_EQ(candidate.apiMode, 0);
    std::vector<std::string> texts;
    for (const RecordingSpi::Message& message : spi_.messages) {
        EXPECT_EQ(message.code, 0) << message.text;
        // Everything from " (file " onward is cut off, so the expectation pins only the key, the
        // value and the outcome.
        texts.push_back(message.text.substr(0, message.text.find(" (file ")));
    }
    // The order is not file order: both integer reports come before the unknown-key report.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "config key [HeartBeatInterval] value [5s] is not an integer, read as 5",
                         "config key [AutoReLogin] value [yes] is not an integer, read as 0",
                         "config key [QueryUrl] unknown, ignored",
                     }));
}

// The check order names only keys of the table, and every key with a code is
// checked: the reference rendered from the table tells what CheckParam does.
TEST(ConfigKeysTest, CheckOrderAndTableAgree) {
    std::vector<std::string> checked;
    for (const char* name : configCheckOrder()) {
        // kBothUrlListsEmpty is a check with no table key of its own, so it is skipped here.
        if (name == kBothUrlListsEmpty) continue;
        const ConfigKey* key = findConfigKey(name);
        ASSERT_NE(key, nullptr) << name;
        // Every ordered name must be a table key with a check kind, so the order cannot name a
        // check that does nothing.
        EXPECT_NE(key->check, KeyCheck::None) << name;
        checked.push_back(name);
    }
    for (const ConfigKey& key : configKeys()) {
        const bool inOrder = std::find(checked.begin(), checked.end(), key.name) != checked.end();
        // A key is in the check order exactly when it has a nonzero code. A coded key missing from
        // the order, or an ordered key without a code, fails here.
        EXPECT_EQ(inOrder, key.code != 0) << key.name;
    }
}

TEST_F(LoadApiConfigParamTest, MissingFileIsReportedAndChangesNothing) {
    ApiConfigParam accepted = ValidParam();
    accepted.apiMode = 0;
    // Sets config_'s accepted state, which the failed load below must leave alone.
    config_.commit(accepted);

    ApiConfigParam candidate;
    ASSERT_EQ(Load("ApiMode = 1\n", 0, '1', candidate), 0);  // the reader exists and holds a file

    const std::string missing = TempPath("missing.ini");
    ApiConfigParam untouched;
    untouched.ThreadSafe = 1;
    // A missing file returns -1 and reports -1 with the path. The candidate is not reset, unlike a
    // successful load, which fills a fresh record.
    EXPECT_EQ(config_.LoadApiConfigParam(missing, 0, '1', untouched, &spi_), -1);
    ASSERT_EQ(spi_.messages.size(), 1u);
    EXPECT_EQ(spi_.messages[0].code, -1);
    EXPECT_EQ(spi_.messages[0].text, "config param file not exist,path [" + missing + "]");
    EXPECT_EQ(untouched.ThreadSafe, 1);
    // Still 0 from the commit, although the earlier Load read "ApiMode = 1": loading never
    // commits.
    EXPECT_EQ(config_.apiMode, 0);
    EXPECT_EQ(config_.ManagerURL, accepted.ManagerURL);

    // A fresh object whose first load fails behaves the same.
    ApiConfiguration fresh;
    // A fresh object whose first load fails returns -1 with no spy too, with nothing earlier to
    // fall back on.
    EXPECT_EQ(fresh.LoadApiConfigParam(missing, 0, '1', untouched, nullptr), -1);
}

TEST(FromConfigParamTest, CopiesEveryFieldWithTheCuts) {
    ConfigParam record;
    record.IsJustConnectManager = true;
    record.DependentCounterVersion = 1;
    record.ManagerURL = "tcp://192.0.2.1:5000;;tcp://192.0.2.2:5000";
    record.QueryURL = "tcp://192.0.2.3:6000";
    record.TradeURL = "tcp://192.0.2.4:7000";
    record.UdpTradeURL = "udp://192.0.2.4:9000";
    record.TradeProtocol = 2;
    record.EnableUdpEfviTrade = 1;
    record.EstablishTradeLink = 0;
    record.HeartBeatInterval = 8;
    record.HeartBeatTimeOutCnt = 2;
    record.OrderWarm = 1;
    record.SoftRspRcv = 1;
    record.FpgaRspRcv = '0';
    record.CpuCore[0] = 0;
    record.CpuCore[1] = -1;
    record.SocketBlockFlag = 1;
    record.ApiMode = 0;
    record.SuperLog = 1;
    record.CreateRtnOrderByRtnTrade = 1;
    record.Market = '3';
    record.OperWay = '5';
    record.PcPrefix = std::string(33, 'p');
    record.AppID = "app";
    record.SubClientIndex = 4;
    record.FlowRebuildFlag = 1;
    record.businessCode = "ABCDE";
    record.AutoReLogin = 1;
    record.AutoReLoginRspSwitch = 1;
    record.LoopRepeatConnect = 1;
    record.RecvSendDetach = 1;
    record.SolarfareTradeEthName = "eth2";
    record.openEncryption = 1;
    record.SuperviseExtraInfo = "extra";
    record.ApiIncludePath = "";
    record.AllSuperviseInfo = "all";
    record.CaptureSignal = 0;
    record.ThreadSafe = 1;

    // The conversion splits ManagerURL on ';' dropping empty pieces, maps the bool to 1, and
    // applies the same 32- and 4-character cuts the file reader uses.
    ApiConfigParam p = ApiConfiguration::fromConfigParam(record);
    EXPECT_EQ(p.isJustConnectManager, 1);
    EXPECT_EQ(p.DependentCounterVersion, 1);
    EXPECT_EQ(p.ManagerURL, (std::vector<std::string>{"tcp://192.0.2.1:5000", "tcp://192.0.2.2:5000"}));
    EXPECT_EQ(p.QueryURL, (std::vector<std::string>{"tcp://192.0.2.3:6000"}));
    EXPECT_EQ(p.TradeURL, record.TradeURL);
    EXPECT_EQ(p.UdpTradeURL, record.UdpTradeURL);
    EXPECT_EQ(p.TradeProtocol, 2);
    EXPECT_EQ(p.EnableUdpEfviTrade, 1);
    EXPECT_EQ(p.EstablishTradeLink, 0);
    EXPECT_EQ(p.heartBeatInterval, 8u);
    EXPECT_EQ(p.heartBeatTimeCnt, 2u);
    EXPECT_EQ(p.orderWarm, 1);
    EXPECT_EQ(p.softRspRcv, 1);
    EXPECT_EQ(p.fpgaRspRcv, '0');
    EXPECT_EQ(p.coreNum[0], 0);
    EXPECT_EQ(p.coreNum[1], -1);
    EXPECT_EQ(p.socketFlag, 1);
    EXPECT_EQ(p.apiMode, 0);
    EXPECT_EQ(p.SuperLog, 1);
    EXPECT_EQ(p.CreateRtnOrderByRtnTrade, 1);
    EXPECT_EQ(p.Market, '3');
    EXPECT_EQ(p.OperWay, '5');
    // 33 characters cut to 32.
    EXPECT_EQ(p.PcPrefix, std::string(32, 'p'));
    EXPECT_EQ(p.AppID, "app");
    EXPECT_EQ(p.SubClientIndex, 4);
    EXPECT_EQ(p.FlowRebuildFlag, 1);
    // "ABCDE" cut to "ABCD".
    EXPECT_EQ(p.BusinessCode, "ABCD");
    EXPECT_EQ(p.AutoReLogin, 1);
    EXPECT_EQ(p.AutoReLoginRspSwitch, 1);
    EXPECT_EQ(p.LoopRepeatConnect, 1);
    EXPECT_EQ(p.RecvSendDetach, 1);
    EXPECT_EQ(p.SolarfareTradeEthName, "eth2");
    EXPECT_EQ(p.openEncryption, 1);
    EXPECT_EQ(p.SuperviseExtraInfo, "extra");
    EXPECT_EQ(p.ApiIncludePath, "");
    EXPECT_EQ(p.AllSuperviseInfo, "all");
    EXPECT_EQ(p.CaptureSignal, 0);
    EXPECT_EQ(p.ThreadSafe, 1);
    // A record built this way passes every check, so the copied values are all in range.
    EXPECT_EQ(ApiConfiguration::CheckParam(p, nullptr), 0);
}

TEST(FromConfigParamTest, EveryCopiedFieldIsChecked) {
    // The record's switches and terminal texts reach the check as well, so an
    // invalid value cannot be committed unchecked.
    struct Case {
        std::function<void(ConfigParam&)> set;
        int code;
    };
    const Case cases[] = {
        {[](ConfigParam& r) { r.ThreadSafe = 2; }, 10},
        {[](ConfigParam& r) { r.CaptureSignal = 2; }, 50},
        {[](ConfigParam& r) { r.openEncryption = 2; }, 53},
        {[](ConfigParam& r) { r.SuperviseExtraInfo = std::string(129, 'x'); }, 46},
        {[](ConfigParam& r) { r.AllSuperviseInfo = std::string(385, 'x'); }, 47},
        {[](ConfigParam& r) {
             // ";" splits into an empty list, and with QueryURL empty as well this triggers code
             // 28.
             r.ManagerURL = ";";
             r.QueryURL = "";
         },
         28},
    };
    for (const Case& c : cases) {
        ConfigParam record;
        // A usable ManagerURL makes the base record pass, so each case's single change alone
        // decides the code.
        record.ManagerURL = "tcp://127.0.0.1:50001";
        c.set(record);
        ApiConfigParam candidate = ApiConfiguration::fromConfigParam(record);
        EXPECT_EQ(ApiConfiguration::CheckParam(candidate, nullptr), c.code);
    }
}

// formatApiConfig returns a banner line and then one line per field. Each name is padded to 24
// columns before ':', which is why "CreateRtnOrderByRtnTrade" needs no spaces.
TEST(PrintApiConfigTest, LinesInOrderAndFormat) {
    ApiConfigParam p;
    p.isJustConnectManager = 1;
    p.heartBeatInterval = 6;
    p.heartBeatTimeCnt = 3;
    p.coreNum[0] = -1;
    p.coreNum[1] = 5;
    p.TradeURL = "tcp://192.0.2.4:7000";
    p.Market = '2';
    p.AppID = "app";
    p.PcPrefix = "pc";
    p.SubClientIndex = 3;
    p.FlowRebuildFlag = 2;
    p.BusinessCode = "BC";
    p.SolarfareTradeEthName = "eth0";
    p.SuperviseExtraInfo = "extra";
    p.ApiIncludePath = "/inc/";
    p.AllSuperviseInfo = "all";
    const std::vector<std::string> expected = {
        "========Api input param========",
        "ApiVersion              :3.2.916-2372720",
        "IsJustConnectManager    :1",
        "HeartBeatInterval       :6",
        "HeartBeatTimeOutCnt     :3",
        "OrderWarm               :0",
        "apiMode                 :1",
        "SuperLog                :0",
        "CreateRtnOrderByRtnTrade:0",
        "SoftRspRcv              :0",
        "FpgaRspRcv              :1",
        "IsOnlyQuery             :0",
        "CpuCore                 :-1,5",
        "SocketBlockFlag         :0",
        "ManagerURL              :tcp://192.0.2.1:5000;tcp://192.0.2.2:5000",
        "QueryURL                :",
        "TradeURL                :tcp://192.0.2.4:7000",
        "UdpTradeURL             :",
        "TradeProtocol           :1",
        "EnableUdpEfviTrade      :0",
        "Market                  :2",
        "OperWay                 :1",
        "AppID                   :app",
        "PcPrefix                :pc",
        "SubClientIndex          :3",
        "FlowRebuildFlag         :2",
        "DependentCounterVersion :2",
        "BusinessCode            :BC",
        "AutoReLogin             :0",
        "AutoReLoginRspSwitch    :0",
        "LoopRepeatConnect       :0",
        "RecvSendDetach          :0",
        "SolarfareTradeEthName   :eth0",
        "openEncryption          :0",
        "SuperviseExtraInfo      :extra",
        "ApiIncludePath          :/inc/",
        "AllSuperviseInfo        :all",
        "CaptureSignal           :1",
        "ThreadSafe              :0",
        "IdleSpinMicros          :50",
        "EstablishTradeLink      :1",
    };
    const std::vector<std::string> lines =
        ApiConfiguration::formatApiConfig(p, "tcp://192.0.2.1:5000;tcp://192.0.2.2:5000", nullptr);
    // Asserting the count first stops the loop from indexing past either vector.
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i;
}

TEST(ApiConfigurationTest, StartsAtTheDefaultsAndCommitsACandidate) {
    ApiConfiguration active;
    EXPECT_EQ(active.heartBeatInterval, 6u);
    EXPECT_EQ(active.heartBeatTimeCnt, 3u);
    // Default timeout: 6 * 3 = 18.
    EXPECT_EQ(active.heartBeatTimeout(), 18u);
    EXPECT_EQ(active.fpgaRspRcv, '1');
    EXPECT_EQ(active.apiMode, 1);
    EXPECT_EQ(active.TradeProtocol, 1);
    EXPECT_EQ(active.EstablishTradeLink, 1);
    EXPECT_EQ(active.DependentCounterVersion, 2);
    EXPECT_EQ(active.CaptureSignal, 1);
    EXPECT_EQ(active.OperWay, '1');
    EXPECT_EQ(active.coreNum[0], -1);
    EXPECT_EQ(active.coreNum[1], -1);

    ApiConfigParam candidate = ValidParam();
    candidate.ThreadSafe = 1;
    // commit copies the candidate into the active object's fields, and those fields can be read
    // directly afterwards.
    active.commit(candidate);
    EXPECT_EQ(active.ThreadSafe, 1);
    EXPECT_EQ(active.ManagerURL, candidate.ManagerURL);
}

}  // namespace
