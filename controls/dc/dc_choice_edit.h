#pragma once
// The DC edit family: TDCCustomEdit, a single-line edit that checks its value when the focus leaves it and
// shows what is wrong in the one balloon of the program; TDCParentEdit, the layer the forms place; and
// TDCCustomChoiceEdit, which adds a check glyph at the left, a choice button at the right, four frame styles
// and a flat look that lights up under the mouse. While a balloon shows, an application-wide event filter
// closes it at the next typed character, window activation or click elsewhere.
#include <QLineEdit>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "controls/dc/dc_edit_button.h"
#include "controls/dc/dc_edit_tools.h"
#include "platform/db/db_types.h"
#include "platform/ui/graphics/graphics.h"
#include "platform/ui/keys.h"

class TDCMessageWindow;

// Validation codes and their texts.
constexpr int kErrEmptyValue = 60673;  // "Empty value not correct"
constexpr int kErrNotValidValue = 60674;  // "Not valid value"
extern const char* const SEmptyValueNotCorrect;  // string 59996
extern const char* const SNotValidValue;         // string 59991

enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

class TDCCustomEdit : public QLineEdit {
public:
    explicit TDCCustomEdit(QWidget* Parent = nullptr);
    ~TDCCustomEdit() override;

    bool CanEmpty = true;
    std::string ErrorHint;
    bool ErrorShown = false;
    int ErrorCode = 0;
    bool MouseActivated = false;
    TDCDBObject DBObject;
    int ChangeLock = 0;
    bool ChangedWhileLocked = false;
    bool NotifyAtEnd = false;
    bool ReadOnly() const { return isReadOnly(); }
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment Value);
    TEditCharCase CharCase() const { return charCase_; }
    void SetCharCase(TEditCharCase Value);
    std::string Text() const;
    void SetText(const std::string& Value);

    std::function<void(TDCCustomEdit*, bool& StayOnControl)> OnKillFocus;
    std::function<void(TDCMessageWindow*)> OnShowError;
    std::function<void(TDCCustomEdit*, int ErrorCode, std::string& ErrorHint)> OnGetErrorHint;
    std::function<void()> OnChange, OnEnter, OnExit;
    std::function<void(std::uint16_t& Key, TShiftState Shift)> OnKeyDown;
    std::function<void(char& Key)> OnKeyPress;

    virtual bool CanEdit() const { return !isReadOnly(); }
    virtual void UpdateErrorHint();
    virtual void UpdateFrameLayout() {}
    virtual void NotifyShowError();
    // Closes a drop-down: Mode 0 cancels, 1 accepts; Sync delivers at once, else through the event queue.
    virtual void ClosePopup(int Mode, bool Sync);
    virtual void BeginChangeUpdate(bool NotifyAtEnd);
    virtual void EndChangeUpdate();
    virtual void ValidateValue(bool& Invalid);
    void ShowErrorAsync();
    void CloseErrorAsync();

    // The balloon of the program and the edit it belongs to (null while none shows).
    static TDCMessageWindow* Balloon();
    static TDCCustomEdit* BalloonOwner();
    static bool BalloonHookInstalled();

protected:
    bool event(QEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    virtual void KeyDown(std::uint16_t& Key, TShiftState Shift);
    virtual void KeyPress(char& Key);
    virtual void Change();
    // The window message of the private range; true when handled.
    virtual bool WindowMessage(unsigned Msg, uintptr_t WParam, intptr_t LParam, intptr_t& Result);
    // Runs before a focus change leaves the edit and says whether it leaves.
    virtual bool Exit();
    void Enter();
    void ShowBalloon(int Code);
    static void CloseBalloon();

private:
    TAlignment alignment_ = taLeftJustify;
    TEditCharCase charCase_ = ecNormal;
};

// The layer the forms place: the same edit with its properties published.
class TDCParentEdit : public TDCCustomEdit {
public:
    using TDCCustomEdit::TDCCustomEdit;
};

class TDCCustomChoiceEdit : public TDCParentEdit {
public:
    explicit TDCCustomChoiceEdit(QWidget* Parent = nullptr);
    ~TDCCustomChoiceEdit() override;

    TDCEditButton* ChoiceButton() const { return button_.get(); }
    int ButtonKind() const { return buttonKind_; }
    void SetButtonKind(int Value);  // 0 flat choice, 1 combo arrow, 2 ellipsis, 3 custom width
    std::function<void()> OnButtonClick;
    bool ShowButton() const { return showButton_; }
    bool MouseButtonHeld = false;
    int TextLeft = 0;
    TControlStyle DrawStyle() const { return drawStyle_; }
    void SetDrawStyle(TControlStyle Value);
    bool Hot() const { return hot_; }
    void SetHot(bool Value);
    int ChoiceButtonWidth() const { return choiceButtonWidth_; }
    void SetChoiceButtonWidth(int Value);
    TBitmap& CheckGlyph() { return checkGlyph_; }
    void SetCheckGlyph(const TBitmap* Value);
    int CheckTag = 0;
    bool MouseOverCheck = false, MouseOverButton = false;
    std::function<void()> OnCheckClick;
    bool ShowCheckBox() const { return showCheckBox_; }
    void SetShowCheckBox(bool Value);
    QWidget* LinkControl() const { return linkControl_; }
    void SetLinkControl(QWidget* Value) { linkControl_ = Value; }
    TRect EditRect;
    TFont Font;

    virtual void SetChoiceButtonVisible(bool Value);
    virtual bool CheckBoxVisible();
    virtual void GetEditMargins(int& Left, int& Right);
    virtual void PaintFrame(QPainter& Painter, bool Active);
    virtual void PaintFrameExtras(QPainter&) {}
    virtual int ButtonAreaWidth();
    virtual bool IsDroppedDown() const { return false; }
    virtual void CheckBoxClick();
    virtual void SetupChoiceButton() {}
    virtual void ChoiceButtonClick();
    void ArrangeChoiceButton(int Kind);
    void UpdateFrameLayout() override;
    void ValidateValue(bool& Invalid) override;
    void DropDownByKey();
    // The mouse went down on Sender while this edit has the focus: the balloon closes (unless Sender is
    // the balloon itself) and, for any Sender but the edit, its drop-down too.
    virtual void CancelMode(QWidget* Sender);
    // Border width on each side for the frame style: 2, 2, 0 and 3 pixels.
    int BorderWidth() const;
    int ClientHeight() const { return height() - 2 * BorderWidth(); }

protected:
    bool event(QEvent* Event) override;
    bool WindowMessage(unsigned Msg, uintptr_t WParam, intptr_t LParam, intptr_t& Result) override;
    void focusInEvent(QFocusEvent* Event) override;
    void KeyDown(std::uint16_t& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;
    bool Exit() override;
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    // Updates MouseOverCheck and MouseOverButton for a point of the edit.
    void HitTest(QPoint At);
    bool ButtonMouse(int X, int Y);
    // The text-area double click toggles a combo's list; the list-only combo opts out.
    virtual bool DoubleClickToggles() const { return ChoiceButton() && ChoiceButton()->Kind == kCheckButton; }
    // Sends Enter or Escape on to the form (its default and cancel buttons).
    void ForwardToForm(int QtKey);

private:
    std::unique_ptr<TDCEditButton> button_;
    int buttonKind_ = 0;
    bool showButton_ = true;
    TControlStyle drawStyle_ = fcsNormal;
    bool hot_ = false;
    int choiceButtonWidth_ = 16;
    TBitmap checkGlyph_;
    bool showCheckBox_ = true;
    QPointer<QWidget> linkControl_;
};
