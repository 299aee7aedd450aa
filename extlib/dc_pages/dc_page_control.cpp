/*
 * Keeps a set of page widgets of which one is active, and in the tabbed control draws a scrollable
 * tab strip for them. pages_ holds the tab order; visible_ holds the indices in pages_ of the
 * pages that have a tab, so it must be rebuilt whenever pages are removed or moved. Adding,
 * removing, moving or activating a page leads to UpdatePages, which places the tabs, scrolls to
 * the active one if it is cut off, sizes the pages and refreshes the scroll buttons. Painting and
 * hit tests only read the TabRect and TabFits stored in each page.
 */
#include "extlib/dc_pages/dc_page_control.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/graphics/fonts.h"
#include "platform/ui/qt_text.h"

namespace {

constexpr int kArrowWidth = 13;
constexpr int kRepeatMs = 200;

QRect Q(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }
// Inverted rectangles count as empty too; CalcTabRect yields one for a fixed-width tab that starts
// past the strip's limit.
bool IsEmpty(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }
TRect Shrink(TRect r, int d) { return {r.Left + d, r.Top + d, r.Right - d, r.Bottom - d}; }

template <class F> void Handle(F f) { Guarded(std::move(f))(); }

// Two-pixel edges in the manner of the system's edge drawing: a raised edge is light at the top left and
// dark at the bottom right, a sunken one the other way round.
void Edge(QPainter& p, QRect r, bool raised, bool top, bool left, bool bottom, bool right)
{
    const QColor light = ColorToQColor(raised ? clBtnHighlight : clBtnShadow);
    const QColor dark = ColorToQColor(raised ? clBtnShadow : clBtnHighlight);
    if (top) p.fillRect(QRect(r.left(), r.top(), r.width(), 1), light);
    if (left) p.fillRect(QRect(r.left(), r.top(), 1, r.height()), light);
    if (bottom) p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), dark);
    if (right) p.fillRect(QRect(r.right(), r.top(), 1, r.height()), dark);
}

