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

// A statement may carry any number the server knows, those of a lost connection among them (a trigger's or a
// procedure's SIGNAL): the number alone never drops the session. Each is a plain box with the server's text,
// and the session, its variables and its open transaction go on; the user's COMMIT keeps the work. A number of
// the client library's range arrives as a malformed packet, and is no different.
TEST_F(Refusals, ANumberThatAStatementRaisesNeverDropsTheSessionOrItsTransaction)
{
    QUORVEX_REQUIRE_SERVER(server);
    prepare(server);
    struct Case {
        int raised;
        const char* said; // in the box
    };
    const Case cases[] = {
        {1927, "refused 1927"}, // MariaDB's killed connection
        {4031, "refused 4031"}, // MySQL's idle time-out
        {3169, "refused 3169"}, // MySQL's killed session
        {1053, "refused 1053"}, // a shutdown
        {1153, "refused 1153"}, // a packet too large
        {2013, "malformed packet"},
        {2000, "refused 2000"},
        {999, "refused 999"},
    };
    int id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raised);
        EXPECT_EQ(runInEditor("SET @x = 42"), "");
        const std::string session = programValue("CONNECTION_ID()");
        const std::string panel = connectionPanel();
        EXPECT_EQ(runInEditor("START TRANSACTION"), "");
        const std::string row = std::to_string(++id);
        EXPECT_EQ(runInEditor("INSERT INTO t VALUES (" + row + ", 'kept')"), "");

        Dialogs().History.clear();
        newEditor("SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = " + std::to_string(c.raised) +
                  ", MESSAGE_TEXT = 'refused " + std::to_string(c.raised) + "'")
            .sbRunClick();
        QApplication::processEvents();
        ASSERT_EQ(Dialogs().History.size(), 1u);
        const std::string box = Dialogs().LastText();
        EXPECT_NE(box.find(c.said), std::string::npos) << box;
        EXPECT_NE(Dialogs().History.front().Caption, "Application Error");
        EXPECT_EQ(box.find("rolled back"), std::string::npos) << box;
        EXPECT_EQ(box.find("lost"), std::string::npos) << box;
        EXPECT_EQ(connectionPanel(), panel);

        EXPECT_EQ(programValue("CONNECTION_ID()"), session);
        EXPECT_EQ(programValue("@x"), "42");
        // the transaction is still open: another session does not see the row before the user's COMMIT
        EXPECT_EQ(value(server, "SELECT COUNT(*) FROM " + QDb + ".t WHERE id = " + row), "0");
        EXPECT_EQ(runInEditor("COMMIT"), "");
        EXPECT_EQ(value(server, "SELECT name FROM " + QDb + ".t WHERE id = " + row), "kept");
        EXPECT_EQ(connectionPanel(), panel);
    }
}

// Whose numbers are whose: the client library's own cannot come from a server (its error packet with one of
// them arrives as a malformed packet); every other may, and then only the connection tells a loss from a
// refusal. Without a connection to look at, only the library's numbers of a loss mean one.
TEST(LostConnectionNumbers, OnlyTheLibrarysNumbersMeanALossWithoutAConnectionToLookAt)
{
    struct Case {
        unsigned int error;
        bool libraryOnly;   // ClientLibraryError
        bool fromServer;    // ServerMayHaveSaidIt
        bool lostByItself;  // ConnectionLost without a connection
        bool serversAnswer; // a plain box
    };
    const Case cases[] = {
        {2013, true, false, true, true},   {2006, true, false, true, true},   {5013, true, false, true, true},
        {5014, true, false, true, true},   {2014, true, false, false, false}, {2027, true, true, false, true},
        {2020, true, true, false, true},   {2000, false, true, false, true},  {5000, false, true, false, true},
        {5099, false, true, false, true},  {1927, false, true, false, true},  {4031, false, true, false, true},
        {1053, false, true, false, true},  {1317, false, true, false, true},  {999, false, true, false, true},
        {40000, false, true, false, true}, {0, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(ClientLibraryError(c.error), c.libraryOnly);
        EXPECT_EQ(ServerMayHaveSaidIt(c.error), c.fromServer);
        EXPECT_EQ(ConnectionLost(c.error, nullptr), c.lostByItself);
        EXPECT_EQ(TheServersAnswer(c.error, ""), c.serversAnswer);
    }
}

} // namespace
