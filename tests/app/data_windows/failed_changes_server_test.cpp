// What a change or a refresh that fails leaves in a table window: a Delete, Insert or Post the server
// refuses (a foreign key, a duplicate key, a lock wait time-out, a trigger's error, a lost connection) or
// the user stops leaves the rows as they were, and nothing of it reaches the server later with another
// change; cached changes that failed to apply are sent once each at the next apply, later edits with them;
// a Refresh that fails leaves the rows and the position, and the window moves and refreshes again once the
// server answers. Triggers on the table write every row change the server makes into an audit table.
#include "tests/app/data_windows/table_window_fixture.h"

#include "app/data_module.h"
#include "controls/status/friendly_status_bar.h"
#include "data/driver/server_wait.h"
#include "tests/common/error_of.h"
#include "tests/common/stop_clicker.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <unistd.h>

namespace {

using testing_support::ClickMiddle;
using testing_support::StopClicker;

const std::string Db = "quorvex_failed " + std::to_string(getpid());
const std::string QDb = "`" + Db + "`";

class FailedChanges : public TableWindowTest {
public:
    FailedChanges() : TableWindowTest(QDb) {}

    void TearDown() override
    {
        if (other_) MySqlApi.mysql_close(other_);
        other_ = nullptr;
        TableWindowTest::TearDown();
    }

    // t holds rows 1 to 4 named n1 to n4; c's rows refer to t's; a flag makes t refuse every delete.
    void prepare(const testing_support::ServerParams& s)
    {
        const std::string audit = " FOR EACH ROW INSERT INTO audit (what) VALUES (CONCAT('";
        run(s, {"DROP DATABASE IF EXISTS " + QDb, "CREATE DATABASE " + QDb,
                "CREATE TABLE " + QDb + ".t (id INT PRIMARY KEY, name VARCHAR(20)) ENGINE=InnoDB",
                "INSERT INTO " + QDb + ".t VALUES (1, 'n1'), (2, 'n2'), (3, 'n3'), (4, 'n4')",
                "CREATE TABLE " + QDb + ".c (id INT PRIMARY KEY, pid INT, FOREIGN KEY (pid) REFERENCES t (id))"
                " ENGINE=InnoDB",
                "CREATE TABLE " + QDb + ".audit (seq INT AUTO_INCREMENT PRIMARY KEY, what VARCHAR(20))",
                "CREATE TABLE " + QDb + ".refuse (deletes INT)", "INSERT INTO " + QDb + ".refuse VALUES (0)",
                "CREATE TRIGGER " + QDb + ".ti AFTER INSERT ON t" + audit + "I', NEW.id))",
                "CREATE TRIGGER " + QDb + ".tu AFTER UPDATE ON t" + audit + "U', NEW.id))",
                "CREATE TRIGGER " + QDb + ".td AFTER DELETE ON t" + audit + "D', OLD.id))",
                "CREATE TRIGGER " + QDb + ".tr BEFORE DELETE ON t FOR EACH ROW IF (SELECT deletes FROM refuse) = 1 "
                "THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'deleting is refused'; END IF"});
        connectProgram(s);
        selectDatabase(Db);
        viewer().LVDBDblClick();
        if (other_) MySqlApi.mysql_close(other_);
        other_ = open(s, Db.c_str());
    }

    // t opened as "Show data" opens it.
    TfrmTable* openT()
    {
        Dialogs().History.clear();
        for (int i = 0; i < viewer().LVTables->count(); ++i)
            if (StdStr(viewer().LVTables->item(i)->text()) == "t") {
                viewer().LVTables->setCurrentRow(i);
                viewer().LVTables->item(i)->setSelected(true);
            }
        main().Action("ActionShowdata")->Execute();
        auto* w = TDataWindow::OpenWindows().empty() ? nullptr
                                                    : dynamic_cast<TfrmTable*>(TDataWindow::OpenWindows().back());
        EXPECT_NE(w, nullptr) << Dialogs().LastText();
        if (w) {
            w->SubWindow()->resize(600, 400);
            QApplication::processEvents();
        }
        return w;
    }

