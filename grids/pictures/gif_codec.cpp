// GIF extensions, colour tables and the LZW decoder and encoder.
#include "grids/pictures/gif_codec.h"

#include <algorithm>
#include <cstring>
#include <memory>

// Converts between LZW-compressed GIF image data and the rows of a bottom-up DIB, and supplies
// small helpers for colour tables and extension blocks. Decoding joins the sub-blocks, expands the
// codes and passes pixels to a sink that packs them into rows; encoding reads the rows, finds
// repeated strings through a hash table and passes codes to a writer that cuts the sub-blocks.
// Both directions share one row walker, so interlaced pictures use the same order each way, and
// one progress throttle. This switch decides whether the decoder throws on bad data or keeps what
// it has and returns true.
bool GifTolerateDamage = true;

int TGifColorTable::IndexOf(TColor color) const
{
    for (int i = 0; i < Count; ++i)
        if (Color(i) == color)
            return i;
    return -1;
}

// Entries at or beyond Count are ignored, so leftover colours there do not make two tables differ.
bool TGifColorTable::operator==(const TGifColorTable& o) const
{
    return Count == o.Count && std::equal(Colors.begin(), Colors.begin() + Count, o.Colors.begin());
}

// ---------------------------------------------------------------------------------------------------------
void TExtension::Assign(const TPersistent* source)
{
    // A source of another type, or null, makes the cast yield null and goes to the base class
    // instead.
    if (const auto* ext = dynamic_cast<const TExtension*>(source)) {
        ExtType = ext->ExtType;
        Fixed = ext->Fixed;
        Data = ext->Data;
        return;
    }
    TPersistent::Assign(source);
}

std::size_t TExtension::FixedSize(TGIFExtensionType type)
{
    // The counts include the block size byte: 12 data bytes follow it for plain text and 11 for
    // application. The graphic control's 6 are the size byte, four data bytes and the terminator.
    // A comment has no fixed part and starts directly with its sub-blocks.
    switch (type) {
    case etGraphic: return 6;
    case etPlainText: return 13;
    case etApplication: return 12;
    default: return 0;
    }
}

std::uint8_t TExtension::Label(TGIFExtensionType type)
{
    switch (type) {
    case etGraphic: return kGifGraphicControlLabel;
    case etPlainText: return kGifPlainTextLabel;
    case etApplication: return kGifApplicationLabel;
    default: return kGifCommentLabel;
    }
}

TExtension TExtension::NewGraphicControl()
{
    TExtension ext;
    ext.ExtType = etGraphic;
    ext.Fixed = {4, 0, 0, 0, 0, 0};
    return ext;
}

