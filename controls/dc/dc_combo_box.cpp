/*
 * Runs a combo box on top of the choice edit: a text field bound to a list of items, in simple,
 * editable and list-only styles. The value is the pair of text and itemIndex_, where -1 means that
 * the text is tied to no item, and SetItemAndText moves both together. The list opens and closes
 * through the DCM_DROPDOWN message, which WindowMessage turns into openList or closeList. Keys
 * pass KeyDown and KeyPress first, and keyPressEvent completes the text once the edit has taken
 * the character. OldText and OldIndex hold the value that Escape brings back; they are taken on
 * focus entry and again when a list choice is accepted.
 */
#include "controls/dc/dc_combo_box.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

#include "controls/dc/dc_popup_window.h"
#include "platform/core/sysutils.h"
#include "platform/ui/graphics/draw_text.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/window_message.h"

TDCCustomComboBox::TDCCustomComboBox(QWidget* Parent) : TDCCustomChoiceEdit(Parent)
{
    SetButtonKind(1);
    // In a constructor this call resolves to this class's version, so an override in a derived
    // class does not run here.
    SetupChoiceButton();
}

TDCCustomComboBox::~TDCCustomComboBox()
{
    // Only a list that is still open is left here: closeList clears list_ before it hands the list
    // to deleteLater, so no list is deleted twice.
    delete list_;
    list_ = nullptr;
}

void TDCCustomComboBox::SetStyle(TComboBoxStyle Value)
{
    if (Value == style_) return;
    style_ = Value;
    SetChoiceButtonVisible(Value != csSimple);
    if (Value == csDropDownList) {
        // itemIndex_ stays as it was, so the next paintListField writes the text of that item back
        // if the index is in range.
        SetText("");
        setCursor(Qt::ArrowCursor);
    }
    ArrangeChoiceButton(ButtonKind());
    UpdateFrameLayout();
    update();
}

// An index out of range is stored as given and empties the text. The early return needs both index
// and text to match: with index 2 and a changed text, SetItemIndex(2) restores the item's text and
// fires OnIndexChange again.
void TDCCustomComboBox::SetItemIndex(int Index)
{
    const std::string s = Index >= 0 && Index < items_.Count() ? items_[Index] : std::string();
    if (Index == itemIndex_ && Text() == s) return;
    itemIndex_ = Index;
    SetText(s);
    if (OnIndexChange) OnIndexChange();
    update();
}

// A negative SelStart removes the selection, and a SelEnd that is negative or too large means the
// end of the text. For "Paris", (0, -1) selects all five characters, while (0, 0) selects nothing
// and puts the cursor at the start.
void TDCCustomComboBox::selectText(int SelStart, int SelEnd)
{
    const int len = int(text().size());
    if (SelStart < 0) {
        deselect();
        return;
    }
    if (SelEnd < 0 || SelEnd > len) SelEnd = len;
    SelStart = std::min(SelStart, len);
    if (SelEnd <= SelStart) {
        deselect();
        setCursorPosition(SelStart);
    } else {
        setSelection(SelStart, SelEnd - SelStart);
    }
}

// The order matters: SetItemIndex overwrites the text with the item's own, so S is set after it,
// and the selection comes last because setting the text resets it. When text and index already
// match, nothing happens and the selection stays as it is.
void TDCCustomComboBox::SetItemAndText(const std::string& S, int Index, int SelStart, int SelEnd)
{
    if (Text() == S && Index == itemIndex_) return;
    SetItemIndex(Index);
    SetText(S);
    selectText(SelStart, SelEnd);
}

// Compares without regard to case and returns the first match, or -1. With the items "Oslo" and
// "Paris", the text "par" gives 1 as a prefix and -1 as a whole. An empty text matches the first
// item as a prefix, but only an empty item as a whole.
int TDCCustomComboBox::FindItem(bool Prefix) const
{
    const std::string t = AnsiUpperCase(Text());
    for (int i = 0; i < items_.Count(); ++i) {
        const std::string item = items_[i];
        if (item.size() < t.size() || (!Prefix && item.size() != t.size())) continue;
        if (AnsiUpperCase(item.substr(0, t.size())) == t) return i;
    }
    return -1;
}

// Empties the items only; the text and itemIndex_ keep their values.
void TDCCustomComboBox::Clear()
{
    items_.Clear();
}

