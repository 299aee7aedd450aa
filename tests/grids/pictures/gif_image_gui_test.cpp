// GIF images on canvases, on the clipboard and as a registered picture format.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>

#include "grids/pictures/dib_routines.h"
#include "platform/ui/dialogs.h"
#include "tests/grids/pictures/gif_image_support.h"

namespace {

// Registers the GIF format before a test and takes it away afterwards, so the registration does
// not reach the tests outside this fixture. One test here unregisters in its body as well, so
// UnregisterGifImage runs twice in a row there and has to bear that.
class GifRegistered : public testing::Test {
protected:
    void SetUp() override { RegisterGifImage(); }
    void TearDown() override { UnregisterGifImage(); }
};

TEST_F(GifRegistered, ClipboardCarriesBitmapAndGifData)
{
    const IndexPicture picture = NoisePicture(9, 6, 16, 4);
    TGIFImage source;
    source.AddFrame(IndexedBitmap(picture, 4).get());
    // Going through bytes gives an image that holds encoded data, which the GIF entry on the
    // clipboard needs. The image built with AddFrame alone further down gets no such entry.
    auto loaded = LoadGif(source.SaveToBytes());

    Clipboard::Assign(*loaded);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasImage());
    const QString mime = QString::fromStdString(ClipboardFormatMimeType(CF_GIF));
    EXPECT_EQ(mime, "application/x-qt-windows-mime;value=\"GIF Image\"");
    ASSERT_TRUE(data->hasFormat(mime));
    const QByteArray bytes = data->data(mime);
    ASSERT_GT(bytes.size(), 10);
    // The entry starts with the length of the GIF data as four bytes, lowest first: 300 bytes of
    // GIF give 2C 01 00 00 and an entry of 304 bytes. The casts to an unsigned byte keep values
    // from 0x80 up from being sign-extended into the higher bytes.
    const auto length = std::uint32_t(std::uint8_t(bytes[0]) | (std::uint8_t(bytes[1]) << 8) |
                                      (std::uint8_t(bytes[2]) << 16) | (std::uint8_t(bytes[3]) << 24));
    EXPECT_EQ(length, std::uint32_t(bytes.size() - 4));
    EXPECT_EQ(bytes.mid(4, 6), "GIF87a");

    TPicture picturePaste;
    Clipboard::AssignTo(picturePaste);
    auto* pasted = dynamic_cast<TGIFImage*>(picturePaste.Graphic());
    ASSERT_NE(pasted, nullptr);
    ASSERT_EQ(pasted->Count(), 1);
    EXPECT_TRUE(pasted->Frames(0)->HasEncodedData());
    EXPECT_TRUE(pasted->Frames(0)->HasBitmap()) << "the first frame's bitmap comes from the clipboard bitmap";
    EXPECT_EQ(Colours(pasted->Bitmap()->Image()), PictureColours(picture));

    // A GIF image that was never encoded offers only the bitmap.
    TGIFImage fresh;
    fresh.AddFrame(IndexedBitmap(picture, 4).get());
    Clipboard::AssignTo(picturePaste);
    Clipboard::Assign(fresh);
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(mime));
    // Without "GIF Image" a GIF image pastes from the bitmap.
    TGIFImage fromBitmap;
    fromBitmap.LoadFromClipboardFormat(*QGuiApplication::clipboard()->mimeData());
    ASSERT_EQ(fromBitmap.Count(), 1);
    EXPECT_EQ(Colours(fromBitmap.Bitmap()->Image()), PictureColours(picture));

    // A damaged length is refused.
    QMimeData bad;
    // The prefix reads as 65535 while six bytes follow it. The size 10 is passed because the text
    // has zero bytes inside, where a plain C string would end.
    bad.setData(mime, QByteArray("\xFF\xFF\x00\x00GIF89a", 10));
    EXPECT_THROW(fromBitmap.LoadFromClipboardFormat(bad), EInvalidGraphicOperation);
}

