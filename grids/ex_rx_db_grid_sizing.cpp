// TExRxDBGrid sizing: one uniform row height, title height for wrapped titles, auto size to the widest
// value, auto width over the window (uniform or proportional) and locked columns.
#include "grids/ex_rx_db_grid.h"

#include <QFontMetrics>
#include <QResizeEvent>

#include <cmath>
#include <vector>

#include "platform/db/fields.h"
#include "platform/ui/application.h"
#include "platform/ui/graphics/draw_text.h"

namespace {
// A column whose text and margin come out wider than kAutoSizeLimit gets kOversizeWidth instead of
// its measured width.
constexpr int kAutoSizeLimit = 32767;
constexpr int kOversizeWidth = 1024;

// The width of Text, measured a piece at a time and no further than past Limit: a value of megabytes is
// known to be too wide after its first piece, where measuring it whole would take minutes.
int BoundedTextWidth(TCanvas& Measure, const std::string& Text, int Limit)
{
    // Counted in bytes, not pixels: with characters at least one pixel wide, one full piece
    // already passes Limit and ends the loop.
    const std::size_t piece = std::size_t(Limit) + 1;
    int width = 0;
    for (std::size_t at = 0; at < Text.size() && width <= Limit;) {
        std::size_t end = std::min(Text.size(), at + piece);
        // Steps back over UTF-8 continuation bytes (10xxxxxx) so that a piece does not end inside
        // a character. Stopping at at + 1 keeps each piece non-empty, so the loop advances even on
        // malformed text.
        while (end < Text.size() && end > at + 1 && (static_cast<unsigned char>(Text[end]) & 0xC0) == 0x80)
            --end;
        width += Measure.TextWidth(Text.substr(at, end - at));
        at = end;
    }
    return width;
}
}  // namespace

void TExRxDBGrid::SetDefaultRowHeight(int Value)
{
    // Zero is ignored, so a height requested earlier stays in force.
    if (Value == 0)
        return;
    TRxDBGrid::SetDefaultRowHeight(Value);
    // Remembered because LayoutChanged applies the height again after the inherited layout. The
    // title row then gets its own height from the title font, unless multi-line titles leave that
    // to UpdateTitleHeight.
    requestedRowHeight_ = Value;
    if (Options().Contains(dgTitles) && !multiLineTitles_)
        SetRowHeights(0, QFontMetrics(TitleFont.ToQFont()).height() + 4);
}

void TExRxDBGrid::FontChanged()
{
    TRxDBGrid::FontChanged();
    const int textHeight = QFontMetrics(Font.ToQFont()).height();
    // Calls the base version directly so that a height derived from the font is not stored as a
    // requested one. During a layout pass LayoutChanged sets the height itself.
    if (textHeight > kExSingleLineRowHeight && !layingOut_)
        TCustomDBGrid::SetDefaultRowHeight(textHeight);
}

void TExRxDBGrid::LayoutChanged()
{
    // The flag turns nested calls into no-ops and also keeps FontChanged from altering the row
    // height during the pass.
    if (layingOut_)
        return;
    layingOut_ = true;
    try {
        TRxDBGrid::LayoutChanged();
        // The order decides which height wins: a requested height replaces the inherited one, and
        // multi-line rows replace both. The base setter is named explicitly because this class's
        // own would overwrite requestedRowHeight_ with the multi-line height. Titles come last.
        if (requestedRowHeight_ > 0)
            TCustomDBGrid::SetDefaultRowHeight(requestedRowHeight_);
        if (multiLineRows_)
            TCustomDBGrid::SetDefaultRowHeight(kExSingleLineRowHeight * linesPerRow_);
        if (multiLineTitles_)
            UpdateTitleHeight();
    } catch (...) {
        // Without this reset one failed layout would make all later ones return at once.
        layingOut_ = false;
        throw;
    }
    layingOut_ = false;
}

