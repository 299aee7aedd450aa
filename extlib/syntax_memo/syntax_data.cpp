/*
 * Splits a line of text into coloured tokens and carries a block comment left open at one line's
 * end into the next. TokenizeLine drives the work: it first finishes a comment named by the line's
 * StartState, then calls NextSyntaxToken until the text runs out, merging neighbours of one kind.
 * The scanner tests each position in a fixed order and leaves numbers and strings to virtual
 * readers that the Pascal and SQL tables override. CommentState in the syntax data is the shared
 * channel: ReadBlockComment sets it, and the caller must read it before the next token is scanned.
 * Word lists become hash sets with a small filter table in front.
 */
#include "extlib/syntax_memo/syntax_data.h"

#include <algorithm>

// The lists keep their words as they were always written (misspellings included): a word is looked up
// exactly, and entries holding characters that end a word ("CONCAT(", "NOW()") can never match.
const char kDelphiKeyWords[] =
    " AND ARRAY AS ASM BEGIN CASE CLASS CONST CONSTRUCTOR DESTRUCTOR DISPINTERFACE DIV DO DOWNTO ELSE END"
    " EXCEPT EXPORTS FILE FINALIZATION FINNALY FOR FUNCTION GOTO IF IMPLEMENTATION IN INHERITED INITIALIZATION"
    " INLINE INTERFACE IS LABEL LIBRARY MOD NIL NOT OBJECT OF OR OUT PACKED PROCEDURE PROGRAM PROPERTY RAISE"
    " RECORD REPEAT RESOURCESTRING SET SHL SHR STRING THEN THREADVAR TO TRY TYPE UNIT UNTIL USES VAR WHILE WITH"
    " XOR MESSAGE PRIVATE PROTECTED PUBLIC PUBLISHED READ WRITE DEFAULT STORED ON ";

const char kSQLKeyWords[] =
    " ADD ALL ALTER AND ANY AS ASC AUTHORIZATION AVG BACKUP BEGIN BETWEEN BREAK BROWSE BULK BY CASCADE CASE"
    " CHAECK CHECKPOINT CLOSE CLUSTERED COLESCE COLUMN COMMIT COMMITED COMPUTE CONCAT( CONFIRM CONSTRAINT"
    " CONTAINS CONTAINSTABLE CONTINUE CONTROLROW CONVERT COUNT CREATE CROSS CURRENT CURRENT_DATE CURRENT_TIME"
    " CURRENT_TIMESTAMP CURRENT_USER CURSOR DATABASE DATE DBCC DEALLOCATE DECLARE DEFAULT DELETE DENY DESC DISK"
    " DISTINCT DISTRIBUTED DOUBLE DROP DUMMY DUMP ELSE END ERRLVL ERROREXIT EXCEPT EXEC EXECUTE EXISTS EXPLAIN"
    " EXIT FETCH FILE FILLFACTOR FLOPPY FOR FOREIGN FREETEXT FREETEXTTABLE FROM FULL GOTO GRANT GROUP HAVING"
    " HOLDLOCK IDENTITY IDENTITY_INSERT IDENTITYCOL IF INDEX INNER INSERT INTERSECT INTO IS ISOLATION JOIN KEY"
    " KILL LEFT LEVEL LIKE LIMIT LINENO LOAD MAX MIN MIRROREXIT NATIONAL NOCHECK NONCLUSTERED NOT NOW() NULL"
    " NULLIF OF OFF OFFSETS ON ONCE ONLY OPEN OPENDATASOURCE OPENQUERY OPENROWSET OPTION OR ORDER OUTER OVER"
    " PERCENT PERM PERMANENT PIP PLAN PRECISION PRIMARY PRINT PRIVILEGES PROC PROCEDURE PROCESSEXIT PUBLIC"
    " RAISERROR READ READTEXT RECONFIGURE REFERENCES REPEATABLE REPLICATION RESTORE RESTRICT RETURN REVOKE RIGHT"
    " ROLLBACK ROWCOUNT ROWGUIDCOL RULE SAVE SCHEMA SELECT SERIALIZABLE SESSION_USER SET SETUSER SHUTDOWN SOME"
    " STATISTICS SUM SYSTEM_USER TABLE TAPE TEMP TEMPORARY TEXTSIZE THEN TO TOP TRAN TRANSACTION TRIGGER"
    " TRUNCATE TSEQUAL UNCOMMITTED UNION UNIQUE UPDATE UPDATETEXT USE USER VALUES VARYING VIEW WAITFOR WHEN"
    " WHERE WHILE WITH WORK WRITETEXT PREPARE ";

