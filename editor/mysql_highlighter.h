#pragma once
// The MySQL highlighter: splits a line into comments, words, numbers, blanks, strings and symbols.
#include <array>
#include <string_view>
#include <vector>

#include "editor/highlighter.h"

enum TMySqlTokenKind : std::uint8_t {
    mtkComment = 0,
    mtkIdentifier = 1,
    mtkKey = 2,
    mtkNull = 3,  // end of line
    mtkNumber = 4,
    mtkSpace = 5,
    mtkString = 6,
    mtkSymbol = 7,
    mtkUnknown = 8,
};

// Attribute names, the keys of the attribute list (and so its order).
inline constexpr const char* SYNS_AttrComment = "Comment";
inline constexpr const char* SYNS_AttrIdentifier = "Identifier";
inline constexpr const char* SYNS_AttrReservedWord = "Reserved word";
inline constexpr const char* SYNS_AttrNumber = "Number";
inline constexpr const char* SYNS_AttrSpace = "Space";
inline constexpr const char* SYNS_AttrString = "String";
inline constexpr const char* SYNS_AttrSymbol = "Symbol";
inline constexpr const char* SYNS_FilterSQL = "SQL files (*.sql,*.qry)|*.sql,*.qry";

// The scanner's range: 2 at the start of a text, 0 once any "*/" has been scanned. No routine reads
// it, so a line's tokens never depend on the lines before it.
constexpr TzvRange kMySqlRangeStart = 2;
constexpr TzvRange kMySqlRangeAfterCommentEnd = 0;

class TlbMySqlSyn : public TzvCustomHighLighter {
public:
    TlbMySqlSyn();

    void IdentifierCharSet(TzvCharSet& chars) const override;
    TzvHighLightAttributes* StandardAttribute(int index) const override;
    unsigned CapabilityFlags() const override { return TzvCustomHighLighter::CapabilityFlags() + 4; }
    std::string SyntaxName() const override { return "MySQL"; }

    bool AtLineEnd() const override { return tokenKind_ == mtkNull; }
    TzvRange CurrentRange() const override { return range_; }
    void TokenText(std::string& text) const override;
    TzvHighLightAttributes* TokenAttribute() const override;
    int TokenKind() const override;
    int TokenStart() const override { return tokenStart_; }
    void NextToken() override;
    void BeginLine(const char* text, int lineIndex) override;
    void RestoreRange(TzvRange range) override { range_ = static_cast<std::uint8_t>(range); }
    void ClearRange() override { range_ = kMySqlRangeStart; }
    // Only the range matters at the line's end, so words are skipped without being classified.
    void ScanToLineEnd() override;
    // Only a "*/" moves the range, and only once: most lines are answered without being scanned.
    TzvRange RangeAfterLine(const char* text, int lineIndex, TzvRangeFlow* flow = nullptr) override;

    // A word run starting at `word` (identifier characters only) as keyword or identifier.
    static TMySqlTokenKind IdentifierKind(const char* word, int* length = nullptr);
    // The sum of the run's letter values; above 265 no keyword can match.
    static int KeywordHash(const char* word, int& length);
    // The candidate words of one hash value (empty for most).
    static const std::vector<std::string_view>& KeywordBucket(int hash);
    // Every keyword, in alphabetical order.
    static const std::vector<std::string_view>& Keywords();

    TzvHighLightAttributes* CommentAttri;
    TzvHighLightAttributes* IdentifierAttri;
    TzvHighLightAttributes* KeyAttri;
    TzvHighLightAttributes* NumberAttri;
    TzvHighLightAttributes* SpaceAttri;
    TzvHighLightAttributes* StringAttri;
    TzvHighLightAttributes* SymbolAttri;

private:
    // Runs the scanning routine of the character at the scan position.
    void ScanToken();
    void NullProc();
    void SpaceProc();
    void LFProc();
    void CRProc();
    void StringProc();
    void HashCommentProc();
    void SlashProc();
    void StarProc();
    void LowerProc();
    void GreaterProc();
    void BarProc();
    void SymbolProc();
    void NumberProc();
    void IdentProc();
    void UnknownProc();

    unsigned char At(int pos) const { return static_cast<unsigned char>(line_[pos]); }

    std::uint8_t range_ = kMySqlRangeStart;
    const char* line_ = "";
    int lineIndex_ = 0;
    int run_ = 0;        // scan position
    int tokenStart_ = 0;
    std::uint8_t tokenKind_ = mtkNull;
    bool classifyWords_ = true;
};
