/*
 * Draws a status bar whose panels show text, dates, glyphs, gauges or lock keys, and keeps the
 * changing ones current. Each panel object is paired by index with an entry in the bar's
 * NativePanels, which holds width, alignment and bevel, so the collection changes both lists
 * together. Panels that change with time register with the collection, which runs one shared timer
 * at the pace of its most demanding panel. Setters and ticks only request repaints; paintEvent
 * later draws bevels, panel contents and the size grip. Enabling, type changes and destruction
 * must keep the timer and keyboard registrations matched.
 */
#include "controls/status/typed_status_bar.h"

#include "controls/status/lock_key_panels.h"
#include "platform/ui/graphics/graphics.h"
#include "platform/ui/window_message.h"

#include "platform/core/exceptions.h"
#include "platform/ui/qt_text.h"

#include <QBitmap>
#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

// Counts timer registrations over all bars, not per bar.
int registrations = 0;

// These types need a tick each second; sptDate is left out because its text changes only with the
// day.
bool isTimeType(TdfsStatusPanelType T) { return T == sptTime || T == sptDateTime || T == sptTimeDate; }
bool isDateTimeType(TdfsStatusPanelType T) { return T == sptDate || isTimeType(T); }
bool isEllipsisType(TdfsStatusPanelType T) { return T == sptEllipsisText || T == sptEllipsisPath; }

// Rounds to the nearest integer: 97 * 50 / 100 is 48.5 and gives 49. The product is formed in
// double, so it cannot overflow int; a zero divisor gives -1.
int mulDiv(int A, int B, int C) { return C == 0 ? -1 : int(std::lround(double(A) * B / C)); }

}  // namespace

// ---- gauge attributes ------------------------------------------------------------------------------------

void TdfsGaugeAttrs::SetStyle(TdfsGaugeStyle Value)
{
    if (Value == style_) return;
    TdfsStatusPanel* p = owner_;
    const bool activeGauge = p && p->PanelType() == sptGauge && p->Enabled();
    // The panel leaves the timer list under the old style and rejoins under the new one, so the
    // interval is worked out afresh. gsPercent needs no ticks, so a change from or to it does only
    // one of the two halves.
    if (activeGauge && style_ != gsPercent) p->collection_.UnregisterTimerPanel(p);
    style_ = Value;
    if (p) p->Repaint();
    if (activeGauge && style_ != gsPercent) p->collection_.RegisterTimerPanel(p);
}

void TdfsGaugeAttrs::SetPosition(int Value)
{
    // Clamping comes before the comparison, so setting 130 on a gauge already at 100 causes no
    // repaint.
    Value = std::clamp(Value, 0, 100);
    if (Value == position_) return;
    position_ = Value;
    if (owner_) owner_->Repaint();
}

void TdfsGaugeAttrs::SetSpeed(int Value)
{
    if (Value <= 0 || Value == speed_) return;
    speed_ = Value;
    // The new speed keeps the current direction: a gauge moving left with step -2 goes on with -5
    // when the speed becomes 5.
    if (owner_) owner_->step_ = owner_->step_ < 0 ? -Value : Value;
}

void TdfsGaugeAttrs::SetColor(const QColor& Value)
{
    if (Value == color_) return;
    color_ = Value;
    if (owner_) {
        // The cached gradient blends into the gauge colour, so it is dropped here and rebuilt when
        // next needed.
        owner_->gradient_ = QImage();
        owner_->Repaint();
    }
}

void TdfsGaugeAttrs::SetTextColor(const QColor& Value)
{
    if (Value == textColor_) return;
    textColor_ = Value;
    if (owner_) owner_->Repaint();
}

void TdfsGaugeAttrs::Assign(const TdfsGaugeAttrs& Source)
{
    SetPosition(Source.position_);
    SetStyle(Source.style_);
}

// ---- panel -----------------------------------------------------------------------------------------------

TdfsStatusPanel::TdfsStatusPanel(TdfsStatusPanels& Collection)
    : collection_(Collection), gaugeAttrs_(std::make_unique<TdfsGaugeAttrs>(this))
{
    // The panel is not yet in the collection's list while it is being constructed, so Index()
    // gives -1 and the repaints these setters ask for do nothing.
    const QPalette& pal = Collection.Bar().palette();
    gaugeAttrs_->SetColor(pal.color(QPalette::Highlight));
    gaugeAttrs_->SetTextColor(pal.color(QPalette::HighlightedText));
}

TdfsStatusPanel::~TdfsStatusPanel()
{
    // Whatever the enabled state did, a panel never leaves a registration behind.
    if (collection_.IsRegistered(this)) collection_.UnregisterTimerPanel(this);
    if (lockHooked_) lockRegistration(false);
}

int TdfsStatusPanel::Index() const { return collection_.IndexOf(this); }
TdfsStatusBar& TdfsStatusPanel::StatusBar() const { return collection_.Bar(); }

