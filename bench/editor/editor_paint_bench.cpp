// Painting figures of the editor control on Qt's offscreen platform: a full 1920x1080 viewport of dense
// highlighted SQL with a selection (mean and 99th percentile per frame), a page-down sweep through a
// 200,000-line text, frames at column 1000 of a 5 MB single-line INSERT, and the frames after a comment
// end typed at the top of 200,000 lines (which changes the highlighter range of every line below it).
// Beside each figure: a reference frame that draws the same visible lines as plain text with one
// QPainter::drawText per line.
//
// Goal for every frame, also the one that brings the ranges of a whole text up to date: p99 under 8 ms,
// half of the 16.7 ms a frame lasts at 60 Hz, so that the rest of the event loop has room.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <string>
#include <vector>

#include "editor/edit_control.h"
#include "bench/editor/sql_window_colours.h"
#include "editor/mysql_highlighter.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Stats {
    double mean = 0;
    double p99 = 0;
};

Stats Summarise(std::vector<double> ms)
{
    Stats s;
    if (ms.empty())
        return s;
    for (double v : ms)
        s.mean += v;
    s.mean /= static_cast<double>(ms.size());
    std::sort(ms.begin(), ms.end());
    s.p99 = ms[std::min(ms.size() - 1, static_cast<std::size_t>(static_cast<double>(ms.size()) * 0.99))];
    return s;
}

constexpr double kGoalMs = 8.0;

// Dense highlighted SQL; without block comments no line holds a comment end, so every line starts in
// the highlighter's start range.
std::string DenseSql(int lines, bool blockComments = true)
{
    std::string sql;
    for (int i = 0; i < lines; ++i) {
        switch (i % 4) {
        case 0:
            sql += "SELECT c.`name`, COUNT(o.id) AS n, SUM(o.total) * 1.25 AS gross FROM customers c " +
                   (blockComments ? "/* " + std::to_string(i) + " */" : "# " + std::to_string(i));
            break;
        case 1: sql += "  INNER JOIN orders o ON o.customer_id = c.id AND o.created >= '2026-12-01' AND o.state IN ('new', \"paid\")"; break;
        case 2: sql += "INSERT INTO t (a, b, c, d) VALUES (" + std::to_string(i) + ", 'text " + std::to_string(i * 7) + "', 3.5e2, NULL), (1, 'x', 2, 3); # row"; break;
        default: sql += "WHERE price >= 10.5 AND name LIKE '%x%' OR id <> 42 GROUP BY c.id HAVING n > 3 ORDER BY gross DESC LIMIT 100;"; break;
        }
        sql += '\n';
    }
    return sql;
}

void Setup(TzvEditControl& edit, TlbMySqlSyn& syn)
{
    SqlWindowColours(syn);
    edit.SetEditorFont("Lucida Console", -12);
    edit.SetHighLighter(&syn);
    edit.Gutter().SetShowLineNumbers(true);
    edit.Gutter().SetLeftOffset(6);
    edit.resize(1920, 1080);
    edit.show();
    QApplication::processEvents();
}

// A few frames first, so that glyph caches are filled before anything is measured.
void WarmUp(TzvEditControl& edit, QImage& image);