    // A statement of the other session.
    void other(const std::string& Sql)
    {
        EXPECT_EQ(MySqlApi.mysql_query(other_, Sql.c_str()), 0) << Sql << ": " << MySqlApi.mysql_error(other_);
        if (MYSQL_RES* r = MySqlApi.mysql_store_result(other_)) MySqlApi.mysql_free_result(r);
    }

    // The row changes the server made since the last call, in order ("U4,D2"), and the ids in t.
    std::string made(const testing_support::ServerParams& s)
    {
        const std::string out = value(s, "SELECT IFNULL(GROUP_CONCAT(what ORDER BY seq), '') FROM " + QDb + ".audit");
        run(s, {"DELETE FROM " + QDb + ".audit"});
        return out;
    }
    std::string serverIds(const testing_support::ServerParams& s)
    {
        return value(s, "SELECT GROUP_CONCAT(id ORDER BY id) FROM " + QDb + ".t");
    }

    // An edit of the last row then sends only itself: nothing of a failed change went with it.
    void expectTheNextEditSendsOnlyItself(const testing_support::ServerParams& s, TfrmTable* w)
    {
        press(w, nbLast);
        w->MySqlTable1->Edit();
        w->MySqlTable1->FieldByName("name")->SetAsString("edited");
        EXPECT_EQ(press(w, nbPost), "");
        EXPECT_EQ(made(s), "U4");
        EXPECT_EQ(serverIds(s), "1,2,3,4");
    }

    void closeWindows()
    {
        main().MdiArea->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A click on a navigator button, the message it brings up answered with OK; the message's text, or "".
    static std::string press(TfrmTable* w, TNavigateBtnX Button)
    {
        Dialogs().History.clear();
        ClickMiddle(w->DBXNavigator1->Button(Button));
        QApplication::processEvents();
        for (const auto& shown : Dialogs().History)
            if (shown.Text != "Delete record?") return shown.Text;
        return "";
    }
    static std::string pressDelete(TfrmTable* w)
    {
        Dialogs().Answer(mrOk);
        return press(w, nbDelete);
    }

    // The grid's ids from the first row to the last, and the error that moving through them met; the
    // current record stays.
    static std::string windowIds(TfrmTable* w)
    {
        TDataSet* d = w->MySqlTable1;
        std::string out;
        const std::string error = testing_support::ErrorOf([&] {
            const TBookmark at = d->GetBookmark();
            for (d->First(); !d->Eof(); d->Next()) out += (out.empty() ? "" : ",") + d->FieldByName("id")->AsString();
            d->GotoBookmark(at);
        });
        return error == "no error" ? out : out + " (" + error + ")";
    }
    static int currentId(TfrmTable* w) { return w->MySqlTable1->FieldByName("id")->AsInteger(); }

    // A click on the name cell of the grid's row Row (1 the first data row).
    static void clickRow(TfrmTable* w, int Row)
    {
        Dialogs().History.clear();
        const TRect r = w->ExDBGrid1->CellRect(2, Row);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, QPointF(r.Left + 5, r.Top + 5), QPointF(), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(w->ExDBGrid1->viewport(), &e);
        }
        QApplication::processEvents();
    }

    // Text typed over the current row's name in the grid.
    static void typeName(TfrmTable* w, const QString& Text)
    {
        w->ExDBGrid1->setFocus();
        TypeIntoCell(w, "name", Text);
    }

    // Kills the program's connection from another session a second from now (while its statement waits).
    std::unique_ptr<QTimer> killProgramSoon(const testing_support::ServerParams& s)
    {
        const std::string id = DM1->MySqlTransact1->ExecuteFunction("CONNECTION_ID()");
        auto timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &QTimer::timeout, [s, id] { run(s, {"KILL CONNECTION " + id}); });
        timer->start(1000);
        return timer;
    }

