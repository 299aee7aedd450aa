// Results that cannot be read to their end: a streamed result whose connection is killed mid-fetch raises
// the client library's text instead of passing for a shorter result, and a transaction that disconnects
// under a dataset with rows still to read reads them first.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "data/components/mysql_database.h"
#include "data/components/mysql_dataset.h"
#include "data/components/mysql_transact.h"
#include "platform/core/exceptions.h"
#include "tests/common/error_of.h"
#include "tests/data/driver/server_fixture.h"

namespace {

using driver_test::RawConnection;
using driver_test::ScratchDatabase;
using Connection = driver_test::ConnectedComponents;

void SetText(TZDataset& ds, const std::string& text)
{
    TStringList lines;
    lines.SetText(text);
    ds.SetSql(lines);
}

using testing_support::ErrorOf;

// A streamed query whose rows come slowly and fill the network buffer, so that most of them are still on the
// server when another session kills its connection.
struct KilledStreamScene {
    KilledStreamScene(const testing_support::ServerParams& server, const char* name)
        : scratch(server, name), raw(server, scratch.Name()), c(server, scratch.Name())
    {
        query.SetDatabase(&c.database);
        query.SetTransaction(&c.transaction);
        query.ExtraOptions.Exclude(moStoreResult);
        SetText(query, "SELECT seq, REPEAT('x', 2000) AS pad, SLEEP(0.01) AS s FROM seq_1_to_3000");
    }
    // Opens the query and kills its connection; false when its statement was not found.
    bool OpenAndKill()
    {
        query.Open();
        if (!query.Active()) return false;
        // this test's statement only: another test may run the same one on its own database
        const std::string id = raw.Value("SELECT ID FROM information_schema.PROCESSLIST WHERE INFO LIKE 'SELECT "
                                         "seq, REPEAT%' AND DB = '" + scratch.Name() + "'");
        if (id.empty()) return false;
        raw.Exec("KILL " + id);
        return true;
    }
    ScratchDatabase scratch;
    RawConnection raw;
    Connection c;
    TZMySqlQuery query;
};

TEST(BrokenResultsServerTest, AKilledStreamRaisesTheServersErrorAndNeverLooksComplete)
{
    QUORVEX_REQUIRE_SERVER(server);
    KilledStreamScene scene(server, "broken_stream");
    TZMySqlQuery& query = scene.query;
    ASSERT_TRUE(scene.OpenAndKill());
    const std::string error = ErrorOf([&] { query.Last(); });
    EXPECT_NE(error.find("Lost connection"), std::string::npos) << error;
    EXPECT_LT(query.RecordCount(), 3000);
    // every later read raises again: the rows read so far never pass for the whole result
    EXPECT_NE(ErrorOf([&] { query.Last(); }), "no error");
    query.Close();
}

// After the failure the dataset is one of the rows it read: moving among them raises nothing and the count
// stays theirs, while each step that needs the whole result raises the failure's text; Refresh reads anew.
TEST(BrokenResultsServerTest, AfterAKilledStreamTheRowsReadStayAndOnlyTheWholeResultIsRefused)
{
    QUORVEX_REQUIRE_SERVER(server);
    KilledStreamScene scene(server, "broken_after");
    TZMySqlQuery& query = scene.query;
    ASSERT_TRUE(scene.OpenAndKill());
    const std::string failure = ErrorOf([&] { query.Last(); });
    ASSERT_NE(failure.find("Lost connection"), std::string::npos) << failure;
    EXPECT_EQ(query.ReadFailure(), failure);
    const int rows = query.RecordCount();
    ASSERT_LT(rows, 3000);
    // Last stands on the last row read.
    EXPECT_EQ(query.RecNo(), rows);
    EXPECT_EQ(query.FieldByName("seq")->AsInteger(), rows);

    int walked = 0;
    EXPECT_EQ(ErrorOf([&] {
                  for (query.First(); !query.Eof(); query.Next()) ++walked;
                  query.SetRecNo(rows + 10);
                  query.MoveBy(5);
              }),
              "no error");
    EXPECT_EQ(walked, rows);
    EXPECT_EQ(query.RecNo(), rows);
    EXPECT_EQ(ErrorOf([&] { query.Locate("seq", Variant(2), {}); }), "no error");
    EXPECT_EQ(query.FieldByName("seq")->AsInteger(), 2);

    struct Whole {
        const char* name;
        std::function<void()> step;
    };
    const Whole steps[] = {
        {"Last", [&] { query.Last(); }},
        {"a search past the rows read", [&] { query.Locate("seq", Variant(2999), {}); }},
        {"a sort", [&] { query.SortDescending("seq"); }},
        {"a filter", [&] {
             query.SetFilter("seq > 1");
             query.SetFiltered(true);
         }},
    };
    for (const Whole& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(ErrorOf(step.step), failure);
        EXPECT_EQ(query.RecordCount(), rows);
        EXPECT_FALSE(query.Filtered());
    }
    // back to fetch order needs nothing more
    EXPECT_EQ(ErrorOf([&] { query.ClearSort(); }), "no error");

    query.Refresh();
    EXPECT_EQ(query.ReadFailure(), "");
    query.Close();
}

TEST(BrokenResultsServerTest, DisconnectingTheTransactionReadsThePendingRowsFirst)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "broken_disconnect");
    Connection c(server, scratch.Name());
    TZMySqlQuery query;
    query.SetDatabase(&c.database);
    query.SetTransaction(&c.transaction);
    SetText(query, "SELECT seq FROM seq_1_to_500");
    query.Open();
    c.transaction.Disconnect();
    ASSERT_TRUE(query.Active());
    query.Last();
    EXPECT_EQ(query.RecordCount(), 500);
    EXPECT_EQ(query.FieldByName("seq")->AsInteger(), 500);
}

} // namespace
