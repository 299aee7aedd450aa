#pragma once
// In-edit buttons: buttons that are not widgets of their own but paint themselves onto an owner widget
// (an edit, a popup, a palette panel) and react to the mouse events the owner passes on. A TDCEditButtons
// list watches its owner through an event filter: it paints its buttons after the owner's own painting,
// moves them by their anchors when the owner is resized and routes the left mouse button to them. The list
// streams its buttons as the form-data block "Data".
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "controls/dc/dc_edit_button_data.h"
#include "platform/ui/graphics/graphics.h"

class TCustomImageList;
class TDCEditButtons;
class QPainter;

// The button's looks (Style) and kinds (Kind).
enum : std::uint8_t { kPushButton = 0, kCheckButton = 1 };
// States.
enum : std::uint8_t { bsUp = 0, bsDown = 1, bsHot = 2 };

// The class library's error for a missing resource.
class EResNotFound : public Exception {
public:
    using Exception::Exception;
};

// The pictures the DC controls load by resource name: "DC_BTNPOPUP", "DC_FLATCHOICE", "DC_BTNCOMBO",
// "DC_BTNELLIPSIS", "DC_MV_INVALIDVALUE" (14 x 14). They are drawn on the key colour clFuchsia, which a
// transparent bitmap leaves out. An unknown name raises EResNotFound "Resource %s not found".
void LoadDCBitmap(TBitmap& Bitmap, const std::string& Name);

// Glyph and caption rectangles of a button Width x Height with a GW x GH glyph and a CW x CH caption
// for Layout 0-4 (glyph left, right, centred group, above, below). Down buttons move both by (1, 1),
// except for the looks that show "down" by colour (3, 4, 7, 8, 9) and the caption of a style 5 push button.
void EditButtonLayout(int Layout, int Width, int Height, int GW, int GH, int CW, int CH, bool Down, int Style,
                      int Kind, TRect& Glyph, TRect& Caption);

class TDCEditButton {
public:
    // Control is the widget the button paints on; null raises EInvalidCast "Invalid class typecast".
    explicit TDCEditButton(QWidget* Control);
    virtual ~TDCEditButton();
    TDCEditButton(const TDCEditButton&) = delete;
    TDCEditButton& operator=(const TDCEditButton&) = delete;

    std::string Name = "Button";
    int Left = 0, Top = 0, Height = 0;
    int Width() const { return width_; }  // 0 while hidden
    std::uint8_t Style = 0;
    std::uint8_t Kind = kPushButton;
    std::uint8_t Layout = 2;
    std::uint8_t DisabledStyle = 1;  // 0 embossed, 1 grayed, 2 drawn as enabled
    std::uint8_t Anchor = 0;
    TColor Color = 0;
    std::string Hint;
    bool Grouped = false;
    bool WindowRelative = false;
    bool AutoRelease = true;
    bool PatternWhenDown = false;
    bool MouseDownHere = false;
    bool Down = false;
    int Tag = 0;
    int Index = 0;
    TFont Font;
    QWidget* Control() const { return control_; }
    TDCEditButtons* Buttons = nullptr;

    std::function<void(TDCEditButton*)> OnClick;
    std::function<void(TDCEditButton*, int Left)> OnMouseEnterLeave;  // 0 became hot, 1 left the list
    std::function<void(TDCEditButton*, int X, int Y, bool& Inside)> OnHitTest;
    std::function<void(TDCEditButton*, std::uint8_t& NewState)> OnStateChange;

