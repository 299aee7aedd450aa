// Opening a 1,000,000-row, 6-column table as a TZMySqlQuery (every row fetched into records), stored and
// streamed, beside the plain client-library loop (mysql_store_result / mysql_use_result + fetch) over the
// same rows in the same run: time ratio, and peak memory per row of each measured in a child process.
//
// Uses the server named by QUORVEX_TEST_HOST/PORT/USER/PASSWORD, or starts a sandbox server of its own.
#include "bench/common/bench_server.h"
#include "data/mysql_api.h"
#include "data/mysql_database.h"
#include "data/mysql_dataset.h"
#include "data/mysql_transact.h"

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 1000000;
constexpr int kRounds = 3;
const char* const kSelect = "SELECT id, qty, code, label, price, stamp FROM bench_rows";
const char* const kDatabase = "quorvex_bench_dataset";

using bench::Exec;
using bench::RawConnect;
using bench::Server;

// Rows read; every loop touches each value so that none can skip reading.
int RawLoop(MYSQL* mysql, bool stored)
{
    if (MySqlApi.mysql_real_query(mysql, kSelect, std::char_traits<char>::length(kSelect)) != 0)
        throw std::runtime_error(MySqlApi.mysql_error(mysql));
    MYSQL_RES* result = stored ? MySqlApi.mysql_store_result(mysql) : MySqlApi.mysql_use_result(mysql);
    int rows = 0;
    unsigned long long bytes = 0;
    while (MYSQL_ROW row = MySqlApi.mysql_fetch_row(result)) {
        const unsigned long* lengths = MySqlApi.mysql_fetch_lengths(result);
        for (int c = 0; c < 6; ++c)
            bytes += row[c] != nullptr ? lengths[c] : 0;
        ++rows;
    }
    MySqlApi.mysql_free_result(result);
    return bytes > 0 ? rows : 0;
}

struct Components {
    explicit Components(const Server& server)
    {
        database.SetHost(server.host);
        database.SetPort(std::to_string(server.port));
        database.SetLogin(server.user);
        database.SetPassword(server.password);
        database.SetDatabase(kDatabase);
        transaction.SetDatabase(&database);
        database.SetConnected(true);
        query.SetDatabase(&database);
        query.SetTransaction(&transaction);
        query.Options = {doQueryAllRecords};
        query.Sql().Add(kSelect);
    }
    TZMySqlDatabase database;
    TZMySqlTransact transaction;
    TZMySqlQuery query;
};

// Opens with every row fetched into records; the dataset stays open for `whileOpen`, then closes.
int DatasetLoop(Components& c, bool stored, const std::function<void()>& whileOpen = {})
{
    if (stored)
        c.query.ExtraOptions.Include(moStoreResult);
    else
        c.query.ExtraOptions.Exclude(moStoreResult);
    c.query.Open();
    const int rows = c.query.SqlBuffer().Count();
    if (whileOpen)
        whileOpen();
    c.query.Close();
    return rows;
}

double Seconds(const std::function<int()>& loop, int& rows)
{
    const auto start = std::chrono::steady_clock::now();
    rows = loop();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

long StatusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}

// Peak resident growth in bytes while `work` runs, measured in a child process with a fresh heap view.
double PeakBytes(const std::function<void()>& work)
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe");
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        double grown = -1;
        try {
            malloc_trim(0);
            std::ofstream("/proc/self/clear_refs") << "5";   // resets the peak (VmHWM) to the present size
            const long before = StatusKb("VmRSS");
            work();
            grown = static_cast<double>(StatusKb("VmHWM") - before) * 1024.0;
        } catch (...) {
        }
        (void)!write(fds[1], &grown, sizeof grown);
        _exit(0);
    }
    close(fds[1]);
    double grown = -1;
    (void)!read(fds[0], &grown, sizeof grown);
    close(fds[0]);
    waitpid(child, nullptr, 0);
    return grown;
}

} // namespace

int main()
{
    Server server;
    int status = 0;
    try {
        LoadMySqlLibrary();
        server = bench::FindServer();
        bench::PrepareBenchRows(server, kDatabase, kRows);

        // The reference for memory: the raw stored result's bytes (a streamed raw loop holds one row).
        const double rawResultBytes = PeakBytes([&] {
            MYSQL* mysql = RawConnect(server, kDatabase);
            RawLoop(mysql, true);
            MySqlApi.mysql_close(mysql);
        });
        std::printf("%d rows x 6 columns, median of %d rounds (raw and dataset alternate); memory is peak\n"
                    "resident growth against the raw stored result's %.1f bytes per row\n",
                    kRows, kRounds, rawResultBytes / kRows);
        std::printf("%-10s %12s %12s %8s %14s %14s %8s\n", "result", "raw C API s", "dataset s", "ratio",
                    "raw B/row", "dataset B/row", "ratio");
        for (bool stored : {true, false}) {
            MYSQL* raw = RawConnect(server, kDatabase);
            Components components(server);
            std::vector<double> rawTimes;
            std::vector<double> datasetTimes;
            int rawRows = 0;
            int datasetRows = 0;
            for (int round = 0; round < kRounds; ++round) {
                rawTimes.push_back(Seconds([&] { return RawLoop(raw, stored); }, rawRows));
                datasetTimes.push_back(Seconds([&] { return DatasetLoop(components, stored); }, datasetRows));
            }
            if (rawRows != kRows || datasetRows != kRows)
                throw std::runtime_error("the loops read different row counts");
            MySqlApi.mysql_close(raw);

            const double rawPeak = PeakBytes([&] {
                MYSQL* mysql = RawConnect(server, kDatabase);
                RawLoop(mysql, stored);
                MySqlApi.mysql_close(mysql);
            });
            const double datasetPeak = PeakBytes([&] {
                Components c(server);
                DatasetLoop(c, stored);
            });
            const double rawSeconds = Median(rawTimes);
            const double datasetSeconds = Median(datasetTimes);
            std::printf("%-10s %12.3f %12.3f %8.3f %14.1f %14.1f %8.2f\n", stored ? "stored" : "streamed",
                        rawSeconds, datasetSeconds, datasetSeconds / rawSeconds, rawPeak / kRows,
                        datasetPeak / kRows, datasetPeak / rawResultBytes);
        }
        bench::DropBenchDatabase(server, kDatabase);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        status = 1;
    }
    bench::StopServer(server);
    return status;
}
