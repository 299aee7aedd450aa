/*
 * Provides list boxes with tab stops, a horizontal extent that follows the widest item, drag and
 * drop through handlers, and owner-drawn rows, plus procedures that work on a list passed as a
 * plain widget. Model signals keep the extent current, and the item delegates ask the list for
 * each row's size. In the derived list the delegate also lends its painter to the list's single
 * canvas and paints through DrawItem. During a drag inside one list, ListBoxDragOver leaves the
 * target row in Tag, and paintEvent frames that row.
 */
#include "controls/rx/rx_list_box.h"

#include "controls/dc/dc_edit_tools.h"
#include "platform/core/exceptions.h"
#include "platform/ui/qt_text.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>

#include <algorithm>
#include <limits>

namespace {

// Where a text with tabs puts its pieces: each tab moves on to the next multiple of Stop from Origin.
// Calls Piece(x, piece) for every piece and returns the right edge. Positions are summed in 64 bits and
// held within int, whatever the stop and the text.
template <class F>
int TabbedText(const QFontMetrics& fm, int Origin, const QString& Text, int Stop, F&& Piece)
{
    const auto bounded = [](long long v) {
        return int(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    };
    long long x = Origin;
    const QStringList pieces = Text.split('\t');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // Stop must be above zero, which the callers check. With Origin 0 and Stop 32, x = 10
        // moves to 32, and x = 32, already on a stop, moves on to 64.
        if (i > 0) x = Origin + ((x - Origin) / Stop + 1) * (long long)Stop;
        Piece(bounded(x), pieces[i]);
        x += fm.horizontalAdvance(pieces[i]);
    }
    return bounded(x);
}

}  // namespace

// The size of every item comes from the list: its extent (or column width) and its row height. A text with
// tabs is drawn with the list's tab stops, as it is measured.
class TTextListBox::SizeDelegate : public QStyledItemDelegate {
public:
    // The list is also the delegate's parent, so the delegate goes with it and list_ stays valid.
    explicit SizeDelegate(TTextListBox* List) : QStyledItemDelegate(List), list_(List) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return list_->ItemSize(index.row(), QStyledItemDelegate::sizeHint(option, index));
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QString text = index.data(Qt::DisplayRole).toString();
        const int stop = list_->TabStopPixels();
        // Text without tabs, or a list without usable stops, takes the standard path; this also
        // keeps a zero stop away from the division in TabbedText.
        if (list_->TabWidth() <= 0 || stop <= 0 || !text.contains('\t')) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        // With the text emptied, the style draws only the background, selection and decorations;
        // the pieces are written over them below.
        o.text.clear();
        QStyle* style = o.widget ? o.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &o, p, o.widget);
        const QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &o, o.widget);
        // The same inset Qt's styles give item text, so rows with and without tabs start at the
        // same x.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, o.widget) + 1;
        const QFontMetrics fm(o.font);
        p->save();
        p->setFont(o.font);
        p->setPen(o.palette.color(o.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        // drawText takes a baseline: in a row of height 20, a font of height 16 and ascent 12 is
        // written at top + 2 + 12.
        const int y = r.top() + (r.height() - fm.height()) / 2 + fm.ascent();
        TabbedText(fm, r.left() + margin, text, stop, [&](int x, const QString& piece) { p->drawText(QPoint(x, y), piece); });
        p->restore();
    }

private:
    TTextListBox* list_;
};