void TdfsStatusPanel::Repaint()
{
    // The index is looked up on each call because panels can be moved or deleted. A panel outside
    // the list is skipped here, as RepaintPanel would raise EListError for -1.
    const int i = Index();
    if (i >= 0) StatusBar().RepaintPanel(i);
}

void TdfsStatusPanel::SetText(const std::string& Value)
{
    if (Value == text_) return;
    text_ = Value;
    Repaint();
    UpdateAutoFitWidth();
}

void TdfsStatusPanel::SetAutoFit(bool Value)
{
    autoFit_ = Value;
    UpdateAutoFitWidth();
}

// A panel counts as enabled only if the bar is too, so a change of the bar's state has to reach
// EnabledChanged of each panel.
bool TdfsStatusPanel::Enabled() const { return enabled_ && StatusBar().isEnabled(); }

void TdfsStatusPanel::SetEnabled(bool Value)
{
    if (Value == enabled_) return;
    enabled_ = Value;
    EnabledChanged();
}

int TdfsStatusPanel::Width() const
{
    const int i = Index();
    return i < 0 ? 0 : StatusBar().NativePanels[size_t(i)].Width;
}

void TdfsStatusPanel::SetWidth(int Value)
{
    const int i = Index();
    // An auto-fit panel takes its width from its content, so a width set from outside is ignored.
    if (i < 0 || autoFit_) return;
    StatusBar().NativePanels[size_t(i)].Width = Value;
    StatusBar().update();
    if (IsIndeterminateGauge()) {
        // The turning points of the animation depend on the width; after shrinking, the old offset
        // could lie beyond the new edge.
        ResetAnimation();
        Repaint();
    }
}

TPanelAlignment TdfsStatusPanel::Alignment() const
{
    const int i = Index();
    return i < 0 ? paLeftJustify : StatusBar().NativePanels[size_t(i)].Alignment;
}

void TdfsStatusPanel::SetAlignment(TPanelAlignment Value)
{
    const int i = Index();
    if (i < 0) return;
    StatusBar().NativePanels[size_t(i)].Alignment = Value;
    Repaint();
}

TStatusPanelBevel TdfsStatusPanel::Bevel() const
{
    const int i = Index();
    return i < 0 ? pbLowered : StatusBar().NativePanels[size_t(i)].Bevel;
}

void TdfsStatusPanel::SetBevel(TStatusPanelBevel Value)
{
    const int i = Index();
    if (i < 0) return;
    StatusBar().NativePanels[size_t(i)].Bevel = Value;
    StatusBar().update();
}

void TdfsStatusPanel::SetDateFormat(const std::string& Value)
{
    dateFormat_ = Value;
    if (isDateTimeType(panelType_)) UpdateDateTimeText();
}

void TdfsStatusPanel::SetTimeFormat(const std::string& Value)
{
    timeFormat_ = Value;
    if (isDateTimeType(panelType_)) UpdateDateTimeText();
}

void TdfsStatusPanel::SetGlyph(const QPixmap& Value)
{
    glyph_ = Value;
    GlyphChanged();
}

void TdfsStatusPanel::SetBorderWidth(int Value)
{
    borderWidth_ = Value;
    UpdateAutoFitWidth();
    Repaint();
}

bool TdfsStatusPanel::needsTimer() const { return isDateTimeType(panelType_) || IsIndeterminateGauge(); }

// Judges by the current type, so it has to run before panelType_ changes.
void TdfsStatusPanel::withdraw()
{
    if (needsTimer()) collection_.UnregisterTimerPanel(this);
}

void TdfsStatusPanel::registerAsNeeded()
{
    if (needsTimer()) collection_.RegisterTimerPanel(this);
}

void TdfsStatusPanel::ResetAnimation()
{
    offset_ = 0;
    step_ = gaugeAttrs_->Speed();
}

void TdfsStatusPanel::lockRegistration(bool On)
{
    // lockHooked_ makes repeated calls harmless and keeps the keyboard hook and the bar's
    // activation list in step: a panel is in both or in neither.
    if (On == lockHooked_) return;
    lockHooked_ = On;
    if (On) {
        HookKeyboardPanel(this);
        AddMainWinHookPanel(&StatusBar(), this);
    } else {
        UnhookKeyboardPanel(this);
        RemoveMainWinHookPanel(&StatusBar(), this);
    }
}

