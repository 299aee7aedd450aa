/*
 * Implements a line edit that validates itself when the focus leaves, and a derived edit that adds
 * a drawn button, a check glyph and its own frame. A refused exit takes the focus back and posts
 * DCM_BALLOON, which brings up one error balloon shared by the whole application. An
 * application-wide event filter closes that balloon again and cancels the focused edit's modes on
 * a click elsewhere. Keys pass through KeyDown and KeyPress before QLineEdit sees them, and a hook
 * consumes a key by setting it to 0. Layout runs from ArrangeChoiceButton through GetEditMargins
 * to UpdateFrameLayout, and painting and hit testing rely on its results.
 */
#include "controls/dc/dc_choice_edit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "controls/dc/dc_popup_window.h"
#include "controls/rx/rx_drawing.h"
#include "platform/core/sysutils.h"
#include "platform/ui/graphics/draw_edge.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/window_message.h"

const char* const SEmptyValueNotCorrect = "Empty value not correct";
const char* const SNotValidValue = "Not valid value";

namespace {

// The balloon state is shared by all edits. The QPointers turn null when their widget is
// destroyed, so a balloon or owner that has gone is seen as absent.
QPointer<TDCMessageWindow> gBalloon;
QPointer<TDCCustomEdit> gBalloonOwner;
bool gHookInstalled = false;

// Watches the whole application for what ends a balloon (a typed character, a shortcut, a window being
// activated or deactivated) and for a click outside the focused DC edit, which cancels its modes.
class EditWatcher : public QObject {
public:
    static EditWatcher& Instance()
    {
        // Created once, on the first call, which needs an existing QApplication because the filter
        // is installed on it.
        static EditWatcher* w = [] {
            auto* x = new EditWatcher;
            qApp->installEventFilter(x);
            return x;
        }();
        return *w;
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        switch (Event->type()) {
        case QEvent::KeyPress: {
            // A typed character ends the balloon; Alt with a letter is an accelerator, not a character.
            auto* k = static_cast<QKeyEvent*>(Event);
            if (gHookInstalled && !k->text().isEmpty() && !(k->modifiers() & Qt::AltModifier)) closeLater();
            break;
        }
        case QEvent::Shortcut:
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
        case QEvent::ApplicationDeactivate:
            // Events of the balloon itself are left out, otherwise its own activation on showing
            // would close it.
            if (gHookInstalled && Watched != gBalloon.data()) closeLater();
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: cancelMode(Watched); break;
        default: break;
        }
        // The filter observes without consuming, so each event still reaches its target.
        return false;
    }

private:
    static void closeLater()
    {
        // Posted rather than sent, so the balloon is closed after the event now being filtered has
        // been delivered.
        if (gBalloonOwner) PostMessage(gBalloonOwner.data(), DCM_BALLOON, 0, 0);
    }
    // The focused DC edit loses its modes when the mouse goes down anywhere but on itself.
    static void cancelMode(QObject* Watched)
    {
        auto* w = qobject_cast<QWidget*>(Watched);
        auto* edit = dynamic_cast<TDCCustomChoiceEdit*>(QApplication::focusWidget());
        // The cast to QWidget gives null for watched objects that are not widgets, such as the
        // window object that receives the same mouse press first.
        if (!w || !edit || w == edit) return;
        edit->CancelMode(w);
    }
};

QRect qrect(const TRect& r) { return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }

}  // namespace

// ---------------------------------------------------------------------------------------------------------
TDCCustomEdit::TDCCustomEdit(QWidget* Parent) : QLineEdit(Parent)
{
    // The first edit constructed starts the application-wide watcher; later ones find it running.
    EditWatcher::Instance();
    // textChanged also fires for changes made by code, so SetText goes through Change just as
    // typing does.
    connect(this, &QLineEdit::textChanged, this, [this] { Change(); });
}

TDCCustomEdit::~TDCCustomEdit()
{
    CloseBalloon();
}

TDCMessageWindow* TDCCustomEdit::Balloon() { return gBalloon.data(); }
TDCCustomEdit* TDCCustomEdit::BalloonOwner() { return gBalloon ? gBalloonOwner.data() : nullptr; }
bool TDCCustomEdit::BalloonHookInstalled() { return gHookInstalled; }

void TDCCustomEdit::SetAlignment(TAlignment Value)
{
    if (Value == alignment_) return;
    alignment_ = Value;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // A right-to-left layout swaps the two side flags: taLeftJustify there compares false with
    // true, which differ, and gives Qt::AlignRight.
    Qt::Alignment a = Value == taCenter ? Qt::AlignHCenter
                      : (Value == taRightJustify) != rtl ? Qt::AlignRight
                                                         : Qt::AlignLeft;
    setAlignment(a | Qt::AlignVCenter);
    UpdateFrameLayout();
}

