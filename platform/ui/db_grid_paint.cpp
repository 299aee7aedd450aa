// The data grid's paint pipeline: Paint walks the exposed cells, DrawCell paints one cell (titles, the
// indicator, data cells through DrawColumnCell), and the grid lines follow each cell.
#include "platform/ui/db_grid.h"

#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>

#include "platform/db/fields.h"
#include "platform/ui/qt_text.h"

namespace {

// Paints the grid through a QPainter that PaintTo lends to canvas_ for one run. Paint lays out the
// columns and rows that fit, works out the state of each exposed cell and calls DrawCell, then
// DrawGridLines. To read a row's values DrawCell points the data link at that record, so both it
// and Paint save the active record and put it back, also after an exception. The Invalidate
// methods only ask Qt for a later repaint, and do nothing while updateLock_ is non-zero.
const QColor kLineColor(0xD4, 0xD4, 0xD4);

}  // namespace

void TCustomDBGrid::paintEvent(QPaintEvent* e)
{
    QPainter painter(viewport());
    PaintTo(painter, e->rect());
}

void TCustomDBGrid::PaintTo(QPainter& Painter, const QRect& Exposed)
{
    canvas_.SetPainter(&Painter);
    paintExposed_ = Exposed;
    try {
        Paint();
    } catch (...) {
        // The painter belongs to the caller and may be gone after this run, so canvas_ must drop
        // it on the error path too.
        canvas_.SetPainter(nullptr);
        throw;
    }
    canvas_.SetPainter(nullptr);
}

void TCustomDBGrid::Paint()
{
    QPainter* p = canvas_.Painter();
    if (!p)
        return;
    const int width = ClientWidth(), height = ClientHeight();
    const int vline = gridOptions_.Contains(goVertLine) ? 1 : 0;
    const int hline = gridOptions_.Contains(goHorzLine) ? 1 : 0;

    struct Span {
        int col, x, w;
    };
    std::vector<Span> cols;
    int x = 0;
    auto addCol = [&](int c) {
        const int w = ColWidths(c);
        // Widths 11 and 60 with vertical lines start at x 0 and 12 and leave x at 73, as each line
        // takes a pixel after its column. A column without width gets neither cell nor line.
        if (w > 0 && x < width) {
            cols.push_back({c, x, w});
            x += w + vline;
        }
    };
    for (int c = 0; c < fixedCols_ && c < ColCount(); ++c)
        addCol(c);
    // The scrolling columns begin at leftCol_; std::max keeps a fixed column from being laid out
    // twice.
    for (int c = std::max(leftCol_, fixedCols_); c < ColCount() && x < width; ++c)
        addCol(c);
    const int right = x;

    const int savedActive = dataLink_.Active() ? dataLink_.ActiveRecord() : 0;
    const int currentRow = Row();
    // Focus in the in-place editor counts as the grid's own, so the current cell stays marked
    // during editing.
    const bool focused = hasFocus() || (editor_ && editor_->hasFocus());
    int y = 0;
    try {
        for (int r = 0; r < RowCount() && y < height; ++r) {
            const int h = RowHeights(r);
            const QRect rowBand(0, y, width, h + hline);
            // Rows outside the exposed area are not drawn, but y still advances below so that
            // later rows keep their place.
            if (h > 0 && rowBand.intersects(paintExposed_)) {
                for (const Span& s : cols) {
                    const TRect cell{s.x, y, s.x + s.w, y + h};
                    if (!QRect(s.x, y, s.w + vline, h + hline).intersects(paintExposed_))
                        continue;
                    const bool fixed = s.col < fixedCols_ || r < TitleOffset();
                    TGridDrawState state;
                    if (fixed)
                        state.Include(gdFixed);
                    // With goRowSelect each non-fixed cell of the current row is selected,
                    // otherwise only the one in col_. gdFocused below goes to that single cell in
                    // both cases.
                    if (r == currentRow && r >= TitleOffset() &&
                        (s.col == col_ || gridOptions_.Contains(goRowSelect)) && !fixed)
                        state.Include(gdSelected);
                    if (r == currentRow && s.col == col_ && focused && !fixed)
                        state.Include(gdFocused);
                    DrawCell(s.col, r, cell, state);
                    DrawGridLines(canvas_, cell, fixed);
                }
            }
            y += h + hline;
        }
    } catch (...) {
        if (dataLink_.Active())
            dataLink_.SetActiveRecord(savedActive);
        throw;
    }
    if (dataLink_.Active())
        dataLink_.SetActiveRecord(savedActive);
    // what lies beyond the last column and below the last row
    const QColor back = ColorToQColor(Color);
    // The two fills do not overlap: this one takes the full height right of the columns, the next
    // the space below the rows.
    if (right < width)
        p->fillRect(QRect(right, 0, width - right, height), back);
    if (y < height)
        p->fillRect(QRect(0, y, std::min(right, width), height - y), back);
}

