// Colour reduction of true-colour pictures and BMP images of 1, 4 and 8 bits for the GIF encoder.
#include "grids/pictures/dib_routines.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/ui/cursors.h"
#include "platform/ui/dialogs.h"

// ReduceColours takes its method as a parameter and does not consult this value.
int DefaultReductionMethod = rmMostFrequent;

namespace {

const char* const kIncorrectBitmapFormat = "Incorrect bitmap format";
const char* const kNotImplemented = "Function not implemented";

// Bytes in a row padded to a multiple of four: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 =
// 4 words, so 16 bytes of which 15 hold pixels. Widening before multiplying avoids int overflow.
std::size_t RowSize(int width, int bits) { return (std::size_t(width) * std::size_t(bits) + 31) / 32 * 4; }

struct Rgb {
    int r, g, b;
};

// Walks the 24-bit source and the 8-bit destination row by row in storage order (bottom-up).
template <typename F>
void ForEachPixel(const std::uint8_t* bgr, int width, int height, F&& f)
{
    const std::size_t inRow = RowSize(width, 24);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* p = bgr + inRow * std::size_t(y);
        // The bytes are stored blue, green, red, hence the reversed indices. Starting each row
        // from inRow * y skips the padding of the row before.
        for (int x = 0; x < width; ++x, p += 3)
            f(x, y, Rgb{p[2], p[1], p[0]});
    }
}

template <typename F>
void MapPixels(TReducedImage& out, const std::uint8_t* bgr, int width, int height, F&& index)
{
    const std::size_t outRow = RowSize(width, 8);
    ForEachPixel(bgr, width, height, [&](int x, int y, Rgb c) {
        // The index must lie in 0 to 255, as the cast drops higher bits. Padding bytes are not
        // written and keep the zeros that ReduceColours filled in.
        out.Pixels[outRow * std::size_t(y) + std::size_t(x)] = std::uint8_t(index(x, y, c));
    });
}

// ----- method 0: most frequent colours --------------------------------------------------------------------
class ColourCounter {
public:
    // An open-addressing hash table with more than twice as many slots as colours allowed. An
    // empty slot therefore always exists, and without one the search in Find would not end for a
    // new colour.
    static constexpr int kSlots = 5191;
    static constexpr int kMaxColours = 2049;
    struct Entry {
        int r, g, b;
        int count;
        int palette;  // palette index once taken, -1 before
    };

    // Counts every masked colour; false when a colour past the limit turned up.
    bool Count(const std::uint8_t* bgr, int width, int height, const int mask[3])
    {
        // Each attempt starts from nothing, since another mask merges colours differently.
        std::fill(slots_.begin(), slots_.end(), std::uint16_t(0));
        entries_.clear();
        bool fits = true;
        const std::size_t inRow = RowSize(width, 24);
        for (int y = 0; y < height && fits; ++y) {
            const std::uint8_t* p = bgr + inRow * std::size_t(y);
            for (int x = 0; x < width; ++x, p += 3) {
                const int r = p[2] & mask[0], g = p[1] & mask[1], b = p[0] & mask[2];
                // A reference into the table: when the colour is new it is the empty slot where
                // the colour belongs, and the assignment below fills it. The first colour becomes
                // entry 0 and its slot holds 1, because 0 means empty.
                std::uint16_t& slot = Find(r, g, b);
                if (slot) {
                    ++entries_[slot - 1].count;
                } else if (int(entries_.size()) == kMaxColours) {
                    // The 2050th distinct colour ends the attempt; the counts are then incomplete
                    // and must not be used.
                    fits = false;
                    break;
                } else {
                    entries_.push_back({r, g, b, 1, -1});
                    slot = std::uint16_t(entries_.size());
                }
            }
        }
        return fits;
    }

    // The slot of the colour, or the empty slot where it belongs (value 0).
    std::uint16_t& Find(int r, int g, int b)
    {
        // Colour (1, 2, 3) gives 3 * 5 * 4 = 60. The largest product, 510 cubed, still fits an
        // int. Colours with swapped channels share a start slot and are told apart by the
        // comparison below.
        unsigned slot = unsigned(((r + g) * (b + g) * (r + b)) % kSlots);
        while (slots_[slot]) {
            const Entry& e = entries_[slots_[slot] - 1];
            if (e.r == r && e.g == g && e.b == b)
                break;
            // Tries the next slot, wrapping from the last to the first.
            slot = slot + 1 == kSlots ? 0 : slot + 1;
        }
        return slots_[slot];
    }