void TDCCustomComboBox::DrawItemBitmap(int Index)
{
    if (!OnDrawBitmap || CheckGlyph().Empty()) return;
    TBitmap& glyph = CheckGlyph();
    const int w = glyph.Width(), h = glyph.Height();
    glyph.Canvas()->Brush.Color = clWindow;
    glyph.Canvas()->FillRect({0, 0, w, h});
    OnDrawBitmap(this, {0, 0, w, h}, Index, glyph);
    // This runs on each paint, so the layout is redone only if the handler changed the glyph's
    // size.
    if (glyph.Width() != w || glyph.Height() != h) UpdateFrameLayout();
}

void TDCCustomComboBox::DropDown()
{
    if (OnDropDown) OnDropDown();
}

void TDCCustomComboBox::UpdateErrorHint()
{
    if (ErrorCode == kErrNotValidValue) ErrorHint = SNotValidValue;
    else ErrorHint.clear();
    TDCCustomChoiceEdit::UpdateErrorHint();
}

// Cancelling keeps the text and only drops the selection. Accepting takes the highlighted row, or
// keeps the text with index -1 if there is none, and makes the result the value a later Escape
// returns to. The row is read before the base call because closeList sets list_ to null.
void TDCCustomComboBox::ClosePopup(int Mode, bool Sync)
{
    if (Mode == 0) {
        if (hasSelectedText()) setCursorPosition(cursorPosition());
    } else if (Mode == 1) {
        std::string s = Text();
        int index = -1;
        if (list_ && list_->currentRow() >= 0 && list_->currentRow() < items_.Count()) {
            index = list_->currentRow();
            s = items_[index];
        }
        SetItemAndText(s, index, -1, 0);
        OldText = Text();
        OldIndex = itemIndex_;
    }
    TDCCustomChoiceEdit::ClosePopup(Mode, Sync);
}

int TDCCustomComboBox::ButtonAreaWidth()
{
    return style_ == csDropDownList ? 2 : TDCCustomChoiceEdit::ButtonAreaWidth();
}

void TDCCustomComboBox::SetupChoiceButton()
{
    if (!ChoiceButton()) return;
    // The base's DoubleClickToggles tests for this kind, so setting it also enables the
    // double-click toggle in the editable styles.
    ChoiceButton()->Kind = kCheckButton;
    ChoiceButton()->Invalidate();
}

void TDCCustomComboBox::ChoiceButtonClick()
{
    TDCCustomChoiceEdit::ChoiceButtonClick();
    if (DroppedDown) ClosePopup(0, true);
    else SendMessage(this, DCM_DROPDOWN, 1, 0);
}

// Checks only an editable field that is not already marked invalid. Text made up of blanks counts
// as empty, and the empty check comes first. In the list-only style a non-empty text with index -1
// is not a valid value. The base runs last and receives the result.
void TDCCustomComboBox::ValidateValue(bool& Invalid)
{
    if (CanEdit() && !Invalid) {
        const bool empty = Trim(Text()).empty();
        if (!CanEmpty && empty) {
            Invalid = true;
            ErrorCode = kErrEmptyValue;
        } else if (style_ == csDropDownList && itemIndex_ == -1 && !empty) {
            Invalid = true;
            ErrorCode = kErrNotValidValue;
        }
    }
    TDCCustomChoiceEdit::ValidateValue(Invalid);
}

void TDCCustomComboBox::CancelMode(QWidget* Sender)
{
    // A press on the list or one of its child widgets must not cancel, or the list would close
    // before the mouse release could accept the row.
    if (Sender == this || (list_ && (Sender == list_ || list_->isAncestorOf(Sender)))) return;
    TDCCustomChoiceEdit::CancelMode(Sender);
}

