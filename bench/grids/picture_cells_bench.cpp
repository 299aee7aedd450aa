// Picture cells of the application grid: a 1920x1080 viewport with 40 visible JPEG cells of about 1 MB each,
// painted the first time (every picture decoded, scaled down while decoding) and again (from the cell
// cache). Beside them, measured in the same run, the reference: decoding the same 40 JPEGs with Qt's own
// reader at full size, which is what painting without a cache costs on every repaint.
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/common/timing.h"
#include "grids/pictures/jpeg_image.h"
#include "grids/pictures/picture_cell_cache.h"
#include "grids/qv_ex_rx_db_grid.h"
#include "platform/db/data_source.h"
#include "tests/data/engine/buffer_dataset.h"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// A noisy photo whose JPEG is at least 1 MB.
std::vector<std::uint8_t> MegabyteJpeg(int seed)
{
    QRandomGenerator random(std::uint32_t(seed + 1));
    for (int side = 560;; side += 40) {
        QImage image(side, side * 3 / 4, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = random.generate() | 0xFF000000u;
        }
        std::vector<std::uint8_t> jpeg = EncodeJpeg(image, 92);
        if (jpeg.size() >= 1024 * 1024)
            return jpeg;
    }
}

using bench::Median;

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    BufferDataSet data;
    data.columns = {{"id", ftInteger, 0}, {"photo", ftBlob, 0}};
    std::vector<std::vector<std::uint8_t>> jpegs;
    std::size_t total = 0;
    for (int i = 0; i < 40; ++i) {
        jpegs.push_back(MegabyteJpeg(i));
        total += jpegs.back().size();
        data.seed.push_back({std::to_string(i + 1), std::string(jpegs.back().begin(), jpegs.back().end())});
    }
    data.Open();
    TDataSource source;
    source.SetDataSet(&data);
    TQvExRxDBGrid grid;
    grid.setFrameShape(QFrame::NoFrame);
    grid.resize(1920, 1080);
    grid.SetDataSource(&source);
    grid.SetDefaultRowHeight(24);
    grid.Columns()[1]->SetWidth(120);
    grid.show();
    QApplication::processEvents();
    std::printf("Picture cells: %d visible rows, 40 JPEG cells of %.2f MB on average\n\n", grid.VisibleRowCount(),
                double(total) / 40 / 1048576);

    std::vector<double> first, second, reference;
    for (int run = 0; run < 5; ++run) {
        grid.PictureCache().Clear();
        auto t0 = Clock::now();
        grid.grab();
        auto t1 = Clock::now();
        grid.grab();
        auto t2 = Clock::now();
        first.push_back(Ms(t0, t1));
        second.push_back(Ms(t1, t2));
        auto r0 = Clock::now();
        for (const auto& j : jpegs) {
            QImage image;
            image.loadFromData(j.data(), int(j.size()), "JPG");
        }
        reference.push_back(Ms(r0, Clock::now()));
    }
    std::printf("%-44s ours %8.2f ms | reference (Qt decodes the 40 JPEGs) %8.2f ms\n", "first paint (decode, scale)",
                Median(first), Median(reference));
    std::printf("%-44s ours %8.2f ms | reference (Qt decodes the 40 JPEGs) %8.2f ms\n", "second paint (cache)",
                Median(second), Median(reference));
    std::printf("cache: %zu pictures, %.2f MB held\n", grid.PictureCache().Count(),
                double(grid.PictureCache().HeldBytes()) / 1048576);
    return 0;
}
