#include "grids/ex_rx_db_grid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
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

// The text area of a cell (the cell less 2 pixels at the left, the top and the right) as drawn, and the
// same area showing Lines as plain text in the column's font and colour, one line under the other.
struct TextArea {
    TextArea(const QImage& shot, TCustomDBGrid& grid, int col, int row)
    {
        const TRect r = grid.CellRect(col, row);
        rect = QRect(r.Left + 2, r.Top + 2, r.Width() - 4, r.Height() - 2);
        drawn = shot.copy(rect);
        column = grid.Columns()[grid.RawToDataColumn(col)];
    }
    QImage showing(const QStringList& lines, int align) const
    {
        QImage image(drawn.size(), drawn.format());
        image.fill(drawn.pixel(drawn.width() - 1, drawn.height() - 1));
        QPainter p(&image);
        p.setFont(column->Font.ToQFont());
        p.setPen(ColorToQColor(column->Font.Color));
        const int step = QFontMetrics(p.font()).lineSpacing();
        for (int i = 0; i < lines.size(); ++i)
            p.drawText(QRect(0, i * step, image.width(), image.height()), align | Qt::AlignTop | Qt::TextSingleLine,
                       lines[i]);
        return image;
    }
    QRect rect;
    QImage drawn;
    TColumn* column;
};

TEST(ExRxDBGrid, CutValuesEndInAnEllipsisWhateverTheirAlignment)
{
    ExGrid<FakeDataSet> e(600, 300);
    e.data.columns = {{"D", ftFloat, 0}, {"S", ftString, 100}};
    // the caret stays on the first record, out of the cells looked at
    e.data.seed = {{"3", "first"}, {"0.12345678901234568", "line one\nline two"}, {"1.5", "short"}, {"2", "1\n2\n3\n4\n5"}};
    e.open();
    e.grid.SetColWidths(1, 60);
    e.grid.SetColWidths(2, 200);
    const QChar ellipsis(0x2026);
    const QFontMetrics fm(e.grid.Columns()[0]->Font.ToQFont());
    e.data.Next();
    const QString number = QString::fromStdString(e.data.FieldByName("D")->DisplayText());
    e.data.First();
    ASSERT_GT(fm.horizontalAdvance(number), 56) << "the value must be wider than its column";
    const QString cutNumber = fm.elidedText(number, Qt::ElideRight, 56);
    ASSERT_TRUE(cutNumber.endsWith(ellipsis));
    struct Case {
        int col, row, lines;
        QStringList shown;
        int align;
    } cases[] = {
        {1, 2, 1, {cutNumber}, Qt::AlignRight},           // not its last digits, clipped on the left
        {1, 3, 1, {"1.5"}, Qt::AlignRight},
        {2, 2, 1, {QString("line one") + ellipsis}, Qt::AlignLeft},  // more lines follow
        {2, 3, 1, {"short"}, Qt::AlignLeft},
        {2, 4, 3, {"1", "2", QString("3") + ellipsis}, Qt::AlignLeft},  // rows of three lines
    };
    for (const Case& c : cases) {
        e.grid.SetDefaultRowHeight(c.lines * fm.lineSpacing() + 4);
        const TextArea area(e.render(), e.grid, c.col, c.row);
        EXPECT_EQ(area.drawn, area.showing(c.shown, c.align)) << c.shown.join("|").toStdString();
    }
    // the number clipped at its left, as it was drawn before, is not what shows
    e.grid.SetDefaultRowHeight(fm.lineSpacing() + 4);
    const TextArea area(e.render(), e.grid, 1, 2);
    EXPECT_NE(area.drawn, area.showing({number}, Qt::AlignRight));
}

