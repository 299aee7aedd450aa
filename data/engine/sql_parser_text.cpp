// Text routines of the SQL analysis: comments, tokens, statements, SELECT clauses, FROM tables, parameters.
#include "data/engine/sql_parser.h"

#include <string_view>
#include <utility>

#include "data/text/sql_extra.h"
#include "data/text/token.h"
#include "platform/db/params.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string AsciiUpper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

enum class CommentKind { None, Hash, Dashes, Block };

// The kind of comment that starts at the front of `s` in dialect 0.
CommentKind CommentAt(std::string_view s, std::uint8_t dialect)
{
    if (dialect != 0 || s.empty())
        return CommentKind::None;
    if (s[0] == '#')
        return CommentKind::Hash;
    // The server takes "--" as a comment only before a blank or a control character: a--1 is arithmetic.
    if (s.size() >= 2 && s[0] == '-' && s[1] == '-' &&
        (s.size() == 2 || static_cast<unsigned char>(s[2]) <= ' '))
        return CommentKind::Dashes;
    if (s.size() >= 2 && s[0] == '/' && s[1] == '*')
        return CommentKind::Block;
    return CommentKind::None;
}

// Length of the comment at the front of `s`: a line comment up to its line feed (not included), a block
// comment up to and including "*/" (the rest of the text when unclosed).
std::size_t CommentLength(std::string_view s, CommentKind kind)
{
    if (kind == CommentKind::Block) {
        std::size_t end = s.find("*/", 2);
        return end == std::string_view::npos ? s.size() : end + 2;
    }
    std::size_t end = s.find('\n');
    return end == std::string_view::npos ? s.size() : end;
}

// Removes a "-- " or "/* */" comment from the front of `text` and returns it as one token; a line comment
// carries its line feed (added when the text ended there), so whatever follows it can never be swallowed.
std::string TakeCommentToken(std::string& text, CommentKind kind)
{
    std::size_t len = CommentLength(text, kind);
    std::string token = text.substr(0, len);
    text.erase(0, len);
    if (kind == CommentKind::Dashes) {
        // Carriage returns before the line feed go with it (all of them: a comment composed again must
        // come out the same).
        while (!token.empty() && token.back() == '\r')
            token.pop_back();
        if (!text.empty() && text[0] == '\n')
            text.erase(0, 1);
        token += '\n';
    }
    return token;
}

// Index just past a quoted text or name starting at `i` (backslash escapes in ' and ", `` in names).
std::size_t QuotedEnd(std::string_view s, std::size_t i)
{
    const char quote = s[i];
    ++i;
    while (i < s.size()) {
        if (s[i] == '\\' && quote != '`') {
            i += 2;
            continue;
        }
        if (s[i] == quote) {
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

// Walks the text, calling Plain(i) for every character outside quotes, backquoted names and comments;
// Plain returns how many characters it consumed (0: just this one is passed over).
template <class Visitor>
void WalkPlain(std::string_view s, std::uint8_t dialect, Visitor&& plain)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\'' || c == '"' || c == '`') {
            i = QuotedEnd(s, i);
            continue;
        }
        CommentKind kind = CommentAt(s.substr(i), dialect);
        if (kind != CommentKind::None) {
            i += CommentLength(s.substr(i), kind);
            continue;
        }
        const std::size_t used = plain(i);
        i += used == 0 ? 1 : used;
    }
}

// True when `text` ends inside a quoted text or name, a block comment or a parenthesis, left open.
bool EndsOpen(std::string_view text)
{
    std::size_t i = 0;
    int depth = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\'' || c == '"' || c == '`') {
            std::size_t j = i + 1;
            bool closed = false;
            while (j < text.size()) {
                if (text[j] == '\\' && c != '`') {
                    j += 2;
                } else if (text[j] == c && j + 1 < text.size() && text[j + 1] == c) {
                    j += 2;
                } else if (text[j] == c) {
                    closed = true;
                    ++j;
                    break;
                } else {
                    ++j;
                }
            }
            if (!closed)
                return true;
            i = j;
            continue;
        }
        const CommentKind kind = CommentAt(text.substr(i), 0);
        if (kind == CommentKind::Block && text.find("*/", i + 2) == std::string_view::npos)
            return true;
        if (c == '(')
            ++depth;
        else if (c == ')' && depth > 0)
            --depth;
        i += kind == CommentKind::None ? 1 : CommentLength(text.substr(i), kind);
    }
    return depth > 0;
}

