// The error catalogue: market selection, fallbacks, lookup ranges, the cut
// of over-long texts, the documented texts and the code sets of each table.
#include "errors/errorCode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "OrvoSecuritiesTraderApi.h"
#include "errors/error_message_table.h"
#include "errors/error_messages.h"

namespace {

// A market of '\0' is one that matches none of '1' to '4', so lookups with it are answered by the
// manager table.
constexpr char kNoMarket = '\0';
// ParseMsg returns this text when no table on the lookup's path has the code.
constexpr const char* kUndocumented = "check out the Api documentation";

// One ParseMsg query and the text it must return.
struct Lookup {
    char market;
    unsigned int code;
    const char* text;
};

// The market is printed as its number, so '\0' and '\xff' appear readably in failure traces.
std::string Describe(const Lookup& lookup) {
    return "market " + std::to_string(static_cast<int>(lookup.market)) + " code " + std::to_string(lookup.code);
}

// SCOPED_TRACE attaches the market and code to any failure inside the loop. EXPECT_STREQ compares
// text contents, so the tables may store texts anywhere.
void ExpectLookups(const std::vector<Lookup>& lookups) {
    for (const Lookup& lookup : lookups) {
        SCOPED_TRACE(Describe(lookup));
        EXPECT_STREQ(ApiErrorMsg::ParseMsg(lookup.code, lookup.market), lookup.text);
    }
}

// Each market reaches its own table first: '1' Shanghai stock, '2' Shenzhen stock, '3' Shanghai
// option, '4' Shenzhen option, and any other character the manager table. Codes missing there are
// looked up in a common table, which is why '1' also answers 55003 and 60000.
TEST(ErrorCatalogue, GivesEveryDocumentedTextWordForWord) {
    ExpectLookups({
        {kNoMarket, 0, "OK"},
        {kNoMarket, 55002, "Empty filled information"},
        {kNoMarket, 55003, "Over-the-counter fund transfer option error"},
        {kNoMarket, 55004, "SZ counter connect fail"},
        {kNoMarket, 55005, "Wrong password"},
        {kNoMarket, 55006, "Wrong number of decimal places"},
        {kNoMarket, 55007, "User already logined"},
        {kNoMarket, 55008, "Cash In Out Timeout"},
        {kNoMarket, 55009, "Amount verification failed"},
        {kNoMarket, 55010, "OrgID check error"},
        {kNoMarket, 55011, "Wrong Market"},
        {kNoMarket, 55012, "SS database connect failed"},
        {kNoMarket, 55013, "SZ database connect failed"},
        {kNoMarket, 55014, "User not login"},
        {kNoMarket, 55015, "SS and SZ database connect failed"},
        {kNoMarket, 55016, "Wrong AccountID"},
        {kNoMarket, 55017, "SS database query failed"},
        {kNoMarket, 55018, "SZ database query failed"},
        {kNoMarket, 55019, "SS and SZ database query failed"},
        {kNoMarket, 55020, "Non double investor, this feature is not supported"},
        {kNoMarket, 55021, "Illegal password"},
        {kNoMarket, 55022, "SS Counter Cash In Fail"},
        {kNoMarket, 55023, "SS Counter Cash Out Fail"},
        {kNoMarket, 55024, "SS Counter Cash In Timeout"},
        {kNoMarket, 55025, "SS Counter Cash Out Timeout"},
        {kNoMarket, 55026, "SZ Counter Cash In Fail"},
        {kNoMarket, 55027, "SZ Counter Cash Out Fail"},
        {kNoMarket, 55028, "SZ Counter Cash In Timeout"},
        {kNoMarket, 55029, "SZ Counter Cash Out Timeout"},
        {kNoMarket, 55030, "The amount of money is out of range"},
        {kNoMarket, 55031, "Wrong AuthCode"},
        {kNoMarket, 55032, "Get ready counter info of master fail,maybe counter not connect"},
        {kNoMarket, 55033, "Login sub client index wrong"},
        {kNoMarket, 55034, "Market error or counter not connect"},
        {kNoMarket, 55037, "AccountID not exist"},
        {kNoMarket, 55038, "Wrong token"},
        {kNoMarket, 55039, "The order number not increases monotonically"},
        {kNoMarket, 55041, "Interactive msg send failed"},
        {kNoMarket, 55043, "Failed to insert into database"},
        {kNoMarket, 55044, "Duplicate login"},
        {kNoMarket, 55045, "Initialization of settlement data not completed"},
        {kNoMarket, 55046, "Operate too fast"},
        {kNoMarket, 55047, "No relevant records"},
        {kNoMarket, 55048, "Login timeout"},
        {kNoMarket, 55049, "User has logged in on another link"},
        {kNoMarket, 55050, "Wrong API version"},
        {kNoMarket, 55052, "Interface not open"},
        {kNoMarket, 55053, "Wrong time format"},
        {kNoMarket, 55054, "Number segment run out or not configured"},
        {kNoMarket, 55055, "Central trading operation failed"},
        {kNoMarket, 55056, "User login ip check failed"},
        {kNoMarket, 55057, "User login mac address check failed"},
        {kNoMarket, 55058, "Failed to transfer"},
        {kNoMarket, 55059, "Central trading authentication failed"},
        {kNoMarket, 55060, "Failed to connect to headquarter"},
        {kNoMarket, 55061, "Capital cannot be less than or equal to zero"},
        {kNoMarket, 55062, "Wrong system_id"},
        {kNoMarket, 55063, "Login too fast"},
        {kNoMarket, 55064, "Position check failed"},
        {kNoMarket, 55065, "Wrong comb strategy type"},
        {kNoMarket, 55068, "Another account has already logged in this link"},
        {kNoMarket, 55069, "SS counter connect fail"},
        {kNoMarket, 55070, "Send message to counter error"},
        {kNoMarket, 55071, "Account is in auto balance status"},
        {kNoMarket, 55072, "SS counter status not in running,this operation can not be done"},
        {kNoMarket, 55073, "SZ counter status not in running,this operation can not be done"},
        {kNoMarket, 55074, "SS and SZ counter status both not in running,this opetation can not ne done"},
        {kNoMarket, 55088, "Api reconnect TradingDay compare failed"},
        {kNoMarket, 55089, "TradingDay not sync from trade yet"},
        {kNoMarket, 55090, "Contract not found"},
        {kNoMarket, 55091, "Api position transfer failed"},
        {kNoMarket, 55092, "Soft order too fast"},
        {kNoMarket, 55093, "query url is empty"},
        {kNoMarket, 55103, "Invalid InOutDirection"},
        {'1', 55003, "Last query did not end"},
        {'1', 55046, "Query too fast"},
        {'1', 55071, "OrvoTrade is recoverying, wait to be finished..."},
        {'1', 55074, "Orvo-Bot login timeout"},
        {'1', 55077, "Number range redeposite_end is null"},
        {'1', 55115, "Insufficient available funds"},
        {'1', 56000, "Wrong functionID"},
        {'1', 60000, "OK"},
        {'1', 60001, "Contract restricts buy"},
        {'1', 60244, "Cancel order forbbiden at current time"},
        {'1', 64009, "Packet 2k bytes max"},
        {'3', 55075, "Number of login reach limit(32)"},
        {'3', 55077, "Orvo-Bot login timeout"},
        {'3', 60000, "OK"},
        {'3', 60112, "bought position is not enough"},
        {'3', 99998, "Internal unknown error"},
        {'1', 202, "Invalid PBU"},
        {'1', 204, "Non-trading time"},
        {'1', 10000, "Internal error, please contact SSE"},
        {'1', 30000, "UNRECOGNISED"},
        {'3', 257, "Discontinuous reqNum"},
        {'3', 40000, "Unspecified conversion error"},
        {'2', 20001, "Invalid account:unopened account"},
        {'2', 29999, "Other errors"},
        {'4', 20140, "Business prohibition"},
    });
}

// Code 0 reads "OK" on every path, including the characters outside '1' to '4'.
TEST(ErrorCatalogue, CodeZeroIsOkForEveryMarket) {
    for (char market : {'1', '2', '3', '4', kNoMarket, '0', '5', 'A', '\xff'}) {
        SCOPED_TRACE(static_cast<int>(market));
        EXPECT_STREQ(ApiErrorMsg::ParseMsg(0, market), "OK");
    }
}

// The library's own code for a request that never reached the counter has
// its text through the public lookup, whatever market the answer names.
TEST(ErrorCatalogue, RequestNotSentReadsTheSameForEveryMarket) {
    // 55900 is read through the API's public getErrMsg, not ParseMsg.
    for (char market : {'1', '2', '3', '4', kNoMarket, 'A'}) {
        SCOPED_TRACE(static_cast<int>(market));
        EXPECT_STREQ(OrvoSecuritiesTraderApi::getErrMsg(55900, market),
                     "request did not reach the counter: trade link lost");
    }
}

// '1' and '2' share the stock common table and '3' and '4' share the option common table, so 55077
// reads one way for the stock pair and another for the option pair. Exchange codes such as 202 or
// 20001 depend on the single market table, and a market without them gives the documentation text.
TEST(ErrorCatalogue, MarketCharacterChoosesTheTable) {
    ExpectLookups({
        // The manager table answers every character but '1' to '4'.
        {'1', 55003, "Last query did not end"},
        {'2', 55003, "Last query did not end"},
        {kNoMarket, 55003, "Over-the-counter fund transfer option error"},
        {'0', 55003, "Over-the-counter fund transfer option error"},
        {'5', 55003, "Over-the-counter fund transfer option error"},
        {'A', 55003, "Over-the-counter fund transfer option error"},
        {'\xff', 55003, "Over-the-counter fund transfer option error"},
        // Stock and option markets reach different common tables.
        {'3', 55077, "Orvo-Bot login timeout"},
        {'4', 55077, "Orvo-Bot login timeout"},
        {'1', 55077, "Number range redeposite_end is null"},
        {'2', 55077, "Number range redeposite_end is null"},
        // The same exchange code reads differently per market.
        {'1', 202, "Invalid PBU"},
        {'3', 202, kUndocumented},
        {'2', 20001, "Invalid account:unopened account"},
        {'4', 20001, "Shenzhen option exchange error 20001"},
        {'4', 20140, "Business prohibition"},
        {'2', 20140, "Shenzhen stock exchange error 20140"},
        {'3', 40000, "Unspecified conversion error"},
        {'1', 40000, kUndocumented},
    });
}

// The manager table falls back to the stock common table: kNoMarket finds 55115, 64009 and 55077
// only there. The last two rows are generated texts, the span prefix followed by the code, such as
// "Option counter service error 55046".
TEST(ErrorCatalogue, MarketTablesFallBackToTheirCommonTable) {
    ExpectLookups({
        {'1', 55115, "Insufficient available funds"},
        {'2', 55115, "Insufficient available funds"},
        {kNoMarket, 55115, "Insufficient available funds"},
        {kNoMarket, 64009, "Packet 2k bytes max"},
        {kNoMarket, 55077, "Number range redeposite_end is null"},
        {'3', 99998, "Internal unknown error"},
        {'4', 99998, "Internal unknown error"},
        {'4', 60112, "bought position is not enough"},
        {'2', 60000, "OK"},
        {'4', 60000, "OK"},
        {'3', 55046, "Option counter service error 55046"},
        {'1', 60002, "Stock counter risk control reject 60002"},
    });
}

// Codes in no table, in gaps between listed codes, or listed only in the other common table all
// end at the documentation text. The manager table does not fall back to the option common table,
// so 99998 fails for kNoMarket.
TEST(ErrorCatalogue, CodesWithoutTextAskToCheckTheDocumentation) {
    ExpectLookups({
        {kNoMarket, 70000, kUndocumented},  // beyond the manager table
        {'4', 70000, kUndocumented},        // in range, but in neither option table
        {'2', 15000, kUndocumented},        // below the Shenzhen codes
        {kNoMarket, 99998, kUndocumented},  // an option common code, but not a manager one
        {'1', 99998, kUndocumented},
        {'1', 1, kUndocumented},
        {'1', 99999, kUndocumented},
        {kNoMarket, 55035, kUndocumented},  // gaps between listed codes
        {'2', 20004, kUndocumented},
        {'4', 20002, kUndocumented},
        {'1', 60112, kUndocumented},
        {'3', 60113, kUndocumented},
        {'3', 55004, kUndocumented},
    });
    for (char market : {'1', '2', '3', '4', kNoMarket}) {
        SCOPED_TRACE(static_cast<int>(market));
        // 0xFFFFFFFF and 100000 lie past every table's last code, so the lookup must reject them
        // by range before indexing any slot array.
        EXPECT_STREQ(ApiErrorMsg::ParseMsg(0xFFFFFFFFu, market), kUndocumented);
        EXPECT_STREQ(ApiErrorMsg::ParseMsg(100000, market), kUndocumented);
    }
}

// The per-market lookups report a miss as nullptr rather than the documentation text. Shenzhen
// starts at 20000, so 0 and 19999 miss there, while the other tables hold code 0. The common and
// manager tables also miss 69999.
TEST(ErrorCatalogue, MarketLookupsKeepToTheirRanges) {
    EXPECT_EQ(ApiErrorMsg::ParseSZSE(0, '2'), nullptr);  // Shenzhen codes start at 20000
    EXPECT_EQ(ApiErrorMsg::ParseSZSE(19999, '2'), nullptr);
    EXPECT_STREQ(ApiErrorMsg::ParseSSStock(0, '1'), "OK");
    EXPECT_STREQ(ApiErrorMsg::ParseSSOption(0, '3'), "OK");
    EXPECT_STREQ(ApiErrorMsg::ParseSZOption(0, '4'), "OK");
    EXPECT_STREQ(ApiErrorMsg::ParseManager(0, kNoMarket), "OK");
    EXPECT_STREQ(ApiErrorMsg::ParseOptionCommon(99998), "Internal unknown error");
    EXPECT_EQ(ApiErrorMsg::ParseOptionCommon(99999), nullptr);
    EXPECT_EQ(ApiErrorMsg::ParseStockCommon(69999), nullptr);
    EXPECT_EQ(ApiErrorMsg::ParseManager(69999, kNoMarket), nullptr);
}

// Five market lookups are swept over codes 0 to 100000, with kNoMarket as the market argument.
// ASSERT stops at the first text over 80 characters and reports its code.
TEST(ErrorCatalogue, NoTextIsLongerThanTheMessageField) {
    using MarketLookup = const char* (*)(unsigned int, char);
    const MarketLookup lookups[] = {&ApiErrorMsg::ParseSSStock, &ApiErrorMsg::ParseSZSE, &ApiErrorMsg::ParseSSOption,
                                    &ApiErrorMsg::ParseSZOption, &ApiErrorMsg::ParseManager};
    for (MarketLookup lookup : lookups) {
        for (unsigned int code = 0; code <= 100000; ++code) {
            const char* text = lookup(code, kNoMarket);
            if (text != nullptr) {
                ASSERT_LE(std::strlen(text), 80u) << code;
            }
        }
    }
}

// EXPECT_EQ compares pointers here. Calling Init again returns 0 and leaves the same stored text
// in place, so a filled catalogue is not rebuilt.
TEST(ErrorCatalogue, InitCanBeCalledAgainAndChangesNothing) {
    const char* before = ApiErrorMsg::ParseMsg(20001, '2');
    EXPECT_EQ(ApiErrorMsg::Init(), 0);
    EXPECT_EQ(ApiErrorMsg::Init(), 0);
    EXPECT_EQ(ApiErrorMsg::ParseMsg(20001, '2'), before);
}

// The first fill raced by several threads, in a fresh process so that the
// catalogue really is empty when they start.
void RaceTheFirstFill() {
    // Two of the four threads call Init first and two go straight to ParseMsg, so both entries to
    // the first fill race each other.
    constexpr int kThreads = 4;
    const Lookup probes[] = {{'1', 55115, "Insufficient available funds"},
                             {'2', 29999, "Other errors"},
                             {'3', 40000, "Unspecified conversion error"},
                             {'4', 20140, "Business prohibition"},
                             {kNoMarket, 55103, "Invalid InOutDirection"}};
    // The probe count, used to size each thread's row of results.
    constexpr std::size_t kProbes = sizeof probes / sizeof probes[0];
    // seen[t][p] is the pointer thread t got for probe p. Each thread writes only its own row, so
    // the rows need no lock.
    std::vector<std::vector<const char*>> seen(kThreads, std::vector<const char*>(kProbes));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&seen, &probes, t] {
            // Threads 0 and 2 fill explicitly, and threads 1 and 3 rely on ParseMsg filling on
            // demand.
            if (t % 2 == 0) ApiErrorMsg::Init();
            for (std::size_t p = 0; p < kProbes; ++p) {
                seen[t][p] = ApiErrorMsg::ParseMsg(probes[p].code, probes[p].market);
            }
        });
    }
    // All threads are joined before seen is read, which makes their writes visible here.
    for (std::thread& thread : threads) thread.join();
    for (std::size_t p = 0; p < kProbes; ++p) {
        for (int t = 0; t < kThreads; ++t) {
            // Every thread must get the very pointer thread 0 got, which shows one catalogue was
            // built, and its text must match. The child reports a failure only by its exit code,
            // since the parent sees nothing else.
            if (seen[t][p] != seen[0][p] || std::strcmp(seen[t][p], probes[p].text) != 0) std::exit(1);
        }
    }
    // Exiting here ends the child before it returns into the test framework.
    std::exit(0);
}

