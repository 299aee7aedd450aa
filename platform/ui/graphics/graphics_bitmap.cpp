// TBitmap over QImage, and BMP file images read and written without Qt's image plugins, so that 4-bit
// images keep their depth and every header field is bounds-checked.
#include "platform/ui/graphics/graphics.h"

#include <QMimeData>
#include <QPainter>
#include <cstring>

namespace {

// Keeps a bitmap as a QImage with its pixel format and palette, and converts it to and from BMP
// file bytes. Drawing and reading take turns on the same image: the canvas's painter may leave an
// indexed bitmap temporarily in RGB32, and ClosePainter brings it back to the declared format.
// TBitmap's setters therefore close the painter before they touch the image, while the format and
// palette still describe what was drawn. Loading runs the bytes through ReadBmpImage and hands the
// result to SetImage; saving passes the closed image to WriteBmpImage.
const char* const kInvalidBitmap = "Bitmap image is not valid";
// Larger pixel buffers than this come from damaged or hostile headers, not from real pictures.
constexpr std::uint64_t kMaxPixelBytes = 256ull * 1024 * 1024;

std::uint16_t Get16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
// The top byte is widened to unsigned before its shift, because 128 or more shifted by 24 does not
// fit a signed int.
std::uint32_t Get32(const std::uint8_t* p) { return std::uint32_t(p[0] | (p[1] << 8) | (p[2] << 16)) | (std::uint32_t(p[3]) << 24); }
void Put16(std::vector<std::uint8_t>& out, unsigned v) { out.push_back(v & 255); out.push_back((v >> 8) & 255); }
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back((v >> (8 * i)) & 255);
}

// Gives 2, 16 or 256 colours. The 256 are the 16 base colours, a 6x6x6 cube in steps of 51 (216
// entries, 232 so far) and 24 greys from 8 to 238 that fill the rest.
std::vector<QRgb> DefaultPalette(TPixelFormat format)
{
    static const QRgb vga[16] = {0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080,
                                 0xFF008080, 0xFFC0C0C0, 0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
                                 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};
    std::vector<QRgb> pal;
    if (format == pf1bit)
        return {0xFF000000, 0xFFFFFFFF};
    pal.assign(vga, vga + 16);
    if (format == pf4bit)
        return pal;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                pal.push_back(qRgb(r * 51, g * 51, b * 51));
    for (int i = 0; pal.size() < 256; ++i)
        pal.push_back(qRgb(8 + i * 10, 8 + i * 10, 8 + i * 10));
    return pal;
}

bool IsIndexed(TPixelFormat f) { return f == pf1bit || f == pf4bit || f == pf8bit; }

// 4- and 8-bit bitmaps share Indexed8, so the QImage format alone cannot tell them apart;
// pixelFormat_ must be kept beside the image. Device, 15-, 16- and 24-bit bitmaps are all held as
// RGB32.
QImage::Format QtFormat(TPixelFormat f)
{
    switch (f) {
    case pf1bit: return QImage::Format_Mono;
    case pf4bit: case pf8bit: return QImage::Format_Indexed8;
    case pf32bit: return QImage::Format_ARGB32;
    default: return QImage::Format_RGB32;
    }
}

}  // namespace

// The canvas of a bitmap draws on the bitmap's image. Qt cannot paint on indexed images, so the image is
// widened while the painter is open and mapped back onto the palette (nearest colours) when it closes.
class TBitmapCanvas : public TCanvas {
public:
    explicit TBitmapCanvas(TBitmap& owner) : owner_(owner) {}
    void Close() { ReleasePainter(); }

protected:
    // Replaces the owner's image itself, not a copy, when it widens. The mismatch this leaves
    // between the image's format and pixelFormat_ is what tells ClosePainter to convert back.
    QPainter* CreatePainter() override
    {
        QImage& image = owner_.image_;
        if (image.isNull())
            return nullptr;
        if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono)
            image = image.convertToFormat(QImage::Format_RGB32);
        return new QPainter(&image);
    }
    QImage* Image() override { return &owner_.image_; }

private:
    TBitmap& owner_;
};

TBitmap::TBitmap() = default;
// A QPainter must end before the image it paints on is destroyed, so the canvas is closed while
// image_ still exists.
TBitmap::~TBitmap()
{
    if (canvas_)
        canvas_->Close();
}

