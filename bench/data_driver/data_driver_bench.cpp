// Reading a 1,000,000-row, 6-column result (ints, varchars, a decimal, a datetime) through the result cursor
// driver, stored and streamed, beside the plain client-library loop over the same rows in the same run.
//
// Uses the server named by QUORVEX_TEST_HOST/PORT/USER/PASSWORD, or starts a sandbox server of its own.
#include "data/dir_mysql_connect.h"
#include "data/dir_mysql_query.h"
#include "data/dir_mysql_transact.h"
#include "bench/common/bench_server.h"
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

using bench::Exec;
using bench::RawConnect;
using bench::Server;

void Check(MYSQL* mysql, int rc, const std::string& what)
{
    if (rc != 0)
        throw std::runtime_error(what + ": " + MySqlApi.mysql_error(mysql));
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
        server = bench::FindServer();
        const std::string database = "quorvex_bench_driver";
        bench::PrepareBenchRows(server, database, kRows);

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
    bench::StopServer(server);
    return status;
}
