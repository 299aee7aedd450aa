// Opening a dataset on the transaction's connection that fetches every row at once: the rows come off the
// connection as they arrive, exactly; no progress handler runs while the connection is busy with them; a
// connection killed meanwhile raises, and leaves a dataset of the rows read that says it is not the whole
// result; a CALL's further results are read, and the connection is free after.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "data/components/mysql_database.h"
#include "data/components/mysql_dataset.h"
#include "data/components/mysql_transact.h"
#include "platform/core/exceptions.h"
#include "platform/core/streams.h"
#include "tests/common/error_of.h"
#include "tests/data/driver/server_fixture.h"

namespace {

using driver_test::RawConnection;
using driver_test::ScratchDatabase;
using Connection = driver_test::ConnectedComponents;

constexpr int kRows = 5000;

void SetText(TZDataset& ds, const std::string& text)
{
    TStringList lines;
    lines.SetText(text);
    ds.SetSql(lines);
}

void OpenAllRows(TZMySqlQuery& query, Connection& c, const std::string& text)
{
    query.SetDatabase(&c.database);
    query.SetTransaction(&c.transaction);
    query.Options.Include(doQueryAllRecords);
    SetText(query, text);
    query.Open();
}

using testing_support::ErrorOf;

std::string BlobBytes(TZDataset& ds, const std::string& field)
{
    std::unique_ptr<TStream> stream = ds.CreateBlobStream(ds.FieldByName(field), bmRead);
    std::string bytes(static_cast<std::size_t>(stream->Size()), '\0');
    stream->Read(bytes.data(), static_cast<int64_t>(bytes.size()));
    return bytes;
}

// Row k of the fixture: every seventh name is NULL, the blob holds a zero byte and a 0xFF around the number,
// the time carries k as its microseconds.
std::string NameOf(int k) { return k % 7 == 0 ? std::string() : "v" + std::to_string(k); }
std::string BlobOf(int k) { return std::string(1, '\0') + std::to_string(k) + "\xFF"; }
std::string StampOf(int k)
{
    const std::string digits = std::to_string(k);
    return "2024-01-01 00:00:00." + std::string(6 - digits.size(), '0') + digits;
}

TEST(AllRowsOpenServerTest, EveryRowArrivesExactlyAndNoHandlerRunsWhileTheConnectionIsBusy)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "all_rows");
    RawConnection raw(server, scratch.Name());
    raw.Exec("CREATE TABLE t (id INT PRIMARY KEY, name VARCHAR(20) NULL, b BLOB, d DATETIME(6))");
    raw.Exec("INSERT INTO t SELECT seq, IF(seq % 7 = 0, NULL, CONCAT('v', seq)), CONCAT(CHAR(0), seq, CHAR(255)), "
             "CONCAT('2024-01-01 00:00:00.', LPAD(seq, 6, '0')) FROM seq_1_to_" + std::to_string(kRows));
    Connection c(server, scratch.Name());

    // The handler sends a statement on the same connection through another dataset, as a window that pumps
    // messages might: it must either succeed or never be called while the rows are still coming.
    TZMySqlQuery other;
    other.SetDatabase(&c.database);
    other.SetTransaction(&c.transaction);
    SetText(other, "SELECT COUNT(*) AS n FROM t");
    std::vector<std::string> failures;
    int calls = 0;
    TZMySqlQuery query;
    query.RequestLive = true;
    query.OnProgress = [&](TObject*, TZProgressStage, TZProgressProc proc, int, int) {
        if (proc != ppFetching)
            return;
        ++calls;
        const std::string error = ErrorOf([&] {
            other.Open();
            other.Close();
        });
        if (error != "no error")
            failures.push_back(error);
    };
    OpenAllRows(query, c, "SELECT * FROM t ORDER BY id");
    EXPECT_TRUE(failures.empty()) << failures.front();
    EXPECT_GE(calls, 1);
    query.OnProgress = nullptr;

    ASSERT_EQ(query.RecordCount(), kRows);
    int k = 0;
    for (query.First(); !query.Eof(); query.Next()) {
        ++k;
        ASSERT_EQ(query.FieldByName("id")->AsInteger(), k);
        ASSERT_EQ(query.FieldByName("name")->IsNull(), k % 7 == 0) << k;
        ASSERT_EQ(query.FieldByName("name")->AsString(), NameOf(k)) << k;
        ASSERT_EQ(BlobBytes(query, "b"), BlobOf(k)) << k;
        ASSERT_EQ(query.FieldByName("d")->AsString(), StampOf(k)) << k;
    }
    EXPECT_EQ(k, kRows);

    // The connection is free while the dataset stays open, and the dataset still edits and refreshes.
    EXPECT_EQ(c.transaction.ExecuteFunction("COUNT(*) FROM t"), std::to_string(kRows));
    query.First();
    query.Edit();
    query.FieldByName("name")->SetAsString("edited");
    query.Post();
    raw.Exec("UPDATE t SET name = 'behind' WHERE id = 2");
    query.Refresh();
    EXPECT_EQ(query.RecordCount(), kRows);
    EXPECT_EQ(raw.Value("SELECT name FROM t WHERE id = 1"), "edited");
    query.Locate("id", Variant(2), {});
    EXPECT_EQ(query.FieldByName("name")->AsString(), "behind");
}

