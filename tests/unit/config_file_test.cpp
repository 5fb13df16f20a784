/*
 * Tests the reading of a config file into sections and entries, the lookups that return a
 * Chameleon value, defaults, reloading, missing files, Chameleon's conversions and number
 * formatting, and trim. Each fixture case writes its text to one temporary file and builds a
 * ConfigFile from that path, so every case sees only what it just wrote. TearDown deletes the file
 * after each case.
 */
#include "config_file_process.h"

#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class ConfigFileTest : public ::testing::Test {
protected:
    // Any remove failure, such as a case that never wrote the file, is ignored.
    void TearDown() override { std::remove(path_.c_str()); }

    // Each call truncates and rewrites the same path, so a second Write replaces the first text.
    // The path comes back so the call can be passed straight to the constructor or to
    // reloadConfigFile.
    const std::string& Write(const std::string& content) {
        // Binary mode writes "\r\n" bytes as given, so the CR-LF cases really reach the parser
        // with CR characters.
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out << content;
        return path_;
    }

    // One file per process: CTest runs the cases of this fixture in parallel.
    std::string path_ = ::testing::TempDir() + "config_file_test_" + std::to_string(getpid()) + ".ini";
};

// One parsing rule: the file text, the section and entry to look up, and the value the lookup must
// give.
struct LineCase {
    const char* what;
    const char* file;
    const char* section;
    const char* entry;
    const char* value;  // null: the key must be absent
};

TEST_F(ConfigFileTest, LineRules) {
    // The absent cases look up the name a wrong parser would produce. For "#a=1", an entry "#a"
    // would appear if the comment were read as an entry, and for the header case, "b" would appear
    // in the unnamed section if it kept collecting entries.
    const LineCase cases[] = {
        {"entry before any header", "a = 1\n", "", "a", "1"},
        {"entry under a header", "[ s ]\nb=2\n", "s", "b", "2"},
        {"header ends the unnamed section", "[ s ]\nb=2\n", "", "b", nullptr},
        {"text after ']' ignored", "[net] extra\nport=1\n", "net", "port", "1"},
        {"header without ']'", "[sec\nk=v\n", "sec", "k", "v"},
        {"further '=' belong to the value", "key = x = y\n", "", "key", "x = y"},
        {"no comment after a value", "key = 5 # note\n", "", "key", "5 # note"},
        {"'#' in column 0 is a comment", "#a=1\n", "", "#a", nullptr},
        {"';' in column 0 is a comment", ";a=1\n", "", ";a", nullptr},
        {"comment marker after blanks is an entry", "   # text\n", "", "# text", "# text"},
        {"line without '=' names itself", "lonely\n", "", "lonely", "lonely"},
        {"quotes are kept", "name = \"a b\"\n", "", "name", "\"a b\""},
        {"repeated key: the later line wins", "k=1\nk=2\n", "", "k", "2"},
        {"names are case-sensitive", "Port=1\n", "", "port", nullptr},
        {"CR-LF line ends", "[s]\r\nk = v\r\n\r\nj=w\r\n", "s", "j", "w"},
        {"CR-LF value has no CR", "k = v\r\n", "", "k", "v"},
        {"blanks trimmed around name and value", "\t k \t=\t v \t\n", "", "k", "v"},
        {"empty value", "k =\n", "", "k", ""},
        {"last line without newline", "a=1\nb=2", "", "b", "2"},
    };
    // Each case overwrites the file and builds a new ConfigFile, so no entry survives from an
    // earlier case.
    for (const LineCase& c : cases) {
        ConfigFile file(Write(c.file));
        ASSERT_TRUE(file.isLoaded()) << c.what;
        const Chameleon& value = file.Value(c.section, c.entry);
        if (c.value == nullptr) {
            // A missing key is detected by address. Any unknown lookup returns the same shared
            // object as ("no such", "key"), which separates absent from present-but-empty, as in
            // the "empty value" case.
            EXPECT_EQ(&value, &file.Value("no such", "key")) << c.what;
        } else {
            EXPECT_EQ(value.toString(), c.value) << c.what;
        }
    }
}

TEST_F(ConfigFileTest, BlankLinesAddNoKeys) {
    // LF and CR-LF files read the same: blank lines are skipped in both.
    ConfigFile lf(Write("a=1\n\n   \nb=2\n"));
    ConfigFile crlf(Write("a=1\r\n\r\n   \r\nb=2\r\n"));
    for (ConfigFile* file : {&lf, &crlf}) {
        EXPECT_EQ(file->Value("a").toString(), "1");
        EXPECT_EQ(file->Value("b").toString(), "2");
        // toString gives "" for an absent key too, so the CheckConfExists check below is what
        // shows that no empty-named key was added.
        EXPECT_EQ(file->Value("", "").toString(), "");
    }
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(crlf.CheckConfExists(""));
    ::testing::internal::GetCapturedStdout();
}

