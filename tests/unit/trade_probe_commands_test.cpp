// trade_probe's command side: parsing of command lines and key lists, the
// command table against the field tables, request files converted field by
// field, order ids, and the driver's answers to bad input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "OrvoTradeApi.h"
#include "OrvoTrader.h"
#include "command_table.h"
#include "config_file_process.h"
#include "probe_records.h"
#include "protocol/record_table.h"
#include "request_values.h"

namespace {

// A request file in a temporary directory, removed at the end of the test.
class RequestFile {
public:
    // mkstemp creates a unique file and its descriptor is closed at once, so the text is written
    // by path. The temporary ofstream is flushed and closed at the end of its statement, so
    // reloadConfigFile reads the whole text. Loading before writing would read an empty file.
    explicit RequestFile(const std::string& text) {
        char name[] = "/tmp/probe_request_XXXXXX";
        const int fd = mkstemp(name);
        close(fd);
        m_path = name;
        std::ofstream(m_path) << text;
        m_file.reloadConfigFile(m_path);
    }
    // Only the file on disk is removed; m_file keeps the values already loaded from it.
    ~RequestFile() { std::remove(m_path.c_str()); }
    const ConfigFile& file() const { return m_file; }

private:
    std::string m_path;
    ConfigFile m_file;
};

// Each case's expectations: blanks around and between words are dropped, the first word is the
// name, Key=Value words go to assignments in their order (an empty value still counts), and the
// remaining words are arguments. An empty line gives an empty name.
TEST(ProbeCommandLine, SplitsNameAndArguments) {
    using Assignments = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* line;
        const char* name;
        std::vector<std::string> arguments;
        Assignments assignments;
    };
    const Case cases[] = {
        {"reqQryFund", "reqQryFund", {}, {}},
        {"  reqInsertOrder   paced.txt ", "reqInsertOrder", {"paced.txt"}, {}},
        {"waitFor onRtnTrade 3 2000", "waitFor", {"onRtnTrade", "3", "2000"}, {}},
        {"reqInsertOrder LimitPrice=11 rest.txt Volume=",
         "reqInsertOrder",
         {"rest.txt"},
         {{"LimitPrice", "11"}, {"Volume", ""}}},
        {"", "", {}, {}},
    };
    for (const Case& c : cases) {
        const CommandLine parsed = parseCommandLine(c.line);
        EXPECT_EQ(parsed.name, c.name) << c.line;
        EXPECT_EQ(parsed.arguments, c.arguments) << c.line;
        EXPECT_EQ(parsed.assignments, c.assignments) << c.line;
    }
    // endsSession accepts "quit" after a leading blank, but "quitter", which only begins with it,
    // does not end the session.
    EXPECT_TRUE(OrvoTradeApi::endsSession(" quit"));
    EXPECT_TRUE(OrvoTradeApi::endsSession("exit"));
    EXPECT_FALSE(OrvoTradeApi::endsSession("quitter"));
}

TEST(ProbeCommandLine, KeyListsNameAliasesAndNumericBytes) {
    // The three keys show the forms a key list may take: commas separate entries and the blank
    // after one is ignored, "key>field" fills the record field SecuritiesID from the request key
    // SecuritiesId, and a trailing '#' marks a numeric byte.
    const std::vector<RequestKey> keys = parseRequestKeys("AccountID, SecuritiesId>SecuritiesID,ExchangeFrontID#");
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].key, "AccountID");
    EXPECT_EQ(keys[0].field, "AccountID");
    EXPECT_FALSE(keys[0].numericByte);
    EXPECT_EQ(keys[1].key, "SecuritiesId");
    EXPECT_EQ(keys[1].field, "SecuritiesID");
    EXPECT_EQ(keys[2].field, "ExchangeFrontID");
    EXPECT_TRUE(keys[2].numericByte);
}

