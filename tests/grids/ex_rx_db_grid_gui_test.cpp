#include "grids/ex_rx_db_grid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QScrollBar>

#include "platform/db/fields.h"
#include "tests/grids/generated_dataset.h"
#include "tests/platform/db/fake_dataset.h"

namespace {

// An extended grid whose viewport is exactly Width x Height (no frame, no scroll bars).
template <class Data>
struct ExGrid {
    explicit ExGrid(int width = 800, int height = 300, bool bare = true)
    {
        if (bare) {
            grid.setFrameShape(QFrame::NoFrame);
            grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
        grid.resize(width, height);
        grid.show();
        source.SetDataSet(&data);
    }
    void open()
    {
        data.Open();
        grid.SetDataSource(&source);
    }
    QImage render()
    {
        QImage image(grid.viewport()->size(), QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QPainter p(&image);
        grid.PaintTo(p, image.rect());
        return image;
    }
    Data data;
    TDataSource source;
    TExRxDBGrid grid;
};

// A fake dataset with the given string columns and rows.
void Columns(FakeDataSet& d, int count, int rows, const std::string& value = "x")
{
    for (int c = 0; c < count; ++c)
        d.columns.push_back({"C" + std::to_string(c), ftString, 8000});
    for (int r = 0; r < rows; ++r)
        d.seed.push_back(std::vector<std::string>(static_cast<std::size_t>(count), value));
}

std::vector<int> Widths(TCustomDBGrid& g)
{
    std::vector<int> w;
    for (int c = 0; c < g.ColCount(); ++c)
        w.push_back(g.ColWidths(c));
    return w;
}

// Pixels the columns and the lines between them take (the last column's own line not counted).
int Covered(TCustomDBGrid& g)
{
    int sum = 0;
    for (int c = 0; c < g.ColCount(); ++c)
        sum += g.ColWidths(c) + g.GridLineWidth();
    return sum - g.GridLineWidth();
}

TEST(ExRxDBGrid, ConstructorValues)
{
    TExRxDBGrid g;
    EXPECT_FALSE(g.DefaultDrawing());
    EXPECT_TRUE(g.DisplayImages() && g.DisplayMemo() && g.DisplayBoolean() && g.DisplayDateTime());
    EXPECT_EQ(g.RowColor1(), 0xBAFF6F);
    EXPECT_EQ(g.RowColor2(), clWindow);
    EXPECT_EQ(g.HighlightColor(), clNavy);
    EXPECT_EQ(g.HighlightFontColor(), clWhite);
    EXPECT_EQ(g.LockedColor(), clGray);
    EXPECT_EQ(g.ExMenuOptions().Bits(), kAllExMenuOptions);
    EXPECT_EQ(g.GridAutoWidthDisplay, Uniform);
    EXPECT_TRUE(g.FlatCheckBox());
    EXPECT_EQ(g.LinesPerRow(), 1);
}

TEST(ExRxDBGrid, UniformAutoWidthSharesTheClientWidth)
{
    ExGrid<FakeDataSet> e(800);
    Columns(e.data, 3, 2);
    e.open();
    e.grid.SetGridAutoWidth(true);
    EXPECT_EQ(Widths(e.grid), (std::vector<int>{11, 265, 265, 256}));
    EXPECT_EQ(Covered(e.grid), 800);
    e.grid.SetGridAutoWidth(false);  // default widths again
    EXPECT_NE(e.grid.ColWidths(3), 256);
}

TEST(ExRxDBGrid, UniformAutoWidthMends)
{
    {  // more than 255 columns after the frozen ones: every one gets its share; a share of the whole client
       // (3000 / 300) would push the last column below zero, so the room left after the indicator is shared
        ExGrid<FakeDataSet> e(3000);
        Columns(e.data, 300, 1);
        e.open();
        e.grid.SetGridAutoWidth(true);
        EXPECT_EQ(e.grid.ColWidths(1), (3000 - 12) / 300 - 1);
        EXPECT_EQ(e.grid.ColWidths(299), (3000 - 12) / 300 - 1);
        EXPECT_GT(e.grid.ColWidths(300), 0);
        EXPECT_LE(Covered(e.grid), 3000);
    }
    {  // locked columns wider than the client: the last column keeps a positive width
        ExGrid<FakeDataSet> e(300);
        Columns(e.data, 5, 1);
        e.open();
        e.grid.SetLockedCols(2);
        for (int c = 1; c <= 2; ++c)
            e.grid.SetColWidths(c, 200);
        e.grid.SetGridAutoWidth(true);
        for (int c = 0; c < e.grid.ColCount(); ++c)
            EXPECT_GT(e.grid.ColWidths(c), 0) << c;
    }
    {  // no column after the frozen ones (no indicator): nothing to share, nothing divided by zero
        ExGrid<FakeDataSet> e(300);
        Columns(e.data, 2, 1);
        e.open();
        TDBGridOptions o = e.grid.Options();
        o.Exclude(dgIndicator);
        e.grid.SetOptions(o);
        e.grid.SetFixedCols(1);
        const auto before = Widths(e.grid);
        e.grid.SetGridAutoWidth(true);
        EXPECT_EQ(Widths(e.grid), before);
    }
}

TEST(ExRxDBGrid, ProportionalAutoWidthKeepsRatiosAndFillsExactly)
{
    ExGrid<FakeDataSet> e(800);
    Columns(e.data, 3, 2);
    e.open();
    e.grid.SetColWidths(0, 11);
    e.grid.SetColWidths(1, 50);
    e.grid.SetColWidths(2, 100);
    e.grid.SetColWidths(3, 150);
    e.grid.GridAutoWidthDisplay = Proportional;
    e.grid.SetGridAutoWidth(true);
    EXPECT_EQ(Covered(e.grid) + 1, 800);
    EXPECT_NEAR(double(e.grid.ColWidths(2)) / e.grid.ColWidths(1), 101.0 / 51.0, 0.05);
    // all widths zero: no division by zero, the client is still filled
    for (int c = 0; c < e.grid.ColCount(); ++c)
        e.grid.SetColWidths(c, 0);
    e.grid.SetGridAutoWidth(false);
    e.grid.SetGridAutoWidth(true);
    EXPECT_GT(e.grid.ColWidths(3), 0);
}

TEST(ExRxDBGrid, AutoSizeTakesTheWidestValueAndCapsHugeOnes)
{
    ExGrid<FakeDataSet> e(800);
    e.data.columns = {{"Short", ftString, 20}, {"Huge", ftString, 8000}};
    e.data.seed = {{"ab", std::string(7000, 'W')}, {"abcdef", "x"}, {"\x01", "y"}};
    e.open();
    e.grid.SetGridAutoSize(true);
    TCanvas measure;
    measure.Font = e.grid.Columns()[0]->Font;
    EXPECT_EQ(e.grid.ColWidths(1), measure.TextWidth("abcdef") + 1 + 5);
    EXPECT_EQ(e.grid.ColWidths(2), 1024);
    EXPECT_EQ(e.data.FieldByName("Short")->AsString(), "ab");  // back on the first record
}

TEST(ExRxDBGrid, RowColoursFollowScreenRowParityAndSelectionKeepsHighlight)
{
    ExGrid<TGeneratedDataSet> e(600, 300);
    e.open();
    e.grid.SetUseRowColors(true);
    const QImage image = e.render();
    auto probe = [&](int col, int row) {
        const TRect r = e.grid.CellRect(col, row);
        return image.pixel(r.Right - 2, r.Bottom - 2);
    };
    const QRgb color1 = ColorToQColor(e.grid.RowColor1()).rgb(), color2 = ColorToQColor(clWindow).rgb();
    EXPECT_EQ(probe(3, 2), color2);
    EXPECT_EQ(probe(3, 3), color1);
    EXPECT_EQ(probe(3, 4), color2);
    EXPECT_EQ(probe(1, 1), ColorToQColor(clNavy).rgb());  // the current cell keeps HighlightColor
    EXPECT_EQ(probe(2, 1), color1);
}

TEST(ExRxDBGrid, MillionRowGalleryScreenshot)
{
    ExGrid<TGeneratedDataSet> e(640, 420, false);
    e.open();
    e.grid.SetTitleButtons(true);
    e.grid.SetUseRowColors(true);
    e.grid.SetLockedCols(1);
    e.grid.SetMultiSelect(true);
    e.data.SetRecNo(500000);
    e.grid.SelectedRows().SetCurrentRowSelected(true);
    e.data.MoveBy(2);
    e.grid.SelectedRows().SetCurrentRowSelected(true);
    QApplication::processEvents();
    const QImage shot = e.grid.grab().toImage();
    ASSERT_TRUE(shot.save("grid_million_rows.png"));
    EXPECT_EQ(e.grid.verticalScrollBar()->maximum(), 999999);
}

TEST(ExRxDBGrid, PicturesFitTheirCellsKeepingTheAspect)
{
    EXPECT_EQ(TExRxDBGrid::FitPicture(TRect{0, 0, 50, 50}, 200, 100), QRect(0, 12, 50, 25));
    EXPECT_EQ(TExRxDBGrid::FitPicture(TRect{10, 10, 60, 60}, 100, 200), QRect(22, 10, 25, 50));
    EXPECT_EQ(TExRxDBGrid::FitPicture(TRect{0, 0, 50, 50}, 0, 0), QRect(0, 25, 50, 0));
}

TEST(ExRxDBGrid, RowAndTitleHeights)
{
    ExGrid<FakeDataSet> e(400);
    e.data.columns = {{"A", ftString, 10}, {"B", ftString, 10}};
    e.data.seed = {{"1", "2"}, {"3", "4"}, {"5", "6"}};
    e.open();
    e.grid.SetRowSizingAllowed(true);
    // drag the bottom border of the second data row in the indicator column down to 30 pixels
    const TRect r = e.grid.CellRect(0, 2);
    const int from = r.Bottom - 1, to = from + 30 - r.Height();
    e.grid.MouseDown(mbLeft, ssLeft, 5, from);
    e.grid.MouseMove(ssLeft, 5, to);
    e.grid.MouseUp(mbLeft, 0, 5, to);
    EXPECT_EQ(e.grid.RowHeights(1), 30);
    EXPECT_EQ(e.grid.RowHeights(3), 30);
    e.grid.SetMultiLineRows(true);
    e.grid.SetLinesPerRow(3);
    EXPECT_EQ(e.grid.RowHeights(1), 51);

    e.grid.SetMultiLineRows(false);
    e.grid.SetColWidths(1, 40);
    e.grid.Columns()[0]->Title.SetCaption("Customer name");
    e.grid.SetMultiLineTitles(true);
    EXPECT_GT(e.grid.RowHeights(0), 17);
    e.grid.Columns()[0]->Title.SetCaption("A");
    e.grid.SetColWidths(1, 200);
    e.grid.SetMultiLineTitles(true);
    EXPECT_EQ(e.grid.RowHeights(0), 17);
}

TEST(ExRxDBGrid, LockedColumnsNeedMoreColumnsThanLocked)
{
    ExGrid<FakeDataSet> three(600);
    Columns(three.data, 3, 1);
    three.open();
    three.grid.SetLockedCols(2);
    EXPECT_EQ(three.grid.FixedCols(), 0);

    ExGrid<FakeDataSet> four(600);
    Columns(four.data, 4, 1);
    four.open();
    four.grid.SetLockedCols(2);
    EXPECT_EQ(four.grid.FixedCols(), 2);
    EXPECT_EQ(four.grid.Columns()[1]->Color, clGray);
    EXPECT_EQ(four.grid.Columns()[2]->Color, four.grid.Color);
}

TEST(ExRxDBGrid, SelectAllAndHints)
{
    ExGrid<TGeneratedDataSet> e(600, 300);
    e.data.Rows = 3;
    e.open();
    e.grid.SelectAllRecords();
    EXPECT_EQ(e.grid.SelectedRows().Count(), 3);
    EXPECT_EQ(e.data.CurrentRow(), 2);
    e.grid.UnSelectAllRecords();
    EXPECT_EQ(e.grid.SelectedRows().Count(), 0);
    EXPECT_EQ(e.data.CurrentRow(), 0);

    e.data.Close();
    e.data.Rows = 120;
    e.data.Open();
    e.data.SetRecNo(15);
    EXPECT_EQ(e.grid.ScrollHintText(), " 15 of 120 ");

    const QRect screen(0, 0, 1024, 768);
    EXPECT_EQ(TExRxDBGrid::HintRect(QPoint(100, 100), QSize(50, 20), screen), QRect(99, 99, 50, 20));
    EXPECT_EQ(TExRxDBGrid::HintRect(QPoint(100, 760), QSize(50, 20), screen).bottom(), 767);
    EXPECT_EQ(TExRxDBGrid::HintRect(QPoint(1000, 100), QSize(50, 20), screen).right(), 1023);
}

TEST(ExRxDBGrid, EachGridPaintsItsOwnBackgroundPicture)
{
    auto picture = [](QColor c) {
        QImage i(640, 480, QImage::Format_RGB32);  // pictures are not tiled: cover the grid
        i.fill(c);
        TBitmap b;
        b.SetImage(i, pf24bit);
        return b.Image();
    };
    ExGrid<TGeneratedDataSet> a(300, 200), b(300, 200);
    a.open();
    b.open();
    TBitmap red, blue;
    red.SetImage(picture(Qt::red), pf24bit);
    blue.SetImage(picture(Qt::blue), pf24bit);
    a.grid.SetBackgroundPicture(&red);
    b.grid.SetBackgroundPicture(&blue);
    a.grid.SetUseBackgroundPicture(true);
    b.grid.SetUseBackgroundPicture(true);
    const QImage ia = a.render(), ib = b.render();
    const TRect cell = a.grid.CellRect(2, 2);
    EXPECT_EQ(ia.pixel(cell.Left + 1, cell.Bottom - 2), qRgb(255, 0, 0));
    EXPECT_EQ(ib.pixel(cell.Left + 1, cell.Bottom - 2), qRgb(0, 0, 255));
}

}  // namespace