void TdfsStatusPanel::SetPanelType(TdfsStatusPanelType Value)
{
    if (Value == panelType_) return;
    // Both registrations are given up while the old type is still set; afterwards needsTimer would
    // answer for the new type and a clock panel could stay on the timer.
    if (Enabled()) withdraw();
    if (lockHooked_) lockRegistration(false);
    panelType_ = Value;
    const int i = Index();
    switch (Value) {
    case sptCapsLock:
    case sptNumLock:
    case sptScrollLock:
        text_ = LockKeyText(Value);
        // Setting auto-fit also measures the new text, so text_ has to be assigned first.
        SetAutoFit(true);
        if (Enabled()) lockRegistration(true);
        break;
    case sptDate:
    case sptTime:
    case sptDateTime:
    case sptTimeDate:
        autoFit_ = false;
        if (Enabled()) collection_.RegisterTimerPanel(this);
        // Fills in the text at once instead of at the first tick, and does so for a disabled panel
        // as well, which has no ticks.
        UpdateDateTimeText();
        break;
    case sptEllipsisText:
    case sptEllipsisPath:
        autoFit_ = false;
        // "..." is a marker: HintText replaces it with the full panel text, so a shortened text
        // can be read in its tooltip. A hint already set is kept.
        if (hint_.empty()) hint_ = "...";
        break;
    case sptGlyph:
        SetAutoFit(true);
        break;
    case sptGauge:
        autoFit_ = false;
        if (i >= 0) StatusBar().NativePanels[size_t(i)].Alignment = paCenter;
        if (gaugeAttrs_->Style() != gsPercent) {
            // An animated gauge stays still until the application enables it.
            enabled_ = false;
            ResetAnimation();
        }
        break;
    default:
        autoFit_ = false;
        break;
    }
    Repaint();
}

void TdfsStatusPanel::EnabledChanged()
{
    // Runs for a change of the panel's own flag and of the bar's, so it may be called when the
    // effective state is unchanged; the registration checks make that harmless.
    if (LockKeyOf(panelType_) != 0) lockRegistration(Enabled());
    if (Enabled()) {
        if (!collection_.IsRegistered(this)) registerAsNeeded();
    } else if (collection_.IsRegistered(this)) {
        collection_.UnregisterTimerPanel(this);
    }
    Repaint();
    // A gauge that is switched on again starts from the left edge.
    if (!Enabled()) ResetAnimation();
}

void TdfsStatusPanel::UpdateAutoFitWidth()
{
    const int i = Index();
    if (autoFit_ && i >= 0) {
        const QFontMetrics fm(StatusBar().font());
        const int tw = fm.horizontalAdvance(QStr(text_));
        // With text 30 wide, border 2 and glyph 16: a text panel gets 30 + 2 + 6 = 38, a glyph
        // with text 30 + 4 + 16 + 6 = 56, and a glyph alone 16 + 2 + 4 = 22 pixels.
        int w;
        if (panelType_ != sptGlyph)
            w = tw + borderWidth_ + 6;
        else if (!text_.empty())
            w = tw + 2 * borderWidth_ + glyph_.width() + 6;
        else
            w = glyph_.width() + borderWidth_ + 4;
        StatusBar().NativePanels[size_t(i)].Width = w;
        StatusBar().update();
    }
    Repaint();
}

void TdfsStatusPanel::UpdateDateTimeText()
{
    const QLocale loc;
    // An empty format means the locale's own: the short one for dates, the long one for times.
    const QString d = dateFormat_.empty() ? loc.dateFormat(QLocale::ShortFormat) : QStr(dateFormat_);
    const QString t = timeFormat_.empty() ? loc.timeFormat(QLocale::LongFormat) : QStr(timeFormat_);
    QString fmt;
    switch (panelType_) {
    case sptDate: fmt = d; break;
    case sptTime: fmt = t; break;
    case sptDateTime: fmt = d + ' ' + t; break;
    case sptTimeDate: fmt = t + ' ' + d; break;
    default: return;
    }
    const QDateTime now = StatusBar().Clock ? StatusBar().Clock() : QDateTime::currentDateTime();
    const std::string s = StdStr(loc.toString(now, fmt));
    // Ticks may come far more often than the text changes. With a format that shows only hours and
    // minutes, the panel repaints once a minute although it is checked each second.
    if (s != text_) {
        text_ = s;
        Repaint();
    }
}

void TdfsStatusPanel::GlyphChanged()
{
    if (panelType_ != sptGlyph) return;
    Repaint();
    UpdateAutoFitWidth();
}

void TdfsStatusPanel::DoHintText(std::string& Hint)
{
    if (OnHintText) OnHintText(StatusBar(), *this, Hint);
}

std::string TdfsStatusPanel::HintText()
{
    // The handler runs last and can replace or clear whatever hint was chosen here.
    std::string h = isEllipsisType(panelType_) && hint_ == "..." ? text_ : hint_;
    DoHintText(h);
    return h;
}

void TdfsStatusPanel::DoClick()
{
    if (OnClick) OnClick();
}

void TdfsStatusPanel::Assign(const TdfsStatusPanel& Source)
{
    gaugeAttrs_->Assign(*Source.gaugeAttrs_);
    SetAlignment(Source.Alignment());
    SetBevel(Source.Bevel());
    SetGlyph(Source.glyph_);
    SetText(Source.text_);
    SetDateFormat(Source.dateFormat_);
    SetTimeFormat(Source.timeFormat_);
    SetEnabled(Source.enabled_);
    // The width goes before auto-fit, because SetWidth does nothing once auto-fit is on.
    SetWidth(Source.Width());
    SetAutoFit(Source.autoFit_);
    hint_ = const_cast<TdfsStatusPanel&>(Source).HintText();
    OnDrawPanel = Source.OnDrawPanel;
    OnHintText = Source.OnHintText;
    // The type comes last, so a date or time panel builds its first text with the formats already
    // copied. For a new panel, taking on an animated gauge type also leaves it disabled, whatever
    // the source's state.
    SetPanelType(Source.panelType_);
}