TTextListBox::TTextListBox(QWidget* Parent) : QListWidget(Parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setDragEnabled(true);
    setAcceptDrops(true);
    // Qt's indicator is off because paintEvent draws its own frame around the target row.
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setItemDelegate(new SizeDelegate(this));
    // An added item widens the extent by itself alone; only losing the widest item measures them all.
    QAbstractItemModel* m = model();
    connect(m, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int f, int l) { rowsAdded(f, l); });
    // Leaving rows are measured while they still exist. The new extent waits for rowsRemoved, when
    // they no longer count; widestLeaving_ carries the answer from one signal to the other.
    connect(m, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int f, int l) { rowsLeaving(f, l); });
    connect(m, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (!widestLeaving_) return;
        widestLeaving_ = false;
        horizontalScrollBar()->setValue(0);
        ResetHorizontalExtent();
    });
    // clear() resets the model instead of removing rows, so the extent has to be dropped here.
    connect(m, &QAbstractItemModel::modelReset, this, [this] {
        setExtent(0);
        horizontalScrollBar()->setValue(0);
    });
    connect(m, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                // An empty role list means that anything may have changed, so it counts as a
                // change of text.
                if (roles.isEmpty() || roles.contains(Qt::DisplayRole)) ResetHorizontalExtent();
            });
}

TTextListBox::~TTextListBox()
{
    // the model empties itself as it goes, after this part of the list is gone
    disconnect(model(), nullptr, this, nullptr);
}

// The added "x" leaves some room to the right of the widest text.
int TTextListBox::ItemTextWidth(int Index) const { return TabbedTextWidth(item(Index)->text() + "x"); }

int TTextListBox::TabbedTextWidth(const QString& Text) const
{
    const QFontMetrics fm(font());
    const int stop = TabStopPixels();
    if (tabWidth_ <= 0 || stop <= 0) return fm.horizontalAdvance(Text);
    // The same walk as in painting, with nothing drawn, so the measured and the painted width
    // agree.
    return TabbedText(fm, 0, Text, stop, [](int, const QString&) {});
}

void TTextListBox::SetTabWidth(int Value)
{
    // 0 turns the tab stops off.
    Value = std::clamp(Value, 0, kMaxTabWidth);
    if (Value == tabWidth_) return;
    tabWidth_ = Value;
    ResetHorizontalExtent();
    viewport()->update();
}

// TabWidth counts quarters of the width of a "0", and a half pixel is rounded to the even number.
// With a digit 7 wide, TabWidth 10 gives 70 / 4 = 17.5 and so 18, while TabWidth 6 gives 42 / 4 =
// 10.5 and so 10.
int TTextListBox::TabStopPixels() const
{
    const long long n = (long long)tabWidth_ * QFontMetrics(font()).horizontalAdvance('0');
    long long stop = n / 4;
    const long long rest = n % 4;
    if (rest > 2 || (rest == 2 && stop % 2 == 1)) ++stop;
    return int(std::min<long long>(stop, std::numeric_limits<int>::max()));
}

// Measures every item, so it is kept for changes that can make the extent smaller or alter the
// measure itself. Without a kept extent the result is 0.
void TTextListBox::ResetHorizontalExtent()
{
    int widest = 0;
    if (KeepsHorizontalExtent())
        for (int i = 0; i < count(); ++i) widest = std::max(widest, ItemTextWidth(i));
    setExtent(widest);
}

void TTextListBox::setExtent(int Value)
{
    // Most additions do not widen the list; they end here without a new layout.
    if (Value == extent_) return;
    extent_ = Value;
    Relayout();
}

void TTextListBox::rowsAdded(int First, int Last)
{
    if (!KeepsHorizontalExtent()) return;
    // Starts from the present extent, so adding rows can only widen it and the old rows need no
    // measuring.
    int widest = extent_;
    for (int i = First; i <= Last; ++i) widest = std::max(widest, ItemTextWidth(i));
    setExtent(widest);
}

void TTextListBox::rowsLeaving(int First, int Last)
{
    if (!KeepsHorizontalExtent() || extent_ == 0) return;
    // One row that reaches the extent is enough, so the loop stops there. If another row is just
    // as wide, the full measure simply finds the same extent again.
    for (int i = First; i <= Last && !widestLeaving_; ++i) widestLeaving_ = ItemTextWidth(i) >= extent_;
}

QSize TTextListBox::ItemSize(int, QSize standard) const
{
    // Every row gets the common extent instead of its own width, so the scroll range follows the
    // widest item; the height is the one the standard delegate worked out.
    return {KeepsHorizontalExtent() ? extent_ : 0, standard.height()};
}

