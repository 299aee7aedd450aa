// The project viewer: page rules, saved queries and scripts, double clicks and closing.
#include "tests/app/program_fixture.h"

#include <QMdiSubWindow>

namespace {

using ProjectViewer = ProgramFixture;

// The name is a full path. The temporary stream closes at the end of the statement, so the file is
// complete when the program looks for it.
void touch(const std::string& name) { std::ofstream(name) << "SELECT 1;\n"; }

TEST_F(ProjectViewer, ListsOnlyTheSavedFilesOfTheChosenHostAndDatabase)
{
    Start();
    const std::string scripts = home_ + "/scripts/";
    // A file is named host;database;name. Two names fit the queries and one the scripts, while the
    // others miss by database, host or extension.
    for (const char* f : {"srv;shop;orders.qry", "srv;shop;b-late.qry", "srv;shop;load.sql", "srv;other;x.qry",
                          "elsewhere;shop;y.qry", "srv;shop;notes.txt"})
        touch(scripts + f);
    TfrmProjectViewer& pv = viewer();
    pv.Framehost1->eHost->setText("srv");
    pv.Framehost1->eUser->setText("u");
    pv.AddItem(pv.LVDB, "other", 1);
    pv.AddItem(pv.LVDB, "shop", 1);
    // Rows count from 0, so "shop" is chosen and "other" is listed but not selected.
    pv.LVDB->setCurrentRow(1);

    pv.PageControl1->setCurrentIndex(TfrmProjectViewer::TSQueries);
    // The names come sorted and without host and database: b-late was created after orders but
    // stands before it.
    EXPECT_EQ(captions(pv.LVQueries), (std::vector<std::string>{"b-late.qry", "orders.qry"}));
    EXPECT_TRUE(pv.LVScripts->count() == 0);
    pv.PageControl1->setCurrentIndex(TfrmProjectViewer::TSScripts);
    EXPECT_EQ(captions(pv.LVScripts), (std::vector<std::string>{"load.sql"}));
    EXPECT_EQ(pv.LVQueries->count(), 0);  // emptied when another page is shown

    touch(scripts + "srv;shop;added.qry");  // a file saved meanwhile shows on the next visit
    pv.PageControl1->setCurrentIndex(TfrmProjectViewer::TSQueries);
    EXPECT_EQ(captions(pv.LVQueries), (std::vector<std::string>{"added.qry", "b-late.qry", "orders.qry"}));
}

TEST_F(ProjectViewer, PageRulesSendBackWithoutServerOrDatabase)
{
    Start();
    TfrmProjectViewer& pv = viewer();
    pv.PageControl1->setCurrentIndex(TfrmProjectViewer::TSTables);
    EXPECT_EQ(pv.ActivePage(), TfrmProjectViewer::TSServers);  // no host or user
    pv.Framehost1->eHost->setText("srv");
    pv.Framehost1->eUser->setText("u");
    pv.PageControl1->setCurrentIndex(TfrmProjectViewer::TSTables);
    EXPECT_EQ(pv.ActivePage(), TfrmProjectViewer::TSServers);  // no databases listed
    // Each step meets one more condition. With a database listed but none selected, the way back
    // leads to the database page and no longer to the servers.
    pv.AddItem(pv.LVDB, "shop", 1);
    pv.PageControl1->setCurrentIndex(TfrmProjectViewer::TSQueries);
    EXPECT_EQ(pv.ActivePage(), TfrmProjectViewer::TSDatabases);  // none selected
}

TEST_F(ProjectViewer, UnsafeNamesListNothing)
{
    Start();
    TfrmProjectViewer& pv = viewer();
    // The quotes keep the shell from taking the semicolon as the end of the command.
    std::system(("mkdir -p '" + home_ + "/scripts/a;b'").c_str());
    touch(home_ + "/scripts/a;b/c.qry");
    touch(home_ + "/scripts/[x];d;e.qry");
    pv.Framehost1->eUser->setText("u");
    struct Row {
        const char* host;
        const char* db;
        // Names are taken literally and not as patterns: "[x]" finds the file that begins with
        // [x], while "?x]" must not match it. A slash must not lead into the folder a;b.
        size_t listed;
    } rows[] = {{"a", "b/c", 0}, {"a;b/..", "d", 0}, {"[x]", "d", 1}, {"?x]", "d", 0}};
    for (const auto& r : rows) {
        pv.Framehost1->eHost->setText(r.host);
        pv.LVDB->clear();
        pv.AddItem(pv.LVDB, r.db, 1);
        pv.LVDB->setCurrentRow(0);
        // Going back to the first page makes the next line a real change of page, which is what
        // fills the list.
        pv.SetActivePage(TfrmProjectViewer::TSServers);
        pv.PageControl1->setCurrentIndex(TfrmProjectViewer::TSQueries);
        EXPECT_EQ(size_t(pv.LVQueries->count()), r.listed) << r.host << " " << r.db;
    }
}

TEST_F(ProjectViewer, EmptyListsAnswerADoubleClickWithAHint)
{
    Start();
    TfrmProjectViewer& pv = viewer();
    // An empty list has no row to click, so the handlers are called directly. Each opens the same
    // help topic, hence two equal lines in the log.
    pv.LVDBDblClick();
    EXPECT_EQ(Dialogs().LastText(), "You should create at least one database!");
    pv.LVHostsDblClick();
    EXPECT_EQ(Dialogs().LastText(), "You should add at least one host to the list!");
    EXPECT_EQ(readFile(root_ + "/shell.log"), "help\tHelp/Quorvex.hlp\t11\t1000\nhelp\tHelp/Quorvex.hlp\t11\t1000\n");
}

TEST_F(ProjectViewer, ClosingMinimisesAndAutomailIsKept)
{
    Start();
    QMdiSubWindow* sub = main().MdiArea->subWindowList().first();
    sub->close();
    QApplication::processEvents();
    // Closing is turned into minimising, so the window stays in the MDI area and the global
    // pointer stays valid.
    EXPECT_TRUE(sub->isMinimized());
    EXPECT_EQ(main().MdiArea->subWindowList().size(), 1);
    EXPECT_EQ(frmProjectViewer, &viewer());

    viewer().cbAutoEmail->click();
    Stop();
    EXPECT_EQ(readValue(ProductSettingsKey, "Automail"), "1");
    Start();
    EXPECT_TRUE(viewer().cbAutoEmail->isChecked());
}

TEST_F(ProjectViewer, ServerCommandsSayNotConnected)
{
    Start();
    for (const char* action : {"ActionPingServer", "ActionShowStatus", "ActionShowProcesses", "ActionKillProcess",
                               "ActionShutdown", "ActionFlushHosts", "ActionFlushPrivileges", "ActionShowUsers"}) {
        // Every command gives the same text, so without this an action that says nothing would
        // pass on the message of the one before.
        Dialogs().History.clear();
        EXPECT_TRUE(main().Action(action)->Execute()) << action;
        EXPECT_EQ(Dialogs().LastText(), "NOT CONNECTED!") << action;
    }
}

} // namespace
