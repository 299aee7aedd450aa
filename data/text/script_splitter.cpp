#include "data/text/script_splitter.h"

namespace {

bool IsBlank(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

// Position just after the quoted text or name that opens at `at` (the end of the script when unclosed).
// A doubled quote stays inside; in quoted texts a backslash escapes the next character.
std::size_t SkipQuoted(std::string_view s, std::size_t at)
{
    const char quote = s[at];
    std::size_t i = at + 1;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\\' && quote != '`') {
            i += 2;
            continue;
        }
        if (c == quote) {
            if (i + 1 < s.size() && s[i + 1] == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return s.size();
}

// Position of the line feed that ends a line comment (or the end of the script); the line feed itself stays.
std::size_t EndOfLine(std::string_view s, std::size_t at)
{
    const std::size_t lf = s.find('\n', at);
    return lf == std::string_view::npos ? s.size() : lf;
}

bool StartsLineComment(std::string_view s, std::size_t i)
{
    if (s[i] == '#')
        return true;
    // "--" opens a comment only when a blank or control character (or the end) follows it.
    return s[i] == '-' && i + 1 < s.size() && s[i + 1] == '-' && (i + 2 == s.size() || IsBlank(s[i + 2]));
}

} // namespace

std::vector<std::string> SplitSqlScript(std::string_view script)
{
    std::vector<std::string> statements;
    std::size_t codeStart = std::string_view::npos; // first character of the current statement's text
    auto markCode = [&](std::size_t at) {
        if (codeStart == std::string_view::npos)
            codeStart = at;
    };
    auto endStatement = [&](std::size_t end) {
        if (codeStart != std::string_view::npos) {
            std::size_t last = end;
            while (last > codeStart && IsBlank(script[last - 1]))
                --last;
            statements.emplace_back(script.substr(codeStart, last - codeStart));
        }
        codeStart = std::string_view::npos;
    };

    std::size_t i = 0;
    while (i < script.size()) {
        const char c = script[i];
        if (c == '\'' || c == '"' || c == '`') {
            markCode(i);
            i = SkipQuoted(script, i);
        } else if (StartsLineComment(script, i)) {
            i = EndOfLine(script, i);
        } else if (c == '/' && i + 1 < script.size() && script[i + 1] == '*') {
            if (i + 2 < script.size() && (script[i + 2] == '!' || script[i + 2] == '+'))
                markCode(i);
            const std::size_t close = script.find("*/", i + 2);
            i = close == std::string_view::npos ? script.size() : close + 2;
        } else if (c == ';') {
            endStatement(i);
            ++i;
        } else {
            if (!IsBlank(c))
                markCode(i);
            ++i;
        }
    }
    endStatement(script.size());
    return statements;
}
