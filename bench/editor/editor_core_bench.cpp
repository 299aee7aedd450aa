// Editor core figures: loading SQL with a full highlighter scan (throughput and peak memory against
// the file size), and the latency of single commands at the top, middle and end of a long text.
// Each figure is printed beside a raw reference measured in the same run.
//
// Usage: editor_core_bench [--quick]   (--quick skips the 100 MB file)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bench/common/token_scan.h"
#include "editor/custom_edit.h"
#include "editor/mysql_highlighter.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

long StatusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0)
            return std::atol(line.c_str() + n + 1);
    return 0;
}

// Generated SQL: table definitions, multi-row INSERTs with strings and numbers, and comments.
std::string GenerateSql(std::size_t bytes, unsigned seed, bool blockComments = true)
{
    std::mt19937 random(seed);
    std::string sql;
    sql.reserve(bytes + 4096);
    int table = 0;
    while (sql.size() < bytes) {
        ++table;
        sql += "-- table " + std::to_string(table) + "\n";
        if (blockComments)
            sql += "/* generated structure and data of t" + std::to_string(table) + " */\n";
        sql += "CREATE TABLE `t" + std::to_string(table) + "` (\n"
               "  `id` INT NOT NULL AUTO_INCREMENT,\n"
               "  `name` VARCHAR(64) DEFAULT NULL,\n"
               "  `price` DECIMAL(10,2) NOT NULL DEFAULT '0.00',\n"
               "  `created` DATETIME NOT NULL,\n"
               "  PRIMARY KEY (`id`)\n"
               ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;\n"
               "# rows\n";
        sql += "INSERT INTO `t" + std::to_string(table) + "` (`id`, `name`, `price`, `created`) VALUES\n";
        for (int row = 0; row < 40; ++row) {
            sql += "  (" + std::to_string(row + 1) + ", 'name " + std::to_string(random() % 100000) + " it''s', " +
                   std::to_string(random() % 10000) + "." + std::to_string(random() % 100) + ", '2026-12-" +
                   std::to_string(10 + random() % 18) + " 10:20:30')";
            sql += row == 39 ? ";\n" : ",\n";
        }
        sql += "SELECT name, price * 1.25 AS gross FROM t" + std::to_string(table) +
               " WHERE price >= 10.5e2 AND name LIKE \"%x%\" ORDER BY 2 DESC LIMIT 10;\n\n";
    }
    return sql;
}

std::string SingleLineInsert(std::size_t bytes)
{
    std::string sql = "INSERT INTO `big` (`id`, `label`, `amount`) VALUES ";
    sql.reserve(bytes + 64);
    for (int row = 1; sql.size() < bytes; ++row)
        sql += "(" + std::to_string(row) + ", 'label " + std::to_string(row * 7) + "', " + std::to_string(row % 997) +
               ".50),";
    sql.back() = ';';
    sql += "\n";
    return sql;
}

