/*
 * Converts between byte columns and screen cells of a UTF-8 line, with a few scanning and trimming
 * helpers beside it. The conversions rest on knowing where a character starts: IsOnTrailByte looks
 * back for a lead byte that claims the given byte, CharLengthAt counts forward with it, and
 * CharCodeAt decodes the sequence so that its width can be judged. CellColumn and TextColumnOfCell
 * walk the line from its start by these rules, but skip the walk when bytes and cells coincide.
 * Nothing is kept between calls.
 */
#include "editor/text_columns.h"

#include "platform/core/display_width.h"

#include <algorithm>

namespace {

// Bytes of the UTF-8 sequence a lead byte starts (1 for a byte that starts none).
int SequenceLength(unsigned char lead)
{
    // C0 and C1 could only start overlong forms, so they count as leading nothing. F5 to F7 pass
    // as four-byte leads here, and CharCodeAt rejects them later because their values exceed
    // 0x10FFFF.
    return lead >= 0xF0 && lead <= 0xF7 ? 4 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 1;
}

} // namespace

int CharCells(char32_t code)
{
    return IsWideChar(code) ? 2 : 1;
}

char32_t CharCodeAt(std::string_view line, int column)
{
    if (column < 1 || column > static_cast<int>(line.size()))
        return 0xFFFD;
    const unsigned char lead = static_cast<unsigned char>(line[static_cast<std::size_t>(column - 1)]);
    if (lead < 0x80)
        return lead;
    // The length found in the line must equal the length the lead promises: E4 B8 followed by "a"
    // gives 2 against 3, so the sequence is cut.
    const int length = CharLengthAt(line, column);
    if (length == 1 || length != SequenceLength(lead))
        return 0xFFFD;  // a stray continuation byte, a byte that leads nothing, or a cut sequence
    // The shift leaves just the payload bits of the lead, 0x0F for three bytes. E4 B8 AD gives 4,
    // then 0x138, then 0x4E2D.
    char32_t code = lead & (0x7F >> length);
    for (int k = 1; k < length; ++k)
        code = (code << 6) | (static_cast<unsigned char>(line[static_cast<std::size_t>(column - 1 + k)]) & 0x3F);
    // The smallest value that needs this many bytes. E0 80 80 decodes to 0, below 0x800, and is
    // refused as overlong; surrogate values are refused as well.
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0xFFFD;
    return code;
}

bool IsOnTrailByte(std::string_view line, int column)
{
    // Only a byte that a lead byte before it claims continues a character; a stray continuation byte (as
    // in text of a single-byte code page) is a character of its own.
    if (column < 2 || column > static_cast<int>(line.size()) || !IsTrailByte(static_cast<unsigned char>(line[column - 1])))
        return false;
    // Three steps back suffice because a sequence has at most four bytes. The first non-trail byte
    // decides: E4 claims the bytes at distance 1 and 2, but not one at distance 3.
    for (int distance = 1; distance <= 3 && column - 1 - distance >= 0; ++distance) {
        const unsigned char c = static_cast<unsigned char>(line[column - 1 - distance]);
        if (!IsTrailByte(c))
            return distance < SequenceLength(c);
    }
    return false;
}

int CharLengthAt(std::string_view line, int column)
{
    const int size = static_cast<int>(line.size());
    if (column < 1 || column > size)
        return 1;
    int n = 1;
    // Expects `column` at a character's start; from the middle of one it counts just the bytes
    // that remain.
    while (column + n <= size && IsOnTrailByte(line, column + n))
        ++n;
    return n;
}

int CharLengthBefore(std::string_view line, int column)
{
    const int size = static_cast<int>(line.size());
    if (column <= 1 || column - 1 > size)
        return 1;
    int n = 1;
    // For "a" and a three-byte character, column 5 steps back over bytes 4 and 3 and stops at the
    // lead in 2, giving 3.
    while (column - n > 1 && IsOnTrailByte(line, column - n))
        ++n;
    return n;
}

namespace {

// Cells before 1-based text column `column` of a line; `column` may lie past the end.
int CellsBefore(std::string_view line, int column, int tabWidth)
{
    const int width = EffectiveTabWidth(tabWidth);
    const int size = static_cast<int>(line.size());
    // A column below 1 counts no cells, and the part beyond the text is added at the return.
    const int inside = std::clamp(column - 1, 0, size);
    int cells = 0;
    for (int i = 0; i < inside; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        // A tab at 5 cells with width 4 adds 3 and reaches 8; one already on a stop adds the full
        // width.
        if (c == '\t')
            cells += width - cells % width;
        else if (c < 0x80)
            ++cells;
        else if (!IsTrailByte(c) || !IsOnTrailByte(line, i + 1))
            cells += CharCells(CharCodeAt(line, i + 1));
    }
    return cells + std::max(0, column - 1 - size);
}

// Without tabs and non-ASCII bytes each byte fills one cell, so the callers can hand back their
// argument unchanged, even past the end.
bool IsPlain(std::string_view line)
{
    for (const char ch : line) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\t' || c >= 0x80)
            return false;
    }
    return true;
}

} // namespace

