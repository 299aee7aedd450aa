/*
 * Puts the text memo core into a Qt widget. Qt events and timer ticks are translated into calls of
 * the core, while the core's requests to repaint rows, scroll, move the caret or reach the
 * clipboard are turned into Qt calls. Font and window size are first reduced to a cell size and to
 * counts of whole and partly visible rows and columns, on which the pixel calculations rest. A
 * flag separates scroll bar changes made by the program from those made by the user.
 */
#include "extlib/syntax_memo/syntax_memo.h"

#include <QClipboard>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

#include "platform/ui/application.h"
#include "platform/ui/graphics/fonts.h"
#include "platform/ui/qt_text.h"

namespace {

constexpr int kScrollBarSize = 15;
constexpr int kAutoScrollMs = 100;

TShiftState MouseShift(Qt::KeyboardModifiers m)
{
    TShiftState s = 0;
    if (m & Qt::ShiftModifier) s |= ssShift;
    if (m & Qt::ControlModifier) s |= ssCtrl;
    if (m & Qt::AltModifier) s |= ssAlt;
    return s;
}

// Wraps f with Guarded and calls the result at once, so the lambdas passed in may capture locals
// and the event by reference.
template <class F> void Handle(F f) { Guarded(std::move(f))(); }

// The gutter pictures: three breakpoint marks, an arrow, an ellipse and the numbered bookmarks.
std::vector<QImage> MakeGutterImages()
{
    // The order is an index: 0 to 2 are the breakpoint marks, 3 the arrow, 4 the ellipse, and
    // digit n stands at 5 + n. A new picture put in between would shift the bookmarks.
    std::vector<QImage> images;
    const QSize size(8, 11);
    auto blank = [&] {
        QImage image(size, QImage::Format_ARGB32);
        // A new QImage has undefined pixels, so it is cleared before anything is drawn.
        image.fill(Qt::transparent);
        return image;
    };
    const QColor breaks[] = {QColor(192, 0, 0), QColor(128, 128, 128), QColor(255, 0, 0)};
    for (const QColor& c : breaks) {
        QImage image = blank();
        QPainter p(&image);
        p.setBrush(c);
        p.setPen(Qt::black);
        p.drawEllipse(0, 2, 7, 7);
        images.push_back(image);
    }
    {
        QImage image = blank();
        QPainter p(&image);
        p.setBrush(QColor(255, 255, 0));
        p.setPen(Qt::black);
        const QPoint arrow[] = {{0, 3}, {4, 3}, {4, 1}, {7, 5}, {4, 9}, {4, 7}, {0, 7}};
        p.drawPolygon(arrow, 7);
        images.push_back(image);
    }
    {
        QImage image = blank();
        QPainter p(&image);
        p.setBrush(QColor(0, 128, 0));
        p.setPen(Qt::NoPen);
        p.drawEllipse(1, 3, 5, 5);
        images.push_back(image);
    }
    QFont digitFont = MakeFont("Courier New", -8, fsBold);
    for (int n = 0; n < 10; ++n) {
        QImage image = blank();
        QPainter p(&image);
        p.fillRect(0, 0, 8, 11, QColor(0, 0, 128));
        p.setPen(Qt::white);
        p.setFont(digitFont);
        p.drawText(QRect(0, 0, 8, 11), Qt::AlignCenter, QString::number(n));
        images.push_back(image);
    }
    return images;
}

}  // namespace

