/*
 * Drives the edit buttons through HandleMouse and checks what comes out: a state number, a click
 * count, a repaint flag or the two rectangles of the layout function. The state and layout cases
 * are tables, with each gesture replayed on a fresh button. The list cases go one level up, to
 * naming, streaming, re-anchoring and an owner widget whose events reach the buttons only between
 * HookOwner and UnhookOwner. Owners are declared before the buttons and lists built on them, so
 * they are destroyed after them.
 */
#include "controls/dc/dc_edit_button.h"
#include "platform/core/exceptions.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <string>

namespace {

// One mouse step: 'p' press, 'r' release, 'm' move with the button up, 'd' move (drag) with it held;
// upper case means inside the button, lower case outside.
struct Step {
    char what;
    int state;   // the state afterwards
    int clicks;  // clicks so far
};

struct MachineCase {
    const char* name;
    int kind;
    bool releaseToggle;
    std::vector<Step> steps;
};

void Mouse(TDCEditButton& b, char what)
{
    // The cast matters because isupper and tolower are undefined for negative char values. 'P'
    // becomes x = 5 and 'd' becomes x = 50, so the case of the letter means what it says only for
    // buttons that cover 5 and end before 50, like the 20 x 20 one used below.
    const bool in = std::isupper(static_cast<unsigned char>(what));
    const int x = in ? 5 : 50;
    switch (std::tolower(static_cast<unsigned char>(what))) {
    // The two flags are "button held" and "this is a move"; a release is therefore the call with
    // both false.
    case 'p': b.HandleMouse(x, 5, true, false); break;
    case 'r': b.HandleMouse(x, 5, false, false); break;
    case 'm': b.HandleMouse(x, 5, false, true); break;
    case 'd': b.HandleMouse(x, 5, true, true); break;
    }
}

TEST(EditButton, StateMachineFollowsTheMouse)
{
    // In the expected states 1 is down, 2 is hot and 0 is neither. A push button clicks on
    // release, and only if the press began inside: P, d, D, R gives one click, D, R gives none. A
    // check button clicks on the press, unless release toggle is set, which defers the click to a
    // release inside. Dragging out also differs: a push button falls to 0, while a release toggle
    // button stays at 2 until the next plain move.
    const MachineCase cases[] = {
        {"push: press and release clicks once", kPushButton, false, {{'M', 2, 0}, {'P', 1, 0}, {'R', 2, 1}}},
        {"push: dragged out and released outside does not click", kPushButton, false,
         {{'P', 1, 0}, {'d', 0, 0}, {'r', 0, 0}, {'M', 2, 0}}},
        {"push: dragged out and back clicks on release", kPushButton, false,
         {{'P', 1, 0}, {'d', 0, 0}, {'D', 1, 0}, {'R', 2, 1}}},
        {"push: a press from elsewhere dragged in shows hot", kPushButton, false, {{'D', 2, 0}, {'R', 2, 0}}},
        {"check: clicks on every press, 1, 2, 1", kCheckButton, false,
         {{'P', 1, 1}, {'R', 1, 1}, {'P', 2, 2}, {'R', 2, 2}, {'P', 1, 3}, {'m', 1, 3}}},
        {"check: leaving an up button puts it up", kCheckButton, false, {{'M', 2, 0}, {'m', 0, 0}}},
        {"release toggle: down on the first release, up on the second", kCheckButton, true,
         {{'P', 1, 0}, {'R', 1, 1}, {'m', 1, 1}, {'P', 1, 1}, {'R', 2, 2}, {'m', 0, 2}}},
        {"release toggle: released outside does not toggle", kCheckButton, true,
         {{'P', 1, 0}, {'d', 2, 0}, {'r', 2, 0}, {'m', 0, 0}}},
    };
    QWidget owner;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new button for each row keeps a toggle left down by one gesture from leaking into the
        // next.
        TDCEditButton b(&owner);
        b.SetBounds({0, 0, 20, 20});
        b.Kind = std::uint8_t(c.kind);
        b.SetReleaseToggle(c.releaseToggle);
        int clicks = 0;
        b.OnClick = [&](TDCEditButton*) { ++clicks; };
        for (size_t i = 0; i < c.steps.size(); ++i) {
            // State and click count are compared after every step, so a click that comes one step
            // early or late fails even when the final total is right.
            Mouse(b, c.steps[i].what);
            EXPECT_EQ(b.State(), c.steps[i].state) << "step " << i << " '" << c.steps[i].what << "'";
            EXPECT_EQ(clicks, c.steps[i].clicks) << "step " << i;
        }
    }
}

