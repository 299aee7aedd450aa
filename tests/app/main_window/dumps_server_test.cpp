// The structure report, the data dump and the create-table dialog against the sandbox server.
#include "tests/app/server_fixture.h"

#include "app/data_windows/query_entering.h"

#include "app/data_windows/create_table_dialog.h"
#include "app/server_texts.h"
#include "controls/folder_dialog.h"
#include "tests/common/slow_link.h"

#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTemporaryDir>

namespace {

// Runs the structure report, the data dump and the create-table dialog from the main window's
// actions, and checks both what they produce and what the user is told. A test prepares its
// database through run(), connects the program, selects the database, queues answers in Dialogs()
// and then fires the action. The answers come first because the boxes and modal dialogs open while
// the action is still running. Results are read from files, from the SQL editor's window or back
// from the server. Databases are dropped before they are created, so one left behind by an aborted
// run does no harm.
const char* const StructDb = "quorvex_struct";

// Takes the active MDI window, or the first in the list when none is active, and joins its editor
// lines with \n, with none after the last. The bracketed markers make a failed comparison show
// whether there was no window or one of another kind.
std::string sqlWindowText(TMainfrm& main)
{
    auto* w = main.MdiArea->activeSubWindow() ? main.MdiArea->activeSubWindow() : main.MdiArea->subWindowList().value(0);
    if (!w) return "<no window>";
    auto* e = dynamic_cast<TfrmQueryEntering*>(w->widget());
    if (!e) return "<not text>";
    std::string text;
    for (const std::string& line : e->EditorLines()) text += (text.empty() ? "" : "\n") + line;
    return text;
}

TEST_F(ServerCommands, StructureReportMatchesTheGoldenFile)
{
    QUORVEX_REQUIRE_SERVER(server);
    const std::string longName = "a_column_name_of_26_chars_";
    run(server, {"DROP DATABASE IF EXISTS quorvex_struct", "CREATE DATABASE quorvex_struct",
                 "CREATE TABLE quorvex_struct.customers (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, "
                 "name VARCHAR(40) NOT NULL DEFAULT 'nobody', " + longName + " INT, "
                 "colour ENUM('red','green','blue') DEFAULT 'red', joined DATETIME DEFAULT '2024-01-01 00:00:00', "
                 "UNIQUE KEY by_name (name), KEY two (colour, joined))",
                 "CREATE TABLE quorvex_struct.`order lines` (n INT, note TEXT, KEY part (note(10)))"});
    connectProgram(server);
    selectDatabase(StructDb);
    main().Action("ActionDumpDBStruct")->Execute();
    const std::string report = readFile(home_ + "/dbstruct.txt");
    const std::string goldenFile = repoRoot() + "/tests/app/golden/dbstruct.txt";
    // With QUORVEX_UPDATE_GOLDEN set, the golden file is rewritten before it is read, so the
    // comparison below passes whatever the report holds; look over the changed file by hand. The
    // temporary stream closes at the end of this statement, so the read that follows sees the full
    // text.
    if (getenv("QUORVEX_UPDATE_GOLDEN")) std::ofstream(goldenFile, std::ios::binary) << report;
    const std::string golden = readFile(goldenFile);
    EXPECT_EQ(report, golden);
    EXPECT_NE(readFile(root_ + "/shell.log").find(home_ + "/dbstruct.txt"), std::string::npos);
    run(server, {"DROP DATABASE quorvex_struct"});
}

class DataDump : public ServerCommands {
protected:
    // Queues a handler for the folder dialog, so call it before the action runs. The handler
    // outlives this call, which is why it captures dir by value. If another kind of dialog turns
    // up, the reference cast throws.
    void chooseFolder(const std::string& dir)
    {
        Dialogs().AnswerModal([dir](QDialog& d) {
            auto& f = dynamic_cast<TFolderDialogForm&>(d);
            EXPECT_EQ(StdStr(f.windowTitle()), "Browse for Folder");
            EXPECT_TRUE(f.SelectItem(dir));
            f.OkBtn->click();
        });
    }
};

// Items and items differ only in case and must end up in separate files, so both the server and
// the file system have to tell case apart. The rows cover a quote inside a value and a NULL, the
// header files a column name with a space.
TEST_F(DataDump, WritesEveryTableAndItsHeaderAndReadsBackRowForRow)
{
    QUORVEX_REQUIRE_SERVER(server);
    run(server, {"DROP DATABASE IF EXISTS quorvex_dump", "CREATE DATABASE quorvex_dump",
                 "CREATE TABLE quorvex_dump.Items (id INT, label VARCHAR(20))",
                 "CREATE TABLE quorvex_dump.items (id INT, `odd name` VARCHAR(20))",
                 "INSERT INTO quorvex_dump.Items VALUES (1, 'pen'), (2, 'it''s'), (3, NULL)",
                 "INSERT INTO quorvex_dump.items VALUES (7, 'lower')",
                 "DROP USER IF EXISTS 'quorvex_filer'@'127.0.0.1'",
                 "CREATE USER 'quorvex_filer'@'127.0.0.1' IDENTIFIED BY 'filer-pw'",
                 "GRANT FILE ON *.* TO 'quorvex_filer'@'127.0.0.1'",
                 "GRANT SELECT ON quorvex_dump.* TO 'quorvex_filer'@'127.0.0.1'"});
    // an account with FILE that cannot read mysql.user
    testing_support::ServerParams filer = server;
    filer.user = "quorvex_filer";
    filer.password = "filer-pw";
    connectProgram(filer);
    selectDatabase("quorvex_dump");
    QTemporaryDir out;
    const std::string dir = StdStr(out.path()) + "/dump folder";
    QDir().mkpath(QStr(dir));
    // The server, not the program, writes the dump files and may run under another system account,
    // hence the wide mode. The path holds a space, hence the quotes.
    std::system(("chmod 777 '" + dir + "'").c_str());
    // Yes goes to the question, and the handler queued next goes to the folder dialog that follows
    // it.
    Dialogs().Answer(mrYes);
    chooseFolder(dir);
    main().Action("ActionDumpDBData")->Execute();
    EXPECT_EQ(Dialogs().History.front().Text, "Dump data from quorvex_dump DB?");
    EXPECT_EQ(Dialogs().LastText(), "DUMPED!");
    // Fields are split by tabs, rows end in \r\n and NULL is written as \N, so row 3 reads 3, tab,
    // \N.
    EXPECT_EQ(readFile(dir + "/Items.txt"), "1\tpen\r\n2\tit's\r\n3\t\\N\r\n");
    EXPECT_EQ(readFile(dir + "/items.txt"), "7\tlower\r\n");
    EXPECT_EQ(readFile(dir + "/Items-head.txt"), "id\tlabel\r\n");
    EXPECT_EQ(readFile(dir + "/items-head.txt"), "id\todd name\r\n");

    // the files exist now: the server refuses to overwrite them, and the dump says so
    Dialogs().History.clear();
    Dialogs().Answer(mrYes);
    chooseFolder(dir);
    main().Action("ActionDumpDBData")->Execute();
    // rfind with position 0 matches only at the start, so this is a prefix test. The count is of
    // tables, not files: two tables make four files, yet the box says 2 of 2.
    EXPECT_EQ(Dialogs().LastText().rfind("2 of 2 tables not dumped:\nItems: ", 0), 0u) << Dialogs().LastText();
    EXPECT_NE(Dialogs().LastText().find("already exists"), std::string::npos) << Dialogs().LastText();

    // No on the question and Cancel in the folder dialog write nothing
    Dialogs().History.clear();
    Dialogs().Answer(mrNo);
    main().Action("ActionDumpDBData")->Execute();
    // The single entry is the question itself. No folder handler is queued, since No must end the
    // dump before a folder is asked for.
    EXPECT_EQ(Dialogs().History.size(), 1u);

    // an account without FILE
    run(server, {"REVOKE FILE ON *.* FROM 'quorvex_filer'@'127.0.0.1'"});
    // Again no folder handler is queued: the missing privilege has to be reported without the
    // folder dialog.
    Dialogs().Answer(mrYes);
    main().Action("ActionDumpDBData")->Execute();
    EXPECT_EQ(Dialogs().LastText(), "Insufficient privileges!");
    run(server, {"DROP USER 'quorvex_filer'@'127.0.0.1'", "DROP DATABASE quorvex_dump"});
}

// What the dumps read before they write anything (the structure report's database selection and table list,
// the data dump's table list) asks the one question: the server's refusal is a plain box with the server's text
// (the program's own, for a database the server would not select), and nothing is written; a list that gives
// no result is a fault of the program, which reaches the exception report with its log entry, never an empty
// box. The link puts what the server answers in place of what the dump asked.
TEST_F(ServerCommands, TheDumpsListsTellARefusalPlainlyAndReportAFault)
{
    QUORVEX_REQUIRE_SERVER(server);
    const std::string db = "quorvex_dump_lists";
    run(server, {"DROP DATABASE IF EXISTS " + db, "CREATE DATABASE " + db, "CREATE TABLE " + db + ".t (id INT)"});
    testing_support::SlowLink link(server.host, server.port, testing_support::SlowLink::Pace{1 << 20, 0});
    ASSERT_NE(link.Port(), 0u);
    // Only the program goes through the link. The run() calls talk to the server directly, so the
    // swapped statements cannot touch the setup or the cleanup.
    connectProgram(testing_support::Through(link, server));
    selectDatabase(db);
    struct TCase {
        const char* what;
        const char* action;
        std::string asked, sent;  // what the dump asks, and what the link sends the server in its place
        std::string text;
        bool report;
    };
    const char* const structure = "ActionDumpDBStruct";
    const char* const data = "ActionDumpDBData";
    // DO 1 succeeds but returns no result set, which gives the "no result" fault without any
    // server error. In the third case the database's own name is swapped on its way to the server,
    // so the selection fails while the box still names the database the program asked for.
    const TCase cases[] = {
        {"the structure report's table list gives no result", structure, "SHOW TABLES", "DO 1",
         "The statement gave no result.", true},
        {"the server refuses the structure report's table list", structure, "SHOW TABLES",
         "SHOW TABLES FROM quorvex_no_such_database", "Unknown database", false},
        {"the server refuses the structure report's database", structure, db, "quorvex_no_such_database",
         "Error attaching to: " + db, false},
        {"the data dump's table list gives no result", data, "SHOW TABLES", "DO 1", "The statement gave no result.",
         true},
        {"the server refuses the data dump's table list", data, "SHOW TABLES",
         "SHOW TABLES FROM quorvex_no_such_database", "Unknown database", false},
    };
    const std::string log = home_ + "/ExcMagic.Log";
    const std::string report = home_ + "/dbstruct.txt";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A report left by an earlier case would make the existence check at the end of the loop
        // fail for the wrong reason.
        std::filesystem::remove(report);
        Dialogs().ClearAnswers();
        Dialogs().History.clear();
        // The string_view compares the characters; comparing the two pointers would depend on how
        // the literals are stored.
        const bool asks = std::string_view(c.action) == data;
        if (asks) Dialogs().Answer(mrYes);  // "Dump data from ... DB?"
        // The log grows across the cases, so its size is noted here and only the text added after
        // it is searched. Otherwise the first "no result" entry would also satisfy the later case
        // with the same text.
        const size_t logged = readFile(log).size();
        link.SendInstead(c.asked, c.sent);
        main().Action(c.action)->trigger();  // through Qt, as a click on the menu item does
        // the question, if the dump asks one, and one box
        ASSERT_EQ(Dialogs().History.size(), asks ? 2u : 1u) << Dialogs().LastText();
        const auto& shown = Dialogs().History.back();
        EXPECT_NE(shown.Text.find(c.text), std::string::npos) << shown.Text;
        EXPECT_EQ(shown.Caption == "Application Error", c.report) << shown.Kind << " " << shown.Caption;
        EXPECT_EQ(readFile(log).substr(logged).find(c.text) != std::string::npos, c.report);
        EXPECT_FALSE(std::filesystem::exists(report)) << "a report of a database whose tables were not listed";
        // A dump that fails, by refusal or by fault, must still let go of the direct connection,
        // or the next case would start with it held.
        EXPECT_EQ(DirectConnection, nullptr);
    }
    run(server, {"DROP DATABASE " + db});
}

