#pragma once
// TExRxDBGrid: the grid the user sees (through the application's grid). It paints every data cell itself:
// check boxes for Boolean fields, fitted pictures for BLOB fields, whole memo texts, dates, alternating row
// colours or a background picture, its own highlight colours, flat or raised grid lines, multi-line titles
// and a menu marker in the corner cell; it sizes columns to their contents or to the window, keeps one row
// height, and freezes leading columns with their own font and colour.
#include <QImage>

#include <memory>
#include <string>

#include "grids/rx_db_grid.h"

class QLabel;
class QMenu;
class QAction;
class QTextEdit;
class QDateTimeEdit;
class QLineEdit;

enum TExportDelimiter { Pipe, Comma, Quote };
enum TFlatCheckBoxType { Normal, Bold };
enum TMemoViewType { WordWrapOn, ScrollBarsOn };
enum TMemoInplaceEditor { Memo, RichEdit };
enum TGridAutoWidthDisplay { Uniform, Proportional };
enum TExMenuOption : std::uint8_t {
    exAutoSize, exAutoWidth, exDisplayBoolean, exDisplayImages, exDisplayMemo, exDisplayDateTime,
    exShowTextEllipsis, exShowTitleEllipsis, exFullSizeMemo, exAllowRowSizing, exCellHints, exMultiLineTitles,
    exUseRowColors, exPrintGrid, exPrintDataSet, exExportGrid, exSelectAll, exUnSelectAll, exQueryByForm,
    exSortByForm, exMemoInplaceEditors, exCustomize, exSearchMode
};
using TExMenuOptions = TEnumSet<TExMenuOption>;
constexpr std::uint32_t kAllExMenuOptions = 0x7FFFFF;

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

using TCellAttribute = std::function<void(TObject* Sender, TField* Field, TCanvas& Canvas, TGridDrawState State)>;
using TColumnWidthChangedEvent = std::function<void(TObject* Sender, int Column)>;

class TExRxDBGrid : public TRxDBGrid {
public:
    explicit TExRxDBGrid(QWidget* Parent = nullptr);
    ~TExRxDBGrid() override;

