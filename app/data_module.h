#pragma once
// TDM1: the data module, created second at start and alive to the end of the program. It holds the shared
// data-layer components (the main and the auxiliary connection with their transactions, the shared
// queries and tables, the two batch components and the monitor); every window reaches them through DM1.
// Its handlers write each statement the data layer reports into the watch window and keep the main
// connection's port in step with the project viewer's TCP socket field before every connect and open.
#include <QObject>

#include <functional>
#include <memory>
#include <string>

#include "data/components/batch_sql.h"
#include "data/components/mysql_database.h"
#include "data/components/mysql_dataset.h"
#include "data/components/mysql_transact.h"
#include "data/driver/monitor.h"
#include "platform/db/data_source.h"

// The texts of the connection notes, and the main window's status panel that shows them.
extern const char* const ConnectionLostText;
extern const char* const ReconnectedText;
constexpr int ConnectionPanel = 3;

class TDM1 : public QObject {
public:
    TDM1();
    ~TDM1() override;

    // Whether the main database component MySQLDatabase1 is connected.
    bool MainDatabaseConnected() const { return MySQLDatabase1->Connected(); }

    // Step 4 of the workspace reset: when the main connection is up, the shared datasets are closed and
    // emptied and the connection ends.
    void CloseSharedDatasets();
    // The end of the work with a server on the auxiliary connection: MySqlAuxQuery closed, the direct
    // script emptied, MySqlTransact2 and MySQLAuxDatabase disconnected.
    void CloseAuxConnection();

    // Handlers.
    void MySqlMonitor1MonitorEvent(const std::string& Sql, const std::string& Result);
    void MySQLDatabase1BeforeConnect(TObject* Sender);
    void MySQLQuery1BeforeOpen(TDataSet* DataSet);

    // Where the port synchronisation reads the TCP socket field and the monitor writes its lines; the
    // program's project viewer and watch window unless a test puts its own in.
    std::function<std::string()> SocketFieldText;
    std::function<void(const std::string& Line)> WatchLine;
    // Where the program tells that a server connection was lost and that the next statement reconnected
    // it: the main window's status bar unless a test puts its own in.
    std::function<void(const std::string& Text)> ConnectionNote;
    void ConnectionLost(TObject* Sender);
    void Reconnected(TObject* Sender);

private:
    // The owner of every component below; destroyed last-created first.
    std::unique_ptr<TComponent> Owner_;

public:
    TZMySqlDatabase* MySQLDatabase1;
    TZMySqlTransact* MySqlTransact1;
    TZMySqlQuery* MySQLQuery1;
    TZMySqlQuery* MySqlQuery2;
    TZMySqlQuery* QPom1;
    TZMySqlQuery* QPom2;
    TZMySqlQuery* QPom3;
    TZMySqlQuery* QPom4;
    TZMySqlQuery* QPom5;
    TZMySqlTable* MySqlTable1;
    TZMySqlTable* MySqlTable2;
    TZBatchSql* ZBatchSql1;
    TZMySqlDatabase* MySQLAuxDatabase;
    TZMySqlTransact* MySqlTransact2;
    TZMySqlQuery* MySqlAuxQuery;
    TZBatchSql* ZBatchSql2;
    TZMySqlMonitor* MySqlMonitor1;
    TDataSource* DSMySQLQuery1;
    TDataSource* DSMySqlQuery2;
    TDataSource* DSMySqlTable1;
    TDataSource* DSMySqlTable2;

    // Keeps MySQLDatabase1's port equal to the TCP socket field: reconnects on a change, and refuses (raises)
    // while a dataset on the connection holds unsaved edits.
    void SynchronisePort();
};

// The data module created at start (nullptr before and after).
extern TDM1* DM1;
