#pragma once
// The texts the server commands, the dumps and the create-table dialog build from server answers and user
// input: uptime, process rows, kill entries, the structure report's lines and the CREATE TABLE statements.
// Plain functions over plain values, so they are tested without a server.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using TRow = std::vector<std::string>;  // column texts of one result row, NULL read as ""

// "Uptime: " part of the status report: hours, minutes and seconds, each "00", "0d" or plain decimal.
std::string FormatUptime(int64_t Seconds);

// The labels of a process row in one language: "Id: ", "/ User: ", ... "/ Info: ".
struct TProcessLabels {
    const char* Labels[8];
};
extern const TProcessLabels ProcessLabelsEnglish;
extern const TProcessLabels ProcessLabelsCroatian;
// One process-list row (columns 0 to 7) as the process list and the kill dialog show it, without the line
// end; the host loses the ":port" that today's servers add.
std::string FormatProcessRow(const TRow& Row, const TProcessLabels& Labels);
// The host of a process-list row without the ":port" of a TCP client ("127.0.0.1:5123" -> "127.0.0.1";
// "localhost" and IPv6 addresses without a port stay).
std::string StripHostPort(const std::string& Host);
// The thread id of a kill-dialog entry: the text before the first "/" without its first four characters
// ("Id: "); nothing when that is not a plain number, so only numbers ever reach KILL.
std::optional<uint64_t> KillIdOfEntry(const std::string& Entry);

// Whether SHOW GRANTS lines give the account the FILE privilege (FILE or ALL PRIVILEGES on *.*).
bool GrantsHoldFilePrivilege(const std::vector<std::string>& GrantLines);

// Texts of the structure report in one language.
struct TStructTexts {
    const char* Heading;       // "Structure of " / "Struktura "
    const char* HeadingTail;   // " database:" / " baze:"
    const char* TableTail;     // " table:" / " tablica:"
    const char* Definition;
    const char* FieldName;     // the first 32 characters of the column header
    const char* Type;          // the next 17
    const char* KeyInfo;
    const char* KeyHeader;     // the index header line, its columns separated by TAB characters
    const char* Unique;
    const char* NotUnique;
};
extern const TStructTexts StructTextsEnglish;
extern const TStructTexts StructTextsCroatian;
// The column header line (86 characters). The columns of the structure report count the columns of a
// fixed-pitch font, in which a wide character takes two.
std::string StructColumnHeader(const TStructTexts& T);
// The line of field n (from 1) of a SHOW FIELDS row (field, type, null, key, default, extra) and, when the
// name or the type was cut, its continuation line.
std::vector<std::string> StructFieldLines(uint64_t N, const TRow& Row);
// The line of index entry n (from 1) of a SHOW KEYS row (columns 1 to 7 used): the number, then the key
// name, uniqueness, sequence, column, collation, cardinality and part separated by TAB characters, as
// other programs read the report.
std::string StructKeyLine(uint64_t N, const TRow& Row, const TStructTexts& T);

// A name backquoted for a statement, backquotes inside doubled.
std::string QuoteName(const std::string& Name);
// A text value escaped and single-quoted.
std::string QuoteValue(const std::string& Value);

// One data row of the create-table grid.
struct TFieldRow {
    std::string Name, Type, Size;
    bool Unsigned = false, Index = false, Required = false, Key = false;
    std::string Default;
};
// The CREATE TABLE statement of the dialog: names backquoted, defaults as typed, KeyLines appended after
// the columns; a single key row (no line beginning with "PRIMARY" among KeyLines) carries PRIMARY KEY in
// its column definition.
std::string BuildCreateTableStatement(const std::string& Table, const std::vector<TFieldRow>& Rows,
                                      const std::vector<std::string>& KeyLines);
// "PRIMARY KEY (`a`,`b`)" and "INDEX `name` (`a`,`b`)" (an empty name lets the server name the index).
std::string PrimaryKeyLine(const std::vector<std::string>& Columns);
std::string IndexLine(const std::string& Name, const std::vector<std::string>& Columns);

// One column of an existing table, from DESCRIBE and information_schema.COLUMNS.
struct TBorrowColumn {
    std::string Field, Type, Null, Key, Extra;
    std::optional<std::string> Default;  // nullopt: the column has no default
    // The default in MariaDB's form: literals quoted, expressions and numbers bare, "NULL" for NULL.
    // Otherwise (MySQL's form) a literal comes bare and Extra marks an expression with DEFAULT_GENERATED.
    bool DefaultQuoted = false;
    std::string GenerationExpression;  // empty: not a generated column
};
// The CREATE TABLE script of a borrowed table under NewName, one line per column and key, then ")".
// SHOW KEYS rows: columns 1 Non_unique, 2 Key_name, 3 Seq_in_index, 4 Column_name, 7 Sub_part,
// 10 Index_type. Only the index named exactly "PRIMARY" is the primary key.
std::vector<std::string> BuildBorrowScript(const std::string& NewName, const std::vector<TBorrowColumn>& Columns,
                                           const std::vector<TRow>& Keys);
