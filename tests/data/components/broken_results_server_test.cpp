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

TEST(BrokenResultsServerTest, AKilledStreamRaisesTheServersErrorAndNeverLooksComplete)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "broken_stream");
    RawConnection raw(server, scratch.Name());
    Connection c(server, scratch.Name());
    TZMySqlQuery query;
    query.SetDatabase(&c.database);
    query.SetTransaction(&c.transaction);
    query.ExtraOptions.Exclude(moStoreResult);
    // Rows come slowly and fill the network buffer, so most of them are still on the server when the
    // connection is killed.
    SetText(query, "SELECT seq, REPEAT('x', 2000) AS pad, SLEEP(0.01) AS s FROM seq_1_to_3000");
    query.Open();
    ASSERT_TRUE(query.Active());
    // this test's statement only: another test may run the same one on its own database
    const std::string id = raw.Value("SELECT ID FROM information_schema.PROCESSLIST WHERE INFO LIKE 'SELECT seq, "
                                     "REPEAT%' AND DB = '" + scratch.Name() + "'");
    ASSERT_FALSE(id.empty());
    raw.Exec("KILL " + id);
    const std::string error = ErrorOf([&] { query.Last(); });
    EXPECT_NE(error.find("Lost connection"), std::string::npos) << error;
    EXPECT_LT(query.RecordCount(), 3000);
    // every later read raises again: the rows read so far never pass for the whole result
    EXPECT_NE(ErrorOf([&] { query.Last(); }), "no error");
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