TEST(EditButton, RepaintsOnlyWhenTheLookChanges)
{
    QWidget owner;
    struct Case {
        int style;
        bool ownerHot;
        bool repaintsOnHot;
    } cases[] = {{0, false, false}, {1, false, true}, {1, true, false}, {4, false, true}};
    for (const auto& c : cases) {
        TDCEditButton b(&owner);
        b.SetBounds({0, 0, 20, 20});
        b.Style = std::uint8_t(c.style);
        b.SetOwnerHot(c.ownerHot);
        // HandleMouse returns whether a repaint is needed. Style 0 reports none on hover; style 1
        // reports one, but not once the owner is hot.
        EXPECT_EQ(b.HandleMouse(5, 5, false, true), c.repaintsOnHot) << "style " << c.style;
        EXPECT_TRUE(b.HandleMouse(5, 5, true, false)) << "a press always repaints";
    }
    TDCEditButton disabled(&owner);
    disabled.SetBounds({0, 0, 20, 20});
    disabled.SetEnabled(false);
    disabled.HandleMouse(5, 5, true, false);
    EXPECT_EQ(disabled.State(), bsUp) << "a disabled button is never hit";
}

TEST(EditButton, LayoutPlacesGlyphAndCaption)
{
    // A 60 x 30 button, a 10 x 8 glyph, a 20 x 12 caption (g = 3).
    struct Case {
        // For layout 0 the glyph starts at g = 3 and is centred vertically at (30 - 8) / 2 = 11.
        // The caption follows at 13 + 3 = 16, and its right edge is 16 + 20 + 2 = 38. Layout 2
        // centres both as a block: (60 - 10 - 3 - 20) / 2 = 13. A pressed button moves both
        // rectangles by one pixel each way, except in style 3.
        int layout;
        bool down;
        int style;
        TRect glyph, caption;
    } cases[] = {
        {0, false, 0, {3, 11, 13, 19}, {16, 9, 38, 23}},
        {1, false, 0, {47, 11, 57, 19}, {3, 9, 46, 23}},
        {2, false, 0, {13, 11, 23, 19}, {26, 9, 59, 23}},
        {3, false, 0, {25, 3, 35, 11}, {20, 14, 42, 32}},
        {4, false, 0, {25, 18, 35, 26}, {20, 0, 42, 17}},
        {2, true, 0, {14, 12, 24, 20}, {27, 10, 60, 24}},
        {2, true, 3, {13, 11, 23, 19}, {26, 9, 59, 23}},
    };
    for (const auto& c : cases) {
        TRect g, cap;
        EditButtonLayout(c.layout, 60, 30, 10, 8, 20, 12, c.down, c.style, kPushButton, g, cap);
        EXPECT_EQ(g, c.glyph) << "layout " << c.layout << " down " << c.down << " style " << c.style;
        EXPECT_EQ(cap, c.caption) << "layout " << c.layout << " down " << c.down << " style " << c.style;
    }
    TRect g, cap;
    EditButtonLayout(4, 60, 30, 10, 8, 20, 12, false, 0, kPushButton, g, cap);
    EXPECT_LT(cap.Bottom, g.Top + 1) << "layout 4 puts the caption above the glyph";
    EditButtonLayout(2, 60, 30, 0, 0, 0, 0, false, 0, kPushButton, g, cap);
    EXPECT_EQ(g, (TRect{3, 3, 3, 3})) << "no glyph";
}

