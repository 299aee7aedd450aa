// Reading and writing GIF files (GIF87a and GIF89a): blocks, colour tables, extensions, looping.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "grids/pictures/gif_image.h"

namespace {

// Turns the bytes of a GIF file into an image with its frames, and turns such an image back into
// bytes. Reading is one forward pass with a single position: the header first, then blocks, with
// extensions gathered in a list until the image block they belong to takes them over. The
// compressed pixel data is only copied here, so decoding can wait until a frame's bitmap is asked
// for. Writing first brings every frame into encoded form and its extensions up to date, and only
// then emits bytes, because that preparation can still change the version and the global colour
// table.
bool SameTextAscii(const std::uint8_t* bytes, const char* text, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(bytes[i]) != std::tolower(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

// The smallest b from 1 with 2^b at least count.
int BitsForCount(int count)
{
    // The cap of 8 bits is the largest GIF table, 256 colours. A count of 0 or 1 still gives 1, 5
    // gives 3, and anything above 128 gives 8.
    int bits = 1;
    while (bits < 8 && (1 << bits) < count)
        ++bits;
    return bits;
}

void Put16(std::vector<std::uint8_t>& out, int v)
{
    out.push_back(std::uint8_t(v & 255));
    out.push_back(std::uint8_t((v >> 8) & 255));
}

void PutColorTable(std::vector<std::uint8_t>& out, const TGifColorTable& table, int bits)
{
    // A table in the file has exactly 2^bits entries, so a shorter one is filled up with default
    // colours. With 5 colours and 3 bits, entries 5 to 7 are filler.
    for (int i = 0; i < (1 << bits); ++i) {
        const TGifRGB c = i < table.Count ? table.Colors[size_t(i)] : TGifRGB{};
        out.push_back(c.Red);
        out.push_back(c.Green);
        out.push_back(c.Blue);
    }
}

// Lines as sub-blocks of at most 255 bytes (longer lines cut, empty ones skipped) and the terminator.
void PutLines(std::vector<std::uint8_t>& out, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        if (line.empty())
            continue;
        // The length goes into a single byte, and 0 is the terminator. That is why empty lines are
        // skipped above: writing one would end the block early and leave the remaining lines to be
        // read as new blocks.
        const std::size_t n = std::min<std::size_t>(line.size(), 255);
        out.push_back(std::uint8_t(n));
        out.insert(out.end(), line.begin(), line.begin() + std::ptrdiff_t(n));
    }
    out.push_back(0);
}

}  // namespace

// Reads one GIF data block after another; every fixed structure is checked against the bytes left.
class TGifReader {
public:
    TGifReader(TGIFImage& image, std::span<const std::uint8_t> data) : image_(image), d_(data) {}

    void Read()
    {
        ReadHeader();
        std::vector<TExtension> collected;
        int block = NextBlock();
        // Each pass starts with the block byte already consumed in block. Extensions are drained
        // first, so that when an image byte turns up, collected holds just what came before that
        // image.
        while (block != 0 && block != kGifTrailer && Remaining() > 0) {
            while (block == kGifExtensionLabel) {
                ReadExtension(collected);
                block = NextBlock();
            }
            if (block == kGifImageLabel && Remaining() > 0) {
                ReadImage(collected);
                collected.clear();
                // Skips surplus zero bytes between an image and the next block; otherwise a 0
                // would be taken as a block byte and end the reading there.
                while (Remaining() > 0 && d_[pos_] == 0)
                    ++pos_;
                block = NextBlock();
                // Once an image has been read, an unknown byte after it ends the file quietly and
                // the frames so far are kept. The same byte before any image raises the read error
                // below.
                if (block != kGifExtensionLabel && block != kGifImageLabel && block != kGifTrailer)
                    break;
                continue;
            }
            // Extensions that no image follows: their comments become the file's comments.
            auto& comments = image_.header_->Comments;
            // The block byte is not advanced here. A trailer ends the loop on the next test, while
            // an unknown byte comes round again with collected empty and then raises the error,
            // provided data remains.
            if (comments.empty() && !collected.empty()) {
                for (const TExtension& ext : collected) {
                    if (ext.ExtType != etComment)
                        continue;
                    // Separate comment extensions are kept apart by a blank line stored as an
                    // entry of its own, which PutLines later writes as its own sub-block.
                    if (!comments.empty())
                        comments.push_back("\r\n\r\n");
                    comments.insert(comments.end(), ext.Data.begin(), ext.Data.end());
                }
                collected.clear();
            } else if (block != 0 && block != kGifTrailer)
                throw EInvalidGraphicOperation(GifText::ReadError);
        }
    }

private:
    // pos_ never passes the end of the data, so this subtraction of unsigned values cannot wrap.
    // Code that advances pos_ must first check or cut the length.
    std::size_t Remaining() const { return d_.size() - pos_; }
    void Need(std::size_t n) const
    {
        if (Remaining() < n)
            throw EInvalidGraphicOperation(GifText::ReadError);
    }
    // Low byte first, as in all 16-bit GIF fields: the bytes 0x40 0x01 give 320. Callers must have
    // made sure that both bytes exist.
    int Get16(std::size_t at) const { return d_[at] | (d_[at + 1] << 8); }
    // The next block byte; the end of the data counts as the trailer.
    int NextBlock() { return Remaining() > 0 ? d_[pos_++] : kGifTrailer; }

