// The application object's exception route, actions, cursors and the scripted dialog service.
#include "platform/core/exceptions.h"
#include "platform/ui/actions.h"
#include "platform/ui/application.h"
#include "platform/ui/cursors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/mdi.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

namespace {

// Gives each test its own application object and a shared dialog service reset to scripted mode.
// Old answers and history are dropped first, since a leftover answer would be taken by the next
// test's prompt and shift all later ones.
class UiServices : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dialogs().SetScripted(true);
        Dialogs().ClearAnswers();
        Dialogs().History.clear();
    }
    void TearDown() override { Dialogs().ClearAnswers(); }
    TApplication app;
};

TEST_F(UiServices, ExceptionsFromHandlersReachTheEventAndNeverQt)
{
    std::vector<std::string> seen;
    app.OnException = [&](QObject*, const std::exception& e) { seen.push_back(e.what()); };
    TAction action("ActionX", "General", "X", nullptr);
    action.OnExecute = [] { throw EConvertError("'x' is not a valid integer value"); };
    // Qt does not support exceptions passing through its signal delivery, so the action has to
    // catch the error and pass it on to OnException.
    action.trigger();  // through Qt's signal: must not escape
    app.Guard([] { Abort(); });  // silent
    // 42 is no std::exception and has no text, so the event gets "Unknown exception". The Abort
    // before it adds nothing, which leaves two entries for three raised errors.
    app.Guard([] { throw 42; });
    EXPECT_EQ(seen, (std::vector<std::string>{"'x' is not a valid integer value", "Unknown exception"}));

    // without an event: a plain box with the message
    app.OnException = nullptr;
    app.Title = "T";
    app.Guard([] { throw Exception("Boom"); });
    ASSERT_EQ(Dialogs().History.size(), 1u);
    // The box adds a full stop to the message and takes the application's Title as its caption.
    EXPECT_EQ(Dialogs().History[0].Text, "Boom.");
    EXPECT_EQ(Dialogs().History[0].Caption, "T");

    // an event that raises itself ends in the plain box too
    app.OnException = [](QObject*, const std::exception&) { throw Exception("second"); };
    // The box shows the handler's own error, not the one it was called for.
    app.Guard([] { throw Exception("first"); });
    EXPECT_EQ(Dialogs().LastText(), "second.");
}

TEST_F(UiServices, ActionsRunOnlyWhenEnabledWithAHandler)
{
    int runs = 0;
    TAction a("A", "General", "A", nullptr);
    EXPECT_FALSE(a.Execute());  // no handler
    a.OnExecute = [&] { ++runs; };
    EXPECT_TRUE(a.Execute());
    a.setEnabled(false);
    EXPECT_FALSE(a.Execute());
    // Of three Execute calls only the middle one had both a handler and an enabled action.
    EXPECT_EQ(runs, 1);
}

