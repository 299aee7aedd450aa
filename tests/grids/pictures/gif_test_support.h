/*
 * Supplies the GIF tests with pictures, DIB rows and whole files whose contents are known in
 * advance. A picture starts as palette indices, is packed into a DibBuffer and goes from there to
 * EncodeLzw; decoded rows can be turned back into indices for comparison. GifBuilder wraps such
 * data, or codes laid out by hand with PackCodes, in the blocks of a file. It appends in call
 * order and checks nothing, so the caller puts the header first and the trailer last, and keeps
 * bit depth, colour table and interlace flag in step with the data.
 */
#pragma once
// Small GIF fixtures built byte by byte, and DIB helpers for the codec tests.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "grids/pictures/gif_codec.h"

// A picture as rows of palette indices, top row first.
struct IndexPicture {
    int Width = 0, Height = 0;
    std::vector<std::uint8_t> Pixels;  // Width * Height indices
    // Row by row without a range check: in a picture 4 wide, (1, 1) is element 5.
    std::uint8_t At(int x, int y) const { return Pixels[size_t(y) * size_t(Width) + size_t(x)]; }
};

// Deterministic noise (xorshift) so that failures repeat.
inline IndexPicture NoisePicture(int width, int height, int colours, std::uint32_t seed = 12345)
{
    IndexPicture p{width, height, std::vector<std::uint8_t>(size_t(width) * size_t(height))};
    for (auto& v : p.Pixels) {
        // A seed of 0 would stay 0 through these shifts and give a flat picture. The number of
        // colours has to lie between 1 and 256 for the remainder to exist and fit a byte.
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        v = std::uint8_t(seed % std::uint32_t(colours));
    }
    return p;
}

// Runs of colour, friendlier to LZW than noise.
inline IndexPicture StripePicture(int width, int height, int colours)
{
    IndexPicture p{width, height, std::vector<std::uint8_t>(size_t(width) * size_t(height))};
    // Runs of three pixels, moved on by one colour per row: with 8 columns and 4 colours row 0 is
    // 0,0,0,1,1,1,2,2 and row 3 is 3,3,3,0,0,0,1,1.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.Pixels[size_t(y) * size_t(width) + size_t(x)] = std::uint8_t(((x / 3) + y) % colours);
    return p;
}