void DrawArrow(QPainter& p, const TDCStripButton& b)
{
    const QRect r = Q(b.Bounds);
    p.fillRect(r, ColorToQColor(clBtnFace));
    Edge(p, r, !b.Down, true, true, true, true);
    // A black triangle of columns 1, 3, 5 and 7 pixels high.
    const int cx = r.center().x() - 2 + (b.Down ? 1 : 0), cy = r.center().y() + (b.Down ? 1 : 0);
    for (int i = 0; i < 4; ++i) {
        const int x = b.PointsLeft ? cx + i : cx + 3 - i;
        p.fillRect(QRect(x, cy - i, 1, 2 * i + 1), Qt::black);
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
TDCCustomPage::TDCCustomPage(QWidget* Parent) : QWidget(Parent)
{
    // Qt no longer erases the widget before painting, so paintEvent has to fill all of it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (auto* control = dynamic_cast<TDCCustomPageControl*>(Parent)) SetPageControl(control);
}

TDCCustomPage::~TDCCustomPage()
{
    // control_ is null when the control died first, because its destructor clears it.
    if (control_) control_->RemovePage(this);
}

void TDCCustomPage::SetCaption(const std::string& Value)
{
    if (Value == caption_) return;
    caption_ = Value;
    if (control_ && pageVisible_) control_->PageChanged();
}

int TDCCustomPage::PageIndex() const
{
    if (!control_) return -1;
    const auto& pages = control_->pages_;
    return int(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TDCCustomPage::SetPageIndex(int Value)
{
    if (!control_) return;
    auto& pages = control_->pages_;
    const int last = int(pages.size()) - 1;
    if (Value > last || Value < 0)
        throw EListError(Format("%d is an invalid PageIndex value.  PageIndex must be between 0 and %d", Value, last));
    const int old = PageIndex();
    if (old == Value) return;
    // Value is the index after the move: with A B C D, moving A to 2 leaves B C D and then gives B
    // C A D. After the erase the last index equals end(), which insert accepts.
    pages.erase(pages.begin() + old);
    pages.insert(pages.begin() + Value, this);
    control_->RebuildVisibleList();
    control_->UpdatePages();
    control_->update();
}

void TDCCustomPage::SetPageVisible(bool Value)
{
    if (Value == pageVisible_) return;
    pageVisible_ = Value;
    if (!control_) return;
    control_->RebuildVisibleList();
    control_->UpdatePages();
}

void TDCCustomPage::SetPageControl(TDCCustomPageControl* Control)
{
    if (Control == control_) return;
    if (control_) control_->RemovePage(this);
    // setParent hides the widget, so it comes before InsertPage, which may show it. A null Control
    // leaves the page without a parent, and whoever holds it must delete it.
    setParent(Control);
    if (Control) Control->InsertPage(this);
}

void TDCCustomPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ColorToQColor(Color));
}

void TDCCustomPage::showEvent(QShowEvent*)
{
    if (OnShow) Handle([&] { OnShow(); });
}

void TDCCustomPage::hideEvent(QHideEvent*)
{
    if (OnHide) Handle([&] { OnHide(); });
}

// ---------------------------------------------------------------------------------------------------------
TDCCustomPageControl::TDCCustomPageControl(QWidget* Parent) : QWidget(Parent)
{
    Font.Name = "MS Sans Serif";
    Font.Size = 8;
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, Qt sends move events only while a button is held, and the hot tab would
    // not follow the pointer.
    setMouseTracking(true);
    resize(200, 100);
}

TDCCustomPageControl::~TDCCustomPageControl()
{
    // The pages are child widgets that Qt deletes after this destructor; clearing the link stops
    // their own destructors from calling RemovePage on a control half gone.
    for (TDCCustomPage* p : pages_) p->control_ = nullptr;
}

void TDCCustomPageControl::RebuildVisibleList()
{
    visible_.clear();
    for (int i = 0; i < PageCount(); ++i)
        if (pages_[std::size_t(i)]->pageVisible_) visible_.push_back(i);
}

// Returns the place within visible_, counted from its start and not from the first tab shown, or
// -1 if the page has no tab or is scrolled off to the left. With page 1 of four hidden, visible_
// is 0, 2, 3; if firstVisibleTab_ is 1, page 2 gives 1 and page 0 gives -1.
int TDCCustomPageControl::VisiblePosition(const TDCCustomPage* Page) const
{
    if (!tabVisible_) return -1;
    const int index = Page->PageIndex();
    const auto it = std::find(visible_.begin(), visible_.end(), index);
    if (it == visible_.end()) return -1;
    const int pos = int(it - visible_.begin());
    return pos < firstVisibleTab_ ? -1 : pos;
}

// A page added at the end needs no rebuild of visible_. It becomes active if it has a tab and
// OnChanging does not refuse. UpdatePages runs at the end in any case, since ChangeActivePage may
// have returned early.
void TDCCustomPageControl::InsertPage(TDCCustomPage* Page)
{
    pages_.push_back(Page);
    Page->control_ = this;
    Page->ImageIndex = PageCount() - 1;
    Page->hide();
    if (Page->pageVisible_) {
        visible_.push_back(PageCount() - 1);
        SetActivePage(Page);
    }
    UpdatePages();
}

void TDCCustomPageControl::RemovePage(TDCCustomPage* Page)
{
    // Looked up while Page is still in the list, since the search starts from its position. The
    // search wraps round, so getting Page back means that no other page has a tab.
    TDCCustomPage* next = FindNextPage(Page, true, true);
    if (next == Page) next = nullptr;
    Page->removing_ = true;
    Page->hide();
    Page->control_ = nullptr;
    pages_.erase(std::remove(pages_.begin(), pages_.end(), Page), pages_.end());
    RebuildVisibleList();
    if (hotPage_ == Page) hotPage_ = nullptr;
    // With no active page left, CanChange does not ask OnChanging, so a handler cannot block the
    // replacement.
    if (activePage_ == Page) activePage_ = nullptr;
    Page->removing_ = false;
    ChangeActivePage(next);
    UpdatePages();
    update();
}

// Walks round the list from Current and tests Current itself last, so a lone match returns
// Current. An unknown or null Current starts at the far end: going forward with three pages, start
// is 2 and the first page tested is (2 + 1) % 3 = 0.
TDCCustomPage* TDCCustomPageControl::FindNextPage(TDCCustomPage* Current, bool GoForward, bool CheckVisible) const
{
    const int n = PageCount();
    if (n == 0) return nullptr;
    auto it = std::find(pages_.begin(), pages_.end(), Current);
    int start = it == pages_.end() ? (GoForward ? n - 1 : 0) : int(it - pages_.begin());
    int i = start;
    for (int step = 0; step < n; ++step) {
        i = GoForward ? (i + 1) % n : (i + n - 1) % n;
        TDCCustomPage* p = pages_[std::size_t(i)];
        if (!CheckVisible || p->pageVisible_) return p;
    }
    return nullptr;
}

bool TDCCustomPageControl::CanChange()
{
    bool allow = true;
    if (OnChanging && activePage_) OnChanging(this, allow);
    return allow;
}

void TDCCustomPageControl::Change()
{
    if (OnChange) OnChange(this);
}

void TDCCustomPageControl::SetActivePage(TDCCustomPage* Page)
{
    if (Page && Page->control_ != this) return;
    ChangeActivePage(Page);
}

void TDCCustomPageControl::ChangeActivePage(TDCCustomPage* Page)
{
    if (Page == activePage_ || (Page && !CanChange())) return;
    TDCCustomPage* old = activePage_;
    // Set before show(), so that OnShow already sees the new page as active. The old page is
    // hidden only once the new one covers it, and OnChange comes last, when the layout is settled.
    activePage_ = Page;
    if (Page) {
        Realign();
        Page->raise();
        Page->show();
    }
    if (old && old != Page) old->hide();
    UpdatePages();
    Change();
}

void TDCCustomPageControl::SelectNextPage(bool GoForward)
{
    TDCCustomPage* next = FindNextPage(activePage_, GoForward, true);
    if (next && next != activePage_) ChangeActivePage(next);
}

void TDCCustomPageControl::SetTabVisible(bool Value)
{
    if (Value == tabVisible_) return;
    tabVisible_ = Value;
    UpdateTabMetrics();
    Realign();
    UpdatePages();
}

void TDCCustomPageControl::SetImages(TCustomImageList* Value)
{
    images_ = Value;
    UpdateTabMetrics();
    update();
}

void TDCCustomPageControl::GetPageAreaRect(TRect& Rect) const
{
    Rect = {0, 0, width(), height()};
}

TRect TDCCustomPageControl::PageClientRect() const
{
    TRect r;
    GetPageAreaRect(r);
    return r;
}

void TDCCustomPageControl::Realign()
{
    const TRect r = PageClientRect();
    for (TDCCustomPage* p : pages_) p->setGeometry(Q(r));
}

void TDCCustomPageControl::LayoutTabs()
{
    if (!tabVisible_) {
        tabsRect_ = {};
        return;
    }
    GetTabsRect(tabsRect_);
    TRect prev;
    bool first = true;
    for (TDCCustomPage* p : pages_) {
        const int pos = VisiblePosition(p);
        // Tabs are laid from left to right, as each may start where prev ended. Once a tab has
        // begun past the strip's right edge, the following ones get an empty rectangle, which
        // marks a tab as not shown.
        if (pos >= firstVisibleTab_ && (first || prev.Left < tabsRect_.Right)) {
            CalcTabRect(pos, p, p->TabRect, prev);
            prev = p->TabRect;
            first = false;
        } else {
            p->TabRect = {};
        }
    }
}

void TDCCustomPageControl::UpdatePages()
{
    LayoutTabs();
    Realign();
    update();
}

bool TDCCustomPageControl::event(QEvent* E)
{
    // Ctrl+Tab and Ctrl+Shift+Tab switch pages while the control or one of its pages has the focus.
    if (E->type() == QEvent::ShortcutOverride || E->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(E);
        if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) && (k->modifiers() & Qt::ControlModifier) &&
            tabVisible_) {
            // Qt offers the key as ShortcutOverride first; accepting it makes Qt send a normal
            // KeyPress instead of firing a shortcut. The page changes on the KeyPress alone, or
            // one keystroke would move two pages.
            if (E->type() == QEvent::KeyPress)
                Handle([&] { SelectNextPage(k->key() == Qt::Key_Tab && !(k->modifiers() & Qt::ShiftModifier)); });
            E->accept();
            return true;
        }
    }
    return QWidget::event(E);
}