QRect TdfsStatusPanel::innerRect(const QRect& Rect) const
{
    return borderWidth_ > 0 ? Rect.adjusted(borderWidth_, borderWidth_, -borderWidth_, -borderWidth_) : Rect;
}

int TdfsStatusPanel::textFlags() const
{
    int f = Qt::TextSingleLine | Qt::AlignVCenter;
    // An auto-fit panel is as wide as its content, so its text is centred whatever the alignment.
    if (autoFit_) return f | Qt::AlignHCenter;
    switch (Alignment()) {
    case paRightJustify: return f | Qt::AlignRight;
    case paCenter: return f | Qt::AlignHCenter;
    default: return f | Qt::AlignLeft;
    }
}

void TdfsStatusPanel::PaintPanel(QPainter& Canvas, const QRect& Rect)
{
    if (Rect.isEmpty()) return;
    // Leaves a one-pixel frame for the bevel lines paintEvent has drawn: a panel of 100 by 17 gets
    // an image of 98 by 15.
    const QRect shrunk = Rect.adjusted(1, 1, -1, -1);
    if (shrunk.isEmpty()) return;
    if (panelType_ == sptOwnerDraw && Enabled()) return;  // the application's handler paints it
    QImage image(shrunk.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(StatusBar().BarColor());
    {
        // The image painter would start with the default font, so it takes over the bar's. The
        // inner block ends this painter before the image is drawn onto the canvas.
        QPainter p(&image);
        p.setFont(Canvas.font());
        const QRect r = innerRect(QRect(QPoint(0, 0), shrunk.size()));
        // A disabled panel shows only the background colour, not greyed content.
        if (Enabled()) {
            switch (panelType_) {
            case sptGlyph: DrawGlyphPanel(p, r); break;
            case sptGauge:
                if (gaugeAttrs_->Style() != gsPercent)
                    DrawIndeterminateGauge(p, r);
                else
                    DrawPercentGauge(p, r);
                break;
            case sptCapsLock:
            case sptNumLock:
            case sptScrollLock: DrawLockKeyPanel(p, r); break;
            default: DrawTextPanel(p, r); break;
            }
        }
    }
    Canvas.drawImage(shrunk.topLeft(), image);
}

void TdfsStatusPanel::DrawTextPanel(QPainter& Canvas, const QRect& Rect)
{
    QRect r = Rect;
    // Only right alignment pulls the edge in; the ellipsis belongs to the panel type, whatever the alignment.
    if (!autoFit_ && Alignment() == paRightJustify) r.setRight(r.right() - 1);
    Canvas.setPen(StatusBar().palette().color(QPalette::WindowText));
    Canvas.drawText(r, textFlags(), QStr(ShownText(Canvas.fontMetrics(), r.width())));
}

void TdfsStatusPanel::DrawLockKeyPanel(QPainter& Canvas, const QRect& Rect)
{
    // The lock state is read at each painting and not stored, so a plain repaint is enough to
    // bring the panel up to date.
    const bool on = LockKeyOn(LockKeyOf(panelType_));
    Canvas.setPen(on ? StatusBar().palette().color(QPalette::WindowText) : ColorToQColor(clGrayText));
    Canvas.drawText(Rect, textFlags(), QStr(text_));
}

std::string TdfsStatusPanel::ShownText(const QFontMetrics& Metrics, int Width) const
{
    // Text that fits the width comes back unchanged. Paths lose their middle, so the start and the
    // file name stay visible.
    if (panelType_ == sptEllipsisText) return StdStr(Metrics.elidedText(QStr(text_), Qt::ElideRight, Width));
    if (panelType_ == sptEllipsisPath) return StdStr(Metrics.elidedText(QStr(text_), Qt::ElideMiddle, Width));
    return text_;
}

void TdfsStatusPanel::DrawGlyphPanel(QPainter& Canvas, const QRect& Rect)
{
    // The text width includes 2 spare pixels. In a panel 100 wide with glyph 16 and text 30, w is
    // 32; centred, the glyph starts at (100 - 16 - 32) / 2 = 26 and the text at 44.
    // Right-justified, the glyph starts at 84 and the text stands left of it, from 50.
    const int w = text_.empty() ? 0 : Canvas.fontMetrics().horizontalAdvance(QStr(text_)) + 2;
    const int gw = glyph_.width();
    int left = Rect.left();
    const TPanelAlignment a = Alignment();
    if (a == paCenter || autoFit_)
        left += (Rect.width() - gw - w) / 2;
    else if (a == paRightJustify)
        left = Rect.right() + 1 - gw;
    if (!glyph_.isNull()) {
        const int top = Rect.top() + (Rect.height() - glyph_.height()) / 2;
        QPixmap pm = glyph_;
        // A glyph without alpha gets a mask: the colour of its bottom-left pixel becomes
        // transparent wherever it occurs.
        if (!pm.hasAlpha()) {
            const QImage im = pm.toImage();
            pm.setMask(QBitmap::fromImage(im.createMaskFromColor(im.pixel(0, im.height() - 1), Qt::MaskInColor)));
        }
        Canvas.drawPixmap(left, top, pm);
    }
    if (!text_.empty()) {
        QRect tr = a == paRightJustify ? QRect(left - w - 2, Rect.top(), w, Rect.height())
                                       : QRect(left + gw + 2, Rect.top(), w, Rect.height());
        Canvas.setPen(StatusBar().palette().color(QPalette::WindowText));
        Canvas.drawText(tr, Qt::TextSingleLine | Qt::AlignVCenter | Qt::AlignLeft, QStr(text_));
    }
}

void TdfsStatusPanel::DrawPercentGauge(QPainter& Canvas, const QRect& Rect)
{
    // At position 50 a panel 98 wide has 49 filled pixels; the rest keeps the bar colour.
    const int filled = mulDiv(Rect.width(), gaugeAttrs_->Position(), 100);
    const QRect bar(Rect.left(), Rect.top(), filled, Rect.height());
    const QRect rest(Rect.left() + filled, Rect.top(), Rect.width() - filled, Rect.height());
    Canvas.fillRect(bar, gaugeAttrs_->Color());
    Canvas.fillRect(rest, StatusBar().BarColor());
    const QString s = text_.empty() ? QString::number(gaugeAttrs_->Position()) + '%' : QStr(text_);
    Canvas.save();
    // The same text is drawn twice at the same place, clipped once to the filled part and once to
    // the rest, so a letter on the boundary changes colour exactly there.
    Canvas.setClipRect(bar);
    Canvas.setPen(gaugeAttrs_->TextColor());
    Canvas.drawText(Rect, textFlags(), s);
    Canvas.setClipRect(rest);
    Canvas.setPen(StatusBar().palette().color(QPalette::WindowText));
    Canvas.drawText(Rect, textFlags(), s);
    Canvas.restore();
}

// Moves one step per tick and turns at the edges. A new direction takes effect with the next tick,
// and checking the sign of step_ keeps the gauge from turning back while it is still beyond an
// edge.
void TdfsStatusPanel::AdvanceAnimation(int Width, int Height)
{
    offset_ += step_;
    const int speed = gaugeAttrs_->Speed();
    if (gaugeAttrs_->Style() == gsIndeterminate) {
        // The circle's size as the drawing code derives it: height 15 gives 15 - 2 * 5 = 5. In a
        // width of 98 it turns left once offset_ reaches 92, and right again at 1 or less.
        const int d = Height - 2 * (Height / 3);
        if (step_ > 0 && offset_ + d + 1 >= Width)
            step_ = -speed;
        else if (step_ < 0 && offset_ <= 1)
            step_ = speed;
    } else {
        if (gradient_.isNull()) gradient_ = BuildGradient();
        // The band leaves the panel completely before it turns: on the right when its left edge
        // reaches the border, on the left at an offset of -100, its full width.
        if (step_ > 0 && offset_ + 1 >= Width)
            step_ = -speed;
        else if (step_ < 0 && offset_ <= -gradient_.width())
            step_ = speed;
    }
}

void TdfsStatusPanel::DrawIndeterminateGauge(QPainter& Canvas, const QRect& Rect)
{
    Canvas.save();
    Canvas.setClipRect(Rect);
    if (gaugeAttrs_->Style() == gsIndeterminate) {
        Canvas.setRenderHint(QPainter::Antialiasing);
        Canvas.setBrush(gaugeAttrs_->Color());
        Canvas.setPen(gaugeAttrs_->Color());
        const int cut = Rect.height() / 3;
        const QRect r = Rect.adjusted(0, cut, 0, -cut);
        const int d = r.height();
        Canvas.drawEllipse(QRect(r.left() + offset_ - 1, r.top() - 1, d + 2, d + 2));
    } else {
        if (gradient_.isNull()) gradient_ = BuildGradient();
        const int left = Rect.left() + offset_;
        const int room = Rect.right() + 1 - left;
        const int gw = gradient_.width();
        // The gradient ends in the gauge colour on its right. Mirroring it for the way back keeps
        // the strong end in front.
        const bool movingLeft = step_ < 1;
        QImage src = movingLeft ? gradient_.mirrored(true, false) : gradient_;
        QRect from(0, 0, gw, gradient_.height());
        int tw = gw;
        // Near the right edge only the remaining room is drawn: at offset 60 in a width of 98, 38
        // of the 100 columns. Columns beyond the left edge are cut off by the clip.
        if (gw > room && room > 0) {
            tw = room;
            from = movingLeft ? QRect(gw - room, 0, room, gradient_.height()) : QRect(0, 0, room, gradient_.height());
        }
        if (tw > 0) Canvas.drawImage(QRect(left, Rect.top(), tw, Rect.height()), src, from);
    }
    Canvas.restore();
}

QImage TdfsStatusPanel::BuildGradient()
{
    // At least one row, since a painter cannot work on an empty image. The stored height need not
    // match the panel, because drawing scales it.
    const int h = std::max(1, StatusBar().height());
    QImage g(100, h, QImage::Format_RGB32);
    const QColor a = StatusBar().BarColor(), b = gaugeAttrs_->Color();
    QPainter p(&g);
    for (int i = 0; i < 100; ++i) {
        // Dividing by 99 makes column 0 exactly the bar colour and column 99 exactly the gauge
        // colour. From 240 to 0, column 33 gives 240 - 80 = 160.
        auto mix = [i](int x, int y) { return int(std::lround(x + (y - x) * i / 99.0)); };
        p.setPen(QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue())));
        p.drawLine(i, 0, i, h - 1);
    }
    return g;
}

