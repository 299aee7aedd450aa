// Decoding and encoding a 1920 x 1080 8-bit GIF, beside Qt's GIF reader on the same file in the same run.
// Prints the median time of each and our time as a multiple of Qt's decode time.
#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "grids/pictures/gif_image.h"

namespace {

// The same size is drawn by MakePicture and checked against the decoded width at the end of main.
constexpr int kWidth = 1920, kHeight = 1080;

// A picture like a screenshot or a reduced photo: smooth shading, flat areas, some noise and text-like edges.
std::unique_ptr<TBitmap> MakePicture()
{
    QImage image(kWidth, kHeight, QImage::Format_Indexed8);
    QList<QRgb> table;
    // Red equals the index, so all 256 entries differ; green wraps, as at i = 37, where 259 & 255
    // gives 3.
    for (int i = 0; i < 256; ++i)
        table.push_back(qRgb(i, (i * 7) & 255, 255 - i));
    image.setColorTable(table);
    // A fixed seed gives the same picture on every run. It must not be zero, since the xorshift
    // steps below would then yield only zeros.
    std::uint32_t seed = 2463534242u;
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* row = image.scanLine(y);
        for (int x = 0; x < kWidth; ++x) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            // Later rules overwrite earlier ones: at x = 306, y = 0 the shading gives 38, no flat
            // area applies, and the stroke rule sets 0 unless it is skipped.
            int v = (x / 8 + y / 6) & 255;                 // shading
            if ((x / 240 + y / 180) % 3 == 0)
                v = 17;                                      // flat areas
            // About one pixel in 16 passes; its value comes from the top eight bits, apart from
            // the four bits tested.
            if ((seed & 15) == 0)
                v = int(seed >> 24);                         // noise
            if ((y % 40) < 12 && (x % 9) < 2 && (x / 300) % 2)
                v = 0;                                       // text-like strokes
            row[x] = std::uint8_t(v);
        }
    }
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetImage(image, pf8bit);
    return bitmap;
}

// Times each call of work, including any setup inside it, and returns the middle of the sorted
// times: index 10 of 21. runs must be above zero, or the index falls outside the empty vector.
double MedianMs(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const auto picture = MakePicture();
    TGIFImage source;
    source.AddFrame(picture.get());
    const std::vector<std::uint8_t> file = source.SaveToBytes();
    const QByteArray bytes(reinterpret_cast<const char*>(file.data()), qsizetype(file.size()));
    std::printf("GIF %dx%d, 8 bits, %zu bytes\n", kWidth, kHeight, file.size());

    const int runs = 21;
    QImage qtImage;
    // Each run needs a new buffer and reader, because reading moves the buffer's position. The
    // image outlives the lambda for the null check.
    const double qtDecode = MedianMs(runs, [&] {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "gif");
        qtImage = reader.read();
    });
    if (qtImage.isNull()) {
        std::printf("Qt's GIF reader is missing (libqgif.so)\n");
        return 1;
    }
    int width = 0;
    const double ourDecode = MedianMs(runs, [&] {
        TGIFImage gif;
        gif.LoadFromBytes(file);
        width = gif.Width();
    });
    const double ourEncode = MedianMs(runs, [&] {
        TGIFImage gif;
        gif.AddFrame(picture.get());
        // The volatile store keeps the encoded size in use.
        volatile size_t n = gif.SaveToBytes().size();
        (void)n;
    });
    std::printf("%-28s %9.2f ms\n", "Qt decode (reference)", qtDecode);
    std::printf("%-28s %9.2f ms  %.2fx Qt decode (target within 1.5x)\n", "our decode", ourDecode, ourDecode / qtDecode);
    std::printf("%-28s %9.2f ms  %.2fx Qt decode\n", "our encode", ourEncode, ourEncode / qtDecode);
    return width == kWidth ? 0 : 1;
}
