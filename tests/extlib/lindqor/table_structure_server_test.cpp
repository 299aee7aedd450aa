// The table structure viewer over the sandbox server, opened by the program's view-table-structure command:
// the exchange file it reads, the two grids, the report "struct.txt" compared with a golden file, and the
// failures (a table that is gone, a refused login).
#include "app/main_window/lindqor_binding.h"
#include "data/driver/mysql_api.h"
#include "data/driver/server_wait.h"
#include "platform/core/sysutils.h"
#include "platform/os/shell.h"
#include "platform/ui/long_text_view.h"
#include "platform/ui/text_file_window.h"
#include "tests/app/program_fixture.h"
#include "tests/common/slow_link.h"
#include "tests/common/stop_clicker.h"
#include "tests/common/test_server.h"
#include "tests/extlib/lindqor/lindqor_support.h"

#include <QApplication>
#include <QPushButton>
#include <QTableWidget>

#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace {

constexpr const char* TestDb = "quorvex_lindqor";
// The second test's own database: ctest may run the two at once.
constexpr const char* WideDb = "quorvex_lindqor_wide";
// The stopped showing's own database.
constexpr const char* StopDb = "quorvex_lindqor_stop";
// A blank and a backquote: the name must reach exactly this table.
constexpr const char* OddTable = "order `lines";

