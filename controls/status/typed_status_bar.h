#pragma once
// TdfsStatusBar: a status bar whose panels have a type (text, date/time kept current, ellipsis text or path,
// glyph with text, progress gauge, owner draw). Every panel paints itself into an off-screen image; date and
// time panels and animated gauges share one update timer per bar, alive exactly while some panel needs it.
#include "controls/control_timer.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

enum TdfsStatusPanelType {
    sptNormal, sptCapsLock, sptNumLock, sptScrollLock, sptDate, sptTime, sptDateTime, sptTimeDate,
    sptEllipsisText, sptEllipsisPath, sptGlyph, sptGauge, sptOwnerDraw
};
enum TdfsGaugeStyle { gsPercent, gsIndeterminate, gsIndeterminate2 };
enum TStatusPanelBevel { pbNone, pbLowered, pbRaised };
enum TPanelAlignment { paLeftJustify, paRightJustify, paCenter };

class TdfsStatusBar;
class TdfsStatusPanel;
class TdfsStatusPanels;
class QPainter;
class QFontMetrics;

using TdfsDrawPanelEvent = std::function<void(TdfsStatusBar&, TdfsStatusPanel&, const QRect&)>;
using TdfsPanelHintTextEvent = std::function<void(TdfsStatusBar&, TdfsStatusPanel&, std::string&)>;

// The update timer a bar owns while panels are registered: a control timer (tests inject fakes).
using TPanelTimer = TControlTimer;
using TPanelTimerFactory = TControlTimerFactory;

class TdfsGaugeAttrs {
public:
    explicit TdfsGaugeAttrs(TdfsStatusPanel* Owner) : owner_(Owner) {}
    TdfsGaugeStyle Style() const { return style_; }
    void SetStyle(TdfsGaugeStyle Value);
    int Position() const { return position_; }
    void SetPosition(int Value);  // clamped to 0..100
    int Speed() const { return speed_; }
    void SetSpeed(int Value);     // only positive values are taken
    QColor Color() const { return color_; }
    void SetColor(const QColor& Value);
    QColor TextColor() const { return textColor_; }
    void SetTextColor(const QColor& Value);
    void Assign(const TdfsGaugeAttrs& Source);

private:
    TdfsGaugeStyle style_ = gsPercent;
    TdfsStatusPanel* owner_;
    int position_ = 0;
    int speed_ = 4;
    QColor color_;
    QColor textColor_;
};

class TdfsStatusPanel {
public:
    explicit TdfsStatusPanel(TdfsStatusPanels& Collection);
    virtual ~TdfsStatusPanel();
    TdfsStatusPanel(const TdfsStatusPanel&) = delete;
    TdfsStatusPanel& operator=(const TdfsStatusPanel&) = delete;

    int Index() const;
    TdfsStatusBar& StatusBar() const;

    const std::string& Text() const { return text_; }
    void SetText(const std::string& Value);
    TdfsStatusPanelType PanelType() const { return panelType_; }
    void SetPanelType(TdfsStatusPanelType Value);
    bool AutoFit() const { return autoFit_; }
    void SetAutoFit(bool Value);
    bool Enabled() const;
    void SetEnabled(bool Value);
    int Width() const;
    void SetWidth(int Value);
    TPanelAlignment Alignment() const;
    void SetAlignment(TPanelAlignment Value);
    TStatusPanelBevel Bevel() const;
    void SetBevel(TStatusPanelBevel Value);
    const std::string& DateFormat() const { return dateFormat_; }  // Qt date format; empty = locale short date
    void SetDateFormat(const std::string& Value);
    const std::string& TimeFormat() const { return timeFormat_; }  // Qt time format; empty = locale long time
    void SetTimeFormat(const std::string& Value);
    const QPixmap& Glyph() const { return glyph_; }
    void SetGlyph(const QPixmap& Value);
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int Value);
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& Value) { hint_ = Value; }
    TdfsGaugeAttrs& GaugeAttrs() { return *gaugeAttrs_; }
    const TdfsGaugeAttrs& GaugeAttrs() const { return *gaugeAttrs_; }

    TdfsDrawPanelEvent OnDrawPanel;
    TdfsPanelHintTextEvent OnHintText;
    std::function<void()> OnClick;

    void Assign(const TdfsStatusPanel& Source);
    // The hint shown over this panel (ellipsis panels whose hint is "..." show their whole text).
    std::string HintText();

    // Animation state of an indeterminate gauge: offset in pixels and step (its sign is the direction).
    int AnimationOffset() const { return offset_; }
    int AnimationStep() const { return step_; }
    bool IsIndeterminateGauge() const { return panelType_ == sptGauge && gaugeAttrs_->Style() != gsPercent; }

    virtual void UpdateAutoFitWidth();
    virtual void UpdateDateTimeText();
    virtual void GlyphChanged();
    virtual void EnabledChanged();
    virtual void DoHintText(std::string& Hint);
    // Paints the panel into Rect (its whole rectangle, frame included).
    virtual void PaintPanel(QPainter& Canvas, const QRect& Rect);
    virtual void DrawTextPanel(QPainter& Canvas, const QRect& Rect);
    // A lock-key panel: its text in the bar's text colour while the key's lock is on, grey while off.
    virtual void DrawLockKeyPanel(QPainter& Canvas, const QRect& Rect);
    // The text a text panel shows in Width pixels: ellipsis types shorten it, whatever the alignment.
    std::string ShownText(const QFontMetrics& Metrics, int Width) const;
    virtual void DrawGlyphPanel(QPainter& Canvas, const QRect& Rect);
    virtual void DrawPercentGauge(QPainter& Canvas, const QRect& Rect);
    virtual void DrawIndeterminateGauge(QPainter& Canvas, const QRect& Rect);
    virtual QImage BuildGradient();
    virtual void DoClick();
    // One animation step over a drawing area Width pixels wide and Height high.
    void AdvanceAnimation(int Width, int Height);
    void ResetAnimation();
    void Repaint();

