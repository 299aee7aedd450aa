// Opening a 1,000,000-row, 6-column table (and the same with a seventh, TEXT column) as a TZMySqlQuery
// (every row fetched into records), stored and streamed, beside the plain client-library loop
// (mysql_store_result / mysql_use_result + fetch) over the same rows in the same run: wall time and the
// client's CPU time, each as a ratio, and peak memory per row of each measured in a child process. A stored
// dataset that fetches every row at open reads them off the connection as they come; its reference stays the
// raw stored result, which is what such an open stands for.
//
// Uses the server named by QUORVEX_TEST_HOST/PORT/USER/PASSWORD, or starts a sandbox server of its own.
#include "bench/common/bench_server.h"
#include "bench/common/timing.h"
#include "data/components/mysql_database.h"
#include "data/components/mysql_dataset.h"
#include "data/components/mysql_transact.h"
#include "data/driver/mysql_api.h"

#include <malloc.h>
#include <time.h>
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
constexpr int kRounds = 5;
const char* const kDatabase = "quorvex_bench_dataset";
std::string currentSelect;  // the statement of the table being measured

using bench::Exec;
using bench::RawConnect;
using bench::Server;

// Rows read; every loop touches each value so that none can skip reading.
int RawLoop(MYSQL* mysql, bool stored)
{
    if (MySqlApi.mysql_real_query(mysql, currentSelect.data(), currentSelect.size()) != 0)
        throw std::runtime_error(MySqlApi.mysql_error(mysql));
    MYSQL_RES* result = stored ? MySqlApi.mysql_store_result(mysql) : MySqlApi.mysql_use_result(mysql);
    const int columns = static_cast<int>(MySqlApi.mysql_num_fields(result));
    int rows = 0;
    unsigned long long bytes = 0;
    while (MYSQL_ROW row = MySqlApi.mysql_fetch_row(result)) {
        const unsigned long* lengths = MySqlApi.mysql_fetch_lengths(result);
        for (int c = 0; c < columns; ++c)
            bytes += row[c] != nullptr ? lengths[c] : 0;
        ++rows;
    }
    MySqlApi.mysql_free_result(result);
    return bytes > 0 ? rows : 0;
}

struct Components : bench::BenchComponents {
    explicit Components(const Server& server) : BenchComponents(server, kDatabase, currentSelect) {}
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

double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Wall seconds of the loop; its CPU seconds in this (the client's) process go to `cpu`.
double Seconds(const std::function<int()>& loop, int& rows, double& cpu)
{
    const double cpuStart = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    rows = loop();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu = CpuSeconds() - cpuStart;
    return wall;
}

using bench::Median;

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

// Runs `work` in a child process and hands back the doubles it reports. Every measured round runs this way,
// so that each loop starts from the same heap: run in turns in one process, a loop would find the memory
// that the other one had just freed already mapped, and its figure would depend on which ran before it.
std::vector<double> InChild(int count, const std::function<std::vector<double>()>& work)
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe");
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        std::vector<double> values(static_cast<std::size_t>(count), -1.0);
        try {
            values = work();
        } catch (...) {
        }
        (void)!write(fds[1], values.data(), sizeof(double) * values.size());
        _exit(0);
    }
    close(fds[1]);
    std::vector<double> values(static_cast<std::size_t>(count), -1.0);
    (void)!read(fds[0], values.data(), sizeof(double) * values.size());
    close(fds[0]);
    waitpid(child, nullptr, 0);
    return values;
}

// Peak resident growth in bytes while `work` runs, measured in a child process with a fresh heap view.
double PeakBytes(const std::function<void()>& work)
{
    return InChild(1, [&] {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";   // resets the peak (VmHWM) to the present size
        const long before = StatusKb("VmRSS");
        work();
        return std::vector<double>{static_cast<double>(StatusKb("VmHWM") - before) * 1024.0};
    })[0];
}

