#pragma once
// Small pictures of every format the grid and the picture control read, as encoded bytes.
#include <cstdint>
#include <vector>

#include <QImage>
#include <QPainter>

#include "grids/pictures/gif_image.h"
#include "grids/pictures/jpeg_image.h"
#include "platform/ui/graphics/graphics.h"

namespace picture_samples {

using Bytes = std::vector<std::uint8_t>;

// A W x H picture: a background with a disc of another colour in the middle.
inline QImage Portrait(int W, int H, QColor Background, QColor Disc = QColor(250, 224, 196))
{
    QImage image(W, H, QImage::Format_RGB32);
    image.fill(Background);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(Disc);
    p.drawEllipse(QPoint(W / 2, H / 2), W / 4, H / 4);
    return image;
}

inline Bytes Jpeg(const QImage& Image, int Quality = 90) { return EncodeJpeg(Image, Quality); }

inline Bytes Bmp(const QImage& Image) { return WriteBmpImage(Image, 24); }

inline Bytes Gif(const QImage& Image)
{
    TBitmap bitmap;
    bitmap.SetImage(Image.convertToFormat(QImage::Format_Indexed8), pf8bit);
    TGIFImage gif;
    gif.AddFrame(&bitmap);
    return gif.SaveToBytes();
}

inline std::string AsText(const Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace picture_samples
