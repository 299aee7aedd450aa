// Our encoder's files read by Qt's own GIF reader give the same pixels.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>

#include "tests/grids/pictures/gif_image_support.h"

namespace {

// Reads frames until the reader returns a null image. That happens at the end of the file and also
// on a read error, so a damaged frame shows up as a vector that is too short; the tests therefore
// check the number of frames before they touch the pixels.
std::vector<QImage> QtFrames(const std::vector<std::uint8_t>& bytes)
{
    QByteArray data(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    std::vector<QImage> frames;
    for (;;) {
        QImage image = reader.read();
        if (image.isNull())
            break;
        // One common format makes pixel reads alike for indexed and true-colour frames and keeps
        // the alpha channel.
        frames.push_back(image.convertToFormat(QImage::Format_ARGB32));
    }
    return frames;
}

// Without the plugin QtFrames returns an empty vector and the other tests fail on their frame
// counts; this one names the cause.
TEST(GifQtReader, PluginIsThere)
{
    EXPECT_TRUE(QImageReader::supportedImageFormats().contains("gif"))
        << "Qt's GIF plugin (libqgif.so in libqt6gui6) is needed to check our files";
}

TEST(GifQtReader, DecodesOurFramesOfEveryDepthToTheSamePixels)
{
    // The sizes include rows that end inside a byte: 21 pixels at one bit leave five in the last
    // byte, and the 1 x 1 picture at four bits uses half of one.
    struct Case {
        int bitCount, width, height, colours;
    };
    // 200 x 150 noise restarts the string table several times.
    for (const Case& c : {Case{1, 21, 9, 2}, Case{4, 30, 17, 16}, Case{8, 64, 40, 256}, Case{8, 200, 150, 256},
                          Case{4, 1, 1, 16}}) {
        SCOPED_TRACE(testing::Message() << c.bitCount << " bits " << c.width << "x" << c.height);
        const IndexPicture picture = NoisePicture(c.width, c.height, c.colours, 77);
        TGIFImage gif;
        gif.AddFrame(IndexedBitmap(picture, c.bitCount).get());
        const auto frames = QtFrames(gif.SaveToBytes());
        ASSERT_EQ(frames.size(), 1u);
        // Comparing colours is as strict as comparing indices: the red part, i * 37 modulo 256,
        // differs for all 256 palette entries.
        EXPECT_EQ(Colours(frames[0]), PictureColours(picture));
    }
}

TEST(GifQtReader, DecodesReducedTrueColourPictures)
{
    TBitmap truecolour;
    truecolour.SetPixelFormat(pf24bit);
    truecolour.SetSize(48, 32);
    QImage source(48, 32, QImage::Format_RGB32);
    // The blocks give 6 reds and 4 greens, and blue changes inside half of the 24 blocks, which
    // makes 36 colours. They fit a palette, so the reduction has nothing to lose and the pixels
    // can be compared exactly.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x)
            source.setPixel(x, y, qRgb((x / 8) * 40, (y / 8) * 60, ((x + y) / 16) * 50));  // under 256 colours
    truecolour.SetImage(source, pf24bit);
    TGIFImage gif;
    gif.Assign(&truecolour);
    const auto frames = QtFrames(gif.SaveToBytes());
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(Colours(frames[0]), Colours(source));
}

TEST(GifQtReader, DecodesInterlacedAnimatedAndTransparentFiles)
{
    // Interlaced data written by our encoder.
    const IndexPicture interlaced = NoisePicture(13, 27, 16, 5);
    // The interlace flag is passed twice and both must agree: EncodePicture puts the rows in
    // interlaced order, Image marks the descriptor.
    auto bytes = GifBuilder().Header(13, 27, 4).Image(0, 0, 13, 27, EncodePicture(interlaced, 4, true), 0, true)
                     .Trailer().Bytes;
    auto frames = QtFrames(LoadGif(bytes)->SaveToBytes());
    ASSERT_EQ(frames.size(), 1u);
    // These colours come from the builder's global table and not from TestColour: index 5 is (5,
    // 10, 15).
    for (int y = 0; y < 27; ++y)
        for (int x = 0; x < 13; ++x)
            ASSERT_EQ(frames[0].pixel(x, y), qRgb(interlaced.At(x, y), 2 * interlaced.At(x, y), 3 * interlaced.At(x, y)))
                << x << "," << y;

    // Two frames: the second smaller, offset, with its own table and a transparent colour.
    const IndexPicture first = NoisePicture(16, 12, 16, 1), second = NoisePicture(6, 5, 4, 2);
    TGIFImage gif;
    gif.AddFrame(IndexedBitmap(first, 4).get());
    gif.AddFrame(IndexedBitmap(second, 8).get());
    // Disposal 1 leaves the first frame standing, so the second is laid over it.
    gif.Frames(0)->DisposalMethod = 1;
    gif.Frames(1)->Left = 5;
    gif.Frames(1)->Top = 4;
    gif.Frames(1)->TransparentColor = QColorToColor(QColor(TestColour(3)));
    gif.Frames(1)->DisposalMethod = 1;
    // Looping must not make the reader hand out the frames again; the count below stays at two.
    gif.Looping = true;
    gif.RepeatCount = 0;
    frames = QtFrames(gif.SaveToBytes());
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(Colours(frames[0]), PictureColours(first));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) {
            // The 6 x 5 frame at (5, 4) covers columns 5 to 10 and rows 4 to 8. Outside it, and
            // where its index is the transparent 3, the first frame has to show through.
            const bool inside = x >= 5 && x < 11 && y >= 4 && y < 9;
            const int own = inside ? second.At(x - 5, y - 4) : -1;
            const QRgb expected = own >= 0 && own != 3 ? TestColour(own) : TestColour(first.At(x, y));
            ASSERT_EQ(frames[1].pixel(x, y) | 0xFF000000u, expected | 0xFF000000u) << x << "," << y;
        }
}

}  // namespace
