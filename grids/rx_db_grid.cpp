// TRxDBGrid: options, frozen columns, painting (title buttons, sort markers, glyphs, selection marks)
// and the column layout in a settings store.
#include "grids/rx_db_grid.h"

#include <QPainter>

#include "controls/rx/rx_drawing.h"
#include "grids/db_utils.h"
#include "grids/grid_bitmaps.h"
#include "platform/core/sysutils.h"
#include "platform/db/fields.h"

TRxDBGrid::TRxDBGrid(QWidget* Parent) : TCustomDBGrid(Parent)
{
    defaultDrawing_ = false;  // this class paints the cells
    SetOptions({dgEditing, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgConfirmDelete,
                dgCancelOnExit});
    msDot_ = LoadGridBitmap("DBG_MSDOT");
    msArrow_ = LoadGridBitmap("DBG_MSARROW");
    iniLink_ = std::make_unique<TIniLink>();
    // The handlers capture this grid. The grid owns the link, so they do not outlive it in normal
    // use.
    iniLink_->OnSave = [this](TObject*) { IniSave(); };
    iniLink_->OnLoad = [this](TObject*) { IniLoad(); };
}

TRxDBGrid::~TRxDBGrid() = default;

// --- options

TDBGridOptions TRxDBGrid::Options() const
{
    // The base class is never given dgMultiSelect; the flag lives in multiSelect_ and is added
    // back here, so that callers see the set they assigned.
    TDBGridOptions o = TCustomDBGrid::Options();
    if (multiSelect_)
        o.Include(dgMultiSelect);
    return o;
}

void TRxDBGrid::SetOptions(TDBGridOptions Value)
{
    TDBGridOptions base = Value;
    base.Exclude(dgMultiSelect);
    TCustomDBGrid::SetOptions(base);
    // Read back after the base has applied its options, so that the two exclusions work on the
    // current set. The lines of the fixed cells then follow the column and row line options.
    TGridOptions g = GridOptions();
    if (!Value.Contains(dgColLines))
        g.Exclude(goFixedVertLine);
    if (!Value.Contains(dgRowLines))
        g.Exclude(goFixedHorzLine);
    SetGridOptions(g);
    SetMultiSelect(Value.Contains(dgMultiSelect));
}

void TRxDBGrid::SetMultiSelect(bool Value)
{
    if (multiSelect_ == Value)
        return;
    multiSelect_ = Value;
    // Leaving multiple selection drops the bookmarked rows; otherwise they would come back when
    // the option is switched on again.
    if (!Value)
        SelectedRows().Clear();
    selecting_ = false;
}

void TRxDBGrid::SetDefaultDrawing(bool Value)
{
    if (rxDefaultDrawing_ != Value) {
        rxDefaultDrawing_ = Value;
        Invalidate();
    }
}

void TRxDBGrid::SetShowGlyphs(bool Value)
{
    if (showGlyphs_ != Value) {
        showGlyphs_ = Value;
        Invalidate();
    }
}

void TRxDBGrid::SetTitleButtons(bool Value)
{
    if (titleButtons_ != Value) {
        titleButtons_ = Value;
        Invalidate();
        SetOptions(Options());
    }
}

void TRxDBGrid::SetRowsHeight(int Value)
{
    if (Value == DefaultRowHeight() || Value <= 0)
        return;
    SetDefaultRowHeight(Value);
    // With titles shown, row 0 is the title row and gets two pixels more than the records: a
    // height of 20 gives a title of 22.
    if (Options().Contains(dgTitles))
        SetRowHeights(0, Value + 2);
    UpdateRowCount();
    Invalidate();
}

// --- frozen columns

int TRxDBGrid::FixedCols() const
{
    // The result counts data columns without the indicator. While no data set is active, the wish
    // is kept in storedFixedCols_ and SetColumnAttributes applies it later.
    return DataLink().Active() ? GridFixedCols() - IndicatorOffset() : storedFixedCols_;
}