void TTextListBox::Relayout()
{
    // The layout is delayed to the event loop, so a run of changes costs one layout instead of one
    // each.
    scheduleDelayedItemsLayout();
    viewport()->update();
}

void TTextListBox::changeEvent(QEvent* e)
{
    QListWidget::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        ResetHorizontalExtent();
        // The row height may change while the extent stays equal, and setExtent does nothing in
        // that case.
        Relayout();
    }
}

void TTextListBox::startDrag(Qt::DropActions actions)
{
    // Qt's startDrag returns only when the drag has ended, so the drag control is set for exactly
    // that time and cleared on an exception as well.
    SetDragControl(this);
    try {
        QListWidget::startDrag(actions);
    } catch (...) {
        SetDragControl(nullptr);
        throw;
    }
    SetDragControl(nullptr);
}

void TTextListBox::SetSorted(bool Value)
{
    setSortingEnabled(Value);
    // Enabling sorting places only later items; those already in the list need this sort. Turning
    // it off leaves the order as it is.
    if (Value) sortItems();
}

void TTextListBox::SetMultiSelect(bool Value)
{
    multiSelect_ = Value;
    applySelectionMode();
}

void TTextListBox::SetExtendedSelect(bool Value)
{
    extendedSelect_ = Value;
    applySelectionMode();
}

void TTextListBox::applySelectionMode()
{
    // The extended setting has an effect only together with multiple selection, but it is
    // remembered, so the two can be set in either order.
    setSelectionMode(!multiSelect_     ? QAbstractItemView::SingleSelection
                     : extendedSelect_ ? QAbstractItemView::ExtendedSelection
                                       : QAbstractItemView::MultiSelection);
}

void TTextListBox::SetBorderStyle(TBorderStyle Value)
{
    borderStyle_ = Value;
    setFrameShape(Value == TBorderStyle::bsSingle ? QFrame::StyledPanel : QFrame::NoFrame);
}

bool TTextListBox::askDrag(QDropEvent* e, TDragState state)
{
    // Without a handler the drag is refused.
    bool accept = false;
    const QPoint p = e->position().toPoint();
    if (OnDragOver) OnDragOver(qobject_cast<QWidget*>(e->source()), p.x(), p.y(), state, accept);
    // The handler may have moved the target row in Tag, so the frame is drawn again.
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
    // A leave event has neither source nor position, hence null and -1; the handler's answer has
    // no use here.
    if (OnDragOver) OnDragOver(nullptr, -1, -1, dsDragLeave, accept);
    viewport()->update();
}

void TTextListBox::dropEvent(QDropEvent* e)
{
    // the items move through the handlers, never through Qt's own model drop
    const QPoint p = e->position().toPoint();
    bool accept = false;
    // The handler hears of a leave first, so it can drop its target mark before OnDragDrop moves
    // any items.
    if (OnDragOver) OnDragOver(qobject_cast<QWidget*>(e->source()), p.x(), p.y(), dsDragLeave, accept);
    if (OnDragDrop) OnDragDrop(qobject_cast<QWidget*>(e->source()), p.x(), p.y());
    // If the drop ended as a move, Qt's startDrag in the source list would remove the dragged rows
    // itself, after the handlers had already dealt with them.
    e->setDropAction(Qt::IgnoreAction);
    e->accept();
    viewport()->update();
}

void TTextListBox::paintEvent(QPaintEvent* e)
{
    QListWidget::paintEvent(e);
    // Tag holds the target row plus one and 0 means none: Tag 3 frames row 2. The upper bound
    // covers rows that have gone since Tag was set.
    if (Tag > 0 && Tag - 1 < count()) {
        QPainter p(viewport());
        QStyleOptionFocusRect o;
        o.initFrom(this);
        o.rect = visualItemRect(item(Tag - 1));
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &o, &p, this);
    }
}