    MYSQL* other_ = nullptr;
};

// How a change fails: what makes it fail, whether the user stops it, the server's word, and what lets it
// through again.
struct Failure {
    const char* name;
    std::function<void(FailedChanges&, const testing_support::ServerParams&)> arrange;
    const char* said;
    std::function<void(FailedChanges&)> release;
    bool stop = false;
    bool killConnection = false;
};

// A Refresh stopped behind another session's table lock, and one refused because another session renamed the
// table.
const Failure RefreshStopped{"stopped behind a table lock", [](FailedChanges& t, auto&) { t.other("LOCK TABLES t WRITE"); },
                            ServerStoppedText, [](FailedChanges& t) { t.other("UNLOCK TABLES"); }, true};
const Failure RefreshRefused{"the table renamed by another session",
                            [](FailedChanges& t, auto&) { t.other("RENAME TABLE t TO t2"); }, "doesn't exist",
                            [](FailedChanges& t) { t.other("RENAME TABLE t2 TO t"); }};

// Row 2 locked by the other session's transaction until it commits.
void LockRowTwo(FailedChanges& t)
{
    t.other("START TRANSACTION");
    t.other("SELECT * FROM t WHERE id = 2 FOR UPDATE");
}
void Commit(FailedChanges& t) { t.other("COMMIT"); }

const Failure kDeleteFailures[] = {
    {"stopped behind a row lock", [](FailedChanges& t, auto&) { LockRowTwo(t); }, ServerStoppedText, Commit, true},
    {"a lock wait time-out",
     [](FailedChanges& t, auto&) {
         LockRowTwo(t);
         DM1->MySqlTransact1->ExecuteSql("SET SESSION innodb_lock_wait_timeout = 1");
     },
     "Lock wait timeout", Commit},
    {"the connection lost", [](FailedChanges& t, auto&) { LockRowTwo(t); }, "Lost connection", Commit, false, true},
    {"a foreign key", [](FailedChanges& t, auto&) { t.other("INSERT INTO c VALUES (1, 2)"); },
     "foreign key constraint fails", [](FailedChanges& t) { t.other("DELETE FROM c"); }},
    {"a trigger's error", [](FailedChanges& t, auto&) { t.other("UPDATE refuse SET deletes = 1"); },
     "deleting is refused", [](FailedChanges& t) { t.other("UPDATE refuse SET deletes = 0"); }},
};

// Row 2 deleted in the window while something makes the server refuse it (or the user stops it): the
// message, the row still shown where it was and still on the server. Once the cause has gone, an edit of
// another row sends only that edit; a second failed Delete, then Delete again on the row shown, deletes that
// row and no other.
TEST_F(FailedChanges, AFailedDeleteLeavesTheRowAndIsNeverSentLater)
{
    QUORVEX_REQUIRE_SERVER(server);
    for (const Failure& f : kDeleteFailures) {
        SCOPED_TRACE(f.name);
        prepare(server);
        TfrmTable* w = openT();
        ASSERT_NE(w, nullptr);
        const auto failDelete = [&] {
            press(w, nbFirst);
            press(w, nbNext);
            ASSERT_EQ(currentId(w), 2);
            f.arrange(*this, server);
            std::unique_ptr<StopClicker> clicker;
            if (f.stop) clicker = std::make_unique<StopClicker>();
            std::unique_ptr<QTimer> killer;
            if (f.killConnection) killer = killProgramSoon(server);
            const std::string said = pressDelete(w);
            EXPECT_NE(said.find(f.said), std::string::npos) << said;
            if (clicker) {
                EXPECT_TRUE(clicker->clickedAt.has_value());
            }
            EXPECT_EQ(currentId(w), 2);
            EXPECT_EQ(w->CounterPanel().Text(), "2 of 4");
            EXPECT_EQ(windowIds(w), "1,2,3,4");
            EXPECT_EQ(made(server), "");
            f.release(*this);
        };

        failDelete();
        expectTheNextEditSendsOnlyItself(server, w);

        failDelete();
        EXPECT_EQ(pressDelete(w), "");
        EXPECT_EQ(made(server), "D2");
        EXPECT_EQ(serverIds(server), "1,3,4");
        EXPECT_EQ(windowIds(w), "1,3,4");
        closeWindows();
    }
}