// True when `text` ends in two or more minus signs outside quotes and comments.
bool EndsInPlainDashes(std::string_view text)
{
    if (text.size() < 2 || text.substr(text.size() - 2) != "--")
        return false;
    // A letter after the text keeps its last "--" from reading as a comment of its own.
    const std::string probe = std::string(text) + 'x';
    bool lastPlain = false;
    WalkPlain(probe, 0, [&](std::size_t i) -> std::size_t {
        if (i == text.size() - 2)
            lastPlain = true;
        return 0;
    });
    return lastPlain;
}

// Appends `piece` to `text`. Minus signs at the end of `text` are spaced apart (they stay minus signs) where a
// blank or a control character would follow them and make "--" a comment. With `apart` (the two did not
// stand side by side before), two words also get a blank between them, and so do "-" "-" and "/" "*", and
// ":" and a word (joined, the word would read as a parameter's name).
void JoinTokens(std::string& text, std::string_view piece, bool apart)
{
    bool blank = false;
    if (apart && !text.empty() && !piece.empty()) {
        const char before = text.back();
        const char after = piece.front();
        blank = (IsWordChar(before) && IsWordChar(after)) || (before == '-' && after == '-') ||
                (before == '/' && after == '*') || (before == ':' && IsWordChar(after));
    }
    if ((blank || piece.empty() || static_cast<unsigned char>(piece.front()) <= ' ') && EndsInPlainDashes(text)) {
        std::size_t first = text.size();
        while (first > 0 && text[first - 1] == '-')
            --first;
        std::string spaced;
        for (std::size_t i = first; i < text.size(); ++i)
            spaced += i == first ? "-" : " -";
        text.replace(first, std::string::npos, spaced);
    }
    if (blank)
        text += ' ';
    text += piece;
}

// The next token as ReadToken reads it, except that a tab ends a word or number (the scanner keeps a tab
// inside a run; to the server it separates words, as in "a<tab>FROM t").
void ReadSqlToken(std::string& text, std::string& token)
{
    ReadToken(text, token);
    const std::size_t tab = token.find('\t');
    if (tab == std::string::npos || tab == 0 || IsQuoteChar(token[0]) || IsNameQuoteChar(token[0]))
        return;
    text.insert(0, token, tab, std::string::npos);
    token.resize(tab);
}

bool IsWordStart(char c)
{
    return IsWordChar(c) && !IsTokenDigit(c);
}

} // namespace

bool SkipComments(std::string& Text, std::uint8_t Dialect)
{
    bool removed = false;
    for (;;) {
        std::size_t blanks = 0;
        while (blanks < Text.size() && IsBlank(Text[blanks]))
            ++blanks;
        if (blanks > 0) {
            Text.erase(0, blanks);
            removed = true;
        }
        if (Dialect != 0 || Text.empty() || Text[0] != '#')
            break;
        std::size_t end = Text.find('\n');
        if (end == std::string::npos)
            end = Text.find('\r');
        Text.erase(0, end == std::string::npos ? Text.size() : end + 1);
        removed = true;
    }
    return removed;
}

std::string NextSqlToken(std::string& Text, std::uint8_t Dialect)
{
    SkipComments(Text, Dialect);
    if (Text.empty() || Text[0] == ';')
        return {};
    CommentKind kind = CommentAt(Text, Dialect);
    if (kind != CommentKind::None)
        return TakeCommentToken(Text, kind);
    std::string token;
    ReadSqlToken(Text, token);
    if (token != "(")
        return token;
    int depth = 1;
    std::string group = token;
    while (depth > 0 && !Text.empty()) {
        bool spaced = SkipComments(Text, Dialect);
        if (Text.empty())
            break;
        std::string inner;
        kind = CommentAt(Text, Dialect);
        if (kind != CommentKind::None) {
            inner = TakeCommentToken(Text, kind);
        } else {
            ReadSqlToken(Text, inner);
            if (inner == "(")
                ++depth;
            else if (inner == ")")
                --depth;
        }
        // A blank where a comment stood must not turn minus signs before it into a "--" comment.
        JoinTokens(group, spaced ? " " + inner : inner, false);
    }
    return group;
}

