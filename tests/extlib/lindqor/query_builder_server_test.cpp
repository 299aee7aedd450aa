// The visual query builder over the sandbox server, opened by the project viewer's "Q builder": one table
// button per table of a fixture database; button presses, check clicks, a double-click and a field drop
// build the SQL, which opens in a new SQL editor window and runs on the server.
#include "app/app_state.h"
#include "app/data_windows/query_entering.h"
#include "app/main_window/lindqor_binding.h"
#include "data/driver/mysql_api.h"
#include "data/driver/server_wait.h"
#include "extlib/dc_pages/dc_palette_bar.h"
#include "extlib/syntax_memo/syntax_memo.h"
#include "platform/core/sysutils.h"
#include "platform/ui/qt_text.h"
#include "tests/app/program_fixture.h"
#include "tests/common/disposable_server.h"
#include "tests/common/read_only_folder.h"
#include "tests/common/slow_link.h"
#include "tests/common/stop_clicker.h"
#include "tests/common/test_server.h"
#include "tests/extlib/lindqor/lindqor_support.h"

#include <QEventLoop>
#include <QListWidget>
#include <QScreen>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

#include <optional>
#include <unistd.h>

namespace {

const std::string Db = "qv_vqb_" + std::to_string(getpid());

void run(const testing_support::ServerParams& s, const std::vector<std::string>& sql, const char* db = nullptr)
{
    LoadMySqlLibrary();
    MYSQL* m = MySqlApi.mysql_init(nullptr);
    ASSERT_TRUE(MySqlApi.mysql_real_connect(m, s.host.c_str(), s.user.c_str(), s.password.c_str(), db, s.port,
                                            nullptr, 0));
    for (const auto& q : sql) {
        EXPECT_EQ(MySqlApi.mysql_query(m, q.c_str()), 0) << q << ": " << MySqlApi.mysql_error(m);
        if (MYSQL_RES* r = MySqlApi.mysql_store_result(m)) MySqlApi.mysql_free_result(r);
    }
    MySqlApi.mysql_close(m);
}

void mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons = Qt::LeftButton)
{
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void clickAt(QWidget* w, QPoint pos)
{
    mouse(w, QEvent::MouseButtonPress, pos);
    mouse(w, QEvent::MouseButtonRelease, pos, Qt::NoButton);
}

// The palette panel of the table buttons: its items are drawn by the panel, so a press at an item's place.
void pressTable(QDialog& form, const std::string& table)
{
    auto* panel = static_cast<TDCCustomOutBarPanel*>(Child<QWidget>(form, "DCPBTables"));
    for (int i = 0; i < panel->ItemCount(); ++i)
        if (panel->Items(i)->Caption == table) {
            const TDCPaletteItem* it = panel->Items(i);
            clickAt(panel, QPoint(it->Left + it->Width / 2, it->Top + it->Height / 2));
            return;
        }
    ADD_FAILURE() << "no button for " << table;
}

QListWidget* fields(QDialog& form, const std::string& table)
{
    return form.findChild<QListWidget*>(QStr("cb" + table));
}

QPoint itemPoint(QListWidget* list, const char* field, bool checkBox)
{
    const auto found = list->findItems(field, Qt::MatchExactly);
    EXPECT_EQ(found.size(), 1) << field;
    const QRect r = list->visualItemRect(found.value(0));
    return QPoint(checkBox ? r.left() + 6 : r.left() + 40, r.center().y());
}

class QueryBuilderTest : public ProgramFixture {
protected:
    void SetUp() override
    {
        qtApp();
        ProgramFixture::SetUp();
        ASSERT_TRUE(hold_.Loaded());
    }
    std::vector<std::string> editorLines()
    {
        auto* editor = dynamic_cast<TfrmQueryEntering*>(frmQueryEntering.data());
        return editor ? editor->EditorLines() : std::vector<std::string>{"(no SQL editor window)"};
    }
    LindqorHold hold_;
};

TEST_F(QueryBuilderTest, ClicksAndADropBuildSqlThatRuns)
{
    QUORVEX_REQUIRE_SERVER(server);
    run(server, {"DROP DATABASE IF EXISTS " + Db, "CREATE DATABASE " + Db, "CREATE TABLE " + Db + ".t1 (a INT, b INT)",
                 "CREATE TABLE " + Db + ".t2 (x INT, y INT)", "CREATE TABLE " + Db + ".`order` (id INT)",
                 "INSERT INTO " + Db + ".t1 VALUES (1, 2)", "INSERT INTO " + Db + ".t2 VALUES (3, 2)"});
    selectServerDatabase(server, Db);
    std::vector<std::string> buttons;
    bool t1PanelGone = false;
    Dialogs().AnswerModal([&](QDialog& form) {
        auto* panel = static_cast<TDCCustomOutBarPanel*>(Child<QWidget>(form, "DCPBTables"));
        for (int i = 0; i < panel->ItemCount(); ++i) buttons.push_back(panel->Items(i)->Caption);
        pressTable(form, "t1");
        pressTable(form, "t2");
        clickAt(&form, QPoint(220, 140));  // places the t2 panel beside t1's
        QListWidget* l1 = fields(form, "t1");
        QListWidget* l2 = fields(form, "t2");
        ASSERT_TRUE(l1 && l2);
        ASSERT_EQ(l1->count(), 3);  // an empty first item, then a and b
        clickAt(l1->viewport(), itemPoint(l1, "a", true));
        clickAt(l2->viewport(), itemPoint(l2, "x", true));
        const QPoint b = itemPoint(l1, "b", false);
        mouse(l1->viewport(), QEvent::MouseButtonPress, b);
        mouse(l1->viewport(), QEvent::MouseButtonRelease, b, Qt::NoButton);
        mouse(l1->viewport(), QEvent::MouseButtonDblClick, b);
        mouse(l1->viewport(), QEvent::MouseButtonRelease, b, Qt::NoButton);
        // the caret goes to the memo's last visible row, below the four lines
        const auto* memo = static_cast<TDCSyntaxMemo*>(Child<QWidget>(form, "Memo"));
        EXPECT_GT(memo->VisibleRows, 4);
        EXPECT_EQ(memo->Row(), memo->VisibleRows - 1);
        // drag y of t2 onto b of t1: the events go to the list the press was on
        const QPoint y = itemPoint(l2, "y", false);
        const QPoint target = l2->viewport()->mapFromGlobal(l1->viewport()->mapToGlobal(b));
        mouse(l2->viewport(), QEvent::MouseButtonPress, y);
        mouse(l2->viewport(), QEvent::MouseMove, y + QPoint(0, 20));
        mouse(l2->viewport(), QEvent::MouseMove, target);
        mouse(l2->viewport(), QEvent::MouseButtonRelease, target, Qt::NoButton);
        const QString shot = QCoreApplication::applicationDirPath() + "/lindqor_query_builder.png";
        EXPECT_TRUE(form.grab().save(shot, "PNG"));
        pressTable(form, "t1");  // released: its panel goes, its clauses stay
        t1PanelGone = fields(form, "t1") == nullptr;
        Child<QToolButton>(form, "tbProcess")->click();
    });
    viewer().sbVQBClick();
    ASSERT_EQ(Dialogs().History.size(), 1u);
    EXPECT_EQ(Dialogs().History[0].Result, mrOk);
    EXPECT_TRUE(hold_.LibraryDialogs().History.empty()) << hold_.LibraryDialogs().LastText();
    EXPECT_EQ(buttons, (std::vector<std::string>{"order", "t1", "t2"}));
    EXPECT_TRUE(t1PanelGone);
    const std::vector<std::string> want = {"select t1.a, t2.x", "from t1, t2", "where", "t1.b", "and", "t2.y = t1.b"};
    EXPECT_EQ(readFile(home_ + "/vqbresult.txt"), "select t1.a, t2.x\r\nfrom t1, t2\r\nwhere\r\nt1.b\r\nand\r\n"
                                                  "t2.y = t1.b\r\n");
    EXPECT_EQ(editorLines(), want);
    EXPECT_FALSE(FileExists(home_ + "/paramf.txt")) << "the password file outlives the call";
    std::string built;
    for (const auto& l : want) built += l + "\n";
    run(server, {built}, Db.c_str());
    run(server, {"DROP DATABASE " + Db});
}

// The builder opens over the whole screen. Process into a program folder that cannot be written says why
// and leaves the builder open; the save closed its connection, so the next table press connects again and
// lists the table's fields, and Process, once the folder can be written, hands the SQL over.
TEST_F(QueryBuilderTest, AfterAFailedSaveTheNextTablePressConnectsAgain)
{
    QUORVEX_REQUIRE_SERVER(server);
    run(server, {"DROP DATABASE IF EXISTS " + Db, "CREATE DATABASE " + Db, "CREATE TABLE " + Db + ".t1 (a INT)",
                 "CREATE TABLE " + Db + ".t2 (x INT, y INT)"});
    selectServerDatabase(server, Db);
    bool maximised = false, stayedOpen = false;
    QSize size, screen;
    std::vector<std::string> t2Fields;
    Dialogs().AnswerModal([&](QDialog& form) {
        maximised = form.isMaximized();
        size = form.size();
        screen = form.screen()->availableGeometry().size();
        pressTable(form, "t1");
        clickAt(&form, QPoint(220, 140));
        {
            testing_support::TReadOnlyFolder folder(home_);
            ASSERT_TRUE(folder.ReadOnly()) << "no read-only program folder to be had";
            Child<QToolButton>(form, "tbProcess")->click();
        }
        stayedOpen = form.isVisible();
        pressTable(form, "t2");
        if (QListWidget* l = fields(form, "t2"))
            for (int i = 0; i < l->count(); ++i) t2Fields.push_back(StdStr(l->item(i)->text()));
        clickAt(&form, QPoint(400, 140));
        Child<QToolButton>(form, "tbProcess")->click();
    });
    viewer().sbVQBClick();
    EXPECT_TRUE(maximised);
    EXPECT_EQ(size, screen);
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(hold_.LibraryDialogs().History.size(), 1u);
    EXPECT_NE(hold_.LibraryDialogs().LastText().find("vqbresult.txt"), std::string::npos)
        << hold_.LibraryDialogs().LastText();
    EXPECT_EQ(t2Fields, (std::vector<std::string>{"", "x", "y"}));
    ASSERT_EQ(Dialogs().History.size(), 1u);
    EXPECT_EQ(Dialogs().History[0].Result, mrOk);
    EXPECT_EQ(readFile(home_ + "/vqbresult.txt"), "from t1, t2\r\n");
    EXPECT_EQ(editorLines(), (std::vector<std::string>{"from t1, t2"}));
    run(server, {"DROP DATABASE " + Db});
}

TEST_F(QueryBuilderTest, ExitAndAFailedConnectOpenNoEditor)
{
    QUORVEX_REQUIRE_SERVER(server);
    std::ofstream(home_ + "/vqbresult.txt") << "select old\r\n";
    // Exit: no result, and the one of an earlier use is not taken for it
    selectServerDatabase(server, "mysql");
    Dialogs().AnswerModal([&](QDialog& form) { Child<QToolButton>(form, "tbExit")->click(); });
    viewer().sbVQBClick();
    EXPECT_EQ(Dialogs().History.back().Result, mrCancel);
    EXPECT_EQ(frmQueryEntering.data(), nullptr);
    Stop();
    // a server that refuses the login: its text, "Connect", and the builder closes by itself
    selectServerDatabase(server, "mysql");
    DM1->MySQLDatabase1->SetPassword("wrong");
    hold_.LibraryDialogs().History.clear();
    viewer().sbVQBClick();
    EXPECT_EQ(Dialogs().History.back().Result, mrCancel);
    ASSERT_EQ(hold_.LibraryDialogs().History.size(), 2u);
    EXPECT_NE(hold_.LibraryDialogs().History[0].Text.find("Access denied"), std::string::npos);
    EXPECT_EQ(hold_.LibraryDialogs().History[1].Text, "Connect");
    EXPECT_EQ(frmQueryEntering.data(), nullptr);
}

// The builder's own connection waits as the program's do: on a server that answers nothing, a table press
// offers Stop, and Stop ends the wait within six seconds with the reason in the builder's message. The failed
// press adds no table, and once the server goes on, the next press of the same table connects again and
// lists its fields.
TEST_F(QueryBuilderTest, ATablePressOnAServerThatAnswersNothingIsStoppedAndTheNextOneConnectsAgain)
{
    QUORVEX_REQUIRE_SERVER(server);
    testing_support::DisposableServer frozen(server);
    ASSERT_NE(frozen.Params().port, 0u);
    run(frozen.Params(), {"CREATE DATABASE " + Db, "CREATE TABLE " + Db + ".t1 (a INT)"});
    selectServerDatabase(frozen.Params(), Db);
    hold_.LibraryDialogs().History.clear();
    double waited = -1;
    std::string caption;
    bool failedPressAddedATable = true;
    std::vector<std::string> lines, listed;
    Dialogs().AnswerModal([&](QDialog& form) {
        frozen.Freeze();
        testing_support::StopClicker clicker;
        pressTable(form, "t1");
        waited = clicker.SinceClick();
        caption = clicker.caption;
        frozen.Thaw();
        failedPressAddedATable = fields(form, "t1") != nullptr;
        QApplication::processEvents();
        pressTable(form, "t1");
        if (QListWidget* l = fields(form, "t1"))
            for (int i = 0; i < l->count(); ++i) listed.push_back(StdStr(l->item(i)->text()));
        auto* memo = static_cast<TDCSyntaxMemo*>(Child<QWidget>(form, "Memo"));
        for (int i = 0; i < memo->Lines().Count(); ++i) lines.push_back(memo->Lines()[i]);
        Child<QToolButton>(form, "tbExit")->click();
    });
    viewer().sbVQBClick();
    EXPECT_EQ(caption, "Stop");
    EXPECT_GE(waited, 0);
    EXPECT_LT(waited, 6.0);
    ASSERT_EQ(hold_.LibraryDialogs().History.size(), 1u) << hold_.LibraryDialogs().LastText();
    EXPECT_NE(hold_.LibraryDialogs().LastText().find("The server did not answer the stop"), std::string::npos)
        << hold_.LibraryDialogs().LastText();
    EXPECT_FALSE(failedPressAddedATable);
    EXPECT_EQ(listed, (std::vector<std::string>{"", "a"}));
    EXPECT_EQ(lines, (std::vector<std::string>{"from t1"}));
}

// The builder open in the program's loop for it, its connection behind a link that stops passing anything on:
// a table press waits, Stop, and five seconds later the connection is dropped (the box says so). Once the
// link passes on again, the next press, a new action of the user's, connects again and lists the table's
// fields, as the next statement after a drop does everywhere.
TEST_F(QueryBuilderTest, AfterADropTheNextTablePressConnectsAgain)
{
    QUORVEX_REQUIRE_SERVER(server);
    run(server, {"DROP DATABASE IF EXISTS " + Db, "CREATE DATABASE " + Db, "CREATE TABLE " + Db + ".t1 (a INT)",
                 "CREATE TABLE " + Db + ".t2 (x INT, y INT)"});
    testing_support::SlowLink link(server.host, server.port, testing_support::SlowLink::Pace{1 << 20, 0});
    ASSERT_NE(link.Port(), 0u);
    const testing_support::ServerParams through = testing_support::Through(link, server);
    selectServerDatabase(through, Db);
    hold_.LibraryDialogs().History.clear();
    double waited = -1;
    std::string dropBox;
    bool droppedPressAddedATable = true;
    std::vector<std::string> listed;
    Dialogs().AnswerModal([&](QDialog& form) {
        // The loop the program runs while the builder is open: it delivers each press below as an action of
        // its own, as it delivers the user's.
        QEventLoop loop;
        std::optional<testing_support::StopClicker> clicker;
        QTimer::singleShot(0, [&] {
            link.Hold();
            clicker.emplace();
            pressTable(form, "t1");
            waited = clicker->SinceClick();
            dropBox = hold_.LibraryDialogs().LastText();
            droppedPressAddedATable = fields(form, "t1") != nullptr;
            link.Release();
            QTimer::singleShot(100, [&] {
                pressTable(form, "t2");
                if (QListWidget* l = fields(form, "t2"))
                    for (int i = 0; i < l->count(); ++i) listed.push_back(StdStr(l->item(i)->text()));
                loop.quit();
            });
        });
        loop.exec(QEventLoop::DialogExec);
        Child<QToolButton>(form, "tbExit")->click();
    });
    viewer().sbVQBClick();
    EXPECT_GE(waited, 4.0);
    EXPECT_LT(waited, 6.5);
    EXPECT_EQ(dropBox, ServerDropText(TStopDrop::Unanswered));
    EXPECT_FALSE(droppedPressAddedATable);
    EXPECT_EQ(listed, (std::vector<std::string>{"", "x", "y"}));
    ASSERT_EQ(hold_.LibraryDialogs().History.size(), 1u) << hold_.LibraryDialogs().LastText();
    run(server, {"DROP DATABASE " + Db});
}

// A table press stopped once the server had ended its statement (the link lets the held answer through a
// moment after the stop): the press ends with the stop's one box and adds no table, though the fields came,
// and the user's next press lists them.
TEST_F(QueryBuilderTest, ATablePressStoppedAsItsAnswerCameAddsNoTableAndTheNextOneDoes)
{
    QUORVEX_REQUIRE_SERVER(server);
    run(server, {"DROP DATABASE IF EXISTS " + Db, "CREATE DATABASE " + Db, "CREATE TABLE " + Db + ".t1 (a INT)"});
    testing_support::SlowLink link(server.host, server.port, testing_support::SlowLink::Pace{1 << 20, 0});
    ASSERT_NE(link.Port(), 0u);
    selectServerDatabase(testing_support::Through(link, server), Db);
    hold_.LibraryDialogs().History.clear();
    int stops = -1;
    std::vector<std::string> told;
    bool stoppedPressAddedATable = true;
    std::vector<std::string> listed;
    Dialogs().AnswerModal([&](QDialog& form) {
        // The loop the program runs while the builder is open delivers each press as an action of its own.
        QEventLoop loop;
        QTimer::singleShot(0, [&] {
            link.HoldAnswerTo("SHOW FIELDS");
            {
                testing_support::StoppingUser user;
                user.afterStop = [&] { link.ReleaseAfter(1.0); };
                pressTable(form, "t1");
                stops = user.stopsOffered;
            }
            for (const auto& shown : hold_.LibraryDialogs().History) told.push_back(shown.Text);
            stoppedPressAddedATable = fields(form, "t1") != nullptr;
            QTimer::singleShot(100, [&] {
                pressTable(form, "t1");
                if (QListWidget* l = fields(form, "t1"))
                    for (int i = 0; i < l->count(); ++i) listed.push_back(StdStr(l->item(i)->text()));
                loop.quit();
            });
        });
        loop.exec(QEventLoop::DialogExec);
        Child<QToolButton>(form, "tbExit")->click();
    });
    viewer().sbVQBClick();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(told, std::vector<std::string>{ServerStoppedText});
    EXPECT_FALSE(stoppedPressAddedATable);
    EXPECT_EQ(listed, (std::vector<std::string>{"", "a"}));
    EXPECT_EQ(hold_.LibraryDialogs().History.size(), 1u) << hold_.LibraryDialogs().LastText();
    run(server, {"DROP DATABASE " + Db});
}

// The builder without a hold on the library, as the program alone uses it: the test holds it only while
// the builder is open, so that the library's messages stay scripted.
class QueryBuilderUnloadTest : public ProgramFixture {
protected:
    void SetUp() override
    {
        qtApp();
        ProgramFixture::SetUp();
    }
    std::optional<testing_support::SlowLink> link_;
};

// A table press whose answer comes slowly (the slow link holds it for two and a half seconds) waits long
// enough to be counted and offered Stop, counted from the press itself; it leaves nothing of the wait behind in the library: once the builder has closed and the library's
// last user lets it go, the library is unloaded.
TEST_F(QueryBuilderUnloadTest, AfterATablePressThatWaitedClosingTheBuilderUnloadsTheLibrary)
{
    QUORVEX_REQUIRE_SERVER(server);
    run(server, {"DROP DATABASE IF EXISTS " + Db, "CREATE DATABASE " + Db, "CREATE TABLE " + Db + ".t1 (a INT)"});
    ASSERT_FALSE(LindqorMapped());
    link_.emplace(server.host, server.port, testing_support::SlowLink::Pace{1 << 20, 0});
    ASSERT_NE(link_->Port(), 0u);
    const testing_support::ServerParams through = testing_support::Through(*link_, server);
    selectServerDatabase(through, Db);
    bool offered = false;
    std::vector<std::string> listed;
    std::optional<LindqorHold> hold(std::in_place);
    ASSERT_TRUE(hold->Loaded());
    Dialogs().AnswerModal([&](QDialog& form) {
        QTimer watch;
        watch.setInterval(50);
        QObject::connect(&watch, &QTimer::timeout, [&] { offered = offered || testing_support::ShownStopWindow(); });
        watch.start();
        link_->HoldAnswerTo("SHOW FIELDS");
        QTimer::singleShot(2500, [&] { link_->Release(); });
        pressTable(form, "t1");
        watch.stop();
        if (QListWidget* l = fields(form, "t1"))
            for (int i = 0; i < l->count(); ++i) listed.push_back(StdStr(l->item(i)->text()));
        Child<QToolButton>(form, "tbExit")->click();
    });
    viewer().sbVQBClick();
    EXPECT_TRUE(hold->LibraryDialogs().History.empty()) << hold->LibraryDialogs().LastText();
    EXPECT_TRUE(offered) << "the table press never waited long enough to offer Stop";
    EXPECT_EQ(listed, (std::vector<std::string>{"", "a"}));
    hold.reset();
    EXPECT_FALSE(LindqorMapped()) << "the library stayed loaded after its last window closed";
    run(server, {"DROP DATABASE " + Db});
}

} // namespace
