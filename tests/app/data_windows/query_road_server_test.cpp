// The query road against the sandbox server: editor text run into query windows (rows or one execution, a
// refusal shown once and never sent again), saved queries run, explained, shown and missing, the table
// commands on names that need backquotes, scripts, table windows and the direct-script buttons.
#include "tests/app/server_fixture.h"

#include "app/data_windows/data_windows.h"
#include "app/data_windows/query_entering.h"
#include "app/saved_files.h"

#include <QKeyEvent>
#include <QMdiSubWindow>

#include <algorithm>
#include <unistd.h>

namespace {

// One database per test process: CTest runs the tests of this file side by side.
const std::string Db = "quorvex_road " + std::to_string(getpid());
// Db holds a space, so SQL that uses it as an identifier needs this backquoted form. The plain Db
// goes where a name is a value: picking the database in the program, a saved file's path, a string
// compared with TABLE_SCHEMA.
const std::string QDb = "`" + Db + "`";

// Shared ground for the tests below. Each test first requires a server and then calls connectTo,
// which builds the database and brings the program to it; the helpers then compare what the
// program shows (lists, watch memo, dialogs) with what the server holds.
class QueryRoad : public ServerCommands {
protected:
    // Leaves the program connected with Db opened in the project viewer. The order matters: the
    // database must exist before it can be selected, and selected before the double click opens
    // it.
    void connectTo(const testing_support::ServerParams& s)
    {
        // Expected numbers in the tests rest on these rows: t has 2, "orders backup" 3, "a,b" 1,
        // "Orders backup" none, and SHOW TABLES gives 4. The two names that differ in case need a
        // server with case-sensitive table names. The procedure's bare t resolves to the database
        // the procedure is created in.
        run(s, {"DROP DATABASE IF EXISTS " + QDb, "CREATE DATABASE " + QDb,
                "CREATE TABLE " + QDb + ".t (id INT PRIMARY KEY, name VARCHAR(20))",
                "INSERT INTO " + QDb + ".t VALUES (1,'one'),(2,'two')",
                "CREATE TABLE " + QDb + ".`orders backup` (id INT)",
                "INSERT INTO " + QDb + ".`orders backup` VALUES (1),(2),(3)",
                "CREATE TABLE " + QDb + ".`Orders backup` (id INT)", "CREATE TABLE " + QDb + ".`a,b` (id INT)", "INSERT INTO " + QDb + ".`a,b` VALUES (1)",
                "CREATE PROCEDURE " + QDb + ".p() INSERT INTO t VALUES (9,'nine')"});
        connectProgram(s);
        selectDatabase(Db);
        viewer().LVDBDblClick();
        // Drops what connecting may have shown, so that a test can read History from index 0 as
        // its own dialogs.
        Dialogs().History.clear();
    }

    // Drops the database while the fixture is still whole, then lets the base class take its part
    // down. Without a sandbox server there is nothing to drop.
    void TearDown() override
    {
        if (const auto s = testing_support::sandboxServer()) run(*s, {"DROP DATABASE IF EXISTS " + QDb});
        ServerCommands::TearDown();
    }

    // Rows of t as the server counts them, independent of the program's windows. The condition is
    // glued straight onto the table name, so it must begin with a space, as in " WHERE id = 9".
    int count(const testing_support::ServerParams& s, const std::string& where = "")
    {
        return std::stoi(value(s, "SELECT COUNT(*) FROM " + QDb + ".t" + where));
    }

    // Finds the caption by exact match, letter case included, so "orders backup" never picks
    // "Orders backup". A missing caption fails the test, but ASSERT returns from this helper alone
    // and the caller goes on.
    void selectItem(QListWidget* list, const std::string& caption)
    {
        const auto all = captions(list);
        const auto at = std::find(all.begin(), all.end(), caption);
        ASSERT_NE(at, all.end()) << caption;
        // The position in captions serves as the row number. Current and selected are separate
        // states in Qt lists, so both are set for commands that may read either one.
        list->setCurrentRow(int(at - all.begin()));
        list->currentItem()->setSelected(true);
    }

