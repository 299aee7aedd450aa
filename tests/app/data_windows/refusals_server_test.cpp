// A statement the server refuses leaves the program's connection as it was, whatever the refusal's number
// means on another kind of server: the session, its variables and its committed work stay, and nothing says
// that the connection was lost. A connection the server really ended is still found, told and reconnected.
#include "tests/app/data_windows/table_window_fixture.h"

#include "app/data_module.h"
#include "app/data_windows/query_entering.h"
#include "controls/status/friendly_status_bar.h"
#include "data/driver/server_answer.h"

#include <QApplication>
#include <QTimer>

#include <unistd.h>

namespace {

const std::string Db = "quorvex_refusals " + std::to_string(getpid());
const std::string QDb = "`" + Db + "`";

class Refusals : public TableWindowTest {
protected:
    Refusals() : TableWindowTest(QDb) {}

    void prepare(const testing_support::ServerParams& s)
    {
        run(s, {"DROP DATABASE IF EXISTS " + QDb, "CREATE DATABASE " + QDb,
                "CREATE TABLE " + QDb + ".t (id INT PRIMARY KEY, name VARCHAR(20)) ENGINE=InnoDB",
                "INSERT INTO " + QDb + ".t VALUES (1, 'one')"});
        chooseFirstTable(s, Db);
        Dialogs().History.clear();
    }

    // Runs Sql in a new editor window: the box it showed ("" when none).
    std::string runInEditor(const std::string& Sql)
    {
        Dialogs().History.clear();
        newEditor(Sql).sbRunClick();
        QApplication::processEvents();
        return Dialogs().History.empty() ? std::string() : Dialogs().LastText();
    }

    static std::string programValue(const std::string& Expression)
    {
        return DM1->MySqlTransact1->ExecuteFunction(Expression);
    }
    std::string connectionPanel() { return main().FRSB1->PanelText(ConnectionPanel); }
};

// MariaDB refuses a trigger that FOLLOWS a trigger it does not have with 4031, the number MySQL gives a
// connection it closed for idleness.
const char* const FollowsNoTrigger =
    "CREATE TRIGGER t2 BEFORE INSERT ON t FOR EACH ROW FOLLOWS no_such_trigger SET @a = 1";

TEST_F(Refusals, ARefusalWhoseNumberMeansALossElsewhereKeepsTheSessionAndItsWork)
{
    QUORVEX_REQUIRE_SERVER(server);
    prepare(server);
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "inside a transaction" : "outside a transaction");
        EXPECT_EQ(runInEditor("SET @x = 42"), "");
        const std::string session = programValue("CONNECTION_ID()");
        const std::string panel = connectionPanel();
        if (inTransaction) {
            EXPECT_EQ(runInEditor("START TRANSACTION"), "");
            EXPECT_EQ(runInEditor("INSERT INTO t VALUES (2, 'two')"), "");
        }

        const std::string box = runInEditor(FollowsNoTrigger);
        EXPECT_NE(box.find("no_such_trigger"), std::string::npos) << box;
        EXPECT_EQ(box.find("rolled back"), std::string::npos) << box;
        EXPECT_EQ(box.find("lost"), std::string::npos) << box;
        EXPECT_EQ(connectionPanel(), panel);

        EXPECT_EQ(programValue("CONNECTION_ID()"), session);
        EXPECT_EQ(programValue("@x"), "42");
        EXPECT_EQ(connectionPanel(), panel);
        if (inTransaction) {
            // The refused statement committed the transaction before the server looked at it: the row is
            // there for every session.
            EXPECT_EQ(value(server, "SELECT name FROM " + QDb + ".t WHERE id = 2"), "two");
        }
    }
}

// A connection killed from another session, while it stands idle or while its statement runs, is lost: the
// box or the status bar says so and the next Run reconnects.
TEST_F(Refusals, AConnectionKilledFromAnotherSessionIsStillALoss)
{
    QUORVEX_REQUIRE_SERVER(server);
    prepare(server);
    for (const bool whileItRuns : {false, true}) {
        SCOPED_TRACE(whileItRuns ? "killed while its statement runs" : "killed while idle");
        const std::string session = programValue("CONNECTION_ID()");
        std::string box;
        if (whileItRuns) {
            QTimer::singleShot(300, [&] { run(server, {"KILL " + session}); });
            box = runInEditor("DO SLEEP(5)");
            EXPECT_NE(box.find("Lost connection"), std::string::npos) << box;
            EXPECT_EQ(connectionPanel(), ConnectionLostText);
        } else {
            run(server, {"KILL " + session});
            usleep(100000);
        }
        EXPECT_EQ(runInEditor("UPDATE t SET name = 'uno' WHERE id = 1"), "");
        EXPECT_EQ(connectionPanel(), ReconnectedText);
        EXPECT_NE(programValue("CONNECTION_ID()"), session);
        EXPECT_EQ(value(server, "SELECT name FROM " + QDb + ".t WHERE id = 1"), "uno");
        run(server, {"UPDATE " + QDb + ".t SET name = 'one' WHERE id = 1"});
    }
}

// The numbers of a lost connection: the client library's mean it for every server; a server's own only where
// that server gives it the meaning.
TEST(LostConnectionNumbers, AServersNumberMeansALossOnlyOnTheServerThatGivesItThatMeaning)
{
    struct Case {
        unsigned int error;
        const char* version;
        bool lost;
    };
    const Case cases[] = {
        {2013, "10.11.6-MariaDB-0+deb12u1", true},  {2013, "8.0.36", true},
        {2006, "", true},                           {5013, "10.11.6-MariaDB", true},
        {5014, "8.4.0", true},                      {1927, "10.11.6-MariaDB-0+deb12u1", true},
        {1927, "5.5.5-10.6.12-MariaDB-log", true},  {1927, "8.0.36", false},
        {4031, "10.11.6-MariaDB-0+deb12u1", false}, {4031, "8.0.36", true},
        {4031, "", false},                          {1927, "", false},
        {1317, "10.11.6-MariaDB", false},           {2014, "10.11.6-MariaDB", false},
        {1053, "10.11.6-MariaDB", false},           {0, "10.11.6-MariaDB", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConnectionLost(c.error, ServerKindOfVersion(c.version)), c.lost) << c.error << " on " << c.version;
}

} // namespace
