// GIF files: reading, writing and round trips through TGIFImage.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/core/streams.h"

#include "tests/grids/pictures/gif_image_support.h"

namespace {

// Loads GIF files through TGIFImage and checks the frames, colours, timing, comments and errors
// that result. Input comes either from GifBuilder, which puts a file together block by block, or
// from bitmaps added as frames, saved and loaded again; some files are then cut or altered to
// imitate damage. ToleranceScope switches the global GifTolerateDamage for one block and restores
// the earlier value at its end, so that each damaged file can be loaded in both modes. The last
// tests cover streams with and without a length prefix, assignment and images without frames.
struct ToleranceScope {
    bool saved = GifTolerateDamage;
    explicit ToleranceScope(bool on) { GifTolerateDamage = on; }
    ~ToleranceScope() { GifTolerateDamage = saved; }
};

// Taking ints lets a needle mix characters with byte values; they are narrowed to bytes before the
// search.
bool Contains(const std::vector<std::uint8_t>& haystack, std::initializer_list<int> needle)
{
    const std::vector<std::uint8_t> n(needle.begin(), needle.end());
    return std::search(haystack.begin(), haystack.end(), n.begin(), n.end()) != haystack.end();
}

// The number of colours follows bitCount exactly, but the encoding depth is rounded up to 1, 4 or
// 8. The default 2 gives 4 colours encoded at 4 bits, which suits files whose table has four
// entries.
std::vector<std::uint8_t> Solid(int width, int height, int bitCount = 2)
{
    return EncodePicture(StripePicture(width, height, 1 << std::min(bitCount, 8)), bitCount <= 1 ? 1 : bitCount <= 4 ? 4 : 8);
}

TEST(GifFile, ReadsHeaderBlocksAndExtensions)
{
    // Lower-case signature letters are accepted.
    auto gif = LoadGif(GifBuilder().Header(4, 4, 2, 1, "gif89A").Image(0, 0, 4, 4, Solid(4, 4)).Trailer().Bytes);
    EXPECT_EQ(gif->Version, gv89a);
    // Entry i of the builder's colour table is (i, 2i, 3i), so background index 1 reads back as
    // (1, 2, 3).
    EXPECT_EQ(gif->BackgroundColor, RGB(1, 2, 3));

    // A plain-text extension drops the graphic control collected before it.
    gif = LoadGif(GifBuilder().Header(4, 4, 2).GraphicControl(1 | (2 << 2), 50, 1).PlainText()
                      .Image(0, 0, 4, 4, Solid(4, 4)).Trailer().Bytes);
    ASSERT_EQ(gif->Count(), 1);
    // Had the graphic control been kept, the frame would show 500 ms and the colour of entry 1.
    EXPECT_EQ(gif->Frames(0)->AnimateInterval, 0);
    EXPECT_EQ(gif->Frames(0)->TransparentColor, clNone);
    EXPECT_TRUE(gif->Frames(0)->Extensions.empty());

    // Graphic control: transparent entry, delay in ms, disposal; an index past the table gives none.
    gif = LoadGif(GifBuilder().Header(4, 4, 2).GraphicControl(1 | (2 << 2), 50, 3).Image(0, 0, 4, 4, Solid(4, 4))
                      .GraphicControl(1, 7, 9).Image(0, 0, 4, 4, Solid(4, 4)).Trailer().Bytes);
    ASSERT_EQ(gif->Count(), 2);
    // The packed value 1 | (2 << 2) sets the transparency flag in bit 0 and disposal 2 above it.
    // Entry 3 is (3, 6, 9), and 50 hundredths of a second become 500 ms. The second control names
    // entry 9 of a four-entry table.
    EXPECT_EQ(gif->Frames(0)->TransparentColor, RGB(3, 6, 9));
    EXPECT_EQ(gif->Frames(0)->AnimateInterval, 500);
    EXPECT_EQ(gif->Frames(0)->DisposalMethod, 2);
    EXPECT_EQ(gif->Frames(1)->TransparentColor, clNone);

    // A graphic control block of unusual length is read by its length byte.
    gif = LoadGif(GifBuilder().Header(4, 4, 2).Raw({'!', 0xF9, 6, 1, 10, 0, 2, 0x55, 0x66, 0})
                      .Image(0, 0, 4, 4, Solid(4, 4)).Trailer().Bytes);
    // The block holds six bytes: flags 1, delay 10 stored low byte first, entry 2, and two extra
    // bytes. A reader that took only the usual four would mistake 0x55 for the next sub-block
    // length.
    ASSERT_EQ(gif->Count(), 1);
    EXPECT_EQ(gif->Frames(0)->TransparentColor, RGB(2, 4, 6));
    EXPECT_EQ(gif->Frames(0)->AnimateInterval, 100);

    // Width and height 0 take the screen's.
    gif = LoadGif(GifBuilder().Header(10, 10, 2).Image(0, 0, 0, 0, Solid(10, 10)).Trailer().Bytes);
    EXPECT_EQ(gif->Width(), 10);
    EXPECT_EQ(gif->Height(), 10);

    // Comments after the last image become the file's comments.
    gif = LoadGif(GifBuilder().Header(4, 4, 2).Image(0, 0, 4, 4, Solid(4, 4)).Comment("first").Trailer().Bytes);
    EXPECT_EQ(gif->Comments(), std::vector<std::string>{"first"});
}

TEST(GifFile, LoopCountIsCappedAndWrittenBack)
{
    // Two images are needed here, because the looping block is written only for more than one
    // frame.
    auto gif = LoadGif(GifBuilder().Header(4, 4, 2).Netscape(40000).Image(0, 0, 4, 4, Solid(4, 4))
                           .Image(0, 0, 4, 4, Solid(4, 4)).Trailer().Bytes);
    EXPECT_TRUE(gif->Looping);
    EXPECT_EQ(gif->RepeatCount, 30000);
    const auto saved = gif->SaveToBytes();
    // After the name come a sub-block of 3 bytes, the marker 1, the count with its low byte first
    // and the closing zero: 30000 is 0x7530, hence 0x30, 0x75.
    EXPECT_TRUE(Contains(saved, {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0x30, 0x75, 0}));

    // One frame: no looping block.
    gif = LoadGif(GifBuilder().Header(4, 4, 2).Netscape(5).Image(0, 0, 4, 4, Solid(4, 4)).Trailer().Bytes);
    EXPECT_FALSE(Contains(gif->SaveToBytes(), {'N', 'E', 'T', 'S'}));

    // Loading another file into the same image forgets the loop of the first.
    gif->LoadFromBytes(GifBuilder().Header(4, 4, 2).Image(0, 0, 4, 4, Solid(4, 4)).Trailer().Bytes);
    // The same object is loaded again here, where LoadGif would have hidden a leftover count of 5.
    EXPECT_FALSE(gif->Looping);
    EXPECT_EQ(gif->RepeatCount, 1);
}

TEST(GifFile, TruncatedAndCorruptInputs)
{
    const auto data = Solid(8, 8);
    const auto whole = GifBuilder().Header(8, 8, 2).Image(0, 0, 8, 8, data).Trailer().Bytes;
    auto cut = [&](size_t n) { return std::vector<std::uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(n)); };
    // The data goes in without its closing zero and no trailer follows, so the file ends with the
    // last byte of the sub-block.
    auto lastBlockLies = GifBuilder().Header(8, 8, 2).Image(0, 0, 8, 8, std::vector<std::uint8_t>(data.begin(), data.end() - 1)).Bytes;
    // data[1] is the true length of that sub-block. Its length byte lies just before that many
    // bytes at the end of the file, hence size - 1 - data[1]. This holds only while the picture is
    // small enough for one sub-block.
    lastBlockLies[lastBlockLies.size() - 1 - data[1]] = 200;  // the only sub-block claims 200 bytes

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* error;  // nullptr: loads
        bool corrupted;
        const char* strictError;  // with tolerance off
    };
    // The signature and screen descriptor take 6 + 7 bytes and the four table entries 12. An image
    // descriptor with its separator takes 10 more, so cutting at afterTable + 5 splits it and at
    // afterTable + 10 leaves it whole but without data.
    const size_t afterTable = 13 + 12;
    // Damage to the file's structure raises in both modes. Damage inside the image data raises
    // only in strict mode; with tolerance on, the file loads and its frame is marked. A missing
    // trailer or a lone extension label at the end counts as no damage in either mode.
    const Case cases[] = {
        {"empty", {}, GifText::UnknownVersion, false, GifText::UnknownVersion},
        {"five bytes", cut(5), GifText::UnknownVersion, false, GifText::UnknownVersion},
        {"other version", GifBuilder().Header(8, 8, 2, 0, "GIF90a").Bytes, GifText::UnknownVersion, false, GifText::UnknownVersion},
        {"not a GIF", GifBuilder().Text("\x89PNG\r\n\x1a\n").Bytes, GifText::UnknownVersion, false, GifText::UnknownVersion},
        {"half a screen descriptor", cut(9), GifText::ReadError, false, GifText::ReadError},
        {"half a colour table", cut(16), GifText::ReadError, false, GifText::ReadError},
        {"half an image descriptor", cut(afterTable + 5), GifText::ReadError, false, GifText::ReadError},
        {"descriptor without data", cut(afterTable + 10), nullptr, true, GifText::ReadError},
        {"half the data", cut(afterTable + 10 + data.size() / 2), nullptr, true, GifText::ReadError},
        {"no trailer", cut(whole.size() - 1), nullptr, false, nullptr},
        {"sub-block longer than the file", lastBlockLies, nullptr, true, GifText::ReadError},
        {"unknown extension", GifBuilder().Header(8, 8, 2).Raw({'!', 0x33, 0}).Bytes, "Incorrect GIF extention: 33", false,
         "Incorrect GIF extention: 33"},
        {"garbage after a comment", GifBuilder().Header(8, 8, 2).Comment("x").Raw({'X', 1, 2}).Bytes, GifText::ReadError,
         false, GifText::ReadError},
        {"code size 15", GifBuilder().Header(8, 8, 2).Image(0, 0, 8, 8, {15, 1, 0xFF, 0}).Trailer().Bytes, nullptr, true,
         GifText::CodeSizeRange},
        {"extension label at the end", GifBuilder().Header(8, 8, 2).Image(0, 0, 8, 8, data).Raw({'!'}).Bytes, nullptr,
         false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool tolerant : {true, false}) {
            ToleranceScope scope(tolerant);
            const char* expected = tolerant ? c.error : c.strictError;
            TGIFImage gif;
            try {
                gif.LoadFromBytes(c.bytes);
                // Getting here means the file loaded, which is right only when no error is
                // expected. Every case that loads in strict mode has corrupted set to false, so
                // one flag serves both modes.
                EXPECT_EQ(expected, nullptr) << "loaded, tolerance " << tolerant;
                ASSERT_EQ(gif.Count(), 1);
                EXPECT_EQ(gif.Frames(0)->Corrupted, c.corrupted);
                EXPECT_EQ(gif.Width(), 8);
            } catch (const EInvalidGraphicOperation& e) {
                ASSERT_NE(expected, nullptr) << e.what();
                EXPECT_STREQ(e.what(), expected);
            }
        }
    }
}