// A zeroed bottom-up DIB holding the picture.
struct DibBuffer {
    std::vector<std::uint8_t> Bytes;
    // Its Bits point into Bytes, which owns the memory, so Bytes must not be reallocated while
    // Rows is in use.
    TDibRows Rows;
    DibBuffer(int width, int height, int bitCount)
    {
        // The order matters: RowSize needs the dimensions, the allocation needs RowSize, and Bits
        // can be set once the memory exists.
        Rows = TDibRows{nullptr, width, height, bitCount};
        Bytes.assign(Rows.RowSize() * size_t(height), 0);
        Rows.Bits = Bytes.data();
    }
    explicit DibBuffer(const IndexPicture& p, int bitCount) : DibBuffer(p.Width, p.Height, bitCount)
    {
        for (int y = 0; y < p.Height; ++y)
            for (int x = 0; x < p.Width; ++x)
                Set(x, y, p.At(x, y));
    }
    // Below 8 bits the value is OR-ed in, so a pixel must still be zero: 5 followed by 2 would
    // leave 7. At 4 bits pixel 2 is the high half of byte 1 and pixel 3 the low half, and v has to
    // stay under 16 or it spills into the neighbour. At 1 bit pixel 10 is mask 0x20 of byte 1, and
    // just the lowest bit of v counts.
    void Set(int x, int y, int v)
    {
        std::uint8_t* row = Rows.Row(y);
        if (Rows.BitCount == 8)
            row[x] = std::uint8_t(v);
        else if (Rows.BitCount == 4)
            row[x >> 1] |= std::uint8_t((x & 1) ? v : v << 4);
        else if (v & 1)
            row[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
    }
    // Undoes the packing of Set: at 1 bit pixel 10 is byte 1 shifted right by 5.
    int Get(int x, int y) const
    {
        const std::uint8_t* row = Rows.Row(y);
        if (Rows.BitCount == 8)
            return row[x];
        if (Rows.BitCount == 4)
            return (x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4;
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
    IndexPicture Picture() const
    {
        IndexPicture p{Rows.Width, Rows.Height, std::vector<std::uint8_t>(size_t(Rows.Width) * size_t(Rows.Height))};
        for (int y = 0; y < Rows.Height; ++y)
            for (int x = 0; x < Rows.Width; ++x)
                p.Pixels[size_t(y) * size_t(Rows.Width) + size_t(x)] = std::uint8_t(Get(x, y));
        return p;
    }
};

inline std::vector<std::uint8_t> EncodePicture(const IndexPicture& p, int bitCount, bool interlaced = false)
{
    // The indices must fit bitCount, as Set does not check them.
    DibBuffer dib(p, bitCount);
    return EncodeLzw(dib.Rows, interlaced);
}

// Packs (code, width) pairs least significant bit first behind a code size byte, as sub-blocks.
inline std::vector<std::uint8_t> PackCodes(int codeSize, std::initializer_list<std::pair<int, int>> codes)
{
    std::vector<std::uint8_t> payload;
    std::uint32_t bits = 0;
    int held = 0;
    for (auto [code, width] : codes) {
        // Fewer than 8 bits are left over from the code before, so widths up to 25 fit the 32-bit
        // store. With code size 2 the codes 4, 1 and 5 of three bits each give 0x14C, and the
        // result is 02 02 4C 01 00.
        bits |= std::uint32_t(code) << held;
        held += width;
        while (held >= 8) {
            payload.push_back(std::uint8_t(bits));
            bits >>= 8;
            held -= 8;
        }
    }
    // The last byte is filled up with zero bits.
    if (held > 0)
        payload.push_back(std::uint8_t(bits));
    std::vector<std::uint8_t> out{std::uint8_t(codeSize)};
    // A sub-block's length is a single byte, so 300 bytes are split into 255 and 45; the zero
    // length after them ends the chain.
    for (size_t i = 0; i < payload.size(); i += 255) {
        const size_t n = std::min<size_t>(255, payload.size() - i);
        out.push_back(std::uint8_t(n));
        out.insert(out.end(), payload.begin() + std::ptrdiff_t(i), payload.begin() + std::ptrdiff_t(i + n));
    }
    out.push_back(0);
    return out;
}

// Builds GIF files block by block.
class GifBuilder {
public:
    std::vector<std::uint8_t> Bytes;

    GifBuilder& Raw(std::initializer_list<int> bytes)
    {
        for (int b : bytes)
            Bytes.push_back(std::uint8_t(b));
        return *this;
    }
    GifBuilder& Raw(const std::vector<std::uint8_t>& bytes)
    {
        Bytes.insert(Bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // Low byte first: 300 becomes 44, 1.
    GifBuilder& Word(int v) { return Raw({v & 255, (v >> 8) & 255}); }
    GifBuilder& Text(const std::string& s)
    {
        Bytes.insert(Bytes.end(), s.begin(), s.end());
        return *this;
    }
    // Signature and screen descriptor; globalBits 0 means no global table. Table entry i is (i, 2i, 3i).
    GifBuilder& Header(int width, int height, int globalBits, int background = 0, const char* signature = "GIF89a")
    {
        Text(signature).Word(width).Word(height);
        // For 4 bits the packed byte is 0xB3: table present, and 3 in both size fields, which
        // stands for 16 entries.
        Raw({globalBits ? 0x80 | ((globalBits - 1) << 4) | (globalBits - 1) : 0, background, 0});
        if (globalBits)
            Table(globalBits);
        return *this;
    }
    GifBuilder& Table(int bits, int offset = 0)
    {
        for (int i = 0; i < (1 << bits); ++i)
            Raw({(i + offset) & 255, (2 * i + offset) & 255, (3 * i + offset) & 255});
        return *this;
    }
    // The packed byte goes in as given, so the caller sets the disposal and the transparency flag;
    // transparentIndex alone switches nothing on.
    GifBuilder& GraphicControl(int packed, int delay, int transparentIndex)
    {
        return Raw({'!', 0xF9, 4, packed}).Word(delay).Raw({transparentIndex, 0});
    }
    // The text goes into one sub-block, so it may have at most 255 characters.
    GifBuilder& Comment(const std::string& text)
    {
        Raw({'!', 0xFE, int(text.size())}).Text(text);
        return Raw({0});
    }
    GifBuilder& PlainText()
    {
        Raw({'!', 0x01, 12});
        for (int i = 0; i < 12; ++i)
            Raw({0});
        return Raw({3, 'a', 'b', 'c', 0});
    }
    GifBuilder& Netscape(int loops)
    {
        Raw({'!', 0xFF, 11}).Text("NETSCAPE2.0").Raw({3, 1}).Word(loops);
        return Raw({0});
    }
    // Image descriptor (with a local table of localBits when not 0, entries offset by 7) and data.
    GifBuilder& Image(int left, int top, int width, int height, const std::vector<std::uint8_t>& data,
                      int localBits = 0, bool interlaced = false)
    {
        // Data must already start with the code size byte and end with the zero block, as the
        // result of PackCodes does. The interlaced argument changes nothing but the descriptor;
        // the rows have to be in that order already.
        Raw({','}).Word(left).Word(top).Word(width).Word(height);
        Raw({(localBits ? 0x80 | (localBits - 1) : 0) | (interlaced ? 0x40 : 0)});
        // The offset makes entry 0 (7, 7, 7) instead of (0, 0, 0), so a decoder that takes the
        // wrong table is noticed.
        if (localBits)
            Table(localBits, 7);
        return Raw(data);
    }
    GifBuilder& Trailer() { return Raw({';'}); }
};
