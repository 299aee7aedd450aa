// The picture control over a BLOB column: loading each format, the display label before loading, and the
// write-back rules (the bytes a picture came from, encoded pictures, cleared fields, nothing for an unchanged
// picture, and a field left alone when the picture cannot be encoded).
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <fstream>

#include "grids/pictures/gif_image.h"
#include "grids/pictures/jpeg_image.h"
#include "grids/pictures/picture_cell_cache.h"
#include "grids/pictures/z_db_image.h"
#include "platform/core/exceptions.h"
#include "platform/db/data_source.h"
#include "platform/db/fields.h"
#include "platform/ui/window_message.h"
#include "tests/data/engine/buffer_dataset.h"
#include "tests/grids/pictures/picture_samples.h"

using namespace picture_samples;

namespace {

const QImage kSource = Portrait(48, 32, QColor(147, 112, 219));

// Rows 1..3 hold a bitmap, a GIF and a JPEG; row 4 text; row 5 null.
struct PictureTable {
    PictureTable()
    {
        ds.columns = {{"id", ftInteger, 0}, {"photo", ftBlob, 0}};
        ds.seed = {{"1", AsText(bmp)}, {"2", AsText(gif)}, {"3", AsText(jpeg)}, {"4", "plain text"}, {"5", "\x01"}};
        ds.Open();
        source.SetDataSet(&ds);
        image.SetDataSource(&source);
        image.SetDataField("photo");
    }
    void Go(int row)
    {
        ds.First();
        ds.MoveBy(row - 1);
    }
    std::string Stored() { return ds.FieldByName("photo")->AsString(); }
    friend Bytes StoredBytes(PictureTable& t)
    {
        const std::string s = t.Stored();
        return Bytes(s.begin(), s.end());
    }
    Bytes bmp = Bmp(kSource), gif = Gif(kSource), jpeg = Jpeg(kSource);
    BufferDataSet ds;
    TDataSource source;
    TZDbImage image;
};

void WriteFile(const std::string& name, const Bytes& bytes)
{
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

// A graphic that no picture format can take.
class Unconvertible : public TGraphic {
public:
    int Width() const override { return 5; }
    int Height() const override { return 5; }
    void SetWidth(int) override {}
    void SetHeight(int) override {}
    bool Empty() const override { return false; }
    void Draw(TCanvas&, const TRect&) override {}
    void LoadFromBytes(std::span<const std::uint8_t>) override {}
    std::vector<std::uint8_t> SaveToBytes() override { throw EInvalidGraphic("cannot encode"); }
};

}  // namespace

TEST(PictureControl, LoadsEachFormatFromTheBlob)
{
    PictureTable t;
    const struct {
        int row;
        const char* graphicClass;  // "" for no picture
    } cases[] = {{1, "TBitmap"}, {2, "TGIFImage"}, {3, "TJPEGImage"}, {4, ""}, {5, ""}};
    for (const auto& c : cases) {
        t.Go(c.row);
        SCOPED_TRACE(c.row);
        EXPECT_TRUE(t.image.PictureLoaded());
        TGraphic* g = t.image.Picture().Graphic();
        if (*c.graphicClass == 0) {
            EXPECT_TRUE(!g || g->Empty());
            continue;
        }
        ASSERT_TRUE(g);
        EXPECT_EQ(g->ClassName(), c.graphicClass);
        EXPECT_EQ(QSize(g->Width(), g->Height()), QSize(48, 32));
    }
}

TEST(PictureControl, WithoutAutoDisplayTheLabelShowsUntilEnter)
{
    PictureTable t;
    t.image.SetAutoDisplay(false);
    t.Go(3);
    EXPECT_FALSE(t.image.PictureLoaded());
    const QImage before = t.image.grab().toImage();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&t.image, &enter);
    ASSERT_TRUE(t.image.PictureLoaded());
    EXPECT_EQ(t.image.Picture().Graphic()->ClassName(), "TJPEGImage");
    EXPECT_NE(t.image.grab().toImage(), before);
}

TEST(PictureControl, WritesBackOnlyWhatChangedAndNeverLosesTheField)
{
    QTemporaryDir dir;
    const Bytes fileJpeg = Jpeg(Portrait(30, 20, Qt::yellow), 60);
    const std::string jpegFile = dir.filePath("picture.jpg").toStdString();
    WriteFile(jpegFile, fileJpeg);
    const Bytes fileGif = Gif(Portrait(22, 11, Qt::cyan));
    const std::string gifFile = dir.filePath("picture.gif").toStdString();
    WriteFile(gifFile, fileGif);

    {  // a JPEG file loaded over a GIF record is posted as the file's bytes
        PictureTable t;
        t.Go(2);
        t.image.LoadFromFile(jpegFile);
        t.ds.Post();
        EXPECT_EQ(t.Stored(), AsText(fileJpeg));
    }
    {  // a GIF file likewise
        PictureTable t;
        t.Go(3);
        t.image.LoadFromFile(gifFile);
        t.ds.Post();
        EXPECT_EQ(t.Stored(), AsText(fileGif));
    }
    {  // a picture loaded through the picture itself while browsing still reaches the field
        PictureTable t;
        t.Go(1);
        t.image.Picture().LoadFromFile(jpegFile);
        EXPECT_EQ(t.ds.State(), dsEdit);
        t.ds.Post();
        EXPECT_EQ(DecodePictureBytes(StoredBytes(t)).size(), QSize(30, 20));
    }
    {  // pasted bitmaps are written as bitmaps, over a JPEG
        PictureTable t;
        QApplication::clipboard()->setImage(Portrait(16, 8, Qt::red));
        t.Go(3);
        SendMessage(&t.image, WM_PASTE, 0, 0);
        t.ds.Post();
        ASSERT_EQ(TZDbImage::ImageFormatOf(StoredBytes(t)), ifBitmap);
        EXPECT_EQ(DecodePictureBytes(StoredBytes(t)).size(), QSize(16, 8));
    }
    {  // a cut picture clears the field, and the clipboard holds it
        PictureTable t;
        t.Go(3);
        SendMessage(&t.image, WM_CUT, 0, 0);
        EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(48, 32));
        t.ds.Post();
        EXPECT_TRUE(t.ds.FieldByName("photo")->IsNull());
    }
    {  // an unchanged picture is not written when the record is posted for another field
        PictureTable t;
        t.Go(2);
        t.ds.Edit();
        t.ds.FieldByName("id")->SetAsInteger(20);
        t.ds.Post();
        EXPECT_EQ(t.Stored(), AsText(t.gif));
    }
    {  // a picture that cannot be encoded stops the post and leaves the field as it was
        PictureTable t;
        t.Go(3);
        t.ds.Edit();
        t.image.Picture().TakeGraphic(std::make_unique<Unconvertible>());
        EXPECT_THROW(t.ds.Post(), Exception);
        EXPECT_EQ(t.ds.State(), dsEdit);
        EXPECT_EQ(t.Stored(), AsText(t.jpeg));
    }
}

TEST(PictureControl, SavesThePictureInItsOwnFormat)
{
    QTemporaryDir dir;
    PictureTable t;
    t.Go(3);
    const std::string name = dir.filePath("out.jpg").toStdString();
    t.image.SaveToFile(name);
    std::ifstream in(name, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved, AsText(t.jpeg));
}
