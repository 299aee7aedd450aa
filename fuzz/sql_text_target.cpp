// The SQL text routines: the script splitter, statement splitting, comment stripping, statement cleaning
// and the SELECT split/compose used when a link condition or a sort is added.
#include <algorithm>

#include "data/engine/sql_parser.h"
#include "data/text/script_splitter.h"
#include "data/text/token.h"
#include "fuzz/fuzz_targets.h"

namespace {

bool OnlyBlanks(const std::string& s)
{
    return s.find_first_not_of(" \t\r\n") == std::string::npos;
}

} // namespace

void FuzzSqlText(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Comment stripping keeps the length of the text's lines apart from comments and is idempotent.
    const std::string stripped = StripSqlComments(text, 0);
    FuzzCheck(StripSqlComments(stripped, 0) == stripped, "stripping comments twice changes nothing: " + text);

    // Statements: none is empty, and each is a piece of the text.
    for (const std::string& statement : SplitStatements(text, 0)) {
        FuzzCheck(!OnlyBlanks(statement), "no statement is empty: " + text);
        FuzzCheck(text.find(statement) != std::string::npos, "a statement is a piece of the text: " + text);
    }
    for (const std::string& statement : SplitSqlScript(text)) {
        FuzzCheck(!OnlyBlanks(statement), "no script statement is empty: " + text);
        FuzzCheck(statement.size() <= text.size(), "a script statement is no longer than the script: " + text);
    }

    // Tokens: a word or number holds nothing that cannot stand in a name (a keyword before a NUL stays a
    // keyword); quoted texts, comments and parenthesised groups hold anything.
    std::string tokens = text;
    for (int i = 0; i < 4096 && !tokens.empty(); ++i) {
        const std::size_t before = tokens.size();
        const std::string token = NextSqlToken(tokens, 0);
        if (token.empty() && !tokens.empty() && tokens[0] == ';')
            tokens.erase(0, 1);
        if (!token.empty() && IsWordChar(token[0]))
            FuzzCheck(std::all_of(token.begin(), token.end(), IsWordChar),
                      Printable("a word ends where a name cannot go on: " + text + "\n token: " + token));
        if (tokens.size() == before)
            break;
    }

    // SELECT: composing the parts again gives a text that splits and composes to itself, in the dialect
    // that knows "#", "-- " and "/* */" comments and in one that knows none.
    for (const std::uint8_t dialect : {0, 1}) {
        TSelectParts parts;
        if (!SplitSelect(text, dialect, parts))
            continue;
        const std::string once = ComposeSelect(parts, dialect);
        TSelectParts again;
        FuzzCheck(SplitSelect(once, dialect, again), "a composed SELECT is a SELECT: " + text);
        const std::string twice = ComposeSelect(again, dialect);
        FuzzCheck(twice == once, Printable("composing twice gives the same text (dialect " + std::to_string(dialect) +
                                           "): " + text + "\n once: " + once + "\ntwice: " + twice));
    }

    std::string rest = text;
    for (int i = 0; i < 64 && !rest.empty(); ++i) {
        const std::size_t before = rest.size();
        CleanStatement(rest, 0);
        if (rest.size() == before)
            break;
    }
}
