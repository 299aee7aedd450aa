// The grid's export of 1,000,000 rows (or the count given as the first argument) x 6 columns (the benchmark
// table) to a delimited file, beside the mariadb client writing the same rows with --batch in the same run
// (target: within 2x of the client), both timed from the query on: the query's open with its fetch, then
// the export; and the memory the export adds to the process over the fetched rows (target: flat, no copy
// of the whole text).
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/common/bench_server.h"
#include "data/components/mysql_database.h"
#include "data/components/mysql_dataset.h"
#include "data/components/mysql_transact.h"
#include "data/driver/mysql_api.h"
#include "grids/qv_ex_rx_db_grid.h"
#include "platform/db/data_source.h"
#include "platform/ui/dialogs.h"

namespace {

constexpr int kDefaultRows = 1000000;
const char* const kDatabase = "quorvex_bench_export";
using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// A memory figure of the process in MB ("VmRSS:" now, "VmHWM:" the peak since the last reset).
double StatusMb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::atof(line.c_str() + std::strlen(key)) / 1024.0;
    return 0;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

long FileSize(const std::string& name)
{
    std::ifstream f(name, std::ios::binary | std::ios::ate);
    return f ? long(f.tellg()) : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // an optional first argument gives a smaller row count for a quick run
    const int kRows = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRows;
    LoadMySqlLibrary();
    const bench::Server server = bench::FindServer();
    bench::PrepareBenchRows(server, kDatabase, kRows);
    {
        bench::BenchComponents components(server, kDatabase, "SELECT * FROM bench_rows ORDER BY id");
        TZMySqlQuery& query = components.query;
        TDataSource source;
        source.SetDataSet(&query);
        TQvExRxDBGrid grid;
        grid.resize(800, 600);
        grid.SetDataSource(&source);

        const std::string ours = "/tmp/quorvex_export_bench_ours.dat";
        const std::string theirs = "/tmp/quorvex_export_bench_client.dat";
        Dialogs().SetScripted(true);  // the closing "Exported To File" message must not wait for a click
        const auto t0 = Clock::now();
        query.Open();
        const auto fetched = Clock::now();
        const double before = StatusMb("VmRSS:");
        ResetPeak();
        grid.ExportGrid(ours);
        const auto t1 = Clock::now();
        const double peak = StatusMb("VmHWM:");
        std::printf("Grid export of %d rows x %d columns\n\n", kRows, query.FieldCount());

        const std::string command = "mariadb --no-defaults --batch --skip-column-names -h " + server.host + " -P " +
                                    std::to_string(server.port) + " -u " + server.user + " -p'" + server.password +
                                    "' " + kDatabase + " -e 'SELECT * FROM bench_rows ORDER BY id' > " + theirs;
        const auto r0 = Clock::now();
        const int rc = std::system(command.c_str());
        const auto r1 = Clock::now();
        std::printf("%-30s ours %7.2f s (%ld bytes; query %.2f s + export %.2f s) | reference (mariadb --batch) "
                    "%7.2f s (%ld bytes, rc %d)  ratio %.2f (target <= 2)\n",
                    "query and export", Seconds(t0, t1), FileSize(ours), Seconds(t0, fetched), Seconds(fetched, t1),
                    Seconds(r0, r1), FileSize(theirs), rc, Seconds(t0, t1) / Seconds(r0, r1));
        std::printf("%-30s peak %+.1f MB over the %.1f MB resident before the export\n", "memory", peak - before,
                    before);
        std::remove(ours.c_str());
        std::remove(theirs.c_str());
    }
    bench::DropBenchDatabase(server, kDatabase);
    bench::StopServer(server);
    return 0;
}