    void ReadColorTable(TGifColorTable& table, int bits)
    {
        const int count = 1 << bits;
        // The whole table is checked before the first entry is read, so the loop needs no test of
        // its own. For 8 bits that is 768 bytes.
        Need(std::size_t(count) * 3);
        table.Count = count;
        for (int i = 0; i < count; ++i, pos_ += 3)
            table.Colors[size_t(i)] = {d_[pos_], d_[pos_ + 1], d_[pos_ + 2]};
    }

    void ReadHeader()
    {
        if (Remaining() < 6 || !SameTextAscii(&d_[0], "GIF", 3))
            throw EInvalidGraphicOperation(GifText::UnknownVersion);
        if (SameTextAscii(&d_[3], "87a", 3))
            image_.Version = gv87a;
        else if (SameTextAscii(&d_[3], "89a", 3))
            image_.Version = gv89a;
        else
            throw EInvalidGraphicOperation(GifText::UnknownVersion);
        pos_ = 6;
        Need(7);
        TGIFData& header = *image_.header_;
        image_.ScreenWidth = Get16(pos_);
        image_.ScreenHeight = Get16(pos_ + 2);
        const int packed = d_[pos_ + 4];
        const int background = d_[pos_ + 5];
        header.AspectRatio = d_[pos_ + 6];
        // The low three bits hold the table size less one: a packed byte of 0xF7 gives 8 bits,
        // thus 256 colours, and its top bit says that the table follows.
        header.BitsPerPixel = (packed & 7) + 1;
        header.ColorResBits = ((packed >> 4) & 7) + 1;
        pos_ += 7;
        if (packed & 0x80) {
            ReadColorTable(header.ColorMap, header.BitsPerPixel);
            // The background is an index into the global table. Without a table, or with an index
            // past its end, the colour stays as Clear left it.
            if (background < header.ColorMap.Count)
                image_.BackgroundColor = header.ColorMap.Color(background);
        }
    }

    // Sub-blocks until a zero length or the end of the data; a length past the end is cut.
    std::vector<std::string> ReadSubBlocks()
    {
        std::vector<std::string> lines;
        while (Remaining() > 0) {
            const std::size_t claimed = d_[pos_++];
            const std::size_t len = std::min(claimed, Remaining());
            if (len == 0)
                break;
            lines.emplace_back(reinterpret_cast<const char*>(&d_[pos_]), len);
            pos_ += len;
        }
        return lines;
    }

