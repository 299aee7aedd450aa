// The data grid: options, layout, the data link and the scroll bars.
#include "platform/ui/db_grid.h"

#include <QCompleter>
#include <QStringList>

#include <QFontMetrics>
#include <QLineEdit>
#include <QValidator>
#include <QScrollBar>

#include <algorithm>
#include <exception>
#include <utility>

#include "platform/db/fields.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/qt_text.h"

namespace {

// Holds the editor's text to a number of characters as the server counts them: a character outside the
// Basic Multilingual Plane is one character, though it takes two UTF-16 units of the line editor. Longer
// text (a paste) is cut after the last whole character that fits.
class TCharacterLimit : public QValidator {
public:
    explicit TCharacterLimit(QObject* Parent) : QValidator(Parent) {}

    int Limit = 0;

    // Never refuses input: it shortens the text in place and answers Acceptable, because QLineEdit
    // emits returnPressed only for acceptable text. With Limit 3, the units a, b, high, low, c, d
    // count a, b and the pair as three characters; c at i = 4 would be the fourth, so truncate(4)
    // keeps four units.
    State validate(QString& Input, int& Pos) const override
    {
        int characters = 0;
        for (int i = 0; i < Input.size(); ++i) {
            if (Input[i].isLowSurrogate() && i > 0 && Input[i - 1].isHighSurrogate())
                continue;
            if (++characters > Limit) {
                Input.truncate(i);
                Pos = std::min(Pos, int(i));
                break;
            }
        }
        return Acceptable;
    }
};

// The line editor's own limit, for fields that set none.
constexpr int kMaxEditorLength = 32767;

} // namespace

TShiftState ShiftStateOf(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons)
{
    TShiftState s = 0;
    if (Modifiers & Qt::ShiftModifier) s |= ssShift;
    if (Modifiers & Qt::ControlModifier) s |= ssCtrl;
    if (Modifiers & Qt::AltModifier) s |= ssAlt;
    if (Buttons & Qt::LeftButton) s |= ssLeft;
    if (Buttons & Qt::RightButton) s |= ssRight;
    if (Buttons & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

// --- TGridDataLink

void TGridDataLink::ActiveChanged() { grid_.LinkActive(Active()); }
void TGridDataLink::DataSetChanged() { grid_.DataChanged(); }
void TGridDataLink::DataSetScrolled(int Distance) { grid_.Scroll(Distance); }
void TGridDataLink::EditingChanged() { grid_.EditingChanged(); }
void TGridDataLink::LayoutChanged() { grid_.LayoutChanged(); }
void TGridDataLink::RecordChanged(TField* Field) { grid_.RecordChanged(Field); }
void TGridDataLink::UpdateData() { grid_.UpdateData(); }
void TGridDataLink::RecordsRereading() { grid_.SelectedRows().RecordsRereading(); }
void TGridDataLink::RecordsReread() { grid_.SelectedRows().RecordsReread(); }

void TGridDataLink::FocusControl(TField* Field)
{
    for (int i = 0; i < grid_.Columns().Count(); ++i)
        if (grid_.Columns()[i]->Field() == Field) {
            grid_.SetSelectedIndex(i);
            grid_.setFocus();
            return;
        }
}

// --- TCustomDBGrid

TCustomDBGrid::TCustomDBGrid(QWidget* Parent)
    : QAbstractScrollArea(Parent), dataLink_(*this), columns_(this), selectedRows_(this)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    // Qt does not erase the background of an opaque viewport, so painting must cover every pixel
    // of it, also beside the last column and below the last row.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // actionTriggered reports what the user did before Qt changes the bar's value, and setValue
    // does not emit it. So the bar can be set from the dataset without moving the dataset again.
    QObject::connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, viewport(),
                     [this](int action) { Guarded([this, action] { VerticalAction(action); })(); });
    // Letting go of the thumb is no slider action of Qt's; SliderMove + 100 is the grid's own
    // number for it, which lets VerticalAction tell the release from the drag.
    QObject::connect(verticalScrollBar(), &QAbstractSlider::sliderReleased, viewport(), [this] {
        Guarded([this] { VerticalAction(QAbstractSlider::SliderMove + 100); })();
    });
    // The bar counts from the first scrollable column: with one fixed column, value 2 means left
    // column 3. syncingBar_ marks values set by UpdateScrollBars, which must not come back as a
    // scroll.
    QObject::connect(horizontalScrollBar(), &QAbstractSlider::valueChanged, viewport(), [this](int v) {
        if (!syncingBar_)
            SetLeftCol(fixedCols_ + v);
    });
    SetOptions({dgEditing, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs, dgConfirmDelete,
                dgCancelOnExit});
    FontChanged();
}