TEST(GifFile, RefusesPicturesTooLargeToHold)
{
    // 65535 x 65535 at 8 bits would need 4 GB.
    const auto bytes = GifBuilder().Header(10, 10, 8).Image(0, 0, 65535, 65535, Solid(4, 4, 8)).Trailer().Bytes;
    // One object serves both ways of reading, which also shows that a failed load leaves it ready
    // for another.
    TGIFImage gif;
    EXPECT_THROW(gif.LoadFromBytes(bytes), EInvalidGraphic);
    EXPECT_EQ(gif.Count(), 0) << "the frame that failed to decode is removed";
    // Reading without decoding keeps the frame; asking for its bitmap raises.
    gif.ReadGifData(bytes);
    ASSERT_EQ(gif.Count(), 1);
    EXPECT_THROW(gif.Frames(0)->Bitmap(), EInvalidGraphic);
}

TEST(GifFile, RoundTripsFramesOfEveryDepth)
{
    struct Case {
        int bitCount, width, height;
    };
    // None of the 1-bit and 4-bit widths fills whole bytes: 19 pixels need 2 bytes and 3 bits, 23
    // pixels need 11 and a half bytes.
    for (const Case& c : {Case{1, 19, 7}, Case{4, 23, 11}, Case{8, 40, 30}}) {
        SCOPED_TRACE(c.bitCount);
        const IndexPicture picture = NoisePicture(c.width, c.height, 1 << c.bitCount);
        TGIFImage gif;
        gif.AddFrame(IndexedBitmap(picture, c.bitCount).get());
        const auto bytes = gif.SaveToBytes();
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF87a");
        auto back = LoadGif(bytes);
        ASSERT_EQ(back->Count(), 1);
        EXPECT_FALSE(back->Frames(0)->Corrupted);
        EXPECT_EQ(back->Frames(0)->Item().BitsPerPixel, c.bitCount);
        // Colours are compared rather than palette indexes, so the table has to survive along with
        // the pixels.
        EXPECT_EQ(Colours(back->Bitmap()->Image()), PictureColours(picture));
        EXPECT_EQ(back->Bitmap()->PixelFormat(), c.bitCount == 1 ? pf1bit : c.bitCount == 4 ? pf4bit : pf8bit);
    }
}

