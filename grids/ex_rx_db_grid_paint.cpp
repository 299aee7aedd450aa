// TExRxDBGrid painting: data cells by field kind, row colours, background picture, highlight, check boxes,
// fitted pictures, multi-line titles, the corner marker and the grid lines in the fixed colour.
#include "grids/ex_rx_db_grid.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <string_view>
#include <vector>

#include "platform/db/fields.h"
#include "platform/ui/graphics/draw_text.h"
#include "platform/ui/qt_text.h"

namespace {

// A formatted memo counts by its data type even when its class is not TMemoField. DrawColumnCell
// relies on this test to send long text to the text branch before it asks for a BLOB, and
// LoadPicture to refuse it as a picture.
bool IsMemo(TField* f) { return dynamic_cast<TMemoField*>(f) || f->DataType() == ftFmtMemo; }
bool IsDateTime(TField* f) { return dynamic_cast<TDateTimeField*>(f) != nullptr; }

}  // namespace

void TExRxDBGrid::Paint()
{
    // The picture is converted once and kept while the option stays on, because FillCellBackground
    // copies from it for each cell it backs. It has to exist before the inherited painting starts;
    // with the option off it is dropped, so switching on again converts afresh.
    if (useBackgroundPicture_ && !backgroundCache_ && !backgroundPicture_->Empty())
        backgroundCache_ = std::make_unique<QImage>(backgroundPicture_->Image().convertToFormat(QImage::Format_RGB32));
    else if (!useBackgroundPicture_)
        backgroundCache_.reset();
    TRxDBGrid::Paint();
}

// The inherited cell is painted first and the corner triangle, the wrapped title and the lit edges
// go on top of it, so the inherited call has to stay ahead of them.
void TExRxDBGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState)
{
    TGridDrawState state = AState;
    // frozen data cells paint like data cells
    if (ARow >= TitleOffset() && ACol >= IndicatorOffset())
        state.Exclude(gdFixed);
    TRxDBGrid::DrawCell(ACol, ARow, ARect, state);
    QPainter* p = Canvas().Painter();
    if (!p)
        return;
    // Cells count as raised only with both kinds of grid line on. The grid's own Color then
    // follows the look, but just from the stock colours tested here: a colour outside them is
    // kept.
    const bool raised = cells3D_ && Options().Contains(dgColLines) && Options().Contains(dgRowLines);
    if (raised) {
        if (Color == clWhite || Color == clWindow)
            Color = FixedColor;
    } else if (Color == clBtnFace || Color == clSilver) {
        Color = clWindow;
    }
    if (titleCheck_ && Options().Contains(dgIndicator) && Options().Contains(dgTitles) && ACol == 0 && ARow == 0) {
        // The triangle points down, seven pixels wide and centred. In a cell 12 wide and 18 high
        // at the origin, dx is 2 and dy is 5, which gives the corners (2,5), (9,5) and (5,13).
        const int dx = (ARect.Right - ARect.Left - 7) / 2, dy = (ARect.Bottom - ARect.Top - 7) / 2;
        const QPoint tri[] = {QPoint(ARect.Left + dx, ARect.Top + dy), QPoint(ARect.Left + dx + 7, ARect.Top + dy),
                              QPoint(ARect.Left + dx + 3, ARect.Bottom - dy)};
        p->save();
        p->setRenderHint(QPainter::Antialiasing, false);
        p->setPen(QPen(Qt::black, 0));
        p->setBrush(Qt::black);
        p->drawPolygon(tri, 3);
        p->restore();
    }
    if (ARow == 0 && Options().Contains(dgTitles) && multiLineTitles_ && ACol >= IndicatorOffset())
        DrawMultiLineTitle(ACol, ARect);
    if (raised) {
        // the lit edges of a raised cell, data cells as much as fixed ones: down its left side and
        // along its top
        const QColor light = ColorToQColor(clHighlightText);
        p->fillRect(QRect(ARect.Left, ARect.Top, 1, ARect.Height()), light);
        p->fillRect(QRect(ARect.Left, ARect.Top, ARect.Width(), 1), light);
    }
}

