// The SQL analysis of a saved query as opening it runs it (the statement split, the SELECT split and, with a
// link condition, the SELECT composed again; the FROM tables), over a `SELECT ... UNION ALL ...` of 1 MB to
// 100 MB, beside the reference measured in the same run: one scan of the same text with the editor's
// tokenizer (the highlighter walked over every line, tokens classified). The goal: the analysis within
// twice the reference at every size, so that its time grows with the text and not with its square.
//
// The analysis writes texts as long as the query (the joined lines, the parts, the composed statement); the
// first write to each fresh page of them is the machine's cost, not the analysis's, and on a virtual
// machine it can exceed the whole scan. So the analysis is timed twice: on fresh memory, and again on
// memory already touched by a warm-up run (large freed blocks kept and handed out again).
//
// Usage: sql_parser_bench [--quick]   (--quick stops at 10 MB)
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/reused_memory.h"
#include "bench/common/timing.h"
#include "bench/common/token_scan.h"
#include "data/engine/sql_parser.h"
#include "editor/custom_edit.h"
#include "editor/mysql_highlighter.h"
#include "platform/core/string_list.h"

namespace {

// A saved query of about `bytes` bytes: SELECTs joined by UNION ALL, each with a quoted text, a comment and
// its own ORDER BY, one per line pair.
std::string UnionQuery(std::size_t bytes)
{
    std::string sql;
    sql.reserve(bytes + 256);
    for (int i = 0; sql.size() < bytes; ++i) {
        if (i > 0) sql += "\r\nUNION ALL\r\n";
        sql += "SELECT i.id, i.name, 'it''s -- no comment' AS note, i.price * 1.25 AS gross FROM items i "
               "JOIN groups g ON g.id = i.group_id WHERE i.id = " + std::to_string(i) + " /* member */ ORDER BY 1";
    }
    return sql;
}

struct TAnalysis {
    double seconds = 0;
    std::size_t prepared = 0;
    std::size_t tables = 0;
};

// The analysis by a parser of its own: prepared as the open does, then with a link condition as a detail
// dataset does.
TAnalysis Analyse(const TStringList& lines)
{
    TSqlParser parser(nullptr);
    parser.SetSql(lines);
    TAnalysis result;
    result.seconds = bench::Seconds([&] {
        result.prepared = parser.GetPreparedSql().size();
        parser.ExtraWhere = "i.group_id = 7";
        result.prepared += parser.GetPreparedSql().size();
        parser.ExtraWhere.clear();
        std::vector<std::string> names, aliases;
        ExtractTables(parser.Parts().From, names, aliases);
        result.tables = names.size();
    });
    return result;
}

void Measure(std::size_t megabytes)
{
    const std::string sql = UnionQuery(megabytes * 1024 * 1024);
    TStringList lines;
    lines.SetText(sql);

    const TAnalysis fresh = Analyse(lines);
    bench::reused_memory::KeepLargeBlocks(true);
    Analyse(lines);  // the warm-up that leaves its blocks behind
    const TAnalysis touched = Analyse(lines);
    bench::reused_memory::KeepLargeBlocks(false);

    TzvCustomEdit edit;
    edit.SetText(sql);
    TlbMySqlSyn syn;
    std::size_t tokens = 0;
    const double reference = bench::Seconds([&] { tokens = bench::ScanTokens(edit, syn); });
    std::printf("%4zu MB  analysis %7.3f s, on touched memory %7.3f s   reference: editor token scan %7.3f s "
                "(%5.1f MB/s, %zu tokens)   analysis / scan %5.2fx, on touched memory %5.2fx   "
                "[%zu bytes prepared, %zu tables]\n",
                megabytes, fresh.seconds, touched.seconds, reference, double(megabytes) / reference, tokens,
                fresh.seconds / reference, touched.seconds / reference, fresh.prepared, fresh.tables);
}

}  // namespace

int main(int argc, char** argv)
{
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    std::printf("SQL analysis of a saved UNION ALL query (goal: at most 2x one editor token scan of its text)\n");
    for (const std::size_t mb : {1u, 2u, 4u, 10u, 100u}) {
        if (quick && mb > 10)
            break;
        Measure(mb);
    }
    return 0;
}