// ---- collection ------------------------------------------------------------------------------------------

TdfsStatusPanels::~TdfsStatusPanels() { Clear(); }

TdfsStatusPanel& TdfsStatusPanels::operator[](int Index) const
{
    if (Index < 0 || Index >= Count()) throw EListError(ListIndexErrorText(Index));
    return *items_[size_t(Index)];
}

TdfsStatusPanel& TdfsStatusPanels::Add()
{
    // The native entry comes first, so that the new panel finds its width, alignment and bevel as
    // soon as it has an index.
    bar_.NativePanels.push_back({});
    items_.push_back(std::make_unique<TdfsStatusPanel>(*this));
    bar_.update();
    return *items_.back();
}

// The index check raises EListError before either list is touched. The panel is then destroyed
// first, which ends its registrations, and both lists lose the same position.
void TdfsStatusPanels::Delete(int Index)
{
    (void)(*this)[Index];
    items_[size_t(Index)].reset();
    items_.erase(items_.begin() + Index);
    bar_.NativePanels.erase(bar_.NativePanels.begin() + Index);
    bar_.update();
}

void TdfsStatusPanels::Clear()
{
    while (!items_.empty()) Delete(Count() - 1);
}

// To is the position in the finished order: moving 0 to 2 in A B C gives B C A. Both indexes are
// checked before anything changes, and the native entries make the same move.
void TdfsStatusPanels::Move(int From, int To)
{
    (void)(*this)[From];
    (void)(*this)[To];
    auto p = std::move(items_[size_t(From)]);
    items_.erase(items_.begin() + From);
    items_.insert(items_.begin() + To, std::move(p));
    auto n = bar_.NativePanels[size_t(From)];
    bar_.NativePanels.erase(bar_.NativePanels.begin() + From);
    bar_.NativePanels.insert(bar_.NativePanels.begin() + To, n);
    bar_.update();
}