void TCustomDBGrid::DrawGridLines(TCanvas& Canvas, const TRect& Cell, bool Fixed)
{
    QPainter* p = Canvas.Painter();
    if (!p)
        return;
    // Even a fixed cell needs the general option, because Paint reserves the line's pixel only
    // when goVertLine or goHorzLine is set.
    const bool v = gridOptions_.Contains(Fixed ? goFixedVertLine : goVertLine) && gridOptions_.Contains(goVertLine);
    const bool h = gridOptions_.Contains(Fixed ? goFixedHorzLine : goHorzLine) && gridOptions_.Contains(goHorzLine);
    const QColor color = Fixed ? ColorToQColor(clBtnShadow) : kLineColor;
    // The line lies just outside the cell. For a cell 60 wide and 17 high at 0, 0 it stands at x
    // 60 and is 18 pixels long when horizontal lines are on, which fills the corner.
    if (v)
        p->fillRect(QRect(Cell.Right, Cell.Top, 1, Cell.Height() + (h ? 1 : 0)), color);
    if (h)
        p->fillRect(QRect(Cell.Left, Cell.Bottom, Cell.Width() + (v ? 1 : 0), 1), color);
}

void TCustomDBGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState)
{
    QPainter* p = canvas_.Painter();
    if (!p)
        return;
    auto raised = [&] {
        if (!gridOptions_.Contains(goFixedVertLine) || !gridOptions_.Contains(goFixedHorzLine))
            return;
        p->fillRect(QRect(ARect.Left, ARect.Top, ARect.Width(), 1), ColorToQColor(clBtnHighlight));
        p->fillRect(QRect(ARect.Left, ARect.Top, 1, ARect.Height()), ColorToQColor(clBtnHighlight));
    };
    // The order of the cases matters: title row, indicator, cells without data, then data cells.
    // Once title rows have returned here, dataRow below cannot be negative.
    if (ARow < TitleOffset()) {
        canvas_.Brush.Color = FixedColor;
        canvas_.Brush.Style = bsSolid;
        const int dataCol = RawToDataColumn(ACol);
        if (ACol < IndicatorOffset() || dataCol >= columns_.Count()) {
            canvas_.FillRect(ARect);
        } else {
            TColumn* column = columns_[dataCol];
            canvas_.Font = column->Title.Font;
            canvas_.Brush.Color = column->Title.Color;
            WriteText(ARect, column->Title.Caption(), column->Title.Alignment);
        }
        raised();
        return;
    }
    if (ACol < IndicatorOffset()) {
        canvas_.Brush.Color = FixedColor;
        canvas_.Brush.Style = bsSolid;
        canvas_.FillRect(ARect);
        if (ARow == Row() && dataLink_.Active())
            DrawIndicator(ARect);
        raised();
        return;
    }
    const int dataCol = RawToDataColumn(ACol);
    const int dataRow = ARow - TitleOffset();
    if (dataCol >= columns_.Count() || !dataLink_.Active() || dataRow >= dataLink_.RecordCount()) {
        canvas_.Brush.Color = Color;
        canvas_.Brush.Style = bsSolid;
        canvas_.FillRect(ARect);
        return;
    }
    TColumn* column = columns_[dataCol];
    const int saved = dataLink_.ActiveRecord();
    // From here on the field values and the row's selection belong to dataRow, so HighlightCell
    // and the drawing calls must stay between this and the restore.
    dataLink_.SetActiveRecord(dataRow);
    try {
        canvas_.Font = column->Font;
        canvas_.Brush.Style = bsSolid;
        canvas_.Brush.Color = AState.Contains(gdFixed) ? FixedColor : column->Color;
        // Comes after the column's font and colour are set, as it overrides them for highlighted
        // cells.
        if (HighlightCell(ACol, ARow, std::string(), AState)) {
            canvas_.Brush.Color = clHighlight;
            canvas_.Font.Color = clHighlightText;
        }
        // The default text goes first so that an OnDrawColumnCell handler can paint over it.
        if (defaultDrawing_)
            DefaultDrawColumnCell(ARect, dataCol, column, AState);
        DrawColumnCell(ARect, dataCol, column, AState);
        if (defaultDrawing_ && AState.Contains(gdSelected) && (options_.Contains(dgAlwaysShowSelection) || Focused()) &&
            !options_.Contains(dgRowSelect) && updateLock_ == 0 && IsActiveControl()) {
            QPen pen(ColorToQColor(clWindowText), 0, Qt::DotLine);
            p->setPen(pen);
            p->setBrush(Qt::NoBrush);
            // drawRect with a thin outline covers one pixel more than the given size, so 1 is
            // taken off to keep the frame inside the cell.
            p->drawRect(ARect.Left, ARect.Top, ARect.Width() - 1, ARect.Height() - 1);
        }
    } catch (...) {
        dataLink_.SetActiveRecord(saved);
        throw;
    }
    dataLink_.SetActiveRecord(saved);
}