TCustomDBGrid::~TCustomDBGrid()
{
    // The link holds a reference to this grid and forwards dataset events to it, so it is detached
    // while the members those handlers use still exist.
    dataLink_.SetDataSource(nullptr);
}

void TCustomDBGrid::SetDataSource(TDataSource* Value)
{
    if (Value == dataLink_.DataSource())
        return;
    // The bookmarks belong to the dataset shown so far, so the selection goes before the link
    // changes. LinkActive then lays the grid out for the new source.
    selectedRows_.Clear();
    dataLink_.SetDataSource(Value);
    LinkActive(dataLink_.Active());
}

void TCustomDBGrid::SetOptions(TDBGridOptions Value)
{
    if (Value.Contains(dgRowSelect)) {
        Value.Exclude(dgAlwaysShowEditor);
        Value.Exclude(dgEditing);
    }
    const TDBGridOptions old = options_;
    options_ = Value;
    // the grid underneath takes options made afresh from these: whatever else it had is gone
    TGridOptions g;
    if (Value.Contains(dgEditing)) g.Include(goEditing);
    if (Value.Contains(dgTabs)) g.Include(goTabs);
    if (Value.Contains(dgRowSelect)) g.Include(goRowSelect);
    if (Value.Contains(dgColLines)) { g.Include(goFixedVertLine); g.Include(goVertLine); }
    if (Value.Contains(dgRowLines)) { g.Include(goFixedHorzLine); g.Include(goHorzLine); }
    if (Value.Contains(dgColumnResize)) { g.Include(goColSizing); g.Include(goColMoving); }
    if (Value.Contains(dgAlwaysShowEditor)) g.Include(goAlwaysShowEditor);
    // No option above yields goThumbTracking, so a grid that wants it must set it again through
    // SetGridOptions after each SetOptions.
    SetGridOptions(g);
    if (old.Contains(dgMultiSelect) && !Value.Contains(dgMultiSelect))
        selectedRows_.Clear();
    if (old.Contains(dgTitles) != Value.Contains(dgTitles) || old.Contains(dgIndicator) != Value.Contains(dgIndicator) ||
        old.Contains(dgRowLines) != Value.Contains(dgRowLines) || old.Contains(dgColLines) != Value.Contains(dgColLines))
        LayoutChanged();
    Invalidate();
}

void TCustomDBGrid::SetGridOptions(TGridOptions Value)
{
    gridOptions_ = Value;
    if (editorMode_ && !Value.Contains(goEditing))
        HideEditor();
    Invalidate();
}

void TCustomDBGrid::FontChanged()
{
    digitWidth_ = std::max(1, QFontMetrics(Font.ToQFont()).horizontalAdvance(QLatin1Char('0')));
    titleDigitWidth_ = std::max(1, QFontMetrics(TitleFont.ToQFont()).horizontalAdvance(QLatin1Char('0')));
    for (const auto& column : columns_) {
        if (columns_.State() == csDefault) {
            column->Font = Font;
            column->Title.Font = TitleFont;
        }
    }
    LayoutChanged();
}

int TCustomDBGrid::ColWidths(int ACol) const
{
    return ACol >= 0 && ACol < ColCount() ? colWidths_[static_cast<std::size_t>(ACol)] : 0;
}

void TCustomDBGrid::SetColWidths(int ACol, int Value)
{
    if (ACol < 0 || ACol >= ColCount())
        return;
    colWidths_[static_cast<std::size_t>(ACol)] = Value;
    // UpdateLayout rebuilds colWidths_ from indicatorWidth_ and the columns, so a width stored
    // only in colWidths_ would be lost at the next layout.
    if (ACol < IndicatorOffset())
        indicatorWidth_ = Value;
    const int dataCol = RawToDataColumn(ACol);
    if (dataCol >= 0 && dataCol < columns_.Count() && !inLayout_) {
        inLayout_ = true;  // the column keeps the width without a rebuild of the layout
        columns_[dataCol]->SetWidth(Value);
        inLayout_ = false;
    }
    UpdateScrollBars();
    Invalidate();
}

int TCustomDBGrid::RowHeights(int ARow) const
{
    return ARow >= 0 && ARow < RowCount() ? rowHeights_[static_cast<std::size_t>(ARow)] : defaultRowHeight_;
}