// Every row names a record whose field table has the record's size and every
// field its keys fill: a wrong key or a record out of step with records.txt
// shows here, not at the counter.
TEST(ProbeCommandTable, EveryRowMatchesItsFieldTable) {
    // With an empty request file every key is missing, so fillRecord must still report no error
    // ("") for every command's key list.
    const RequestFile empty("");
    for (const ProbeCommand& command : probeCommands()) {
        SCOPED_TRACE(command.name);
        ASSERT_NE(command.run, nullptr);
        ASSERT_NE(command.file, nullptr);
        // A command without a record has no field table to compare its size and keys against.
        if (command.record == nullptr) continue;
        const RecordTable* table = findRecordTable(command.record);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->size, command.recordSize);
        // The record starts as 0xAB in every byte, so the all-zero check below proves fillRecord
        // clears the whole record, including bytes no key names.
        std::vector<unsigned char> record(table->size, 0xAB);
        EXPECT_EQ(fillRecord(*table, record.data(), parseRequestKeys(command.keys), empty.file()), "");
        EXPECT_EQ(std::count(record.begin(), record.end(), 0), static_cast<long>(record.size())) << "not zeroed";
    }
}

TEST(ProbeCommandTable, HelpListsLifecycleFirstThenTheTableSorted) {
    // The directory does not exist, so only the built-in command names can be checked here.
    OrvoTradeApi driver("/nonexistent/", false);
    const std::vector<std::string> names = driver.commandNames();
    ASSERT_GE(names.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 5),
              (std::vector<std::string>{"getversion", "createTraderApi", "getErrMsg", "registerSpi", "release"}));
    // The sorted stretch runs from index 5 to "waitFor". If "waitFor" is absent, find returns end
    // and the whole rest must be sorted.
    const auto tableEnd = std::find(names.begin(), names.end(), "waitFor");
    EXPECT_TRUE(std::is_sorted(names.begin() + 5, tableEnd));
    // getErrMsg is counted once, so the table part does not list a lifecycle command again.
    EXPECT_EQ(std::count(names.begin(), names.end(), "getErrMsg"), 1);
    EXPECT_NE(std::find(names.begin(), names.end(), "reqWarrantExerciseOrder"), names.end());
}

TEST(ProbeRequestFile, ConvertsEachValueByItsField) {
    const RequestFile request(
        "SecuritiesID = 600000123\n"  // cut to the field's 8 characters
        "Direction = 1x\n"            // a character field takes the first character
        "LimitPrice = 10.25\n"
        "Volume = 200\n"
        "SecuritiesType = 12\n"  // an unsigned byte: its decimal value
        "ExchangeFrontID = 7\n"
        "ReservedNum = 3\n"
        "OperWayEx = ABCD\n"
        "UserLocalID = 4000000000\n");
    const ProbeCommand* command = findProbeCommand("reqInsertOrder");
    ASSERT_NE(command, nullptr);
    // order is left uninitialised: OrderType reading zero below relies on fillRecord clearing the
    // record, as the table test checks.
    COrvoReqOrderInsertField order;
    ASSERT_EQ(fillRecord(*findRecordTable(command->record), &order, parseRequestKeys(command->keys), request.file()),
              "");
    // "600000123" has 9 characters; only the first 8, "60000012", fit the field.
    EXPECT_EQ(std::string(order.SecuritiesID, 8), "60000012");
    EXPECT_EQ(order.Direction, '1');
    // Packed fields are copied out before comparing: the macros bind references.
    EXPECT_DOUBLE_EQ(double{order.LimitPrice}, 10.25);
    // Volume, UserLocalID and LimitPrice are copied into temporaries by the braces, so the EXPECT
    // macros never bind a reference to a packed member.
    EXPECT_EQ(uint32_t{order.Volume}, 200u);
    EXPECT_EQ(order.SecuritiesType, 12);
    EXPECT_EQ(order.ExchangeFrontID, 7);
    EXPECT_EQ(std::string(order.OperWayEx, 3), "ABC");
    // 4000000000 is above the signed 32-bit limit 2147483647 but below 4294967295, so it survives
    // only as an unsigned conversion.
    EXPECT_EQ(uint32_t{order.UserLocalID}, 4000000000u);
    EXPECT_EQ(order.OrderType, 0) << "a key missing from the file leaves its field zero";
    // ReservedNum is read straight from byte 42 of the record, which ties the test to that offset
    // in the layout.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&order)[42], 3) << "ReservedNum";
}

