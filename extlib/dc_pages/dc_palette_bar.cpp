/*
 * Lays out, paints and runs panels of windowless buttons, and a tab control that hosts such panels
 * beside an extra cancel button. A panel scrolls by whole items: a first index decides which items
 * get a size, each item is placed from its predecessor, and the arrows follow from the result. A
 * mouse press only remembers an item; the release over it sets its state and reports the click.
 * Pressed items and the cancel button exclude each other: a palette item's click raises the cancel
 * button, and pressing that one raises the active panel's item.
 */
#include "extlib/dc_pages/dc_palette_bar.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "platform/ui/application.h"
#include "platform/ui/graphics/fonts.h"
#include "platform/ui/qt_text.h"

namespace {

template <class F> void Handle(F f) { Guarded(std::move(f))(); }

// Passes width and height instead of corners, because QRect's right() and bottom() are the last
// pixels inside, while the hit tests take TRect's Right and Bottom as one past them.
QRect Q(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

// Line feeds become blanks between words and vanish elsewhere.
std::string JoinLines(const std::string& S)
{
    std::string out;
    for (std::size_t i = 0; i < S.size(); ++i) {
        if (S[i] == '\r') continue;
        if (S[i] == '\n') {
            // Only the last feed of a run can add a blank: "a\n\nb" gives "a b", "a\n b" keeps the
            // one blank it has, and a feed at the end is dropped.
            if (i + 1 < S.size() && S[i + 1] != ' ' && S[i + 1] != '\n') out += ' ';
            continue;
        }
        out += S[i];
    }
    return out;
}

std::vector<std::string> Words(const std::string& S)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < S.size()) {
        while (i < S.size() && S[i] == ' ') ++i;
        std::size_t j = i;
        while (j < S.size() && S[j] != ' ') ++j;
        // After trailing blanks both indexes stand at the end, so this test keeps an empty word
        // out of the list.
        if (j > i) words.push_back(S.substr(i, j - i));
        i = j;
    }
    return words;
}

// State 0 draws nothing, 1 a sunken frame with the dark edges at top and left, and any other value
// a raised one.
void DrawButtonFrame(QPainter& p, const QRect& r, int state)
{
    if (state == 0) return;
    const QColor light = ColorToQColor(clBtnHighlight), dark = ColorToQColor(clBtnShadow);
    const QColor tl = state == 1 ? dark : light, br = state == 1 ? light : dark;
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), tl);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), tl);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), br);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), br);
}

