// The cost of the editor's undo history on the edits that fill it: typing, typing into a long line, a 2 MB
// paste, a block of 100,000 lines moved, a block of 100,000 lines deleted, replacements, then undo of
// everything and redo of everything, on a 10 MB text of SQL lines, in an editor set up as the SQL window's
// (the MySQL highlighter attached, every line's range up to date as after a load). For each edit: the wall
// time (median of the runs) of the edit, of the undo of all its steps and of their redo, each until the ranges of every line
// are up to date again (what the window pays before it can show any line), the bytes the history holds
// (its records, and what the allocator gets back when it is cleared) beside the bytes the edit changed, and
// a plain reference measured in the same run (the same edit on strings; for undo and redo of everything, all
// the edits made again). Last, the undo that puts a run of 100,000 lines back, against inserting the same
// lines once into the same editor.
//
// Nothing is given back to the system between the edits, so no edit pays for pages fresh from the kernel
// that an earlier one gave back; the warm-up rounds are not counted. Run under valgrind --tool=callgrind
// (with --instr-atstart=no), each measured call is dumped on its own, named as printed here.
//
// Usage: editor_undo_bench [runs=5] [warm-up rounds=1] [block moves at three sizes=1]
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define QUORVEX_CALLGRIND 1
#endif

#include "bench/common/timing.h"
#include "editor/custom_edit.h"
#include "editor/editor_clipboard.h"
#include "bench/editor/sql_window_colours.h"
#include "editor/mysql_highlighter.h"

namespace {

constexpr std::size_t kTextBytes = 10u << 20;
constexpr int kTyped = 20000;       // characters typed, a line break after every 60
constexpr int kLongTyped = 2000;    // characters typed into the long line
constexpr std::size_t kLongLine = 100u << 10;
constexpr std::size_t kPasteBytes = 2u << 20;
constexpr int kMovedLines = 100000;
constexpr int kDeletedLines = 100000;
constexpr int kDeletedAt = 1001;    // the first line deleted
constexpr int kReplacements = 10000;

// SQL lines of the kinds a dump holds, `bytes` long in all; `seed` varies the numbers.
std::vector<std::string> SqlLines(std::size_t bytes, unsigned seed)
{
    std::vector<std::string> lines;
    std::size_t size = 0;
    unsigned n = seed;
    while (size < bytes) {
        n = n * 1103515245u + 12345u;
        std::string line;
        switch (n >> 16 & 3) {
        case 0: line = "  (" + std::to_string(n % 100000) + ", 'name " + std::to_string(n >> 8 & 0xffff) + "', 12.50),"; break;
        case 1: line = "INSERT INTO `orders` (`id`, `customer`, `total`) VALUES"; break;
        case 2: line = "SELECT name, price * 1.25 AS gross FROM t" + std::to_string(n % 97) + " WHERE price >= 10;"; break;
        default: line = "-- rows of table t" + std::to_string(n % 1000); break;
        }
        size += line.size() + 2;
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty())
            text += "\r\n";
        text += line;
    }
    return text;
}

// Bytes the allocator has handed out and not had back.
std::size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The history's bytes: its records themselves (each list keeps room for them after a clear) and what clearing
// it gives back (the history is gone afterwards). The bytes in use do not depend on what the allocator keeps
// for later, so nothing is trimmed.
std::size_t HistoryBytes(TzvCustomEdit& edit)
{
    const std::size_t records = static_cast<std::size_t>(edit.UndoList().Count() + edit.RedoList().Count());
    const std::size_t with = HeapInUse();
    edit.ClearUndoHistory();
    const std::size_t without = HeapInUse();
    return records * sizeof(UndoRecord) + (with > without ? with - without : 0);
}

// One measured call: its wall time, and under callgrind its instructions dumped under `name`.
double Measure(const std::string& name, const std::function<void()>& work)
{
#ifdef QUORVEX_CALLGRIND
    CALLGRIND_ZERO_STATS;
    CALLGRIND_START_INSTRUMENTATION;
#endif
    const double ms = bench::Milliseconds(work);
#ifdef QUORVEX_CALLGRIND
    CALLGRIND_STOP_INSTRUMENTATION;
    CALLGRIND_DUMP_STATS_AT(name.c_str());
#endif
    (void)name;
    return ms;
}

// The editor as the SQL window has it: the MySQL highlighter with the window's colours attached.
struct Window {
    TlbMySqlSyn syn;
    TzvCustomEdit edit;