void TCustomDBGrid::SetRowHeights(int ARow, int Value)
{
    if (ARow < 0 || ARow >= RowCount())
        return;
    rowHeights_[static_cast<std::size_t>(ARow)] = std::max(0, Value);
    // UpdateRowCount writes titleRowHeight_ back into row 0, so the new height must be kept there
    // too. It lasts until the next UpdateLayout, which measures the heights from the fonts again.
    if (ARow < TitleOffset())
        titleRowHeight_ = Value;
    UpdateRowCount();
    Invalidate();
}

void TCustomDBGrid::SetDefaultRowHeight(int Value)
{
    if (Value <= 0)
        return;
    defaultRowHeight_ = Value;
    for (int r = TitleOffset(); r < RowCount(); ++r)
        rowHeights_[static_cast<std::size_t>(r)] = Value;
    UpdateRowCount();
    Invalidate();
}

void TCustomDBGrid::SetGridFixedCols(int Value)
{
    // At least one column stays scrollable: of 5 columns, a Value of 9 fixes 4. The left column
    // and the current one are then moved out of the fixed part. The next UpdateLayout sets the
    // count afresh from IndicatorOffset.
    Value = std::clamp(Value, 0, std::max(0, ColCount() - 1));
    fixedCols_ = Value;
    if (leftCol_ < fixedCols_)
        leftCol_ = fixedCols_;
    if (col_ < fixedCols_ && fixedCols_ < ColCount())
        col_ = fixedCols_;
    UpdateScrollBars();
    Invalidate();
}

bool TCustomDBGrid::TabStops(int ACol) const
{
    return ACol >= 0 && ACol < static_cast<int>(tabStops_.size()) && tabStops_[static_cast<std::size_t>(ACol)];
}

void TCustomDBGrid::SetTabStops(int ACol, bool Value)
{
    if (ACol >= 0 && ACol < static_cast<int>(tabStops_.size()))
        tabStops_[static_cast<std::size_t>(ACol)] = Value;
}

int TCustomDBGrid::ClientWidth() const { return viewport()->width(); }
int TCustomDBGrid::ClientHeight() const { return viewport()->height(); }

int TCustomDBGrid::VisibleColCount() const
{
    int x = 0;
    for (int c = 0; c < fixedCols_ && c < ColCount(); ++c)
        x += ColWidths(c) + 1;
    int n = 0;
    for (int c = leftCol_; c < ColCount(); ++c) {
        x += ColWidths(c) + 1;
        if (x > ClientWidth())
            break;
        ++n;
    }
    return n;
}

TRect TCustomDBGrid::CellRect(int ACol, int ARow) const
{
    if (ACol < 0 || ACol >= ColCount() || ARow < 0 || ARow >= RowCount())
        return {};
    if (ACol >= fixedCols_ && ACol < leftCol_)
        return {};
    const int vline = gridOptions_.Contains(goVertLine) ? 1 : 0;
    const int hline = gridOptions_.Contains(goHorzLine) ? 1 : 0;
    int x = 0;
    for (int c = 0; c < std::min(ACol, fixedCols_); ++c)
        x += ColWidths(c) + vline;
    // Scrolled columns follow the fixed ones directly: with a fixed column of 11, leftCol_ 2,
    // column 2 of width 40 and vertical lines, column 3 starts at 12 + 41 = 53, and column 1 adds
    // nothing.
    for (int c = std::max(leftCol_, fixedCols_); c < ACol; ++c)
        x += ColWidths(c) + vline;
    int y = 0;
    for (int r = 0; r < ARow; ++r)
        y += RowHeights(r) + hline;
    if (x >= ClientWidth() || y >= ClientHeight())
        return {};
    return TRect{x, y, x + ColWidths(ACol), y + RowHeights(ARow)};
}

TGridCoord TCustomDBGrid::MouseCoord(int X, int Y) const
{
    if (X < 0 || Y < 0)
        return {};
    const int vline = gridOptions_.Contains(goVertLine) ? 1 : 0;
    const int hline = gridOptions_.Contains(goHorzLine) ? 1 : 0;
    TGridCoord result;
    int x = 0;
    auto probe = [&](int c) {
        const int w = ColWidths(c);
        if (w <= 0)
            return false;
        // The line belongs to the cell before it: a column at x = 12, 40 wide with a line, takes X
        // from 12 to 52, and the next one begins at 53.
        if (X >= x && X < x + w + vline) {
            result.X = c;
            return true;
        }
        x += w + vline;
        return false;
    };
    bool found = false;
    for (int c = 0; c < fixedCols_ && c < ColCount() && !found; ++c)
        found = probe(c);
    for (int c = std::max(leftCol_, fixedCols_); c < ColCount() && !found; ++c)
        found = probe(c);
    if (!found)
        return {};
    int y = 0;
    for (int r = 0; r < RowCount(); ++r) {
        const int h = RowHeights(r);
        if (Y >= y && Y < y + h + hline) {
            result.Y = r;
            return result;
        }
        y += h + hline;
    }
    return {};
}

