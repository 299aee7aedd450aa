/*
 * Drives a database grid through direct key and mouse calls and compares the grid, its dataset and
 * its stored settings afterwards. One fixture pairs the grid with generated rows to watch
 * navigation and buffering, the other with a few editable records for editing, deleting and column
 * work. Keys and clicks change the dataset's current record, and the tests read the result back
 * from the dataset, the scroll bar or the selection. Grid coordinates count the indicator column
 * and the title row as 0, while field and column indexes start at the first data column. Dialog
 * answers, the beep count and the registry path are process-wide, so a test sets or samples them
 * before it acts.
 */
#include "grids/rx_db_grid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QWheelEvent>
#include <QScrollBar>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "controls/rx/rx_drawing.h"
#include "platform/db/fields.h"
#include "platform/os/ini_files.h"
#include "platform/os/registry.h"
#include "platform/ui/dialogs.h"
#include "tests/grids/generated_dataset.h"
#include "tests/platform/db/fake_dataset.h"

namespace {

// Calls the handler directly, so a test needs neither keyboard focus nor a running event loop.
void Key(TCustomDBGrid& grid, std::uint16_t key, TShiftState shift = 0)
{
    grid.KeyDown(key, shift);
}

// Press and release the left button in the middle of a cell.
void Click(TCustomDBGrid& grid, int col, int row, TShiftState shift = 0, TMouseButton button = mbLeft)
{
    const TRect r = grid.CellRect(col, row);
    const int x = r.Left + r.Width() / 2, y = r.Top + r.Height() / 2;
    grid.MouseDown(button, shift | ssLeft, x, y);
    grid.MouseUp(button, shift, x, y);
}

// A grid over a generated dataset of a million rows, shown at 640 x 400.
struct MillionGrid {
    // The grid is sized and shown before it gets its data source, so the number of visible rows is
    // settled when it first asks for records.
    explicit MillionGrid(int rows = 1000000) : data(rows)
    {
        source.SetDataSet(&data);
        data.Open();
        grid.resize(640, 400);
        grid.show();
        grid.SetDataSource(&source);
    }
    // Members are destroyed in reverse order: the grid goes first, while the source and the
    // dataset it points to still exist.
    TGeneratedDataSet data;
    TDataSource source;
    TRxDBGrid grid;
};

// A small editable dataset of n rows (ID, Name of 20 characters as a utf8mb4 column holds them, City, Notes).
struct SmallGrid {
    explicit SmallGrid(int n = 8)
    {
        // The fourth number of Name is the bytes per character: 20 characters may take up to 80
        // bytes, which the editor tests depend on.
        data.columns = {{"ID", ftInteger, 0}, {"Name", ftString, 20, 4}, {"City", ftString, 20}, {"Notes", ftMemo, 0}};
        for (int i = 0; i < n; ++i)
            data.seed.push_back({std::to_string(i + 1), "name" + std::to_string(i + 1), "city", "\x01"});
        // This name and the grid's ExDBGrid1 below become parts of the keys under which the layout
        // tests find saved columns.
        data.SetName("Table1");
        source.SetDataSet(&data);
        data.Open();
        grid.setObjectName("ExDBGrid1");
        grid.resize(500, 300);
        grid.show();
        grid.SetDataSource(&source);
        // Questions are answered by the test and not by a person. Answers and history are emptied
        // because they outlive a single test, and a leftover would be taken for this one's.
        Dialogs().SetScripted(true);
        Dialogs().ClearAnswers();
        Dialogs().History.clear();
    }
    std::vector<int> ids()
    {
        std::vector<int> out;
        data.DisableControls();
        data.First();
        while (!data.Eof()) {
            out.push_back(data.FieldByName("ID")->AsInteger());
            data.Next();
        }
        data.First();
        data.EnableControls();
        return out;
    }
    FakeDataSet data;
    TDataSource source;
    TRxDBGrid grid;
};

TEST(DataGrid, ReadsOnlyTheVisibleWindowOfAMillionRows)
{
    MillionGrid m;
    const int visible = m.grid.VisibleRowCount();
    ASSERT_GT(visible, 5);
    // The dataset holds as many records as fit on screen, whatever its size; the grid adds one row
    // for the titles.
    EXPECT_EQ(m.data.BufferCount(), visible);
    EXPECT_EQ(m.grid.RowCount(), visible + 1);
    EXPECT_EQ(m.grid.Columns().Count(), 6);
    QScrollBar* bar = m.grid.verticalScrollBar();
    // The bar counts from 0 and RecNo from 1, so its position is RecNo - 1 and its end 999999.
    EXPECT_EQ(bar->maximum(), 999999);

    // The steps build on each other. With 10 visible rows they would visit 2, 12, 11, 1, 1000000,
    // 1000000, 999990 and 1: a page moves by the full number of visible rows.
    struct Step {
        std::uint16_t key;
        TShiftState shift;
        int recNo;
    } steps[] = {
        {VK_DOWN, 0, 2},
        {VK_NEXT, 0, 2 + visible},
        {VK_UP, 0, 1 + visible},
        {VK_PRIOR, 0, 1},
        {VK_END, ssCtrl, 1000000},
        {VK_DOWN, 0, 1000000},  // read-only: no append at the end
        {VK_PRIOR, 0, 1000000 - visible},
        {VK_HOME, ssCtrl, 1},
    };
    for (const Step& s : steps) {
        Key(m.grid, s.key, s.shift);
        EXPECT_EQ(m.data.RecNo(), s.recNo) << "key " << s.key;
        EXPECT_EQ(bar->value(), s.recNo - 1) << "key " << s.key;
    }
    // the thumb let go in the middle moves to that record
    bar->setSliderPosition(500000);
    // The slider action and the release are raised by hand, in the order a real drag produces
    // them. Position 500000 is record 500001, and the buffer must not have grown on the way there.
    bar->triggerAction(QAbstractSlider::SliderMove);
    emit bar->sliderReleased();
    EXPECT_EQ(m.data.RecNo(), 500001);
    EXPECT_EQ(m.data.BufferCount(), visible);
    // the wheel moves one record
    Key(m.grid, VK_HOME, ssCtrl);
    // An angle of -120 is one notch towards the user.
    QWheelEvent wheel(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Sent to the viewport, the child widget in which a scroll area receives its mouse and wheel
    // input.
    QApplication::sendEvent(m.grid.viewport(), &wheel);
    EXPECT_EQ(m.data.RecNo(), 2);
}

TEST(DataGrid, WritingOptionsRewritesTheGridOptions)
{
    SmallGrid s;
    TGridOptions g = s.grid.GridOptions();
    g.Include(goRowSizing);
    g.Include(goThumbTracking);
    s.grid.SetGridOptions(g);
    // Even writing back the unchanged options rebuilds the grid options from them. The two flags
    // set by hand have no counterpart there and are lost, while goColSizing is derived again.
    s.grid.SetOptions(s.grid.Options());
    EXPECT_FALSE(s.grid.GridOptions().Contains(goRowSizing));
    EXPECT_FALSE(s.grid.GridOptions().Contains(goThumbTracking));
    EXPECT_TRUE(s.grid.GridOptions().Contains(goColSizing));
    // without column lines the fixed vertical lines go too
    TDBGridOptions o = s.grid.Options();
    o.Exclude(dgColLines);
    s.grid.SetOptions(o);
    EXPECT_FALSE(s.grid.GridOptions().Contains(goFixedVertLine));
    // dgMultiSelect stays with the RX grid
    o.Include(dgMultiSelect);
    s.grid.SetOptions(o);
    EXPECT_TRUE(s.grid.MultiSelect());
    EXPECT_TRUE(s.grid.Options().Contains(dgMultiSelect));
}

TEST(DataGrid, EditorPostsOnEnterAndCancelsOnEscape)
{
    SmallGrid s;
    // Index 1 counts from the first field, so this is Name.
    s.grid.SetSelectedIndex(1);
    Key(s.grid, VK_RETURN);
    ASSERT_TRUE(s.grid.EditorMode());
    QLineEdit* editor = s.grid.InplaceEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text().toStdString(), "name1");
    editor->setText("changed");
    // setText does not emit textEdited, which Qt keeps for changes by the user. Without the signal
    // the dataset would not learn of the change and go into edit mode.
    emit editor->textEdited("changed");
    EXPECT_EQ(s.data.State(), dsEdit);
    emit editor->returnPressed();
    EXPECT_EQ(s.data.State(), dsBrowse);
    EXPECT_EQ(s.data.FieldByName("Name")->AsString(), "changed");
    EXPECT_FALSE(s.grid.EditorMode());

    Key(s.grid, VK_RETURN);
    // The pointer from the first opening is used again, so the grid must keep one editor and not
    // create another for each cell.
    editor->setText("dropped");
    emit editor->textEdited("dropped");
    Key(s.grid, VK_ESCAPE);  // first Escape undoes the editor's text
    Key(s.grid, VK_ESCAPE);  // the second cancels the record
    EXPECT_EQ(s.data.State(), dsBrowse);
    EXPECT_EQ(s.data.FieldByName("Name")->AsString(), "changed");
}

TEST(DataGrid, EditorTakesTheCharactersTheFieldHolds)
{
    SmallGrid s;
    s.grid.SetSelectedIndex(1);
    Key(s.grid, VK_RETURN);
    QLineEdit* editor = s.grid.InplaceEditor();
    ASSERT_NE(editor, nullptr);
    // 25 characters of two bytes each pasted over the text: the editor keeps 20, and so does the field
    editor->selectAll();
    // With everything selected, insert replaces the text as a paste would. The 20 characters that
    // stay take 40 bytes, so a limit counted in bytes would cut them to 10.
    editor->insert(QString(25, QChar(0x010D)));
    emit editor->textEdited(editor->text());
    EXPECT_EQ(editor->text(), QString(20, QChar(0x010D)));
    emit editor->returnPressed();
    std::string twenty;
    for (int i = 0; i < 20; ++i)
        twenty += "\xC4\x8D";
    EXPECT_EQ(s.data.FieldByName("Name")->AsString(), twenty);
    // The width is in characters too, not in the 80 bytes the column may take.
    EXPECT_EQ(s.data.FieldByName("Name")->DisplayWidth(), 20);

    // characters outside the BMP count once, as the server counts them: 20 of them fit, and the cut never
    // splits one
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // Each emoji is two UTF-16 units in a QString and four bytes in UTF-8. Twenty of them are 40
    // units, so a limit in units would keep 10. In the second case 19 letters and one emoji make
    // 20 characters but 21 units, and the emoji must stay whole; in the third the b is the
    // twentieth and the emoji goes.
    struct Case {
        QString pasted, kept;
    } cases[] = {
        {emoji.repeated(25), emoji.repeated(20)},
        {QString(19, QChar('a')) + emoji + emoji, QString(19, QChar('a')) + emoji},
        {QString(19, QChar('a')) + QChar('b') + emoji, QString(19, QChar('a')) + QChar('b')},
    };
    for (const Case& c : cases) {
        Key(s.grid, VK_RETURN);
        editor->selectAll();
        editor->insert(c.pasted);
        emit editor->textEdited(editor->text());
        EXPECT_EQ(editor->text(), c.kept) << c.pasted.toStdString();
        emit editor->returnPressed();
        EXPECT_EQ(s.data.FieldByName("Name")->AsString(), c.kept.toStdString());
    }
    // a stored value of 20 such characters is shown whole when the editor opens on it
    s.data.Edit();
    // Written past the editor, so the value's length depends on the field alone and the opening
    // editor has to accept it uncut.
    s.data.FieldByName("Name")->SetAsString(cases[0].kept.toStdString());
    s.data.Post();
    Key(s.grid, VK_RETURN);
    EXPECT_EQ(editor->text(), cases[0].kept);
    Key(s.grid, VK_ESCAPE);
}

TEST(RxDBGrid, ShiftRangeSelectionGrowsAndShrinksAroundTheAnchor)
{
    MillionGrid m(100);
    m.grid.SetMultiSelect(true);
    for (int i = 0; i < 3; ++i)
        Key(m.grid, VK_DOWN, ssShift);
    // Three steps down select rows 0 to 3 with row 0 as the anchor. The step back drops row 3,
    // leaving rows 0 to 2 and the cursor on row 2.
    Key(m.grid, VK_UP, ssShift);
    std::vector<int> rows;
    for (const TBookmark& b : m.grid.SelectedRows().Bookmarks()) {
        int r;
        // A bookmark of the generated dataset starts with the zero-based row as an int; memcpy
        // reads it whatever the alignment of the bytes.
        std::memcpy(&r, b.data(), 4);
        rows.push_back(r);
    }
    // Sorted so that the check does not depend on the order in which the grid keeps its bookmarks.
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(m.data.CurrentRow(), 2);
    // a plain move clears the selection; Ctrl+click adds one record, a plain click keeps only its own
    Key(m.grid, VK_DOWN);
    EXPECT_EQ(m.grid.SelectedRows().Count(), 0);
    Click(m.grid, 2, 2, ssCtrl);
    Click(m.grid, 2, 4, ssCtrl);
    EXPECT_EQ(m.grid.SelectedRows().Count(), 2);
    // A second Ctrl+click on the same record takes it out again, so the count falls from 2 to 1.
    Click(m.grid, 2, 4, ssCtrl);
    EXPECT_EQ(m.grid.SelectedRows().Count(), 1);
    Click(m.grid, 2, 5);
    EXPECT_EQ(m.grid.SelectedRows().Count(), 1);
    EXPECT_TRUE(m.grid.SelectedRows().CurrentRowSelected());
    m.grid.SetMultiSelect(false);
    EXPECT_EQ(m.grid.SelectedRows().Count(), 0);
}

TEST(RxDBGrid, CtrlDeleteConfirmsAndDeletesSelectedOrCurrentRecords)
{
    // Every case starts with 8 records, so five selected and confirmed leave 3. With no selection
    // the current record goes, and a single selected one is asked about in the same words. Without
    // dgConfirmDelete no question appears and the records go at once.
    struct Case {
        int selected;
        bool confirm;
        int answer;
        const char* question;
        int remaining;
    } cases[] = {
        {5, true, mrYes, "Delete all selected records?", 3},
        {0, true, mrYes, "Delete record?", 7},
        {1, true, mrYes, "Delete record?", 7},
        {5, true, mrNo, "Delete all selected records?", 8},
        {2, false, 0, "", 6},
    };
    // Shift+Down n times selects the anchor and n more records
    for (const Case& c : cases) {
        SmallGrid s;
        s.grid.SetMultiSelect(true);
        TDBGridOptions o = s.grid.Options();
        if (!c.confirm)
            o.Exclude(dgConfirmDelete);
        s.grid.SetOptions(o);
        for (int i = 0; i + 1 < c.selected; ++i)
            Key(s.grid, VK_DOWN, ssShift);
        // The loop above presses nothing for a count of 1. One step down and one back leave the
        // anchor as the sole selected record.
        if (c.selected == 1) {
            Key(s.grid, VK_DOWN, ssShift);
            Key(s.grid, VK_UP, ssShift);
        }
        EXPECT_EQ(s.grid.SelectedRows().Count(), c.selected);
        // An answer is queued just for the cases that expect a question.
        if (c.answer)
            Dialogs().Answer(c.answer);
        Key(s.grid, VK_DELETE, ssCtrl);
        EXPECT_EQ(Dialogs().LastText(), c.question) << c.selected;
        EXPECT_EQ(s.data.StoredCount(), c.remaining) << c.selected << " selected, answer " << c.answer;
    }
}

TEST(RxDBGrid, FrozenColumnsKeepTheCaretOut)
{
    SmallGrid s;
    // The count is set while the dataset is closed and has to survive the reopening, although the
    // columns are built anew.
    s.data.Close();
    s.grid.SetFixedCols(2);
    EXPECT_EQ(s.grid.FixedCols(), 2);  // kept while closed
    s.data.Open();
    EXPECT_EQ(s.grid.FixedCols(), 2);
    // The grid's own count includes the indicator column: 2 frozen columns and the indicator make
    // 3, so the caret starts in column 3.
    EXPECT_EQ(s.grid.GridFixedCols(), 3);
    EXPECT_EQ(s.grid.Col(), 3);  // the first unfrozen column
    Key(s.grid, VK_LEFT);
    EXPECT_EQ(s.grid.Col(), 3);
    Key(s.grid, VK_RIGHT);
    EXPECT_EQ(s.grid.Col(), 4);
    Key(s.grid, VK_HOME);
    EXPECT_EQ(s.grid.Col(), 3);
    // frozen columns do not scroll away
    s.grid.SetLeftCol(4);
    EXPECT_GT(s.grid.CellRect(1, 1).Width(), 0);
    EXPECT_EQ(s.grid.CellRect(3, 1).Width(), 0);
    // With four fields and the indicator ColCount is 5, so 10 is cut to 4 and one column can still
    // scroll.
    s.grid.SetFixedCols(10);  // limited to ColCount - 1
    EXPECT_EQ(s.grid.GridFixedCols(), s.grid.ColCount() - 1);
}

TEST(RxDBGrid, TabFollowsTabStopsAndFrozenColumnsHaveNone)
{
    SmallGrid s;  // grid columns: 1 ID, 2 Name, 3 City, 4 Notes
    TDBGridOptions o = s.grid.Options();
    // The Tab moves checked below are made with this option on.
    o.Include(dgTabs);
    s.grid.SetOptions(o);
    s.grid.SetFixedCols(1);
    EXPECT_FALSE(s.grid.TabStops(1));
    EXPECT_TRUE(s.grid.TabStops(2) && s.grid.TabStops(3) && s.grid.TabStops(4));
    s.grid.SetMultiSelect(true);
    s.grid.SetTabStops(3, false);
    s.grid.SetCol(2);
    // A selected record makes it visible whether a Tab keeps the selection, within a record, or
    // clears it, on the way to another.
    s.grid.SelectedRows().SetCurrentRowSelected(true);
    struct Step {
        TShiftState shift;
        int col, id;
        bool selectionKept;
    } steps[] = {
        {0, 4, 1, true},         // City is no stop
        {0, 2, 2, false},        // past the last column: the next record, the selection cleared
        {ssShift, 4, 1, false},  // back past the first unfrozen column: the previous record's last stop
        {ssShift, 2, 1, true},
    };
    for (const Step& step : steps) {
        Key(s.grid, VK_TAB, step.shift);
        EXPECT_EQ(s.grid.Col(), step.col) << step.shift << " to " << step.col;
        EXPECT_EQ(s.data.FieldByName("ID")->AsInteger(), step.id) << step.shift << " to " << step.col;
        EXPECT_EQ(!s.grid.SelectedRows().Empty(), step.selectionKept) << step.shift << " to " << step.col;
        // Selected again, so that the next step also starts with something to lose.
        if (!step.selectionKept)
            s.grid.SelectedRows().SetCurrentRowSelected(true);
    }
    // a column that thaws is a stop again
    s.grid.SetFixedCols(0);
    EXPECT_TRUE(s.grid.TabStops(1));
    Key(s.grid, VK_TAB, ssShift);
    EXPECT_EQ(s.grid.Col(), 1);
}

TEST(RxDBGrid, TitleButtonsReportClicksAndBeepWhenDisabled)
{
    SmallGrid s;
    s.grid.SetTitleButtons(true);
    std::vector<std::pair<int, std::string>> clicks;
    // The reported column is counted without the indicator, so a click on grid column 2 arrives as
    // 1.
    s.grid.OnTitleBtnClick = [&](TObject*, int col, TField* f) { clicks.emplace_back(col, f->FieldName()); };
    s.grid.OnCheckButton = [](TObject*, int, TField* f, bool& enabled) { enabled = f->FieldName() != "City"; };
    Click(s.grid, 2, 0);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], std::make_pair(1, std::string("Name")));
    // The counter runs on for the whole process, so the test compares a difference.
    const int beeps = DefaultBeepCount();
    Click(s.grid, 3, 0);  // City is disabled
    EXPECT_EQ(DefaultBeepCount(), beeps + 1);
    EXPECT_EQ(clicks.size(), 1u);
    // released over another column: no click
    const TRect a = s.grid.CellRect(1, 0), b = s.grid.CellRect(2, 0);
    // The press is followed step by step: Tracking lasts until the button is released, while
    // PressedIn tells whether the pointer is still over the pressed title. A release outside ends
    // the first without a click.
    s.grid.MouseDown(mbLeft, ssLeft, a.Left + 5, a.Top + 5);
    EXPECT_TRUE(s.grid.Tracking());
    EXPECT_TRUE(s.grid.PressedIn());
    s.grid.MouseMove(ssLeft, b.Left + 5, b.Top + 5);
    EXPECT_FALSE(s.grid.PressedIn());
    s.grid.MouseUp(mbLeft, 0, b.Left + 5, b.Top + 5);
    EXPECT_FALSE(s.grid.Tracking());
    EXPECT_EQ(clicks.size(), 1u);
    // a memo field shows its glyph and never opens the editor
    s.grid.SetSelectedIndex(3);
    EXPECT_EQ(s.grid.GetImageIndex(s.grid.SelectedField()), 1);
    Key(s.grid, VK_RETURN);
    EXPECT_FALSE(s.grid.EditorMode());
}