void TDCCustomEdit::SetCharCase(TEditCharCase Value)
{
    charCase_ = Value;
    // Converts the text already present; with no update lock, OnChange fires here even if the text
    // stays the same.
    Change();
}

std::string TDCCustomEdit::Text() const { return StdStr(text()); }

void TDCCustomEdit::SetText(const std::string& Value) { setText(QStr(Value)); }

void TDCCustomEdit::UpdateErrorHint()
{
    // Other error codes leave ErrorHint as it was, unless the handler supplies a text.
    if (ErrorCode == kErrEmptyValue) ErrorHint = SEmptyValueNotCorrect;
    if (OnGetErrorHint) OnGetErrorHint(this, ErrorCode, ErrorHint);
}

void TDCCustomEdit::NotifyShowError()
{
    if (OnShowError) OnShowError(gBalloon.data());
}

void TDCCustomEdit::ClosePopup(int, bool Sync)
{
    // The message is what does the closing: the choice edit answers DCM_DROPDOWN with 0 by
    // resetting its button. Sync does it before returning, otherwise it happens once the event
    // loop gets to it.
    if (Sync) SendMessage(this, DCM_DROPDOWN, 0, 0);
    else PostMessage(this, DCM_DROPDOWN, 0, 0);
}

void TDCCustomEdit::BeginChangeUpdate(bool AtEnd)
{
    // Locks nest, and the flag is cleared by the outermost one. NotifyAtEnd is overwritten by each
    // call, so the latest AtEnd decides for the whole nest.
    if (ChangeLock == 0) ChangedWhileLocked = false;
    ++ChangeLock;
    NotifyAtEnd = AtEnd;
}

void TDCCustomEdit::EndChangeUpdate()
{
    // A surplus call is ignored, which keeps the count from going negative. Three changes inside a
    // lock give a single OnChange when the count returns to 0, and none if NotifyAtEnd is false.
    if (ChangeLock < 1) return;
    if (--ChangeLock == 0 && ChangedWhileLocked) {
        if (NotifyAtEnd && OnChange) OnChange();
        ChangedWhileLocked = false;
    }
}

void TDCCustomEdit::Change()
{
    if (charCase_ != ecNormal) {
        const QString t = charCase_ == ecUpperCase ? text().toUpper() : text().toLower();
        if (t != text()) {
            // setText moves the cursor to the end, so the position is saved and put back. The
            // nested Change finds the text already converted and does the notifying; returning
            // here keeps OnChange from firing twice for one edit.
            const int pos = cursorPosition();
            setText(t);  // comes back here with the converted text
            setCursorPosition(pos);
            return;
        }
    }
    if (ChangeLock == 0 && OnChange) OnChange();
    ChangedWhileLocked = true;
}

void TDCCustomEdit::ValidateValue(bool& Invalid)
{
    // A value the caller already marked invalid keeps its ErrorCode. Text of blanks alone counts
    // as empty because it is trimmed first.
    if (CanEdit() && !Invalid) {
        if (CanEmpty || !Trim(Text()).empty()) {
            ErrorCode = 0;
        } else {
            Invalid = true;
            ErrorCode = kErrEmptyValue;
        }
    }
    // The handler runs after the built-in check, with that check's result, and before the window
    // is asked.
    if (OnKillFocus) OnKillFocus(this, Invalid);
    if (Invalid && parentWidget()) {
        // The form, then the parent, may let the focus leave an invalid edit.
        intptr_t answer = SendMessage(window(), DCM_MAYLEAVE, uintptr_t(this), 0);
        // The parent is asked when the window answered 0 and is a different widget, so the same
        // widget is not asked twice.
        if (answer == 0 && parentWidget() != window())
            answer = SendMessage(parentWidget(), DCM_MAYLEAVE, uintptr_t(this), 0);
        if (answer != 0) Invalid = false;
    }
    // A value that passes, or is let through, takes down a balloon left from an earlier failure
    // before this returns.
    if (!Invalid) SendMessage(this, DCM_BALLOON, 0, 0);
}

// The posted form lets a focus change in progress finish before the balloon comes up. The 0 in the
// last argument reaches ShowBalloon as Code and keeps the current ErrorCode.
void TDCCustomEdit::ShowErrorAsync() { PostMessage(this, DCM_BALLOON, 1, 0); }
void TDCCustomEdit::CloseErrorAsync() { PostMessage(this, DCM_BALLOON, 0, 0); }