void TCustomDBGrid::SetLeftCol(int Value)
{
    Value = std::clamp(Value, fixedCols_, std::max(fixedCols_, ColCount() - 1));
    if (Value == leftCol_)
        return;
    leftCol_ = Value;
    UpdateScrollBars();
    if (editorMode_)
        ShowEditor();
    Invalidate();
    TopLeftChanged();
}

void TCustomDBGrid::SetCol(int Value)
{
    Value = std::clamp(Value, 0, std::max(0, ColCount() - 1));
    if (Value == col_)
        return;
    const bool wasEditing = editorMode_;
    // The typed text has to reach its field while col_ still names the old column, as UpdateData
    // writes to SelectedField. That also clears editorModified_, so ShowEditor below loads the new
    // column's text. An exception here leaves the column unchanged.
    if (wasEditing)
        dataLink_.UpdateRecord();
    ColExit();
    const int row = Row();
    InvalidateCell(col_, row);
    col_ = Value;
    MakeColVisible(col_);
    InvalidateCell(col_, row);
    if (gridOptions_.Contains(goRowSelect))
        InvalidateRow(row);
    if (wasEditing || gridOptions_.Contains(goAlwaysShowEditor))
        ShowEditor();
    ColEnter();
}

// The current record's grid row: with titles shown, active record 3 is row 4. Without an open
// dataset or an active record it is the first data row.
int TCustomDBGrid::Row() const
{
    return TitleOffset() + (dataLink_.Active() ? std::max(0, dataLink_.ActiveRecord()) : 0);
}

void TCustomDBGrid::SetSelectedIndex(int Value) { SetCol(DataToRawColumn(Value)); }

TField* TCustomDBGrid::SelectedField() const
{
    const int i = SelectedIndex();
    return i >= 0 && i < columns_.Count() ? columns_[i]->Field() : nullptr;
}

int TCustomDBGrid::FirstVisibleDataCol() const
{
    for (int c = fixedCols_; c < ColCount(); ++c)
        if (ColWidths(c) > 0)
            return c;
    return std::min(fixedCols_, std::max(0, ColCount() - 1));
}

void TCustomDBGrid::MakeColVisible(int ACol)
{
    if (ACol < fixedCols_ || ACol >= ColCount())
        return;
    int left = leftCol_;
    if (ACol < left) {
        left = ACol;
    } else {
        int fixedWidth = 0;
        for (int c = 0; c < fixedCols_; ++c)
            fixedWidth += ColWidths(c) + 1;
        auto rightEdge = [&](int from) {
            int x = fixedWidth;
            for (int c = from; c <= ACol; ++c)
                x += ColWidths(c) + 1;
            return x;
        };
        // Moves the left column on until ACol's right edge fits. In a 200-pixel view with 12
        // pixels fixed and columns of 79, column 3 ends at 252 from left column 1 and at 172 from
        // 2, so the result is 2. A column wider than the view ends up leftmost.
        while (left < ACol && rightEdge(left) > ClientWidth())
            ++left;
    }
    SetLeftCol(left);
}

// --- layout

void TCustomDBGrid::LayoutChanged()
{
    // The layout changes the columns and the link's buffer, and notices of that can lead back
    // here; inLayout_ stops the recursion. Under layoutLock_ nothing is done now, as EndLayout
    // lays out once at the end.
    if (inLayout_ || layoutLock_ > 0)
        return;
    inLayout_ = true;
    // The layout is finished also when the records for it could not all be read (a result whose reading
    // broke off): the grid shows the records it has, and the failure goes on after.
    std::exception_ptr failure;
    try {
        UpdateLayout();
    } catch (...) {
        failure = std::current_exception();
    }
    inLayout_ = false;
    SetColumnAttributes();
    ColWidthsChanged();
    if (failure)
        std::rethrow_exception(failure);
}