    std::uint8_t State() const { return state_; }
    // OnStateChange may replace Value; a change is stored (with ReleaseToggle a state other than down
    // clears Down). Returns the state now held.
    std::uint8_t SetState(std::uint8_t Value);
    void SetBounds(const TRect& R);  // (Left, Top, Width, Height)
    void SetWidth(int Value);        // SavedWidth while hidden
    int GetWidth() const { return visible_ ? width_ : savedWidth_; }
    int SavedWidth() const { return savedWidth_; }
    bool Visible() const { return visible_; }
    void SetVisible(bool Value);  // hiding keeps the width for showing again
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool Value);
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& Value);
    void SetFont(const TFont& Value);
    bool Markup() const { return markup_; }
    void SetMarkup(bool Value);
    bool ShowCaption() const { return showCaption_; }
    void SetShowCaption(bool Value);
    TCustomImageList* Images() const { return images_; }
    void SetImages(TCustomImageList* Value);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int Value);
    TBitmap& Glyph() { return glyph_; }
    void SetGlyph(const TBitmap* Value);  // null empties it
    void SetLayout(std::uint8_t Value) { Layout = Value; }
    bool OwnerHot() const { return ownerHot_; }
    void SetOwnerHot(bool Value);  // switching it off also puts the button up
    bool ReleaseToggle() const { return releaseToggle_; }
    void SetReleaseToggle(bool Value);
    TPoint CaptionExtent() const { return captionExtent_; }

    bool ContainsPoint(int X, int Y);
    // One mouse event at (X, Y) in the owner's coordinates: a press (held, not a move), a release (not
    // held, not a move) or a move. True when the button repainted.
    bool HandleMouse(int X, int Y, bool ButtonHeld, bool IsMove);
    void ResetState();
    void Click();
    void Invalidate();  // the owner repaints the button's rectangle
    TRect GetBoundsRect() const { return {Left, Top, Left + GetWidth(), Top + Height}; }
    int GetGlyphWidth() const;
    int GetGlyphHeight() const;
    bool SameAs(const TDCEditButton& Other) const;
    bool DesignTime = false;  // shows the design-time frames

    // The button's picture in its current state, Width x Height.
    QImage Compose();
    // Draws the button at (Left, Top) on the owner's painter.
    virtual void Paint(QPainter& Painter);
    // How many times the button asked to be repainted (for tests of what repaints).
    int RepaintCount() const { return repaints_; }

protected:
    virtual void DrawFrame(QPainter& Painter);

private:
    void measureCaption();
    QBrush faceBrush() const;
    void drawGlyph(QPainter& p, const TRect& r);
    void drawCaption(QPainter& p, TRect r);
    QPointer<QWidget> control_;
    std::uint8_t state_ = bsUp;
    int width_ = 0, savedWidth_ = 0;
    bool visible_ = true, enabled_ = true, markup_ = true, showCaption_ = true;
    bool ownerHot_ = false, releaseToggle_ = false;
    std::string caption_;
    TCustomImageList* images_ = nullptr;
    int imageIndex_ = -1;
    TBitmap glyph_;
    TPoint captionExtent_;
    int repaints_ = 0;
};

class TDCEditButtons {
public:
    explicit TDCEditButtons(QWidget* Owner);
    ~TDCEditButtons();
    TDCEditButtons(const TDCEditButtons&) = delete;
    TDCEditButtons& operator=(const TDCEditButtons&) = delete;

    QWidget* Owner() const { return owner_; }
    TDCEditButton* Add();  // "Button<index>", grouped, with the list's defaults
    void Clear();
    TDCEditButton* GetItem(int Index) const;  // EListError "List index out of bounds (%d)" outside
    int GetCount() const { return int(buttons_.size()); }
    TDCEditButton* FindByName(const std::string& Name) const;  // ignoring case; null when none

    bool Pressed = false;
    bool Unhooked() const { return !hooked_; }
    std::uint8_t DefaultAnchor = 0;
    bool DefaultWindowRelative = true;
    TDCEditButton* ActiveButton = nullptr;
    bool ButtonsVisible = true;
    int UpdateCount = 0;  // painting is skipped while not 0
    TCustomImageList* Images() const { return images_; }
    void SetImages(TCustomImageList* Value);
    TColor Color() const { return color_; }
    void SetColor(TColor Value);
    std::function<void(TDCEditButtons*, QRegion& Region)> OnGetClipRegion;

    void ResetAll();
    void HookOwner();    // starts watching the owner's events
    void UnhookOwner();  // stops it
    void PaintAll(QPainter& Painter);
    void PaintAll();  // asks the owner to repaint every button
    TRect ButtonsBounds() const;
    bool ButtonAt(QPoint Screen, TDCEditButton** Button = nullptr) const;
    bool HandleMouse(QPoint Screen, bool ButtonHeld, bool IsMove);
    bool MouseAt(QPoint Screen, bool IsMove);
    void Reanchor(int DX, int DY);
    TDCEditButton* FindAccel(char Key) const;
    void SetActiveButton(TDCEditButton* Button) { ActiveButton = Button; }

    // The form-data block "Data" and whether a form writes it (no ancestor: when the list has buttons).
    std::vector<std::uint8_t> SaveData() const;
    void LoadData(std::span<const std::uint8_t> Data);
    bool DataStored(const TDCEditButtons* Ancestor) const;

private:
    class Filter;
    QPoint toOwner(const TDCEditButton& B, QPoint Screen) const;
    bool ownerEvent(QEvent* E);
    QPointer<QWidget> owner_;
    std::vector<std::unique_ptr<TDCEditButton>> buttons_;
    std::unique_ptr<Filter> filter_;
    bool hooked_ = false;
    TCustomImageList* images_ = nullptr;
    TColor color_ = clBtnFace;
};
