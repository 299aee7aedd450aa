/*
 * Drives choice edits in a shown dialog with synthesized Qt events and window messages, and checks
 * focus, validation, the error balloon, the in-edit buttons and change notices. Each test builds
 * its own Form, which gives the first edit the focus; trying to leave that edit while it is empty
 * and CanEmpty is off is what raises the balloon. The balloon is reached through static functions
 * of TDCCustomEdit, not through one edit, so a test that leaves it open sends DCM_BALLOON with 0
 * at its end. Focus changes and closing are followed by processEvents before the outcome is read.
 */
#include "controls/dc/dc_choice_edit.h"
#include "controls/dc/dc_popup_window.h"
#include "platform/ui/window_message.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>

#include <memory>

namespace {

void Key(QWidget& w, int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // sendEvent delivers at once and straight to the widget, whether or not it has the focus. A
    // key the widget ignores goes on to its parents, so the dialog can still react to it. No
    // release follows the press.
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(&w, &press);
}

void Click(QWidget& w, QPoint at, QEvent::Type type = QEvent::MouseButtonPress)
{
    // The last button argument is the set still held after the event: none once the left button is
    // released. By default only a press is sent, so what the tests see happens on the press.
    QMouseEvent e(type, QPointF(at), QPointF(w.mapToGlobal(at)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

// A dialog with a choice edit, a second edit and a default button.
struct Form {
    // Declared first because the widgets below take it as their parent while they are constructed;
    // it also deletes them.
    QDialog form;
    TDCCustomChoiceEdit* edit = new TDCCustomChoiceEdit(&form);
    TDCCustomChoiceEdit* other = new TDCCustomChoiceEdit(&form);
    QPushButton* ok = new QPushButton("OK", &form);
    int exits = 0, okClicks = 0;
    Form()
    {
        form.resize(300, 120);
        edit->setGeometry(10, 10, 150, 21);
        other->setGeometry(10, 40, 150, 21);
        ok->setGeometry(200, 80, 80, 25);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, [this] { ++okClicks; });
        edit->OnExit = [this] { ++exits; };
        form.show();
        form.activateWindow();
        // Focus needs an active window, so this comes after show and activateWindow, and the
        // events are run before a test looks at hasFocus.
        edit->setFocus();
        QApplication::processEvents();
    }
    // Runs before the members are destroyed, so events still waiting find the dialog and its
    // children alive.
    ~Form() { QApplication::processEvents(); }
    void TabOut()
    {
        // Moves the focus directly instead of sending a Tab key. An edit that refuses to be left
        // may take the focus back, so the events run before the caller checks who has it.
        other->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }
};

TEST(ChoiceEdit, EmptyValueKeepsTheFocusAndShowsTheBalloonUntilTyping)
{
    Form f;
    f.edit->CanEmpty = false;
    ASSERT_TRUE(f.edit->hasFocus());
    f.TabOut();
    EXPECT_TRUE(f.edit->hasFocus()) << "an invalid edit keeps the focus";
    EXPECT_EQ(f.exits, 0) << "and OnExit does not run";
    EXPECT_EQ(f.edit->ErrorCode, kErrEmptyValue);
    TDCMessageWindow* balloon = TDCCustomEdit::Balloon();
    ASSERT_NE(balloon, nullptr);
    EXPECT_EQ(TDCCustomEdit::BalloonOwner(), f.edit);
    EXPECT_EQ(balloon->Text(), "Empty value not correct");
    EXPECT_TRUE(balloon->isVisible());
    // The balloon starts 5 pixels in and 5 pixels above the lower edge: with a height of 21 that
    // is (5, 16) in the edit's own coordinates.
    EXPECT_EQ(balloon->pos(), f.edit->mapToGlobal(QPoint(5, f.edit->height() - 5)));
    EXPECT_TRUE(balloon->TimerActive());
    EXPECT_TRUE(TDCCustomEdit::BalloonHookInstalled());

    const QImage shot = balloon->Render();
    const QString path = QDir::current().absoluteFilePath("dc_balloon.png");
    ASSERT_TRUE(shot.save(path));
    std::printf("screenshot: %s\n", path.toUtf8().constData());

    // The letter does two jobs: it closes the balloon, and it makes the value non-empty, so the
    // next TabOut succeeds and OnExit runs for the first time.
    Key(*f.edit, Qt::Key_A, "a");
    QApplication::processEvents();
    EXPECT_EQ(TDCCustomEdit::Balloon(), nullptr) << "typing closes the balloon";
    EXPECT_FALSE(TDCCustomEdit::BalloonHookInstalled());
    f.TabOut();
    EXPECT_TRUE(f.other->hasFocus());
    EXPECT_EQ(f.exits, 1);
}

TEST(ChoiceEdit, KillFocusHandlerAndHintHandlerDecide)
{
    // Two decisions are kept apart here: the stay flag decides about the focus, the hint text
    // about the window. Row 1 has a hint but lets the focus go, so no balloon appears; row 3 keeps
    // the focus and has nothing to show.
    struct Case {
        const char* name;
        bool stay;          // what OnKillFocus leaves in StayOnControl
        std::string hint;   // what OnGetErrorHint leaves
        bool keepsFocus, balloon;
    } cases[] = {
        {"handler lets the focus go", false, "Empty value not correct", false, false},
        {"handler keeps it", true, "Type a host", true, true},
        {"an empty hint shows nothing but keeps the focus", true, "", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Form f;
        f.edit->CanEmpty = false;
        f.edit->OnKillFocus = [&](TDCCustomEdit*, bool& stay) { stay = c.stay; };
        f.edit->OnGetErrorHint = [&](TDCCustomEdit*, int code, std::string& hint) {
            EXPECT_EQ(code, kErrEmptyValue);
            hint = c.hint;
        };
        f.TabOut();
        EXPECT_EQ(f.edit->hasFocus(), c.keepsFocus);
        EXPECT_EQ(TDCCustomEdit::Balloon() != nullptr, c.balloon);
        if (c.balloon) {
            EXPECT_EQ(TDCCustomEdit::Balloon()->Text(), c.hint);
        }
        // Closes whatever balloon this row opened; the next row checks the same static Balloon()
        // and has to start without one.
        SendMessage(f.edit, DCM_BALLOON, 0, 0);
    }
}

TEST(ChoiceEdit, BalloonClosesOnTimeoutClickAndSameTextChangesNothing)
{
    Form f;
    f.edit->CanEmpty = false;
    f.TabOut();
    TDCMessageWindow* first = TDCCustomEdit::Balloon();
    ASSERT_NE(first, nullptr);
    // A 1 asks for the balloon to be shown, a 0 for it to be closed. Comparing the pointers proves
    // that the window was kept, not rebuilt with equal text.
    SendMessage(f.edit, DCM_BALLOON, 1, 0);
    EXPECT_EQ(TDCCustomEdit::Balloon(), first) << "the same text keeps the window";
    // Triggers the expiry directly, so the test need not wait for the real timer.
    first->TimerExpired();
    QApplication::processEvents();
    EXPECT_EQ(TDCCustomEdit::Balloon(), nullptr) << "the timeout asks the edit to close it";

    // The edit is still empty and still has the focus, so leaving it again raises a second balloon
    // for the click to close.
    f.TabOut();
    ASSERT_NE(TDCCustomEdit::Balloon(), nullptr);
    Click(*f.other, {5, 5});
    QApplication::processEvents();
    EXPECT_EQ(TDCCustomEdit::Balloon(), nullptr) << "a click elsewhere closes it";
}

TEST(ChoiceEdit, BalloonButtonsAnswerAcceleratorsAndAnotherEditGetsItsOwnBalloon)
{
    Form f;
    f.edit->CanEmpty = false;
    f.TabOut();
    TDCMessageWindow* balloon = TDCCustomEdit::Balloon();
    ASSERT_NE(balloon, nullptr);
    // "&Retry" makes Alt+R the accelerator. The key is sent to the edit, which keeps the focus,
    // yet the button in the balloon has to answer it, and the balloon has to stay open although
    // typing would close it.
    TDCEditButton* retry = balloon->Buttons().Add();
    retry->SetCaption("&Retry");
    retry->SetBounds({5, 20, 50, 18});
    int clicks = 0;
    retry->OnClick = [&](TDCEditButton*) { ++clicks; };
    Key(*f.edit, Qt::Key_R, "r", Qt::AltModifier);
    QApplication::processEvents();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(TDCCustomEdit::Balloon(), balloon) << "an accelerator is not a typed character";

    // The same text for another edit: the balloon moves to that edit instead of staying under the first.
    SendMessage(f.other, DCM_BALLOON, 1, kErrEmptyValue);
    ASSERT_NE(TDCCustomEdit::Balloon(), nullptr);
    EXPECT_EQ(TDCCustomEdit::BalloonOwner(), f.other);
    EXPECT_EQ(TDCCustomEdit::Balloon()->pos(), f.other->mapToGlobal(QPoint(5, f.other->height() - 5)));
    EXPECT_FALSE(f.edit->ErrorShown);
    SendMessage(f.other, DCM_BALLOON, 0, 0);
}

TEST(ChoiceEdit, EnterPressesTheDefaultButtonAndF2DropsDown)
{
    Form f;
    f.edit->SetText("abc");
    Key(*f.edit, Qt::Key_Return);
    EXPECT_EQ(f.okClicks, 1);
    EXPECT_EQ(f.edit->Text(), "abc");

    int buttonClicks = 0;
    f.edit->OnButtonClick = [&] { ++buttonClicks; };
    // With this kind F2 counts as a press of the button and is reported through OnButtonClick.
    f.edit->ChoiceButton()->Kind = kCheckButton;
    Key(*f.edit, Qt::Key_F2);
    EXPECT_EQ(buttonClicks, 1);
}

TEST(ChoiceEdit, CheckGlyphClickAndNarrowEdit)
{
    Form f;
    TBitmap glyph;
    LoadDCBitmap(glyph, "DC_MV_INVALIDVALUE");
    f.other->SetCheckGlyph(&glyph);
    int checks = 0;
    f.other->OnCheckClick = [&] { ++checks; };
    ASSERT_TRUE(f.other->CheckBoxVisible());
    // The glyph takes room at the left and pushes the text to the right; the click at x = 4 lands
    // on the glyph.
    EXPECT_GT(f.other->TextLeft, 0);
    Click(*f.other, {4, 10});
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(f.other->hasFocus());

    ASSERT_NE(f.edit->ChoiceButton(), nullptr);
    // One pixel less than the button area is already too narrow. ChoiceButton() turns null then,
    // so it is asked anew after each resize and no earlier pointer is kept.
    const int area = f.edit->ButtonAreaWidth();
    f.edit->resize(area - 1, 21);
    EXPECT_EQ(f.edit->ChoiceButton(), nullptr) << "no room for the button";
    f.edit->resize(150, 21);
    EXPECT_NE(f.edit->ChoiceButton(), nullptr) << "widening brings it back";
}

TEST(ChoiceEdit, ChangeBlocksFireOnceAtTheEnd)
{
    Form f;
    int changes = 0;
    f.edit->OnChange = [&] { ++changes; };
    // Blocks nest: the first End leaves the outer block open and changes stays 0, the second
    // reports both SetText calls together, so changes is 1 and not 2.
    f.edit->BeginChangeUpdate(true);
    f.edit->BeginChangeUpdate(true);
    f.edit->SetText("a");
    f.edit->SetText("b");
    f.edit->EndChangeUpdate();
    EXPECT_EQ(changes, 0);
    f.edit->EndChangeUpdate();
    EXPECT_EQ(changes, 1);
    // The case rule also applies to text set from code, not just to typed characters.
    f.edit->SetCharCase(ecUpperCase);
    f.edit->SetText("grant");
    EXPECT_EQ(f.edit->Text(), "GRANT");
}

}  // namespace

namespace {

TEST(ChoiceEdit, TheMouseCrossingDuringADragIsNoHover)
{
    Form f;
    f.other->SetDrawStyle(fsFlat);
    auto enter = [&] {
        QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(f.other->mapToGlobal(QPoint(5, 5))));
        QApplication::sendEvent(f.other, &e);
    };
    auto leave = [&] {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(f.other, &e);
    };
    // The form is its parent, but deleting it early through the unique_ptr is fine: a destroyed
    // widget takes itself off its parent's list.
    auto source = std::make_unique<QWidget>(&f.form);
    SetDragControl(source.get());
    EXPECT_TRUE(IsAnyControlDragging());
    enter();
    EXPECT_FALSE(f.other->Hot()) << "entered while dragging";
    SetDragControl(nullptr);
    enter();
    EXPECT_TRUE(f.other->Hot());
    // The widget is hot from the enter before. A leave during a drag is ignored just like an
    // enter, so Hot() stays true until a leave arrives with no drag going on.
    SetDragControl(source.get());
    leave();
    EXPECT_TRUE(f.other->Hot()) << "left while dragging";
    source.reset();  // a drag whose source is gone is over
    EXPECT_FALSE(IsAnyControlDragging());
    leave();
    EXPECT_FALSE(f.other->Hot());
}

}  // namespace
