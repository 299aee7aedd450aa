/*
 * Drives a check list box by key and mouse events and through its setters, then compares item
 * states with the events that were fired. A helper owns one box and records both callbacks, which
 * separates a user action, counted once, from the state changes it causes, logged by item index.
 * Further cases reorder items, read them from three text layouts, store states in an ini file and
 * render the three kinds to a picture. StreamVersion selects the layout, so it is set before
 * ReadStrings is called.
 */
#include "controls/rx/rx_check_list_box.h"
#include "platform/core/exceptions.h"
#include "platform/os/ini_files.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>

namespace {

// The kind is set while the list is still empty, and the callbacks are attached after the items
// have been added, so filling the list is not recorded. The callbacks capture this, so the object
// has to stay where it was built.
struct List {
    TRxCheckListBox box;
    int clicks = 0;
    std::vector<int> changes;
    explicit List(std::initializer_list<const char*> items = {"Select", "Insert", "Update"},
                  TCheckKind kind = ckCheckBoxes)
    {
        box.SetCheckKind(kind);
        for (const char* s : items) box.Items().Add(s);
        box.OnClickCheck = [this](TRxCheckListBox*) { ++clicks; };
        box.OnStateChange = [this](TRxCheckListBox*, int i) { changes.push_back(i); };
        box.resize(160, 120);
        box.show();
        // Lets the pending show and layout events run, so that ItemRect describes rows already in
        // place when ClickCheck uses it.
        QApplication::processEvents();
    }
    void Key(const QString& text)
    {
        // Space is the one key sent with its real key code. "+" and "-" travel as text with an
        // unknown code, so the box has to recognise them by their text.
        QKeyEvent e(QEvent::KeyPress, text == " " ? Qt::Key_Space : Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(&box, &e);
    }
    void ClickCheck(int index)
    {
        // The point lies 5 pixels right of and 3 below the row's top left corner, inside the check
        // area. Row rectangles are relative to the viewport, so the viewport receives the event
        // and does the mapping to global coordinates.
        const QPoint at = box.ItemRect(index).topLeft() + QPoint(5, 3);
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(at), QPointF(box.viewport()->mapToGlobal(at)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box.viewport(), &e);
        // The release completes the click, so the box is not left with a button held when the next
        // one arrives.
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(at), QPointF(box.viewport()->mapToGlobal(at)),
                       Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(box.viewport(), &up);
    }
};

TEST(CheckListBox, ClicksCycleThroughTheStates)
{
    // Items start unchecked. With graying allowed the order is grayed, checked, unchecked and
    // round again; without it the grayed step is skipped. A radio item is checked by the first
    // click and stays so.
    struct Case {
        const char* name;
        TCheckKind kind;
        bool allowGrayed;
        std::vector<TCheckBoxState> cycle;  // states after each click on item 1
    } cases[] = {
        {"check boxes", ckCheckBoxes, false, {cbChecked, cbUnchecked, cbChecked}},
        {"grayed allowed", ckCheckBoxes, true, {cbGrayed, cbChecked, cbUnchecked, cbGrayed}},
        {"check marks", ckCheckMarks, true, {cbGrayed, cbChecked, cbUnchecked}},
        {"radio never grays nor unchecks", ckRadioButtons, true, {cbChecked, cbChecked}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        List l({"a", "b", "c"}, c.kind);
        l.box.SetAllowGrayed(c.allowGrayed);
        l.changes.clear();
        for (size_t i = 0; i < c.cycle.size(); ++i) {
            l.ClickCheck(1);
            EXPECT_EQ(l.box.State(1), c.cycle[i]) << "click " << i;
        }
        // This includes the second radio click, which changes no state.
        EXPECT_EQ(l.clicks, int(c.cycle.size())) << "every click fires OnClickCheck";
    }
}

TEST(CheckListBox, RadioButtonsKeepOneChecked)
{
    List l({"a", "b", "c"}, ckRadioButtons);
    // The constructor chose radio buttons while the list was empty, so there was no item to check
    // then; Loaded makes up for it. The second list already has its items when the kind is
    // switched.
    l.box.Loaded();
    EXPECT_EQ(l.box.CheckedIndex(), 0) << "loading checks the first item";
    List switched({"a", "b"});
    switched.box.SetCheckKind(ckRadioButtons);
    EXPECT_EQ(switched.box.CheckedIndex(), 0) << "so does switching to radio buttons";
    l.changes.clear();
    l.ClickCheck(2);
    EXPECT_EQ(l.box.CheckedIndex(), 2);
    EXPECT_FALSE(l.box.Checked(0));
    // Item 0 lost its check in the same step, but without an event of its own.
    EXPECT_EQ(l.changes, std::vector<int>{2}) << "only the newly checked item reports";
    l.box.SetState(2, cbUnchecked);
    EXPECT_TRUE(l.box.Checked(2)) << "the checked radio item cannot be unchecked directly";
    l.Key("-");
    EXPECT_TRUE(l.box.Checked(2)) << "+ and - leave radio states";
    // The two are the mouse click and the "-" key. SetState, called from code, adds none.
    EXPECT_EQ(l.clicks, 2) << "but still fire OnClickCheck";
    EXPECT_THROW(l.box.SetCheckedIndex(7), EStringListError);
}

TEST(CheckListBox, KeysAndDisabledItems)
{
    List l;
    l.box.SetItemEnabled(1, false);
    // Space acts on the current item, so the disabled one is made current first.
    l.box.SetItemIndex(1);
    l.Key(" ");
    EXPECT_EQ(l.box.State(1), cbUnchecked) << "a disabled item ignores space";
    l.ClickCheck(1);
    EXPECT_EQ(l.box.State(1), cbUnchecked) << "and clicks";
    EXPECT_EQ(l.clicks, 0);
    l.Key("+");
    EXPECT_EQ(l.box.State(0), cbChecked);
    EXPECT_EQ(l.box.State(1), cbUnchecked) << "+ keeps disabled items";
    EXPECT_EQ(l.box.State(2), cbChecked);
    // One key press counts as one click, although it changed two items.
    EXPECT_EQ(l.clicks, 1);
    l.box.SetItemIndex(0);
    l.Key(" ");
    EXPECT_EQ(l.box.State(0), cbUnchecked);
    l.Key("-");
    EXPECT_EQ(l.box.State(2), cbUnchecked);
    EXPECT_EQ(l.clicks, 3);
    // "+" reported 0 and 2 and the space bar reported 0. "-" reported 2 alone, because item 0 was
    // unchecked by then and an unchanged item raises no event.
    EXPECT_EQ(l.changes, (std::vector<int>{0, 2, 0, 2}));
}

TEST(CheckListBox, OutsideTheListReadsUncheckedAndWritingRaises)
{
    List l;
    // Reading a state outside the list gives the unchecked default, while writing there raises.
    // Both ends are tried: -1 and, with three items, 3.
    EXPECT_FALSE(l.box.Checked(3));
    EXPECT_FALSE(l.box.Checked(-1));
    EXPECT_EQ(l.box.State(99), cbUnchecked);
    EXPECT_THROW(l.box.SetChecked(3, true), EStringListError);
    EXPECT_THROW(l.box.SetState(-1, cbChecked), EStringListError);
    try {
        // Repeated in a try block to compare the message, which names the offending index; the
        // absence of an exception is already caught by the check above.
        l.box.SetChecked(3, true);
    } catch (const EStringListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (3)");
    }
    EXPECT_TRUE(l.box.ItemEnabled(0));
    EXPECT_EQ(l.box.Items().Objects(0), nullptr) << "no data reads 0";
}

TEST(CheckListBox, ExchangeMoveAndSortKeepStates)
{
    List l({"c", "a", "b"});
    l.box.SetState(0, cbChecked);
    l.box.SetItemEnabled(1, false);
    l.box.SetItemData(2, 42);
    // The list becomes "b", "a", "c": the checked state travels with "c" to row 2 and the 42 with
    // "b" to row 0.
    l.box.Items().Exchange(0, 2);
    EXPECT_EQ(l.box.Items()[2], "c");
    EXPECT_EQ(l.box.State(2), cbChecked);
    EXPECT_EQ(l.box.ItemData(0), 42);
    // Takes "a" from row 1 to the front together with its disabled flag, giving "a", "b", "c".
    l.box.Items().Move(1, 0);
    EXPECT_EQ(l.box.Items()[0], "a");
    EXPECT_FALSE(l.box.ItemEnabled(0));
    l.box.SetSorted(true);
    EXPECT_EQ(l.box.Items()[2], "c");
    EXPECT_EQ(l.box.State(2), cbChecked);
    EXPECT_FALSE(l.box.ItemEnabled(0));

    TRxCheckListBox copy;
    // Assigning the items of another check list box brings over states and enabled flags as well
    // as the texts.
    copy.SetItems(l.box.Items());
    EXPECT_EQ(copy.State(2), cbChecked);
    EXPECT_FALSE(copy.ItemEnabled(0));
}

TEST(CheckListBox, StringsStreamInEveryFormat)
{
    // The version tells which values follow each text. 202 has a state number and an enabled flag,
    // 0 has two flags, and 101 has two flags and then a state number that wins: False True 2 reads
    // as grayed. The numbers are 0 unchecked, 1 checked, 2 grayed.
    struct Case {
        const char* name;
        int version;
        const char* text;
        std::vector<TCheckBoxState> states;
        std::vector<bool> enabled;
    } cases[] = {
        {"current", 202, "('Select' 0 True 'Insert' 2 False 'Update' 1 True)", {cbUnchecked, cbGrayed, cbChecked},
         {true, false, true}},
        {"no version: checked, enabled", 0, "('Select' True False 'Insert' False True)", {cbChecked, cbUnchecked},
         {false, true}},
        {"old version: checked, enabled, state", 101, "('Select' False True 2 'Insert' True True 1)",
         {cbGrayed, cbChecked}, {true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with an item of its own, so the count below shows that reading replaces the
        // content instead of adding to it.
        List l({"old"});
        l.changes.clear();
        l.box.StreamVersion = c.version;
        l.box.ReadStrings(ParseFilerList(c.text));
        ASSERT_EQ(l.box.count(), int(c.states.size()));
        for (size_t i = 0; i < c.states.size(); ++i) {
            EXPECT_EQ(l.box.State(int(i)), c.states[i]) << i;
            EXPECT_EQ(l.box.ItemEnabled(int(i)), c.enabled[i]) << i;
        }
        EXPECT_TRUE(l.changes.empty()) << "no state events while reading";
        TRxCheckListBox again;
        again.StreamVersion = TRxCheckListBox::kInternalVersion;
        // Whatever layout was read, WriteStrings produces the current one, so the second box reads
        // it with kInternalVersion.
        again.ReadStrings(l.box.WriteStrings());
        EXPECT_EQ(again.WriteStrings(), l.box.WriteStrings());
        // Strings equal to those of the box passed in need no storing; with no box to compare
        // against they count as stored.
        EXPECT_FALSE(again.StringsStored(&l.box));
        EXPECT_TRUE(again.StringsStored(nullptr));
    }
    // A quote inside a text is doubled, as in Pascal.
    EXPECT_EQ(FilerListText({std::string("it's"), 2, true}), "('it''s' 2 True)");
    EXPECT_THROW(ParseFilerList("('Select' 0"), EReadError);
    TRxCheckListBox bad;
    bad.StreamVersion = 202;
    // Version 202 expects a number right after the text, so a flag in that place raises.
    EXPECT_THROW(bad.ReadStrings(ParseFilerList("('Select' True True)")), EReadError);

    List radio({"x"}, ckRadioButtons);
    radio.box.StreamVersion = 202;
    // Both items are stored as unchecked, which a radio list does not keep: the first one gets
    // checked.
    radio.box.ReadStrings(ParseFilerList("('a' 0 True 'b' 0 True)"));
    EXPECT_EQ(radio.box.CheckedIndex(), 0) << "radio lists come back with one item checked";
}

TEST(CheckListBox, StatesRoundTripThroughASettingsStore)
{
    QTemporaryDir dir;
    TIniFile ini(dir.filePath("states.ini").toStdString());
    List l;
    l.box.SetState(0, cbChecked);
    l.box.SetState(2, cbGrayed);
    l.box.SaveStatesTo(&ini, "Users.Privileges");
    // The section holds the number of items under Count and one numeric state per item under a key
    // made of "Item" and the index.
    EXPECT_EQ(ini.ReadInteger("Users.Privileges", "Count", -1), 3);
    EXPECT_EQ(ini.ReadInteger("Users.Privileges", "Item2", -1), 2);

    List shorter({"x", "y"});
    // Three states are stored for a list of two, so the third has no item to go to and must not
    // raise.
    shorter.box.LoadStatesFrom(&ini, "Users.Privileges");
    EXPECT_EQ(shorter.box.State(0), cbChecked) << "a longer stored list touches only the existing items";
    EXPECT_EQ(shorter.box.State(1), cbUnchecked);

    ini.WriteInteger("Users.Privileges", "Item1", 9);
    List odd;
    // Checked beforehand, so that ignoring the stored 9 can be told from resetting the item to
    // unchecked.
    odd.box.SetState(1, cbChecked);
    odd.box.LoadStatesFrom(&ini, "Users.Privileges");
    EXPECT_EQ(odd.box.State(1), cbChecked) << "a stored state outside 0..2 leaves the item as it is";
}

TEST(CheckListBox, Screenshot)
{
    QWidget form;
    form.resize(360, 110);
    // Stack children of a stack form: they are declared after it, so they are destroyed first and
    // the form does not try to delete them.
    TRxCheckListBox boxes(&form), radios(&form), marks(&form);
    const TCheckKind kinds[] = {ckCheckBoxes, ckRadioButtons, ckCheckMarks};
    TRxCheckListBox* lists[] = {&boxes, &radios, &marks};
    for (int k = 0; k < 3; ++k) {
        TRxCheckListBox& b = *lists[k];
        // A step of 118 leaves 6 pixels between lists 112 wide. The last one covers x 241 to 352,
        // within the form's 360.
        b.setGeometry(5 + 118 * k, 5, 112, 100);
        for (const char* s : {"Select", "Insert", "Update", "Delete", "Drop"}) b.Items().Add(s);
        b.SetAllowGrayed(true);
        b.SetCheckKind(kinds[k]);
        b.SetState(1, cbChecked);
        // The middle list has radio buttons, which have no grayed state, so it is left out.
        if (k != 1) b.SetState(2, cbGrayed);
        b.SetItemEnabled(3, false);
        b.SetState(4, cbChecked);
        b.SetItemIndex(0);
    }
    form.show();
    QApplication::processEvents();
    QImage shot(form.size(), QImage::Format_RGB32);
    form.render(&shot);
    // Saved in the working directory and not removed, so that the picture can be looked at after
    // the run.
    const QString path = QDir::current().absoluteFilePath("rx_check_list_box.png");
    ASSERT_TRUE(shot.save(path));
    std::printf("screenshot: %s\n", path.toUtf8().constData());
    EXPECT_EQ(CheckImagesBitmap().size(), QSize(96, 39));
    EXPECT_EQ(CheckImageIndex(cbGrayed, ckCheckMarks, false), 17);
    EXPECT_EQ(CheckImageIndex(cbChecked, ckRadioButtons, true), 7);
}

}  // namespace