    explicit Window(const std::string& text)
    {
        SqlWindowColours(syn);
        syn.SetDefaultFilter("SQL files (*.sql,*.qry)|*.sql,*.qry");
        edit.SetHighLighter(&syn);
        edit.SetVisibleCounts(40, 120);
        edit.SetMaxUndo(1 << 30);
        edit.SetText(text);
        UpToDate();
    }
    ~Window() { edit.SetHighLighter(nullptr); }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Every line's range up to date, as the window needs it before it shows the last line.
    void UpToDate() { edit.LineRange(edit.LineCount() - 1); }
    // Times one call and the ranges it leaves to bring up to date.
    double Timed(const std::string& name, const std::function<void()>& work)
    {
        return Measure(name, [&] {
            work();
            UpToDate();
        });
    }
};

struct Fixture {
    std::vector<std::string> lines = SqlLines(kTextBytes, 1);
    std::string text = Joined(lines);
    std::string paste = Joined(SqlLines(kPasteBytes, 2));
    std::string longLine = [] {
        std::string line;
        for (const std::string& piece : SqlLines(kLongLine, 3))
            line += piece + ' ';
        line.resize(kLongLine);
        return line;
    }();
};

void Type(TzvCustomEdit& edit, int count, bool lineBreaks)
{
    static const char kTypedText[] = "SELECT id, name FROM orders WHERE total > 100 ORDER BY id;  ";
    for (int i = 0; i < count; ++i) {
        if (lineBreaks && i % 60 == 59)
            edit.ExecuteEditorCommand(ecLineBreak);
        else
            edit.ExecuteEditorCommand(ecChar, kTypedText[i % 60]);
    }
}

void Go(TzvCustomEdit& edit, int column, int line, bool select = false)
{
    const TzvTextPos pos{column, line};
    edit.ExecuteEditorCommand(select ? ecSelGotoXY : ecGotoXY, 0, &pos);
}

// One edit of the benchmark: what it does to an editor that holds the fixture's text, and the same edit on
// plain lines.
struct Edit {
    const char* name;
    std::function<void(TzvCustomEdit&, const Fixture&)> setup;  // not timed; leaves no history (nullptr: none)
    std::function<void(TzvCustomEdit&, const Fixture&)> play;
    std::function<void(std::vector<std::string>&, const Fixture&)> plain;  // on lines the setup's edit holds
    std::size_t changed;  // bytes the edit brings in or takes away
};