// The threadsafe style runs the child by starting the test binary again for this test alone, so no
// earlier test has filled the catalogue in that process.
TEST(ErrorCatalogueDeathTest, ConcurrentFirstFillGivesOneCatalogue) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An empty pattern accepts any stderr; only the exit code decides.
    EXPECT_EXIT(RaceTheFirstFill(), ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------------------
// One table on its own.
// ---------------------------------------------------------------------------

class ErrorMessageTableTest : public ::testing::Test {
protected:
    // The fixture table's slots run from code 0 to 99, and its own range is 10 to 99.
    static constexpr unsigned int kLast = 99;
    // One text pointer per code, all null at first; the table writes its texts into this array.
    std::vector<const char*> m_slots = std::vector<const char*>(kLast + 1, nullptr);
    // Declared after m_slots, so the vector exists before the table takes its data pointer. The
    // table's first code is 10 and its last is kLast.
    ErrorMessageTable m_table{m_slots.data(), 10, kLast};
    // Storage for the texts generated from spans, large enough for every span these cases use.
    std::vector<char> m_spanTexts = std::vector<char>(4096);

    // Wraps both lists and the span text buffer in an ErrorTableData, with each count taken from
    // its vector.
    bool store(const std::vector<ErrorMessage>& messages, const std::vector<ErrorSpan>& spans) {
        return m_table.store(
            {messages.data(), messages.size(), spans.data(), spans.size(), m_spanTexts.data(), m_spanTexts.size()});
    }
};

// The span fills "Test error N" for every code from 10 to 12, and a listed text then replaces the
// generated one. Of two listings for 11, the later wins. Code 13 is in neither the span nor the
// list, so it stays null.
TEST_F(ErrorMessageTableTest, ListedTextsReplaceGeneratedOnesAndTheLastListingWins) {
    ASSERT_TRUE(store({{11, "first"}, {11, "second"}, {20, "listed"}}, {{10, 12, "Test error"}}));
    EXPECT_STREQ(m_table.find(10), "Test error 10");
    EXPECT_STREQ(m_table.find(11), "second");
    EXPECT_STREQ(m_table.find(12), "Test error 12");
    EXPECT_EQ(m_table.find(13), nullptr);
    EXPECT_STREQ(m_table.find(20), "listed");
}

// Only 98 and 99 of the span fit inside the table, and the listed 150 is dropped.
TEST_F(ErrorMessageTableTest, CodesBeyondTheTableAreNotStored) {
    // Writing slot 100 or 150 would run past the slot array.
    ASSERT_TRUE(store({{150, "beyond"}}, {{98, 120, "Test error"}}));
    EXPECT_STREQ(m_table.find(99), "Test error 99");
    EXPECT_EQ(m_table.find(150), nullptr);
}

TEST_F(ErrorMessageTableTest, StoreRefusesTooLittleRoomForGeneratedTexts) {
    const ErrorSpan spans[] = {{10, 19, "Test error"}};
    // spanTextBytes gives the exact room the spans need, so one byte less must be refused.
    const ErrorTableData data{nullptr, 0, spans, 1, m_spanTexts.data(), spanTextBytes(spans) - 1};
    EXPECT_FALSE(m_table.store(data));
    // A refused store leaves no text behind, not even the first code of the span.
    EXPECT_EQ(m_table.find(10), nullptr);
}

// The own table starts at 10 while the fallback starts at 0. Code 5 is rejected by the own range
// before the fallback is asked; 20 has no own text and takes the fallback's, and 30 keeps its own.
// kLast + 1 is past both.
TEST_F(ErrorMessageTableTest, OutOfRangeCodesDoNotReachTheFallback) {
    std::vector<const char*> fallbackSlots(kLast + 1, nullptr);
    ErrorMessageTable fallback(fallbackSlots.data(), 0, kLast);
    // The slots are set after the fallback is built, which works because the table reads its slots
    // at lookup time.
    fallbackSlots[5] = "fallback 5";
    fallbackSlots[20] = "fallback 20";
    fallbackSlots[30] = "fallback 30";
    ASSERT_TRUE(store({{30, "own 30"}}, {}));
    EXPECT_EQ(m_table.findWithFallback(5, fallback), nullptr);
    EXPECT_STREQ(m_table.findWithFallback(20, fallback), "fallback 20");
    EXPECT_STREQ(m_table.findWithFallback(30, fallback), "own 30");
    EXPECT_EQ(m_table.findWithFallback(kLast + 1, fallback), nullptr);
}

// Lengths 79 and 80 are kept as they are. Lengths 81, 82 and 204 are replaced by copies of their
// first 80 characters, so the "tail" never survives.
TEST_F(ErrorMessageTableTest, TextsLongerThanEightyCharactersAreCutToEighty) {
    const std::string lengths[] = {std::string(79, 'a'), std::string(80, 'b'), std::string(81, 'c'),
                                   std::string(82, 'd'), std::string(200, 'e') + "tail"};
    std::vector<ErrorMessage> messages;
    for (unsigned int i = 0; i < 5; ++i) messages.push_back({10 + i, lengths[i].c_str()});
    ASSERT_TRUE(store(messages, {}));
    ASSERT_TRUE(m_table.cutLongTexts());
    for (unsigned int i = 0; i < 5; ++i) {
        SCOPED_TRACE(lengths[i].size());
        const std::string expected = lengths[i].substr(0, 80);
        EXPECT_EQ(m_table.find(10 + i), expected);
    }
    // Pointer comparison: an 80-character text keeps the caller's own string.
    EXPECT_EQ(m_table.find(10), lengths[0].c_str());  // short texts are kept, not copied
    EXPECT_EQ(m_table.find(11), lengths[1].c_str());
    // The catalogue keeps its cut copies for good; this table dies here.
    for (unsigned int code = 12; code < 15; ++code) std::free(const_cast<char*>(m_table.find(code)));
}

// ---------------------------------------------------------------------------
// The data of each table, read without the common-table fallback.
// ---------------------------------------------------------------------------

struct CodeRange {
    // The bounds are inclusive, so {0, 0} stands for the single code 0.
    unsigned int first;
    unsigned int last;
};

// A private fill of one table's data, with its own slots and text storage.
class FilledCopy {
public:
    // The slot array covers every code below SS_STOCK_ERROR_END, starting at 0. The data is copied
    // and pointed at this object's own span text buffer, so generated texts never overwrite the
    // storage the live catalogue uses. Members are built in declaration order, so m_slots exists
    // before m_table.
    explicit FilledCopy(const ErrorTableData& data)
        : m_spanTexts(data.spanTextBytes),
          m_slots(SS_STOCK_ERROR_END, nullptr),
          m_table(m_slots.data(), 0, SS_STOCK_ERROR_END - 1) {
        ErrorTableData copy = data;
        copy.spanTexts = m_spanTexts.data();
        EXPECT_TRUE(m_table.store(copy));
    }

    // Every code that has a text, in ascending order, for direct comparison with the expanded
    // ranges.
    std::vector<unsigned int> Codes() const {
        std::vector<unsigned int> codes;
        for (unsigned int code = 0; code < m_slots.size(); ++code) {
            if (m_slots[code] != nullptr) codes.push_back(code);
        }
        return codes;
    }

    // No range check: callers pass codes taken from Codes().
    const char* Text(unsigned int code) const { return m_slots[code]; }

private:
    std::vector<char> m_spanTexts;
    std::vector<const char*> m_slots;
    ErrorMessageTable m_table;
};

// Turns inclusive ranges into a flat ascending code list; {55014, 55016}, for example, gives
// 55014, 55015 and 55016.
std::vector<unsigned int> Expand(const std::vector<CodeRange>& ranges) {
    std::vector<unsigned int> codes;
    for (const CodeRange& range : ranges) {
        for (unsigned int code = range.first; code <= range.last; ++code) codes.push_back(code);
    }
    return codes;
}

struct TableCodes {
    const char* name;
    const ErrorTableData* data;
    std::size_t count;  // 0 where only the spans of codes are known
    std::vector<CodeRange> ranges;
};

// The code list of each table must match its ranges exactly, with nothing missing and nothing
// extra. Where a count is given, it cross-checks the ranges themselves. The manager ranges, for
// instance, add up to 1+33+3+1+8+14+7+6+1 = 74.
TEST(ErrorCatalogueData, EveryTableHoldsExactlyItsCodes) {
    const TableCodes tables[] = {
        {"stock common",
         &kStockCommonErrorData,
         313,
         {{0, 0},
          {55002, 55005},
          {55007, 55007},
          {55011, 55011},
          {55014, 55016},
          {55020, 55021},
          {55031, 55033},
          {55037, 55050},
          {55052, 55065},
          {55067, 55118},
          {56000, 56035},
          {56050, 56050},
          {60000, 60111},
          {60113, 60116},
          {60200, 60234},
          {60240, 60244},
          {64001, 64025}}},
        {"option common",
         &kOptionCommonErrorData,
         192,
         {{0, 0},
          {55002, 55003},
          {55005, 55005},
          {55007, 55007},
          {55014, 55016},
          {55021, 55021},
          {55031, 55031},
          {55033, 55033},
          {55037, 55050},
          {55052, 55065},
          {55067, 55084},
          {55088, 55089},
          {60000, 60112},
          {60200, 60218},
          {99998, 99998}}},
        {"manager",
         &kManagerErrorData,
         74,
         {{0, 0},
          {55002, 55034},
          {55037, 55039},
          {55041, 55041},
          {55043, 55050},
          {55052, 55065},
          {55068, 55074},
          {55088, 55093},
          {55103, 55103}}},
        {"Shenzhen stock",
         &kSZSEErrorData,
         152,
         {{20001, 20003},
          {20005, 20042},
          {20046, 20051},
          {20055, 20056},
          {20059, 20065},
          {20067, 20071},
          {20073, 20079},
          {20095, 20097},
          {20099, 20099},
          {20101, 20108},
          {20110, 20140},
          {20143, 20147},
          {20149, 20151},
          {20153, 20162},
          {20164, 20170},
          {20172, 20180},
          {20201, 20202},
          {29995, 29999}}},
        {"Shenzhen option",
         &kSZSEOptionErrorData,
         115,
         {{20001, 20001},
          {20003, 20003},
          {20005, 20042},
          {20046, 20051},
          {20055, 20056},
          {20059, 20065},
          {20067, 20071},
          {20073, 20079},
          {20095, 20097},
          {20099, 20099},
          {20101, 20108},
          {20110, 20140},
          {29995, 29999}}},
        // Every code of every span in which the Shanghai markets define codes.
        {"Shanghai stock",
         &kSSStockErrorData,
         0,
         {{202, 283},     {401, 413},     {499, 508},     {731, 759},     {1005, 1103},   {2000, 2008},
          {2101, 2102},   {3000, 3002},   {3701, 3714},   {4001, 4012},   {4500, 4502},   {4600, 4604},
          {5000, 5015},   {10000, 11302}, {12000, 12040}, {13300, 13632}, {13700, 13726}, {14000, 14012},
          {15020, 15020}, {17002, 17048}, {17566, 17670}, {18200, 18210}, {18600, 18600}, {19000, 19462},
          {20000, 20360}, {20424, 20424}, {22002, 22068}, {30000, 31074}, {32000, 32006}}},
        {"Shanghai option", &kSSOptionErrorData, 0, {{257, 257},     {507, 508},     {1014, 1014},   {1103, 1103},
                                                     {3000, 3002},   {4004, 4012},   {4500, 4502},   {4601, 4602},
                                                     {5000, 5013},   {10000, 13562}, {17038, 17038}, {17566, 17670},
                                                     {18200, 18210}, {18600, 18600}, {19000, 19306}, {20001, 20142},
                                                     {20202, 20270}, {29995, 29999}, {40000, 42086}, {44006, 44038},
                                                     {48018, 48830}, {49000, 49016}, {49482, 49516}}},
    };
    for (const TableCodes& table : tables) {
        SCOPED_TRACE(table.name);
        const std::vector<unsigned int> expected = Expand(table.ranges);
        // The Shanghai tables give 0 here, so only their code lists are compared.
        if (table.count != 0) {
            EXPECT_EQ(expected.size(), table.count);
        }
        // The tables are read through a private copy, so the common-table fallback adds no codes.
        EXPECT_EQ(FilledCopy(*table.data).Codes(), expected);
    }
}

// A table and the prefixes its generated texts may use, one for each kind of span.
struct TableWording {
    const ErrorTableData* data;
    std::vector<std::string> prefixes;
};

// Linear search through the listed messages; a listed code carries its own wording, not a
// generated one.
bool IsListed(const ErrorTableData& data, unsigned int code) {
    for (std::size_t i = 0; i < data.messageCount; ++i) {
        if (data.messages[i].code == code) return true;
    }
    return false;
}

// Every code that has a text but is not listed must read exactly "<prefix> <code>" for one of its
// table's prefixes. A table with several spans, such as stock common, may use several prefixes.
TEST(ErrorCatalogueData, TextsOfUnknownWordingNameTheMarketAndTheCode) {
    const TableWording tables[] = {
        {&kSSStockErrorData, {"Shanghai stock exchange error", "Shanghai trading gateway error"}},
        {&kSZSEErrorData, {"Shenzhen stock exchange error"}},
        {&kSSOptionErrorData, {"Shanghai option exchange error"}},
        {&kSZSEOptionErrorData, {"Shenzhen option exchange error"}},
        {&kStockCommonErrorData,
         {"Stock counter service error", "Stock counter central trading error", "Stock counter risk control reject",
          "Stock counter message format reject"}},
        {&kOptionCommonErrorData, {"Option counter service error", "Option counter risk control reject"}},
    };
    for (const TableWording& table : tables) {
        // A fresh private fill for each table, so the slots hold that table's texts only.
        const FilledCopy filled(*table.data);
        for (unsigned int code : filled.Codes()) {
            // A listing replaces the generated text, so listed codes follow their own wording.
            if (IsListed(*table.data, code)) continue;
            const std::string text = filled.Text(code);
            bool named = false;
            for (const std::string& prefix : table.prefixes) {
                // The match is exact, and it counts if any one prefix fits.
                named |= text == prefix + " " + std::to_string(code);
            }
            EXPECT_TRUE(named) << text;
        }
    }
}

}  // namespace
