/*
 * Implements a list box whose items carry a check state and an enabled flag, shown as check boxes,
 * radio buttons or check marks. Both values live in the list items' own data, so they follow an
 * item when the string adapter moves it. Keyboard, mouse, streaming and storage all reach
 * SetState, which keeps the radio rule, repaints and reports the change. Painting picks a cell
 * from one image that is drawn once and shared. Two helper functions turn the streamed value list
 * into text and back.
 */
#include "controls/rx/rx_check_list_box.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cctype>

#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"
#include "platform/ui/graphics/graphics.h"
#include "platform/ui/qt_text.h"

namespace {

// Separate data roles beside Qt::UserRole, which ItemData uses, so the three values of an item
// never overwrite each other.
constexpr int kStateRole = Qt::UserRole + 41;
constexpr int kEnabledRole = Qt::UserRole + 42;
constexpr int kCellW = 16, kCellH = 13;

// Draws one cell of the shared image. Columns 0 to 2 are the enabled states and 3 to 5 the
// disabled ones, so column 4 is state 1, disabled. The row selects the kind, and CheckImageIndex
// must follow the same order.
void drawCell(QPainter& p, int col, int row)
{
    const bool enabled = col < 3;
    const int state = col % 3;
    const QColor ink = enabled ? QColor(0, 0, 0) : QColor(128, 128, 128);
    const QColor face = enabled ? QColor(255, 255, 255) : QColor(212, 208, 200);
    const QRect cell(col * kCellW, row * kCellH, kCellW, kCellH);
    // Save and restore keep the translation, pens and antialiasing of one cell from leaking into
    // the next.
    p.save();
    p.translate(cell.topLeft());
    auto tick = [&](QColor c) {
        p.setPen(QPen(c, 2));
        p.drawLine(4, 6, 6, 9);
        p.drawLine(6, 9, 11, 3);
    };
    const QColor grayInk = enabled ? QColor(128, 128, 128) : QColor(170, 170, 170);
    switch (row) {
    case 0:  // check boxes
        p.setPen(QColor(128, 128, 128));
        p.setBrush(state == cbGrayed ? QColor(212, 208, 200) : face);
        p.drawRect(2, 0, 12, 12);
        if (state == cbChecked) tick(ink);
        if (state == cbGrayed) tick(grayInk);
        break;
    case 1:  // radio buttons
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(128, 128, 128));
        p.setBrush(face);
        p.drawEllipse(QRectF(2.5, 0.5, 11, 11));
        if (state != cbUnchecked) {
            p.setPen(Qt::NoPen);
            p.setBrush(state == cbChecked ? ink : grayInk);
            p.drawEllipse(QRectF(5.5, 3.5, 5, 5));
        }
        break;
    // This kind has no frame, so an unchecked item leaves its cell transparent.
    default:  // check marks
        if (state == cbChecked) tick(ink);
        if (state == cbGrayed) tick(grayInk);
        break;
    }
    p.restore();
}

}  // namespace

const QImage& CheckImagesBitmap()
{
    // Built on the first call and kept for the life of the program: 6 by 3 cells of 16 by 13
    // pixels, 96 by 39 in all.
    static const QImage bitmap = [] {
        QImage img(6 * kCellW, 3 * kCellH, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 6; ++col) drawCell(p, col, row);
        return img;
    }();
    return bitmap;
}

int CheckImageIndex(TCheckBoxState State, TCheckKind Kind, bool Enabled)
{
    // Counts cells row by row, six to a row. Kind 1, disabled, state 2 gives 6 + 3 + 2 = 11, which
    // DrawCheckImage takes apart again as row 1, column 5.
    return int(Kind) * 6 + (Enabled ? 0 : 3) + int(State);
}