bool TCustomDBGrid::HighlightCell(int DataCol, int DataRow, const std::string& Value, TGridDrawState AState)
{
    // A multi-selected record is highlighted across its data cells, whatever the cell's own state
    // or the grid's focus.
    if (options_.Contains(dgMultiSelect) && dataLink_.Active() && selectedRows_.CurrentRowSelected())
        return true;
    return AState.Contains(gdSelected) && (options_.Contains(dgAlwaysShowSelection) || Focused()) &&
           (updateLock_ == 0 || options_.Contains(dgRowSelect));
}

void TCustomDBGrid::DrawColumnCell(const TRect& Rect, int DataCol, TColumn* Column, TGridDrawState State)
{
    if (OnDrawColumnCell)
        OnDrawColumnCell(this, Rect, DataCol, Column, State);
}

void TCustomDBGrid::DefaultDrawColumnCell(const TRect& Rect, int DataCol, TColumn* Column, TGridDrawState State)
{
    TField* field = Column ? Column->Field() : nullptr;
    WriteText(Rect, field ? field->DisplayText() : std::string(), Column ? Column->Alignment() : taLeftJustify);
}

void TCustomDBGrid::WriteText(const TRect& Rect, const std::string& Text, TAlignment Alignment)
{
    QPainter* p = canvas_.Painter();
    if (!p)
        return;
    const QRect cell(Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
    // Filled before the test for empty text, so that an empty cell still gets its background;
    // bsClear keeps what is already there.
    if (canvas_.Brush.Style != bsClear)
        p->fillRect(cell, ColorToQColor(canvas_.Brush.Color));
    if (Text.empty())
        return;
    p->setPen(ColorToQColor(canvas_.Font.Color));
    // Indexed by the TAlignment value, so the order must match that enum: left, right, centre.
    static constexpr int align[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
    // Right-aligned text keeps 3 pixels free on the right instead of 2, so a 60-pixel cell leaves
    // it 55.
    const QRect text = cell.adjusted(2, 2, Alignment == taRightJustify ? -3 : -2, 0);
    p->drawText(text, align[Alignment] | Qt::AlignTop | Qt::TextSingleLine, QStr(Text));
}

void TCustomDBGrid::DrawIndicator(const TRect& Rect)
{
    QPainter* p = canvas_.Painter();
    TDataSet* ds = dataLink_.DataSet();
    if (!p || !ds)
        return;
    const int cx = Rect.Left + Rect.Width() / 2, cy = Rect.Top + Rect.Height() / 2;
    // Saving the painter's state keeps the black pen and brush from reaching what is drawn next.
    p->save();
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setPen(Qt::black);
    p->setBrush(Qt::black);
    switch (ds->State()) {
    case dsEdit:  // an I-beam
        p->drawLine(cx, cy - 4, cx, cy + 4);
        p->drawLine(cx - 2, cy - 4, cx + 2, cy - 4);
        p->drawLine(cx - 2, cy + 4, cx + 2, cy + 4);
        break;
    case dsInsert:  // an asterisk
        p->drawLine(cx - 3, cy, cx + 3, cy);
        p->drawLine(cx, cy - 3, cx, cy + 3);
        p->drawLine(cx - 2, cy - 2, cx + 2, cy + 2);
        p->drawLine(cx - 2, cy + 2, cx + 2, cy - 2);
        break;
    default: {  // the arrow
        const QPoint tri[] = {QPoint(cx - 2, cy - 4), QPoint(cx + 2, cy), QPoint(cx - 2, cy + 4)};
        p->drawPolygon(tri, 3);
        break;
    }
    }
    p->restore();
}

void TCustomDBGrid::Invalidate()
{
    // A request made while the lock is held is dropped, not remembered for later.
    if (updateLock_ == 0)
        viewport()->update();
}

void TCustomDBGrid::InvalidateRow(int ARow)
{
    if (updateLock_ != 0 || ARow < 0 || ARow >= RowCount())
        return;
    const int hline = gridOptions_.Contains(goHorzLine) ? 1 : 0;
    int y = 0;
    // With a title of 19, rows of 17 and horizontal lines on, row 2 starts at 20 + 18 = 38.
    for (int r = 0; r < ARow; ++r)
        y += RowHeights(r) + hline;
    viewport()->update(0, y, ClientWidth(), RowHeights(ARow) + hline);
}

void TCustomDBGrid::InvalidateCell(int ACol, int ARow)
{
    if (updateLock_ != 0)
        return;
    const TRect r = CellRect(ACol, ARow);
    // The extra pixel each way takes in the grid lines right of and below the cell.
    if (r.Width() > 0)
        viewport()->update(r.Left, r.Top, r.Width() + 1, r.Height() + 1);
}

void TCustomDBGrid::InvalidateTitles()
{
    if (TitleOffset())
        InvalidateRow(0);
}
