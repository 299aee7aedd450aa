// GIF frames and images as graphics: bitmaps, drawing, assignment, clipboard and registration.
#include "grids/pictures/gif_image.h"

#include <QMimeData>
#include <QPainter>
#include <algorithm>
#include <cstring>

#include "grids/pictures/dib_routines.h"

// Holds GIF pictures as frames that exist in two forms, encoded data and a bitmap, and makes one
// from the other when it is needed. Loading stores the encoded form and decodes the first frame;
// the others are decoded when their bitmap is first asked for. A frame given a bitmap is encoded
// when the image is written. Assigning shares encoded items, and between whole images the header
// too, so code that changes a picture puts a new item in place instead of altering the shared one.
// Frames report back to their owner, which keeps the screen size and passes on progress.
unsigned CF_GIF = 0;

namespace {

const char* const kGifClipboardFormat = "GIF Image";
const char* const kGifDescription = "CompuServe GIF Image";

// The top byte is widened to unsigned before its shift, since a value from 128 up shifted by 24
// does not fit a signed int.
std::uint32_t Get32(const std::uint8_t* p) { return std::uint32_t(p[0] | (p[1] << 8) | (p[2] << 16)) | (std::uint32_t(p[3]) << 24); }
void Put16(std::vector<std::uint8_t>& out, unsigned v) { out.push_back(std::uint8_t(v)); out.push_back(std::uint8_t(v >> 8)); }
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

int BitsForCount(int count)
{
    // Stops at 8 bits even for larger counts; 2 gives 1, 16 gives 4.
    int bits = 1;
    while (bits < 8 && (1 << bits) < count)
        ++bits;
    return bits;
}

// The colour of the image nearest to c: c itself for true-colour images, the nearest palette entry otherwise.
TColor NearestColor(const TBitmap& bitmap, TColor c)
{
    const std::vector<QRgb> palette = bitmap.Palette();
    if (palette.empty())
        return c;
    const TColor rgb = ColorToRGB(c);
    // The start value lies above the largest possible distance, 3 * 255 * 255 = 195075, so the
    // first entry is always accepted. Among equally near entries the first one wins.
    int best = 0, bestDistance = 1 << 30;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const int dr = qRed(palette[i]) - GetRValue(rgb), dg = qGreen(palette[i]) - GetGValue(rgb),
                  db = qBlue(palette[i]) - GetBValue(rgb);
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance)
            bestDistance = d, best = int(i);
    }
    return RGB(qRed(palette[size_t(best)]), qGreen(palette[size_t(best)]), qBlue(palette[size_t(best)]));
}

// Both clipboard directions take the name from here, so what is saved is found again on loading.
QString GifMimeType() { return QString::fromStdString(ClipboardFormatMimeType(RegisterClipboardFormat(kGifClipboardFormat))); }

}  // namespace

// ---------------------------------------------------------------------------------------------------------
TGIFFrame::TGIFFrame(TGIFImage* owner) : owner_(owner), item_(std::make_shared<TGIFItem>()) {}
TGIFFrame::~TGIFFrame() = default;

void TGIFFrame::Reset()
{
    // A new item is installed instead of clearing the old one, because a frame assigned from this
    // one may still share it. The owner stays unchanged.
    item_ = std::make_shared<TGIFItem>();
    bitmap_.reset();
    Extensions.clear();
    Left = Top = 0;
    Interlaced = Corrupted = GrayScale = LocalColors = false;
    TransparentColor = clNone;
    AnimateInterval = DisposalMethod = 0;
}

TBitmap* TGIFFrame::Bitmap()
{
    // The bitmap object has to exist before DecodeBitmap, which loads into it. Without encoded
    // data the result is an empty bitmap, never null, and an empty one is tried again on the next
    // call.
    if (!bitmap_ || bitmap_->Empty()) {
        bitmap_ = std::make_unique<TBitmap>();
        if (HasEncodedData())
            DecodeBitmap();
        if (!bitmap_->Monochrome())
            bitmap_->HandleType = bmDDB;
    }
    return bitmap_.get();
}

