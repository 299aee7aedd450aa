/*
 * Cuts tokens, words and items off the front of a text. The work is done on string views: the
 * std::string forms run the same readers through ConsumeFront, which erases what was consumed in
 * one go. ReadToken is the base; ReadTokenSkipBreaks repeats it past line ends, and
 * ReadTokenOrKeyword and NextNameToken build on that. SplitOffWord and SplitOffItem go by the
 * caller's delimiters instead of the token classes, though SplitOffItem shares quotedEnd with
 * ReadToken. UnquoteText and UnbracketName strip the enclosing marks that these readers may leave
 * on.
 */
#include "data/text/token.h"

namespace {

// Index just past the quoted text or backquoted name that starts at `start`, or the text's length when it is
// not closed. In '...' and "..." a backslash escapes the next character (the server's own rule, so that
// 'C:\\' ends at its last quote); in a backquoted name a doubled backquote stands for one.
size_t quotedEnd(std::string_view s, size_t start)
{
    const char quote = s[start];
    size_t i = start + 1;
    if (quote == '`') {
        while (i < s.size()) {
            if (s[i] == '`') {
                // A pair of backquotes is stepped over together, so in `a``b` the name ends at the
                // last backquote and not at the second.
                if (i + 1 < s.size() && s[i + 1] == '`') {
                    i += 2;
                    continue;
                }
                return i + 1;
            }
            ++i;
        }
        return s.size();
    }
    while (i < s.size()) {
        if (s[i] == '\\') {
            // After a backslash at the very end this passes the length; the loop then stops and
            // the length itself is returned, so the result never lies outside the text.
            i += 2;
            continue;
        }
        if (s[i] == quote)
            return i + 1;
        ++i;
    }
    return s.size();
}

// A tab inside a run stays in it (the scanner's own rule; the SQL routines split there themselves).
bool endsRun(char c)
{
    return c != '\t' && !IsWordChar(c);
}

// Looking at the first character is enough: a line end is always a token of its own, and a quoted
// text begins with its quote.
bool isBreak(const std::string& token)
{
    return !token.empty() && (token[0] == '\n' || token[0] == '\r');
}

} // namespace

TTokenKind ReadToken(std::string_view& text, std::string& token)
{
    std::string_view view;
    const TTokenKind kind = ReadToken(text, view);
    // The token is copied here, before the std::string form erases the consumed front, so it stays
    // valid afterwards.
    token.assign(view);
    return kind;
}

TTokenKind ReadToken(std::string_view& text, std::string_view& token)
{
    token = {};
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i == text.size()) {
        // Trailing blanks are consumed as well, so the caller sees an empty text at the end.
        text = {};
        return tkEnd;
    }
    const char c = text[i];
    size_t end;
    TTokenKind kind;
    if (IsTokenDelimiter(c) || IsControlChar(c)) {
        end = i + 1;
        kind = tkDelimiter;
    } else if (IsQuoteChar(c) || IsNameQuoteChar(c)) {
        end = quotedEnd(text, i);
        kind = IsQuoteChar(c) ? tkQuoted : tkWord;
    } else {
        // The first character is already known to be a word character, so the run holds at least
        // one and every call makes progress. The first character alone decides the kind: "12ab" is
        // a tkNumber.
        end = i + 1;
        while (end < text.size() && !endsRun(text[end]))
            ++end;
        kind = IsTokenDigit(c) ? tkNumber : tkWord;
    }
    token = text.substr(i, end - i);
    // Only the view moves, not the characters, so a token that is a view stays valid as long as
    // the underlying text does.
    text.remove_prefix(end);
    return kind;
}

TTokenKind ReadToken(std::string& text, std::string& token)
{
    return ConsumeFront(text, [&](std::string_view& v) { return ReadToken(v, token); });
}

TTokenKind ReadTokenSkipBreaks(std::string_view& text, std::string& token)
{
    TTokenKind kind;
    // The end of the text gives an empty token, which is no break, so the loop stops there.
    do
        kind = ReadToken(text, token);
    while (isBreak(token));
    return kind;
}

TTokenKind ReadTokenSkipBreaks(std::string& text, std::string& token)
{
    return ConsumeFront(text, [&](std::string_view& v) { return ReadTokenSkipBreaks(v, token); });
}

TTokenKind ReadTokenOrKeyword(std::string_view& text, const std::vector<std::string>& keywords,
                              std::string& token, int& index)
{
    index = -1;
    TTokenKind kind = ReadTokenSkipBreaks(text, token);
    // The point is a delimiter, so "12.5" arrives as "12" with ".5" left over, and the parts are
    // joined here.
    if (kind == tkNumber && !text.empty() && text[0] == '.') {
        token += '.';
        text.remove_prefix(1);
        // ReadToken skips blanks, so without this test "12. 5" would be joined too. As it is, the
        // token is "12." and " 5" stays in the text.
        if (!text.empty() && IsTokenDigit(text[0])) {
            std::string fraction;
            ReadToken(text, fraction);
            token += fraction;
        }
    } else if (kind == tkWord) {
        // A backquoted name still carries its backquotes here, so it does not match a keyword
        // listed without them.
        for (size_t k = 0; k < keywords.size(); ++k) {
            if (keywords[k] == token) {
                index = static_cast<int>(k);
                return tkKeyword;
            }
        }
    }
    return kind;
}

