#pragma once
// The text of a PDF that Qt wrote: Qt maps each embedded glyph back to a character through its font's own
// character map, and only within the Basic Multilingual Plane. So the glyph of a character beyond it (an
// emoji, a rare Han character) has no entry in its font's ToUnicode map, and a glyph that the font draws
// for several characters (文 and the Kangxi radical ⽂) may be named by one the page never showed; a reader
// of the file's text (search, copy, pdftotext) then finds nothing where the character stands. This mends
// both.
#include <string>
#include <vector>

#include <QStringList>

// Gives the glyphs of the PDF document Pdf (its bytes) the characters of Chars (every character that the
// document's pages show) in its fonts' ToUnicode maps, as an incremental update at its end. A glyph mapped
// to a character that no page shows gets the one shown character that one of Families' fonts (regular or
// bold) draws with the same glyph; a glyph without an entry gets the character beyond U+FFFF whose outline
// (contours and bounds) it has in those fonts. Either stays as it is where more than one character fits.
// Returns how many glyphs were mapped; a document it cannot read is left as it is (0).
int MapGlyphsToPrintedText(std::string& Pdf, const std::vector<char32_t>& Chars, const QStringList& Families);