// A round trip: the script built for one table creates a second, and the server's own descriptions
// of the two must agree. The columns are ones a script easily gets wrong: a default with a quote
// in it, the string 'NULL' as against a null default, an expression default, generated columns and
// a key on a column prefix.
TEST_F(ServerCommands, BorrowRecreatesATableWithExpressionDefaultsUnderAnotherName)
{
    QUORVEX_REQUIRE_SERVER(server);
    run(server, {"DROP DATABASE IF EXISTS quorvex_borrow", "CREATE DATABASE quorvex_borrow",
                 "CREATE TABLE quorvex_borrow.`source t` (id INT NOT NULL AUTO_INCREMENT, "
                 "s VARCHAR(10) DEFAULT 'a''b', u VARCHAR(5) DEFAULT 'NULL', n INT DEFAULT 5, "
                 "ts TIMESTAMP NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP, "
                 "e INT DEFAULT (1 + 2), g INT AS (id * 2) VIRTUAL, p INT AS (n + 1) PERSISTENT, "
                 "d DATETIME NOT NULL DEFAULT '2020-01-01 00:00:00', "
                 "PRIMARY KEY (id), KEY pri_like (s(3), n), UNIQUE KEY uu (u))"});
    connectProgram(server);
    selectDatabase("quorvex_borrow");
    const auto script = main().BuildCreateTableScript("source t");
    ASSERT_TRUE(script.has_value());
    std::string sql;
    for (const std::string& l : *script) sql += l + "\n";
    // The script names the table without its database. This exact head, opening bracket included,
    // is cut off and replaced by one that names the copy and its database, leaving the column list
    // untouched.
    const std::string head = "create table `source t`(";
    ASSERT_EQ(sql.rfind(head, 0), 0u) << sql;
    sql = "create table quorvex_borrow.`copy t`(" + sql.substr(head.size());
    run(server, {sql});
    auto body = [&](const std::string& t) {
        // Column 1, counted from 0, holds the statement; column 0 is the table's name. Cutting at
        // the first bracket drops the name, the one part that must differ, and works only while
        // the table names contain no bracket.
        std::string create = value(server, "SHOW CREATE TABLE quorvex_borrow." + t, 1);
        return create.substr(create.find('('));
    };
    EXPECT_EQ(body("`copy t`"), body("`source t`")) << sql;
    // a table the server cannot describe ends the command with the server's reason
    try {
        main().BuildCreateTableScript("no such table");
        ADD_FAILURE() << "a script of a table that is not there";
    } catch (const ECommandFailure& e) {
        EXPECT_NE(std::string(e.what()).find("doesn't exist"), std::string::npos) << e.what();
    }
    run(server, {"DROP DATABASE quorvex_borrow"});
}