// A new row or an edit that the server refuses (a duplicate key) or the user stops (the table locked by the
// other session): the window keeps the row being edited; cancelled, the rows are as before, and the next
// edit sends only itself.
TEST_F(FailedChanges, ARefusedOrStoppedInsertOrPostIsNeverSentLater)
{
    QUORVEX_REQUIRE_SERVER(server);
    struct Case {
        const char* name;
        bool insert;
        bool stop;
        const char* said;
    };
    const Case cases[] = {{"an insert with a key taken", true, false, "Duplicate entry"},
                          {"an insert stopped behind a table lock", true, true, ServerStoppedText},
                          {"an edit to a key taken", false, false, "Duplicate entry"},
                          {"an edit stopped behind a table lock", false, true, ServerStoppedText}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prepare(server);
        TfrmTable* w = openT();
        ASSERT_NE(w, nullptr);
        press(w, nbFirst);
        if (c.insert) {
            press(w, nbInsert);
            w->MySqlTable1->FieldByName("id")->SetAsInteger(c.stop ? 5 : 2);
            w->MySqlTable1->FieldByName("name")->SetAsString("new");
        } else {
            w->MySqlTable1->Edit();
            w->MySqlTable1->FieldByName(c.stop ? "name" : "id")->SetAsString(c.stop ? "edited" : "2");
        }
        if (c.stop) other("LOCK TABLES t WRITE");
        std::unique_ptr<StopClicker> clicker;
        if (c.stop) clicker = std::make_unique<StopClicker>();
        const std::string said = press(w, nbPost);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        if (c.stop) other("UNLOCK TABLES");
        EXPECT_EQ(w->MySqlTable1->State(), c.insert ? dsInsert : dsEdit);
        press(w, nbCancel);
        EXPECT_EQ(windowIds(w), "1,2,3,4");
        EXPECT_EQ(w->MySqlTable1->FieldByName("name")->AsString(), "n1");
        EXPECT_EQ(made(server), "");

        expectTheNextEditSendsOnlyItself(server, w);
        closeWindows();
    }
}

// Cached changes whose apply failed at closing (a delete a foreign key refuses): the changes sent before it
// stay done, the window stays open and moves through its rows; an edit made then of a row already sent is
// sent at the next apply with the changes still waiting, each once.
TEST_F(FailedChanges, CachedChangesAfterAFailedApplyAreEachSentOnce)
{
    QUORVEX_REQUIRE_SERVER(server);
    prepare(server);
    viewer().cbCachedUpdates->setChecked(true);
    TfrmTable* w = openT();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->MySqlTable1->CachedUpdates);
    other("INSERT INTO c VALUES (1, 2)");
    const auto editName = [&](const std::string& Name) {
        w->MySqlTable1->Edit();
        w->MySqlTable1->FieldByName("name")->SetAsString(Name);
        EXPECT_EQ(press(w, nbPost), "");
    };
    press(w, nbFirst);
    editName("a1");
    press(w, nbNext);
    EXPECT_EQ(pressDelete(w), "");
    ASSERT_EQ(currentId(w), 3);
    editName("a3");
    EXPECT_EQ(made(server), "");

    QPointer<QMdiSubWindow> sub = w->SubWindow();
    Dialogs().History.clear();
    sub->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(sub.isNull());
    EXPECT_NE(Dialogs().LastText().find("foreign key constraint fails"), std::string::npos) << Dialogs().LastText();
    EXPECT_EQ(made(server), "U1");
    EXPECT_EQ(windowIds(w), "1,3,4");
    clickRow(w, 1);
    EXPECT_EQ(currentId(w), 1);
    editName("b1");
    clickRow(w, 3);
    EXPECT_EQ(currentId(w), 4);

    other("DELETE FROM c");
    Dialogs().History.clear();
    sub->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sub.isNull()) << Dialogs().LastText();
    EXPECT_EQ(made(server), "U1,D2,U3");
    EXPECT_EQ(value(server, "SELECT GROUP_CONCAT(id, ':', name ORDER BY id) FROM " + QDb + ".t"), "1:b1,3:a3,4:n4");
}

