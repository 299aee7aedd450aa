#pragma once
// TRxSpeedButton: a push button with a glyph and a caption that can stay down in a group of buttons, look
// flat until the mouse is over it, drop down a popup menu with a drawn mark, and repeat its click while held.
// The face is painted into a private image and copied in one go, so pressing and hovering do not flicker.
#include "controls/control_timer.h"
#include "controls/rx/rx_button_glyph.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/graphics/graphics.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class TPopupMenu;
class TAction;

enum TButtonStyle { bsAutoDetect, bsWin31, bsNew };
enum TRxDropDownMenuPos { dmpBottom, dmpRight };

// The group-press message a grouped button sends to its siblings (WParam: group, LParam: the sender).
constexpr unsigned CM_RXBUTTONPRESSED = 0xB051;

class TRxSpeedButton : public QWidget {
public:
    explicit TRxSpeedButton(QWidget* Parent = nullptr);
    ~TRxSpeedButton() override;

    // --- properties; setters act only on a change and repaint
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int Value);
    bool AllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool Value);
    bool Down() const { return down_; }
    // An ungrouped button never goes down; a grouped one goes up by this only with AllowAllUp.
    void SetDown(bool Value);
    bool Flat() const { return flat_; }
    void SetFlat(bool Value);
    TButtonStyle Style() const { return style_; }
    void SetStyle(TButtonStyle Value);
    TButtonLayout Layout() const { return layout_; }
    void SetLayout(TButtonLayout Value);
    int Spacing() const { return spacing_; }
    void SetSpacing(int Value);
    int Margin() const { return margin_; }
    void SetMargin(int Value);  // values below -1 are refused
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool Value);
    bool MarkDropDown() const { return markDropDown_; }
    void SetMarkDropDown(bool Value);
    bool GrayedInactive() const { return grayedInactive_; }
    void SetGrayedInactive(bool Value);
    TAlignment Alignment() const { return glyph_.Alignment; }
    void SetAlignment(TAlignment Value);
    bool WordWrap() const { return glyph_.WordWrap; }
    void SetWordWrap(bool Value);
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& Value);
    // Not owned; dropped when the menu is destroyed.
    TPopupMenu* DropDownMenu() const;
    void SetDropDownMenu(TPopupMenu* Value);
    TRxDropDownMenuPos MenuPosition = dmpBottom;
    // Given to a modal dialog that holds the button when it is clicked (mrNone: the dialog stays open).
    int ModalResult = mrNone;
    TBitmap& Glyph() { return glyph_.Glyph(); }
    void SetGlyph(const TBitmap& Value);
    int NumGlyphs() const { return glyph_.NumGlyphs(); }
    void SetNumGlyphs(int Value);  // capped at 5
    TRxButtonGlyph& ButtonGlyph() { return glyph_; }
    // The caption's font.
    TFont Font{.Color = clBtnText};

    // --- auto-repeat: the first click after InitPause ms, then one every RepeatInterval ms while held
    bool AllowTimer() const { return allowTimer_; }
    void SetAllowTimer(bool Value);  // switching it off frees the timer
    int InitPause = 500;
    int RepeatInterval = 100;
    TControlTimer* RepeatTimer() const { return timer_.get(); }

    // --- the action the button follows (caption, enabled, checked) and runs when clicked without OnClick
    void SetAction(TAction* Value);
    TAction* Action() const;

    // --- state
    TButtonPaintState State() const { return state_; }
    bool Dragging() const { return dragging_; }
    bool MouseInControl() const { return mouseInControl_; }
    bool MenuTracking() const { return menuTracking_; }

    std::function<void()> OnClick, OnDblClick, OnMouseEnter, OnMouseLeave;

    // --- operations
    // Where the drop-down menu opens, in the button's coordinates ((0, 0) without a menu).
    TPoint DropDownMenuPoint() const;
    // Pops the menu up at Point (button coordinates); false without a menu or when neither Manual nor the
    // menu's AutoPopup is set. Returns after the menu closed.
    bool ShowDropDownMenu(TPoint Point, bool Manual);
    // The mouse steps, as the window's mouse events deliver them (tests call them directly).
    void MouseDown(Qt::MouseButton Button, int X, int Y);
    void MouseMove(int X, int Y);
    void MouseUp(Qt::MouseButton Button, int X, int Y);
    void DblClick();
    // The accelerator Key ('&' letter of the caption) clicks an enabled button; returns whether it did.
    bool DialogChar(char Key);
    virtual void Click();
    // What the face looks like now (the private image that Paint copies).
    QImage PaintFace();

protected:
    virtual void DrawButtonFace(TCanvas& Canvas, const TRect& Face, TButtonPaintState State, bool DrawMark);
    virtual void MouseEnter();
    virtual void MouseLeave();
    // Called by the repeat timer; a click that raises stops the timer before the exception goes on.
    void RepeatTimerTick();

    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    bool event(QEvent* Event) override;

private:
    bool inside(int X, int Y) const;
    void finishPress(Qt::MouseButton Button, int X, int Y);
    void notifyGroup();
    void groupPressed(int Group, TRxSpeedButton* Sender);
    void updateMouseInControl();
    void updateTracking();
    void enabledChanged();
    void actionChanged();
    void repaintNow();

    TRxButtonGlyph glyph_;
    QImage drawImage_;
    std::string caption_;
    int groupIndex_ = 0;
    bool allowAllUp_ = false;
    bool down_ = false;
    bool dragging_ = false;
    bool flat_ = false;
    bool mouseInControl_ = false;
    TButtonStyle style_ = bsAutoDetect;
    TButtonLayout layout_ = blGlyphTop;
    int spacing_ = 1;
    int margin_ = -1;
    bool transparent_ = false;
    bool markDropDown_ = true;
    bool grayedInactive_ = true;
    bool menuTracking_ = false;
    bool allowTimer_ = false;
    TButtonPaintState state_ = psUp;
    QPointer<TPopupMenu> menu_;
    QPointer<TAction> action_;
    std::unique_ptr<TControlTimer> timer_;
};

// The frame of a button face in Canvas; returns the rectangle inside it.
TRect DrawButtonFrame(TCanvas& Canvas, const TRect& Client, bool Pushed, TButtonStyle Style, bool Flat);