// Gives -1 for a panel still under construction or being deleted; the panel's own methods rely on
// that to do nothing then.
int TdfsStatusPanels::IndexOf(const TdfsStatusPanel* Panel) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == Panel) return int(i);
    return -1;
}

void TdfsStatusPanels::Assign(const TdfsStatusPanels& Source)
{
    // Clearing first would empty the source if it were this same collection.
    if (&Source == this) return;
    Clear();
    for (int i = 0; i < Source.Count(); ++i) Add().Assign(Source[i]);
}

bool TdfsStatusPanels::IsRegistered(const TdfsStatusPanel* Panel) const
{
    return std::find(timerPanels_.begin(), timerPanels_.end(), Panel) != timerPanels_.end();
}

void TdfsStatusPanels::RegisterTimerPanel(TdfsStatusPanel* Panel)
{
    if (!timer_) {
        // The timer exists only while panels are registered. Its start date is noted here, so that
        // the first tick can already tell whether the day has changed.
        timer_ = bar_.TimerFactory ? bar_.TimerFactory() : MakeControlTimer();
        timer_->OnTimer = [this] { TimerTick(); };
        lastDate_ = (bar_.Clock ? bar_.Clock() : QDateTime::currentDateTime()).date();
    }
    if (IsRegistered(Panel)) return;
    const bool first = timerPanels_.empty();
    timerPanels_.push_back(Panel);
    ++registrations;
    const TdfsStatusPanelType t = Panel->PanelType();
    // The interval only ever gets shorter here: a date panel sets 60000 only when it is the first,
    // a time panel leaves a gauge's 50 alone, and a gauge always sets 50.
    if (t == sptDate && first)
        timer_->SetInterval(60000);
    else if (isTimeType(t) && (first || timer_->Interval() > 1000))
        timer_->SetInterval(1000);
    else if (Panel->IsIndeterminateGauge())
        timer_->SetInterval(50);
    timer_->SetEnabled(true);
}