// Must run before image_ is read or replaced, and before pixelFormat_ or palette_ changes. It is
// const so that plain reads such as Image() can finish pending drawing; the cast is needed because
// that conversion rewrites image_. For a 4-bit bitmap left in RGB32, the pixels are matched
// against the 16 colours of its default palette and become index bytes again.
void TBitmap::ClosePainter() const
{
    if (canvas_)
        canvas_->Close();
    auto& self = const_cast<TBitmap&>(*this);
    if (IsIndexed(pixelFormat_) && !image_.isNull() && image_.format() != QtFormat(pixelFormat_)) {
        QList<QRgb> table(palette_.begin(), palette_.end());
        self.image_ = image_.convertToFormat(QtFormat(pixelFormat_), table, Qt::ThresholdDither);
    }
}

// The reference is to the live member, so later drawing or resizing shows through it. Copy the
// QImage to keep a snapshot.
const QImage& TBitmap::Image() const
{
    ClosePainter();
    return image_;
}

// Created on the first call and kept for the bitmap's life, so the pointer stays the same when the
// image is replaced.
TCanvas* TBitmap::Canvas()
{
    if (!canvas_)
        canvas_ = std::make_unique<TBitmapCanvas>(*this);
    return canvas_.get();
}

int TBitmap::Width() const { return image_.isNull() ? 0 : image_.width(); }
int TBitmap::Height() const { return image_.isNull() ? 0 : image_.height(); }
bool TBitmap::Empty() const { return image_.isNull(); }
void TBitmap::SetWidth(int value) { SetSize(value, Height()); }
void TBitmap::SetHeight(int value) { SetSize(Width(), value); }

void TBitmap::SetSize(int width, int height)
{
    if (width == Width() && height == Height())
        return;
    ClosePainter();
    // A zero or negative side leaves the bitmap empty, but its pixel format and palette stay for
    // the next size.
    if (width <= 0 || height <= 0) {
        image_ = QImage();
        Changed();
        return;
    }
    // Counts four bytes per pixel even for indexed formats, since drawing widens them to RGB32.
    // 8192 x 8192 comes to exactly the limit and still passes. The 64-bit product keeps large
    // sides from overflowing.
    if (std::uint64_t(width) * std::uint64_t(height) * 4 > kMaxPixelBytes)
        throw EOutOfResources("Out of system resources");
    // Only picks the storage for the new image; pixelFormat_ itself stays pfDevice.
    const TPixelFormat format = pixelFormat_ == pfDevice ? pf24bit : pixelFormat_;
    QImage next(width, height, QtFormat(format));
    if (IsIndexed(format)) {
        if (palette_.empty())
            palette_ = DefaultPalette(format);
        next.setColorTable(QList<QRgb>(palette_.begin(), palette_.end()));
        // New area is white, as the class library fills it: the palette entry nearest to white.
        int white = 0, best = 1 << 30;
        // d is the entry's distance from white, from 0 for white to 765 for black, and a tie keeps
        // the earlier entry. With the default 16 colours the search ends on index 15.
        for (size_t i = 0; i < palette_.size(); ++i) {
            const int d = 3 * 255 - qRed(palette_[i]) - qGreen(palette_[i]) - qBlue(palette_[i]);
            if (d < best) best = d, white = int(i);
        }
        next.fill(uint(white));
    } else
        next.fill(Qt::white);
    if (!image_.isNull()) {
        // Raw row bytes can be copied only between images of one format. Taking the smaller row
        // count and row length keeps the copy inside both buffers when the bitmap shrinks or
        // grows.
        const QImage old = image_.format() == next.format() ? image_ : image_.convertToFormat(next.format());
        const int rows = std::min(height, old.height());
        const int bytes = std::min(next.bytesPerLine(), old.bytesPerLine());
        for (int y = 0; y < rows; ++y)
            std::memcpy(next.scanLine(y), old.constScanLine(y), size_t(bytes));
    }
    image_ = next;
    Changed();
}

std::vector<QRgb> TBitmap::Palette() const
{
    return IsIndexed(pixelFormat_) ? palette_ : std::vector<QRgb>{};
}

