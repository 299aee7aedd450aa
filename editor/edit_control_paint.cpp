// Painting of the editor control: the gutter (line numbers, separators, bookmark glyphs) and the text
// lines token by token in the highlighter's colours on the cell grid, with the selection, special line
// colours, the right edge and the caret. Only the rows and cells that the clip rectangle touches are
// drawn.
#include <QPaintEvent>
#include <QPainter>
#include <optional>

#include "editor/edit_control.h"
#include "editor/text_columns.h"
#include "platform/ui/graphics/image_list.h"

namespace {

QColor Qc(TColor color)
{
    return ColorToQColor(color);
}

// Decodes one UTF-8 character starting at s[i]; advances i. Invalid bytes give U+FFFD.
char32_t DecodeAt(std::string_view s, std::size_t& i)
{
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0) {
        ++i;
        return 0xFFFD;
    }
    char32_t code = extra == 0 ? c : c & (0x3F >> extra);
    ++i;
    for (int k = 0; k < extra; ++k, ++i) {
        if (i >= s.size() || !IsTrailByte(static_cast<unsigned char>(s[i])))
            return 0xFFFD;
        code = (code << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    }
    return code;
}

// The drawer's style bits of a font: bold 1, italic 2, underline 4, strike-out 8.
int FontStyle(const QFont& font)
{
    return (font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) | (font.underline() ? 4 : 0) | (font.strikeOut() ? 8 : 0);
}

// Draws one glyph of the internal bookmark strip: a small raised square with the digit.
void DrawBookmarkGlyph(QPainter& painter, int index, int x, int y, int lineHeight)
{
    if (index < 0 || index > 9)
        return;
    constexpr int kWidth = 11;
    constexpr int kHeight = 14;
    QImage glyph(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    glyph.fill(Qt::transparent);
    {
        QPainter g(&glyph);
        g.fillRect(0, 1, kWidth - 1, kHeight - 2, QColor(255, 255, 204));
        g.setPen(QColor(255, 255, 255));
        g.drawLine(0, 1, kWidth - 2, 1);
        g.drawLine(0, 1, 0, kHeight - 2);
        g.setPen(QColor(128, 128, 128));
        g.drawLine(kWidth - 1, 1, kWidth - 1, kHeight - 1);
        g.drawLine(0, kHeight - 1, kWidth - 1, kHeight - 1);
        QFont digits(QStringLiteral("Sans Serif"));
        digits.setPixelSize(9);
        digits.setBold(true);
        g.setFont(digits);
        g.setPen(QColor(0, 0, 128));
        g.drawText(QRect(0, 1, kWidth - 1, kHeight - 2), Qt::AlignCenter, QString::number(index));
    }
    if (lineHeight >= kHeight)
        painter.drawImage(x, y + (lineHeight - kHeight) / 2, glyph);
    else
        painter.drawImage(QPoint(x, y), glyph, QRect(0, (kHeight - lineHeight) / 2, kWidth, lineHeight));
}

} // namespace

// The looks of the cells firstCell..lastCell of a line, token by token; scanning stops past the last cell.
void TzvEditControl::WorkOutRow(std::vector<Cell>& cells, int line, const RowKey& key, const LooksBasis& basis,
                                int firstCell, int lastCell)
{
    const std::string_view text = LineText(line);
    const int tabWidth = basis.tabWidth;
    const TzvTextPos selFirst = basis.selectionFirst;
    const TzvTextPos selLast = basis.selectionLast;

    // Selected cells of this line: [selStart, selEnd); past the text when the selection runs on.
    int selStart = 0, selEnd = 0;
    if (basis.showSelection && line >= selFirst.line && line <= selLast.line) {
        switch (basis.selectionMode) {
        case smNormal:
            selStart = line == selFirst.line ? CellColumnOf(line, selFirst.column) : 1;
            selEnd = line == selLast.line ? CellColumnOf(line, selLast.column) : INT32_MAX;
            break;
        case smColumn: {
            const int a = std::min(selFirst.column, selLast.column);
            const int b = std::max(selFirst.column, selLast.column);
            int from = a, to = b;
            while (IsOnTrailByte(text, from))
                ++from;
            while (IsOnTrailByte(text, to))
                ++to;
            selStart = CellColumnOf(line, from);
            selEnd = CellColumnOf(line, to);
            break;
        }
        case smLine:
            selStart = 1;
            selEnd = INT32_MAX;
            break;
        }
    }

    cells.assign(static_cast<std::size_t>(lastCell - firstCell + 1), Cell{U' ', key.fg, key.bg, 0});
    int cell = 1;  // cell of the next character
    // Where the next character starts: a token that ends inside a character (the highlighter splits
    // bytes it does not know) has drawn all of it, so the next token skips the rest.
    std::size_t next = 0;
    const auto put = [&](std::size_t from, std::size_t to, QRgb fg, QRgb bg, int style) {
        std::size_t i = std::max(from, next);
        while (i < to && cell <= lastCell) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c == '\t') {
                const int next = cell + tabWidth - (cell - 1) % tabWidth;
                for (; cell < next; ++cell)
                    if (cell >= firstCell && cell <= lastCell)
                        cells[static_cast<std::size_t>(cell - firstCell)] = Cell{U' ', fg, bg, style};
                ++i;
                continue;
            }
            char32_t code = DecodeAt(text, i);
            if (code < 32 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
                code = U'\uFFFD';
            const int width = CharCells(code);
            if (cell >= firstCell)
                cells[static_cast<std::size_t>(cell - firstCell)] = Cell{code, fg, bg, style};
            // A wide character's second cell carries it too, so that a run starting there (the window
            // scrolled by one cell, a clip) still shows its right half.
            if (width == 2 && cell + 1 >= firstCell && cell + 1 <= lastCell)
                cells[static_cast<std::size_t>(cell + 1 - firstCell)] = Cell{kWideTail | code, fg, bg, style};
            cell += width;
        }
        next = std::max(next, i);
    };
    std::size_t scanned = 0;  // how far the highlighter read
    if (TzvCustomHighLighter* syn = HighLighter()) {
        syn->RestoreRange(key.range);
        syn->BeginLine(Lines().CStr(line - 1), line - 1);
        while (!syn->AtLineEnd() && cell <= lastCell) {
            const std::size_t start = static_cast<std::size_t>(syn->TokenStart());
            const TzvHighLightAttributes* attr = syn->TokenAttribute();
            QRgb fg = key.fg, bg = key.bg;
            int style = basis.baseStyle;
            if (attr) {
                if (attr->Foreground() != clNone && !key.special)
                    fg = Qc(attr->Foreground()).rgba();
                if (attr->Background() != clNone && !key.special)
                    bg = Qc(attr->Background()).rgba();
                style = attr->Style();
            }
            syn->NextToken();
            const std::size_t end = syn->AtLineEnd() ? text.size() : static_cast<std::size_t>(syn->TokenStart());
            put(start, std::min(end, text.size()), fg, bg, style);
            scanned = std::min(end, text.size());
        }
    } else {
        put(0, text.size(), key.fg, key.bg, basis.baseStyle);
    }
    CountMeasured(std::max(next, scanned));
    // The selection paints over the looks of the cells it covers, past the text too.
    for (int c = std::max(selStart, firstCell); c < selEnd && c <= lastCell; ++c) {
        Cell& sc = cells[static_cast<std::size_t>(c - firstCell)];
        sc.fg = key.selectionFg;
        sc.bg = key.selectionBg;
    }
}