const char kSQLSystemWords[] = " SYSLOGINS SYSOBJECTS SYSCOLUMNS SYSINDEXES SYSUSERS SYSMEMBERS SYSTEM IN ";

// The quotes, # and $ are delimiters too, so the scanner has to try strings and numbers before
// symbols. The underscore is missing because it belongs to words.
const char kSyntaxDelimiters[] = "`~!@#$%^&*()-+=|\\{[}]:;<,>.?/\"'";

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Folds ASCII letters only, independent of the locale; bytes of 128 and above pass unchanged, so a
// UTF-8 word keeps its length.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

// The character a packed delimiter starts with, and its first two as a packed value.
char FirstChar(std::uint32_t d) { return char(d & 0xFF); }

}  // namespace

int DelimiterLength(std::uint32_t delimiter)
{
    // Counts bytes up to the first zero one. "(*" is packed as 0x2A28, giving 0x28, 0x2A, then 0,
    // so the length is 2; the limit of 4 also keeps the shift below 32 bits.
    int n = 0;
    while (n < 4 && ((delimiter >> (8 * n)) & 0xFF) != 0) ++n;
    return n;
}

bool DelimiterAt(std::string_view Line, std::size_t Pos, std::uint32_t delimiter)
{
    const int n = DelimiterLength(delimiter);
    // An unset delimiter (0) matches nowhere, which is how a table switches off a comment form it
    // lacks. The length test must come before the loop, which indexes Line unchecked.
    if (n == 0 || Pos + std::size_t(n) > Line.size()) return false;
    for (int i = 0; i < n; ++i)
        if (static_cast<unsigned char>(Line[Pos + i]) != ((delimiter >> (8 * i)) & 0xFF)) return false;
    return true;
}

// ---------------------------------------------------------------------------------------------------------
TDCCustomSyntaxData::TDCCustomSyntaxData() : Delimiters(kSyntaxDelimiters)
{
    DelimitersChanged();
}

void TDCCustomSyntaxData::DelimitersChanged()
{
    // The table is cleared first so that characters taken out of Delimiters stop counting. The
    // index is cast to unsigned because a plain char may be negative for bytes of 128 and above.
    std::fill(std::begin(delimiterSet_), std::end(delimiterSet_), false);
    for (char c : Delimiters) delimiterSet_[static_cast<unsigned char>(c)] = true;
}

std::unordered_set<std::string> TDCCustomSyntaxData::WordSet(const std::string& list)
{
    std::unordered_set<std::string> words;
    std::size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && list[i] == ' ') ++i;
        std::size_t j = i;
        while (j < list.size() && list[j] != ' ') ++j;
        // Runs of blanks and the trailing blank yield no empty entry, so RebuildShapes can take
        // w[0] as a real first character.
        if (j > i) words.emplace(list.substr(i, j - i));
        i = j;
    }
    return words;
}

void TDCCustomSyntaxData::SetKeyWords(std::string Value)
{
    keyWords_ = std::move(Value);
    keyWordSet_ = WordSet(keyWords_);
    RebuildShapes();
}

void TDCCustomSyntaxData::SetSystemWords(std::string Value)
{
    systemWords_ = std::move(Value);
    systemWordSet_ = WordSet(systemWords_);
    RebuildShapes();
}