int TGIFFrame::Width()
{
    // A frame with neither form answers 0 without creating a bitmap. A frame with only encoded
    // data is decoded to find its width.
    if (!HasBitmap() && !HasEncodedData())
        return 0;
    return HasBitmap() ? bitmap_->Width() : Bitmap()->Width();
}

int TGIFFrame::Height()
{
    if (!HasBitmap() && !HasEncodedData())
        return 0;
    return HasBitmap() ? bitmap_->Height() : Bitmap()->Height();
}

std::vector<std::string>& TGIFFrame::Comments()
{
    // The first comment extension is used, or one is added so that the caller has something to
    // fill. The returned reference points into Extensions and holds only until that list changes.
    for (TExtension& ext : Extensions)
        if (ext.ExtType == etComment)
            return ext.Data;
    TExtension ext;
    ext.ExtType = etComment;
    Extensions.push_back(std::move(ext));
    return Extensions.back().Data;
}

void TGIFFrame::DecodeBitmap()
{
    const TGIFItem& item = *item_;
    const int bpp = item.BitsPerPixel;
    int bitCount;
    // The bitmap is built with 1, 4 or 8 bits per pixel, so GIF depths in between take the next
    // larger one: 2 becomes 4 and 5 becomes 8. The decoder still gets the original depth.
    if (bpp == 1)
        bitCount = 1;
    else if (bpp >= 2 && bpp <= 4)
        bitCount = 4;
    else if (bpp >= 5 && bpp <= 8)
        bitCount = 8;
    else
        throw EInvalidGraphicOperation(GifText::ColorsNotPowerOf2);
    // A frame without area leaves the new bitmap empty.
    if (item.Width <= 0 || item.Height <= 0)
        return;
    // BMP rows are padded to 4 bytes: 10 pixels of 4 bits are 40 bits, (40 + 31) / 32 is 2, which
    // makes 8 bytes.
    const std::size_t rowSize = (std::size_t(item.Width) * std::size_t(bitCount) + 31) / 32 * 4;
    // The products are taken in 64 bits so that large sizes cannot wrap past the limit. The second
    // test counts pixels, as at 1 bit per pixel the rows take only about an eighth as many bytes.
    if (std::uint64_t(rowSize) * std::uint64_t(item.Height) > kGifMaxPixelBytes ||
        std::uint64_t(item.Width) * std::uint64_t(item.Height) > kGifMaxPixelBytes)
        throw EInvalidGraphic(GifText::IncorrectData);

    // A BMP file image whose zero-filled pixel area the decoder writes into.
    const int entries = 1 << bitCount;
    // The pixels follow 14 bytes of file header, 40 of info header and the palette: with 16
    // entries they start at 54 + 64 = 118.
    const std::uint32_t offBits = 54 + 4 * std::uint32_t(entries);
    const std::uint32_t total = offBits + std::uint32_t(rowSize * std::size_t(item.Height));
    std::vector<std::uint8_t> bmp;
    bmp.reserve(total);
    bmp.push_back('B');
    bmp.push_back('M');
    Put32(bmp, total);
    Put32(bmp, 0);
    Put32(bmp, offBits);
    Put32(bmp, 40);
    Put32(bmp, std::uint32_t(item.Width));
    // A positive height means that the rows are stored from the bottom up.
    Put32(bmp, std::uint32_t(item.Height));
    Put16(bmp, 1);
    Put16(bmp, unsigned(bitCount));
    // Six zero fields complete the 40-byte header: no compression, then image size, resolution and
    // colour counts left at their defaults.
    for (int i = 0; i < 6; ++i)
        Put32(bmp, 0);
    // The palette always has 2^bitCount entries. For a 2-bit GIF shown with 4 bits, entries 0 to 3
    // come from its table and 4 to 15 are grey. BMP stores blue first.
    for (int i = 0; i < entries; ++i) {
        if (i < item.ColorMap.Count) {
            const TGifRGB c = item.ColorMap.Colors[size_t(i)];
            bmp.insert(bmp.end(), {c.Blue, c.Green, c.Red, 0});
        } else
            bmp.insert(bmp.end(), {128, 128, 128, 128});
    }
    bmp.resize(total, 0);
    TDibRows dib{bmp.data() + offBits, item.Width, item.Height, bitCount};
    TGifProgress progress;
    if (owner_)
        progress = [this](TProgressStage stage, int percent, const std::string& msg) {
            owner_->CodecProgress(stage, percent, msg);
        };
    // Damage found while decoding only marks the frame; whatever was decoded is still loaded and
    // shown.
    if (DecodeLzw(item.ImageData, dib, bpp, Interlaced, progress))
        Corrupted = true;
    bitmap_->LoadFromBytes(bmp);
}