void TBitmap::SetPalette(const std::vector<QRgb>& colors)
{
    if (!IsIndexed(pixelFormat_))
        return;
    // Pending drawing has to be matched against the old palette first. After that only the colour
    // table is swapped: the indices stay, so existing pixels take on the new colours.
    ClosePainter();
    palette_ = colors;
    // An empty list becomes a single black entry, so palette_ is not left empty.
    palette_.resize(std::max<size_t>(colors.size(), 1), qRgb(0, 0, 0));
    if (!image_.isNull())
        image_.setColorTable(QList<QRgb>(palette_.begin(), palette_.end()));
    Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat value)
{
    if (value == pixelFormat_)
        return;
    // Has to come before pixelFormat_ changes, because closing maps the drawing back using the old
    // format and palette.
    ClosePainter();
    const TPixelFormat old = pixelFormat_;
    pixelFormat_ = value;
    if (IsIndexed(value)) {
        palette_ = DefaultPalette(value);
        if (!image_.isNull()) {
            // Going through RGB32 makes the pixels match the new palette by colour. From 8 to 4
            // bits both images are Indexed8, and a direct conversion would keep indices that
            // belong to the old palette.
            QImage rgb = IsIndexed(old) ? image_.convertToFormat(QImage::Format_RGB32) : image_;
            image_ = rgb.convertToFormat(QtFormat(value), QList<QRgb>(palette_.begin(), palette_.end()),
                                         Qt::ThresholdDither);
        }
    } else {
        palette_.clear();
        if (!image_.isNull())
            image_ = image_.convertToFormat(QtFormat(value));
    }
    Changed();
}

void TBitmap::SetMonochrome(bool value)
{
    // Switching off affects only a 1-bit bitmap, which becomes pfDevice; other formats are left as
    // they are.
    if (value != Monochrome())
        SetPixelFormat(value ? pf1bit : pfDevice);
}

// A fixed colour wins unless it is clDefault. Otherwise the colour comes from the image, and an
// empty bitmap, having no pixel to ask, gives clDefault.
TColor TBitmap::TransparentColor() const
{
    if (TransparentMode == tmFixed && transparentColor_ != clDefault)
        return transparentColor_;
    if (image_.isNull())
        return clDefault;
    const QImage& image = Image();
    return QColorToColor(image.pixelColor(0, image.height() - 1));
}

void TBitmap::SetTransparentColor(TColor value)
{
    transparentColor_ = value;
    // Setting clDefault is the way back to the automatic colour.
    TransparentMode = value == clDefault ? tmAuto : tmFixed;
}

void TBitmap::SetImage(const QImage& image, TPixelFormat format)
{
    // The painter may still be open on the image about to be replaced, so it ends first.
    ClosePainter();
    pixelFormat_ = format;
    if (IsIndexed(format)) {
        // The image's own colour table is preferred, so its indices keep their meaning; the
        // default palette serves only images that bring none.
        const QList<QRgb> table = image.colorTable();
        palette_.assign(table.begin(), table.end());
        if (palette_.empty())
            palette_ = DefaultPalette(format);
        image_ = image.format() == QtFormat(format)
                     ? image
                     : image.convertToFormat(QtFormat(format), QList<QRgb>(palette_.begin(), palette_.end()));
    } else {
        palette_.clear();
        image_ = image.isNull() || image.format() == QtFormat(format) ? image : image.convertToFormat(QtFormat(format));
    }
    Changed();
}

void TBitmap::Assign(const TPersistent* source)
{
    // A null source empties the bitmap but keeps its pixel format and palette.
    if (!source) {
        ClosePainter();
        image_ = QImage();
        Changed();
        return;
    }
    if (const auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
        if (bitmap == this)
            return;
        // Image() closes the source's painter, so drawing still pending there is part of the copy.
        // The pixels stay shared until one side writes.
        SetImage(bitmap->Image(), bitmap->pixelFormat_);
        transparentColor_ = bitmap->transparentColor_;
        TransparentMode = bitmap->TransparentMode;
        transparent_ = bitmap->transparent_;
        HandleType = bitmap->HandleType;
        return;
    }
    TGraphic::Assign(source);
}

