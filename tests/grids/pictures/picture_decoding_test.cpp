// Picture formats from BLOB bytes: detection, the JPEG codec with its size bound, decoding of corrupt
// values, and the cell cache that keeps decoded pictures by content and size.
#include <gtest/gtest.h>

#include "grids/pictures/jpeg_image.h"
#include "grids/pictures/picture_cell_cache.h"
#include "grids/pictures/z_db_image.h"
#include "platform/core/exceptions.h"
#include "tests/grids/pictures/picture_samples.h"

using namespace picture_samples;

namespace {

// Takes ints so that one list can mix character literals with values above 127 such as 0xFF; each
// is cut to a byte here.
Bytes Of(std::initializer_list<int> v)
{
    Bytes b;
    for (int x : v)
        b.push_back(std::uint8_t(x));
    return b;
}

// A JPEG whose frame header claims 60000 x 60000 pixels.
Bytes HugeJpeg()
{
    // Start from a real JPEG so that only the claimed size is wrong and the rest of the header
    // still parses.
    Bytes b = Jpeg(Portrait(16, 16, Qt::red));
    // The bound i + 8 < size keeps the furthest write, b[i + 8], inside the buffer.
    for (std::size_t i = 0; i + 8 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xC0) {
            // After the marker FF C0 come two length bytes and one precision byte, so height sits
            // at i + 5 and i + 6, width at i + 7 and i + 8, high byte first. 0xEA60 is 60000.
            b[i + 5] = b[i + 7] = 0xEA;
            b[i + 6] = b[i + 8] = 0x60;
            break;
        }
    return b;
}

}  // namespace

TEST(PictureFormats, DetectedFromTheFirstThreeBytes)
{
    const struct {
        Bytes bytes;
        TImageFormat format;
    } cases[] = {
        {Of({'B', 'M', 0}), ifBitmap},
        {Of({'B', 'M'}), ifUnknown},  // fewer than three bytes
        {Of({'G', 'I', 'F', '8', '9', 'a'}), ifGIF},
        {Of({'G', 'I', 'X'}), ifUnknown},
        {Of({0xFF, 0xD8, 0x00}), ifJPEG},  // any third byte
        {Of({0xFF, 0xD9, 0xFF}), ifUnknown},
        {Of({0x89, 'P', 'N', 'G'}), ifUnknown},
        {Of({'B', 0, 'M'}), ifUnknown},
        {Of({}), ifUnknown},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(TZDbImage::ImageFormatOf(cases[i].bytes), cases[i].format) << "case " << i;
}

TEST(JpegCodec, RoundTripScaledDecodeAndTheSizeBound)
{
    const Bytes jpeg = Jpeg(Portrait(320, 240, QColor(70, 130, 180)));
    const QImage full = DecodeJpeg(jpeg);
    ASSERT_EQ(full.size(), QSize(320, 240));
    // The disc covers only the middle half of each side, so (2, 2) is plain background. JPEG is
    // lossy, hence the tolerance of 6.
    const QColor corner = full.pixelColor(2, 2);
    EXPECT_NEAR(corner.red(), 70, 6);
    EXPECT_NEAR(corner.blue(), 180, 6);

    // scaled while decoding, never below what was asked
    const QImage small = DecodeJpeg(jpeg, QSize(60, 20));
    // A quarter of 320 x 240 is 80 x 60, which covers the 60 x 20 asked for; an eighth would be 40
    // x 30, narrower than 60.
    EXPECT_EQ(small.size(), QSize(80, 60));

    QSize size;
    // Reading the size does not apply the bound: the header is reported as it stands, and
    // DecodeJpeg is what refuses it.
    ASSERT_TRUE(ReadJpegSize(HugeJpeg(), size));
    EXPECT_EQ(size, QSize(60000, 60000));
    try {
        // A try block rather than EXPECT_THROW, because the message is checked as well. It
        // separates a refusal by size from a failure on the pixel data, which does not match the
        // altered header.
        DecodeJpeg(HugeJpeg());
        FAIL() << "an oversize JPEG decoded";
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "JPEG image is too large");
    }
    // Forty bytes cannot hold even one 64-entry quantization table, so the data ends before any
    // pixels.
    const Bytes cut(jpeg.begin(), jpeg.begin() + 40);
    EXPECT_THROW(DecodeJpeg(cut), EInvalidGraphic);
    // The segment after FF E0 claims 0x0102 = 258 bytes, but a single byte follows the length.
    EXPECT_THROW(DecodeJpeg(Of({0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3})), EInvalidGraphic);
}

