/*
 * Shows a row of buttons that move through, edit, filter and bookmark the records of a linked
 * dataset. State comes in through the data link, whose callbacks lead to activeChanged,
 * dataChanged and editingChanged, and these decide which buttons can be pressed. Clicks go the
 * other way: a button calls ButtonAction, which runs BeforeAction, the dataset operation and then
 * OnClick. Bookmarks sit in one list shared by the navigators, so a mark belongs to a dataset, not
 * to a navigator. Keyboard focus is held by the navigator itself, which remembers one focused
 * button for that button to frame when it paints.
 */
#include "grids/db_navigator.h"

#include "controls/rx/rx_drawing.h"
#include "grids/nav_glyphs.h"
#include "platform/db/dataset.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/qt_text.h"

#include <QKeyEvent>
#include <QPainter>

#include <cctype>

const char* const SDeleteRecordQuestion = "Delete record?";

namespace {

constexpr int MinButtonWidth = 20;
constexpr int MinButtonHeight = 18;
constexpr int RepeatPause = 400;
constexpr int RepeatEvery = 100;

// Indexed by the button's enum value, so the order must match TNavigateBtnX and the default hints.
// The constructor puts "dbx_" in front, so entry 0 loads the glyph "dbx_FIRST".
constexpr const char* ButtonNames[NavButtonCount] = {"FIRST",   "RW",      "PRIOR",  "NEXT",    "FF",     "LAST",
                                                     "INSERT",  "DELETE",  "EDIT",   "POST",    "CANCEL", "REFRESH",
                                                     "LOCAT",   "FILTER",  "FILTERC", "MARK",   "GOTO",   "CLRBM"};

// The record's texts, which tell whether a bookmark still leads to the record it was taken on.
std::string fingerprintOf(TDataSet& DataSet)
{
    std::string out;
    for (int i = 0; i < DataSet.FieldCount(); ++i) {
        TField* f = DataSet.Fields()[i];
        // Blobs and fields that are not plain data stay out, so a change in them alone does not
        // make a bookmark unusable.
        if (f->FieldKind != fkData || f->IsBlob()) continue;
        out += f->AsString();
        // The separator keeps field borders apart: "ab","c" and "a","bc" would otherwise give the
        // same text.
        out += '\x1f';
    }
    return out;
}

}  // namespace

TButtonSet NavButtons(std::initializer_list<TNavigateBtnX> Buttons)
{
    TButtonSet set;
    for (TNavigateBtnX b : Buttons) set.set(size_t(b));
    return set;
}

const std::array<std::string, NavButtonCount>& NavDefaultHints()
{
    // Same order as the enum, since applyHints looks the texts up by button index.
    static const std::array<std::string, NavButtonCount> hints = {
        "First Record", "50 Records back", "Prior Record", "Next Record", "50 Records next", "Last Record",
        "Insert Record", "Delete Record", "Edit Record", "Post", "Cancel", "Refresh", "Locate", "Filter",
        "Clear Filter", "Mark record", "Goto Record", "Clear Bookmark(s)"};
    return hints;
}

// Count is the index of the last used slot, not a number of entries: -1 means empty, 0 means one
// bookmark. Position is the slot visited last, -1 before the first visit.
TNavBookmarks& NavBookmarks()
{
    static TNavBookmarks list;
    return list;
}

// ---- buttons ---------------------------------------------------------------------------------------------

TNavButton::TNavButton(TDBXNavigator* Navigator, TNavigateBtnX Index)
    : TRxSpeedButton(Navigator), navigator_(Navigator), index_(Index)
{
    // Only the single-step buttons repeat while held down, after a longer first pause.
    if (Index == nbPrior || Index == nbNext) {
        SetAllowTimer(true);
        InitPause = RepeatPause;
        RepeatInterval = RepeatEvery;
    }
}