void TdfsStatusPanels::UnregisterTimerPanel(TdfsStatusPanel* Panel)
{
    const auto it = std::find(timerPanels_.begin(), timerPanels_.end(), Panel);
    if (it != timerPanels_.end()) {
        timerPanels_.erase(it);
        --registrations;
    }
    if (!timer_) return;
    if (timerPanels_.empty()) {
        timer_.reset();
        return;
    }
    // Works out the pace again from the panels that remain: when a gauge leaves and a clock stays,
    // the interval goes from 50 back to 1000; with only dates left it is 60000.
    int interval = 60000;
    for (const TdfsStatusPanel* p : timerPanels_) {
        if (p->IsIndeterminateGauge()) interval = std::min(interval, 50);
        else if (isTimeType(p->PanelType())) interval = std::min(interval, 1000);
    }
    timer_->SetInterval(interval);
}

void TdfsStatusPanels::TimerTick()
{
    const QDate today = (bar_.Clock ? bar_.Clock() : QDateTime::currentDateTime()).date();
    const bool dateChanged = today != lastDate_;
    lastDate_ = today;
    // Walks over a copy, so the loop stays valid if the list changes meanwhile.
    const std::vector<TdfsStatusPanel*> panels = timerPanels_;
    for (TdfsStatusPanel* p : panels) {
        const TdfsStatusPanelType t = p->PanelType();
        // A date panel is renewed only when the day differs from the last tick, so with dates
        // alone the change shows up to a minute after midnight.
        if (isTimeType(t) || (t == sptDate && dateChanged)) {
            p->UpdateDateTimeText();
        } else if (p->IsIndeterminateGauge()) {
            // The same two insets as in PaintPanel, so the gauge turns at the edges that are
            // actually painted.
            const QRect r = p->innerRect(bar_.GetPanelRect(p->Index()).adjusted(1, 1, -1, -1));
            p->AdvanceAnimation(r.width(), r.height());
            p->Repaint();
        }
    }
}

// ---- bar -------------------------------------------------------------------------------------------------

TdfsStatusBar::TdfsStatusBar(QWidget* Parent) : QWidget(Parent), panels_(std::make_unique<TdfsStatusPanels>(*this))
{
    setFixedHeight(19);
    setMouseTracking(true);
}

// Panels are destroyed while the bar's members still exist, because deleting them edits
// NativePanels and uses the bar as the key for the lock-key lists.
TdfsStatusBar::~TdfsStatusBar() { panels_.reset(); }

int TdfsStatusBar::TimerRegistrationCount() { return registrations; }

QColor TdfsStatusBar::BarColor() const { return palette().color(QPalette::Window); }

QRect TdfsStatusBar::GetPanelRect(int Index) const
{
    if (Index < 0 || Index >= int(NativePanels.size())) return {};
    int left = 0;
    // Panels stand 2 pixels apart. With widths 50, 60 and 80 on a bar 300 wide, panel 1 covers x
    // 52 to 111, and the last one 114 to 283, whatever its own width.
    for (int i = 0; i < Index; ++i) left += NativePanels[size_t(i)].Width + 2;
    // The last panel reaches the size grip.
    const int right = Index == int(NativePanels.size()) - 1 ? width() - 16 : left + NativePanels[size_t(Index)].Width;
    const QRect r(QPoint(left, 2), QPoint(std::min(right, width()) - 1, height() - 1));
    // A panel that begins beyond the bar's right edge has no valid area and yields an empty
    // rectangle, which painting and repainting skip.
    return r.isValid() ? r : QRect();
}

void TdfsStatusBar::RepaintPanel(int Index)
{
    if (Index < 0 || Index >= panels_->Count()) throw EListError(ListIndexErrorText(Index));
    const QRect r = GetPanelRect(Index);
    if (!r.isEmpty()) update(r);
}

int TdfsStatusBar::PanelAt(const QPoint& Pos) const
{
    for (int i = 0; i < panels_->Count(); ++i)
        if (GetPanelRect(i).contains(Pos)) return i;
    return -1;
}

std::string TdfsStatusBar::HintAt(const QPoint& Pos, QRect* HintRect)
{
    const int i = PanelAt(Pos);
    if (i >= 0) {
        const std::string h = (*panels_)[i].HintText();
        if (!h.empty()) {
            if (HintRect) *HintRect = GetPanelRect(i);
            return h;
        }
    }
    // The bar's own hint holds between the nearest panels that have one of their own.
    QRect r = rect();
    for (int j = 0; j < panels_->Count(); ++j) {
        // Suppose panels 0 and 2 of the 50, 60 and 80 example have hints and the mouse is at x 80:
        // the bar's hint then holds from 50 to 113. Asking for hints can run the OnHintText
        // handlers of other panels too.
        if (j == i || (*panels_)[j].HintText().empty()) continue;
        const QRect pr = GetPanelRect(j);
        if (pr.right() < Pos.x()) r.setLeft(std::max(r.left(), pr.right() + 1));
        if (pr.left() > Pos.x()) r.setRight(std::min(r.right(), pr.left() - 1));
    }
    if (HintRect) *HintRect = r;
    return StdStr(toolTip());
}