TEST(JpegCodec, TheGraphicSavesTheBytesItLoaded)
{
    const Bytes jpeg = Jpeg(Portrait(40, 30, Qt::darkGreen), 75);
    TJPEGImage image;
    image.LoadFromBytes(jpeg);
    EXPECT_EQ(image.Width(), 40);
    EXPECT_EQ(image.SaveToBytes(), jpeg);  // not re-encoded

    TBitmap bitmap;
    bitmap.SetImage(Portrait(24, 12, Qt::blue), pf24bit);
    // Assigning another graphic leaves no loaded JPEG bytes to hand back, so the next save has to
    // encode the bitmap.
    image.Assign(&bitmap);
    const Bytes encoded = image.SaveToBytes();
    EXPECT_EQ(DecodeJpeg(encoded).size(), QSize(24, 12));
    // These three bytes pass format detection as a JPEG, so it is the load itself that has to
    // reject them.
    EXPECT_THROW(image.LoadFromBytes(Of({0xFF, 0xD8, 0xFF})), EInvalidGraphic);
    EXPECT_EQ(image.SaveToBytes(), encoded);  // a failed load keeps the picture
}

TEST(PictureCells, EachFormatDecodesAndCorruptValuesGiveNoPicture)
{
    const QImage source = Portrait(60, 40, QColor(205, 92, 92));
    const Bytes samples[] = {Bmp(source), Gif(source), Jpeg(source)};
    for (const Bytes& bytes : samples) {
        EXPECT_EQ(DecodePictureBytes(bytes).size(), QSize(60, 40)) << int(bytes[0]);
        // Half the bytes cuts into the body, 12 ends inside the 14-byte BMP file header, and 3 is
        // the shortest input that detection accepts.
        for (std::size_t cut : {bytes.size() / 2, std::size_t(12), std::size_t(3)}) {
            const Bytes part(bytes.begin(), bytes.begin() + long(cut));
            const QImage image = DecodePictureBytes(part);  // never throws, never crashes
            EXPECT_TRUE(image.isNull() || image.size() == QSize(60, 40)) << int(bytes[0]) << " cut " << cut;
        }
    }
    // DecodeJpeg throws EInvalidGraphic for this value; here the same failure must come out as a
    // null image, as it does for text of no known format.
    EXPECT_TRUE(DecodePictureBytes(HugeJpeg()).isNull());
    EXPECT_TRUE(DecodePictureBytes(Of({'h', 'e', 'l', 'l', 'o'})).isNull());
}

TEST(PictureCells, TheCacheDecodesOncePerContentAndSize)
{
    TPictureCellCache cache;
    Bytes jpeg = Jpeg(Portrait(200, 100, QColor(60, 179, 113)));
    const QSize cell(50, 50);
    // The tighter side decides the scale: 50 / 200 is a quarter, so 200 x 100 becomes 50 x 25.
    EXPECT_EQ(cache.Picture(jpeg, cell).size(), QSize(50, 25));  // fitted, aspect kept
    cache.Picture(jpeg, cell);
    EXPECT_EQ(cache.Decodes(), 1u);

    cache.Picture(jpeg, QSize(100, 100));  // another cell size
    EXPECT_EQ(cache.Decodes(), 2u);

    // the same length with other bytes (an edited value) is decoded anew, never served stale
    Bytes edited = Jpeg(Portrait(200, 100, QColor(218, 165, 32)));
    // Padding or cutting to the old length means a cache that compared lengths alone would return
    // the green picture.
    edited.resize(jpeg.size(), 0);
    const QImage now = cache.Picture(edited, cell);
    EXPECT_EQ(cache.Decodes(), 3u);
    // The background's red is 218 in the edited picture and 60 in the first, so 150 tells them
    // apart.
    EXPECT_GT(now.pixelColor(1, 1).red(), 150);

    const Bytes text = Of({'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'});
    EXPECT_TRUE(cache.Picture(text, cell).isNull());
    EXPECT_TRUE(cache.Picture(text, cell).isNull());
    // Two calls with the same text add one decode, from 3 to 4.
    EXPECT_EQ(cache.Decodes(), 4u);  // no picture is remembered too
}

TEST(PictureCells, TheCacheStaysWithinItsBound)
{
    TPictureCellCache cache(64 * 1024);
    std::vector<Bytes> values;
    // The red part runs from 0 to 195 in steps of 5, so the 40 values differ and none can be
    // answered from another's entry.
    for (int i = 0; i < 40; ++i)
        values.push_back(Jpeg(Portrait(64, 64, QColor(i * 5, 100, 200))));
    for (const Bytes& v : values)
        cache.Picture(v, QSize(64, 64));
    // At four bytes a pixel one 64 x 64 picture takes 16 KiB, so 40 of them would need 640 KiB and
    // some must be dropped.
    EXPECT_LE(cache.HeldBytes(), 64u * 1024);
    EXPECT_LT(cache.Count(), 40u);
    // the last one used is still there
    const std::size_t decodes = cache.Decodes();
    // An unchanged decode count proves a hit: making room must not discard the newest entry.
    cache.Picture(values.back(), QSize(64, 64));
    EXPECT_EQ(cache.Decodes(), decodes);
}