    void ReadExtension(std::vector<TExtension>& collected)
    {
        // A label missing at the end of the data is no error: nothing is collected and the
        // following NextBlock reports the trailer.
        if (Remaining() == 0)
            return;
        const int label = d_[pos_++];
        TExtension ext;
        switch (label) {
        case kGifGraphicControlLabel: ext.ExtType = etGraphic; break;
        case kGifPlainTextLabel: ext.ExtType = etPlainText; break;
        case kGifApplicationLabel: ext.ExtType = etApplication; break;
        case kGifCommentLabel: ext.ExtType = etComment; break;
        default: {
            char text[64];
            std::snprintf(text, sizeof text, GifText::IncorrectExtension, label);
            throw EInvalidGraphicOperation(text);
        }
        }
        // The fixed block is read by its own length byte; the retained copy has the standard layout.
        const std::size_t fixedSize = TExtension::FixedSize(ext.ExtType);
        std::size_t blockLength = 0;
        if (fixedSize > 0) {
            // The zero fill supplies whatever a short block leaves out, and the closing zero of a
            // graphic control, which the writer emits from Fixed without calling PutLines.
            ext.Fixed.assign(fixedSize, 0);
            ext.Fixed[0] = std::uint8_t(ext.ExtType == etGraphic ? 4 : fixedSize - 1);
            if (Remaining() > 0) {
                const std::size_t claimed = d_[pos_++];
                blockLength = std::min(claimed, Remaining());
                // Only the standard part is kept, yet the position moves over the full block. A
                // graphic control that claims 6 bytes keeps 4 and skips 6, so the sub-blocks after
                // it still start in the right place.
                const std::size_t keep = std::min(blockLength, ext.ExtType == etGraphic ? 4 : fixedSize - 1);
                std::memcpy(&ext.Fixed[1], &d_[pos_], keep);
                pos_ += blockLength;
            }
        }
        ext.Data = ReadSubBlocks();
        switch (ext.ExtType) {
        case etGraphic:
        case etComment: collected.push_back(std::move(ext)); break;
        // Plain text is a rendering block in its own right, so the extensions before it belong to
        // it and not to the next image. Neither it nor they are kept.
        case etPlainText: collected.clear(); break;
        case etApplication:
            // Application extensions are not retained; only the loop count is taken from them. It
            // needs a full 11-byte identifier and a first sub-block of at least 3 bytes that
            // begins with 1, followed by the count, low byte first.
            if (blockLength == 11 && (std::memcmp(&ext.Fixed[1], "NETSCAPE2.0", 11) == 0 ||
                                      std::memcmp(&ext.Fixed[1], "ANIMEXTS1.0", 11) == 0) &&
                !ext.Data.empty() && ext.Data[0].size() >= 3 && ext.Data[0][0] == 1) {
                const auto* b = reinterpret_cast<const std::uint8_t*>(ext.Data[0].data());
                image_.Looping = true;
                image_.RepeatCount = std::min(b[1] | (b[2] << 8), 30000);
            }
            break;
        }
    }