void TNavButton::paintEvent(QPaintEvent* Event)
{
    TRxSpeedButton::paintEvent(Event);
    // The focus belongs to the navigator, not to the button, so whoever changes focused_ must
    // repaint both the old and the new button.
    if (!navigator_->hasFocus() || navigator_->FocusedButton() != index_) return;
    QPainter p(this);
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    const int shift = State() == psDown ? 1 : 0;
    // A one-pixel pen draws one pixel beyond the given size, hence 7 and not 6: a button 20 wide
    // gets a frame from 3 to 16, with three pixels free on either side.
    p.drawRect(QRect(3 + shift, 3 + shift, width() - 7, height() - 7));
}

void TNavButton::mousePressEvent(QMouseEvent* Event)
{
    Guarded([this] { navigator_->buttonMouseDown(index_); })();
    TRxSpeedButton::mousePressEvent(Event);
}

// ---- the navigator ---------------------------------------------------------------------------------------

TDBXNavigator::TDBXNavigator(QWidget* Parent) : QWidget(Parent), link_(this)
{
    setFocusPolicy(Qt::NoFocus);
    for (int i = 0; i < NavButtonCount; ++i) {
        auto* b = new TNavButton(this, TNavigateBtnX(i));
        b->SetFlat(flat_);
        b->setGeometry(i * MinButtonWidth, 0, MinButtonWidth, MinButtonHeight);
        if (auto glyph = LoadNavGlyph(std::string("dbx_") + ButtonNames[i])) {
            b->SetGlyph(*glyph);
            b->SetNumGlyphs(2);
        }
        // The index is captured by value, so the handler keeps its own button after the loop has
        // moved on.
        b->OnClick = [this, i] { ButtonAction(TNavigateBtnX(i)); };
        buttons_[size_t(i)] = b;
    }
    applyHints();
    resize(241, 25);
    // Qt holds back the resize event of a widget that is not shown yet, so the layout is done here
    // directly.
    layoutButtons();
    activeChanged();
}

TDBXNavigator::~TDBXNavigator()
{
    // Detach first, while the buttons still exist, because the link may report the change to the
    // navigator. Clearing the pointer afterwards turns later callbacks into no-ops.
    link_.SetDataSource(nullptr);
    link_.navigator_ = nullptr;
}

void TDBXNavigator::SetDataSource(TDataSource* Value)
{
    link_.SetDataSource(Value);
    activeChanged();
}

void TDBXNavigator::SetVisibleButtons(TButtonSet Value)
{
    visible_ = Value;
    for (int i = 0; i < NavButtonCount; ++i) buttons_[size_t(i)]->setVisible(Value.test(size_t(i)));
    layoutButtons();
    update();
}

void TDBXNavigator::SetFlat(bool Value)
{
    if (Value == flat_) return;
    flat_ = Value;
    for (TNavButton* b : buttons_) b->SetFlat(Value);
}

// Replaces the whole hint list, custom texts included, so call SetHints after this to keep your
// own. Even a step of 50 counts as custom, because "50 Records Back" differs from the default "50
// Records back".
void TDBXNavigator::SetJump(int Value)
{
    jump_ = Value;
    const std::string step = std::to_string(Value);
    SetHints({"First Record", step + " Records Back", "Prior Record", "Next Record", step + " Records further",
              "Last Record", "Insert", "Delete Record", "Edit Record", "Post", "Cancel", "Refresh", "Locate",
              "Filter", "Clear Filter", "Add Bookmark", "Goto Bookmark", "Remove Bookmark(s)"});
}

void TDBXNavigator::SetHints(const std::vector<std::string>& Value)
{
    const auto& defaults = NavDefaultHints();
    // The size is compared first, which keeps std::equal from reading past the defaults. A list
    // equal to them is stored as empty.
    const bool same = Value.size() == defaults.size() && std::equal(Value.begin(), Value.end(), defaults.begin());
    hints_ = same ? std::vector<std::string>() : Value;
    applyHints();
}

