// Stop pressed while the answer of a data window's or the SQL editor's statement is on its way (the server has
// ended the statement; its answer comes a second after the click, as over a slow network): the command ends
// there with one box, no statement but the stop's KILL QUERY follows the held one, and nothing read is shown -
// the editor's SELECT opens no window, a table window's open neither (stopped at its SELECT or at its last
// read), and a Refresh keeps the rows the window had. A change the server made stays made, and its box says
// so: the editor's single statement with the rows it affected, a script with how many of its statements were
// carried out and the last one, also when the stop ended a statement that waited for a lock.
#include "tests/app/data_windows/table_window_fixture.h"

#include "app/data_module.h"
#include "app/data_windows/query_entering.h"
#include "data/driver/server_wait.h"
#include "grids/db_navigator.h"
#include "platform/ui/application.h"
#include "tests/common/sent_input.h"
#include "tests/common/slow_link.h"
#include "tests/common/stop_clicker.h"

#include <QApplication>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::SlowLink;

const std::string Db = "quorvex_late_stops " + std::to_string(getpid());
const std::string QDb = "`" + Db + "`";

enum class Act { EditorRun, ScriptRun, TableOpen, Refresh };
// How the stopped statement ends: its answer held by the link and let through a second after the stop, or
// waiting for a row another session locked, so that the stop's KILL QUERY ends it.
enum class Ends { Late, Killed };

struct Case {
    const char* what;
    Act act;
    Ends ends;
    const char* sql;      // the editor's text
    const char* held;     // the statement that is stopped; "" for the table open's last read
    const char* boxStart; // the one box begins so
    const char* boxHas;   // and holds this too ("" for nothing more)
    const char* kept;     // what the other session finds in t afterwards (id:name, by id)
    size_t windows;       // the data windows open afterwards
};

void PrintTo(const Case& C, std::ostream* Out) { *Out << C.what; }

const char* const QueryNotOpened = "An error ocurred while trying to open query";
const char* const TableNotOpened = "An error ocurred while trying to open table";
const char* const Untouched = "1:one,2:two";

const Case Cases[] = {
    {"the editor's SELECT", Act::EditorRun, Ends::Late, "SELECT * FROM t", "SELECT * FROM t", QueryNotOpened,
     ServerStoppedText, Untouched, 0},
    {"the editor's single change", Act::EditorRun, Ends::Late, "UPDATE t SET name = 'x' WHERE id = 2",
     "UPDATE t SET", "Stopped at the user's request. The statement had already been carried out: 1 row affected.",
     "", "1:one,2:x", 1},
    {"the editor's two changes, at the first", Act::EditorRun, Ends::Late,
     "UPDATE t SET name = 'x' WHERE id = 2;\nUPDATE t SET name = 'y' WHERE id = 1", "UPDATE t SET name = 'x'",
     QueryNotOpened, "The server carried out 1 of the 2 statements; the last: UPDATE t SET name = 'x' WHERE id = 2",
     "1:one,2:x", 1},
    {"the editor's two changes, at the last", Act::EditorRun, Ends::Late,
     "UPDATE t SET name = 'x' WHERE id = 2;\nUPDATE t SET name = 'y' WHERE id = 1", "UPDATE t SET name = 'y'",
     ServerStoppedText, "The server carried out 2 of the 2 statements; the last: UPDATE t SET name = 'y' WHERE id = 1",
     "1:y,2:x", 1},
    {"a script, at its second statement", Act::ScriptRun, Ends::Late,
     "INSERT INTO t VALUES (3, 'three');\nUPDATE t SET name = 'x' WHERE id = 2;\nINSERT INTO t VALUES (4, 'four')",
     "UPDATE t SET", ServerStoppedText,
     "The server carried out 2 of the 3 statements; the last: UPDATE t SET name = 'x' WHERE id = 2",
     "1:one,2:x,3:three", 0},
    {"a script, at its last statement", Act::ScriptRun, Ends::Late,
     "INSERT INTO t VALUES (3, 'three');\nINSERT INTO t VALUES (4, 'four')", "INSERT INTO t VALUES (4",
     ServerStoppedText,
     "The server carried out 2 of the 2 statements; the last: INSERT INTO t VALUES (4, 'four')",
     "1:one,2:two,3:three,4:four", 0},
    {"a script whose statement the stop ended", Act::ScriptRun, Ends::Killed,
     "INSERT INTO t VALUES (3, 'three');\nUPDATE t SET name = 'x' WHERE id = 2;\nINSERT INTO t VALUES (4, 'four')",
     "UPDATE t SET", ServerStoppedText,
     "The server carried out 1 of the 3 statements; the last: INSERT INTO t VALUES (3, 'three')",
     "1:one,2:two,3:three", 0},
    {"a script whose first statement the stop ended", Act::ScriptRun, Ends::Killed,
     "UPDATE t SET name = 'x' WHERE id = 2;\nINSERT INTO t VALUES (3, 'three')", "UPDATE t SET", ServerStoppedText,
     "The server carried out none of the 2 statements.", Untouched, 0},
    {"a table window's open, at its SELECT", Act::TableOpen, Ends::Late, "", "SELECT * FROM `t`", TableNotOpened,
     ServerStoppedText, Untouched, 0},
    {"a table window's open, at its last read", Act::TableOpen, Ends::Late, "", "", TableNotOpened,
     ServerStoppedText, Untouched, 0},
    // another session adds a row before the Refresh, which its answer brings
    {"a table window's Refresh", Act::Refresh, Ends::Late, "", "SELECT * FROM `t`", ServerStoppedText, "",
     "1:one,2:two,3:three", 1},
};

