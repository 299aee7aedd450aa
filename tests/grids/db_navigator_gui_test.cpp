/*
 * Drives the record navigator over an in-memory table and checks its layout, enabled buttons,
 * moves, deletion, bookmarks, hints, key handling and repeat. NavRig links dataset, data source
 * and navigator, and puts fake timers and scripted dialogs in place of the real ones, so that
 * nothing waits for a clock or a user. Tests open the dataset themselves, act mostly through
 * press, then read back the position, the enabled set or the recorded clicks. Bookmarks, timer
 * factory and dialog script live outside the rig, which is why it resets them when it is built and
 * when it goes.
 */
#include "grids/db_navigator.h"
#include "tests/common/fake_timer.h"

#include "controls/rx/rx_drawing.h"
#include "platform/ui/dialogs.h"
#include "tests/platform/db/fake_dataset.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QCoreApplication>

#include <memory>
#include <vector>

namespace {

// A navigator over an in-memory table of Rows records (ID 1..Rows, Name "row <ID>").
struct NavRig {
    // Leaves the dataset closed, so that a test can look at the closed state first and opens it
    // when it needs records.
    explicit NavRig(int Rows = 30)
    {
        NavBookmarks() = {};
        // The navigator member already exists when this body runs, so the factory serves only
        // timers made from here on.
        SetControlTimerFactory([] { return std::make_unique<FakeTimer>(); });
        ds.columns = {{"ID", ftInteger, 0}, {"Name", ftString, 20}};
        for (int i = 1; i <= Rows; ++i) ds.seed.push_back({std::to_string(i), "row " + std::to_string(i)});
        source.SetDataSet(&ds);
        nav.SetDataSource(&source);
        // The handler keeps a pointer to this rig, so a rig must stay where it was built and not
        // be copied.
        nav.OnClick = [this](TDBXNavigator*, TNavigateBtnX b) { clicked.push_back(b); };
        Dialogs().SetScripted(true);
        Dialogs().ClearAnswers();
    }
    // Undoes the shared settings while the members still exist, so the next test starts without
    // this one's bookmarks, fake timers or dialog answers.
    ~NavRig()
    {
        Dialogs().SetScripted(false);
        SetControlTimerFactory(nullptr);
        NavBookmarks() = {};
    }
    int id() { return ds.FieldByName("ID")->AsInteger(); }
    // Calls the action directly, without regard to whether the button is enabled: a press of
    // nbNext on a closed dataset still fires OnClick.
    void press(TNavigateBtnX b) { nav.ButtonAction(b); }
    // The buttons enabled now, as a set.
    TButtonSet enabled()
    {
        TButtonSet s;
        for (int i = 0; i < NavButtonCount; ++i) s.set(size_t(i), nav.Button(TNavigateBtnX(i))->isEnabled());
        return s;
    }
    // The order matters: members are destroyed in reverse, so the navigator goes before the source
    // it points to, and the source before the dataset.
    FakeDataSet ds;
    TDataSource source;
    TDBXNavigator nav;
    std::vector<TNavigateBtnX> clicked;
};

// Deriving from the rig lets the tests use ds, nav and press by name; GoogleTest builds a new one
// for each test.
struct DBXNavigator : ::testing::Test, NavRig {};

TEST(DBXNavigatorLayout, WidthIsSharedWithTheRemainderSpreadAlongTheBar)
{
    // The base is width divided by count, and as many buttons as the remainder get one pixel more.
    // 478 over 17 gives 28 with 2 left, placed at buttons 5 and 13 instead of side by side; 241
    // over 18 gives 13 with 7 left.
    struct Row {
        int width, count;
        std::vector<int> wider;  // 1-based positions of the buttons one pixel wider
        int base;
    } rows[] = {
        {478, 17, {5, 13}, 28},
        {241, 18, {2, 4, 7, 10, 12, 15, 17}, 13},
        {100, 5, {}, 20},
        {21, 2, {2}, 10},
    };
    for (const Row& r : rows) {
        const std::vector<int> w = TDBXNavigator::ButtonWidths(r.width, r.count);
        ASSERT_EQ(int(w.size()), r.count);
        int total = 0;
        for (int i = 0; i < r.count; ++i) {
            const bool wide = std::find(r.wider.begin(), r.wider.end(), i + 1) != r.wider.end();
            EXPECT_EQ(w[size_t(i)], r.base + (wide ? 1 : 0)) << r.width << "/" << r.count << " button " << i + 1;
            total += w[size_t(i)];
        }
        // The widths have to add up exactly, or the bar would end in a gap or run over its edge.
        EXPECT_EQ(total, r.width);
    }

    // Placed by hand, the bar keeps at least 20 pixels a button and whole buttons only; invisible buttons
    // wait right of the bar.
    TDBXNavigator nav;
    // Hiding one of the 18 buttons leaves 17, the count behind all the widths below.
    nav.SetVisibleButtons(AllNavButtons().reset(nbEdit));
    nav.SetBounds(0, 0, 500, 10);
    // 500 / 17 is 29 whole pixels, and 17 * 29 = 493; the 7 pixels left over are given up. The
    // height of 10 is raised to 18.
    EXPECT_EQ(nav.width(), 493);
    EXPECT_EQ(nav.height(), 18);
    nav.SetBounds(0, 0, 100, 25);
    // 100 pixels would leave 5 a button, so the minimum of 20 applies: 17 * 20 = 340.
    EXPECT_EQ(nav.width(), 340);
    EXPECT_GT(nav.Button(nbEdit)->x(), nav.width());
    // An aligned bar keeps the width it is given and spreads the remainder over its buttons, as in
    // the first row of the table above.
    nav.Aligned = true;
    nav.SetBounds(0, 0, 478, 25);
    EXPECT_EQ(nav.width(), 478);
    EXPECT_EQ(nav.Button(nbFF)->width(), 29);
    EXPECT_EQ(nav.Button(nbFilter)->width(), 29) << "the 13th visible button (edit is hidden)";
    // Twelve buttons of 28 pixels stand before it, plus the one extra pixel of nbFF, the fifth:
    // 337.
    EXPECT_EQ(nav.Button(nbFilter)->x(), 12 * 28 + 1);
}

TEST_F(DBXNavigator, EnablingFollowsTheDataLink)
{
    const TButtonSet none;
    // The upward moves are off at the first record and the downward ones at the last. The browse
    // set is what an open, writable table offers outside editing; nbDelete is kept out of it
    // because it also needs a record, as the empty table at the end shows.
    const TButtonSet moveUp = NavButtons({nbFirst, nbRW, nbPrior});
    const TButtonSet moveDown = NavButtons({nbNext, nbFF, nbLast});
    const TButtonSet browse = NavButtons({nbInsert, nbEdit, nbRefresh, nbLocat, nbFilter, nbMark});
    struct Row {
        const char* name;
        std::function<void(NavRig&)> arrange;
        TButtonSet expected;
    } rows[] = {
        {"closed", [](NavRig&) {}, none},
        {"at first", [](NavRig& f) { f.ds.Open(); }, moveDown | browse | NavButtons({nbDelete})},
        {"middle", [](NavRig& f) { f.ds.Open(); f.ds.MoveBy(5); },
         moveUp | moveDown | browse | NavButtons({nbDelete})},
        {"at last", [](NavRig& f) { f.ds.Open(); f.ds.Last(); }, moveUp | browse | NavButtons({nbDelete})},
        {"editing", [](NavRig& f) { f.ds.Open(); f.ds.Next(); f.ds.Edit(); },
         moveUp | moveDown | NavButtons({nbInsert, nbRefresh, nbPost, nbCancel, nbDelete, nbLocat, nbFilter})},
        {"read only", [](NavRig& f) { f.ds.readOnly = true; f.ds.Open(); f.ds.Next(); },
         moveUp | moveDown | NavButtons({nbLocat, nbFilter, nbMark})},
        {"filtered", [](NavRig& f) { f.ds.Open(); f.ds.SetFiltered(true); f.ds.Next(); },
         moveUp | moveDown | browse | NavButtons({nbDelete, nbFilterc})},
        {"bookmarked", [](NavRig& f) { f.ds.Open(); f.press(nbMark); },
         moveDown | browse | NavButtons({nbDelete, nbGoto, nbClrbm})},
        {"navigator disabled", [](NavRig& f) { f.ds.Open(); f.ds.Next(); f.nav.setEnabled(false); }, none},
        {"closed again", [](NavRig& f) { f.ds.Open(); f.ds.Close(); }, none},
    };
    // Each row gets a new rig, whose constructor clears the bookmarks, so the "bookmarked" row
    // does not enable nbGoto in the rows after it.
    for (const Row& r : rows) {
        NavRig f;
        r.arrange(f);
        EXPECT_EQ(f.enabled(), r.expected) << r.name << ": " << f.enabled() << " vs " << r.expected;
    }
    // An empty table: nothing to move to or delete.
    NavRig empty(0);
    empty.ds.Open();
    EXPECT_EQ(empty.enabled(), browse) << "empty";
}

TEST_F(DBXNavigator, ButtonsMoveAndJumpWithinTheTable)
{
    ds.Open();
    // The jump is larger than the table of 30 records, so from record 10 both jumps must stop at
    // an end, at 30 and at 1.
    nav.SetJump(50);
    struct Row {
        TNavigateBtnX button;
        int from, to;
    } rows[] = {{nbFF, 10, 30}, {nbRW, 10, 1}, {nbNext, 10, 11}, {nbPrior, 10, 9}, {nbFirst, 10, 1},
                {nbLast, 10, 30}};
    for (const Row& r : rows) {
        ds.First();
        // First puts the cursor on record 1, so moving by from - 1 lands on the record with that
        // ID.
        ds.MoveBy(r.from - 1);
        press(r.button);
        EXPECT_EQ(id(), r.to) << r.button;
    }
    nav.SetJump(3);
    ds.First();
    press(nbFF);
    // The jump of 3 now fits: record 1 plus 3 is 4. The same number goes into the tooltips of both
    // jump buttons.
    EXPECT_EQ(id(), 4);
    EXPECT_EQ(nav.Button(nbRW)->toolTip().toStdString(), "3 Records Back");
    EXPECT_EQ(nav.Button(nbFF)->toolTip().toStdString(), "3 Records further");
}

TEST_F(DBXNavigator, LocateAndFilterOnlyReachTheOwnerAndOnClickFiresAfterBeforeAction)
{
    std::vector<std::string> order;
    nav.BeforeAction = [&](TDBXNavigator*, TNavigateBtnX b) { order.push_back("before " + std::to_string(b)); };
    // Replaces the rig's own handler, so clicked records nothing in this test; both events go into
    // one list to show their order.
    nav.OnClick = [&](TDBXNavigator*, TNavigateBtnX b) { order.push_back("click " + std::to_string(b)); };
    press(nbNext);  // closed: no action, no BeforeAction, but OnClick
    ds.Open();
    ds.MoveBy(3);
    press(nbLocat);
    press(nbFilter);
    EXPECT_EQ(id(), 4) << "locate and filter do not move";
    // The numbers are the button values: 3 for nbNext, 12 for nbLocat, 13 for nbFilter.
    EXPECT_EQ(order, (std::vector<std::string>{"click 3", "before 12", "click 12", "before 13", "click 13"}));

    ds.SetFilter("ID > 3");
    ds.SetFiltered(true);
    press(nbFilterc);
    // Clearing switches filtering off and also empties the filter text, so switching it on again
    // would not bring the old condition back.
    EXPECT_FALSE(ds.Filtered());
    EXPECT_EQ(ds.Filter(), "");
}

TEST_F(DBXNavigator, DeleteAsksFirstThroughTheDialogService)
{
    ds.Open();
    ds.Next();
    // The answer has to be queued before the press, because the question is asked and answered
    // inside that call.
    Dialogs().Answer(mrCancel);
    press(nbDelete);
    EXPECT_EQ(ds.StoredCount(), 30);
    EXPECT_EQ(Dialogs().LastText(), "Delete record?");
    Dialogs().Answer(mrOk);
    press(nbDelete);
    EXPECT_EQ(ds.StoredCount(), 29);
    // Record 2 is gone and the cursor stands on the one that followed it.
    EXPECT_EQ(id(), 3);
    // An unchanged history length shows that no question was asked once ConfirmDelete is off.
    const size_t asked = Dialogs().History.size();
    nav.ConfirmDelete = false;
    press(nbDelete);
    EXPECT_EQ(ds.StoredCount(), 28);
    EXPECT_EQ(Dialogs().History.size(), asked);
}

TEST_F(DBXNavigator, BookmarksCycleAndNeverLeadToAWrongRecord)
{
    ds.Open();
    for (int at : {3, 7, 12}) {
        ds.First();
        ds.MoveBy(at - 1);
        press(nbMark);
    }
    std::vector<int> visited;
    for (int i = 0; i < 4; ++i) {
        press(nbGoto);
        visited.push_back(id());
    }
    // The fourth jump wraps round to the oldest mark.
    EXPECT_EQ(visited, (std::vector<int>{3, 7, 12, 3}));

    // Another dataset's navigator passes over them and beeps instead of moving.
    FakeDataSet other;
    // The same columns and rows on purpose: a record 3 exists here too, so a bookmark wrongly
    // applied to this table would visibly move it.
    other.columns = ds.columns;
    other.seed = ds.seed;
    TDataSource otherSource;
    otherSource.SetDataSet(&other);
    TDBXNavigator otherNav;
    otherNav.SetDataSource(&otherSource);
    other.Open();
    other.MoveBy(5);
    // The counter keeps running, so only the difference from this value tells whether the next
    // press beeped.
    int beeps = DefaultBeepCount();
    otherNav.ButtonAction(nbGoto);
    EXPECT_EQ(other.FieldByName("ID")->AsInteger(), 6);
    EXPECT_EQ(DefaultBeepCount(), beeps + 1);

    // After a close and reopen the old bookmarks lead nowhere: refused, the position stays.
    ds.Close();
    ds.Open();
    ds.MoveBy(4);
    beeps = DefaultBeepCount();
    press(nbGoto);
    EXPECT_EQ(id(), 5);
    EXPECT_EQ(DefaultBeepCount(), beeps + 1);

    // Removing empties the shared list; removing again fires no OnClick.
    clicked.clear();
    press(nbClrbm);
    // Count holds the index of the last bookmark, not their number: -1 means none, and 49 further
    // down means 50.
    EXPECT_EQ(NavBookmarks().Count, -1);
    EXPECT_FALSE(nav.Button(nbGoto)->isEnabled());
    press(nbClrbm);
    EXPECT_EQ(clicked, std::vector<TNavigateBtnX>{nbClrbm});

    // The 51st mark finds no slot: refused with a beep, the 50 stay as they are.
    for (int i = 0; i < 50; ++i) press(nbMark);
    // The 50 marks were all set on the same record, so a repeated mark takes a slot of its own.
    EXPECT_EQ(NavBookmarks().Count, 49);
    beeps = DefaultBeepCount();
    press(nbMark);
    EXPECT_EQ(NavBookmarks().Count, 49);
    EXPECT_EQ(DefaultBeepCount(), beeps + 1);
}

TEST_F(DBXNavigator, HintsDefaultsCustomAndJumpTexts)
{
    EXPECT_EQ(nav.Button(nbFirst)->toolTip().toStdString(), "First Record");
    EXPECT_EQ(nav.Button(nbClrbm)->toolTip().toStdString(), "Clear Bookmark(s)");
    // Hints are matched to buttons by position, and buttons beyond the end of the list, such as
    // nbNext, keep their defaults.
    nav.SetHints({"Go first", "", "Back one"});
    EXPECT_EQ(nav.Button(nbFirst)->toolTip().toStdString(), "Go first");
    EXPECT_EQ(nav.Button(nbRW)->toolTip().toStdString(), "50 Records back") << "an empty hint keeps the default";
    EXPECT_EQ(nav.Button(nbPrior)->toolTip().toStdString(), "Back one");
    EXPECT_EQ(nav.Button(nbNext)->toolTip().toStdString(), "Next Record");
    const auto& d = NavDefaultHints();
    nav.SetHints(std::vector<std::string>(d.begin(), d.end()));
    EXPECT_TRUE(nav.Hints().empty()) << "the default texts are no custom hints";
    nav.SetJump(50);
    // Setting the jump stores a full list of texts, one for each of the 18 buttons, even when the
    // number is the default 50.
    EXPECT_EQ(nav.Hints().size(), 18u);
    EXPECT_EQ(nav.Button(nbMark)->toolTip().toStdString(), "Add Bookmark");
}

TEST_F(DBXNavigator, PriorAndNextRepeatWhileHeld)
{
    ds.Open();
    TNavButton* next = nav.Button(nbNext);
    EXPECT_FALSE(nav.Button(nbLast)->AllowRepeat());
    next->MouseDown(Qt::LeftButton, 3, 3);
    // The cast holds only because the rig's factory makes FakeTimer objects. The test fires the
    // timer by hand, so no time passes.
    auto* timer = static_cast<FakeTimer*>(next->RepeatTimer());
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval, 400);
    timer->OnTimer();
    // The first repeat waits 400, and from the first tick on the interval is 100.
    EXPECT_EQ(timer->interval, 100);
    timer->OnTimer();
    // Two ticks lead from record 1 to 3; pressing the button down has not moved by itself.
    EXPECT_EQ(id(), 3);
    next->MouseUp(Qt::LeftButton, 3, 3);
    EXPECT_FALSE(timer->enabled);
    EXPECT_EQ(id(), 4) << "the release clicks once more";
}

TEST_F(DBXNavigator, ArrowKeysMoveTheFocusedButtonAndSpaceClicksIt)
{
    ds.Open();
    // With nbRW and nbPrior hidden, the right neighbour of nbFirst is nbNext.
    nav.SetVisibleButtons(AllNavButtons().reset(nbRW).reset(nbPrior));
    auto key = [&](int k) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        // Keys go to the navigator itself, which keeps track of the focused button.
        QCoreApplication::sendEvent(&nav, &e);
    };
    key(Qt::Key_Left);
    EXPECT_EQ(nav.FocusedButton(), nbFirst) << "stops at the first button";
    key(Qt::Key_Right);
    EXPECT_EQ(nav.FocusedButton(), nbNext) << "hidden buttons are passed over";
    key(Qt::Key_Space);
    EXPECT_EQ(id(), 2);
    // Twenty presses are more than the 16 visible buttons, so the focus must stop at the last one
    // and not wrap round.
    for (int i = 0; i < 20; ++i) key(Qt::Key_Right);
    EXPECT_EQ(nav.FocusedButton(), nbClrbm);
}

}  // namespace
