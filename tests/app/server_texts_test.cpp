// The texts of the server commands, the structure report and the CREATE TABLE builders.
#include "app/server_texts.h"

#include <gtest/gtest.h>

namespace {

TEST(ServerTexts, Uptime)
{
    // Hours take at least two digits and are not rolled over into days. 3725 is 1 * 3600 + 2 * 60
    // + 5 and gives 01:02:05, while 360000 gives 100:00:00.
    const struct {
        int64_t seconds;
        const char* text;
    } rows[] = {{3725, "01:02:05"}, {36610, "10:10:10"}, {0, "00:00:00"}, {10, "00:00:10"},
                {360000, "100:00:00"}, {59, "00:00:59"}, {3600, "01:00:00"}};
    for (const auto& r : rows) EXPECT_EQ(FormatUptime(r.seconds), r.text) << r.seconds;
}

TEST(ServerTexts, ProcessRowsAndHosts)
{
    // The host loses its port on the way into the line, and an empty cell still leaves its label,
    // so the eight labels keep their places. The leading "Id: 15/" is the form KillIdOfEntry reads
    // back.
    EXPECT_EQ(FormatProcessRow({"15", "bob", "127.0.0.1:51234", "shop", "Query", "3", "", ""}, ProcessLabelsEnglish),
              "Id: 15/ User: bob/ Host: 127.0.0.1/ DB: shop/ Command: Query/ Time: 3/ State: / Info: ");
    EXPECT_EQ(FormatProcessRow({"7", "ana", "localhost", "", "Sleep", "0", "", ""}, ProcessLabelsCroatian),
              "Id: 7/ Korisnik: ana/ Host: localhost/ DB: / Komanda: Sleep/ Vrijeme: 0/ Status: / Info: ");
    // A port is cut when digits follow the single colon of a name or the closing bracket of an
    // IPv6 address. Without brackets "fe80::1:2" could end in a port or in a part of the address,
    // so it stays whole. "host:" stays too, as no digits follow its colon.
    const struct {
        const char* host;
        const char* stripped;
    } hosts[] = {{"127.0.0.1:5123", "127.0.0.1"}, {"localhost", "localhost"}, {"db.example.org:3306", "db.example.org"},
                 {"::1", "::1"}, {"fe80::1:2", "fe80::1:2"}, {"[::1]:40000", "[::1]"}, {"host:", "host:"}, {"", ""}};
    for (const auto& h : hosts) EXPECT_EQ(StripHostPort(h.host), h.stripped) << h.host;
}

TEST(ServerTexts, KillIds)
{
    // The number has to run right up to the slash. "15; DROP TABLE x" therefore yields no id
    // instead of 15, and a sign or a missing number yields none either. The twelve-digit id does
    // not fit in 32 bits, so the result must stay 64 bits wide.
    const struct {
        const char* entry;
        std::optional<uint64_t> id;
    } rows[] = {{"Id: 15/ User: bob/ Host: x", 15},
                {"Id: 123456789012/ User: a", 123456789012ull},
                {"Id: 15; DROP TABLE x/ User: a", std::nullopt},
                {"Id: / User: a", std::nullopt},
                {"Id: ", std::nullopt},
                {"", std::nullopt},
                {"Id: -3/ User: a", std::nullopt}};
    for (const auto& r : rows) EXPECT_EQ(KillIdOfEntry(r.entry), r.id) << r.entry;
}

TEST(ServerTexts, FilePrivilegeFromGrants)
{
    // A grant counts when it is given on *.* and names FILE or ALL PRIVILEGES. The PROFILE_FILE
    // row keeps the match to whole privilege names, since a plain search for "FILE" would find it
    // there.
    const struct {
        std::vector<std::string> grants;
        bool file;
    } rows[] = {
        {{"GRANT ALL PRIVILEGES ON *.* TO `u`@`%` WITH GRANT OPTION"}, true},
        {{"GRANT USAGE ON *.* TO `u`@`%`", "GRANT SELECT ON `shop`.* TO `u`@`%`"}, false},
        {{"GRANT SELECT, FILE ON *.* TO `u`@`localhost` IDENTIFIED BY PASSWORD '*AB'"}, true},
        {{"GRANT ALL PRIVILEGES ON `shop`.* TO `u`@`%`"}, false},  // FILE is only global
        {{"GRANT PROFILE_FILE ON *.* TO `u`@`%`"}, false},
        {{}, false},
    };
    // The last row has no grants, so the message must test for that before it takes the first one.
    for (const auto& r : rows) EXPECT_EQ(GrantsHoldFilePrivilege(r.grants), r.file) << (r.grants.empty() ? "" : r.grants[0]);
}

TEST(StructureReport, FieldLines)
{
    // The name column is 25 wide: the first name just fills it, and the second leaves its "Z" for
    // a continuation line.
    const std::string name25(25, 'n'), name26 = std::string(25, 'n') + "Z";
    // Repeats a whole UTF-8 sequence, which the std::string fill constructor cannot do because it
    // repeats a single char.
    auto times = [](const char* s, int n) {
        std::string out;
        while (n-- > 0) out += s;
        return out;
    };
    const std::string c25 = times("\xC4\x8D", 25), c26 = c25 + "\xC4\x8D";
    // Twelve Han characters fill 24 of the 25 columns. The thirteenth would need columns 25 and
    // 26, so it moves to the next line and one more blank pads the first.
    const std::string han12 = times("\xE6\xBC\xA2", 12), han13 = han12 + "\xE6\xBC\xA2";
    struct Row {
        uint64_t n;
        TRow row;
        std::vector<std::string> lines;
    } rows[] = {
        {1, {"id", "int(11)", "NO", "PRI", "", "auto_increment"},
         {"  1. id                         int(11)          NO   PRI             auto_increment  "}},
        {9, {name25, "int", "YES", "", "NULL", ""},
         {"  9. " + name25 + "  int              YES      NULL                        "}},
        {10, {name26, "int", "YES", "", "", ""},
         {" 10. " + name25 + "  int              YES                                  ",
          "     Z" + std::string(26, ' ') + std::string(17, ' ')}},
        {100, {"e", "enum('red','green','blue')", "YES", "MUL", "2024-01-01 00:00:00", ""},
         {" 100. e                          enum('red','gre  YES  MUL 2024-01-01 00:00:00                 ",
          "     " + std::string(27, ' ') + "en','blue') " + std::string(5, ' ')}},
        // names beyond ASCII are cut between characters, and a Han character takes two columns
        {11, {c26, "int", "YES", "", "", ""},
         {" 11. " + c25 + "  int              YES                                  ",
          "     \xC4\x8D" + std::string(26, ' ') + std::string(17, ' ')}},
        {12, {han13, "int", "YES", "", "", ""},
         {" 12. " + han12 + "   int              YES                                  ",
          "     \xE6\xBC\xA2" + std::string(25, ' ') + std::string(17, ' ')}},
        {256, {"x", "varchar(255)", "NO", "UNI", "abcdefghijkl", "STORED GENERATED"},
         {" 256. x                          varchar(255)     NO   UNI abcdefghijkl STORED GENERATED "}},
    };
    // Names and types wrap, the type after 15 columns: "enum('red','gre" is followed by
    // "en','blue')" below it. A long default is written whole and pushes the Extra text to the
    // right. Numbers from 100 up make their line one column wider, while the continuation keeps
    // its indent of five.
    for (const auto& r : rows) EXPECT_EQ(StructFieldLines(r.n, r.row), r.lines) << r.n;
    // 86 is the sum of the column widths with their gaps: 5 for the number, then 27, 17, 5, 4, 12
    // and 16.
    EXPECT_EQ(StructColumnHeader(StructTextsEnglish).size(), 86u);
    EXPECT_EQ(StructColumnHeader(StructTextsEnglish),
              "     Field name                 Type             NULL Key Default     Extra           ");
}

TEST(StructureReport, KeyLinesAreTabSeparated)
{
    // other programs read the index part by its TAB characters: the header is one literal, each entry the
    // number and seven fields joined by TAB
    EXPECT_STREQ(StructTextsEnglish.KeyHeader, "     KEYName\t\tSeque.\tFIELDName\tCollat.\tCardin.\tSubpart");
    // The literal is split after \x8D because the "a" that follows is itself a hex digit and would
    // be read as part of the escape.
    EXPECT_STREQ(StructTextsCroatian.KeyHeader,
                 "   IMEklju\xC4\x8D" "a\t\tPored.\tIMEpolja \tSort.  \tKardin.\tDio    ");
    // Rows come in the cell order of SHOW INDEX, where the uniqueness flag stands before the key
    // name; the line puts the name first and turns the flag into words. The table name and the
    // cells after the eighth are left out. An empty last field still has its TAB before it, so
    // entries keep six TABs, as many as the header.
    const struct {
        uint64_t n;
        TRow row;
        const TStructTexts& texts;
        std::string line;
    } rows[] = {
        {1, {"t", "0", "PRIMARY", "1", "id", "A", "2", "", "", "", "BTREE"}, StructTextsEnglish,
         "  1. PRIMARY\tunique\t1\tid\tA\t2\t"},
        {9, {"t", "1", "k2", "2", "n", "A", "0", "3", "", "YES", "BTREE"}, StructTextsEnglish,
         "  9. k2\tnot unique\t2\tn\tA\t0\t3"},
        {10, {"t", "1", "k2", "2", "n", "A", "0", "3"}, StructTextsCroatian, " 10. k2\tnije jedi.\t2\tn\tA\t0\t3"},
        {2, {"t", "0", "u", "1", "c"}, StructTextsCroatian, "  2. u\tjedinstven\t1\tc\t\t\t"},  // NULL columns read empty
        // only exactly "1" is not unique
        {3, {"t", "01", "k", "1", "c", "A", "5", ""}, StructTextsEnglish, "  3. k\tunique\t1\tc\tA\t5\t"},
    };
    for (const auto& r : rows) EXPECT_EQ(StructKeyLine(r.n, r.row, r.texts), r.line) << r.line;
}

TEST(CreateTable, StatementBuilder)
{
    // The first flag decides UNSIGNED: it is false here and true for column b below, whose type
    // becomes INT UNSIGNED. An empty size leaves out the parentheses, and an empty default leaves
    // out the DEFAULT clause.
    TFieldRow id{"id", "INTEGER", "", false, true, true, true, ""};
    TFieldRow name{"name", "VARCHAR", "20", false, false, false, false, ""};
    // With no key lines, the one key column carries PRIMARY KEY itself. Where a PrimaryKeyLine is
    // passed, the columns leave it out, even for a single key column, because a table can declare
    // its primary key just once. An IndexLine with an empty name writes INDEX without a name.
    struct Case {
        const char* what;
        std::string table;
        std::vector<TFieldRow> rows;
        std::vector<std::string> keys;
        std::string sql;
    } cases[] = {
        {"the example", "t", {id, name}, {}, "CREATE TABLE `t`( `id` INTEGER NOT NULL PRIMARY KEY,`name` VARCHAR(20))"},
        {"two key columns", "t", {id, {"b", "INT", "", true, true, true, true, "0"}},
         {PrimaryKeyLine({"id", "b"})},
         "CREATE TABLE `t`( `id` INTEGER NOT NULL,`b` INT UNSIGNED NOT NULL DEFAULT 0,PRIMARY KEY (`id`,`b`))"},
        {"index lines then the key line", "order lines", {id}, {IndexLine("by id", {"id"}), IndexLine("", {"id"}),
                                                                 PrimaryKeyLine({"id"})},
         "CREATE TABLE `order lines`( `id` INTEGER NOT NULL,INDEX `by id` (`id`),INDEX (`id`),PRIMARY KEY (`id`))"},
        {"names are quoted, defaults go as typed", "a`b",
         {{"c`d", "VARCHAR", "5", false, false, false, false, "'it''s'"}}, {},
         "CREATE TABLE `a``b`( `c``d` VARCHAR(5) DEFAULT 'it''s')"},
        {"default words and literals", "t", {{"ts", "TIMESTAMP", "", false, false, false, false, "current_timestamp"},
                                             {"n", "INT", "", false, false, false, false, "NULL"},
                                             {"f", "BIT", "1", false, false, false, false, "b'1'"}}, {},
         "CREATE TABLE `t`( `ts` TIMESTAMP DEFAULT current_timestamp,`n` INT DEFAULT NULL,`f` BIT(1) DEFAULT b'1')"},
        {"an empty row added with Down", "t", {name, {}}, {}, "CREATE TABLE `t`( `name` VARCHAR(20), )"},
    };
    for (const auto& c : cases) EXPECT_EQ(BuildCreateTableStatement(c.table, c.rows, c.keys), c.sql) << c.what;
    // more than 255 columns are all written
    std::vector<TFieldRow> many(300, name);
    const std::string sql = BuildCreateTableStatement("wide", many, {});
    // The repeated column, VARCHAR(20), holds no comma of its own, so the commas are exactly the
    // separators between 300 columns.
    EXPECT_EQ(std::count(sql.begin(), sql.end(), ','), 299);
}

TEST(CreateTable, BorrowScript)
{
    // The fourth member stays empty for all columns, so the PRIMARY KEY line in the script has to
    // come from the index rows.
    auto column = [](std::string f, std::string type, std::string null, std::optional<std::string> def,
                     std::string extra = "", bool quoted = true, std::string gen = "") {
        TBorrowColumn c{f, type, null, "", extra, def, quoted, gen};
        return c;
    };
    // With quoted true the default is already SQL text: 'NULL' in quotes is a string, bare NULL is
    // the null value, and nullopt means no DEFAULT clause. With quoted false it is a raw value, so
    // 2020-01-01 gains quotes unless DEFAULT_GENERATED marks it as an expression. Expressions such
    // as (rand()) get another pair of parentheses, but the current timestamp does not.
    // DEFAULT_GENERATED itself is not written out.
    const std::vector<TBorrowColumn> columns{
        column("id", "int(11)", "NO", std::nullopt, "auto_increment"),
        column("s", "varchar(10)", "YES", "'a''b'"),
        column("ts", "timestamp", "YES", "current_timestamp()", "on update current_timestamp()"),
        column("e", "int(11)", "YES", "(1 + 2)"),
        column("g", "int(11)", "YES", std::nullopt, "VIRTUAL GENERATED", true, "`id` * 2"),
        column("u", "varchar(5)", "YES", "'NULL'"),
        column("n", "int(11)", "YES", "NULL"),
        column("m", "date", "NO", "2020-01-01", "", false),
        column("x", "datetime", "YES", "CURRENT_TIMESTAMP", "DEFAULT_GENERATED", false),
        column("y", "int", "YES", "(rand())", "DEFAULT_GENERATED", false),
    };
    // Rows sharing a key name form one key: the two k2 rows become `k2`(`s`(3),`n`), where 3 is
    // the prefix length from the eighth cell. The name primary_email checks that PRIMARY is
    // matched as a whole name and not as a beginning. FULLTEXT is taken from the last cell.
    const std::vector<TRow> keys{
        {"t", "0", "PRIMARY", "1", "id", "A", "0", "", "", "", "BTREE"},
        {"t", "1", "k2", "1", "s", "A", "0", "3", "", "YES", "BTREE"},
        {"t", "1", "k2", "2", "n", "A", "0", "", "", "YES", "BTREE"},
        {"t", "0", "primary_email", "1", "u", "A", "0", "", "", "YES", "BTREE"},
        {"t", "1", "ft", "1", "s", "", "0", "", "", "YES", "FULLTEXT"},
    };
    // One string is one line of the script. The comma ends a line when another definition follows,
    // so the last key has none before the closing parenthesis.
    const std::vector<std::string> expected{
        "create table `t2`(",
        "`id` int(11) NOT NULL auto_increment,",
        "`s` varchar(10) DEFAULT 'a''b',",
        "`ts` timestamp DEFAULT current_timestamp() on update current_timestamp(),",
        "`e` int(11) DEFAULT ((1 + 2)),",
        "`g` int(11) GENERATED ALWAYS AS (`id` * 2) VIRTUAL,",
        "`u` varchar(5) DEFAULT 'NULL',",
        "`n` int(11) DEFAULT NULL,",
        "`m` date NOT NULL DEFAULT '2020-01-01',",
        "`x` datetime DEFAULT CURRENT_TIMESTAMP,",
        "`y` int DEFAULT ((rand())),",
        "PRIMARY KEY (`id`),",
        "KEY `k2`(`s`(3),`n`),",
        "UNIQUE `primary_email`(`u`),",
        "FULLTEXT KEY `ft`(`s`)",
        ")",
    };
    EXPECT_EQ(BuildBorrowScript("t2", columns, keys), expected);
}

} // namespace