TDCCustomSyntaxMemo::TDCCustomSyntaxMemo(QWidget* Owner, TDCSyntaxDataClass SyntaxDataClass)
    : QWidget(Owner), TDCSyntaxMemoCore(SyntaxDataClass),
      vbar_(new QScrollBar(Qt::Vertical, this)), hbar_(new QScrollBar(Qt::Horizontal, this)),
      blinkTimer_(new QTimer(this)), autoScrollTimer_(new QTimer(this)), gutterImages_(MakeGutterImages())
{
    Font.Name = "Courier New";
    Font.Size = 10;
    Font.Color = clWindowText;
    setAttribute(Qt::WA_OpaquePaintEvent);  // every pixel of a row is painted; nothing is erased
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    setMouseTracking(true);
    vbar_->setSingleStep(1);
    hbar_->setSingleStep(1);
    QObject::connect(vbar_, &QScrollBar::valueChanged, this, [this](int v) {
        // Without the flag, setting the bars in ScrollBarsChanged would come back here as if the
        // user had scrolled.
        if (!syncingBars_) Handle([&] { ScrollView(LeftCol(), v); });
    });
    QObject::connect(hbar_, &QScrollBar::valueChanged, this, [this](int v) {
        if (!syncingBars_) Handle([&] { ScrollView(v, TopRow()); });
    });
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    // Qt reports the time of a full on and off cycle, so the timer runs at half of it: 1000 ms
    // gives a toggle every 500. A value of 0 or below falls back to 500.
    blinkTimer_->setInterval(flash > 0 ? flash / 2 : 500);
    QObject::connect(blinkTimer_, &QTimer::timeout, this, [this] { BlinkCaret(); });
    autoScrollTimer_->setInterval(kAutoScrollMs);
    QObject::connect(autoScrollTimer_, &QTimer::timeout, this, [this] { Handle([&] { AutoScrollTick(); }); });
    resize(200, 150);
    // Comes after the Font fields, which it measures, and gives the first cell size and row
    // counts.
    FontChanged();
}

TDCCustomSyntaxMemo::~TDCCustomSyntaxMemo() = default;

void TDCCustomSyntaxMemo::FontChanged()
{
    // StyleFont would otherwise go on returning fonts made from the old name, size and style.
    std::fill(std::begin(fontMade_), std::end(fontMade_), false);
    const QFontMetrics metrics(StyleFont(0));
    // LineHeight and CharWidth are divisors in UpdateMetrics, so both are kept at 1 or more. One
    // digit's width stands for every column, which suits a fixed-pitch font.
    LineHeight = std::max(1, metrics.height());
    CharWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char('0')));
    ascent_ = metrics.ascent();
    UpdateMetrics();
    update();
}

const QFont& TDCCustomSyntaxMemo::StyleFont(TFontStyles Style)
{
    // The mask keeps the index within 0 to 15. Font.Style is mixed in when the font is made but is
    // not part of the index, so changing it calls for FontChanged.
    Style &= 15;
    if (!fontMade_[Style]) {
        fonts_[Style] = MakeFont(Font.Name, Font.Size, unsigned(Style | Font.Style));
        fontMade_[Style] = true;
    }
    return fonts_[Style];
}

QRect TDCCustomSyntaxMemo::TextRect() const
{
    // Leaves out the strips of both scroll bars but still contains the gutter; a widget smaller
    // than the bars gives an empty rectangle.
    return QRect(0, 0, std::max(0, width() - kScrollBarSize), std::max(0, height() - kScrollBarSize));
}

void TDCCustomSyntaxMemo::UpdateMetrics()
{
    const QRect r = TextRect();
    const int textWidth = std::max(0, r.width() - GutterWidth);
    // With 165 pixels of text width and 8 per character there are 20 whole columns, and the 5
    // pixels left over set PartialCol to 1. Rows are counted the same way.
    VisibleCols = textWidth / CharWidth;
    PartialCol = textWidth % CharWidth ? 1 : 0;
    VisibleRows = r.height() / LineHeight;
    PartialRow = r.height() % LineHeight ? 1 : 0;
    PlaceScrollBars();
    UpdateScrollRanges();
}

void TDCCustomSyntaxMemo::PlaceScrollBars()
{
    vbar_->setGeometry(width() - kScrollBarSize, 0, kScrollBarSize, std::max(0, height() - kScrollBarSize));
    hbar_->setGeometry(0, height() - kScrollBarSize, std::max(0, width() - kScrollBarSize), kScrollBarSize);
}

