// One keystroke of the find dialog's incremental search over 1,000,000 records of a live table, on both of
// its paths, beside a hand loop over the same values in the same run:
//   lookup path  SearchRecord from the first record, "From begining", no pattern (the dataset's Locate),
//                beside a loop that upper-cases each value and compares its beginning;
//   scan path    the same keystroke with a pattern (record by record through the dataset),
//                beside a loop that matches each upper-cased value against the same pattern.
// The searched code is on the last record, so every keystroke reads the whole table.
//
// Uses the server named by QUORVEX_TEST_HOST/PORT/USER/PASSWORD, or starts a sandbox server of its own.
#include "bench/common/bench_server.h"
#include "data/components/mysql_database.h"
#include "data/components/mysql_dataset.h"
#include "data/components/mysql_transact.h"
#include "data/text/wildcard.h"
#include "grids/dialogs/find_dialog.h"
#include "platform/core/sysutils.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 1000000;
const char* const kDatabase = "quorvex_bench_find";
const std::string kText = "c1000000";  // typed in lower case: the search does not regard case

TZMySqlQuery* query = nullptr;
std::vector<std::string> codes;  // the same values, for the hand loops

void LookupPath(benchmark::State& state)
{
    for (auto _ : state) {
        const bool found = SearchRecord(query, "code", kText, spAll, lsPartialStart, false, false, false);
        if (!found) throw std::runtime_error("lookup path missed");
    }
}

void HandPrefixLoop(benchmark::State& state)
{
    for (auto _ : state) {
        const std::string wanted = AnsiUpperCase(kText);
        size_t at = 0;
        for (; at < codes.size(); ++at)
            if (AnsiUpperCase(codes[at]).compare(0, wanted.size(), wanted) == 0) break;
        benchmark::DoNotOptimize(at);
        if (at == codes.size()) throw std::runtime_error("hand loop missed");
    }
}

void ScanPath(benchmark::State& state)
{
    for (auto _ : state) {
        const bool found = SearchRecord(query, "code", kText, spAll, lsPartialStart, true, false, false);
        if (!found) throw std::runtime_error("scan path missed");
    }
}

void HandPatternLoop(benchmark::State& state)
{
    for (auto _ : state) {
        const std::string pattern = AnsiUpperCase(kText) + "*";
        size_t at = 0;
        for (; at < codes.size(); ++at)
            if (WildcardMatch(pattern, AnsiUpperCase(codes[at]))) break;
        benchmark::DoNotOptimize(at);
        if (at == codes.size()) throw std::runtime_error("hand loop missed");
    }
}

// Keeps each benchmark's time per keystroke for the comparison printed at the end.
class Capture : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) ms[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    bench::Server server;
    int status = 0;
    try {
        LoadMySqlLibrary();
        server = bench::FindServer();
        bench::PrepareBenchRows(server, kDatabase, kRows);
        bench::BenchComponents components(server, kDatabase, "SELECT id, code FROM bench_rows ORDER BY id");
        TZMySqlQuery& q = components.query;
        q.Open();
        query = &q;
        codes.reserve(kRows);
        for (q.First(); !q.Eof(); q.Next()) codes.push_back(q.FieldByName("code")->AsString());
        if (int(codes.size()) != kRows) throw std::runtime_error("not every row was read");

        benchmark::Initialize(&argc, argv);
        const int iterations = 5;
        benchmark::RegisterBenchmark("lookup_path", LookupPath)->Unit(benchmark::kMillisecond)->Iterations(iterations);
        benchmark::RegisterBenchmark("hand_prefix_loop", HandPrefixLoop)->Unit(benchmark::kMillisecond)->Iterations(iterations);
        benchmark::RegisterBenchmark("scan_path", ScanPath)->Unit(benchmark::kMillisecond)->Iterations(iterations);
        benchmark::RegisterBenchmark("hand_pattern_loop", HandPatternLoop)->Unit(benchmark::kMillisecond)->Iterations(iterations);
        Capture reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        auto ms = [&](const char* name) { return reporter.ms[std::string(name) + "/iterations:5"]; };
        std::printf("\none keystroke over %d records (match on the last one), ms per keystroke:\n", kRows);
        std::printf("  lookup path %9.1f   hand prefix loop  %9.1f   ratio %5.2f\n", ms("lookup_path"),
                    ms("hand_prefix_loop"), ms("lookup_path") / ms("hand_prefix_loop"));
        std::printf("  scan path   %9.1f   hand pattern loop %9.1f   ratio %5.2f\n", ms("scan_path"),
                    ms("hand_pattern_loop"), ms("scan_path") / ms("hand_pattern_loop"));
        q.Close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "find_bench: %s\n", e.what());
        status = 1;
    }
    try {
        bench::DropBenchDatabase(server, kDatabase);
    } catch (...) {
    }
    bench::StopServer(server);
    return status;
}