// The statements that reached the server after the first one that holds Held, but for a stop's KILL QUERY.
std::vector<std::string> sentAfter(const std::vector<std::string>& Sent, const std::string& Held)
{
    const auto held = std::find_if(Sent.begin(), Sent.end(),
                                   [&](const std::string& s) { return s.find(Held) != std::string::npos; });
    if (held == Sent.end()) return {"<" + Held + " never sent>"};
    std::vector<std::string> after;
    for (auto s = held + 1; s != Sent.end(); ++s)
        if (s->rfind("KILL QUERY", 0) != 0) after.push_back(*s);
    return after;
}

class LateStops : public TableWindowTest {
protected:
    LateStops() : TableWindowTest(QDb) {}

    void TearDown() override
    {
        QApplication::processEvents();
        if (holder_) MySqlApi.mysql_close(holder_);
        holder_ = nullptr;
        if (Application) Application->ShowExceptionHook = nullptr;
        TableWindowTest::TearDown();
        link_.reset();
    }

    // The table t of two rows; the program connected to its database through a link at full speed, t chosen.
    void prepare(const testing_support::ServerParams& s)
    {
        run(s, {"DROP DATABASE IF EXISTS " + QDb, "CREATE DATABASE " + QDb,
                "CREATE TABLE " + QDb + ".t (id INT PRIMARY KEY, name VARCHAR(20)) ENGINE=InnoDB",
                "INSERT INTO " + QDb + ".t VALUES (1, 'one'), (2, 'two')"});
        link_ = std::make_unique<SlowLink>(s.host, s.port, SlowLink::Pace{1 << 20, 0});
        ASSERT_NE(link_->Port(), 0u);
        chooseFirstTable(testing_support::Through(*link_, s), Db);
        Application->ShowExceptionHook = [this](const std::exception& e) { faults_.push_back(e.what()); };
    }

    static std::string rows(const testing_support::ServerParams& s)
    {
        return value(s, "SELECT GROUP_CONCAT(id, ':', name ORDER BY id) FROM " + QDb + ".t");
    }

    // The statements a table window's open sends, from its SELECT on: opened and closed at full speed.
    std::vector<std::string> tableOpenStatements()
    {
        const size_t before = link_->Statements().size();
        main().Action("ActionShowdata")->trigger();
        const std::vector<std::string> sent = link_->Statements();
        main().MdiArea->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return {sent.begin() + long(before), sent.end()};
    }

    std::unique_ptr<SlowLink> link_;
    MYSQL* holder_ = nullptr;
    std::vector<std::string> faults_;
};

class StopWhileTheAnswerIsOnItsWay : public LateStops, public ::testing::WithParamInterface<Case> {};

