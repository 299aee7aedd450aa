// Text and date-time columns of today's server as the user meets them: a string column counts characters
// whatever its character set (utf8mb4 takes four bytes a character, latin1 one, binary strings are bytes),
// and a DATETIME(6) value keeps its microseconds from the text typed to the server and back.
#include "data/components/mysql_dataset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/data/driver/server_fixture.h"
#include "tests/data/engine/live_edits.h"

namespace {

using driver_test::RawConnection;
using driver_test::ScratchDatabase;
using Connection = driver_test::ConnectedComponents;

std::string Repeat(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

const std::string kEmoji = "\xF0\x9F\x98\x80";   // four bytes in UTF-8 and in utf8mb4
const std::string kEAcute = "\xC3\xA9";          // two bytes in UTF-8, one in latin1

struct TextColumn {
    const char* name;
    const char* declaration;
    std::string value;   // as many characters (bytes for binary) as the column holds
    TFieldType type;
    int size;            // characters of a string field
};

const std::vector<TextColumn>& TextColumns()
{
    static const std::vector<TextColumn> columns = {
        {"u64", "VARCHAR(64) CHARACTER SET utf8mb4", Repeat(kEmoji, 64), ftString, 64},
        {"u100", "VARCHAR(100) CHARACTER SET utf8mb4", Repeat(kEmoji, 100), ftString, 100},
        {"u255", "VARCHAR(255) CHARACTER SET utf8mb4", Repeat(kEmoji, 255), ftString, 255},
        {"u256", "VARCHAR(256) CHARACTER SET utf8mb4", Repeat(kEmoji, 256), ftString, 256},
        {"u1000", "VARCHAR(1000) CHARACTER SET utf8mb4", Repeat(kEmoji, 1000), ftString, 1000},
        {"l64", "VARCHAR(64) CHARACTER SET latin1", Repeat(kEAcute, 64), ftString, 64},
        {"l100", "VARCHAR(100) CHARACTER SET latin1", Repeat(kEAcute, 100), ftString, 100},
        {"l255", "VARCHAR(255) CHARACTER SET latin1", Repeat(kEAcute, 255), ftString, 255},
        {"l256", "VARCHAR(256) CHARACTER SET latin1", Repeat(kEAcute, 256), ftString, 256},
        {"l3000", "VARCHAR(3000) CHARACTER SET latin1", Repeat(kEAcute, 3000), ftString, 3000},
        // TEXT columns stay memos
        {"text", "TEXT CHARACTER SET utf8mb4", Repeat(kEmoji, 300), ftMemo, 0},
        // binary strings are bytes, zero bytes included: a table's binary column is a blob at every length;
        // a binary string that no table column describes is a string field of as many bytes
        {"b64", "VARBINARY(64)", Repeat("x", 64), ftBlob, 0},
        {"b256", "VARBINARY(256)", Repeat("x", 256), ftBlob, 0},
        {"email", "VARCHAR(80) UNIQUE", "anna@example.com", ftString, 80},   // as the demo table has it
    };
    return columns;
}

void CreateTextTable(const testing_support::ServerParams& server, const std::string& database)
{
    RawConnection raw(server, database);
    std::string create = "CREATE TABLE t (id INT PRIMARY KEY";
    std::string values = "INSERT INTO t VALUES (1";
    for (const TextColumn& c : TextColumns()) {
        create += std::string(", ") + c.name + " " + c.declaration;
        values += ", '" + c.value + "'";
    }
    raw.Exec(create + ")");
    raw.Exec(values + ")");
}

// The table's columns as described by the server (the table) and as the result alone describes them
// (expressions, which no table column describes): each the field type and size of its row, the whole value
// as the grid shows it, and a width of its characters.
TEST(TextColumnsServerTest, StringColumnsCountCharactersInEveryCharacterSet)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "textcols");
    CreateTextTable(server, scratch.Name());
    Connection c(server, scratch.Name());