void TDCCustomComboBox::openList()
{
    if (DroppedDown) return;
    if (style_ == csDropDownList) update();
    savedHint_ = toolTip();
    setToolTip(QString());
    // Runs before the list is filled, so an OnDropDown handler can still change the items shown.
    DropDown();
    list_ = new TDCPopupListBox(this);
    list_->Placement = 1;
    list_->SetFrameStyle(DrawStyle() == fsFlat || DrawStyle() == fsSingle ? 2 : 1);
    list_->SetBounds(0, 0, DropDownWidth != 0 ? DropDownWidth : width(), 10);
    if (OnMeasureItem) list_->OnMeasureItem = [this](QListWidget*, int i, int& h) { OnMeasureItem(this, i, h); };
    if (ItemHeight > 0) list_->ItemHeight = ItemHeight;
    for (int i = 0; i < items_.Count(); ++i) list_->addItem(QStr(items_[i]));
    list_->OnDrawItem = OnDrawItem;
    list_->OnLeftMouseUp = [this] { ClosePopup(1, true); };
    // The index is kept only if its item still equals the text, ignoring case; otherwise the whole
    // text is looked up. Text typed in full thus finds its row, and text without a match gives -1,
    // which leaves no row current.
    if (!(itemIndex_ >= 0 && itemIndex_ < items_.Count() && AnsiSameText(items_[itemIndex_], Text())))
        itemIndex_ = FindItem(false);
    list_->setCurrentRow(itemIndex_);
    selectAll();
    list_->Popup();
    if (itemIndex_ >= 0) list_->scrollToItem(list_->item(itemIndex_));
    DroppedDown = true;
}

void TDCCustomComboBox::closeList()
{
    if (!DroppedDown) return;
    // Cleared first, so a nested call during the steps below returns at once.
    DroppedDown = false;
    // The list may be closing from its own mouse handler: it goes once that handler is done.
    TDCPopupListBox* list = list_;
    list_ = nullptr;
    if (list) {
        list->hide();
        list->OnLeftMouseUp = nullptr;
        list->deleteLater();
    }
    if (ChoiceButton()) ChoiceButton()->ResetState();
    setToolTip(savedHint_);
    update();
}

bool TDCCustomComboBox::WindowMessage(unsigned Msg, uintptr_t WParam, intptr_t LParam, intptr_t& Result)
{
    if (Msg == DCM_DROPDOWN) {
        if (WParam == 1) openList();
        else if (WParam == 0) closeList();
        // Counts as handled for other WParam values too, which do nothing.
        return true;
    }
    return TDCCustomChoiceEdit::WindowMessage(Msg, WParam, LParam, Result);
}

// Each branch calls OnKeyDown itself and reads Key again afterwards, because the handler may
// change or zero it. The branches that finish the key set it to 0; Delete leaves it for the edit.
void TDCCustomComboBox::KeyDown(std::uint16_t& Key, TShiftState Shift)
{
    const bool arrows = Key == VK_UP || Key == VK_DOWN;
    if (DroppedDown && list_ && (arrows || Key == VK_PRIOR || Key == VK_NEXT)) {
        if (OnKeyDown) OnKeyDown(Key, Shift);
        if (list_->currentRow() < 0) {
            // With no current row, any of the four keys goes to the first row.
            list_->setCurrentRow(0);
        } else if (Key != 0) {
            const int qt = Key == VK_UP ? Qt::Key_Up : Key == VK_DOWN ? Qt::Key_Down
                           : Key == VK_PRIOR ? Qt::Key_PageUp : Key == VK_NEXT ? Qt::Key_PageDown : 0;
            if (qt != 0) {
                QKeyEvent e(QEvent::KeyPress, qt, Qt::NoModifier);
                // The list moves its own row, so paging follows its visible height; the new row is
                // then copied into the edit.
                QCoreApplication::sendEvent(list_, &e);
            }
        }
        const int row = list_->currentRow();
        if (row >= 0 && row < items_.Count()) SetItemAndText(items_[row], row, -1, 0);
        Key = 0;
        return;
    }
    if (!DroppedDown && Key == VK_DOWN && (Shift & ssAlt) && style_ != csSimple) {
        if (OnKeyDown) OnKeyDown(Key, Shift);
        if (Key != 0) DropDownByKey();
        Key = 0;
        return;
    }
    if (!DroppedDown && arrows) {
        const std::uint16_t original = Key;
        if (OnKeyDown) OnKeyDown(Key, Shift);
        if (!ReadOnly() && Key != 0) {
            const int current = itemIndex_ != -1 ? itemIndex_ : FindItem(false);
            // Without a match current is -1, so Down gives 0 and Up gives max(-2, 0), also 0. Past
            // the last item nothing changes: with three items, Down on index 2 gives 3, which the
            // next test rejects.
            const int next = std::max(current + (original == VK_UP ? -1 : 1), 0);
            if (next < items_.Count()) SetItemAndText(items_[next], next, -1, 0);
        }
        Key = 0;
        return;
    }
    if (Key == VK_DELETE) {
        if (OnKeyDown) OnKeyDown(Key, Shift);
        // The text will no longer be that item's. In the list-only style the next paintListField
        // empties the field because of this.
        if (Key != 0 && !ReadOnly()) itemIndex_ = -1;
        return;  // on to the edit
    }
    TDCCustomChoiceEdit::KeyDown(Key, Shift);
}