void TDCCustomSyntaxMemo::ScrollBarsChanged()
{
    // Set before the ranges too, since setRange can clamp the value and so emit valueChanged by
    // itself.
    syncingBars_ = true;
    // Max is the last position, counted inclusively: Max 99 with Page 20 gives a range of 0 to 80.
    // When everything fits on a page the range collapses to 0.
    vbar_->setRange(0, std::max(0, VScroll.Max - VScroll.Page + 1));
    vbar_->setPageStep(std::max(1, VScroll.Page));
    vbar_->setValue(VScroll.Position);
    hbar_->setRange(0, std::max(0, HScroll.Max - HScroll.Page + 1));
    hbar_->setPageStep(std::max(1, HScroll.Page));
    hbar_->setValue(HScroll.Position);
    syncingBars_ = false;
}

void TDCCustomSyntaxMemo::resizeEvent(QResizeEvent*)
{
    Handle([&] { UpdateMetrics(); });
}

// ---------------------------------------------------------------------------------------------------------
// Repaint requests of the model.
void TDCCustomSyntaxMemo::InvalidateRows(int First, int Last)
{
    // Both ends are inclusive and are clamped to the view before the multiplication, so a huge
    // Last cannot overflow. With TopRow 10 and LineHeight 16, rows 12 to 13 become y 32 and height
    // 32.
    First = std::max(First, TopRow());
    const int bottom = TopRow() + VisibleRows + PartialRow;
    if (Last < First || First > bottom) return;
    Last = std::min(Last, bottom);
    const QRect text = TextRect();
    update(QRect(0, (First - TopRow()) * LineHeight, text.width(), (Last - First + 1) * LineHeight) & text);
}

void TDCCustomSyntaxMemo::InvalidateGutter()
{
    update(QRect(0, 0, GutterWidth, TextRect().height()));
}

// A positive Delta moves the picture up: 2 rows at LineHeight 16 shift it by -32 pixels.
void TDCCustomSyntaxMemo::ScrollRows(int Delta)
{
    // A short move shifts what is on screen and paints only the uncovered rows.
    scroll(0, -Delta * LineHeight, TextRect());
}

void TDCCustomSyntaxMemo::CaretMoved()
{
    // The old rectangle is kept so that the caret is also wiped from the place it leaves.
    // Restarting the timer with the caret on keeps it visible for a full interval after each move.
    const QRect old = caretRect_;
    caretRect_ = CaretRect();
    caretOn_ = true;
    if (focused_ && blinkTimer_) blinkTimer_->start();
    update(old);
    update(caretRect_);
}

QRect TDCCustomSyntaxMemo::CaretRect() const
{
    const TPoint p = TextToClient(Col(), Row());
    // A caret scrolled under the gutter or out of the text gets an empty rectangle, for which
    // update() paints nothing.
    if (p.X < GutterWidth || p.Y < 0 || p.Y >= TextRect().height()) return {};
    return QRect(std::max(0, p.X - 1), p.Y, 2, LineHeight);
}

void TDCCustomSyntaxMemo::BlinkCaret()
{
    caretOn_ = !caretOn_;
    update(caretRect_);
}

void TDCCustomSyntaxMemo::SetAutoScroll(bool On)
{
    // start() on a running timer begins the interval again, so repeated calls could keep putting
    // off the next tick; hence the test.
    if (On && !autoScrollTimer_->isActive())
        autoScrollTimer_->start();
    else if (!On)
        autoScrollTimer_->stop();
}

std::string TDCCustomSyntaxMemo::ClipboardText() const
{
    return StdStr(QGuiApplication::clipboard()->text());
}

void TDCCustomSyntaxMemo::SetClipboardText(const std::string& S)
{
    QGuiApplication::clipboard()->setText(QStr(S));
}

// ---------------------------------------------------------------------------------------------------------
// Keyboard, mouse and focus.
bool TDCCustomSyntaxMemo::event(QEvent* E)
{
    // The memo takes Tab and Shift+Tab itself, as it takes every key.
    if (E->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(E);
        // QWidget::event would use these two keys to move the focus, so they are handed over
        // before it sees them.
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    }
    return QWidget::event(E);
}