void TDCCustomPageControl::keyPressEvent(QKeyEvent* E)
{
    if (tabVisible_ && (E->key() == Qt::Key_Left || E->key() == Qt::Key_Right)) {
        Handle([&] { SelectNextPage(E->key() == Qt::Key_Right); });
        return;
    }
    QWidget::keyPressEvent(E);
}

// ---------------------------------------------------------------------------------------------------------
TDCPageControl::TDCPageControl(QWidget* Parent) : TDCCustomPageControl(Parent)
{
    repeatTimer_ = new QTimer(this);
    repeatTimer_->setInterval(kRepeatMs);
    QObject::connect(repeatTimer_, &QTimer::timeout, this, [this] { Handle([&] { AutoRepeatTick(); }); });
    CreateScrollButtons();
    UpdateTabMetrics();
}

TDCPageControl::~TDCPageControl() = default;

void TDCPageControl::CreateScrollButtons()
{
    left_ = {{}, false, false, true};
    right_ = {{}, false, false, false};
    // This adds to the margins, so it may run only once per control, and before UpdateTabMetrics
    // uses them. The left arrow spans strip pixels 2 to 15, which is the 13 + 2 reserved here; the
    // room stays reserved while the arrows are hidden.
    Margins.Left += kArrowWidth + 2;
    Margins.Right += kArrowWidth + 6;
}

