// The grants wizard's account statements: every value quoted and escaped, every name backquoted, the
// privilege names made from the server's column names and the wizard's items, and the grantor check.
#include "extlib/grants_statements.h"

#include <gtest/gtest.h>

namespace {

TEST(GrantsStatements, QuotesEveryValueAndName)
{
    struct Case {
        std::string got, want;
    };
    const std::string a = GrantAccount("o'neil", "10.%");
    const Case cases[] = {
        {SqlQuoteText("plain"), "'plain'"},
        {SqlQuoteText("it's \\ \"x\"\n\r"), "'it''s \\\\ \"x\"\\n\\r'"},
        {SqlQuoteText(std::string("a\0b", 3)), "'a\\0b'"},
        {a, "'o''neil'@'10.%'"},
        {CreateUserStatement("u", "%", ""), "CREATE USER 'u'@'%'"},
        {CreateUserStatement("u", "h", "p'); DROP USER root; --"),
         "CREATE USER 'u'@'h' IDENTIFIED BY 'p''); DROP USER root; --'"},
        {GrantGlobalStatement({}, a), "GRANT USAGE ON *.* TO 'o''neil'@'10.%'"},
        {GrantGlobalStatement({"Select_priv", "Create_tmp_table_priv", "Grant_priv", "Repl_client_priv"}, a),
         "GRANT SELECT, CREATE TEMPORARY TABLES, GRANT OPTION, REPLICATION CLIENT ON *.* TO 'o''neil'@'10.%'"},
        {GrantDatabaseStatement({"Select_priv", "Show_view_priv"}, "my`db", a),
         "GRANT SELECT, SHOW VIEW ON `my``db`.* TO 'o''neil'@'10.%'"},
        // a listed database is literal, though the server reads a database grant's name as a pattern
        {GrantDatabaseStatement({"Insert_priv"}, "a_b%", a), R"(GRANT INSERT ON `a\_b\%`.* TO 'o''neil'@'10.%')"},
        {GrantDatabaseStatement({"Insert_priv"}, R"(a\_b)", a), R"(GRANT INSERT ON `a\\\_b`.* TO 'o''neil'@'10.%')"},
        {GrantDatabaseStatement({"Insert_priv"}, std::nullopt, a), "GRANT INSERT ON `%`.* TO 'o''neil'@'10.%'"},
        {GrantDatabaseStatement({}, "db", a), ""},
        {GrantTableStatement({"Select"}, "a_b", "t_1", a), "GRANT SELECT ON `a_b`.`t_1` TO 'o''neil'@'10.%'"},
        {GrantTableStatement({"Select", "References", "Grant"}, "db", "t 1", a),
         "GRANT SELECT, REFERENCES, GRANT OPTION ON `db`.`t 1` TO 'o''neil'@'10.%'"},
        {GrantTableStatement({}, "db", "t", a), ""},
        {GrantColumnStatement({"Select", "Update"}, "db", "t", "c`x", a),
         "GRANT SELECT (`c``x`), UPDATE (`c``x`) ON `db`.`t` TO 'o''neil'@'10.%'"},
        // a listed name that is no privilege never reaches a statement
        {GrantGlobalStatement({"Select_priv", "x; DROP_priv", "ssl_type"}, a), "GRANT SELECT ON *.* TO 'o''neil'@'10.%'"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(GrantsStatements, GrantorCheckReadsShowGrants)
{
    struct Case {
        std::vector<std::string> lines;
        bool may;
    };
    const Case cases[] = {
        {{"GRANT ALL PRIVILEGES ON *.* TO `root`@`localhost` WITH GRANT OPTION"}, true},
        {{"GRANT USAGE ON *.* TO `u`@`%`", "GRANT ALL PRIVILEGES ON `db`.* TO `u`@`%` WITH GRANT OPTION"}, false},
        {{"GRANT SELECT, INSERT ON *.* TO `u`@`%`"}, false},
        {{"GRANT SELECT, GRANT OPTION ON *.* TO `u`@`%`"}, true},
        {{}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(GrantorMayGrant(c.lines), c.may) << (c.lines.empty() ? "" : c.lines.back());
}

} // namespace