void TDCCustomSyntaxData::RebuildShapes()
{
    // Both lists share one table, so a change to either rebuilds it whole: a cell set by the old
    // list may still be needed by the other one.
    for (auto& row : shapes_) std::fill(std::begin(row), std::end(row), false);
    for (const auto* set : {&keyWordSet_, &systemWordSet_})
        for (const std::string& w : *set) {
            const unsigned char c = static_cast<unsigned char>(w[0]);
            // "SELECT" marks row 'S', column 6. First bytes of 128 and above share row 0 and
            // lengths from 31 up share column 31; such collisions cost only a needless lookup,
            // never a missed word.
            shapes_[c < 128 ? c : 0][std::min<std::size_t>(w.size(), 31)] = true;
        }
}

bool TDCCustomSyntaxData::IsWordChar(char Ch, bool First) const
{
    if ((Ch >= 'A' && Ch <= 'Z') || (Ch >= 'a' && Ch <= 'z') || Ch == '_') return true;
    return !First && IsDigit(Ch);
}

bool TDCCustomSyntaxData::IsBreakChar(char Ch) const
{
    return Ch == ' ' || IsDelimiter(Ch);
}

TDCTokenKind TDCCustomSyntaxData::WordKind(std::string_view Word) const
{
    if (Word.empty()) return tkIdentifier;
    const unsigned char first = static_cast<unsigned char>(Upper(Word[0]));
    // The row and column must be worked out exactly as in RebuildShapes, or listed words would be
    // ruled out here. "select" is folded to 'S' with length 6 and goes on to the lookup; a pair
    // not marked returns before any string is copied.
    if (!shapes_[first < 128 ? first : 0][std::min<std::size_t>(Word.size(), 31)]) return tkIdentifier;
    std::string upper(Word);
    for (char& c : upper) c = Upper(c);
    // Keywords are asked first, so a word in both lists is a keyword. The folded word is compared,
    // so a list entry containing lower-case ASCII letters can never match.
    if (keyWordSet_.count(upper)) return tkKeyword;
    if (systemWordSet_.count(upper)) return tkSystemWord;
    return tkIdentifier;
}

bool TDCCustomSyntaxData::ReadNumberToken(std::string_view Line, std::size_t Pos, TDCToken& Token)
{
    // The character at Pos is taken untested, since the scanner has already found it to be a digit
    // or a number prefix. Only digits follow, so "12.5" gives the number "12" and leaves the point
    // to the next token.
    std::size_t i = Pos + 1;
    while (i < Line.size() && IsDigit(Line[i])) ++i;
    Token = {tkNumber, std::uint32_t(i - Pos)};
    return true;
}

bool TDCCustomSyntaxData::ReadStringToken(std::string_view Line, std::size_t Pos, TDCToken& Token)
{
    Token = {tkString, std::uint32_t(QuotedLength(Line, Pos, false))};
    return true;
}

std::size_t TDCCustomSyntaxData::QuotedLength(std::string_view Line, std::size_t Pos, bool PairQuotes) const
{
    const char quote = Line[Pos];
    std::size_t i = Pos + 1;
    while (i < Line.size()) {
        if (Line[i] == quote) {
            // A doubled single quote is stepped over as a pair: in 'it''s' the quotes at 3 and 4
            // are skipped and the one at 6 closes, giving length 7. The bound on i + 1 keeps a
            // quote at the line's end from reading past it.
            if (PairQuotes && quote == '\'' && i + 1 < Line.size() && Line[i + 1] == '\'') {
                i += 2;
                continue;
            }
            return i + 1 - Pos;
        }
        ++i;
    }
    // An unclosed string takes the rest of the line and sets no state, so unlike a block comment
    // it does not run on into the next line.
    return Line.size() - Pos;
}

std::size_t TDCCustomSyntaxData::HexLength(std::string_view Line, std::size_t Pos)
{
    // The prefix at Pos is counted without a test: "$1F" gives 3 and a lone "$" gives 1.
    std::size_t i = Pos + 1;
    while (i < Line.size() && IsHexDigit(Line[i])) ++i;
    return i - Pos;
}