    std::vector<std::string> watchLines()
    {
        std::vector<std::string> out;
        std::stringstream in(StdStr(main().Memo1->toPlainText()));
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }

    // Texts of the plain messages in the order shown. Entries of another Kind, such as questions,
    // are left out, so a test can compare the messages exactly whatever else was asked in between.
    std::vector<std::string> messages()
    {
        std::vector<std::string> out;
        for (const auto& shown : Dialogs().History)
            if (shown.Kind == "message") out.push_back(shown.Text);
        return out;
    }
};

TEST_F(QueryRoad, EditorTextThatReturnsRowsOpensInANewQueryWindow)
{
    QUORVEX_REQUIRE_SERVER(server);
    connectTo(server);
    struct Case {
        const char* sql;
        int records;
    };
    // The texts vary in how they begin: blank lines and a tab, a bracket, a comment, lower case.
    // Choosing between rows and execution by a bare leading SELECT would miss most of them. Counts
    // follow from the data: DESC t gives 2 for its two columns, EXPLAIN 1 for its single table.
    const Case cases[] = {
        {"\n\t  select name from t order by id", 2},
        {"SHOW TABLES", 4},
        {"DESC t", 2},
        {"(SELECT 1) UNION (SELECT 2)", 2},
        {"WITH x AS (SELECT 1 AS a) SELECT a FROM x", 1},
        {"VALUES (1), (2), (3)", 3},
        {"-- which rows\nEXPLAIN SELECT * FROM t", 1},
        {"CHECK TABLE t", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        viewer().SetActivePage(TfrmProjectViewer::TSTables);  // Run moves on to the queries page
        newEditor(c.sql).sbRunClick();
        EXPECT_EQ(viewer().ActivePage(), TfrmProjectViewer::TSQueries);
        // Read afresh in each round, as the run just made should have put its own window here.
        auto* q = dynamic_cast<TfrmQuery*>(frmQuery.data());
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->Caption(), "NEW Query");
        ASSERT_TRUE(q->MySqlQuery1->Active());
        EXPECT_EQ(q->MySqlQuery1->RecordCount(), c.records);
        EXPECT_TRUE(TfrmQuery::BlobViewActive);
    }
    EXPECT_TRUE(Dialogs().History.empty()) << messages().front();
    // the scratch file is gone
    for (const auto& entry : std::filesystem::directory_iterator(home_))
        EXPECT_NE(entry.path().filename().string().rfind("tmp", 0), 0u) << entry.path();
}

TEST_F(QueryRoad, AStatementRunsOnceAndARefusalIsShownOnceAndNeverSentAgain)
{
    QUORVEX_REQUIRE_SERVER(server);
    connectTo(server);
    // The watch must be on before the first statement runs, since the counts below are taken from
    // the lines it writes to the memo.
    main().tbWatch->click();
    ASSERT_TRUE(WatchEnabled);
    viewer().SetActivePage(TfrmProjectViewer::TSQueries);
    const std::string insert = "INSERT INTO t VALUES (3,'three')";
    newEditor(insert).sbRunClick();
    // The two rows from connectTo and the new one.
    EXPECT_EQ(count(server), 3);
    EXPECT_TRUE(Dialogs().History.empty());
    auto lines = watchLines();
    auto at = std::find(lines.begin(), lines.end(), insert);
    ASSERT_NE(at, lines.end());
    // Makes sure that two lines follow the statement before at[1] and at[2] are read.
    ASSERT_LT(at + 2, lines.end());
    EXPECT_EQ(at[1], "OK.");
    EXPECT_EQ(at[2], "AR: 1");

    // the same row again: the server refuses; one message with its reason, the statement sent once
    newEditor(insert).sbRunClick();
    ASSERT_EQ(Dialogs().History.size(), 1u);
    EXPECT_EQ(Dialogs().History[0].Text.rfind("An error ocurred while trying to open query", 0), 0u);
    EXPECT_NE(Dialogs().History[0].Text.find("Duplicate"), std::string::npos);
    lines = watchLines();
    // The memo keeps the first run's line, so 2 means one sending for the success and one for the
    // refusal. A retry after the refusal would make it 3.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), insert), 2);
    EXPECT_EQ(dynamic_cast<TfrmQuery*>(frmQuery.data())->Caption(), "NEW Query");

    // a statement opened for rows that gives none has done its work once
    Dialogs().History.clear();
    newEditor("CALL p()").sbRunClick();
    EXPECT_EQ(count(server, " WHERE id = 9"), 1);
    // The count of 1 above would hold even if the call were sent twice, because the primary key
    // refuses a second row 9. That refusal would show a message, so the empty history is what
    // proves a single execution.
    EXPECT_TRUE(Dialogs().History.empty());
}

TEST_F(QueryRoad, ASavedQueryIsListedRunAgainExplainedShownAndMissedWhenDeleted)
{
    QUORVEX_REQUIRE_SERVER(server);
    connectTo(server);
    viewer().SetActivePage(TfrmProjectViewer::TSQueries);
    viewer().PageControl1Change();
    TfrmQueryEntering& editor = newEditor("SELECT name\nFROM t ORDER BY id");
    // The answer is queued before the click because saving asks for the name while the click is
    // still being handled. "names.v2" becomes "names", and the file "names.qry".
    Dialogs().AnswerText("names.v2");  // cut at the first dot
    editor.sbSaveClick();
    EXPECT_EQ(editor.Caption(), "names.qry query");
    // Leaves the queries page and returns, so that the list is checked as a user finds it on
    // coming back, not as saving left it.
    viewer().SetActivePage(TfrmProjectViewer::TSServers);
    viewer().SetActivePage(TfrmProjectViewer::TSQueries);
    viewer().PageControl1Change();
    ASSERT_EQ(captions(viewer().LVQueries), std::vector<std::string>{"names.qry"});
    selectItem(viewer().LVQueries, "names.qry");

    viewer().LVQueriesDblClick();
    auto queries = windows<TfrmQuery>();
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0]->Caption(), "names.qry query");
    EXPECT_EQ(queries[0]->MySqlQuery1->RecordCount(), 2);
    auto* shown = dynamic_cast<TfrmQueryEntering*>(frmQueryEntering.data());
    EXPECT_EQ(shown->EditorLines(), (std::vector<std::string>{"SELECT name", "FROM t ORDER BY id"}));
    // again while its window is open: brought forward, nothing runs
    const size_t editors = windows<TfrmQueryEntering>().size();
    main().Action("ActionQueryRun")->Execute();
    EXPECT_EQ(windows<TfrmQuery>().size(), 1u);
    EXPECT_EQ(windows<TfrmQueryEntering>().size(), editors);

    // The open window has to go first: as just checked, a query whose window is open is brought
    // forward instead of run.
    queries[0]->SubWindow()->close();
    viewer().Explain1Click();
    EXPECT_EQ(viewer().Explain1Tag, 0);
    queries = windows<TfrmQuery>();
    ASSERT_EQ(queries.size(), 1u);
    // EXPLAIN stands as a line of its own ahead of the saved text, which keeps its own line
    // breaks.
    EXPECT_EQ(queries[0]->MySqlQuery1->Sql()[0], "EXPLAIN");
    EXPECT_TRUE(queries[0]->MySqlQuery1->Active());

    queries[0]->SubWindow()->close();
    // Showing a query fills an editor without running it, hence two editor lines and no query
    // window.
    main().Action("ActionShowQuery")->Execute();
    EXPECT_EQ(main().Action("ActionShowQuery")->Tag, 0);
    EXPECT_TRUE(windows<TfrmQuery>().empty());
    EXPECT_EQ(dynamic_cast<TfrmQueryEntering*>(frmQueryEntering.data())->EditorLines().size(), 2u);

    TFramehost* f = viewer().Framehost1;
    // Removes the file behind the program's back while its entry stays selected in the list, so
    // the next run meets a name without a file.
    std::filesystem::remove(SavedFilePath(f->Text(f->eHost), Db, "names.qry"));
    Dialogs().History.clear();
    main().Action("ActionQueryRun")->Execute();
    EXPECT_EQ(messages(), std::vector<std::string>{"Query is deleted!"});
    EXPECT_TRUE(windows<TfrmQuery>().empty());
    // An empty editor reads as one empty line, not as no lines.
    EXPECT_EQ(dynamic_cast<TfrmQueryEntering*>(frmQueryEntering.data())->EditorLines(), std::vector<std::string>{""});
}

