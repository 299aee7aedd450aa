// Generated UPDATE, INSERT and DELETE texts over a record store filled from a scripted cursor: which
// columns go into SET, VALUES and WHERE, how values are written, the key rule, and the refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "data/engine/update_statements.h"
#include "platform/core/exceptions.h"
#include "tests/data/engine/fake_dataset.h"

namespace {

using dataset_test::FakeDataset;

// Table t: (id, name, price, f, flag, memo); row 1 = (1, "it's", 2.5, 0.1, Y, "m").
void Fill(FakeDataset& ds, bool keyed, bool autoInc = false)
{
    ds.cursor->names = {"id", "name", "price", "f", "flag", "memo"};
    ds.cursor->types = {ftInteger, ftString, ftCurrency, ftFloat, ftBoolean, ftMemo};
    ds.cursor->sizes = {11, 20, 10, 12, 1, 0};
    ds.cursor->rows = {{"1", "it's", "2.5", "0.1", "Y", "m"}, {std::nullopt, std::nullopt, "1", "2", "N", "x"}};
    ds.tables["t"] = {{"id", ftInteger, 11, autoInc}, {"name", ftString, 20}, {"price", ftCurrency, 10},
                      {"f", ftFloat, 12},          {"flag", ftBoolean, 1},  {"memo", ftMemo, 0}};
    if (keyed)
        ds.indexes["t"] = {{"PRIMARY", {"id"}, ktPrimary}};
    ds.SetText("SELECT id, name, price, f, flag, memo FROM t");
    ds.Options.Include(doQueryAllRecords);
    ds.Open();
}

// A second record of the store's layout: a copy of row `Row` that a case may change.
class Copy {
public:
    Copy(TSqlBuffer& buffer, int row) : buffer_(buffer)
    {
        record_ = static_cast<char*>(std::calloc(1, static_cast<std::size_t>(buffer.RecordSize())));
        buffer.InitRecord(record_);
        buffer.CopyRecord(buffer.Records(row), record_, true);
    }
    ~Copy()
    {
        buffer_.FreeRecordBlobs(record_, false);
        std::free(record_);
    }
    char* get() const { return record_; }
    void Set(const std::string& field, const std::string& text)
    {
        buffer_.SetFieldText(buffer_.SqlFields().FindByAlias(field), text, record_);
    }
    void SetNull(const std::string& field) { buffer_.SetFieldData(buffer_.SqlFields().FindByAlias(field), nullptr, record_); }

private:
    TSqlBuffer& buffer_;
    char* record_;
};

TEST(UpdateStatementsTest, StatementTexts)
{
    struct Case {
        const char* name;
        bool keyed;
        int row;
        char kind;   // U, I or D
        std::function<void(Copy&)> change;
        std::string expected;
        bool singleFloat = false;   // f is a FLOAT column (sent with six digits)
    } cases[] = {
        {"one text column, integer key", true, 0, 'U', [](Copy& c) { c.Set("name", "x"); },
         "UPDATE `t` SET `name`='x' WHERE `id`=1"},
        {"quotes and backslashes escaped", true, 0, 'U', [](Copy& c) { c.Set("name", "a'b\\c\"d"); },
         "UPDATE `t` SET `name`='a\\'b\\\\c\\\"d' WHERE `id`=1"},
        {"currency plain in SET", true, 0, 'U', [](Copy& c) { c.Set("price", "3.25"); },
         "UPDATE `t` SET `price`=3.25 WHERE `id`=1"},
        {"two columns, one to NULL", true, 0, 'U',
         [](Copy& c) {
             c.SetNull("name");
             c.Set("memo", "new\nline");
         },
         "UPDATE `t` SET `name`=NULL, `memo`='new\\nline' WHERE `id`=1"},
        {"nothing changed", true, 0, 'U', [](Copy&) {}, ""},
        {"keyless: every column compared exactly, one row", false, 0, 'U', [](Copy& c) { c.Set("name", "x"); },
         "UPDATE `t` SET `name`='x' WHERE `id`=1 AND CAST(CONVERT(`name` USING utf8mb4) AS BINARY)=_binary'it\\'s' "
         "AND `price`=2.5e0 AND `f`=0.1e0 AND `flag`='Y' AND CAST(CONVERT(`memo` USING utf8mb4) AS BINARY)=_binary'm' "
         "LIMIT 1"},
        {"keyless with nulls", false, 1, 'D', [](Copy&) {},
         "DELETE FROM `t` WHERE `id` IS NULL AND `name` IS NULL AND `price`=1e0 AND `f`=2e0 AND `flag`='N' AND "
         "CAST(CONVERT(`memo` USING utf8mb4) AS BINARY)=_binary'x' LIMIT 1"},
        {"a FLOAT by the server's text form, a double by its shortest digits", false, 0, 'D',
         [](Copy&) {},
         "DELETE FROM `t` WHERE `id`=1 AND CAST(CONVERT(`name` USING utf8mb4) AS BINARY)=_binary'it\\'s' AND "
         "`price`=2.5e0 AND CONCAT(`f`)=CONCAT(CAST(0.1e0 AS FLOAT)) AND `flag`='Y' AND "
         "CAST(CONVERT(`memo` USING utf8mb4) AS BINARY)=_binary'm' LIMIT 1", true},
        {"keyed delete", true, 0, 'D', [](Copy&) {}, "DELETE FROM `t` WHERE `id`=1"},
        {"insert writes every column", true, 0, 'I', [](Copy&) {},
         "INSERT INTO `t` (`id`, `name`, `price`, `f`, `flag`, `memo`) VALUES (1, 'it\\'s', 2.5, 0.1, 'Y', 'm')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDataset ds;
        Fill(ds, c.keyed);
        TSqlBuffer& buffer = ds.SqlBuffer();
        if (c.singleFloat)
            buffer.SqlFields().FindByAlias("f")->Match = cmSingleFloat;
        Copy changed(buffer, c.row);
        c.change(changed);
        const char* old = buffer.Records(c.row);
        std::string sql;
        switch (c.kind) {
        case 'U': sql = BuildUpdateStatement(buffer, "t", old, changed.get()); break;
        case 'I': sql = BuildInsertStatement(buffer, "t", changed.get(), 0); break;
        default: sql = BuildDeleteStatement(buffer, "t", old); break;
        }
        EXPECT_EQ(sql, c.expected);
    }
}

TEST(UpdateStatementsTest, LiteralsOfTheColumnType)
{
    FakeDataset ds;
    Fill(ds, true, true);
    TSqlBuffer& buffer = ds.SqlBuffer();
    Copy row(buffer, 1);
    // a null auto-increment column is left to the server
    EXPECT_EQ(BuildInsertStatement(buffer, "t", row.get(), 0),
              "INSERT INTO `t` (`name`, `price`, `f`, `flag`, `memo`) VALUES (NULL, 1, 2, 'N', 'x')");
    // a T/F ENUM gets its own letters back, in SET and WHERE alike
    buffer.SqlFields().FindByAlias("flag")->Decimals = 'T';
    Copy changed(buffer, 0);
    changed.Set("flag", "N");
    EXPECT_EQ(BuildUpdateStatement(buffer, "t", buffer.Records(0), changed.get()),
              "UPDATE `t` SET `flag`='F' WHERE `id`=1");
    // currency is quoted in WHERE; a name that needs quoting is quoted in every part
    EXPECT_EQ(QuoteUpdateTable("db.`odd ``t`` x`"), "`db`.`odd ``t`` x`");
    EXPECT_EQ(QuoteUpdateTable("my table"), "`my table`");
    buffer.SqlIndices().Clear();
    EXPECT_EQ(BuildWhereClause(buffer, "t", buffer.Records(0)),
              " WHERE `id`=1 AND CAST(CONVERT(`name` USING utf8mb4) AS BINARY)=_binary'it\\'s' AND `price`=2.5e0 AND "
              "`f`=0.1e0 AND `flag`='T' AND CAST(CONVERT(`memo` USING utf8mb4) AS BINARY)=_binary'm' LIMIT 1");
}

TEST(UpdateStatementsTest, KeyRule)
{
    struct Case {
        const char* name;
        std::vector<dataset_test::IndexInfo> indexes;
        std::vector<int> positions;
        bool unique;
    } cases[] = {
        {"no index: non-blob columns", {}, {0, 1, 2, 3, 4}, false},
        {"plain index does not count", {{"i", {"name"}, ktIndex}}, {0, 1, 2, 3, 4}, false},
        {"unique index", {{"u", {"name", "price"}, ktUnique}}, {1, 2}, true},
        {"primary beats an earlier unique", {{"u", {"name"}, ktUnique}, {"PRIMARY", {"id"}, ktPrimary}}, {0}, true},
        {"first of equal kind", {{"u1", {"price"}, ktUnique}, {"u2", {"name"}, ktUnique}}, {2}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDataset ds;
        ds.indexes["t"] = c.indexes;
        Fill(ds, false);
        const TUpdateKey key = FindUpdateKey(ds.SqlBuffer(), "T");   // tables compare without case
        EXPECT_EQ(key.Positions, c.positions);
        EXPECT_EQ(key.Unique, c.unique);
    }
}

TEST(UpdateStatementsTest, ChangesThatCannotBeWrittenRaise)
{
    auto errorOf = [](const std::function<void()>& action) -> std::string {
        try {
            action();
        } catch (const EDatabaseError& e) {
            return e.what();
        }
        return "no error";
    };
    FakeDataset ds;
    ds.cursor->names = {"body"};
    ds.cursor->types = {ftMemo};
    ds.cursor->sizes = {0};
    ds.cursor->rows = {{"a"}};
    ds.tables["b"] = {{"body", ftMemo, 0}};
    ds.SetText("SELECT body FROM b");
    ds.Open();
    TSqlBuffer& buffer = ds.SqlBuffer();
    // a memo alone finds its row by its bytes; a column that cannot be compared exactly (a geometry) makes
    // a keyless row impossible to name
    Copy changed(buffer, 0);
    changed.Set("body", "b");
    const char* old = buffer.Records(0);
    EXPECT_EQ(BuildDeleteStatement(buffer, "b", old),
              "DELETE FROM `b` WHERE CAST(CONVERT(`body` USING utf8mb4) AS BINARY)=_binary'a' LIMIT 1");
    buffer.SqlFields().FindByAlias("body")->Match = cmNone;
    const std::string refused =
        "Cannot write the change: table b has no key, and its column body cannot be compared exactly to find the row";
    EXPECT_EQ(errorOf([&] { BuildUpdateStatement(buffer, "b", old, changed.get()); }), refused);
    EXPECT_EQ(errorOf([&] { BuildDeleteStatement(buffer, "b", old); }), refused);
    // a changed field that is no column of the table is never dropped silently
    EXPECT_EQ(errorOf([&] { BuildUpdateStatement(buffer, "other", old, changed.get()); }),
              "Cannot write the change: field body is not a column of table other");
    EXPECT_EQ(errorOf([&] { BuildUpdateStatement(buffer, "", old, changed.get()); }), std::string(kNoUpdateTableText));
    EXPECT_EQ(errorOf([&] { BuildInsertStatement(buffer, "other", old, 0); }),
              "Cannot write the change: table other has no columns to insert");
}

// A text holding a zero byte, control characters and bytes that are no UTF-8 reads back whole through its
// field, in a short string (kept in the record) and a long one alike; an edit of another column finds the
// keyless row by every byte of it, and the field's validation sees the whole value about to be stored.
TEST(UpdateStatementsTest, ValuesWithAZeroByteReadBackWholeAndFindTheirRow)
{
    const std::string zero(1, '\0');
    const std::string note = std::string("line1\nline2\r\ttab\x1a end\x08\0co", 25);
    const std::string code = "a" + zero + "\xff";
    FakeDataset ds;
    ds.cursor->names = {"id", "code", "note"};
    ds.cursor->types = {ftInteger, ftString, ftString};
    ds.cursor->sizes = {11, 5, 40};
    ds.cursor->rows = {{"1", code, note}};
    ds.tables["t"] = {{"id", ftInteger, 11}, {"code", ftString, 5}, {"note", ftString, 40}};
    ds.SetText("SELECT id, code, note FROM t");
    ds.RequestLive = true;
    ds.Open();
    EXPECT_EQ(ds.FieldByName("code")->AsString(), code);
    EXPECT_EQ(ds.FieldByName("note")->AsString(), note);
    EXPECT_EQ(ds.FieldByName("note")->DisplayText(), note);
    EXPECT_EQ(ds.FieldByName("note")->AsVariant().AsString(), note);

    TSqlBuffer& buffer = ds.SqlBuffer();
    Copy changed(buffer, 0);
    changed.Set("id", "2");
    EXPECT_EQ(BuildUpdateStatement(buffer, "t", buffer.Records(0), changed.get()),
              "UPDATE `t` SET `id`=2 WHERE `id`=1 AND CAST(CONVERT(`code` USING utf8mb4) AS BINARY)=_binary'a\\0\xff' "
              "AND CAST(CONVERT(`note` USING utf8mb4) AS BINARY)=_binary'line1\\nline2\\r\ttab\\Z end\x08\\0co' "
              "LIMIT 1");

    std::string seen;
    TField* field = ds.FieldByName("note");
    field->OnValidate = [&](TField* f) { seen = f->AsString(); };
    ds.Edit();
    const std::string typed = "x" + zero + "y";
    field->SetAsString(typed);
    EXPECT_EQ(seen, typed);
    EXPECT_EQ(field->AsString(), typed);
    ds.Cancel();
    EXPECT_EQ(field->AsString(), note);
}

} // namespace