// ---------------------------------------------------------------------------------------------------------
std::string FilerListText(const std::vector<TFilerValue>& Values)
{
    // Writes values separated by single spaces, such as ('It''s' 1 True). Quotes inside a string
    // are doubled so that ParseFilerList can find its end; an empty list becomes ().
    std::string out = "(";
    for (size_t i = 0; i < Values.size(); ++i) {
        if (i) out += ' ';
        if (auto* s = std::get_if<std::string>(&Values[i])) {
            out += '\'';
            for (char c : *s) {
                if (c == '\'') out += '\'';
                out += c;
            }
            out += '\'';
        } else if (auto* n = std::get_if<int>(&Values[i])) {
            out += std::to_string(*n);
        } else {
            out += std::get<bool>(Values[i]) ? "True" : "False";
        }
    }
    return out + ")";
}

// Reads the form FilerListText writes and raises EReadError on anything else. Text after the
// closing bracket is not looked at.
std::vector<TFilerValue> ParseFilerList(const std::string& Text)
{
    auto bad = [] { return EReadError("Invalid property value"); };
    std::vector<TFilerValue> values;
    size_t i = 0;
    auto skip = [&] {
        while (i < Text.size() && std::isspace(static_cast<unsigned char>(Text[i]))) ++i;
    };
    skip();
    if (i >= Text.size() || Text[i] != '(') throw bad();
    ++i;
    for (;;) {
        skip();
        if (i >= Text.size()) throw bad();
        const char c = Text[i];
        if (c == ')') break;
        if (c == '\'') {
            std::string s;
            ++i;
            for (;;) {
                if (i >= Text.size()) throw bad();
                if (Text[i] == '\'') {
                    // A doubled quote stands for one quote inside the string. Two strings
                    // therefore need a space between them: 'a''b' reads as the single value a'b.
                    if (i + 1 < Text.size() && Text[i + 1] == '\'') {
                        s += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                s += Text[i++];
            }
            values.emplace_back(std::move(s));
        } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
            size_t end = i + 1;
            while (end < Text.size() && std::isdigit(static_cast<unsigned char>(Text[end]))) ++end;
            int n = 0;
            // Also rejects a lone minus sign, which passes the test above without any digit
            // following.
            if (!TryStrToInt(Text.substr(i, end - i), n)) throw bad();
            values.emplace_back(n);
            i = end;
        } else {
            size_t end = i;
            while (end < Text.size() && std::isalpha(static_cast<unsigned char>(Text[end]))) ++end;
            // Other characters, such as a comma, give an empty word here and end in the error
            // below.
            const std::string word = Text.substr(i, end - i);
            if (SameText(word, "True")) values.emplace_back(true);
            else if (SameText(word, "False")) values.emplace_back(false);
            else throw bad();
            i = end;
        }
    }
    return values;
}

// ---------------------------------------------------------------------------------------------------------
void TCheckListBoxStrings::check(int Index) const
{
    if (Index < 0 || Index >= GetCount()) Error("List index out of bounds (%d)", Index);
}

std::string TCheckListBoxStrings::Get(int Index) const
{
    check(Index);
    return StdStr(owner_.item(Index)->text());
}

int TCheckListBoxStrings::GetCount() const { return owner_.count(); }

TObject* TCheckListBoxStrings::GetObject(int Index) const
{
    // The object is kept as a plain integer in the item's data. Deleting an item does not delete
    // the object.
    return reinterpret_cast<TObject*>(owner_.ItemData(Index));
}

void TCheckListBoxStrings::PutObject(int Index, TObject* AObject)
{
    owner_.SetItemData(Index, reinterpret_cast<std::intptr_t>(AObject));
}

void TCheckListBoxStrings::Put(int Index, const std::string& S)
{
    check(Index);
    owner_.item(Index)->setText(QStr(S));
}

void TCheckListBoxStrings::Insert(int Index, const std::string& S)
{
    // Index may equal the count, which appends; the other methods need an existing item.
    if (Index < 0 || Index > GetCount()) Error("List index out of bounds (%d)", Index);
    owner_.insertItem(Index, QStr(S));
}

void TCheckListBoxStrings::Delete(int Index)
{
    check(Index);
    // takeItem hands the item over to the caller, so it must be deleted here. Its state and
    // enabled flag go with it.
    delete owner_.takeItem(Index);
}

void TCheckListBoxStrings::Clear() { owner_.clear(); }

void TCheckListBoxStrings::Exchange(int Index1, int Index2)
{
    check(Index1);
    check(Index2);
    if (Index1 == Index2) return;
    // The higher item is taken first so that the lower index stays valid, and the lower place is
    // filled first so that hi is right again. Exchanging 1 and 3 in A B C D goes through A C and A
    // D C to A D C B.
    const int lo = std::min(Index1, Index2), hi = std::max(Index1, Index2);
    // Items move whole, so text, data, state and enabled flag travel together.
    QListWidgetItem* high = owner_.takeItem(hi);
    QListWidgetItem* low = owner_.takeItem(lo);
    owner_.insertItem(lo, high);
    owner_.insertItem(hi, low);
}

void TCheckListBoxStrings::Move(int CurIndex, int NewIndex)
{
    if (CurIndex == NewIndex) return;
    check(CurIndex);
    check(NewIndex);
    QListWidgetItem* it = owner_.takeItem(CurIndex);
    // NewIndex is the final position, counted after the removal: moving 0 to 2 in A B C gives B C
    // A.
    owner_.insertItem(NewIndex, it);
}

// ---------------------------------------------------------------------------------------------------------
TRxCheckListBox::TRxCheckListBox(QWidget* Parent)
    : TRxCustomListBox(Parent), items_(std::make_unique<TCheckListBoxStrings>(*this)),
      link_(std::make_unique<TIniLink>())
{
    SetAutoScroll(true);
    // The callbacks capture this, so the link must not call them once the list box is gone; the
    // destructor detaches it from its storage first.
    link_->OnSave = [this](TObject*) { storageSave(); };
    link_->OnLoad = [this](TObject*) { storageLoad(); };
}

TRxCheckListBox::~TRxCheckListBox()
{
    link_->SetStorage(nullptr);
}

// Tells whether the row height may follow the check image. With a fixed owner-drawn style this
// holds only while no OnDrawItem handler is set.
bool TRxCheckListBox::fitsCheckImages() const
{
    return Style() == lbStandard || (Style() == lbOwnerDrawFixed && !OnDrawItem);
}

int TRxCheckListBox::GetItemHeight() const
{
    if (!fitsCheckImages()) return TRxCustomListBox::GetItemHeight();
    const int height = std::max(QFontMetrics(font()).height(), kCellHeight);
    // The stored height can enlarge a fixed owner-drawn row but never make it smaller than the
    // font or the check image.
    return Style() == lbOwnerDrawFixed ? std::max(height, StoredItemHeight()) : height;
}

int TRxCheckListBox::ItemTextWidth(int Index) const { return TRxCustomListBox::ItemTextWidth(Index) + CheckAreaWidth(); }

void TRxCheckListBox::DrawItem(int Index, TRect Rect, TOwnerDrawState State)
{
    // the selection colour stays off the check image
    if (layoutDirection() == Qt::RightToLeft)
        Rect.Right -= CheckAreaWidth();
    else
        Rect.Left += CheckAreaWidth();
    TRxCustomListBox::DrawItem(Index, Rect, State);
}

void TRxCheckListBox::DrawListItem(int Index, const TRect& Rect, TOwnerDrawState State)
{
    if (Index < count()) {
        const int area = CheckAreaWidth();
        // Rect has already been narrowed by DrawItem, so the check image goes just outside it.
        // With an area of 20 and a row from 0 to 200, Rect starts at 20 and the image gets 0 to
        // 20.
        const TRect check = layoutDirection() == Qt::RightToLeft ? TRect{Rect.Right, Rect.Top, Rect.Right + area, Rect.Bottom}
                                                                 : TRect{Rect.Left - area, Rect.Top, Rect.Left, Rect.Bottom};
        const bool enabled = ItemEnabled(Index);
        DrawCheckImage(check, storedState(Index), enabled);
        if (!enabled) Canvas().Font.Color = (State & odSelected) ? clInactiveCaptionText : clGrayText;
    }
    if (Style() != lbStandard || !OnDrawItem) {
        TRxCustomListBox::DrawListItem(Index, Rect, State);
        return;
    }
    // A standard check list box never calls OnDrawItem: it is held aside while the base draws.
    TDrawItemEvent held = std::move(OnDrawItem);
    OnDrawItem = nullptr;
    try {
        TRxCustomListBox::DrawListItem(Index, Rect, State);
    } catch (...) {
        // The handler is put back on failure too; otherwise one exception while drawing would
        // remove it for good.
        OnDrawItem = std::move(held);
        throw;
    }
    OnDrawItem = std::move(held);
}

void TRxCheckListBox::DrawCheckImage(const TRect& R, TCheckBoxState State, bool Enabled)
{
    QPainter* p = Canvas().Painter();
    if (!p) return;
    // The cells are transparent around their shapes, so the background is cleared first or an
    // earlier state would show through.
    p->fillRect(QRect(R.Left, R.Top, R.Width(), R.Height()), palette().color(QPalette::Base));
    const int cell = CheckImageIndex(State, CheckKind(), Enabled);
    // Cell 11 is column 5, row 1, so its source starts at (80, 13). The cell is centred in R, two
    // pixels in when R is 20 wide.
    const QRect source((cell % 6) * kCellW, (cell / 6) * kCellH, kCellW, kCellH);
    p->drawImage(QPoint(R.Left + (R.Width() - kCellW) / 2, R.Top + (R.Height() - kCellH) / 2), CheckImagesBitmap(), source);
}

// The checked way to an item: a bad index raises here instead of giving a null pointer to the
// caller.
QListWidgetItem* TRxCheckListBox::itemAt(int Index) const
{
    if (Index < 0 || Index >= count())
        throw EStringListError(Format("List index out of bounds (%d)", Index));
    return item(Index);
}

// Returns the state as stored, also in radio mode, where State reports gray as unchecked. The
// index is not checked, so callers must pass a valid one.
TCheckBoxState TRxCheckListBox::storedState(int Index) const
{
    const QVariant v = item(Index)->data(kStateRole);
    return v.isValid() ? TCheckBoxState(v.toInt()) : cbUnchecked;
}

// Stores without repainting, without the radio rule and without an event; SetState adds these.
void TRxCheckListBox::storeState(int Index, TCheckBoxState Value)
{
    itemAt(Index)->setData(kStateRole, int(Value));
}

void TRxCheckListBox::invalidateItem(int Index)
{
    viewport()->update(visualItemRect(item(Index)));
}

void TRxCheckListBox::SetItems(const TStrings& Value)
{
    setUpdatesEnabled(false);
    try {
        items_->Assign(&Value);
        // Assign knows nothing of states and flags, so they are copied here when the source
        // belongs to another check list box. States are stored directly, so no StateChange is
        // raised for them.
        if (auto* other = dynamic_cast<const TCheckListBoxStrings*>(&Value)) {
            const int n = std::min(count(), other->GetCount());
            for (int i = 0; i < n; ++i) {
                storeState(i, other->ListBox().storedState(i));
                SetItemEnabled(i, other->ListBox().ItemEnabled(i));
            }
        }
    } catch (...) {
        // Without this, a failed assignment would leave the widget with painting switched off.
        setUpdatesEnabled(true);
        throw;
    }
    setUpdatesEnabled(true);
}

void TRxCheckListBox::SetAllowGrayed(bool Value)
{
    allowGrayed_ = Value;
}

void TRxCheckListBox::SetCheckKind(TCheckKind Value)
{
    if (Value == checkKind_) return;
    checkKind_ = Value;
    // Going to radio buttons may find several checked items or none; exactly one must remain if
    // the list has items.
    EnsureRadioChecked();
    viewport()->update();
}

int TRxCheckListBox::CheckedIndex() const
{
    // Other kinds may have many checked items, so there is no single index to report.
    if (checkKind_ != ckRadioButtons) return -1;
    for (int i = 0; i < count(); ++i)
        if (storedState(i) == cbChecked) return i;
    return -1;
}

void TRxCheckListBox::SetCheckedIndex(int Value)
{
    // A negative value selects the first item, while one past the end raises in SetState.
    if (checkKind_ == ckRadioButtons && count() > 0) SetState(std::max(Value, 0), cbChecked);
}

TCheckBoxState TRxCheckListBox::State(int Index) const
{
    // Reading outside the list gives unchecked, whereas SetState raises for the same index.
    if (Index < 0 || Index >= count()) return cbUnchecked;
    const TCheckBoxState s = storedState(Index);
    return checkKind_ == ckRadioButtons && s != cbChecked ? cbUnchecked : s;
}

bool TRxCheckListBox::Checked(int Index) const
{
    return Index >= 0 && Index < count() && storedState(Index) == cbChecked;
}

void TRxCheckListBox::SetState(int Index, TCheckBoxState Value)
{
    itemAt(Index);  // an index outside the list raises
    // An equal value normally ends here. EnsureRadioChecked sets inUpdate_ to get past this test,
    // since an item that is already checked may still have checked rivals to clear.
    if (Value == State(Index) && !inUpdate_) return;
    // The checked radio button cannot be switched off directly; checking another one does that.
    if (checkKind_ == ckRadioButtons && Value == cbUnchecked && Index == CheckedIndex()) return;
    storeState(Index, Value);
    if (checkKind_ == ckRadioButtons && Value == cbChecked) {
        for (int i = count() - 1; i >= 0; --i) {
            if (i == Index || State(i) != cbChecked) continue;
            // Stored directly, so StateChange is reported for Index but not for the items that
            // lose their mark.
            storeState(i, cbUnchecked);
            invalidateItem(i);
        }
    }
    invalidateItem(Index);
    if (!reading_) StateChange(Index);
}

bool TRxCheckListBox::ItemEnabled(int Index) const
{
    const QVariant v = itemAt(Index)->data(kEnabledRole);
    // An item without stored data counts as enabled, so new items need no setup.
    return !v.isValid() || v.toBool();
}

void TRxCheckListBox::SetItemEnabled(int Index, bool Value)
{
    if (Value == ItemEnabled(Index)) return;
    itemAt(Index)->setData(kEnabledRole, Value);
    invalidateItem(Index);
}

std::intptr_t TRxCheckListBox::ItemData(int Index) const
{
    const QVariant v = itemAt(Index)->data(Qt::UserRole);
    return v.isValid() ? std::intptr_t(v.toLongLong()) : 0;
}

void TRxCheckListBox::SetItemData(int Index, std::intptr_t Value)
{
    itemAt(Index)->setData(Qt::UserRole, qlonglong(Value));
}

void TRxCheckListBox::ToggleCheck(int Index)
{
    if (Index < 0 || Index >= count() || !ItemEnabled(Index)) return;
    TCheckBoxState next = cbChecked;
    switch (State(Index)) {
    // With gray allowed the cycle is unchecked, gray, checked, unchecked; without it gray is
    // skipped, though an item already gray still goes to checked.
    case cbUnchecked: next = AllowGrayed() ? cbGrayed : cbChecked; break;
    case cbChecked: next = cbUnchecked; break;
    case cbGrayed: next = cbChecked; break;
    }
    SetState(Index, next);
    // Runs even when SetState changed nothing, as after a click on the radio button that is
    // already checked.
    ClickCheck();
}

void TRxCheckListBox::SetAllStates(TCheckBoxState Value, bool EnabledOnly)
{
    if (checkKind_ == ckRadioButtons) return;
    for (int i = 0; i < count(); ++i)
        if (!EnabledOnly || ItemEnabled(i)) SetState(i, Value);
}

void TRxCheckListBox::EnsureRadioChecked()
{
    if (checkKind_ != ckRadioButtons || count() == 0) return;
    inUpdate_ = true;
    try {
        // Keeps the first checked item, or takes item 0 when there is none. With items 0 and 2
        // checked, item 0 is set again and the loop in SetState clears item 2.
        SetState(std::max(CheckedIndex(), 0), cbChecked);
    } catch (...) {
        // The flag must not survive an exception, or later calls of SetState would report changes
        // for equal values.
        inUpdate_ = false;
        throw;
    }
    inUpdate_ = false;
}

void TRxCheckListBox::ClickCheck()
{
    if (OnClickCheck) OnClickCheck(this);
}

void TRxCheckListBox::StateChange(int Index)
{
    if (OnStateChange) OnStateChange(this, Index);
}

void TRxCheckListBox::keyPressEvent(QKeyEvent* Event)
{
    const QString t = Event->text();
    // Space is consumed here and does not reach the base class.
    if (t == " ") {
        ToggleCheck(GetItemIndex());
        Event->accept();
        return;
    }
    TRxCustomListBox::keyPressEvent(Event);
    if (t == "+" || t == "-") {
        SetAllStates(t == "+" ? cbChecked : cbUnchecked, true);
        // One click event for the whole list, while StateChange comes from SetState for the items
        // it changes. In radio mode the states stay as they are, but this event is still raised.
        ClickCheck();
    }
}

void TRxCheckListBox::mousePressEvent(QMouseEvent* Event)
{
    // The base class handles the press first, so its own work on the item is done before the check
    // changes.
    TRxCustomListBox::mousePressEvent(Event);
    if (Event->button() != Qt::LeftButton) return;
    const QPoint at = Event->position().toPoint();
    const int index = ItemAtPos(at, true);
    if (index < 0) return;
    const QRect r = ItemRect(index);
    const int x = at.x();
    // QRect::right is the last pixel inside, hence the + 1. For a row of 200 pixels from 0 and an
    // area of 20, the check starts at 180 in right-to-left layout, and x from 181 to 199 hits it.
    const bool inCheck = layoutDirection() == Qt::RightToLeft
                             ? x - (r.right() + 1 - CheckAreaWidth()) > 0 && x - (r.right() + 1 - CheckAreaWidth()) < CheckAreaWidth()
                             : x - r.left() < CheckAreaWidth();
    if (inCheck) ToggleCheck(index);
}

// ---------------------------------------------------------------------------------------------------------
std::vector<TFilerValue> TRxCheckListBox::WriteStrings() const
{
    std::vector<TFilerValue> out;
    for (int i = 0; i < count(); ++i) {
        out.emplace_back(StdStr(item(i)->text()));
        out.emplace_back(int(storedState(i)));
        out.emplace_back(ItemEnabled(i));
    }
    return out;
}

void TRxCheckListBox::ReadStrings(const std::vector<TFilerValue>& Values)
{
    auto bad = [] { return EReadError("Invalid property value"); };
    size_t pos = 0;
    // Every read goes through next, so a list that ends in the middle of an item raises instead of
    // running past the end.
    auto next = [&]() -> const TFilerValue& {
        if (pos >= Values.size()) throw bad();
        return Values[pos++];
    };
    auto asString = [&] {
        auto* s = std::get_if<std::string>(&next());
        if (!s) throw bad();
        return *s;
    };
    auto asInt = [&] {
        auto* n = std::get_if<int>(&next());
        if (!n) throw bad();
        return *n;
    };
    auto asBool = [&] {
        auto* b = std::get_if<bool>(&next());
        if (!b) throw bad();
        return *b;
    };
    // Holds back StateChange while items are being filled in.
    reading_ = true;
    items_->BeginUpdate();
    try {
        items_->Clear();
        while (pos < Values.size()) {
            const int i = items_->Add(asString());
            if (StreamVersion >= kInternalVersion) {
                const int state = asInt();
                // A state outside the range is pulled to the nearest one, so 7 becomes 2. In radio
                // mode the last checked item wins, because SetState clears the earlier ones.
                SetState(i, TCheckBoxState(std::clamp(state, 0, 2)));
                SetItemEnabled(i, asBool());
            } else {
                // Older versions hold a checked flag, then the enabled flag, and above version 0
                // also a state, which is applied after the flag.
                SetChecked(i, asBool());
                SetItemEnabled(i, asBool());
                if (StreamVersion > 0) SetState(i, TCheckBoxState(std::clamp(asInt(), 0, 2)));
            }
        }
    } catch (...) {
        // On an error both the update lock and the flag are undone; items read so far remain in
        // the list.
        items_->EndUpdate();
        reading_ = false;
        throw;
    }
    items_->EndUpdate();
    reading_ = false;
    // Runs after reading_ is cleared, so in radio mode with items it does raise StateChange, once,
    // for the item it settles on.
    EnsureRadioChecked();
}

// Says whether the items need streaming: without an ancestor when there are any, otherwise when
// count, text, state or enabled flag differs. Text is compared without regard to case.
bool TRxCheckListBox::StringsStored(const TRxCheckListBox* Ancestor) const
{
    if (!Ancestor) return count() > 0;
    if (Ancestor->count() != count()) return true;
    for (int i = 0; i < count(); ++i) {
        if (!AnsiSameText(StdStr(item(i)->text()), StdStr(Ancestor->item(i)->text()))) return true;
        if (storedState(i) != Ancestor->storedState(i) || ItemEnabled(i) != Ancestor->ItemEnabled(i)) return true;
    }
    return false;
}

void TRxCheckListBox::SaveStatesTo(TObject* Store, const std::string& Section)
{
    // Erasing first removes entries of a formerly longer list. States are stored by position as
    // Item0, Item1 and so on, not by text.
    StorageEraseSection(Store, Section);
    StorageWriteInteger(Store, Section, "Count", count());
    for (int i = 0; i < count(); ++i) StorageWriteInteger(Store, Section, "Item" + std::to_string(i), storedState(i));
}

void TRxCheckListBox::LoadStatesFrom(TObject* Store, const std::string& Section)
{
    // The list may have changed since saving: surplus stored states are ignored, and items beyond
    // the stored count keep theirs.
    const int n = std::min(StorageReadInteger(Store, Section, "Count", 0), count());
    for (int i = 0; i < n; ++i) {
        const int state = StorageReadInteger(Store, Section, "Item" + std::to_string(i), 0);
        // Only the three states mean something; a stored value outside them leaves the item as it is.
        if (state < cbUnchecked || state > cbGrayed) continue;
        SetState(i, TCheckBoxState(state));
        // One checked item settles a radio list. If item 0 is checked and the stored mark is on
        // item 2, unchecking 0 is refused at first, then checking 2 clears it.
        if (checkKind_ == ckRadioButtons && State(i) == cbChecked) break;
    }
}

void TRxCheckListBox::storageSave()
{
    TObject* store = link_->GetStorageFile();
    // Nothing is saved without a storage or for an unnamed list box; storageLoad applies the same
    // test and builds the same section name, so the two must stay in step.
    if (objectName().isEmpty() || !store) return;
    SaveStatesTo(store, link_->GetSectionPrefix() + DefaultSectionName(this));
}

void TRxCheckListBox::storageLoad()
{
    TObject* store = link_->GetStorageFile();
    if (objectName().isEmpty() || !store) return;
    LoadStatesFrom(store, link_->GetSectionPrefix() + DefaultSectionName(this));
}