void TGIFFrame::EncodeBitmap()
{
    if (!bitmap_ || bitmap_->Empty())
        throw EInvalidGraphicOperation(GifText::NoData);
    try {
        std::vector<std::uint8_t> bmp;
        const int depth = BitmapColourDepth(*bitmap_);
        // Depths 1 to 3 are taken as the bitmap saves them. Other bitmaps have their colours
        // reduced first, to greys if GrayScale is set, otherwise by the default method.
        if (depth >= 1 && depth <= 3)
            bmp = bitmap_->SaveToBytes();
        else {
            const int method = GrayScale ? rmGreyLevels : DefaultReductionMethod;
            bmp = ConvertBitmapToDib(*bitmap_, 3, method);
            if (method == rmGreyLevels)
                GrayScale = true;
        }
        if (bmp.size() < 54)
            throw EInvalidGraphicOperation(GifText::EncodingError);
        // The fields are read at their fixed BMP places: pixel offset at 10, width at 18, height
        // at 22, bits per pixel at 28. Hence the test for 54 bytes above.
        const std::uint32_t offBits = Get32(&bmp[10]);
        const int width = int(Get32(&bmp[18]));
        const int height = int(Get32(&bmp[22]));
        const int bitCount = bmp[28] | (bmp[29] << 8);
        if (bitCount != 1 && bitCount != 4 && bitCount != 8)
            throw EInvalidGraphicOperation(GifText::EncodingError);
        TDibRows dib{nullptr, width, height, bitCount};
        // The offset is compared with the size before it is subtracted, since the unsigned
        // difference would wrap otherwise. A negative height, meaning rows from the top down, is
        // refused as well.
        if (width <= 0 || height <= 0 || offBits > bmp.size() || dib.RowSize() * std::size_t(height) > bmp.size() - offBits)
            throw EInvalidGraphicOperation(GifText::EncodingError);
        dib.Bits = bmp.data() + offBits;

        auto item = std::make_shared<TGIFItem>();
        const int colours = 1 << bitCount;
        // The palette lies between the header and the pixels: an offset of 118 leaves room for 16
        // entries. If fewer are present, Count still stays at 2^bitCount and the rest keep their
        // default colours.
        const int available = int(std::min<std::size_t>((offBits - 54) / 4, std::size_t(colours)));
        item->ColorMap.Count = std::min(colours, 256);
        for (int i = 0; i < available; ++i)
            item->ColorMap.Colors[size_t(i)] = {bmp[54 + 4 * size_t(i) + 2], bmp[54 + 4 * size_t(i) + 1], bmp[54 + 4 * size_t(i)]};
        // The data below is encoded with its rows in plain order, so the flag must agree, even if
        // the frame was interlaced before.
        Interlaced = false;
        TGifProgress progress;
        if (owner_)
            progress = [this](TProgressStage stage, int percent, const std::string& msg) {
                owner_->CodecProgress(stage, percent, msg);
            };
        item->ImageData = EncodeLzw(dib, false, progress);
        item->BitsPerPixel = BitsForCount(item->ColorMap.Count);
        item->Width = width;
        item->Height = height;
        // The first frame encoded into an image without a global table provides that table. Each
        // later one keeps its own colours as a local table.
        if (owner_ && owner_->header_->ColorMap.Count == 0) {
            owner_->header_->ColorMap = item->ColorMap;
            owner_->header_->BitsPerPixel = item->BitsPerPixel;
            LocalColors = false;
        } else
            LocalColors = true;
        // Replaced only after encoding has succeeded, so a failure before this point leaves the
        // old item in place. Frames that share the old item are not affected.
        item_ = std::move(item);
        if (owner_) {
            // The screen only grows here: a frame 50 wide at Left 80 needs 130, and a wider screen
            // stays.
            owner_->ScreenWidth = std::max(owner_->ScreenWidth, Left + width);
            owner_->ScreenHeight = std::max(owner_->ScreenHeight, Top + height);
        }
    } catch (const EAbort&) {
        Reset();
        throw;
    }
}

