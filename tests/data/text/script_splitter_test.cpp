// Scripts split into the statements the server would see: comments end at their line feed, ";" inside
// quotes, backquotes and comments does not split, and comment-only texts are no statements.
#include "data/text/script_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Statements = std::vector<std::string>;

TEST(SplitSqlScriptTest, Table)
{
    const struct {
        const char* script;
        Statements expected;
    } rows[] = {
        {"", {}},
        {" ;; \n ; ", {}},
        {"SELECT 1", {"SELECT 1"}},
        {"SELECT 1;\r\nSELECT 2;", {"SELECT 1", "SELECT 2"}},
        // A "#" comment ends at its line feed; the WHERE stays part of the DELETE.
        {"DELETE FROM t # old\nWHERE id = 1;", {"DELETE FROM t # old\nWHERE id = 1"}},
        {"DELETE FROM t -- old\nWHERE id = 1", {"DELETE FROM t -- old\nWHERE id = 1"}},
        // "--" without a blank after it is two minus signs.
        {"SELECT 5--3; SELECT 2", {"SELECT 5--3", "SELECT 2"}},
        {"INSERT INTO t VALUES ('a;b', \"c;d\");", {"INSERT INTO t VALUES ('a;b', \"c;d\")"}},
        {"SELECT `odd;name` FROM t; SELECT 2", {"SELECT `odd;name` FROM t", "SELECT 2"}},
        {"SELECT 'it''s;' ; SELECT 'C:\\\\'; SELECT 3", {"SELECT 'it''s;'", "SELECT 'C:\\\\'", "SELECT 3"}},
        {"SELECT 'a\\';b'; SELECT 2", {"SELECT 'a\\';b'", "SELECT 2"}},
        {"SELECT /* ; */ 1; SELECT 2", {"SELECT /* ; */ 1", "SELECT 2"}},
        // Leading comments are dropped; a comment alone is no statement.
        {"-- header\n# note\n/* block */ UPDATE t SET a = 1;\n-- trailer", {"UPDATE t SET a = 1"}},
        // Executable comments are statement text.
        {"/*!40101 SET NAMES utf8mb4 */;", {"/*!40101 SET NAMES utf8mb4 */"}},
        // An unterminated quote runs to the end of the script.
        {"SELECT 'open; SELECT 2", {"SELECT 'open; SELECT 2"}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(SplitSqlScript(row.script), row.expected) << row.script;
}

} // namespace