std::size_t TDCCustomSyntaxData::DecimalLength(std::string_view Line, std::size_t Pos)
{
    // A small state machine in which digits and sign describe the current part only and are reset
    // when a new part begins. "1.5e-3" passes through Integer, Fraction and Exponent and gives 6;
    // in "1+2" the sign comes after a digit, so the number ends with length 1.
    enum { Integer, Fraction, Exponent } part = Integer;
    bool digits = false, sign = false;
    std::size_t i = Pos;
    for (; i < Line.size(); ++i) {
        const char c = Line[i];
        if (IsDigit(c)) {
            digits = true;
        } else if ((c == '+' || c == '-') && !digits && !sign) {
            sign = true;
        } else if (c == '.' && part == Integer) {
            part = Fraction;
            digits = sign = false;
        } else if ((c == 'E' || c == 'e') && part != Exponent && digits) {
            part = Exponent;
            digits = sign = false;
        } else {
            break;
        }
    }
    return i - Pos;
}

// ---------------------------------------------------------------------------------------------------------
TDCDelphiSyntaxData::TDCDelphiSyntaxData()
{
    // The base constructor has already built the delimiter table. No system words are set and
    // LineComment2 stays 0, so neither takes part in scanning.
    SetKeyWords(kDelphiKeyWords);
    StringStarts = "#'";
    NumberPrefixes = "$";
    BlockComment1Start = PackDelimiter("{");
    BlockComment1End = PackDelimiter("}");
    BlockComment2Start = PackDelimiter("(*");
    BlockComment2End = PackDelimiter("*)");
    LineComment1 = PackDelimiter("//");
}

bool TDCDelphiSyntaxData::ReadNumberToken(std::string_view Line, std::size_t Pos, TDCToken& Token)
{
    Token = {tkNumber, std::uint32_t(Line[Pos] == '$' ? HexLength(Line, Pos) : DecimalLength(Line, Pos))};
    return true;
}

bool TDCDelphiSyntaxData::ReadStringToken(std::string_view Line, std::size_t Pos, TDCToken& Token)
{
    // Character codes need their own scan, because QuotedLength would treat # as an opening quote
    // and search for the next #. "#13#10" is read as two strings of length 3, which AppendToken
    // joins into one of 6.
    if (Line[Pos] == '#' && Pos + 1 < Line.size() && IsDigit(Line[Pos + 1])) {
        std::size_t i = Pos + 1;
        while (i < Line.size() && IsDigit(Line[i])) ++i;
        Token = {tkString, std::uint32_t(i - Pos)};
        return true;
    }
    Token = {tkString, std::uint32_t(QuotedLength(Line, Pos, true))};
    return true;
}

TDCSQLSyntaxData::TDCSQLSyntaxData()
{
    SetKeyWords(kSQLKeyWords);
    SetSystemWords(kSQLSystemWords);
    StringStarts = "#'\"";
    NumberPrefixes = "$";
    // Block comment 2 is left at 0, so only this one pair can open a comment that spans lines.
    BlockComment1Start = PackDelimiter("/*");
    BlockComment1End = PackDelimiter("*/");
    LineComment1 = PackDelimiter("--");
}

bool TDCSQLSyntaxData::ReadNumberToken(std::string_view Line, std::size_t Pos, TDCToken& Token)
{
    Token = {tkNumber, std::uint32_t(Line[Pos] == '$' ? HexLength(Line, Pos) : DecimalLength(Line, Pos))};
    return true;
}

bool TDCSQLSyntaxData::ReadStringToken(std::string_view Line, std::size_t Pos, TDCToken& Token)
{
    // Pairing concerns single quotes only; a string opened by another character ends at the next
    // equal one.
    Token = {tkString, std::uint32_t(QuotedLength(Line, Pos, true))};
    return true;
}

