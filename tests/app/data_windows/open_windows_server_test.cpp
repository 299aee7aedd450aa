// Open table windows keep their rows and the user's edit through what happens to the connection around
// them: the users window, a reconnect the user starts, and a server that went away and came back (which the
// SQL editor's Run meets as a table window's Post does).
#include "tests/app/data_windows/table_window_fixture.h"
#include "tests/app/server_fixture.h"

#include "app/data_windows/data_windows.h"
#include "app/data_windows/query_entering.h"
#include "app/users/users_window.h"
#include "tests/common/disposable_server.h"
#include "tests/common/error_of.h"

#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>

#include <unistd.h>

namespace {

const std::string Db = "quorvex_ow " + std::to_string(getpid());
const std::string QDb = "`" + Db + "`";

class OpenWindows : public ServerCommands {
protected:
    void TearDown() override
    {
        if (app_) main().MdiArea->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (const auto s = testing_support::sandboxServer()) run(*s, {"DROP DATABASE IF EXISTS " + QDb});
        ServerCommands::TearDown();
    }

    // A table on the server (two rows "one", "two", or Rows rows "n1", "n2", ...), the program connected to
    // it and the table open as "Show data" opens it.
    TfrmTable* openTable(const testing_support::ServerParams& s, int Rows = 0)
    {
        std::string values = "(1, 'one'), (2, 'two')";
        if (Rows > 0) values.clear();
        for (int i = 1; i <= Rows; ++i)
            values += (i > 1 ? ", (" : "(") + std::to_string(i) + ", 'n" + std::to_string(i) + "')";
        run(s, {"DROP DATABASE IF EXISTS " + QDb, "CREATE DATABASE " + QDb,
                "CREATE TABLE " + QDb + ".t (id INT PRIMARY KEY, name VARCHAR(20))",
                "INSERT INTO " + QDb + ".t VALUES " + values});
        chooseFirstTable(s, Db);
        main().Action("ActionShowdata")->Execute();
        EXPECT_FALSE(TDataWindow::OpenWindows().empty());
        return TDataWindow::OpenWindows().empty() ? nullptr : dynamic_cast<TfrmTable*>(TDataWindow::OpenWindows().back());
    }

    // The first row's name changed in the grid's record, not posted yet.
    static void editFirstRow(TfrmTable* w, const std::string& name)
    {
        w->DBXNavigator1->ButtonAction(nbFirst);
        w->MySqlTable1->Edit();
        w->MySqlTable1->FieldByName("name")->SetAsString(name);
    }

    static std::string names(TDataSet* d)
    {
        std::string out;
        for (d->First(); !d->Eof(); d->Next()) out += (out.empty() ? "" : ",") + d->FieldByName("name")->AsString();
        d->First();
        return out;
    }

    std::string serverName(const testing_support::ServerParams& s, int id)
    {
        return value(s, "SELECT name FROM " + QDb + ".t WHERE id = " + std::to_string(id));
    }

    static std::string post(TDataWindow* w)
    {
        return testing_support::ErrorOf([w] { w->DBXNavigator1->ButtonAction(nbPost); });
    }
};

// Reads what the grid shows in the name column of every row each time its viewport is painted.
class PaintedNames : public QObject {
public:
    explicit PaintedNames(TQvExRxDBGrid* Grid) : grid_(Grid) { Grid->viewport()->installEventFilter(this); }
    std::vector<std::vector<std::string>> Seen;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::Paint || !grid_->DataLink().Active()) return false;
        TGridDataLink& link = grid_->DataLink();
        const int saved = link.ActiveRecord();
        std::vector<std::string> rows;
        for (int r = 0; r < link.RecordCount(); ++r) {
            link.SetActiveRecord(r);
            rows.push_back(link.DataSet()->FieldByName("name")->DisplayText());
        }
        link.SetActiveRecord(saved);
        Seen.push_back(rows);
        return false;
    }

private:
    TQvExRxDBGrid* grid_;
};

