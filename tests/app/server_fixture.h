#pragma once
// A started program connected to a sandbox server, with helpers to run statements on a connection of the
// test's own.
#include "program_fixture.h"

#include "app/data_windows/data_windows.h"
#include "app/server_commands.h"
#include "data/driver/mysql_api.h"
#include "tests/common/test_server.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <filesystem>

// Server tests run without the GUI test main: one offscreen QApplication for the whole run.
inline QApplication& serverTestApp()
{
    static int argc = 1;
    static char name[] = "app_server_tests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = QCoreApplication::instance() ? static_cast<QApplication*>(QCoreApplication::instance())
                                                             : new QApplication(argc, argv);
    return *app;
}

class ServerCommands : public ProgramFixture {
protected:
    // The windows of kind W open in the workspace, once the windows closed meanwhile are gone.
    template <class W>
    std::vector<W*> windows()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::vector<W*> out;
        for (QMdiSubWindow* sub : main().MdiArea->subWindowList())
            if (auto* w = dynamic_cast<W*>(sub->widget())) out.push_back(w);
        return out;
    }
    std::vector<TfrmQuery*> queryWindows() { return windows<TfrmQuery>(); }

    void SetUp() override
    {
        serverTestApp();
        ProgramFixture::SetUp();
        LoadMySqlLibrary();
    }

    static std::string repoRoot() { return testing_support::sourceRoot(); }

    static MYSQL* open(const testing_support::ServerParams& s, const char* db = nullptr)
    {
        MYSQL* m = MySqlApi.mysql_init(nullptr);
        EXPECT_TRUE(MySqlApi.mysql_real_connect(m, s.host.c_str(), s.user.c_str(), s.password.c_str(), db, s.port,
                                                nullptr, 0))
            << MySqlApi.mysql_error(m);
        return m;
    }

    static void run(const testing_support::ServerParams& s, const std::vector<std::string>& sql)
    {
        MYSQL* m = open(s);
        for (const auto& q : sql) {
            EXPECT_EQ(MySqlApi.mysql_query(m, q.c_str()), 0) << q << ": " << MySqlApi.mysql_error(m);
            if (MYSQL_RES* r = MySqlApi.mysql_store_result(m)) MySqlApi.mysql_free_result(r);
        }
        MySqlApi.mysql_close(m);
    }

    static std::string connectionId(MYSQL* m)
    {
        std::string id;
        if (MySqlApi.mysql_query(m, "SELECT CONNECTION_ID()") == 0)
            if (MYSQL_RES* r = MySqlApi.mysql_store_result(m)) {
                if (MYSQL_ROW row = MySqlApi.mysql_fetch_row(r)) id = row[0];
                MySqlApi.mysql_free_result(r);
            }
        return id;
    }

    // Column `col` of the first row of a query's result ("" when none).
    static std::string value(const testing_support::ServerParams& s, const std::string& sql, int col = 0)
    {
        MYSQL* m = open(s);
        std::string out;
        if (MySqlApi.mysql_query(m, sql.c_str()) == 0)
            if (MYSQL_RES* r = MySqlApi.mysql_store_result(m)) {
                if (MYSQL_ROW row = MySqlApi.mysql_fetch_row(r)) out = row[col] ? row[col] : "";
                MySqlApi.mysql_free_result(r);
            }
        MySqlApi.mysql_close(m);
        return out;
    }

    // Starts the program (once) and connects it to a server as the user would; with Triggered the log-in runs
    // as the button's does, its failures told by the application's handler.
    void connectProgram(const testing_support::ServerParams& s, bool Triggered = false)
    {
        if (!app_) Start();
        TFramehost* f = viewer().Framehost1;
        f->eHost->setText(QStr(s.host));
        f->eUser->setText(QStr(s.user));
        f->ePassword->setText(QStr(s.password));
        f->eSocket->setText(QString::number(s.port));
        if (Triggered) main().Action("ActionConnectToServer")->trigger();
        else main().Action("ActionConnectToServer")->Execute();
    }

    // Selects a database in the project viewer's list.
    void selectDatabase(const std::string& name)
    {
        const auto dbs = captions(viewer().LVDB);
        const auto at = std::find(dbs.begin(), dbs.end(), name);
        ASSERT_NE(at, dbs.end()) << name;
        viewer().LVDB->setCurrentRow(int(at - dbs.begin()));
        viewer().LVDB->currentItem()->setSelected(true);
    }

    // Connects the program, lists the tables of Database in the project viewer and chooses the first, as the
    // user does before "Show data".
    void chooseFirstTable(const testing_support::ServerParams& s, const std::string& Database)
    {
        connectProgram(s);
        selectDatabase(Database);
        viewer().LVDBDblClick();
        viewer().LVTables->setCurrentRow(0);
        viewer().LVTables->item(0)->setSelected(true);
    }
};