void TdfsStatusBar::SetBarEnabled(bool Value) { setEnabled(Value); }

void TdfsStatusBar::changeEvent(QEvent* Event)
{
    QWidget::changeEvent(Event);
    if (Event->type() == QEvent::EnabledChange) {
        update();
        // The panels' effective state includes the bar's, so timers and keyboard hooks stop and
        // start with it.
        for (int i = 0; i < panels_->Count(); ++i) (*panels_)[i].EnabledChanged();
    } else if (Event->type() == QEvent::FontChange) {
        // Auto-fit widths were measured with the old font.
        for (int i = 0; i < panels_->Count(); ++i)
            if ((*panels_)[i].AutoFit()) (*panels_)[i].UpdateAutoFitWidth();
    }
}

bool TdfsStatusBar::event(QEvent* Event)
{
    if (Event->type() == TWindowMessage::EventType &&
        static_cast<TWindowMessage*>(Event)->Msg == WM_LOCKKEYCHANGE) {
        for (int i = 0; i < panels_->Count(); ++i)
            if (LockKeyOf((*panels_)[i].PanelType()) != 0) (*panels_)[i].Repaint();
        return true;
    }
    if (Event->type() == QEvent::ToolTip) {
        auto* he = static_cast<QHelpEvent*>(Event);
        QRect r;
        // The rectangle bounds the tooltip: it closes when the mouse leaves it, and the next panel
        // can then show its own.
        const std::string h = HintAt(he->pos(), &r);
        if (h.empty())
            QToolTip::hideText();
        else
            QToolTip::showText(he->globalPos(), QStr(h), this, r);
        return true;
    }
    return QWidget::event(Event);
}

void TdfsStatusBar::mouseReleaseEvent(QMouseEvent* Event)
{
    // The release must happen over the bar; the panel's handler runs before the bar's own, which
    // also fires for clicks between panels.
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint())) {
        const int i = PanelAt(Event->position().toPoint());
        if (i >= 0) (*panels_)[i].DoClick();
        if (OnClick) OnClick();
    }
    QWidget::mouseReleaseEvent(Event);
}

void TdfsStatusBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), BarColor());
    const QPalette& pal = palette();
    for (int i = 0; i < panels_->Count(); ++i) {
        const QRect r = GetPanelRect(i);
        // An index without a native entry also gives an empty rectangle, so the lookup below stays
        // in range.
        if (r.isEmpty()) continue;
        TdfsStatusPanel& panel = (*panels_)[i];
        const TStatusPanelBevel bevel = NativePanels[size_t(i)].Bevel;
        if (bevel != pbNone) {
            const QColor tl = pal.color(bevel == pbLowered ? QPalette::Dark : QPalette::Light);
            const QColor br = pal.color(bevel == pbLowered ? QPalette::Light : QPalette::Dark);
            p.setPen(tl);
            p.drawLine(r.topLeft(), r.topRight());
            p.drawLine(r.topLeft(), r.bottomLeft());
            p.setPen(br);
            p.drawLine(r.bottomLeft(), r.bottomRight());
            p.drawLine(r.topRight(), r.bottomRight());
        }
        // The bar's handler runs before the content; for types other than owner-draw, PaintPanel
        // then covers the area inside the bevel.
        if (OnDrawPanel) OnDrawPanel(*this, panel, r);
        if (panel.PanelType() == sptOwnerDraw && panel.OnDrawPanel)
            panel.OnDrawPanel(*this, panel, r);
        else
            panel.PaintPanel(p, r);
    }
    drawSizeGrip(p);
}

void TdfsStatusBar::drawSizeGrip(QPainter& Canvas)
{
    const QPalette& pal = palette();
    QRect r = rect();
    // On a bar of 300 by 19 the grip ends up at x 284 to 298 and y 2 to 16, directly after the
    // last panel, which stops at 283.
    r.setLeft(r.right() + 1 - 15);
    r.setTop(r.top() + 3);
    r.setBottom(r.bottom() - 1);
    r.translate(-1, -1);
    Canvas.fillRect(r, BarColor());
    const int R = r.right() + 1, B = r.bottom() + 1;
    Canvas.setPen(pal.color(QPalette::Light));
    // Each value draws a diagonal from the bottom edge, d pixels left of the corner, up to the
    // right edge at the same distance. The dark lines below fall between the light ones and form
    // the ridges.
    for (int d : {2, 13, 9, 5}) Canvas.drawLine(R - d, B, R, B - d);
    Canvas.drawLine(R - 1, B, R, B);
    Canvas.setPen(pal.color(QPalette::Dark));
    for (int d : {11, 7, 3}) Canvas.drawLine(R - d, B, R, B - d);
    Canvas.drawLine(r.topLeft(), r.topRight());
}