TEST(AllRowsOpenServerTest, ACallReadsItsRowsAndLeavesTheConnectionFree)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "all_rows_call");
    RawConnection raw(server, scratch.Name());
    raw.Exec("CREATE PROCEDURE two_results() BEGIN SELECT seq FROM seq_1_to_300; SELECT 'second'; END");
    Connection c(server, scratch.Name());
    TZMySqlQuery query;
    OpenAllRows(query, c, "CALL two_results()");
    ASSERT_TRUE(query.Active());
    EXPECT_EQ(query.RecordCount(), 300);
    query.Last();
    EXPECT_EQ(query.FieldByName("seq")->AsInteger(), 300);
    EXPECT_EQ(c.transaction.ExecuteFunction("1 + 1"), "2");
    // a refresh stores the result; the connection stays free after it too
    query.Refresh();
    EXPECT_EQ(query.RecordCount(), 300);
    EXPECT_EQ(c.transaction.ExecuteFunction("2 + 2"), "4");
}

TEST(AllRowsOpenServerTest, AConnectionKilledWhileTheRowsComeRaisesTheServersError)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "all_rows_killed");
    Connection c(server, scratch.Name());
    // Rows come slowly (some 30 s in all), so the kill lands while they are still coming.
    const std::string text = "SELECT seq, REPEAT('x', 2000) AS pad, SLEEP(0.01) AS s FROM seq_1_to_3000";
    std::atomic<bool> killed{false};
    std::atomic<bool> returned{false};
    std::thread killer([&] {
        RawConnection raw(server, scratch.Name());
        // waits until the statement has sent rows for a while; this test's statement only (another test may
        // run the same one on its own database)
        const std::string find = "SELECT ID FROM information_schema.PROCESSLIST WHERE INFO LIKE 'SELECT seq, REPEAT%'"
                                 " AND TIME_MS > 300 AND DB = '" + scratch.Name() + "'";
        while (!killed && !returned) {
            const std::string id = raw.Value(find);
            if (!id.empty()) {
                raw.Exec("KILL " + id);
                killed = true;
            }
        }
    });
    TZMySqlQuery query;
    const std::string error = ErrorOf([&] { OpenAllRows(query, c, text); });
    returned = true;
    killer.join();
    ASSERT_TRUE(killed);
    EXPECT_NE(error.find("Lost connection"), std::string::npos) << error;
    ASSERT_TRUE(query.Active());
    EXPECT_EQ(query.PartialResult(), error);
    EXPECT_LT(query.RecordCount(), 3000);
    EXPECT_EQ(ErrorOf([&] { query.Last(); }), error);
}

} // namespace