// Row 1 changed in the grid and the table dropped or emptied meanwhile: the post fails with the server's
// word, and whatever the grid paints while the statement runs and after it shows each row's own values.
TEST_F(OpenWindows, AFailedPostOnADroppedOrEmptiedTableLeavesEveryRowShowingItsOwnValues)
{
    QUORVEX_REQUIRE_SERVER(server);
    struct Case {
        const char* statement;
        const char* error;
    };
    const Case cases[] = {{"DROP TABLE ", "doesn't exist"}, {"DELETE FROM ", "Record not found or changed by another user"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        TfrmTable* w = openTable(server, 10);
        ASSERT_NE(w, nullptr);
        w->SubWindow()->resize(600, 400);
        QApplication::processEvents();
        std::vector<std::string> expected;
        for (int i = 1; i <= 10; ++i) expected.push_back("n" + std::to_string(i));
        expected[0] = "edited";
        w->DBXNavigator1->ButtonAction(nbFirst);
        w->ExDBGrid1->setFocus();
        TypeIntoCell(w, "name", "edited");
        run(server, {c.statement + QDb + ".t"});

        PaintedNames painted(w->ExDBGrid1);
        const std::string error = post(w);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        w->ExDBGrid1->viewport()->update();
        QApplication::processEvents();
        ASSERT_FALSE(painted.Seen.empty());
        for (const auto& rows : painted.Seen) EXPECT_EQ(rows, expected);
        EXPECT_EQ(w->MySqlTable1->State(), dsEdit);
        w->MySqlTable1->Cancel();
        w->SubWindow()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// "View user" used to leave the table windows closed: no rows, every navigator button off.
TEST_F(OpenWindows, ViewUserClosedWithItsCloseBoxLeavesTheTableWindowWorking)
{
    QUORVEX_REQUIRE_SERVER(server);
    TfrmTable* w = openTable(server);
    ASSERT_NE(w, nullptr);
    editFirstRow(w, "edited");
    bool sawUsers = false;
    Dialogs().AnswerModal([&](QDialog& d) {
        auto& users = dynamic_cast<TfrmUsers&>(d);
        sawUsers = users.TVUsers->topLevelItemCount() > 0;
        users.close();
    });
    main().Action("ActionShowUsers")->Execute();
    EXPECT_TRUE(sawUsers);

    EXPECT_TRUE(w->MySqlTable1->Active());
    EXPECT_EQ(w->MySqlTable1->State(), dsEdit);
    EXPECT_EQ(DM1->MySQLDatabase1->Database(), Db);
    EXPECT_TRUE(w->DBXNavigator1->Button(nbPost)->isEnabled());
    EXPECT_EQ(post(w), "no error");
    EXPECT_EQ(serverName(server, 1), "edited");
    run(server, {"UPDATE " + QDb + ".t SET name = 'from elsewhere' WHERE id = 2"});
    ASSERT_TRUE(w->DBXNavigator1->Button(nbRefresh)->isEnabled());
    w->DBXNavigator1->ButtonAction(nbRefresh);
    EXPECT_EQ(names(w->MySqlTable1), "edited,from elsewhere");
}

// The server restarted under an open window while the program stood idle: the first post reconnects,
// says so, and the row the user held is on the server.
TEST_F(OpenWindows, AfterTheServerCameBackTheHeldEditPostsAtOnce)
{
    QUORVEX_REQUIRE_SERVER(server);
    testing_support::DisposableServer second(server);
    ASSERT_NE(second.Params().port, 0u);
    TfrmTable* w = openTable(second.Params());
    ASSERT_NE(w, nullptr);
    editFirstRow(w, "held");

    second.Restart();
    EXPECT_EQ(post(w), "no error");
    EXPECT_EQ(main().FRSB1->PanelText(ConnectionPanel), ReconnectedText);
    EXPECT_EQ(w->MySqlTable1->State(), dsBrowse);
    EXPECT_EQ(serverName(second.Params(), 1), "held");

    // a refresh of a window whose connection died works the same way
    second.Restart();
    main().FRSB1->SetPanelText(ConnectionPanel, "");
    EXPECT_EQ(testing_support::ErrorOf([w] { w->DBXNavigator1->ButtonAction(nbRefresh); }), "no error");
    EXPECT_EQ(main().FRSB1->PanelText(ConnectionPanel), ReconnectedText);
    EXPECT_EQ(names(w->MySqlTable1), "held,two");
}

// The same for the SQL editor: after the server restarted while the program stood idle, the first Run
// reconnects and runs its statement once. A transaction the editor had open is gone with the restart: the
// first Run says so (its statement is not sent) and the next one reconnects.
TEST_F(OpenWindows, AfterTheServerCameBackTheFirstRunInTheEditorGoesThrough)
{
    QUORVEX_REQUIRE_SERVER(server);
    testing_support::DisposableServer second(server);
    ASSERT_NE(second.Params().port, 0u);
    ASSERT_NE(openTable(second.Params()), nullptr);
    const auto ids = [&] { return value(second.Params(), "SELECT GROUP_CONCAT(id ORDER BY id) FROM " + QDb + ".t"); };
    const auto runInEditor = [&](const std::string& sql) {
        Dialogs().History.clear();
        newEditor(sql).sbRunClick();
    };

    second.Restart();
    runInEditor("INSERT INTO t VALUES (3, 'three')");
    EXPECT_TRUE(Dialogs().History.empty()) << Dialogs().LastText();
    EXPECT_EQ(main().FRSB1->PanelText(ConnectionPanel), ReconnectedText);
    EXPECT_EQ(ids(), "1,2,3");

    second.Restart();
    runInEditor("SELECT name FROM t ORDER BY id");
    EXPECT_TRUE(Dialogs().History.empty()) << Dialogs().LastText();
    auto* q = dynamic_cast<TfrmQuery*>(frmQuery.data());
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(names(q->MySqlQuery1), "one,two,three");

    runInEditor("START TRANSACTION");
    runInEditor("INSERT INTO t VALUES (4, 'four')");
    EXPECT_TRUE(Dialogs().History.empty()) << Dialogs().LastText();
    second.Restart();
    runInEditor("INSERT INTO t VALUES (5, 'five')");
    ASSERT_EQ(Dialogs().History.size(), 1u);
    EXPECT_NE(Dialogs().LastText().find("the server has rolled back its work"), std::string::npos)
        << Dialogs().LastText();
    EXPECT_EQ(ids(), "1,2,3");
    runInEditor("INSERT INTO t VALUES (6, 'six')");
    EXPECT_TRUE(Dialogs().History.empty()) << Dialogs().LastText();
    EXPECT_EQ(main().FRSB1->PanelText(ConnectionPanel), ReconnectedText);
    EXPECT_EQ(ids(), "1,2,3,6");
}

// A reconnect closes every window: a table window holding an edit asks first, an editor never does. Yes
// posts the row and No drops it, and either way the reconnect goes on; Cancel keeps everything as it was.
TEST_F(OpenWindows, ReconnectingAsksAboutAHeldEditAndGoesOnUnlessCancelled)
{
    QUORVEX_REQUIRE_SERVER(server);
    struct Case {
        int answer;
        bool reconnects;
        const char* onServer;
    };
    const Case cases[] = {{mrNo, true, "one"}, {mrYes, true, "answered yes"}, {mrCancel, false, "one"}};
    bool listed = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        TfrmTable* w = openTable(server);
        ASSERT_NE(w, nullptr);
        if (!listed) {
            // the server saved in the list, as the user double-clicks it on the Servers page
            Dialogs().AnswerModal([&](QDialog& d) {
                auto& f = dynamic_cast<TConnectFrm&>(d);
                f.eHost->setText(QStr(server.host));
                f.eUser->setText(QStr(server.user));
                f.eSocket->setText(QString::number(server.port));
                f.BitBtn1->click();
            });
            main().Action("ActionAddhost")->Execute();
            listed = true;
        }
        const QPointer<QMdiSubWindow> table = w->SubWindow();
        editFirstRow(w, "answered yes");
        const QPointer<QMdiSubWindow> editor = newEditor("SELECT 1").SubWindow();

        Dialogs().History.clear();
        Dialogs().Answer(c.answer);
        viewer().LVHosts->setCurrentRow(0);
        viewer().LVHosts->setEnabled(true);
        viewer().LVHostsDblClick();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(Dialogs().History.size(), 1u) << Dialogs().LastText();
        EXPECT_EQ(Dialogs().History[0].Text, "Post changes?");
        EXPECT_EQ(serverName(server, 1), c.onServer);
        EXPECT_EQ(table.isNull(), c.reconnects);
        EXPECT_EQ(editor.isNull(), c.reconnects);
        EXPECT_EQ(viewer().LVTables->count() == 0, c.reconnects);
        if (c.reconnects) continue;
        EXPECT_EQ(w->MySqlTable1->State(), dsEdit);
        EXPECT_EQ(w->MySqlTable1->FieldByName("name")->AsString(), "answered yes");
        w->MySqlTable1->Cancel();
    }
}

// With "Cached updates" on, closing a table or query window applies the window's updates, and applying posts
// the row the user is changing first: nothing is lost, so the window closes without a question and the row
// reaches the server, whether it was edited, typed into the cell editor or inserted.
TEST_F(OpenWindows, ACachedWindowClosedWithAnUnpostedRowSendsItWithoutAQuestion)
{
    QUORVEX_REQUIRE_SERVER(server);
    const auto typeIntoCell = [](TDataWindow* w, const QString& text) {
        w->DBXNavigator1->ButtonAction(nbFirst);
        TypeIntoCell(w, "name", text);
    };
    struct Case {
        const char* what;
        bool queryWindow;
        std::function<void(TDataWindow*)> change;
        std::function<void(TDataWindow*)> close;
        const char* onServer;  // the names by id after the close
    };
    const auto closeBox = [](TDataWindow* w) { w->SubWindow()->close(); };
    const auto exitButton = [](TDataWindow* w) { w->sbExit->Click(); };
    const auto edit = [](TDataWindow* w) {
        w->DBXNavigator1->ButtonAction(nbFirst);
        w->DataSet()->Edit();
        w->DataSet()->FieldByName("name")->SetAsString("edited");
    };
    const auto insert = [](TDataWindow* w) {
        w->DBXNavigator1->ButtonAction(nbInsert);
        w->DataSet()->FieldByName("id")->SetAsInteger(3);
        w->DataSet()->FieldByName("name")->SetAsString("inserted");
    };
    const Case cases[] = {
        {"table window, edited, close box", false, edit, closeBox, "edited,two"},
        {"table window, typed into the cell, Exit", false, [&](TDataWindow* w) { typeIntoCell(w, "typed"); },
         exitButton, "typed,two"},
        {"table window, inserted, close box", false, insert, closeBox, "one,two,inserted"},
        {"query window, edited, close box", true, edit, closeBox, "edited,two"},
        {"query window, inserted, Exit", true, insert, exitButton, "one,two,inserted"},
    };
    TDataWindow* first = openTable(server);
    ASSERT_NE(first, nullptr);
    first->sbExitClick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    viewer().cbCachedUpdates->setChecked(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run(server, {"DELETE FROM " + QDb + ".t", "INSERT INTO " + QDb + ".t VALUES (1, 'one'), (2, 'two')"});
        if (c.queryWindow)
            newEditor("SELECT id, name FROM " + QDb + ".t ORDER BY id").sbRunClick();
        else
            main().Action("ActionShowdata")->Execute();
        ASSERT_FALSE(TDataWindow::OpenWindows().empty());
        TDataWindow* w = TDataWindow::OpenWindows().back();
        ASSERT_EQ(dynamic_cast<TfrmQuery*>(w) != nullptr, c.queryWindow);
        ASSERT_TRUE(w->DataSet()->CachedUpdates);
        c.change(w);
        ASSERT_TRUE(w->DataSet()->State() == dsEdit || w->DataSet()->State() == dsInsert);
        const QPointer<QMdiSubWindow> sub = w->SubWindow();
        Dialogs().History.clear();
        c.close(w);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(Dialogs().History.empty()) << Dialogs().LastText();
        EXPECT_TRUE(sub.isNull());
        EXPECT_EQ(value(server, "SELECT GROUP_CONCAT(name ORDER BY id) FROM " + QDb + ".t"), c.onServer);
    }
}

// The user closes a table window (its close box, its Exit button) or the program while a changed row is not
// posted: the question comes first, and only the answer decides what happens to the row.
TEST_F(OpenWindows, ClosingTheWindowOrTheProgramAsksAboutAnUnpostedEdit)
{
    QUORVEX_REQUIRE_SERVER(server);
    TfrmTable* w = openTable(server);
    ASSERT_NE(w, nullptr);
    QPointer<QMdiSubWindow> table = w->SubWindow();

    editFirstRow(w, "changed");
    Dialogs().History.clear();
    Dialogs().Answer(mrCancel);
    table->close();
    EXPECT_EQ(Dialogs().LastText(), "Post changes?");
    ASSERT_FALSE(table.isNull());
    EXPECT_EQ(w->MySqlTable1->State(), dsEdit);
    EXPECT_EQ(w->MySqlTable1->FieldByName("name")->AsString(), "changed");

    Dialogs().History.clear();
    Dialogs().Answer(mrCancel);
    EXPECT_FALSE(main().close());
    EXPECT_EQ(Dialogs().LastText(), "Post changes?");
    ASSERT_FALSE(table.isNull());
    EXPECT_EQ(w->MySqlTable1->State(), dsEdit);

    Dialogs().Answer(mrNo);  // Exit: the edit is dropped, as the user said
    w->sbExitClick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(table.isNull());
    EXPECT_EQ(serverName(server, 1), "one");

    main().Action("ActionShowdata")->Execute();
    ASSERT_FALSE(TDataWindow::OpenWindows().empty());
    w = dynamic_cast<TfrmTable*>(TDataWindow::OpenWindows().back());
    ASSERT_NE(w, nullptr);
    table = w->SubWindow();
    // typed into the grid's cell editor and not in the record yet: the close takes it as a post would
    w->DBXNavigator1->ButtonAction(nbFirst);
    TypeIntoCell(w, "name", "posted");
    ASSERT_EQ(w->MySqlTable1->State(), dsEdit);
    Dialogs().Answer(mrYes);
    table->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(table.isNull());
    EXPECT_EQ(serverName(server, 1), "posted");

    // a window opened and left without a change closes without a question
    main().Action("ActionShowdata")->Execute();
    ASSERT_FALSE(TDataWindow::OpenWindows().empty());
    table = TDataWindow::OpenWindows().back()->SubWindow();
    TDataWindow::OpenWindows().back()->DataSet()->Edit();
    Dialogs().History.clear();
    table->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(table.isNull());
    EXPECT_TRUE(Dialogs().History.empty()) << Dialogs().LastText();

    // Main > Exit with a held edit and an editor holding text: one question, about the row; No drops it
    // and the program ends
    main().Action("ActionShowdata")->Execute();
    ASSERT_FALSE(TDataWindow::OpenWindows().empty());
    editFirstRow(dynamic_cast<TfrmTable*>(TDataWindow::OpenWindows().back()), "dropped at exit");
    newEditor("SELECT 2");
    Dialogs().History.clear();
    Dialogs().Answer(mrNo);
    const QList<QAction*> items = main().MainMenuMain->actions();
    const auto exit = std::find_if(items.begin(), items.end(), [](QAction* a) { return a->text() == "Exit"; });
    ASSERT_NE(exit, items.end());
    (*exit)->trigger();
    EXPECT_FALSE(main().isVisible());
    ASSERT_EQ(Dialogs().History.size(), 1u) << Dialogs().LastText();
    EXPECT_EQ(Dialogs().LastText(), "Post changes?");
    EXPECT_EQ(serverName(server, 1), "posted");
}

} // namespace