int CellColumn(std::string_view line, int column, int tabWidth)
{
    if (IsPlain(line))
        return column;
    return CellsBefore(line, column, tabWidth) + 1;
}

int CellLength(std::string_view line, int tabWidth)
{
    return CellsBefore(line, static_cast<int>(line.size()) + 1, tabWidth);
}

int TextColumnOfCell(std::string_view line, int cell, int tabWidth)
{
    if (cell < 1)
        return 1;
    if (IsPlain(line))
        return cell;
    const int width = EffectiveTabWidth(tabWidth);
    const int size = static_cast<int>(line.size());
    int cells = 0;  // cells before byte i
    for (int i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (IsTrailByte(c) && IsOnTrailByte(line, i + 1))
            continue;
        if (cells + 1 == cell)
            return i + 1;
        const int next = c == '\t' ? cells + width - cells % width : c < 0x80 ? cells + 1 : cells + CharCells(CharCodeAt(line, i + 1));
        // The wanted cell lies inside this character. For a tab of width 8 at the line's start,
        // cell 4 gives 6 < 8 and goes left, while cell 5 gives 8 >= 8 and goes right.
        if (next + 1 > cell) {
            // Inside a tab or a wide character: the nearer boundary, the right one on a tie.
            const int right = i + CharLengthAt(line, i + 1) + 1;
            return (cell - 1 - cells) * 2 >= (next - cells) ? right : i + 1;
        }
        cells = next;
    }
    // For "ab" and a tab of width 4, `cells` ends at 4, so cell 5 maps to column 4 and cell 7 to
    // column 6.
    return size + 1 + (cell - 1 - cells);
}

namespace {

std::string SingleBlankConverter(std::string_view line, int)
{
    std::string result(line);
    std::replace(result.begin(), result.end(), '\t', ' ');
    return result;
}

std::string GeneralConverter(std::string_view line, int tabWidth)
{
    const std::size_t firstTab = line.find('\t');
    if (firstTab == std::string_view::npos)
        return std::string(line);
    std::string result;
    result.reserve(line.size() + 16);
    // Counts screen cells, not bytes, so that a tab after a wide character reaches the same stop
    // as in CellsBefore.
    std::size_t cells = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        if (ch == '\t') {
            // Needs a width of at least 1 to avoid dividing by zero; ChooseTabConverter sends just
            // widths of 2 and more here.
            const std::size_t blanks = static_cast<std::size_t>(tabWidth) - cells % static_cast<std::size_t>(tabWidth);
            result.append(blanks, ' ');
            cells += blanks;
        } else {
            result.push_back(ch);
            const int column = static_cast<int>(i) + 1;
            if (static_cast<unsigned char>(ch) < 0x80)
                ++cells;
            else if (!IsOnTrailByte(line, column))
                cells += static_cast<std::size_t>(CharCells(CharCodeAt(line, column)));
        }
    }
    return result;
}

} // namespace

TzvTabConverter ChooseTabConverter(int tabWidth)
{
    if (tabWidth <= 1)
        return &SingleBlankConverter;
    return &GeneralConverter;  // the power-of-two case computes the same stops
}

std::string ExpandTabs(std::string_view line, int tabWidth)
{
    return ChooseTabConverter(tabWidth)(line, tabWidth);
}

// The set is tested byte by byte, so the bytes of a multi-byte character are looked up separately.
int ScanCharSetForward(std::string_view text, int start, const TzvCharSet& chars)
{
    const int size = static_cast<int>(text.size());
    if (start < 1 || start > size)
        return 0;
    for (int i = start; i <= size; ++i)
        if (chars.test(static_cast<unsigned char>(text[i - 1])))
            return i;
    return 0;
}

int ScanCharSetBackward(std::string_view text, int start, const TzvCharSet& chars)
{
    const int size = static_cast<int>(text.size());
    if (start < 1 || start > size)
        return 0;
    for (int i = start; i >= 1; --i)
        if (chars.test(static_cast<unsigned char>(text[i - 1])))
            return i;
    return 0;
}

std::size_t LineEndOf(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\0' || text[i] == '\n' || text[i] == '\r')
            return i;
    return text.size();
}

std::string TrimRight(std::string_view text)
{
    std::size_t end = text.size();
    // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed, and
    // the end of a UTF-8 character would be trimmed off.
    while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= 32)
        --end;
    return std::string(text.substr(0, end));
}