void TGIFFrame::AssignGraphic(const TGraphic* graphic)
{
    Reset();
    if (!graphic || graphic->Empty())
        return;
    auto bitmap = std::make_unique<TBitmap>();
    try {
        bitmap->Assign(graphic);
    } catch (const Exception&) {
        // A graphic that cannot become a bitmap is drawn over fuchsia, which then stands for transparent.
        auto* g = const_cast<TGraphic*>(graphic);
        bitmap = std::make_unique<TBitmap>();
        bitmap->SetPixelFormat(pf24bit);
        bitmap->SetSize(g->Width(), g->Height());
        TCanvas* canvas = bitmap->Canvas();
        canvas->Brush.Color = clFuchsia;
        canvas->FillRect(Rect(0, 0, g->Width(), g->Height()));
        g->Draw(*canvas, Rect(0, 0, g->Width(), g->Height()));
    }
    // A bitmap knows its transparent colour. For any other graphic fuchsia stands for it, replaced
    // by the nearest palette entry if the bitmap has a palette, because an exact match is needed
    // when drawing.
    if (graphic->Transparent()) {
        if (const auto* source = dynamic_cast<const TBitmap*>(graphic))
            TransparentColor = source->TransparentColor();
        else
            TransparentColor = NearestColor(*bitmap, clFuchsia);
    }
    bitmap_ = std::move(bitmap);
}

void TGIFFrame::Assign(const TPersistent* source)
{
    if (!source) {
        Reset();
    } else if (const auto* frame = dynamic_cast<const TGIFFrame*>(source)) {
        if (frame == this)
            return;
        // The encoded data is shared, not duplicated. That works because both Reset and
        // EncodeBitmap install a new item.
        item_ = frame->item_;
        Left = frame->Left;
        Top = frame->Top;
        Interlaced = frame->Interlaced;
        TransparentColor = frame->TransparentColor;
        AnimateInterval = frame->AnimateInterval;
        DisposalMethod = frame->DisposalMethod;
        GrayScale = frame->GrayScale;
        Corrupted = frame->Corrupted;
        Extensions = frame->Extensions;
        bitmap_.reset();
        if (frame->HasBitmap()) {
            bitmap_ = std::make_unique<TBitmap>();
            bitmap_->Assign(frame->bitmap_.get());
        }
        // The global table of another image need not match this owner's, so a frame from elsewhere
        // is marked to carry its own colours.
        LocalColors = frame->owner_ == owner_ ? frame->LocalColors : true;
    } else if (const auto* image = dynamic_cast<const TGIFImage*>(source)) {
        // A frame index outside the list falls back to the first frame.
        if (image->Count() == 0)
            Reset();
        else
            Assign(image->Frames(image->FrameIndex() >= 0 && image->FrameIndex() < image->Count() ? image->FrameIndex() : 0));
        return;
    } else if (const auto* graphic = dynamic_cast<const TGraphic*>(source)) {
        AssignGraphic(graphic);
    } else {
        TPersistent::Assign(source);
        return;
    }
    if (owner_)
        owner_->UpdateScreenSize();
}