bool SkipToken(std::string& Text, const std::string& Token, std::uint8_t Dialect)
{
    SkipComments(Text, Dialect);
    if (Text.empty())
        return true;
    if (Text.compare(0, Token.size(), Token) == 0) {
        Text.erase(0, Token.size());
        return true;
    }
    return false;
}

std::string CleanStatement(std::string& Text, std::uint8_t Dialect)
{
    std::string result;
    std::string token;
    for (;;) {
        if (SkipComments(Text, Dialect) && !result.empty())
            result += ' ';
        if (Text.empty())
            break;
        if (Text[0] == ';') {
            Text.erase(0, 1);
            break;
        }
        CommentKind kind = CommentAt(Text, Dialect);
        if (kind != CommentKind::None) {
            result += TakeCommentToken(Text, kind);
            continue;
        }
        ReadToken(Text, token);
        if (token == "\n" || token == "\r") {
            // Line breaks stay (as one line feed): the server ends "#" and "-- " comments only there.
            if (!result.empty() && result.back() != '\n')
                result += '\n';
            continue;
        }
        result += token;
    }
    return result;
}

bool SplitSelect(const std::string& Sql, std::uint8_t Dialect, TSelectParts& Parts)
{
    Parts = TSelectParts{};
    std::string text = Sql;
    if (AsciiUpper(NextSqlToken(text, Dialect)) != "SELECT")
        return false;

    enum { sSelect, sFrom, sWhere, sGroup, sOrder, sTail, sLimit } state = sSelect;
    // An ORDER after a UNION is read apart: if another UNION follows, it sorted one member and goes back into
    // the tail where it stood; else it sorts the whole and joins the ORDER part at the end.
    bool unionOrder = false;
    std::string unionOrderText;
    std::string unionOrderKeyword;
    auto part = [&]() -> std::string& {
        if (state == sOrder && unionOrder)
            return unionOrderText;
        switch (state) {
        case sFrom: return Parts.From;
        case sWhere: return Parts.Where;
        case sGroup: return Parts.GroupBy;
        case sOrder: return Parts.OrderBy;
        case sTail: return Parts.Tail;
        case sLimit: return Parts.Limit;
        default: return Parts.Select;
        }
    };
    // After GROUP or ORDER: a "BY" is consumed (the answer says whether), and comments before it
    // ("ORDER /* c */ BY") go to the front of the part; without a BY the text stays as it was, blanks
    // included, for the loop below to read.
    auto consumeBy = [&]() -> bool {
        std::string ahead = text;
        std::string comments;
        for (;;) {
            const bool spaced = !ahead.empty() && (IsBlank(ahead[0]) || (Dialect == 0 && ahead[0] == '#'));
            const std::string next = NextSqlToken(ahead, Dialect);
            if (next.empty())
                return false;
            if (CommentAt(next, Dialect) != CommentKind::None) {
                comments += (spaced ? " " : "") + next;
                continue;
            }
            if (AsciiUpper(next) == "BY") {
                text = std::move(ahead);
                // Joined as tokens: minus signs already in the part stay minus signs before a blank.
                if (!comments.empty())
                    JoinTokens(part(), comments, true);
                return true;
            }
            return false;
        }
    };

    bool afterUnion = false;
    bool prevColon = false;
    bool dropped = false;  // a clause keyword was left out just before this token
    auto lastState = state;  // the part the previous token went to
    // A token goes to its part as it stood in the text, unless something else stood between the two (a
    // left-out keyword, other parts): then the two are joined so that they stay the tokens they were.
    auto add = [&](const std::string& lead, const std::string& token) {
        JoinTokens(part(), lead + token, dropped || lastState != state);
        lastState = state;
    };
    for (;;) {
        bool spaced = !text.empty() && (IsBlank(text[0]) || (Dialect == 0 && text[0] == '#'));
        std::string token = NextSqlToken(text, Dialect);
        if (token.empty())
            break;
        const std::string lead = spaced ? " " : "";
        // A keyword directly after ":" is a parameter's name (":from"), not a clause.
        const bool keywordAllowed = !(prevColon && !spaced);
        prevColon = token == ":";
        const std::string upper = keywordAllowed ? AsciiUpper(token) : std::string();
        if (upper == "ORDER") {
            state = sOrder;
            const bool first = afterUnion && !unionOrder;
            if (first) {
                unionOrder = true;
                unionOrderText.clear();
            }
            const bool by = consumeBy();
            if (first)
                unionOrderKeyword = lead + token + (by ? " BY" : "");
            dropped = true;
            continue;
        }
        if (upper == "UNION" || upper == "INTERSECT" || upper == "EXCEPT") {
            if (unionOrder) {
                JoinTokens(Parts.Tail, unionOrderKeyword + unionOrderText, false);
                unionOrder = false;
                lastState = sTail;
                dropped = false;
            }
            state = sTail;
            afterUnion = true;
            add(lead, token);
            dropped = false;
            continue;
        }
        if (!afterUnion) {
            if (upper == "FROM") { state = sFrom; dropped = true; continue; }
            if (upper == "WHERE") { state = sWhere; dropped = true; continue; }
            if (upper == "GROUP") { state = sGroup; consumeBy(); dropped = true; continue; }
            if (upper == "HAVING" || upper == "INTO" || upper == "LIMIT" || upper == "PROCEDURE") {
                state = upper == "HAVING" || upper == "INTO" ? sTail : sLimit;
                add(lead, token);
                dropped = false;
                continue;
            }
        }
        add(lead, token);
        dropped = false;
    }
    if (unionOrder && !unionOrderText.empty())
        JoinTokens(Parts.OrderBy, unionOrderText, true);
    return true;
}