TEST(GifFile, RoundTripsAnimationsWithLocalTablesTransparencyAndLoops)
{
    const IndexPicture first = NoisePicture(12, 9, 16, 1), second = StripePicture(7, 5, 4), third = NoisePicture(12, 9, 256, 3);
    TGIFImage gif;
    gif.AddFrame(IndexedBitmap(first, 4).get());
    gif.AddFrame(IndexedBitmap(second, 8).get());
    gif.AddFrame(IndexedBitmap(third, 8).get());
    gif.Frames(1)->Left = 3;
    gif.Frames(1)->Top = 2;
    gif.Frames(1)->TransparentColor = QColorToColor(QColor(TestColour(2)));
    // GIF stores delays in hundredths of a second, so a multiple of 10 ms such as 120 comes back
    // exactly, as 12 hundredths.
    gif.Frames(1)->AnimateInterval = 120;
    gif.Frames(1)->DisposalMethod = 2;
    gif.Frames(2)->Comments() = {"made here", std::string(300, 'c')};
    gif.Comments() = {"whole file"};
    gif.Looping = true;
    gif.RepeatCount = 7;
    const auto bytes = gif.SaveToBytes();
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
    // The 300-character comment line becomes one sub-block of its first 255 characters.
    std::vector<std::uint8_t> cutLine{255};
    // The sought bytes are the length 255, the 255 characters and at once the closing zero.
    // Finding them together shows that the other 45 characters were dropped and not moved to a
    // second sub-block.
    cutLine.insert(cutLine.end(), 255, 'c');
    cutLine.push_back(0);
    EXPECT_TRUE(std::search(bytes.begin(), bytes.end(), cutLine.begin(), cutLine.end()) != bytes.end());

    auto back = LoadGif(bytes);
    ASSERT_EQ(back->Count(), 3);
    EXPECT_FALSE(back->Frames(0)->LocalColors) << "the first frame's table is the global one";
    // The global table comes from the first frame, a 4-bit picture, hence 16 entries.
    EXPECT_EQ(back->Header().ColorMap.Count, 16);
    EXPECT_TRUE(back->Frames(1)->LocalColors);
    EXPECT_TRUE(back->Frames(2)->LocalColors);
    // The second frame reaches only to column 3 + 7 = 10 and row 2 + 5 = 7, so the 12 x 9 frames
    // set the screen size.
    EXPECT_EQ(back->ScreenWidth, 12);
    EXPECT_EQ(back->ScreenHeight, 9);
    EXPECT_EQ(back->Frames(1)->Left, 3);
    EXPECT_EQ(back->Frames(1)->Top, 2);
    EXPECT_EQ(back->Frames(1)->TransparentColor, gif.Frames(1)->TransparentColor);
    EXPECT_EQ(back->Frames(1)->AnimateInterval, 120);
    EXPECT_EQ(back->Frames(1)->DisposalMethod, 2);
    EXPECT_EQ(back->Frames(0)->TransparentColor, clNone);
    EXPECT_TRUE(back->Looping);
    EXPECT_EQ(back->RepeatCount, 7);
    EXPECT_EQ(back->Comments(), std::vector<std::string>{"whole file"});
    // Only the first comment is compared below, because the second was cut when saving.
    ASSERT_FALSE(back->Frames(2)->Comments().empty());
    EXPECT_EQ(back->Frames(2)->Comments()[0], "made here");
    EXPECT_EQ(Colours(back->Frames(0)->Bitmap()->Image()), PictureColours(first));
    EXPECT_EQ(Colours(back->Frames(1)->Bitmap()->Image()), PictureColours(second));
    EXPECT_EQ(Colours(back->Frames(2)->Bitmap()->Image()), PictureColours(third));

    // Written again unchanged, the file is the same.
    EXPECT_EQ(back->SaveToBytes(), bytes);
}