void TGIFFrame::AssignTo(TPersistent* dest) const
{
    // GIF destinations take the frame itself, which keeps the encoded data, delay and extensions.
    // Other graphics receive only the bitmap.
    if (dynamic_cast<TGIFFrame*>(dest) || dynamic_cast<TGIFImage*>(dest)) {
        dest->Assign(this);
    } else if (auto* graphic = dynamic_cast<TGraphic*>(dest)) {
        auto* self = const_cast<TGIFFrame*>(this);
        TBitmap* bitmap = self->Bitmap();
        graphic->Assign(bitmap);
        if (auto* target = dynamic_cast<TBitmap*>(dest); target && TransparentColor != clNone) {
            // The target may have reduced the colours on assignment, so the transparent colour is
            // matched against the target's palette and not the frame's.
            target->SetTransparentColor(NearestColor(*target, TransparentColor));
            target->SetTransparent(true);
        }
    } else
        TPersistent::AssignTo(dest);
}

// ---------------------------------------------------------------------------------------------------------
TGIFImage::TGIFImage() : header_(std::make_shared<TGIFData>()) { transparent_ = true; }
TGIFImage::~TGIFImage() = default;

// Does not call Changed; the callers notify once the new content is in place. The header is
// replaced rather than emptied because another image may share it.
void TGIFImage::Clear()
{
    // Everything a file sets starts afresh, so that nothing of an earlier picture survives a load.
    header_ = std::make_shared<TGIFData>();
    frames_.clear();
    frameIndex_ = -1;
    Version = gvNone;
    ScreenWidth = ScreenHeight = 0;
    BackgroundColor = clNone;
    Looping = false;
    RepeatCount = 1;
}

void TGIFImage::CodecProgress(TProgressStage stage, int percent, const std::string& message)
{
    Progress(stage, percent, false, TRect{}, message);
}

void TGIFImage::UpdateScreenSize()
{
    int width = 0, height = 0;
    for (const auto& frame : frames_) {
        // The encoded size is preferred and nothing is decoded, so this is cheap to call after
        // each change. A frame 20 wide at Left -5 needs 15, and one wholly outside needs 0.
        const int w = frame->HasEncodedData() ? frame->item_->Width : frame->HasBitmap() ? frame->bitmap_->Width() : 0;
        const int h = frame->HasEncodedData() ? frame->item_->Height : frame->HasBitmap() ? frame->bitmap_->Height() : 0;
        width = std::max(width, std::max(frame->Left + w, 0));
        height = std::max(height, std::max(frame->Top + h, 0));
    }
    ScreenWidth = width;
    ScreenHeight = height;
}

int TGIFImage::AddFrame(const TGraphic* value)
{
    // The frame joins the list before it is assigned, so that the screen size computed at the end
    // of its Assign includes it.
    frames_.push_back(std::make_unique<TGIFFrame>(this));
    frameIndex_ = int(frames_.size()) - 1;
    frames_.back()->Assign(value);
    if (Version == gvNone)
        Version = gv87a;
    if (frames_.size() >= 2)
        Version = gv89a;
    Changed();
    return frameIndex_;
}

TGIFFrame* TGIFImage::Frames(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(ListIndexErrorText(index));
    return frames_[size_t(index)].get();
}

void TGIFImage::DeleteFrame(int index)
{
    // Called only for its range check, which throws before anything is erased.
    Frames(index);
    frames_.erase(frames_.begin() + index);
    // Keeps the index within the list; when the last remaining frame goes it becomes -1.
    if (frameIndex_ >= int(frames_.size()))
        frameIndex_ = int(frames_.size()) - 1;
    Changed();
}

