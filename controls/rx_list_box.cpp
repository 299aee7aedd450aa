/*
 * Provides list boxes whose drags and drops are decided by handlers, and procedures that select,
 * move and reorder items in any QListWidget handed over as a plain QWidget. During a drag the
 * event methods ask OnDragOver whether to accept; ListBoxDragOver is written to answer that, and
 * stores the target row plus one in the list's Tag. paintEvent then draws a focus frame on that
 * row, and Tag 0 means no frame. Most procedures do nothing or return a neutral value when the
 * widget is not a QListWidget. The transfer and reorder procedures finish in ListBoxFocusItem,
 * which brings the row into range.
 */
#include "controls/rx_list_box.h"

#include "platform/core/exceptions.h"
#include "platform/ui/qt_text.h"

#include <QDragEnterEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>

TTextListBox::TTextListBox(QWidget* Parent) : QListWidget(Parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

void TTextListBox::SetSorted(bool Value)
{
    setSortingEnabled(Value);
    // Sorts the items already present; switching sorting off later leaves them where they are.
    if (Value) sortItems();
}

void TTextListBox::SetMultiSelect(bool Value)
{
    setSelectionMode(Value ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

int TTextListBox::HorizontalExtent() const
{
    int widest = 0;
    const QFontMetrics fm(font());
    // The extra "x" leaves a little room after the widest text; an empty list gives 0.
    for (int i = 0; i < count(); ++i) widest = std::max(widest, fm.horizontalAdvance(item(i)->text() + "x"));
    return widest;
}

// Without a handler the drag is refused. The source is null when the drag comes from another
// program. The repaint shows a frame that the handler may have moved through Tag.
bool TTextListBox::askDrag(QDropEvent* e, TDragState state)
{
    bool accept = false;
    const QPoint p = e->position().toPoint();
    if (OnDragOver) OnDragOver(qobject_cast<QWidget*>(e->source()), p.x(), p.y(), state, accept);
    viewport()->update();
    return accept;
}

void TTextListBox::dragEnterEvent(QDragEnterEvent* e)
{
    if (askDrag(e, dsDragEnter))
        e->acceptProposedAction();
    else
        e->ignore();
}

void TTextListBox::dragMoveEvent(QDragMoveEvent* e)
{
    if (askDrag(e, dsDragMove))
        e->acceptProposedAction();
    else
        e->ignore();
}

void TTextListBox::dragLeaveEvent(QDragLeaveEvent*)
{
    bool accept = false;
    if (OnDragOver) OnDragOver(nullptr, -1, -1, dsDragLeave, accept);
    viewport()->update();
}

void TTextListBox::dropEvent(QDropEvent* e)
{
    // the items move through the handlers, never through Qt's own model drop
    const QPoint p = e->position().toPoint();
    bool accept = false;
    // The handler gets a leave step before the drop itself, so it can clear the drag frame; its
    // answer in accept is not used here.
    if (OnDragOver) OnDragOver(qobject_cast<QWidget*>(e->source()), p.x(), p.y(), dsDragLeave, accept);
    if (OnDragDrop) OnDragDrop(qobject_cast<QWidget*>(e->source()), p.x(), p.y());
    // Reporting a move would make the source view delete its selected rows after the drag, on top
    // of what the handler did.
    e->setDropAction(Qt::IgnoreAction);
    e->accept();
    viewport()->update();
}

void TTextListBox::paintEvent(QPaintEvent* e)
{
    QListWidget::paintEvent(e);
    // Tag counts from 1: Tag 3 frames row 2. A Tag beyond the last item draws nothing.
    if (Tag > 0 && Tag - 1 < count()) {
        QPainter p(viewport());
        QStyleOptionFocusRect o;
        o.initFrom(this);
        o.rect = visualItemRect(item(Tag - 1));
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &o, &p, this);
    }
}

TRxCustomListBox::TRxCustomListBox(QWidget* Parent) : TTextListBox(Parent) { resize(121, 97); }

void TRxCustomListBox::SetItemIndex(int Value)
{
    if (Value != currentRow()) setCurrentRow(Value);
}

bool TRxCustomListBox::GetSelected(int Index) const
{
    if (Index < 0 || Index >= count()) throw EStringListError(ListIndexErrorText(Index));
    return item(Index)->isSelected();
}

// With multiple selection the index must exist, or this throws. With single selection, selecting
// means making the row current, and deselecting acts only on the current row; for another row it
// does nothing.
void TRxCustomListBox::SetSelected(int Index, bool Value)
{
    if (MultiSelect()) {
        if (Index < 0 || Index >= count()) throw EStringListError(ListIndexErrorText(Index));
        item(Index)->setSelected(Value);
    } else if (Value) {
        SetItemIndex(Index);
    } else if (Index == currentRow()) {
        setCurrentRow(-1);
    }
}

int TRxCustomListBox::GetTopIndex() const
{
    // Probes just inside the top left corner; when no item lies there, as in an empty list, the
    // answer is 0.
    const QModelIndex i = indexAt(QPoint(1, 1));
    return i.isValid() ? i.row() : 0;
}

void TRxCustomListBox::SetTopIndex(int Value)
{
    if (Value != GetTopIndex() && Value >= 0 && Value < count()) scrollToItem(item(Value), PositionAtTop);
}

int TRxCustomListBox::ItemAtPos(QPoint Pos, bool Existing) const
{
    if (!viewport()->rect().contains(Pos)) return -1;
    const QModelIndex i = indexAt(Pos);
    if (i.isValid()) return i.row();
    // Blank space inside the viewport counts as the position after the last item unless Existing
    // is set: with 5 items it gives 5, or -1 with Existing.
    return Existing ? -1 : count();
}

QRect TRxCustomListBox::ItemRect(int Index) const
{
    if (Index >= 0 && Index < count()) return visualItemRect(item(Index));
    // The position after the last item gets the rectangle one row further down: a last row at y =
    // 40 and 20 high gives y = 60.
    if (Index == count() && count() > 0) {
        QRect r = visualItemRect(item(count() - 1));
        return r.translated(0, r.height());
    }
    return {0, 0, 0, 0};
}

void TRxCustomListBox::focusInEvent(QFocusEvent* e)
{
    TTextListBox::focusInEvent(e);
    if (GraySelection && MultiSelect() && GetSelCount() > 1) viewport()->update();
}

void TRxCustomListBox::focusOutEvent(QFocusEvent* e)
{
    TTextListBox::focusOutEvent(e);
    if (GraySelection && MultiSelect() && GetSelCount() > 1) viewport()->update();
}

// List-box procedures.

QListWidget* ListBoxItems(QWidget* List) { return qobject_cast<QListWidget*>(List); }

std::string ListBoxItemText(QWidget* List, int Index)
{
    QListWidget* l = ListBoxItems(List);
    if (!l || Index < 0 || Index >= l->count()) throw EStringListError(ListIndexErrorText(Index));
    return StdStr(l->item(Index)->text());
}

bool ListBoxGetSelected(QWidget* List, int Index)
{
    QListWidget* l = ListBoxItems(List);
    if (!l) return false;
    if (Index < 0 || Index >= l->count()) throw EStringListError(ListIndexErrorText(Index));
    return l->item(Index)->isSelected();
}

void ListBoxSetSelected(QWidget* List, int Index, bool Value)
{
    // This class has its own rules for single selection, so it must be tried before the plain
    // QListWidget path.
    if (auto* rx = dynamic_cast<TRxCustomListBox*>(List)) return rx->SetSelected(Index, Value);
    QListWidget* l = ListBoxItems(List);
    if (!l) return;
    if (Index < 0 || Index >= l->count()) throw EStringListError(ListIndexErrorText(Index));
    l->item(Index)->setSelected(Value);
}

int ListBoxGetItemIndex(QWidget* List)
{
    QListWidget* l = ListBoxItems(List);
    return l ? l->currentRow() : -1;
}

void ListBoxSetItemIndex(QWidget* List, int Index)
{
    if (QListWidget* l = ListBoxItems(List)) l->setCurrentRow(Index);
}

bool ListBoxMultiSelect(QWidget* List)
{
    QListWidget* l = ListBoxItems(List);
    // Every mode other than SingleSelection counts as multiple here.
    return l && l->selectionMode() != QAbstractItemView::SingleSelection;
}

int ListBoxSelCount(QWidget* List)
{
    QListWidget* l = ListBoxItems(List);
    return l ? int(l->selectedItems().size()) : 0;
}

int ListBoxItemAtPos(QWidget* List, QPoint Pos, bool Existing)
{
    if (auto* rx = dynamic_cast<TRxCustomListBox*>(List)) return rx->ItemAtPos(Pos, Existing);
    QListWidget* l = ListBoxItems(List);
    if (!l || !l->viewport()->rect().contains(Pos)) return -1;
    const QModelIndex i = l->indexAt(Pos);
    if (i.isValid()) return i.row();
    return Existing ? -1 : l->count();
}

QRect ListBoxItemRect(QWidget* List, int Index)
{
    if (auto* rx = dynamic_cast<TRxCustomListBox*>(List)) return rx->ItemRect(Index);
    QListWidget* l = ListBoxItems(List);
    if (!l || Index < 0 || Index >= l->count()) return {0, 0, 0, 0};
    return l->visualItemRect(l->item(Index));
}

int ListBoxFirstSelected(QWidget* List)
{
    QListWidget* l = ListBoxItems(List);
    if (!l) return -1;
    for (int i = 0; i < l->count(); ++i)
        if (l->item(i)->isSelected()) return i;
    return -1;
}

void ListBoxFocusItem(QWidget* List, int Index)
{
    QListWidget* l = ListBoxItems(List);
    if (!l) return;
    if (l->isEnabled() && l->isVisible()) l->setFocus();
    if (Index < 0) Index = 0;
    // Index 7 in a list of 5 becomes 4; in an empty list it becomes -1, which the next test
    // catches.
    if (Index >= l->count()) Index = l->count() - 1;
    if (Index < 0) return;
    if (ListBoxMultiSelect(l)) {
        // NoUpdate moves the current row without dropping the rows already selected; the target is
        // then added to them.
        l->setCurrentRow(Index, QItemSelectionModel::NoUpdate);
        l->item(Index)->setSelected(true);
    } else {
        l->setCurrentRow(Index);
    }
}

namespace {
// A copy of a list item for the other list: text and object, and the check state when both lists check.
QListWidgetItem* movedItem(const QListWidgetItem* from, QListWidget* source, QListWidget* dest)
{
    // Belongs to no list until addItem hands it to the destination. Only the text, the UserRole
    // data and perhaps the check state are carried over.
    auto* to = new QListWidgetItem(from->text());
    to->setData(Qt::UserRole, from->data(Qt::UserRole));
    // A list without the checkList property reads as false.
    const bool checkable = source->property("checkList").toBool() && dest->property("checkList").toBool();
    if (checkable) {
        to->setFlags(to->flags() | Qt::ItemIsUserCheckable);
        to->setCheckState(from->checkState());
    }
    return to;
}

void addItem(QListWidget* dest, QListWidgetItem* item)
{
    dest->addItem(item);  // a sorted list places it in order itself
}
} // namespace

void ListBoxTransferSelected(QWidget* Source, QWidget* Dest)
{
    QListWidget* s = ListBoxItems(Source);
    QListWidget* d = ListBoxItems(Dest);
    if (!s || !d) return;
    const int first = ListBoxFirstSelected(s);
    if (first < 0) return;
    s->setUpdatesEnabled(false);
    d->setUpdatesEnabled(false);
    // Removing an item moves the next one into row i, so i advances only past unselected rows. The
    // copy must be made before the original is deleted.
    for (int i = 0; i < s->count();) {
        if (s->item(i)->isSelected()) {
            addItem(d, movedItem(s->item(i), s, d));
            delete s->takeItem(i);
        } else {
            ++i;
        }
    }
    s->setUpdatesEnabled(true);
    d->setUpdatesEnabled(true);
    s->clearSelection();
    // If the moved item was row 4 of five, four rows remain and the focus goes to row 3.
    ListBoxFocusItem(s, first);
}

void ListBoxTransferAll(QWidget* Source, QWidget* Dest)
{
    QListWidget* s = ListBoxItems(Source);
    QListWidget* d = ListBoxItems(Dest);
    if (!s || !d) return;
    for (int i = 0; i < s->count(); ++i) addItem(d, movedItem(s->item(i), s, d));
    // Deletes the originals, which is why all the copies are made first.
    s->clear();
    ListBoxFocusItem(s, 0);
}

void ListBoxReorderFocused(QWidget* List, int DestIndex)
{
    QListWidget* l = ListBoxItems(List);
    if (!l) return;
    const int from = l->currentRow();
    if (DestIndex < 0 || DestIndex >= l->count() || DestIndex == from || from < 0) return;
    QListWidgetItem* it = l->takeItem(from);
    // DestIndex is the item's final row in both directions: in A B C D, moving row 0 to 2 gives B
    // C A D, and moving row 3 to 1 gives A D B C.
    l->insertItem(DestIndex, it);
    l->clearSelection();
    ListBoxFocusItem(l, DestIndex);
}

bool ListBoxCanDrop(QWidget* List, int X, int Y, int& DropIndex)
{
    DropIndex = -1;
    const int focused = ListBoxGetItemIndex(List);
    const bool single = ListBoxSelCount(List) == 1 || !ListBoxMultiSelect(List);
    if (!single || focused < 0) return false;
    // DropIndex is set even when the result is false because the pointer is over the focused row,
    // so ListBoxDragOver still frames that row.
    DropIndex = ListBoxItemAtPos(List, QPoint(X, Y), true);
    return DropIndex >= 0 && DropIndex != focused;
}

void ListBoxDragOver(QWidget* List, QWidget* Source, int X, int Y, TDragState State, bool& Accept, bool Sorted)
{
    auto* list = dynamic_cast<TTextListBox*>(List);
    // Drags from elsewhere are accepted from any control that is not a window, whatever row is
    // under the pointer, and set no frame.
    if (Source != List && State != dsDragLeave) {
        Accept = Source != nullptr && Source->isWindow() == false;
        return;
    }
    // dragLeaveEvent reports a null source, so a list's own drag also ends here when it leaves the
    // list.
    if (Source != List && State == dsDragLeave) {
        if (list) list->Tag = 0;
        return;
    }
    // A sorted list keeps its own order, so dragging within it is refused.
    if (Sorted) {
        Accept = false;
        return;
    }
    int drop = -1;
    Accept = ListBoxCanDrop(List, X, Y, drop);
    if (!list) return;
    // Reached on a drop from the same list, since dropEvent passes the real source with the leave
    // state.
    if (State == dsDragLeave) {
        list->Tag = 0;
        return;
    }
    list->Tag = drop >= 0 ? drop + 1 : 0;
    list->viewport()->update();
}
