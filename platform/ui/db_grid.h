#pragma once
// The class library's data grid, our own widget: a QAbstractScrollArea painted with QPainter through a
// TCanvas. Rows are never copied: the grid's data link asks the dataset for a window of BufferCount
// records (the data rows that fit), and painting moves the link's ActiveRecord over that window to read
// each row's fields. The vertical scroll bar stands for the dataset's RecNo within RecordCount; moving it
// moves the dataset. Per-record state (the selected rows) lives in a TBookmarkList (bookmark_list.h).
//
// Grid coordinates: column 0 is the indicator (with dgIndicator), then one grid column per TColumn; row 0
// is the title row (with dgTitles), then one row per buffered record. The first GridFixedCols() grid columns
// are frozen (never scroll horizontally); that count includes the indicator.
#include <QAbstractScrollArea>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/ui/bookmark_list.h"
#include "platform/ui/db_grid_columns.h"
#include "platform/ui/graphics/graphics.h"
#include "platform/ui/keys.h"

class QLineEdit;
class TCustomDBGrid;

enum TDBGridOption : std::uint8_t {
    dgEditing, dgAlwaysShowEditor, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs,
    dgRowSelect, dgAlwaysShowSelection, dgConfirmDelete, dgCancelOnExit, dgMultiSelect
};
using TDBGridOptions = TEnumSet<TDBGridOption>;

// The options of the grid underneath (the class library's TCustomGrid); writing the data grid's Options
// rewrites them from the dg* options.
enum TGridOption : std::uint8_t {
    goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect, goDrawFocusSelected, goRowSizing,
    goColSizing, goRowMoving, goColMoving, goEditing, goTabs, goRowSelect, goAlwaysShowEditor, goThumbTracking
};
using TGridOptions = TEnumSet<TGridOption>;

enum TGridDrawStateItem : std::uint8_t { gdSelected, gdFocused, gdFixed };
using TGridDrawState = TEnumSet<TGridDrawStateItem>;

enum TMouseButton { mbLeft, mbRight, mbMiddle };

struct TGridCoord {
    int X = -1, Y = -1;
    bool operator==(const TGridCoord&) const = default;
};

// Texts of the data grid.
namespace dbgrid_text {
inline constexpr const char* DeleteRecordQuestion = "Delete record?";
inline constexpr const char* DeleteMultipleRecordsQuestion = "Delete all selected records?";
}  // namespace dbgrid_text

// The grid's end of its data source.
class TGridDataLink : public TDataLink {
public:
    explicit TGridDataLink(TCustomDBGrid& Grid) : grid_(Grid) { VisualControl = true; }

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void DataSetScrolled(int Distance) override;
    void EditingChanged() override;
    void LayoutChanged() override;
    void RecordChanged(TField* Field) override;
    void UpdateData() override;
    void FocusControl(TField* Field) override;
    void RecordsRereading() override;
    void RecordsReread() override;

private:
    TCustomDBGrid& grid_;
};

using TDrawColumnCellEvent =
    std::function<void(TObject* Sender, const TRect& Rect, int DataCol, TColumn* Column, TGridDrawState State)>;