// The outer lines lie at Cell.Bottom and Cell.Right, just outside the cell, while the inner lines
// of a fixed cell take its last row and column of pixels. For a fixed cell from (0,0) to (50,20)
// the inner lines are at y 19 and x 49, the outer ones at y 20 and x 50. The line options govern
// only the outer ones.
void TExRxDBGrid::DrawGridLines(TCanvas& Canvas, const TRect& Cell, bool Fixed)
{
    if (cells3D_) {
        TRxDBGrid::DrawGridLines(Canvas, Cell, Fixed);
        return;
    }
    QPainter* p = Canvas.Painter();
    if (!p)
        return;
    const bool v = GridOptions().Contains(goVertLine), h = GridOptions().Contains(goHorzLine);
    if (Fixed) {
        // an inner line in the fixed colour and an outer shadow line along the bottom and the right
        const QColor inner = ColorToQColor(FixedColor), outer = ColorToQColor(clBtnShadow);
        p->fillRect(QRect(Cell.Left + 1, Cell.Bottom - 1, Cell.Width() - 1, 1), inner);
        p->fillRect(QRect(Cell.Right - 1, Cell.Top, 1, Cell.Height()), inner);
        if (h)
            p->fillRect(QRect(Cell.Left - 1, Cell.Bottom, Cell.Width() + 2, 1), outer);
        if (v)
            p->fillRect(QRect(Cell.Right, Cell.Top - 1, 1, Cell.Height() + 2), outer);
        return;
    }
    const QColor line = ColorToQColor(FixedColor);
    // With vertical lines on, the horizontal line runs one pixel further, to fill the corner where
    // the two meet. The vertical line starts one pixel above the cell for the same reason.
    if (h)
        p->fillRect(QRect(Cell.Left, Cell.Bottom, Cell.Width() + (v ? 1 : 0), 1), line);
    if (v)
        p->fillRect(QRect(Cell.Right, Cell.Top - 1, 1, Cell.Height() + 1), line);
}

