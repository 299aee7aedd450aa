// The application grid's picture cells (decoded once, repainted from the cache, an edited value shown anew,
// memo cells never tested) and its popup editor for memo, formatted memo and picture cells. Saves
// grid_picture_cells.png and grid_popup_picture.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "grids/dialogs/qv_ex_db_grid_ctls.h"
#include "grids/pictures/picture_cell_cache.h"
#include "grids/pictures/z_db_image.h"
#include "grids/qv_ex_rx_db_grid.h"
#include "platform/core/exceptions.h"
#include "platform/db/data_source.h"
#include "platform/db/fields.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/long_text_view.h"
#include "tests/data/engine/buffer_dataset.h"
#include "tests/grids/pictures/gif_test_support.h"
#include "tests/grids/pictures/picture_samples.h"

using namespace picture_samples;

namespace {

// One colour per record; the first three are looked up again in the painted cells.
const QColor kColours[] = {QColor(70, 130, 180), QColor(205, 92, 92), QColor(60, 179, 113), QColor(218, 165, 32)};

// Four records that cover the field types the grid and the popup editor treat differently. The
// fourth photo is plain text, so that a failed decode is tested too.
struct People {
    People()
    {
        ds.columns = {{"id", ftInteger, 0}, {"name", ftString, 30}, {"notes", ftMemo, 0},
                      {"layout", ftFmtMemo, 0}, {"photo", ftBlob, 0}};
        const char* names[] = {"Ana Horvat", "Marko Kovač", "Ivana Babić", "Luka Novak"};
        for (int i = 0; i < 4; ++i) {
            // a JPEG, a GIF, a bitmap and a value that is no picture
            const QImage face = Portrait(96, 72, kColours[i]);
            const std::string photo = i == 0 ? AsText(Jpeg(face)) : i == 1 ? AsText(Gif(face))
                                    : i == 2 ? AsText(Bmp(face)) : "not a picture";
            ds.seed.push_back({std::to_string(i + 1), names[i], "Calls back on Fridays", "{\\rtf1 Bold}", photo});
        }
        ds.Open();
        source.SetDataSet(&ds);
    }
    // Declared before the source, so that it is destroyed after the source that refers to it.
    BufferDataSet ds;
    TDataSource source;
};

// Shows the grid on the records of a People object, which has to outlive it; the tests declare
// that object first.
struct Grid {
    explicit Grid(People& p)
    {
        grid.resize(560, 280);
        grid.SetDataSource(&p.source);
        grid.SetDefaultRowHeight(48);
        // Columns() counts from 0 over the fields, while CellRect and SetCol count the indicator
        // column as 0. The photo is therefore column 4 here and column 5 in the tests.
        grid.Columns()[4]->SetWidth(90);
        grid.show();
        QApplication::processEvents();
    }
    QColor CellCentre(const QImage& shot, int col, int row)
    {
        // Samples halfway across the cell but 6 pixels below its top. CellRect is relative to the
        // viewport and the screenshot shows the whole grid, hence the mapping.
        const TRect r = grid.CellRect(col, row);
        const QPoint at = grid.viewport()->mapTo(&grid, QPoint(r.Left + r.Width() / 2, r.Top + 6));
        return shot.pixelColor(at);
    }
    TQvExRxDBGrid grid;
};

// Restores the shared dialog state in the destructor, so a test that leaves early through an
// ASSERT does not hand its answers to the next one. The history starts empty because the tests
// count its entries.
struct ScriptedDialogs {
    ScriptedDialogs() { Dialogs().SetScripted(true); Dialogs().History.clear(); }
    ~ScriptedDialogs() { Dialogs().ClearAnswers(); Dialogs().SetScripted(false); }
};

}  // namespace

