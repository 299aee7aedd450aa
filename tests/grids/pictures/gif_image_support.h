#pragma once
// Bitmaps and GIF images for the image-level tests.
#include <memory>

#include "grids/pictures/gif_image.h"
#include "tests/grids/pictures/gif_test_support.h"

// Palette entry i of the test pictures: distinct, easy to recognise colours.
inline QRgb TestColour(int i) { return qRgb((i * 37) & 255, (i * 91 + 40) & 255, (255 - i * 53) & 255); }

// An indexed bitmap (1, 4 or 8 bits) showing the picture with the test palette.
inline std::unique_ptr<TBitmap> IndexedBitmap(const IndexPicture& p, int bitCount)
{
    QImage image(p.Width, p.Height, bitCount == 1 ? QImage::Format_Mono : QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < (1 << bitCount); ++i)
        table.push_back(TestColour(i));
    image.setColorTable(table);
    for (int y = 0; y < p.Height; ++y)
        for (int x = 0; x < p.Width; ++x)
            image.setPixel(x, y, p.At(x, y));
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetImage(image, bitCount == 1 ? pf1bit : bitCount == 4 ? pf4bit : pf8bit);
    return bitmap;
}

// The colours of an image, row by row.
inline std::vector<QRgb> Colours(const QImage& image)
{
    std::vector<QRgb> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            out.push_back(image.pixel(x, y) | 0xFF000000u);
    return out;
}

inline std::vector<QRgb> PictureColours(const IndexPicture& p)
{
    std::vector<QRgb> out;
    for (std::uint8_t v : p.Pixels)
        out.push_back(TestColour(v) | 0xFF000000u);
    return out;
}

inline std::unique_ptr<TGIFImage> LoadGif(const std::vector<std::uint8_t>& bytes)
{
    auto gif = std::make_unique<TGIFImage>();
    gif->LoadFromBytes(bytes);
    return gif;
}
