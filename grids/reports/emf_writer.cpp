// A small enhanced-metafile writer: an image as header, one EMR_STRETCHDIBITS record and EMR_EOF.
#include <QImage>

#include "grids/reports/rtf_report.h"

namespace {

void Put32(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<std::uint8_t>& b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Set32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

constexpr std::uint32_t EMR_HEADER = 1, EMR_STRETCHDIBITS = 81, EMR_EOF = 14;
// The reference device: 96 pixels per inch.
constexpr std::uint32_t DeviceW = 1920, DeviceH = 1080;

}  // namespace

std::vector<std::uint8_t> EmfFromImage(const QImage& Image)
{
    const QImage img = Image.convertToFormat(QImage::Format_RGB888);
    const std::uint32_t w = static_cast<std::uint32_t>(img.width()), h = static_cast<std::uint32_t>(img.height());
    const std::uint32_t stride = (w * 3 + 3) & ~3u;
    const std::uint32_t bitsSize = stride * h;
    std::vector<std::uint8_t> b;

    // EMR_HEADER (108 bytes: the base header with the pixel-format and micrometre extensions)
    Put32(b, EMR_HEADER);
    Put32(b, 108);
    Put32(b, 0); Put32(b, 0); Put32(b, w - 1); Put32(b, h - 1);                // bounds, device pixels
    Put32(b, 0); Put32(b, 0);                                                  // frame, 0.01 mm
    Put32(b, (w * 2540 + 48) / 96); Put32(b, (h * 2540 + 48) / 96);
    Put32(b, 0x464D4520);                                                      // " EMF"
    Put32(b, 0x10000);
    Put32(b, 0);                                                               // bytes: set below
    Put32(b, 3);                                                               // records
    Put16(b, 1);                                                               // handles
    Put16(b, 0);
    Put32(b, 0); Put32(b, 0); Put32(b, 0);                                     // description, palette
    Put32(b, DeviceW); Put32(b, DeviceH);
    Put32(b, DeviceW * 254 / 960); Put32(b, DeviceH * 254 / 960);              // millimetres
    Put32(b, 0); Put32(b, 0); Put32(b, 0);                                     // pixel format, OpenGL
    Put32(b, DeviceW * 25400 / 96); Put32(b, DeviceH * 25400 / 96);            // micrometres

    // EMR_STRETCHDIBITS with a 24-bit bottom-up DIB
    const std::uint32_t fixed = 80, bmi = 40;
    Put32(b, EMR_STRETCHDIBITS);
    Put32(b, fixed + bmi + bitsSize);
    Put32(b, 0); Put32(b, 0); Put32(b, w - 1); Put32(b, h - 1);
    Put32(b, 0); Put32(b, 0);          // destination
    Put32(b, 0); Put32(b, 0);          // source origin
    Put32(b, w); Put32(b, h);          // source size
    Put32(b, fixed); Put32(b, bmi);    // bitmap info
    Put32(b, fixed + bmi); Put32(b, bitsSize);
    Put32(b, 0);                       // DIB_RGB_COLORS
    Put32(b, 0x00CC0020);              // SRCCOPY
    Put32(b, w); Put32(b, h);          // destination size
    Put32(b, 40); Put32(b, w); Put32(b, h); Put16(b, 1); Put16(b, 24);
    Put32(b, 0); Put32(b, bitsSize); Put32(b, 3780); Put32(b, 3780); Put32(b, 0); Put32(b, 0);
    for (std::uint32_t y = h; y-- > 0;) {
        const uchar* line = img.constScanLine(static_cast<int>(y));
        for (std::uint32_t x = 0; x < w; ++x) {
            b.push_back(line[x * 3 + 2]);
            b.push_back(line[x * 3 + 1]);
            b.push_back(line[x * 3]);
        }
        for (std::uint32_t p = w * 3; p < stride; ++p)
            b.push_back(0);
    }

    // EMR_EOF: no palette entries
    Put32(b, EMR_EOF);
    Put32(b, 20);
    Put32(b, 0);
    Put32(b, 16);
    Put32(b, 20);
    Set32(b, 48, static_cast<std::uint32_t>(b.size()));
    return b;
}