TEST(PictureCells, DecodedOnceAndRepaintedFromTheCache)
{
    People p;
    Grid g(p);
    const QImage first = g.grid.grab().toImage();
    ASSERT_TRUE(first.save("grid_picture_cells.png"));
    const std::size_t decodes = g.grid.PictureCache().Decodes();
    EXPECT_EQ(decodes, 4u);  // three pictures and one value that is none; memo cells never tested
    // Row 0 of the grid holds the titles, so grid row 1 shows the first record. The tolerance of
    // 24 leaves room for the loss in JPEG and the colour reduction in GIF.
    for (int row = 1; row <= 3; ++row) {
        const QColor seen = g.CellCentre(first, 5, row);
        EXPECT_NEAR(seen.red(), kColours[row - 1].red(), 24) << row;
        EXPECT_NEAR(seen.green(), kColours[row - 1].green(), 24) << row;
    }
    // Repainting must not raise the counter, which also means that the value that is no picture is
    // remembered as such and not tried again.
    g.grid.grab();
    g.grid.grab();
    EXPECT_EQ(g.grid.PictureCache().Decodes(), decodes);

    // an edited value is shown anew, not from the cache
    p.ds.First();
    p.ds.Edit();
    p.ds.FieldByName("photo")->SetAsString(AsText(Jpeg(Portrait(96, 72, QColor(147, 112, 219)))));
    p.ds.Post();
    const QImage after = g.grid.grab().toImage();
    // The old colour had blue 180 and the new one has 219. The gap of 39 is wider than the
    // tolerance, so a stale picture cannot pass.
    EXPECT_NEAR(g.CellCentre(after, 5, 1).blue(), 219, 24);

    // with DisplayImages off the BLOB cells are text
    g.grid.SetDisplayImages(false);
    const std::size_t before = g.grid.PictureCache().Decodes();
    g.grid.grab();
    EXPECT_EQ(g.grid.PictureCache().Decodes(), before);
}

TEST(PictureCells, ATwoColourGifShowsItsColoursAtEverySize)
{
    // 200 x 100, red on the left, green on the right: one bit per pixel
    IndexPicture halves{200, 100, std::vector<std::uint8_t>(200 * 100)};
    // The pixels start as index 0, red; the right half becomes index 1, green.
    for (int y = 0; y < 100; ++y)
        for (int x = 100; x < 200; ++x)
            halves.Pixels[std::size_t(y) * 200 + std::size_t(x)] = 1;
    GifBuilder gif;
    // Written by hand because Header would fill the table with its own colours. 0xF0 announces a
    // global table of two entries, the two zeros are background and aspect ratio, and then come
    // red and green.
    gif.Text("GIF89a").Word(200).Word(100).Raw({0xF0, 0, 0, 255, 0, 0, 0, 255, 0});
    gif.Image(0, 0, 200, 100, EncodePicture(halves, 1)).Trailer();
    BufferDataSet ds;
    ds.columns = {{"id", ftInteger, 0}, {"photo", ftBlob, 0}};
    ds.seed = {{"1", std::string(gif.Bytes.begin(), gif.Bytes.end())}, {"2", "\x01"}};
    ds.Open();
    TDataSource source;
    source.SetDataSet(&ds);
    TQvExRxDBGrid grid;
    grid.resize(600, 400);
    grid.SetDataSource(&source);
    grid.show();
    // The second record exists to take the selection, whose highlight would change the colours
    // that are compared exactly below.
    ds.Last();  // the picture's row is not the current one
    // The picture's own size, an enlargement, two reductions and a square cell that does not match
    // its 2:1 shape.
    struct Case {
        int width, height;  // of the cell
    } cases[] = {{200, 100}, {300, 150}, {64, 17}, {90, 48}, {40, 40}};
    for (const Case& c : cases) {
        grid.Columns()[1]->SetWidth(c.width);
        grid.SetDefaultRowHeight(c.height);
        const QImage shot = grid.grab().toImage();
        // The drawn area is taken from the grid's own calculation, so the test judges the colours
        // and not the placing. Column 2 is the photo, again one more than its index in Columns().
        const QRect at = TExRxDBGrid::FitPicture(grid.CellRect(2, 1), 200, 100);
        // every pixel of the picture but the column where the halves meet
        int wrong = 0;
        for (int y = at.top(); y <= at.bottom(); ++y)
            for (int x = at.left(); x <= at.right(); ++x) {
                // Skips three columns around the middle, where scaling may mix the two colours.
                if (std::abs(x - at.center().x()) <= 1)
                    continue;
                const QColor expected = x < at.center().x() ? QColor(255, 0, 0) : QColor(0, 255, 0);
                // Adds 1 for a pixel that differs. Counting gives one message per cell size
                // instead of thousands.
                wrong += shot.pixelColor(grid.viewport()->mapTo(&grid, QPoint(x, y))) != expected;
            }
        EXPECT_EQ(wrong, 0) << c.width << "x" << c.height;
    }
}

