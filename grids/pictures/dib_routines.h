#pragma once
// Device-independent bitmaps of 1, 4 or 8 bits per pixel from the class library's bitmaps, with the colour
// reduction methods that bring a true-colour picture down to a palette of at most 256 entries.
#include <cstdint>
#include <vector>

#include "platform/ui/graphics/graphics.h"

// Depth codes: 0 other or no image, 1 one bit, 2 four bits, 3 eight bits, 4 twenty-four bits.
int BitmapColourDepth(const TBitmap& bitmap);
// 2, 16 and 256 for depth codes 1, 2 and 3; 0 otherwise.
int PaletteSizeOfDepth(int depth);

enum TReductionMethod {
    rmMostFrequent = 0,  // the up to 256 most frequent colours, the rest mapped to the nearest
    rmMedianCut = 1,     // up to 256 boxes of 12-bit colour cells
    rmFixed224 = 2,      // 7 red x 8 green x 4 blue levels
    rmFixed216 = 3,      // 6 levels per channel
    rmChannelRamps = 4,  // each pixel shows one channel, chosen by (x + y) mod 3
    rmGreyLevels = 5,    // 256 greys
};

// The reduction method of the GIF encoder (most frequent colours).
extern int DefaultReductionMethod;

// A BMP file image of the bitmap at the wanted depth code. An empty bitmap raises EInvalidGraphic
// "Incorrect bitmap format"; a depth code outside 1 to 4 shows "Function not implemented" and aborts
// silently (EAbort).
std::vector<std::uint8_t> ConvertBitmapToDib(const TBitmap& bitmap, int depth, int method);

// The reduction itself: 24-bit pixels (blue, green, red per pixel, rows bottom-up, rows padded to 4
// bytes) to 8-bit indices (rows padded to 4 bytes) and a 256-entry palette. Returns the colours-used
// value for the header (0 where the source's value stands).
struct TReducedImage {
    std::vector<std::uint8_t> Pixels;
    std::vector<QRgb> Palette;  // 256 entries
    std::uint32_t ColorsUsed = 0;
};
TReducedImage ReduceColours(const std::uint8_t* bgr, int width, int height, int method);
