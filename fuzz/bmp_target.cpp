// The BMP reader: an image that loads is written at 24 and 32 bits and read back with the same pixels.
#include "fuzz/fuzz_targets.h"
#include "platform/ui/graphics/graphics.h"

void FuzzBmp(const std::uint8_t* data, std::size_t size)
{
    TPixelFormat format = pfDevice;
    QImage image;
    try {
        image = ReadBmpImage(std::span<const std::uint8_t>(data, size), format);
    } catch (const Exception&) {
        // Input the reader rejects with an exception is an ordinary outcome; only images that load
        // are tested further.
        return;
    }
    if (image.isNull())
        return;
    // Both sides are compared as RGB32, so the bit depth of the written file does not matter.
    const QImage plain = image.convertToFormat(QImage::Format_RGB32);
    for (const int bits : {24, 32}) {
        const std::vector<std::uint8_t> written = WriteBmpImage(image, bits);
        TPixelFormat again = pfDevice;
        QImage back;
        try {
            back = ReadBmpImage(written, again);
        } catch (const Exception&) {
            FuzzCheck(false, "a written bitmap reads back");
        }
        // The loop below reads both images within plain's bounds, so the sizes must be known to
        // match first.
        FuzzCheck(back.size() == image.size(), "a written bitmap keeps its size");
        const QImage backPlain = back.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
                FuzzCheck((backPlain.pixel(x, y) | 0xFF000000u) == (plain.pixel(x, y) | 0xFF000000u),
                          "a written bitmap keeps its pixels");
    }
}