void TCustomDBGrid::UpdateLayout()
{
    // A rebuild replaces default columns only when they no longer match the dataset. In all other
    // cases the columns stay and look up their fields by name again; with a closed dataset they
    // get null, so none keeps a pointer to a field of it.
    if (dataLink_.Active() && columns_.State() == csDefault && !DefaultColumnsCurrent()) {
        columns_.RebuildColumns();
        for (const auto& column : columns_) {
            column->Font = Font;
            column->Title.Font = TitleFont;
            column->Color = Color;
            column->Title.Color = FixedColor;
        }
    } else {
        TDataSet* ds = dataLink_.Active() ? dataLink_.DataSet() : nullptr;
        for (const auto& column : columns_)
            column->SetField(ds ? ds->FindField(column->FieldName()) : nullptr);
    }
    colWidths_.clear();
    if (options_.Contains(dgIndicator))
        colWidths_.push_back(indicatorWidth_);
    // A hidden column keeps its place with width 0, so a column's index here differs from its
    // index in columns_ by the indicator alone.
    for (const auto& column : columns_)
        colWidths_.push_back(column->Visible() ? column->Width() : 0);
    if (colWidths_.empty() || (colWidths_.size() == 1 && options_.Contains(dgIndicator)))
        colWidths_.push_back(DefaultColWidth);  // a grid without columns still shows one empty column
    tabStops_.assign(colWidths_.size(), true);
    const int lines = options_.Contains(dgRowLines) ? 1 : 0;
    defaultRowHeight_ = QFontMetrics(Font.ToQFont()).height() + 3 + lines;
    titleRowHeight_ = QFontMetrics(TitleFont.ToQFont()).height() + 4 + lines;
    fixedCols_ = std::min(IndicatorOffset(), ColCount() - 1);
    leftCol_ = std::clamp(leftCol_, fixedCols_, std::max(fixedCols_, ColCount() - 1));
    col_ = std::clamp(col_, fixedCols_, std::max(fixedCols_, ColCount() - 1));
    // Emptied so that UpdateRowCount, which keeps the heights it finds, gives each row the new
    // one.
    rowHeights_.clear();
    UpdateRowCount();
}

bool TCustomDBGrid::DefaultColumnsCurrent() const
{
    // default columns stay (with the widths given to them) while they show the same visible fields
    TDataSet* ds = dataLink_.DataSet();
    if (!ds)
        return false;
    int i = 0;
    for (TField* field : ds->Fields()) {
        if (!field->Visible())
            continue;
        if (i >= columns_.Count() || columns_[i]->Field() != field)
            return false;
        ++i;
    }
    return i == columns_.Count();
}

void TCustomDBGrid::UpdateRowCount()
{
    const int titles = TitleOffset();
    const int hline = gridOptions_.Contains(goHorzLine) ? 1 : 0;
    int available = ClientHeight();
    if (titles)
        available -= (rowHeights_.empty() ? titleRowHeight_ : rowHeights_[0]) + hline;
    int dataHeight = defaultRowHeight_;
    if (static_cast<int>(rowHeights_.size()) > titles)
        dataHeight = rowHeights_[static_cast<std::size_t>(titles)];
    // A 200-pixel view with a title of 21 and rows of 20, each with a line, leaves 178 / 21 = 8
    // rows; a last partial row is not counted. The first data row's height stands for all. The
    // link is never asked for fewer than one record.
    visibleRows_ = std::max(1, available / std::max(1, dataHeight + hline));
    std::exception_ptr failure;
    if (dataLink_.Active()) {
        try {
            dataLink_.SetBufferCount(visibleRows_);
        } catch (...) {
            failure = std::current_exception();   // the rows read before it are laid out below
        }
    }
    // One data row stays even with no records or no open dataset, so the grid never consists of
    // titles alone.
    const int records = dataLink_.Active() ? std::max(1, dataLink_.RecordCount()) : 1;
    const int rows = titles + records;
    // rows keep the heights they have (a row being sized); new rows take the data rows' height
    const std::size_t kept = rowHeights_.size();
    rowHeights_.resize(static_cast<std::size_t>(rows), dataHeight);
    for (std::size_t r = kept; r < rowHeights_.size(); ++r)
        rowHeights_[r] = dataHeight;
    if (titles)
        rowHeights_[0] = titleRowHeight_;
    UpdateScrollBars();
    if (failure)
        std::rethrow_exception(failure);
}

void TCustomDBGrid::SetColumnAttributes() {}
void TCustomDBGrid::ColWidthsChanged() { UpdateScrollBars(); Invalidate(); }
void TCustomDBGrid::RowHeightsChanged() { UpdateRowCount(); Invalidate(); }
void TCustomDBGrid::TopLeftChanged() {}

