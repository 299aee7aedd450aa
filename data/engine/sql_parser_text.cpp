// Text routines of the SQL analysis: comments, tokens, statements, SELECT clauses, FROM tables, parameters.
#include "data/engine/sql_parser.h"

#include <algorithm>
#include <array>
#include <functional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "data/text/sql_extra.h"
#include "data/text/token.h"
#include "platform/core/memory_pages.h"
#include "platform/db/params.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Whether a token is white space that the tokens read as a delimiter of its own: a line feed, a carriage
// return, a vertical tab or a form feed (the server separates words by them as by a blank).
bool IsLineSpace(std::string_view token)
{
    return token.size() == 1 && (token[0] == '\n' || token[0] == '\r' || token[0] == '\v' || token[0] == '\f');
}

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
std::string TakeCommentToken(std::string_view& text, CommentKind kind)
{
    const std::size_t len = CommentLength(text, kind);
    std::string token(text.substr(0, len));
    text.remove_prefix(len);
    if (kind == CommentKind::Dashes) {
        // Carriage returns before the line feed go with it (all of them: a comment composed again must
        // come out the same).
        while (!token.empty() && token.back() == '\r')
            token.pop_back();
        if (!text.empty() && text[0] == '\n')
            text.remove_prefix(1);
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

using TCharSet = std::array<bool, 256>;

constexpr TCharSet CharSet(std::string_view chars, std::string_view more = {})
{
    TCharSet set{};
    for (const char c : chars)
        set[static_cast<unsigned char>(c)] = true;
    for (const char c : more)
        set[static_cast<unsigned char>(c)] = true;
    return set;
}

// The characters that can open a quoted text, a name or a comment: walks that skip those need to look
// closer only at these (and at their own), and pass over everything else in a tight loop.
constexpr std::string_view kQuoteOrCommentOpeners = "'\"`#-/";

// Index of the first character at or after `i` that `stops` holds, or the text's length.
std::size_t NextStop(std::string_view s, std::size_t i, const TCharSet& stops)
{
    while (i < s.size() && !stops[static_cast<unsigned char>(s[i])])
        ++i;
    return i;
}

// Index just past the quoted text, name or comment that starts at `i`; `i` itself when none starts there.
std::size_t PastQuoteOrComment(std::string_view s, std::size_t i, std::uint8_t dialect)
{
    const char c = s[i];
    if (c == '\'' || c == '"' || c == '`')
        return QuotedEnd(s, i);
    if (c != '#' && c != '-' && c != '/')
        return i;
    const std::string_view rest = s.substr(i);
    const CommentKind kind = CommentAt(rest, dialect);
    return kind == CommentKind::None ? i : i + CommentLength(rest, kind);
}

// Walks the text, calling Plain(i) for every character of `Stops` outside quotes, backquoted names and
// comments (Stops holds the openers of those too); Plain returns how many characters it consumed (0: just
// this one is passed over).
template <class Visitor>
void WalkPlain(std::string_view s, std::uint8_t dialect, const TCharSet& stops, Visitor&& plain)
{
    std::size_t i = 0;
    for (;;) {
        i = NextStop(s, i, stops);
        if (i >= s.size())
            return;
        const std::size_t past = PastQuoteOrComment(s, i, dialect);
        if (past != i) {
            i = past;
            continue;
        }
        const std::size_t used = plain(i);
        i += used == 0 ? 1 : used;
    }
}

// How a text ends, read as the server of `dialect` reads it.
enum class TextEnd {
    Closed,       // outside quotes, comments and parentheses
    LineComment,  // inside a "#" or "-- " comment that no line feed has ended yet
    Open,         // inside a quoted text or name, a block comment or a parenthesis, left open
};

TextEnd EndOf(std::string_view text, std::uint8_t dialect)
{
    static constexpr TCharSet stops = CharSet(kQuoteOrCommentOpeners, "()");
    std::size_t i = 0;
    int depth = 0;
    for (;;) {
        i = NextStop(text, i, stops);
        if (i >= text.size())
            break;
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
                return TextEnd::Open;
            i = j;
            continue;
        }
        CommentKind kind = CommentAt(text.substr(i), dialect);
        // Minus signs that end the text are no comment yet: joining spaces them apart where a blank follows.
        if (kind == CommentKind::Dashes && i + 2 == text.size())
            kind = CommentKind::None;
        if (kind == CommentKind::Block && text.find("*/", i + 2) == std::string_view::npos)
            return TextEnd::Open;
        if (kind != CommentKind::None) {
            i += CommentLength(text.substr(i), kind);
            if (i >= text.size() && kind != CommentKind::Block)
                return TextEnd::LineComment;
            continue;
        }
        if (c == '(')
            ++depth;
        else if (c == ')' && depth > 0)
            --depth;
        ++i;
    }
    return depth > 0 ? TextEnd::Open : TextEnd::Closed;
}

// Which words end a run of plain tokens: inside a parenthesised group none, after a UNION those that end a
// member, else every clause keyword.
enum class TPlainTokens { InGroup, AfterUnion, InSelect };

// Whether `word` (any case) is a keyword at which SplitSelect changes parts.
bool IsClauseKeyword(std::string_view word, TPlainTokens kind)
{
    if (kind == TPlainTokens::InGroup || word.size() < 4 || word.size() > 9)
        return false;
    char upper[9];
    for (std::size_t i = 0; i < word.size(); ++i)
        upper[i] = word[i] >= 'a' && word[i] <= 'z' ? static_cast<char>(word[i] - 'a' + 'A') : word[i];
    const std::string_view w(upper, word.size());
    if (w == "ORDER" || w == "UNION" || w == "INTERSECT" || w == "EXCEPT")
        return true;
    return kind == TPlainTokens::InSelect && (w == "FROM" || w == "WHERE" || w == "GROUP" || w == "HAVING" ||
                                              w == "INTO" || w == "LIMIT" || w == "PROCEDURE");
}

// How many characters at the front of `text` are tokens that a part takes over exactly as they stand, one
// after the other: words that end no run (see TPlainTokens), numbers, quoted texts and names, line breaks,
// the delimiters that open nothing (no group, comment, parameter or statement end, and no minus sign,
// which the joining rule may space apart), and single blanks between them. Only whole tokens are counted.
std::size_t PlainTokens(std::string_view text, TPlainTokens kind)
{
    enum : unsigned char { kStop, kWord, kQuote, kSingle, kBlank };
    static constexpr auto classes = [] {
        std::array<unsigned char, 256> table{};
        for (int c = 0; c < 256; ++c)
            table[c] = IsWordChar(static_cast<char>(c)) ? kWord : kStop;
        for (const char c : std::string_view("\r\n.,+<>*%^=)[]|&~@$\\{}!?"))
            table[static_cast<unsigned char>(c)] = kSingle;
        table['\''] = table['"'] = table['`'] = kQuote;
        table[' '] = kBlank;
        return table;
    }();
    std::size_t i = 0;
    std::size_t done = 0;
    const std::size_t n = text.size();
    while (i < n) {
        switch (classes[static_cast<unsigned char>(text[i])]) {
        case kWord: {
            std::size_t end = i + 1;
            while (end < n && classes[static_cast<unsigned char>(text[end])] == kWord)
                ++end;
            if (IsClauseKeyword(text.substr(i, end - i), kind))
                return done;
            i = done = end;
            break;
        }
        case kQuote:
            i = done = QuotedEnd(text, i);
            break;
        case kSingle:
            if (text[i] == ')' && kind == TPlainTokens::InGroup)
                return done;  // it may close the group
            i = done = i + 1;
            break;
        case kBlank:
            // One blank before a token: more blanks, a tab or a "#" comment are read token by token.
            if (i + 1 >= n || text[i + 1] == ' ' || text[i + 1] == '\t' || text[i + 1] == '#')
                return done;
            ++i;
            break;
        default:
            return done;
        }
    }
    return done;
}

// A text built token by token (a part of a SELECT, a parenthesised group, a composed statement), joined so
// that the tokens stay the tokens they were. It remembers how far it has been read, so that asking whether
// it ends in plain minus signs costs only what was added since: a statement is built in time linear in
// its size.
class TTokenText {
public:
    // The text is read as the server of `Dialect` reads it. `Source`: the text the pieces are views of, if
    // any. Pieces that go on from the previous one exactly as they stood there are gathered and copied in
    // one go, so that a long part costs one copy and not one append per token.
    TTokenText(std::string& Text, std::uint8_t Dialect, std::string_view Source = {})
        : text_(Text), dialect_(Dialect), source_(Source)
    {
    }
    ~TTokenText() { Flush(); }
    TTokenText(const TTokenText&) = delete;
    TTokenText& operator=(const TTokenText&) = delete;

    // Appends `Piece`. Minus signs at the end of the text are spaced apart (they stay minus signs) where a
    // blank or a control character would follow them and make "--" a comment. With `Apart` (the two did
    // not stand side by side before), two words also get a blank between them, and so do "-" "-" and "/"
    // "*", and ":" and a word (joined, the word would read as a parameter's name). With `Spaced` a blank goes
    // in front of `Piece` (it stood before the token in the text).
    void Join(std::string_view Piece, bool Apart, bool Spaced = false)
    {
        if (!Apart && GoesOn(Piece, Spaced)) {
            runEnd_ = Piece.data() + Piece.size();
            return;
        }
        Flush();
        bool blank = false;
        if (Apart && !text_.empty() && (Spaced || !Piece.empty())) {
            const char before = text_.back();
            const char after = Spaced ? ' ' : Piece.front();
            blank = (IsWordChar(before) && IsWordChar(after)) || (before == '-' && after == '-') ||
                    (before == '/' && after == '*') || (before == ':' && IsWordChar(after));
        }
        if ((blank || Spaced || Piece.empty() || static_cast<unsigned char>(Piece.front()) <= ' ') &&
            EndsInPlainDashes()) {
            std::size_t first = text_.size();
            while (first > 0 && text_[first - 1] == '-')
                --first;
            std::string spaced;
            for (std::size_t i = first; i < text_.size(); ++i)
                spaced += i == first ? "-" : " -";
            text_.replace(first, std::string::npos, spaced);
            read_ = std::min(read_, first);
        }
        if (blank || Spaced)
            text_ += ' ';
        text_ += Piece;
        // The text now ends as the source does just before the piece's end: what goes on from there can be
        // gathered.
        runBegin_ = runEnd_ = !Piece.empty() && InSource(Piece) ? Piece.data() + Piece.size() : nullptr;
    }

    // Takes over the plain tokens at the front of `Text` (see PlainTokens) where they go on from the
    // gathered run, as joining each of them without `Apart` would; removes them from the text.
    void GoOnWith(std::string_view& Text, TPlainTokens Kind)
    {
        if (runEnd_ == nullptr || Text.data() != runEnd_ || runEnd_[-1] == '-')
            return;
        const std::size_t taken = PlainTokens(Text, Kind);
        runEnd_ += taken;
        Text.remove_prefix(taken);
    }

    // The text with every piece in it.
    const std::string& Text()
    {
        Flush();
        return text_;
    }

    // Empties the text.
    void Clear()
    {
        text_.clear();
        read_ = 0;
        runBegin_ = runEnd_ = nullptr;
    }

private:
    bool InSource(std::string_view piece) const
    {
        const std::less_equal<const char*> notAfter;
        return notAfter(source_.data(), piece.data()) &&
               notAfter(piece.data() + piece.size(), source_.data() + source_.size());
    }

    // Whether joining `piece` without `Apart` would append exactly what stands between the gathered run
    // and the piece's end in the source: the piece follows the run directly (or after one blank, with
    // `spaced`), and no minus sign ends the text where the joining rule could space it apart.
    bool GoesOn(std::string_view piece, bool spaced) const
    {
        if (runEnd_ == nullptr || piece.empty() || !InSource(piece))
            return false;
        if (piece.data() - runEnd_ != (spaced ? 1 : 0))
            return false;
        if (spaced && *runEnd_ != ' ')
            return false;
        return !((spaced || static_cast<unsigned char>(piece.front()) <= ' ') && runEnd_[-1] == '-');
    }

    // Copies the gathered run into the text.
    void Flush()
    {
        if (runEnd_ != runBegin_) {
            const std::size_t run = static_cast<std::size_t>(runEnd_ - runBegin_);
            // A long part (the members of a big UNION) gets room once for all the source may still bring,
            // instead of being copied to twice its size step by step; room not written to costs nothing.
            constexpr std::size_t kLongPart = 1 << 20;
            if (text_.size() + run > text_.capacity() && text_.size() + run > kLongPart)
                text_.reserve(text_.size() + run +
                              static_cast<std::size_t>(source_.data() + source_.size() - runEnd_) + 64);
            // Its pages are committed a few megabytes ahead of the writing.
            if (text_.data() != committedBuffer_) {
                committedBuffer_ = text_.data();
                committed_ = text_.size();
            }
            if (text_.size() + run > committed_) {
                committed_ = text_.size() + run + kCommitStep;
                CommitStringRoom(text_, committed_);
            }
            text_.append(runBegin_, run);
            runBegin_ = runEnd_;
        }
    }

    // True when the text ends in two or more minus signs outside quotes and comments (with a letter after
    // the text: its last "--" is no comment of its own). A dialect without comments has only plain ones.
    bool EndsInPlainDashes()
    {
        const std::string_view s(text_);
        const std::size_t n = s.size();
        if (n < 2 || s.substr(n - 2) != "--")
            return false;
        std::size_t i = read_;
        while (i < n) {
            if (i == n - 2)
                return true;
            const char c = s[i];
            std::size_t end = i;
            if (c == '\'' || c == '"' || c == '`') {
                end = QuotedEnd(s, i);
            } else if (const CommentKind kind = CommentAt(s.substr(i), dialect_); kind != CommentKind::None) {
                end = i + CommentLength(s.substr(i), kind);
            } else {
                // A plain character is settled once the two after it are there ("--" and a blank).
                if (i + 2 < n)
                    read_ = i + 1;
                ++i;
                continue;
            }
            // A quote or comment that reaches the end holds the minus signs (one that closes at the very end
            // is not settled: a doubled quote would go on).
            if (end >= n)
                return false;
            i = read_ = end;
        }
        return false;
    }

    std::string& text_;
    std::uint8_t dialect_;
    std::size_t read_ = 0;  // text_[0, read_) is read and settled: later characters cannot change it
    std::string_view source_;
    // Source characters [runBegin_, runEnd_) belong at the end of the text and are not copied yet; the text
    // (with them) ends as the source does before runEnd_. Null when the text ends otherwise.
    const char* runBegin_ = nullptr;
    const char* runEnd_ = nullptr;
    static constexpr std::size_t kCommitStep = std::size_t(4) << 20;
    const char* committedBuffer_ = nullptr;
    std::size_t committed_ = 0;  // the pages of committedBuffer_ below this are committed
};

// The next token as ReadToken reads it, except that a tab ends a word or number (the scanner keeps a tab
// inside a run; to the server it separates words, as in "a<tab>FROM t").
void ReadSqlToken(std::string_view& text, std::string_view& token)
{
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    if (i < text.size() && IsWordChar(text[i])) {
        std::size_t end = i + 1;
        while (end < text.size() && IsWordChar(text[end]))
            ++end;
        token = text.substr(i, end - i);
        text.remove_prefix(end);
        return;
    }
    text.remove_prefix(i);
    ReadToken(text, token);
}

// TakeCommentToken, as a view of the text where the token stands there as it is (a block comment, a line
// comment directly followed by its line feed), else as a view of `scratch`.
std::string_view TakeComment(std::string_view& text, CommentKind kind, std::string& scratch)
{
    const std::size_t len = CommentLength(text, kind);
    std::size_t whole = kind == CommentKind::Dashes ? len + 1 : len;
    if (kind == CommentKind::Dashes && (len >= text.size() || text[len] != '\n' || text[len - 1] == '\r'))
        whole = 0;
    if (whole == 0) {
        scratch = TakeCommentToken(text, kind);
        return scratch;
    }
    const std::string_view token = text.substr(0, whole);
    text.remove_prefix(whole);
    return token;
}

bool IsWordStart(char c)
{
    return IsWordChar(c) && !IsTokenDigit(c);
}

bool SkipCommentsIn(std::string_view& Text, std::uint8_t Dialect)
{
    bool removed = false;
    for (;;) {
        std::size_t blanks = 0;
        while (blanks < Text.size() && IsBlank(Text[blanks]))
            ++blanks;
        if (blanks > 0) {
            Text.remove_prefix(blanks);
            removed = true;
        }
        if (Dialect != 0 || Text.empty() || Text[0] != '#')
            break;
        std::size_t end = Text.find('\n');
        if (end == std::string_view::npos)
            end = Text.find('\r');
        Text.remove_prefix(end == std::string_view::npos ? Text.size() : end + 1);
        removed = true;
    }
    return removed;
}

// The next token (see NextSqlToken), a view into the text or, for a "-- " comment and a parenthesised
// group, into `Scratch` (valid until the next call with it).
std::string_view NextSqlTokenIn(std::string_view& Text, std::uint8_t Dialect, std::string& Scratch)
{
    SkipCommentsIn(Text, Dialect);
    if (Text.empty() || Text[0] == ';')
        return {};
    CommentKind kind = CommentAt(Text, Dialect);
    if (kind != CommentKind::None)
        return TakeComment(Text, kind, Scratch);
    std::string_view token;
    ReadSqlToken(Text, token);
    if (token != "(")
        return token;
    // The group's tokens joined again; where that gives the text as it stood, the token is a view of it.
    const std::string_view group = std::string_view(token.data(), Text.size() + 1);
    int depth = 1;
    Scratch.clear();
    TTokenText joined(Scratch, Dialect, group);
    joined.Join(token, false);
    std::string comment;
    while (depth > 0 && !Text.empty()) {
        joined.GoOnWith(Text, TPlainTokens::InGroup);
        // A blank where a comment stood must not turn minus signs before it into a "--" comment.
        const bool spaced = SkipCommentsIn(Text, Dialect);
        if (Text.empty())
            break;
        std::string_view inner;
        kind = CommentAt(Text, Dialect);
        if (kind != CommentKind::None) {
            inner = TakeComment(Text, kind, comment);
        } else {
            ReadSqlToken(Text, inner);
            if (inner == "(")
                ++depth;
            else if (inner == ")")
                --depth;
        }
        joined.Join(inner, false, spaced);
    }
    const std::string_view source = group.substr(0, group.size() - Text.size());
    return joined.Text() == source ? source : std::string_view(Scratch);
}

std::string NextSqlTokenIn(std::string_view& Text, std::uint8_t Dialect)
{
    std::string scratch;
    return std::string(NextSqlTokenIn(Text, Dialect, scratch));
}

// Whether a token is the keyword `Upper` (in capitals) in any case.
bool IsKeyword(std::string_view Token, std::string_view Upper)
{
    if (Token.size() != Upper.size())
        return false;
    for (std::size_t i = 0; i < Token.size(); ++i) {
        const char c = Token[i];
        if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != Upper[i])
            return false;
    }
    return true;
}

} // namespace