TEST(ExRxDBGrid, RaisedFixedCellsAndTheMenuMarkerInTheCorner)
{
    const QRgb lit = ColorToQColor(clHighlightText).rgb(), black = qRgb(0, 0, 0);
    struct Case {
        bool cells3D, rowLines, titleCheck;
        bool lit, marker;
    } cases[] = {
        {true, true, true, true, true},
        {true, false, false, false, false},  // raised only with both kinds of lines
        {false, true, true, false, true},
        {false, true, false, false, false},
    };
    for (const Case& c : cases) {
        ExGrid<FakeDataSet> e(400, 200);
        Columns(e.data, 4, 4);
        e.open();
        for (int col = 1; col <= 4; ++col)
            e.grid.SetColWidths(col, 60);
        e.grid.SetLockedCols(1);  // a frozen data cell, painted as a data cell in the locked grey
        e.grid.SetCells3D(c.cells3D);
        e.grid.SetTitleCheck(c.titleCheck);
        if (!c.rowLines) {
            TDBGridOptions o = e.grid.Options();
            o.Exclude(dgRowLines);
            e.grid.SetOptions(o);
        }
        // data cells of their own colour, so that a lit edge stands out from the inside of the cell
        for (int col = 0; col < e.grid.Columns().Count(); ++col)
            e.grid.Columns()[col]->Color = clAqua;
        const QImage shot = e.render();
        const std::string label = std::to_string(c.cells3D) + std::to_string(c.rowLines) + std::to_string(c.titleCheck);
        // the frozen cell of the third data row: its left side and its top are lit
        const TRect frozen = e.grid.CellRect(1, 3);
        EXPECT_EQ(shot.pixel(frozen.Left, (frozen.Top + frozen.Bottom) / 2) == lit, c.lit) << label;
        EXPECT_EQ(shot.pixel(frozen.Left + 30, frozen.Top) == lit, c.lit) << label;
        EXPECT_NE(shot.pixel(frozen.Left + 30, frozen.Top + 1), lit) << label;  // the cell itself is grey
        // a data cell of the same row is lit the same way (its inside is the window colour when flat)
        const TRect data = e.grid.CellRect(3, 3);
        const bool inside = shot.pixel(data.Left + 30, data.Top + 3) == lit;
        EXPECT_EQ(shot.pixel(data.Left, (data.Top + data.Bottom) / 2) == lit && !inside, c.lit) << label << " data";
        EXPECT_EQ(shot.pixel(data.Left + 30, data.Top) == lit && !inside, c.lit) << label << " data";
        // the corner cell: a black triangle pointing down, 8 pixels wide at its top
        const TRect r = e.grid.CellRect(0, 0);
        const int dx = (r.Right - r.Left - 7) / 2, dy = (r.Bottom - r.Top - 7) / 2;
        const int x = r.Left + dx, top = r.Top + dy, apex = r.Bottom - dy;
        const struct {
            int x, y;
            bool inside;
        } probes[] = {{x, top, true},          {x + 7, top, true},      {x + 3, apex, true},
                      {x + 3, top + 3, true},  {x - 1, top, false},     {x + 8, top, false},
                      {x + 3, apex + 1, false}, {x, apex, false},       {x + 3, top - 1, false}};
        for (const auto& probe : probes)
            EXPECT_EQ(shot.pixel(probe.x, probe.y) == black, probe.inside && c.marker)
                << label << " at " << probe.x - r.Left << "," << probe.y - r.Top;
        if (c.cells3D && c.titleCheck) {  // a picture of the fixed cells, six times enlarged, to look at
            const QImage corner = shot.copy(0, 0, 160, 90);
            ASSERT_TRUE(corner.scaled(corner.size() * 6, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                            .save("grid_fixed_cells_raised.png"));
        }
    }
}

TEST(ExRxDBGrid, CellHintShowsTheWholeTextOfACellTooNarrowForIt)
{
    ExGrid<FakeDataSet> e(600, 300);
    e.data.columns = {{"Long", ftString, 100}, {"Wide", ftString, 100}, {"Empty", ftString, 100}};
    e.data.seed = {{"a value longer than its column", "fits", "\x01"}, {"ab", "cd", "\x01"}};
    e.open();
    e.grid.SetCellHints(true);
    TCanvas measure;
    measure.Font = e.grid.Columns()[0]->Font;
    const int textWidth = measure.TextWidth("a value longer than its column");
    e.grid.SetColWidths(2, 300);
    auto hintAt = [&](int col, int row) -> std::string {
        const TRect r = e.grid.CellRect(col, row);
        e.grid.MouseMove(0, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        QLabel* hint = e.grid.CellHintWindow();
        return hint && hint->isVisible() ? hint->text().toStdString() : std::string();
    };
    struct Case {
        int col, row, width;
        std::string hint;
    } cases[] = {
        {1, 1, 40, "a value longer than its column"},
        {1, 1, textWidth + 1, "a value longer than its column"},
        {1, 1, textWidth + 2, ""},  // wide enough: text width + 2
        {1, 2, 40, ""},              // "ab" fits
        {2, 1, 40, ""},              // the wide column
        {3, 1, 40, ""},              // Null: no text
        {1, 0, 40, ""},              // the title
        {0, 1, 40, ""},              // the indicator
    };
    for (const Case& c : cases) {
        e.grid.SetColWidths(1, c.width);
        EXPECT_EQ(hintAt(c.col, c.row), c.hint) << c.col << "," << c.row << " width " << c.width;
    }
    // no hint while the editor is open, nor with cell hints off
    e.grid.SetColWidths(1, 40);
    std::uint16_t key = VK_RETURN;
    e.grid.KeyDown(key, 0);
    ASSERT_TRUE(e.grid.EditorMode());
    EXPECT_EQ(hintAt(1, 1), "");
    key = VK_ESCAPE;
    e.grid.KeyDown(key, 0);
    EXPECT_EQ(hintAt(1, 1), "a value longer than its column");
    e.grid.SetCellHints(false);
    EXPECT_EQ(hintAt(1, 1), "");
}

TEST(ExRxDBGrid, ACellHintBecomesTheGridsShortHintBeforeItsLongHint)
{
    ExGrid<FakeDataSet> e(600, 300);
    e.data.columns = {{"Long", ftString, 100}};
    e.data.seed = {{"a value longer than its column"}, {"another value too long"}, {"ab"}};
    e.open();
    e.grid.SetCellHints(true);
    e.grid.SetColWidths(1, 40);
    auto moveTo = [&](int row) {
        const TRect r = e.grid.CellRect(1, row);
        e.grid.MouseMove(0, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    };
    const struct {
        const char* before;
        int row;
        const char* after;
    } cases[] = {
        {"Orders|Every order of the year", 1, "a value longer than its column|Every order of the year"},
        {"a value longer than its column|Every order of the year", 2, "another value too long|Every order of the year"},
        {"Orders", 1, "a value longer than its column|Orders"},  // no "|": the whole hint is the long one
        {"", 2, "another value too long|"},
        {"Orders|Long", 3, "Orders|Long"},  // a cell that fits leaves the hint alone
    };
    for (const auto& c : cases) {
        e.grid.Hint = c.before;
        moveTo(c.row);
        EXPECT_EQ(e.grid.Hint, c.after) << c.before;
    }
    // the hint window shows the short hint only
    e.grid.Hint = "Orders|Every order of the year";
    moveTo(1);
    ASSERT_NE(e.grid.CellHintWindow(), nullptr);
    EXPECT_EQ(e.grid.CellHintWindow()->text().toStdString(), "a value longer than its column");
}

TEST(ExRxDBGrid, AResizeEntersTheCurrentColumnAgain)
{
    ExGrid<FakeDataSet> e(600, 300);
    e.data.columns = {{"Name", ftString, 20}, {"Notes", ftMemo, 0}};
    e.data.seed = {{"a", "\x01"}};
    e.open();
    e.grid.SetSelectedIndex(1);
    int entered = 0;
    e.grid.OnColEnter = [&](TObject*) { ++entered; };
    TGridOptions g = e.grid.GridOptions();
    g.Include(goEditing);  // as if the memo column took the line editor
    e.grid.SetGridOptions(g);
    e.grid.resize(500, 250);
    EXPECT_EQ(entered, 1);
    EXPECT_FALSE(e.grid.GridOptions().Contains(goEditing));  // a memo has its own editor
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

    // switched off while already off, a title row that something else made taller is 17 again
    e.grid.SetMultiLineTitles(false);
    e.grid.SetRowHeights(0, 40);
    e.grid.SetMultiLineTitles(false);
    EXPECT_EQ(e.grid.RowHeights(0), 17);
}

TEST(ExRxDBGrid, ARowDragWithTheEditorAlwaysShownSkipsTheInheritedRelayout)
{
    // The drag ends where it began: only the inherited step would repaint the grid on the release.
    for (const bool alwaysEditor : {false, true}) {
        ExGrid<FakeDataSet> e(400);
        e.data.columns = {{"A", ftString, 10}};
        e.data.seed = {{"1"}, {"2"}};
        e.open();
        e.grid.SetRowSizingAllowed(true);
        if (alwaysEditor) {
            TDBGridOptions o = e.grid.Options();
            o.Include(dgAlwaysShowEditor);
            e.grid.SetOptions(o);
        }
        const TRect r = e.grid.CellRect(0, 1);
        e.grid.MouseDown(mbLeft, ssLeft, 5, r.Bottom - 1);
        e.grid.MouseMove(ssLeft, 5, r.Bottom + 9);
        e.grid.MouseMove(ssLeft, 5, r.Bottom - 1);
        QApplication::processEvents();
        struct PaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* ev) override
            {
                paints += ev->type() == QEvent::Paint;
                return false;
            }
        } counter;
        e.grid.viewport()->installEventFilter(&counter);
        e.grid.MouseUp(mbLeft, 0, 5, r.Bottom - 1);
        QApplication::processEvents();
        e.grid.viewport()->removeEventFilter(&counter);
        EXPECT_EQ(counter.paints > 0, !alwaysEditor) << "always show editor " << alwaysEditor;
        EXPECT_EQ(e.grid.RowHeights(1), r.Height());
    }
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