TEST_F(GifRegistered, PicturesLoadAndSaveGifFilesByExtension)
{
    QTemporaryDir dir;
    // The extension is in capitals on purpose: saving and loading have to find the format
    // registered as "gif" whatever the case.
    const std::string name = (QDir(dir.path()).filePath("Picture.GIF")).toStdString();
    const IndexPicture picture = StripePicture(8, 8, 4);
    TGIFImage gif;
    gif.AddFrame(IndexedBitmap(picture, 8).get());
    gif.SaveToFile(name);

    TPicture loaded;
    loaded.LoadFromFile(name);
    ASSERT_NE(dynamic_cast<TGIFImage*>(loaded.Graphic()), nullptr);
    EXPECT_EQ(loaded.Width(), 8);
    EXPECT_EQ(Colours(loaded.Bitmap()->Image()), PictureColours(picture));
    EXPECT_EQ(TPicture::FileFormatDescription("gif"), "CompuServe GIF Image");
    EXPECT_NE(TPicture::GraphicFilter().find("CompuServe GIF Image (*.gif)|*.gif"), std::string::npos);

    // The same file loaded a moment ago, so the error below can come from nothing but the missing
    // registration.
    UnregisterGifImage();
    try {
        loaded.LoadFromFile(name);
        ADD_FAILURE() << "loaded without the format";
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "Unknown picture file extension (.gif)");
    }
}

TEST(GifDrawing, TransparentPlacesKeepTheCanvas)
{
    const IndexPicture picture = StripePicture(4, 2, 3);  // indices 0,0,0,1 / 1,1,1,2
    TGIFImage gif;
    gif.AddFrame(IndexedBitmap(picture, 8).get());
    // Makes palette entry 1 the transparent colour, which alone has to turn Transparent() on.
    gif.Frames(0)->TransparentColor = QColorToColor(QColor(TestColour(1)));
    ASSERT_TRUE(gif.Transparent());

    TBitmap canvas;
    canvas.SetPixelFormat(pf24bit);
    canvas.SetSize(8, 4);
    canvas.Canvas()->Brush.Color = clBlue;
    canvas.Canvas()->FillRect(Rect(0, 0, 8, 4));
    canvas.Canvas()->StretchDraw(Rect(0, 0, 8, 4), &gif);  // twice the size
    const QImage out = canvas.Image();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            // Halving maps a canvas pixel back to its source. Canvas (6, 0) comes from picture (3,
            // 0), which has index 1, so the blue stays; canvas (6, 2) comes from (3, 1) with index
            // 2 and is painted.
            const int index = picture.At(x / 2, y / 2);
            const QRgb expected = index == 1 ? qRgb(0, 0, 255) : TestColour(index);
            EXPECT_EQ(out.pixel(x, y) | 0xFF000000u, expected | 0xFF000000u) << x << "," << y;
        }

    // With transparent drawing off the whole frame is drawn.
    gif.SetTransparent(false);
    // Drawn at its own size over the doubled picture. Pixel (3, 0) held index 0 from that drawing,
    // so finding colour 1 there shows that the transparent index was painted.
    canvas.Canvas()->Draw(0, 0, &gif);
    EXPECT_EQ(canvas.Image().pixel(3, 0) | 0xFF000000u, TestColour(1) | 0xFF000000u);
}

TEST(DibConversion, UnsupportedDepthShowsANoteAndAbortsSilently)
{
    // Scripted mode keeps the note from waiting for a user and lets its text be read back below.
    // It is switched off at the end because Dialogs() is shared with other tests.
    Dialogs().SetScripted(true);
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(2, 2);
    EXPECT_THROW(ConvertBitmapToDib(bitmap, 7, rmMostFrequent), EAbort);
    EXPECT_EQ(Dialogs().LastText(), "Function not implemented");
    Dialogs().SetScripted(false);
}

}  // namespace