void TDBXNavigator::applyHints()
{
    const auto& defaults = NavDefaultHints();
    for (int i = 0; i < NavButtonCount; ++i) {
        // A short list or an empty text falls back to the default for that button: three texts
        // change the first three buttons only, and surplus texts are ignored.
        const bool custom = size_t(i) < hints_.size() && !hints_[size_t(i)].empty();
        buttons_[size_t(i)]->setToolTip(QStr(custom ? hints_[size_t(i)] : defaults[size_t(i)]));
    }
}

void TDBXNavigator::SetTabStop(bool Value) { setFocusPolicy(Value ? Qt::StrongFocus : Qt::NoFocus); }

// ---- layout ----------------------------------------------------------------------------------------------

std::vector<int> TDBXNavigator::ButtonWidths(int Width, int Count)
{
    // Spreads the pixels left over by the division evenly along the row, so the widths add up to
    // Width. For 23 pixels and 5 buttons, w is 4 and the remainder 3; t starts at 2 and runs 4, 1,
    // 3, 0, 2, growing a button each time it wraps: 5, 4, 5, 4, 5. A Count of 0 divides by 1 and
    // returns no widths.
    const int n = std::max(Count, 1);
    const int w = Width / n;
    const int remainder = Width - n * w;
    std::vector<int> widths;
    int t = n / 2;
    for (int i = 0; i < Count; ++i) {
        int width = w;
        if (remainder != 0) {
            t -= remainder;
            if (t < 0) {
                t += n;
                ++width;
            }
        }
        widths.push_back(width);
    }
    return widths;
}

void TDBXNavigator::SetBounds(int X, int Y, int Width, int Height)
{
    const int n = std::max(int(visible_.count()), 1);
    Width = std::max(Width, n * MinButtonWidth);
    Height = std::max(Height, MinButtonHeight);
    // Rounding down gives equal buttons and cannot undercut the minimum, itself a multiple of n:
    // with 10 buttons, 215 becomes 210, while 150 was already raised to 200. An aligned navigator
    // keeps its width and leaves the spare pixels to ButtonWidths.
    if (!Aligned) Width = Width / n * n;
    setGeometry(X, Y, Width, Height);
    layoutButtons();
}

void TDBXNavigator::resizeEvent(QResizeEvent*) { layoutButtons(); }

void TDBXNavigator::layoutButtons()
{
    const std::vector<int> widths = ButtonWidths(width(), int(visible_.count()));
    int x = 0;
    // Counts visible buttons only, as widths has no entries for hidden ones; those are parked
    // beyond the right edge.
    size_t next = 0;
    for (int i = 0; i < NavButtonCount; ++i) {
        TNavButton* b = buttons_[size_t(i)];
        if (visible_.test(size_t(i))) {
            b->setGeometry(x, 0, widths[next], height());
            x += widths[next++];
        } else {
            b->setGeometry(width() + 1, 0, b->width(), height());
        }
    }
}

// ---- enabling --------------------------------------------------------------------------------------------

void TDBXNavigator::TNavDataLink::ActiveChanged()
{
    if (navigator_) navigator_->activeChanged();
}

void TDBXNavigator::TNavDataLink::DataSetChanged()
{
    if (navigator_) navigator_->dataChanged();
}

void TDBXNavigator::TNavDataLink::EditingChanged()
{
    if (navigator_) navigator_->editingChanged();
}

void TDBXNavigator::activeChanged()
{
    if (!isEnabled() || !link_.Active()) {
        for (TNavButton* b : buttons_) b->setEnabled(false);
        return;
    }
    // Both are needed: one sets the moving and delete buttons, the other the editing buttons.
    dataChanged();
    editingChanged();
}

void TDBXNavigator::bookmarkButtons()
{
    const bool active = isEnabled() && link_.Active();
    TDataSet* ds = link_.DataSet();
    buttons_[nbLocat]->setEnabled(active);
    buttons_[nbFilter]->setEnabled(active);
    buttons_[nbFilterc]->setEnabled(active && ds && ds->Filtered());
    // A mark can be set only while browsing, not on a record that is being edited or inserted.
    buttons_[nbMark]->setEnabled(active && DataSource() && DataSource()->State() == dsBrowse);
    const bool marks = active && NavBookmarks().Count >= 0;
    buttons_[nbGoto]->setEnabled(marks);
    buttons_[nbClrbm]->setEnabled(marks);
}