using TDBGridClickEvent = std::function<void(TColumn* Column)>;
using TKeyEvent = std::function<void(TObject* Sender, std::uint16_t& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TMouseWheelUpDownEvent =
    std::function<void(TObject* Sender, TShiftState Shift, const TPoint& MousePos, bool& Handled)>;
using TMovedEvent = std::function<void(TObject* Sender, int FromIndex, int ToIndex)>;

class TCustomDBGrid : public QAbstractScrollArea, public TObject {
public:
    explicit TCustomDBGrid(QWidget* Parent = nullptr);
    ~TCustomDBGrid() override;

    // --- data
    TDataSource* DataSource() const { return dataLink_.DataSource(); }
    void SetDataSource(TDataSource* Value);
    TGridDataLink& DataLink() { return dataLink_; }
    const TGridDataLink& DataLink() const { return dataLink_; }
    TDBGridColumns& Columns() { return columns_; }
    TBookmarkList& SelectedRows() { return selectedRows_; }
    bool ReadOnly = false;

    // --- options
    virtual TDBGridOptions Options() const { return options_; }
    virtual void SetOptions(TDBGridOptions Value);
    TGridOptions GridOptions() const { return gridOptions_; }
    void SetGridOptions(TGridOptions Value);

    // --- looks
    TFont Font;
    TFont TitleFont;
    TColor Color = clWindow;
    TColor FixedColor = clBtnFace;
    // The control's hint: a short hint, "|" and a long hint (a hint without "|" serves as both).
    std::string Hint;
    // Apply a change of Font or TitleFont (row heights and default widths follow the font).
    virtual void FontChanged();

    // --- geometry (grid coordinates)
    int ColCount() const { return static_cast<int>(colWidths_.size()); }
    int RowCount() const { return static_cast<int>(rowHeights_.size()); }
    int IndicatorOffset() const { return options_.Contains(dgIndicator) ? 1 : 0; }
    int TitleOffset() const { return options_.Contains(dgTitles) ? 1 : 0; }
    int FixedRows() const { return TitleOffset(); }
    // Frozen grid columns, the indicator included.
    int GridFixedCols() const { return fixedCols_; }
    void SetGridFixedCols(int Value);
    int ColWidths(int ACol) const;
    void SetColWidths(int ACol, int Value);
    int RowHeights(int ARow) const;
    void SetRowHeights(int ARow, int Value);
    // Whether Tab stops at a grid column; every column does until switched off, and a layout change
    // switches them all on again.
    bool TabStops(int ACol) const;
    void SetTabStops(int ACol, bool Value);
    int DefaultRowHeight() const { return defaultRowHeight_; }
    virtual void SetDefaultRowHeight(int Value);
    int DefaultColWidth = 64;
    int GridLineWidth() const { return 1; }
    // Cell rectangle in viewport pixels (line excluded); empty when the cell is scrolled out of view.
    TRect CellRect(int ACol, int ARow) const;
    // The cell under a viewport point; (-1, -1) outside every cell.
    TGridCoord MouseCoord(int X, int Y) const;
    int LeftCol() const { return leftCol_; }
    void SetLeftCol(int Value);
    int TopRow() const { return TitleOffset(); }
    // Data rows that fit entirely (the data link's BufferCount).
    int VisibleRowCount() const { return visibleRows_; }
    int VisibleColCount() const;
    int ClientWidth() const;
    int ClientHeight() const;

    // --- current cell
    int Col() const { return col_; }
    void SetCol(int Value);
    // Grid row of the current record.
    int Row() const;
    // Index of the current column among the columns; SelectedField its field.
    int SelectedIndex() const { return RawToDataColumn(col_); }
    void SetSelectedIndex(int Value);
    TField* SelectedField() const;
    int RawToDataColumn(int ACol) const { return ACol - IndicatorOffset(); }
    int DataToRawColumn(int ACol) const { return ACol + IndicatorOffset(); }

    // --- editor
    bool EditorMode() const { return editorMode_; }
    void SetEditorMode(bool Value);
    QLineEdit* InplaceEditor() const { return editor_; }

    // --- canvas and painting
    TCanvas& Canvas() { return canvas_; }
    // Paints the exposed part of the viewport with the given painter (what a paint event does).
    void PaintTo(QPainter& Painter, const QRect& Exposed);
    void Invalidate();
    void InvalidateRow(int ARow);
    void InvalidateCell(int ACol, int ARow);
    void InvalidateTitles();
    void BeginUpdate() { ++updateLock_; }
    void EndUpdate();
    void BeginLayout() { ++layoutLock_; }
    void EndLayout();
    bool Focused() const { return hasFocus(); }
    // Whether the component is being loaded or designed (never at run time here).
    bool Loading() const { return false; }
    bool Designing() const { return false; }

    // Deletes the current record (or, with selected rows, all of them) after the confirmation.
    void DeleteRecords();

    // Events.
    TDrawColumnCellEvent OnDrawColumnCell;
    TDBGridClickEvent OnCellClick, OnTitleClick;
    TNotifyEvent OnColEnter, OnColExit, OnDblClick;
    TKeyEvent OnKeyDown, OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TMouseEvent OnMouseDown, OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TMouseWheelUpDownEvent OnMouseWheelDown, OnMouseWheelUp;
    TMovedEvent OnColumnMoved;

    // The key and mouse handlers, callable as the class library's overridable handlers (tests drive them).
    virtual void KeyDown(std::uint16_t& Key, TShiftState Shift);
    virtual void KeyUp(std::uint16_t& Key, TShiftState Shift);
    virtual void KeyPress(char& Key);
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseMove(TShiftState Shift, int X, int Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void DblClick();

protected:
    friend class TGridDataLink;
    friend class TDBGridColumns;
    friend class TColumn;

    // --- the paint pipeline: Paint → DrawCell per exposed cell → DrawColumnCell for data cells
    virtual void Paint();
    virtual void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState);
    virtual void DrawColumnCell(const TRect& Rect, int DataCol, TColumn* Column, TGridDrawState State);
    // The plain cell: the field's display text in the column's alignment, filled with the brush.
    void DefaultDrawColumnCell(const TRect& Rect, int DataCol, TColumn* Column, TGridDrawState State);
    // Text in a cell, clipped, offset 2 pixels from the side it aligns to.
    void WriteText(const TRect& Rect, const std::string& Text, TAlignment Alignment);
    virtual bool HighlightCell(int DataCol, int DataRow, const std::string& Value, TGridDrawState AState);
    // Whether DrawCell writes the field's text itself before DrawColumnCell.
    bool defaultDrawing_ = true;

    // --- layout
    virtual void LayoutChanged();
    virtual void SetColumnAttributes();
    virtual void ColWidthsChanged();
    virtual void RowHeightsChanged();
    virtual void TopLeftChanged();
    virtual void ColumnMoved(int FromIndex, int ToIndex);
    virtual void RowMoved(int FromIndex, int ToIndex) {}

    // --- data link
    virtual void LinkActive(bool Value);
    virtual void DataChanged();
    virtual void Scroll(int Distance);
    virtual void EditingChanged();
    virtual void RecordChanged(TField* Field);
    virtual void UpdateData();

    // --- input
    virtual bool DoMouseWheelDown(TShiftState Shift, const TPoint& MousePos);
    virtual bool DoMouseWheelUp(TShiftState Shift, const TPoint& MousePos);
    virtual void CellClick(TColumn* Column);
    virtual void TitleClick(TColumn* Column);
    virtual void ColEnter();
    virtual void ColExit();
    virtual bool CanEditShow();
    virtual bool CanEditModify();
    virtual QLineEdit* CreateEditor();
    virtual void EditChanged() {}
    // The mouse entered or left the grid's cells.
    virtual void MouseEnter() {}
    virtual void MouseLeave() {}
    // Where the mouse entered the cells last, in the cells' own coordinates.
    QPoint MouseEnterPos() const { return mouseEnterPos_; }
    // Width in pixels of a digit in the grid's font (default column widths count digits).
    int DigitWidth() const { return digitWidth_; }
    // Whether the grid is its form's focus widget (the class library's "active control").
    bool IsActiveControl() const;
    // Moves the dataset by the difference of grid rows (a press on a data row).
    void MoveToRow(int ARow);
    // Column sizing or moving in progress (driven by MouseDown/MouseMove/MouseUp).
    bool Sizing() const { return gridState_ == State::ColSizing || gridState_ == State::RowSizing; }
    bool Moving() const { return gridState_ == State::ColMoving; }
    enum class State { Normal, ColSizing, RowSizing, ColMoving };
    State gridState_ = State::Normal;

    // --- Qt
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void scrollContentsBy(int dx, int dy) override {}
    bool viewportEvent(QEvent* e) override;

    // The grid's answer to a new size: its rows and the dataset's window of records follow it. Never run
    // while a busy scope is open: a pump inside a server call delivers the resize, and the dataset's
    // records must not be fetched, freed or resized under the call that fills them; the grid catches up
    // once the program is back in its event loop.
    virtual void SizeChanged();
    // Rebuilds column widths, row heights and the buffer window after a change of columns or size.
    void UpdateLayout();
    void UpdateRowCount();
    bool DefaultColumnsCurrent() const;
    void UpdateScrollBars();
    void ShowEditor();
    void HideEditor();
    // Scrolls horizontally so that grid column ACol is in view.
    void MakeColVisible(int ACol);
    // Indicator marks of the current row: arrow (browse), I-beam (edit), star (insert).
    void DrawIndicator(const TRect& Rect);
    virtual void DrawGridLines(TCanvas& Canvas, const TRect& Cell, bool Fixed);
    // The first column from GridFixedCols() on whose width is above 0.
    int FirstVisibleDataCol() const;

private:
    QPoint mouseEnterPos_;
    void VerticalAction(int Action);
    void SyncVerticalBar();
    TGridDataLink dataLink_;
    TDBGridColumns columns_;
    TBookmarkList selectedRows_;
    TDBGridOptions options_;
    TGridOptions gridOptions_;
    std::vector<int> colWidths_;
    std::vector<bool> tabStops_;
    std::vector<int> rowHeights_;
    int defaultRowHeight_ = 18;
    int titleRowHeight_ = 19;
    int indicatorWidth_ = 11;
    int fixedCols_ = 1;
    int leftCol_ = 1;
    int col_ = 1;
    int visibleRows_ = 1;
    bool editorMode_ = false;
    QLineEdit* editor_ = nullptr;
    bool editorModified_ = false;
    bool syncingBar_ = false;
    bool sizeHeld_ = false;
    int updateLock_ = 0;
    int layoutLock_ = 0;
    bool inLayout_ = false;
    TCanvas canvas_;
    QRect paintExposed_;
    int digitWidth_ = 6;
    int titleDigitWidth_ = 6;
    // mouse tracking
    int sizingIndex_ = -1;
    int sizingOrigin_ = 0;
    int sizingStartSize_ = 0;
    int moveFrom_ = -1;
    QPoint pressPos_;
    bool titlePressed_ = false;
};

// The class library's data grid with its published defaults.
class TDBGrid : public TCustomDBGrid {
public:
    explicit TDBGrid(QWidget* Parent = nullptr) : TCustomDBGrid(Parent) {}
};

// Shift state of Qt keyboard modifiers and mouse buttons.
TShiftState ShiftStateOf(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons = Qt::NoButton);
