// Reading a 1,000,000-row, 6-column result (ints, varchars, a decimal, a datetime) through the result cursor
// driver, stored and streamed, beside the plain client-library loop over the same rows in the same run; for a
// stored result also the walk over its rows alone, once the client library holds them (timed over several
// walks); and many small statements, each answered at once, the same two ways, each of them three ways: without
// the program's wait hooks, with them as one user's command, and with a command per statement (the hooks are
// the program's own: its wait view, wired as the program wires it).
//
// Uses the server named by QUORVEX_TEST_HOST/PORT/USER/PASSWORD, or starts a sandbox server of its own.
#include "bench/common/bench_server.h"
#include "bench/common/timing.h"
#include "controls/server_wait_view.h"
#include "data/driver/dir_mysql_connect.h"
#include "data/driver/dir_mysql_query.h"
#include "data/driver/dir_mysql_transact.h"
#include "data/driver/mysql_api.h"
#include "data/driver/server_wait.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 1000000;
constexpr int kColumns = 6;
constexpr int kRounds = 5;
// QUORVEX_BENCH_STATEMENTS_ONLY set: only the small and the refused statements, in one round, so that a run
// under callgrind (--toggle-collect on the loops) counts their instructions in minutes.
bool StatementsOnly()
{
    static const bool only = std::getenv("QUORVEX_BENCH_STATEMENTS_ONLY") != nullptr;
    return only;
}
int Rounds()
{
    return StatementsOnly() ? 1 : kRounds;
}
// A stored result's rows are walked this many times (rewound in between) and one walk is counted: a walk
// takes some tens of milliseconds, which a single timing on a busy machine does not resolve.
constexpr int kStoredWalks = 20;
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

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The seconds of one loop: the statement up to its result (for a stored result, every row read into the
// client library), then walking the rows (once), and how many times they were walked.
struct Phases {
    double open = 0;
    double fetch = 0;
    int walks = 1;
};

Digest RawLoop(MYSQL* mysql, bool stored, bool asText, Phases& phases)
{
    const auto start = Clock::now();
    Check(mysql, MySqlApi.mysql_real_query(mysql, kSelect, std::char_traits<char>::length(kSelect)), kSelect);
    MYSQL_RES* result = stored ? MySqlApi.mysql_store_result(mysql) : MySqlApi.mysql_use_result(mysql);
    phases.open = Since(start);
    const auto walk = Clock::now();
    Digest digest;
    phases.walks = stored ? kStoredWalks : 1;
    for (int pass = 0; pass < phases.walks; ++pass) {
        if (pass > 0) {
            MySqlApi.mysql_data_seek(result, 0);
            digest = Digest();
        }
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
    }
    phases.fetch = Since(walk) / phases.walks;
    MySqlApi.mysql_free_result(result);
    return digest;
}

Digest CursorLoop(TDirMySqlQuery& query, bool stored, bool asText, Phases& phases)
{
    const auto start = Clock::now();
    query.StoreResult = stored ? 1 : 0;
    query.Sql = kSelect;
    query.Open();
    if (query.Status != TDirQueryStatus::Open)
        throw std::runtime_error("cursor open: " + query.GetErrorMsg());
    phases.open = Since(start);
    const auto walk = Clock::now();
    Digest digest;
    phases.walks = stored ? kStoredWalks : 1;
    for (int pass = 0; pass < phases.walks; ++pass) {
        if (pass > 0) {
            query.First();
            digest = Digest();
        }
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
    }
    phases.fetch = Since(walk) / phases.walks;
    query.Close();
    return digest;
}

// Many small statements, each answered at once: what the way a call waits for the server costs where it
// never has to wait long. One row of one column per statement, read and freed.
constexpr int kSmallStatements = 20000;
const char* const kSmallSelect = "SELECT 1";

// How the statements meet the program's side of waiting.
enum class THooks {
    None,        // no wait hooks: the calls wait without the program's turns
    OneCommand,  // the program's hooks, the whole loop one user's command
    PerStatement // the program's hooks, the command ended after each statement
};

const char* const kHooksNames[] = {"no wait hooks", "the program's hooks, one command",
                                   "the program's hooks, a command per statement"};

// The program's side of waiting as the program installs it (app/startup.cpp), without the status text: no
// QApplication runs here, so the view's turns return at once, as they do in a command that never waits long.
class TProgramWaitHooks {
public:
    explicit TProgramWaitHooks(THooks Hooks) : hooks_(Hooks)
    {
        if (Hooks == THooks::None) return;
        view_ = std::make_unique<TServerWaitView>(
            TServerWaitView::TStatusText{},
            TServerWaitView::TCommandHooks{[] { EndServerCommand(); }, []() -> std::shared_ptr<void> { return SuspendServerCommand(); },
                                           [](std::shared_ptr<void> Aside) {
                                               ResumeServerCommand(std::static_pointer_cast<TSetAsideServerCommand>(
                                                   std::move(Aside)));
                                           }});
        TServerWaitView* view = view_.get();
        SetServerWaitHooks(
            [view](const TServerWait& Wait) { return view->Pump(Wait.Seconds, Wait.Stopping, Wait.Depth); },
            [view](const TServerWait& Wait) { view->Done(Wait.Depth, Wait.Stopping); }, [view] { view->Began(); });
    }
    ~TProgramWaitHooks() { SetServerWaitHooks({}, {}, {}); }
    TProgramWaitHooks(const TProgramWaitHooks&) = delete;
    TProgramWaitHooks& operator=(const TProgramWaitHooks&) = delete;

    // Where the program's event loop would end the user's command: after each statement, read and freed, or
    // after the whole loop.
    void StatementDone() const
    {
        if (hooks_ == THooks::PerStatement) EndServerCommand();
    }
    void LoopDone() const
    {
        if (hooks_ == THooks::OneCommand) EndServerCommand();
    }

private:
    THooks hooks_;
    std::unique_ptr<TServerWaitView> view_;
};

[[gnu::noinline]] Digest RawSmallStatements(MYSQL* mysql, const TProgramWaitHooks& hooks)
{
    Digest digest;
    const unsigned long length = std::char_traits<char>::length(kSmallSelect);
    for (int i = 0; i < kSmallStatements; ++i) {
        Check(mysql, MySqlApi.mysql_real_query(mysql, kSmallSelect, length), kSmallSelect);
        MYSQL_RES* result = MySqlApi.mysql_store_result(mysql);
        while (MYSQL_ROW row = MySqlApi.mysql_fetch_row(result)) {
            digest.Add(row[0], MySqlApi.mysql_fetch_lengths(result)[0]);
            ++digest.rows;
        }
        MySqlApi.mysql_free_result(result);
        hooks.StatementDone();
    }
    hooks.LoopDone();
    return digest;
}

[[gnu::noinline]] Digest CursorSmallStatements(TDirMySqlQuery& query, const TProgramWaitHooks& hooks)
{
    Digest digest;
    query.StoreResult = 1;
    query.Sql = kSmallSelect;
    for (int i = 0; i < kSmallStatements; ++i) {
        query.Open();
        if (query.Status != TDirQueryStatus::Open)
            throw std::runtime_error("cursor open: " + query.GetErrorMsg());
        while (!query.Eof()) {
            digest.Add(query.FieldBuffer(0), static_cast<unsigned long>(query.FieldSize(0)));
            ++digest.rows;
            query.Next();
        }
        query.Close();
        hooks.StatementDone();
    }
    hooks.LoopDone();
    return digest;
}

// As many statements that the server refuses (a table it does not have): what the data layer's questions of a
// failure (its error, whether the connection was lost) cost beyond the client library's own answer.
const char* const kRefusedSelect = "SELECT id FROM no_such_table";

[[gnu::noinline]] Digest RawRefusals(MYSQL* mysql)
{
    Digest digest;
    const unsigned long length = std::char_traits<char>::length(kRefusedSelect);
    for (int i = 0; i < kSmallStatements; ++i) {
        if (MySqlApi.mysql_real_query(mysql, kRefusedSelect, length) == 0)
            throw std::runtime_error("the server took a statement it should refuse");
        const std::string error = MySqlApi.mysql_error(mysql);
        digest.Add(error.c_str(), static_cast<unsigned long>(error.size()));
        digest.rows += MySqlApi.mysql_errno(mysql) != 0;
    }
    return digest;
}

[[gnu::noinline]] Digest CursorRefusals(TDirMySqlQuery& query)
{
    Digest digest;
    query.Sql = kRefusedSelect;
    for (int i = 0; i < kSmallStatements; ++i) {
        query.Open();
        if (query.Status == TDirQueryStatus::Open) throw std::runtime_error("the cursor opened a refused statement");
        const std::string error = query.GetErrorMsg();
        digest.Add(error.c_str(), static_cast<unsigned long>(error.size()));
        digest.rows += !error.empty();
        query.Close();
    }
    return digest;
}

double Seconds(const std::function<Digest()>& loop, Digest& digest)
{
    const auto start = Clock::now();
    digest = loop();
    return Since(start);
}

using bench::Median;

// Which of the two goes first alternates from round to round, so that neither always finds the memory and the
// server as the other left them.
template <typename Raw, typename Cursor>
void InTurns(int Round, const Raw& RunRaw, const Cursor& RunCursor)
{
    if (Round % 2 == 0) {
        RunRaw();
        RunCursor();
    } else {
        RunCursor();
        RunRaw();
    }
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
        bench::PrepareBenchRows(server, database, StatementsOnly() ? 1 : kRows);

        MYSQL* rawConnection = RawConnect(server, database.c_str());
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

        std::printf("%d rows x %d columns, median of %d rounds (raw and cursor take turns going first)\n", kRows,
                    kColumns, Rounds());
        std::printf("%-48s %12s %12s %8s\n", "result", "raw C API s", "cursor s", "ratio");
        const auto report = [](const std::string& name, std::vector<double> raw, std::vector<double> cursor,
                               const char* target) {
            const double rawSeconds = Median(std::move(raw));
            const double cursorSeconds = Median(std::move(cursor));
            std::printf("%-48s %12.3f %12.3f %8.3f   %s\n", name.c_str(), rawSeconds, cursorSeconds,
                        cursorSeconds / rawSeconds, target);
        };
        for (bool asText : {false, true}) {
            if (StatementsOnly()) break;
            for (bool stored : {true, false}) {
                std::vector<double> rawTimes, cursorTimes, rawFetch, cursorFetch;
                Digest rawDigest;
                Digest cursorDigest;
                for (int round = 0; round < Rounds(); ++round) {
                    Phases raw;
                    Phases cursor;
                    // a whole loop with its rows walked once
                    const auto runRaw = [&] {
                        rawTimes.push_back(
                            Seconds([&] { return RawLoop(rawConnection, stored, asText, raw); }, rawDigest) -
                            raw.fetch * (raw.walks - 1));
                    };
                    const auto runCursor = [&] {
                        cursorTimes.push_back(
                            Seconds([&] { return CursorLoop(query, stored, asText, cursor); }, cursorDigest) -
                            cursor.fetch * (cursor.walks - 1));
                    };
                    InTurns(round, runRaw, runCursor);
                    rawFetch.push_back(raw.fetch);
                    cursorFetch.push_back(cursor.fetch);
                }
                if (!(rawDigest == cursorDigest) || rawDigest.rows != kRows)
                    throw std::runtime_error("the loops read different values");
                const std::string name = std::string(stored ? "stored" : "streamed") +
                                         (asText ? ", values as text" : ", value buffers");
                report(name, rawTimes, cursorTimes, "");
                // A stored result is read whole by the client library first (the same call on both sides, and
                // most of the time); walking its rows is the cursor's own work.
                if (stored)
                    report("  its rows walked", rawFetch, cursorFetch, asText ? "(target within 1.05x)" : "");
            }
        }
        {
            // The three ways take turns within each round, so that the machine's load meets them alike.
            constexpr THooks kWays[] = {THooks::None, THooks::OneCommand, THooks::PerStatement};
            std::vector<double> rawTimes[3], cursorTimes[3];
            for (int round = 0; round < Rounds(); ++round) {
                for (const THooks way : kWays) {
                    const auto w = static_cast<std::size_t>(way);
                    Digest rawDigest;
                    Digest cursorDigest;
                    const TProgramWaitHooks hooks(way);
                    const auto runRaw = [&] {
                        rawTimes[w].push_back(
                            Seconds([&] { return RawSmallStatements(rawConnection, hooks); }, rawDigest));
                    };
                    const auto runCursor = [&] {
                        cursorTimes[w].push_back(
                            Seconds([&] { return CursorSmallStatements(query, hooks); }, cursorDigest));
                    };
                    InTurns(round, runRaw, runCursor);
                    if (!(rawDigest == cursorDigest) || rawDigest.rows != kSmallStatements)
                        throw std::runtime_error("the small statements read different values");
                }
            }
            std::printf("%d small statements:\n", kSmallStatements);
            for (const THooks way : kWays) {
                const auto w = static_cast<std::size_t>(way);
                report(std::string("  ") + kHooksNames[w], rawTimes[w], cursorTimes[w], "");
            }
            const double plain = Median(rawTimes[0]);
            std::printf("  raw C API against no wait hooks: one command %.3fx, a command per statement %.3fx\n",
                        Median(rawTimes[1]) / plain, Median(rawTimes[2]) / plain);
        }
        {
            std::vector<double> rawTimes, cursorTimes;
            for (int round = 0; round < Rounds(); ++round) {
                Digest rawDigest;
                Digest cursorDigest;
                const TProgramWaitHooks hooks(THooks::OneCommand);
                InTurns(
                    round, [&] { rawTimes.push_back(Seconds([&] { return RawRefusals(rawConnection); }, rawDigest)); },
                    [&] { cursorTimes.push_back(Seconds([&] { return CursorRefusals(query); }, cursorDigest)); });
                hooks.LoopDone();
                if (rawDigest.rows != kSmallStatements || cursorDigest.rows != kSmallStatements)
                    throw std::runtime_error("a refused statement gave no error");
            }
            std::printf("%d refused statements (the program's hooks, one command):\n", kSmallStatements);
            report("  refused", rawTimes, cursorTimes, "");
        }
        transact.Close();
        Exec(rawConnection, "DROP DATABASE " + MySqlQuoteName(database));
        MySqlApi.mysql_close(rawConnection);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        status = 1;
    }
    bench::StopServer(server);
    return status;
}