TEST(GifFile, RoundTripsInterlacedImages)
{
    // With 21 rows, all four interlace passes have work: 3 rows from 0 in steps of 8, 3 from 4 in
    // steps of 8, 5 from 2 in steps of 4 and the 10 odd rows.
    const IndexPicture picture = NoisePicture(11, 21, 16, 9);
    const auto bytes = GifBuilder().Header(11, 21, 4).Image(0, 0, 11, 21, EncodePicture(picture, 4, true), 0, true)
                           .Trailer().Bytes;
    auto gif = LoadGif(bytes);
    ASSERT_EQ(gif->Count(), 1);
    EXPECT_TRUE(gif->Frames(0)->Interlaced);
    EXPECT_FALSE(gif->Frames(0)->Corrupted);
    const QImage image = gif->Bitmap()->Image();
    // Each pixel's colour is derived from its index by the builder's (i, 2i, 3i) rule. Setting the
    // alpha bits makes the value comparable with qRgb, which is opaque.
    for (int y = 0; y < picture.Height; ++y)
        for (int x = 0; x < picture.Width; ++x)
            ASSERT_EQ(image.pixel(x, y) | 0xFF000000u, qRgb(picture.At(x, y), 2 * picture.At(x, y), 3 * picture.At(x, y)))
                << x << "," << y;
    // The interlace flag and data survive a save.
    EXPECT_EQ(gif->SaveToBytes(), bytes);
}