TRect TDCPageControl::BodyRect() const
{
    // These widths must match the border lines PaintBackground draws for each style.
    const int d = drawStyle_ == fcsNormal ? 2 : drawStyle_ == fsNone ? 0 : 1;
    return Shrink({0, 0, width(), height()}, d);
}

void TDCPageControl::GetTabsRect(TRect& Rect) const
{
    const TRect body = BodyRect();
    Rect = tabPosition_ == tbTop ? TRect{body.Left, body.Top, body.Right, body.Top + stripHeight_}
                                 : TRect{body.Left, body.Bottom - stripHeight_, body.Right, body.Bottom};
}

void TDCPageControl::GetPageAreaRect(TRect& Rect) const
{
    // For a 200 x 100 control with fcsNormal, tabs on top and a strip of 20, body is 2, 2, 198,
    // 98, then 2, 22, 198, 98 without the strip, and the result is 4, 24, 196, 96. PaintBackground
    // fills the two-pixel gap.
    TRect body = BodyRect();
    if (tabPosition_ == tbTop)
        body.Top += stripHeight_;
    else
        body.Bottom -= stripHeight_;
    Rect = Shrink(body, 2);
}

TRect TDCPageControl::PageClientRect() const
{
    if (tabVisible_) {
        TRect r;
        GetPageAreaRect(r);
        return r;
    }
    return Shrink({0, 0, width(), height()}, 2);
}

void TDCPageControl::UpdateTabMetrics()
{
    const QFontMetrics metrics(MakeFont(Font.Name, Font.Size, unsigned(Font.Style)));
    textHeight_ = metrics.boundingRect(QStringLiteral("Wg")).height() + textHeightExtra_;
    textHeight_ = std::max(textHeight_, metrics.height() + textHeightExtra_);
    if (imageRule_ && images_) textHeight_ = std::max(textHeight_, images_->Height() - 2);
    // A tabHeight_ of 0 means the strip takes its height from the text and the margins.
    stripHeight_ = tabHeight_ > 0 ? tabHeight_ : Margins.Top + textHeight_ + Margins.Bottom;
    UpdatePages();
}

