/*
 * Builds a SQL statement as a list of text lines, one clause to a line. AddClauseItem places an
 * item by asking LineHasKeyword for the line it belongs to, and that test works on the pieces
 * SplitText cuts at blanks. Matching is exact and case-sensitive, so the lines must keep their
 * keywords spelled as the callers pass them. ClauseName is not called from here: a caller quotes a
 * name before handing it over as an item. QueryBuilderResultText turns the finished lines into
 * text, and nothing is kept between calls but the constant word set.
 */
#include "extlib/vqb_clauses.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace {
// Words the server reserves: a name spelled like one of them must be backquoted.
const std::set<std::string>& reservedWords()
{
    // The entries must be upper case, because ClauseName looks up the upper-cased name.
    static const std::set<std::string> words = {
        "ACCESSIBLE", "ADD", "ALL", "ALTER", "ANALYZE", "AND", "AS", "ASC", "ASENSITIVE", "BEFORE", "BETWEEN",
        "BIGINT", "BINARY", "BLOB", "BOTH", "BY", "CALL", "CASCADE", "CASE", "CHANGE", "CHAR", "CHARACTER",
        "CHECK", "COLLATE", "COLUMN", "CONDITION", "CONSTRAINT", "CONTINUE", "CONVERT", "CREATE", "CROSS",
        "CURRENT_DATE", "CURRENT_ROLE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR",
        "DATABASE", "DATABASES", "DAY_HOUR", "DAY_MICROSECOND", "DAY_MINUTE", "DAY_SECOND", "DEC", "DECIMAL",
        "DECLARE", "DEFAULT", "DELAYED", "DELETE", "DESC", "DESCRIBE", "DETERMINISTIC", "DISTINCT",
        "DISTINCTROW", "DIV", "DOUBLE", "DROP", "DUAL", "EACH", "ELSE", "ELSEIF", "ENCLOSED", "ESCAPED",
        "EXCEPT", "EXISTS", "EXIT", "EXPLAIN", "FALSE", "FETCH", "FLOAT", "FLOAT4", "FLOAT8", "FOR", "FORCE",
        "FOREIGN", "FROM", "FULLTEXT", "GENERAL", "GRANT", "GROUP", "HAVING", "HIGH_PRIORITY",
        "HOUR_MICROSECOND", "HOUR_MINUTE", "HOUR_SECOND", "IF", "IGNORE", "IN", "INDEX", "INFILE", "INNER",
        "INOUT", "INSENSITIVE", "INSERT", "INT", "INT1", "INT2", "INT3", "INT4", "INT8", "INTEGER", "INTERSECT",
        "INTERVAL", "INTO", "IS", "ITERATE", "JOIN", "KEY", "KEYS", "KILL", "LEADING", "LEAVE", "LEFT", "LIKE",
        "LIMIT", "LINEAR", "LINES", "LOAD", "LOCALTIME", "LOCALTIMESTAMP", "LOCK", "LONG", "LONGBLOB",
        "LONGTEXT", "LOOP", "LOW_PRIORITY", "MATCH", "MAXVALUE", "MEDIUMBLOB", "MEDIUMINT", "MEDIUMTEXT",
        "MIDDLEINT", "MINUTE_MICROSECOND", "MINUTE_SECOND", "MOD", "MODIFIES", "NATURAL", "NOT",
        "NO_WRITE_TO_BINLOG", "NULL", "NUMERIC", "OFFSET", "ON", "OPTIMIZE", "OPTION", "OPTIONALLY", "OR",
        "ORDER", "OUT", "OUTER", "OUTFILE", "OVER", "PARTITION", "PRECISION", "PRIMARY", "PROCEDURE", "PURGE",
        "RANGE", "READ", "READS", "READ_WRITE", "REAL", "RECURSIVE", "REFERENCES", "REGEXP", "RELEASE",
        "RENAME", "REPEAT", "REPLACE", "REQUIRE", "RESIGNAL", "RESTRICT", "RETURN", "RETURNING", "REVOKE",
        "RIGHT", "RLIKE", "ROW_NUMBER", "ROWS", "SCHEMA", "SCHEMAS", "SECOND_MICROSECOND", "SELECT",
        "SENSITIVE", "SEPARATOR", "SET", "SHOW", "SIGNAL", "SMALLINT", "SPATIAL", "SPECIFIC", "SQL",
        "SQLEXCEPTION", "SQLSTATE", "SQLWARNING", "SQL_BIG_RESULT", "SQL_CALC_FOUND_ROWS", "SQL_SMALL_RESULT",
        "SSL", "STARTING", "STRAIGHT_JOIN", "TABLE", "TERMINATED", "THEN", "TINYBLOB", "TINYINT", "TINYTEXT",
        "TO", "TRAILING", "TRIGGER", "TRUE", "UNDO", "UNION", "UNIQUE", "UNLOCK", "UNSIGNED", "UPDATE",
        "USAGE", "USE", "USING", "UTC_DATE", "UTC_TIME", "UTC_TIMESTAMP", "VALUES", "VARBINARY", "VARCHAR",
        "VARCHARACTER", "VARYING", "WHEN", "WHERE", "WHILE", "WINDOW", "WITH", "WRITE", "XOR", "YEAR_MONTH",
        "ZEROFILL"};
    return words;
}
} // namespace

