// The database, transaction and batch components without a server: parameter changes, dataset closing,
// login prompt, and the errors raised before any server call.
#include "data/components/batch_sql.h"
#include "data/components/mysql_database.h"
#include "data/components/mysql_transact.h"
#include "data/components/screen_hooks.h"
#include "data/driver/mysql_api.h"
#include "platform/core/exceptions.h"
#include "tests/common/error_of.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Records what the database component asks of a registered dataset, so the tests can check how
// often it is closed and whether it hears of the database's end.
class CountingDataset : public TZDatabaseDataset {
public:
    // The call is counted before the exception, so a failed close counts too.
    void CloseDataset() override
    {
        ++closes;
        if (failClose)
            throw EDatabaseError("close failed");
    }
    void DatabaseDestroyed() override { ++destroyed; }
    int closes = 0;
    int destroyed = 0;
    bool failClose = false;
};

using testing_support::ErrorOf;

// Connecting a database without transactions loads the client library but contacts no server.
class DatabaseComponentsTest : public ::testing::Test {
protected:
    // The library name is global and is needed before the first connect, so it is set anew for
    // each test.
    void SetUp() override { MySqlLibraryName = MySqlLibraryNameFromEnvironment(); }
    // The hook is global as well. A test's lambda may hold references to its locals, which are
    // gone by now, so it must not stay behind for the next test.
    void TearDown() override { SetLoginDialogHook(nullptr); }
};

TEST_F(DatabaseComponentsTest, HostAndDatabaseChangesDisconnectAndCloseDatasets)
{
    TZMySqlDatabase database;
    CountingDataset dataset;
    database.AddDataset(&dataset);
    // Adding the same dataset twice keeps one entry; otherwise each close below would count
    // double.
    database.AddDataset(&dataset);
    EXPECT_EQ(database.DatasetCount(), 1);
    EXPECT_EQ(database.Port(), "3306");

    database.SetHost("alpha");
    database.SetConnected(true);
    ASSERT_TRUE(database.Connected());
    // Setting the value already in place is no change and keeps the connection.
    database.SetHost("alpha");
    database.SetPort("1234");
    database.SetLogin("someone");
    EXPECT_TRUE(database.Connected());
    // The component has the new port, while the connection object keeps the one it was connected
    // with.
    EXPECT_EQ(database.DirConnect()->Port, "3306"); // taken at the next connect
    EXPECT_EQ(dataset.closes, 0);

    // A different host, unlike a different port or login, ends the connection at once and closes
    // the datasets.
    database.SetHost("beta");
    EXPECT_FALSE(database.Connected());
    EXPECT_EQ(dataset.closes, 1);

    // The dataset stayed registered through the disconnect, so the next change closes it again.
    database.Connect();
    database.SetDatabase("other");
    EXPECT_FALSE(database.Connected());
    EXPECT_EQ(dataset.closes, 2);

    // A failing close still removes the dataset, and the failure propagates.
    dataset.failClose = true;
    EXPECT_THROW(database.RemoveDataset(&dataset), EDatabaseError);
    EXPECT_EQ(database.DatasetCount(), 0);
}

TEST_F(DatabaseComponentsTest, DestroyedDatabaseIsForgottenByItsTransactionsAndDatasets)
{
    // Dataset and transaction are declared outside the block, so both outlive the database that
    // knows them.
    CountingDataset dataset;
    TZMySqlTransact transaction;
    {
        TZMySqlDatabase database;
        database.AddDataset(&dataset);
        transaction.SetDatabase(&database);
        // The first transaction attached becomes the default without being named as such.
        EXPECT_EQ(database.DefaultTransaction(), &transaction);
    }
    EXPECT_EQ(transaction.Database(), nullptr);
    // The lower-level objects hold connection pointers of their own. Clearing only the component's
    // pointer would leave these two dangling.
    EXPECT_EQ(transaction.DirTransact()->Connect, nullptr);
    EXPECT_EQ(transaction.DirQuery()->Connect, nullptr);
    EXPECT_EQ(dataset.destroyed, 1);
}

