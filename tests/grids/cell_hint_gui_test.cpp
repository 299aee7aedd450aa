// Long values in the extended grid: the cell hint shows the whole text of a cell too narrow for it and only
// as much of a value of megabytes as a hint can show; sizing columns to their values measures no more of a
// value than the widest column can take.
#include "grids/ex_rx_db_grid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>

#include "platform/db/data_source.h"
#include "platform/db/fields.h"
#include "platform/ui/qt_text.h"
#include "tests/data/engine/buffer_dataset.h"

namespace {

TEST(CellHint, ShowsANarrowCellsTextAndOnlyAPartOfAHugeValue)
{
    // 1 << 20 is 1,048,576 characters without a line break, against a limit of 2200 characters for
    // the hint below.
    std::string huge(1 << 20, 'a');
    std::string manyLines;
    for (int i = 0; i < 1000; ++i) manyLines += "line " + std::to_string(i) + "\r\n";
    // The hint is the beginning the shown text must have, and atMost caps its whole length. For
    // the long values both are needed: the first shows that the right part appears, the second
    // that the rest was cut off.
    const struct {
        const char* what;
        std::string value;
        int width;
        std::string hint;  // "" for none
        size_t atMost;
    } rows[] = {
        {"a narrow cell shows its text", "Calls back on Fridays", 40, "Calls back on Fridays", 100},
        {"a cell wide enough shows none", "Fri", 200, "", 0},
        {"one line of a megabyte: its first part", huge, 120, huge.substr(0, 160), 2200},
        {"a thousand lines: the first ones", manyLines, 120, "line 0\r\nline 1", 2200},
    };
    // Each row builds its own dataset and grid, so no hint left from the row before can be
    // mistaken for this one.
    for (const auto& r : rows) {
        BufferDataSet ds;
        ds.columns = {{"id", ftInteger, 0}, {"notes", ftMemo, 0}};
        ds.seed.push_back({"1", r.value});
        ds.Open();
        TDataSource source;
        source.SetDataSet(&ds);
        TExRxDBGrid grid;
        grid.resize(400, 200);
        grid.SetDataSource(&source);
        grid.SetCellHints(true);
        grid.Columns()[1]->SetWidth(r.width);
        grid.show();
        // The pending show and layout events have to run before the cell's rectangle is asked for.
        QApplication::processEvents();
        // Column 2 is therefore "notes", which Columns() above, counting without the indicator,
        // has at index 1.
        const TRect cell = grid.CellRect(2, 1);  // the indicator is column 0
        QMouseEvent move(QEvent::MouseMove, QPointF(cell.Left + 5, cell.Top + 5), QPointF(), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        // The event goes straight to the viewport, so the test does not depend on where the real
        // pointer is.
        QApplication::sendEvent(grid.viewport(), &move);
        QLabel* hint = grid.CellHintWindow();
        // A hint window that was never made and one that is hidden both count as no hint.
        if (r.hint.empty()) {
            EXPECT_TRUE(!hint || !hint->isVisible()) << r.what;
            continue;
        }
        // ASSERT leaves the test here, before a null hint would be dereferenced below.
        ASSERT_TRUE(hint && hint->isVisible()) << r.what;
        const std::string shown = StdStr(hint->text());
        // rfind with position 0 tests only the start of the text, so this is a "begins with"
        // check.
        EXPECT_EQ(shown.rfind(r.hint, 0), 0u) << r.what << ": " << shown.substr(0, 80);
        EXPECT_LE(shown.size(), r.atMost) << r.what;
        EXPECT_LE(hint->width(), 2000) << r.what << ": no wider than a screen";
    }
}

TEST(CellHint, ShowsWhenTheMouseEntersTheGridOverANarrowCell)
{
    BufferDataSet ds;
    ds.columns = {{"id", ftInteger, 0}, {"notes", ftMemo, 0}};
    ds.seed.push_back({"1", "Calls back on Fridays"});
    ds.Open();
    TDataSource source;
    source.SetDataSet(&ds);
    TExRxDBGrid grid;
    grid.resize(400, 200);
    grid.SetDataSource(&source);
    grid.SetCellHints(true);
    grid.Columns()[1]->SetWidth(40);
    grid.show();
    QApplication::processEvents();
    const TRect cell = grid.CellRect(2, 1);
    const QPointF local(cell.Left + 5, cell.Top + 5);
    // An enter event carries the position in global coordinates as well, so the local point is
    // mapped through the viewport.
    const QPointF global = grid.viewport()->mapToGlobal(local);
    QLabel* before = grid.CellHintWindow();
    ASSERT_TRUE(!before || !before->isVisible());  // no move has reached the grid yet
    QEnterEvent enter(local, local, global);
    QApplication::sendEvent(grid.viewport(), &enter);
    // Asked for again after the event, since the pointer taken before may have been null.
    QLabel* hint = grid.CellHintWindow();
    ASSERT_TRUE(hint && hint->isVisible());
    EXPECT_EQ(StdStr(hint->text()), "Calls back on Fridays");
}

TEST(GridSizing, AMegabyteMemoMakesAnOversizeColumnAtOnce)
{
    // Just over 8 MiB of text in lines of 30 bytes, about 280,000 of them.
    std::string lines;
    while (lines.size() < (8u << 20)) lines += "a line of text in a long memo\n";
    BufferDataSet ds;
    ds.columns = {{"id", ftInteger, 0}, {"notes", ftMemo, 0}};
    // The long value sits in the second record while the grid stands on the first, so sizing has
    // to look beyond the current record.
    ds.seed = {{"1", "short"}, {"2", lines}};
    ds.Open();
    TDataSource source;
    source.SetDataSet(&ds);
    TExRxDBGrid grid;
    grid.resize(600, 200);
    grid.SetDataSource(&source);
    grid.SetFullSizeMemo(true);  // memo values are measured whole
    grid.show();
    grid.SetGridAutoSize(true);
    // The column ends at 1024 pixels, however long the memo is. Index 2 counts the indicator as
    // column 0.
    EXPECT_EQ(grid.ColWidths(2), 1024);
    EXPECT_EQ(ds.FieldByName("notes")->AsString(), "short");  // back on the first record
}

}  // namespace