namespace {

// The canvas font for the list's own font (the canvas applies its font before every drawing call).
TFont CanvasFont(const QWidget& w)
{
    TFont f;
    const QFont& q = w.font();
    f.Name = StdStr(q.family());
    // A font set in pixels has no point size, so it is converted: 16 pixels at 96 dpi give 16 * 72
    // / 96 = 12 points.
    f.Size = q.pointSize() > 0 ? q.pointSize() : std::max(1, qRound(q.pixelSize() * 72.0 / w.logicalDpiY()));
    f.Style = (q.bold() ? fsBold : 0) | (q.italic() ? fsItalic : 0) | (q.underline() ? fsUnderline : 0) |
              (q.strikeOut() ? fsStrikeOut : 0);
    f.Color = QColorToColor(w.palette().color(QPalette::Text));
    return f;
}

// The list's canvas draws on a painter of someone else's for the length of one paint; the painter gets its
// own state back afterwards.
class PainterLoan {
public:
    PainterLoan(TCanvas& Canvas, QPainter* Painter) : canvas_(Canvas), painter_(Painter)
    {
        painter_->save();
        canvas_.SetPainter(painter_);
    }
    ~PainterLoan()
    {
        // Detached before the painter gets its state back, so the canvas keeps no pointer to a
        // painter that ends with the paint event.
        canvas_.SetPainter(nullptr);
        painter_->restore();
    }
    // A copy would restore the painter twice for one save.
    PainterLoan(const PainterLoan&) = delete;
    PainterLoan& operator=(const PainterLoan&) = delete;

private:
    TCanvas& canvas_;
    QPainter* painter_;
};

}  // namespace

// Draws and measures every item through the list box: the window's "draw item" and "measure item".
class TRxCustomListBox::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(TRxCustomListBox* List) : QStyledItemDelegate(List), list_(List) {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // The derived ItemSize ignores the standard size, so an empty one will do.
        return list_->ItemSize(index.row(), {});
    }
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& index) const override
    {
        TOwnerDrawState state = 0;
        if (o.state & QStyle::State_Selected) state |= odSelected;
        if (o.state & QStyle::State_HasFocus) state |= odFocused;
        if (!(o.state & QStyle::State_Enabled)) state |= odDisabled;
        // Ends when paint returns, also when a draw handler throws.
        const PainterLoan loan(*list_->canvas_, p);
        // QRect's right and bottom are the last pixels inside, while TRect's lie just outside: a
        // row at 0 with width 100 has right() 99 and Right 100.
        list_->DrawItem(index.row(), Rect(o.rect.left(), o.rect.top(), o.rect.right() + 1, o.rect.bottom() + 1), state);
    }

private:
    TRxCustomListBox* list_;
};

TRxCustomListBox::TRxCustomListBox(QWidget* Parent) : TTextListBox(Parent), canvas_(std::make_unique<TCanvas>())
{
    QAbstractItemDelegate* standard = itemDelegate();
    setItemDelegate(new Delegate(this));
    // setItemDelegate does not delete the delegate it replaces, so the one set by the base
    // constructor is deleted by hand, once it is out of use.
    delete standard;
    resize(121, 97);
    applyLayout();
}

TRxCustomListBox::~TRxCustomListBox() = default;

void TRxCustomListBox::SetColumns(int Value)
{
    Value = std::max(Value, 0);
    if (Value == columns_) return;
    columns_ = Value;
    applyLayout();
    ResetHorizontalExtent();
}

// A width of 121 gives (121 + 2 - 3) / 2 = 60 for two columns; 0 means the list has no columns.
int TRxCustomListBox::ColumnWidth() const { return columns_ > 0 ? (width() + columns_ - 3) / columns_ : 0; }

void TRxCustomListBox::SetStyle(TListBoxStyle Value)
{
    if (Value == style_) return;
    style_ = Value;
    // The layout comes first and the height fit last, since the fit depends on the row height of
    // the new style.
    applyLayout();
    ResetHorizontalExtent();
    fitIntegralHeight();
}