TEST(PopupEditor, MemoEditsAndEscapeCancels)
{
    People p;
    p.ds.First();
    TQvExDBGridCtlsForm form;
    form.CaptionText = "Field: notes";
    // The field and the data source are set before show(), because the form already has the
    // fitting editor visible right after it.
    form.Field = p.ds.FieldByName("notes");
    form.DataSource = &p.source;
    form.show();
    EXPECT_TRUE(form.Memo1->isVisible());
    EXPECT_FALSE(form.DbImage->isVisible());
    EXPECT_EQ(form.windowTitle(), "Field: notes");
    form.Memo1->setPlainText("Moved to Split");
    // The handler is called directly, with no modal loop running, so the result is read from the
    // form afterwards.
    form.OkbtnClick();
    EXPECT_EQ(form.result(), mrYes);
    EXPECT_EQ(p.ds.State(), dsEdit);  // the record stays in edit mode with the new text
    EXPECT_EQ(p.ds.FieldByName("notes")->AsString(), "Moved to Split");
    // Drops the edit, so that the forms below start from the stored text and in browse state.
    p.ds.Cancel();

    TQvExDBGridCtlsForm escaped;
    escaped.Field = p.ds.FieldByName("notes");
    escaped.DataSource = &p.source;
    escaped.show();
    escaped.Memo1->setPlainText("never written");
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key goes to the memo, where the focus would be while typing, and still has to close the
    // form.
    QApplication::sendEvent(escaped.Memo1, &esc);
    EXPECT_EQ(escaped.result(), mrCancel);
    EXPECT_EQ(p.ds.State(), dsBrowse);
    EXPECT_EQ(p.ds.FieldByName("notes")->AsString(), "Calls back on Fridays");

    TQvExDBGridCtlsForm unbound;
    unbound.Field = p.ds.FieldByName("notes");
    unbound.show();
    // Without a data source OK must raise the error and leave the form open, so the typed text is
    // not lost.
    try {
        unbound.OkbtnClick();
        FAIL() << "no error without a data source";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Datasource Not Assigned");
    }
    EXPECT_TRUE(unbound.isVisible());
}

TEST(PopupEditor, FormattedMemoIsReadOnlyAndWrittenBackUnchanged)
{
    People p;
    p.ds.First();
    TQvExDBGridCtlsForm form;
    form.Field = p.ds.FieldByName("layout");
    form.DataSource = &p.source;
    form.show();
    ASSERT_TRUE(form.RichEdit1->isVisible());
    EXPECT_TRUE(form.RichEdit1->isReadOnly());
    // OK still puts the record into edit mode. What is written has to be the stored RTF source
    // with its braces, not the plain text the editor displays.
    form.OkbtnClick();
    EXPECT_EQ(p.ds.State(), dsEdit);
    EXPECT_EQ(p.ds.FieldByName("layout")->AsString(), "{\\rtf1 Bold}");
}

