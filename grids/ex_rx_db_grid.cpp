// TExRxDBGrid: construction, display options, hints, hot tracking and the selection commands.
#include "grids/ex_rx_db_grid.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QLabel>
#include <QMenu>
#include <QCursor>
#include <QScreen>
#include <QScrollBar>

#include "platform/db/fields.h"
#include "platform/ui/application.h"
#include "platform/ui/long_text_view.h"
#include "platform/ui/qt_text.h"

namespace {

// The most of a value that a cell hint shows; the whole value is a double click away.
constexpr std::size_t kCellHintBytes = 2000;
constexpr int kCellHintLines = 30;
// A hint is no wider than the screen: a long line goes on over several.
constexpr std::size_t kCellHintLineBytes = 160;

QLabel* MakeHintWindow()
{
    auto* label = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    label->setTextFormat(Qt::PlainText);  // a value is shown as it is, never read as markup
    label->setStyleSheet(QString("QLabel { background: %1; color: %2; border: 1px solid #767676; padding: 1px; }")
                             .arg(ColorToQColor(clInfoBk).name(), ColorToQColor(clInfoText).name()));
    return label;
}

}  // namespace

TExRxDBGrid::TExRxDBGrid(QWidget* Parent) : TRxDBGrid(Parent)
{
    SetDefaultDrawing(false);  // this class paints every cell
    for (unsigned i = 0; i < 23; ++i)
        exMenuOptions_.Include(static_cast<TExMenuOption>(i));
    CreateMenu();
    backgroundPicture_ = std::make_unique<TBitmap>();
    backgroundPicture_->OnChange = [this](TGraphic*) { backgroundCache_.reset(); };
    scrollHint_ = MakeHintWindow();
    loadedFontColor_ = Font.Color;
    QObject::connect(verticalScrollBar(), &QAbstractSlider::sliderMoved, viewport(), [this](int) {
        Guarded([this] {
            if (!scrollHints_ || !DataLink().Active())
                return;
            scrollHint_->setText(QStr(ScrollHintText()));
            scrollHint_->adjustSize();
            const QPoint at = QCursor::pos() + QPoint(8, 8);
            scrollHint_->move(at);
            scrollHint_->show();
        })();
    });
    QObject::connect(verticalScrollBar(), &QAbstractSlider::sliderReleased, viewport(), [this] { scrollHint_->hide(); });
}

TExRxDBGrid::~TExRxDBGrid()
{
    RemoveEditorFilters();
    delete scrollHint_;
    delete cellHint_;
}

void TExRxDBGrid::SetDisplayOption(bool& Option, bool Value)
{
    if (Option == Value)
        return;
    Option = Value;
    ColEnter();
    Invalidate();
}

void TExRxDBGrid::SetDisplayDateTime(bool Value)
{
    if (displayDateTime_ == Value)
        return;
    displayDateTime_ = Value;
    if (!Value && dateEditor_ && dateEditor_->isVisible())
        dateEditor_->hide();
    Invalidate();
}

void TExRxDBGrid::SetDisplayMemo(bool Value)
{
    if (displayMemo_ == Value)
        return;
    displayMemo_ = Value;
    if (Value && fullSizeMemo_) {
        SetFullSizeMemo(true);
    } else if (!Value && fullSizeMemo_) {
        SetFullSizeMemo(false);
        fullSizeMemo_ = true;  // the full size comes back with the memo display
    }
    ColEnter();
    Invalidate();
}

void TExRxDBGrid::SetCellHints(bool Value)
{
    cellHints_ = Value;
    if (!Value && cellHint_)
        cellHint_->hide();
}

void TExRxDBGrid::SetUseRowColors(bool Value)
{
    if (useRowColors_ == Value)
        return;
    useRowColors_ = Value;
    if (Value)
        useBackgroundPicture_ = false;
    Invalidate();
}

void TExRxDBGrid::SetUseBackgroundPicture(bool Value)
{
    if (useBackgroundPicture_ == Value)
        return;
    useBackgroundPicture_ = Value;
    if (Value)
        useRowColors_ = false;
    Invalidate();
}

void TExRxDBGrid::SetBackgroundPicture(const TBitmap* Value)
{
    backgroundPicture_->Assign(Value);
    backgroundCache_.reset();
    Invalidate();
}

void TExRxDBGrid::ApplyCellAttribute(TField* Field, TCanvas& Canvas, TGridDrawState State)
{
    if (OnApplyCellAttribute)
        OnApplyCellAttribute(this, Field, Canvas, State);
}

// --- selection commands

void TExRxDBGrid::SelectAllRecords()
{
    TDataSet* ds = DataLink().DataSet();
    if (!ds || !DataLink().Active())
        return;
    // "all" of records whose reading was stopped or broke off is not all: refused before the grid changes
    ds->RequireWholeResult();
    TDBGridOptions o = Options();
    if (!o.Contains(dgMultiSelect)) {
        o.Include(dgMultiSelect);
        SetOptions(o);
    }
    // The caret ends on the last record, as a walk to the end would leave it, and every row is fetched by
    // then; the selection lists the records in view without moving, so no scroll event per record reaches
    // the window's handlers.
    ds->Last();
    SelectedRows().SelectAll();
    if (rowSizingAllowed_) {  // writing Options rewrote the grid options
        TGridOptions g = GridOptions();
        g.Include(goRowSizing);
        SetGridOptions(g);
    }
    Invalidate();
}