// Value excludes the indicator while n includes it. With an indicator, Value 2 gives n = 3, so
// grid columns 0 to 2 are fixed.
void TRxDBGrid::SetFixedCols(int Value)
{
    const int offset = IndicatorOffset();
    int n = std::max(Value, 0) + offset;
    if (DataLink().Active() && !Loading() && ColCount() > offset + 1) {
        // Leaves at least one column to scroll. The limited number is also what is stored below,
        // so a wish that was too large is not remembered.
        n = std::min(n, ColCount() - 1);
        // Tab never stops in a frozen column; a column that thaws is a stop again
        const int before = GridFixedCols();
        SetGridFixedCols(n);
        // Runs to the larger of the old and new counts. Going from 4 to 3 with an offset of 1,
        // columns 1 and 2 get no stop and column 3 becomes one again.
        for (int c = offset; c < std::max(n, before) && c < ColCount(); ++c)
            SetTabStops(c, c >= n);
    }
    storedFixedCols_ = n - offset;
}

void TRxDBGrid::ApplyFixedCols()
{
    // Moves the current cell out of the frozen columns, to the first visible one after them, and
    // keeps it within the last column.
    if (DataLink().Active() && FixedCols() > 0)
        SetCol(std::min(std::max(FirstDataCol(), Col()), ColCount() - 1));
}

int TRxDBGrid::FirstDataCol() const
{
    // Columns of zero width are hidden and cannot hold the cursor. When none is visible, the last
    // column is returned, or 0 for a grid without columns.
    for (int c = FixedCols() + IndicatorOffset(); c < ColCount(); ++c)
        if (ColWidths(c) > 0)
            return c;
    return std::max(0, ColCount() - 1);
}

void TRxDBGrid::SetColumnAttributes()
{
    TCustomDBGrid::SetColumnAttributes();
    // Applies the stored count again after the base has set up its columns.
    SetFixedCols(storedFixedCols_);
}

void TRxDBGrid::LayoutChanged()
{
    TCustomDBGrid::LayoutChanged();
    ApplyFixedCols();
}

void TRxDBGrid::ColWidthsChanged()
{
    TCustomDBGrid::ColWidthsChanged();
    // A width change can hide or show a column and so change what FirstDataCol returns.
    ApplyFixedCols();
}

void TRxDBGrid::TopLeftChanged()
{
    // In row select mode Paint outlines the row across the client area, so the whole row must be
    // redrawn after a scroll.
    if (Options().Contains(dgRowSelect) && rxDefaultDrawing_)
        InvalidateRow(Row());
    TCustomDBGrid::TopLeftChanged();
    // A pressed title may have moved from under the pointer, so the press is given up.
    if (tracking_)
        StopTracking();
    if (OnTopLeftChanged)
        OnTopLeftChanged(this);
}

// --- overridable hooks

void TRxDBGrid::TitleBtnClick(int ACol, TField* Field)
{
    // A title button orders the records by its column, and its handler marks that order on the title. An
    // order of records whose reading was stopped or broke off is none of the result: the click is refused
    // before the handler marks anything.
    if (DataLink().Active())
        DataLink().DataSet()->RequireWholeResult();
    if (OnTitleBtnClick)
        OnTitleBtnClick(this, ACol, Field);
}

void TRxDBGrid::CheckButton(int ACol, int Row, bool& Enabled)
{
    // A click outside the columns disables the button and never reaches the handler, which can
    // therefore rely on a valid index. Otherwise Enabled keeps the caller's value unless the
    // handler changes it.
    if (ACol < 0 || ACol >= Columns().Count()) {
        Enabled = false;
        return;
    }
    if (OnCheckButton)
        OnCheckButton(this, ACol, Columns()[ACol]->Field(), Enabled);
}

void TRxDBGrid::EditChange()
{
    if (OnEditChange)
        OnEditChange(this);
}

