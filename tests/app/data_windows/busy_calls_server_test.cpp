// What the user does while a server call blocks: a close of the result window that the fetch's progress
// step delivers waits until the call has returned, clicks queued meanwhile are dropped instead of replayed,
// and a running script shows how far it has come in the status bar.
#include "tests/app/server_fixture.h"

#include "app/data_windows/data_windows.h"
#include "app/data_windows/query_entering.h"
#include "controls/status/friendly_status_bar.h"
#include "data/driver/monitor.h"

#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <set>
#include <unistd.h>

namespace {

const std::string Db = "quorvex_busy " + std::to_string(getpid());
const std::string QDb = "`" + Db + "`";

// A click the window system would deliver once the program reads its queue again.
void queueClick(QWidget* W)
{
    const QPointF at(W->width() / 2.0, W->height() / 2.0);
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(W, new QMouseEvent(t, at, W->mapToGlobal(at), Qt::LeftButton,
                                                       t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                       Qt::NoModifier));
}

class BusyCalls : public ServerCommands {
protected:
    void connectTo(const testing_support::ServerParams& s)
    {
        run(s, {"DROP DATABASE IF EXISTS " + QDb, "CREATE DATABASE " + QDb,
                "CREATE TABLE " + QDb + ".t (id INT PRIMARY KEY)"});
        connectProgram(s);
        selectDatabase(Db);
        viewer().LVDBDblClick();
        Dialogs().History.clear();
        // The progress step pumps events only while the BLOB view is off, as in a fresh session.
        TfrmQuery::BlobViewActive = false;
    }

    void TearDown() override
    {
        if (const auto s = testing_support::sandboxServer()) run(*s, {"DROP DATABASE IF EXISTS " + QDb});
        ServerCommands::TearDown();
    }

    // Calls Hook with the query window that the next Run creates, before its query is sent: the Run's own
    // pump (before the call) delivers it.
    static void onNextQueryWindow(std::function<void(TfrmQuery&)> Hook)
    {
        QTimer::singleShot(0, [Hook] {
            const auto& open = TDataWindow::OpenWindows();
            if (!open.empty())
                if (auto* q = dynamic_cast<TfrmQuery*>(open.back())) Hook(*q);
        });
    }

    // Back in the event loop after the command.
    static void idle()
    {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// The fetch's progress step pumps events; the close box's request it delivers once freed the window and
// its dataset while the rows were still being added.
TEST_F(BusyCalls, ClosingTheResultWindowWhileItsQueryRunsClosesItOnceTheCallHasReturned)
{
    QUORVEX_REQUIRE_SERVER(server);
    connectTo(server);
    QPointer<TfrmQuery> window;
    int progressSteps = 0;
    onNextQueryWindow([&](TfrmQuery& q) {
        window = &q;
        TZProgressEvent own = q.MySqlQuery1->OnProgress;
        q.MySqlQuery1->OnProgress = [&, own, sub = q.SubWindow()](TObject* s, TZProgressStage st, TZProgressProc p,
                                                                    int pos, int max) {
            if (progressSteps++ == 0) QCoreApplication::postEvent(sub, new QCloseEvent);
            own(s, st, p, pos, max);
        };
    });
    newEditor("SELECT SLEEP(1) AS s").sbRunClick();
    ASSERT_GT(progressSteps, 0);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->MySqlQuery1->Active());
    EXPECT_EQ(window->MySqlQuery1->RecordCount(), 1);
    EXPECT_TRUE(window->SubWindow()->isVisible());
    idle();
    EXPECT_FALSE(window);
    EXPECT_TRUE(queryWindows().empty());
    EXPECT_TRUE(Dialogs().History.empty()) << Dialogs().LastText();
}

// The user clicks Run again (and the editor's window) while the first query blocks: nothing of it runs
// once the query has returned.
TEST_F(BusyCalls, ClicksQueuedWhileAQueryBlocksAreDroppedNotReplayed)
{
    QUORVEX_REQUIRE_SERVER(server);
    connectTo(server);
    TfrmQueryEntering& editor = newEditor("SELECT SLEEP(1) AS s");
    onNextQueryWindow([&](TfrmQuery& q) {
        TDataSetNotifyEvent own = q.MySqlQuery1->BeforeOpen;
        q.MySqlQuery1->BeforeOpen = [&editor, own](TDataSet* d) {
            own(d);
            queueClick(editor.sbRun);
            queueClick(editor.SyntaxMemo);
        };
    });
    editor.sbRunClick();
    idle();
    EXPECT_EQ(queryWindows().size(), 1u);
    EXPECT_TRUE(Dialogs().History.empty()) << Dialogs().LastText();
    // the program takes input again
    queueClick(editor.sbRun);
    idle();
    EXPECT_EQ(queryWindows().size(), 2u);
}

// A script run from the editor: the status bar follows it statement by statement and is cleared at its end;
// a click queued meanwhile does not run the script a second time.
TEST_F(BusyCalls, AScriptShowsItsProgressInTheStatusBarAndDropsClicksMadeMeanwhile)
{
    QUORVEX_REQUIRE_SERVER(server);
    connectTo(server);
    viewer().SetActivePage(TfrmProjectViewer::TSScripts);
    std::string script;
    for (int i = 1; i <= 10; ++i) script += "INSERT INTO t VALUES (" + std::to_string(i) + ");\n";
    TfrmQueryEntering& editor = newEditor(script);
    std::set<std::string> shown;
    TZMySqlMonitor watch;
    watch.OnMonitorEvent = [&](const std::string&, const std::string&) {
        shown.insert(main().FRSB1->PanelText(3));
        queueClick(editor.sbRun);
    };
    editor.sbRunClick();
    watch.OnMonitorEvent = nullptr;
    idle();
    EXPECT_EQ(value(server, "SELECT COUNT(*) FROM " + QDb + ".t"), "10");
    EXPECT_TRUE(shown.count("Script 50%")) << *shown.rbegin();
    EXPECT_TRUE(shown.count("Script 90%"));
    EXPECT_EQ(main().FRSB1->PanelText(3), "");
    // a second run would have failed on the keys it inserts again
    EXPECT_TRUE(Dialogs().History.empty()) << Dialogs().LastText();
}

} // namespace
