// The picture control over a live table of the sandbox server: each format loads from the BLOB; a file of
// each format loaded, posted and read back from the server is byte for byte the file; a pasted bitmap is
// stored as a bitmap; saving a loaded picture to a file writes the server's bytes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTemporaryDir>

#include <fstream>

#include "grids/pictures/picture_cell_cache.h"
#include "grids/pictures/z_db_image.h"
#include "platform/db/data_source.h"
#include "platform/db/fields.h"
#include "platform/ui/window_message.h"
#include "tests/data/engine/live_edits.h"
#include "tests/grids/pictures/picture_samples.h"

using namespace picture_samples;

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "picture_control";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);  // never destroyed, as in the other server tests
    return *app;
}

std::string Hex(const Bytes& b)
{
    static const char* digits = "0123456789ABCDEF";
    std::string s = "X'";
    for (std::uint8_t c : b) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s + "'";
}

std::string ReadFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(PictureControlLive, EachFormatLoadsPostsAndReadsBackTheSameBytes)
{
    QUORVEX_REQUIRE_SERVER(server);
    App();
    driver_test::ScratchDatabase scratch(server, "zimage");
    const QImage face = Portrait(64, 48, QColor(70, 130, 180));
    const Bytes stored[] = {Bmp(face), Gif(face), Jpeg(face)};
    const char* const classes[] = {"TBitmap", "TGIFImage", "TJPEGImage"};
    update_test::RawConnection raw(server, scratch.Name());
    raw.Exec("CREATE TABLE pics (id INT PRIMARY KEY, photo LONGBLOB)");
    for (int i = 0; i < 3; ++i)
        raw.Exec("INSERT INTO pics VALUES (" + std::to_string(i + 1) + "," + Hex(stored[i]) + ")");

    QTemporaryDir dir;
    const QImage other = Portrait(40, 30, QColor(218, 165, 32));
    const struct {
        const char* file;
        Bytes bytes;
    } files[] = {{"new.bmp", Bmp(other)}, {"new.gif", Gif(other)}, {"new.jpg", Jpeg(other, 70)}};

    update_test::Connection c(server, scratch.Name());
    TZMySqlTable table;
    update_test::OpenTable(table, c, "pics");
    TDataSource source;
    source.SetDataSet(&table);
    TZDbImage image;
    image.SetDataSource(&source);
    image.SetDataField("photo");

    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(classes[i]);
        ASSERT_TRUE(table.Locate("id", Variant(i + 1), {}));
        ASSERT_TRUE(image.Picture().Graphic());
        EXPECT_EQ(image.Picture().Graphic()->ClassName(), classes[i]);

        // saving the loaded picture writes the bytes the server holds
        const std::string saved = dir.filePath(QString("saved%1").arg(i)).toStdString();
        image.SaveToFile(saved);
        EXPECT_EQ(ReadFile(saved), AsText(stored[i]));

        // a file of another format over it, posted, comes back from the server byte for byte
        const std::string name = dir.filePath(files[i].file).toStdString();
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char*>(files[i].bytes.data()), long(files[i].bytes.size()));
        image.LoadFromFile(name);
        table.Post();
        const auto rows = update_test::Rows(raw, "SELECT photo FROM pics WHERE id=" + std::to_string(i + 1));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0], AsText(files[i].bytes));
    }

    // a pasted bitmap goes to the server as a bitmap of the pasted size
    ASSERT_TRUE(table.Locate("id", Variant(3), {}));
    QApplication::clipboard()->setImage(Portrait(20, 10, Qt::red));
    SendMessage(&image, WM_PASTE, 0, 0);
    table.Post();
    const auto rows = update_test::Rows(raw, "SELECT photo FROM pics WHERE id=3");
    ASSERT_EQ(rows.size(), 1u);
    const Bytes back(rows[0].begin(), rows[0].end());
    EXPECT_EQ(TZDbImage::ImageFormatOf(back), ifBitmap);
    EXPECT_EQ(DecodePictureBytes(back).size(), QSize(20, 10));
}