TEST(GifImage, StreamsWithAndWithoutLength)
{
    const IndexPicture picture = StripePicture(6, 4, 4);
    TGIFImage gif;
    gif.AddFrame(IndexedBitmap(picture, 8).get());
    const auto plain = gif.SaveToBytes();

    // Form-stream data: the 32-bit length, then the GIF data; a stream positioned past a prefix reads the rest.
    TMemoryStream stream;
    // Two foreign bytes come first, so that writing and reading must both work from the current
    // position and not from the start of the stream.
    stream.WriteBuffer("xy", 2);
    gif.WriteData(stream);
    EXPECT_EQ(stream.Size(), std::int64_t(2 + 4 + plain.size()));
    const std::uint8_t* m = stream.Memory() + 2;
    // The length is put together from single bytes, low byte first, so the check does not depend
    // on the byte order of the machine.
    EXPECT_EQ(std::uint32_t(m[0] | (m[1] << 8) | (m[2] << 16) | (m[3] << 24)), plain.size());
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), m + 4));
    stream.SetPosition(2);
    TGIFImage back;
    back.ReadData(stream);
    EXPECT_EQ(Colours(back.Bitmap()->Image()), PictureColours(picture));

    TMemoryStream file;
    gif.SaveToStream(file);
    EXPECT_EQ(file.Size(), std::int64_t(plain.size()));
    // Saving leaves the position at the end, so it has to go back to 0 before loading.
    file.SetPosition(0);
    TGIFImage fromFile;
    fromFile.LoadFromStream(file);
    EXPECT_EQ(fromFile.Width(), 6);

    // A length beyond the stream is refused before anything is allocated.
    TMemoryStream lying;
    // The prefix claims 0x7FFFFFFF bytes, while only three follow it.
    const std::uint8_t huge[] = {0xFF, 0xFF, 0xFF, 0x7F, 'G', 'I', 'F'};
    lying.WriteBuffer(huge, sizeof huge);
    lying.SetPosition(0);
    EXPECT_THROW(back.ReadData(lying), EReadError);
}

