#include "editor/text_columns.h"

#include <algorithm>

namespace {

// Bytes of the UTF-8 sequence a lead byte starts (1 for a byte that starts none).
int SequenceLength(unsigned char lead)
{
    return lead >= 0xF0 && lead <= 0xF7 ? 4 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 1;
}

// East Asian Width W and F: the characters a terminal gives two cells.
struct WideRange {
    char32_t first, last;
};
constexpr WideRange kWideRanges[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x16FF0, 0x16FF1}, {0x17000, 0x18CD5},
    {0x18D00, 0x18D08}, {0x1AFF0, 0x1B2FB}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E},
    {0x1F191, 0x1F19A}, {0x1F200, 0x1F202}, {0x1F210, 0x1F23B}, {0x1F240, 0x1F248}, {0x1F250, 0x1F251},
    {0x1F260, 0x1F265}, {0x1F300, 0x1F320}, {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393},
    {0x1F3A0, 0x1F3CA}, {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E},
    {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E}, {0x1F550, 0x1F567},
    {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5},
    {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2}, {0x1F6D5, 0x1F6D7}, {0x1F6DC, 0x1F6DF}, {0x1F6EB, 0x1F6EC},
    {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB}, {0x1F7F0, 0x1F7F0}, {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945},
    {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FA7C}, {0x1FA80, 0x1FA88}, {0x1FA90, 0x1FABD}, {0x1FABF, 0x1FAC5},
    {0x1FACE, 0x1FADB}, {0x1FAE0, 0x1FAE8}, {0x1FAF0, 0x1FAF8}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

} // namespace

int CharCells(char32_t code)
{
    if (code < kWideRanges[0].first)
        return 1;
    const auto* end = std::end(kWideRanges);
    const auto* range = std::upper_bound(std::begin(kWideRanges), end, code,
                                         [](char32_t c, const WideRange& r) { return c < r.first; });
    return range != std::begin(kWideRanges) && code <= (range - 1)->last ? 2 : 1;
}

char32_t CharCodeAt(std::string_view line, int column)
{
    if (column < 1 || column > static_cast<int>(line.size()))
        return 0xFFFD;
    const unsigned char lead = static_cast<unsigned char>(line[static_cast<std::size_t>(column - 1)]);
    if (lead < 0x80)
        return lead;
    const int length = CharLengthAt(line, column);
    if (length == 1 || length != SequenceLength(lead))
        return 0xFFFD;  // a stray continuation byte, a byte that leads nothing, or a cut sequence
    char32_t code = lead & (0x7F >> length);
    for (int k = 1; k < length; ++k)
        code = (code << 6) | (static_cast<unsigned char>(line[static_cast<std::size_t>(column - 1 + k)]) & 0x3F);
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
    const int inside = std::clamp(column - 1, 0, size);
    int cells = 0;
    for (int i = 0; i < inside; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == '\t')
            cells += width - cells % width;
        else if (c < 0x80)
            ++cells;
        else if (!IsTrailByte(c) || !IsOnTrailByte(line, i + 1))
            cells += CharCells(CharCodeAt(line, i + 1));
    }
    return cells + std::max(0, column - 1 - size);
}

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
        if (next + 1 > cell) {
            // Inside a tab or a wide character: the nearer boundary, the right one on a tie.
            const int right = i + CharLengthAt(line, i + 1) + 1;
            return (cell - 1 - cells) * 2 >= (next - cells) ? right : i + 1;
        }
        cells = next;
    }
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
    std::size_t cells = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        if (ch == '\t') {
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
    while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= 32)
        --end;
    return std::string(text.substr(0, end));
}