    // --- display
    bool DisplayImages() const { return displayImages_; }
    // Display Images and Display Boolean re-evaluate the current column (its kind of editor) when changed.
    void SetDisplayImages(bool Value) { SetDisplayOption(displayImages_, Value); }
    bool DisplayMemo() const { return displayMemo_; }
    void SetDisplayMemo(bool Value);
    bool DisplayBoolean() const { return displayBoolean_; }
    void SetDisplayBoolean(bool Value) { SetDisplayOption(displayBoolean_, Value); }
    bool DisplayDateTime() const { return displayDateTime_; }
    // Off hides the date editor when it shows.
    void SetDisplayDateTime(bool Value);
    bool Cells3D() const { return cells3D_; }
    void SetCells3D(bool Value) { Set(cells3D_, Value); }
    bool CellHints() const { return cellHints_; }
    // Off hides a cell hint that shows.
    void SetCellHints(bool Value);
    TColor RowColor1() const { return rowColor1_; }
    void SetRowColor1(TColor Value) { Set(rowColor1_, Value); }
    TColor RowColor2() const { return rowColor2_; }
    void SetRowColor2(TColor Value) { Set(rowColor2_, Value); }
    bool UseRowColors() const { return useRowColors_; }
    // On turns UseBackgroundPicture off, and the other way round.
    void SetUseRowColors(bool Value);
    bool UseBackgroundPicture() const { return useBackgroundPicture_; }
    void SetUseBackgroundPicture(bool Value);
    TBitmap& BackgroundPicture() { return *backgroundPicture_; }
    void SetBackgroundPicture(const TBitmap* Value);
    bool TitleCheck() const { return titleCheck_; }
    void SetTitleCheck(bool Value) { Set(titleCheck_, Value); }
    bool DrawFocusRect() const { return drawFocusRect_; }
    void SetDrawFocusRect(bool Value) { Set(drawFocusRect_, Value); }
    TColor HighlightColor() const { return highlightColor_; }
    void SetHighlightColor(TColor Value) { Set(highlightColor_, Value); }
    TColor ImageHighlightColor() const { return imageHighlightColor_; }
    void SetImageHighlightColor(TColor Value) { Set(imageHighlightColor_, Value); }
    TColor HighlightFontColor() const { return highlightFontColor_; }
    void SetHighlightFontColor(TColor Value) { Set(highlightFontColor_, Value); }
    bool HotTrack() const { return hotTrack_; }
    void SetHotTrack(bool Value) { Set(hotTrack_, Value); }
    TColor HotTrackColor() const { return hotTrackColor_; }
    void SetHotTrackColor(TColor Value) { Set(hotTrackColor_, Value); }
    bool FlatCheckBox() const { return flatCheckBox_; }
    void SetFlatCheckBox(bool Value) { Set(flatCheckBox_, Value); }
    TFlatCheckBoxType FlatCheckBoxType() const { return flatCheckBoxType_; }
    void SetFlatCheckBoxType(TFlatCheckBoxType Value) { Set(flatCheckBoxType_, Value); }
    bool ShowTextEllipsis() const { return showTextEllipsis_; }
    void SetShowTextEllipsis(bool Value) { Set(showTextEllipsis_, Value); }
    bool ShowTitleEllipsis() const { return showTitleEllipsis_; }
    void SetShowTitleEllipsis(bool Value) { Set(showTitleEllipsis_, Value); }
    bool ScrollHints() const { return scrollHints_; }
    void SetScrollHints(bool Value) { scrollHints_ = Value; }
    // Qt paints every widget double-buffered; the property is kept for the settings.
    bool UseBitmapDrawing = false;
    TScrollStyle ScrollBars = ssBoth;
    TColor EditColor = clWindow;
    TExportDelimiter ExportDelimiter = Pipe;
    bool AllowAutoAppend = true;
    bool EnterAsTab = false;
    std::string ReportCaption;
    TMemoViewType MemoViewType = WordWrapOn;
    TMemoInplaceEditor MemoInplaceEditor = Memo;
    std::string RegistrySaveName;
    bool SearchMode() const { return searchMode_; }
    // Off hides the search edit when it shows.
    void SetSearchMode(bool Value);
    TExMenuOptions ExMenuOptions() const { return exMenuOptions_; }
    // Which items of the grid's menu show.
    void SetExMenuOptions(TExMenuOptions Value);
    bool DisplayPopupEditors = true;

    // --- sizing
    bool FullSizeMemo() const { return fullSizeMemo_; }
    void SetFullSizeMemo(bool Value);
    bool GridAutoSize() const { return gridAutoSize_; }
    void SetGridAutoSize(bool Value);
    bool GridAutoWidth() const { return gridAutoWidth_; }
    void SetGridAutoWidth(bool Value);
    TGridAutoWidthDisplay GridAutoWidthDisplay = Uniform;
    bool RowSizingAllowed() const { return rowSizingAllowed_; }
    void SetRowSizingAllowed(bool Value);
    bool MultiLineRows() const { return multiLineRows_; }
    void SetMultiLineRows(bool Value);
    int LinesPerRow() const { return linesPerRow_; }
    void SetLinesPerRow(int Value);
    bool MultiLineTitles() const { return multiLineTitles_; }
    void SetMultiLineTitles(bool Value);
    int LockedCols() const { return lockedCols_; }
    void SetLockedCols(int Value);
    TColor LockedColor() const { return lockedColor_; }
    void SetLockedColor(TColor Value);
    const TFont& LockedFont() const { return lockedFont_; }
    void SetLockedFont(const TFont& Value);
    void SetDefaultRowHeight(int Value) override;
    void FontChanged() override;
    // Runs the auto size (or restores default widths when it is off) and the auto width now.
    void AutoSizeColumns();
    void AutoWidthColumns();

    // --- selection commands of the grid's menu
    // Selects every record and ends on the last; records that are not the whole result (their reading was
    // stopped or broke off) raise the dataset's PartialResult() and leave the grid as it was.
    void SelectAllRecords();
    void UnSelectAllRecords();