TEST_F(QueryRoad, EmptyAndDropReachExactlyTheTableNamedAndDropKeepsAFailedEntry)
{
    QUORVEX_REQUIRE_SERVER(server);
    connectTo(server);
    // A space and a comma both break an unquoted name, and the comma would also split a list of
    // tables in two.
    for (const std::string table : {"orders backup", "a,b"}) {
        SCOPED_TRACE(table);
        const std::string q = QDb + ".`" + table + "`";
        selectItem(viewer().LVTables, table);
        // Answers are queued before the action that asks. The No round must leave the rows, which
        // also shows that the later 0 comes from the Yes.
        Dialogs().Answer(mrNo);
        main().Action("ActionEmptyTable")->Execute();
        EXPECT_NE(value(server, "SELECT COUNT(*) FROM " + q), "0");
        Dialogs().Answer(mrYes);
        main().Action("ActionEmptyTable")->Execute();
        EXPECT_EQ(value(server, "SELECT COUNT(*) FROM " + q), "0");
        Dialogs().Answer(mrYes);
        main().Action("ActionDropTable")->Execute();
        EXPECT_EQ(value(server, "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" + Db +
                                    "' AND TABLE_NAME = '" + table + "'"),
                  "0");
        const auto listed = captions(viewer().LVTables);
        EXPECT_EQ(std::count(listed.begin(), listed.end(), table), 0);
    }
    EXPECT_EQ(count(server), 2);  // t untouched
    // Index 1 is the first table's second question: index 0 was the one answered No.
    EXPECT_EQ(Dialogs().History[1].Text, "Empty table orders backup?");

    // dropped behind the program's back: the server's refusal shows and the entry stays
    selectItem(viewer().LVTables, "t");
    run(server, {"DROP TABLE " + QDb + ".t"});
    Dialogs().History.clear();
    Dialogs().Answer(mrYes);
    main().Action("ActionDropTable")->Execute();
    // The question comes first and the server's refusal second, so the error text is at index 1.
    ASSERT_EQ(Dialogs().History.size(), 2u);
    EXPECT_NE(Dialogs().History[1].Text.find("Unknown table"), std::string::npos) << Dialogs().History[1].Text;
    const auto listed = captions(viewer().LVTables);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "t"), 1);
}