void TExRxDBGrid::DrawMultiLineTitle(int ACol, const TRect& ARect)
{
    // Raw columns count the indicator, Columns() does not, so the index is converted and checked
    // before use. An empty caption returns before the fill and leaves the inherited cell as it was
    // painted.
    const int dataCol = RawToDataColumn(ACol);
    if (dataCol < 0 || dataCol >= Columns().Count())
        return;
    TColumn* column = Columns()[dataCol];
    const std::string caption = column->Title.Caption();
    if (caption.empty())
        return;
    TCanvas& canvas = Canvas();
    canvas.Font = column->Title.Font;
    canvas.Brush.Color = column->Title.Color;
    canvas.Brush.Style = bsSolid;
    TRect r{ARect.Left + 2, ARect.Top + 2, ARect.Right, ARect.Bottom};
    // The fill wipes the caption already painted by the inherited call, and stays one pixel inside
    // the cell so that its border survives.
    canvas.FillRect(TRect{ARect.Left + 1, ARect.Top + 1, ARect.Right - 1, ARect.Bottom - 1});
    // Indexed by the alignment value, so the order left, right, centre must match TAlignment; the
    // table in DrawCellText depends on the same order.
    static constexpr unsigned align[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
    unsigned flags = align[column->Title.Alignment] | DT_EXPANDTABS | DT_NOPREFIX;
    // With title ellipsis on, the caption stays on one line and is cut; otherwise it wraps at
    // words. DT_NOPREFIX keeps an ampersand in a caption as a plain character.
    flags |= showTitleEllipsis_ ? (DT_SINGLELINE | DT_END_ELLIPSIS) : DT_WORDBREAK;
    DrawText(canvas, caption, r, flags);
}

namespace {

const QChar kEllipsis(0x2026);

// Line as it fits Width: whole, or cut and ending in an ellipsis; Cut also marks a line that fits but
// that more text follows.
QString FitLine(const QFontMetrics& Metrics, const QString& Line, int Width, bool Cut = false)
{
    if (!Cut && Metrics.horizontalAdvance(Line) <= Width)
        return Line;
    // With Cut the ellipsis is added before measuring: if the line and its mark fit together they
    // are returned whole, otherwise the end of the line is given up to make room for the mark.
    return Metrics.elidedText(Cut ? Line + kEllipsis : Line, Qt::ElideRight, Width);
}

bool HasVisibleText(QStringView Text)
{
    // Trailing blanks and line breaks are not worth an ellipsis, so they do not count as text left
    // over.
    return !Text.trimmed().isEmpty();
}

// The lines of Text word-wrapped to Width, at most MaxLines of them; the last ends in an ellipsis when
// text was left over (or More says that Text is only the start of the value), and a word wider than Width
// is cut with one.
std::vector<QString> WrapLines(const QFont& Font, const QFontMetrics& Metrics, const QString& Text, int Width,
                               int MaxLines, bool More)
{
    std::vector<QString> lines;
    qsizetype from = 0;
    bool leftOver = More;
    // The bound is inclusive so that an empty text, or the empty part after a final line break,
    // still gets a pass; from = end + 1 then ends the loop. For "a\nb" the passes start at 0 and
    // 2, and 4 stops it.
    while (from <= Text.size()) {
        qsizetype end = Text.indexOf('\n', from);
        if (end < 0)
            end = Text.size();
        if (int(lines.size()) == MaxLines) {
            leftOver = leftOver || HasVisibleText(QStringView(Text).mid(from));
            break;
        }
        QString paragraph = Text.mid(from, end - from);
        // Splitting is done on the line feed alone, so the carriage return of a CR LF pair is
        // removed here.
        paragraph.remove('\r');
        QTextLayout layout(paragraph, Font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before the start and length of the line are read, since it
            // decides how much text the line takes.
            line.setLineWidth(Width);
            if (int(lines.size()) == MaxLines) {
                leftOver = true;
                break;
            }
            // Word wrapping does not break inside a word, so one wider than the cell comes back as
            // an overlong line and FitLine cuts it.
            lines.push_back(FitLine(Metrics, paragraph.mid(line.textStart(), line.textLength()).trimmed(), Width));
        }
        layout.endLayout();
        from = end + 1;
    }
    if (leftOver && !lines.empty())
        lines.back() = FitLine(Metrics, lines.back(), Width, true);
    return lines;
}

// The first Bytes bytes of a UTF-8 text, ended before a character that they would split.
std::string_view Utf8Prefix(std::string_view Text, std::size_t Bytes)
{
    if (Text.size() <= Bytes)
        return Text;
    // Bytes of the form 10xxxxxx continue a character, so the cut moves back until it stands
    // before a first byte. For "aé" (61 C3 A9) and a limit of 2, byte 2 is A9, the limit drops to
    // 1 and "a" is returned. The size check above keeps Text[Bytes] in range.
    while (Bytes > 0 && (static_cast<unsigned char>(Text[Bytes]) & 0xC0) == 0x80)
        --Bytes;
    return Text.substr(0, Bytes);
}

}  // namespace

// Text takes one of three ways: a single line with breaks turned to blanks when text ellipsis is
// on, the first line of the value when the row has room for just one, or wrapped lines in a taller
// row. The pen takes the canvas font colour, so the highlight or attribute colour set by
// FillCellBackground applies.
void TExRxDBGrid::DrawCellText(const TRect& Rect, const std::string& Text, TAlignment Alignment, bool RightReduction)
{
    QPainter* p = Canvas().Painter();
    if (!p || Text.empty())
        return;
    const QRect area(Rect.Left + 2, Rect.Top + 2, Rect.Width() - 2 - (RightReduction ? 2 : 0), Rect.Height() - 2);
    if (area.width() <= 0 || area.height() <= 0)
        return;
    static constexpr int align[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
    const int flags = align[Alignment] | Qt::AlignTop | Qt::TextSingleLine;
    p->setPen(ColorToQColor(Canvas().Font.Color));
    const QFontMetrics fm(p->font());
    // An area 40 pixels high with a line spacing of 16 holds two lines; a row lower than one line
    // still shows one.
    const int fit = showTextEllipsis_ ? 1 : std::max(1, area.height() / fm.lineSpacing());
    // Only the start of a long value can show: every character takes a pixel at least, so a line holds
    // fewer characters than its width in pixels, each of four bytes at most.
    const std::size_t lineBytes = 4 * (std::size_t(area.width()) + 2) + 2;
    // For an area 100 pixels wide lineBytes is 4 * 102 + 2 = 410, so two lines convert at most 820
    // bytes however long the memo is. This keeps painting quick, and more remembers that visible
    // text was dropped.
    const std::string_view start = Utf8Prefix(Text, std::size_t(fit) * lineBytes);
    const bool more = start.size() < Text.size() &&
                      Text.find_first_not_of(" \t\r\n", start.size()) != std::string::npos;
    const QString text = QString::fromUtf8(start.data(), qsizetype(start.size()));
    // A value is never cut without a mark: what does not fit ends in an ellipsis, whatever its alignment.
    if (showTextEllipsis_) {
        QString line = text;
        line.replace('\r', ' ').replace('\n', ' ');
        p->drawText(area, flags, FitLine(fm, line, area.width(), more));
        return;
    }
    if (fit == 1) {
        // a row of one line shows the first line of the value, marked when more lines follow
        qsizetype end = 0;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        const bool cut = more || HasVisibleText(QStringView(text).mid(end));
        p->drawText(area, flags, FitLine(fm, text.left(end), area.width(), cut));
        return;
    }
    const std::vector<QString> lines = WrapLines(p->font(), fm, text, area.width(), fit, more);
    for (std::size_t i = 0; i < lines.size(); ++i)
        p->drawText(area.adjusted(0, int(i) * fm.lineSpacing(), 0, 0), flags, lines[i]);
}

void TExRxDBGrid::DrawCheckBox(const TRect& Rect, bool Checked)
{
    QPainter* p = Canvas().Painter();
    if (!p)
        return;
    // The fill uses whatever brush the canvas holds, so the cell background must be set up before
    // this call.
    Canvas().FillRect(Rect);
    constexpr int size = 13;
    // The box keeps its 13 pixels whatever the cell size: in a cell of 40 by 20 it starts 13
    // pixels from the left and 3 from the top.
    const QRect box(Rect.Left + (Rect.Width() - size) / 2, Rect.Top + (Rect.Height() - size) / 2, size, size);
    p->save();
    p->setRenderHint(QPainter::Antialiasing, false);
    p->fillRect(box, Qt::white);
    // There are three frames: a grey line for the flat Normal type, a black line for other flat
    // types, and two nested darker lines for the sunken look. Each rectangle is one pixel smaller
    // because drawRect with a one-pixel pen reaches a pixel beyond the given size.
    if (flatCheckBox_ && flatCheckBoxType_ == Normal) {
        p->setPen(ColorToQColor(clGray));
        p->setBrush(Qt::NoBrush);
        p->drawRect(box.adjusted(0, 0, -1, -1));
    } else {
        p->setPen(ColorToQColor(flatCheckBox_ ? clBlack : clBtnShadow));
        p->drawRect(box.adjusted(0, 0, -1, -1));
        if (!flatCheckBox_) {
            p->setPen(ColorToQColor(cl3DDkShadow));
            p->drawRect(box.adjusted(1, 1, -2, -2));
        }
    }
    if (Checked) {
        QPen pen(Qt::black, 2);
        p->setPen(pen);
        p->setRenderHint(QPainter::Antialiasing, true);
        const QPointF mark[] = {QPointF(box.left() + 3, box.top() + 6.5), QPointF(box.left() + 5.5, box.top() + 9),
                                QPointF(box.left() + 10, box.top() + 3.5)};
        p->drawPolyline(mark, 3);
    }
    p->restore();
}

// False means there is no picture to show (no BLOB, a memo, Null, under four bytes or an
// unreadable format), and DrawColumnCell then writes the display text instead.
bool TExRxDBGrid::LoadPicture(TField* Field, QImage& Image)
{
    auto* blob = dynamic_cast<TBlobField*>(Field);
    if (!blob || IsMemo(Field) || Field->IsNull())
        return false;
    const std::string bytes = blob->AsString();
    if (bytes.size() < 4)
        return false;
    // Only an exception from the bitmap reader leads on to Qt's formats; a bitmap that loads but
    // is empty returns false at once.
    try {
        TBitmap bitmap;  // the class library's own bitmap reader first
        bitmap.LoadFromBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        Image = bitmap.Image();
        return !Image.isNull();
    } catch (...) {
    }
    // then the other picture formats Qt reads (JPEG among them)
    return Image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size())) &&
           !Image.isNull();
}

