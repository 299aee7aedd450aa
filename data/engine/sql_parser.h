#pragma once
// SQL text analysis: the routines that take statements apart (comments, tokens, statements, the clauses of
// a SELECT, the tables of a FROM clause, parameters) and TSqlParser, which holds a dataset's SQL lines and
// decides what is sent to the server and which table column stands behind each field.
//
// The analysis is text-level and tolerant: it never rejects a statement. Dialect 0 (MySQL) knows "#",
// "-- " and "/* */" comments; other dialects have none. A comment is never split, so a ";" or a keyword
// inside one changes nothing, and line feeds are kept wherever a comment could end at one: the server
// ends "#" and "-- " comments only at a line feed.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/engine/sql_fields.h"
#include "platform/core/object.h"
#include "platform/core/string_list.h"

class TZDataset;
class TIndexDefs;
class TParams;

// --- text routines (the text is consumed from the front where a routine takes it in-out)

// Removes leading blanks and tabs and, for dialect 0, a "#" comment up to and including its line feed
// (or its carriage return when the text has no line feed; the whole text when it has neither), repeatedly.
// True when anything was removed.
bool SkipComments(std::string& Text, std::uint8_t Dialect);

// SkipComments, then the next token: empty (text unchanged) when the text starts with ";"; a "-- " or
// "/* */" comment of dialect 0 as one token (a "-- " comment with its line feed, added when the text
// ended); a parenthesised group as one token (inner tokens joined with one space where blanks stood).
std::string NextSqlToken(std::string& Text, std::uint8_t Dialect);

// SkipComments, then removes Token when the text starts with it; true when removed or the text is empty.
bool SkipToken(std::string& Text, const std::string& Token, std::uint8_t Dialect);

// The first statement of Text, cleaned, for statements that are not SELECTs: runs of blanks and removed
// "#" comments become one space, line breaks become one line feed (never dropped: a "-- " comment before
// them must end there), leading breaks are dropped; the text up to and including the first ";" outside
// quotes and comments is consumed.
std::string CleanStatement(std::string& Text, std::uint8_t Dialect);

// The clauses of a SELECT. Each part keeps the blank in front of its first token.
struct TSelectParts {
    std::string Select, From, Where, GroupBy, OrderBy, Tail, Limit;
};

// Splits a SELECT into its parts (keywords FROM, WHERE, GROUP BY, ORDER BY not kept; HAVING, INTO, UNION,
// INTERSECT, EXCEPT start the tail; LIMIT, PROCEDURE the limit part) up to the first ";". False, with all
// parts empty, when the first token is not SELECT.
bool SplitSelect(std::string_view Sql, std::uint8_t Dialect, TSelectParts& Parts);

// "SELECT" and the parts with their keywords, each only when not empty, read as the server of Dialect reads
// them: a part that ends inside an unclosed quote, comment or parenthesis comes last, and one that ends
// inside a line comment is ended with a line feed before anything follows it.
std::string ComposeSelect(const TSelectParts& Parts, std::uint8_t Dialect = 0);

// The tables of a FROM part and their aliases (the name itself when there is none), each pair once.
void ExtractTables(const std::string& FromText, std::vector<std::string>& Tables, std::vector<std::string>& Aliases);

// The statement texts of a script, split at ";" outside quotes, backquoted names and comments, each
// trimmed; statements holding nothing but blanks and comments are left out.
std::vector<std::string> SplitStatements(const std::string& Text, std::uint8_t Dialect);
// The same statements one by one, as views of Text, while Visit returns true.
void ForEachStatement(std::string_view Text, std::uint8_t Dialect,
                      const std::function<bool(std::string_view Statement)>& Visit);
// The first of them, or an empty view.
std::string_view FirstStatement(std::string_view Text, std::uint8_t Dialect);

// The text with comments replaced by one blank each (dialect 0), so that word scanners never read them.
std::string StripSqlComments(const std::string& Text, std::uint8_t Dialect);

// A parameter marker: ":" directly followed by a name (a word, a quoted or backquoted name, or "[name]").
// `@a:=1` and a ":" inside quotes or comments are no markers. Calls Visit with the marker's position and
// length in Text and the parameter's name (quotes and brackets removed).
void ForEachParamMarker(const std::string& Text, std::uint8_t Dialect,
                        const std::function<void(std::size_t Pos, std::size_t Len, const std::string& Name)>& Visit);

// Adds one parameter of unknown type per marker of Text to Params (a name used twice gives two).
void CreateParams(TParams* Params, const std::string& Text, std::uint8_t Dialect = 0);

// --- the parser of one dataset

class TSqlParser : public TObject {
public:
    // A parser for Dataset (not owned), with an empty Sql whose change event is SqlChanged.
    explicit TSqlParser(TZDataset* Dataset);
    ~TSqlParser() override;

    TStringList& Sql() { return *Sql_; }
    // Replaces all lines in one update, so that SqlChanged runs once.
    void SetSql(const TStrings& Value);

    // PrepareSql, then the statement to send.
    const std::string& GetPreparedSql();
    // Every statement of the text prepared for sending (the first is GetPreparedSql's), for execution.
    std::vector<std::string> GetPreparedStatements();
    // Fills Tables, Aliases, SqlFields and SqlIndices from the server and names the descriptors after the
    // select list (when the last preparation found a SELECT).
    void DefineFields();
    void UpdateIndexDefs(TIndexDefs& IndexDefs);
    // Empties ExtraWhere, Tables and Aliases.
    void ClearAdditions();

    const std::vector<std::string>& Tables() const { return Tables_; }
    const std::vector<std::string>& Aliases() const { return Aliases_; }
    TSqlFields& SqlFields() const { return *SqlFields_; }
    TSqlIndices& SqlIndices() const { return *SqlIndices_; }

    bool IsSelect() const { return IsSelect_; }
    const std::string& PreparedSql() const { return PreparedIsStatement_ ? Statement_ : PreparedSql_; }
    const TSelectParts& Parts() const { return Parts_; }
    // A condition added to the WHERE clause (a detail dataset's link condition).
    std::string ExtraWhere;

private:
    void SqlChanged(TObject* Sender);
    // The first statement of the text, whether it is a SELECT, and its parts, unless they are known.
    void Analyse();
    void PrepareSql();
    // Statement with the parameters' values in place of their markers, into Result; false (Result
    // untouched) when it holds no marker.
    bool SubstituteParams(const std::string& Statement, std::string& Result) const;
    void SetFieldAlias(std::string Table, const std::string& Column, std::string Alias);
    void DefineTableFields(std::string Table);
    std::uint8_t Dialect() const;

    TZDataset* Dataset_;
    std::unique_ptr<TStringList> Sql_;
    std::vector<std::string> Tables_;
    std::vector<std::string> Aliases_;
    std::unique_ptr<TSqlFields> SqlFields_;
    std::unique_ptr<TSqlIndices> SqlIndices_;
    bool Analysed_ = false;  // Statement_, IsSelect_ and Parts_ describe the text as it is
    std::uint8_t AnalysedDialect_ = 0;
    std::string Statement_;
    bool IsSelect_ = false;
    bool PreparedIsStatement_ = false;  // the prepared statement is Statement_ as it stands
    std::string PreparedSql_;
    TSelectParts Parts_;
};
