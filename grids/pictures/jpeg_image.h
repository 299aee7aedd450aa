#pragma once
// JPEG pictures through libjpeg-turbo: a decoder with the same pixel-size bound as the other picture
// decoders (oversize or corrupt data raises instead of allocating), an encoder, and TJPEGImage, the graphic
// that keeps the encoded bytes it was loaded from, so that saving an unchanged JPEG writes the same bytes.
#include <cstdint>
#include <span>
#include <vector>

#include <QImage>
#include <QSize>

#include "platform/ui/graphics/graphics.h"

// A picture larger than this many bytes of 32-bit pixels is refused.
inline constexpr std::uint64_t kJpegMaxPixelBytes = 256ull * 1024 * 1024;

// Decodes a JPEG file image. With a non-empty AtLeast, libjpeg scales the picture down while decoding (by
// eighths) as far as it stays at least that large, which is much cheaper than decoding at full size. Bad,
// truncated or oversize data raises EInvalidGraphic "JPEG image is not valid" (or "JPEG image is too large").
QImage DecodeJpeg(std::span<const std::uint8_t> Data, QSize AtLeast = {});
// The full-size width and height from the header only; false when the data is no readable JPEG.
bool ReadJpegSize(std::span<const std::uint8_t> Data, QSize& Size);
// A baseline JPEG of the image (RGB, or grey for grey-scale images) at Quality 1..100.
std::vector<std::uint8_t> EncodeJpeg(const QImage& Image, int Quality = 90);

class TJPEGImage : public TGraphic {
public:
    TJPEGImage() = default;
    void Assign(const TPersistent* Source) override;
    int Width() const override { return image_.width(); }
    int Height() const override { return image_.height(); }
    void SetWidth(int) override;   // raises: a JPEG picture keeps its size
    void SetHeight(int) override;
    bool Empty() const override { return image_.isNull(); }
    void Draw(TCanvas& Canvas, const TRect& R) override;
    // Decodes the whole picture at once, so that bad data raises here and not when painting.
    void LoadFromBytes(std::span<const std::uint8_t> Data) override;
    // The bytes loaded, unchanged; a picture assigned from another graphic is encoded at CompressionQuality.
    std::vector<std::uint8_t> SaveToBytes() override;
    const QImage& Image() const { return image_; }
    void SetImage(const QImage& Image);
    int CompressionQuality = 90;

protected:
    void AssignTo(TPersistent* Dest) const override;

private:
    QImage image_;
    std::vector<std::uint8_t> data_;  // the encoded picture; empty when it must be encoded first
};

// Registers TJPEGImage for the extensions "jpg" and "jpeg" (again: replaces the registration).
void RegisterJpegFormat();