void TDCCustomComboBox::KeyPress(char& Key)
{
    typed_ = 0;
    if (DroppedDown && (Key == 13 || Key == 27)) {
        ClosePopup(Key == 13 ? 1 : 0, true);
        // Enter and Escape are used up by the open list and do not reach the base handling.
        Key = 0;
        return;
    }
    // With the list closed, Escape restores the saved value and selects all of it before the base
    // sees the key.
    if (Key == 27) SetItemAndText(OldText, OldIndex, 0, -1);
    TDCCustomChoiceEdit::KeyPress(Key);
    if (Key == 0 || Key == 13 || Key == 27) return;
    if (style_ == csDropDownList) {
        if (!ReadOnly() && Key != 8) listOnlyChar(Key);
        Key = 0;
        return;
    }
    itemIndex_ = -1;
    // Passes the character to keyPressEvent, which can complete the text only after the edit has
    // inserted it.
    typed_ = Key;
}

// Goes to the next item that starts with exactly this character, case included, beginning after
// the current one and wrapping round. With three items, index 2 continues at (2 + 1 + 3) % 3 = 0,
// and index -1 also starts at 0. An empty list skips the loop, so there is no division by zero.
void TDCCustomComboBox::listOnlyChar(char C)
{
    const int n = items_.Count();
    for (int step = 1; step <= n; ++step) {
        const int i = (itemIndex_ + step + n) % n;
        const std::string item = items_[i];
        if (!item.empty() && item[0] == C) {
            SetItemAndText(item, i, 0, 0);
            if (list_) list_->setCurrentRow(i);
            return;
        }
    }
}

void TDCCustomComboBox::keyPressEvent(QKeyEvent* Event)
{
    typed_ = 0;
    if (style_ == csDropDownList) {
        // No editing in the list-only field: keys and characters go to the combo's own handling.
        TDCCustomChoiceEdit::keyPressEvent(Event);
        return;
    }
    TDCCustomChoiceEdit::keyPressEvent(Event);
    const char c = typed_;
    typed_ = 0;
    if (c == 0 || c == 8) return;
    const std::string t = Text();
    // Completion starts once the text is longer than two. Typing "par" with an item "Paris" shows
    // "Paris" with "is" selected, so the next character replaces the completed part. Backspace was
    // filtered out above, or it would bring the deleted ending straight back.
    if (t.size() > 2 && !ReadOnly()) {
        const int i = FindItem(true);
        if (i >= 0) SetItemAndText(items_[i], i, int(t.size()), int(items_[i].size()));
        update();
    }
    if (list_) list_->setCurrentRow(itemIndex_);
}

void TDCCustomComboBox::wheelEvent(QWheelEvent* Event)
{
    const int delta = Event->angleDelta().y();
    if (DroppedDown && list_) {
        list_->WheelRows(delta);
    } else {
        // One wheel notch is 120: up goes to the previous item, down to the next. A step that
        // would leave the range is ignored, not clamped, so 240 at index 1 changes nothing.
        const int next = itemIndex_ - delta / 120;
        if (next >= 0 && next < items_.Count()) SetItemIndex(next);
    }
    Event->accept();
}

void TDCCustomComboBox::focusInEvent(QFocusEvent* Event)
{
    OldText = Text();
    OldIndex = itemIndex_;
    TDCCustomChoiceEdit::focusInEvent(Event);
    update();
}

void TDCCustomComboBox::focusOutEvent(QFocusEvent* Event)
{
    TDCCustomChoiceEdit::focusOutEvent(Event);
    // Ties typed text to its item again after KeyPress has set the index to -1. The field is
    // assigned directly, so OnIndexChange does not fire.
    itemIndex_ = FindItem(false);
}

