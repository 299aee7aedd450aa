// What a stop leaves behind at the edges of the user's command: a dialog of the command's own keeps it
// stopped while an action taken in the dialog is a command of its own; the stop of a call made inside the
// program's turn is that call's alone; a drop says whether the server had answered the stop; a failure of
// the program's turn never breaks off the release of a result, nor leaves a destructor; a failure kept for a
// streamed result's row is that result's alone; a stop that the server refuses drops the connection at once
// and gives the server's answer; and the first turn of a command of many short waits comes once they add up
// to a twentieth of a second (each command counting its own), with the stop's KILL going on across the
// command's calls.
#include "data/components/mysql_dataset.h"
#include "data/driver/server_wait.h"
#include "platform/core/loop_rules.h"
#include "tests/common/disposable_server.h"
#include "tests/common/error_of.h"
#include "tests/data/components/wait_hooks.h"
#include "tests/data/driver/server_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

using driver_test::kNoError;
using driver_test::RawConnection;
using driver_test::ScratchDatabase;
using driver_test::SecondsSince;
using driver_test::StartsWith;
using driver_test::WaitHooks;
using testing_support::ErrorOf;
using testing_support::SlowLink;
using Watched = driver_test::WatchedComponents;
using Clock = std::chrono::steady_clock;

// The first sentence of a drop's text: what a note of a lost transaction keeps of it in every case.
std::string DropSentence(TStopDrop Drop)
{
    const std::string text = ServerDropText(Drop);
    return text.substr(0, text.find(". ") + 1);
}

// The KILL statements the server has counted (its global Com_kill).
int KillsCounted(RawConnection& admin)
{
    const TMySqlEntryPoints& lib = MySqlLibraryEntries;
    const std::string sql = "SHOW GLOBAL STATUS LIKE 'Com_kill'";
    int count = -1;
    if (lib.mysql_real_query(admin.Handle(), sql.data(), sql.size()) != 0) {
        ADD_FAILURE() << sql << ": " << lib.mysql_error(admin.Handle());
        return count;
    }
    if (MYSQL_RES* r = lib.mysql_store_result(admin.Handle())) {
        if (MYSQL_ROW row = lib.mysql_fetch_row(r)) count = row[1] ? std::stoi(row[1]) : -1;
        lib.mysql_free_result(r);
    }
    EXPECT_GE(count, 0) << sql;
    return count;
}

// A streamed dataset on the components c.
struct Streamed {
    Streamed(Watched& c, const std::string& sql)
    {
        query.SetDatabase(&c.database);
        query.SetTransaction(&c.transaction);
        query.ExtraOptions.Exclude(moStoreResult);
        query.Sql().SetText(sql);
    }
    TZMySqlQuery query;
};

// A dialog's holder that lets the command it set aside go without taking it up (its loop was left by a throw)
// leaves nothing set aside, and the next command runs.
TEST(StopEdgesServerTest, ACommandSetAsideAndDroppedUntakenCountsAsSetAsideNoMore)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "dropped");
    Watched c(server, scratch.Name());
    EXPECT_EQ(c.Run("SELECT 1"), kNoError);
    EndServerCommand();
    {
        const std::shared_ptr<TSetAsideServerCommand> aside = SuspendServerCommand();
        ASSERT_TRUE(aside);
    }
    for (const std::string& left : LoopBreaches()) EXPECT_EQ(left.find("set aside"), std::string::npos) << left;
    EXPECT_EQ(c.Run("SELECT 1"), kNoError);
    EndServerCommand();
}