void TzvEditControl::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    PaintTo(painter, event->rect());
}

void TzvEditControl::PaintTo(QPainter& painter, const QRect& clip)
{
    const int cw = charCellWidth_;
    const int lh = lineHeight_;
    const int firstLine = std::max(FirstVisibleLine() + clip.top() / lh, FirstVisibleLine());
    const int lastLine = std::min(FirstVisibleLine() + (clip.bottom() + lh) / lh, LineCount());

    // ---- gutter ----
    if (clip.left() < gutterPixelWidth_) {
        const QRect gutter(clip.left(), clip.top(), gutterPixelWidth_ - clip.left(), clip.height());
        painter.fillRect(gutter, Qc(gutter_.Color()));
        if (gutter_.ShowLineNumbers()) {
            drawer_->SetBackground(Qc(gutter_.Color()));
            drawer_->SetForeground(Qc(fontColor_));
            drawer_->SelectStyle(gutter_.UseFontStyle() ? FontStyle(font_) : 0);
            TheTextDrawer::Batch batch(*drawer_, painter);
            for (int line = firstLine; line <= lastLine; ++line) {
                const int top = (line - FirstVisibleLine()) * lh;
                const QRect box(clip.left(), top, std::max(clip.right() + 1, gutterPixelWidth_ - 2) - clip.left(), lh);
                drawer_->DrawCells(painter, gutter_.LeftOffset(), top, box,
                                   QString::fromStdString(gutter_.LineNumberText(line)));
            }
        }
        if (clip.right() >= gutterPixelWidth_ - 2 && gutterPixelWidth_ >= 2) {
            painter.setPen(Qc(clBtnHighlight));
            painter.drawLine(gutterPixelWidth_ - 2, clip.top(), gutterPixelWidth_ - 2, clip.bottom());
            painter.setPen(Qc(clBtnShadow));
            painter.drawLine(gutterPixelWidth_ - 1, clip.top(), gutterPixelWidth_ - 1, clip.bottom());
        }
        if (bookMarkOptions_.GlyphsVisible() && Marks().Count() > 0 && lastLine >= firstLine) {
            std::vector<int> advance(static_cast<std::size_t>(lastLine - firstLine + 1), 0);
            // Other marks first, bookmarks after (and so right of) them on the same line.
            for (int pass = 0; pass < 2; ++pass) {
                for (int i = 0; i < Marks().Count(); ++i) {
                    const TMark* mark = Marks().Items(i);
                    if (!mark->Visible() || mark->Line() < firstLine || mark->Line() > lastLine ||
                        mark->IsBookmark() != (pass == 1))
                        continue;
                    int& x = advance[static_cast<std::size_t>(mark->Line() - firstLine)];
                    const int markX = bookMarkOptions_.LeftMargin() + x;
                    const int markY = (mark->Line() - FirstVisibleLine()) * lh;
                    TCustomImageList* images = bookMarkOptions_.BookmarkImages();
                    if (!images || mark->InternalImage())
                        DrawBookmarkGlyph(painter, mark->ImageIndex(), markX, markY, lh);
                    else if (mark->ImageIndex() >= 0 && mark->ImageIndex() < images->Count())
                        painter.drawImage(markX, markY, images->Image(mark->ImageIndex()));
                    x += bookMarkOptions_.Xoffset();
                }
            }
        }
    }

    // ---- text ----
    if (clip.right() >= gutterPixelWidth_) {
        QColor background = Qc(color_);
        if (TzvCustomHighLighter* syn = HighLighter())
            if (TzvHighLightAttributes* space = syn->StandardAttribute(0); space && space->Background() != clNone)
                background = Qc(space->Background());
        const QColor foreground = Qc(fontColor_);
        const int left = std::max(clip.left(), gutterPixelWidth_);
        if (left < gutterPixelWidth_ + 2)
            painter.fillRect(QRect(left, clip.top(), gutterPixelWidth_ + 2 - left, clip.height()), background);
        const int textLeft = std::max(left, gutterPixelWidth_ + 2);
        const int firstCell = FirstVisibleColumn() + std::max(0, (textLeft - gutterPixelWidth_ - 2) / cw);
        const int lastCell = FirstVisibleColumn() + (clip.right() - gutterPixelWidth_ - 2 + cw) / cw;

        // The selection, from the earlier to the later block point.
        const bool showSelection = HasSelection() && !(hideSelection_ && !hasFocus());
        const TzvTextPos selFirst = SelectionFirst();
        const TzvTextPos selLast = SelectionLast();
        const QRgb selBg = Qc(selectedColor_.Background()).rgba();
        const QRgb selFg = Qc(selectedColor_.Foreground()).rgba();
        const int originX = TextOriginX();
        const int tabWidth = EffectiveTabWidth(TabWidth());

        LooksBasis basis;
        basis.textChanges = Lines().ChangeCount();
        basis.looksChanges = looksChanges_;
        basis.tabWidth = tabWidth;
        basis.baseStyle = font_.bold() | (font_.italic() << 1);
        if (showSelection) {
            // Without a selection the block points only follow the caret and change no cell.
            basis.showSelection = true;
            basis.selectionFirst = selFirst;
            basis.selectionLast = selLast;
            basis.selectionMode = SelectionMode();
        }
        // Rows are worked out across the whole window, so that a later repaint of any part of it finds them.
        const int rowLastCell =
            std::max(lastCell, FirstVisibleColumn() + (viewport()->width() - gutterPixelWidth_ - 2 + cw) / cw);
        const std::size_t rows = static_cast<std::size_t>(std::max(VisibleLineCount(), lastLine - firstLine + 1) + 2);
        if (rowLooks_.size() < rows)
            rowLooks_.assign(rows, RowLooks{});

        std::u32string run;
        std::optional<TheTextDrawer::Batch> batch(std::in_place, *drawer_, painter);
        for (int line = firstLine; line <= lastLine; ++line) {
            const int top = (line - FirstVisibleLine()) * lh;
            bool special = false;
            TColor specialFg = fontColor_;
            TColor specialBg = color_;
            if (OnSpecialLineColors)
                OnSpecialLineColors(*this, line, special, specialFg, specialBg);
            TzvCustomHighLighter* syn = HighLighter();
            const RowKey key{line,
                             syn ? LineRange(line - 1) : 0,
                             special,
                             (special ? Qc(specialFg) : foreground).rgba(),
                             (special ? Qc(specialBg) : background).rgba(),
                             special ? Qc(specialBg).rgba() : selFg,
                             special ? Qc(specialFg).rgba() : selBg};
            RowLooks& row = rowLooks_[static_cast<std::size_t>(line) % rowLooks_.size()];
            const bool kept = row.key == key && row.basis == basis && row.firstCell <= firstCell &&
                              row.firstCell + static_cast<int>(row.cells.size()) > lastCell;
            if (!kept) {
                row.key = RowKey{};  // nothing kept should working them out fail
                WorkOutRow(row.cells, line, key, basis, FirstVisibleColumn(), rowLastCell);
                row.basis = basis;
                row.key = key;
                row.firstCell = FirstVisibleColumn();
            }
            const Cell* cells = row.cells.data() + (firstCell - row.firstCell);
            const std::size_t count = static_cast<std::size_t>(lastCell - firstCell + 1);

            // Runs of cells that look alike are drawn with one call.
            std::size_t runStart = 0;
            for (std::size_t i = 0; i <= count; ++i) {
                const bool flush = i == count || cells[i].fg != cells[runStart].fg ||
                                   cells[i].bg != cells[runStart].bg || cells[i].style != cells[runStart].style;
                if (flush && i > runStart) {
                    const int x = (firstCell + static_cast<int>(runStart) - 1) * cw + originX;
                    const QRect box = QRect(x, top, static_cast<int>(i - runStart) * cw, lh)
                                          .intersected(QRect(textLeft, top, clip.right() + 1 - textLeft, lh));
                    drawer_->SetForeground(QColor::fromRgba(cells[runStart].fg));
                    drawer_->SetBackground(QColor::fromRgba(cells[runStart].bg));
                    drawer_->SelectStyle(cells[runStart].style);
                    drawer_->DrawCells(painter, x, top, box, run);
                    run.clear();
                    runStart = i;
                }
                if (i < count)
                    run.push_back(cells[i].ch);
            }
        }
        batch.reset();  // the glyphs go down before the right edge and the caret, which stand over them
        // Below the last line.
        const int below = (std::max(lastLine, firstLine - 1) - FirstVisibleLine() + 1) * lh;
        if (below <= clip.bottom())
            painter.fillRect(QRect(textLeft, below, clip.right() + 1 - textLeft, clip.bottom() + 1 - below), background);
        if (rightEdge_ > 0) {
            const int x = rightEdge_ * cw + originX;
            if (x >= textLeft && x <= clip.right()) {
                painter.setPen(Qc(rightEdgeColor_));
                painter.drawLine(x, clip.top(), x, clip.bottom());
            }
        }
        if (caretOn_ && hasFocus()) {
            const QRect caret = CaretRect();
            if (caret.left() >= gutterPixelWidth_ && caret.intersects(clip))
                painter.fillRect(caret, foreground);
        }
    }
    if (OnPaint)
        OnPaint(*this, painter);
}
