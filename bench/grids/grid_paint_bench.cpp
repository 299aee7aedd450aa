// Data grid figures on Qt's offscreen platform over a real query of 1,000,000 rows of the benchmark table
// (the server named by QUORVEX_TEST_HOST/PORT/USER/PASSWORD, or a sandbox server of its own), in the grid
// the table and query windows place: a full repaint of a 1920x1080 viewport (mean, 99th percentile and
// worst), page-down steps through the whole result (move and repaint per step, the worst single step
// named), the jump to the last row (Ctrl+End and repaint), and the repaint with every row selected.
// Beside each figure a reference measured in the same run: a plain QPainter loop that fills and draws the
// same cell texts in the same rectangles. An argument "generated" runs the same figures over generated
// rows held in memory instead.
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/bench_server.h"
#include "grids/qv_ex_rx_db_grid.h"
#include "platform/db/fields.h"
#include "tests/grids/generated_dataset.h"

namespace {

constexpr int kRows = 1000000;
const char* const kDatabase = "quorvex_bench_paint";
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

struct Stats {
    double mean = 0, p99 = 0, max = 0;
};

Stats Summarise(std::vector<double> ms)
{
    Stats s;
    if (ms.empty())
        return s;
    for (double v : ms)
        s.mean += v;
    s.mean /= double(ms.size());
    std::sort(ms.begin(), ms.end());
    s.p99 = ms[std::min(ms.size() - 1, std::size_t(double(ms.size()) * 0.99))];
    s.max = ms.back();
    return s;
}

// The visible cells of the grid as plain texts and rectangles (what the reference draws).
struct Cell {
    QRect rect;
    QString text;
    int align;
};

std::vector<Cell> VisibleCells(TExRxDBGrid& grid)
{
    std::vector<Cell> cells;
    TDataLink& link = grid.DataLink();
    const int saved = link.ActiveRecord();
    for (int row = 0; row < grid.RowCount(); ++row)
        for (int col = 0; col < grid.ColCount(); ++col) {
            const TRect r = grid.CellRect(col, row);
            if (r.Width() <= 0)
                continue;
            QString text;
            int align = Qt::AlignLeft;
            if (row == 0 && col > 0) {
                text = QString::fromStdString(grid.Columns()[col - 1]->Title.Caption());
            } else if (row > 0 && col > 0 && row - 1 < link.RecordCount()) {
                link.SetActiveRecord(row - 1);
                TField* f = grid.Columns()[col - 1]->Field();
                text = QString::fromStdString(f->IsBlob() ? f->AsString() : f->DisplayText());
                align = f->Alignment == taRightJustify ? Qt::AlignRight : Qt::AlignLeft;
            }
            cells.push_back({QRect(r.Left, r.Top, r.Width(), r.Height()), text, align});
        }
    link.SetActiveRecord(saved);
    return cells;
}

void ReferenceFrame(QPainter& p, const QSize& size, const std::vector<Cell>& cells)
{
    p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    p.setPen(Qt::black);
    for (const Cell& c : cells) {
        p.fillRect(c.rect, QColor(0xBA, 0xFF, 0x6F));
        p.drawText(c.rect.adjusted(2, 2, -2, 0), c.align | Qt::AlignTop | Qt::TextSingleLine, c.text);
        p.fillRect(QRect(c.rect.right() + 1, c.rect.top(), 1, c.rect.height() + 1), Qt::lightGray);
        p.fillRect(QRect(c.rect.left(), c.rect.bottom() + 1, c.rect.width(), 1), Qt::lightGray);
    }
}

double Frame(TExRxDBGrid& grid, QImage& image)
{
    const auto t0 = Clock::now();
    QPainter p(&image);
    grid.PaintTo(p, image.rect());
    p.end();
    return Ms(t0, Clock::now());
}

double ReferenceMs(TExRxDBGrid& grid, QImage& image)
{
    const std::vector<Cell> cells = VisibleCells(grid);
    const auto t0 = Clock::now();
    QPainter p(&image);
    ReferenceFrame(p, image.size(), cells);
    p.end();
    return Ms(t0, Clock::now());
}

void Print(const char* label, const Stats& ours, const Stats& ref)
{
    std::printf("%-40s ours mean %7.2f ms p99 %7.2f ms max %7.2f ms | reference mean %7.2f ms p99 %7.2f ms\n", label,
                ours.mean, ours.p99, ours.max, ref.mean, ref.p99);
}

// One key and the repaint it causes.
double Step(TExRxDBGrid& grid, QImage& image, std::uint16_t key, TShiftState shift)
{
    const auto t0 = Clock::now();
    grid.KeyDown(key, shift);
    QPainter p(&image);
    grid.PaintTo(p, image.rect());
    p.end();
    return Ms(t0, Clock::now());
}

void Figures(TDataSet& data)
{
    TDataSource source;
    source.SetDataSet(&data);
    TQvExRxDBGrid grid;
    grid.setFrameShape(QFrame::NoFrame);
    grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid.resize(1920, 1080);
    grid.show();
    grid.SetDataSource(&source);
    grid.SetUseRowColors(true);
    grid.SetTitleButtons(true);
    for (const auto& column : grid.Columns())
        column->SetWidth(std::max(column->Width(), 220));
    QApplication::processEvents();
    QImage image(grid.viewport()->size(), QImage::Format_RGB32);
    std::printf("viewport %d x %d: %d data rows, %d columns\n\n", image.width(), image.height(), grid.VisibleRowCount(),
                grid.ColCount());

    // full repaints
    std::vector<double> ours, ref;
    for (int i = 0; i < 300; ++i) {
        ours.push_back(Frame(grid, image));
        ref.push_back(ReferenceMs(grid, image));
    }
    Print("full repaint", Summarise(ours), Summarise(ref));

    // page down through the whole result: key, then the repaint it causes
    ours.clear();
    ref.clear();
    int steps = 0, worstAt = 0;
    double worst = 0;
    data.First();
    while (!data.Eof()) {
        const int from = data.RecNo();
        const double ms = Step(grid, image, VK_NEXT, 0);
        ours.push_back(ms);
        if (ms > worst) {
            worst = ms;
            worstAt = from;
        }
        if (++steps % 50 == 0)
            ref.push_back(ReferenceMs(grid, image));
        if (data.RecNo() == data.RecordCount())
            break;
    }
    std::printf("page-down steps: %d (to record %d); the worst step %.2f ms, from record %d\n", steps, data.RecNo(),
                worst, worstAt);
    Print("page-down step (move + repaint)", Summarise(ours), Summarise(ref));

    // jump to the last row from the first
    ours.clear();
    ref.clear();
    for (int i = 0; i < 20; ++i) {
        data.First();
        ours.push_back(Step(grid, image, VK_END, ssCtrl));
        ref.push_back(ReferenceMs(grid, image));
    }
    Print("jump to the last row (Ctrl+End + repaint)", Summarise(ours), Summarise(ref));

    // every row selected, then the repaint
    data.First();
    grid.SelectAllRecords();
    ours.clear();
    ref.clear();
    for (int i = 0; i < 100; ++i) {
        ours.push_back(Frame(grid, image));
        ref.push_back(ReferenceMs(grid, image));
    }
    Print("repaint with every row selected", Summarise(ours), Summarise(ref));
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool generated = argc > 1 && std::strcmp(argv[1], "generated") == 0;
    std::printf("Data grid benchmark over %d %s rows, 1920x1080 viewport (target: frames and steps under 16 ms)\n",
                kRows, generated ? "generated" : "queried");
    if (generated) {
        TGeneratedDataSet data(kRows);
        data.Open();
        Figures(data);
        return 0;
    }
    LoadMySqlLibrary();
    const bench::Server server = bench::FindServer();
    int status = 0;
    try {
        bench::PrepareBenchRows(server, kDatabase, kRows);
        {
            bench::BenchComponents components(server, kDatabase, "SELECT * FROM bench_rows ORDER BY id");
            components.query.Open();
            Figures(components.query);
        }
        bench::DropBenchDatabase(server, kDatabase);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        status = 1;
    }
    bench::StopServer(server);
    return status;
}