    // --- hints
    // " <RecNo> of <RecordCount> ".
    std::string ScrollHintText();
    QLabel* ScrollHintWindow() const { return scrollHint_; }
    QLabel* CellHintWindow() const { return cellHint_; }
    // Where a hint of Size shows for a cell whose top-left corner is at CellTopLeft (screen coordinates):
    // one pixel up and left of it, moved back inside Screen by its overhang.
    static QRect HintRect(const QPoint& CellTopLeft, const QSize& Size, const QRect& Screen);
    // The text a cell hint would show at a viewport point ("" when the cell's text fits).
    std::string CellHintText(int X, int Y);

    TCellAttribute OnApplyCellAttribute;
    TNotifyEvent OnRightClick;
    TColumnWidthChangedEvent OnColumnWidthChanged;

    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

    // --- the grid's own menu
    // The 33 items in their order; separators are items too.
    QMenu* GridMenu() const { return menu_; }
    QAction* MenuItem(int Index) const;
    // What the menu does as it pops up: the check marks follow the properties.
    void MenuPopup();
    // A report of the grid's columns (PrintGrid) or of its dataset's fields (PrintDataSet), titled
    // ReportTitle(), in the report engine's own modal preview.
    virtual void PrintGrid();
    virtual void PrintDataSet();
    // ReportCaption, or "Data Printout" when that is empty.
    std::string ReportTitle() const;
    // Writes one line per record (the columns' display texts, a memo's or other BLOB's whole value, Null as
    // nothing; ExportDelimiter between them, CR LF after) to FileName, or to "DataExport.Dat" in the program
    // folder when it is empty; a value holding the delimiter, the quote or a line break is quoted. Returns
    // the file written. Records that are not the whole result raise the dataset's PartialResult() first.
    virtual std::string ExportGrid(const std::string& FileName);
    // Column widths under "\\Software\\" + RegistrySaveName ("ExRxDBGrid" when empty) of the user's registry:
    // "Column<i>" = field name "," width.
    virtual void SaveToRegistry();
    // Clears the auto size and auto width flags, then moves each named field to its stored index and
    // gives the column its width; a width that is no number ends the load with EConvertError.
    virtual void LoadFromRegistry();
    // Replace the menu's own dialogs (query by form, sort by form, the column chooser) when set.
    TNotifyEvent OnQueryByForm, OnSortByForm, OnCustomize;

    // --- in-place editing (keys and clicks of the editing layer)
    void KeyDown(std::uint16_t& Key, TShiftState Shift) override;
    void KeyUp(std::uint16_t& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;
    void DblClick() override;
    // The in-place memo (or rich-text) editor and the date editor; null until first used.
    QTextEdit* MemoEditor() const { return memoEditor_; }
    QDateTimeEdit* DateEditor() const { return dateEditor_; }
    // The search edit over a column title; never shown over this system's datasets, which are no tables.
    QLineEdit* SearchEdit() const { return searchEdit_; }
    // Opens the memo editor over the current cell, bound to its field: all text selected, or the caret
    // after the last character.
    void OpenMemoEditor(bool SelectAll);
    // Opens the date editor over the current cell with the field's date (or time).
    void OpenDateEditor();

protected:
    void ColEnter() override;
    void CellClick(TColumn* Column) override;
    void TitleClick(TColumn* Column) override;
    // Whether nothing stops editing: not designing, grid and link writable, link active.
    bool CanEditCells();
    virtual void ApplyCellAttribute(TField* Field, TCanvas& Canvas, TGridDrawState State);
    void Paint() override;
    void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) override;
    void DrawColumnCell(const TRect& Rect, int DataCol, TColumn* Column, TGridDrawState State) override;
    void DrawGridLines(TCanvas& Canvas, const TRect& Cell, bool Fixed) override;
    void LayoutChanged() override;
    void SetColumnAttributes() override;
    void RowHeightsChanged() override;
    void MouseEnter() override;
    void MouseLeave() override;
    void SizeChanged() override;