void TDBXNavigator::dataChanged()
{
    const bool active = isEnabled() && link_.Active();
    TDataSet* ds = link_.DataSet();
    const bool up = active && ds && !ds->Bof();
    const bool down = active && ds && !ds->Eof();
    for (TNavigateBtnX b : {nbFirst, nbPrior, nbRW}) buttons_[b]->setEnabled(up);
    for (TNavigateBtnX b : {nbNext, nbLast, nbFF}) buttons_[b]->setEnabled(down);
    // Bof and Eof together mean an empty dataset, with nothing to delete.
    buttons_[nbDelete]->setEnabled(active && ds && ds->CanModify() && !(ds->Bof() && ds->Eof()));
    bookmarkButtons();
}

void TDBXNavigator::editingChanged()
{
    TDataSet* ds = link_.DataSet();
    const bool canModify = isEnabled() && link_.Active() && ds && ds->CanModify();
    buttons_[nbInsert]->setEnabled(canModify);
    buttons_[nbRefresh]->setEnabled(canModify);
    buttons_[nbEdit]->setEnabled(canModify && !link_.Editing());
    buttons_[nbPost]->setEnabled(canModify && link_.Editing());
    buttons_[nbCancel]->setEnabled(canModify && link_.Editing());
    bookmarkButtons();
}

void TDBXNavigator::changeEvent(QEvent* Event)
{
    // The navigator's own enabled state is part of the button conditions, so they are worked out
    // again when it changes.
    if (Event->type() == QEvent::EnabledChange) Guarded([this] { activeChanged(); })();
    QWidget::changeEvent(Event);
}

// ---- actions ---------------------------------------------------------------------------------------------

void TDBXNavigator::ButtonAction(TNavigateBtnX Index)
{
    TDataSource* source = DataSource();
    TDataSet* ds = source ? source->DataSet() : nullptr;
    // Without an open dataset both BeforeAction and the operation are skipped, yet OnClick still
    // runs. An exception from either one leaves before OnClick.
    if (source && ds && source->State() != dsInactive) {
        if (BeforeAction) BeforeAction(this, Index);
        switch (Index) {
        case nbFirst: ds->First(); break;
        case nbRW: ds->MoveBy(-jump_); break;
        case nbPrior: ds->Prior(); break;
        case nbNext: ds->Next(); break;
        case nbFF: ds->MoveBy(jump_); break;
        case nbLast: ds->Last(); break;
        case nbInsert: ds->Insert(); break;
        case nbDelete:
            // Declining leaves only the switch, so OnClick is called even though nothing was
            // deleted.
            if (ConfirmDelete &&
                Dialogs().MessageDlg(SDeleteRecordQuestion, mtConfirmation, mbOK | mbCancel) != mrOk)
                break;
            ds->Delete();
            break;
        case nbEdit: ds->Edit(); break;
        case nbPost: ds->Post(); break;
        case nbCancel: ds->Cancel(); break;
        case nbRefresh: ds->Refresh(); break;
        case nbLocat:
        case nbFilter: break;  // the owner's OnClick opens its dialog
        case nbFilterc:
            // Switched off first, so that the text is cleared while no filter is in force.
            ds->SetFiltered(false);
            ds->SetFilter("");
            break;
        case nbMark: addBookmark(*ds); break;
        case nbGoto: gotoBookmark(*ds); break;
        case nbClrbm:
            buttons_[nbGoto]->setEnabled(false);
            buttons_[nbClrbm]->setEnabled(false);
            if (NavBookmarks().Count == -1) return;  // nothing to remove: no OnClick either
            clearBookmarks();
            break;
        }
    }
    if (OnClick) OnClick(this, Index);
}

