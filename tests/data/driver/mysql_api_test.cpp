// Loading the client library by name: the missing-library message, retry after a failure, the entry points
// the binding provides itself, and the quoting of names.
#include "data/components/mysql_database.h"
#include "data/components/mysql_transact.h"
#include "data/driver/mysql_api.h"
#include "platform/core/exceptions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Puts the library name back and unloads, so that each test starts from "not loaded".
class MySqlLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = MySqlLibraryName;
        FreeMySqlLibrary();
    }
    void TearDown() override
    {
        FreeMySqlLibrary();
        MySqlLibraryName = saved_;
    }
    std::string saved_;
};

std::string LoadError()
{
    try {
        LoadMySqlLibrary();
    } catch (const EDatabaseError& e) {
        return std::string("EDatabaseError: ") + e.what();
    } catch (const Exception& e) {
        return e.what();
    }
    return "loaded";
}

TEST_F(MySqlLibraryTest, MissingLibraryRaisesPlainExceptionAndALaterCallTriesAgain)
{
    MySqlLibraryName = "libquorvex-no-such-client.so.3";
    EXPECT_EQ(LoadError(), "Dynamic library libquorvex-no-such-client.so.3 not found");
    EXPECT_FALSE(MySqlLibraryLoaded());
    EXPECT_EQ(MySqlApi.mysql_init, nullptr);

    MySqlLibraryName = "libmariadb.so.3";
    EXPECT_EQ(LoadError(), "loaded");
    EXPECT_TRUE(MySqlLibraryLoaded());
}

TEST_F(MySqlLibraryTest, LibraryWithoutTheClientEntryPointsIsRefused)
{
    MySqlLibraryName = "libz.so.1";
    EXPECT_EQ(LoadError(), "Dynamic library libz.so.1 has no entry point mysql_init");
    EXPECT_FALSE(MySqlLibraryLoaded());
}

TEST_F(MySqlLibraryTest, EnvironmentOverridesTheLibraryName)
{
    const char* old = std::getenv("QUORVEX_MYSQL_LIB");
    const std::string kept = old ? old : "";
    unsetenv("QUORVEX_MYSQL_LIB");
    EXPECT_EQ(MySqlLibraryNameFromEnvironment(), "libmariadb.so.3");
    setenv("QUORVEX_MYSQL_LIB", "libmysqlclient.so.21", 1);
    EXPECT_EQ(MySqlLibraryNameFromEnvironment(), "libmysqlclient.so.21");
    if (old)
        setenv("QUORVEX_MYSQL_LIB", kept.c_str(), 1);
    else
        unsetenv("QUORVEX_MYSQL_LIB");
}

TEST_F(MySqlLibraryTest, LegacyEntriesAreProvidedOnACurrentLibrary)
{
    MySqlLibraryName = "libmariadb.so.3";
    ASSERT_TRUE(LoadMySqlLibrary());
    EXPECT_NE(MySqlApi.mysql_connect, nullptr);
    EXPECT_NE(MySqlApi.mysql_create_db, nullptr);
    EXPECT_NE(MySqlApi.mysql_drop_db, nullptr);
    EXPECT_NE(MySqlApi.mysql_shutdown, nullptr);
    EXPECT_NE(MySqlApi.mysql_real_connect, nullptr);
    EXPECT_NE(MySqlApi.mysql_next_result, nullptr);
    EXPECT_NE(MySqlApi.mysql_fetch_field_direct, nullptr);
}

// The components pass the loader's failure on and stay unconnected; nothing crashes.
TEST_F(MySqlLibraryTest, ConnectingWithoutTheLibraryFailsCleanly)
{
    MySqlLibraryName = "libquorvex-no-such-client.so.3";
    TZMySqlDatabase database;
    TZMySqlTransact transaction;
    transaction.SetDatabase(&database);
    try {
        transaction.Connect();
        FAIL() << "connected without a client library";
    } catch (const EDatabaseError&) {
        FAIL() << "the loader's failure is a plain exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Dynamic library libquorvex-no-such-client.so.3 not found");
    }
    EXPECT_FALSE(database.Connected());
    EXPECT_FALSE(transaction.Connected());
}

TEST(MySqlQuoteNameTest, BackquotesAndDoublesEmbeddedBackquotes)
{
    const struct {
        const char* name;
        const char* quoted;
    } rows[] = {
        {"plain", "`plain`"},
        {"with blank", "`with blank`"},
        {"a`b", "`a``b`"},
        {"it's; DROP", "`it's; DROP`"},
        {"", "``"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(MySqlQuoteName(row.name), row.quoted) << row.name;
}

// The server reads the database of a `db`.* grant as a pattern; a literal name escapes its wildcards.
TEST(MySqlQuoteNameTest, GrantDatabaseEscapesTheServersWildcards)
{
    const struct {
        const char* name;
        const char* quoted;
    } rows[] = {
        {"plain", "`plain`"},
        {"a_b", R"(`a\_b`)"},
        {"a%b", R"(`a\%b`)"},
        {R"(a\_b)", R"(`a\\\_b`)"},
        {"x`_y", R"(`x``\_y`)"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(MySqlQuoteGrantDatabase(row.name), row.quoted) << row.name;
}

// A stored grant pattern names one database only when no wildcard is left unescaped.
TEST(MySqlQuoteNameTest, GrantDatabaseNameUndoesTheEscapesOfALiteralName)
{
    const struct {
        const char* pattern;
        const char* name;
    } rows[] = {
        {"plain", "plain"},  {R"(a\_b)", "a_b"},         {R"(a\%b)", "a%b"}, {R"(a\\\_b)", R"(a\_b)"},
        {"a_b", "a_b"},      {R"(app\_%)", R"(app\_%)"}, {R"(x\)", R"(x\)"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(GrantDatabaseName(row.pattern), row.name) << row.pattern;
    }
    // What the program writes for a picked name comes back as that name.
    for (const char* picked : {"a_b", "a%b", R"(a\_b)", "plain"}) {
        const std::string quoted = MySqlQuoteGrantDatabase(picked);
        EXPECT_EQ(GrantDatabaseName(quoted.substr(1, quoted.size() - 2)), picked);
    }
}

} // namespace