std::vector<Edit> Edits(const Fixture& f)
{
    const int middle = static_cast<int>(f.lines.size() / 2);
    const int longAt = middle + 50000;  // the line that the long line replaces
    const std::size_t moved = [&] {
        std::size_t bytes = 0;
        for (int i = 0; i < kMovedLines; ++i)
            bytes += f.lines[static_cast<std::size_t>(1000 + i)].size() + 2;
        return bytes;
    }();
    const std::size_t deleted = [&] {
        std::size_t bytes = 0;
        for (int i = 0; i < kDeletedLines; ++i)
            bytes += f.lines[static_cast<std::size_t>(kDeletedAt - 1 + i)].size() + 2;
        return bytes;
    }();
    return {
        {"typing into a 100 KB line", [=](TzvCustomEdit& e, const Fixture& fx) {
             Go(e, 1, longAt);
             Go(e, 1, longAt + 1, true);
             e.SetSelectedTextWithUndo(fx.longLine + "\r\n");
             e.ClearUndoHistory();
         },
         [=](TzvCustomEdit& e, const Fixture&) {
             Go(e, static_cast<int>(kLongLine / 2) + 1, longAt);
             Type(e, kLongTyped, false);
         },
         [=](std::vector<std::string>& lines, const Fixture& fx) {
             std::string& line = lines[static_cast<std::size_t>(longAt - 1)];
             for (int i = 0; i < kLongTyped; ++i)
                 line.insert(kLongLine / 2 + static_cast<std::size_t>(i), 1, 'x');
         },
         static_cast<std::size_t>(kLongTyped)},
        {"typing", nullptr, [=](TzvCustomEdit& e, const Fixture&) {
             Go(e, 1, middle);
             Type(e, kTyped, true);
         },
         [=](std::vector<std::string>& lines, const Fixture&) {
             static const char kTypedText[] = "SELECT id, name FROM orders WHERE total > 100 ORDER BY id;  ";
             // The lines typed are a list of their own here: a vector of every line would move them all at
             // each line break.
             std::vector<std::string> typed{lines[static_cast<std::size_t>(middle - 1)]};
             std::size_t line = 0;
             std::size_t column = 0;
             for (int i = 0; i < kTyped; ++i) {
                 if (i % 60 == 59) {
                     std::string rest = typed[line].substr(column);
                     typed[line].erase(column);
                     typed.insert(typed.begin() + static_cast<std::ptrdiff_t>(++line), std::move(rest));
                     column = 0;
                 } else {
                     typed[line].insert(column++, 1, kTypedText[i % 60]);
                 }
             }
         },
         static_cast<std::size_t>(kTyped)},
        {"a 2 MB paste", nullptr, [=](TzvCustomEdit& e, const Fixture&) {
             Go(e, 5, middle);
             e.ExecuteEditorCommand(ecPaste);
         },
         [=](std::vector<std::string>& lines, const Fixture& fx) {
             std::vector<std::string> pasted;
             for (std::size_t from = 0; from <= fx.paste.size();) {
                 std::size_t to = fx.paste.find("\r\n", from);
                 if (to == std::string::npos)
                     to = fx.paste.size();
                 pasted.push_back(fx.paste.substr(from, to - from));
                 from = to + 2;
             }
             lines.insert(lines.begin() + middle, pasted.begin(), pasted.end());
         },
         kPasteBytes},
        {"a block of 100,000 lines moved", nullptr, [=](TzvCustomEdit& e, const Fixture&) {
             Go(e, 1, 1001);
             Go(e, 1, 1001 + kMovedLines, true);
             e.DropSelectedText({1, middle + kMovedLines}, false, e.SelectionFirst(), e.SelectionLast());
         },
         [=](std::vector<std::string>& lines, const Fixture&) {
             std::rotate(lines.begin() + 1000, lines.begin() + 1000 + kMovedLines,
                         lines.begin() + middle + kMovedLines - 1);
         },
         moved},
        {"a block of 100,000 lines deleted", nullptr, [=](TzvCustomEdit& e, const Fixture&) {
             Go(e, 1, kDeletedAt);
             Go(e, 1, kDeletedAt + kDeletedLines, true);
             e.SetSelectedTextWithUndo({});
         },
         [=](std::vector<std::string>& lines, const Fixture&) {
             lines.erase(lines.begin() + kDeletedAt - 1, lines.begin() + kDeletedAt - 1 + kDeletedLines);
         },
         deleted},
        {"10,000 replacements", nullptr, [=](TzvCustomEdit& e, const Fixture&) {
             for (int i = 0; i < kReplacements; ++i) {
                 Go(e, 1, 2000 + i * 7);
                 Go(e, 7, 2000 + i * 7, true);
                 e.SetSelectedTextWithUndo("UPDATE");
             }
         },
         [=](std::vector<std::string>& lines, const Fixture&) {
             for (int i = 0; i < kReplacements; ++i) {
                 std::string& line = lines[static_cast<std::size_t>(2000 + i * 7 - 1)];
                 line.replace(0, std::min<std::size_t>(6, line.size()), "UPDATE");
             }
         },
         static_cast<std::size_t>(kReplacements) * 12},
    };
}

// Readies one text for every edit (leaving no history).
void SetUpAll(TzvCustomEdit& edit, const std::vector<Edit>& edits, const Fixture& fixture)
{
    for (const Edit& e : edits)
        if (e.setup)
            e.setup(edit, fixture);
}

void PlayAll(TzvCustomEdit& edit, const std::vector<Edit>& edits, const Fixture& fixture)
{
    for (const Edit& e : edits)
        e.play(edit, fixture);
}

struct Figures {
    std::vector<double> ms;
    std::vector<double> undoMs;
    std::vector<double> redoMs;
    std::vector<double> plainMs;
    std::size_t bytes = 0;
};

void Print(const char* name, const Figures& f, std::size_t changed)
{
    const double ms = bench::Median(f.ms);
    const double plain = bench::Median(f.plainMs);
    std::printf("%-32s %9.2f ms  plain %9.2f ms  x%6.2f", name, ms, plain, plain > 0 ? ms / plain : 0.0);
    if (!f.undoMs.empty())
        std::printf("   undo %9.2f ms  redo %9.2f ms", bench::Median(f.undoMs), bench::Median(f.redoMs));
    std::printf("   history %8.2f MB for %6.2f MB changed (x%.2f)\n", static_cast<double>(f.bytes) / 1e6,
                static_cast<double>(changed) / 1e6,
                changed ? static_cast<double>(f.bytes) / static_cast<double>(changed) : 0.0);
}

