// Painting of the syntax memo: each row token by token in the colours of its kind, the selection in the
// highlight colours, the right-margin line, the gutter with its bookmarks, and the caret on top.
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

#include "extlib/syntax_memo/syntax_memo.h"
#include "platform/ui/qt_text.h"

namespace {

bool IsTrail(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Counts characters, not bytes, as each takes one cell: "a" followed by C3 A9 is three bytes but
// two cells. A `to` past the end of s is allowed.
int CellCount(const std::string& s, std::size_t from, std::size_t to)
{
    int n = 0;
    for (std::size_t i = from; i < to && i < s.size(); ++i)
        if (!IsTrail(s[i])) ++n;
    return n;
}

// The byte offset in s after `cells` characters from `from`.
std::size_t AdvanceCells(const std::string& s, std::size_t from, int cells)
{
    // Stops at the end of s when the cells run out of text. With "a" followed by C3 A9, one cell
    // from 0 gives offset 1 and two give 3.
    std::size_t i = from;
    while (i < s.size() && cells > 0) {
        ++i;
        while (i < s.size() && IsTrail(s[i])) ++i;
        --cells;
    }
    return i;
}

}  // namespace

void TDCCustomSyntaxMemo::paintEvent(QPaintEvent* E)
{
    QPainter painter(this);
    PaintTo(painter, E->rect());
}

void TDCCustomSyntaxMemo::PaintTo(QPainter& painter, const QRect& area)
{
    // Set just for the length of this call. PaintLine returns at once when it is null, while the
    // methods below it use it unchecked.
    painter_ = &painter;
    // Must match the font set on the next line. DrawToken changes the font only when the style
    // differs from this one, so a value left from an earlier paint would give text the wrong font.
    paintStyle_ = 0;
    painter.setFont(StyleFont(0));
    const QRect text = TextRect();
    if (area.intersects(text)) {
        const int first = TopRow() + std::max(0, area.top()) / LineHeight;
        const int last = TopRow() + std::min(area.bottom(), text.bottom()) / LineHeight;
        painter.setClipRect(text);
        for (int row = first; row <= last; ++row) PaintLine(row, false);
        painter.setClipping(false);
        // The rows fill their own background, so a caret drawn before them would be covered.
        if (CaretVisible() && !CaretRect().isEmpty())
            painter.fillRect(CaretRect(), ColorToQColor(Font.Color));
    }
    // The corner between the two scroll bars.
    painter.fillRect(QRect(text.right() + 1, text.bottom() + 1, width(), height()) & area, ColorToQColor(clBtnFace));
    painter_ = nullptr;
}

// Walks the tokens with two counters, pos in bytes for cutting the text and cell in characters for
// the place on the screen. The part of each token between the left and right edges is drawn, then
// the rest of the row is filled with blanks.
void TDCCustomSyntaxMemo::PaintLine(int Row, bool SkipGutter)
{
    if (!painter_ || Row < TopRow() || Row > TopRow() + VisibleRows + PartialRow) return;
    const int right = LeftCol() + VisibleCols + PartialCol;  // the first cell past the right edge
    const int fillCells = right - LeftCol() + 1;
    if (Row < Lines().Count()) {
        const TDCMemoLine& line = Lines().Line(Row);
        const std::string& s = line.Text;
        std::size_t pos = 0;
        int cell = 0;
        for (const TDCToken& t : line.Tokens) {
            if (cell >= right) break;
            const std::size_t end = std::min(s.size(), pos + t.Length);
            const int cells = CellCount(s, pos, end);
            if (cell + cells > LeftCol()) {
                const int fromCell = std::max(cell, LeftCol());
                // For a token over cells 6 to 14 and a LeftCol of 10, fromCell is 10 and the first
                // four characters are skipped.
                const std::size_t from = AdvanceCells(s, pos, fromCell - cell);
                const std::size_t to = AdvanceCells(s, from, right - fromCell);
                // `to` may lie beyond the token, as it is measured to the right edge, so it is cut
                // at the token's end.
                DrawToken(int(from), Row, t.Kind, s.substr(from, std::min(to, end) - from));
            }
            // Runs for tokens left of the view as well, because the place of the next token
            // depends on it.
            cell += cells;
            pos = end;
        }
        const int textCells = CellCount(s, 0, s.size());
        // Blanks cover what was there before and let a selection show past the line's end. With 30
        // characters and a right edge of 80 they start at cell 30 and number 51. ColOfCell turns
        // the cell into the byte column that DrawToken expects.
        if (right >= std::max(LeftCol(), textCells)) {
            const int fromCell = std::max(LeftCol(), textCells);
            DrawToken(ColOfCell(Row, fromCell), Row, tkSpace, std::string(std::size_t(right - fromCell + 1), ' '));
        }
    } else {
        // Below the text there are no multi-byte characters, so cell and column are the same here.
        DrawToken(LeftCol(), Row, tkSpace, std::string(std::size_t(fillCells), ' '));
    }
    // Drawn after the text, whose background would hide it. A margin scrolled off to the left is
    // left out.
    if (RightMargin >= LeftCol()) {
        const int x = GutterWidth + (RightMargin - LeftCol()) * CharWidth;
        const int y = (Row - TopRow()) * LineHeight;
        painter_->fillRect(QRect(x, y, 1, LineHeight), ColorToQColor(clBtnFace));
    }
    if (!SkipGutter) PaintGutter(Row);
}

// Splits the text into the parts before, inside and after the selection. RowRun gives columns of
// the line, which become offsets into Text by taking off Col: a token at column 10 with columns 12
// to 14 selected gives 2 and 4.
void TDCCustomSyntaxMemo::DrawToken(int Col, int Row, int Kind, const std::string& Text)
{
    const TDCSyntaxColor& c = Colors()[Kind];
    if (c.Style != paintStyle_) {
        paintStyle_ = c.Style;
        painter_->setFont(StyleFont(c.Style));
    }
    const int len = int(Text.size());
    int a = 0, b = 0;
    if (Selection().RowRun(Row, Col, Col + len, a, b)) {
        a -= Col, b -= Col;
        if (a > 0) PaintText(Col, Row, c.Foreground, c.Background, Text.substr(0, std::size_t(a)));
        PaintText(Col + a, Row, clHighlightText, clHighlight, Text.substr(std::size_t(a), std::size_t(b - a)));
        if (b < len) PaintText(Col + b, Row, c.Foreground, c.Background, Text.substr(std::size_t(b)));
    } else {
        PaintText(Col, Row, c.Foreground, c.Background, Text);
    }
}

void TDCCustomSyntaxMemo::PaintText(int Col, int Row, TColor Foreground, TColor Background, const std::string& Text)
{
    // Called after DrawToken has chosen the colours, so it gets the highlight colours for selected
    // text. It takes the background first, unlike this method.
    GetRowColors(Row, Background, Foreground);
    const TPoint p = TextToClient(Col, Row);
    QPainter& painter = *painter_;
    const int cells = CellCount(Text, 0, Text.size());
    painter.fillRect(QRect(p.X, p.Y, cells * CharWidth, LineHeight), ColorToQColor(Background));
    painter.setPen(ColorToQColor(Foreground));
    // Plain ASCII goes out in one run; any other character is placed in its own cell, so that the columns
    // stay on the grid whatever the glyph's width. A tab shows as a blank.
    const int baseline = p.Y + ascent_;
    std::size_t i = 0;
    int cell = 0;
    while (i < Text.size()) {
        std::size_t j = i;
        while (j < Text.size() && static_cast<unsigned char>(Text[j]) >= 32 && static_cast<unsigned char>(Text[j]) < 128)
            ++j;
        if (j > i) {
            const std::string run = Text.substr(i, j - i);
            // A run of blanks needs no text output, since the background is filled already, but
            // its cells still count.
            if (run.find_first_not_of(' ') != std::string::npos)
                painter.drawText(p.X + cell * CharWidth, baseline, QString::fromLatin1(run.data(), qsizetype(run.size())));
            cell += int(j - i);
            i = j;
            continue;
        }
        std::size_t n = 1;
        while (i + n < Text.size() && IsTrail(Text[i + n])) ++n;
        // A control character below 32 is not drawn and still takes up one cell.
        if (static_cast<unsigned char>(Text[i]) >= 128)
            painter.drawText(p.X + cell * CharWidth, baseline, QStr(Text.substr(i, n)));
        ++cell;
        i += n;
    }
}

void TDCCustomSyntaxMemo::PaintGutter(int Row)
{
    QPainter& painter = *painter_;
    const int y = (Row - TopRow()) * LineHeight;
    const int g = GutterWidth;
    // The last four pixels form the edge. With a gutter of 30 the face colour covers 0 to 25,
    // white 26, shadow 27, and white 28 and 29.
    painter.fillRect(QRect(0, y, g - 4, LineHeight), ColorToQColor(clBtnFace));
    painter.fillRect(QRect(g - 4, y, 1, LineHeight), ColorToQColor(clWhite));
    painter.fillRect(QRect(g - 3, y, 1, LineHeight), ColorToQColor(clBtnShadow));
    painter.fillRect(QRect(g - 2, y, 2, LineHeight), ColorToQColor(clWhite));
    // If several bookmarks share the row, the lowest number is the one shown, as the loop ends at
    // the first match.
    for (int n = 0; n < 10; ++n) {
        const TDCBookmark& b = Bookmark(n);
        if (!b.Set || b.Row != Row) continue;
        const QImage& image = GutterImages()[std::size_t(5 + n)];
        const int x = image.width() + 2;
        // The image starts one image width plus 2 from the left, and is left out if it would reach
        // the edge. An image 11 wide starts at 13 and ends at 24, so it needs a gutter of at least
        // 28.
        if (x + image.width() <= g - 4) painter.drawImage(x, y, image);
        break;
    }
}