    // Cell painting by field kind.
    void DrawCellText(const TRect& Rect, const std::string& Text, TAlignment Alignment, bool RightReduction);
    void DrawCheckBox(const TRect& Rect, bool Checked);
    // Loads a BLOB's picture; false when the value is no picture the program can read.
    virtual bool LoadPicture(TField* Field, QImage& Image);
    void DrawPicture(const TRect& Rect, const QImage& Image);
    // How every data cell starts (Canvas locked): the fill, the row colours or the background picture, the
    // highlight of a selected cell (a picture cell's own highlight colour, without the background picture)
    // and the cell attribute handler. Returns whether the cell counts as selected.
    bool FillCellBackground(const TRect& Rect, TField* Field, TGridDrawState State, bool PictureCell);
    // How every data cell ends: the focus frame (dotted) or the selection frame (yellow).
    void DrawCellFocusFrame(const TRect& Rect, TGridDrawState State, bool Selected);
public:
    // Where a W x H picture is drawn in a cell: scaled to fit, aspect kept, centred.
    static QRect FitPicture(const TRect& Cell, int W, int H);
protected:
    void DrawMultiLineTitle(int ACol, const TRect& ARect);
    void UpdateTitleHeight();
    // Shows the hint of the cell under viewport point (X, Y), or hides it when that cell needs none.
    void UpdateCellHint(int X, int Y);
    void ApplyLockedCols();

private:
    template <class T>
    void Set(T& field, T value)
    {
        if (field != value) {
            field = value;
            Invalidate();
        }
    }
    void SetDisplayOption(bool& Option, bool Value);
    bool displayImages_ = true, displayMemo_ = true, displayBoolean_ = true, displayDateTime_ = true;
    bool gridAutoSize_ = false, gridAutoWidth_ = false, fullSizeMemo_ = false;
    bool cells3D_ = false, cellHints_ = false, useRowColors_ = false, multiLineTitles_ = false;
    bool titleCheck_ = false, useBackgroundPicture_ = false, drawFocusRect_ = false;
    bool hotTrack_ = false, flatCheckBox_ = true, showTextEllipsis_ = false, showTitleEllipsis_ = false;
    bool scrollHints_ = false, rowSizingAllowed_ = false, multiLineRows_ = false;
    TColor rowColor1_ = 0xBAFF6F, rowColor2_ = clWindow;
    TColor highlightColor_ = clNavy, imageHighlightColor_ = clWindow, highlightFontColor_ = clWhite;
    TColor hotTrackColor_ = clNavy, lockedColor_ = clGray;
    TFlatCheckBoxType flatCheckBoxType_ = Normal;
    int linesPerRow_ = 1;
    int lockedCols_ = 0;
    TFont lockedFont_;
    int requestedRowHeight_ = 0;
    TColor loadedFontColor_ = clWindowText;
    std::unique_ptr<TBitmap> backgroundPicture_;
    // The copy of the background picture that this grid paints from (each grid keeps its own).
    std::unique_ptr<QImage> backgroundCache_;
    QLabel* scrollHint_ = nullptr;
    QLabel* cellHint_ = nullptr;
    bool layingOut_ = false;
    bool searchMode_ = false;
    TExMenuOptions exMenuOptions_;
    QMenu* menu_ = nullptr;
    void CreateMenu();
    void UpdateMenuVisibility();
    void Customize();
    QTextEdit* memoEditor_ = nullptr;
    QDateTimeEdit* dateEditor_ = nullptr;
    QLineEdit* searchEdit_ = nullptr;
    TField* memoField_ = nullptr;
    void PlaceOverCell(QWidget* Editor);
    void CloseMemoEditor(bool CancelEdit);
    void CloseDateEditor(bool Write);
    void ToggleBoolean(TField* Field);
    // The editors' key and focus filters read this grid: they go before the editors hear of its end.
    void RemoveEditorFilters();
    friend class TExGridEditorFilter;
};

// The single-line row height of the extended grid.
constexpr int kExSingleLineRowHeight = 17;