std::vector<std::string>& SplitText(const std::string& Text, const std::string& Separator,
                                    std::vector<std::string>& List)
{
    // An empty separator would be found at start every time and start would never move on, so the
    // loop below would not end.
    if (Separator.empty()) {
        List.push_back(Text);
        return List;
    }
    size_t start = 0;
    for (;;) {
        const size_t at = Text.find(Separator, start);
        if (at == std::string::npos) break;
        List.push_back(Text.substr(start, at - start));
        start = at + Separator.size();
    }
    // The piece after the last separator is added even when it is empty: "a b " split at a blank
    // gives "a", "b" and "".
    List.push_back(Text.substr(start));
    return List;
}

bool LineHasKeyword(const std::string& Line, const std::string& Keyword)
{
    std::vector<std::string> words;
    SplitText(Line, " ", words);
    // Only whole words count: "select a" belongs to "select", "selected a" does not. Keyword must
    // be a single word, since no piece holds a blank.
    return std::find(words.begin(), words.end(), Keyword) != words.end();
}

void AddClauseItem(std::vector<std::string>& Lines, const std::string& Keyword, const std::string* Item)
{
    if (Lines.empty()) {
        // The trailing blank does no harm to later matching: "where " splits into "where" and an
        // empty piece, so the next call without an item adds "and".
        Lines.push_back(Item ? Keyword + " " + *Item : std::string("where "));
        return;
    }
    if (!Item) {
        const bool where = std::any_of(Lines.begin(), Lines.end(),
                                       [](const std::string& l) { return LineHasKeyword(l, "where"); });
        Lines.push_back(where ? "and" : "where");
        return;
    }
    for (std::string& line : Lines)
        if (LineHasKeyword(line, Keyword)) {
            // Only the first matching line grows: "select a" with item "b" becomes "select a, b".
            line += ", " + *Item;
            return;
        }
    // A select line goes to the front even when "from t" was added before it, so the statement
    // still begins with select.
    if (Keyword == "select")
        Lines.insert(Lines.begin(), Keyword + " " + *Item);
    else
        Lines.push_back(Keyword + " " + *Item);
}

std::string ClauseName(const std::string& Name)
{
    // The unsigned char parameter matters, as the character tests are undefined for negative
    // values. An empty name is not plain and comes out as two backquotes.
    const bool plain = !Name.empty() && std::all_of(Name.begin(), Name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '$';
    });
    const bool digits = std::all_of(Name.begin(), Name.end(), [](unsigned char c) { return std::isdigit(c); });
    std::string upper = Name;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    // The upper-cased copy serves the lookup only; a plain name keeps its own spelling.
    if (plain && !digits && !reservedWords().count(upper)) return Name;
    std::string out = "`";
    for (char c : Name) out += c == '`' ? std::string("``") : std::string(1, c);
    return out + "`";
}

std::string QueryBuilderResultText(const std::vector<std::string>& Lines)
{
    std::string out;
    // The last line gets its CR LF too, and an empty list gives an empty text.
    for (const std::string& l : Lines) out += l + "\r\n";
    return out;
}