TEST(EditButton, HidingKeepsTheWidthAndNeedsAnOwner)
{
    QWidget owner;
    TDCEditButton b(&owner);
    // The last two numbers are width and height, not right and bottom: the width read back is 16,
    // not 12.
    b.SetBounds({4, 2, 16, 18});
    b.SetVisible(false);
    EXPECT_EQ(b.Width(), 0);
    // Width() is the space taken now, 0 while hidden; GetWidth() still gives the stored 16, which
    // showing the button brings back.
    EXPECT_EQ(b.GetWidth(), 16);
    EXPECT_FALSE(b.ContainsPoint(6, 6));
    b.SetVisible(true);
    EXPECT_EQ(b.Width(), 16);
    EXPECT_THROW(TDCEditButton(nullptr), EInvalidCast);
}

TEST(EditButtons, ListStreamsAndReanchors)
{
    QWidget owner;
    TDCEditButtons list(&owner);
    TDCEditButton* a = list.Add();
    a->SetCaption("A");
    a->SetBounds({10, 10, 20, 20});
    a->Anchor = 10;
    list.Add();
    EXPECT_EQ(a->Name, "Button0");
    // Add names buttons by their index, and the lookup ignores case.
    EXPECT_EQ(list.FindByName("BUTTON1"), list.GetItem(1));
    EXPECT_THROW(list.GetItem(2), EListError);

    const auto bytes = list.SaveData();
    // That is 83 bytes for two buttons, so a change to the stored fields shows up here.
    EXPECT_EQ(bytes.size(), 4u + 2 * (4 + 4 + 30) + 2 + 1);
    TDCEditButtons copy(&owner);
    copy.LoadData(bytes);
    ASSERT_EQ(copy.GetCount(), 2);
    EXPECT_EQ(copy.SaveData(), bytes);
    // DataStored compares with the list it is given: equal content needs no storing, while a null
    // list or a changed caption does.
    EXPECT_FALSE(copy.DataStored(&list));
    EXPECT_TRUE(copy.DataStored(nullptr));
    copy.GetItem(1)->SetCaption("B");
    EXPECT_TRUE(copy.DataStored(&list));

    // Anchor 10 moves the button by the full 10 across but by half, 5, down: Left goes from 10 to
    // 20 and Top from 10 to 15.
    list.Reanchor(10, 10);
    EXPECT_EQ(a->Left, 20);
    EXPECT_EQ(a->Top, 15);
}

TEST(EditButtons, OwnerEventsReachTheButtons)
{
    QWidget owner;
    owner.resize(100, 40);
    TDCEditButtons list(&owner);
    TDCEditButton* b = list.Add();
    b->SetBounds({70, 5, 20, 20});
    b->Anchor = 1;
    int clicks = 0, entered = 0, left = 0;
    b->OnClick = [&](TDCEditButton*) { ++clicks; };
    b->OnMouseEnterLeave = [&](TDCEditButton*, int l) { (l == 0 ? entered : left)++; };
    list.HookOwner();
    // Qt holds back resize events for a hidden widget, so the owner must be shown for the later
    // resize to arrive at once.
    owner.show();

    auto send = [&](QEvent::Type t, QPoint at, Qt::MouseButtons held) {
        // The held mask describes the buttons after the event, which is why a release passes none.
        // sendEvent delivers synchronously and takes no ownership, so the event can live on the
        // stack.
        QMouseEvent e(t, QPointF(at), QPointF(owner.mapToGlobal(at)), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(&owner, &e);
    };
    send(QEvent::MouseMove, {75, 10}, Qt::NoButton);
    send(QEvent::MouseButtonPress, {75, 10}, Qt::LeftButton);
    EXPECT_TRUE(list.Pressed);
    EXPECT_EQ(b->State(), bsDown);
    send(QEvent::MouseButtonRelease, {75, 10}, Qt::NoButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(list.ActiveButton, b);
    send(QEvent::MouseMove, {5, 10}, Qt::NoButton);
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(left, 1);

    // The owner grows by 30, and Left goes from 70 to 100.
    owner.resize(130, 40);  // anchor 1 follows the right edge
    EXPECT_EQ(b->Left, 100);
    list.UnhookOwner();
    owner.resize(100, 40);
    EXPECT_EQ(b->Left, 100) << "an unhooked list no longer follows its owner";
}

}  // namespace