// CheckConfExists only sees the entries before the first header: "b" lives under [ s ], so it is
// reported missing and the message names it.
TEST_F(ConfigFileTest, CheckConfExistsLooksBeforeTheFirstHeader) {
    ConfigFile file(Write("a = 1\n[ s ]\nb=2\n"));
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(file.CheckConfExists("a"));
    EXPECT_FALSE(file.CheckConfExists("b"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "key [b] not exist, use default value\n");

    ::testing::internal::CaptureStdout();
    // Value with one argument reads the unnamed section and prints nothing on a miss, unlike
    // CheckConfExists.
    EXPECT_EQ(file.Value("b").toString(), "");
    EXPECT_EQ(file.Value("s", "b").toInt(), 2);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// A default is used only when the key is missing, and it is then stored. A later lookup without a
// default finds 1.5, and a second default ("other") does not replace the stored "text".
TEST_F(ConfigFileTest, ValueWithDefaultStoresTheDefault) {
    ConfigFile file(Write("[s]\nk=7\n"));
    EXPECT_EQ(file.Value("s", "k", 1.5).toString(), "7");
    EXPECT_EQ(file.Value("s", "d", 1.5).toString(), "1.5");
    EXPECT_EQ(file.Value("s", "d").toString(), "1.5");
    EXPECT_EQ(file.Value("s", "t", std::string("text")).toString(), "text");
    EXPECT_EQ(file.Value("s", "t", std::string("other")).toString(), "text");
}

// The reload builds a whole new table rather than merging, so "b" from the first file is gone.
TEST_F(ConfigFileTest, ReloadReplacesTheTable) {
    ConfigFile file(Write("a=1\nb=2\n"));
    EXPECT_EQ(file.Value("b").toInt(), 2);
    ASSERT_TRUE(file.reloadConfigFile(Write("a=3\n")));
    EXPECT_EQ(file.Value("a").toInt(), 3);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(file.CheckConfExists("b"));
    ::testing::internal::GetCapturedStdout();
}

// A failed load prints nothing and leaves isLoaded false, but the old entries stay readable.
// missingFileMessage gives callers the text to report.
TEST_F(ConfigFileTest, MissingFileIsReportedAndKeepsTheTable) {
    ConfigFile file(Write("a=1\n"));
    // The fixture never writes this name, so the file is absent.
    const std::string missing = ::testing::TempDir() + "config_file_test_missing.ini";
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(file.reloadConfigFile(missing));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");  // the caller reports it
    EXPECT_FALSE(file.isLoaded());
    EXPECT_EQ(file.Value("a").toInt(), 1);

    ConfigFile absent(missing);
    EXPECT_FALSE(absent.isLoaded());
    EXPECT_EQ(ConfigFile::missingFileMessage("/x/y.ini"), "config param file not exist,path [/x/y.ini]");
}

// toInt reads a leading integer and stops at the first non-digit: "  -7x" gives -7, "2.75" gives 2
// and "1e3" gives 1. "99999999999" is clamped to 2147483647. toChar is the first character, or
// '\0' for an empty text.
TEST(ChameleonTest, Conversions) {
    struct Case {
        const char* text;
        int asInt;
        double asDouble;
        char asChar;
    };
    const Case cases[] = {
        {"", 0, 0.0, '\0'},       {"42", 42, 42.0, '4'},
        {"  -7x", -7, -7.0, ' '}, {"5 # note", 5, 5.0, '5'},
        {"2.75", 2, 2.75, '2'},   {"abc", 0, 0.0, 'a'},
        {"1e3", 1, 1000.0, '1'},  {"99999999999", 2147483647, 99999999999.0, '9'},
    };
    for (const Case& c : cases) {
        Chameleon value(c.text);
        EXPECT_EQ(value.toInt(), c.asInt) << c.text;
        EXPECT_DOUBLE_EQ(value.toDouble(), c.asDouble) << c.text;
        EXPECT_EQ(value.toChar(), c.asChar) << c.text;
        EXPECT_EQ(value.toString(), c.text);
        // The implicit conversions must agree with the named ones.
        int i = value;
        double d = value;
        char ch = value;
        std::string s = value;
        EXPECT_EQ(i, c.asInt);
        EXPECT_DOUBLE_EQ(d, c.asDouble);
        EXPECT_EQ(ch, c.asChar);
        EXPECT_EQ(s, c.text);
    }
    EXPECT_EQ(Chameleon().toString(), "");
    // A null pointer gives an empty value instead of failing.
    EXPECT_EQ(Chameleon(static_cast<const char*>(nullptr)).toString(), "");
    EXPECT_EQ(Chameleon(std::string("copy")).toString(), "copy");
}

// The expected texts are consistent with printf's %g: six significant digits, so 123456.7 gives
// "123457". Exponent form appears from 1e+06 upward and below 1e-04, and trailing zeros are
// dropped.
TEST(ChameleonTest, DoubleFormatting) {
    const std::pair<double, const char*> cases[] = {
        {3.0, "3"},           {0.5, "0.5"},       {1000000.0, "1e+06"},    {999999.0, "999999"},
        {0.0001, "0.0001"},   {0.00001, "1e-05"}, {1.0 / 3.0, "0.333333"}, {-2.5, "-2.5"},
        {123456.7, "123457"}, {0.0, "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Chameleon(c.first).toString(), c.second) << c.first;
    }
}

// Only the destination is checked; the moved-from object's contents are not.
TEST(ChameleonTest, MoveKeepsTheValue) {
    Chameleon source("moved");
    Chameleon target(std::move(source));
    EXPECT_EQ(target.toString(), "moved");
    Chameleon assigned;
    assigned = std::move(target);
    EXPECT_EQ(assigned.toString(), "moved");
}

// With no second argument, space, tab, CR and LF are trimmed but '\v' is not. A given set replaces
// the default.
TEST(TrimTest, RemovesOnlyTheGivenCharactersAtTheEnds) {
    EXPECT_EQ(trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(trim(" \t\r\n"), "");
    EXPECT_EQ(trim(""), "");
    EXPECT_EQ(trim("xxaxx", "x"), "a");
    EXPECT_EQ(trim("\va\v"), "\va\v");
}

}  // namespace