void TDCCustomComboBox::mousePressEvent(QMouseEvent* Event)
{
    if (Event->button() == Qt::LeftButton) {
        const QPoint at = Event->position().toPoint();
        // Updates MouseOverCheck and MouseOverButton, which the tests below rely on.
        HitTest(at);
        if (style_ == csDropDownList && !MouseOverCheck && !MouseOverButton) {
            setFocus(Qt::MouseFocusReason);
            DropDownByKey();
            return;
        }
        // A click into an edit-style combo that did not have the focus selects all its text.
        if (style_ != csDropDownList && !hasFocus() && !MouseOverCheck && !MouseOverButton) {
            setFocus(Qt::MouseFocusReason);
            selectAll();
            // The base handler is skipped because a line edit's own press would move the cursor
            // and drop the selection, so the held state is set here.
            MouseButtonHeld = true;
            return;
        }
    }
    TDCCustomChoiceEdit::mousePressEvent(Event);
}

// The second press of a quick pair arrives as a double click, so the list-only field treats it
// like a single press.
void TDCCustomComboBox::mouseDoubleClickEvent(QMouseEvent* Event)
{
    if (Event->button() == Qt::LeftButton && style_ == csDropDownList) {
        HitTest(Event->position().toPoint());
        if (!MouseOverCheck && !MouseOverButton) {
            setFocus(Qt::MouseFocusReason);
            DropDownByKey();
            return;
        }
    }
    TDCCustomChoiceEdit::mouseDoubleClickEvent(Event);
}

bool TDCCustomComboBox::DoubleClickToggles() const
{
    return style_ != csDropDownList && TDCCustomChoiceEdit::DoubleClickToggles();
}

// Draws the list-only field in place of the line edit. In the flat style, a width of 120 with a
// 16-pixel button and no check glyph gives a right edge of 120 - 16 - 1 = 103, and the inset of 3
// leaves 3 to 100 for the content.
void TDCCustomComboBox::paintListField(QPainter& p)
{
    TRect r{0, 0, width(), height()};
    if (CheckBoxVisible()) r.Left += CheckGlyph().Width() + 2;
    if (ChoiceButton()) r.Right -= ChoiceButton()->GetWidth() + (DrawStyle() == fsFlat ? 1 : 0);
    switch (DrawStyle()) {
    case fsNone: r = {r.Left, r.Top + 1, r.Right - 1, r.Bottom - 1}; break;
    case fsSingle: r = {r.Left + 2, r.Top + 2, r.Right - 3, r.Bottom - 2}; break;
    default: r = {r.Left + 3, r.Top + 3, r.Right - 3, r.Bottom - 3}; break;
    }
    TCanvas canvas(&p);
    canvas.Brush.Color = QColorToColor(palette().color(QPalette::Base));
    canvas.FillRect({r.Left - 1, r.Top - 1, r.Right + 1, r.Bottom + 1});
    canvas.Font = Font;
    const bool selected = hasFocus() && !DroppedDown;
    if (selected) {
        canvas.Brush.Color = clHighlight;
        canvas.FillRect(r);
        canvas.Font.Color = clHighlightText;
        QPen pen(ColorToQColor(clHighlightText), 1, Qt::DotLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1));
    }
    const std::string s = itemIndex_ >= 0 && itemIndex_ < items_.Count() ? items_[itemIndex_] : std::string();
    // In this style the item decides the text, so any other text is replaced at paint time.
    if (Text() != s) SetText(s);
    if (OnDrawText) {
        // The handler draws instead of the default text, on a background and with a font colour
        // already set for the highlight.
        OnDrawText(canvas, this, itemIndex_, r);
        return;
    }
    canvas.Brush.Style = bsClear;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    unsigned flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    if (Alignment() == taCenter) flags |= DT_CENTER;
    else if ((Alignment() == taRightJustify) != rtl) flags |= DT_RIGHT;
    const int up = DrawStyle() == fsSingle ? 0 : 1;
    TRect t{r.Left + 1, r.Top + 1 - up, r.Right - 1, r.Bottom - 1 - up};
    DrawText(canvas, s, t, flags);
}

void TDCCustomComboBox::paintEvent(QPaintEvent* Event)
{
    // Runs before anything is painted, so the glyph width that paintListField uses is already the
    // one for the current item.
    DrawItemBitmap(itemIndex_);
    if (style_ != csDropDownList) {
        TDCCustomChoiceEdit::paintEvent(Event);
        return;
    }
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
    paintListField(p);
    PaintFrame(p, true);
}