void TCustomDBGrid::ColumnMoved(int FromIndex, int ToIndex)
{
    const int from = RawToDataColumn(FromIndex), to = RawToDataColumn(ToIndex);
    if (from < 0 || to < 0 || from >= columns_.Count() || to >= columns_.Count() || from == to)
        return;
    // Held until both the field order and the columns have changed. A layout in between would find
    // default columns that do not match the fields and rebuild them, losing their widths.
    BeginLayout();
    // default columns follow the field order: the field moves, and the columns with it
    if (columns_.State() == csDefault)
        if (TField* f = columns_[from]->Field())
            if (TField* t = columns_[to]->Field())
                f->SetIndex(t->Index());
    columns_.Move(from, to);
    EndLayout();
    if (col_ == FromIndex)
        col_ = ToIndex;
    if (OnColumnMoved)
        OnColumnMoved(this, FromIndex, ToIndex);
}

void TCustomDBGrid::EndLayout()
{
    if (layoutLock_ > 0 && --layoutLock_ == 0)
        LayoutChanged();
}

void TCustomDBGrid::EndUpdate()
{
    if (updateLock_ > 0 && --updateLock_ == 0)
        Invalidate();
}

// --- data link

void TCustomDBGrid::LinkActive(bool Value)
{
    if (!Value)
        HideEditor();
    // A bookmark holds only until the dataset reads its records anew, so no selection is carried
    // across closing or opening.
    selectedRows_.Clear();
    LayoutChanged();
    if (Value && gridOptions_.Contains(goAlwaysShowEditor))
        ShowEditor();
}

void TCustomDBGrid::DataChanged()
{
    if (inLayout_)
        return;
    UpdateRowCount();
    if (editorMode_)
        ShowEditor();  // follows the current record
    Invalidate();
}

void TCustomDBGrid::Scroll(int Distance)
{
    if (inLayout_)
        return;
    UpdateRowCount();
    if (editorMode_)
        ShowEditor();
    Invalidate();
}

void TCustomDBGrid::EditingChanged()
{
    InvalidateCell(0, Row());
    if (!dataLink_.Editing() && editorMode_ && !gridOptions_.Contains(goAlwaysShowEditor))
        HideEditor();
}

void TCustomDBGrid::RecordChanged(TField* Field)
{
    // A null Field stands for the whole record. Text the user is typing is left alone, as
    // editorModified_ tells; otherwise the editor shows the field's new text.
    if (editorMode_ && editor_ && !editorModified_ && (!Field || Field == SelectedField()))
        if (TField* f = SelectedField())
            editor_->setText(QStr(f->Text()));
    InvalidateRow(Row());
}

void TCustomDBGrid::UpdateData()
{
    // Only text the user changed is written, so just opening the editor on a field does not alter
    // the record.
    if (!editorMode_ || !editor_ || !editorModified_)
        return;
    if (TField* f = SelectedField())
        f->SetText(StdStr(editor_->text()));
    // Reached only when SetText succeeded: after an exception the text still counts as changed and
    // is kept.
    editorModified_ = false;
}

// --- scroll bars

void TCustomDBGrid::UpdateScrollBars()
{
    // setRange can clamp the bar's value and emit valueChanged before setValue runs; the flag
    // keeps that from scrolling the columns.
    syncingBar_ = true;
    QScrollBar* h = horizontalScrollBar();
    int total = 0;
    // The sum only tells whether everything fits; the range itself counts columns. With 5 columns,
    // one of them fixed, it is 0 to 3, and at 3 the last column is leftmost.
    for (int c = 0; c < ColCount(); ++c)
        total += std::max(0, ColWidths(c)) + 1;
    // no horizontal scrolling while every column fits
    h->setRange(0, total <= ClientWidth() && leftCol_ == fixedCols_ ? 0 : std::max(0, ColCount() - fixedCols_ - 1));
    h->setPageStep(std::max(1, VisibleColCount()));
    h->setValue(leftCol_ - fixedCols_);
    syncingBar_ = false;
    SyncVerticalBar();
}

void TCustomDBGrid::SyncVerticalBar()
{
    QScrollBar* v = verticalScrollBar();
    TDataSet* ds = dataLink_.Active() ? dataLink_.DataSet() : nullptr;
    // signals stay on: the scroll area shows or hides the bar when its range changes
    syncingBar_ = true;
    if (!ds) {
        v->setRange(0, 0);
    } else if (ds->IsSequenced()) {
        const int count = ds->RecordCount();
        // Bar positions start at 0 and record numbers at 1: with 100 records the range is 0 to 99,
        // and record 40 stands at 39.
        v->setRange(0, std::max(0, count - 1));
        v->setPageStep(std::max(1, visibleRows_));
        v->setSingleStep(1);
        v->setValue(std::max(0, ds->RecNo() - 1));
    } else {
        // no record numbers: top, middle or bottom
        v->setRange(0, 4);
        v->setPageStep(1);
        v->setValue(ds->Bof() ? 0 : ds->Eof() ? 4 : 2);
    }
    syncingBar_ = false;
}