TEST_F(QueryRoad, RunOnAnotherPageRunsTheTextAsAScriptAndTheDirectScriptButtonsWalkTheirStates)
{
    QUORVEX_REQUIRE_SERVER(server);
    connectTo(server);
    viewer().SetActivePage(TfrmProjectViewer::TSScripts);
    newEditor("INSERT INTO t VALUES (5,'five');\nINSERT INTO t VALUES (6,'six')").sbRunClick();
    // Both statements ran: two rows to start with and two added, though the last one has no
    // closing semicolon.
    EXPECT_EQ(count(server), 4);
    EXPECT_EQ(DM1->ZBatchSql1->Sql()->Count(), 0);
    EXPECT_TRUE(windows<TfrmQuery>().empty());

    const std::string file = home_ + "/direct.sql";
    // The unnamed stream closes at the end of the statement, so the file is complete on disk
    // before the program opens it.
    std::ofstream(file) << "INSERT INTO " << QDb << ".t VALUES (7,'seven');\nDELETE FROM " << QDb
                        << ".t WHERE id = 1;\n";
    // Enabled states in the order open, run, clear. A script goes from {1,0,0} to {0,1,1} when
    // loaded, {0,0,1} once run, and back to {1,0,0} when cleared, so it runs once per loading.
    auto states = [&] {
        return std::vector<bool>{main().tbOpenDirectScript->isEnabled(), main().tbRunDirectScript->isEnabled(),
                                 main().tbClearDirectScript->isEnabled()};
    };
    ASSERT_EQ(states(), (std::vector<bool>{true, false, false}));
    Dialogs().AnswerText(file);
    main().tbOpenDirectScript->trigger();
    EXPECT_EQ(states(), (std::vector<bool>{false, true, true}));
    // The auxiliary connection opens with the loading, not with the run, and stays until the
    // script is cleared.
    EXPECT_TRUE(DM1->MySQLAuxDatabase->Connected());
    main().tbRunDirectScript->trigger();
    EXPECT_EQ(states(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(count(server, " WHERE id IN (1, 7)"), 1);
    main().tbClearDirectScript->trigger();
    EXPECT_EQ(states(), (std::vector<bool>{true, false, false}));
    EXPECT_FALSE(DM1->MySQLAuxDatabase->Connected());
    EXPECT_EQ(messages(), (std::vector<std::string>{"Script loaded!", "OK!"}));
}

// A direct script belongs to the server it was loaded for: leaving that server (Clear, a new connection)
// closes the auxiliary connection and drops the script, so that it never runs on the next server.
TEST_F(QueryRoad, LeavingTheServerEndsALoadedDirectScript)
{
    QUORVEX_REQUIRE_SERVER(server);
    connectTo(server);
    const std::string file = home_ + "/direct.sql";
    std::ofstream(file) << "INSERT INTO " << QDb << ".t VALUES (7,'seven');\n";
    const std::pair<const char*, const char*> leaving[] = {{"ActionClear", "Clear"},
                                                          {"ActionConnectToServer", "connecting anew"}};
    for (const auto& [action, what] : leaving) {
        // A disabled QAction ignores trigger(), so the button is enabled by hand to let the second
        // round load its script whatever state the first round left.
        main().tbOpenDirectScript->setEnabled(true);
        Dialogs().AnswerText(file);
        main().tbOpenDirectScript->trigger();
        ASSERT_TRUE(main().tbRunDirectScript->isEnabled()) << what;
        ASSERT_TRUE(DM1->MySQLAuxDatabase->Connected()) << what;
        main().Action(action)->Execute();
        EXPECT_FALSE(DM1->MySQLAuxDatabase->Connected()) << what;
        EXPECT_EQ(DM1->ZBatchSql2->Sql()->Count(), 0) << what;
        EXPECT_FALSE(main().tbRunDirectScript->isEnabled()) << what;
        EXPECT_FALSE(main().tbClearDirectScript->isEnabled()) << what;
        // Tries to run the script after leaving. Its INSERT names the database in full, so it
        // would not depend on a selected database, and a row 7 would betray it.
        main().tbRunDirectScript->trigger();
        EXPECT_EQ(count(server, " WHERE id = 7"), 0) << what;
    }
}

TEST_F(QueryRoad, ATableOpensInOneWindowThatADoubleClickBringsForward)
{
    QUORVEX_REQUIRE_SERVER(server);
    connectTo(server);
    selectItem(viewer().LVTables, "orders backup");
    viewer().LVTablesDblClick();
    auto tables = windows<TfrmTable>();
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0]->Caption(), "orders backup table");
    EXPECT_EQ(tables[0]->MySqlTable1->RecordCount(), 3);
    EXPECT_EQ(TfrmProjectViewer::ItemImage(viewer().LVTables->currentItem()), 6);
    // Minimized first, so that bringing the window forward has a visible effect: the same window
    // must be restored and no second one opened.
    tables[0]->SubWindow()->showMinimized();
    viewer().LVTablesDblClick();
    ASSERT_EQ(windows<TfrmTable>().size(), 1u);
    EXPECT_FALSE(tables[0]->SubWindow()->isMinimized());
    // a name that differs in letter case only is another table with a window of its own
    selectItem(viewer().LVTables, "Orders backup");
    viewer().LVTablesDblClick();
    tables = windows<TfrmTable>();
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[1]->Caption(), "Orders backup table");
    // No rows, against 3 in "orders backup", shows that the window reads the other table and does
    // not merely carry its caption.
    EXPECT_EQ(tables[1]->MySqlTable1->RecordCount(), 0);

    // a table gone meanwhile: the window stays with its form caption and says why
    selectItem(viewer().LVTables, "a,b");
    // Dropped after the selection, so the list still offers the entry when the command runs.
    run(server, {"DROP TABLE " + QDb + ".`a,b`"});
    main().Action("ActionShowdata")->Execute();
    ASSERT_EQ(windows<TfrmTable>().size(), 3u);
    EXPECT_EQ(dynamic_cast<TfrmTable*>(frmTable.data())->Caption(), "frmTable");
    ASSERT_EQ(Dialogs().History.size(), 1u);
    EXPECT_EQ(Dialogs().History[0].Text.rfind("An error ocurred while trying to open table", 0), 0u);
}