void TDCPageControl::SetTabHeight(int Value)
{
    if (Value >= 0) tabHeight_ = Value;
    UpdateTabMetrics();
}

void TDCPageControl::SetTabWidth(int Value)
{
    if (Value >= 0) tabWidth_ = Value;
    UpdateTabMetrics();
}

void TDCPageControl::SetDrawStyle(TControlStyle Value)
{
    drawStyle_ = Value;
    UpdatePages();
}

void TDCPageControl::SetTabPosition(TLiteTabPosition Value)
{
    if (Value == tabPosition_) return;
    tabPosition_ = Value;
    UpdatePages();
}

void TDCPageControl::CalcTabRect(int Index, TDCCustomPage* Page, TRect& Rect, const TRect& PrevRect)
{
    const TRect& strip = tabsRect_;
    // Counts from the first tab shown. With tabWidth_ = 80, firstVisibleTab_ = 2 and Index = 4, n
    // is 2 and the tab starts 160 pixels after the left margin, without needing PrevRect.
    const int n = Index - firstVisibleTab_;
    if (tabWidth_ > 0) {
        Rect.Left = strip.Left + Margins.Left + n * tabWidth_;
        Rect.Right = Rect.Left + tabWidth_;
    } else {
        TCanvas canvas;
        canvas.Font = Font;
        // Layout runs outside paint events, so the text is measured through a painter on a
        // one-pixel image.
        QImage scratch(1, 1, QImage::Format_RGB32);
        QPainter painter(&scratch);
        canvas.SetPainter(&painter);
        int w = 0;
        if (images_ && Page->ImageIndex >= 0)
            w = MarkupTextExtent(canvas, "/im{" + std::to_string(Page->ImageIndex) + "}/ow{5}" + Page->Caption(), images_).X;
        else
            w = canvas.TextWidth(Page->Caption());
        Rect.Left = n <= 0 ? strip.Left + Margins.Left : PrevRect.Right;
        Rect.Right = Rect.Left + w + Insets.Left + Insets.Right;
    }
    const int h = textHeight_ + Insets.Top + Insets.Bottom;
    if (tabPosition_ == tbTop) {
        // Tabs are as tall as their text needs, not as the strip, and sit against the side where
        // the page is.
        Rect.Bottom = strip.Bottom + 1;
        Rect.Top = strip.Bottom - h;
    } else {
        Rect.Top = strip.Top;
        Rect.Bottom = strip.Top + h;
    }
    // A tab that crosses the limit is cut there: with limit 179, a tab from 150 to 210 becomes 150
    // to 179 and TabFits is false. One starting at or past 179 gets no width and counts as empty.
    const int limit = strip.Right - Margins.Right;
    Page->TabFits = Rect.Right <= limit;
    if (!Page->TabFits) Rect.Right = limit;
}

void TDCPageControl::PositionScrollButtons()
{
    const int h = std::max(0, stripHeight_ - 4);
    left_.Bounds = Bounds(tabsRect_.Left + 2, tabsRect_.Top + 2, kArrowWidth, h);
    right_.Bounds = Bounds(width() - kArrowWidth - 4, tabsRect_.Top + 2, kArrowWidth, h);
}

void TDCPageControl::UpdateScrollButtons()
{
    if (!tabVisible_) {
        left_.Visible = right_.Visible = false;
    } else {
        left_.Visible = firstVisibleTab_ > 0;
        right_.Visible = false;
        for (TDCCustomPage* p : pages_)
            if (p->PageVisible() && VisiblePosition(p) >= 0 && (IsEmpty(p->TabRect) || !p->TabFits))
                right_.Visible = true;
    }
    // An arrow that vanishes while held is released, which also stops the repeat timer; this ends
    // a held scroll at either end.
    if (!left_.Visible) left_.Down = false;
    if (!right_.Visible) right_.Down = false;
    if (!left_.Down && !right_.Down) repeatTimer_->stop();
    PositionScrollButtons();
    if (!updating_) update();
}