// Reads the file as bytes, so the CR LF line ends of the report count in the comparison. A golden
// file that cannot be opened reads as an empty string, and the failure then shows in the
// comparison with the report.
std::string golden(const char* name)
{
    std::ifstream in(std::filesystem::path(LINDQOR_GOLDEN_DIR) / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Takes the column before the row, the reverse of QTableWidget's item(). A cell that was never
// given an item reads as empty text, the same as a cell with an empty text.
std::string cell(QDialog& form, const char* grid, int col, int row)
{
    QTableWidgetItem* i = Child<QTableWidget>(form, grid)->item(row, col);
    return i ? StdStr(i->text()) : std::string();
}

// The tests tell two histories of dialogs apart. Dialogs() belongs to the program and records the
// result of the viewer's form, while hold_.LibraryDialogs() records the boxes that the library
// itself puts up, such as a server's error.
class TableStructureTest : public ProgramFixture {
protected:
    void SetUp() override
    {
        qtApp();
        ProgramFixture::SetUp();
        // A fatal failure in SetUp keeps the test's body from running, so no test goes on without
        // the library.
        ASSERT_TRUE(hold_.Loaded());
    }

    // Works over a connection of its own, apart from the program's, and with no default database,
    // so the statements must name the database of each table. A failed statement is reported and
    // the rest still run. A failed connection ends only this function, not the test that called
    // it.
    static void run(const testing_support::ServerParams& s, const std::vector<std::string>& sql)
    {
        LoadMySqlLibrary();
        MYSQL* m = MySqlApi.mysql_init(nullptr);
        ASSERT_TRUE(MySqlApi.mysql_real_connect(m, s.host.c_str(), s.user.c_str(), s.password.c_str(), nullptr,
                                                s.port, nullptr, 0))
            << MySqlApi.mysql_error(m);
        for (const auto& q : sql) EXPECT_EQ(MySqlApi.mysql_query(m, q.c_str()), 0) << q << ": " << MySqlApi.mysql_error(m);
        MySqlApi.mysql_close(m);
    }

    // The program connected to the server, the test database selected and Table chosen in the table list.
    void selectTable(const testing_support::ServerParams& s, const std::string& password, const std::string& table,
                     const char* database = TestDb)
    {
        // The tests count the library's boxes after each showing, so those of an earlier showing
        // must go first.
        hold_.LibraryDialogs().History.clear();
        selectServerDatabase(s, database);
        // A fatal failure inside the called function returns only from that function, so it has to
        // be looked for here before the viewer's controls are used.
        if (HasFatalFailure()) return;
        TFramehost* f = viewer().Framehost1;
        // The password is replaced only after the program has connected with the one in s. This
        // lets a test give the library a wrong password while the program's own login succeeds.
        // Both the login frame and the database object have to hold the new value.
        f->SetText(f->ePassword, password);
        DM1->MySQLDatabase1->SetPassword(password);
        viewer().LVTables->clear();
        viewer().LVTables->setCurrentItem(viewer().AddItem(viewer().LVTables, table, 2));
    }

    std::string shellLog() const { return readFile(root_ + "/shell.log"); }

    LindqorHold hold_;
};

TEST_F(TableStructureTest, ShowsFieldsAndKeysAndWritesTheReport)
{
    QUORVEX_REQUIRE_SERVER(server);
    // Inside backquotes SQL writes a backquote twice, so `order ``lines` creates the table that
    // OddTable names with a single one.
    run(server, {std::string("DROP DATABASE IF EXISTS ") + TestDb, std::string("CREATE DATABASE ") + TestDb,
                 std::string("CREATE TABLE ") + TestDb + ".`order ``lines` (id INT NOT NULL, note VARCHAR(20) "
                 "DEFAULT 'none', PRIMARY KEY (id))"});
    selectTable(server, server.password, OddTable);
    // The report must replace this text entirely: anything left of it would break the comparison
    // with the golden file below.
    std::ofstream(home_ + "/struct.txt") << "a report of an earlier call";

    std::string parameters, caption;
    unsigned mode = 0;
    std::vector<std::string> cells;
    // This runs while the viewer is open. The exchange file is gone once the command returns, so
    // its content and mode are read here and compared afterwards.
    Dialogs().AnswerModal([&](QDialog& form) {
        parameters = readFile(home_ + "/fprops.txt");
        struct stat st {};
        stat((home_ + "/fprops.txt").c_str(), &st);
        // The mask drops the file type and keeps the permission bits. The file holds a password,
        // so 0600, reading and writing for the owner alone, is expected.
        mode = st.st_mode & 0777;
        caption = StdStr(form.windowTitle());
        // Each entry is grid, column, row. Row 0 holds the titles and column 0 the line numbers,
        // so {"StringGrid1", 1, 0} gives "Field name", {"StringGrid1", 0, 1} gives "  1." and
        // {"StringGrid1", 5, 2} gives "none", the default of the second field.
        for (auto [grid, col, row] : {std::tuple{"StringGrid1", 1, 0}, {"StringGrid1", 0, 1}, {"StringGrid1", 1, 2},
                                      {"StringGrid1", 5, 2}, {"StringGrid2", 1, 1}, {"StringGrid2", 2, 1},
                                      {"StringGrid2", 4, 1}, {"StringGrid2", 7, 1}})
            cells.push_back(cell(form, grid, col, row));
        const QString shot = QCoreApplication::applicationDirPath() + "/lindqor_table_structure.png";
        EXPECT_TRUE(form.grab().save(shot, "PNG"));
        Child<QPushButton>(form, "BitBtn2")->click();
    });
    main().Action("ActionViewTableStructure")->Execute();
    ASSERT_EQ(Dialogs().History.size(), 1u);
    EXPECT_EQ(Dialogs().History[0].Result, mrOk);
    EXPECT_TRUE(hold_.LibraryDialogs().History.empty()) << hold_.LibraryDialogs().LastText();

    // The order of these lines is the format of the exchange file. The table's name stands in it
    // as it is, with its one backquote and no SQL quoting.
    EXPECT_EQ(parameters, server.host + "\r\n" + std::to_string(server.port) + "\r\n" + server.user + "\r\n" +
                              server.password + "\r\n" + TestDb + "\r\n" + OddTable + "\r\n");
    EXPECT_EQ(mode, 0600u);
    EXPECT_FALSE(FileExists(home_ + "/fprops.txt")) << "the password file outlives the call";
    EXPECT_EQ(caption, std::string(OddTable) + ": View MySQL table structure");
    EXPECT_EQ(cells, (std::vector<std::string>{"Field name", "  1.", "note", "none", "PRIMARY", "unique", "id", ""}));
    EXPECT_EQ(readFile(home_ + "/struct.txt"), golden("struct_order_lines.txt"));
    // The log holds exactly one line, so the report was handed to the desktop once and nothing
    // else was opened.
    EXPECT_EQ(shellLog(), "open\t" + home_ + "/struct.txt\t\n");

    // without a desktop handler the program's own window shows the report, its TAB-separated lines in columns
    const auto desktop = ShellOpenHandler;
    setenv("QUORVEX_SHELL_LOG", "", 1);
    // Returning false stands for a desktop that could not open the file. The former handler is put
    // back right after the command, before the assertions, since a failed one would leave the test
    // with this handler still in place.
    ShellOpenHandler = [](const std::string&) { return false; };
    Dialogs().AnswerModal([](QDialog& form) { Child<QPushButton>(form, "BitBtn2")->click(); });
    main().Action("ActionViewTableStructure")->Execute();
    ShellOpenHandler = desktop;
    // The report's window is still open after the command has returned. The pointer takes it over,
    // so it is deleted when the test ends, also by a failed assertion.
    std::unique_ptr<QWidget> window;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "TextFileWindow" && w->isVisible()) window.reset(w);
    ASSERT_NE(window, nullptr);
    auto* view = window->findChild<TLongTextView*>();
    ASSERT_NE(view, nullptr);
    // The expected text comes from the program's own LineUpTabColumns, so the literal lines below
    // are what pins the layout. Each column is as wide as its longest cell plus two blanks: under
    // "Seque." the "1" is followed by seven blanks, which makes eight characters for both.
    EXPECT_EQ(view->Text(), LineUpTabColumns(golden("struct_order_lines.txt")));
    EXPECT_EQ(view->PaintedPart(4), "      Field name  Type         NULL  Key  Default  Extra");
    EXPECT_EQ(view->PaintedPart(6), "  2.  note        varchar(20)  YES        none");
    EXPECT_EQ(view->PaintedPart(11), "      KEYName          Seque.  FIELDName  Collat.  Cardin.  Subpart");
    EXPECT_EQ(view->PaintedPart(12), "  1.  PRIMARY  unique  1       id         A        0");
    EXPECT_EQ(readFile(home_ + "/struct.txt"), golden("struct_order_lines.txt"));
}

TEST_F(TableStructureTest, WideTablesAndFailures)
{
    QUORVEX_REQUIRE_SERVER(server);
    std::string wide = std::string("CREATE TABLE ") + WideDb + ".wide (";
    // The comma goes before each column but the first: "c1 TINYINT, c2 TINYINT" and so on up to
    // c300.
    for (int i = 1; i <= 300; ++i) wide += (i > 1 ? ", c" : "c") + std::to_string(i) + " TINYINT";
    wide += ", KEY k1 (c1, c2), UNIQUE KEY k2 (c3))";
    run(server, {std::string("DROP DATABASE IF EXISTS ") + WideDb, std::string("CREATE DATABASE ") + WideDb, wide});

    // more than 255 columns: every one reaches the grid and the report, numbered on
    selectTable(server, server.password, "wide", WideDb);
    std::string label10, label300, key1, unique1, key2, unique2;
    Dialogs().AnswerModal([&](QDialog& form) {
        label10 = cell(form, "StringGrid1", 0, 10);
        label300 = cell(form, "StringGrid1", 0, 300);
        // The server lists unique keys before the others, so k2 stands in row 1 although k1 was
        // declared first.
        key1 = cell(form, "StringGrid2", 1, 1);
        unique1 = cell(form, "StringGrid2", 2, 1);
        key2 = cell(form, "StringGrid2", 1, 2);
        unique2 = cell(form, "StringGrid2", 2, 2);
        Child<QPushButton>(form, "BitBtn2")->click();
    });
    main().Action("ActionViewTableStructure")->Execute();
    EXPECT_EQ(label10, " 10.");
    // Line numbers are padded to two digits after a blank, as in "  1." and " 10.", and a third
    // digit widens the label instead of being cut off.
    EXPECT_EQ(label300, " 300.");
    EXPECT_EQ(key1 + " " + unique1, "k2 unique");
    EXPECT_EQ(key2 + " " + unique2, "k1 not unique");
    const std::string report = readFile(home_ + "/struct.txt");
    // The heading of the index part follows the line of field 300 after two empty lines, which
    // also shows that no field line comes after it.
    EXPECT_NE(report.find(" 300.\tc300\ttinyint(4)\tYES\t\t\t\t\r\n\r\n\r\nIndex structure data:"), std::string::npos);
    Stop();

    // a table that is gone: the server's error, and grids with their titles only
    selectTable(server, server.password, "vanished", WideDb);
    // The -1 tells a viewer that never opened from one whose grids are empty.
    int rows1 = -1, rows2 = -1;
    Dialogs().AnswerModal([&](QDialog& form) {
        rows1 = Child<QTableWidget>(form, "StringGrid1")->rowCount();
        rows2 = Child<QTableWidget>(form, "StringGrid2")->rowCount();
    });
    main().Action("ActionViewTableStructure")->Execute();
    EXPECT_EQ(rows1, 1);
    EXPECT_EQ(rows2, 1);
    // The fields and the keys are asked for by separate statements, and each one's failure puts up
    // its own box.
    ASSERT_EQ(hold_.LibraryDialogs().History.size(), 2u);
    EXPECT_NE(hold_.LibraryDialogs().History[0].Text.find("vanished' doesn't exist"), std::string::npos)
        << hold_.LibraryDialogs().History[0].Text;
    EXPECT_FALSE(FileExists(home_ + "/struct.txt")) << "no report without Print struct";
    Stop();

    // a refused login: the server's error text, then the viewer closes by itself
    selectTable(server, "wrong password", "wide", WideDb);
    main().Action("ActionViewTableStructure")->Execute();
    ASSERT_EQ(Dialogs().History.size(), 1u);
    // No answer is scripted for this showing, so the cancel comes from the viewer itself. Only the
    // library's login is refused, as the program had already connected with the right password.
    EXPECT_EQ(Dialogs().History[0].Result, mrCancel);
    ASSERT_EQ(hold_.LibraryDialogs().History.size(), 1u);
    EXPECT_NE(hold_.LibraryDialogs().History[0].Text.find("Access denied"), std::string::npos);
    EXPECT_FALSE(FileExists(home_ + "/fprops.txt"));
    run(server, {std::string("DROP DATABASE ") + WideDb});
}

// The structure of a table stopped while the server holds the answer to SHOW FIELDS (the sandbox server behind
// the tests' slow link): the stop's one box, no second one from SHOW KEYS, and the viewer closes by itself
// instead of showing part of the structure. The next showing has the whole.
TEST_F(TableStructureTest, AStoppedShowingTellsOnceAndShowsNoPartOfTheStructure)
{
    QUORVEX_REQUIRE_SERVER(server);
    run(server, {std::string("DROP DATABASE IF EXISTS ") + StopDb, std::string("CREATE DATABASE ") + StopDb,
                 std::string("CREATE TABLE ") + StopDb + ".t (id INT PRIMARY KEY, name VARCHAR(20))"});
    testing_support::SlowLink link(server.host, server.port, testing_support::SlowLink::Pace{1 << 20, 0});
    ASSERT_NE(link.Port(), 0u);
    const testing_support::ServerParams through = testing_support::Through(link, server);
    // Both the program and the library reach the server through the link, while run() connects to
    // it directly and is not touched by the hold.
    selectTable(through, server.password, "t", StopDb);
    bool shown = false;
    Dialogs().AnswerModal([&](QDialog&) { shown = true; });
    // Set only after the table is selected, so that the program's login and its own statements are
    // answered and the wait falls into the library's start.
    link.HoldAnswerTo("SHOW FIELDS");
    bool stopOffered = false;
    {
        // The clicker lives only around the command, so whether it clicked is copied out before it
        // goes.
        testing_support::StopClicker user;
        main().Action("ActionViewTableStructure")->trigger();
        stopOffered = user.clickedAt.has_value();
    }
    // The answer is let go only after the command has returned, so it was the stop that ended the
    // wait. The second showing needs the link open again.
    link.Release();
    EXPECT_TRUE(stopOffered);
    ASSERT_EQ(hold_.LibraryDialogs().History.size(), 1u) << hold_.LibraryDialogs().History.back().Text;
    // The box shows at most the first 200 characters of the text, and Trim takes away a blank left
    // at the cut.
    EXPECT_EQ(hold_.LibraryDialogs().History[0].Text, Trim(ServerDropText(TStopDrop::Answered).substr(0, 200)));
    ASSERT_EQ(Dialogs().History.size(), 1u);
    EXPECT_EQ(Dialogs().History[0].Result, mrCancel);
    EXPECT_FALSE(shown) << "a window of part of the structure";
    Stop();

    selectTable(through, server.password, "t", StopDb);
    int fields = -1, keys = -1;
    Dialogs().AnswerModal([&](QDialog& form) {
        fields = Child<QTableWidget>(form, "StringGrid1")->rowCount();
        keys = Child<QTableWidget>(form, "StringGrid2")->rowCount();
    });
    main().Action("ActionViewTableStructure")->trigger();
    EXPECT_TRUE(hold_.LibraryDialogs().History.empty()) << hold_.LibraryDialogs().History.back().Text;
    // The title row and the fields id and name make three rows; the title row and the primary key
    // make two in the other grid.
    EXPECT_EQ(fields, 3);
    EXPECT_EQ(keys, 2);
    run(server, {std::string("DROP DATABASE ") + StopDb});
}

} // namespace