TEST_P(StopWhileTheAnswerIsOnItsWay, EndsTheCommandWithOneBoxThatHidesNoChangeTheServerMade)
{
    QUORVEX_REQUIRE_SERVER(server);
    const Case& c = GetParam();
    {
        prepare(server);
        if (HasFatalFailure()) return;
        std::string held = c.held;
        if (c.act == Act::TableOpen && held.empty()) {
            const std::vector<std::string> open = tableOpenStatements();
            ASSERT_GT(open.size(), 1u);
            held = open.back();
        }
        TfrmTable* table = nullptr;
        if (c.act == Act::Refresh) {
            main().Action("ActionShowdata")->trigger();
            ASSERT_EQ(windows<TfrmTable>().size(), 1u);
            table = windows<TfrmTable>().front();
            // rows the Refresh would show
            run(server, {"INSERT INTO " + QDb + ".t VALUES (3, 'three')"});
        }
        if (c.ends == Ends::Killed) {
            holder_ = open(server, Db.c_str());
            for (const char* sql : {"START TRANSACTION", "SELECT * FROM t WHERE id = 2 FOR UPDATE"}) {
                ASSERT_EQ(MySqlApi.mysql_query(holder_, sql), 0) << MySqlApi.mysql_error(holder_);
                if (MYSQL_RES* r = MySqlApi.mysql_store_result(holder_)) MySqlApi.mysql_free_result(r);
            }
        } else {
            link_->HoldAnswerTo(held);
        }
        Dialogs().History.clear();
        faults_.clear();
        const size_t sentBefore = link_->Statements().size();
        int stopsOffered = 0;
        {
            testing_support::StoppingUser user;
            user.afterStop = [&] { link_->ReleaseAfter(1.0); };
            switch (c.act) {
            case Act::EditorRun:
                viewer().SetActivePage(TfrmProjectViewer::TSQueries);
                testing_support::ClickMiddle(newEditor(c.sql).sbRun);
                break;
            case Act::ScriptRun:
                viewer().SetActivePage(TfrmProjectViewer::TSScripts);
                testing_support::ClickMiddle(newEditor(c.sql).sbRun);
                break;
            case Act::TableOpen: main().Action("ActionShowdata")->trigger(); break;
            case Act::Refresh: testing_support::ClickMiddle(table->DBXNavigator1->Button(nbRefresh)); break;
            }
            stopsOffered = user.stopsOffered;
        }
        QApplication::processEvents();
        link_->Release();
        if (holder_) {
            MySqlApi.mysql_query(holder_, "COMMIT");
            MySqlApi.mysql_close(holder_);
            holder_ = nullptr;
        }

        EXPECT_EQ(stopsOffered, 1);
        const std::vector<std::string> sent = link_->Statements();
        EXPECT_EQ(sentAfter({sent.begin() + long(sentBefore), sent.end()}, held), std::vector<std::string>{});
        EXPECT_TRUE(faults_.empty()) << faults_.front();
        ASSERT_EQ(Dialogs().History.size(), 1u) << (Dialogs().History.empty() ? "no box" : Dialogs().LastText());
        const std::string box = Dialogs().LastText();
        EXPECT_EQ(box.rfind(c.boxStart, 0), 0u) << box;
        EXPECT_NE(box.find(c.boxHas), std::string::npos) << box;
        EXPECT_EQ(rows(server), c.kept);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(TDataWindow::OpenWindows().size(), c.windows);
        if (table) {
            // the rows it had, none of those read after the stop
            EXPECT_EQ(table->MySqlTable1->RecordCount(), 2);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StopWhileTheAnswerIsOnItsWay, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& Info) {
                             std::string name;
                             bool upper = true;
                             for (const char* p = Info.param.what; *p; ++p) {
                                 if (*p == '\'') continue;
                                 if (std::isalnum(static_cast<unsigned char>(*p))) {
                                     name += upper ? char(std::toupper(static_cast<unsigned char>(*p))) : *p;
                                     upper = false;
                                 } else {
                                     upper = true;
                                 }
                             }
                             return name;
                         });

} // namespace