private:
    friend class TdfsGaugeAttrs;
    friend class TdfsStatusPanels;
    void withdraw();
    void registerAsNeeded();
    void lockRegistration(bool On);  // joins or leaves the keyboard watch
    bool needsTimer() const;
    int textFlags() const;
    QRect innerRect(const QRect& Rect) const;

    TdfsStatusPanels& collection_;
    TdfsStatusPanelType panelType_ = sptNormal;
    bool autoFit_ = false;
    bool enabled_ = true;
    std::string timeFormat_, dateFormat_, text_;
    QPixmap glyph_;
    int offset_ = 0;
    int step_ = 1;
    std::string hint_;
    std::unique_ptr<TdfsGaugeAttrs> gaugeAttrs_;
    QImage gradient_;
    int borderWidth_ = 0;
    bool lockHooked_ = false;
};

class TdfsStatusPanels {
public:
    explicit TdfsStatusPanels(TdfsStatusBar& Bar) : bar_(Bar) {}
    ~TdfsStatusPanels();
    TdfsStatusBar& Bar() const { return bar_; }
    int Count() const { return int(items_.size()); }
    TdfsStatusPanel& operator[](int Index) const;
    TdfsStatusPanel& Items(int Index) const { return (*this)[Index]; }
    TdfsStatusPanel& Add();
    void Delete(int Index);
    void Clear();
    void Move(int From, int To);
    int IndexOf(const TdfsStatusPanel* Panel) const;
    void Assign(const TdfsStatusPanels& Source);

    // The shared update timer: null while no panel is registered.
    TPanelTimer* Timer() const { return timer_.get(); }
    bool IsRegistered(const TdfsStatusPanel* Panel) const;
    void RegisterTimerPanel(TdfsStatusPanel* Panel);
    void UnregisterTimerPanel(TdfsStatusPanel* Panel);
    void TimerTick();

private:
    friend class TdfsStatusPanel;
    TdfsStatusBar& bar_;
    std::vector<std::unique_ptr<TdfsStatusPanel>> items_;
    std::unique_ptr<TPanelTimer> timer_;
    std::vector<TdfsStatusPanel*> timerPanels_;
    QDate lastDate_;
};

class TdfsStatusBar : public QWidget {
public:
    explicit TdfsStatusBar(QWidget* Parent = nullptr);
    ~TdfsStatusBar() override;

    TdfsStatusPanels& Panels() { return *panels_; }
    void SetPanels(const TdfsStatusPanels& Value) { panels_->Assign(Value); }
    static std::string Version() { return "TdfsStatusBar v1.23"; }
    TdfsDrawPanelEvent OnDrawPanel;
    std::function<void()> OnClick;

    // Where the bar's timer and "now" come from; tests replace both before panels register.
    TPanelTimerFactory TimerFactory;
    std::function<QDateTime()> Clock;

    // The rectangle of a panel within the bar; empty outside the panels or when the panel has no room.
    QRect GetPanelRect(int Index) const;
    // Repaints one panel; raises EListError "List index out of bounds (%d)" outside the panels.
    void RepaintPanel(int Index);
    // The panel under a point of the bar, -1 for none.
    int PanelAt(const QPoint& Pos) const;
    // The hint for a point: the panel's own, else the bar's hint, with the rectangle where it holds.
    std::string HintAt(const QPoint& Pos, QRect* HintRect = nullptr);
    void SetBarEnabled(bool Value);
    // The outside keyboard-monitor library is a Windows library: asking for it leaves the bar in its
    // default mode, as a missing library does.
    bool UseMonitorDLL() const { return false; }
    void SetUseMonitorDLL(bool) {}

    // Native panel geometry kept in step with the typed panels (index, width, alignment, bevel).
    struct NativePanel {
        int Width = 50;
        TPanelAlignment Alignment = paLeftJustify;
        TStatusPanelBevel Bevel = pbLowered;
    };
    std::vector<NativePanel> NativePanels;
    QColor BarColor() const;

    // Timer registrations over all bars (0 once every bar is gone).
    static int TimerRegistrationCount();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    bool event(QEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    friend class TdfsStatusPanels;
    void drawSizeGrip(QPainter& Canvas);
    std::unique_ptr<TdfsStatusPanels> panels_;
};