    void ReadImage(std::vector<TExtension>& collected)
    {
        auto frame = std::make_unique<TGIFFrame>(&image_);
        frame->Extensions = std::move(collected);
        auto item = std::make_shared<TGIFItem>();
        const TGIFData& header = *image_.header_;
        if (header.ColorMap.Count > 0) {
            const int count = header.ColorMap.Count;
            // A power of two shares no bit with the number below it: 16 & 15 is 0, while 12 & 11
            // is 8.
            if ((count & (count - 1)) != 0)
                throw EInvalidGraphicOperation(GifText::ColorsNotPowerOf2);
            // This depth holds for frames without a local table; the flag in the packed byte below
            // replaces it with the local one.
            item->BitsPerPixel = BitsForCount(count);
        }
        Need(9);
        frame->Left = Get16(pos_);
        frame->Top = Get16(pos_ + 2);
        int width = Get16(pos_ + 4);
        int height = Get16(pos_ + 6);
        const int packed = d_[pos_ + 8];
        pos_ += 9;
        item->PackedFields = std::uint8_t(packed);
        frame->Interlaced = packed & 0x40;
        if (packed & 0x80) {
            item->BitsPerPixel = (packed & 7) + 1;
            ReadColorTable(item->ColorMap, item->BitsPerPixel);
            frame->LocalColors = true;
        } else
            item->ColorMap = header.ColorMap;

        // The encoded data as in the file. Damaged data is retained in a well-formed shape (cut lengths,
        // a terminator) so that writing the image back gives a readable file.
        bool corrupted = false;
        if (Remaining() == 0) {
            // With no data at all, the smallest valid sequence is stored: a code size and the
            // terminator. LZW code sizes in GIF start at 2, so a two-colour image gets 2 and not
            // 1.
            item->ImageData = {std::uint8_t(std::max(item->BitsPerPixel, 2)), 0};
            corrupted = true;
        } else {
            item->ImageData.push_back(d_[pos_++]);
            for (;;) {
                if (Remaining() == 0) {
                    item->ImageData.push_back(0);
                    corrupted = true;
                    break;
                }
                const std::size_t claimed = d_[pos_++];
                const std::size_t len = std::min(claimed, Remaining());
                if (len < claimed)
                    corrupted = true;
                if (len == 0) {
                    item->ImageData.push_back(0);
                    break;
                }
                // The cut length is stored, not the claimed one. If 200 bytes are claimed and 50
                // are left, the item gets 50 and those bytes, and the next round finds no data and
                // adds the terminator.
                item->ImageData.push_back(std::uint8_t(len));
                item->ImageData.insert(item->ImageData.end(), d_.begin() + std::ptrdiff_t(pos_),
                                       d_.begin() + std::ptrdiff_t(pos_ + len));
                pos_ += len;
            }
        }
        // Without tolerance one damaged frame fails the whole read; with it the frame is kept and
        // marked.
        if (corrupted && !GifTolerateDamage)
            throw EInvalidGraphicOperation(GifText::ReadError);
        frame->Corrupted = corrupted;
        // A frame of width or height 0 fills the logical screen from its corner on (the rest of the screen,
        // so that written out with the screen the frames span it reads back the same).
        item->Width = width == 0 ? std::max(0, int(image_.ScreenWidth) - int(frame->Left)) : width;
        item->Height = height == 0 ? std::max(0, int(image_.ScreenHeight) - int(frame->Top)) : height;

        int delay = 0;
        for (const TExtension& ext : frame->Extensions) {
            if (ext.ExtType != etGraphic)
                continue;
            const int gcPacked = ext.Fixed[1];
            const int index = ext.Fixed[4];
            // With several graphic controls on one frame the longest delay counts, while
            // transparency and disposal come from the last one.
            delay = std::max(delay, ext.Fixed[2] | (ext.Fixed[3] << 8));
            frame->TransparentColor =
                (gcPacked & 1) && index < item->ColorMap.Count ? item->ColorMap.Color(index) : clNone;
            frame->DisposalMethod = (gcPacked >> 2) & 7;
        }
        // The file counts in hundredths of a second, the frame in milliseconds: 25 becomes 250.
        // WriteGifData divides by 10 again.
        frame->AnimateInterval = delay * 10;
        frame->item_ = std::move(item);
        image_.frames_.push_back(std::move(frame));
    }

