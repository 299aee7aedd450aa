// The privilege analysis rules over tables of rows, and the GRANT/REVOKE statement builder.
#include "app/users/grant_statement.h"
#include "app/users/privilege_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace {
using namespace GrantQueries;

std::string joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const auto& l : lines) s += (s.empty() ? "" : " ") + l;
    return s;
}

using TFailure = TGrantReader::TFailure;

// Answers the statements it was given rows for; any other statement has no rows. A statement listed in
// failing throws its text, as a failure of its kind.
struct FakeSource : TGrantReader {
    struct EFailed : std::runtime_error {
        EFailed(const std::string& Text, TFailure Kind) : std::runtime_error(Text), kind(Kind) {}
        TFailure kind;
    };
    std::map<std::string, TGrantRows> answers;
    std::map<std::string, std::pair<TFailure, std::string>> failing;
    std::vector<std::string> asked;
    void set(const std::vector<std::string>& sql, TGrantRows rows) { answers[joined(sql)] = std::move(rows); }
    void fail(const std::vector<std::string>& sql, TFailure kind, std::string text)
    {
        failing[joined(sql)] = {kind, std::move(text)};
    }
    TGrantRows Read(const std::vector<std::string>& Lines) override
    {
        asked.push_back(joined(Lines));
        if (auto f = failing.find(joined(Lines)); f != failing.end()) throw EFailed(f->second.second, f->second.first);
        auto it = answers.find(joined(Lines));
        return it == answers.end() ? TGrantRows{} : it->second;
    }
    TFailure Failure(const std::exception& E) const override
    {
        const auto* f = dynamic_cast<const EFailed*>(&E);
        return f ? f->kind : TFailure::EndsAll;
    }
};

const char* const kAll[] = {"Select_priv", "Insert_priv", "Update_priv", "Delete_priv", "Create_priv", "Drop_priv",
                            "Grant_priv", "References_priv", "Index_priv", "Alter_priv", "Reload_priv",
                            "Shutdown_priv", "Process_priv", "File_priv"};

// A grant-table row: every privilege column 'N' except those named, plus the given text columns.
TGrantRow row(std::initializer_list<const char*> granted, std::map<std::string, std::optional<std::string>> extra = {})
{
    TGrantRow r;
    for (const char* c : kAll) {
        std::string k = c;
        std::transform(k.begin(), k.end(), k.begin(), ::tolower);
        r[k] = "N";
    }
    for (const char* c : granted) {
        std::string k = c;
        std::transform(k.begin(), k.end(), k.begin(), ::tolower);
        r[k] = "Y";
    }
    for (auto& [k, v] : extra) r[k] = v;
    return r;
}

bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// The memo lines after "FINAL ANALYSIS FOR USER ..." and its empty line, without the closing dashes.
std::vector<std::string> finalLines(const TPrivilegeAnalysis& a)
{
    auto it = std::find_if(a.Memo.begin(), a.Memo.end(), [](auto& l) { return l.rfind("FINAL ANALYSIS", 0) == 0; });
    if (it == a.Memo.end()) return {"<no final analysis>"};
    return std::vector<std::string>(it + 2, a.Memo.end() - 1);
}

class Analysis : public ::testing::Test {
protected:
    FakeSource src;
    void user(std::initializer_list<const char*> granted) { src.set(UserRow("bob", "%"), {row(granted, {{"user", "bob"}})}); }
    TPrivilegeAnalysis run() { return AnalysePrivileges(src, "bob", "%"); }
};
} // namespace

TEST_F(Analysis, NoUserRowEndsWithoutFinalAnalysis)
{
    const auto a = run();
    EXPECT_EQ(a.Memo, (std::vector<std::string>{"User is unable to connect because there is no entry in USER table!", "Exiting..."}));
    EXPECT_FALSE(a.Finished);
}

TEST_F(Analysis, UsageOnlyShowsUserAndTablesAtTheTop)
{
    user({});
    const auto a = run();
    EXPECT_TRUE(a.Finished);
    EXPECT_EQ(a.TreeLines(), (std::vector<std::string>{"bob", "TABLES"}));
    EXPECT_TRUE(has(a.Memo, "No entries in DB table."));
    EXPECT_TRUE(has(a.Memo, "Only GLOBAL/TABLE privs apply for this user!"));
    EXPECT_EQ(finalLines(a), std::vector<std::string>{});
    EXPECT_EQ(a.Memo.back(), "---------------");
}

