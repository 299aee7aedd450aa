#pragma once
// Token scanners shared by the SQL analysis, the filter expressions, the script splitting and the update
// statements. Every scanner takes the text in-out and removes what it returns from the front.
//
// Each reader comes twice: over a std::string (the text is shortened) and over a std::string_view (the view
// is advanced, nothing is copied) for callers that walk long texts such as scripts.
#include <array>
#include <string>
#include <string_view>
#include <vector>

// The kind of a token, as the scanners return it.
enum TTokenKind : unsigned char {
    tkEnd = 0,       // the text held nothing but blanks and tabs
    tkDelimiter = 1, // one character of the delimiter set (line feed and carriage return included), or a
                     // control character other than the tab: neither can stand in a name
    tkNumber = 2,    // a run that begins with a digit
    tkWord = 3,      // any other run; also a backquoted name, backquotes included
    tkQuoted = 4,    // a text in single or double quotes, quotes included
    tkKeyword = 5,   // a word found in the caller's keyword list (ReadTokenOrKeyword only)
};

namespace token_detail {

enum : unsigned char { kDelimiter = 1, kQuote = 2, kNameQuote = 4, kControl = 8 };

constexpr std::array<unsigned char, 256> MakeCharClasses()
{
    std::array<unsigned char, 256> classes{};
    for (const char c : std::string_view(" \n\r.:;,+-<>/*%^=()[]|&~@#$\\{}!?"))
        classes[static_cast<unsigned char>(c)] |= kDelimiter;
    classes['\''] |= kQuote;
    classes['"'] |= kQuote;
    classes['`'] |= kNameQuote;
    for (int c = 0; c < ' '; ++c)
        classes[c] |= kControl;
    classes[0x7F] |= kControl;
    return classes;
}

// One look-up per character: the scanners ask these for every byte of long texts.
inline constexpr std::array<unsigned char, 256> kCharClasses = MakeCharClasses();

constexpr bool HasClass(char c, unsigned char classes)
{
    return (kCharClasses[static_cast<unsigned char>(c)] & classes) != 0;
}

} // namespace token_detail

// The delimiter set: blank, line feed, carriage return and . : ; , + - < > / * % ^ = ( ) [ ] | & ~ @ # $ \ { } ! ?
// The backquote is not a delimiter: it opens a quoted name that is read as one token.
constexpr bool IsTokenDelimiter(char c) { return token_detail::HasClass(c, token_detail::kDelimiter); }
constexpr bool IsTokenDigit(char c) { return c >= '0' && c <= '9'; }
// The single and the double quote.
constexpr bool IsQuoteChar(char c) { return c == '\'' || c == '"'; }
// The backquote, which encloses a name (doubled inside the name).
constexpr bool IsNameQuoteChar(char c) { return c == '`'; }
// A control character (below the blank, or DEL): it can stand in no unquoted name or number, so a word ends
// there as at a delimiter (the server reads "BY<NUL>" as BY followed by something else).
constexpr bool IsControlChar(char c) { return token_detail::HasClass(c, token_detail::kControl); }
// A character that can stand in an unquoted name or number: no delimiter, quote, tab or control character.
constexpr bool IsWordChar(char c)
{
    using namespace token_detail;
    return !HasClass(c, kDelimiter | kQuote | kNameQuote | kControl);
}

// Runs a reader over a view of `text` and removes what it consumed from the front, once: the std::string form
// of every view-based reader.
template <class Reader>
auto ConsumeFront(std::string& text, Reader reader)
{
    std::string_view view(text);
    auto result = reader(view);
    text.erase(0, text.size() - view.size());
    return result;
}

// Skips blanks and tabs, then reads one token: a delimiter or a control character, a quoted text (a backslash
// escapes the next character, so 'C:\\' ends at its last quote), a backquoted name (`` inside stays part of it),
// or a run up to the next delimiter, quote or control character. A tab inside a run belongs to the run. An
// unterminated quote runs to the end.
TTokenKind ReadToken(std::string& text, std::string& token);
TTokenKind ReadToken(std::string_view& text, std::string& token);
// The same, with the token a view into the text (nothing is copied).
TTokenKind ReadToken(std::string_view& text, std::string_view& token);

// ReadToken, skipping tokens that begin with a line feed or a carriage return.
TTokenKind ReadTokenSkipBreaks(std::string& text, std::string& token);
TTokenKind ReadTokenSkipBreaks(std::string_view& text, std::string& token);

// ReadTokenSkipBreaks, joining 12.5 into one number, and returning tkKeyword with the position of the first
// entry of `keywords` that equals a word exactly (case-sensitive); index is -1 otherwise.
TTokenKind ReadTokenOrKeyword(std::string& text, const std::vector<std::string>& keywords, std::string& token,
                              int& index);
TTokenKind ReadTokenOrKeyword(std::string_view& text, const std::vector<std::string>& keywords,
                              std::string& token, int& index);

// ReadTokenSkipBreaks, reading "[any name]" as one word without its brackets. For "[" without a closing "]"
// the token is empty (kind tkWord) and only the "[" is consumed.
TTokenKind NextNameToken(std::string& text, std::string& token);
TTokenKind NextNameToken(std::string_view& text, std::string& token);

// Puts a non-empty token back at the front of the text (the blanks skipped before it are not restored).
void PushBackToken(std::string& text, const std::string& token);

// Removes an opening single or double quote and, when the text ends with the same quote, the closing one;
// quotes inside are left as they are. A backquoted name loses its backquotes and its doubled backquotes
// become single ones, so the result is exactly the name. Other texts are returned unchanged.
std::string UnquoteText(std::string_view text);

// "[name]" becomes name (a missing "]" is tolerated); any other text goes through UnquoteText.
std::string UnbracketName(std::string_view text);

// Skips delimiter characters (any character of `delimiters`), returns the run up to the next one and removes
// both from the text; the delimiter that ended the word stays at the front.
std::string SplitOffWord(std::string& text, std::string_view delimiters);
std::string SplitOffWord(std::string_view& text, std::string_view delimiters);

// Like SplitOffWord, but a quoted text or backquoted name is one item up to its closing quote (inclusive),
// and "(" runs to the matching ")" counting nested parentheses and stepping over quoted texts inside.
// Unterminated quotes and unbalanced parentheses run to the end of the text.
std::string SplitOffItem(std::string& text, std::string_view delimiters);
std::string SplitOffItem(std::string_view& text, std::string_view delimiters);