// The smaller of the two scales is used, so the picture keeps its proportions, is enlarged when
// small, and is centred. A 50 by 40 picture in a 100 by 20 cell has scales 2 and 0.5 and becomes
// 25 by 20, 37 pixels from the left. A zero width or height gives scale 0 instead of a division by
// zero.
QRect TExRxDBGrid::FitPicture(const TRect& Rect, int W, int H)
{
    const int w = Rect.Width(), h = Rect.Height();
    const double sx = W == 0 ? 0 : double(w) / W, sy = H == 0 ? 0 : double(h) / H;
    int dw, dh;
    if (sy >= sx) {
        dw = w;
        dh = static_cast<int>(std::lround(sx * H));
    } else {
        dw = static_cast<int>(std::lround(sy * W));
        dh = h;
    }
    return QRect(Rect.Left + (w - dw) / 2, Rect.Top + (h - dh) / 2, dw, dh);
}

void TExRxDBGrid::DrawPicture(const TRect& Rect, const QImage& Image)
{
    QPainter* p = Canvas().Painter();
    if (!p)
        return;
    p->save();
    p->setRenderHint(QPainter::SmoothPixmapTransform, true);
    p->drawImage(FitPicture(Rect, Image.width(), Image.height()), Image);
    p->restore();
}

// The background is laid first, then the content by field kind, then the focus frame. The early
// returns all come before Lock, so that each Lock meets its Unlock; a new return in between would
// break the pair.
void TExRxDBGrid::DrawColumnCell(const TRect& Rect, int DataCol, TColumn* Column, TGridDrawState State)
{
    TField* field = Column ? Column->Field() : nullptr;
    if (!field)
        return;
    TCanvas& canvas = Canvas();
    QPainter* p = canvas.Painter();
    if (!p)
        return;
    canvas.Lock();
    const bool selected = FillCellBackground(Rect, field, State, false);

    if (IsMemo(field)) {
        if (displayMemo_)
            DrawCellText(Rect, field->AsString(), taLeftJustify, false);
        else
            DrawCellText(Rect, field->DisplayText(), taCenter, true);
    } else if (dynamic_cast<TBooleanField*>(field)) {
        // A Null boolean is drawn as an unchecked box, and AsBoolean is not asked for it.
        if (displayBoolean_)
            DrawCheckBox(Rect, !field->IsNull() && field->AsBoolean());
        else
            DrawCellText(Rect, field->DisplayText(), field->Alignment, true);
    } else if (IsDateTime(field)) {
        if (displayDateTime_)
            DrawCellText(Rect, field->AsString(), taLeftJustify, false);
        else
            DrawCellText(Rect, field->DisplayText(), taCenter, true);
    } else if (field->IsBlob()) {
        QImage image;
        if (displayImages_ && LoadPicture(field, image)) {
            // FillCellBackground was called with PictureCell false and has filled a selected cell
            // in the text highlight colour. Now that a picture is known to load, the cell is
            // filled again in the image highlight colour.
            if (selected) {
                canvas.Brush.Color = imageHighlightColor_;
                canvas.Brush.Style = bsSolid;
                canvas.Font.Color = Font.Color;
                canvas.FillRect(Rect);
            }
            DrawPicture(Rect, image);
        } else {
            DrawCellText(Rect, field->DisplayText(), taCenter, true);
        }
    } else {
        DrawCellText(Rect, field->DisplayText(), field->Alignment, true);
    }

    DrawCellFocusFrame(Rect, State, selected);
    canvas.Unlock();
    TRxDBGrid::DrawColumnCell(Rect, DataCol, Column, State);
}

