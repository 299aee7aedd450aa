#pragma once
// The floating windows of the DC controls: TDCPopupWindow, a frameless top-most window placed beside an
// anchor control without taking the focus; TDCMessageWindow, a message window on it drawn as a rectangle,
// a rounded rectangle or a balloon with a pointer, with markup text, an optional icon and in-window
// buttons, hiding itself after a timeout; and TDCPopupListBox, the drop-down list of the DC combo box.
#include <QListWidget>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "controls/dc/dc_edit_button.h"
#include "platform/ui/graphics/graphics.h"

// Private messages of the DC edits: the balloon (wParam 1 show, 0 close; lParam an error code), the
// drop-down (wParam 1 open, 0 close) and the question whether the focus may leave an invalid edit.
constexpr unsigned DCM_BALLOON = 0x065C, DCM_DROPDOWN = 0x065D, DCM_MAYLEAVE = 0x065E;

// The desktop the popups keep to: all monitors together, and the primary screen. Tests put in their own.
struct TPopupDesktop {
    TRect Desktop, Primary;
};
TPopupDesktop PopupDesktop();
void SetPopupDesktop(std::function<TPopupDesktop()> Source);  // an empty function restores the real one

// Where an anchor control lies on the screen: its outer and client rectangles.
struct TPopupAnchor {
    TRect Outer, Client;
};
TPopupAnchor AnchorOf(const QWidget* Control);

// The placement rule. Placement 0 takes Bounds' top-left as a screen point; 1 below the control with the
// left edges aligned, 2 below with the right edges aligned (both flip above the control when the desktop
// bottom is in the way); 3 at Bounds in the control's client coordinates; 4 to the right of the control
// (flips to its left). Returns -1 for screen points, else the clamp result: bit 0 moved up or flipped
// above, bit 1 moved left or flipped left.
int PlacePopupPoint(int Placement, const TRect& Bounds, const TPopupAnchor* Control, bool Clamp,
                    const TPopupDesktop& Desktop, TPoint& P);

class TDCPopupWindow : public QWidget {
public:
    explicit TDCPopupWindow(QWidget* Control);
    bool Showing = false;
    QWidget* Control() const { return control_; }
    TRect Bounds;  // Left, Top, Right, Bottom; screen or, for placement 3, the control's client coordinates
    bool Clamp = true;
    int ClampResult = 0;
    int Placement() const { return placement_; }
    void SetPlacement(int Value);  // a visible window is placed again
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    virtual void Show();
    virtual void Hide();

protected:
    QPointer<QWidget> control_;
    int placement_ = 0;
};

class TDCMessageWindow : public TDCPopupWindow {
public:
    explicit TDCMessageWindow(QWidget* Control);
    ~TDCMessageWindow() override;

    TDCEditButtons& Buttons() { return *buttons_; }
    TBitmap Icon;
    bool ShowIcon = true;
    int IconKind() const { return iconKind_; }
    void SetIconKind(int Value);  // 1 loads "DC_MV_INVALIDVALUE"; 2 shows what the caller put in Icon
    int MarginLeft = 3, MarginTop = 2, MarginRight = 3, MarginBottom = 2;
    void SetDefaultMargins();
    bool AutoHide = false;
    int Timeout = 2000;  // milliseconds
    int Shape() const { return shape_; }
    void SetShape(int Value);  // 0 rectangle, 1 rounded rectangle, 2 balloon with a pointer
    int CornerRadius = 7, PointerHeight = 8, IconGap = 6;
    TColor Color = RGB(255, 255, 239);
    TFont Font;
    const std::string& Text() const { return text_; }
    void SetText(const std::string& Value);  // resizes the window to the text

    // Sizes the window to its text, icon and buttons.
    void AdjustSize();
    void Show() override;
    void Hide() override;
    // Restarts the timer; a window with buttons never times out.
    void StartTimer(int Milliseconds);
    bool TimerActive() const { return timer_.isActive(); }
    // What the timer does when it runs out: asks the anchor control to close the balloon, or hides.
    void TimerExpired();
    // The window's outline in client coordinates for its shape and clamp result.
    QRegion ShapeRegion() const;
    // The window's picture.
    QImage Render();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void leaveEvent(QEvent* Event) override;

private:
    std::unique_ptr<TDCEditButtons> buttons_;
    int iconKind_ = 0;
    int shape_ = 0;
    std::string text_;
    QTimer timer_;
};

class TDCPopupListBox : public QListWidget {
public:
    explicit TDCPopupListBox(QWidget* Control);
    bool Showing = false;
    QWidget* Control() const { return control_; }
    TRect Bounds;
    bool Clamp = true;
    int Placement = 0;
    int FrameStyle() const { return frameStyle_; }
    void SetFrameStyle(int Value);  // 0 none, 1 one-pixel black, 2 three-dimensional
    int FrameWidth() const { return frameWidth_; }
    int VisibleRows = 7;
    int ItemHeight = 0;
    void UpdateItemHeight();  // the font's height + 3
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    // Height for the items (at most VisibleRows, at least one row) and the frame; Bounds keeps its left,
    // top and right edges.
    void AdjustHeight(int Extra);
    void Popup();
    int TopIndex() const;
    void SetTopIndex(int Value);
    // Scrolls by whole rows, never leaving empty rows at the end.
    void WheelRows(int Delta);

    // (Canvas, Index, Rect, Selected): draws an item in place of the plain text.
    std::function<void(TCanvas&, int, const TRect&, bool)> OnDrawItem;
    std::function<void(QListWidget*, int, int&)> OnMeasureItem;
    std::function<void()> OnLeftMouseUp;

protected:
    bool event(QEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;

private:
    class Delegate;
    QPointer<QWidget> control_;
    int frameStyle_ = 0, frameWidth_ = 0;
};