TEST(PopupEditor, PictureCellOpensThePictureControl)
{
    People p;
    ScriptedDialogs scripted;
    Grid g(p);
    g.grid.SetCol(5);
    QImage shot;
    // The answer has to be queued before DblClick, which opens the form modally and returns after
    // the callback has closed it.
    Dialogs().AnswerModal([&](QDialog& dialog) {
        auto& form = static_cast<TQvExDBGridCtlsForm&>(dialog);
        form.resize(272, 300);
        QApplication::processEvents();
        EXPECT_TRUE(form.DbImage->isVisible());
        // An ASSERT inside the callback leaves just the callback. The screenshot then stays null,
        // and the check after DblClick stops the test.
        ASSERT_TRUE(form.DbImage->Picture().Graphic());
        EXPECT_EQ(form.DbImage->Picture().Graphic()->ClassName(), "TJPEGImage");
        shot = form.grab().toImage();
        form.CancelbtnClick();
    });
    g.grid.DblClick();
    ASSERT_EQ(Dialogs().History.size(), 1u);
    EXPECT_EQ(Dialogs().History[0].Kind, "modal");
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save("grid_popup_picture.png"));

    // a memo cell opens the form captioned with the field's label
    g.grid.SetCol(3);
    std::string caption;
    Dialogs().AnswerModal([&](QDialog& dialog) {
        caption = dialog.windowTitle().toStdString();
        static_cast<TQvExDBGridCtlsForm&>(dialog).CancelbtnClick();
    });
    g.grid.DblClick();
    EXPECT_EQ(caption, "Field: notes");

    // a read-only grid opens nothing
    g.grid.ReadOnly = true;
    g.grid.DblClick();
    // The two entries are the photo and the memo opened above; the third double click added none.
    EXPECT_EQ(Dialogs().History.size(), 2u);
}

TEST(PopupEditor, PictureChangedInTheFormReachesTheRecordOnOk)
{
    People p;
    p.ds.First();
    TQvExDBGridCtlsForm form;
    form.CaptionText = "Field: photo";
    form.Field = p.ds.FieldByName("photo");
    form.DataSource = &p.source;
    form.show();
    // A picture field gets " - Image" added to the caption, while the memo form keeps its caption
    // as given.
    EXPECT_EQ(form.windowTitle(), "Field: photo - Image");
    form.MenuClick(4);  // Clear...
    form.OkbtnClick();
    EXPECT_EQ(p.ds.State(), dsEdit);
    // Clearing has to store a null value, not an empty string.
    EXPECT_TRUE(p.ds.FieldByName("photo")->IsNull());
}

TEST(PopupEditor, LongMemosShowAtOnceWholeAndGoBackWhole)
{
    // one line of a megabyte, and many lines: both past what the text editors lay out at once
    std::string line(1 << 20, 'x');
    // A different last character makes a value that was cut short or lost its end compare as
    // unequal.
    line.back() = 'z';
    std::string lines;
    while (lines.size() < (4u << 20)) lines += "line " + std::to_string(lines.size()) + "\r\n";
    // Both values run through both memo types, since these use different editors when the text is
    // short.
    for (const std::string* value : {&line, &lines}) {
        for (const char* column : {"notes", "layout"}) {
            BufferDataSet ds;
            ds.columns = {{"notes", ftMemo, 0}, {"layout", ftFmtMemo, 0}};
            ds.seed.push_back({*value, *value});
            ds.Open();
            TDataSource source;
            source.SetDataSet(&ds);
            TQvExDBGridCtlsForm form;
            form.Field = ds.FieldByName(column);
            form.DataSource = &source;
            form.show();
            // The plain view has to stand in for both editors.
            ASSERT_TRUE(form.MemoView->isVisible()) << column;
            EXPECT_FALSE(form.Memo1->isVisible());
            EXPECT_FALSE(form.RichEdit1->isVisible());
            EXPECT_TRUE(form.Memo1->document()->isEmpty()) << "nothing laid out";
            EXPECT_EQ(form.MemoView->Text(), *value);
            // Forces a paint, so that drawing the huge text is exercised as well as loading it.
            form.grab();
            // OK writes the whole value back, never a shown part of it
            form.OkbtnClick();
            EXPECT_EQ(ds.State(), dsEdit);
            EXPECT_EQ(ds.FieldByName(column)->AsString(), *value) << column;
            // Leaves edit mode before the form, the source and the data set are destroyed at the
            // end of the pass.
            ds.Cancel();
        }
    }
}