void TExRxDBGrid::UnSelectAllRecords()
{
    TDBGridOptions o = Options();
    o.Exclude(dgMultiSelect);
    SetOptions(o);
    if (TDataSet* ds = DataLink().DataSet(); ds && DataLink().Active())
        ds->First();
    if (rowSizingAllowed_) {
        TGridOptions g = GridOptions();
        g.Include(goRowSizing);
        SetGridOptions(g);
    }
}

// --- hints and hot tracking

namespace {
// The part of a hint after the first "|"; the whole hint when it has none.
std::string longHint(const std::string& hint)
{
    const std::size_t bar = hint.find('|');
    return bar == std::string::npos ? hint : hint.substr(bar + 1);
}
}  // namespace

std::string TExRxDBGrid::ScrollHintText()
{
    TDataSet* ds = DataLink().DataSet();
    if (!ds || !DataLink().Active())
        return {};
    return " " + std::to_string(ds->RecNo()) + " of " + std::to_string(ds->RecordCount()) + " ";
}

QRect TExRxDBGrid::HintRect(const QPoint& CellTopLeft, const QSize& Size, const QRect& Screen)
{
    QRect r(CellTopLeft - QPoint(1, 1), Size);
    if (r.right() > Screen.right())
        r.moveLeft(r.left() - (r.right() - Screen.right()));
    if (r.bottom() > Screen.bottom())
        r.moveTop(r.top() - (r.bottom() - Screen.bottom()));
    return r;
}

std::string TExRxDBGrid::CellHintText(int X, int Y)
{
    const TGridCoord cell = MouseCoord(X, Y);
    if (cell.X < IndicatorOffset() || cell.Y < TitleOffset() || !DataLink().Active() || EditorMode())
        return {};
    const int dataRow = cell.Y - TitleOffset(), dataCol = RawToDataColumn(cell.X);
    if (dataRow >= DataLink().RecordCount() || dataCol >= Columns().Count())
        return {};
    TField* field = Columns()[dataCol]->Field();
    if (!field)
        return {};
    const int saved = DataLink().ActiveRecord();
    DataLink().SetActiveRecord(dataRow);
    std::string text;
    try {
        text = field->AsString();
    } catch (...) {
        text = field->DisplayText();
    }
    DataLink().SetActiveRecord(saved);
    if (text.empty())
        return {};
    // A value can be megabytes long: only as much of it as a hint can hold is measured and shown. A value
    // of more bytes than the column has pixels is wider than the column without measuring.
    const int width = ColWidths(cell.X);
    if (text.size() <= std::size_t(std::max(0, width)) + 1) {
        TCanvas measure;
        measure.Font = Columns()[dataCol]->Font;
        if (width >= measure.TextWidth(text) + 2)
            return {};
    }
    return TextExcerpt(text, kCellHintBytes, kCellHintLines, kCellHintLineBytes);
}

void TExRxDBGrid::MouseMove(TShiftState Shift, int X, int Y)
{
    TRxDBGrid::MouseMove(Shift, X, Y);
    UpdateCellHint(X, Y);
}

void TExRxDBGrid::UpdateCellHint(int X, int Y)
{
    if (!cellHints_)
        return;
    const std::string text = CellHintText(X, Y);
    if (text.empty()) {
        if (cellHint_)
            cellHint_->hide();
        return;
    }
    if (!cellHint_)
        cellHint_ = MakeHintWindow();
    const TGridCoord cell = MouseCoord(X, Y);
    const TRect r = CellRect(cell.X, cell.Y);
    // the cell's text becomes the short hint; the grid's long hint stays behind it
    Hint = text + "|" + longHint(Hint);
    cellHint_->setText(QStr(text));
    cellHint_->adjustSize();
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1 << 16, 1 << 16);
    const QRect at = HintRect(viewport()->mapToGlobal(QPoint(r.Left, r.Top)), cellHint_->size(), area);
    if (!cellHint_->isVisible() || cellHint_->pos() != at.topLeft()) {
        cellHint_->move(at.topLeft());
        cellHint_->show();
    }
}

void TExRxDBGrid::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    const bool sizing = gridState_ == State::ColSizing;
    const int sized = sizing ? MouseCoord(X, Y).X : -1;
    TRxDBGrid::MouseUp(Button, Shift, X, Y);
    const TGridCoord cell = MouseCoord(X, Y);
    // the corner cell opens the grid's own menu
    if (menu_ && titleCheck_ && Options().Contains(dgTitles) && Options().Contains(dgIndicator) &&
        DataLink().Active() && cell.X == 0 && cell.Y == 0)
        menu_->popup(viewport()->mapToGlobal(QPoint(X, Y)));
    if (cell.Y >= 0 && cell.Y < TitleOffset())
        ApplyLockedCols();
    if (sizing && OnColumnWidthChanged)
        OnColumnWidthChanged(this, sized);
}

void TExRxDBGrid::MouseEnter()
{
    // The mouse may come to rest on a cell without moving again: its hint shows on entering too.
    const QPoint at = MouseEnterPos();
    UpdateCellHint(at.x(), at.y());
    if (hotTrack_) {
        Font.Color = hotTrackColor_;
        FontChanged();
    }
}

void TExRxDBGrid::MouseLeave()
{
    if (cellHint_) {
        delete cellHint_;
        cellHint_ = nullptr;
    }
    if (hotTrack_) {
        Font.Color = loadedFontColor_;
        FontChanged();
    }
}