void TBitmap::Draw(TCanvas& canvas, const TRect& r)
{
    if (image_.isNull())
        return;
    const QImage& image = Image();
    QPainter* p = canvas.Painter();
    if (!p)
        return;
    const QRect target(r.Left, r.Top, r.Width(), r.Height());
    if (Transparent()) {
        const TColor key = ColorToRGB(TransparentColor());
        // The key colour is cleared in a separate image: scanLine detaches it from any shared
        // data, so the bitmap's own pixels stay unchanged.
        QImage masked = image.convertToFormat(QImage::Format_ARGB32);
        // Alpha is forced to 255 on both sides, so only red, green and blue are compared. The
        // match is exact: with clFuchsia the key is 0xFFFF00FF, and a pixel one step off stays
        // visible.
        const QRgb keyRgb = qRgb(GetRValue(key), GetGValue(key), GetBValue(key));
        for (int y = 0; y < masked.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(masked.scanLine(y));
            for (int x = 0; x < masked.width(); ++x)
                if ((row[x] | 0xFF000000) == keyRgb)
                    row[x] = 0;
        }
        p->drawImage(target, masked);
    } else {
        // Source mode replaces what lies under the target, alpha included, instead of blending.
        // The painter belongs to the canvas, so the usual mode is restored for later drawing.
        p->setCompositionMode(QPainter::CompositionMode_Source);
        p->drawImage(target, image);
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
}

void TBitmap::LoadFromBytes(std::span<const std::uint8_t> data)
{
    TPixelFormat format = pfDevice;
    // Decoding finishes before the bitmap is touched, so data that raises leaves the old image in
    // place.
    QImage image = ReadBmpImage(data, format);
    SetImage(image, format);
}

std::vector<std::uint8_t> TBitmap::SaveToBytes()
{
    // Indexed by TPixelFormat, so the order must follow that enum. Device, 15-, 16-bit and custom
    // bitmaps are written with 24 bits.
    static constexpr int bits[] = {24, 1, 4, 8, 24, 24, 24, 32, 24};
    if (image_.isNull())
        return {};
    return WriteBmpImage(Image(), bits[pixelFormat_]);
}

void TBitmap::LoadFromClipboardFormat(const QMimeData& data)
{
    if (!data.hasImage())
        throw EInvalidGraphic("Unsupported clipboard format");
    const QImage image = qvariant_cast<QImage>(data.imageData());
    // Only Mono and Indexed8 images keep an indexed format; others become pfDevice, stored as
    // RGB32.
    switch (image.format()) {
    case QImage::Format_Mono: SetImage(image, pf1bit); break;
    case QImage::Format_Indexed8: SetImage(image, pf8bit); break;
    default: SetImage(image, pfDevice); break;
    }
}

void TBitmap::SaveToClipboardFormat(QMimeData& data) { data.setImageData(Image()); }

// ---------------------------------------------------------------------------------------------------------
QImage ReadBmpImage(std::span<const std::uint8_t> data, TPixelFormat& format)
{
    const std::uint8_t* d = data.data();
    const size_t n = data.size();
    // 26 bytes cover the 14-byte file header and the smallest info header, so every fixed read up
    // to the 12-byte branch stays in range.
    if (n < 14 + 12 || d[0] != 'B' || d[1] != 'M')
        throw EInvalidGraphic(kInvalidBitmap);
    const std::uint32_t offBits = Get32(d + 10);
    const std::uint32_t headerSize = Get32(d + 14);
    // Together with the minimum of 40 below, this guarantees at least 54 bytes, enough for the
    // last field read at offset 46. n - 14 cannot wrap after the length check above.
    if (headerSize < 12 || headerSize > n - 14)
        throw EInvalidGraphic(kInvalidBitmap);
    std::int64_t width, height;
    unsigned bitCount, compression = 0, clrUsed = 0, entryBytes = 4;
    if (headerSize == 12) {  // OS/2 core header
        width = Get16(d + 18);
        height = std::int16_t(Get16(d + 20));
        bitCount = Get16(d + 24);
        entryBytes = 3;
    } else {
        if (headerSize < 40)
            throw EInvalidGraphic(kInvalidBitmap);
        width = std::int32_t(Get32(d + 18));
        height = std::int32_t(Get32(d + 22));
        bitCount = Get16(d + 28);
        compression = Get32(d + 30);
        clrUsed = Get32(d + 46);
    }
    const bool topDown = height < 0;
    // A negative height marks rows stored top first. In 64 bits even the lowest 32-bit value can
    // be negated, and the range check then refuses it.
    if (topDown)
        height = -height;
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535)
        throw EInvalidGraphic(kInvalidBitmap);
    if (!(compression == 0 || (compression == 3 && (bitCount == 32 || bitCount == 16))))
        throw EInvalidGraphic(kInvalidBitmap);
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
        throw EInvalidGraphic(kInvalidBitmap);
    // Rows are padded to whole 4-byte units: 5 pixels at 24 bits need 15 bytes and take 16.
    const std::uint64_t rowSize = (std::uint64_t(width) * bitCount + 31) / 32 * 4;
    const std::uint64_t bytesPerPixel = bitCount <= 8 ? 1 : 4;  // held as Mono/Indexed8 or RGB32
    if (std::uint64_t(width) * std::uint64_t(height) * bytesPerPixel > kMaxPixelBytes)
        throw EInvalidGraphic(kInvalidBitmap);
    // offBits is tested first so that n - offBits cannot wrap. Passing this check keeps every
    // source row in the copy loop inside the data.
    if (offBits > n || rowSize * std::uint64_t(height) > n - offBits)
        throw EInvalidGraphic(kInvalidBitmap);

    QList<QRgb> table;
    if (bitCount <= 8) {
        const unsigned maxEntries = 1u << bitCount;
        // Zero means a full palette, and the count is then cut to what fits before the pixels.
        // With a 40-byte header, 4 bits and offBits 118, (118 - 54) / 4 gives 16 entries.
        unsigned count = clrUsed == 0 || clrUsed > maxEntries ? maxEntries : clrUsed;
        const size_t palStart = 14 + headerSize;
        const size_t available = offBits > palStart ? (offBits - palStart) / entryBytes : 0;
        count = unsigned(std::min<size_t>(count, available));
        for (unsigned i = 0; i < count; ++i) {
            const std::uint8_t* e = d + palStart + size_t(i) * entryBytes;
            table.push_back(qRgb(e[2], e[1], e[0]));
        }
        // Indices past the palette must still name a colour.
        while (table.size() < qsizetype(maxEntries))
            table.push_back(qRgb(0, 0, 0));
    }

    const int w = int(width), h = int(height);
    QImage image;
    switch (bitCount) {
    case 1: image = QImage(w, h, QImage::Format_Mono); format = pf1bit; break;
    case 4: image = QImage(w, h, QImage::Format_Indexed8); format = pf4bit; break;
    case 8: image = QImage(w, h, QImage::Format_Indexed8); format = pf8bit; break;
    case 24: image = QImage(w, h, QImage::Format_RGB32); format = pf24bit; break;
    default: image = QImage(w, h, QImage::Format_RGB32); format = pf32bit; break;
    }
    // QImage reports a failed allocation as a null image, which must be caught before scanLine is
    // used.
    if (image.isNull())
        throw EInvalidGraphic(kInvalidBitmap);
    if (bitCount <= 8)
        image.setColorTable(table);
    for (int y = 0; y < h; ++y) {
        // Bottom-up files store the last row first: with 10 rows, image row 0 comes from stored
        // row 9.
        const std::uint8_t* src = d + offBits + size_t(rowSize) * size_t(topDown ? y : h - 1 - y);
        std::uint8_t* dst = image.scanLine(y);
        switch (bitCount) {
        // Format_Mono keeps the leftmost pixel in the highest bit, as BMP does, so bytes copy
        // unchanged. Only used bytes are taken: 10 pixels are 2 bytes.
        case 1: std::memcpy(dst, src, size_t(w + 7) / 8); break;
        case 4:
            // The left pixel sits in the high half of the byte: 0x3A unpacks to indices 3 and 10.
            for (int x = 0; x < w; ++x)
                dst[x] = (x & 1) ? (src[x >> 1] & 15) : (src[x >> 1] >> 4);
            break;
        case 8: std::memcpy(dst, src, size_t(w)); break;
        case 24: {
            auto* out = reinterpret_cast<QRgb*>(dst);
            for (int x = 0; x < w; ++x, src += 3)
                out[x] = qRgb(src[2], src[1], src[0]);
            break;
        }
        // The fourth byte is skipped and qRgb makes each pixel opaque.
        default: {
            auto* out = reinterpret_cast<QRgb*>(dst);
            for (int x = 0; x < w; ++x, src += 4)
                out[x] = qRgb(src[2], src[1], src[0]);
            break;
        }
        }
    }
    return image;
}