void TGIFImage::SetFrameIndex(int index)
{
    if (index != frameIndex_) {
        // The index is stored without a range check. With one outside the list Bitmap falls back
        // to frame 0, Width and Height give 0, and Draw does nothing.
        frameIndex_ = index;
        Changed();
    }
}

TBitmap* TGIFImage::Bitmap()
{
    // An image without frames gets one with an empty bitmap, so the caller always has an object to
    // draw on or fill. Assign normally adds that frame itself.
    if (frames_.empty()) {
        frameIndex_ = 0;
        TBitmap empty;
        Assign(&empty);
        if (frames_.empty())
            AddFrame(&empty);
    }
    const int index = frameIndex_ >= 0 && frameIndex_ < Count() ? frameIndex_ : 0;
    return frames_[size_t(index)]->Bitmap();
}

bool TGIFImage::Empty() const
{
    if (frames_.empty())
        return true;
    // A negative index is judged by the first frame, as Bitmap would choose it, whereas an index
    // past the end counts as empty.
    const int index = frameIndex_ < 0 ? 0 : frameIndex_;
    if (index >= Count())
        return true;
    const TGIFFrame& frame = *frames_[size_t(index)];
    return !frame.HasBitmap() && !frame.HasEncodedData();
}

int TGIFImage::Width() const
{
    if (Empty() || frameIndex_ < 0 || frameIndex_ >= Count())
        return 0;
    return frames_[size_t(frameIndex_)]->Width();
}

int TGIFImage::Height() const
{
    if (Empty() || frameIndex_ < 0 || frameIndex_ >= Count())
        return 0;
    return frames_[size_t(frameIndex_)]->Height();
}

void TGIFImage::SetWidth(int) { throw EInvalidGraphicOperation(GifText::CannotResize); }
void TGIFImage::SetHeight(int) { throw EInvalidGraphicOperation(GifText::CannotResize); }

bool TGIFImage::Transparent() const
{
    // One frame with a transparent colour is enough for the whole image, so Draw also has to test
    // the frame it is showing.
    return transparent_ && std::any_of(frames_.begin(), frames_.end(),
                                       [](const auto& f) { return f->TransparentColor != clNone; });
}

std::vector<QRgb> TGIFImage::Palette() const
{
    if (frames_.empty())
        return {};
    return const_cast<TGIFImage*>(this)->Bitmap()->Palette();
}

bool TGIFImage::Equals(const TGraphic* other) const
{
    const auto* gif = dynamic_cast<const TGIFImage*>(other);
    // Images are equal when they share one header, which happens when one was assigned from the
    // other. Two separate loads of the same file are not equal.
    return gif && gif->header_ == header_;
}

void TGIFImage::Draw(TCanvas& canvas, const TRect& r)
{
    if (frameIndex_ < 0 || frameIndex_ >= Count())
        return;
    TGIFFrame& frame = *frames_[size_t(frameIndex_)];
    TBitmap* bitmap = frame.Bitmap();
    if (bitmap->Empty())
        return;
    QPainter* p = canvas.Painter();
    if (!p)
        return;
    // Locked only after the early returns, so none of them leaves the canvas locked.
    canvas.Lock();
    const QRect target(r.Left, r.Top, r.Width(), r.Height());
    const QImage& image = bitmap->Image();
    if (Transparent() && frame.TransparentColor != clNone) {
        TColor key = frame.TransparentColor;
        // The default colour stands for the pixel in the bottom left corner.
        if (key == clDefault)
            key = QColorToColor(image.pixelColor(0, image.height() - 1));
        // A monochrome bitmap keys on white, whatever colour the frame names.
        if (bitmap->Monochrome())
            key = clWhite;
        key = ColorToRGB(key);
        // Transparent places keep the destination; scan lines are dropped, not blended, when shrinking.
        QImage masked = image.convertToFormat(QImage::Format_ARGB32);
        // qRgb sets alpha to 255, so the loop forces the same alpha on each pixel before
        // comparing. A match becomes 0, which is fully transparent.
        const QRgb keyRgb = qRgb(GetRValue(key), GetGValue(key), GetBValue(key));
        for (int y = 0; y < masked.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(masked.scanLine(y));
            for (int x = 0; x < masked.width(); ++x)
                if ((row[x] | 0xFF000000u) == keyRgb)
                    row[x] = 0;
        }
        p->setRenderHint(QPainter::SmoothPixmapTransform, false);
        p->drawImage(target, masked);
    } else {
        p->setRenderHint(QPainter::SmoothPixmapTransform, false);
        p->drawImage(target, image);
    }
    canvas.Unlock();
}

