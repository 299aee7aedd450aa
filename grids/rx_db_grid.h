#pragma once
// TRxDBGrid: the first layer of the data grid family. Over the class library's grid it adds title cells
// that act as buttons with a sort marker, several selected records (bookmarks) from the keyboard and the
// mouse, frozen data columns, a rows-height property, glyphs for fields that cannot be shown as text,
// cell colour and font hooks, and the column layout (order, widths, visibility) kept in a settings store.
#include <memory>
#include <string>

#include "controls/form_placement.h"
#include "platform/ui/db_grid.h"

enum TSortMarker { smNone, smDown, smUp };

using TTitleClickEvent = std::function<void(TObject* Sender, int ACol, TField* Field)>;
using TCheckTitleBtnEvent = std::function<void(TObject* Sender, int ACol, TField* Field, bool& Enabled)>;
using TGetCellParamsEvent =
    std::function<void(TObject* Sender, TField* Field, TFont& AFont, TColor& Background, bool Highlight)>;
using TGetBtnParamsEvent = std::function<void(TObject* Sender, TField* Field, TFont& AFont, TColor& Background,
                                              TSortMarker& SortMarker, bool IsDown)>;
using TGetCellPropsEvent = std::function<void(TObject* Sender, TField* Field, TFont& AFont, TColor& Background)>;
using TDBEditShowEvent = std::function<void(TObject* Sender, TField* Field, bool& AllowEdit)>;

class TRxDBGrid : public TCustomDBGrid {
public:
    explicit TRxDBGrid(QWidget* Parent = nullptr);
    ~TRxDBGrid() override;

    // dgMultiSelect is kept here (MultiSelect) and never reaches the grid underneath.
    TDBGridOptions Options() const override;
    void SetOptions(TDBGridOptions Value) override;
    // Frozen data columns, the indicator not counted. Kept while the dataset is closed and applied when
    // the columns are built; limited to ColCount - 1 grid columns.
    int FixedCols() const;
    void SetFixedCols(int Value);
    bool ClearSelection = true;
    bool DefaultDrawing() const { return rxDefaultDrawing_; }
    void SetDefaultDrawing(bool Value);
    TFormPlacement* IniStorage() const { return iniLink_->Storage(); }
    void SetIniStorage(TFormPlacement* Value) { iniLink_->SetStorage(Value); }
    bool MultiSelect() const { return multiSelect_; }
    // Off clears the selected records.
    void SetMultiSelect(bool Value);
    bool ShowGlyphs() const { return showGlyphs_; }
    void SetShowGlyphs(bool Value);
    bool TitleButtons() const { return titleButtons_; }
    void SetTitleButtons(bool Value);
    int RowsHeight() const { return DefaultRowHeight(); }
    void SetRowsHeight(int Value);

    TCheckTitleBtnEvent OnCheckButton;
    TGetCellPropsEvent OnGetCellProps;
    TGetCellParamsEvent OnGetCellParams;
    TGetBtnParamsEvent OnGetBtnParams;
    TNotifyEvent OnEditChange;
    TDBEditShowEvent OnShowEditor;
    TTitleClickEvent OnTitleBtnClick;
    TNotifyEvent OnTopLeftChanged;

    // Column layout in a settings store (TRegIniFile or TIniFile): column mode for customized columns,
    // field mode (through the dataset's fields) for default columns. Empty Section: the default section.
    void SaveColumnLayout(TObject* IniFile, const std::string& Section = "");
    void RestoreColumnLayout(TObject* IniFile, const std::string& Section = "");

    // Multi-selection.
    bool IsRowSelected();
    void ClearSelections();
    // One keyboard step of (shift-range) selection: Direction -1, 0 or +1.
    void DoSelection(bool Select, int Direction);
    // The first grid column from the frozen ones on whose width is above 0.
    int FirstDataCol() const;
    // The glyph of a field (0..5, see GridGlyph) or -1 when it is shown as text.
    int GetImageIndex(TField* Field);
    // Title-button state, for tests and painting.
    bool Tracking() const { return tracking_; }
    bool PressedIn() const { return pressedIn_; }

    void KeyDown(std::uint16_t& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

protected:
    virtual void TitleBtnClick(int ACol, TField* Field);
    virtual void CheckButton(int ACol, int Row, bool& Enabled);
    virtual void EditChange();
    virtual void GetCellProps(TField* Field, TFont& AFont, TColor& Background, bool Highlight);

    void Paint() override;
    bool CanEditShow() override;
    void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) override;
    void DrawColumnCell(const TRect& Rect, int DataCol, TColumn* Column, TGridDrawState State) override;
    bool HighlightCell(int DataCol, int DataRow, const std::string& Value, TGridDrawState AState) override;
    void LayoutChanged() override;
    void SetColumnAttributes() override;
    void ColWidthsChanged() override;
    void TopLeftChanged() override;
    bool DoMouseWheelDown(TShiftState Shift, const TPoint& MousePos) override;
    bool DoMouseWheelUp(TShiftState Shift, const TPoint& MousePos) override;
    void EditChanged() override { EditChange(); }

    // Title rectangle painting of one title cell.
    void DrawTitleCell(int ACol, int ARow, const TRect& ARect);
    void TrackButton(int X, int Y);
    void StopTracking();
    void DrawSelectionMark(int ARow, const TRect& ARect);

private:
    void IniSave();
    void IniLoad();
    void ApplyFixedCols();
    void SelectAfterPress(TShiftState Shift);
    bool multiSelect_ = false;
    bool showGlyphs_ = true;
    bool titleButtons_ = false;
    bool rxDefaultDrawing_ = true;
    int storedFixedCols_ = 0;
    TBookmark anchor_;
    bool selecting_ = false;
    TShiftState keyShift_ = 0;
    bool tracking_ = false;
    TColumn* pressedCol_ = nullptr;
    bool pressedIn_ = false;
    bool swapButtons_ = false;
    std::unique_ptr<TBitmap> msDot_, msArrow_;
    std::unique_ptr<TIniLink> iniLink_;
    // While painting: each buffered row's selection, asked once per row instead of once per cell
    // (-1 not asked yet).
    std::vector<signed char> rowSelection_;
    bool painting_ = false;
};