// For a vertical arrow PointsLeft means up.
void DrawArrowButton(QPainter& p, const TDCStripButton& b, bool vertical)
{
    const QRect r = Q(b.Bounds);
    p.fillRect(r, ColorToQColor(clBtnFace));
    DrawButtonFrame(p, r, b.Down ? 1 : 2);
    const QPoint c = r.center();
    // Four strips of 1, 3, 5 and 7 pixels make the triangle. Pointing left, the tip is at c.x() -
    // 2 and the base at c.x() + 1; pointing right, the same four columns are filled from the other
    // end.
    for (int i = 0; i < 4; ++i) {
        if (vertical) {
            const int y = b.PointsLeft ? c.y() - 2 + i : c.y() + 1 - i;
            p.fillRect(QRect(c.x() - i, y, 2 * i + 1, 1), Qt::black);
        } else {
            const int x = b.PointsLeft ? c.x() - 2 + i : c.x() + 1 - i;
            p.fillRect(QRect(x, c.y() - i, 1, 2 * i + 1), Qt::black);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
TDCCustomOutBarPanel::TDCCustomOutBarPanel(QWidget* Parent, int LayoutKind)
    : TDCCustomPage(Parent), layoutKind_(LayoutKind), itemAnchor_(LayoutKind == 1 ? 4 : 0)
{
    Font.Name = "MS Sans Serif";
    Font.Size = 8;
    resize(80, 150);
    // The arrows: up and down for the out-bar, left and right for the palette.
    up_ = {Bounds(0, 0, 15, 13), false, false, true};
    down_ = {Bounds(0, 0, 15, 13), false, false, false};
    // Moving just the top edge leaves the arrows 11 pixels high instead of 13, and
    // PositionScrollButtons keeps that height until an image list sets another.
    if (layoutKind_ == 0) up_.Bounds.Top = down_.Bounds.Top = 2;
    // Qt holds back the resize event of a hidden widget until it is shown, so the arrows need a
    // first placing here.
    PositionScrollButtons();
}

TDCCustomOutBarPanel::~TDCCustomOutBarPanel() = default;

int TDCCustomOutBarPanel::GlyphHeight() const { return itemImages_ ? itemImages_->Height() : 0; }

// A caption may hold line feeds, so the widest of its lines counts.
int TDCCustomOutBarPanel::TextWidth(const std::string& S) const
{
    const QFontMetrics m(MakeFont(Font.Name, Font.Size, unsigned(Font.Style)));
    int w = 0;
    for (const QString& line : QStr(S).split(QLatin1Char('\n'))) w = std::max(w, m.horizontalAdvance(line));
    return w;
}

// One line more than there are feeds, so an empty caption still takes the height of one line.
int TDCCustomOutBarPanel::TextHeight(const std::string& S) const
{
    const QFontMetrics m(MakeFont(Font.Name, Font.Size, unsigned(Font.Style)));
    return m.height() * int(std::count(S.begin(), S.end(), '\n') + 1);
}

TDCPaletteItem* TDCCustomOutBarPanel::AddItem()
{
    auto item = std::make_unique<TDCPaletteItem>();
    const int index = ItemCount();
    item->Layout = layoutKind_ == 0 ? 0 : 3;
    item->Name = "EditButton" + std::to_string(index);
    item->ImageIndex = index;
    item->Caption = item->Name;
    item->Style = 5;
    item->Grouped = true;
    item->Kind = (options_ & opDropDown) ? 1 : 0;
    item->OnClick = [this](TDCPaletteItem* i) { ItemClick(i); };
    // The list owns the items through pointers, so the address returned below stays good when
    // later items are added.
    items_.push_back(std::move(item));
    LayoutItem(index);
    UpdateDownButton();
    update();
    return items_.back().get();
}

// Connects items already in the list to this panel; the state hook is what lets the panel refuse
// to raise an item.
void TDCCustomOutBarPanel::ItemsLoaded()
{
    for (auto& item : items_) {
        item->OnClick = [this](TDCPaletteItem* i) { ItemClick(i); };
        item->OnStateChange = [this](TDCPaletteItem* i, int& s) { ItemStateChange(i, s); };
        item->ReleaseToggle = true;
        item->Markup = false;
    }
    LayoutItems();
}

void TDCCustomOutBarPanel::SetOptions(int Value)
{
    options_ = Value;
    for (auto& item : items_) item->Kind = (options_ & opDropDown) ? 1 : 0;
    LayoutItems();
    PositionScrollButtons();
}

// Moves one item at a time, so each step goes through the normal scrolling and layout. A negative
// value counts as 0.
void TDCCustomOutBarPanel::SetFirstIndex(int Value)
{
    Value = std::max(Value, 0);
    while (firstIndex_ != Value) {
        const int before = firstIndex_;
        if (firstIndex_ < Value) ScrollDown(); else ScrollUp();
        if (firstIndex_ == before) break;
    }
}

void TDCCustomOutBarPanel::ScrollUp()
{
    if (firstIndex_ == 0) return;
    --firstIndex_;
    LayoutItems();
}

void TDCCustomOutBarPanel::ScrollDown()
{
    ++firstIndex_;
    LayoutItems();
}

// Tells whether the panel is too small for both arrows; the down arrow then gives way. In the
// out-bar the upper one ends at 14 and the lower one starts at height() - 14, so they collide
// below a height of 28.
bool TDCCustomOutBarPanel::ScrollButtonsOverlap() const
{
    if (layoutKind_ == 1) return up_.Visible && down_.Bounds.Top < up_.Bounds.Bottom;
    return up_.Visible && down_.Bounds.Left < up_.Bounds.Right;
}

bool TDCCustomOutBarPanel::ItemFits(const TDCPaletteItem* Item) const
{
    if (layoutKind_ == 1) return height() >= Item->Bottom();
    // The 13 pixel arrow and the 2 pixels beside it are kept free, which is the arrow's own left
    // edge: in a panel 80 wide an item may end at 65 at most.
    return width() - down_.Bounds.Width() - 2 >= Item->Right();
}

void TDCCustomOutBarPanel::PositionScrollButtons()
{
    if (layoutKind_ == 1) {
        up_.Bounds = Bounds(width() - 15 - 1, 1, 15, 13);
        down_.Bounds = Bounds(width() - 15 - 1, height() - 13 - 1, 15, 13);
    } else {
        // The same 8 pixels that LayoutItem adds to the glyph, so arrows and captionless items are
        // equally high: 24 for images of 16.
        const int h = itemImages_ ? itemImages_->Height() + 8 : up_.Bounds.Height();
        up_.Bounds = Bounds(1, 2, 13, h);
        down_.Bounds = Bounds(width() - 15, 2, 13, h);
    }
}

void TDCCustomOutBarPanel::UpdateDownButton()
{
    // Looking at the last item is enough, since the items are placed in order and it reaches
    // furthest.
    down_.Visible = !items_.empty() && !ItemFits(items_.back().get()) && !ScrollButtonsOverlap();
}

void TDCCustomOutBarPanel::LayoutItems()
{
    // The up arrow is cleared here and set again by LayoutItem when it meets an item before the
    // first index, so it must be reset ahead of the loop.
    if (firstIndex_ == 0) up_.Visible = false;
    if (items_.empty()) down_.Visible = false;
    // Ascending order matters, because each item reads the edge of the one before it; the down
    // arrow is judged afterwards from the last item's new place.
    for (int i = 0; i < ItemCount(); ++i) LayoutItem(i);
    UpdateDownButton();
    if (!updating_) update();
}

void TDCCustomOutBarPanel::LayoutItem(int Index)
{
    TDCPaletteItem& item = *items_[std::size_t(Index)];
    if (layoutKind_ == 0) {
        const bool text = item.ShowCaption;
        // Room for the left arrow is reserved even while it is hidden, so the row does not jump
        // when the arrow appears: 13 + 1 + 2 puts the first item at 16.
        const int x0 = up_.Bounds.Width() + up_.Bounds.Left + 2;
        const int glyph = GlyphHeight();
        item.Height = glyph + 8 + (text ? TextHeight(item.Caption) + 2 : 0);
        item.Top = 2;
        item.Left = x0;
        item.Width = (text ? std::max(glyph, TextWidth(item.Caption)) : glyph) + 8;
        // Items scrolled out shrink to nothing at the start of the row, so the first one shown can
        // be placed from its predecessor as usual.
        if (Index < firstIndex_) {
            item.Left = x0, item.Top = item.Height = item.Width = 0;
            up_.Visible = true;
            return;
        }
        item.Visible = true;
        // With images of 16 and no captions the items are 24 wide and start at 16, 40 and 64. In a
        // panel 80 wide the right arrow begins at 65, so the second item, ending at 64, is shown
        // and the third, ending at 88, is hidden.
        if (Index > 0) item.Left = items_[std::size_t(Index - 1)]->Right() + (text ? 8 : 0);
        if (item.Right() > down_.Bounds.Left) item.Visible = false;
        return;
    }
    // Out-bar: a caption too wide for the panel is broken once at a blank.
    std::string caption = JoinLines(item.Caption);
    const int room = width() - 16;
    if (TextWidth(caption) > room && caption.find(' ') != std::string::npos) {
        const std::vector<std::string> words = Words(caption);
        // The first word is taken even if it is too wide by itself, and the loop leaves at least
        // the last word for the second line. That line takes all the remaining words and is not
        // measured.
        std::size_t first = 1;
        std::string line = words[0];
        while (first + 1 < words.size() && TextWidth(line + " " + words[first]) <= room) line += " " + words[first++];
        std::string rest;
        for (std::size_t i = first; i < words.size(); ++i) rest += (rest.empty() ? "" : " ") + words[i];
        if (!rest.empty()) caption = line + "\n" + rest;
    }
    // The broken caption replaces the item's own. JoinLines takes the break out again at the next
    // layout, so a wider panel can show the text on one line.
    item.Caption = caption;
    item.Height = GlyphHeight() + TextHeight(caption) + 6 + ((options_ & opDropDown) ? 4 : 0);
    item.Left = 2;
    item.Width = width() - 4;
    // With top and height 0 the bottom is 0 too, so the first item shown starts just one gap below
    // the panel's edge.
    if (Index < firstIndex_) {
        item.Top = item.Height = 0;
        up_.Visible = true;
        return;
    }
    const int gap = (options_ & opItemMove) ? 2 : 1;
    item.Top = Index == 0 ? 0 : items_[std::size_t(Index - 1)]->Bottom() + gap;
}

void TDCCustomOutBarPanel::resizeEvent(QResizeEvent*)
{
    Handle([&] {
        // Comes before the layout, which reads the arrows' bounds.
        PositionScrollButtons();
        // Only in the out-bar do item widths and line breaks depend on the panel's width; in the
        // row it is enough to decide anew which items are visible.
        if (layoutKind_ == 1) LayoutItems();
        for (auto& item : items_)
            if (layoutKind_ == 0 && item->Width > 0) item->Visible = ItemFits(item.get());
        UpdateDownButton();
        if (layoutKind_ == 1 && !down_.Visible) {
            // Scroll back while everything still fits.
            const int before = firstIndex_;
            // Holds back the repaint of each trial step; a single one follows if the index really
            // changed.
            updating_ = true;
            while (firstIndex_ > 0 && !down_.Visible) {
                ScrollUp();
                if (down_.Visible) {
                    // The step just tried pushed the last item out, so it is taken back. Starting
                    // at 3, if all fits from 2 but not from 1, the panel stays at 2.
                    ScrollDown();
                    break;
                }
            }
            updating_ = false;
            if (firstIndex_ != before) update();
        }
        PositionScrollButtons();
    });
}

// Overrules a request to go up, which makes ClickItem return without reporting a click. Items are
// compared by Name, so two with the same name count as the same one.
void TDCCustomOutBarPanel::ItemStateChange(TDCPaletteItem* Item, int& NewState)
{
    // The active item cannot be raised by the mouse.
    if (!releasing_ && (options_ & opDropDown) && activeItem_ && activeItem_->Name == Item->Name && Item->State == 1)
        NewState = 1;
}

void TDCCustomOutBarPanel::ClickItem(TDCPaletteItem* Item)
{
    // Must be set before the state hook runs, because ItemStateChange compares against it.
    activeItem_ = Item;
    if (Item->Kind == 1) {
        // An item that is up asks to go down; one that is down asks to go up only with
        // ReleaseToggle. The hook may change the answer, and an unchanged state ends the click
        // below. Items of Kind 0 skip all this and report each click.
        int state = Item->State == 1 ? (Item->ReleaseToggle ? 0 : 1) : 1;
        if (Item->OnStateChange) Item->OnStateChange(Item, state);
        if (state == Item->State) return;  // kept down: no click
        Item->State = state;
    }
    update();
    if (Item->OnClick) Item->OnClick(Item);
}

// Makes the grouped items act like radio buttons by raising the others. The handler is called last
// and so sees the final states.
void TDCCustomOutBarPanel::ItemClick(TDCPaletteItem* Item)
{
    if ((options_ & opDropDown) && activeItem_)
        for (auto& other : items_)
            if (other.get() != Item && other->Grouped && other->State != 0) other->State = 0;
    update();
    if (OnItemClick) OnItemClick(Item);
}

// Raises the first item found down and stops, relying on ItemClick to keep no more than one down.
// No click is reported, so the cancel button can call this without being raised in turn.
void TDCCustomOutBarPanel::ReleasePressedItem()
{
    if (!(options_ & opDropDown)) return;
    for (auto& item : items_)
        if (item->State == 1) {
            releasing_ = true;
            item->State = 0;
            releasing_ = false;
            update();
            return;
        }
}

void TDCCustomOutBarPanel::mousePressEvent(QMouseEvent* E)
{
    if (E->button() != Qt::LeftButton) return;
    const QPoint p = E->position().toPoint();
    Handle([&] {
        // The arrows are painted over the items and therefore tested first. They act on the press,
        // items on the release.
        if (up_.Contains(p.x(), p.y())) {
            ScrollUp();
            return;
        }
        if (down_.Contains(p.x(), p.y())) {
            ScrollDown();
            return;
        }
        for (auto& item : items_)
            if (item->Contains(p.x(), p.y())) pressed_ = item.get();
    });
}

void TDCCustomOutBarPanel::mouseReleaseEvent(QMouseEvent* E)
{
    const QPoint p = E->position().toPoint();
    Handle([&] {
        TDCPaletteItem* item = pressed_;
        // Cleared whether or not the pointer is still over the item, so dragging off it abandons
        // the click.
        pressed_ = nullptr;
        if (item && item->Contains(p.x(), p.y())) ClickItem(item);
    });
}

void TDCCustomOutBarPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ColorToQColor(Color));
    p.setFont(MakeFont(Font.Name, Font.Size, unsigned(Font.Style)));
    TCanvas canvas(&p);
    for (auto& item : items_) {
        // Scrolled-out items keep their Visible flag but have no size, so both must be tested.
        if (!item->Visible || item->Width <= 0 || item->Height <= 0) continue;
        const QRect r(item->Left, item->Top, item->Width, item->Height);
        if (item->State == 1) p.fillRect(r.adjusted(1, 1, -1, -1), ColorToQColor(clBtnHighlight));
        DrawButtonFrame(p, r, item->State);
        const int glyph = GlyphHeight();
        int y = r.top() + 4;
        if (itemImages_) {
            // Centred in the row, at a fixed 4 pixels from the left in the out-bar. For an item at
            // top 2 with images of 16, the picture starts at 6 and the caption at 24.
            const int x = layoutKind_ == 0 ? r.left() + (r.width() - itemImages_->Width()) / 2 : r.left() + 4;
            itemImages_->Draw(canvas, x, y, item->ImageIndex);
            y += glyph + 2;
        }
        if (layoutKind_ == 1 || item->ShowCaption) {
            p.setPen(ColorToQColor(clBtnText));
            p.drawText(QRect(r.left() + 2, y, r.width() - 4, r.bottom() - y), Qt::AlignHCenter | Qt::AlignTop,
                       QStr(item->Caption));
        }
    }
    if (up_.Visible) DrawArrowButton(p, up_, layoutKind_ == 1);
    if (down_.Visible) DrawArrowButton(p, down_, layoutKind_ == 1);
}

// ---------------------------------------------------------------------------------------------------------
TDCPaleteBarPanel::TDCPaleteBarPanel(QWidget* Parent) : TDCCustomOutBarPanel(nullptr, 0)
{
    options_ = opDropDown;
    // The base was given no parent on purpose: the bar's InsertPage finds palette panels by
    // dynamic_cast, which can succeed only once this constructor's body is running.
    if (auto* bar = dynamic_cast<TDCCustomPageControl*>(Parent)) SetPageControl(bar);
    else if (Parent) setParent(Parent);
    if (TDCPaleteBar* bar = Bar()) SetImages(bar->Images());
}

// Null without a control or inside one of another kind, so callers have to test it.
TDCPaleteBar* TDCPaleteBarPanel::Bar() const { return dynamic_cast<TDCPaleteBar*>(PageControl()); }

void TDCPaleteBarPanel::ApplyItemStyle(TDCPaletteItem& Item) const
{
    Item.ShowCaption = drawText_;
    Item.Layout = drawText_ ? 3 : 0;
    Item.Style = iconStyle_ ? 9 : 5;
    // With the icon style an item that is down does not even ask to go up, so a second click on it
    // does nothing.
    Item.ReleaseToggle = !iconStyle_;
}

TDCPaletteItem* TDCPaleteBarPanel::AddItem()
{
    TDCPaletteItem* item = TDCCustomOutBarPanel::AddItem();
    ApplyItemStyle(*item);
    // The base placed the item before its caption setting was known, and that setting changes its
    // width.
    LayoutItems();
    return item;
}

void TDCPaleteBarPanel::ItemsLoaded()
{
    TDCCustomOutBarPanel::ItemsLoaded();
    // Has to follow the base call, which switches ReleaseToggle on for each item.
    for (auto& item : items_) ApplyItemStyle(*item);
    LayoutItems();
}

void TDCPaleteBarPanel::ItemClick(TDCPaletteItem* Item)
{
    // Raised before the handlers run, so they already find the cancel button up.
    if (TDCPaleteBar* bar = Bar()) bar->ReleaseCancel();
    TDCCustomOutBarPanel::ItemClick(Item);
}

void TDCPaleteBarPanel::SetDrawText(bool Value)
{
    drawText_ = Value;
    for (auto& item : items_) ApplyItemStyle(*item);
    LayoutItems();
    PositionScrollButtons();
}

void TDCPaleteBarPanel::SetIconStyle(bool Value)
{
    iconStyle_ = Value;
    for (auto& item : items_) ApplyItemStyle(*item);
    LayoutItems();
}

void TDCPaleteBarPanel::SetImages(TCustomImageList* Value)
{
    itemImages_ = Value;
    // The arrow sizes depend on the images and the item positions on the arrows, hence this order.
    PositionScrollButtons();
    LayoutItems();
    PositionScrollButtons();
}

// ---------------------------------------------------------------------------------------------------------
TDCPaleteBar::TDCPaleteBar(QWidget* Parent) : TDCPageControl(Parent)
{
    Margins = {6 + 15, 3, 0 + 19, 3};
    Insets = {5, 2, 5, 2};
    focusTab_ = false;
    textHeightExtra_ = 1;
    imageRule_ = false;
    cancel_.PointsLeft = true;
    UpdateTabMetrics();
    PositionCancel();
}

void TDCPaleteBar::PositionCancel()
{
    // With the tabs hidden there is no strip to go by, so the whole control serves as the base.
    const TRect base = tabVisible_ ? tabsRect_ : TRect{0, 0, width(), height()};
    const int left = base.Left + 4;
    const int top = (tabPosition_ == tbBottom || !tabVisible_) ? (tabVisible_ ? 6 : 4) : tabsRect_.Bottom + 4;
    int w = 24, h = 24;
    // An explicit size wins, then the image size plus 8, then 24, which is also what images of 16
    // give.
    if (cancelSize_ != 0)
        w = h = cancelSize_;
    else if (images_)
        w = images_->Width() + 8, h = images_->Height() + 8;
    cancel_.Bounds = Bounds(left, top, w, h);
    cancel_.Visible = cancelExist_;
}

TRect TDCPaleteBar::PageClientRect() const
{
    TRect r = TDCPageControl::PageClientRect();
    // Pages make way for the button, 27 pixels for one 24 wide. The button must therefore be
    // positioned before Realign is called.
    if (cancelExist_) r.Left += cancel_.Bounds.Width() + 3;
    return r;
}

void TDCPaleteBar::SetCancelExist(bool Value)
{
    if (Value == cancelExist_) return;
    cancelExist_ = Value;
    PositionCancel();
    // A button that appears is pressed at once, which raises the active panel's item and, if the
    // button was up, calls OnClick.
    if (Value) CancelClick();
    Realign();
    update();
}

void TDCPaleteBar::SetCancelSize(int Value)
{
    cancelSize_ = Value;
    PositionCancel();
    Realign();
    update();
}

void TDCPaleteBar::CancelClick()
{
    // Done even when the button is already down; only OnClick is limited to the change from up to
    // down.
    if (auto* panel = dynamic_cast<TDCCustomOutBarPanel*>(activePage_)) panel->ReleasePressedItem();
    if (!cancel_.Down) {
        cancel_.Down = true;  // it stays down: the mouse cannot raise it
        if (OnClick) OnClick();
    }
    update();
}

void TDCPaleteBar::ReleaseCancel()
{
    if (!cancel_.Down) return;
    cancel_.Down = false;
    update();
}

void TDCPaleteBar::SetImages(TCustomImageList* Value)
{
    // Read before the base replaces it: panels still showing the bar's old list get the new one,
    // while those given a list of their own keep it.
    TCustomImageList* old = images_;
    for (TDCCustomPage* page : pages_)
        if (auto* panel = dynamic_cast<TDCPaleteBarPanel*>(page); panel && panel->Images() == old)
            panel->SetImages(Value);
    TDCPageControl::SetImages(Value);
    PositionCancel();
}

void TDCPaleteBar::InsertPage(TDCCustomPage* Page)
{
    TDCPageControl::InsertPage(Page);
    // Unlike SetImages, this replaces whatever list the panel had before it joined.
    if (auto* panel = dynamic_cast<TDCPaleteBarPanel*>(Page)) panel->SetImages(images_);
}

void TDCPaleteBar::ChangeActivePage(TDCCustomPage* Page)
{
    TDCPageControl::ChangeActivePage(Page);
    // Pressed only if the base really made Page the active one; CancelClick then raises the item
    // on the new page, not on the old one.
    if (cancelExist_ && activePage_ == Page) CancelClick();
}

void TDCPaleteBar::paintEvent(QPaintEvent* E)
{
    TDCPageControl::paintEvent(E);
    if (!cancel_.Visible) return;
    QPainter p(this);
    const QRect r = Q(cancel_.Bounds);
    p.fillRect(r, ColorToQColor(cancel_.Down ? clBtnHighlight : clBtnFace));
    DrawButtonFrame(p, r, cancel_.Down ? 1 : 2);
    // A mouse-pointer arrow, white with a black outline, tip at the top left.
    const QPoint o = r.center() - QPoint(4, 6);
    // The outline spans 9 by 12 pixels, so the offset of 4 and 6 above centres it in the button.
    const QPoint arrow[] = {{0, 0}, {0, 11}, {3, 8}, {5, 12}, {7, 11}, {5, 7}, {9, 7}};
    QPolygon poly;
    for (const QPoint& a : arrow) poly << o + a;
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawPolygon(poly);
}

void TDCPaleteBar::mousePressEvent(QMouseEvent* E)
{
    const QPoint p = E->position().toPoint();
    if (E->button() == Qt::LeftButton && cancel_.Contains(p.x(), p.y())) {
        Handle([&] { CancelClick(); });
        // A press on the cancel button ends here and does not reach the tab handling.
        return;
    }
    TDCPageControl::mousePressEvent(E);
}

void TDCPaleteBar::resizeEvent(QResizeEvent* E)
{
    TDCPageControl::resizeEvent(E);
    // Reads the tab strip's rectangle, so the base handles the resize first; Realign follows
    // because the page area depends on the button.
    PositionCancel();
    Realign();
}