// Administrative and global groups in their order, and the final list from the global flags.
TEST_F(Analysis, GlobalGroupsAndFinalRisks)
{
    user({"File_priv", "Grant_priv", "Reload_priv", "Select_priv", "Drop_priv", "References_priv"});
    const auto a = run();
    const auto tree = a.TreeLines();
    EXPECT_EQ(std::vector<std::string>(tree.begin(), tree.begin() + 8),
              (std::vector<std::string>{"ADMINISTRATIVE", "\tReload_priv", "\tGrant_priv", "\tFile_priv", "GLOBAL",
                                        "\tSelect_priv", "\tDrop_priv", "\tReferences_priv"}));
    // The user-name node is not added when a group has nodes; TABLES hangs under the last top node.
    EXPECT_EQ(tree.at(8), "\tTABLES");
    EXPECT_EQ(finalLines(a), (std::vector<std::string>{
                                 "DEADLY SECURITY RISK:", "  USER IS ABLE TO SELECT ALL DATA AND EXPORT IT.",
                                 "  WHICH ACTUALLY MEANS HE/SHE CAN \"STEAL\" ALL DATA FROM SERVER",
                                 "  AND HE/SHE CAN GRANT THAT RIGHT TO OTHERS!", "HIGH SECURITY RISK:",
                                 "  USER IS ABLE TO SELECT ALL DATA AND EXPORT IT.",
                                 "  THIS ACTUALLY MEANS HE/SHE CAN \"STEAL\" ALL DATA FROM SERVER!",
                                 "USER IS ABLE TO RELOAD SECURITY TABLES.", "SECURITY RISK:",
                                 "  USER IS ABLE TO GRANT HIS/HERS RIGHTS TO OTHERS.", "SECURITY RISK:",
                                 "  USER IS ABLE TO SELECT FROM ANY DATABASE.", "HIGH SECURITY RISK:",
                                 "  USER IS ABLE TO DROP ALL DATA!"}));
}

// Anonymous accounts are found by the user name '' (not NULL) and show in the final list.
TEST_F(Analysis, AnonymousAccountLines)
{
    user({});
    EXPECT_NE(joined(AnonymousWithHost()).find("u.User = ''"), std::string::npos);
    src.set(AnonymousWithHost(), {row({}, {{"user", ""}})});
    src.set(AnonymousAnyHost(), {row({}, {{"user", ""}})});
    EXPECT_EQ(finalLines(run()), (std::vector<std::string>{
                                     "DEADLY SECURITY RISK:", "  ANONYMUS USERS EXIST!", "DEADLY SECURITY RISK:",
                                     "  ANONYMUS USERS EXIST (NO HOST CHECKING)!", "LOGICAL RISK:",
                                     "  ANONYMUS USER MAY TAKE PRECEDENCE OVER NORMAL USER ENTRY",
                                     "  CAUSING ACCESS DENIED (FOR REGULAR USER)... USING PASSWORD \"YES\"!"}));
}