void TRxDBGrid::GetCellProps(TField* Field, TFont& AFont, TColor& Background, bool Highlight)
{
    // OnGetCellParams takes precedence: when it is assigned, OnGetCellProps is not called.
    if (OnGetCellParams) {
        OnGetCellParams(this, Field, AFont, Background, Highlight);
    } else if (OnGetCellProps) {
        if (Highlight) {
            // the older hook sees the text colour of a highlighted cell in place of its background
            TColor color = AFont.Color;
            OnGetCellProps(this, Field, AFont, color);
            AFont.Color = color;
        } else {
            OnGetCellProps(this, Field, AFont, Background);
        }
    }
}

// Returns the glyph drawn in place of the value, or -1 for ordinary text. CanEditShow uses the
// same answer, so a cell that shows a glyph gets no editor by default.
int TRxDBGrid::GetImageIndex(TField* Field)
{
    if (!showGlyphs_ || !Field)
        return -1;
    // A modifiable field with handlers for both getting and setting its text can be shown and
    // edited as text, so it needs no glyph.
    if (!ReadOnly && Field->CanModify() && Field->OnGetText && Field->OnSetText)
        return -1;
    switch (Field->DataType()) {
    case ftBytes: case ftVarBytes: case ftBlob: return 0;
    case ftMemo: case ftFmtMemo: return 1;
    case ftGraphic: return 2;
    default: return -1;
    }
}

bool TRxDBGrid::CanEditShow()
{
    bool result = TCustomDBGrid::CanEditShow() && GetImageIndex(SelectedField()) < 0;
    // The handler has the last word: it receives the result so far and may turn a refusal into
    // permission or the reverse.
    if (OnShowEditor)
        OnShowEditor(this, SelectedField(), result);
    return result;
}

bool TRxDBGrid::HighlightCell(int DataCol, int DataRow, const std::string& Value, TGridDrawState AState)
{
    return IsRowSelected() || TCustomDBGrid::HighlightCell(DataCol, DataRow, Value, AState);
}

// Tells whether the link's active record is among the selected ones. During painting the answer is
// kept per row, because every cell of a row asks again; outside painting it is looked up each
// time.
bool TRxDBGrid::IsRowSelected()
{
    if (!multiSelect_ || !DataLink().Active() || SelectedRows().Empty())
        return false;
    if (!painting_)
        return SelectedRows().CurrentRowSelected();
    const int row = DataLink().ActiveRecord();
    if (row < 0)
        return SelectedRows().CurrentRowSelected();
    // Grows the list when the link reports a row beyond the count taken at the start of the paint.
    // New entries are -1, meaning not yet looked up.
    if (static_cast<std::size_t>(row) >= rowSelection_.size())
        rowSelection_.resize(static_cast<std::size_t>(row) + 1, -1);
    signed char& known = rowSelection_[static_cast<std::size_t>(row)];
    if (known < 0)
        known = SelectedRows().CurrentRowSelected() ? 1 : 0;
    return known != 0;
}

// --- painting

void TRxDBGrid::Paint()
{
    // Forgets the answers of the previous paint, since the selection or the records behind the
    // rows may have changed.
    rowSelection_.assign(static_cast<std::size_t>(std::max(0, RowCount())), -1);
    painting_ = true;
    try {
        TCustomDBGrid::Paint();
    } catch (...) {
        painting_ = false;
        throw;
    }
    painting_ = false;
    // One outline for the whole row, from the first unfixed column to the client edge.
    // DrawColumnCell leaves out its own cell outline when dgRowSelect is set.
    if (!Designing() && Options().Contains(dgRowSelect) && rxDefaultDrawing_ && Focused()) {
        const TRect first = CellRect(GridFixedCols(), Row());
        if (QPainter* p = Canvas().Painter(); p && first.Width() > 0) {
            p->setPen(QPen(ColorToQColor(clWindowText), 0, Qt::DotLine));
            p->setBrush(Qt::NoBrush);
            p->drawRect(first.Left, first.Top, ClientWidth() - first.Left - 1, first.Height() - 1);
        }
    }
}

void TRxDBGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState)
{
    const bool titleCell = ARow < TitleOffset() && AState.Contains(gdFixed) && Options().Contains(dgTitles) &&
                           !Loading() && (titleButtons_ || FixedCols() > 0) && ACol >= IndicatorOffset();
    // The title is painted completely by DrawTitleCell, so the base must not draw over it.
    if (titleCell) {
        DrawTitleCell(ACol, ARow, ARect);
        return;
    }
    TCustomDBGrid::DrawCell(ACol, ARow, ARect, AState);
    if (ACol == 0 && Options().Contains(dgIndicator) && ARow >= TitleOffset() && multiSelect_ &&
        DataLink().Active() && DataLink().DataSet()->State() == dsBrowse)
        DrawSelectionMark(ARow, ARect);
}

void TRxDBGrid::DrawSelectionMark(int ARow, const TRect& ARect)
{
    const int dataRow = ARow - TitleOffset();
    // Rows below the last record have nothing to mark.
    if (dataRow >= DataLink().RecordCount())
        return;
    // IsRowSelected looks at the active record, so the link is moved to this row for the question
    // and put back before anything is drawn.
    const int saved = DataLink().ActiveRecord();
    DataLink().SetActiveRecord(dataRow);
    const bool selected = IsRowSelected();
    DataLink().SetActiveRecord(saved);
    if (!selected)
        return;
    TBitmap* mark = ARow == Row() ? msArrow_.get() : msDot_.get();
    TRect r = ARect;
    int inset = 2;
    if (Options().Contains(dgColLines) && Options().Contains(dgRowLines)) {
        // Stays inside the grid lines. The smaller inset makes up for the shrunken rectangle, so
        // the mark keeps its place: with Right at 20 and a mark 6 wide, both cases give x = 12.
        r = TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
        inset = 1;
    }
    Canvas().Brush.Color = FixedColor;
    Canvas().Brush.Style = bsSolid;
    Canvas().FillRect(r);
    const int x = r.Right - mark->Width() - inset, y = r.Top + (r.Height() - mark->Height()) / 2;
    DrawBitmapKeyed(&Canvas(), x, y, mark, clWhite);
}