void TExRxDBGrid::UpdateTitleHeight()
{
    if (!Options().Contains(dgTitles) || RowCount() == 0)
        return;
    if (!multiLineTitles_) {
        if (RowHeights(0) != kExSingleLineRowHeight)
            SetRowHeights(0, kExSingleLineRowHeight);
        return;
    }
    // DT_CALCRECT only computes the rectangle: each caption is wrapped at its own column's width
    // in its own title font, and the tallest result sets the height of the whole title row.
    TCanvas measure;
    int tallest = 0;
    for (const auto& column : Columns()) {
        measure.Font = column->Title.Font;
        // At least one pixel wide, so that a column of width 0 still gives a usable rectangle.
        TRect r{0, 0, std::max(1, column->Width() - 1), 0};
        DrawText(measure, column->Title.Caption(), r, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
        tallest = std::max(tallest, r.Height());
    }
    if (tallest == 0)
        return;
    // With row lines, a caption 13 pixels high gives 16 and so falls back to the single-line
    // height, while one of 14 gives 17 and keeps it.
    int height = tallest + (Options().Contains(dgRowLines) ? 3 : 2);
    if (height <= 16)
        height = kExSingleLineRowHeight;
    if (RowHeights(0) != height)
        SetRowHeights(0, height);
}

void TExRxDBGrid::SetMultiLineTitles(bool Value)
{
    if (multiLineTitles_ != Value) {
        multiLineTitles_ = Value;
        Invalidate();
    }
    // also when unchanged: a title row that something else resized comes back to its proper height
    UpdateTitleHeight();
}

void TExRxDBGrid::RowHeightsChanged()
{
    // a row dragged to another height gives every row that height
    for (int r = TitleOffset(); r < RowCount(); ++r)
        if (RowHeights(r) != DefaultRowHeight()) {
            // The first data row that differs from the default decides for all. With a default of
            // 17 and one row dragged to 40, 40 becomes the default and is remembered, so the next
            // LayoutChanged does not undo it.
            const int height = RowHeights(r);
            requestedRowHeight_ = height;
            TCustomDBGrid::SetDefaultRowHeight(height);
            break;
        }
    // the inherited re-layout is left out while the editor is always shown
    if (!Options().Contains(dgAlwaysShowEditor))
        TRxDBGrid::RowHeightsChanged();
}

void TExRxDBGrid::SetRowSizingAllowed(bool Value)
{
    rowSizingAllowed_ = Value;
    TGridOptions g = GridOptions();
    for (TGridOption o : {goDrawFocusSelected, goColSizing, goRowMoving, goColMoving, goTabs, goThumbTracking})
        g.Include(o);
    // Dragged heights and multi-line rows exclude each other, since LayoutChanged would let the
    // multi-line height win over a dragged one. SetMultiLineRows clears rowSizingAllowed_ in turn.
    if (Value) {
        g.Include(goRowSizing);
        multiLineRows_ = false;
    } else {
        g.Exclude(goRowSizing);
    }
    SetGridOptions(g);
}

void TExRxDBGrid::SetMultiLineRows(bool Value)
{
    multiLineRows_ = Value;
    if (Value)
        rowSizingAllowed_ = false;
    // With no requested height LayoutChanged would have nothing to put in place of the multi-line
    // height, so the single-line height becomes the requested one.
    if (!Value && requestedRowHeight_ == 0)
        requestedRowHeight_ = kExSingleLineRowHeight;
    LayoutChanged();
    Invalidate();
}

void TExRxDBGrid::SetLinesPerRow(int Value)
{
    // Values below 1 count as 1, which keeps the multiplied row height from becoming zero or
    // negative.
    linesPerRow_ = std::max(1, Value);
    LayoutChanged();
    Invalidate();
}

void TExRxDBGrid::SetFullSizeMemo(bool Value)
{
    fullSizeMemo_ = Value;
    TDataSet* ds = DataLink().DataSet();
    if (!DataLink().Active() || !ds)
        return;
    // Showing memos in full implies showing their text; switching the option off leaves
    // displayMemo_ as it is.
    if (Value)
        displayMemo_ = true;
    if (gridAutoSize_) {
        AutoSizeColumns();
    } else {
        // AutoSizeColumns measures while the flag is set and restores default widths while it is
        // clear. Running it both ways leaves the columns at their default widths and the flag
        // clear again.
        gridAutoSize_ = true;
        AutoSizeColumns();
        gridAutoSize_ = false;
        AutoSizeColumns();
    }
}

void TExRxDBGrid::SetGridAutoSize(bool Value)
{
    gridAutoSize_ = Value;
    // Auto size and auto width both set the column widths, so switching one on switches the other
    // off.
    if (Value)
        gridAutoWidth_ = false;
    AutoSizeColumns();
}

void TExRxDBGrid::SetGridAutoWidth(bool Value)
{
    gridAutoWidth_ = Value;
    if (Value) {
        gridAutoSize_ = false;
        AutoWidthColumns();
        return;
    }
    // With auto width gone, the columns return to measured widths if auto size is on, and
    // otherwise to their defaults by the same two calls as in SetFullSizeMemo.
    if (gridAutoSize_) {
        AutoSizeColumns();
    } else {
        gridAutoSize_ = true;
        AutoSizeColumns();
        gridAutoSize_ = false;
        AutoSizeColumns();
    }
}

void TExRxDBGrid::AutoSizeColumns()
{
    TDataSet* ds = DataLink().DataSet();
    if (Designing() || !DataLink().Active() || !ds)
        return;
    // With auto size off this method is the way back: every column returns to its default width.
    if (!gridAutoSize_) {
        BeginLayout();
        for (const auto& column : Columns())
            column->RestoreDefaultWidth();
        EndLayout();
        Invalidate();
        return;
    }
    // Measuring moves the data set's cursor, so attached controls are held still meanwhile; both
    // the normal and the failing path must enable them again.
    ds->DisableControls();
    try {
        // At most RowCount() records from the start are read for each column, so a wider value
        // further down has no influence.
        const int columns = std::min(ColCount() - 1, Columns().Count());
        const int rows = RowCount();
        for (int i = 0; i < columns; ++i) {
            TColumn* column = Columns()[i];
            TField* field = column->Field();
            // Each column reads the same records again from the top, and the data set is left on
            // its first record.
            ds->First();
            TCanvas measure;
            measure.Font = column->Font;
            int widest = 0;
            for (int n = 0; n < rows && !ds->Eof() && field; ++n) {
                if (!field->IsNull()) {
                    // A memo is measured by its full text only with fullSizeMemo_; everything else
                    // counts as it is displayed.
                    const bool whole = fullSizeMemo_ && (dynamic_cast<TMemoField*>(field) || field->DataType() == ftFmtMemo);
                    widest = std::max(widest, BoundedTextWidth(measure, whole ? field->AsString() : field->DisplayText(),
                                                               kAutoSizeLimit));
                }
                ds->Next();
            }
            // A column with only nulls still gets the margin: with grid lines of 1 pixel that is 0
            // + 1 + 5 = 6.
            int width = widest + GridLineWidth() + 5;
            if (width > kAutoSizeLimit)
                width = kOversizeWidth;
            try {
                // A width that is refused costs only this column; the others are still sized.
                SetColWidths(DataToRawColumn(i), width);
            } catch (...) {
            }
            ds->First();
        }
    } catch (...) {
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
    Invalidate();
}

void TExRxDBGrid::AutoWidthColumns()
{
    TDataSet* ds = DataLink().DataSet();
    if (Designing() || !DataLink().Active() || !ds || !gridAutoWidth_)
        return;
    const int count = ColCount();
    if (count <= 0)
        return;
    const int client = ClientWidth();
    const int gl = GridLineWidth();
    // The clamp leaves at least one column outside the fixed ones to take up the remaining room.
    const int f = std::clamp(FixedCols(), 0, count - 1);
    // All arithmetic runs on this copy, so an early return leaves the grid's widths untouched.
    std::vector<int> widths(static_cast<std::size_t>(count));
    for (int c = 0; c < count; ++c)
        widths[static_cast<std::size_t>(c)] = std::max(0, ColWidths(c));
    auto at = [&](int c) -> int& { return widths[static_cast<std::size_t>(c)]; };
    if (count == 1) {
        at(0) = client;
    } else if (GridAutoWidthDisplay == Proportional) {
        // Client 500, line width 1, one fixed column of 11 and two others of 99 and 199: available
        // is 488 and total 300. The first gets 99 / 300 * 488, rounded to 161, and the last the
        // remaining 325; with the lines that makes exactly 500.
        int available = client, total = 0;
        for (int c = 0; c < f; ++c)
            available -= at(c) + gl;
        for (int c = f; c < count; ++c)
            total += at(c) + gl;
        int remaining = available;
        const int scaled = count - f;
        for (int c = f; c < count - 1; ++c) {
            // all widths 0: share the room evenly instead of dividing by nothing
            const double share = total > 0 ? double(at(c)) / total * available : double(available) / scaled - gl;
            at(c) = std::max(1, static_cast<int>(std::nearbyint(share)));
            remaining -= at(c) + gl;
        }
        // The last column takes what is left instead of its own share, which absorbs the rounding
        // of the others.
        at(count - 1) = std::max(1, remaining - gl);
    } else {
        // Column f itself keeps its width too, because ApplyLockedCols sets the fixed count one
        // lower than the indicator and locked columns together.
        int rest = client;
        for (int c = 0; c <= f; ++c)
            rest -= at(c) + gl;
        const int n = count - f - 1;
        if (n <= 0)
            return;  // nothing after the frozen columns to share the width
        // Client 400, line width 1, column 0 of 149 kept and four columns to share: rest is 250
        // and the first share 100, but three of those exceed 250. The share drops to 250 / 4 = 62,
        // so three columns get 61 and the last 64.
        int share = client / n;
        // frozen columns wider than what is left: share what is left, so the last column keeps a width
        if (rest - share * (n - 1) < 1)
            share = std::max(gl + 1, rest / n);
        for (int c = f + 1; c < count - 1; ++c) {
            at(c) = share - gl;
            rest -= share;
        }
        at(count - 1) = std::max(1, rest);
    }
    BeginLayout();
    for (int c = 0; c < count; ++c)
        SetColWidths(c, at(c));
    EndLayout();
    Invalidate();
}

void TExRxDBGrid::SizeChanged()
{
    TRxDBGrid::SizeChanged();
    // A failure while sizing or entering the column must not escape from the resize; the grid is
    // repainted with the widths it has.
    try {
        if (gridAutoSize_)
            AutoSizeColumns();
        if (gridAutoWidth_)
            AutoWidthColumns();
        ColEnter();  // the current column may have moved under the frozen ones or changed its kind of editor
    } catch (...) {
    }
    Invalidate();
}

// --- locked columns

void TExRxDBGrid::SetLockedCols(int Value)
{
    if (lockedCols_ == Value)
        return;
    lockedCols_ = Value;
    ApplyLockedCols();
    Invalidate();
}

void TExRxDBGrid::SetLockedColor(TColor Value)
{
    if (lockedColor_ == Value)
        return;
    lockedColor_ = Value;
    ApplyLockedCols();
    Invalidate();
}

void TExRxDBGrid::SetLockedFont(const TFont& Value)
{
    if (lockedFont_ == Value)
        return;
    lockedFont_ = Value;
    ApplyLockedCols();
    Invalidate();
}

void TExRxDBGrid::SetColumnAttributes()
{
    TRxDBGrid::SetColumnAttributes();
    // Applied after the inherited call, so that the locked columns' font and colour have the last
    // word.
    ApplyLockedCols();
}

void TExRxDBGrid::ApplyLockedCols()
{
    if (!DataLink().Active())
        return;
    const int offset = IndicatorOffset();
    const int dataColumns = Columns().Count();
    // Locking needs at least two columns left over: with five data columns, 1 to 3 can be locked,
    // and larger or negative values change nothing here. With an indicator offset of 1, two locked
    // columns give a fixed count of 2.
    if (lockedCols_ > 0 && lockedCols_ < dataColumns - 1) {
        SetFixedCols(lockedCols_ + offset - 1);
        for (int i = 0; i < lockedCols_; ++i) {
            Columns()[i]->Font = lockedFont_;
            Columns()[i]->Color = lockedColor_;
        }
    } else if (lockedCols_ == 0) {
        SetFixedCols(offset - 1);
    }
}