// A Refresh that fails leaves the window as it was: its rows, the row it was on, the counter. Once the server
// answers again a click on another row, Next, text typed into a cell and Refresh work as usual, and the
// Refresh shows a row another session added meanwhile.
TEST_F(FailedChanges, AFailedRefreshLeavesTheWindowAsItWas)
{
    QUORVEX_REQUIRE_SERVER(server);
    const Failure failures[] = {
        RefreshStopped, RefreshRefused,
        {"the connection lost", [](FailedChanges& t, auto&) { t.other("LOCK TABLES t WRITE"); }, "Lost connection",
         [](FailedChanges& t) { t.other("UNLOCK TABLES"); }, false, true},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        prepare(server);
        TfrmTable* w = openT();
        ASSERT_NE(w, nullptr);
        press(w, nbFirst);
        press(w, nbNext);
        f.arrange(*this, server);
        std::unique_ptr<StopClicker> clicker;
        if (f.stop) clicker = std::make_unique<StopClicker>();
        std::unique_ptr<QTimer> killer;
        if (f.killConnection) killer = killProgramSoon(server);
        const std::string said = press(w, nbRefresh);
        EXPECT_NE(said.find(f.said), std::string::npos) << said;
        EXPECT_EQ(currentId(w), 2);
        EXPECT_EQ(w->CounterPanel().Text(), "2 of 4");
        EXPECT_EQ(windowIds(w), "1,2,3,4");
        f.release(*this);
        other("INSERT INTO t VALUES (5, 'n5')");

        clickRow(w, 3);
        EXPECT_EQ(Dialogs().LastText(), "");
        EXPECT_EQ(currentId(w), 3);
        EXPECT_EQ(press(w, nbNext), "");
        EXPECT_EQ(currentId(w), 4);
        typeName(w, "typed");
        EXPECT_EQ(press(w, nbRefresh), "");
        EXPECT_EQ(made(server), "I5,U4");
        EXPECT_EQ(value(server, "SELECT name FROM " + QDb + ".t WHERE id = 4"), "typed");
        EXPECT_EQ(currentId(w), 4);
        EXPECT_EQ(w->CounterPanel().Text(), "4 of 5");
        EXPECT_EQ(windowIds(w), "1,2,3,4,5");
        closeWindows();
    }
}

