// The extension library's windows started while the server stops answering (the sandbox server behind the
// tests' slow link, held as a frozen server would be), as the program loads and frees the library for each
// window: the user presses Stop once, reads the boxes, and the window does not open, also when the held answer
// comes a moment after the stop (its statement had ended at the server, the start's last one among them), and
// no statement of the start reaches the server after it (its general log). Then the user's next
// click, delivered as the window system delivers it, reaches the program, and the window's next start, with
// the server answering again, opens it. The program's and the library's real modal boxes run here.
#include "app/main_window/lindqor_binding.h"
#include "data/driver/mysql_api.h"
#include "data/driver/server_wait.h"
#include "tests/app/program_fixture.h"
#include "tests/common/slow_link.h"
#include "tests/common/stop_clicker.h"
#include "tests/common/test_server.h"
#include "tests/extlib/lindqor/lindqor_support.h"
#include "tests/common/statement_log.h"

#include <QApplication>
#include <QPushButton>
#include <QTabBar>

#include <string>
#include <vector>

namespace {

using testing_support::ClickMiddle;
using testing_support::SlowLink;

const std::string Db = "qv_stopped_lib_" + std::to_string(getpid());

void run(const testing_support::ServerParams& s, const std::vector<std::string>& sql)
{
    LoadMySqlLibrary();
    MYSQL* m = MySqlApi.mysql_init(nullptr);
    ASSERT_TRUE(MySqlApi.mysql_real_connect(m, s.host.c_str(), s.user.c_str(), s.password.c_str(), nullptr, s.port,
                                            nullptr, 0));
    for (const auto& q : sql) EXPECT_EQ(MySqlApi.mysql_query(m, q.c_str()), 0) << q << ": " << MySqlApi.mysql_error(m);
    MySqlApi.mysql_close(m);
}

// The user: presses Stop each time it is offered, OK on every box, and closes a library window that opens
// (noting its name).
struct User : testing_support::StoppingUser {
    User()
        : StoppingUser([this](QWidget& Dialog) {
              if (auto* form = qobject_cast<QDialog*>(&Dialog)) {
                  opened.push_back(form->objectName().toStdString());
                  form->done(0);
              }
          })
    {
    }
    std::vector<std::string> opened;
};

enum class Start { QBuilderButton, ViewTableStructure };

struct Case {
    const char* name;
    const char* held;   // the statement whose answer the link holds; nullptr: the whole server is held
    const char* form;   // the library window's name
    Start start;
    bool late = false;  // the held answer comes a moment after the stop
};

class StoppedLibraryWindow : public ProgramFixture, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        qtApp();
        ProgramFixture::SetUp();
    }

    // The user starts the window: the Queries page's "Q builder" clicked, or the table's structure viewed.
    void start()
    {
        if (GetParam().start == Start::ViewTableStructure) {
            main().Action("ActionViewTableStructure")->Execute();
            return;
        }
        QTabWidget* pages = viewer().PageControl1;
        for (int i = 0; i < pages->count(); ++i)
            if (pages->widget(i)->isAncestorOf(viewer().sbVQB)) viewer().SetActivePage(i);
        ClickMiddle(viewer().sbVQB);
    }

    // A click on the tab of another page of the project viewer, as the window system delivers it: the page
    // changes only when the click reaches the program.
    bool clickReachesTheProgram()
    {
        QTabWidget* pages = viewer().PageControl1;
        const int before = pages->currentIndex();
        const int other = before == 0 ? 1 : 0;
        QTabBar* tabs = pages->tabBar();
        const QPoint at = tabs->tabRect(other).center();
        testing_support::sendMouse(tabs, QEvent::MouseButtonPress, at);
        testing_support::sendMouse(tabs, QEvent::MouseButtonRelease, at);
        QApplication::processEvents();
        const bool reached = pages->currentIndex() == other;
        viewer().SetActivePage(before);
        return reached;
    }
};

TEST_P(StoppedLibraryWindow, StoppedOnceTheProgramTakesInputAndTheNextStartOpensTheWindow)
{
    QUORVEX_REQUIRE_SERVER(server);
    run(server, {"DROP DATABASE IF EXISTS " + Db, "CREATE DATABASE " + Db, "CREATE TABLE " + Db + ".t1 (a INT)"});
    SlowLink link(server.host, server.port, SlowLink::Pace{1 << 20, 0});
    ASSERT_NE(link.Port(), 0u);
    // The program and the window log in with an account of the test's own, whose statements the server's
    // general log shows.
    testing_support::WatchedAccount login(server, "qv_windows_" + std::to_string(getpid()));
    const testing_support::ServerParams through = login.LogIn(testing_support::Through(link, server));
    selectServerDatabase(through, Db);
    viewer().LVTables->clear();
    viewer().LVTables->setCurrentItem(viewer().AddItem(viewer().LVTables, "t1", 2));
    Dialogs().SetScripted(false);

    login.Mark();
    if (GetParam().held)
        link.HoldAnswerTo(GetParam().held);
    else
        link.Hold();
    {
        User user;
        if (GetParam().late) user.afterStop = [&] { link.ReleaseAfter(1.0); };
        start();
        EXPECT_EQ(user.stopsOffered, 1);
        ASSERT_FALSE(user.boxes.empty());
        // A held answer: the statement ended at the server, but its answer never came, and the connection went.
        const bool stopTold = user.boxes[0].rfind(ServerStoppedText, 0) == 0 ||
                              user.boxes[0] == ServerDropText(TStopDrop::Answered);
        EXPECT_TRUE(stopTold) << user.boxes[0];
        EXPECT_EQ(user.boxes.size(), 1u) << user.boxes.back();
        EXPECT_TRUE(user.opened.empty()) << user.opened.front();
        if (GetParam().held) EXPECT_EQ(login.SentAfter(GetParam().held), 0) << login.SentText();
    }
    link.Release();
    EXPECT_FALSE(LindqorMapped()) << "the library outlives the call";

    EXPECT_TRUE(clickReachesTheProgram()) << "the program no longer takes input";
    User user;
    start();
    EXPECT_EQ(user.opened, std::vector<std::string>{GetParam().form});
    EXPECT_EQ(user.stopsOffered, 0);
    run(server, {"DROP DATABASE " + Db});
}

INSTANTIATE_TEST_SUITE_P(
    Windows, StoppedLibraryWindow,
    ::testing::Values(Case{"QueryBuilderConnect", nullptr, "frmVQB", Start::QBuilderButton},
                      Case{"QueryBuilderTables", "SHOW TABLES", "frmVQB", Start::QBuilderButton},
                      Case{"TableStructureConnect", nullptr, "frmPropstbl", Start::ViewTableStructure},
                      Case{"TableStructureFields", "SHOW FIELDS", "frmPropstbl", Start::ViewTableStructure},
                      Case{"QueryBuilderTablesLate", "SHOW TABLES", "frmVQB", Start::QBuilderButton, true},
                      Case{"TableStructureFieldsLate", "SHOW FIELDS", "frmPropstbl", Start::ViewTableStructure, true},
                      Case{"TableStructureKeysLate", "SHOW KEYS", "frmPropstbl", Start::ViewTableStructure, true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