// Minor page faults of the process so far (memory fresh from the kernel is paid for at its first touch).
long PageFaults()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// A block of `count` lines moved down past as many lines, in a text of four times the fixture's lines; `faults`
// receives the page faults of the move.
double BlockMove(const Fixture& fixture, int count, long& faults)
{
    std::string text;
    for (int copy = 0; copy < 4; ++copy)
        text += (copy > 0 ? "\r\n" : "") + fixture.text;
    Window window(text);
    TzvCustomEdit& edit = window.edit;
    Go(edit, 1, 1001);
    Go(edit, 1, 1001 + count, true);
    const long before = PageFaults();
    const double ms = window.Timed("a block of " + std::to_string(count) + " lines moved", [&] {
        edit.DropSelectedText({1, 1001 + 2 * count}, false, edit.SelectionFirst(), edit.SelectionLast());
    });
    faults = PageFaults() - before;
    return ms;
}

// Whether every line's range is the one a fresh editor works out for the same text.
bool RangesExact(Window& window)
{
    Window fresh(window.edit.Lines().Text());
    window.UpToDate();
    if (fresh.edit.LineCount() != window.edit.LineCount())
        return false;
    for (int i = 0; i < fresh.edit.LineCount(); ++i)
        if (fresh.edit.Lines().Objects(i) != window.edit.Lines().Objects(i))
            return false;
    return true;
}