void TCustomDBGrid::VerticalAction(int Action)
{
    TDataSet* ds = dataLink_.Active() ? dataLink_.DataSet() : nullptr;
    if (!ds)
        return;
    QScrollBar* v = verticalScrollBar();
    // While actionTriggered is emitted, sliderPosition already holds the place the action asks
    // for, and value still the old one.
    const int target = v->sliderPosition();
    switch (Action) {
    // From active record 3 this moves by -4, to the record just above the top row, so the view
    // scrolls whichever row is current.
    case QAbstractSlider::SliderSingleStepSub: ds->MoveBy(-dataLink_.ActiveRecord() - 1); break;
    // Likewise below: with 10 records in the buffer and active record 3, moving by 7 reaches the
    // first record under the last row.
    case QAbstractSlider::SliderSingleStepAdd: ds->MoveBy(dataLink_.RecordCount() - dataLink_.ActiveRecord()); break;
    case QAbstractSlider::SliderPageStepSub: ds->MoveBy(-VisibleRowCount()); break;
    case QAbstractSlider::SliderPageStepAdd: ds->MoveBy(VisibleRowCount()); break;
    case QAbstractSlider::SliderToMinimum: ds->First(); break;
    case QAbstractSlider::SliderToMaximum: ds->Last(); break;
    case QAbstractSlider::SliderMove:
        if (!gridOptions_.Contains(goThumbTracking))
            return;  // the record follows when the thumb is let go
        [[fallthrough]];
    case QAbstractSlider::SliderMove + 100: {
        // Without record numbers only the two ends of the bar mean anything; a thumb let go
        // between them leaves the record where it is.
        if (!ds->IsSequenced()) {
            if (target <= 0) ds->First();
            else if (target >= v->maximum()) ds->Last();
            break;
        }
        if (target <= 0) {
            ds->First();
        } else if (target >= v->maximum()) {
            ds->Last();
        } else {
            const int before = ds->RecNo();
            ds->SetRecNo(target + 1);
            // A dataset that did not follow SetRecNo is moved by the difference: from record 10
            // with target 24, the wanted record is 25, so MoveBy(15).
            if (ds->RecNo() == before && before != target + 1)
                ds->MoveBy(target + 1 - before);
        }
        break;
    }
    default: break;
    }
    // Qt takes sliderPosition over as the value once this returns, so the thumb is set to where
    // the dataset really went, which can be short of the target. During a drag it is left under
    // the mouse.
    if (Action != QAbstractSlider::SliderMove) {
        v->setSliderPosition(ds->IsSequenced() ? std::max(0, ds->RecNo() - 1) : v->value());
        SyncVerticalBar();
    }
}

// --- editor

QLineEdit* TCustomDBGrid::CreateEditor()
{
    auto* editor = new QLineEdit(viewport());
    editor->setFrame(false);
    // textEdited comes only from the user's typing, not from setText, so loading a field's text
    // does not put the dataset into edit state.
    QObject::connect(editor, &QLineEdit::textEdited, editor, [this](const QString&) {
        Guarded([this] {
            editorModified_ = true;  // before Edit: its record change must not reload the editor's text
            if (!dataLink_.Editing())
                dataLink_.Edit();
            EditChanged();
        })();
    });
    QObject::connect(editor, &QLineEdit::returnPressed, editor, [this] {
        Guarded([this] {
            // The text goes to the field before the record is posted; a dataset that is only
            // browsing has nothing to post.
            dataLink_.UpdateRecord();
            if (TDataSet* ds = dataLink_.DataSet(); ds && (ds->State() == dsEdit || ds->State() == dsInsert))
                ds->Post();
            if (!gridOptions_.Contains(goAlwaysShowEditor))
                HideEditor();
            setFocus();
        })();
    });
    return editor;
}

bool TCustomDBGrid::CanEditShow()
{
    if (!gridOptions_.Contains(goEditing) || gridOptions_.Contains(goRowSelect) || ReadOnly || !dataLink_.Active() ||
        dataLink_.ReadOnly)
        return false;
    TField* f = SelectedField();
    return f && !f->IsBlob() && col_ >= fixedCols_ && SelectedIndex() >= 0 &&
           !columns_[SelectedIndex()]->ReadOnly;
}