void TRxCustomListBox::SetItemHeight(int Value)
{
    // Heights of 0 or less are ignored, which also keeps the division in fitIntegralHeight valid.
    if (Value <= 0 || Value == itemHeight_) return;
    itemHeight_ = Value;
    Relayout();
    fitIntegralHeight();
}

int TRxCustomListBox::GetItemHeight() const
{
    // The standard style follows the font; the stored height is kept and applies again once the
    // style is owner-drawn.
    return style_ == lbStandard ? QFontMetrics(font()).height() : itemHeight_;
}

void TRxCustomListBox::SetIntegralHeight(bool Value)
{
    integralHeight_ = Value;
    fitIntegralHeight();
}

void TRxCustomListBox::SetAutoScroll(bool Value)
{
    if (Value == autoScroll_) return;
    autoScroll_ = Value;
    widthRuleChanged();
}

void TRxCustomListBox::SetOnDrawItem(TDrawItemEvent Value)
{
    const bool was = bool(OnDrawItem);
    OnDrawItem = std::move(Value);
    // Only gaining or losing the handler changes how widths are found in ItemTextWidth. Replacing
    // one handler by another just needs the rows laid out and drawn again.
    if (was != bool(OnDrawItem)) widthRuleChanged();
    Relayout();
}

void TRxCustomListBox::SetOnGetItemWidth(TGetItemWidthEvent Value)
{
    const bool was = bool(OnGetItemWidth);
    OnGetItemWidth = std::move(Value);
    if (was != bool(OnGetItemWidth)) widthRuleChanged();
}

void TRxCustomListBox::widthRuleChanged()
{
    horizontalScrollBar()->setValue(0);
    ResetHorizontalExtent();
}

void TRxCustomListBox::SetGraySelection(bool Value)
{
    if (Value == graySelection_) return;
    graySelection_ = Value;
    // DrawItem uses the gray only without the focus, so a focused list looks the same either way.
    if (!hasFocus()) viewport()->update();
}

int TRxCustomListBox::ItemTextWidth(int Index) const
{
    // The width handler counts only where the items are also drawn by a handler; otherwise the
    // text itself is what gets painted and measured.
    if (style_ != lbStandard && OnGetItemWidth && OnDrawItem) {
        int width = 0;
        OnGetItemWidth(const_cast<TRxCustomListBox*>(this), Index, width);
        return width;
    }
    return TTextListBox::ItemTextWidth(Index);
}

QSize TRxCustomListBox::ItemSize(int Index, QSize) const
{
    // Columns come before the extent: with columns each item is as wide as its column.
    const int width = columns_ > 0 ? ColumnWidth() : KeepsHorizontalExtent() ? HorizontalExtent() : 0;
    return {width, RowHeight(Index)};
}

int TRxCustomListBox::RowHeight(int Index) const
{
    // The handler receives the normal height and may leave it alone, so a variable list without a
    // handler has even rows.
    int height = GetItemHeight();
    if (style_ == lbOwnerDrawVariable) MeasureListItem(Index, height);
    return height;
}

void TRxCustomListBox::MeasureListItem(int Index, int& Height) const
{
    if (OnMeasureItem) OnMeasureItem(const_cast<TRxCustomListBox*>(this), Index, Height);
}

void TRxCustomListBox::DrawItem(int Index, TRect Rect, TOwnerDrawState State)
{
    TCanvas& c = *canvas_;
    // Font and brush are set afresh for every row, so what a handler changes for one item does not
    // carry over to the next.
    c.Font = CanvasFont(*this);
    c.Brush.Color = QColorToColor(palette().color(QPalette::Base));
    c.Brush.Style = bsSolid;
    const bool valid = Index >= 0 && Index < count();
    if (valid && (State & odSelected)) {
        // With gray selection the highlight colours are used only while the list has the focus.
        if (!graySelection_ || hasFocus()) {
            c.Brush.Color = clHighlight;
            c.Font.Color = clHighlightText;
        } else {
            c.Brush.Color = clBtnFace;
            // Text of the same colour as the gray background would be invisible.
            if (c.Font.Color == clBtnFace) c.Font.Color = clBtnText;
        }
    }
    if (valid)
        DrawListItem(Index, Rect, State);
    else
        c.FillRect(Rect);
    // Drawn last, so the focus frame lies over whatever a handler painted.
    if ((State & odFocused) && c.Painter()) {
        QStyleOptionFocusRect o;
        o.initFrom(this);
        o.rect = QRect(Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &o, c.Painter(), this);
    }
}