// Gives each layout test its own directory for the registry file and the ini file, so saved values
// can't pass from one test to the next.
class LayoutStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/quorvex-layout-XXXXXX";
        dir = mkdtemp(tmpl);
        // Has to be set before a test creates its TRegIniFile.
        setenv("QUORVEX_REGISTRY", (dir + "/registry.reg").c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string dir;
};

TEST_F(LayoutStore, FieldLayoutRoundTripsAndDamagedValuesKeepTheDefaults)
{
    SmallGrid s;
    TRegIniFile reg("Software\\Norvane\\Pellmoor\\Grids\\h;u;d;t");
    s.data.FieldByName("City")->SetDisplayWidth(33);
    // Moving City to the front pushes ID to index 1, which the saved value for ID must show. The
    // values start with index and width.
    s.data.FieldByName("City")->SetIndex(0);
    s.grid.SaveColumnLayout(&reg, "TfrmTable");
    EXPECT_EQ(reg.ReadString("TfrmTable", "Table1City", ""), "0,33,1");
    EXPECT_EQ(reg.ReadString("TfrmTable", "Table1ID", ""), "1,11,1");

    // Index, width and visibility are all changed after saving, so that the restore shows which of
    // them it brings back.
    s.data.FieldByName("City")->SetIndex(2);
    s.data.FieldByName("City")->SetDisplayWidth(5);
    s.data.FieldByName("City")->SetVisible(false);
    s.grid.RestoreColumnLayout(&reg, "TfrmTable");
    EXPECT_EQ(s.data.FieldByName("City")->Index(), 0);
    EXPECT_EQ(s.data.FieldByName("City")->DisplayWidth(), 33);
    EXPECT_FALSE(s.data.FieldByName("City")->Visible());  // visibility is never restored here

    // damaged values: no crash, no zero-width column, no move out of range
    s.data.FieldByName("City")->SetVisible(true);
    const int nameWidth = s.data.FieldByName("Name")->DisplayWidth();
    // The damage covers an index that is no number with a width of 0, an index beyond the four
    // fields with a negative width, a negative index with a width too large for 32 bits, and empty
    // parts. City keeps the 33 from the earlier restore.
    reg.WriteString("TfrmTable", "Table1Name", "x,0,1");
    reg.WriteString("TfrmTable", "Table1ID", "99,-5");
    reg.WriteString("TfrmTable", "Table1City", "-3,999999999999,1");
    reg.WriteString("TfrmTable", "Table1Notes", ",,,,");
    s.grid.RestoreColumnLayout(&reg, "TfrmTable");
    EXPECT_EQ(s.data.FieldByName("Name")->DisplayWidth(), nameWidth);
    EXPECT_EQ(s.data.FieldByName("City")->DisplayWidth(), 33);
    for (int c = 1; c < s.grid.ColCount(); ++c)
        EXPECT_GT(s.grid.ColWidths(c), 0) << c;
    EXPECT_EQ(s.data.FieldCount(), 4);
}