TEST_F(UiServices, CursorScopeRestoresAlsoOnExceptions)
{
    EXPECT_EQ(Screen().Cursor(), crDefault);
    try {
        // Unwinding destroys the scope before the catch block runs, and that puts back both the
        // Screen cursor and Qt's override cursor.
        TCursorScope wait(crSQLWait);
        EXPECT_EQ(Screen().Cursor(), crSQLWait);
        EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
        throw Exception("fail");
    } catch (const Exception&) {
    }
    EXPECT_EQ(Screen().Cursor(), crDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(UiServices, ScriptedPromptsTakeQueuedAnswersInOrder)
{
    TDialogService& d = Dialogs();
    // Numbers and texts share one queue, so answers must be queued in the order the prompts will
    // appear.
    d.Answer(IDYES);
    d.AnswerText("typed");
    d.Answer(mrCancel);
    EXPECT_EQ(d.MessageBox("Drop it?", "Confirm", MB_YESNO), IDYES);
    std::string value = "old";
    EXPECT_TRUE(d.InputQuery("Name", "Enter:", value));
    EXPECT_EQ(value, "typed");
    EXPECT_FALSE(d.InputQuery("Name", "Enter:", value));  // a cancel answer
    EXPECT_EQ(value, "typed");
    // unscripted prompts get the cautious default
    EXPECT_EQ(d.MessageDlg("Really?", mtConfirmation, mbYes | mbNo), mrNo);
    EXPECT_EQ(d.MessageBox("Info", "", MB_OK), IDOK);
    std::string file;
    EXPECT_FALSE(d.OpenFile("Open", "Scripts(*.sql)|*.sql", file));
    // Cancelled and unanswered prompts are recorded too: two message boxes, two input queries, one
    // MessageDlg and one file dialog.
    ASSERT_EQ(d.History.size(), 6u);
    EXPECT_EQ(d.History[0].Kind, "messagebox");
    EXPECT_EQ(d.History[0].Text, "Drop it?");
    // a text answer where a number is expected is a scripting error, not a silent pass
    d.AnswerText("x");
    EXPECT_THROW(d.MessageBox("?", "", MB_YESNO), Exception);
}

// A form that ends itself from its show event, before any modal loop could wait for the user.
class SelfClosing : public QDialog {
protected:
    void showEvent(QShowEvent* e) override
    {
        QDialog::showEvent(e);
        done(mrAbort);  // a modal result set while showing closes the form at once
    }
};

TEST_F(UiServices, ShowModalRunsTheScriptAndHonoursResultsSetWhileShowing)
{
    QDialog form;
    form.setWindowTitle("Host data entry");
    auto* edit = new QLineEdit(&form);
    auto* ok = new QPushButton("OK", &form);
    QObject::connect(ok, &QPushButton::clicked, &form, [&] { form.done(mrOk); });
    // The script stands in for the user: it runs while the form is shown, and its click on OK ends
    // the form through done(mrOk).
    Dialogs().AnswerModal([&](QDialog& f) {
        EXPECT_TRUE(f.isVisible());
        edit->setText("typed");
        ok->click();
    });
    EXPECT_EQ(Dialogs().ShowModal(form), mrOk);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(Dialogs().History.back().Caption, "Host data entry");
    // The first call used up the script, so the same form now has none.
    EXPECT_EQ(Dialogs().ShowModal(form), mrCancel);  // unscripted: closed with Cancel

    SelfClosing self;
    Dialogs().AnswerModal([](QDialog&) { ADD_FAILURE() << "the form was already closed"; });
    EXPECT_EQ(Dialogs().ShowModal(self), mrAbort);

    // the real modal loop honours it too and does not wait
    Dialogs().SetScripted(false);
    SelfClosing real;
    // If the result set during showing were lost, this call would wait for a user and the test
    // would hang.
    EXPECT_EQ(Dialogs().ShowModal(real), mrAbort);
    Dialogs().SetScripted(true);
}

TEST_F(UiServices, MdiHelpersFindBringAndCloseChildren)
{
    QMdiArea area;
    area.show();
    auto make = [&](const char* title) {
        auto* w = new QWidget;
        w->setWindowTitle(title);
        // The subwindow takes over the parentless widget and the area owns the subwindow, so
        // nothing is deleted by hand.
        QMdiSubWindow* sub = area.addSubWindow(w);
        sub->show();
        return sub;
    };
    QMdiSubWindow* viewer = make("Project viewer");
    make("Table: a");
    QMdiSubWindow* b = make("Table: b");
    EXPECT_EQ(FindMdiChild(&area, "Table: b"), b);
    EXPECT_EQ(FindMdiChild(&area, "Table: c"), nullptr);
    EXPECT_EQ(MdiChildOf(b->widget()), b);
    // Minimized first, so that BringToFront has something to undo.
    viewer->showMinimized();
    BringToFront(viewer);
    EXPECT_FALSE(viewer->isMinimized());
    CloseAllMdiChildrenBut(&area, viewer);
    // Lets pending events from the closing run before the windows are counted.
    QApplication::processEvents();
    int visible = 0;
    // Counts visible windows rather than list entries, since a closed subwindow may still be
    // listed while hidden.
    for (QMdiSubWindow* w : area.subWindowList()) visible += w->isVisible();
    EXPECT_EQ(visible, 1);
    EXPECT_TRUE(viewer->isVisible());
}

} // namespace
