// The library's syntax memo beside the program's own SQL editor control on the same 10,000-line SQL text:
// loading with a full tokenising pass, and painting a full 1200x800 view with a selection (mean and 99th
// percentile per frame) at the top and in the middle of the text. Printed side by side with their ratio.
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/common/token_scan.h"
#include "editor/edit_control.h"
#include "editor/mysql_highlighter.h"
#include "extlib/syntax_memo/syntax_memo.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a) { return std::chrono::duration<double, std::milli>(Clock::now() - a).count(); }

struct Stats {
    double mean = 0, p99 = 0;
};

Stats Summarise(std::vector<double> ms)
{
    Stats s;
    for (double v : ms) s.mean += v;
    s.mean /= double(ms.size());
    std::sort(ms.begin(), ms.end());
    s.p99 = ms[std::min(ms.size() - 1, std::size_t(double(ms.size()) * 0.99))];
    return s;
}

std::string Sql(int lines)
{
    std::string sql;
    for (int i = 0; i < lines; ++i) {
        switch (i % 5) {
        case 0: sql += "SELECT c.`name`, COUNT(o.id) AS n, SUM(o.total) * 1.25 AS gross FROM customers c /* " + std::to_string(i) + " */"; break;
        case 1: sql += "  INNER JOIN orders o ON o.customer_id = c.id AND o.created >= '2026-12-01' AND o.state IN ('new', \"paid\")"; break;
        case 2: sql += "INSERT INTO t (a, b, c, d) VALUES (" + std::to_string(i) + ", 'text " + std::to_string(i * 7) + "', 3.5e2, NULL), (1, 'x', 2, 3); -- row"; break;
        case 3: sql += "/* a comment over"; break;
        default: sql += "   two lines */ WHERE price >= 10.5 AND name LIKE '%x%' OR id <> 42 GROUP BY c.id ORDER BY gross DESC;"; break;
        }
        sql += "\r\n";
    }
    return sql;
}

// The editor keeps its load lazy: its highlighter is walked over every line and token afterwards, which
// is the work the memo's load does (each line's tokens are built and stored).
using bench::ScanTokens;

constexpr int kWidth = 1200, kHeight = 800, kFrames = 60;

void Report(const char* label, const Stats& ours, const Stats& ref)
{
    std::printf("%-40s memo mean %7.2f ms p99 %7.2f ms | SQL editor mean %7.2f ms p99 %7.2f ms | ratio %.2f\n",
                label, ours.mean, ours.p99, ref.mean, ref.p99, ours.mean / ref.mean);
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string text = Sql(10000);
    std::printf("Syntax memo vs the program's SQL editor, 10,000 lines (%zu bytes), %dx%d view\n\n", text.size(),
                kWidth, kHeight);

    TDCSyntaxMemo memo(nullptr, SyntaxDataClass<TDCSQLSyntaxData>);
    memo.Colors()[tkKeyword].Foreground = clMaroon;
    memo.resize(kWidth, kHeight);
    TlbMySqlSyn syn;
    TzvEditControl edit;
    syn.CommentAttri->SetForeground(clGreen);
    syn.KeyAttri->SetForeground(clMaroon);
    syn.KeyAttri->SetStyle(fsBold);
    syn.StringAttri->SetForeground(clRed);
    edit.SetEditorFont("Courier New", 10);
    edit.SetHighLighter(&syn);
    edit.resize(kWidth, kHeight);
    edit.show();
    memo.show();
    QApplication::processEvents();

    // Two texts in turn, so that no load finds the text it already holds.
    const std::string texts[2] = {"-- a\r\n" + text, "-- b\r\n" + text};
    std::vector<double> ours, ref;
    std::size_t tokens = 0;
    for (int i = 0; i < 22; ++i) {
        auto t = Clock::now();
        memo.SetText(texts[i % 2]);
        const double m = Ms(t);
        t = Clock::now();
        edit.SetText(texts[i % 2]);
        tokens += ScanTokens(edit, syn);
        const double e = Ms(t);
        if (i >= 2) ours.push_back(m), ref.push_back(e);  // the first loads allocate the line stores
    }
    Report("load, every line tokenised", Summarise(ours), Summarise(ref));
    if (tokens == 0) std::printf("(no tokens scanned)\n");

    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    auto frames = [&](const char* label, int top) {
        memo.ScrollView(0, top);
        memo.SetSelection({10, top + 5}, {40, top + 20});
        edit.SetFirstVisibleLine(top + 1);
        edit.SetSelectionAnchor({10, top + 6});
        edit.SetSelectionEnd({40, top + 21});
        std::vector<double> a, b;
        for (int i = 0; i < kFrames + 5; ++i) {
            auto t = Clock::now();
            {
                QPainter painter(&image);
                memo.PaintTo(painter, image.rect());
            }
            const double m = Ms(t);
            t = Clock::now();
            QPainter painter(&image);
            edit.PaintTo(painter, image.rect());
            painter.end();
            const double e = Ms(t);
            if (i >= 5) a.push_back(m), b.push_back(e);  // the first frames fill the glyph caches
        }
        Report(label, Summarise(a), Summarise(b));
    };
    frames("full view at the top", 0);
    frames("full view at line 5,000", 5000);
    return 0;
}