// ---------------------------------------------------------------------------------------------------------
namespace {

// The start delimiter of block comment 1 or 2 standing at Pos, else 0.
std::uint32_t BlockCommentAt(const TDCCustomSyntaxData& d, std::string_view Line, std::size_t Pos)
{
    // The start delimiter itself is returned as the comment's identity, and ReadBlockComment later
    // picks the matching end from it, possibly on a later line.
    if (DelimiterAt(Line, Pos, d.BlockComment1Start)) return d.BlockComment1Start;
    if (DelimiterAt(Line, Pos, d.BlockComment2Start)) return d.BlockComment2Start;
    return 0;
}

bool LineCommentAt(const TDCCustomSyntaxData& d, std::string_view Line, std::size_t Pos)
{
    return DelimiterAt(Line, Pos, d.LineComment1) || DelimiterAt(Line, Pos, d.LineComment2);
}

// Whether the characters at Pos start a comment delimiter as its single character or its first two.
bool StartsCommentPrefix(std::uint32_t d, std::string_view Line, std::size_t Pos)
{
    const int n = DelimiterLength(d);
    if (n == 0) return false;
    if (n == 1) return Line[Pos] == FirstChar(d);
    // Longer delimiters are judged by their first two characters, so a symbol run already stops
    // where only the beginning of a three- or four-character delimiter stands.
    return DelimiterAt(Line, Pos, d & 0xFFFF);
}

std::size_t SymbolLength(const TDCCustomSyntaxData& d, std::string_view Line, std::size_t Pos)
{
    // The first character is taken untested because NextSyntaxToken has already ruled out a
    // comment, string or number there. Later ones must be checked, or the run would swallow what
    // follows: in the Pascal text ":=(*" it stops before "(*" with length 2.
    std::size_t i = Pos + 1;
    while (i < Line.size() && d.IsDelimiter(Line[i])) {
        if (d.IsStringStart(Line[i])) break;
        if (StartsCommentPrefix(d.BlockComment1Start, Line, i) || StartsCommentPrefix(d.BlockComment2Start, Line, i) ||
            StartsCommentPrefix(d.LineComment1, Line, i) || StartsCommentPrefix(d.LineComment2, Line, i))
            break;
        ++i;
    }
    return i - Pos;
}

}  // namespace

void ReadBlockComment(TDCCustomSyntaxData& Data, std::string_view Line, std::size_t Pos,
                      std::uint32_t StartDelimiter, bool SkipStart, TDCToken& Token)
{
    // Each form closes only with its own end, so a "}" inside a Pascal "(*" comment is plain text.
    const std::uint32_t end =
        StartDelimiter == Data.BlockComment2Start && Data.BlockComment2Start != 0 ? Data.BlockComment2End
                                                                                  : Data.BlockComment1End;
    const int endLength = DelimiterLength(end);
    // Searching behind the start delimiter keeps the two from sharing a character: in "(*)" the
    // search begins at column 2, so the star at column 1 cannot close the comment it opened.
    std::size_t i = SkipStart ? Pos + std::size_t(DelimiterLength(StartDelimiter)) : Pos;
    Data.CommentState = 0;
    // Adding to i rather than subtracting from the size avoids unsigned wrap-around on lines
    // shorter than the delimiter. Without an end delimiter the loop is skipped and the comment
    // stays open.
    for (; endLength > 0 && i + std::size_t(endLength) <= Line.size(); ++i)
        if (DelimiterAt(Line, i, end)) {
            Token = {tkComment, std::uint32_t(i + std::size_t(endLength) - Pos)};
            return;
        }
    Token = {tkComment, std::uint32_t(Line.size() - Pos)};
    // Also reached on an empty line, where the token has length 0 but the state is still set, so
    // an open comment passes through blank lines.
    Data.CommentState = StartDelimiter;
}