    std::vector<Entry>& Entries() { return entries_; }

private:
    std::array<std::uint16_t, kSlots> slots_{};  // entry number + 1, 0 = empty
    std::vector<Entry> entries_;
};

void MostFrequent(TReducedImage& out, const std::uint8_t* bgr, int width, int height)
{
    auto counter = std::make_unique<ColourCounter>();
    int mask[3] = {255, 255, 255};  // red, green, blue
    // m & (m - 1) clears the lowest set bit, so a mask goes 255, 254, 252 and so on. The loop ends
    // at the latest with 240, 240, 224: these leave 16 * 16 * 8 = 2048 possible colours, which fit
    // the limit of 2049.
    while (!counter->Count(bgr, width, height, mask)) {
        // Coarser colours until they fit: blue, red, green, blue, ... from equal masks.
        if (mask[0] < mask[1])
            mask[1] &= mask[1] - 1;
        else if (mask[2] < mask[0])
            mask[0] &= mask[0] - 1;
        else
            mask[2] &= mask[2] - 1;
    }
    auto& entries = counter->Entries();
    std::vector<int> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    // Highest counts first, table order on equal counts.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return entries[size_t(a)].count > entries[size_t(b)].count; });
    const int taken = std::min<int>(256, int(order.size()));
    for (int i = 0; i < taken; ++i) {
        auto& e = entries[size_t(order[size_t(i)])];
        // From here on the entry knows its palette index; the entries still at -1 are matched to
        // the nearest taken colour below.
        e.palette = i;
        // The palette holds the masked colour, so under a mask of 240 a component of 255 becomes
        // 240.
        out.Palette[size_t(i)] = qRgb(e.r, e.g, e.b);
    }
    for (int i = taken; i < 256; ++i)
        out.Palette[size_t(i)] = qRgb(128, 128, 128);
    for (auto& e : entries) {
        if (e.palette >= 0)
            continue;
        // 0x30000 is 196608, above the largest possible squared distance of 3 * 255 * 255 =
        // 195075, so the first candidate is always accepted. On equal distances the earlier, more
        // frequent colour stays.
        int best = 0, bestDistance = 0x30000;
        for (int i = 0; i < taken; ++i) {
            const QRgb p = out.Palette[size_t(i)];
            const int dr = e.r - qRed(p), dg = e.g - qGreen(p), db = e.b - qBlue(p);
            const int d = dr * dr + dg * dg + db * db;
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        e.palette = best;
    }
    MapPixels(out, bgr, width, height, [&](int, int, Rgb c) {
        // The masks are those of the successful count, so every pixel's colour is found and the -
        // 1 never meets an empty slot.
        return entries[counter->Find(c.r & mask[0], c.g & mask[1], c.b & mask[2]) - 1].palette;
    });
}

// ----- method 1: median cut ---------------------------------------------------------------------------------
struct Box {
    // The bounds are on the 0 to 255 scale, while cells holds 12-bit colour numbers with 4 bits
    // per channel. colours must equal the number of cells, and total the number of pixels in them.
    int lower[3] = {0, 0, 0};
    int extent[3] = {255, 255, 255};
    int colours = 0;
    std::int64_t total = 0;
    std::vector<std::uint16_t> cells;
};

// Channel 0 is red, 1 green, 2 blue: cell 0x3A7 yields 3, 10 and 7.
int CellChannel(int cell, int channel) { return (cell >> (8 - 4 * channel)) & 15; }

std::uint32_t MedianCut(TReducedImage& out, const std::uint8_t* bgr, int width, int height)
{
    std::vector<std::int64_t> histogram(4096, 0);
    // Remembers each pixel's cell so that the final pass needs no second computation. It relies on
    // both passes visiting the pixels in the same order, with n as the running position.
    std::vector<std::uint16_t> cellOfPixel(std::size_t(width) * std::size_t(height));
    std::size_t n = 0;
    ForEachPixel(bgr, width, height, [&](int, int, Rgb c) {
        // (200, 100, 50) becomes levels 12, 6 and 3, thus cell 12 * 256 + 6 * 16 + 3 = 3171.
        const int cell = (c.r >> 4) * 256 + (c.g >> 4) * 16 + (c.b >> 4);
        ++histogram[size_t(cell)];
        cellOfPixel[n++] = std::uint16_t(cell);
    });
    std::vector<Box> boxes(1);
    // Only cells that occur enter the first box, so later no box is empty.
    for (int cell = 0; cell < 4096; ++cell)
        if (histogram[size_t(cell)] > 0)
            boxes[0].cells.push_back(std::uint16_t(cell));
    boxes[0].colours = int(boxes[0].cells.size());
    boxes[0].total = std::int64_t(width) * height;

    // Each round splits the box with the longest side along that side, until there are 256 boxes
    // or only boxes of a single cell, which cannot be split. On ties the earlier box wins, and red
    // goes before green and blue.
    while (boxes.size() < 256) {
        int which = -1, channel = 0, largest = -1;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].colours <= 1)
                continue;
            for (int ch = 0; ch < 3; ++ch)
                if (boxes[i].extent[ch] > largest) {
                    largest = boxes[i].extent[ch];
                    which = int(i);
                    channel = ch;
                }
        }
        if (which < 0)
            break;
        Box& box = boxes[size_t(which)];
        // Sorting by the chosen channel lets one cut position separate the low levels from the
        // high ones.
        std::stable_sort(box.cells.begin(), box.cells.end(),
                         [&](int a, int b) { return CellChannel(a, channel) < CellChannel(b, channel); });
        const std::int64_t half = box.total / 2;
        const int count = int(box.cells.size());
        // Cells go to the lower part while its pixels stay within half of the total, and each part
        // keeps at least one cell. With counts 5, 3, 2, 10 half is 10: the first three cells make
        // 10 pixels and stay, the fourth moves.
        std::int64_t c = histogram[box.cells[0]];
        int d = 1;
        while (count - d >= 2 && half - c - histogram[box.cells[size_t(d)]] >= 0)
            c += histogram[box.cells[size_t(d++)]];
        Box moved;
        std::copy(std::begin(box.lower), std::end(box.lower), moved.lower);
        std::copy(std::begin(box.extent), std::end(box.extent), moved.extent);
        moved.cells.assign(box.cells.begin() + d, box.cells.end());
        moved.colours = count - d;
        moved.total = box.total - c;
        // Both parts shrink to their cells on the cut channel. From bounds 0 and 255, an upper
        // part starting at level 8 gets lower 128 and extent 127; a lower part ending at level 7
        // gets extent 112.
        const int newLower = 16 * CellChannel(moved.cells.front(), channel);
        moved.extent[channel] -= newLower - moved.lower[channel];
        moved.lower[channel] = newLower;
        box.cells.resize(size_t(d));
        box.colours = d;
        box.total = c;
        box.extent[channel] = 16 * CellChannel(box.cells.back(), channel) - box.lower[channel];
        // Must come last: growing the vector may move its elements and leave the reference box
        // dangling.
        boxes.push_back(std::move(moved));
    }

    std::vector<std::uint8_t> boxOfCell(4096, 0);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        int sum[3] = {0, 0, 0};
        for (const std::uint16_t cell : boxes[i].cells) {
            // Fits a byte, since there are at most 256 boxes.
            boxOfCell[cell] = std::uint8_t(i);
            for (int ch = 0; ch < 3; ++ch)
                sum[ch] += CellChannel(cell, ch);
        }
        int v[3];
        for (int ch = 0; ch < 3; ++ch)
            v[ch] = (16 * sum[ch] + 15) / std::max(boxes[i].colours, 1);
        // A single cell of level 0 would come out as 15, so very dark entries are set to pure
        // black.
        if (v[0] <= 16 && v[1] <= 16 && v[2] <= 16)
            v[0] = v[1] = v[2] = 0;
        out.Palette[i] = qRgb(std::min(v[0], 255), std::min(v[1], 255), std::min(v[2], 255));
    }
    for (std::size_t i = boxes.size(); i < 256; ++i)
        out.Palette[i] = qRgb(0, 0, 0);
    n = 0;
    // The colour argument is ignored; the position counter, reset just before, finds the cell
    // recorded for this pixel.
    MapPixels(out, bgr, width, height, [&](int, int, Rgb) { return boxOfCell[cellOfPixel[n++]]; });
    return std::uint32_t(boxes.size());
}