void TDCCustomEdit::ShowBalloon(int Code)
{
    ClosePopup(0, true);
    if (Code != 0) ErrorCode = Code;
    UpdateErrorHint();
    // Without a hint text there is nothing to show, and a balloon already on screen stays as it
    // is.
    if (Trim(ErrorHint).empty()) return;
    if (gBalloon && gBalloonOwner != this) CloseBalloon();  // the balloon hangs off its own edit
    // The same error reported again leaves the visible balloon alone instead of hiding and showing
    // it.
    if (gBalloon && gBalloon->Text() == ErrorHint) return;
    if (gBalloon) {
        gBalloon->Hide();
    } else {
        gBalloon = new TDCMessageWindow(this);
        gBalloonOwner = this;
        gBalloon->AutoHide = true;
        gBalloon->Timeout = 1900;
        gBalloon->SetIconKind(1);
        gBalloon->SetPlacement(3);
        gBalloon->SetShape(2);
    }
    // The handler gets the balloon before its text is set, so a change it makes to ErrorHint is
    // still picked up by the next line.
    NotifyShowError();
    gBalloon->SetText(ErrorHint);
    // The top left corner is given as 5 from the left and 5 above the edit's lower edge: (5, 16)
    // for a height of 21.
    gBalloon->Bounds = Bounds(5, height() - 5, gBalloon->width(), gBalloon->height());
    ErrorShown = true;
    gBalloon->Show();
    gHookInstalled = true;
}

void TDCCustomEdit::CloseBalloon()
{
    // Acts on the shared balloon whichever edit makes the call. The hook flag and both pointers
    // are cleared before Hide, so events raised by hiding find no balloon and a nested call
    // returns here.
    if (!gBalloon) return;
    gHookInstalled = false;
    TDCMessageWindow* b = gBalloon.data();
    gBalloon = nullptr;
    if (gBalloonOwner) gBalloonOwner->ErrorShown = false;
    gBalloonOwner = nullptr;
    b->Hide();
    // Deletion waits for the event loop, since the call may come from the balloon's own event
    // handling.
    b->deleteLater();
}

bool TDCCustomEdit::WindowMessage(unsigned Msg, uintptr_t WParam, intptr_t LParam, intptr_t&)
{
    if (Msg != DCM_BALLOON) return false;
    // LParam carries the error code. Other WParam values do nothing but still count as handled.
    if (WParam == 1) ShowBalloon(int(LParam));
    else if (WParam == 0) {
        CloseBalloon();
        ErrorShown = false;
    }
    return true;
}

bool TDCCustomEdit::event(QEvent* Event)
{
    if (Event->type() == TWindowMessage::EventType) {
        auto* m = static_cast<TWindowMessage*>(Event);
        // The return value tells whether the message was handled; an unhandled one is not passed
        // on to QLineEdit.
        return WindowMessage(m->Msg, m->WParam, m->LParam, m->Result);
    }
    return QLineEdit::event(Event);
}

void TDCCustomEdit::Enter()
{
    // Entering by keyboard selects the whole text, while a click keeps the cursor where the user
    // put it. The mark holds for one entry and is then cleared.
    if (!MouseActivated) selectAll();
    MouseActivated = false;
    if (OnEnter) OnEnter();
}

void TDCCustomEdit::focusInEvent(QFocusEvent* Event)
{
    QLineEdit::focusInEvent(Event);
    // Must be set before Enter, which reads it to decide about the selection.
    if (Event->reason() == Qt::MouseFocusReason) MouseActivated = true;
    if (Event->reason() != Qt::ActiveWindowFocusReason && Event->reason() != Qt::PopupFocusReason) Enter();
}

bool TDCCustomEdit::Exit()
{
    bool invalid = false;
    ValidateValue(invalid);
    // Set before the focus is pulled back, because the focus handlers run inside setFocus.
    ErrorShown = invalid;
    if (invalid) {
        // Taking the focus back runs focusInEvent and so Enter, which selects the text for
        // retyping. OnExit is skipped, and false tells the caller that the edit was not left.
        setFocus(Qt::OtherFocusReason);
        ShowErrorAsync();
        return false;
    }
    deselect();
    if (OnExit) OnExit();
    return true;
}

void TDCCustomEdit::focusOutEvent(QFocusEvent* Event)
{
    const auto reason = Event->reason();
    // Only a move to another control of the window is an exit; a window switch or a menu is not.
    const bool exit = isVisible() && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
    QLineEdit::focusOutEvent(Event);
    if (exit) Exit();
}