    TGIFImage& image_;
    std::span<const std::uint8_t> d_;
    std::size_t pos_ = 0;
};

void TGIFImage::ReadGifData(std::span<const std::uint8_t> data)
{
    // Clearing comes first, because the reader only adds frames and sets what it finds. The frame
    // index stays at -1 if the data holds no image.
    Clear();
    TGifReader(*this, data).Read();
    if (!frames_.empty())
        frameIndex_ = 0;
}

std::vector<std::uint8_t> TGIFImage::WriteGifData(bool withLength)
{
    if (frames_.empty())
        throw EInvalidGraphicOperation(GifText::NoData);
    for (auto& frame : frames_) {
        // Encoding must precede any output: the first frame encoded may supply the global colour
        // table. It also replaces the frame's item, so the table below may be looked up only
        // afterwards.
        if (!frame->HasEncodedData())
            frame->EncodeBitmap();
        const TGifColorTable& table = frame->item_->ColorMap;
        bool hasGraphic = std::any_of(frame->Extensions.begin(), frame->Extensions.end(),
                                      [](const TExtension& e) { return e.ExtType == etGraphic; });
        // Delay, transparency and disposal can be stored only in a graphic control, so a frame
        // that uses one of them and has none gets one, filled in by the loop below.
        if (!hasGraphic && (frame->AnimateInterval != 0 || frame->TransparentColor != clNone ||
                            frame->DisposalMethod != 0))
            frame->Extensions.push_back(TExtension::NewGraphicControl());
        for (TExtension& ext : frame->Extensions) {
            if (ext.ExtType != etGraphic)
                continue;
            // Rounds down to hundredths of a second, so 45 ms is written as 4, and limits the
            // result to the 16 bits of the field.
            const int delay = std::clamp(frame->AnimateInterval / 10, 0, 65535);
            ext.Fixed[2] = std::uint8_t(delay & 255);
            ext.Fixed[3] = std::uint8_t(delay >> 8);
            const int index = frame->TransparentColor == clNone ? -1 : table.IndexOf(frame->TransparentColor);
            // Clears transparency (bit 0) and disposal (bits 2 to 4) and leaves the other bits as
            // read. A transparent colour that the frame's table lacks leaves the flag off.
            std::uint8_t packed = std::uint8_t(ext.Fixed[1] & ~0x1D);
            if (index >= 0) {
                ext.Fixed[4] = std::uint8_t(index);
                packed |= 1;
            }
            packed |= std::uint8_t((frame->DisposalMethod & 7) << 2);
            ext.Fixed[1] = packed;
        }
        // TGIFFrame::Comments adds an empty comment extension merely by being called. Dropping
        // those here keeps them from forcing the newer version.
        std::erase_if(frame->Extensions,
                      [](const TExtension& e) { return e.ExtType == etComment && e.Data.empty(); });
        if (!frame->Extensions.empty())
            Version = gv89a;
    }
    if (!header_->Comments.empty())
        Version = gv89a;
    if (Version == gvNone)
        Version = gv87a;

    std::vector<std::uint8_t> out;
    out.reserve(1024);
    // Room for the length, which is known only at the end and filled in there.
    if (withLength)
        out.resize(4);
    const char* signature = Version == gv89a ? "GIF89a" : "GIF87a";
    out.insert(out.end(), signature, signature + 6);

    // The screen size written is the extent of the frames, so this has to run after all of them
    // are encoded and before the size goes out.
    UpdateScreenSize();
    const TGIFData& header = *header_;
    const bool global = header.ColorMap.Count > 0;
    const int globalBits = global ? BitsForCount(header.ColorMap.Count) : 0;
    Put16(out, ScreenWidth);
    Put16(out, ScreenHeight);
    // Table size and colour resolution both get the bit count less one: 256 colours give 0x80 +
    // 0x70 + 7 = 0xF7.
    out.push_back(global ? std::uint8_t(0x80 + (globalBits - 1) * 16 + (globalBits - 1)) : 0);
    const int background = BackgroundColor == clNone ? -1 : header.ColorMap.IndexOf(BackgroundColor);
    out.push_back(std::uint8_t(std::max(background, 0)));
    out.push_back(header.AspectRatio);
    if (global)
        PutColorTable(out, header.ColorMap, globalBits);

    if (Looping && frames_.size() > 1) {
        static const std::uint8_t loop[] = {'!', 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1};
        out.insert(out.end(), std::begin(loop), std::end(loop));
        Put16(out, std::clamp(RepeatCount, 0, 65535));
        out.push_back(0);
    }

    for (const auto& frame : frames_) {
        for (const TExtension& ext : frame->Extensions) {
            out.push_back(kGifExtensionLabel);
            out.push_back(TExtension::Label(ext.ExtType));
            out.insert(out.end(), ext.Fixed.begin(), ext.Fixed.end());
            if (ext.ExtType != etGraphic)
                PutLines(out, ext.Data);
        }
        const TGIFItem& item = *frame->item_;
        out.push_back(kGifImageLabel);
        Put16(out, frame->Left);
        Put16(out, frame->Top);
        Put16(out, item.Width);
        Put16(out, item.Height);
        // For a colour count that is not a power of two, the table is rounded up: 5 colours give 3
        // bits and 8 written entries.
        const int localBits = BitsForCount(item.ColorMap.Count);
        std::uint8_t packed = 0;
        if (frame->LocalColors)
            packed |= std::uint8_t(0x80 + (localBits - 1));
        if (frame->Interlaced)
            packed |= 0x40;
        out.push_back(packed);
        if (frame->LocalColors)
            PutColorTable(out, item.ColorMap, localBits);
        // The item's data already contains the code size byte, the sub-block lengths and the
        // terminator, so it goes out unchanged.
        out.insert(out.end(), item.ImageData.begin(), item.ImageData.end());
    }

    if (!header.Comments.empty()) {
        out.push_back(kGifExtensionLabel);
        out.push_back(kGifCommentLabel);
        PutLines(out, header.Comments);
    }
    out.push_back(kGifTrailer);
    if (withLength) {
        // The length excludes its own four bytes and is stored low byte first, the form that
        // TGIFImage::ReadData and the clipboard code expect.
        const std::uint32_t length = std::uint32_t(out.size() - 4);
        for (int i = 0; i < 4; ++i)
            out[size_t(i)] = std::uint8_t(length >> (8 * i));
    }
    return out;
}