void TRxCustomListBox::DrawListItem(int Index, const TRect& Rect, TOwnerDrawState State)
{
    // A handler takes over the whole row, background included; the canvas already holds the row's
    // colours.
    if (OnDrawItem) {
        OnDrawItem(this, Index, Rect, State);
        return;
    }
    canvas_->FillRect(Rect);
    if (Index >= count()) return;
    const QFontMetrics fm(font());
    // A font taller than its row starts at the row's top: for a row from 0 to 12 and a font of 16,
    // the centred -2 becomes 0.
    const int y = std::max(Rect.Top, (Rect.Top + Rect.Bottom - fm.height()) / 2);
    const std::string text = StdStr(item(Index)->text());
    if (layoutDirection() == Qt::RightToLeft) {
        // Right-to-left text ends 2 pixels before the right edge, so its start is found from its
        // width, tab stops included.
        WriteItemText(Rect.Right - 2 - TabbedTextWidth(QStr(text)), y, text);
    } else {
        WriteItemText(Rect.Left + 2, y, text);
    }
}

void TRxCustomListBox::WriteItemText(int X, int Y, const std::string& Text)
{
    QPainter* p = canvas_->Painter();
    if (!p) return;
    // the list's own font, as it is measured; the painter gets the canvas's tools back afterwards
    p->save();
    p->setFont(font());
    p->setPen(ColorToQColor(canvas_->Font.Color));
    const QFontMetrics fm(font());
    // Y is the top of the text, while drawText wants the baseline.
    const auto piece = [&](int x, const QString& t) { p->drawText(QPoint(x, Y + fm.ascent()), t); };
    const int stop = TabStopPixels();
    if (TabWidth() > 0 && stop > 0)
        TabbedText(fm, X, QStr(Text), stop, piece);
    else
        piece(X, QStr(Text));
    p->restore();
}

// Paints from the first visible row down to the list's height, in one column and with an empty
// state, so neither selection nor focus appears on the target.
void TRxCustomListBox::PaintToDC(TCanvas& Target)
{
    QPainter* p = Target.Painter();
    if (!p) return;
    // The list's own canvas is used, because DrawItem and the handlers draw on that one; it
    // borrows the target's painter meanwhile.
    const PainterLoan loan(*canvas_, p);
    for (int i = std::max(GetTopIndex(), 0), y = 0; i < count() && y < height(); ++i) {
        const int h = RowHeight(i);
        DrawItem(i, Rect(0, y, width(), y + h), 0);
        y += h;
    }
}

void TRxCustomListBox::applyLayout()
{
    // With uniform sizes the view measures one row and uses it for all, which would be wrong for
    // rows of variable height.
    setUniformItemSizes(style_ != lbOwnerDrawVariable);
    setFlow(QListView::TopToBottom);
    // Items run downwards and wrap into the next column at the bottom edge.
    setWrapping(columns_ > 0);
    setResizeMode(columns_ > 0 ? QListView::Adjust : QListView::Fixed);
    Relayout();
}

// Shrinks the list to whole rows but never below one. With a height of 97, a frame of 2 and rows
// of 16, the viewport of 95 holds 5 rows, so the height becomes 2 + 80 = 82. Variable rows have no
// common height to fit to.
void TRxCustomListBox::fitIntegralHeight()
{
    if (!integralHeight_ || fitting_ || style_ == lbOwnerDrawVariable) return;
    const int row = GetItemHeight();
    const int frame = height() - viewport()->height();
    const int wanted = frame + std::max(1, viewport()->height() / row) * row;
    if (wanted == height()) return;
    // The resize comes back here through resizeEvent; the flag stops that inner call.
    fitting_ = true;
    resize(width(), wanted);
    fitting_ = false;
}

