// Decoded pictures of grid cells, bounded and keyed by content and size.
#include "grids/pictures/picture_cell_cache.h"

#include <functional>
#include <string_view>

#include "grids/pictures/gif_image.h"
#include "grids/pictures/jpeg_image.h"
#include "platform/ui/graphics/graphics.h"

QImage DecodePictureBytes(std::span<const std::uint8_t> Bytes, QSize AtLeast)
{
    if (Bytes.size() < 3)
        return {};
    try {
        if (Bytes[0] == 'B' && Bytes[1] == 'M') {
            TPixelFormat format;
            return ReadBmpImage(Bytes, format);
        }
        if (Bytes[0] == 'G' && Bytes[1] == 'I' && Bytes[2] == 'F') {
            TGIFImage gif;
            gif.LoadFromBytes(Bytes);
            if (gif.Empty())
                return {};
            return gif.Bitmap()->Image();
        }
        if (Bytes[0] == 0xFF && Bytes[1] == 0xD8)
            return DecodeJpeg(Bytes, AtLeast);
    } catch (...) {
        // corrupt, truncated or oversize: no picture
    }
    return {};
}

namespace {

// Where a W x H picture goes in a cell: scaled to fit with its aspect kept (the grid centres it).
QSize FittedSize(QSize Cell, int W, int H)
{
    if (W <= 0 || H <= 0 || Cell.isEmpty())
        return {};
    const double sx = double(Cell.width()) / W, sy = double(Cell.height()) / H;
    if (sy >= sx)
        return QSize(Cell.width(), std::max(1, int(std::lround(sx * H))));
    return QSize(std::max(1, int(std::lround(sy * W))), Cell.height());
}

constexpr std::size_t kEntryOverhead = 128;

}  // namespace

const QImage& TPictureCellCache::Picture(std::span<const std::uint8_t> Bytes, QSize Cell)
{
    const std::string_view view(reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
    const Key key{std::hash<std::string_view>{}(view), Bytes.size(), Cell.width(), Cell.height()};
    if (auto it = entries_.find(key); it != entries_.end()) {
        order_.splice(order_.begin(), order_, it->second);
        return it->second->picture;
    }
    ++decodes_;
    QImage picture;
    QSize size;
    // the decoder may scale a JPEG down while decoding, to no less than the cell's size
    QImage decoded = DecodePictureBytes(Bytes, Cell);
    // A palette picture is held in colour: scaled as it stands it would be scaled back to its palette,
    // and a one-bit picture to black and white dots.
    if (!decoded.isNull() && decoded.depth() <= 8)
        decoded = decoded.convertToFormat(decoded.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                    : QImage::Format_RGB32);
    if (!decoded.isNull() && !(size = FittedSize(Cell, decoded.width(), decoded.height())).isEmpty())
        picture = decoded.size() == size ? decoded
                                         : decoded.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const std::size_t cost = std::size_t(picture.sizeInBytes()) + kEntryOverhead;
    order_.push_front(Entry{key, std::move(picture), cost});
    entries_.emplace(key, order_.begin());
    heldBytes_ += cost;
    Trim();
    return order_.front().picture;
}

void TPictureCellCache::Trim()
{
    // the entry just used stays, even when it alone is over the bound
    while (heldBytes_ > maxBytes_ && order_.size() > 1) {
        heldBytes_ -= order_.back().cost;
        entries_.erase(order_.back().key);
        order_.pop_back();
    }
}

void TPictureCellCache::Clear()
{
    entries_.clear();
    order_.clear();
    heldBytes_ = 0;
}

void TPictureCellCache::SetMaxBytes(std::size_t Value)
{
    maxBytes_ = Value;
    Trim();
}