TEST_F(LayoutStore, ColumnLayoutOfCustomizedColumns)
{
    SmallGrid s;
    // Once columns are added by hand, the layout is stored per column: the key joins the grid's
    // name and the field's name, and the value holds index and width without a third number.
    for (const char* name : {"ID", "Name", "City"})
        s.grid.Columns().Add()->SetFieldName(name);
    s.grid.Columns()[1]->SetWidth(120);
    TIniFile ini(dir + "/layout.ini");
    s.grid.SaveColumnLayout(&ini, "Layout");
    EXPECT_EQ(ini.ReadString("Layout", "ExDBGrid1.Name", ""), "1,120");

    // The width is changed before the move, while Columns()[1] is still Name.
    s.grid.Columns()[1]->SetWidth(40);
    s.grid.Columns()[2]->SetIndex(0);  // City, ID, Name
    s.grid.RestoreColumnLayout(&ini, "Layout");
    EXPECT_EQ(s.grid.Columns()[0]->FieldName(), "ID");
    EXPECT_EQ(s.grid.Columns()[1]->FieldName(), "Name");
    EXPECT_EQ(s.grid.Columns()[1]->Width(), 120);

    // two columns saved at index 0: only the first of them goes there
    ini.WriteString("Layout", "ExDBGrid1.ID", "2,50");
    ini.WriteString("Layout", "ExDBGrid1.Name", "0,0");
    ini.WriteString("Layout", "ExDBGrid1.City", "0,60");
    // A second object on the same path, so the values come from the file as it was written.
    TIniFile again(dir + "/layout.ini");
    s.grid.RestoreColumnLayout(&again, "Layout");
    // The columns stand as ID, Name, City when the restore begins, so Name takes index 0 first,
    // City follows it with its width of 60, and ID ends last.
    EXPECT_EQ(s.grid.Columns()[0]->FieldName(), "Name");
    EXPECT_EQ(s.grid.Columns()[1]->Width(), 60);
    EXPECT_EQ(s.grid.ColWidths(1), 120);  // a zero width is refused
}

}  // namespace