void TRxCustomListBox::resizeEvent(QResizeEvent* e)
{
    TTextListBox::resizeEvent(e);
    // ColumnWidth depends on the list's width, so the item sizes are out of date after a resize.
    if (columns_ > 0) Relayout();
    fitIntegralHeight();
}

void TRxCustomListBox::SetItemIndex(int Value)
{
    if (Value != currentRow()) setCurrentRow(Value);
}

bool TRxCustomListBox::GetSelected(int Index) const
{
    if (Index < 0 || Index >= count()) throw EStringListError(ListIndexErrorText(Index));
    return item(Index)->isSelected();
}

void TRxCustomListBox::SetSelected(int Index, bool Value)
{
    if (MultiSelect()) {
        if (Index < 0 || Index >= count()) throw EStringListError(ListIndexErrorText(Index));
        item(Index)->setSelected(Value);
    } else if (Value) {
        // With single selection, selecting an item makes it the current row, and deselecting acts
        // only on the row that is current; for any other index it does nothing.
        SetItemIndex(Index);
    } else if (Index == currentRow()) {
        setCurrentRow(-1);
    }
}

int TRxCustomListBox::GetTopIndex() const
{
    const QModelIndex i = indexAt(QPoint(1, 1));
    // The point just inside the corner hits the first visible row; an empty list answers 0 as
    // well.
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
    // Below the last item the answer is -1 or, when Existing is false, count(), the place where an
    // item would be appended.
    return Existing ? -1 : count();
}

QRect TRxCustomListBox::ItemRect(int Index) const
{
    if (Index >= 0 && Index < count()) return visualItemRect(item(Index));
    // The index just past the end gets the place below the last item, matching what ItemAtPos
    // returns for it; an empty list has no item to measure from.
    if (Index == count() && count() > 0) {
        QRect r = visualItemRect(item(count() - 1));
        return r.translated(0, r.height());
    }
    return {0, 0, 0, 0};
}

void TRxCustomListBox::focusInEvent(QFocusEvent* e)
{
    TTextListBox::focusInEvent(e);
    // DrawItem chooses the selection colour by focus, so with several rows selected the whole
    // viewport has to be redrawn; focusOutEvent does the same.
    if (graySelection_ && MultiSelect() && GetSelCount() > 1) viewport()->update();
}

void TRxCustomListBox::focusOutEvent(QFocusEvent* e)
{
    TTextListBox::focusOutEvent(e);
    if (graySelection_ && MultiSelect() && GetSelCount() > 1) viewport()->update();
}

// List-box procedures.

QListWidget* ListBoxItems(QWidget* List) { return qobject_cast<QListWidget*>(List); }

std::string ListBoxItemText(QWidget* List, int Index)
{
    QListWidget* l = ListBoxItems(List);
    // A widget that is no list raises the same error as a bad index, since there is no text to
    // return; the selection query below answers false instead.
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
    // This list has its own rule for single selection, so it must not take the general path below.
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
    return l && l->selectionMode() != QAbstractItemView::SingleSelection;
}

int ListBoxSelCount(QWidget* List)
{
    QListWidget* l = ListBoxItems(List);
    return l ? int(l->selectedItems().size()) : 0;
}