TEST_F(DatabaseComponentsTest, LoginPromptCancelledAbortsSilentlyAcceptedStoresTheEntries)
{
    TZMySqlDatabase database;
    database.SetDatabase("shop");
    database.SetLogin("old");
    database.SetLoginPrompt(true);

    std::string shownDatabase;
    // The hook receives the database name for display, and the user and password by reference.
    // Returning false means the user cancelled.
    SetLoginDialogHook([&](const std::string& name, std::string&, std::string&) {
        shownDatabase = name;
        return false;
    });
    // EAbort is the exception for a silent stop, so a cancelled prompt is not shown as an error.
    EXPECT_THROW(database.Connect(), EAbort);
    EXPECT_FALSE(database.Connected());
    EXPECT_EQ(shownDatabase, "shop");

    SetLoginDialogHook([](const std::string&, std::string& user, std::string& password) {
        user = "new";
        password = "secret";
        return true;
    });
    database.Connect();
    EXPECT_TRUE(database.Connected());
    // The entries replace the stored login and password, so the component no longer holds "old".
    EXPECT_EQ(database.Login(), "new");
    EXPECT_EQ(database.Password(), "secret");
    // The prompt comes before the values are handed to the connection object; in the other order
    // this would still be "old".
    EXPECT_EQ(database.DirConnect()->Login, "new");
}

TEST_F(DatabaseComponentsTest, ErrorsRaisedBeforeAnyServerCall)
{
    TZMySqlTransact transaction;
    TZBatchSql batch;
    // Each row pairs a call with the exact text it must raise. The transaction has no database in
    // any row, yet only Connect complains of that; the other calls stop at the missing connection.
    const struct {
        const char* name;
        std::function<void()> action;
        const char* message;
    } rows[] = {
        {"connect without database", [&] { transaction.Connect(); }, "Database component not defined"},
        {"execute unconnected", [&] { transaction.ExecuteSql("DO 1"); }, "Not connected yet"},
        {"function unconnected", [&] { transaction.ExecuteFunction("NOW()"); }, "Not connected yet"},
        {"commit unconnected", [&] { transaction.Commit(); }, "Not connected yet"},
        {"rollback unconnected", [&] { transaction.Rollback(); }, "Not connected yet"},
        {"batch without transaction", [&] { batch.ExecuteBatch(); }, "Transaction component not defined"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ErrorOf(row.action), row.message) << row.name;
}

TEST_F(DatabaseComponentsTest, BatchForgetsADestroyedTransaction)
{
    // The batch outlives the transaction on purpose: its pointer must be null afterwards, not left
    // at a destroyed object.
    TZBatchSql batch;
    {
        TZMySqlTransact transaction;
        batch.SetTransaction(&transaction);
        EXPECT_EQ(batch.Transaction(), &transaction);
    }
    EXPECT_EQ(batch.Transaction(), nullptr);
}

TEST_F(DatabaseComponentsTest, DataChangeFiresForUpdateInsertAndDeleteOnly)
{
    TZMySqlTransact transaction;
    int fired = 0;
    transaction.OnDataChange = [&](TObject*) { ++fired; };
    // The first word decides, in either case and after leading blanks, tabs or line breaks.
    // REPLACE changes data too but does not fire the event, and an empty text is accepted.
    const struct {
        const char* sql;
        int fires;
    } rows[] = {{"UPDATE t SET a = 1", 1}, {"\n\tinsert into t values (1)", 1}, {"Delete FROM t", 1},
                {"SELECT 1", 0}, {"REPLACE INTO t VALUES (1)", 0}, {"", 0}};
    for (const auto& row : rows) {
        fired = 0;
        // Called directly, without a connection: only the statement's text matters here.
        transaction.DoDataChange(row.sql);
        EXPECT_EQ(fired, row.fires) << row.sql;
    }
}

} // namespace