// Tries scroll positions from 0 up and keeps the first that shows the active tab whole. With
// 80-pixel tabs, 200 pixels of room and position 3, offset 1 needs 240 and fails, offset 2 needs
// 160 and stays. Stopping at position ends the loop even if the tab is wider than the strip.
void TDCPageControl::ScrollToActiveTab()
{
    if (!activePage_ || !tabVisible_) return;
    const auto it = std::find(visible_.begin(), visible_.end(), activePage_->PageIndex());
    if (it == visible_.end()) return;
    const int position = int(it - visible_.begin());
    firstVisibleTab_ = -1;
    do {
        ++firstVisibleTab_;
        LayoutTabs();
    } while (!(!IsEmpty(activePage_->TabRect) && activePage_->TabFits) && firstVisibleTab_ < position);
}

void TDCPageControl::UpdatePages()
{
    // The layout has to be fresh before TabFits is read, and the scroll buttons come after any
    // scrolling because they read the same results.
    LayoutTabs();
    if (activePage_ && tabVisible_ && (IsEmpty(activePage_->TabRect) || !activePage_->TabFits)) ScrollToActiveTab();
    Realign();
    UpdateScrollButtons();
    update();
}

void TDCPageControl::ChangeActivePage(TDCCustomPage* Page)
{
    TDCCustomPageControl::ChangeActivePage(Page);
}

void TDCPageControl::ScrollTabs(int Delta)
{
    firstVisibleTab_ = std::max(0, firstVisibleTab_ + Delta);
    // UpdatePages is avoided here, as it would scroll straight back to the active tab.
    LayoutTabs();
    UpdateScrollButtons();
}

void TDCPageControl::AutoRepeatTick()
{
    // Tells the release handler that holding has already scrolled: a 500 ms hold ticks at 200 and
    // 400 and moves two tabs, while a quick click moves one on release.
    autoRepeat_ = true;
    if (right_.Down)
        ScrollTabs(1);
    else if (left_.Down)
        ScrollTabs(-1);
}

void TDCPageControl::resizeEvent(QResizeEvent*)
{
    Handle([&] {
        LayoutTabs();
        Realign();
        UpdateScrollButtons();
        // Scroll back to the left while every tab still fits.
        while (!right_.Visible && firstVisibleTab_ > 0) {
            ScrollTabs(-1);
            if (right_.Visible) {
                ScrollTabs(1);
                break;
            }
        }
        PositionScrollButtons();
    });
}

// ---------------------------------------------------------------------------------------------------------
// Mouse and focus.
void TDCPageControl::mousePressEvent(QMouseEvent* E)
{
    if (E->button() != Qt::LeftButton) return;
    Handle([&] {
        const QPoint pt = E->position().toPoint();
        for (TDCStripButton* b : {&left_, &right_})
            if (b->Contains(pt.x(), pt.y())) {
                b->Down = true;
                mouseDown_ = true;
                repeatTimer_->start();
                update();
                return;
            }
        // Right and bottom edges are exclusive, so with tabs 20 to 80 and 80 to 140, x = 80 hits
        // only the second.
        for (TDCCustomPage* p : pages_)
            if (p->PageVisible() && !IsEmpty(p->TabRect) && pt.x() >= p->TabRect.Left && pt.x() < p->TabRect.Right &&
                pt.y() >= p->TabRect.Top && pt.y() < p->TabRect.Bottom) {
                SetActivePage(p);
                return;
            }
    });
}