TEST(ProbeRequestFile, CommandLineValuesReplaceTheFilesOnes) {
    const RequestFile request("Volume = 200\nLimitPrice = 10.5\nOrderExecTimes = 3\n");
    const ProbeCommand* command = findProbeCommand("reqInsertOrder");
    // RequestValues reads through to the file; set("Volume", "300") shadows only that key, so
    // LimitPrice still comes from the file.
    RequestValues values(request.file());
    values.set("Volume", "300");
    COrvoReqOrderInsertField order;
    ASSERT_EQ(fillRecord(*findRecordTable(command->record), &order, parseRequestKeys(command->keys), values), "");
    EXPECT_EQ(uint32_t{order.Volume}, 300u);
    EXPECT_DOUBLE_EQ(double{order.LimitPrice}, 10.5) << "a value not given on the line stays the file's";
    // OrderExecTimes must be among reqInsertOrder's own keys so that a command-line assignment can
    // set it.
    EXPECT_NE(findRequestKey(parseRequestKeys(command->keys), "OrderExecTimes"), nullptr)
        << "the loop's own keys may be given too";
}

TEST(ProbeRequestFile, NumericByteStoresTheNumberNotItsFirstCharacter) {
    const RequestFile request("SecuritiesType = 5\nSecuritiesID = 600000\n");
    const ProbeCommand* command = findProbeCommand("reqQryRate");
    COrvoReqQryStockFeeField query;
    // If the value were stored as its first character, '5' would give 53 rather than 5.
    fillRecord(*findRecordTable(command->record), &query, parseRequestKeys(command->keys), request.file());
    EXPECT_EQ(query.SecuritiesType, 5);
}

TEST(ProbeOrderIds, ZeroIdsFollowTheHighestInUseConfiguredIdsRaiseIt) {
    // g_maxOrderID is shared by every test, so it is set explicitly before tracing: from 100, two
    // zero ids get 101 and 102.
    g_maxOrderID = 100;
    uint32_t first = 0;
    uint32_t second = 0;
    OrvoTradeApi::assignOrderId(first);
    OrvoTradeApi::assignOrderId(second);
    EXPECT_EQ(first, 101u);
    EXPECT_EQ(second, 102u);
    uint32_t configured = 500;
    // A nonzero id is kept as given: 500 stays 500 and g_maxOrderID becomes 501. Then 7, being
    // lower, leaves it at 501.
    OrvoTradeApi::assignOrderId(configured);
    EXPECT_EQ(configured, 500u);
    EXPECT_EQ(g_maxOrderID.load(), 501u);
    uint32_t lower = 7;
    OrvoTradeApi::assignOrderId(lower);
    EXPECT_EQ(g_maxOrderID.load(), 501u) << "an id below the highest in use leaves it";
}

TEST(ProbeDriver, BadInputIsReportedAndNothingIsCreated) {
    OrvoTradeApi driver("/nonexistent/", false);
    // Capture starts before both calls, so one string holds the output of both commands.
    testing::internal::CaptureStdout();
    const CommandResult unknown = driver.execute("reqFlyToTheMoon");
    const CommandResult early = driver.execute("getversion");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(unknown.outcome, CommandOutcome::BadInput);
    EXPECT_NE(out.find("autotest# function not found!"), std::string::npos);
    EXPECT_NE(out.find("autotest# =====help====="), std::string::npos) << "help follows an unknown command";
    EXPECT_EQ(early.outcome, CommandOutcome::Failed);
    EXPECT_NE(out.find("Please do createTraderApi at first."), std::string::npos);
    // Neither call may create an API object or change the status from 0.
    EXPECT_EQ(driver.api(), nullptr);
    EXPECT_EQ(driver.get_api_status(), 0u);
}

