// Posting one short column of a row that holds a 50 MB text, on the sandbox server: the table window's
// road (Edit, the column set, Post) beside the reference measured in the same run: the very UPDATE statement
// that post sent, sent again through the client library (mysql_real_query) to an identical table in a
// database of its own. Two tables: one with a primary key (the statement names only the key) and one
// without (its WHERE must name the long value too, so the statement carries it once).
//
// Each round moves the short column from 0 to 1 or back; the statements of both directions are taken from
// two posts before the rounds, so the reference sends exactly what the post sent. The two take turns within
// each round; medians are printed with their ratio (target: the post within 1.2x of the statement).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/common/bench_server.h"
#include "bench/common/timing.h"
#include "data/driver/monitor.h"

namespace {

constexpr int kRounds = 7;
// 50 MiB: ten letters repeated, below the sandbox server's 64 MB packet limit also inside a WHERE clause.
constexpr int kRepeats = 5 * 1024 * 1024;
const std::string kOurs = "quorvex_bench_long_ours";
const std::string kReference = "quorvex_bench_long_ref";

void PrepareTables(const bench::Server& server, const std::string& database)
{
    MYSQL* mysql = bench::RawConnect(server, nullptr);
    bench::Exec(mysql, "DROP DATABASE IF EXISTS " + database);
    bench::Exec(mysql, "CREATE DATABASE " + database);
    bench::Exec(mysql, "USE " + database);
    bench::Exec(mysql, "CREATE TABLE keyed (id INT PRIMARY KEY, qty INT, body LONGTEXT) CHARSET utf8mb4");
    bench::Exec(mysql, "CREATE TABLE keyless (id INT, qty INT, body LONGTEXT) CHARSET utf8mb4");
    const std::string values = " VALUES (1, 0, REPEAT('abcdefghij', " + std::to_string(kRepeats) + "))";
    bench::Exec(mysql, "INSERT INTO keyed" + values);
    bench::Exec(mysql, "INSERT INTO keyless" + values);
    MySqlApi.mysql_close(mysql);
}

struct Figures {
    double ours;
    double reference;
    std::size_t statementBytes;
};

Figures Measure(const bench::Server& server, const std::string& table, MYSQL* reference)
{
    bench::BenchComponents c(server, kOurs, "SELECT * FROM " + table);
    c.query.RequestLive = true;
    c.query.Options.Exclude(doHourGlass);
    c.query.Open();
    TField* qty = c.query.FieldByName("qty");
    auto post = [&](int value) {
        c.query.Edit();
        qty->SetAsInteger(value);
        c.query.Post();
    };
    // the statements of both directions, as the post sends them
    std::string statements[2];
    {
        TZMySqlMonitor monitor;
        int next = 0;
        monitor.OnMonitorEvent = [&](const std::string& Sql, const std::string&) {
            if (Sql.rfind("UPDATE", 0) == 0 && next < 2)
                statements[next++] = Sql;
        };
        post(1);
        post(0);
        if (next != 2)
            throw std::runtime_error("the posts sent no UPDATE statement");
    }
    for (const std::string& statement : statements)
        bench::Exec(reference, statement);   // the reference table goes the same way, and warms up alike
    std::vector<double> ours, theirs;
    for (int round = 0; round < kRounds; ++round) {
        const int value = round % 2 == 0 ? 1 : 0;
        ours.push_back(bench::Seconds([&] { post(value); }));
        const std::string& statement = statements[round % 2];
        theirs.push_back(bench::Seconds([&] {
            if (MySqlApi.mysql_real_query(reference, statement.data(), statement.size()) != 0)
                throw std::runtime_error(MySqlApi.mysql_error(reference));
        }));
        if (MySqlApi.mysql_affected_rows(reference) != 1)
            throw std::runtime_error("the reference statement changed no row");
    }
    return {bench::Median(ours), bench::Median(theirs), statements[0].size()};
}

} // namespace

int main()
{
    const bench::Server server = bench::FindServer();
    int status = 0;
    try {
        LoadMySqlLibrary();
        PrepareTables(server, kOurs);
        PrepareTables(server, kReference);
        MYSQL* reference = bench::RawConnect(server, kReference.c_str());
        std::printf("post of one short column of a row holding %d MB of text (median of %d rounds)\n",
                    kRepeats * 10 >> 20, kRounds);
        for (const char* table : {"keyed", "keyless"}) {
            const Figures f = Measure(server, table, reference);
            std::printf("%-8s statement %9zu bytes   post %9.2f ms   mysql_real_query %9.2f ms   ratio %5.2fx "
                        "(target within 1.2x)\n",
                        table, f.statementBytes, f.ours * 1e3, f.reference * 1e3, f.ours / f.reference);
        }
        MySqlApi.mysql_close(reference);
        bench::DropBenchDatabase(server, kOurs);
        bench::DropBenchDatabase(server, kReference);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        status = 1;
    }
    bench::StopServer(server);
    return status;
}