TEST_F(QueryRoad, AnalyseFillsANewEditorWithTheTablesAnalysisThatOpensAsRows)
{
    QUORVEX_REQUIRE_SERVER(server);
    connectTo(server);
    selectItem(viewer().LVTables, "orders backup");
    viewer().Analyise1Click();
    EXPECT_EQ(viewer().Analyise1Tag, 5);
    EXPECT_EQ(viewer().ActivePage(), TfrmProjectViewer::TSQueries);
    auto* editor = dynamic_cast<TfrmQueryEntering*>(frmQueryEntering.data());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->EditorLines(),
              std::vector<std::string>{"SELECT * FROM `orders backup` PROCEDURE ANALYSE()"});
    editor->sbRunClick();
    auto* q = dynamic_cast<TfrmQuery*>(frmQuery.data());
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(q->MySqlQuery1->Active());
    // PROCEDURE ANALYSE returns a row for each column of the result, and the table has the one
    // column id. Its plain rows would have counted 3.
    EXPECT_EQ(q->MySqlQuery1->RecordCount(), 1);
}

// Typed as a user types: key events into the editor, then the Run button.
TEST_F(QueryRoad, SqlTypedIntoTheEditorWindowRunsIntoAQueryWindowBesideIt)
{
    QUORVEX_REQUIRE_SERVER(server);
    connectTo(server);
    viewer().SetActivePage(TfrmProjectViewer::TSQueries);
    viewer().sbNewquery->click();
    auto* editor = dynamic_cast<TfrmQueryEntering*>(frmQueryEntering.data());
    ASSERT_NE(editor, nullptr);
    for (QChar c : QString("select id, name\nfrom t order by id desc")) {
        // Qt's key codes for letters equal the upper-case character, so 's' is sent as Key_S while
        // the text keeps the lower case. Space and comma are their own codes. Return carries "\r",
        // as a real key press does.
        const int key = c == '\n' ? int(Qt::Key_Return) : int(c.toUpper().unicode());
        const QString text = c == '\n' ? QString("\r") : QString(c);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        // sendEvent delivers at once, so the events may live on the stack and the editor has taken
        // each character before the next.
        QCoreApplication::sendEvent(editor->SyntaxMemo, &press);
        QCoreApplication::sendEvent(editor->SyntaxMemo, &release);
    }
    ASSERT_EQ(editor->EditorLines(), (std::vector<std::string>{"select id, name", "from t order by id desc"}));
    editor->sbRun->click();
    auto* q = dynamic_cast<TfrmQuery*>(frmQuery.data());
    ASSERT_NE(q, nullptr);
    ASSERT_TRUE(q->MySqlQuery1->Active());
    EXPECT_EQ(q->MySqlQuery1->RecordCount(), 2);
    // With ids descending the first record is (2,'two'), and field 1 is name. The value shows that
    // the typed second line, with its ordering, was part of what ran.
    EXPECT_EQ(q->MySqlQuery1->Fields()[1]->AsString(), "two");

    main().resize(1100, 700);
    // Side by side without overlap: the editor ends at 470, the query window runs from 480 to
    // 1040, inside the main window's 1100. The project viewer is minimized so as not to cover
    // them.
    editor->SubWindow()->setGeometry(0, 0, 470, 313);
    q->SubWindow()->setGeometry(480, 0, 560, 313);
    frmProjectViewer->parentWidget()->showMinimized();
    // Lets the pending layout and paint events take effect before the window is grabbed.
    QApplication::processEvents();
    const QString shot = QCoreApplication::applicationDirPath() + "/sql_editor_and_query.png";
    ASSERT_TRUE(main().grab().save(shot));
}

} // namespace