void TDCCustomSyntaxMemo::keyPressEvent(QKeyEvent* E)
{
    Handle([&] {
        const TKeyStrokeInfo key = TranslateKeyEvent(*E);
        if (key.key != 0) KeyDown(key.key, key.shift);
        const QString text = E->text();
        // One event can give both KeyDown and KeyPress, in that order. Enter, Backspace and Tab
        // carry text below 32 and reach only KeyDown, as do combinations with Ctrl or Alt.
        if (!text.isEmpty() && !(key.shift & (ssCtrl | ssAlt)) && text[0].unicode() >= 32) KeyPress(StdStr(text));
    });
}

void TDCCustomSyntaxMemo::keyReleaseEvent(QKeyEvent* E)
{
    Handle([&] {
        const TKeyStrokeInfo key = TranslateKeyEvent(*E);
        KeyUp(key.key, key.shift);
    });
}

void TDCCustomSyntaxMemo::mousePressEvent(QMouseEvent* E)
{
    // Stands before the button test, so a click with any button takes the focus.
    setFocus(Qt::MouseFocusReason);
    if (E->button() != Qt::LeftButton) return;
    Handle([&] { MouseDown(E->position().toPoint().x(), E->position().toPoint().y(), MouseShift(E->modifiers())); });
}

void TDCCustomSyntaxMemo::mouseMoveEvent(QMouseEvent* E)
{
    const QPoint p = E->position().toPoint();
    UpdateCursor(p);
    // A move event names no button of its own, so the held buttons are asked instead. Mouse
    // tracking also delivers moves with none held, and those only set the cursor.
    if (!(E->buttons() & Qt::LeftButton)) return;
    Handle([&] { MouseMove(p.x(), p.y(), MouseShift(E->modifiers())); });
}

void TDCCustomSyntaxMemo::mouseReleaseEvent(QMouseEvent* E)
{
    if (E->button() != Qt::LeftButton) return;
    Handle([&] { MouseUp(E->position().toPoint().x(), E->position().toPoint().y(), MouseShift(E->modifiers())); });
}

void TDCCustomSyntaxMemo::mouseDoubleClickEvent(QMouseEvent* E)
{
    if (E->button() != Qt::LeftButton) return;
    // Qt sends this event in place of the second press, so the core sees MouseDown, MouseUp,
    // DblClick, MouseUp.
    Handle([&] { DblClick(); });
}

void TDCCustomSyntaxMemo::wheelEvent(QWheelEvent* E)
{
    // The delta is in eighths of a degree; one notch of a common wheel is 120.
    Handle([&] { MouseWheel(E->angleDelta().y(), MouseShift(E->modifiers())); });
}

void TDCCustomSyntaxMemo::UpdateCursor(const QPoint& P)
{
    // The gutter is tested first, so the arrow wins there whatever is selected.
    if (P.x() < GutterWidth)
        setCursor(Qt::ArrowCursor);
    else if (DragPending && Selection().Contains(ClientToText(P.x(), P.y()).X, ClientToText(P.x(), P.y()).Y))
        setCursor(Qt::DragMoveCursor);
    else
        setCursor(Qt::IBeamCursor);
}

void TDCCustomSyntaxMemo::focusInEvent(QFocusEvent*)
{
    focused_ = true;
    caretOn_ = true;
    blinkTimer_->start();
    // The rectangle is worked out anew before use, because the stored one is refreshed only when
    // the caret moves or the focus comes in.
    update(caretRect_ = CaretRect());
}

void TDCCustomSyntaxMemo::focusOutEvent(QFocusEvent*)
{
    focused_ = false;
    blinkTimer_->stop();
    CancelMode();
    // The stopped timer no longer repaints the caret, so its rectangle is requested here once
    // more, after focused_ has changed.
    update(caretRect_);
}