std::string ComposeSelect(const TSelectParts& Parts)
{
    // A part whose first token followed the one before without a blank ("SELECT ORDER x*INTO") gets one
    // where it would otherwise run into the keyword or part before it as one word.
    std::string sql;
    const auto append = [&sql](std::string_view piece) { JoinTokens(sql, piece, true); };
    append("SELECT");
    append(Parts.Select);
    const std::pair<const char*, const std::string*> clauses[] = {
        {" FROM", &Parts.From}, {" WHERE", &Parts.Where}, {" GROUP BY", &Parts.GroupBy},
        {"", &Parts.Tail},      {" ORDER BY", &Parts.OrderBy}, {"", &Parts.Limit},
    };
    // A part that ends inside an unclosed quote, comment or parenthesis (the text's last token ran to its
    // end) comes last, as in the text: elsewhere it would swallow the parts after it.
    const std::pair<const char*, const std::string*>* open = nullptr;
    for (const auto& clause : clauses)
        if (EndsOpen(*clause.second))
            open = &clause;
    for (const auto& clause : clauses) {
        if (clause.second->empty() || &clause == open)
            continue;
        if (*clause.first)
            append(clause.first);
        append(*clause.second);
    }
    if (open) {
        if (*open->first)
            append(open->first);
        append(*open->second);
    }
    // Two minus signs that end up last ("ORDER x--UNION y" puts the ORDER part last) would read as a comment
    // there: they are spaced apart.
    append("");
    return sql;
}