double Frame(TzvEditControl& edit, QImage& image)
{
    const auto start = Clock::now();
    QPainter painter(&image);
    edit.PaintTo(painter, image.rect());
    painter.end();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The reference: the same visible lines as plain text, one drawText call each.
double ReferenceFrame(TzvEditControl& edit, QImage& image)
{
    const auto start = Clock::now();
    QPainter painter(&image);
    painter.fillRect(image.rect(), Qt::white);
    painter.setFont(edit.EditorFont());
    painter.setPen(Qt::black);
    const int first = edit.FirstVisibleLine();
    const int last = std::min(edit.LineCount(), first + edit.VisibleLineCount());
    for (int line = first; line <= last; ++line) {
        const std::string_view text = edit.LineText(line);
        const int from = std::min<int>(static_cast<int>(text.size()), edit.FirstVisibleColumn() - 1);
        const int count = std::min<int>(static_cast<int>(text.size()) - from, edit.VisibleColumnCount() + 1);
        painter.drawText(edit.GutterPixelWidth() + 2, (line - first) * edit.LineHeight() + edit.LineHeight() - 3,
                         QString::fromUtf8(text.data() + from, count));
    }
    painter.end();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void WarmUp(TzvEditControl& edit, QImage& image)
{
    for (int i = 0; i < 5; ++i) {
        Frame(edit, image);
        ReferenceFrame(edit, image);
    }
}

void Report(const char* label, const Stats& ours, const Stats& reference)
{
    std::printf("%-56s ours mean %6.2f ms p99 %6.2f ms | reference mean %6.2f ms p99 %6.2f ms | goal p99 < %.0f ms: %s\n",
                label, ours.mean, ours.p99, reference.mean, reference.p99, kGoalMs, ours.p99 < kGoalMs ? "met" : "MISSED");
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("Editor painting benchmark, 1920x1080 viewport (goal: p99 under %.0f ms per frame, half of a 60 Hz "
                "frame)\n\n",
                kGoalMs);

    {
        TlbMySqlSyn syn;
        TzvEditControl edit;
        Setup(edit, syn);
        edit.SetText(DenseSql(400));
        edit.SetSelectionAnchor({10, 20});
        edit.SetSelectionEnd({40, 60});
        QImage image(edit.viewport()->size(), QImage::Format_RGB32);
        WarmUp(edit, image);
        std::vector<double> ours, reference;
        for (int i = 0; i < 100; ++i) {
            ours.push_back(Frame(edit, image));
            reference.push_back(ReferenceFrame(edit, image));
        }
        std::printf("viewport %d x %d cells\n", edit.VisibleColumnCount(), edit.VisibleLineCount());
        Report("full viewport, dense SQL with a selection", Summarise(ours), Summarise(reference));
    }
    {
        TlbMySqlSyn syn;
        TzvEditControl edit;
        Setup(edit, syn);
        edit.SetText(DenseSql(200000));
        QImage image(edit.viewport()->size(), QImage::Format_RGB32);
        WarmUp(edit, image);
        std::vector<double> ours, reference;
        for (int i = 0; i < 300 && edit.FirstVisibleLine() + edit.VisibleLineCount() < edit.LineCount(); ++i) {
            const auto start = Clock::now();
            edit.ExecuteEditorCommand(ecPageDown);
            const double command = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            ours.push_back(command + Frame(edit, image));
            reference.push_back(ReferenceFrame(edit, image));
        }
        Report("page-down sweep through 200,000 lines", Summarise(ours), Summarise(reference));
        // Jumps through the whole text: the ranges of the lines passed over are brought up to date first.
        ours.clear();
        reference.clear();
        for (int line = 1000; line < edit.LineCount(); line += 20000) {
            const auto start = Clock::now();
            edit.SetFirstVisibleLine(line);
            const double command = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            ours.push_back(command + Frame(edit, image));
            reference.push_back(ReferenceFrame(edit, image));
        }
        Report("jumps of 20,000 lines through the same text", Summarise(ours), Summarise(reference));
    }
    // A comment end typed at the top changes the range of all 200,000 lines below it; the keystroke
    // brings only the nearest lines up to date, and the first paint far below pays for the rest. Once
    // the editor knows which lines leave ranges alone, it passes them without a scan; on a text just set
    // it learns that on the way.
    const std::string lines200k = DenseSql(200000, false);
    for (const bool fresh : {false, true}) {
        TlbMySqlSyn syn;
        TzvEditControl edit;
        Setup(edit, syn);
        edit.SetText(lines200k);
        QImage image(edit.viewport()->size(), QImage::Format_RGB32);
        const int bottom = edit.LineCount() - edit.VisibleLineCount() + 1;
        if (!fresh) {
            edit.SetFirstVisibleLine(bottom);
            Frame(edit, image);
            edit.SetFirstVisibleLine(1);
            Frame(edit, image);
        }
        WarmUp(edit, image);
        const auto timed = [&](const std::function<void()>& step) {
            const auto start = Clock::now();
            step();
            return std::chrono::duration<double, std::milli>(Clock::now() - start).count() + Frame(edit, image);
        };
        std::vector<double> typed, typedBelow, removed, removedBelow, reference;
        for (int i = 0; i < (fresh ? 12 : 40); ++i) {
            if (fresh) {
                edit.SetText(lines200k);
                Frame(edit, image);
            }
            const TzvTextPos top{1, 1};
            edit.ExecuteEditorCommand(ecGotoXY, 0, &top);
            typed.push_back(timed([&] {
                edit.ExecuteEditorCommand(ecChar, '*');
                edit.ExecuteEditorCommand(ecChar, '/');
            }));
            typedBelow.push_back(timed([&] { edit.SetFirstVisibleLine(bottom); }));
            reference.push_back(ReferenceFrame(edit, image));
            edit.SetFirstVisibleLine(1);
            Frame(edit, image);
            removed.push_back(timed([&] {
                edit.ExecuteEditorCommand(ecUndo);
                edit.ExecuteEditorCommand(ecUndo);
            }));
            removedBelow.push_back(timed([&] { edit.SetFirstVisibleLine(bottom); }));
            edit.SetFirstVisibleLine(1);
            Frame(edit, image);
        }
        std::printf("%s\n", fresh ? "the same, each time on the text just set again:" : "");
        Report("typing \"*/\" at the top of 200,000 lines: keys + paint", Summarise(typed), Summarise(reference));
        Report("  then the first paint at the end (ranges due)", Summarise(typedBelow), Summarise(reference));
        Report("undoing the two keys: keys + paint", Summarise(removed), Summarise(reference));
        Report("  then the first paint at the end (ranges due)", Summarise(removedBelow), Summarise(reference));
    }
    {
        TlbMySqlSyn syn;
        TzvEditControl edit;
        Setup(edit, syn);
        std::string insert = "INSERT INTO `big` (`id`, `label`, `amount`) VALUES ";
        for (int row = 1; insert.size() < 5u * 1024 * 1024; ++row)
            insert.append("(").append(std::to_string(row)).append(", 'label ").append(std::to_string(row * 7))
                .append("', ").append(std::to_string(row % 997)).append(".50),");
        insert.back() = ';';
        edit.SetText(insert);
        edit.SetFirstVisibleColumn(1000);
        QImage image(edit.viewport()->size(), QImage::Format_RGB32);
        WarmUp(edit, image);
        std::vector<double> ours, reference;
        for (int i = 0; i < 50; ++i) {
            ours.push_back(Frame(edit, image));
            reference.push_back(ReferenceFrame(edit, image));
        }
        Report("column 1000 of a 5 MB single-line INSERT", Summarise(ours), Summarise(reference));
    }
    return 0;
}