TEST(StopEdgesServerTest, AStoppedCommandStaysStoppedAcrossADialogOfItsOwnWhereAnActionIsACommandOfItsOwn)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "dialog");
    Watched c(server, scratch.Name());
    WaitHooks hooks;
    hooks.stopAfter = 0.3;
    EXPECT_TRUE(StartsWith(c.Run("SELECT SLEEP(8)"), ServerStoppedText));
    EXPECT_EQ(c.Run("SELECT 1"), ServerStoppedText);

    // The command shows a box; the user acts in it: that action waits, is counted from its own start and
    // is not held by the stop of the command that showed the box.
    std::shared_ptr<TSetAsideServerCommand> aside = SuspendServerCommand();
    ASSERT_TRUE(aside);
    EXPECT_FALSE(ServerStopAsked());
    double counted = 0;
    hooks.Turn = [&](const TServerWait& wait) { counted = std::max(counted, wait.Seconds); };
    EXPECT_EQ(c.transaction.ExecuteFunction("SLEEP(0.3)"), "0");
    EXPECT_GT(counted, 0.2);
    EXPECT_LT(counted, 0.6) << "the action in the dialog was counted with the command before it";
    ResumeServerCommand(std::move(aside));

    // Back in the command that showed the box: its fallback fails at once, with the stop's text.
    EXPECT_TRUE(ServerStopAsked());
    const Clock::time_point fallback = Clock::now();
    EXPECT_EQ(c.Run("SELECT 1"), ServerStoppedText);
    EXPECT_LT(SecondsSince(fallback), 0.2);
    EndServerCommand();
    EXPECT_FALSE(ServerStopAsked());
    EXPECT_EQ(c.Run("SELECT 1"), kNoError);
    EXPECT_TRUE(c.events.empty());
}

TEST(StopEdgesServerTest, TheStopOfACallMadeInsideATurnIsThatCallsAlone)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "inner_stop");
    Watched c(server, scratch.Name());
    Watched other(server, scratch.Name());
    WaitHooks hooks;
    hooks.stopAfter = 0.3;
    hooks.stopDepth = 2;
    std::string inner;
    hooks.Turn = [&](const TServerWait& wait) {
        if (wait.Depth != 1 || !inner.empty()) return;
        inner = "running";
        inner = other.Run("SELECT SLEEP(5)");
    };
    EXPECT_EQ(c.transaction.ExecuteFunction("SLEEP(0.2)"), "0");
    EXPECT_TRUE(StartsWith(inner, ServerStoppedText)) << inner;
    // The user's command was not stopped: its next statements go on.
    EXPECT_FALSE(ServerStopAsked());
    hooks.Turn = {};
    EXPECT_EQ(c.Run("SELECT 1"), kNoError);
    EXPECT_EQ(other.Run("SELECT 1"), kNoError);
    EXPECT_TRUE(c.events.empty());
    EXPECT_TRUE(other.events.empty());
}

// A CALL whose second result comes half a second after its first: the release of the first (a close, or the
// dataset's end) reads on to the end while the program's turn fails, throws nothing, and leaves the
// connection in step.
TEST(StopEdgesServerTest, AFailureOfTheTurnWhileACallsNextResultWaitsLeavesTheConnectionInStep)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "call_release");
    Watched c(server, scratch.Name());
    ASSERT_EQ(c.Run("CREATE PROCEDURE p() BEGIN SELECT 1 AS a; DO SLEEP(0.5); SELECT 2 AS b; END"), kNoError);
    const std::string id = c.Id();
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "the dataset destroyed" : "the dataset closed");
        auto call = std::make_unique<Streamed>(c, "CALL p()");
        call->query.Open();
        ASSERT_EQ(call->query.FieldByName("a")->AsString(), "1");
        {
            WaitHooks hooks;
            int failed = 0;
            hooks.Turn = [&](const TServerWait&) {
                ++failed;
                throw Exception("failed in the turn");
            };
            if (destroyed)
                call.reset();
            else
                EXPECT_EQ(ErrorOf([&] { call->query.Close(); }), kNoError);
            EXPECT_GT(failed, 0);
        }
        EXPECT_EQ(c.Run("SELECT 1"), kNoError);
        EXPECT_EQ(c.Id(), id);
    }
    EXPECT_TRUE(c.events.empty());
}

