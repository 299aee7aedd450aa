#pragma once
// The MariaDB server a benchmark measures against, and the table of rows the data-layer benchmarks read.
#include "data/components/mysql_database.h"
#include "data/components/mysql_dataset.h"
#include "data/components/mysql_transact.h"
#include "data/driver/mysql_api.h"

#include <string>

namespace bench {

struct Server {
    std::string host;
    unsigned int port = 0;
    std::string user;
    std::string password;
    std::string sandboxDir; // set when this run started the server itself
};

// The server named by QUORVEX_TEST_HOST/PORT/USER/PASSWORD, or a sandbox server started for this run.
Server FindServer();
// Stops and removes a sandbox server that FindServer started; nothing otherwise.
void StopServer(const Server& server);

// A client-library connection; throws with the server's text on failure.
MYSQL* RawConnect(const Server& server, const char* database);
// Runs a statement and discards its result; throws with the server's text on failure.
void Exec(MYSQL* mysql, const std::string& sql);

// Creates `database` with the table bench_rows of `rows` rows: id INT key, qty INT, code VARCHAR(12),
// label VARCHAR(40), price DECIMAL(12,2), stamp DATETIME.
void PrepareBenchRows(const Server& server, const std::string& database, int rows);
// Drops the benchmark's database.
void DropBenchDatabase(const Server& server, const std::string& database);

// A database component connected to `database` on the server, its transaction, and a query over them that
// fetches every row at open and holds `sql` (not yet open).
struct BenchComponents {
    BenchComponents(const Server& server, const std::string& database, const std::string& sql);
    TZMySqlDatabase database;
    TZMySqlTransact transaction;
    TZMySqlQuery query;
};

} // namespace bench