// ---------------------------------------------------------------------------------------------------------
namespace {

// GIF codes are at most 12 bits wide, and 2 to the power 12 is 4096.
constexpr int kMaxCodes = 4096;

// Reports progress only when the percentage moves, so that a large picture costs at most 101 calls.
class ProgressThrottle {
public:
    explicit ProgressThrottle(const TGifProgress& progress) : progress_(progress)
    {
        if (progress_)
            progress_(psStarting, 0, "");
    }
    void SetTotal(std::size_t total)
    {
        total_ = total;
        last_ = 0;
        next_ = 0;
        Advance(0);
    }
    void Report(std::size_t done)
    {
        if (done >= next_)
            Advance(done);
    }
    void Finish()
    {
        if (progress_)
            progress_(psEnding, 100, "");
    }
    void Fail(const std::string& message)
    {
        if (progress_)
            progress_(psEnding, 0, message);
    }

private:
    void Advance(std::size_t done)
    {
        // Without a callback or a total, the threshold moves out of reach, which also keeps the
        // division below from dividing by zero.
        if (!progress_ || total_ == 0) {
            next_ = SIZE_MAX;
            return;
        }
        const int percent = int((done * 100 + total_ / 2) / total_);
        if (percent != last_) {
            last_ = percent;
            progress_(psRunning, percent, "");
        }
        // The first position whose rounded percentage is above this one.
        const std::size_t target = (std::size_t(percent) + 1) * total_ - total_ / 2;
        // Dividing by 100 is rounded up to get the first position that reaches the target. With a
        // total of 1000 at 0 percent, the target is 500 and the next position 5, where (500 + 500)
        // / 1000 gives 1. With small totals, done + 1 keeps the threshold moving forward.
        next_ = std::max((target + 99) / 100, done + 1);
    }
    const TGifProgress& progress_;
    std::size_t total_ = 0;
    std::size_t next_ = SIZE_MAX;
    int last_ = 0;
};

// Walks the rows of a picture in file order: top to bottom, or the four interlace passes.
class RowOrder {
public:
    RowOrder(int height, bool interlaced) : height_(height), interlaced_(interlaced) { y_ = height > 0 ? 0 : -1; }
    int Row() const { return y_; }
    bool Done() const { return y_ < 0; }
    void Next()
    {
        static constexpr int start[4] = {0, 4, 2, 1};
        static constexpr int step[4] = {8, 8, 4, 2};
        if (!interlaced_) {
            y_ = y_ + 1 < height_ ? y_ + 1 : -1;
            return;
        }
        y_ += step[pass_];
        // A loop, because a low picture can have no rows in a pass. Height 5 gives rows 0, 4, 2,
        // 1, 3, and height 1 falls through the three later passes straight to -1.
        while (y_ >= height_) {
            if (++pass_ == 4) {
                y_ = -1;
                return;
            }
            y_ = start[pass_];
        }
    }

private:
    int height_;
    bool interlaced_;
    int y_;
    int pass_ = 0;
};

// Joins the data sub-blocks after the code size byte; a length past the end is cut to what remains.
std::vector<std::uint8_t> JoinSubBlocks(std::span<const std::uint8_t> data)
{
    std::vector<std::uint8_t> payload;
    payload.reserve(data.size());
    std::size_t p = 1;
    while (p < data.size()) {
        const std::size_t claimed = data[p++];
        const std::size_t len = std::min(claimed, data.size() - p);
        // Zero means either the terminator block or a length byte with nothing after it; both end
        // the data.
        if (len == 0)
            break;
        payload.insert(payload.end(), data.begin() + std::ptrdiff_t(p), data.begin() + std::ptrdiff_t(p + len));
        p += len;
    }
    return payload;
}

// Writes pixels left to right into the current row and asks the row order for the next one when
// the width is reached. A null row pointer marks the end, so Put must not be called once Done is
// true or Put has returned false. The 4-bit and 1-bit forms only OR bits in, which is why the DIB
// has to start zeroed.
template <int BitCount>
class PixelSink {
public:
    PixelSink(const TDibRows& dib, int bitsPerPixel, bool interlaced)
        : dib_(dib), order_(dib.Height, interlaced), mask_(std::uint8_t((1u << bitsPerPixel) - 1))
    {
        row_ = order_.Done() || dib.Width <= 0 ? nullptr : dib.Row(order_.Row());
    }
    bool Done() const { return row_ == nullptr; }
    // Stores one pixel; false once every row has been written.
    bool Put(std::uint8_t pixel)
    {
        pixel &= mask_;
        if constexpr (BitCount == 8)
            row_[x_] = pixel;
        else if constexpr (BitCount == 4)
            row_[x_ >> 1] |= std::uint8_t((x_ & 1) ? pixel : pixel << 4);
        else if (pixel)
            row_[x_ >> 3] |= std::uint8_t(0x80 >> (x_ & 7));
        if (++x_ == dib_.Width) {
            x_ = 0;
            order_.Next();
            row_ = order_.Done() ? nullptr : dib_.Row(order_.Row());
        }
        return row_ != nullptr;
    }

private:
    const TDibRows& dib_;
    RowOrder order_;
    std::uint8_t mask_;
    std::uint8_t* row_;
    int x_ = 0;
};

// Rebuilds the code table while reading: each entry is an earlier code plus one pixel. Prefixes
// always refer to lower codes, so walking a chain ends at a plain pixel value and fits the stack.
// Rows not reached keep the zeros they started with.
template <int BitCount>
bool DecodeInto(const std::vector<std::uint8_t>& payload, int codeSize, bool badCodeSize, const TDibRows& dib,
                int bitsPerPixel, bool interlaced, ProgressThrottle& progress)
{
    bool corrupted = badCodeSize;
    // Throws when damage is not tolerated; otherwise it only sets the flag, so the caller must
    // still leave the loop itself.
    auto damaged = [&] {
        if (!GifTolerateDamage)
            throw EInvalidGraphicOperation(GifText::IncorrectData);
        corrupted = true;
    };
    PixelSink<BitCount> sink(dib, bitsPerPixel, interlaced);
    if (sink.Done())
        return corrupted;

    std::uint16_t prefix[kMaxCodes];
    std::uint8_t suffix[kMaxCodes];
    std::uint8_t stack[kMaxCodes + 2];
    const int clear = 1 << codeSize, end = clear + 1;
    int width = codeSize + 1, next = clear + 2, previous = -1;
    std::uint8_t previousFirst = 0;

    std::uint64_t bits = 0;
    int held = 0;
    std::size_t pos = 0;
    const std::size_t size = payload.size();
    const std::uint8_t* in = payload.data();

    for (;;) {
        // Codes are packed from the lowest bit up, so new bytes go above the bits still held.
        // Fewer than 12 bits are held before a byte is added, far below the 64 available.
        while (held < width && pos < size) {
            bits |= std::uint64_t(in[pos++]) << held;
            held += 8;
        }
        if (held < width) {  // the data ran out before the picture was complete
            damaged();
            break;
        }
        const int code = int(bits & ((1u << width) - 1));
        bits >>= width;
        held -= width;
        progress.Report(pos);

        if (code == clear) {
            width = codeSize + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        // With a bad code size, the first code other than clear stops decoding, so no pixel is
        // drawn and the result stays marked as corrupted.
        if (badCodeSize || code == end)
            break;
        // Expand the code onto the stack (reversed); a code past the table is damage.
        int sp = 0;
        int c = code;
        if (code > end && code < next) {
            while (c > end) {
                stack[sp++] = suffix[c];
                c = prefix[c];
            }
        } else if (code == next && previous >= 0) {
            stack[sp++] = previousFirst;
            c = previous;
            while (c > end) {
                stack[sp++] = suffix[c];
                c = prefix[c];
            }
        } else if (code >= clear) {
            damaged();
            break;
        }
        const std::uint8_t first = std::uint8_t(c);
        stack[sp++] = first;
        // The first code after a clear adds nothing, as it has no predecessor. A full table stops
        // growing, and decoding goes on with the existing entries until a clear code arrives.
        if (previous >= 0 && next < kMaxCodes) {
            prefix[next] = std::uint16_t(previous);
            suffix[next] = first;
            // Widens as soon as the next free code needs another bit. With code size 2, storing
            // entry 7 makes next 8, so the following code is read with 4 bits.
            if (++next == (1 << width) && width < 12)
                ++width;
        }
        previous = code;
        previousFirst = first;
        bool more = true;
        // The stack holds the string last pixel first, so popping restores picture order. Pixels
        // left over when the picture is full are dropped.
        while (sp > 0 && more)
            more = sink.Put(stack[--sp]);
        if (!more)
            break;
    }
    return corrupted;
}

// Packs codes least significant bit first into sub-blocks of 255 bytes.
class CodeWriter {
public:
    explicit CodeWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    void Put(int code, int width)
    {
        bits_ |= std::uint64_t(code) << held_;
        held_ += width;
        // At most 7 bits remain after this loop. Codes 4, 1 and 6 at 3 bits each make 0x18C: byte
        // 0x8C goes out and one bit stays.
        while (held_ >= 8) {
            block_[fill_++] = std::uint8_t(bits_);
            bits_ >>= 8;
            held_ -= 8;
            if (fill_ == 255)
                Flush();
        }
    }
    void Finish()
    {
        // The last partial byte is padded with zero bits. An empty block is not flushed, since its
        // zero length would read as the terminator written below.
        if (held_ > 0) {
            block_[fill_++] = std::uint8_t(bits_);
            held_ = 0;
        }
        if (fill_ > 0)
            Flush();
        out_.push_back(0);
    }

private:
    void Flush()
    {
        out_.push_back(std::uint8_t(fill_));
        out_.insert(out_.end(), block_, block_ + fill_);
        fill_ = 0;
    }
    std::vector<std::uint8_t>& out_;
    std::uint64_t bits_ = 0;
    int held_ = 0;
    std::uint8_t block_[260];
    int fill_ = 0;
};

}  // namespace

bool DecodeLzw(std::span<const std::uint8_t> imageData, const TDibRows& dib, int bitsPerPixel, bool interlaced,
               const TGifProgress& progress)
{
    ProgressThrottle throttle(progress);
    try {
        if (dib.BitCount != 1 && dib.BitCount != 4 && dib.BitCount != 8)
            throw EInvalidGraphicOperation(GifText::ColorsNotPowerOf2);
        // Keeps a masked pixel from spilling into its neighbour's bits when rows are packed.
        if (bitsPerPixel < 1 || bitsPerPixel > dib.BitCount)
            throw EInvalidGraphicOperation(GifText::ColorsNotPowerOf2);
        bool corrupted = false;
        if (imageData.empty()) {
            if (!GifTolerateDamage)
                throw EInvalidGraphicOperation(GifText::IncorrectData);
            corrupted = true;
        } else {
            int codeSize = imageData[0];
            const bool badCodeSize = codeSize < 2 || codeSize > 9;
            if (badCodeSize) {
                if (!GifTolerateDamage)
                    throw EInvalidGraphicOperation(GifText::CodeSizeRange);
                // Keeps the shifts and the table start within range, for example 0 becomes 2 and
                // 12 becomes 9; the flag still prevents drawing.
                codeSize = std::clamp(codeSize, 2, 9);
            }
            const std::vector<std::uint8_t> payload = JoinSubBlocks(imageData);
            // Positions are counted in the joined data, close to the position in the file's data.
            throttle.SetTotal(payload.size());
            switch (dib.BitCount) {
            case 1:
                corrupted = DecodeInto<1>(payload, codeSize, badCodeSize, dib, bitsPerPixel, interlaced, throttle);
                break;
            case 4:
                corrupted = DecodeInto<4>(payload, codeSize, badCodeSize, dib, bitsPerPixel, interlaced, throttle);
                break;
            default:
                corrupted = DecodeInto<8>(payload, codeSize, badCodeSize, dib, bitsPerPixel, interlaced, throttle);
                break;
            }
        }
        throttle.Finish();
        return corrupted;
    } catch (const std::exception& e) {
        // Ends the progress sequence with the error text before the exception goes on to the
        // caller.
        throttle.Fail(e.what());
        throw;
    }
}

// Grows the current string while the table knows it, then writes its code, stores the string
// extended by the new pixel and starts again from that pixel. Progress is counted in rows. An
// unsupported bit count throws before any progress is reported.
std::vector<std::uint8_t> EncodeLzw(const TDibRows& dib, bool interlaced, const TGifProgress& progress)
{
    if (dib.BitCount != 1 && dib.BitCount != 4 && dib.BitCount != 8)
        throw EInvalidGraphicOperation(GifText::EncodingError);
    ProgressThrottle throttle(progress);
    throttle.SetTotal(std::size_t(std::max(dib.Height, 0)));
    try {
        constexpr int kSlots = 17777;
        // GIF allows no code size below 2, so two-colour pictures use 2 as well, which puts clear
        // at 4 and end at 5.
        const int codeSize = dib.BitCount == 1 ? 2 : dib.BitCount;
        const int clear = 1 << codeSize, end = clear + 1;
        std::vector<std::uint8_t> out;
        out.reserve(std::size_t(dib.Width) * std::size_t(std::max(dib.Height, 0)) / 2 + 16);
        out.push_back(std::uint8_t(codeSize));
        CodeWriter writer(out);
        // Zero can mark an empty slot because the lowest code stored is clear + 2, at least 6.
        auto slotTable = std::make_unique<std::uint16_t[]>(kSlots);  // code of the node in each slot, 0 = empty
        std::uint16_t nodePrefix[kMaxCodes];
        std::uint8_t nodePixel[kMaxCodes];
        int width = codeSize + 1, next = clear + 2;
        std::fill_n(slotTable.get(), kSlots, std::uint16_t(0));
        writer.Put(clear, width);

        int prefix = -1, length = 0;
        std::uint32_t hash = 0;
        RowOrder order(dib.Width > 0 ? dib.Height : 0, interlaced);
        std::size_t rowsDone = 0;
        for (; !order.Done(); order.Next()) {
            const std::uint8_t* row = dib.Row(order.Row());
            for (int x = 0; x < dib.Width; ++x) {
                int g;
                if (dib.BitCount == 8)
                    g = row[x];
                else if (dib.BitCount == 4)
                    g = (x & 1) ? (row[x >> 1] & 15) : (row[x >> 1] >> 4);
                else
                    g = (row[x >> 3] >> (7 - (x & 7))) & 1;
                if (prefix < 0) {
                    prefix = g;
                    hash = std::uint32_t(g) * 301 + 903;
                    length = 1;
                    continue;
                }
                // The hash depends only on the pixels of the string and their positions, so equal
                // strings start probing at the same slot. Pixel 2 seeds 1505; pixel 3 after it
                // gives 9 * 1505 = 13545. The slot is kept as the hash before probing moves it.
                std::uint32_t slot = (std::uint32_t(g + length + 1 + 4) * hash) % kSlots;
                hash = slot;
                int found = -1;
                // Prefix and pixel are compared, so a collision only costs another step. The table
                // holds far fewer codes than slots, so an empty one is always found, and the new
                // entry goes there.
                while (const int c = slotTable[slot]) {
                    if (nodePrefix[c] == prefix && nodePixel[c] == g) {
                        found = c;
                        break;
                    }
                    slot = slot + 1 == kSlots ? 0 : slot + 1;
                }
                if (found >= 0) {
                    prefix = found;
                    ++length;
                    continue;
                }
                writer.Put(prefix, width);
                const int code = next++;
                nodePrefix[code] = std::uint16_t(prefix);
                nodePixel[code] = std::uint8_t(g);
                slotTable[slot] = std::uint16_t(code);
                prefix = g;
                hash = std::uint32_t(g) * 301 + 903;
                length = 1;
                // Tests the code just stored, not the next one as the decoder does, because the
                // decoder makes each entry one code later. With code size 2, storing 8 switches to
                // 4 bits, just when the decoder has stored 7.
                if (code == (1 << width))
                    ++width;
                else if (code >= 4094) {
                    // The table is full: restart it so that no code grows past 12 bits.
                    writer.Put(prefix, width);
                    writer.Put(clear, width);
                    width = codeSize + 1;
                    next = clear + 2;
                    std::fill_n(slotTable.get(), kSlots, std::uint16_t(0));
                    // The pixel in hand was already written before the clear, so the next pixel
                    // starts a fresh string. Old node entries need no clearing, as no slot leads
                    // to them.
                    prefix = -1;
                }
            }
            throttle.Report(++rowsDone);
        }
        // Nothing is pending when the picture is empty or the table was restarted on its last
        // pixel.
        if (prefix >= 0)
            writer.Put(prefix, width);
        writer.Put(end, width);
        writer.Finish();
        throttle.Finish();
        return out;
    } catch (const std::exception& e) {
        throttle.Fail(e.what());
        throw;
    }
}