// A failure of the program's turn in the wait for a streamed row is that result's: a statement on another
// connection meanwhile never meets it, and the result's next row throws it.
TEST(StopEdgesServerTest, AFailureKeptForAStreamedRowIsThrownByThatResultsNextRowAlone)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "kept_row");
    Watched c(server, scratch.Name());
    Watched other(server, scratch.Name());
    Streamed rows(c, "SELECT seq, SLEEP(IF(seq = 1, 0, 0.3)) AS s, REPEAT('x', 17000) AS pad FROM seq_1_to_3");
    rows.query.Open();
    WaitHooks hooks;
    bool thrown = false;
    hooks.Turn = [&](const TServerWait&) {
        if (thrown) return;
        thrown = true;
        throw Exception("failed in the turn");
    };
    EXPECT_EQ(ErrorOf([&] { rows.query.Next(); }), kNoError);
    ASSERT_TRUE(thrown);
    EXPECT_EQ(rows.query.FieldByName("seq")->AsString(), "2");
    EXPECT_EQ(other.Run("SELECT 1"), kNoError);
    EXPECT_EQ(other.transaction.ExecuteFunction("SLEEP(0.1)"), "0");
    EXPECT_EQ(ErrorOf([&] { rows.query.Next(); }), "failed in the turn");
    rows.query.Close();
    EXPECT_EQ(c.Run("SELECT 1"), kNoError);
}

// The statement waits behind the slow link, which then passes nothing more on its connection (as a server
// that froze, or rows that are on their way); the stop's own connection gets through, and the server answers
// the stop. Five seconds later (here less) the connection is dropped, and the text says that the server had
// answered.
TEST(StopEdgesServerTest, ADropAfterAStopThatTheServerAnsweredSaysSo)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "answered_drop");
    SlowLink link(server.host, server.port, SlowLink::Pace{1 << 20, 0});
    ASSERT_NE(link.Port(), 0u);
    Watched c(testing_support::Through(link, server), scratch.Name());
    WaitHooks hooks;
    SetStopAnswerSeconds(1.5);
    hooks.stopAfter = 0.3;
    bool held = false;
    hooks.Turn = [&](const TServerWait&) {
        if (held) return;
        held = true;
        link.Hold(false);
    };
    bool killing = false;
    SetServerStopHook([&] { killing = true; });
    const std::string error = c.Run("SELECT SLEEP(30)");
    SetServerStopHook({});
    EXPECT_TRUE(killing);
    EXPECT_NE(error.find(DropSentence(TStopDrop::Answered)), std::string::npos) << error;
    EXPECT_GE(hooks.SinceStop(), 1.0);
    link.Release();
    EndServerCommand();
    EXPECT_EQ(c.Run("SELECT 1"), kNoError);
    EXPECT_EQ(c.events, (std::vector<std::string>{"lost", "reconnected"}));
}