TEST(GifImage, AssignmentAndSizes)
{
    // A 24-bit bitmap: GIF87a, one frame, a 256-entry global table and no local table.
    TBitmap truecolour;
    truecolour.SetPixelFormat(pf24bit);
    truecolour.SetSize(20, 10);
    truecolour.Canvas()->Brush.Color = clRed;
    truecolour.Canvas()->FillRect(Rect(0, 0, 10, 10));
    TGIFImage gif;
    gif.Assign(&truecolour);
    auto bytes = gif.SaveToBytes();
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF87a");
    // Byte 10 is the packed field after the signature, width and height. In 0xF7 the top bit
    // announces a global table and the low three bits hold 7, which means 2^(7 + 1) = 256 entries.
    EXPECT_EQ(bytes[10], 0xF7) << "global table of 256 entries";
    auto back = LoadGif(bytes);
    ASSERT_EQ(back->Count(), 1);
    EXPECT_FALSE(back->Frames(0)->LocalColors);
    EXPECT_EQ(back->Header().ColorMap.Count, 256);
    // Column 2 lies in the red half that was filled, column 15 in the half left at the bitmap's
    // initial white.
    EXPECT_EQ(back->Bitmap()->Image().pixel(2, 2) | 0xFF000000u, qRgb(255, 0, 0));
    EXPECT_EQ(back->Bitmap()->Image().pixel(15, 2) | 0xFF000000u, qRgb(255, 255, 255));

    // A second frame from another bitmap: GIF89a, and that frame carries a local table.
    gif.AddFrame(IndexedBitmap(StripePicture(5, 5, 3), 4).get());
    bytes = gif.SaveToBytes();
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
    back = LoadGif(bytes);
    ASSERT_EQ(back->Count(), 2);
    EXPECT_TRUE(back->Frames(1)->LocalColors);

    EXPECT_THROW(gif.SetWidth(5), EInvalidGraphicOperation);
    try {
        gif.SetHeight(5);
    } catch (const EInvalidGraphicOperation& e) {
        EXPECT_STREQ(e.what(), "Unpossible to change GIF size");
    }

    // Copies share the header; a frame with a transparent colour gives a transparent bitmap.
    TGIFImage copy;
    copy.Assign(back.get());
    EXPECT_TRUE(copy.Equals(back.get()));
    EXPECT_FALSE(copy.Equals(&gif));
    // This colour is deliberately absent from the palette: the nearest entry is the red (255, 0,
    // 0), which the bitmap must report instead.
    back->Frames(0)->TransparentColor = RGB(250, 3, 3);
    // Selects the frame whose bitmap and transparency the assignment below is to take over.
    back->SetFrameIndex(0);
    TBitmap target;
    target.Assign(back.get());
    EXPECT_TRUE(target.Transparent());
    EXPECT_EQ(target.TransparentColor(), RGB(255, 0, 0)) << "nearest colour of the palette";

    // An image without frames still answers Empty and Width, but asking for a frame or saving
    // raises.
    TGIFImage empty;
    EXPECT_THROW(empty.Frames(0), EListError);
    EXPECT_TRUE(empty.Empty());
    EXPECT_EQ(empty.Width(), 0);
    EXPECT_THROW(empty.SaveToBytes(), EInvalidGraphicOperation);
    TExtension notAGraphic;
    EXPECT_THROW(gif.Assign(&notAGraphic), EConvertError);
}

}  // namespace