    std::string expressions = "SELECT id";
    for (const TextColumn& column : TextColumns())
        expressions += std::string(", CONCAT(") + column.name + ") AS " + column.name;
    const std::pair<const char*, std::string> statements[] = {
        {"table", "SELECT * FROM t"},
        {"expressions", expressions + " FROM t"},
    };
    for (const auto& [path, sql] : statements) {
        TZMySqlQuery query;
        update_test::OpenLive(query, c, sql);
        for (const TextColumn& column : TextColumns()) {
            SCOPED_TRACE(std::string(path) + " " + column.name + " " + column.declaration);
            TField* field = query.FieldByName(column.name);
            ASSERT_NE(field, nullptr);
            const bool resultString = column.type == ftBlob && std::string(path) == "expressions";
            const TFieldType type = resultString ? ftString : column.type;
            const int size = resultString ? static_cast<int>(column.value.size()) : column.size;
            EXPECT_EQ(field->DataType(), type);
            if (type != ftString)
                continue;
            EXPECT_EQ(field->Size(), size);
            EXPECT_EQ(field->DisplayWidth(), std::min(size, 255));   // the widest a column starts
            EXPECT_EQ(field->DisplayText(), column.value);   // never "(MEMO)"
            EXPECT_EQ(field->AsString(), column.value);
        }
    }
}

// A text typed into a string field keeps as many characters as the column holds, and the server receives
// them all.
TEST(TextColumnsServerTest, TypedTextKeepsTheColumnsCharacters)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "texttyped");
    CreateTextTable(server, scratch.Name());
    Connection c(server, scratch.Name());
    TZMySqlTable table;
    update_test::OpenTable(table, c, "t");
    table.Edit();
    table.FieldByName("u64")->SetAsString(Repeat(kEmoji, 65));   // one character too many
    table.FieldByName("l255")->SetAsString(Repeat("\xC5\xA1", 300));   // š, a latin1 letter in UTF-8's two bytes
    table.FieldByName("email")->SetAsString(Repeat(kEAcute, 80) + "@");
    table.Post();

    RawConnection raw(server, scratch.Name());
    EXPECT_EQ(raw.Value("SELECT u64 FROM t"), Repeat(kEmoji, 64));
    EXPECT_EQ(raw.Value("SELECT CHAR_LENGTH(l255) FROM t"), "255");
    EXPECT_EQ(raw.Value("SELECT email FROM t"), Repeat(kEAcute, 80));
}

// DATETIME(6) and TIMESTAMP(6) values typed with their microseconds reach the server whole and come back
// so; a DATETIME without fraction accepts the same text.
TEST(TextColumnsServerTest, DateTimeTextKeepsItsMicroseconds)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "micro");
    {
        RawConnection raw(server, scratch.Name());
        raw.Exec("CREATE TABLE t (id INT PRIMARY KEY, d6 DATETIME(6), t6 TIMESTAMP(6) NULL, d3 DATETIME(3), d0 DATETIME)");
        raw.Exec("INSERT INTO t (id) VALUES (1)");
    }
    Connection c(server, scratch.Name());
    const char* const typed = "2024-02-29 23:59:59.123456";
    const struct {
        const char* column;
        const char* stored;   // what the server holds afterwards
    } cases[] = {
        {"d6", "2024-02-29 23:59:59.123456"},
        {"t6", "2024-02-29 23:59:59.123456"},
        {"d3", "2024-02-29 23:59:59.123"},
        {"d0", "2024-02-29 23:59:59"},
    };
    TZMySqlQuery query;
    update_test::OpenLive(query, c, "SELECT * FROM t");
    query.Edit();
    for (const auto& row : cases)
        query.FieldByName(row.column)->SetAsString(typed);
    query.Post();

    RawConnection raw(server, scratch.Name());
    TZMySqlQuery again;
    update_test::OpenLive(again, c, "SELECT * FROM t");
    for (const auto& row : cases) {
        SCOPED_TRACE(row.column);
        EXPECT_EQ(raw.Value(std::string("SELECT ") + row.column + " FROM t"), row.stored);
        if (again.FieldByName(row.column)->DataType() == ftString) {
            EXPECT_EQ(again.FieldByName(row.column)->AsString(), row.stored);
        }
    }
}

} // namespace