// Starting the recorder again while it records would clear the samples the
// loop and its answers are still stamping: it is refused.
TEST(ProbeDriver, TheRecorderIsNotStartedTwice) {
    // startRecorder reads startRecorder.txt from the driver's directory, so a fresh directory
    // holds that file.
    char name[] = "/tmp/probe_recorder_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::string dir = name;
    std::ofstream(dir + "/startRecorder.txt") << "Mode = 0\nPoint = 3\n";
    {
        OrvoTradeApi driver(dir, false);
        testing::internal::CaptureStdout();
        const CommandResult first = driver.execute("startRecorder");
        const CommandResult second = driver.execute("startRecorder");
        const CommandResult stop = driver.execute("stopRecorder");
        const CommandResult again = driver.execute("startRecorder");
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(first.outcome, CommandOutcome::Ok) << first.reason;
        EXPECT_EQ(second.outcome, CommandOutcome::Failed);
        EXPECT_NE(out.find("the recorder is already on: stopRecorder first"), std::string::npos) << out;
        EXPECT_EQ(stop.outcome, CommandOutcome::Ok) << stop.reason;
        EXPECT_EQ(again.outcome, CommandOutcome::Ok) << "once stopped it starts again";
    }
    std::remove((dir + "/startRecorder.txt").c_str());
    // rmdir removes only an empty directory and its result is not checked.
    rmdir(dir.c_str());
}