// The database rule: db row with a host, without a host and with or without host rows.
TEST_F(Analysis, DatabaseLevelRules)
{
    struct Case {
        const char* name;
        std::initializer_list<const char*> global, db, hostRow;
        std::optional<std::string> dbHost;
        bool hostRows;
        std::vector<std::string> nodes;  // under the database, before TABLES
        std::vector<std::string> lines;  // memo lines between "DATABASE d" and the first table part
    };
    const std::string A = "Entry in DB table Select_priv = False OVERRIDDEN by USER table entry Select_priv = True!";
    const std::string B = "Entry in DB and/or HOST table Select_priv = False OVERRIDDEN by USER table entry Select_priv = True!";
    const Case cases[] = {
        {"host: granted", {}, {"Select_priv", "Alter_priv"}, {}, "%", false, {"Select_priv", "Alter_priv"}, {}},
        {"host: global overrides", {"Select_priv"}, {}, {}, "%", false, {"Select_priv-OVERRIDE"}, {A}},
        {"null host, host row grants", {}, {"Select_priv"}, {"Select_priv"}, std::nullopt, true, {"Select_priv"}, {}},
        {"null host, host row refuses", {"Select_priv"}, {"Select_priv"}, {}, std::nullopt, true, {"Select_priv-OVERRIDE"}, {B}},
        {"null host, host row refuses, no global", {}, {"Select_priv"}, {}, std::nullopt, true, {}, {}},
        {"null host, no host rows: db grants", {"Select_priv"}, {"Select_priv"}, {}, std::nullopt, false, {"Select_priv-OVERRIDE"}, {}},
        {"null host, no host rows: db refuses", {"Select_priv"}, {}, {}, std::nullopt, false, {"Select_priv-OVERRIDE"}, {A}},
        {"empty host, no host rows, no global", {}, {"Select_priv"}, {}, "", false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        src = FakeSource{};
        user(c.global);
        src.set(DatabaseList("bob", "%"), {{{"db", "shop"}}});
        src.set(DbRow("bob", "%", "shop"), {row(c.db, {{"host", c.dbHost}, {"db", "shop"}})});
        if (c.hostRows) src.set(HostRows("%", "shop"), {row(c.hostRow)});
        const auto a = run();
        int dbNode = -1;
        for (int i = 0; i < int(a.Nodes.size()); ++i)
            if (a.Nodes[i].Text == "shop") dbNode = i;
        ASSERT_GE(dbNode, 0);
        std::vector<std::string> nodes;
        for (int i : a.Children(dbNode)) nodes.push_back(a.Nodes[i].Text);
        ASSERT_EQ(nodes.back(), "TABLES");
        nodes.pop_back();
        EXPECT_EQ(nodes, c.nodes);
        auto at = std::find(a.Memo.begin(), a.Memo.end(), "DATABASE shop");
        ASSERT_NE(at, a.Memo.end());
        std::vector<std::string> lines;
        for (++at; at != a.Memo.end() && at->rfind("Entry in", 0) == 0; ++at) lines.push_back(*at);
        EXPECT_EQ(lines, c.lines);
        EXPECT_FALSE(has(a.Memo, "No entries in DB table."));
    }
}

// Risk lines on the database "mysql" at database, table and column level; none elsewhere.
TEST_F(Analysis, RiskLinesOnTheGrantDatabase)
{
    user({});
    src.set(DatabaseList("bob", "%"), {{{"db", "mysql"}}, {{"db", "shop"}}});
    for (const char* d : {"mysql", "shop"}) {
        src.set(DbRow("bob", "%", d), {row({"Drop_priv", "Grant_priv"}, {{"host", "%"}})});
        src.set(Tables(d), {{{"tables_in_x", "user"}}});
        src.set(TablePrivs("bob", "%", d, "user"), {{{"table_priv", "Alter"}, {"column_priv", "Insert,Select"}}});
    }
    const auto a = run();
    std::vector<std::string> risks;
    for (size_t i = 0; i + 1 < a.Memo.size(); ++i)
        if (a.Memo[i] == "DEADLY SECURITY RISK:") risks.push_back(a.Memo[i + 1]);
    EXPECT_EQ(risks, (std::vector<std::string>{"  USER IS ABLE TO DROP mysql DATABASE!",
                                               "  USER IS ABLE TO GRANT HIS/HERS RIGHTS ON mysql DATABASE TO OTHERS!",
                                               "  USER IS ABLE TO ALTER GRANT TABLES!",
                                               "  USER IS ABLE TO INSERT INTO GRANT TABLES!"}));
}

// Table and column level: sets split at commas, overrides by the database level, column nodes, and a table
// without rows followed by the columns_priv lines while a later table still gets its columns.
TEST_F(Analysis, TableAndColumnLevels)
{
    user({});
    src.set(DatabaseList("bob", "%"), {{{"db", "shop"}}});
    src.set(DbRow("bob", "%", "shop"), {row({"Delete_priv"}, {{"host", "%"}})});
    src.set(Tables("shop"), {{{"tables_in_shop", "empty"}}, {{"tables_in_shop", "items"}}});
    src.set(TablePrivs("bob", "%", "shop", "items"), {{{"table_priv", "Select,Index"}, {"column_priv", "Update"}}});
    src.set(ColumnPrivs("bob", "%", "shop", "items"), {{{"column_name", "price"}, {"column_priv", "Update"}}});
    const auto a = run();
    EXPECT_EQ(a.TreeLines(), (std::vector<std::string>{"DBs", "\tshop", "\t\tDelete_priv", "\t\tTABLES",
                                                       "\t\t\tempty", "\t\t\titems", "\t\t\t\tSelect_priv",
                                                       "\t\t\t\tIndex_priv", "\t\t\t\tDelete_priv-OVERRIDE",
                                                       "\t\t\t\tUpdate_priv-C", "\t\t\t\tprice"}));
    const std::vector<std::string> expected{
        "DATABASE shop",
        "No entries from columns_priv table will ever get processed ",
        "because of empty field Column_priv in tables_priv table!",
        "items table.",
        "Entry in TABLES_PRIV table Delete_priv = False OVERRIDDEN by DB table entry Delete_priv = True!",
        "items table(Column_priv).",
        "---------------------",
        "Update",
        ""};
    EXPECT_EQ(std::vector<std::string>(a.Memo.begin(), a.Memo.begin() + expected.size()), expected);
}

// A db row stores a pattern: the tables and table rows of `a\_b` are those of the database a_b, while the
// tree and the memo show the grant as stored, so a wide pattern (`a_b`, which opens aXb too) stays visible.
TEST_F(Analysis, AnEscapedDatabaseListsTheTablesOfTheDatabaseItNames)
{
    user({});
    src.set(DatabaseList("bob", "%"), {{{"db", R"(a\_b)"}}});
    src.set(DbRow("bob", "%", R"(a\_b)"), {row({"Select_priv"}, {{"host", "%"}})});
    src.set(Tables("a_b"), {{{"tables_in_a_b", "items"}}});
    src.set(TablePrivs("bob", "%", "a_b", "items"), {{{"table_priv", "Insert"}}});
    const auto a = run();
    EXPECT_EQ(a.TreeLines(), (std::vector<std::string>{"DBs", "\ta\\_b", "\t\tSelect_priv", "\t\tTABLES",
                                                       "\t\t\titems", "\t\t\t\tInsert_priv",
                                                       "\t\t\t\tSelect_priv-OVERRIDE"}));
    EXPECT_TRUE(has(a.Memo, R"(DATABASE a\_b)"));
}

// Without db rows the account's table rows stand under TABLES and its column rows under their own node; a refused
// column read leaves that node out and says so.
TEST_F(Analysis, TableRowsWithoutDbRows)
{
    user({"Process_priv"});
    src.set(TablePrivs("bob", "%"), {{{"table_name", "items"}, {"table_priv", "Insert"}, {"column_priv", "Select"}}});
    src.set(ColumnPrivs("bob", "%"), {{{"table_name", "items"}, {"column_name", "id"}, {"column_priv", "Select"}}});
    const auto a = run();
    EXPECT_EQ(a.TreeLines(), (std::vector<std::string>{"ADMINISTRATIVE", "\tProcess_priv", "\tTABLES", "\t\titems",
                                                       "\t\t\tInsert_priv", "\t\t\tSelect_priv-C",
                                                       "\titems: Columns_priv table", "\t\tid"}));
    EXPECT_FALSE(has(a.Memo, "items table."));
    EXPECT_TRUE(has(a.Memo, "items table(Column_priv)."));

    // the account's column privileges refused: its tables stand, their columns are not listed, and the memo says so
    src.fail(ColumnPrivs("bob", "%"), TFailure::Refused, "denied");
    const auto refused = run();
    EXPECT_TRUE(refused.Finished);
    EXPECT_EQ(refused.TreeLines(), (std::vector<std::string>{"ADMINISTRATIVE", "\tProcess_priv", "\tTABLES",
                                                             "\t\titems", "\t\t\tInsert_priv",
                                                             "\t\t\tSelect_priv-C"}));
    EXPECT_TRUE(has(refused.Memo, "The column privileges of the account's tables were not read: denied"));
}

// A failed read ends the analysis, its failure going on to the caller with nothing of the analysis - no line
// that claims what the read would have told, no final analysis - except where a part may fail alone: a table's
// privileges (that table's part ends with a line that says so, the next table goes on), the column privileges
// (the columns are not listed, with a line that says so), and the host rows and a database's tables, which read
// as none where the server has not the table or database. A stop or a lost connection (EndsAll) ends the
// analysis in those parts too.
TEST_F(Analysis, AFailedReadEndsTheAnalysisUnlessItsPartMayFailAlone)
{
    const std::string denied = "SELECT command denied to user 'x'@'localhost' for table `mysql`.`db`";
    struct TCase {
        const char* what;
        std::vector<std::string> sql;
        TFailure kind;
        bool ends;                 // the whole analysis ends (the failure is thrown)
        std::vector<std::string> memo;  // lines the finished analysis holds
    };
    const std::vector<TCase> cases{
        {"the user row refused", UserRow("bob", "%"), TFailure::Refused, true, {}},
        {"the database list refused", DatabaseList("bob", "%"), TFailure::Refused, true, {}},
        {"a db row refused", DbRow("bob", "%", "b"), TFailure::Refused, true, {}},
        {"the host rows of a db row without a host refused", HostRows("%", "a"), TFailure::Refused, true, {}},
        {"the host table gone", HostRows("%", "a"), TFailure::Absent, false, {"DATABASE a", "DATABASE b"}},
        {"a database's tables refused", Tables("b"), TFailure::Refused, true, {}},
        {"a database that does not exist", Tables("b"), TFailure::Absent, false, {"DATABASE b"}},
        {"a table's privileges refused", TablePrivs("bob", "%", "a", "t1"), TFailure::Refused, false,
         {"The privileges on table t1 were not read: " + denied, "t2 table.", "t2 table(Column_priv)."}},
        {"a table's privileges stopped", TablePrivs("bob", "%", "a", "t1"), TFailure::EndsAll, true, {}},
        {"a table's columns refused", ColumnPrivs("bob", "%", "a", "t2"), TFailure::Refused, false,
         {"t2 table(Column_priv).", "The column privileges on table t2 were not read: " + denied,
          "FINAL ANALYSIS FOR USER bob@%"}},
        {"a table's columns gone", ColumnPrivs("bob", "%", "a", "t2"), TFailure::Absent, false,
         {"The column privileges on table t2 were not read: " + denied, "FINAL ANALYSIS FOR USER bob@%"}},
        {"a table's columns lost", ColumnPrivs("bob", "%", "a", "t2"), TFailure::EndsAll, true, {}},
        {"the first anonymous read refused", AnonymousWithHost(), TFailure::Refused, true, {}},
        {"the second anonymous read refused", AnonymousAnyHost(), TFailure::Refused, true, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSource src;
        src.set(UserRow("bob", "%"), {row({}, {{"user", "bob"}})});
        src.set(DatabaseList("bob", "%"), {{{"db", "a"}}, {{"db", "b"}}});
        src.set(DbRow("bob", "%", "a"), {row({"Select_priv"}, {{"host", std::nullopt}})});
        src.set(DbRow("bob", "%", "b"), {row({"Select_priv"}, {{"host", "%"}})});
        src.set(Tables("a"), {{{"tables_in_a", "t1"}}, {{"tables_in_a", "t2"}}});
        src.set(Tables("b"), {{{"tables_in_b", "t3"}}});
        for (const char* t : {"t1", "t2"})
            src.set(TablePrivs("bob", "%", "a", t), {{{"table_priv", "Select"}, {"column_priv", "Update"}}});
        src.set(ColumnPrivs("bob", "%", "a", "t2"), {{{"column_name", "price"}, {"column_priv", "Update"}}});
        src.fail(c.sql, c.kind, denied);
        if (c.ends) {
            try {
                AnalysePrivileges(src, "bob", "%");
                ADD_FAILURE() << "the analysis went on";
            } catch (const FakeSource::EFailed& e) {
                EXPECT_EQ(e.what(), denied);
            }
            EXPECT_EQ(src.asked.back(), joined(c.sql)) << "a read after the failure";
            continue;
        }
        const auto a = AnalysePrivileges(src, "bob", "%");
        EXPECT_TRUE(a.Finished);
        for (const auto& l : c.memo) EXPECT_TRUE(has(a.Memo, l)) << l;
        EXPECT_TRUE(has(a.Memo, "FINAL ANALYSIS FOR USER bob@%"));
        EXPECT_FALSE(has(a.Memo, "No entries in DB table."));
        // the databases stand with their rules; a failed part adds nothing
        const auto tree = a.TreeLines();
        EXPECT_TRUE(has(tree, "\ta")) << testing::PrintToString(tree);
        EXPECT_TRUE(has(tree, "\tb"));
        EXPECT_TRUE(has(tree, "\t\tSelect_priv"));
        EXPECT_EQ(has(tree, "\t\t\t\tprice"), c.sql != ColumnPrivs("bob", "%", "a", "t2"));
        EXPECT_EQ(has(tree, "\t\t\tt3"), c.sql != Tables("b"));
    }
}

// Host rows count only for a db row without a host: for a db row with one they are not read, so that a log-in
// refused the host table (which today's servers do not have) still analyses it.
TEST_F(Analysis, HostRowsAreReadOnlyForADbRowWithoutAHost)
{
    user({});
    src.set(DatabaseList("bob", "%"), {{{"db", "a"}}, {{"db", "b"}}});
    src.set(DbRow("bob", "%", "a"), {row({"Select_priv"}, {{"host", "%"}})});
    src.set(DbRow("bob", "%", "b"), {row({"Select_priv"}, {{"host", ""}})});
    src.fail(HostRows("%", "a"), TFailure::Refused, "denied");
    src.set(HostRows("%", "b"), {row({"Select_priv"})});
    const auto a = run();
    EXPECT_TRUE(a.Finished);
    EXPECT_FALSE(has(src.asked, joined(HostRows("%", "a"))));
    const auto tree = a.TreeLines();
    EXPECT_EQ(std::count(tree.begin(), tree.end(), "\t\tSelect_priv"), 2) << testing::PrintToString(tree);
}

TEST(GrantQueries, ValuesAreEscapedAndNamesBackquoted)
{
    EXPECT_EQ(joined(UserRow("o'neil", "%")), "SELECT * FROM user u WHERE u.User = 'o\\'neil' AND u.Host = '%'");
    EXPECT_EQ(joined(Tables("my db`x")), "SHOW TABLES FROM `my db``x`");
    EXPECT_EQ(joined(TablePrivs("a\\b", "h", "d\"", "t")),
              "SELECT * FROM tables_priv t WHERE t.User = 'a\\\\b' AND t.Host = 'h' AND t.Db = 'd\\\"' AND t.Table_name = 't'");
}

TEST(AnalysisFile, TreeThenEmptyLineThenMemoInCrLf)
{
    TPrivilegeAnalysis a;
    a.Nodes = {{-1, "DBs"}, {0, "shop"}, {1, "Select_priv"}, {-1, "GLOBAL"}};
    a.Memo = {"DATABASE shop", "---------------"};
    EXPECT_EQ(AnalysisFileText(a), "DBs\r\n\tshop\r\n\t\tSelect_priv\r\nGLOBAL\r\n\r\nDATABASE shop\r\n---------------\r\n");
}

TEST(AnalysisFile, NamesStayInTheProgramFolder)
{
    const struct {
        const char* user;
        const char* host;
        const char* name;
    } rows[] = {
        {"shop", "%", "shop@%-anal.txt"},
        {"ops", "10.0.0.0/255.0.0.0", "ops@10.0.0.0_255.0.0.0-anal.txt"},  // a host mask
        {"../x", "h", ".._x@h-anal.txt"},
        {"", "", "@-anal.txt"},
    };
    for (const auto& r : rows) EXPECT_EQ(AnalysisFileName(r.user, r.host), r.name) << r.host;
}

TEST(GrantStatement, Cases)
{
    struct Case {
        TGrantRequest r;
        bool complete;
        std::string text;
    };
    const Case cases[] = {
        {{"GRANT", {"ALL", "SELECT"}, "*.*", "bob", "%"}, true, "GRANT ALL ON *.* TO 'bob'@'%'"},
        {{"GRANT", {"CREATE", "DROP"}, "db1.*", "bob", "localhost"}, true, "GRANT CREATE,DROP ON `db1`.* TO 'bob'@'localhost'"},
        {{"REVOKE", {"CREATE"}, "db1.*", "bob", "%", "secret", true}, true, "REVOKE CREATE ON `db1`.* FROM 'bob'@'%'"},
        {{"GRANT", {"SELECT"}, "my db", "o'neil", "%"}, true, "GRANT SELECT ON `my db`.* TO 'o\\'neil'@'%'"},
        {{"GRANT", {"SELECT", "UPDATE"}, "shop.items.price", "bob", "%"}, true,
         "GRANT SELECT (`price`),UPDATE (`price`) ON `shop`.`items` TO 'bob'@'%'"},
        {{"GRANT", {"SELECT"}, "`a.b`.`t``x`", "bob", "h'x"}, true, "GRANT SELECT ON `a.b`.`t``x` TO 'bob'@'h\\'x'"},
        {{"GRANT", {"SELECT"}, "*.*", "bob", "%", "p'w", false}, true, "GRANT SELECT ON *.* TO 'bob'@'%' IDENTIFIED BY 'p\\'w'"},
        {{"GRANT", {"SELECT"}, "*.*", "bob", "%", "", true}, true, "GRANT SELECT ON *.* TO 'bob'@'%' WITH GRANT OPTION"},
        {{"GRANT", {}, "*.*", "bob", "%"}, false, "GRANT"},
        {{"GRANT", {"SELECT"}, "", "bob", "%"}, false, ""},
        {{"GRANT", {"SELECT"}, "*.*", "bob", ""}, false, ""},
        {{"GRANT", {"SELECT"}, "`open.*", "bob", "%"}, false, "GRANT"},
    };
    for (const Case& c : cases) {
        const auto s = BuildGrantStatement(c.r);
        EXPECT_EQ(s.Text, c.text);
        EXPECT_EQ(s.Complete, c.complete) << c.text;
    }
}

// A picked database is a literal name, but the server reads the database of a `db`.* grant as a pattern: the
// object text escapes the wildcards, and GRANT and REVOKE send it as shown; a pattern typed on purpose too.
TEST(GrantStatement, PickedObjectsAreSentAsShown)
{
    struct Case {
        std::string db, table, column, shown, on;
    };
    const Case cases[] = {
        {"a_b", "", "", R"(`a\_b`)", R"(`a\_b`.*)"},
        {"a%b", "", "", R"(`a\%b`)", R"(`a\%b`.*)"},
        {R"(a\_b)", "", "", R"(`a\\\_b`)", R"(`a\\\_b`.*)"},
        {"plain", "", "", "plain", "`plain`.*"},
        {"my db", "", "", "`my db`", "`my db`.*"},
        // a table or a column makes every name literal
        {"a_b", "t_1", "", "a_b.t_1", "`a_b`.`t_1`"},
        {"a.b%", "t", "c_1", "`a.b%`.t.c_1", "`a.b%`.`t`"},
        // a picked "*" is a name, never the wildcard; blanks at either end stay part of the name
        {"*", "", "", "`*`", "`*`.*"},
        {"db", "*", "", "db.`*`", "`db`.`*`"},
        {"*", "*", "", "`*`.`*`", "`*`.`*`"},
        {" x", "", "", "` x`", "` x`.*"},
        {"x ", "", "", "`x `", "`x `.*"},
        {" x", " t ", "", "` x`.` t `", "` x`.` t `"},
        {"$ä1", "", "", "$ä1", "`$ä1`.*"},
    };
    for (const Case& c : cases) {
        const std::string shown = GrantObjectText(c.db, c.table, c.column);
        EXPECT_EQ(shown, c.shown) << c.db;
        const std::string privilege = c.column.empty() ? "SELECT" : "SELECT (`" + c.column + "`)";
        for (const char* verb : {"GRANT", "REVOKE"}) {
            const bool revoke = verb == std::string("REVOKE");
            EXPECT_EQ(BuildGrantStatement({verb, {"SELECT"}, shown, "u", "%", "", false}).Text,
                      std::string(verb) + " " + privilege + " ON " + c.on + (revoke ? " FROM " : " TO ") + "'u'@'%'");
        }
    }
    EXPECT_EQ(BuildGrantStatement({"GRANT", {"SELECT"}, R"(`app\_%`.*)", "u", "%", "", false}).Text,
              R"(GRANT SELECT ON `app\_%`.* TO 'u'@'%')");
}

// A wildcard is only what the user typed as one: a bare "*"; a backquoted one names an object.
TEST(GrantStatement, OnlyATypedStarIsTheWildcard)
{
    const struct {
        const char* typed;
        const char* on;
    } rows[] = {
        {"*", "*.*"},          {"*.*", "*.*"},         {"db.*", "`db`.*"},        {"db", "`db`.*"},
        {"`*`", "`*`.*"},      {"`*`.*", "`*`.*"},     {"db.`*`", "`db`.`*`"},    {"`*`.`*`", "`*`.`*`"},
        {" `*` ", "`*`.*"},    {"` x`", "` x`.*"},      {"` x`.` t`", "` x`.` t`"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(BuildGrantStatement({"GRANT", {"SELECT"}, r.typed, "u", "%", "", false}).Text,
                  std::string("GRANT SELECT ON ") + r.on + " TO 'u'@'%'")
            << r.typed;
}
