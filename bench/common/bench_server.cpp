/*
 * Finds or starts the MariaDB server for a benchmark, fills its table and wires up the components
 * that read it. FindServer takes the server from the environment or, when no host is named there,
 * from the output of a sandbox script; the resulting Server value is passed to the other
 * functions. StopServer relies on sandboxDir in that value to know whether there is anything to
 * shut down. Failed commands, connections and statements surface as std::runtime_error.
 */
#include "bench/common/bench_server.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace bench {

static std::string Env(const char* name)
{
    // An unset variable and an empty one look the same to callers.
    const char* value = std::getenv(name);
    return value ? value : "";
}

static std::string Run(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        throw std::runtime_error("cannot run " + command);
    char buffer[512];
    // fgets hands over at most 511 characters at a time, so a longer line arrives in pieces that
    // the appending joins again.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        out += buffer;
    if (pclose(pipe) != 0)
        throw std::runtime_error(command + " failed:\n" + out);
    return out;
}

Server FindServer()
{
    Server server;
    server.host = Env("QUORVEX_TEST_HOST");
    if (server.host.empty()) {
        // mkdtemp writes the generated name over the X's, so this must be a writable array and not
        // a pointer to a literal.
        char dir[] = "/tmp/quorvex-bench.XXXXXX";
        server.sandboxDir = mkdtemp(dir);
        const std::string exports = Run(std::string(QUORVEX_SOURCE_DIR) + "/scripts/sandbox_server.sh start " +
                                        server.sandboxDir);
        // Cuts one value out of the script's output: for "export QUORVEX_TEST_PORT=3307" at offset
        // 0 the key is 25 long and the newline is at 29, which leaves the 4 characters "3307".
        auto value = [&](const std::string& name) {
            const std::string key = "export " + name + "=";
            const std::size_t at = exports.find(key);
            if (at == std::string::npos)
                throw std::runtime_error("sandbox server gave no " + name);
            const std::size_t end = exports.find('\n', at);
            return exports.substr(at + key.size(), end - at - key.size());
        };
        server.host = value("QUORVEX_TEST_HOST");
        server.port = static_cast<unsigned int>(std::stoul(value("QUORVEX_TEST_PORT")));
        server.user = value("QUORVEX_TEST_USER");
        server.password = value("QUORVEX_TEST_PASSWORD");
        return server;
    }
    // Once a host is named, the port must be given too: stoul throws on an empty string.
    server.port = static_cast<unsigned int>(std::stoul(Env("QUORVEX_TEST_PORT")));
    server.user = Env("QUORVEX_TEST_USER");
    server.password = Env("QUORVEX_TEST_PASSWORD");
    return server;
}

void StopServer(const Server& server)
{
    if (server.sandboxDir.empty())
        return;
    // The script is given the directory, so the removal has to come after it.
    std::system((std::string(QUORVEX_SOURCE_DIR) + "/scripts/sandbox_server.sh stop " + server.sandboxDir).c_str());
    std::system(("rm -rf " + server.sandboxDir).c_str());
}

MYSQL* RawConnect(const Server& server, const char* database)
{
    MYSQL* mysql = MySqlApi.mysql_init(nullptr);
    if (MySqlApi.mysql_real_connect(mysql, server.host.c_str(), server.user.c_str(), server.password.c_str(),
                                    database, server.port, nullptr, 0) == nullptr)
        throw std::runtime_error(std::string("connect: ") + MySqlApi.mysql_error(mysql));
    return mysql;
}

void Exec(MYSQL* mysql, const std::string& sql)
{
    if (MySqlApi.mysql_real_query(mysql, sql.data(), sql.size()) != 0)
        throw std::runtime_error(sql + ": " + MySqlApi.mysql_error(mysql));
    // Statements without a result set give null here; a result set has to be taken off the
    // connection before the next statement can run.
    if (MYSQL_RES* r = MySqlApi.mysql_store_result(mysql))
        MySqlApi.mysql_free_result(r);
}

void PrepareBenchRows(const Server& server, const std::string& database, int rows)
{
    // Connects without a default database, as the named one may not exist yet.
    MYSQL* mysql = RawConnect(server, nullptr);
    Exec(mysql, "CREATE DATABASE IF NOT EXISTS " + MySqlQuoteName(database));
    Exec(mysql, "USE " + MySqlQuoteName(database));
    Exec(mysql, "DROP TABLE IF EXISTS bench_rows");
    Exec(mysql, "CREATE TABLE bench_rows (id INT PRIMARY KEY, qty INT, code VARCHAR(12), label VARCHAR(40),"
                " price DECIMAL(12,2), stamp DATETIME) ENGINE=InnoDB");
    // Row 1234, for example, gets qty 234, code C1234, price 12.34 and the time 00:20:34.
    Exec(mysql, "INSERT INTO bench_rows SELECT seq, seq % 1000, CONCAT('C', seq), CONCAT('label of row ', seq),"
                " seq / 100, '2024-01-01 00:00:00' + INTERVAL seq SECOND FROM seq_1_to_" + std::to_string(rows));
    MySqlApi.mysql_close(mysql);
}

void DropBenchDatabase(const Server& server, const std::string& database)
{
    MYSQL* mysql = RawConnect(server, nullptr);
    Exec(mysql, "DROP DATABASE " + MySqlQuoteName(database));
    MySqlApi.mysql_close(mysql);
}

BenchComponents::BenchComponents(const Server& server, const std::string& database, const std::string& sql)
{
    // The parameter hides the member of the same name, hence this->.
    this->database.SetHost(server.host);
    this->database.SetPort(std::to_string(server.port));
    this->database.SetLogin(server.user);
    this->database.SetPassword(server.password);
    this->database.SetDatabase(database);
    transaction.SetDatabase(&this->database);
    this->database.SetConnected(true);
    query.SetDatabase(&this->database);
    query.SetTransaction(&transaction);
    query.Options = {doQueryAllRecords};
    query.Sql().Add(sql);
}

} // namespace bench