bool TCustomDBGrid::CanEditModify()
{
    if (ReadOnly || !dataLink_.Active() || dataLink_.ReadOnly)
        return false;
    TField* f = SelectedField();
    if (!f || !f->CanModify())
        return false;
    return dataLink_.Edit();
}

void TCustomDBGrid::SetEditorMode(bool Value)
{
    if (Value)
        ShowEditor();
    else
        HideEditor();
}

void TCustomDBGrid::ShowEditor()
{
    // Also called with the editor open, after a scroll, a change of column or new data: it then
    // moves the editor to the current cell, or closes it if that cell cannot be edited.
    if (!CanEditShow()) {
        HideEditor();
        return;
    }
    if (!editor_)
        editor_ = CreateEditor();
    const TRect r = CellRect(col_, Row());
    // A cell out of view hides the editor but does not end the mode, so the editor comes back when
    // the cell does.
    if (r.Width() <= 0 || r.Height() <= 0) {
        editor_->hide();
        editorMode_ = true;
        return;
    }
    editor_->setGeometry(r.Left, r.Top, r.Width(), r.Height());
    editor_->setFont(columns_[SelectedIndex()]->Font.ToQFont());
    // A string field holds Size characters: the editor takes no more (a paste is cut there). The line
    // editor's own limit counts UTF-16 units, so it leaves room for two per character.
    TField* field = SelectedField();
    const int limit = field->DataType() == ftString && field->Size() > 0 ? field->Size() : kMaxEditorLength;
    auto* characters = dynamic_cast<TCharacterLimit*>(const_cast<QValidator*>(editor_->validator()));
    if (!characters) {
        characters = new TCharacterLimit(editor_);
        editor_->setValidator(characters);
    }
    characters->Limit = limit;
    // Both limits come before setText, which would otherwise cut the new field's text to the
    // length of the field before. A field of 10 characters allows 20 units.
    editor_->setMaxLength(2 * limit);
    // Text typed but not yet written survives a move of the editor; in every other case the
    // current field's text is loaded.
    if (!editorMode_ || !editorModified_) {
        editor_->setText(QStr(SelectedField()->Text()));
        editorModified_ = false;
    }
    // A column with a pick list offers its values as the user types.
    const std::vector<std::string>& pick = columns_[SelectedIndex()]->PickList;
    if (QCompleter* old = editor_->completer()) {
        editor_->setCompleter(nullptr);
        old->deleteLater();
    }
    if (!pick.empty()) {
        QStringList values;
        for (const std::string& v : pick) values << QStr(v);
        auto* completer = new QCompleter(values, editor_);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
        editor_->setCompleter(completer);
    }
    editorMode_ = true;
    editor_->show();
    editor_->setFocus();
}

void TCustomDBGrid::HideEditor()
{
    // Asked before hide(), which takes the focus from the editor; the grid then takes it over, so
    // that the keys keep working in it.
    const bool had = editor_ && editor_->hasFocus();
    // Unwritten text is given up here; a caller that wants it calls UpdateRecord first, as the
    // Return key does.
    editorMode_ = false;
    editorModified_ = false;
    if (editor_)
        editor_->hide();
    if (had)
        setFocus();
}

void TCustomDBGrid::DeleteRecords()
{
    TDataSet* ds = dataLink_.DataSet();
    if (!ds || !dataLink_.Active())
        return;
    // what shows selected decides: a selection whose records are all out of view deletes the current one
    const int selected = selectedRows_.Empty() ? 0 : selectedRows_.Count();
    if (options_.Contains(dgConfirmDelete) &&
        Dialogs().MessageDlg(selected > 1 ? dbgrid_text::DeleteMultipleRecordsQuestion
                                          : dbgrid_text::DeleteRecordQuestion,
                             mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    // A selection comes first: with one record selected and another one current, the selected one
    // is deleted and the current one stays.
    if (selected > 0)
        selectedRows_.Delete();
    else
        ds->Delete();
}

bool TCustomDBGrid::IsActiveControl() const
{
    const QWidget* w = window();
    // The window's own focus widget, unlike hasFocus, stays the same while another window is
    // active. With the cell editor focused it is the editor, so the answer is false.
    return w && w->focusWidget() == this;
}

void TCustomDBGrid::MoveToRow(int ARow)
{
    TDataSet* ds = dataLink_.DataSet();
    if (!ds || !dataLink_.Active() || ARow < TitleOffset())
        return;
    const int distance = ARow - Row();
    if (distance != 0)
        ds->MoveBy(distance);
}