void TGIFImage::LoadFromBytes(std::span<const std::uint8_t> data)
{
    ReadGifData(data);
    if (!frames_.empty()) {
        try {
            // The first frame is decoded at once so that bad data shows up during loading. If that
            // fails, the frame is removed, the index is set to match and the error goes on to the
            // caller.
            frames_[0]->Bitmap();
        } catch (...) {
            frames_.erase(frames_.begin());
            frameIndex_ = frames_.empty() ? -1 : 0;
            throw;
        }
    }
    Changed();
}

std::vector<std::uint8_t> TGIFImage::SaveToBytes() { return WriteGifData(false); }

void TGIFImage::ReadData(TStream& stream)
{
    std::uint8_t lengthBytes[4];
    stream.ReadBuffer(lengthBytes, 4);
    const std::uint32_t length = Get32(lengthBytes);
    const std::int64_t available = stream.Size() - stream.Position();
    // Checked against the rest of the stream before the buffer is allocated, so a wrong length
    // cannot ask for up to 4 GB.
    if (std::int64_t(length) > available)
        throw EReadError("Stream read error");
    std::vector<std::uint8_t> data(length);
    if (length > 0)
        stream.ReadBuffer(data.data(), length);
    LoadFromBytes(data);
}

void TGIFImage::WriteData(TStream& stream)
{
    // The data already starts with its four length bytes, which ReadData takes off again.
    const std::vector<std::uint8_t> data = WriteGifData(true);
    stream.WriteBuffer(data.data(), std::int64_t(data.size()));
}

void TGIFImage::LoadFromClipboardFormat(const QMimeData& data)
{
    const QString mime = GifMimeType();
    if (data.hasFormat(mime)) {
        const QByteArray bytes = data.data(mime);
        const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.constData());
        // The clipboard data has the same length prefix. A length beyond the bytes present is an
        // error; bytes after it are ignored.
        if (bytes.size() < 4 || Get32(p) > std::uint64_t(bytes.size() - 4))
            throw EInvalidGraphicOperation(GifText::ReadError);
        ReadGifData(std::span<const std::uint8_t>(p + 4, Get32(p)));
        if (!frames_.empty()) {
            frameIndex_ = 0;
            // If the clipboard also offers a plain image, it serves as the bitmap of the first
            // frame and spares decoding it.
            if (data.hasImage()) {
                auto bitmap = std::make_unique<TBitmap>();
                bitmap->LoadFromClipboardFormat(data);
                frames_[0]->bitmap_ = std::move(bitmap);
            }
        }
        Changed();
        return;
    }
    // Without GIF data the clipboard's bitmap becomes a picture of one frame.
    TBitmap bitmap;
    bitmap.LoadFromClipboardFormat(data);
    Assign(&bitmap);
}