// Paints the layers under the content, later ones covering earlier ones: plain brush, then row
// colour or background picture, then the highlight. The returned selection state, which also
// covers a wholly selected row, decides the picture fill and the focus frame in DrawColumnCell.
bool TExRxDBGrid::FillCellBackground(const TRect& Rect, TField* Field, TGridDrawState State, bool PictureCell)
{
    TCanvas& canvas = Canvas();
    QPainter* p = canvas.Painter();
    const bool fixed = State.Contains(gdFixed);
    const bool selected = State.Contains(gdSelected) || IsRowSelected();
    canvas.Brush.Style = bsSolid;
    canvas.FillRect(Rect);
    if (useRowColors_ && !selected && !fixed) {
        // The row number comes from the position on screen, with one pixel added for the grid
        // line. With cells 20 high the step is 21: a top of 21 gives row 1 and rowColor1_, a top
        // of 42 gives row 2 and rowColor2_. The colours thus stay in place while records scroll.
        canvas.Brush.Color = ((Rect.Top / (Rect.Bottom - Rect.Top + 1)) % 2) ? rowColor1_ : rowColor2_;
        canvas.FillRect(Rect);
    } else if (!PictureCell && useBackgroundPicture_ && !selected && !fixed && backgroundCache_) {
        const QRect cell(Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
        // Source and target are the same rectangle, so each cell shows its own part of the picture
        // and together they form one image at its natural size.
        p->drawImage(cell, *backgroundCache_, cell);
        canvas.Brush.Style = bsClear;
    }
    if (selected && !fixed) {
        canvas.Brush.Color = PictureCell ? imageHighlightColor_ : highlightColor_;
        canvas.Brush.Style = bsSolid;
        if (!PictureCell)
            canvas.Font.Color = highlightFontColor_;
        canvas.FillRect(Rect);
    }
    // The cell attribute comes last so that it can override the row colour, and is skipped for
    // selected cells so that it cannot override the highlight.
    if (!selected && !fixed)
        ApplyCellAttribute(Field, canvas, State);
    return selected;
}

void TExRxDBGrid::DrawCellFocusFrame(const TRect& Rect, TGridDrawState State, bool Selected)
{
    if (cells3D_ || !drawFocusRect_ || Options().Contains(dgRowSelect))
        return;
    QPainter* p = Canvas().Painter();
    const bool focusedCell = State.Contains(gdFocused);
    const QRect frame(Rect.Left, Rect.Top, Rect.Width() - 1, Rect.Height() - 1);
    // With dgAlwaysShowSelection the dotted frame marks selected cells. Without it the dotted
    // frame marks the focused cell, and a selected cell without focus gets a yellow one.
    const bool dotted = Options().Contains(dgAlwaysShowSelection) ? Selected : focusedCell;
    const bool yellow = !Options().Contains(dgAlwaysShowSelection) && Selected && !focusedCell;
    if (!dotted && !yellow)
        return;
    p->setPen(dotted ? QPen(ColorToQColor(clWindowText), 0, Qt::DotLine) : QPen(ColorToQColor(clYellow)));
    p->setBrush(Qt::NoBrush);
    p->drawRect(frame);
}