TTokenKind ReadTokenOrKeyword(std::string& text, const std::vector<std::string>& keywords, std::string& token,
                              int& index)
{
    return ConsumeFront(text, [&](std::string_view& v) { return ReadTokenOrKeyword(v, keywords, token, index); });
}

TTokenKind NextNameToken(std::string_view& text, std::string& token)
{
    TTokenKind kind = ReadTokenSkipBreaks(text, token);
    if (token != "[")
        return kind;
    // The "[" is already consumed, so the search starts inside the name and takes everything up to
    // the first "]", blanks and line ends included: "[my name] x" gives "my name" and leaves " x".
    const size_t close = text.find(']');
    if (close == std::string_view::npos) {
        token.clear();
    } else {
        token.assign(text.substr(0, close));
        text.remove_prefix(close + 1);
    }
    return tkWord;
}

TTokenKind NextNameToken(std::string& text, std::string& token)
{
    return ConsumeFront(text, [&](std::string_view& v) { return NextNameToken(v, token); });
}

void PushBackToken(std::string& text, const std::string& token)
{
    // The token goes back exactly as given. A name that NextNameToken took out of brackets would
    // return without them and be read differently the next time.
    if (!token.empty())
        text.insert(0, token);
}

std::string UnquoteText(std::string_view text)
{
    if (text.empty())
        return {};
    const char quote = text[0];
    if (IsNameQuoteChar(quote)) {
        text.remove_prefix(1);
        // The opening quote is already gone, so a lone backquote leaves an empty text here and is
        // not taken for its own closing quote.
        if (!text.empty() && text.back() == quote)
            text.remove_suffix(1);
        std::string name;
        name.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            name += text[i];
            // Of two backquotes in a row the first is kept and the second skipped: a``b becomes
            // a`b.
            if (text[i] == quote && i + 1 < text.size() && text[i + 1] == quote)
                ++i;
        }
        return name;
    }
    if (!IsQuoteChar(quote))
        return std::string(text);
    text.remove_prefix(1);
    if (!text.empty() && text.back() == quote)
        text.remove_suffix(1);
    return std::string(text);
}

std::string UnbracketName(std::string_view text)
{
    if (text.empty() || text[0] != '[')
        return UnquoteText(text);
    text.remove_prefix(1);
    if (!text.empty() && text.back() == ']')
        text.remove_suffix(1);
    return std::string(text);
}

std::string SplitOffWord(std::string_view& text, std::string_view delimiters)
{
    // Delimiters in front are skipped on the next call, not on this one: "decimal(10,2)" split at
    // "() ,." gives "decimal" and leaves "(10,2)", from which the next call takes "10".
    size_t start = text.find_first_not_of(delimiters);
    if (start == std::string_view::npos) {
        text = {};
        return {};
    }
    size_t end = text.find_first_of(delimiters, start);
    if (end == std::string_view::npos)
        end = text.size();
    std::string word(text.substr(start, end - start));
    text.remove_prefix(end);
    return word;
}

std::string SplitOffWord(std::string& text, std::string_view delimiters)
{
    return ConsumeFront(text, [&](std::string_view& v) { return SplitOffWord(v, delimiters); });
}

std::string SplitOffItem(std::string_view& text, std::string_view delimiters)
{
    // A quote or "(" that is itself among the delimiters is skipped here and so cannot open an
    // item.
    size_t start = text.find_first_not_of(delimiters);
    if (start == std::string_view::npos) {
        text = {};
        return {};
    }
    const char c = text[start];
    size_t end;
    if (IsQuoteChar(c) || IsNameQuoteChar(c)) {
        end = quotedEnd(text, start);
    } else if (c == '(') {
        int depth = 0;
        // The scan starts on the "(" itself, which brings the depth to 1 before any ")" is met. In
        // "(a,(b,c)),d" the depth runs 1, 2, 1, 0, and the item is "(a,(b,c))".
        end = start;
        while (end < text.size()) {
            const char d = text[end];
            if (IsQuoteChar(d) || IsNameQuoteChar(d)) {
                // Quoted texts are jumped over whole, so a parenthesis inside one does not change
                // the depth.
                end = quotedEnd(text, end);
                continue;
            }
            ++end;
            if (d == '(')
                ++depth;
            else if (d == ')' && --depth == 0)
                break;
        }
    } else {
        // The text has not been changed yet, so SplitOffWord finds the same start. A quote in the
        // middle of a word has no effect there: a'b,c' splits at the comma.
        return SplitOffWord(text, delimiters);
    }
    std::string item(text.substr(start, end - start));
    text.remove_prefix(end);
    return item;
}

std::string SplitOffItem(std::string& text, std::string_view delimiters)
{
    return ConsumeFront(text, [&](std::string_view& v) { return SplitOffItem(v, delimiters); });
}