void TDCPageControl::mouseReleaseEvent(QMouseEvent* E)
{
    Handle([&] {
        const QPoint pt = E->position().toPoint();
        repeatTimer_->stop();
        const bool repeated = autoRepeat_;
        autoRepeat_ = false;
        mouseDown_ = false;
        for (TDCStripButton* b : {&left_, &right_}) {
            if (!b->Down) continue;
            b->Down = false;
            if (!repeated && b->Contains(pt.x(), pt.y())) ScrollTabs(b == &left_ ? -1 : 1);
        }
        update();
    });
}

void TDCPageControl::mouseMoveEvent(QMouseEvent* E)
{
    const QPoint pt = E->position().toPoint();
    TDCCustomPage* hot = nullptr;
    if (tabVisible_)
        for (TDCCustomPage* p : pages_)
            if (p->PageVisible() && !IsEmpty(p->TabRect) && pt.x() >= p->TabRect.Left &&
                pt.x() < p->TabRect.Right && pt.y() >= p->TabRect.Top && pt.y() < p->TabRect.Bottom)
                hot = p;
    if (hot != hotPage_) {
        if (hotPage_) update(Q(hotPage_->TabRect));
        hotPage_ = hot;
        if (hot) update(Q(hot->TabRect));
    }
}

void TDCPageControl::leaveEvent(QEvent*)
{
    // No move event follows once the pointer is outside, so the highlight is dropped here.
    if (hotPage_) update(Q(hotPage_->TabRect));
    hotPage_ = nullptr;
}

void TDCPageControl::focusInEvent(QFocusEvent*)
{
    if (focusTab_ && activePage_) update(Q(activePage_->TabRect));
}

void TDCPageControl::focusOutEvent(QFocusEvent*)
{
    if (focusTab_ && activePage_) update(Q(activePage_->TabRect));
}

// ---------------------------------------------------------------------------------------------------------
// Painting.
void TDCPageControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintBackground(p);
    if (tabVisible_ && !visible_.empty()) DrawTabs(p);
    // The arrows go on last, or the strip fill in DrawTabs would cover them.
    for (const TDCStripButton* b : {&left_, &right_})
        if (b->Visible) DrawArrow(p, *b);
}

void TDCPageControl::PaintBackground(QPainter& P)
{
    const QColor color = ColorToQColor(Color);
    const QRect client = rect();
    if (!pages_.empty()) {
        const QRect area = Q(PageClientRect()).adjusted(-2, -2, 2, 2);
        P.save();
        // The clip leaves a two-pixel ring; the page rectangle itself is painted by the active
        // page, a child widget, or below when there is none.
        P.setClipRegion(QRegion(client) - QRegion(Q(PageClientRect())));
        P.fillRect(area, color);
        P.restore();
        if (!activePage_) P.fillRect(Q(PageClientRect()), color);
        // Outside the page area and the strip (the corners of the body).
        QRegion rest = QRegion(client) - QRegion(area);
        if (tabVisible_) rest -= QRegion(Q(tabsRect_));
        P.save();
        P.setClipRegion(rest);
        P.fillRect(client, color);
        P.restore();
    } else {
        P.fillRect(client, color);
    }
    switch (drawStyle_) {
    case fcsNormal:
        Edge(P, client, false, true, true, true, true);
        Edge(P, client.adjusted(1, 1, -1, -1), false, true, true, true, true);
        break;
    case fsFlat:
        Edge(P, client, false, true, true, true, true);
        break;
    case fsSingle:
        P.setPen(ColorToQColor(clBtnShadow));
        P.drawRect(client.adjusted(0, 0, -1, -1));
        break;
    case fsNone:
        break;
    }
}