std::vector<std::uint8_t> WriteBmpImage(const QImage& source, int bitCount)
{
    const int w = source.width(), h = source.height();
    const size_t rowSize = (size_t(w) * size_t(bitCount) + 31) / 32 * 4;
    const unsigned paletteEntries = bitCount <= 8 ? 1u << bitCount : 0;
    // The palette lies between headers and pixels: 4 bits give 54 + 64 = 118, 24 bits give 54.
    const std::uint32_t offBits = 14 + 40 + 4 * paletteEntries;
    const std::uint32_t total = offBits + std::uint32_t(rowSize * size_t(h));
    QImage image;
    // The packing loops below read one index byte per pixel, so 1-bit images are widened to
    // Indexed8 too.
    if (bitCount <= 8)
        image = source.format() == QImage::Format_Indexed8 || source.format() == QImage::Format_Mono
                    ? source.convertToFormat(QImage::Format_Indexed8)
                    : source.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    else
        image = source.convertToFormat(QImage::Format_ARGB32);

    std::vector<std::uint8_t> out;
    out.reserve(total);
    out.push_back('B');
    out.push_back('M');
    Put32(out, total);
    Put32(out, 0);
    Put32(out, offBits);
    Put32(out, 40);
    Put32(out, std::uint32_t(w));
    // A positive height declares the rows bottom-up, which the flipped row offset below must
    // match.
    Put32(out, std::uint32_t(h));
    Put16(out, 1);
    Put16(out, unsigned(bitCount));
    Put32(out, 0);
    Put32(out, std::uint32_t(rowSize * size_t(h)));
    Put32(out, 0);
    Put32(out, 0);
    // Zero colours used stands for a full palette, so the loop below writes all 2, 16 or 256
    // entries and pads a shorter table with black.
    Put32(out, 0);
    Put32(out, 0);
    const QList<QRgb> table = image.colorTable();
    for (unsigned i = 0; i < paletteEntries; ++i) {
        const QRgb c = i < unsigned(table.size()) ? table[i] : 0;
        out.push_back(std::uint8_t(qBlue(c)));
        out.push_back(std::uint8_t(qGreen(c)));
        out.push_back(std::uint8_t(qRed(c)));
        out.push_back(0);
    }
    const size_t pixelStart = out.size();
    // The zero fill is required, not just tidy: the 1- and 4-bit cases only OR bits in, and row
    // padding is never written afterwards.
    out.resize(pixelStart + rowSize * size_t(h), 0);
    const unsigned mask = bitCount <= 8 ? (1u << bitCount) - 1 : 0;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = image.constScanLine(y);
        std::uint8_t* dst = out.data() + pixelStart + rowSize * size_t(h - 1 - y);
        switch (bitCount) {
        case 1:
            // Pixel 10 lands in byte 1 with bit 0x80 >> 2, which is 0x20.
            for (int x = 0; x < w; ++x)
                if (src[x] & 1)
                    dst[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
            break;
        case 4:
            // Even pixels take the high half, so indices 3 and 10 pack to 0x3A. The mask keeps a
            // larger index from spilling into its neighbour.
            for (int x = 0; x < w; ++x)
                dst[x >> 1] |= std::uint8_t((src[x] & mask) << ((x & 1) ? 0 : 4));
            break;
        case 8: std::memcpy(dst, src, size_t(w)); break;
        default: {
            const auto* in = reinterpret_cast<const QRgb*>(src);
            for (int x = 0; x < w; ++x) {
                *dst++ = std::uint8_t(qBlue(in[x]));
                *dst++ = std::uint8_t(qGreen(in[x]));
                *dst++ = std::uint8_t(qRed(in[x]));
                if (bitCount == 32)
                    *dst++ = std::uint8_t(qAlpha(in[x]));
            }
            break;
        }
        }
    }
    return out;
}