void TDCCustomEdit::KeyDown(std::uint16_t& Key, TShiftState Shift)
{
    if (OnKeyDown) OnKeyDown(Key, Shift);
}

void TDCCustomEdit::KeyPress(char& Key)
{
    // Escape undoes the last edit before the handler sees the key.
    if (Key == 27) undo();
    if (OnKeyPress) OnKeyPress(Key);
}

void TDCCustomEdit::keyPressEvent(QKeyEvent* Event)
{
    // Alt with a letter presses the balloon's button that carries it as its accelerator.
    if ((Event->modifiers() & Qt::AltModifier) && gBalloon && gBalloonOwner == this) {
        const QString t = Event->text();
        // With Alt held the event may carry no text, so the key code stands in: Alt+Y with empty
        // text gives Qt::Key_Y, which is 'Y'. If no button matches, the key goes on as an ordinary
        // one.
        const char c = t.size() == 1 && t[0].unicode() < 128 ? char(t[0].unicode())
                       : Event->key() < 128                  ? char(Event->key())
                                                             : 0;
        if (TDCEditButton* b = gBalloon->Buttons().FindAccel(c)) {
            b->Click();
            Event->accept();
            return;
        }
    }
    const TKeyStrokeInfo k = TranslateKeyEvent(*Event);
    std::uint16_t key = k.key;
    if (key != 0) {
        KeyDown(key, k.shift);
        // A hook that clears the key has consumed it, so neither KeyPress nor QLineEdit gets it.
        if (key == 0) {
            Event->accept();
            return;
        }
    }
    char c = 0;
    const QString t = Event->text();
    switch (Event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: c = 13; break;
    case Qt::Key_Escape: c = 27; break;
    case Qt::Key_Backspace: c = 8; break;
    default:
        // Just printable ASCII goes through KeyPress. A letter such as é (233) or the control code
        // of Ctrl+A (1) skips it and goes straight to QLineEdit.
        if (t.size() == 1 && t[0].unicode() >= 32 && t[0].unicode() < 127) c = char(t[0].unicode());
        break;
    }
    if (c != 0) {
        const char typed = c;
        KeyPress(c);
        if (c == 0) {
            Event->accept();
            return;
        }
        // A replaced character is inserted directly, because the event still holds the one typed.
        if (c != typed) {
            insert(QString(QChar(c)));
            Event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(Event);
}

// ---------------------------------------------------------------------------------------------------------
TDCCustomChoiceEdit::TDCCustomChoiceEdit(QWidget* Parent) : TDCParentEdit(Parent)
{
    // QLineEdit's own frame is switched off because PaintFrame draws one for each style.
    setFrame(false);
    setFont(Font.ToQFont());
    // Moves must arrive without a pressed button too, since the hot state and the cursor shape
    // follow the mouse.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    resize(121, 21);
    ArrangeChoiceButton(buttonKind_);
    UpdateFrameLayout();
}

TDCCustomChoiceEdit::~TDCCustomChoiceEdit() = default;

int TDCCustomChoiceEdit::BorderWidth() const
{
    switch (drawStyle_) {
    case fsNone: return 0;
    case fsSingle: return 3;
    default: return 2;
    }
}

void TDCCustomChoiceEdit::ArrangeChoiceButton(int Kind)
{
    // Safe to call repeatedly: the button is created the first time and placed anew afterwards.
    // Without a parent or with the button hidden nothing happens.
    if (!parentWidget() || !showButton_) return;
    if (!button_) {
        button_ = std::make_unique<TDCEditButton>(this);
        button_->Color = clBtnFace;
        button_->Layout = 2;
        button_->OnClick = [this](TDCEditButton*) { ChoiceButtonClick(); };
    }
    button_->SetEnabled(isEnabled());
    button_->Height = ClientHeight();
    button_->Top = 2;
    int w = 16;
    static const char* const glyphs[] = {"DC_FLATCHOICE", "DC_BTNCOMBO", "DC_BTNELLIPSIS"};
    if (Kind >= 0 && Kind <= 2) {
        TBitmap g;
        LoadDCBitmap(g, glyphs[Kind]);
        button_->SetGlyph(&g);
    } else {
        // Kinds outside 0 to 2 load no glyph and take the width given to SetChoiceButtonWidth.
        w = choiceButtonWidth_;
    }
    button_->SetWidth(w);
    // Two pixels stay free for the border: an edit 121 wide with a 16 wide button puts it at 103.
    // Under fsNone there is no border, so the button shifts to 105, flush with the right edge, and
    // up to 0.
    button_->Left = width() - w - 2;
    switch (drawStyle_) {
    case fcsNormal: button_->Style = 0; break;
    case fsFlat: button_->Style = 2; break;
    case fsNone:
        button_->Style = 0;
        button_->Top -= 2;
        button_->Left += 2;
        break;
    case fsSingle:
        button_->Style = 0;
        button_->Height += 2;
        break;
    }
    button_->SetOwnerHot(hot_);
    update();
}

bool TDCCustomChoiceEdit::CheckBoxVisible()
{
    return showCheckBox_ && !checkGlyph_.Empty() && width() - checkGlyph_.Width() >= ButtonAreaWidth();
}

int TDCCustomChoiceEdit::ButtonAreaWidth()
{
    // The least width at which a button is kept: one widest character, the button and 7 more. With
    // a character of 8 and a button of 16 that is 31, and a check glyph of 13 needs a width of at
    // least 44.
    return GetMaxCharWidth(this, Font) + (button_ ? button_->GetWidth() : 0) + 7;
}

void TDCCustomChoiceEdit::GetEditMargins(int& Left, int& Right)
{
    Left = 0;
    if (CheckBoxVisible()) {
        const int mcw = GetMaxCharWidth(this, Font);
        // The glyph's column is at least one character wide plus 5. With a widest character of 8,
        // a glyph of 13 gives 15 and one of 6 gives 13.
        Left = checkGlyph_.Width() < mcw ? mcw + 5 : checkGlyph_.Width() + 2;
    }
    Right = 0;
    if (button_) {
        if (width() < ButtonAreaWidth()) {
            // Asking for the margins can destroy the button when the edit is too narrow, so
            // callers must test button_ again afterwards. A later resize creates it anew before
            // the width is checked again.
            button_.reset();
        } else {
            Right = button_->GetWidth();
            if (Alignment() != taLeftJustify) Right += 4;
        }
    }
    if (drawStyle_ != fsNone) Right += 4;
}

void TDCCustomChoiceEdit::UpdateFrameLayout()
{
    int left = 0, right = 0;
    // Comes first because it may drop the button, which changes the right margin.
    GetEditMargins(left, right);
    const int offset = drawStyle_ == fsNone ? 1 : drawStyle_ == fsSingle ? -1 : 0;
    int leftOffset = drawStyle_ == fsNone ? 2 : offset;
    if (CheckBoxVisible()) leftOffset = 0;
    EditRect = {left + leftOffset, offset, width() - right, height() + 1};
    TextLeft = EditRect.Left;
    const int border = BorderWidth();
    // The style offsets cancel the border widths, so without a check box the left margin is 2 in
    // each style: 2 + 0, 3 - 1 for fsSingle and 0 + 2 for fsNone.
    setTextMargins(std::max(border + EditRect.Left, 0), 0, std::max(right, border), 0);
    SetupChoiceButton();
    update();
}

void TDCCustomChoiceEdit::SetChoiceButtonVisible(bool Value)
{
    if (Value == showButton_) return;
    showButton_ = Value;
    if (Value) ArrangeChoiceButton(buttonKind_);
    else button_.reset();
    UpdateFrameLayout();
}

void TDCCustomChoiceEdit::SetButtonKind(int Value)
{
    if (Value == buttonKind_) return;
    buttonKind_ = Value;
    if (parentWidget()) ArrangeChoiceButton(Value);
    UpdateFrameLayout();
}

void TDCCustomChoiceEdit::SetChoiceButtonWidth(int Value)
{
    if (Value == choiceButtonWidth_) return;
    // Kind 3 makes ArrangeChoiceButton use the custom width, so both fields are set before it is
    // called. Passing the current width returns above and leaves the kind alone.
    buttonKind_ = 3;
    choiceButtonWidth_ = Value;
    ArrangeChoiceButton(3);
    UpdateFrameLayout();
}

void TDCCustomChoiceEdit::SetHot(bool Value)
{
    if (Value == hot_) return;
    hot_ = Value;
    if (button_) button_->SetOwnerHot(Value);
    if (drawStyle_ == fsFlat) update();
}

void TDCCustomChoiceEdit::SetDrawStyle(TControlStyle Value)
{
    if (Value == drawStyle_) return;
    drawStyle_ = Value;
    ArrangeChoiceButton(buttonKind_);
    UpdateFrameLayout();
}

void TDCCustomChoiceEdit::SetCheckGlyph(const TBitmap* Value)
{
    if (Value) {
        checkGlyph_.Assign(Value);
        checkGlyph_.TransparentMode = Value->TransparentMode;
        checkGlyph_.SetTransparentColor(Value->TransparentColor());
    } else {
        // A null glyph shrinks the stored one to 0 x 0, and the layout below then gives the space
        // back to the text.
        checkGlyph_.SetSize(0, 0);
    }
    checkGlyph_.SetTransparent(true);
    UpdateFrameLayout();
}

void TDCCustomChoiceEdit::SetShowCheckBox(bool Value)
{
    showCheckBox_ = Value;
    UpdateFrameLayout();
}

void TDCCustomChoiceEdit::ValidateValue(bool& Invalid)
{
    // Runs before the base check so that an empty value sets kErrEmptyValue even if the caller
    // already marked the value invalid for another cause.
    if (CanEdit() && !CanEmpty && Trim(Text()).empty()) {
        Invalid = true;
        ErrorCode = kErrEmptyValue;
    }
    TDCParentEdit::ValidateValue(Invalid);
}

void TDCCustomChoiceEdit::DropDownByKey()
{
    // Simulates a mouse press one pixel inside the button; buttons of another kind ignore the key.
    if (button_ && button_->Kind == kCheckButton) button_->HandleMouse(button_->Left + 1, button_->Top + 1, true, false);
}

void TDCCustomChoiceEdit::CheckBoxClick()
{
    CloseErrorAsync();
    setFocus(Qt::MouseFocusReason);
    // The focus may not arrive: a DC edit with an invalid value takes it back while being left,
    // and the check click is then dropped.
    if (hasFocus() && OnCheckClick) OnCheckClick();
}

void TDCCustomChoiceEdit::ChoiceButtonClick()
{
    CloseErrorAsync();
    if (OnButtonClick) OnButtonClick();
}

void TDCCustomChoiceEdit::CancelMode(QWidget* Sender)
{
    if (gBalloon && (Sender == gBalloon || gBalloon->isAncestorOf(Sender))) {
        // A press on the balloon arrives here before the balloon gets it, so the close is posted.
        // A balloon with buttons stays open to let them be clicked.
        if (gBalloon->Buttons().GetCount() == 0) CloseErrorAsync();
    } else {
        SendMessage(this, DCM_BALLOON, 0, 0);
    }
    if (Sender != this) {
        ClosePopup(0, true);
        MouseButtonHeld = false;
    }
}

bool TDCCustomChoiceEdit::WindowMessage(unsigned Msg, uintptr_t WParam, intptr_t LParam, intptr_t& Result)
{
    if (Msg == DCM_DROPDOWN && WParam == 0) {
        // Releases the pressed look of the button when the popup is closed.
        if (button_) button_->ResetState();
        return true;
    }
    return TDCParentEdit::WindowMessage(Msg, WParam, LParam, Result);
}

bool TDCCustomChoiceEdit::event(QEvent* Event)
{
    return TDCParentEdit::event(Event);
}

void TDCCustomChoiceEdit::focusInEvent(QFocusEvent* Event)
{
    TDCParentEdit::focusInEvent(Event);
    if (drawStyle_ == fsFlat) SetHot(true);
}

bool TDCCustomChoiceEdit::Exit()
{
    ClosePopup(0, true);
    // ErrorShown still holds the result of the previous exit here, so an edit already showing an
    // error keeps its hot frame. If the base refuses this exit, focusInEvent makes the frame hot
    // again.
    if (drawStyle_ == fsFlat && !ErrorShown) SetHot(false);
    return TDCParentEdit::Exit();
}

void TDCCustomChoiceEdit::KeyDown(std::uint16_t& Key, TShiftState Shift)
{
    TDCParentEdit::KeyDown(Key, Shift);
    // VK_F1 + 1 is F2, accepted without modifiers. The base runs first, so a handler that sets Key
    // to 0 prevents the drop-down.
    if (Key == VK_F1 + 1 && (Shift & ssKeyMask) == 0) DropDownByKey();
}

void TDCCustomChoiceEdit::ForwardToForm(int QtKey)
{
    QWidget* form = window();
    // An edit that is itself the window would receive its own key again and recurse.
    if (!form || form == this) return;
    QKeyEvent key(QEvent::KeyPress, QtKey, Qt::NoModifier);
    QCoreApplication::sendEvent(form, &key);
}

void TDCCustomChoiceEdit::KeyPress(char& Key)
{
    TDCParentEdit::KeyPress(Key);
    if (Key == 13 || Key == 27) {
        ForwardToForm(Key == 13 ? Qt::Key_Return : Qt::Key_Escape);
        // The form has had the key, so QLineEdit must not handle it as well. A handler that
        // cleared it in the base call keeps it from the form too.
        Key = 0;
    }
}

void TDCCustomChoiceEdit::PaintFrame(QPainter& p, bool Active)
{
    const QRect r = rect();
    const TColor editColour = QColorToColor(palette().color(QPalette::Base));
    const int border = BorderWidth();
    if (CheckBoxVisible()) {
        if (TextLeft == 0) UpdateFrameLayout();
        const int ch = std::max(ClientHeight(), 1);
        // The glyph is composed off screen on the edit's colour, so its transparent pixels show
        // that colour and cover what QLineEdit painted beneath.
        QImage check(checkGlyph_.Width() + 2, ch, QImage::Format_RGB32);
        check.fill(ColorToQColor(editColour));
        {
            QPainter cp(&check);
            TCanvas canvas(&cp);
            TBitmap glyph;
            const TColor key = checkGlyph_.TransparentColor();
            if (isEnabled()) glyph.SetImage(checkGlyph_.Image(), pf24bit);
            else ApplyBitmapEffect(&checkGlyph_, &glyph, beDisabled, key);
            // Centres the glyph vertically: 13 high in a client height of 17 starts at 2. A glyph
            // that is too tall starts at 0 and is cut off.
            const int y = glyph.Height() < ch ? (ch - glyph.Height()) / 2 : 0;
            DrawBitmapKeyed(&canvas, 1, y, &glyph, key);
        }
        p.drawImage(border, border, check, 0, 0, check.width(), std::min(check.height(), height() - border));
    }
    PaintFrameExtras(p);
    if (!Active) return;
    // The button's area is clipped out so the frame cannot paint over it; the clip is lifted again
    // before the button draws itself.
    if (button_) p.setClipRegion(QRegion(r) - QRegion(qrect(button_->GetBoundsRect())));
    const int buttonLeft = button_ ? button_->Left : r.width() - 2;
    switch (drawStyle_) {
    case fcsNormal: {
        QRect e = r;
        DrawEdge(p, e, EDGE_SUNKEN, BF_RECT);
        break;
    }
    case fsFlat:
        if (hasFocus() || hot_) {
            QRect e = r;
            // BF_ADJUST shrinks e past the outer edge, so the lines that follow are drawn inside
            // it.
            DrawEdge(p, e, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
            p.fillRect(QRect(e.left(), e.top(), 1, e.height()), ColorToQColor(clBtnFace));
            p.fillRect(QRect(e.left(), e.top(), e.width(), 1), ColorToQColor(clBtnFace));
            DrawEdge(p, e, BDR_SUNKENINNER, BF_BOTTOMRIGHT);
            if (button_) p.fillRect(QRect(buttonLeft - 1, e.top(), 1, e.height() - 1), ColorToQColor(clBtnFace));
        } else {
            if (button_) p.fillRect(QRect(buttonLeft - 1, 2, 1, r.height() - 4), ColorToQColor(clWindow));
            FrameRectColor(p, r, clBtnFace);
            FrameRectColor(p, r.adjusted(1, 1, -1, -1), clBtnFace);
        }
        break;
    case fsNone: break;
    case fsSingle: {
        QRect e = r;
        DrawEdge(p, e, BDR_SUNKENINNER, BF_TOPLEFT);
        DrawEdge(p, e, BDR_RAISEDOUTER, BF_BOTTOMRIGHT);
        // One pixel of edge and two rings in the edit's colour fill the 3 pixels that BorderWidth
        // reports for this style.
        FrameRectColor(p, r.adjusted(1, 1, -1, -1), editColour);
        FrameRectColor(p, r.adjusted(2, 2, -2, -2), editColour);
        break;
    }
    }
    p.setClipping(false);
    if (button_) button_->Paint(p);
}

void TDCCustomChoiceEdit::paintEvent(QPaintEvent* Event)
{
    // QLineEdit paints first, so the frame, glyph and button lie on top of its text and
    // background.
    TDCParentEdit::paintEvent(Event);
    QPainter p(this);
    PaintFrame(p, true);
}

void TDCCustomChoiceEdit::resizeEvent(QResizeEvent* Event)
{
    TDCParentEdit::resizeEvent(Event);
    // Goes before the layout, because it moves the button to the new right edge and restores one
    // dropped at a smaller width.
    if (showButton_) ArrangeChoiceButton(buttonKind_);
    UpdateFrameLayout();
}

void TDCCustomChoiceEdit::HitTest(QPoint At)
{
    // The same conditions as CheckBoxVisible plus the position: a glyph of 13 with a border of 2
    // takes x from 0 to 14. These flags steer the mouse handlers, so HitTest has to run before
    // they are read.
    MouseOverCheck = showCheckBox_ && !checkGlyph_.Empty() && At.x() < checkGlyph_.Width() + BorderWidth() &&
                     width() - checkGlyph_.Width() >= ButtonAreaWidth();
    MouseOverButton = button_ && At.x() >= width() - button_->GetWidth() - 2;
    setCursor(MouseOverCheck || MouseOverButton ? Qt::ArrowCursor : Qt::IBeamCursor);
}

bool TDCCustomChoiceEdit::ButtonMouse(int X, int Y)
{
    if (!button_ || !MouseOverButton) return false;
    setFocus(Qt::MouseFocusReason);
    if (!button_) return false;  // the focus change may have closed things
    const bool repainted = button_->HandleMouse(X, Y, MouseButtonHeld, false);
    // True tells the caller that the button took the click, which keeps it from QLineEdit. button_
    // is tested once more because its click handler may have removed it.
    return repainted && button_ && button_->ContainsPoint(X, Y);
}

void TDCCustomChoiceEdit::mousePressEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton) {
        TDCParentEdit::mousePressEvent(Event);
        return;
    }
    const QPoint at = Event->position().toPoint();
    HitTest(at);
    MouseButtonHeld = true;
    if (MouseOverCheck) {
        setFocus(Qt::MouseFocusReason);
        if (hasFocus()) CheckBoxClick();
        TDCParentEdit::mousePressEvent(Event);
        return;
    }
    if (ButtonMouse(at.x(), at.y())) return;
    TDCParentEdit::mousePressEvent(Event);
}

void TDCCustomChoiceEdit::mouseDoubleClickEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton) {
        TDCParentEdit::mouseDoubleClickEvent(Event);
        return;
    }
    const QPoint at = Event->position().toPoint();
    HitTest(at);
    MouseButtonHeld = true;
    if (MouseOverCheck) {
        setFocus(Qt::MouseFocusReason);
        if (hasFocus()) CheckBoxClick();
        return;
    }
    // Where the edit allows it, a double click on the text opens the drop-down instead of
    // selecting a word.
    if (!MouseOverButton && DoubleClickToggles()) {
        DropDownByKey();
        return;
    }
    if (ButtonMouse(at.x(), at.y())) return;
    TDCParentEdit::mouseDoubleClickEvent(Event);
}