// ----- methods 2 to 5: fixed palettes -------------------------------------------------------------------------
// Component values go to the nearest level.
int Level(int value, int levels) { return (value * (levels - 1) + 127) / 255; }

}  // namespace

TReducedImage ReduceColours(const std::uint8_t* bgr, int width, int height, int method)
{
    TReducedImage out;
    // Filling with zeros also defines the padding bytes at the row ends, which the mapping leaves
    // alone.
    out.Pixels.assign(RowSize(width, 8) * std::size_t(height), 0);
    out.Palette.assign(256, qRgb(128, 128, 128));
    switch (method) {
    case rmMedianCut:
        out.ColorsUsed = MedianCut(out, bgr, width, height);
        break;
    case rmFixed224: {
        static constexpr int red[7] = {0, 43, 85, 128, 170, 213, 255};
        static constexpr int green[8] = {0, 36, 73, 109, 146, 182, 219, 255};
        static constexpr int blue[4] = {0, 85, 170, 255};
        for (int r = 0; r < 7; ++r)
            for (int g = 0; g < 8; ++g)
                for (int b = 0; b < 4; ++b)
                    out.Palette[size_t(r * 32 + g * 4 + b)] = qRgb(red[r], green[g], blue[b]);
        MapPixels(out, bgr, width, height,
                  [](int, int, Rgb c) { return Level(c.r, 7) * 32 + Level(c.g, 8) * 4 + Level(c.b, 4); });
        out.ColorsUsed = 224;
        break;
    }
    case rmFixed216:
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    out.Palette[size_t(r * 36 + g * 6 + b)] = qRgb(r * 51, g * 51, b * 51);
        MapPixels(out, bgr, width, height,
                  [](int, int, Rgb c) { return Level(c.r, 6) * 36 + Level(c.g, 6) * 6 + Level(c.b, 6); });
        out.ColorsUsed = 216;
        break;
    case rmChannelRamps:
        for (int i = 0; i < 64; ++i) {
            out.Palette[size_t(i)] = qRgb(i * 4, 0, 0);
            out.Palette[size_t(64 + i)] = qRgb(0, i * 4, 0);
            out.Palette[size_t(128 + i)] = qRgb(0, 0, i * 4);
        }
        for (int i = 192; i < 256; ++i)
            out.Palette[size_t(i)] = qRgb(0, 0, 0);
        MapPixels(out, bgr, width, height, [](int x, int y, Rgb c) {
            // Each pixel keeps just one of its channels, chosen by its diagonal, so that three
            // neighbours together suggest the colour. A red of 200 becomes index 50, whose entry
            // is again 200.
            switch ((x + y) % 3) {
            case 0: return c.r / 4;
            case 1: return 64 + c.g / 4;
            default: return 128 + c.b / 4;
            }
        });
        break;
    case rmGreyLevels:
        for (int i = 0; i < 256; ++i)
            out.Palette[size_t(i)] = qRgb(i, i, i);
        // The weights add up to 256, so white gives exactly 255 and the result cannot leave the
        // palette.
        MapPixels(out, bgr, width, height, [](int, int, Rgb c) { return (c.r * 77 + c.g * 150 + c.b * 29) / 256; });
        break;
    // An unrecognised method value is handled as most frequent colours.
    default:
        MostFrequent(out, bgr, width, height);
        break;
    }
    return out;
}