TEST(ProbePrinter, PrintsEveryFieldByItsKindAndSkipsReservedBytes) {
    // The {} zeroes every field not set below, so unset fields print as zero.
    COrvoRspOrderInsertField answer{};
    answer.UserLocalID = 7;
    std::memcpy(answer.SecuritiesID, "600000", 6);
    answer.Direction = '1';
    answer.LimitPrice = 10.5;
    answer.Volume = 200;
    std::ostringstream out;
    printRecord(out, *findRecordTable("COrvoRspOrderInsertField"), &answer);
    const std::string text = out.str();
    // Each field appears as "name: value" on its own line, and the double 10.5 prints as "10.5".
    for (const char* line :
         {"UserLocalID: 7\n", "SecuritiesID: 600000\n", "Direction: 1\n", "LimitPrice: 10.5\n", "Volume: 200\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_EQ(text.find("Reserved"), std::string::npos);
}

TEST(ProbePrinter, SecretsAreMasked) {
    COrvoRspUserPasswordUpdateField answer{};
    std::memcpy(answer.NewPassword, "hunter2", 7);
    std::ostringstream out;
    printRecord(out, *findRecordTable("COrvoRspUserPasswordUpdateField"), &answer);
    // The password is placed in the record, yet its text must not appear anywhere in the printed
    // output.
    EXPECT_EQ(out.str().find("hunter2"), std::string::npos);
}

// The callbacks that feed the driver: order ids from login and order answers,
// paging positions from query answers; and the counting the waits rely on.
class ProbeSpiTest : public testing::Test {
protected:
    // The log path lies under a directory that does not exist.
    ProbeSpiTest() : spi("/nonexistent/api_rsp_logs.log") {}
    // g_maxOrderID and rspQryOrderRecNum are globals the callbacks change, so each test starts
    // them at zero. Stdout is captured because the callbacks print.
    void SetUp() override {
        g_maxOrderID = 0;
        rspQryOrderRecNum = 0;
        testing::internal::CaptureStdout();
    }
    // Ending the capture here pairs with the CaptureStdout in SetUp, even for tests that restart
    // it.
    void TearDown() override { output = testing::internal::GetCapturedStdout(); }
    OrvoTraderSpi spi;
    std::string output;
};

TEST_F(ProbeSpiTest, LoginAnswerSetsTheIdOnlyWithoutError) {
    COrvoRspUserLoginField login{};
    login.MaxUserLocalID = 100;
    COrvoRspInfo refused{};
    refused.ErrorID = 55005;
    // A nonzero ErrorID leaves the id at 0. The same login with ErrorID 0 sets it to
    // MaxUserLocalID, 100.
    spi.onRspLogin(&login, &refused, 1, true);
    EXPECT_EQ(g_maxOrderID.load(), 0u);
    COrvoRspInfo fine{};
    spi.onRspLogin(&login, &fine, 1, true);
    EXPECT_EQ(g_maxOrderID.load(), 100u);
}

TEST_F(ProbeSpiTest, InsertAnswersSetTheIdEvenWithAnError) {
    COrvoRspOrderInsertField answer{};
    answer.UserLocalID = 42;
    COrvoRspInfo rejected{};
    rejected.ErrorID = 55115;
    // Even with ErrorID 55115, the error callback raises the id to the answer's UserLocalID, 42.
    spi.onErrRtnInsertOrder(&answer, &rejected, 3, true);
    EXPECT_EQ(g_maxOrderID.load(), 42u);
}

TEST_F(ProbeSpiTest, AnswersArrivingDuringAnOrderLoopNeverHandAnIdOutTwice) {
    uint32_t first = 0;
    uint32_t second = 0;
    // From SetUp's 0 the ids are 1 and 2. The answer for id 1 arriving afterwards must not lower
    // the count, so the next id is 3.
    OrvoTradeApi::assignOrderId(first);   // 1
    OrvoTradeApi::assignOrderId(second);  // 2
    COrvoRspOrderInsertField answer{};
    answer.UserLocalID = first;  // the first order's answer arrives now
    COrvoRspInfo info{};
    spi.onRspInsertOrder(&answer, &info, 1, true);
    uint32_t third = 0;
    OrvoTradeApi::assignOrderId(third);
    EXPECT_EQ(third, 3u);
}

TEST_F(ProbeSpiTest, OrderQueryPagingFollowsQryAgain) {
    COrvoRspQryOrderField answer{};
    COrvoRspInfo info{};
    answer.EndNum = 50;
    answer.QryAgain = 1;
    // With QryAgain 1 the answer's EndNum, 50, is kept as the paging position; QryAgain 0 resets
    // it to 0.
    spi.onRspQryOrder(&answer, &info, 4, false);
    EXPECT_EQ(rspQryOrderRecNum.load(), 50);
    answer.QryAgain = 0;
    spi.onRspQryOrder(&answer, &info, 4, true);
    EXPECT_EQ(rspQryOrderRecNum.load(), 0);
}

TEST_F(ProbeSpiTest, WaitsConsumeWhatTheyWaitedFor) {
    COrvoRtnTradeField trade{};
    COrvoRspInfo info{};
    spi.onRtnTrade(&trade, &info, 0, true);
    spi.onRtnTrade(&trade, &info, 0, true);
    // Both trades are already counted, so a zero timeout is enough to wait for 2. The wait uses
    // them up, so waiting for 1 more times out after 10 ms, while received still reports the 2
    // that arrived.
    EXPECT_TRUE(spi.waitFor("onRtnTrade", 2, std::chrono::milliseconds(0)));
    EXPECT_FALSE(spi.waitFor("onRtnTrade", 1, std::chrono::milliseconds(10))) << "both already consumed";
    EXPECT_EQ(spi.received("onRtnTrade"), 2u);
}

TEST_F(ProbeSpiTest, QuietCallbacksAreCountedNotPrinted) {
    COrvoRtnOrderField order{};
    COrvoRspInfo info{};
    spi.setQuiet(true);
    // Quiet mode suppresses printing but not counting, so both calls are counted.
    spi.onRtnOrder(&order, &info, 9, true);
    spi.setQuiet(false);
    spi.onRtnOrder(&order, &info, 10, true);
    EXPECT_EQ(spi.received("onRtnOrder"), 2u);
    // The earlier output is discarded and capture restarts, so block holds only the print of
    // request 11.
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    spi.onRtnOrder(&order, &info, 11, false);
    const std::string block = testing::internal::GetCapturedStdout();
    // Capture restarts so that TearDown's GetCapturedStdout has a capture to end.
    testing::internal::CaptureStdout();
    // rfind with position 0 finds the header only at the start, so 0 means the block begins with
    // it.
    EXPECT_EQ(block.rfind("========onRtnOrder=======\n", 0), 0u);
    // bIsLast false prints as 0.
    EXPECT_NE(block.find("nRequestID: 11\nbIsLast: 0\n"), std::string::npos);
}

}  // namespace