void TDCCustomChoiceEdit::mouseReleaseEvent(QMouseEvent* Event)
{
    if (Event->button() == Qt::LeftButton) {
        // Cleared even when the edit has lost the focus, whereas the button hears of the release
        // only while the edit has it.
        MouseButtonHeld = false;
        const QPoint at = Event->position().toPoint();
        if (hasFocus() && button_) button_->HandleMouse(at.x(), at.y(), false, false);
    }
    TDCParentEdit::mouseReleaseEvent(Event);
}

void TDCCustomChoiceEdit::mouseMoveEvent(QMouseEvent* Event)
{
    const QPoint at = Event->position().toPoint();
    HitTest(at);
    if (drawStyle_ == fsFlat) SetHot(true);
    if (button_) button_->HandleMouse(at.x(), at.y(), MouseButtonHeld, true);
    TDCParentEdit::mouseMoveEvent(Event);
}

void TDCCustomChoiceEdit::enterEvent(QEnterEvent* Event)
{
    TDCParentEdit::enterEvent(Event);
    if (IsAnyControlDragging()) return;  // a drag passing over the edit is no hover
    // The button was let go outside the edit, so the missed release is passed on now; otherwise
    // the drawn button would stay pressed.
    if (MouseButtonHeld && !(QApplication::mouseButtons() & Qt::LeftButton)) {
        MouseButtonHeld = false;
        const QPoint at = Event->position().toPoint();
        if (button_) button_->HandleMouse(at.x(), at.y(), false, false);
    }
    if (drawStyle_ == fsFlat) SetHot(true);
}

void TDCCustomChoiceEdit::leaveEvent(QEvent* Event)
{
    TDCParentEdit::leaveEvent(Event);
    if (IsAnyControlDragging()) return;
    // The point (-1, -1) lies outside the edit, which tells the button that the mouse has gone.
    if (button_) button_->HandleMouse(-1, -1, false, true);
    // A focused edit keeps its hot frame after the mouse has left; Exit takes it away.
    if (!hasFocus()) SetHot(false);
}

void TDCCustomChoiceEdit::changeEvent(QEvent* Event)
{
    TDCParentEdit::changeEvent(Event);
    if (Event->type() == QEvent::EnabledChange && button_) {
        // The drawn button is not a child widget, so Qt does not pass the enabled state on to it.
        button_->SetEnabled(isEnabled());
        update();
    }
}