std::string WriteTemp(const std::string& name, const std::string& text)
{
    const std::string path = "/tmp/quorvex_editor_bench_" + std::to_string(getpid()) + "_" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Reference: the file read into memory with plain read() calls and split into lines with memchr (the
// start of every line kept), the least that any loader of a text as lines does. Lines found go to Lines.
double ReferenceRead(const std::string& path, std::size_t& Lines)
{
    const auto start = Clock::now();
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return 0;
    struct stat st {};
    fstat(fd, &st);
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    std::unique_ptr<char[]> buffer(new char[size + 1]);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = read(fd, buffer.get() + got, size - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    std::vector<std::size_t> starts;
    const char* const begin = buffer.get();
    const char* const end = begin + got;
    for (const char* p = begin; p < end;) {
        starts.push_back(static_cast<std::size_t>(p - begin));
        const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        p = lf != nullptr ? static_cast<const char*>(lf) + 1 : end;
    }
    Lines = starts.size();
    return Seconds(start, Clock::now());
}

std::string SelfPath()
{
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string("editor_core_bench");
}

// Child mode: the reference in a fresh process, where every page is touched for the first time as it is
// for the load.
int ReadChild(const char* path)
{
    std::size_t lines = 0;
    const double seconds = ReferenceRead(path, lines);
    std::printf("%.6f %zu\n", seconds, lines);
    return 0;
}

using bench::ScanTokens;

// Child mode: one load in a fresh process, so that its peak resident size belongs to the load alone.
// The load brings every line's range up to date; the scan then reads every token of every line (a text
// of one line included), so the figure covers all the text's bytes.
int LoadChild(const char* path)
{
    const long baseKb = StatusKb("VmRSS:");
    TlbMySqlSyn syn;
    TzvCustomEdit edit;
    edit.SetHighLighter(&syn);
    const auto start = Clock::now();
    edit.Lines().LoadFromFile(path);
    const auto loaded = Clock::now();
    const std::size_t tokens = ScanTokens(edit, syn);
    const auto scanned = Clock::now();
    std::printf("%.6f %.6f %ld %d %zu\n", Seconds(start, scanned), Seconds(loaded, scanned), StatusKb("VmHWM:") - baseKb,
                edit.LineCount(), tokens);
    return 0;
}

void LoadAndScan(const char* label, const std::string& text)
{
    const std::string path = WriteTemp("load.sql", text);
    const double mb = static_cast<double>(text.size()) / (1024.0 * 1024.0);
    std::vector<double> reference, total, scan;
    long peakKb = 0;
    int lines = 0;
    std::size_t tokens = 0;
    for (int run = 0; run < 5; ++run) {
        if (FILE* child = popen((SelfPath() + " --read '" + path + "'").c_str(), "r")) {
            double seconds = 0;
            if (std::fscanf(child, "%lf", &seconds) == 1)
                reference.push_back(seconds);
            pclose(child);
        }
        const std::string command = SelfPath() + " --load '" + path + "'";
        FILE* child = popen(command.c_str(), "r");
        double took = 0, scanned = 0;
        long kb = 0;
        if (!child || std::fscanf(child, "%lf %lf %ld %d %zu", &took, &scanned, &kb, &lines, &tokens) != 5) {
            std::printf("  !! %s: the load child failed\n", label);
            if (child)
                pclose(child);
            break;
        }
        pclose(child);
        total.push_back(took);
        scan.push_back(scanned);
        peakKb = std::max(peakKb, kb);
    }
    std::remove(path.c_str());
    if (total.empty() || reference.empty())
        return;
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double best = median(total);
    std::printf("%-26s %6.1f MB %8d lines %9zu tokens | load+scan %6.1f MB/s, token scan alone %6.1f MB/s "
                "(reference: read()+memchr line split %6.1f MB/s; load+scan takes %.2fx it) | peak %6.1f MB = %.2fx file\n",
                label, mb, lines, tokens, mb / best, mb / median(scan), mb / median(reference),
                best / median(reference), peakKb / 1024.0, peakKb / 1024.0 / mb);
}

// Scan alone: every line through the highlighter, tokens classified (what painting asks for).
void TokenScan(const std::string& text)
{
    TzvCustomEdit edit;
    edit.SetText(text);
    TlbMySqlSyn syn;
    double best = 1e9;
    std::size_t tokens = 0;
    for (int run = 0; run < 3; ++run) {
        const auto start = Clock::now();
        tokens = ScanTokens(edit, syn);
        best = std::min(best, Seconds(start, Clock::now()));
    }
    // Reference: one pass over the same bytes that only classifies characters.
    const auto start = Clock::now();
    std::size_t letters = 0;
    for (int i = 0; i < edit.LineCount(); ++i)
        for (const char* p = edit.Lines().CStr(i); *p; ++p)
            letters += (*p | 32) >= 'a' && (*p | 32) <= 'z';
    const double reference = Seconds(start, Clock::now());
    const double mb = static_cast<double>(text.size()) / (1024.0 * 1024.0);
    std::printf("token scan with keyword lookup: %7.1f MB/s, %zu tokens (byte-class pass reference %7.1f MB/s, %zu)\n",
                mb / best, tokens, mb / reference, letters);
}

struct Latency {
    double meanUs = 0;
    double maxUs = 0;
};

template <class F>
Latency Measure(int repeats, F&& step)
{
    Latency result;
    double total = 0;
    for (int i = 0; i < repeats; ++i) {
        const auto start = Clock::now();
        step(i);
        const double us = Seconds(start, Clock::now()) * 1e6;
        total += us;
        result.maxUs = std::max(result.maxUs, us);
    }
    result.meanUs = total / repeats;
    return result;
}

void CommandLatency(const std::string& text, const char* label)
{
    TlbMySqlSyn syn;
    TzvCustomEdit edit;
    edit.SetHighLighter(&syn);
    edit.SetVisibleCounts(60, 160);
    edit.SetText(text);
    edit.LineRange(edit.LineCount() - 1);  // as after a first paint of the whole text
    const int count = edit.LineCount();
    std::printf("\n%s: %d lines; per command mean / max in microseconds (target: every command < 1000)\n", label,
                count);
    std::printf("  %-8s %-22s %-22s %-22s\n", "where", "ecChar", "ecLineBreak", "ecDeleteLastChar");
    const int repeats = 200;
    for (const auto& [where, line] : {std::pair<const char*, int>{"top", 2}, {"middle", count / 2}, {"end", count - 1}}) {
        const TzvTextPos pos{3, line};
        edit.ExecuteEditorCommand(ecGotoXY, 0, &pos);
        const Latency typed = Measure(repeats, [&](int) { edit.ExecuteEditorCommand(ecChar, 'x'); });
        const Latency erased = Measure(repeats, [&](int) { edit.ExecuteEditorCommand(ecDeleteLastChar); });
        const Latency broken = Measure(repeats, [&](int i) {
            edit.ExecuteEditorCommand(i % 2 ? ecDeleteLastChar : ecLineBreak);
        });
        std::printf("  %-8s %7.1f / %-12.1f %7.1f / %-12.1f %7.1f / %-12.1f\n", where, typed.meanUs, typed.maxUs,
                    broken.meanUs, broken.maxUs, erased.meanUs, erased.maxUs);
    }

    // A line break at the very end of the text (and in the middle, at a line's end), each taken back by
    // an undo that is not timed.
    for (const auto& [where, line] : {std::pair<const char*, int>{"end of the text", count}, {"end of a middle line", count / 2}}) {
        const TzvTextPos at{1, line};
        edit.ExecuteEditorCommand(ecGotoXY, 0, &at);
        edit.ExecuteEditorCommand(ecLineEnd);
        Latency broken;
        double total = 0;
        for (int i = 0; i < repeats; ++i) {
            const Latency one = Measure(1, [&](int) { edit.ExecuteEditorCommand(ecLineBreak); });
            total += one.meanUs;
            broken.maxUs = std::max(broken.maxUs, one.maxUs);
            edit.ExecuteEditorCommand(ecUndo);
        }
        broken.meanUs = total / repeats;
        std::printf("  ecLineBreak at the %s: %.1f / %.1f us (lines afterwards: %d)\n", where, broken.meanUs,
                    broken.maxUs, edit.LineCount());
    }

    // Typing and removing a comment end near the top flips the range of every following line.
    const TzvTextPos top{1, 3};
    edit.ExecuteEditorCommand(ecGotoXY, 0, &top);
    const Latency flip = Measure(100, [&](int i) {
        if (i % 3 == 0)
            edit.ExecuteEditorCommand(ecChar, '*');
        else if (i % 3 == 1)
            edit.ExecuteEditorCommand(ecChar, '/');
        else {
            edit.ExecuteEditorCommand(ecDeleteLastChar);
            edit.ExecuteEditorCommand(ecDeleteLastChar);
        }
    });
    std::printf("  typing \"*/\" near the top and removing it: %.1f / %.1f us\n", flip.meanUs, flip.maxUs);
    const auto paintStart = Clock::now();
    edit.LineRange(count - 1);
    std::printf("  then bringing every range up to date (a paint at the end of the text): %.1f ms\n",
                Seconds(paintStart, Clock::now()) * 1e3);

    // Reference: the same edits on a plain vector of strings (no ranges, undo or notifications).
    std::vector<std::string> plain;
    for (int i = 0; i < count; ++i)
        plain.emplace_back(edit.Lines().Strings(i));
    const Latency rawInsert = Measure(repeats, [&](int i) {
        const std::size_t at = static_cast<std::size_t>(count / 2);
        if (i % 2)
            plain.erase(plain.begin() + static_cast<std::ptrdiff_t>(at));
        else
            plain.insert(plain.begin() + static_cast<std::ptrdiff_t>(at), std::string("x"));
    });
    std::printf("  reference: line insert/erase in the middle of a std::vector<std::string>: %.1f / %.1f us\n",
                rawInsert.meanUs, rawInsert.maxUs);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--load") == 0)
        return LoadChild(argv[2]);
    if (argc > 2 && std::strcmp(argv[1], "--read") == 0)
        return ReadChild(argv[2]);
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    std::printf("Editor core benchmark (targets: scan >= 150 MB/s, peak memory <= 3x the file)\n\n");
    for (const std::size_t mb : {1u, 10u, 100u}) {
        if (quick && mb == 100)
            continue;
        const std::string sql = GenerateSql(mb * 1024 * 1024, static_cast<unsigned>(mb));
        LoadAndScan(("generated SQL " + std::to_string(mb) + " MB").c_str(), sql);
    }
    LoadAndScan("single-line INSERT 5 MB", SingleLineInsert(5 * 1024 * 1024));
    std::printf("\n");
    TokenScan(GenerateSql(10 * 1024 * 1024, 3));

    // 200,000 lines; the second text has its only block comment at the end, so a comment end typed
    // at the top changes the range of nearly every line.
    std::string text = GenerateSql(14 * 1024 * 1024, 5);
    std::string noBlocks = GenerateSql(14 * 1024 * 1024, 5, false);
    const auto trim = [](std::string& s, int lines) {
        std::size_t at = 0;
        for (int i = 0; i < lines; ++i) {
            const std::size_t next = s.find('\n', at);
            if (next == std::string::npos)
                break;
            at = next + 1;
        }
        s.resize(at);
    };
    trim(text, 200000);
    trim(noBlocks, 199999);
    noBlocks += "/* the only block comment */\n";
    CommandLatency(text, "200,000 lines of generated SQL");
    CommandLatency(noBlocks, "200,000 lines, one block comment at the end");
    return 0;
}
