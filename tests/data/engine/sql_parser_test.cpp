// SQL text analysis: cleaning, splitting and composing SELECTs, tables and aliases, parameters, and the
// preparation and column naming of a dataset's parser.
#include "data/engine/sql_parser.h"

#include <gtest/gtest.h>

#include "platform/core/exceptions.h"
#include "platform/db/field_defs.h"
#include "platform/db/params.h"
#include "tests/data/engine/fake_dataset.h"

namespace {

using dataset_test::ColumnInfo;
using dataset_test::FakeDataset;
using dataset_test::IndexInfo;
using Strings = std::vector<std::string>;

TEST(SqlTextTest, CleanStatementKeepsWhatTheServerNeeds)
{
    struct Case {
        const char* text;
        const char* statement;
        const char* rest;
    } cases[] = {
        // a "-- " comment ends at the line feed: the WHERE clause must survive
        {"UPDATE t SET a=1 -- x\nWHERE id=5", "UPDATE t SET a=1 -- x\nWHERE id=5", ""},
        {"UPDATE t SET a=1 # x\r\nWHERE id=5", "UPDATE t SET a=1 WHERE id=5", ""},
        {"delete from t where a = 'x;y'; drop table t", "delete from t where a = 'x;y'", " drop table t"},
        {"DELETE FROM t /* ; */ WHERE id=1", "DELETE FROM t /* ; */ WHERE id=1", ""},
        {"UPDATE t SET a=1 -- ; cut?\nWHERE id=5", "UPDATE t SET a=1 -- ; cut?\nWHERE id=5", ""},
        {"\r\n\r\nINSERT INTO t\r\n\r\nVALUES (1)", "INSERT INTO t\nVALUES (1)", ""},
        {"delete from t #gone", "delete from t ", ""},
        {"SET @a:=1", "SET @a:=1", ""},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(CleanStatement(text, 0), c.statement) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }
}

TEST(SqlTextTest, SplitSelectAndComposeTable)
{
    struct Case {
        const char* sql;
        TSelectParts parts;
        const char* composed;   // nullptr: the input itself
    } cases[] = {
        {"select a, b from t where x = :p", {" a, b", " t", " x = :p", "", "", "", ""}, "SELECT a, b FROM t WHERE x = :p"},
        {"SELECT a FROM t UNION SELECT b FROM u ORDER BY 1", {" a", " t", "", "", " 1", " UNION SELECT b FROM u", ""}, nullptr},
        {"SELECT :from, a FROM t", {" :from, a", " t", "", "", "", "", ""}, nullptr},
        {"SELECT a FROM t -- where x\nWHERE b = 1", {" a", " t -- where x\n", " b = 1", "", "", "", ""},
         "SELECT a FROM t -- where x\n WHERE b = 1"},
        {"SELECT `from`, /* from */ c FROM t", {" `from`, /* from */ c", " t", "", "", "", "", ""}, nullptr},
        {"SELECT a, count(*) FROM t GROUP BY a HAVING count(*) > 1 LIMIT 5",
         {" a, count(*)", " t", "", " a", "", " HAVING count(*) > 1", " LIMIT 5"}, nullptr},
        // A tab separates words as a blank does.
        {"SELECT a\tFROM t\tWHERE (b\tc)\tORDER\tBY d", {" a", " t", " (b c)", "", " d", "", ""},
         "SELECT a FROM t WHERE (b c) ORDER BY d"},
        {"SELECT a FROM t WHERE b IN (SELECT c FROM u WHERE d = 1); DELETE FROM t",
         {" a", " t", " b IN (SELECT c FROM u WHERE d = 1)", "", "", "", ""},
         "SELECT a FROM t WHERE b IN (SELECT c FROM u WHERE d = 1)"},
    };
    for (const Case& c : cases) {
        TSelectParts parts;
        ASSERT_TRUE(SplitSelect(c.sql, 0, parts)) << c.sql;
        EXPECT_EQ(parts.Select, c.parts.Select) << c.sql;
        EXPECT_EQ(parts.From, c.parts.From) << c.sql;
        EXPECT_EQ(parts.Where, c.parts.Where) << c.sql;
        EXPECT_EQ(parts.GroupBy, c.parts.GroupBy) << c.sql;
        EXPECT_EQ(parts.OrderBy, c.parts.OrderBy) << c.sql;
        EXPECT_EQ(parts.Tail, c.parts.Tail) << c.sql;
        EXPECT_EQ(parts.Limit, c.parts.Limit) << c.sql;
        EXPECT_EQ(ComposeSelect(parts), c.composed ? c.composed : c.sql) << c.sql;
    }
    TSelectParts parts;
    EXPECT_FALSE(SplitSelect("UPDATE t SET a = 1", 0, parts));
    EXPECT_FALSE(SplitSelect("(SELECT 1)", 0, parts));
}

TEST(SqlTextTest, ComposingTheSplitPartsIsStable)
{
    // Comments between ORDER or GROUP and BY, and the two words without BY: composing keeps one BY and every
    // blank, and a second split and compose gives the same text again.
    using namespace std::string_literals;
    struct Case {
        std::string sql;
        std::string composed;
    } cases[] = {
        {"SELECT a FROM t ORDER /* c */ BY x", "SELECT a FROM t ORDER BY /* c */ x"},
        {"SELECT a FROM t GROUP -- c\nBY x", "SELECT a FROM t GROUP BY -- c\n x"},
        {"SELECT a FROM t GROUP # c\nBY x ORDER BY y", "SELECT a FROM t GROUP BY x ORDER BY y"},
        // Line breaks between the two words separate them as blanks do, alone or around comments.
        {"SELECT a FROM t ORDER\nBY a", "SELECT a FROM t ORDER BY a"},
        {"SELECT a FROM t GROUP\r\nBY a", "SELECT a FROM t GROUP BY a"},
        {"SELECT a FROM t\r\nGROUP\r\n\r\nBY\r\na\r\nORDER\n\tBY b", "SELECT a FROM t\r\n GROUP BY\r\na\r\n ORDER BY b"},
        {"SELECT a FROM t ORDER\v\fBY a", "SELECT a FROM t ORDER BY a"},
        {"SELECT a FROM t ORDER\n/* c */\nBY a", "SELECT a FROM t ORDER BY /* c */ a"},
        {"SELECT a FROM t ORDER\n-- c\n#d\r\nBY a", "SELECT a FROM t ORDER BY -- c\n a"},
        {"SELECT a UNION SELECT b ORDER\r\nBY x", "SELECT a UNION SELECT b ORDER BY x"},
        // Without a BY after them the line breaks stay where they stood.
        {"SELECT a FROM t ORDER\nx", "SELECT a FROM t ORDER BY\nx"},
        {"SELECT a FROM t ORDER x", "SELECT a FROM t ORDER BY x"},
        {"SELECT ORDER INTO", "SELECT INTO"},
        {"SELECT a GROUP /* only */", "SELECT a GROUP BY /* only */"},
        {"SELECT ORDER \xFF*INTO", "SELECT INTO ORDER BY \xFF*"},  // the tail's keyword kept apart from SELECT
        {"SELECT a FROM t ORDER BY x--UNION SELECT b", "SELECT a FROM t UNION SELECT b ORDER BY x- -"},
        {"SELECT a FROM t ORDER-ORDER-\x01x", "SELECT a FROM t ORDER BY- -\x01x"},  // no "--" comment made
        // Minus signs that a blank would follow after composing stay minus signs; words of a part that other
        // parts stood between stay apart.
        {"SELECT ax INTO-OE FROM--EXCEPT ", "SELECT ax FROM- - INTO-OE EXCEPT"},
        {"SELECT a--#c\nb FROM t", "SELECT a- - b FROM t"},
        // A part that runs into an unclosed quote, comment or parenthesis stays last, where it swallows no other part.
        {"SELECT a FROM t ORDER BY y UNION `x", "SELECT a FROM t ORDER BY y UNION `x"},
        {"SELECT a ORDER BY y UNION 'x\\' ORDER", "SELECT a ORDER BY y UNION 'x\\' ORDER"},
        {"SELECT a ORDER BY y INTO /* x", "SELECT a ORDER BY y INTO /* x"},
        {"SELECT a LIMIT 1 ORDER BY (y", "SELECT a LIMIT 1 ORDER BY (y"},
        {"SELECT (a--#c\nb) FROM t", "SELECT (a- - b) FROM t"},
        {"SELECT ORDER--UNION ORDER--x", "SELECT UNION ORDER BY- - --x"},
        {"SELECT a FROM t LIMIT 1 FROM--PROCEDURE x", "SELECT a FROM t- - LIMIT 1 PROCEDURE x"},
        // A word ends at a control character as at a blank: PROCEDURE and BY stay keywords before a NUL.
        {"SELECT a FROM t LIMIT 1 FROM--PROCEDURE\0x"s, "SELECT a FROM t- - LIMIT 1 PROCEDURE\0x"s},
        {"SELECT a FROM t ORDER BY\0 1"s, "SELECT a FROM t ORDER BY\0 1"s},
        {"SELECT a FROM t GROUP BY\x01x\x7FORDER BY y"s, "SELECT a FROM t GROUP BY\x01x\x7F ORDER BY y"s},
        // Every carriage return before a comment's line feed goes with it, not one per composing.
        {"SELECT a FROM t ORDER BY x -- c\r\r\r\n", "SELECT a FROM t ORDER BY x -- c\n"},
        // A comment between ORDER and BY joins the part as a token: minus signs before it stay minus signs.
        {"SELECT ORDER--ORDER /**/BY", "SELECT ORDER BY- - /**/"},
        // An ORDER BY inside a union stays with its member; only the last one sorts the whole and is moved.
        {"SELECT a FROM t UNION SELECT b FROM u ORDER BY x UNION SELECT c FROM v ORDER BY y",
         "SELECT a FROM t UNION SELECT b FROM u ORDER BY x UNION SELECT c FROM v ORDER BY y"},
        {"SELECT a UNION SELECT b ORDER /* c */ BY x UNION SELECT c", "SELECT a UNION SELECT b ORDER BY /* c */ x UNION SELECT c"},
        {"SELECT-UNION ORDER FROM-UNION(", "SELECT-UNION ORDER FROM-UNION("},
        {"SELECT-E\t ORDER-UNION-FROM", "SELECT-E UNION-FROM ORDER BY-"},
        // A keyword moved next to a ":" stays a keyword, not a parameter's name.
        {"SELECT: ORDER-UNION FROM", "SELECT: UNION FROM ORDER BY-"},
    };
    for (const Case& c : cases) {
        TSelectParts parts;
        ASSERT_TRUE(SplitSelect(c.sql, 0, parts)) << c.sql;
        const std::string once = ComposeSelect(parts);
        EXPECT_EQ(once, c.composed) << c.sql;
        ASSERT_TRUE(SplitSelect(once, 0, parts)) << once;
        EXPECT_EQ(ComposeSelect(parts), once) << c.sql;
    }
}

// A part that ends inside a line comment, read as the dialect reads it, is ended with a line feed before
// anything is put after it: the comment swallows no clause that composing moved behind it.
TEST(SqlTextTest, APartEndingInALineCommentSwallowsNothing)
{
    TSelectParts parts;
    parts.From = " t #c";
    parts.Where = " a = 1";
    EXPECT_EQ(ComposeSelect(parts), "SELECT FROM t #c\n WHERE a = 1");
    parts.From = " t -- c";
    EXPECT_EQ(ComposeSelect(parts), "SELECT FROM t -- c\n WHERE a = 1");
    parts.From = " t--";  // minus signs and no comment: spaced apart, no line feed
    EXPECT_EQ(ComposeSelect(parts), "SELECT FROM t- - WHERE a = 1");
    parts.From = " t #c";  // where "#" is no comment, nothing is added
    EXPECT_EQ(ComposeSelect(parts, 1), "SELECT FROM t #c WHERE a = 1");

    // Where "#" is no comment, a "#" and an unclosed backquote run to the end: that part goes last, and the
    // INTO clause stays.
    const std::string sql = "SELECT INTO`ORDER\x01FROM`FROM#`";
    ASSERT_TRUE(SplitSelect(sql, 1, parts));
    const std::string once = ComposeSelect(parts, 1);
    EXPECT_EQ(once, "SELECT INTO`ORDER\x01FROM` FROM#`");
    ASSERT_TRUE(SplitSelect(once, 1, parts));
    EXPECT_EQ(ComposeSelect(parts, 1), once);
}

TEST(SqlTextTest, StrippingCommentsTwiceChangesNothing)
{
    struct Case {
        const char* text;
        const char* stripped;
    } cases[] = {
        {"a--/**/x", "a--/**/x"},  // a blank there would make "-- x" a comment
        {"a--#c\nx", "a--/**/\nx"},
        {"a-/**/-/**/x", "a- - x"},
        {"a /* c */ b -- d\ne", "a   b  \ne"},
    };
    for (const Case& c : cases) {
        const std::string once = StripSqlComments(c.text, 0);
        EXPECT_EQ(once, c.stripped) << c.text;
        EXPECT_EQ(StripSqlComments(once, 0), once) << c.text;
    }
}

TEST(SqlTextTest, TablesAndAliases)
{
    struct Case {
        const char* from;
        Strings tables, aliases;
    } cases[] = {
        {"users u LEFT JOIN orders o ON u.id = o.uid", {"users", "orders"}, {"u", "o"}},
        {" t1, t2", {"t1", "t2"}, {"t1", "t2"}},
        {"t JOIN u ON t.a = u.a", {"t", "u"}, {"t", "u"}},
        {"t INNER JOIN u", {"t", "u"}, {"t", "u"}},
        {"db.t AS x, t x", {"db.t", "t"}, {"x", "x"}},
        {"`my table` m -- u\n, `other`", {"`my table`", "`other`"}, {"m", "`other`"}},
        {"t, t", {"t"}, {"t"}},
        {"t\x01 JOIN u\x02", {"t", "u"}, {"t", "u"}},
    };
    for (const Case& c : cases) {
        Strings tables, aliases;
        ExtractTables(c.from, tables, aliases);
        EXPECT_EQ(tables, c.tables) << c.from;
        EXPECT_EQ(aliases, c.aliases) << c.from;
    }
}

TEST(SqlTextTest, StatementsSplitOnlyOutsideQuotesAndComments)
{
    EXPECT_EQ(SplitStatements("INSERT INTO t VALUES ('a;b'); UPDATE t SET `x;` = 1 -- ;\n; ;  # ;", 0),
              (Strings{"INSERT INTO t VALUES ('a;b')", "UPDATE t SET `x;` = 1 -- ;"}));
    EXPECT_EQ(SplitStatements("/* ; */ SELECT 1", 0), (Strings{"/* ; */ SELECT 1"}));
    EXPECT_TRUE(SplitStatements(" -- nothing\n ; ", 0).empty());
}

TEST(SqlTextTest, ParameterMarkers)
{
    struct Case {
        const char* text;
        Strings names;
    } cases[] = {
        {"SELECT * FROM t WHERE a = :x AND b = ':y'", {"x"}},
        {"SET @a:=1, @b := :b", {"b"}},
        {"SELECT :x, :X -- :c\n /* :d */ # :e", {"x", "X"}},
        {"SELECT :\"long name\", :[br], :`bq`, :9", {"long name", "br", "bq"}},
        {"SELECT '12:30', \"a:b\", `c:d`", {}},
        {"SELECT :x\x01, :y\x7Fz", {"x", "y"}},
    };
    for (const Case& c : cases) {
        TParams params;
        CreateParams(&params, c.text);
        Strings names;
        for (int i = 0; i < params.Count(); ++i)
            names.push_back(params[i].Name);
        EXPECT_EQ(names, c.names) << c.text;
    }
    CreateParams(nullptr, ":x");   // no list, no crash
}

TEST(SqlParserTest, PreparedTextIsTheOriginalUnlessSomethingIsAdded)
{
    struct Case {
        const char* sql;
        const char* extraWhere;
        const char* prepared;
    } cases[] = {
        {"select  a\r\nfrom t # note", "", "select  a\r\nfrom t # note"},
        {"SELECT a FROM t WHERE b = 1", "c = 2", "SELECT a FROM t WHERE( b = 1) AND c = 2"},
        {"SELECT a FROM t ORDER BY a", "c = 2", "SELECT a FROM t WHERE c = 2 ORDER BY a"},
        {"SELECT a FROM t\r\nORDER\r\nBY a", "c = 2", "SELECT a FROM t\r\n WHERE c = 2 ORDER BY a"},
        {"SELECT a, COUNT(*) FROM t GROUP\nBY a", "c = 2", "SELECT a, COUNT(*) FROM t WHERE c = 2 GROUP BY a"},
        {"SELECT a FROM t WHERE b = 1 -- tail", "c = 2", "SELECT a FROM t WHERE( b = 1 -- tail\n) AND c = 2"},
        {"SELECT 1; SELECT 2", "", "SELECT 1"},
        {"update t set a = 1 -- why\nwhere id = 5", "", "update t set a = 1 -- why\nwhere id = 5"},
    };
    for (const Case& c : cases) {
        FakeDataset ds;
        ds.SetText(c.sql);
        ds.SqlParser().ExtraWhere = c.extraWhere;
        EXPECT_EQ(ds.SqlParser().GetPreparedSql(), c.prepared) << c.sql;
    }
}

TEST(SqlParserTest, EveryPreparationDescribesTheTextAsItIsThen)
{
    FakeDataset ds;
    TSqlParser& parser = ds.SqlParser();
    ds.SetText("SELECT a FROM t WHERE b = 1");
    EXPECT_EQ(parser.GetPreparedSql(), "SELECT a FROM t WHERE b = 1");
    // a detail dataset's link condition comes and goes; the statement itself is never changed by it
    parser.ExtraWhere = "c = 2";
    EXPECT_EQ(parser.GetPreparedSql(), "SELECT a FROM t WHERE( b = 1) AND c = 2");
    parser.ExtraWhere = "c = 3";
    EXPECT_EQ(parser.GetPreparedSql(), "SELECT a FROM t WHERE( b = 1) AND c = 3");
    EXPECT_EQ(parser.Parts().Where, " b = 1");
    parser.ExtraWhere.clear();
    EXPECT_EQ(parser.GetPreparedSql(), "SELECT a FROM t WHERE b = 1");

    // a line changed in place, and one changed inside an update bracket that has not ended yet
    parser.Sql().SetStrings(0, "SELECT x FROM u");
    EXPECT_EQ(parser.GetPreparedSql(), "SELECT x FROM u");
    EXPECT_EQ(parser.Parts().From, " u");
    parser.Sql().BeginUpdate();
    parser.Sql().SetStrings(0, "DELETE FROM u");
    EXPECT_EQ(parser.GetPreparedSql(), "DELETE FROM u");
    EXPECT_FALSE(parser.IsSelect());
    parser.Sql().EndUpdate();
    EXPECT_EQ(parser.PreparedSql(), "DELETE FROM u");
}

TEST(SqlParserTest, ParametersAreSubstitutedAsLiterals)
{
    FakeDataset ds;
    ds.SetText("SELECT * FROM t WHERE name = :name AND n = :n AND s = ':name' AND @v:=1");
    ASSERT_EQ(ds.Params().Count(), 2);
    ds.Params().ParamByName("name").SetValue(Variant("O'Brien"));
    ds.Params().ParamByName("n").SetValue(Variant(42));
    EXPECT_EQ(ds.SqlParser().GetPreparedSql(),
              "SELECT * FROM t WHERE name = 'O\\'Brien' AND n = 42 AND s = ':name' AND @v:=1");

    ds.Options.Include(doParamsAsIs);
    ds.Params().ParamByName("name").SetValue(Variant("col"));
    EXPECT_EQ(ds.SqlParser().GetPreparedSql(), "SELECT * FROM t WHERE name = col AND n = 42 AND s = ':name' AND @v:=1");

    // a text change rebuilds the list; without ParamCheck markers stay as written
    ds.SetText("SELECT :other");
    EXPECT_EQ(ds.Params().Count(), 1);
    ds.ParamCheck = false;
    ds.SetText("SELECT :z");
    EXPECT_EQ(ds.SqlParser().GetPreparedSql(), "SELECT :z");
    EXPECT_EQ(ds.Params().Count(), 1);
}

TEST(SqlParserTest, AMarkerWithoutParameterRaises)
{
    FakeDataset ds;
    ds.SetText("SELECT :a");
    ds.Params().Clear();
    EXPECT_THROW(ds.SqlParser().GetPreparedSql(), Exception);
}

TEST(SqlParserTest, DefineFieldsNamesDescriptorsAfterTheSelectList)
{
    const std::string longAlias = std::string(50, 'n') + "_shipping_1234";   // 64 characters, kept whole
    struct Case {
        std::string sql;
        Strings aliases;   // per descriptor, in SHOW order of the tables
    } cases[] = {
        {"SELECT * FROM a, b", {"id", "name", "id_1", "ref"}},
        {"SELECT DISTINCT x.name AS n, y.id FROM a x, b y", {"", "n", "id", ""}},
        {"SELECT name, ref = r, b.* FROM a JOIN b", {"", "name", "id", "r"}},
        {"SELECT upper(name), `name` FROM a", {"", ""}},
        {"SELECT name AS " + longAlias + ", id AS " + longAlias + " FROM a", {longAlias + "_1", longAlias}},
    };
    for (const Case& c : cases) {
        FakeDataset ds;
        ds.tables["a"] = {{"id", ftInteger, 0}, {"name", ftString, 20}};
        ds.tables["b"] = {{"id", ftInteger, 0}, {"ref", ftInteger, 0}};
        ds.SetText(c.sql);
        ds.SqlParser().GetPreparedSql();
        ds.SqlParser().DefineFields();
        Strings aliases;
        for (int i = 0; i < ds.SqlParser().SqlFields().Count(); ++i)
            aliases.push_back(ds.SqlParser().SqlFields()[i]->Alias.str());
        EXPECT_EQ(aliases, c.aliases) << c.sql;
    }
}

TEST(SqlParserTest, IndexDefinitionsFollowTheDescriptors)
{
    FakeDataset ds;
    ds.tables["t"] = {{"id", ftInteger, 0}, {"code", ftString, 5}, {"hidden", ftInteger, 0}};
    ds.indexes["t"] = {{"PRIMARY", {"id"}, ktPrimary}, {"uc", {"code", "hidden"}, ktUnique}, {"hx", {"hidden"}, ktIndex}};
    ds.SetText("SELECT id, code FROM t");
    ds.SqlParser().GetPreparedSql();
    ds.SqlParser().DefineFields();
    TIndexDefs defs;
    ds.SqlParser().UpdateIndexDefs(defs);
    ASSERT_EQ(defs.Count(), 2);   // hx names no field of the dataset
    EXPECT_EQ(defs[0].Fields, "id");
    EXPECT_TRUE(defs[0].Options.Contains(ixPrimary));
    EXPECT_EQ(defs[1].Fields, "code");   // a missing column makes it a plain index
    EXPECT_TRUE(defs[1].Options.Empty());
}

} // namespace
