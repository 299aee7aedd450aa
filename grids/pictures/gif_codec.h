#pragma once
// GIF file structures shared between images, and the GIF variant of LZW compression over DIB pixel rows.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/ui/graphics/graphics.h"

// The codec's fixed error texts (raised as EInvalidGraphicOperation).
namespace GifText {
inline constexpr const char* UnknownVersion = "Unknown GIF version";
inline constexpr const char* IncorrectExtension = "Incorrect GIF extention: %.2x";
inline constexpr const char* ColorsNotPowerOf2 = "Incorrect colors number; must be power of 2";
inline constexpr const char* ReadError = "Read error";
inline constexpr const char* CodeSizeRange = "Size of GIF code isn't between 2 and 9";
inline constexpr const char* IncorrectData = "Incorrect data in GIF format";
inline constexpr const char* NoData = "No data to write GIF";
inline constexpr const char* EncodingError = "GIF format data encoding error";
inline constexpr const char* CannotResize = "Unpossible to change GIF size";
}  // namespace GifText

// Damaged image data is tolerated (the frame is kept and marked corrupted) while this is on.
extern bool GifTolerateDamage;

// Decoded frames larger than this are refused: the sizes come from files nobody here controls.
// (The fuzzing build lowers it so that it spends its time on the decoder, not on zero-filling memory.)
#ifndef QUORVEX_GIF_MAX_PIXEL_BYTES
#define QUORVEX_GIF_MAX_PIXEL_BYTES (256ull * 1024 * 1024)
#endif
inline constexpr std::uint64_t kGifMaxPixelBytes = QUORVEX_GIF_MAX_PIXEL_BYTES;

// Block labels.
inline constexpr std::uint8_t kGifExtensionLabel = '!';
inline constexpr std::uint8_t kGifImageLabel = ',';
inline constexpr std::uint8_t kGifTrailer = ';';
inline constexpr std::uint8_t kGifGraphicControlLabel = 0xF9;
inline constexpr std::uint8_t kGifPlainTextLabel = 0x01;
inline constexpr std::uint8_t kGifApplicationLabel = 0xFF;
inline constexpr std::uint8_t kGifCommentLabel = 0xFE;

struct TGifRGB {
    std::uint8_t Red = 0, Green = 0, Blue = 0;
    bool operator==(const TGifRGB&) const = default;
};

struct TGifColorTable {
    int Count = 0;  // 0 to 256
    std::array<TGifRGB, 256> Colors{};
    TColor Color(int index) const { return RGB(Colors[size_t(index)].Red, Colors[size_t(index)].Green, Colors[size_t(index)].Blue); }
    int IndexOf(TColor color) const;  // first entry of that colour, -1 when none
    bool operator==(const TGifColorTable& o) const;
};

// The header shared by copies of an image.
struct TGIFData {
    std::vector<std::string> Comments;
    std::uint8_t AspectRatio = 0;
    int BitsPerPixel = 0;  // global table bits, 1 to 8 (0 without a global table)
    int ColorResBits = 8;
    TGifColorTable ColorMap;  // global colour table
};

// One encoded image, shared by frames that are copies of each other.
struct TGIFItem {
    std::vector<std::uint8_t> ImageData;  // minimum code size byte, sub-blocks and terminator as in the file
    TGifColorTable ColorMap;              // the image's table (the global one copied in without a local one)
    int BitsPerPixel = 0;                 // 1 to 8
    int Width = 0, Height = 0;
    std::uint8_t PackedFields = 0;
};

enum TGIFExtensionType { etGraphic = 0, etPlainText = 1, etApplication = 2, etComment = 3 };

// One extension block: its fixed bytes after the label and its data sub-blocks.
class TExtension : public TPersistent {
public:
    TGIFExtensionType ExtType = etComment;
    std::vector<std::uint8_t> Fixed;  // 6 graphic control, 13 plain text, 12 application, 0 comment
    std::vector<std::string> Data;    // one string per sub-block
    void Assign(const TPersistent* source) override;
    static std::size_t FixedSize(TGIFExtensionType type);
    static std::uint8_t Label(TGIFExtensionType type);
    // A graphic control extension with block size 4 and everything else 0.
    static TExtension NewGraphicControl();
};

// The pixel rows of a bottom-up DIB of 1, 4 or 8 bits per pixel (rows padded to 4 bytes).
struct TDibRows {
    std::uint8_t* Bits = nullptr;
    int Width = 0, Height = 0, BitCount = 8;
    std::size_t RowSize() const { return (std::size_t(Width) * std::size_t(BitCount) + 31) / 32 * 4; }
    // Row y counted from the top of the picture.
    std::uint8_t* Row(int y) const { return Bits + RowSize() * std::size_t(Height - 1 - y); }
};

// Called with the stage and percentage; the codec reports only when the percentage changes.
using TGifProgress = std::function<void(TProgressStage stage, int percent, const std::string& message)>;

// Decodes image data (minimum code size byte and sub-blocks) into the DIB, whose pixels must be zero.
// Pixels are masked to bitsPerPixel. Returns true when the data was damaged (tolerance on); with tolerance
// off damaged data raises. Never reads past the data and never loops on exhausted data.
bool DecodeLzw(std::span<const std::uint8_t> imageData, const TDibRows& dib, int bitsPerPixel, bool interlaced,
               const TGifProgress& progress = {});

// Encodes the DIB's pixels: minimum code size byte, sub-blocks of at most 255 bytes and the terminator.
std::vector<std::uint8_t> EncodeLzw(const TDibRows& dib, bool interlaced, const TGifProgress& progress = {});
