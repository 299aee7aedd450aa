// The data module against the sandbox server: database selection connects the main connection, the watch
// window's lines from the monitor, and the port kept in step with the TCP socket field.
#include "server_fixture.h"

#include "data/driver/mysql_api.h"

#include <unistd.h>

namespace {

// One database per test process: CTest runs the tests of this file side by side.
const std::string Db = "quorvex_dm test " + std::to_string(getpid());
const std::string QDb = "`" + Db + "`";

class DataModule : public ServerCommands {
protected:
    void connectTo(const testing_support::ServerParams& s)
    {
        run(s, {"DROP DATABASE IF EXISTS " + QDb, "CREATE DATABASE " + QDb,
                "CREATE TABLE " + QDb + ".t (id INT PRIMARY KEY, name VARCHAR(20))",
                "INSERT INTO " + QDb + ".t VALUES (1,'one'),(2,'two')"});
        connectProgram(s);
        selectDatabase(Db);
        viewer().LVDBDblClick();
    }

    std::vector<std::string> watchLines()
    {
        return SplitLines(StdStr(main().Memo1->toPlainText()));
    }

    static std::vector<std::string> SplitLines(const std::string& text)
    {
        std::vector<std::string> out;
        std::stringstream in(text);
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }

    static std::string connectionOf(TZMySqlQuery* q)
    {
        q->Close();
        TStringList sql;
        sql.Add("SELECT CONNECTION_ID()");
        q->SetSql(sql);
        q->Open();
        return q->Fields()[0]->AsString();
    }

    void TearDown() override
    {
        if (const auto s = testing_support::sandboxServer()) run(*s, {"DROP DATABASE IF EXISTS " + QDb});
        ServerCommands::TearDown();
    }
};

TEST_F(DataModule, SelectingADatabaseConnectsTheMainConnectionAndMarksTheDatabases)
{
    QUORVEX_REQUIRE_SERVER(server);
    connectTo(server);
    TZMySqlDatabase* db = DM1->MySQLDatabase1;
    ASSERT_TRUE(DM1->MainDatabaseConnected());
    EXPECT_EQ(db->Database(), Db);
    EXPECT_EQ(db->Port(), std::to_string(server.port));
    for (int i = 0; i < viewer().LVDB->count(); ++i) {
        QListWidgetItem* item = viewer().LVDB->item(i);
        EXPECT_EQ(TfrmProjectViewer::ItemImage(item), item == viewer().LVDB->currentItem() ? 10 : 1);
    }
    // the shared table reads the selected database's rows
    DM1->MySqlTable1->SetTableName("t");
    DM1->MySqlTable1->Open();
    EXPECT_EQ(DM1->MySqlTable1->RecordCount(), 2);

    // the workspace reset closes and empties the shared datasets and ends the connection
    main().ResetWorkspace();
    EXPECT_FALSE(DM1->MySqlTable1->Active());
    EXPECT_EQ(DM1->MySqlTable1->TableName(), "");
    EXPECT_FALSE(DM1->MainDatabaseConnected());
}

TEST_F(DataModule, WatchWindowShowsStatementResultAndAffectedRowsOnlyWhileOn)
{
    QUORVEX_REQUIRE_SERVER(server);
    connectTo(server);
    main().Memo1->clear();
    TZMySqlQuery* q = DM1->QPom3;
    TStringList sql;
    sql.Add("UPDATE t SET name = 'uno' WHERE id = 1");
    q->SetSql(sql);
    q->ExecuteSql();
    EXPECT_EQ(main().Memo1->toPlainText(), "");  // the watch window is off

    main().tbWatch->click();
    ASSERT_TRUE(WatchEnabled);
    sql.Clear();
    sql.Add("UPDATE t SET name = 'dos' WHERE id = 2");
    q->SetSql(sql);
    q->ExecuteSql();
    const auto lines = watchLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "UPDATE t SET name = 'dos' WHERE id = 2");
    EXPECT_EQ(lines[1], "OK.");
    EXPECT_EQ(lines[2], "AR: 1");
    EXPECT_EQ(lines[3], std::string(40, '-'));

    // a failing statement: its error text, then "::"
    main().Memo1->clear();
    sql.Clear();
    sql.Add("UPDATE no_such_table SET x = 1");
    q->SetSql(sql);
    EXPECT_ANY_THROW(q->ExecuteSql());
    const auto failed = watchLines();
    ASSERT_GE(failed.size(), 4u);
    EXPECT_EQ(failed[0], "UPDATE no_such_table SET x = 1");
    EXPECT_NE(failed[1].find("no_such_table"), std::string::npos) << failed[1];
    EXPECT_EQ(failed[2], "::");
    main().tbWatch->click();
}

TEST_F(DataModule, AChangedPortFieldReconnectsBeforeAnOpenButNeverDropsUnsavedEdits)
{
    QUORVEX_REQUIRE_SERVER(server);
    connectTo(server);
    TFramehost* f = viewer().Framehost1;
    const std::string before = connectionOf(DM1->QPom3);

    // the same port written another way is another text: the connection is made again before the open
    f->eSocket->setText(QStr("0" + std::to_string(server.port)));
    const std::string after = connectionOf(DM1->QPom3);
    EXPECT_EQ(DM1->MySQLDatabase1->Port(), "0" + std::to_string(server.port));
    EXPECT_NE(before, after);
    EXPECT_EQ(connectionOf(DM1->QPom3), after);  // equal texts: nothing happens

    // a shared query mid-edit: the change is refused and the edit stays
    TZMySqlQuery* edited = DM1->MySqlQuery2;
    TStringList sql;
    sql.Add("SELECT * FROM t ORDER BY id");
    edited->SetSql(sql);
    edited->Open();
    edited->Edit();
    edited->FieldByName("name")->SetAsString("changed");
    f->eSocket->setText(QString::number(server.port));
    EXPECT_ANY_THROW(connectionOf(DM1->QPom3));
    EXPECT_EQ(edited->State(), dsEdit);
    edited->Post();
    EXPECT_EQ(value(server, "SELECT name FROM " + QDb + ".t WHERE id = 1"), "changed");
    // posted: the reconnect goes ahead now
    EXPECT_NE(connectionOf(DM1->QPom3), after);
    EXPECT_EQ(DM1->MySQLDatabase1->Port(), std::to_string(server.port));
}

}  // namespace
