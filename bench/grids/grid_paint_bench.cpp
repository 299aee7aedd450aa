// Data grid figures on Qt's offscreen platform over a generated dataset of 1,000,000 rows: a full repaint of
// a 1920x1080 viewport (mean and 99th percentile), page-down steps through the whole dataset (move and
// repaint per step), the jump to the last row, "Select All" on 100,000 rows and the repaint after it.
// Beside each figure a reference measured in the same run: a plain QPainter loop that fills and draws the
// same cell texts in the same rectangles (for Select All: the same bookmarks put into a std::set).
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "grids/ex_rx_db_grid.h"
#include "platform/db/fields.h"
#include "tests/grids/generated_dataset.h"

namespace {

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
            } else if (row > 0 && col > 0) {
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

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("Data grid benchmark over 1,000,000 rows, 1920x1080 viewport (targets: frames and steps under "
                "16 ms, Select All on 100,000 rows under 1 s)\n\n");

    TGeneratedDataSet data(1000000);
    TDataSource source;
    source.SetDataSet(&data);
    data.Open();
    TExRxDBGrid grid;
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

    // page down through the whole dataset: key, then the repaint it causes
    ours.clear();
    ref.clear();
    int steps = 0;
    data.First();
    while (!data.Eof()) {
        const auto t0 = Clock::now();
        std::uint16_t key = VK_NEXT;
        grid.KeyDown(key, 0);
        QPainter p(&image);
        grid.PaintTo(p, image.rect());
        p.end();
        ours.push_back(Ms(t0, Clock::now()));
        if (++steps % 50 == 0)
            ref.push_back(ReferenceMs(grid, image));
        if (data.RecNo() == 1000000 && data.Eof())
            break;
    }
    std::printf("page-down steps: %d (to record %d)\n", steps, data.RecNo());
    Print("page-down step (move + repaint)", Summarise(ours), Summarise(ref));

    // jump to the last row from the first
    ours.clear();
    ref.clear();
    for (int i = 0; i < 20; ++i) {
        data.First();
        const auto t0 = Clock::now();
        std::uint16_t key = VK_END;
        grid.KeyDown(key, ssCtrl);
        QPainter p(&image);
        grid.PaintTo(p, image.rect());
        p.end();
        ours.push_back(Ms(t0, Clock::now()));
        ref.push_back(ReferenceMs(grid, image));
    }
    Print("jump to the last row (Ctrl+End + repaint)", Summarise(ours), Summarise(ref));

    // Select All on 100,000 rows, then the repaint
    data.Close();
    data.Rows = 100000;
    data.Open();
    const auto t0 = Clock::now();
    grid.SelectAllRecords();
    const double selectAll = Ms(t0, Clock::now());
    std::set<TBookmark> plain;
    const auto r0 = Clock::now();
    for (int row = 0; row < 100000; ++row)
        plain.insert(TBookmark(reinterpret_cast<const char*>(&row), 4));
    const double selectRef = Ms(r0, Clock::now());
    std::printf("%-40s ours %8.2f ms (%d selected) | reference (std::set of the bookmarks) %8.2f ms\n",
                "Select All, 100,000 rows", selectAll, grid.SelectedRows().Count(), selectRef);
    ours.clear();
    ref.clear();
    for (int i = 0; i < 100; ++i) {
        ours.push_back(Frame(grid, image));
        ref.push_back(ReferenceMs(grid, image));
    }
    Print("repaint with 100,000 selected", Summarise(ours), Summarise(ref));
    return 0;
}