// The lines kDeletedAt.. that the deletion takes, as the text that inserts them again at the start of line
// kDeletedAt.
std::string DeletedRun(const Fixture& fixture)
{
    std::string run;
    for (int i = 0; i < kDeletedLines; ++i) {
        run += fixture.lines[static_cast<std::size_t>(kDeletedAt - 1 + i)];
        run += "\r\n";
    }
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int warmUps = argc > 2 ? std::max(0, std::atoi(argv[2])) : 1;
    const bool moves = argc > 3 ? std::atoi(argv[3]) != 0 : true;
    const Fixture fixture;
    const std::string deletedRun = DeletedRun(fixture);
    TzvMemoryClipboard clipboard;
    SetEditorClipboard(&clipboard);
    clipboard.SetContents(fixture.paste, std::nullopt);
    const std::vector<Edit> edits = Edits(fixture);
    std::size_t deletion = 0;
    while (std::string(edits[deletion].name) != "a block of 100,000 lines deleted")
        ++deletion;
    std::vector<Figures> figures(edits.size());
    Figures undoAll, redoAll;
    std::vector<double> runBack, insertedOnce;
    std::size_t changedInAll = 0;
    for (const Edit& edit : edits)
        changedInAll += edit.changed;
    bool exact = true;

    std::printf("editor undo history: %zu MB text of %zu SQL lines, MySQL highlighter, %d runs (medians) after %d "
                "warm-up round(s)\n",
                fixture.text.size() >> 20, fixture.lines.size(), runs, warmUps);
    for (int round = 0; round < warmUps + runs; ++round) {
        const bool counted = round >= warmUps;
        const auto keep = [counted](std::vector<double>& into, double ms) {
            if (counted)
                into.push_back(ms);
        };
        // Each edit alone, on a text of its own: the edit, its undo and its redo, and what its history holds.
        for (std::size_t i = 0; i < edits.size(); ++i) {
            {
                std::vector<std::string> lines = fixture.lines;
                if (edits[i].setup)
                    lines[lines.size() / 2 + 50000 - 1] = fixture.longLine;
                keep(figures[i].plainMs, bench::Milliseconds([&] { edits[i].plain(lines, fixture); }));
            }
            Window window(fixture.text);
            TzvCustomEdit& edit = window.edit;
            if (edits[i].setup) {
                edits[i].setup(edit, fixture);
                window.UpToDate();
            }
            const std::string name = edits[i].name;
            keep(figures[i].ms, window.Timed(name, [&] { edits[i].play(edit, fixture); }));
            const int lines = edit.LineCount();
            keep(figures[i].undoMs, window.Timed(name + ": undo", [&] {
                while (edit.CanUndo())
                    edit.Undo();
            }));
            keep(figures[i].redoMs, window.Timed(name + ": redo", [&] {
                while (edit.CanRedo())
                    edit.Redo();
            }));
            if (edit.LineCount() != lines || edit.CanRedo())
                std::printf("  !! %s: undo and redo did not give the edit's lines back\n", name.c_str());
            if (i == deletion)
                keep(runBack, figures[i].undoMs.empty() ? 0.0 : figures[i].undoMs.back());
            figures[i].bytes = HistoryBytes(edit);
        }
        // The same lines inserted once into the same editor, where the deletion left the text.
        {
            Window window(fixture.text);
            edits[deletion].play(window.edit, fixture);
            window.edit.ClearUndoHistory();
            window.UpToDate();
            Go(window.edit, 1, kDeletedAt);
            keep(insertedOnce, window.Timed("100,000 lines inserted once",
                                            [&] { window.edit.SetSelectedTextWithUndo(deletedRun); }));
            if (counted && round == warmUps && window.edit.Lines().Text() != fixture.text)
                std::printf("  !! inserting the deleted lines did not give the text back\n");
        }
        // Every edit on one text, then all of them undone and made again.
        Window window(fixture.text);
        TzvCustomEdit& edit = window.edit;
        SetUpAll(edit, edits, fixture);
        window.UpToDate();
        const std::string start = edit.Lines().Text();
        PlayAll(edit, edits, fixture);
        double plainAll = 0;
        {
            std::vector<std::string> lines = fixture.lines;
            lines[lines.size() / 2 + 50000 - 1] = fixture.longLine;
            for (const Edit& e : edits)
                plainAll += bench::Milliseconds([&] { e.plain(lines, fixture); });
        }
        keep(undoAll.plainMs, plainAll);
        keep(redoAll.plainMs, plainAll);
        window.UpToDate();
        const std::string end = edit.Lines().Text();
        keep(undoAll.ms, window.Timed("undo of everything", [&] {
            while (edit.CanUndo())
                edit.Undo();
        }));
        if (edit.Lines().Text() != start)
            std::printf("  !! undo of everything did not give the start text\n");
        if (counted && round == warmUps && !RangesExact(window)) {
            exact = false;
            std::printf("  !! after undo of everything a line's range is not the one the text gives\n");
        }
        keep(redoAll.ms, window.Timed("redo of everything", [&] {
            while (edit.CanRedo())
                edit.Redo();
        }));
        if (edit.Lines().Text() != end)
            std::printf("  !! redo of everything did not give the end text\n");
        if (counted && round == warmUps && !RangesExact(window)) {
            exact = false;
            std::printf("  !! after redo of everything a line's range is not the one the text gives\n");
        }
        // After redo of everything the undo list holds every step again; undo them all once more for the
        // bytes of the redo list too.
        redoAll.bytes = HistoryBytes(edit);
        edit.SetText(fixture.text);
        SetUpAll(edit, edits, fixture);
        PlayAll(edit, edits, fixture);
        while (edit.CanUndo())
            edit.Undo();
        undoAll.bytes = HistoryBytes(edit);
    }
    for (std::size_t i = 0; i < edits.size(); ++i)
        Print(edits[i].name, figures[i], edits[i].changed);
    Print("undo of everything", undoAll, changedInAll);
    Print("redo of everything", redoAll, changedInAll);
    const double back = bench::Median(runBack);
    const double once = bench::Median(insertedOnce);
    std::printf("100,000 lines inserted once: %.2f ms; put back by undo: %.2f ms\n", once, back);
    std::printf("a run of 100,000 lines back by undo, against inserting them once: %.2f\n", once > 0 ? back / once : 0.0);
    std::printf("ranges after undo and redo of everything: %s\n", exact ? "exact" : "NOT exact");
    // How a block move's cost grows with the block (the median of up to three moves each, after the rest).
    if (moves) {
        std::printf("a block moved, in a text of %zu lines:", 4 * fixture.lines.size());
        for (const int count : {100000, 200000, 400000}) {
            std::vector<double> ms;
            long faults = 0;
            for (int run = 0; run < std::min(runs, 3); ++run)
                ms.push_back(BlockMove(fixture, count, faults));
            std::printf("  %d lines %.2f ms (%ld page faults)", count, bench::Median(ms), faults);
        }
        std::printf("\n");
    }
    SetEditorClipboard(nullptr);
    return 0;
}