// Cached changes across a Refresh that fails (stopped behind a table lock, or refused because another session
// renamed the table): the edit and the new row stay in the window and among the changes to send, and closing
// the window once the server answers again sends each of them once, nothing more.
TEST_F(FailedChanges, CachedChangesAcrossAFailedRefreshGoOutOnceAtTheNextApply)
{
    QUORVEX_REQUIRE_SERVER(server);
    const Failure failures[] = {RefreshStopped, RefreshRefused};
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        prepare(server);
        viewer().cbCachedUpdates->setChecked(true);
        TfrmTable* w = openT();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->MySqlTable1->CachedUpdates);
        press(w, nbFirst);
        w->MySqlTable1->Edit();
        w->MySqlTable1->FieldByName("name")->SetAsString("a1");
        EXPECT_EQ(press(w, nbPost), "");
        press(w, nbLast);
        press(w, nbInsert);
        w->MySqlTable1->FieldByName("id")->SetAsInteger(5);
        w->MySqlTable1->FieldByName("name")->SetAsString("n5");
        EXPECT_EQ(press(w, nbPost), "");
        const std::string shown = windowIds(w);
        EXPECT_EQ(shown, "1,2,3,4,5");
        EXPECT_EQ(made(server), "");

        f.arrange(*this, server);
        {
            std::unique_ptr<StopClicker> clicker;
            if (f.stop) clicker = std::make_unique<StopClicker>();
            const std::string said = press(w, nbRefresh);
            EXPECT_NE(said.find(f.said), std::string::npos) << said;
            if (clicker) {
                EXPECT_TRUE(clicker->clickedAt.has_value());
            }
        }
        f.release(*this);
        EXPECT_EQ(windowIds(w), shown);
        EXPECT_EQ(made(server), "");
        press(w, nbFirst);
        EXPECT_EQ(w->MySqlTable1->FieldByName("name")->AsString(), "a1");

        QPointer<QMdiSubWindow> sub = w->SubWindow();
        Dialogs().History.clear();
        sub->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(sub.isNull()) << Dialogs().LastText();
        EXPECT_EQ(made(server), "U1,I5");
        EXPECT_EQ(value(server, "SELECT GROUP_CONCAT(id, ':', name ORDER BY id) FROM " + QDb + ".t"),
                  "1:a1,2:n2,3:n3,4:n4,5:n5");
        viewer().cbCachedUpdates->setChecked(false);
        closeWindows();
    }
}

// A trigger that refuses a posted edit with a number of a lost connection (SIGNAL ... SET MYSQL_ERRNO =
// 1927) refuses the edit and nothing more: the box has the trigger's text, the session and its variables go
// on, nothing says the connection was lost, and the edit goes through once the value is one the trigger takes.
TEST_F(FailedChanges, ATriggersRefusalWithTheNumberOfALossKeepsTheSession)
{
    QUORVEX_REQUIRE_SERVER(server);
    for (const int raised : {1927, 4031}) {
        SCOPED_TRACE(raised);
        prepare(server);
        const std::string number = std::to_string(raised);
        run(server, {"CREATE TRIGGER " + QDb + ".tb BEFORE UPDATE ON t FOR EACH ROW IF NEW.name = 'bad' THEN "
                     "SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = " + number + ", MESSAGE_TEXT = 'no bad names " +
                     number + "'; END IF"});
        TfrmTable* w = openT();
        ASSERT_NE(w, nullptr);
        DM1->MySqlTransact1->ExecuteSql("SET @x = 42");
        const std::string session = DM1->MySqlTransact1->ExecuteFunction("CONNECTION_ID()");
        const std::string panel = main().FRSB1->PanelText(ConnectionPanel);

        press(w, nbFirst);
        w->MySqlTable1->Edit();
        w->MySqlTable1->FieldByName("name")->SetAsString("bad");
        const std::string said = press(w, nbPost);
        EXPECT_NE(said.find("no bad names " + number), std::string::npos) << said;
        EXPECT_EQ(said.find("lost"), std::string::npos) << said;
        EXPECT_EQ(main().FRSB1->PanelText(ConnectionPanel), panel);
        EXPECT_EQ(DM1->MySqlTransact1->ExecuteFunction("CONNECTION_ID()"), session);
        EXPECT_EQ(DM1->MySqlTransact1->ExecuteFunction("@x"), "42");
        EXPECT_EQ(made(server), "");

        w->MySqlTable1->FieldByName("name")->SetAsString("good");
        EXPECT_EQ(press(w, nbPost), "");
        EXPECT_EQ(made(server), "U1");
        EXPECT_EQ(DM1->MySqlTransact1->ExecuteFunction("CONNECTION_ID()"), session);
        closeWindows();
    }
}

} // namespace
