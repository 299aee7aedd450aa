// The cost of the editor's undo history on the edits that fill it: typing, typing into a long line, a 2 MB
// paste, a block of 100,000 lines moved, replacements with undo, then undo of everything and redo of
// everything, on a 10 MB text of SQL lines. For each: the wall time (median of the runs), the bytes the
// history holds afterwards (its records, and what the allocator gets back when it is cleared) beside the
// bytes the edit changed, and a plain reference measured in the same run (the same edit on strings; for undo
// and redo of everything, all the edits made again).
//
// Usage: editor_undo_bench [runs=5]
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/timing.h"
#include "editor/custom_edit.h"
#include "editor/editor_clipboard.h"

namespace {

constexpr std::size_t kTextBytes = 10u << 20;
constexpr int kTyped = 20000;       // characters typed, a line break after every 60
constexpr int kLongTyped = 2000;    // characters typed into the long line
constexpr std::size_t kLongLine = 100u << 10;
constexpr std::size_t kPasteBytes = 2u << 20;
constexpr int kMovedLines = 100000;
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
// it gives back (the history is gone afterwards).
std::size_t HistoryBytes(TzvCustomEdit& edit)
{
    const std::size_t records = static_cast<std::size_t>(edit.UndoList().Count() + edit.RedoList().Count());
    malloc_trim(0);
    const std::size_t with = HeapInUse();
    edit.ClearUndoHistory();
    malloc_trim(0);
    const std::size_t without = HeapInUse();
    return records * sizeof(UndoRecord) + (with > without ? with - without : 0);
}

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
    std::function<void(TzvCustomEdit&, const Fixture&)> setup;  // not timed; leaves no history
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
    std::vector<double> plainMs;
    std::size_t bytes = 0;
};

void Print(const char* name, const Figures& f, std::size_t changed)
{
    const double ms = bench::Median(f.ms);
    const double plain = bench::Median(f.plainMs);
    std::printf("%-32s %10.2f ms  plain %9.2f ms  x%6.2f   history %8.2f MB for %6.2f MB changed (x%.2f)\n", name,
                ms, plain, plain > 0 ? ms / plain : 0.0, static_cast<double>(f.bytes) / 1e6,
                static_cast<double>(changed) / 1e6, changed ? static_cast<double>(f.bytes) / static_cast<double>(changed) : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const Fixture fixture;
    TzvMemoryClipboard clipboard;
    SetEditorClipboard(&clipboard);
    clipboard.SetContents(fixture.paste, std::nullopt);
    const std::vector<Edit> edits = Edits(fixture);
    std::vector<Figures> figures(edits.size());
    Figures undoAll, redoAll;
    std::size_t changedInAll = 0;
    for (const Edit& edit : edits)
        changedInAll += edit.changed;

    std::printf("editor undo history: %zu MB text of %zu SQL lines, %d runs (medians)\n", fixture.text.size() >> 20,
                fixture.lines.size(), runs);
    for (int run = 0; run < runs; ++run) {
        // Each edit alone, on a text of its own, for its time and what its history holds.
        for (std::size_t i = 0; i < edits.size(); ++i) {
            {
                std::vector<std::string> lines = fixture.lines;
                if (edits[i].setup)
                    lines[lines.size() / 2 + 50000 - 1] = fixture.longLine;
                figures[i].plainMs.push_back(bench::Milliseconds([&] { edits[i].plain(lines, fixture); }));
            }
            TzvCustomEdit edit;
            edit.SetVisibleCounts(40, 120);
            edit.SetMaxUndo(1 << 30);
            edit.SetText(fixture.text);
            if (edits[i].setup)
                edits[i].setup(edit, fixture);
            figures[i].ms.push_back(bench::Milliseconds([&] { edits[i].play(edit, fixture); }));
            figures[i].bytes = HistoryBytes(edit);
        }
        // Every edit on one text, then all of them undone and made again.
        TzvCustomEdit edit;
        edit.SetVisibleCounts(40, 120);
        edit.SetMaxUndo(1 << 30);
        edit.SetText(fixture.text);
        SetUpAll(edit, edits, fixture);
        const std::string start = edit.Lines().Text();
        PlayAll(edit, edits, fixture);
        double plainAll = 0;
        {
            std::vector<std::string> lines = fixture.lines;
            lines[lines.size() / 2 + 50000 - 1] = fixture.longLine;
            for (const Edit& e : edits)
                plainAll += bench::Milliseconds([&] { e.plain(lines, fixture); });
        }
        undoAll.plainMs.push_back(plainAll);
        redoAll.plainMs.push_back(plainAll);
        const std::string end = edit.Lines().Text();
        undoAll.ms.push_back(bench::Milliseconds([&] {
            while (edit.CanUndo())
                edit.Undo();
        }));
        if (edit.Lines().Text() != start)
            std::printf("  !! undo of everything did not give the start text\n");
        redoAll.ms.push_back(bench::Milliseconds([&] {
            while (edit.CanRedo())
                edit.Redo();
        }));
        if (edit.Lines().Text() != end)
            std::printf("  !! redo of everything did not give the end text\n");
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
    SetEditorClipboard(nullptr);
    return 0;
}
