#pragma once
// Syntax data of the syntax memo: how a line splits into coloured tokens (spaces, keywords, identifiers,
// strings, numbers, comments, symbols, system words) and how a block comment left open at a line's end is
// carried into the next line. Two tables: the Pascal dialect (the memo's default) and SQL.
//
// Lines are read as byte ranges, never past their end: a delimiter of several characters is compared only
// against the bytes the line still has, and a token never ends inside a multi-byte UTF-8 character (bytes
// of 128 and above start no token, so they stay in the run around them).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

enum TDCTokenKind : std::uint8_t {
    tkSpace = 0,       // blanks, and characters that start no other token (tabs, control, non-ASCII)
    tkKeyword = 1,
    tkIdentifier = 2,
    tkString = 3,
    tkNumber = 4,
    tkComment = 5,
    tkSymbol = 6,      // a run of delimiter characters
    tkSystemWord = 7,
};
constexpr int kTokenKindCount = 8;

// One token of a line. Lengths are 32-bit, so that a line of any length is covered without wrapping.
struct TDCToken {
    std::uint8_t Kind = tkSpace;
    std::uint32_t Length = 0;
    bool operator==(const TDCToken&) const = default;
};

// A line of the memo with its tokens: they cover the text from column 0 without gaps, and two adjacent
// tokens never have the same kind.
struct TDCMemoLine {
    std::string Text;
    std::uint32_t EndState = 0;    // the start delimiter of a block comment open at the line's end, else 0
    std::uint32_t StartState = 0;  // the same at the line's start (the previous line's EndState)
    std::vector<TDCToken> Tokens;
};

// A comment delimiter of 1 to 4 characters packed into 32 bits, first character in the lowest byte.
constexpr std::uint32_t PackDelimiter(std::string_view s)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < s.size() && i < 4; ++i) v |= std::uint32_t(static_cast<unsigned char>(s[i])) << (8 * i);
    return v;
}
// Number of characters of a packed delimiter (0 for none).
int DelimiterLength(std::uint32_t delimiter);
// True when the packed delimiter stands at Pos of Line (whole, inside the line).
bool DelimiterAt(std::string_view Line, std::size_t Pos, std::uint32_t delimiter);

class TDCCustomSyntaxData {
public:
    TDCCustomSyntaxData();
    virtual ~TDCCustomSyntaxData() = default;

    // After a token is scanned: the start delimiter of a block comment still open at the line's end, else 0.
    std::uint32_t CommentState = 0;

    // Word lists: upper-case words, each with one blank before and after (" SELECT FROM ").
    const std::string& KeyWords() const { return keyWords_; }
    const std::string& SystemWords() const { return systemWords_; }
    void SetKeyWords(std::string Value);
    void SetSystemWords(std::string Value);

    std::string Delimiters;      // characters that make symbol runs (and end words)
    std::string StringStarts;    // characters that open a string
    std::string NumberPrefixes;  // characters that open a number besides the digits
    std::uint32_t BlockComment1Start = 0, BlockComment1End = 0;
    std::uint32_t BlockComment2Start = 0, BlockComment2End = 0;
    std::uint32_t LineComment1 = 0, LineComment2 = 0;

    virtual bool IsWordChar(char Ch, bool First) const;
    // A number or a string token at Pos of Line; Token.Length set, true when a token was read.
    virtual bool ReadNumberToken(std::string_view Line, std::size_t Pos, TDCToken& Token);
    virtual bool ReadStringToken(std::string_view Line, std::size_t Pos, TDCToken& Token);
    // A blank or a delimiter character (word movement of the memo).
    bool IsBreakChar(char Ch) const;

    bool IsDelimiter(char Ch) const { return delimiterSet_[static_cast<unsigned char>(Ch)]; }
    bool IsStringStart(char Ch) const { return StringStarts.find(Ch) != std::string::npos; }
    bool IsNumberPrefix(char Ch) const { return NumberPrefixes.find(Ch) != std::string::npos; }
    // The kind of a word: keyword, system word or identifier.
    TDCTokenKind WordKind(std::string_view Word) const;
    // Call after changing Delimiters.
    void DelimitersChanged();

protected:
    // Quoted string from Pos to the next equal character (included), or to the line's end; with PairQuotes
    // two single quotes inside are passed over as one pair.
    std::size_t QuotedLength(std::string_view Line, std::size_t Pos, bool PairQuotes) const;
    // A decimal number of integer, fraction and exponent parts; a sign only before its part's first digit.
    static std::size_t DecimalLength(std::string_view Line, std::size_t Pos);
    static std::size_t HexLength(std::string_view Line, std::size_t Pos);

private:
    static std::unordered_set<std::string> WordSet(const std::string& list);
    std::string keyWords_, systemWords_;
    std::unordered_set<std::string> keyWordSet_, systemWordSet_;
    // Which (first character, length) pairs occur in either list: most identifiers are ruled out by it
    // before any lookup.
    bool shapes_[128][32] = {};
    void RebuildShapes();
    bool delimiterSet_[256] = {};
};

class TDCDelphiSyntaxData : public TDCCustomSyntaxData {
public:
    TDCDelphiSyntaxData();
    bool ReadNumberToken(std::string_view Line, std::size_t Pos, TDCToken& Token) override;
    bool ReadStringToken(std::string_view Line, std::size_t Pos, TDCToken& Token) override;
};

class TDCSQLSyntaxData : public TDCCustomSyntaxData {
public:
    TDCSQLSyntaxData();
    bool ReadNumberToken(std::string_view Line, std::size_t Pos, TDCToken& Token) override;
    bool ReadStringToken(std::string_view Line, std::size_t Pos, TDCToken& Token) override;
};

// The class a memo makes its syntax data from.
using TDCSyntaxDataClass = std::unique_ptr<TDCCustomSyntaxData> (*)();
template <class T> std::unique_ptr<TDCCustomSyntaxData> SyntaxDataClass() { return std::make_unique<T>(); }

extern const char kDelphiKeyWords[];
extern const char kSQLKeyWords[];
extern const char kSQLSystemWords[];
extern const char kSyntaxDelimiters[];

// Scans one token at Pos; false at the end of the line.
bool NextSyntaxToken(TDCCustomSyntaxData& Data, std::string_view Line, std::size_t Pos, TDCToken& Token);
// A comment token from Pos to the end delimiter belonging to StartDelimiter (searched after the start
// delimiter with SkipStart), or to the line's end with CommentState := StartDelimiter.
void ReadBlockComment(TDCCustomSyntaxData& Data, std::string_view Line, std::size_t Pos,
                      std::uint32_t StartDelimiter, bool SkipStart, TDCToken& Token);
// Rebuilds the line's tokens and EndState from its StartState.
void TokenizeLine(TDCCustomSyntaxData& Data, TDCMemoLine& Line);