// One timed round in a child process, connected before the clock starts: {wall s, CPU s, rows}.
std::vector<double> TimedRound(const Server& server, bool dataset, bool stored)
{
    return InChild(3, [&] {
        int rows = 0;
        double cpu = 0;
        double wall = 0;
        if (dataset) {
            Components components(server);
            wall = Seconds([&] { return DatasetLoop(components, stored); }, rows, cpu);
        } else {
            MYSQL* raw = RawConnect(server, kDatabase);
            wall = Seconds([&] { return RawLoop(raw, stored); }, rows, cpu);
            MySqlApi.mysql_close(raw);
        }
        return std::vector<double>{wall, cpu, static_cast<double>(rows)};
    });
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

        {
            // the same rows with a TEXT column of a few dozen bytes
            MYSQL* mysql = RawConnect(server, kDatabase);
            Exec(mysql, "DROP TABLE IF EXISTS bench_text");
            Exec(mysql, "CREATE TABLE bench_text (id INT PRIMARY KEY, qty INT, code VARCHAR(12), label VARCHAR(40),"
                        " price DECIMAL(12,2), stamp DATETIME, note TEXT) ENGINE=InnoDB");
            Exec(mysql, "INSERT INTO bench_text SELECT id, qty, code, label, price, stamp,"
                        " CONCAT('a note of some length about row ', id) FROM bench_rows");
            MySqlApi.mysql_close(mysql);
        }
        std::printf("%d rows, median of %d rounds (raw and dataset alternate, each round in a fresh child process);\n"
                    "CPU is the client process's;\n"
                    "memory is peak resident growth, its ratio against the raw stored result's bytes\n",
                    kRows, kRounds);
        std::printf("%-16s %9s %9s %7s | %9s %9s %7s | %9s %9s %7s\n", "result", "raw s", "dataset s", "ratio",
                    "raw CPU", "ds CPU", "ratio", "raw B/row", "ds B/row", "ratio");
        for (const char* table : {"bench_rows", "bench_text"}) {
            const bool text = std::string(table) == "bench_text";
            currentSelect = std::string("SELECT id, qty, code, label, price, stamp") + (text ? ", note" : "") + " FROM " + table;
            // The reference for memory: the raw stored result's bytes (a streamed raw loop holds one row).
            const double rawResultBytes = PeakBytes([&] {
                MYSQL* mysql = RawConnect(server, kDatabase);
                RawLoop(mysql, true);
                MySqlApi.mysql_close(mysql);
            });
            for (bool stored : {true, false}) {
                std::vector<double> rawTimes, datasetTimes, rawCpu, datasetCpu;
                for (int round = 0; round < kRounds; ++round) {
                    const std::vector<double> raw = TimedRound(server, false, stored);
                    const std::vector<double> dataset = TimedRound(server, true, stored);
                    if (raw[2] != kRows || dataset[2] != kRows)
                        throw std::runtime_error("the loops read different row counts");
                    rawTimes.push_back(raw[0]);
                    rawCpu.push_back(raw[1]);
                    datasetTimes.push_back(dataset[0]);
                    datasetCpu.push_back(dataset[1]);
                }

                const double rawPeak = PeakBytes([&] {
                    MYSQL* mysql = RawConnect(server, kDatabase);
                    RawLoop(mysql, stored);
                    MySqlApi.mysql_close(mysql);
                });
                const double datasetPeak = PeakBytes([&] {
                    Components c(server);
                    DatasetLoop(c, stored);
                });
                const std::string label = std::string(stored ? "stored" : "streamed") + (text ? " +TEXT" : "");
                std::printf("%-16s %9.3f %9.3f %7.2f | %9.3f %9.3f %7.2f | %9.1f %9.1f %7.2f\n", label.c_str(),
                            Median(rawTimes), Median(datasetTimes), Median(datasetTimes) / Median(rawTimes),
                            Median(rawCpu), Median(datasetCpu), Median(datasetCpu) / Median(rawCpu), rawPeak / kRows,
                            datasetPeak / kRows, datasetPeak / rawResultBytes);
            }
        }
        // A streamed dataset builds a record per row where the raw loop only reads it: its ratio is shown,
        // not judged (the streamed cursor itself is measured by data_driver_bench).
        std::printf("targets: stored wall <= 1.2x, client CPU <= 1.5x, memory <= 1.5x the raw stored result\n");
        bench::DropBenchDatabase(server, kDatabase);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        status = 1;
    }
    bench::StopServer(server);
    return status;
}