void TRxDBGrid::DrawTitleCell(int ACol, int ARow, const TRect& ARect)
{
    TCanvas& canvas = Canvas();
    QPainter* p = canvas.Painter();
    if (!p)
        return;
    const int dataCol = RawToDataColumn(ACol);
    TColumn* column = dataCol >= 0 && dataCol < Columns().Count() ? Columns()[dataCol] : nullptr;
    // Drawn as pressed only while the pointer is still inside the title where the press began.
    const bool down = pressedIn_ && column && column == pressedCol_;
    TRect r = ARect;
    canvas.Font = TitleFont;
    canvas.Brush.Color = FixedColor;
    canvas.Brush.Style = bsSolid;
    if (column) {
        canvas.Font = column->Title.Font;
        canvas.Brush.Color = column->Title.Color;
    }
    TSortMarker marker = smNone;
    if (titleButtons_ && column && column->Field() && OnGetBtnParams) {
        // The handler works on a copy of the colour and on the canvas font itself, and both are
        // used for the fill and caption that follow.
        TColor background = canvas.Brush.Color;
        OnGetBtnParams(this, column->Field(), canvas.Font, background, marker, down);
        canvas.Brush.Color = background;
    }
    canvas.FillRect(r);
    if (titleButtons_ || (Options().Contains(dgColLines) && Options().Contains(dgRowLines))) {
        const QColor light = ColorToQColor(clBtnHighlight), dark = ColorToQColor(clBtnShadow);
        // A pressed title swaps the light and dark edges, which makes it look sunken.
        const QColor topLeft = down ? dark : light, bottomRight = down ? light : dark;
        p->fillRect(QRect(r.Left, r.Bottom - 1, r.Width(), 1), bottomRight);
        p->fillRect(QRect(r.Right - 1, r.Top, 1, r.Height()), bottomRight);
        p->fillRect(QRect(r.Left, r.Top, r.Width() - 1, 1), topLeft);
        p->fillRect(QRect(r.Left, r.Top, 1, r.Height() - 1), topLeft);
        r = TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    }
    TRect text = r;
    if (down) {
        text.Left += 1;
        text.Top += 1;
    }
    // Without data or a column, only the background and the edges are drawn.
    if (!DataLink().Active() || !column)
        return;
    TBitmap* bitmap = marker == smDown ? GridGlyph(7) : marker == smUp ? GridGlyph(8) : nullptr;
    // Keeps room for the sort marker before the caption is shortened, so the text does not run
    // under it.
    text.Right -= bitmap ? bitmap->Width() + 6 : 1;
    const std::string caption = ShortenTextToWidth(column->Title.Caption(), canvas, text.Width() - 4);
    canvas.Brush.Style = bsClear;
    WriteCellTextBiDi(this, canvas, ACol, ARow, caption, text, column->Title.Alignment, tlCenter,
                      layoutDirection() == Qt::RightToLeft);
    canvas.Brush.Style = bsSolid;
    if (bitmap) {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // A pressed title moves the marker one pixel right and down with the caption. Left to
        // right, with r.Right at 100 and a marker 8 wide, x is 89 normally and 90 when pressed.
        const int x = rtl ? r.Left + 3 : r.Right - bitmap->Width() - 2 - (down ? 0 : 1);
        const int y = r.Top + (r.Height() - bitmap->Height()) / 2 + (down ? 1 : 0);
        // In a title too narrow or low for the whole marker, it is left out and not clipped.
        if (x > r.Left && x + bitmap->Width() < r.Right && y >= r.Top && y + bitmap->Height() <= r.Bottom)
            DrawBitmapKeyed(&canvas, x, y, bitmap, clFuchsia);
    }
}

void TRxDBGrid::DrawColumnCell(const TRect& Rect, int DataCol, TColumn* Column, TGridDrawState State)
{
    TCanvas& canvas = Canvas();
    TField* field = Column ? Column->Field() : nullptr;
    const bool highlight = State.Contains(gdSelected) && (Options().Contains(dgAlwaysShowSelection) || Focused());
    TColor background = canvas.Brush.Color;
    // The handlers may change the font and the background, so they run before any drawing and
    // their colour goes back into the brush.
    GetCellProps(field, canvas.Font, background, highlight || IsRowSelected());
    canvas.Brush.Color = background;
    if (rxDefaultDrawing_) {
        const int glyph = GetImageIndex(field);
        if (glyph >= 0) {
            canvas.FillRect(Rect);
            TBitmap* bitmap = GridGlyph(glyph);
            DrawBitmapKeyed(&canvas, Rect.Left + (Rect.Width() - bitmap->Width()) / 2,
                            Rect.Top + (Rect.Height() - bitmap->Height()) / 2, bitmap, clOlive);
        } else {
            DefaultDrawColumnCell(Rect, DataCol, Column, State);
        }
    }
    TCustomDBGrid::DrawColumnCell(Rect, DataCol, Column, State);
    // The dotted outline comes last so that the cell's own drawing does not cover it.
    if (rxDefaultDrawing_ && highlight && !Designing() && !Options().Contains(dgRowSelect) && IsActiveControl())
        if (QPainter* p = canvas.Painter()) {
            p->setPen(QPen(ColorToQColor(clWindowText), 0, Qt::DotLine));
            p->setBrush(Qt::NoBrush);
            p->drawRect(Rect.Left, Rect.Top, Rect.Width() - 1, Rect.Height() - 1);
        }
}