void ExtractTables(const std::string& FromText, std::vector<std::string>& Tables, std::vector<std::string>& Aliases)
{
    Tables.clear();
    Aliases.clear();
    std::string text = StripSqlComments(FromText, 0);
    std::string token;
    bool expectTable = true;
    for (;;) {
        TTokenKind kind = ReadTokenSkipBreaks(text, token);
        if (kind == tkEnd || token.empty())
            break;
        const std::string upper = AsciiUpper(token);
        if (!expectTable) {
            expectTable = upper == "JOIN" || token == ",";
            continue;
        }
        expectTable = false;
        std::string name = token;
        std::string next;
        TTokenKind nextKind = ReadTokenSkipBreaks(text, next);
        if (next == ".") {
            std::string part;
            ReadTokenSkipBreaks(text, part);
            name += "." + part;
            nextKind = ReadTokenSkipBreaks(text, next);
        }
        std::string alias = name;
        const std::string nextUpper = AsciiUpper(next);
        if (nextUpper == "AS" || next == "=") {
            ReadTokenSkipBreaks(text, alias);
        } else if (nextKind == tkWord &&
                   !(nextUpper == "LEFT" || nextUpper == "NATURAL" || nextUpper == "RIGHT" || nextUpper == "ON" ||
                     nextUpper == "USING" || nextUpper == "JOIN" || nextUpper == "INNER" || nextUpper == "CROSS" ||
                     nextUpper == "STRAIGHT_JOIN" || nextUpper == "FULL" || nextUpper == "OUTER")) {
            alias = next;
        } else if (!next.empty()) {
            // Not an alias: the token still counts (a "," or JOIN expects the next table).
            PushBackToken(text, next);
        }
        bool listed = false;
        for (std::size_t i = 0; i < Tables.size() && !listed; ++i)
            listed = Tables[i] == name && Aliases[i] == alias;
        if (!listed) {
            Tables.push_back(name);
            Aliases.push_back(alias);
        }
    }
}

std::vector<std::string> SplitStatements(const std::string& Text, std::uint8_t Dialect)
{
    std::vector<std::string> statements;
    std::size_t start = 0;
    auto flush = [&](std::size_t end) {
        std::string piece = Text.substr(start, end - start);
        std::string stripped = StripSqlComments(piece, Dialect);
        if (stripped.find_first_not_of(" \t\r\n") != std::string::npos) {
            std::size_t first = piece.find_first_not_of(" \t\r\n");
            std::size_t last = piece.find_last_not_of(" \t\r\n");
            statements.push_back(piece.substr(first, last - first + 1));
        }
    };
    WalkPlain(Text, Dialect, [&](std::size_t i) -> std::size_t {
        if (Text[i] == ';') {
            flush(i);
            start = i + 1;
        }
        return 1;
    });
    flush(Text.size());
    return statements;
}

std::string StripSqlComments(const std::string& Text, std::uint8_t Dialect)
{
    if (Dialect != 0)
        return Text;
    std::string out;
    out.reserve(Text.size());
    std::string_view s(Text);
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\'' || c == '"' || c == '`') {
            std::size_t end = QuotedEnd(s, i);
            out.append(s.substr(i, end - i));
            i = end;
            continue;
        }
        CommentKind kind = CommentAt(s.substr(i), Dialect);
        if (kind != CommentKind::None) {
            i += CommentLength(s.substr(i), kind);
            // A blank after "--" would turn the dashes into a comment ("a--/**/x" is no "a-- x"): there
            // an empty block comment stands for the one removed, so stripping again changes nothing.
            const bool afterDashes = out.size() >= 2 && out.compare(out.size() - 2, 2, "--") == 0;
            out += afterDashes ? "/**/" : " ";
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

void ForEachParamMarker(const std::string& Text, std::uint8_t Dialect,
                        const std::function<void(std::size_t Pos, std::size_t Len, const std::string& Name)>& Visit)
{
    std::string_view s(Text);
    WalkPlain(s, Dialect, [&](std::size_t i) -> std::size_t {
        if (s[i] != ':' || i + 1 >= s.size())
            return 1;
        const char c = s[i + 1];
        std::size_t end = i + 1;
        if (c == '\'' || c == '"' || c == '`') {
            end = QuotedEnd(s, i + 1);
        } else if (c == '[') {
            std::size_t close = s.find(']', i + 2);
            end = close == std::string_view::npos ? s.size() : close + 1;
        } else if (IsWordStart(c)) {
            while (end < s.size() && (IsWordStart(s[end]) || IsTokenDigit(s[end])))
                ++end;
        } else {
            return 1;   // ":=" and a lone ":" are no markers
        }
        std::string name = UnbracketName(s.substr(i + 1, end - i - 1));
        Visit(i, end - i, name);
        return end - i;
    });
}

void CreateParams(TParams* Params, const std::string& Text, std::uint8_t Dialect)
{
    if (Params == nullptr)
        return;
    ForEachParamMarker(Text, Dialect, [&](std::size_t, std::size_t, const std::string& Name) {
        Params->CreateParam(ftUnknown, Name, ptUnknown);
    });
}