int ListBoxItemAtPos(QWidget* List, QPoint Pos, bool Existing)
{
    // Passed on to the list itself; the lines below apply the same rules to any other list widget.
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
    // Pulled into range from both ends: after the last of 5 items is removed, index 4 becomes 3.
    // In an empty list it ends at -1, and only the keyboard focus has been set.
    if (Index < 0) Index = 0;
    if (Index >= l->count()) Index = l->count() - 1;
    if (Index < 0) return;
    if (ListBoxMultiSelect(l)) {
        // NoUpdate moves the current row without touching the selection, so the item is added to
        // those already selected.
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
    auto* to = new QListWidgetItem(from->text());
    to->setData(Qt::UserRole, from->data(Qt::UserRole));
    // A list without the property reads as false, so the check state is carried over only when
    // both lists set it.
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
    // Remembered before anything moves: afterwards this index names the row that followed the
    // first moved one, and it is focused at the end.
    const int first = ListBoxFirstSelected(s);
    if (first < 0) return;
    s->setUpdatesEnabled(false);
    d->setUpdatesEnabled(false);
    for (int i = 0; i < s->count();) {
        // The index advances only past rows that stay. Taking row i brings the next one to i, so
        // with rows 0 and 1 selected both are taken at 0.
        if (s->item(i)->isSelected()) {
            addItem(d, movedItem(s->item(i), s, d));
            // takeItem hands over ownership, so the item is deleted here; its copy has already
            // been made.
            delete s->takeItem(i);
        } else {
            ++i;
        }
    }
    s->setUpdatesEnabled(true);
    d->setUpdatesEnabled(true);
    // Removing rows can make Qt select a neighbour, so the selection is cleared before one row is
    // chosen.
    s->clearSelection();
    ListBoxFocusItem(s, first);
}

void ListBoxTransferAll(QWidget* Source, QWidget* Dest)
{
    QListWidget* s = ListBoxItems(Source);
    QListWidget* d = ListBoxItems(Dest);
    if (!s || !d) return;
    for (int i = 0; i < s->count(); ++i) addItem(d, movedItem(s->item(i), s, d));
    s->clear();
    ListBoxFocusItem(s, 0);
}

void ListBoxReorderFocused(QWidget* List, int DestIndex)
{
    QListWidget* l = ListBoxItems(List);
    if (!l) return;
    const int from = l->currentRow();
    // Both indexes must name existing rows, and a move onto itself is left out so that the
    // selection stays untouched.
    if (DestIndex < 0 || DestIndex >= l->count() || DestIndex == from || from < 0) return;
    QListWidgetItem* it = l->takeItem(from);
    // DestIndex is the final position, counted after the removal: moving A to 2 in A B C D leaves
    // B C D and then B C A D.
    l->insertItem(DestIndex, it);
    l->clearSelection();
    ListBoxFocusItem(l, DestIndex);
}

// Only a single item can be reordered. DropIndex stays -1 when the selection rules that out, but
// it does name the focused row when the mouse is over it, although the result is then false.
bool ListBoxCanDrop(QWidget* List, int X, int Y, int& DropIndex)
{
    DropIndex = -1;
    const int focused = ListBoxGetItemIndex(List);
    const bool single = ListBoxSelCount(List) == 1 || !ListBoxMultiSelect(List);
    if (!single || focused < 0) return false;
    DropIndex = ListBoxItemAtPos(List, QPoint(X, Y), true);
    return DropIndex >= 0 && DropIndex != focused;
}

void ListBoxDragOver(QWidget* List, QWidget* Source, int X, int Y, TDragState State, bool& Accept, bool Sorted)
{
    auto* list = dynamic_cast<TTextListBox*>(List);
    if (Source != List && State != dsDragLeave) {
        // A drag from another application has a null source and is refused, as is one whose source
        // is a top-level window.
        Accept = Source != nullptr && Source->isWindow() == false;
        return;
    }
    if (Source != List && State == dsDragLeave) {
        if (list) list->Tag = 0;
        return;
    }
    // A sorted list fixes its own order, so dragging inside it has no meaning and Tag is left
    // alone.
    if (Sorted) {
        Accept = false;
        return;
    }
    int drop = -1;
    Accept = ListBoxCanDrop(List, X, Y, drop);
    if (!list) return;
    if (State == dsDragLeave) {
        list->Tag = 0;
        return;
    }
    // Stored plus one so that 0 can mean no target; paintEvent subtracts it again.
    list->Tag = drop >= 0 ? drop + 1 : 0;
    list->viewport()->update();
}
