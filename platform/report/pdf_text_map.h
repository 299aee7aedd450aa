#pragma once
// The text of a PDF that Qt wrote: Qt maps each embedded glyph back to its character only through the
// Basic Multilingual Plane, so the glyph of a character beyond it (an emoji, a rare Han character) has no
// entry in its font's ToUnicode map, and a reader of the file's text (search, copy, pdftotext) finds
// nothing where it stands. This adds those entries.
#include <string>
#include <vector>

#include <QStringList>

// Gives the glyphs of Chars (characters beyond U+FFFF that the document's pages show) their characters in
// the ToUnicode maps of the PDF document Pdf (its bytes), as an incremental update at its end. A glyph is
// known by its outline: the one glyph of Families' fonts (regular or bold) whose contours and bounds it
// has. Returns how many glyphs were mapped; a document it cannot read is left as it is (0).
int MapGlyphsBeyondTheBmp(std::string& Pdf, const std::vector<char32_t>& Chars, const QStringList& Families);