TEST_F(ServerCommands, CreateTableDialogBuildsAStatementTheServerAccepts)
{
    QUORVEX_REQUIRE_SERVER(server);
    run(server, {"DROP DATABASE IF EXISTS quorvex_create", "CREATE DATABASE quorvex_create",
                 "CREATE TABLE quorvex_create.src (id INT PRIMARY KEY, v VARCHAR(3) DEFAULT 'x')"});
    connectProgram(server);
    selectDatabase("quorvex_create");
    // The handler runs inside Execute() below, while the dialog is open, so capturing locals by
    // reference is fine.
    Dialogs().AnswerModal([&](QDialog& d) {
        auto& f = dynamic_cast<TfrmCreatetbl&>(d);
        EXPECT_EQ(StdStr(f.StringGrid1->horizontalHeaderItem(1)->text()), "Field name");
        EXPECT_EQ(f.Cell(TfrmCreatetbl::ColLabel, 1), "  1.");
        // Qt counts grid rows from 0, while Cell and SetCell count them from 1: row 0 here is row
        // 1 in the calls that follow.
        f.StringGrid1->setCurrentCell(0, TfrmCreatetbl::ColName);
        f.SetCell(TfrmCreatetbl::ColName, 1, "id");
        f.SetFieldType("INTEGER");
        for (int c : {TfrmCreatetbl::ColIndex, TfrmCreatetbl::ColKey}) {
            f.SetCell(c, 1, "t");
            // SetCell only stores the text. The edit handler, called by hand as if the user had
            // typed, turns "t" into "TRUE" and makes the field required.
            f.StringGrid1SetEditText(c, 1);
        }
        EXPECT_EQ(f.Cell(TfrmCreatetbl::ColKey, 1), "TRUE");
        EXPECT_FALSE(f.StringGrid1SelectCell(TfrmCreatetbl::ColSize, 1));      // no size for an integer type
        EXPECT_FALSE(f.StringGrid1SelectCell(TfrmCreatetbl::ColRequired, 1));  // an index column is required
        EXPECT_EQ(f.Cell(TfrmCreatetbl::ColRequired, 1), "TRUE");
        // Down on the last row appends a new one with the next number in its label.
        f.StringGrid1KeyDown(Qt::Key_Down);
        EXPECT_EQ(f.StringGrid1->rowCount(), 2);
        EXPECT_EQ(f.Cell(TfrmCreatetbl::ColLabel, 2), "  2.");
        f.SetCell(TfrmCreatetbl::ColName, 2, "full name");
        f.SetCell(TfrmCreatetbl::ColType, 2, "VARCHAR");
        f.SetCell(TfrmCreatetbl::ColSize, 2, "20");
        f.SetCell(TfrmCreatetbl::ColRequired, 2, "yes");
        f.StringGrid1SetEditText(TfrmCreatetbl::ColRequired, 2);
        EXPECT_EQ(f.Cell(TfrmCreatetbl::ColRequired, 2), "");  // only t or true set a flag
        // Stored directly in its final form, so the edit handler is not needed this time.
        f.SetCell(TfrmCreatetbl::ColRequired, 2, "TRUE");
        f.SetCell(TfrmCreatetbl::ColDefault, 2, "'it''s'");
        // an index over the required columns that are not keys
        Dialogs().AnswerModal([](QDialog& dl) {
            auto& l = dynamic_cast<TDualListForm&>(dl);
            EXPECT_EQ(StdStr(l.windowTitle()), "Create index");
            EXPECT_EQ(StdStr(l.SrcLabel->text()), "&Source");
            // Taking everything still gives an index on `full name` alone: id is required too, but
            // as a key it is not offered.
            l.IncAllBtn->click();
            l.OkBtn->click();
        });
        // Answers the prompt for the index name. Both this and the list's handler must be queued
        // before BitBtn2Click, which opens the two in turn.
        Dialogs().AnswerText("by name");
        f.BitBtn2Click();
        EXPECT_EQ(f.KeyLines, std::vector<std::string>{"INDEX `by name` (`full name`)"});
        f.Edit1->setText("new table");
        f.resize(571, 355);
        const QString shot = QCoreApplication::applicationDirPath() + "/create_table_dialog.png";
        // Only the saving of the picture is checked, not what it shows.
        EXPECT_TRUE(f.grab().save(shot, "PNG"));
        f.BitBtn1->click();
    });
    main().Action("ActionCreateTable")->Execute();
    const std::string sql = sqlWindowText(main());
    // The id field was marked both as index and as key, yet it appears only as PRIMARY KEY, with
    // no INDEX entry of its own.
    EXPECT_EQ(sql, "CREATE TABLE `new table`( `id` INTEGER NOT NULL PRIMARY KEY,`full name` VARCHAR(20) NOT NULL "
                   "DEFAULT 'it''s',INDEX `by name` (`full name`))");
    // "CREATE TABLE " is 13 characters long, so substr(13) starts at the quoted table name and the
    // database can be put in front of it.
    run(server, {"CREATE TABLE quorvex_create." + sql.substr(13)});

    // Borrow: the structure of an existing table opens as a script
    for (auto* w : main().MdiArea->subWindowList())
        if (dynamic_cast<TfrmQueryEntering*>(w->widget())) delete w;
    Dialogs().AnswerModal([&](QDialog& d) {
        auto& f = dynamic_cast<TfrmCreatetbl&>(d);
        // Queued from inside the outer handler, because btnBorrowClick opens the table list and
        // does not return until it is closed.
        Dialogs().AnswerModal([](QDialog& dl) {
            auto& l = dynamic_cast<TDualListForm&>(dl);
            EXPECT_EQ(StdStr(l.windowTitle()), "From table...");
            l.SrcList->findItems("src", Qt::MatchExactly).value(0)->setSelected(true);
            l.IncBtn->click();
            l.OkBtn->click();
        });
        f.btnBorrowClick();
    });
    main().Action("ActionCreateTable")->Execute();
    // The types come back in the server's spelling, int(11) for the INT the table was created
    // with, and the key stands on a line of its own.
    EXPECT_EQ(sqlWindowText(main()), "create table `src`(\n`id` int(11) NOT NULL,\n`v` varchar(3) DEFAULT 'x',\n"
                                     "PRIMARY KEY (`id`)\n)");
    EXPECT_FALSE(QFile::exists(QStr(home_ + "/crpom.txt")));

    // Cancel builds nothing
    const int windows = int(main().MdiArea->subWindowList().size());
    Dialogs().AnswerModal([](QDialog& d) { dynamic_cast<TfrmCreatetbl&>(d).BitBtn3->click(); });
    main().Action("ActionCreateTable")->Execute();
    // Counting the windows before and after shows that Cancel opened no editor, whatever windows
    // were open already.
    EXPECT_EQ(int(main().MdiArea->subWindowList().size()), windows);
    run(server, {"DROP DATABASE quorvex_create"});
}

} // namespace