// Returns a code from 1 to 4, not a number of bits; PaletteSizeOfDepth and ConvertBitmapToDib use
// the same codes. 0 covers an empty bitmap and the other pixel formats.
int BitmapColourDepth(const TBitmap& bitmap)
{
    if (bitmap.Empty())
        return 0;
    switch (bitmap.PixelFormat()) {
    case pf1bit: return 1;
    case pf4bit: return 2;
    case pf8bit: return 3;
    case pf24bit: return 4;
    default: return 0;
    }
}

int PaletteSizeOfDepth(int depth)
{
    switch (depth) {
    case 1: return 2;
    case 2: return 16;
    case 3: return 256;
    default: return 0;
    }
}

namespace {

void Put16(std::vector<std::uint8_t>& out, unsigned v)
{
    // Low byte first, as BMP headers require: 0x1234 is written as 34 12.
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

}  // namespace

std::vector<std::uint8_t> ConvertBitmapToDib(const TBitmap& bitmap, int depth, int method)
{
    if (bitmap.Empty())
        throw EInvalidGraphic(kIncorrectBitmapFormat);
    // A bitmap already at the wanted depth is saved unchanged. Grey levels are excepted, because
    // an 8-bit colour picture still has to be turned grey. The cast is there to call SaveToBytes
    // on a const bitmap.
    if (BitmapColourDepth(bitmap) == depth && method != rmGreyLevels)
        return const_cast<TBitmap&>(bitmap).SaveToBytes();
    if (depth < 1 || depth > 4) {
        Screen().SetCursor(crDefault);
        Dialogs().MessageBox(kNotImplemented, "Information", MB_OK | MB_ICONINFORMATION);
        Abort();
    }
    const QImage& image = bitmap.Image();
    if (depth == 1 || depth == 2) {
        // The pixel format is changed on a copy, so the caller's bitmap keeps its own. The method
        // plays no part at these depths.
        TBitmap copy;
        copy.Assign(&bitmap);
        copy.SetPixelFormat(depth == 1 ? pf1bit : pf4bit);
        return WriteBmpImage(copy.Image(), depth == 1 ? 1 : 4);
    }
    if (depth == 4)
        return WriteBmpImage(image, 24);

    // 8 bits: the picture as 24-bit rows, bottom-up, then reduced.
    const int width = image.width(), height = image.height();
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const std::size_t inRow = RowSize(width, 24);
    std::vector<std::uint8_t> bgr(inRow * std::size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        // QImage rows run from the top and BMP rows from the bottom: in a picture 10 rows high,
        // output row 0 comes from source row 9.
        const auto* src = reinterpret_cast<const QRgb*>(rgb.constScanLine(height - 1 - y));
        std::uint8_t* dst = bgr.data() + inRow * std::size_t(y);
        for (int x = 0; x < width; ++x) {
            *dst++ = std::uint8_t(qBlue(src[x]));
            *dst++ = std::uint8_t(qGreen(src[x]));
            *dst++ = std::uint8_t(qRed(src[x]));
        }
    }
    const TReducedImage reduced = ReduceColours(bgr.data(), width, height, method);
    const std::uint32_t pixelBytes = std::uint32_t(reduced.Pixels.size());
    // File header, info header and 256 palette entries of 4 bytes: 1078 in all. The palette loop
    // has to write all 256, even when ColorsUsed is lower, or the pixels would not start at this
    // offset.
    const std::uint32_t offBits = 14 + 40 + 4 * 256;
    std::vector<std::uint8_t> out;
    out.reserve(offBits + pixelBytes);
    out.push_back('B');
    out.push_back('M');
    Put32(out, offBits + pixelBytes);
    Put32(out, 0);
    Put32(out, offBits);
    Put32(out, 40);
    Put32(out, std::uint32_t(width));
    Put32(out, std::uint32_t(height));
    Put16(out, 1);
    Put16(out, 8);
    // Compression 0 means plain rows, so the size that follows is simply that of the pixel array.
    Put32(out, 0);
    Put32(out, pixelBytes);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, reduced.ColorsUsed);
    Put32(out, 0);
    // Palette entries are stored blue, green, red and a zero byte, unlike the order in QRgb.
    for (const QRgb c : reduced.Palette) {
        out.push_back(std::uint8_t(qBlue(c)));
        out.push_back(std::uint8_t(qGreen(c)));
        out.push_back(std::uint8_t(qRed(c)));
        out.push_back(0);
    }
    // The rows are already bottom-up and padded to four bytes, so they can be appended as they
    // are.
    out.insert(out.end(), reduced.Pixels.begin(), reduced.Pixels.end());
    return out;
}
