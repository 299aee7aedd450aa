#pragma once
// The list boxes of the two-list dialog and the check list box, and the list-box procedures that work on
// either kind: reading and setting the selection, moving selected or all items to another list, reordering
// the focused item, and the drop mark shown while an item is dragged within a list.
//
// Both list boxes are QListWidget underneath. An item's object (the class library's AddObject) rides in the
// item's Qt::UserRole data; a check list box's check state rides in the item's check state.
#include <QListWidget>

#include <functional>
#include <string>

// Drag states of the drag-over events.
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };

// A list box that keeps its horizontal scroll extent at the widest item: the base of both lists below.
// Items carry their object in Qt::UserRole. Dragging is started by the list itself (automatic drag mode);
// where a drag may drop is asked of OnDragOver, and OnDragDrop does the drop.
class TTextListBox : public QListWidget {
public:
    explicit TTextListBox(QWidget* Parent = nullptr);

    bool Sorted() const { return isSortingEnabled(); }
    void SetSorted(bool Value);
    bool MultiSelect() const { return selectionMode() != QAbstractItemView::SingleSelection; }
    void SetMultiSelect(bool Value);
    // Index of the item with the drop mark + 1 (0: none), as the procedures keep it in the list's Tag.
    int Tag = 0;

    // (Source, X, Y, State, Accept): Accept starts false.
    std::function<void(QWidget*, int, int, TDragState, bool&)> OnDragOver;
    std::function<void(QWidget*, int, int)> OnDragDrop;

    // The widest item text plus one "x", in pixels: the horizontal extent the list scrolls over.
    int HorizontalExtent() const;

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    bool askDrag(QDropEvent* e, TDragState state);
};

// The RX list box: the same list with the operations the check list box builds on. Index errors raise the
// class library's list error "List index out of bounds (%d)".
class TRxCustomListBox : public TTextListBox {
public:
    explicit TRxCustomListBox(QWidget* Parent = nullptr);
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
    // Whether unfocused selected items are drawn grey.
    bool GraySelection = false;

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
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
