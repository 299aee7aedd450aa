#pragma once
// The list boxes of the two-list dialog and the check list box, and the list-box procedures that work on
// either kind: reading and setting the selection, moving selected or all items to another list, reordering
// the focused item, and the drop mark shown while an item is dragged within a list.
//
// Both list boxes are QListWidget underneath. An item's object (the class library's AddObject) rides in the
// item's Qt::UserRole data; a check list box's check state rides in the item's check state.
#include <QListWidget>

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/graphics/graphics.h"

// Drag states of the drag-over events.
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };

// The border of a list box (scoped: the editor has border names of its own).
enum class TBorderStyle { bsNone, bsSingle };

// A list box that keeps its horizontal scroll extent at the widest item: the base of both lists below.
// Items carry their object in Qt::UserRole. Dragging is started by the list itself (automatic drag mode);
// where a drag may drop is asked of OnDragOver, and OnDragDrop does the drop.
class TTextListBox : public QListWidget {
public:
    explicit TTextListBox(QWidget* Parent = nullptr);
    ~TTextListBox() override;

    bool Sorted() const { return isSortingEnabled(); }
    void SetSorted(bool Value);
    bool MultiSelect() const { return multiSelect_; }
    void SetMultiSelect(bool Value);
    // With MultiSelect: True (the default) selects as an extended list does (a click selects one item,
    // Shift and Ctrl widen the selection); False gives plain multiple selection, where a click toggles an item.
    bool ExtendedSelect() const { return extendedSelect_; }
    void SetExtendedSelect(bool Value);
    // bsSingle (the default) draws the list's frame; bsNone draws none.
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle Value);
    // One tab stop every TabWidth dialog units (a quarter of the width of "0"): item texts with tabs are
    // drawn and measured with it. 0: tabs are not expanded; a negative value is taken as 0, one above
    // kMaxTabWidth as kMaxTabWidth (a stop far wider than any screen).
    int TabWidth() const { return tabWidth_; }
    void SetTabWidth(int Value);
    static constexpr int kMaxTabWidth = 32767;
    // The tab stop in pixels, round(TabWidth x width of "0" / 4) with halves to even, computed in 64 bits
    // and held within int.
    int TabStopPixels() const;
    // Index of the item with the drop mark + 1 (0: none), as the procedures keep it in the list's Tag.
    int Tag = 0;

    // (Source, X, Y, State, Accept): Accept starts false.
    std::function<void(QWidget*, int, int, TDragState, bool&)> OnDragOver;
    std::function<void(QWidget*, int, int)> OnDragDrop;

    // The width the list scrolls over horizontally: the widest item's ItemTextWidth while the list keeps
    // the extent, else 0 (the items then take the list's width and nothing scrolls sideways).
    int HorizontalExtent() const { return extent_; }
    // The width an item needs: its text followed by one "x", its tabs expanded when TabWidth is set.
    virtual int ItemTextWidth(int Index) const;
    // The width of Text with its tabs expanded by TabWidth (plain width without a TabWidth).
    int TabbedTextWidth(const QString& Text) const;

protected:
    // Whether the extent follows the widest item.
    virtual bool KeepsHorizontalExtent() const { return true; }
    // Measures every item again (after a font change, a removed widest item or a change of the rule).
    void ResetHorizontalExtent();
    // The size an item is laid out with (the width is the extent, or the column width of a multi-column
    // list); `standard` is the item delegate's own size.
    virtual QSize ItemSize(int Index, QSize standard) const;
    // Lays the items out again after their size changed.
    void Relayout();

    void changeEvent(QEvent* e) override;
    // The list is the drag control (IsAnyControlDragging) while a drag it started lasts.
    void startDrag(Qt::DropActions actions) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    class SizeDelegate;
    bool askDrag(QDropEvent* e, TDragState state);
    void setExtent(int Value);
    void rowsAdded(int First, int Last);
    void rowsLeaving(int First, int Last);
    void applySelectionMode();
    int extent_ = 0;
    bool multiSelect_ = false;
    bool extendedSelect_ = true;
    TBorderStyle borderStyle_ = TBorderStyle::bsSingle;
    int tabWidth_ = 0;
    bool widestLeaving_ = false;  // a removal takes the widest item: measure all once it is gone
};

// The drawing styles: the list draws its items, or OnDrawItem does with items of ItemHeight, or of the
// height OnMeasureItem gives each.
enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };
// The state an item is drawn in: a set of these bits.
enum TOwnerDrawStateBit { odSelected = 1, odGrayed = 2, odDisabled = 4, odChecked = 8, odFocused = 16 };
using TOwnerDrawState = unsigned;

class TRxCustomListBox;
using TDrawItemEvent = std::function<void(TRxCustomListBox* Control, int Index, const TRect& Rect, TOwnerDrawState State)>;
using TMeasureItemEvent = std::function<void(TRxCustomListBox* Control, int Index, int& Height)>;
using TGetItemWidthEvent = std::function<void(TRxCustomListBox* Control, int Index, int& Width)>;

// The RX list box: the same list with the operations the check list box builds on, owner drawing with tab
// stops, several columns and painting into another canvas. Index errors raise the class library's list
// error "List index out of bounds (%d)".
class TRxCustomListBox : public TTextListBox {
public:
    explicit TRxCustomListBox(QWidget* Parent = nullptr);
    ~TRxCustomListBox() override;
    void Clear() { clear(); }
    int GetItemIndex() const { return currentRow(); }
    void SetItemIndex(int Value);
    int GetSelCount() const { return int(selectedItems().size()); }
    bool GetSelected(int Index) const;
    void SetSelected(int Index, bool Value);
    int GetTopIndex() const;
    void SetTopIndex(int Value);
    // -1 outside the client area; the item under Pos; when none, Count (Existing false) or -1.
    int ItemAtPos(QPoint Pos, bool Existing) const;
    // The item's rectangle; for Index = Count the last item's moved down by its height; else all zero.
    QRect ItemRect(int Index) const;
    // Whether unfocused selected items are drawn grey; setting it repaints an unfocused list.
    bool GraySelection() const { return graySelection_; }
    void SetGraySelection(bool Value);