bool NextSyntaxToken(TDCCustomSyntaxData& Data, std::string_view Line, std::size_t Pos, TDCToken& Token)
{
    Data.CommentState = 0;
    if (Pos >= Line.size()) return false;
    if (Line[Pos] == ' ') {
        std::size_t i = Pos;
        while (i < Line.size() && Line[i] == ' ') ++i;
        Token = {tkSpace, std::uint32_t(i - Pos)};
        return true;
    }
    // q walks over characters that start nothing, such as tabs or non-ASCII bytes. When a token
    // start turns up behind such a run, the run is cut there and the next call reads the token
    // from its own Pos; a tab followed by "x" gives a space token of length 1 first.
    std::size_t q = Pos;
    for (; q < Line.size(); ++q) {
        const char c = Line[q];
        // Comments go first because their opening characters are delimiters as well and would
        // otherwise be read as symbols.
        if (std::uint32_t start = BlockCommentAt(Data, Line, q)) {
            if (q > Pos) break;
            ReadBlockComment(Data, Line, Pos, start, true, Token);
            return true;
        }
        if (LineCommentAt(Data, Line, q)) {
            if (q > Pos) break;
            Token = {tkComment, std::uint32_t(Line.size() - Pos)};
            return true;
        }
        if (Data.IsStringStart(c)) {
            if (q > Pos) break;
            return Data.ReadStringToken(Line, Pos, Token);
        }
        if (IsDigit(c) || Data.IsNumberPrefix(c)) {
            if (q > Pos) break;
            return Data.ReadNumberToken(Line, Pos, Token);
        }
        if (Data.IsDelimiter(c)) {
            if (q > Pos) break;
            Token = {tkSymbol, std::uint32_t(SymbolLength(Data, Line, Pos))};
            return true;
        }
        if (Data.IsWordChar(c, true)) {
            if (q > Pos) break;
            std::size_t i = Pos + 1;
            while (i < Line.size() && Data.IsWordChar(Line[i], false)) ++i;
            Token = {std::uint8_t(Data.WordKind(Line.substr(Pos, i - Pos))), std::uint32_t(i - Pos)};
            return true;
        }
    }
    // Each break above requires q > Pos, and a loop that runs out has passed at least one
    // character, so this token is never empty.
    Token = {tkSpace, std::uint32_t(q - Pos)};
    return true;
}

namespace {

void AppendToken(std::vector<TDCToken>& tokens, const TDCToken& t)
{
    // Dropping empty tokens and joining equal neighbours here keeps the line's token list in the
    // form TDCMemoLine promises; a tab and the blank after it become one space token.
    if (t.Length == 0) return;
    if (!tokens.empty() && tokens.back().Kind == t.Kind)
        tokens.back().Length += t.Length;
    else
        tokens.push_back(t);
}

}  // namespace

void TokenizeLine(TDCCustomSyntaxData& Data, TDCMemoLine& Line)
{
    Line.Tokens.clear();
    // clear() keeps the capacity, so the reserve happens only for a line without a buffer and
    // later runs reuse it.
    if (Line.Tokens.capacity() == 0) Line.Tokens.reserve(16);
    Line.EndState = 0;
    const std::string_view text(Line.Text);
    std::size_t pos = 0;
    if (Line.StartState != 0) {
        TDCToken t;
        // The start delimiter stands on an earlier line, so the search for the end begins at
        // column 0. After a line ending in an open "{", the text "c} d" starts with a comment of
        // length 2 and normal scanning resumes at column 2.
        ReadBlockComment(Data, text, 0, Line.StartState, false, t);
        AppendToken(Line.Tokens, t);
        pos = t.Length;
        if (Data.CommentState != 0) {
            Line.EndState = Line.StartState;
            return;
        }
    }
    TDCToken t;
    while (NextSyntaxToken(Data, text, pos, t)) {
        if (t.Length == 0) break;  // a reader that consumed nothing would never advance
        AppendToken(Line.Tokens, t);
        pos += t.Length;
        // Only an unclosed block comment leaves the state set, and that token reaches the line's
        // end, so no later token can follow and clear it.
        if (t.Kind == tkComment && Data.CommentState != 0) Line.EndState = Data.CommentState;
    }
}