void TDBXNavigator::addBookmark(TDataSet& DataSet)
{
    TNavBookmarks& list = NavBookmarks();
    // Count + 1 is the slot about to be filled; the last valid one is Capacity - 1.
    if (list.Count + 1 >= TNavBookmarks::Capacity) {
        DefaultBeep();  // every slot is taken
        return;
    }
    buttons_[nbGoto]->setEnabled(true);
    buttons_[nbClrbm]->setEnabled(true);
    TNavBookmarks::Entry& e = list.Items[size_t(++list.Count)];
    e.Bookmark = DataSet.GetBookmark();
    e.DataSet = &DataSet;
    e.Fingerprint = fingerprintOf(DataSet);
}

void TDBXNavigator::gotoBookmark(TDataSet& DataSet)
{
    TNavBookmarks& list = NavBookmarks();
    // Visit the bookmarks in the order they were added, from the one after the last visited; those of other
    // datasets are passed over, and one that no longer leads to its record is refused.
    for (int tries = 0; tries <= list.Count; ++tries) {
        // Wraps to the oldest mark: with three marks Count is 2, so Position goes from 2 to 0. The
        // loop makes Count + 1 tries, which visits each slot once; an empty list makes none and
        // only beeps.
        if (++list.Position > list.Count) list.Position = 0;
        const TNavBookmarks::Entry& e = list.Items[size_t(list.Position)];
        if (e.DataSet != &DataSet || e.Bookmark.empty()) continue;
        if (!DataSet.BookmarkValid(e.Bookmark)) continue;
        // Remembered before the jump, so that a mismatch can put the dataset back where it was.
        const TBookmark here = DataSet.GetBookmark();
        try {
            DataSet.GotoBookmark(e.Bookmark);
        } catch (const std::exception&) {
            continue;
        }
        // The bookmark may lead to a record whose texts have changed since; that counts as a
        // different record, and the search goes on with the next mark.
        if (fingerprintOf(DataSet) == e.Fingerprint) return;
        if (!here.empty()) DataSet.GotoBookmark(here);
    }
    DefaultBeep();
}

void TDBXNavigator::clearBookmarks()
{
    TNavBookmarks& list = NavBookmarks();
    for (int i = 0; i <= list.Count; ++i) list.Items[size_t(i)] = {};
    list.Count = -1;
    // The next visit increments this first and so starts at slot 0.
    list.Position = -1;
}

// ---- keyboard and focus ----------------------------------------------------------------------------------

void TDBXNavigator::buttonMouseDown(TNavigateBtnX Index)
{
    const TNavigateBtnX old = focused_;
    // Set before setFocus, so that the focus event repaints the newly pressed button. The old one
    // is repainted below to lose its frame.
    focused_ = Index;
    if (TabStop() && !hasFocus()) setFocus();
    if (hasFocus()) {
        buttons_[old]->update();
        buttons_[Index]->update();
    }
}

void TDBXNavigator::keyPressEvent(QKeyEvent* Event)
{
    const TNavigateBtnX old = focused_;
    switch (Event->key()) {
    case Qt::Key_Space:
        // A disabled button can hold the focus, but Space does nothing on it; the key is consumed
        // either way.
        if (buttons_[focused_]->isEnabled()) Guarded([this] { buttons_[focused_]->Click(); })();
        return;
    case Qt::Key_Left:
        // Moves to the nearest visible button, passing over hidden ones. There is no wrap: at the
        // end of the row the focus stays where it is.
        for (int i = focused_ - 1; i >= 0; --i)
            if (visible_.test(size_t(i))) {
                focused_ = TNavigateBtnX(i);
                break;
            }
        break;
    case Qt::Key_Right:
        for (int i = focused_ + 1; i < NavButtonCount; ++i)
            if (visible_.test(size_t(i))) {
                focused_ = TNavigateBtnX(i);
                break;
            }
        break;
    default: QWidget::keyPressEvent(Event); return;
    }
    buttons_[old]->update();
    buttons_[focused_]->update();
}

void TDBXNavigator::focusInEvent(QFocusEvent*) { buttons_[focused_]->update(); }
void TDBXNavigator::focusOutEvent(QFocusEvent*) { buttons_[focused_]->update(); }