void TDCPageControl::DrawTabs(QPainter& P)
{
    const QRect strip = Q(tabsRect_);
    P.fillRect(strip, ColorToQColor(clBtnShadow));
    for (TDCCustomPage* page : pages_) {
        const int pos = VisiblePosition(page);
        if (pos < 0 || IsEmpty(page->TabRect)) continue;
        bool defaultDraw = true;
        // A handler that clears defaultDraw takes over this tab; pos counts within visible_.
        if (OnDrawTab) OnDrawTab(this, pos, page->TabRect, page == activePage_, defaultDraw);
        if (defaultDraw) DrawTab(P, page->TabRect, page == activePage_, page, pos);
    }
    P.fillRect(tabPosition_ == tbTop ? QRect(strip.left(), strip.bottom(), strip.width(), 1)
                                     : QRect(strip.left(), strip.top(), strip.width(), 1),
               Qt::black);
    // The active tab joins its page across the strip's edge line.
    if (activePage_ && !IsEmpty(activePage_->TabRect)) {
        const QRect r = Q(activePage_->TabRect);
        P.fillRect(tabPosition_ == tbTop ? QRect(r.left() + 1, strip.bottom(), r.width() - 2, 1)
                                         : QRect(r.left() + 1, strip.top(), r.width() - 2, 1),
                   ColorToQColor(clBtnFace));
    }
}

void TDCPageControl::DrawTab(QPainter& P, const TRect& Rect, bool Active, TDCCustomPage* Page, int Index)
{
    if (IsEmpty(Rect)) return;
    const QRect r = Q(Rect);
    P.fillRect(r, ColorToQColor(Active ? clBtnFace : clBtnShadow));
    if (Active && hasFocus() && focusTab_) {
        QPen pen(Qt::black, 1, Qt::DotLine);
        P.setPen(pen);
        P.drawRect(r.adjusted(2, 1, -3, -2));
    }
    const bool top = tabPosition_ == tbTop;
    if (Active) {
        // The left edge is drawn only on the first tab shown, and a tab cut at the limit has no
        // right edge.
        Edge(P, r, true, top, Index == firstVisibleTab_, !top, Page->TabFits);
    } else {
        Edge(P, r, top, false, false, top, false);
        if (!top) Edge(P, r, false, true, false, false, false);
        // visible_ holds page indices, so the comparison uses PageIndex() and not Index.
        const bool last = !visible_.empty() && Page->PageIndex() == visible_.back();
        if (Page->TabFits && !last) Edge(P, r, false, false, false, false, true);
    }
    DrawTabCaption(P, Rect, Active, Page);
}

void TDCPageControl::DrawTabCaption(QPainter& P, const TRect& Rect, bool Active, TDCCustomPage* Page)
{
    if (Rect.Left >= Rect.Right) return;
    // Takes one pixel less than the insets on each side: a caption 40 wide with insets of 6 makes
    // a tab of 52, and 52 - 5 - 5 = 42 leaves two spare pixels, so it is not elided.
    const QRect r = Q(Rect).adjusted(Insets.Left - 1, Insets.Top - 1, -(Insets.Right - 1), -(Insets.Bottom - 1));
    QColor ink = ColorToQColor(clWindowText);
    if (!Active) ink = Page == hotPage_ ? ColorToQColor(clCaptionText) : QColor(234, 232, 232);
    P.setPen(ink);
    P.setFont(MakeFont(Font.Name, Font.Size, unsigned(Font.Style)));
    // A cut tab is left-aligned so that the start of its caption stays readable.
    const Qt::Alignment align = (Page->TabFits ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
    if (images_ && Page->ImageIndex >= 0 && Page->ImageIndex < images_->Count()) {
        TCanvas canvas(&P);
        canvas.Font = Font;
        canvas.Font.Color = QColorToColor(ink);
        TPoint extent;
        const std::string markup = std::string(Active ? "/im{" : "/ih{") + std::to_string(Page->ImageIndex) +
                                   "}/ow{5}" + Page->Caption();
        // TRect excludes its right and bottom edges while QRect's right() and bottom() are the
        // last pixels inside, hence the + 1.
        DrawMarkupText(canvas, markup.c_str(), {r.left(), r.top(), r.right() + 1, r.bottom() + 1}, true, 0,
                       images_, extent);
        return;
    }
    const QString text = QFontMetrics(P.font()).elidedText(QStr(Page->Caption()), Qt::ElideRight, r.width());
    P.drawText(r, int(align) | Qt::TextSingleLine, text);
}
