#pragma once
// Column arithmetic of editor lines. A text column counts bytes of the UTF-8 line (1-based); a cell
// column counts the fixed-width cells the line occupies on screen, with tabs expanded to the tab width,
// East Asian wide characters (CJK, Hangul, fullwidth forms, most emoji) in two cells as a terminal shows
// them, and every other character (however many bytes) in one. Caret, selection, hit tests and painting
// all convert through CellColumn/TextColumnOfCell, so they agree on where a column is.
#include <string>
#include <string_view>

#include "editor/editor_types.h"

// True for the second and later bytes of a UTF-8 sequence (the bytes a column must not split).
inline bool IsTrailByte(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// The byte at 1-based `column` continues the character a lead byte before it starts (a stray continuation
// byte, as in text of a single-byte code page, is a character of its own).
bool IsOnTrailByte(std::string_view line, int column);
// Number of bytes of the character that starts at 1-based `column` (1 past the end or on a stray byte).
int CharLengthAt(std::string_view line, int column);
// Number of bytes of the character that ends just before 1-based `column` (1 at the start).
int CharLengthBefore(std::string_view line, int column);

// Cells a character takes on screen: 2 for East Asian wide and fullwidth characters, 1 for the rest.
int CharCells(char32_t code);
// The character at 1-based `column` (the whole UTF-8 sequence that starts there); U+FFFD for a byte that
// starts no complete, valid sequence.
char32_t CharCodeAt(std::string_view line, int column);

// The tab stop distance used everywhere: a width below 1 counts as 1, so a tab never divides by zero.
inline int EffectiveTabWidth(int tabWidth)
{
    return tabWidth < 1 ? 1 : tabWidth;
}

// 1-based cell column at which the character at 1-based text `column` is drawn. Columns past the end
// of the line add one cell each.
int CellColumn(std::string_view line, int column, int tabWidth);
// The text column of the character boundary nearest to 1-based cell column `cell`; cells past the end
// of the line map one to one onto columns past the end.
int TextColumnOfCell(std::string_view line, int cell, int tabWidth);
// Number of cells the whole line occupies.
int CellLength(std::string_view line, int tabWidth);

// Tab converters: the line with every tab replaced by blanks up to the next stop.
using TzvTabConverter = std::string (*)(std::string_view line, int tabWidth);
TzvTabConverter ChooseTabConverter(int tabWidth);
std::string ExpandTabs(std::string_view line, int tabWidth);

// 1-based position of the first character at or after `start` in the set; 0 when none, when start is
// below 1 or beyond the text.
int ScanCharSetForward(std::string_view text, int start, const TzvCharSet& chars);
// The same going from `start` back to position 1.
int ScanCharSetBackward(std::string_view text, int start, const TzvCharSet& chars);
// 0-based position of the first NUL, LF or CR; the text's length when none.
std::size_t LineEndOf(std::string_view text);

// Removes trailing characters of code 0..32.
std::string TrimRight(std::string_view text);
