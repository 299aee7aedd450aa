// Which statement texts open as rows, and the private scratch file of the editor road.
#include "app/data_windows/query_road.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs two independent checks, neither of which needs a server. A table of statements goes through
// LeadingSqlWord and ReturnsRows, which must agree on each text. The scratch file test points
// QUORVEX_HOME at a fresh directory before it constructs the object, then follows the file from
// creation to the end of its scope.
TEST(QueryRoadWords, TheFirstWordAfterBlanksCommentsAndParenthesesDecidesWhetherRowsCome)
{
    struct Case {
        const char* sql;
        // Expected in upper case whatever the text's own case ("Show tables" gives SHOW); empty
        // when no leading word is found, and then no rows are expected.
        const char* word;
        bool rows;
    };
    const Case cases[] = {
        {"select 1", "SELECT", true},
        {"\r\n\t  Show tables", "SHOW", true},
        {"describe t", "DESCRIBE", true},
        {"desc t", "DESC", true},
        {"explain select 1", "EXPLAIN", true},
        {"with x as (select 1) select * from x", "WITH", true},
        {"values (1)", "VALUES", true},
        {"((select 1) union (select 2))", "SELECT", true},
        {"analyze table t", "ANALYZE", true},
        {"check table t", "CHECK", true},
        {"checksum table t", "CHECKSUM", true},
        {"optimize table t", "OPTIMIZE", true},
        {"repair table t", "REPAIR", true},
        {"help 'select'", "HELP", true},
        {"call p()", "CALL", true},
        {"/* note */ select 1", "SELECT", true},
        {"-- note\nselect 1", "SELECT", true},
        {"# note\r\n  select 1", "SELECT", true},
        {"insert into t values (1)", "INSERT", false},
        {"update t set a = 1", "UPDATE", false},
        {"delete from t", "DELETE", false},
        {"selection_log_insert()", "SELECTION_LOG_INSERT", false},
        {"--1\nselect", "", false},  // "--" without a blank is an operator, not a comment
        {"/* never closed select 1", "", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(LeadingSqlWord(c.sql), c.word);
        EXPECT_EQ(ReturnsRows(c.sql), c.rows);
    }
}

TEST(QueryRoadScratch, TheScratchFileIsPrivateHoldsTheLinesAndGoesAway)
{
    // A writable array, because mkdtemp replaces the six X's in place.
    char tmpl[] = "/tmp/quorvex-scratch-XXXXXX";
    const std::string home = mkdtemp(tmpl);
    setenv("QUORVEX_HOME", home.c_str(), 1);
    // Declared outside the block so that the path outlives the scratch object.
    std::string path;
    {
        const TQueryScratchFile scratch({"SELECT *", "FROM t"});
        path = scratch.Path();
        // Searching backwards from position 0 can match only there, so this is a prefix test.
        EXPECT_EQ(path.rfind(home + "/tmp", 0), 0u) << path;
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // Every line ends in CRLF, the last one included.
        EXPECT_EQ(text.str(), "SELECT *\r\nFROM t\r\n");
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    // The environment belongs to the whole process, so later tests would otherwise inherit this
    // directory.
    unsetenv("QUORVEX_HOME");
    std::filesystem::remove_all(home);
}

} // namespace