bool SkipComments(std::string& Text, std::uint8_t Dialect)
{
    return ConsumeFront(Text, [&](std::string_view& view) { return SkipCommentsIn(view, Dialect); });
}

std::string NextSqlToken(std::string& Text, std::uint8_t Dialect)
{
    return ConsumeFront(Text, [&](std::string_view& view) { return NextSqlTokenIn(view, Dialect); });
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
    return ConsumeFront(Text, [&](std::string_view& text) {
        std::string result;
        std::string token;
        for (;;) {
            if (SkipCommentsIn(text, Dialect) && !result.empty())
                result += ' ';
            if (text.empty())
                break;
            if (text[0] == ';') {
                text.remove_prefix(1);
                break;
            }
            CommentKind kind = CommentAt(text, Dialect);
            if (kind != CommentKind::None) {
                result += TakeCommentToken(text, kind);
                continue;
            }
            ReadToken(text, token);
            if (token == "\n" || token == "\r") {
                // Line breaks stay (as one line feed): the server ends "#" and "-- " comments only there.
                if (!result.empty() && result.back() != '\n')
                    result += '\n';
                continue;
            }
            result += token;
        }
        return result;
    });
}

bool SplitSelect(std::string_view Sql, std::uint8_t Dialect, TSelectParts& Parts)
{
    // Emptied, not replaced: a statement split again reuses the room its parts had.
    for (std::string* part : {&Parts.Select, &Parts.From, &Parts.Where, &Parts.GroupBy, &Parts.OrderBy, &Parts.Tail,
                              &Parts.Limit})
        part->clear();
    // The statement is read through a view and its tokens are views into it: tokens are taken off its front
    // without copying the rest, and a part takes over runs of tokens as they stood, so a statement of any
    // size is split in one pass.
    std::string_view text = Sql;
    std::string scratch;
    if (!IsKeyword(NextSqlTokenIn(text, Dialect, scratch), "SELECT"))
        return false;

    enum { sSelect, sFrom, sWhere, sGroup, sOrder, sTail, sLimit } state = sSelect;
    // An ORDER after a UNION is read apart: if another UNION follows, it sorted one member and goes back into
    // the tail where it stood; else it sorts the whole and joins the ORDER part at the end.
    bool unionOrder = false;
    std::string unionOrderText;
    std::string unionOrderKeyword;
    TTokenText select(Parts.Select, Dialect, Sql), from(Parts.From, Dialect, Sql), where(Parts.Where, Dialect, Sql),
        groupBy(Parts.GroupBy, Dialect, Sql), orderBy(Parts.OrderBy, Dialect, Sql), tail(Parts.Tail, Dialect, Sql),
        limit(Parts.Limit, Dialect, Sql), unionOrderPart(unionOrderText, Dialect, Sql);
    auto part = [&]() -> TTokenText& {
        if (state == sOrder && unionOrder)
            return unionOrderPart;
        switch (state) {
        case sFrom: return from;
        case sWhere: return where;
        case sGroup: return groupBy;
        case sOrder: return orderBy;
        case sTail: return tail;
        case sLimit: return limit;
        default: return select;
        }
    };
    const auto startsSpaced = [Dialect](std::string_view rest) {
        return !rest.empty() && (IsBlank(rest[0]) || (Dialect == 0 && rest[0] == '#'));
    };
    // After GROUP or ORDER: a "BY" is consumed (the answer says whether), and comments before it
    // ("ORDER /* c */ BY") go to the front of the part; line breaks between the two words separate them as
    // blanks do ("ORDER\r\nBY"). Without a BY the text stays as it was, blanks included, for the loop below
    // to read.
    std::string byScratch;
    auto consumeBy = [&]() -> bool {
        std::string_view ahead = text;
        std::string comments;
        bool afterBreak = false;
        for (;;) {
            const bool spaced = afterBreak || startsSpaced(ahead);
            const std::string_view next = NextSqlTokenIn(ahead, Dialect, byScratch);
            if (next.empty())
                return false;
            afterBreak = IsLineSpace(next);
            if (afterBreak)
                continue;
            if (CommentAt(next, Dialect) != CommentKind::None) {
                if (spaced)
                    comments += ' ';
                comments += next;
                continue;
            }
            if (IsKeyword(next, "BY")) {
                text = ahead;
                // Joined as tokens: minus signs already in the part stay minus signs before a blank.
                if (!comments.empty())
                    part().Join(comments, true);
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
    auto add = [&](bool spaced, std::string_view token) {
        part().Join(token, dropped || lastState != state, spaced);
        lastState = state;
    };
    for (;;) {
        if (!dropped && lastState == state) {
            // Tokens that would each go on as they stood are taken over in one step.
            const char* const before = text.data();
            part().GoOnWith(text, afterUnion ? TPlainTokens::AfterUnion : TPlainTokens::InSelect);
            if (text.data() != before)
                prevColon = false;
        }
        const bool spaced = startsSpaced(text);
        const std::string_view token = NextSqlTokenIn(text, Dialect, scratch);
        if (token.empty())
            break;
        // A keyword directly after ":" is a parameter's name (":from"), not a clause.
        const bool keywordAllowed = !(prevColon && !spaced);
        prevColon = token == ":";
        const auto is = [&](std::string_view keyword) { return keywordAllowed && IsKeyword(token, keyword); };
        if (is("ORDER")) {
            state = sOrder;
            const bool first = afterUnion && !unionOrder;
            if (first) {
                unionOrder = true;
                unionOrderPart.Clear();
                unionOrderKeyword = spaced ? " " : "";
                unionOrderKeyword += token;
            }
            if (consumeBy() && first)
                unionOrderKeyword += " BY";
            dropped = true;
            continue;
        }
        if (is("UNION") || is("INTERSECT") || is("EXCEPT")) {
            if (unionOrder) {
                tail.Join(unionOrderKeyword + unionOrderPart.Text(), false);
                unionOrder = false;
                lastState = sTail;
                dropped = false;
            }
            state = sTail;
            afterUnion = true;
            add(spaced, token);
            dropped = false;
            continue;
        }
        if (!afterUnion) {
            if (is("FROM")) { state = sFrom; dropped = true; continue; }
            if (is("WHERE")) { state = sWhere; dropped = true; continue; }
            if (is("GROUP")) { state = sGroup; consumeBy(); dropped = true; continue; }
            if (is("HAVING") || is("INTO") || is("LIMIT") || is("PROCEDURE")) {
                state = is("HAVING") || is("INTO") ? sTail : sLimit;
                add(spaced, token);
                dropped = false;
                continue;
            }
        }
        add(spaced, token);
        dropped = false;
    }
    if (unionOrder && !unionOrderPart.Text().empty())
        orderBy.Join(unionOrderPart.Text(), true);
    return true;
}

std::string ComposeSelect(const TSelectParts& Parts, std::uint8_t Dialect)
{
    // A part whose first token followed the one before without a blank ("SELECT ORDER x*INTO") gets one
    // where it would otherwise run into the keyword or part before it as one word.
    std::string sql;
    const std::size_t size = Parts.Select.size() + Parts.From.size() + Parts.Where.size() + Parts.GroupBy.size() +
                             Parts.OrderBy.size() + Parts.Tail.size() + Parts.Limit.size() + 64;
    sql.reserve(size);
    CommitStringRoom(sql, size);
    TTokenText composed(sql, Dialect);
    const auto append = [&composed](std::string_view piece) { composed.Join(piece, true); };
    append("SELECT");
    append(Parts.Select);
    const std::pair<const char*, const std::string*> clauses[] = {
        {" FROM", &Parts.From}, {" WHERE", &Parts.Where}, {" GROUP BY", &Parts.GroupBy},
        {"", &Parts.Tail},      {" ORDER BY", &Parts.OrderBy}, {"", &Parts.Limit},
    };
    // A part that ends inside an unclosed quote, comment or parenthesis (the text's last token ran to its
    // end) comes last, as in the text: elsewhere it would swallow the parts after it. A part that ends
    // inside a line comment is ended with a line feed before anything is put after it.
    const std::pair<const char*, const std::string*>* open = nullptr;
    bool lineComment = EndOf(Parts.Select, Dialect) == TextEnd::LineComment;
    const auto appendPart = [&](const std::pair<const char*, const std::string*>& clause) {
        if (lineComment)
            sql += '\n';
        if (*clause.first)
            append(clause.first);
        append(*clause.second);
    };
    std::vector<TextEnd> ends;
    for (const auto& clause : clauses) {
        ends.push_back(EndOf(*clause.second, Dialect));
        if (ends.back() == TextEnd::Open)
            open = &clause;
    }
    for (std::size_t i = 0; i < std::size(clauses); ++i) {
        if (clauses[i].second->empty() || &clauses[i] == open)
            continue;
        appendPart(clauses[i]);
        lineComment = ends[i] == TextEnd::LineComment;
    }
    if (open)
        appendPart(*open);
    // Two minus signs that end up last ("ORDER x--UNION y" puts the ORDER part last) would read as a comment
    // there: they are spaced apart.
    append("");
    return sql;
}

void ExtractTables(const std::string& FromText, std::vector<std::string>& Tables, std::vector<std::string>& Aliases)
{
    Tables.clear();
    Aliases.clear();
    const std::string stripped = StripSqlComments(FromText, 0);
    // Read through a view: tokens come off its front without copying the rest, and a token read ahead is
    // given back by widening the view again (it ends where the view begins).
    std::string_view text = stripped;
    const auto giveBack = [&text](const std::string& token) {
        text = std::string_view(text.data() - token.size(), text.size() + token.size());
    };
    std::set<std::pair<std::string, std::string>> listed;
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
            giveBack(next);
        }
        if (listed.emplace(name, alias).second) {
            Tables.push_back(name);
            Aliases.push_back(alias);
        }
    }
}

std::vector<std::string> SplitStatements(const std::string& Text, std::uint8_t Dialect)
{
    std::vector<std::string> statements;
    ForEachStatement(Text, Dialect, [&statements](std::string_view Statement) {
        statements.emplace_back(Statement);
        return true;
    });
    return statements;
}

std::string_view FirstStatement(std::string_view Text, std::uint8_t Dialect)
{
    std::string_view first;
    ForEachStatement(Text, Dialect, [&first](std::string_view Statement) {
        first = Statement;
        return false;
    });
    return first;
}

void ForEachStatement(std::string_view Text, std::uint8_t Dialect,
                      const std::function<bool(std::string_view Statement)>& Visit)
{
    static constexpr TCharSet stops = CharSet(kQuoteOrCommentOpeners, ";");
    constexpr std::string_view blanks = " \t\r\n";
    const std::string_view s = Text;
    std::size_t start = 0;
    bool content = false;  // something other than blanks and comments since `start`
    // False when the visitor wants no more.
    auto flush = [&](std::size_t end) {
        if (!content)
            return true;
        const std::string_view piece = s.substr(start, end - start);
        const std::size_t first = piece.find_first_not_of(blanks);
        const std::size_t last = piece.find_last_not_of(blanks);
        return Visit(piece.substr(first, last - first + 1));
    };
    std::size_t i = 0;
    for (;;) {
        const std::size_t run = i;
        i = NextStop(s, i, stops);
        if (!content && s.substr(run, i - run).find_first_not_of(blanks) != std::string_view::npos)
            content = true;
        if (i >= s.size())
            break;
        const std::size_t past = PastQuoteOrComment(s, i, Dialect);
        if (past != i) {
            content = content || s[i] == '\'' || s[i] == '"' || s[i] == '`';
            i = past;
            continue;
        }
        if (s[i] == ';') {
            if (!flush(i))
                return;
            start = i + 1;
            content = false;
        } else {
            content = true;
        }
        ++i;
    }
    flush(s.size());
}

std::string StripSqlComments(const std::string& Text, std::uint8_t Dialect)
{
    if (Dialect != 0)
        return Text;
    static constexpr TCharSet stops = CharSet(kQuoteOrCommentOpeners);
    std::string out;
    out.reserve(Text.size());
    const std::string_view s(Text);
    std::size_t i = 0;
    for (;;) {
        const std::size_t run = i;
        i = NextStop(s, i, stops);
        out.append(s.substr(run, i - run));
        if (i >= s.size())
            break;
        const std::size_t past = PastQuoteOrComment(s, i, Dialect);
        if (past == i) {
            out += s[i++];
            continue;
        }
        if (s[i] == '\'' || s[i] == '"' || s[i] == '`') {
            out.append(s.substr(i, past - i));
        } else {
            // A blank after "--" would turn the dashes into a comment ("a--/**/x" is no "a-- x"): there
            // an empty block comment stands for the one removed, so stripping again changes nothing.
            const bool afterDashes = out.size() >= 2 && out.compare(out.size() - 2, 2, "--") == 0;
            out += afterDashes ? "/**/" : " ";
        }
        i = past;
    }
    return out;
}

void ForEachParamMarker(const std::string& Text, std::uint8_t Dialect,
                        const std::function<void(std::size_t Pos, std::size_t Len, const std::string& Name)>& Visit)
{
    static constexpr TCharSet stops = CharSet(kQuoteOrCommentOpeners, ":");
    std::string_view s(Text);
    WalkPlain(s, Dialect, stops, [&](std::size_t i) -> std::size_t {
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
