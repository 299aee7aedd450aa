// Reading a 1,000,000-row, 6-column result (ints, varchars, a decimal, a datetime) through the result cursor
// driver, stored and streamed, beside the plain client-library loop over the same rows in the same run.
//
// Uses the server named by QUORVEX_TEST_HOST/PORT/USER/PASSWORD, or starts a sandbox server of its own.
#include "data/dir_mysql_connect.h"
#include "data/dir_mysql_query.h"
#include "data/dir_mysql_transact.h"
#include "data/mysql_api.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 1000000;
constexpr int kColumns = 6;
constexpr int kRounds = 5;
const char* const kSelect = "SELECT id, qty, code, label, price, stamp FROM bench_rows";

struct Server {
    std::string host;
    unsigned int port = 0;
    std::string user;
    std::string password;
    std::string sandboxDir; // set when this run started the server
};

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string Run(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        throw std::runtime_error("cannot run " + command);
    char buffer[512];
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
        char dir[] = "/tmp/quorvex-bench.XXXXXX";
        server.sandboxDir = mkdtemp(dir);
        const std::string exports = Run(std::string(QUORVEX_SOURCE_DIR) + "/scripts/sandbox_server.sh start " +
                                        server.sandboxDir);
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
    server.port = static_cast<unsigned int>(std::stoul(Env("QUORVEX_TEST_PORT")));
    server.user = Env("QUORVEX_TEST_USER");
    server.password = Env("QUORVEX_TEST_PASSWORD");
    return server;
}

void Check(MYSQL* mysql, int rc, const std::string& what)
{
    if (rc != 0)
        throw std::runtime_error(what + ": " + MySqlApi.mysql_error(mysql));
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
    Check(mysql, MySqlApi.mysql_real_query(mysql, sql.data(), sql.size()), sql);
    if (MYSQL_RES* r = MySqlApi.mysql_store_result(mysql))
        MySqlApi.mysql_free_result(r);
}

void PrepareRows(const Server& server, const std::string& database)
{
    MYSQL* mysql = RawConnect(server, nullptr);
    Exec(mysql, "CREATE DATABASE IF NOT EXISTS " + MySqlQuoteName(database));
    Exec(mysql, "USE " + MySqlQuoteName(database));
    Exec(mysql, "DROP TABLE IF EXISTS bench_rows");
    Exec(mysql, "CREATE TABLE bench_rows (id INT PRIMARY KEY, qty INT, code VARCHAR(12), label VARCHAR(40),"
                " price DECIMAL(12,2), stamp DATETIME) ENGINE=InnoDB");
    Exec(mysql, "INSERT INTO bench_rows SELECT seq, seq % 1000, CONCAT('C', seq), CONCAT('label of row ', seq),"
                " seq / 100, '2024-01-01 00:00:00' + INTERVAL seq SECOND FROM seq_1_to_" + std::to_string(kRows));
    MySqlApi.mysql_close(mysql);
}

// What every loop computes from the values, so that none of them can skip reading.
struct Digest {
    unsigned long long bytes = 0;
    unsigned long long mix = 0;
    int rows = 0;
    void Add(const char* value, unsigned long length)
    {
        bytes += length;
        if (value != nullptr && length > 0)
            mix = mix * 31 + static_cast<unsigned char>(value[length - 1]);
    }
    bool operator==(const Digest&) const = default;
};

Digest RawLoop(MYSQL* mysql, bool stored, bool asText)
{
    Check(mysql, MySqlApi.mysql_real_query(mysql, kSelect, std::char_traits<char>::length(kSelect)), kSelect);
    MYSQL_RES* result = stored ? MySqlApi.mysql_store_result(mysql) : MySqlApi.mysql_use_result(mysql);
    Digest digest;
    while (MYSQL_ROW row = MySqlApi.mysql_fetch_row(result)) {
        const unsigned long* lengths = MySqlApi.mysql_fetch_lengths(result);
        for (int c = 0; c < kColumns; ++c) {
            if (asText) {
                const std::string value = row[c] ? std::string(row[c], lengths[c]) : std::string();
                digest.Add(value.data(), value.size());
            } else {
                digest.Add(row[c], lengths[c]);
            }
        }
        ++digest.rows;
    }
    MySqlApi.mysql_free_result(result);
    return digest;
}

Digest CursorLoop(TDirMySqlQuery& query, bool stored, bool asText)
{
    query.StoreResult = stored ? 1 : 0;
    query.Sql = kSelect;
    query.Open();
    if (query.Status != TDirQueryStatus::Open)
        throw std::runtime_error("cursor open: " + query.GetErrorMsg());
    Digest digest;
    while (!query.Eof()) {
        for (int c = 0; c < kColumns; ++c) {
            if (asText) {
                const std::string value = query.Field(c);
                digest.Add(value.data(), value.size());
            } else {
                digest.Add(query.FieldBuffer(c), static_cast<unsigned long>(query.FieldSize(c)));
            }
        }
        ++digest.rows;
        query.Next();
    }
    query.Close();
    return digest;
}

double Seconds(const std::function<Digest()>& loop, Digest& digest)
{
    const auto start = std::chrono::steady_clock::now();
    digest = loop();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main()
{
    Server server;
    int status = 0;
    try {
        LoadMySqlLibrary();
        server = FindServer();
        const std::string database = "quorvex_bench_driver";
        PrepareRows(server, database);

        MYSQL* raw = RawConnect(server, database.c_str());
        TDirMySqlConnect connect;
        connect.Host = server.host;
        connect.Port = std::to_string(server.port);
        connect.Login = server.user;
        connect.Password = server.password;
        connect.Database = database;
        connect.Connect();
        TDirMySqlTransact transact(&connect);
        transact.Open();
        if (transact.Status != TDirStatus::Ok)
            throw std::runtime_error("transact open: " + transact.GetErrorMsg());
        TDirMySqlQuery query(&connect, &transact);

        std::printf("%d rows x %d columns, median of %d rounds (raw and cursor alternate)\n", kRows, kColumns,
                    kRounds);
        std::printf("%-34s %12s %12s %8s\n", "result", "raw C API s", "cursor s", "ratio");
        for (bool asText : {false, true}) {
            for (bool stored : {true, false}) {
                std::vector<double> rawTimes;
                std::vector<double> cursorTimes;
                Digest rawDigest;
                Digest cursorDigest;
                for (int round = 0; round < kRounds; ++round) {
                    rawTimes.push_back(Seconds([&] { return RawLoop(raw, stored, asText); }, rawDigest));
                    cursorTimes.push_back(Seconds([&] { return CursorLoop(query, stored, asText); }, cursorDigest));
                }
                if (!(rawDigest == cursorDigest) || rawDigest.rows != kRows)
                    throw std::runtime_error("the loops read different values");
                const double rawSeconds = Median(rawTimes);
                const double cursorSeconds = Median(cursorTimes);
                const std::string name = std::string(stored ? "stored" : "streamed") +
                                         (asText ? ", values as text" : ", value buffers");
                std::printf("%-34s %12.3f %12.3f %8.3f\n", name.c_str(), rawSeconds, cursorSeconds,
                            cursorSeconds / rawSeconds);
            }
        }
        transact.Close();
        Exec(raw, "DROP DATABASE " + MySqlQuoteName(database));
        MySqlApi.mysql_close(raw);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        status = 1;
    }
    if (!server.sandboxDir.empty()) {
        std::system((std::string(QUORVEX_SOURCE_DIR) + "/scripts/sandbox_server.sh stop " + server.sandboxDir).c_str());
        std::system(("rm -rf " + server.sandboxDir).c_str());
    }
    return status;
}