void TGIFImage::SaveToClipboardFormat(QMimeData& data)
{
    if (frames_.empty())
        return;
    frames_[0]->Bitmap()->SaveToClipboardFormat(data);
    // The GIF form is offered only when every frame is already encoded, since WriteGifData would
    // otherwise encode them during a copy. The bitmap above is offered in either case.
    if (std::all_of(frames_.begin(), frames_.end(), [](const auto& f) { return f->HasEncodedData(); })) {
        const std::vector<std::uint8_t> gif = WriteGifData(true);
        data.setData(GifMimeType(), QByteArray(reinterpret_cast<const char*>(gif.data()), qsizetype(gif.size())));
    }
}

void TGIFImage::Assign(const TPersistent* source)
{
    if (!source) {
        Clear();
        Changed();
    } else if (const auto* gif = dynamic_cast<const TGIFImage*>(source)) {
        if (gif == this)
            return;
        // Sharing the header carries over colour table and comments, and it is what Equals tests.
        header_ = gif->header_;
        Version = gif->Version;
        BackgroundColor = gif->BackgroundColor;
        Looping = gif->Looping;
        RepeatCount = gif->RepeatCount;
        frames_.clear();
        for (const auto& from : gif->frames_) {
            auto frame = std::make_unique<TGIFFrame>(this);
            frame->Assign(from.get());
            // The frame's Assign marked the colours as local because the owners differ. Here the
            // global table is shared, so the original flag is right again.
            frame->LocalColors = from->LocalColors;
            frames_.push_back(std::move(frame));
        }
        frameIndex_ = gif->frameIndex_;
        // Set after the loop, because each frame's Assign recomputes the screen size from the
        // frames added so far.
        ScreenWidth = gif->ScreenWidth;
        ScreenHeight = gif->ScreenHeight;
        Changed();
    } else if (const auto* frame = dynamic_cast<const TGIFFrame*>(source)) {
        const TGIFImage* from = frame->Owner();
        Clear();
        if (from) {
            // The values go into this image's own header, so the two images stay separate and the
            // file comments of the source are not taken over.
            header_->AspectRatio = from->header_->AspectRatio;
            header_->BitsPerPixel = from->header_->BitsPerPixel;
            header_->ColorResBits = from->header_->ColorResBits;
            header_->ColorMap = from->header_->ColorMap;
        }
        frames_.push_back(std::make_unique<TGIFFrame>(this));
        frames_.back()->Assign(frame);
        frameIndex_ = 0;
        if (Version == gvNone)
            Version = gv87a;
        Changed();
    } else if (const auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
        Clear();
        AddFrame(bitmap);
        Changed();
    } else
        TGraphic::Assign(source);
}

void TGIFImage::AssignTo(TPersistent* dest) const
{
    if (dynamic_cast<TGIFImage*>(dest)) {
        dest->Assign(this);
    } else if (auto* graphic = dynamic_cast<TGraphic*>(dest)) {
        // A selected frame passes on its transparent colour as well. With an index outside the
        // list only the bitmap of the first frame is handed over.
        if (Empty())
            graphic->Assign(nullptr);
        else if (frameIndex_ >= 0 && frameIndex_ < Count())
            frames_[size_t(frameIndex_)]->AssignTo(dest);
        else
            graphic->Assign(const_cast<TGIFImage*>(this)->Bitmap());
    } else
        TGraphic::AssignTo(dest);
}

// ---------------------------------------------------------------------------------------------------------
void RegisterGifImage()
{
    try {
        // The format number must be known before the clipboard registration below uses it.
        CF_GIF = RegisterClipboardFormat(kGifClipboardFormat);
        TPicture::RegisterFileFormat("gif", kGifDescription, "TGIFImage", [] { return std::make_unique<TGIFImage>(); });
        TPicture::RegisterClipboardFormat(CF_GIF, "TGIFImage", [] { return std::make_unique<TGIFImage>(); });
    } catch (...) {
        // Registration problems leave pictures without GIF support but must not stop the program.
    }
}

// Removes by the class name under which both registrations were made, so the names have to stay
// the same.
void UnregisterGifImage() { TPicture::UnregisterGraphicClass("TGIFImage"); }