    // Items flow down and on into the next of Columns columns, each (Width + Columns - 3) div Columns
    // wide; 0 is one column.
    int Columns() const { return columns_; }
    void SetColumns(int Value);
    int ColumnWidth() const;
    TListBoxStyle Style() const { return style_; }
    void SetStyle(TListBoxStyle Value);
    // The height of owner-drawn items (the start of OnMeasureItem's); only values above 0 are taken.
    void SetItemHeight(int Value);
    // The stored item height, except that a standard list tells the height its items have.
    virtual int GetItemHeight() const;
    int StoredItemHeight() const { return itemHeight_; }
    // The list's height shows whole items only: it shrinks to the last item that fits (at least one).
    bool IntegralHeight() const { return integralHeight_; }
    void SetIntegralHeight(bool Value);
    // The horizontal extent follows the widest item; with Columns set it has no effect.
    bool AutoScroll() const { return autoScroll_; }
    void SetAutoScroll(bool Value);

    TDrawItemEvent OnDrawItem;
    TMeasureItemEvent OnMeasureItem;
    TGetItemWidthEvent OnGetItemWidth;
    // Assigning or removing these events through the setters measures the extent again.
    void SetOnDrawItem(TDrawItemEvent Value);
    void SetOnGetItemWidth(TGetItemWidthEvent Value);
    // The canvas an item is drawn on, for OnDrawItem (it draws only while an item is being drawn).
    TCanvas& Canvas() { return *canvas_; }

    // Paints the items from the top index down into Target, each in (0, Y, Width, Y + its height) with no
    // selection or focus, until the list's height is filled or the items run out.
    void PaintToDC(TCanvas& Target);

    int ItemTextWidth(int Index) const override;

protected:
    bool KeepsHorizontalExtent() const override { return autoScroll_ && columns_ == 0; }
    QSize ItemSize(int Index, QSize standard) const override;
    // The height one item is laid out with: GetItemHeight, or OnMeasureItem's for variable items.
    virtual int RowHeight(int Index) const;
    virtual void MeasureListItem(int Index, int& Height) const;
    // Draws one item as the window asks for it: the canvas takes the font and colours (selected items
    // highlighted, or grey when unfocused with GraySelection), DrawListItem draws it, a focused item gets
    // the focus frame.
    virtual void DrawItem(int Index, TRect Rect, TOwnerDrawState State);
    // OnDrawItem, or the item's text 2 pixels inside its leading edge, centred in the height of "Wy".
    virtual void DrawListItem(int Index, const TRect& Rect, TOwnerDrawState State);
    void WriteItemText(int X, int Y, const std::string& Text);

    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    class Delegate;
    void applyLayout();
    void fitIntegralHeight();
    // The list scrolls fully left and measures its items again by the rule now in force.
    void widthRuleChanged();
    std::unique_ptr<TCanvas> canvas_;
    int columns_ = 0;
    TListBoxStyle style_ = lbStandard;
    int itemHeight_ = 16;
    bool graySelection_ = false;
    bool integralHeight_ = false;
    bool autoScroll_ = false;
    bool fitting_ = false;
};

// Item text and object.
std::string ListBoxItemText(QWidget* List, int Index);

// Adapter routines: a QListWidget answers, anything else gets the neutral result.
QListWidget* ListBoxItems(QWidget* List);  // nullptr for anything that is not a list box
bool ListBoxGetSelected(QWidget* List, int Index);
void ListBoxSetSelected(QWidget* List, int Index, bool Value);
int ListBoxGetItemIndex(QWidget* List);
void ListBoxSetItemIndex(QWidget* List, int Index);
bool ListBoxMultiSelect(QWidget* List);
int ListBoxSelCount(QWidget* List);
int ListBoxItemAtPos(QWidget* List, QPoint Pos, bool Existing);
QRect ListBoxItemRect(QWidget* List, int Index);

// The lowest selected index; -1 when none.
int ListBoxFirstSelected(QWidget* List);
// Focuses the list and selects the item at Index (-1 becomes 0, past the end the last item).
void ListBoxFocusItem(QWidget* List, int Index);
// Moves the selected items of Source to the end of Dest (in order, with their objects, and their check
// states between two checkable lists), then focuses Source at the first moved item's old place.
void ListBoxTransferSelected(QWidget* Source, QWidget* Dest);
// Moves every item of Source to Dest and focuses Source.
void ListBoxTransferAll(QWidget* Source, QWidget* Dest);
// Moves the focused item to DestIndex (a valid index other than the focused one).
void ListBoxReorderFocused(QWidget* List, int DestIndex);
// Whether the focused item of List may be dropped at (X, Y); DropIndex the item there, or -1.
bool ListBoxCanDrop(QWidget* List, int X, int Y, int& DropIndex);
// The drag-over rule: items from another list are accepted; a sorted list refuses its own items; an
// unsorted one accepts a drop on another item and marks it (the mark is gone after the drag leaves).
void ListBoxDragOver(QWidget* List, QWidget* Source, int X, int Y, TDragState State, bool& Accept, bool Sorted);