// The statement's answer is on its way (the slow link holds it) when another session kills its connection;
// then the user stops it. The stop's KILL QUERY is refused (the server no longer knows the connection): the
// connection is dropped at once, and the text gives the server's answer and claims nothing of the statement.
TEST(StopEdgesServerTest, AStopThatTheServerRefusesDropsAtOnceAndGivesTheServersAnswer)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "refused_stop");
    SlowLink link(server.host, server.port, SlowLink::Pace{1 << 20, 0});
    ASSERT_NE(link.Port(), 0u);
    Watched c(testing_support::Through(link, server), scratch.Name());
    const std::string id = c.Id();
    RawConnection admin(server);
    WaitHooks hooks;
    SetStopAnswerSeconds(3);
    hooks.stopAfter = 0.5;
    bool killed = false;
    hooks.Turn = [&](const TServerWait&) {
        if (killed) return;
        killed = true;
        admin.Exec("KILL CONNECTION " + id);
        // gone from the server before the user's stop asks for it
        for (int i = 0; i < 100 && admin.Value("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " +
                                               id) != "0";
             ++i)
            usleep(10'000);
    };
    bool killing = false;
    SetServerStopHook([&] { killing = true; });
    link.HoldAnswerTo("'held answer'");
    const std::string error = c.Run("SELECT 'held answer'");
    SetServerStopHook({});
    EXPECT_TRUE(killed);
    EXPECT_TRUE(killing);
    const std::string refused = ServerDropText(TStopDrop::Refused, "Unknown thread id: " + id);
    EXPECT_NE(error.find(refused), std::string::npos) << error;
    EXPECT_EQ(error.find("answered the stop"), std::string::npos) << error;
    EXPECT_LT(hooks.SinceStop(), 1.0) << "the refused stop was waited on";
    link.Release();
    EndServerCommand();
    EXPECT_EQ(c.Run("SELECT 1"), kNoError);
    EXPECT_EQ(c.events, (std::vector<std::string>{"lost", "reconnected"}));
}

// Rows that come in small pieces over a slow link: each wait is short, but the command's waits add up, and
// its first turn comes once they have lasted a twentieth of a second. A stop asked then goes on across the
// rows' waits until the server has answered it, and ends the statement there: the server counts one KILL
// (a server of the test's own, which no other test sends one).
TEST(StopEdgesServerTest, ShortWaitsAddUpToTheFirstTurnAndTheStopGoesOnAcrossThem)
{
    QUORVEX_REQUIRE_SERVER(shared);
    testing_support::DisposableServer own(shared);
    ASSERT_NE(own.Params().port, 0u);
    const testing_support::ServerParams& server = own.Params();
    RawConnection admin(server);
    const auto kills = [&] { return KillsCounted(admin); };
    ScratchDatabase scratch(server, "short_waits");
    SlowLink link(server.host, server.port, SlowLink::Pace{4096, 5});
    ASSERT_NE(link.Port(), 0u);
    Watched c(testing_support::Through(link, server), scratch.Name());
    {
        // A command that waits less than that gets no turn, nor does any of many such commands one after
        // another, whose waits add up to more: each counts its own from its beginning, which the program
        // hears of.
        WaitHooks hooks;
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(c.Run("DO SLEEP(0.01)"), kNoError);
            EndServerCommand();
        }
        EXPECT_EQ(hooks.turns, 0);
        EXPECT_EQ(hooks.began, 8);
    }
    WaitHooks hooks;
    hooks.stopAfter = 0.5;
    const int killsBefore = kills();
    bool killing = false;
    SetServerStopHook([&] { killing = true; });
    Streamed rows(c, "SELECT seq, REPEAT('x', 100) AS pad FROM seq_1_to_400000");
    const Clock::time_point start = Clock::now();
    const std::string error = ErrorOf([&] {
        rows.query.Open();
        rows.query.Last();
    });
    SetServerStopHook({});
    const int killsAfter = kills();
    ASSERT_TRUE(hooks.firstTurn.has_value());
    EXPECT_GE(*hooks.firstTurn, 0.05);
    EXPECT_LT(*hooks.firstTurn, 0.15);
    EXPECT_TRUE(killing);
    // The stop's KILL reached the server: the statement ended with the server's answer to it, or its rows
    // still on their way were cut off after the server had answered.
    EXPECT_TRUE((StartsWith(error, ServerStoppedText) && error.find("interrupted") != std::string::npos) ||
                error.find(DropSentence(TStopDrop::Answered)) != std::string::npos)
        << error;
    EXPECT_LT(SecondsSince(start), hooks.stopAfter.value_or(0.5) + kStopAnswerSeconds + 2);
    EXPECT_EQ(killsAfter - killsBefore, 1) << "the server did not count the stop's one KILL";
    rows.query.Close();
}

} // namespace