// --- layout in a settings store

void TRxDBGrid::SaveColumnLayout(TObject* IniFile, const std::string& Section)
{
    TDataSet* ds = DataLink().DataSet();
    if (!ds)
        return;
    if (Columns().State() == csCustomized) {
        const std::string section = Section.empty() ? DefaultSectionName(this) : Section;
        // Erased first, so that entries of columns that no longer exist do not stay behind.
        StorageEraseSection(IniFile, section);
        const std::string name = objectName().toStdString();
        // Each column becomes one entry: Price in Grid1, at index 2 and 80 pixels wide, is stored
        // as "Grid1.Price" with the value "2,80".
        for (const auto& column : Columns())
            StorageWriteString(IniFile, section, name + "." + column->FieldName(),
                               std::to_string(column->Index()) + "," + std::to_string(column->Width()));
    } else {
        SaveFieldLayout(ds, IniFile, Section);
    }
}

void TRxDBGrid::RestoreColumnLayout(TObject* IniFile, const std::string& Section)
{
    TDataSet* ds = DataLink().DataSet();
    if (!ds)
        return;
    // Every path must reach EndLayout, hence the catch block that calls it before passing the
    // error on.
    BeginLayout();
    try {
        if (Columns().State() == csCustomized) {
            const std::string section = Section.empty() ? DefaultSectionName(this) : Section;
            const std::string name = objectName().toStdString();
            const int count = Columns().Count();
            std::vector<std::pair<TColumn*, int>> order;
            std::vector<TColumn*> columns;
            for (const auto& column : Columns())
                columns.push_back(column.get());
            for (TColumn* column : columns) {
                const std::string value = StorageReadString(IniFile, section, name + "." + column->FieldName(), "");
                if (value.empty())
                    continue;
                // A part that is missing or not a number falls back to the column's present value.
                // An index outside the columns does the same, and a width outside 1 to
                // kMaxLayoutWidth is ignored.
                int index = StrToIntDef(NthWord(1, value, " ,"), column->Index());
                const int width = StrToIntDef(NthWord(2, value, " ,"), column->Width());
                if (index < 0 || index >= count)
                    index = column->Index();
                if (width > 0 && width <= kMaxLayoutWidth)
                    column->SetWidth(width);
                order.emplace_back(column, index);
            }
            // Positions are set only after every entry is read: moving one column shifts the
            // others, which would falsify the indexes used as fallbacks above.
            ApplySavedOrder(order, [](TColumn* column, int p) { column->SetIndex(p); });
        } else {
            RestoreFieldLayout(ds, IniFile, Section, false);
        }
    } catch (...) {
        EndLayout();
        throw;
    }
    EndLayout();
}

void TRxDBGrid::IniSave()
{
    TObject* store = iniLink_->GetStorageFile();
    // The entries are keyed by the grid's name, so a grid without one saves nothing.
    if (objectName().isEmpty() || !store)
        return;
    const std::string prefix = iniLink_->GetSectionPrefix();
    if (Columns().State() == csCustomized)
        SaveColumnLayout(store, prefix + DefaultSectionName(this));
    else
        SaveColumnLayout(store, prefix.empty() || !DataLink().DataSet()
                                    ? std::string()
                                    : prefix + DataSetSectionName(DataLink().DataSet()));
}

void TRxDBGrid::IniLoad()
{
    TObject* store = iniLink_->GetStorageFile();
    if (objectName().isEmpty() || !store)
        return;
    // The section must be built exactly as in IniSave, or the saved layout would not be found.
    const std::string prefix = iniLink_->GetSectionPrefix();
    if (Columns().State() == csCustomized)
        RestoreColumnLayout(store, prefix + DefaultSectionName(this));
    else
        RestoreColumnLayout(store, prefix.empty() || !DataLink().DataSet()
                                       ? std::string()
                                       : prefix + DataSetSectionName(DataLink().DataSet()));
}
