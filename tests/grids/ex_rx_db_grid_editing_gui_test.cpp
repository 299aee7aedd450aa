/*
 * Exercises in-cell editing in TExRxDBGrid: the line editor, Boolean toggling, the memo and date
 * editors, the clipboard, appending and closing a window. Most tests build an EditGrid, choose a
 * column, send keys or clicks straight to the grid, and read the outcome from the dataset's fields
 * and state. Events for an open editor go to its own widget. Memo text lives in MemoDataSet, where
 * an edit stays pending until it is posted or cancelled, so the tests can tell the two apart.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextEdit>

#include <map>
#include <string>

#include "grids/ex_rx_db_grid.h"
#include "platform/ui/application.h"
#include "platform/db/fields.h"
#include "tests/platform/db/fake_dataset.h"

namespace {

// Function key codes are consecutive, so F2 follows F1.
constexpr std::uint16_t VK_F2 = VK_F1 + 1;

// The fake dataset with memo values kept per record: written values wait for the post and vanish on cancel.
class MemoDataSet : public FakeDataSet {
public:
    // Posted memo texts, keyed by the number Serial reads from the record buffer.
    std::map<int, std::string> memos;

    std::unique_ptr<TStream> CreateBlobStream(TField*, TBlobStreamMode Mode) override
    {
        const int key = Serial();
        if (Mode == bmRead) {
            auto s = std::make_unique<TMemoryStream>();
            // Pending text wins over posted text, so a record being edited shows what was written
            // before the post.
            const auto p = pending_.find(key);
            const std::string& v = p != pending_.end() ? p->second : memos[key];
            s->Write(v.data(), static_cast<std::int64_t>(v.size()));
            // Writing left the position at the end; the reader has to start at the beginning.
            s->SetPosition(0);
            return s;
        }
        // Asking for pending_[key] creates an empty entry at once. The writer keeps a reference to
        // it, which other insertions leave valid but a post or cancel does not, so the stream must
        // be destroyed before either.
        return std::make_unique<Writer>(pending_[key]);
    }

protected:
    void InternalPost() override
    {
        // Pending texts replace the posted ones here; after the clear, reads fall back to memos.
        for (auto& [k, v] : pending_)
            memos[k] = v;
        pending_.clear();
        FakeDataSet::InternalPost();
    }
    void InternalCancel() override { pending_.clear(); }

private:
    struct Writer : TMemoryStream {
        explicit Writer(std::string& target) : target_(target) {}
        // The text reaches the map only when the stream is destroyed, not on each write.
        ~Writer() override { target_.assign(reinterpret_cast<const char*>(Memory()), static_cast<std::size_t>(Size())); }
        std::string& target_;
    };
    // The record's key is the int at the start of its buffer. EditGrid reads the same number from
    // the first four bytes of a bookmark, and both must agree for a memo to be found.
    int Serial()
    {
        int s = 0;
        std::memcpy(&s, ActiveBuffer(), 4);
        return s;
    }
    std::map<int, std::string> pending_;
};

// Columns: ID (integer), Name (string), Active (Boolean), Notes (memo), Born (date), At (time).
struct EditGrid {
    explicit EditGrid(int rows = 3)
    {
        data.columns = {{"ID", ftInteger, 0},  {"Name", ftString, 20}, {"Active", ftBoolean, 0},
                        {"Notes", ftMemo, 0},  {"Born", ftDate, 0},    {"At", ftTime, 0}};
        // Active is False, True, False for three rows. The date puts a single digit after
        // "2020-01-0", so rows must not exceed 9.
        for (int i = 0; i < rows; ++i)
            data.seed.push_back({std::to_string(i + 1), "name" + std::to_string(i + 1), i % 2 ? "True" : "False",
                                 "\x01", "2020-01-0" + std::to_string(i + 1), "10:30:00"});
        source.SetDataSet(&data);
        data.Open();
        int serial = 0;
        data.First();
        while (!data.Eof()) {
            // Memos can be filled only after opening, because the keys come from the bookmarks of
            // existing records.
            std::memcpy(&serial, data.GetBookmark().data(), 4);
            data.memos[serial] = "memo " + std::to_string(data.RecNo()) + "\nsecond line";
            data.Next();
        }
        // The loop ended past the last record; the tests expect to begin on record 1.
        data.First();
        grid.resize(700, 300);
        grid.show();
        grid.SetDataSource(&source);
        grid.activateWindow();
        grid.setFocus();
    }
    // Uses the field's index as the column index, which holds only while the columns stand in
    // field order.
    void column(const char* name) { grid.SetSelectedIndex(data.FieldByName(name)->Index()); }
    void key(std::uint16_t k, TShiftState s = 0) { grid.KeyDown(k, s); }
    // A click (press and release) on the current record's cell of column Name.
    void click(const char* name, int row = -1)
    {
        const int col = grid.DataToRawColumn(data.FieldByName(name)->Index());
        // A negative row means the current one. The click goes to the middle of the cell, away
        // from its borders.
        const TRect r = grid.CellRect(col, row < 0 ? grid.Row() : row);
        const int x = (r.Left + r.Right) / 2, y = (r.Top + r.Bottom) / 2;
        grid.MouseDown(mbLeft, 0, x, y);
        grid.MouseUp(mbLeft, 0, x, y);
    }
    std::string text(const char* name) { return data.FieldByName(name)->AsString(); }
    MemoDataSet data;
    TDataSource source;
    TExRxDBGrid grid;
};

TEST(ExGridEditing, ColumnEnterLeavesOwnEditorsOutOfTheLineEditor)
{
    EditGrid g;
    struct Case {
        const char* column;
        bool displayDateTime;
        bool lineEditor;
    } cases[] = {{"ID", true, true},     {"Name", true, true},  {"Active", true, false}, {"Notes", true, false},
                 {"Born", true, false},  {"Born", false, true}, {"At", true, false}};
    for (const Case& c : cases) {
        g.grid.SetDisplayDateTime(c.displayDateTime);
        // Going to ID first makes the next step a real column change, even for the two Born cases
        // in a row; the line editor is decided on entering a column.
        g.column("ID");
        g.column(c.column);
        EXPECT_EQ(g.grid.GridOptions().Contains(goEditing), c.lineEditor) << c.column << " " << c.displayDateTime;
    }
    g.grid.ReadOnly = true;
    g.column("Name");
    EXPECT_FALSE(g.grid.GridOptions().Contains(goEditing));
}

TEST(ExGridEditing, BooleanTogglesByClickAndSpaceOnlyWhenWritable)
{
    EditGrid g;
    g.column("Active");
    ASSERT_FALSE(g.data.FieldByName("Active")->AsBoolean());
    g.click("Active");
    EXPECT_TRUE(g.data.FieldByName("Active")->AsBoolean());
    // The click alone puts the dataset into edit state and posts nothing.
    EXPECT_EQ(g.data.State(), dsEdit);
    g.key(VK_SPACE);
    EXPECT_FALSE(g.data.FieldByName("Active")->AsBoolean());
    g.data.Post();
    g.key(VK_SPACE);
    g.data.Post();
    EXPECT_TRUE(g.data.FieldByName("Active")->AsBoolean());

    g.grid.ReadOnly = true;  // neither click nor key changes it
    g.click("Active");
    g.key(VK_SPACE);
    EXPECT_TRUE(g.data.FieldByName("Active")->AsBoolean());
    EXPECT_EQ(g.data.State(), dsBrowse);
}

TEST(ExGridEditing, MemoEditorPostsAndEscapeCancels)
{
    EditGrid g;
    g.column("Notes");
    g.key(VK_SPACE);
    QTextEdit* memo = g.grid.MemoEditor();
    ASSERT_NE(memo, nullptr);
    ASSERT_TRUE(memo->isVisible());
    EXPECT_EQ(memo->toPlainText().toStdString(), "memo 1\nsecond line");
    // Only the lengths are compared because Qt returns a line break in selectedText as a paragraph
    // separator, not as "\n".
    EXPECT_EQ(memo->textCursor().selectedText().size(), memo->toPlainText().size());  // all selected
    memo->setPlainText("new text");
    QFocusEvent out(QEvent::FocusOut);  // leaving the editor keeps the text in the record being edited
    QApplication::sendEvent(memo, &out);
    EXPECT_FALSE(memo->isVisible());
    ASSERT_EQ(g.data.State(), dsEdit);
    g.data.Post();
    EXPECT_EQ(g.text("Notes"), "new text");

    g.key(VK_F2);  // caret after the last character, nothing selected
    ASSERT_TRUE(memo->isVisible());
    EXPECT_FALSE(memo->textCursor().hasSelection());
    EXPECT_EQ(memo->textCursor().position(), memo->toPlainText().size());
    // Escape must discard this: the record keeps the posted "new text", without " and more".
    memo->insertPlainText(" and more");
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(memo, &esc);
    EXPECT_FALSE(memo->isVisible());
    EXPECT_EQ(g.data.State(), dsBrowse);
    EXPECT_EQ(g.text("Notes"), "new text");
}

TEST(ExGridEditing, DateEditorWritesOnEnterAndEscapeCancels)
{
    EditGrid g;
    g.column("Born");
    g.key(VK_SPACE);
    QDateTimeEdit* date = g.grid.DateEditor();
    ASSERT_NE(date, nullptr);
    ASSERT_TRUE(date->isVisible());
    EXPECT_EQ(date->date(), QDate(2020, 1, 1));
    EXPECT_EQ(date->displayFormat(), "yyyy-MM-dd");
    date->setDate(QDate(2021, 6, 15));  // a change puts the dataset into edit state
    EXPECT_EQ(g.data.State(), dsEdit);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(date, &enter);
    EXPECT_FALSE(date->isVisible());
    // Enter has posted the change as well as closing the editor, with no Post call from the test.
    EXPECT_EQ(g.data.State(), dsBrowse);
    EXPECT_EQ(g.text("Born"), g.data.FieldByName("Born")->AsString());
    // Dates count days from 1899-12-30, so 2021-06-15 is 44362.
    EXPECT_NEAR(g.data.FieldByName("Born")->AsDateTime(), 44362.0, 1e-9);  // 2021-06-15

    g.column("At");  // a time field shows the time
    g.key(VK_SPACE);
    EXPECT_EQ(date->displayFormat(), "HH:mm:ss");
    EXPECT_EQ(date->time(), QTime(10, 30));
    date->setTime(QTime(11, 0));
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(date, &esc);
    EXPECT_FALSE(date->isVisible());
    EXPECT_EQ(g.data.State(), dsBrowse);
    // 10:30 is 10.5 / 24 = 0.4375 of a day, and the 11:00 set before Escape is gone. The tolerance
    // of 1e-6 day is under a tenth of a second.
    EXPECT_NEAR(g.data.FieldByName("At")->AsDateTime(), 10.5 / 24, 1e-6);
}

TEST(ExGridEditing, CopyAndPasteGoThroughTheFieldAndPasteNeedsEditState)
{
    EditGrid g;
    QClipboard* clip = QApplication::clipboard();
    g.column("Notes");  // the memo's full text, not its display text
    g.key('C', ssCtrl);
    EXPECT_EQ(clip->text().toStdString(), "memo 1\nsecond line");

    g.column("Name");
    clip->setText("pasted");
    g.key('V', ssCtrl);  // browsing: only a beep
    EXPECT_EQ(g.text("Name"), "name1");
    EXPECT_EQ(g.data.State(), dsBrowse);
    // Pasting does not start an edit by itself, so the same key that was refused above works only
    // from here on.
    g.data.Edit();
    g.key('V', ssCtrl);
    g.data.Post();
    EXPECT_EQ(g.text("Name"), "pasted");

    char c = 'x';  // the pending key was taken up: a later character is not consumed
    g.grid.KeyPress(c);
    EXPECT_EQ(c, 'x');
    g.grid.ReadOnly = true;  // a read-only grid copies nothing
    clip->setText("kept");
    g.key('C', ssCtrl);
    EXPECT_EQ(clip->text().toStdString(), "kept");
}

TEST(ExGridEditing, EnterAsTabMovesOnAndSpaceOpensTheMemo)
{
    EditGrid g;
    g.grid.EnterAsTab = true;
    g.column("Notes");
    g.key(VK_RETURN);
    // The editor may not have been created yet, so a null pointer counts as closed too.
    EXPECT_TRUE(!g.grid.MemoEditor() || !g.grid.MemoEditor()->isVisible());
    // Enter has moved to another column, so the test returns to the memo before pressing Space.
    g.column("Notes");
    g.key(VK_SPACE);
    ASSERT_NE(g.grid.MemoEditor(), nullptr);
    EXPECT_TRUE(g.grid.MemoEditor()->isVisible());
}

TEST(ExGridEditing, AppendIsRefusedAtTheEndWhenNotAllowed)
{
    EditGrid g;
    g.grid.AllowAutoAppend = false;
    g.data.Last();
    for (int i = 0; i < 3; ++i)
        g.key(VK_DOWN);
    EXPECT_EQ(g.data.RecordCount(), 3);
    EXPECT_EQ(g.data.State(), dsBrowse);
    g.data.First();
    // Two presses reach record 3; the other three are refused and must neither add a record nor
    // change the state.
    for (int i = 0; i < 5; ++i)
        g.key(VK_DOWN);
    EXPECT_EQ(g.data.FieldByName("ID")->AsInteger(), 3);
    EXPECT_EQ(g.data.RecordCount(), 3);
    EXPECT_EQ(g.data.State(), dsBrowse);
    g.grid.AllowAutoAppend = true;
    g.data.Last();
    g.key(VK_DOWN);
    EXPECT_EQ(g.data.State(), dsInsert);
}

TEST(ExGridEditing, SecondClickOnTheSameMemoCellOpensTheEditor)
{
    EditGrid g;
    g.grid.DisplayPopupEditors = false;
    g.column("Notes");
    // Taken before clicking, since a click on another row changes grid.Row().
    const int row = g.grid.Row();
    g.click("Notes", row);
    EXPECT_TRUE(!g.grid.MemoEditor() || !g.grid.MemoEditor()->isVisible());
    g.click("Notes", row + 1);  // another memo cell: nothing, and the counters re-arm
    EXPECT_TRUE(!g.grid.MemoEditor() || !g.grid.MemoEditor()->isVisible());
    // The earlier click on row does not count towards row + 1. These clicks open the editor there,
    // on the memo of record 2.
    g.click("Notes", row + 1);
    g.click("Notes", row + 1);
    ASSERT_NE(g.grid.MemoEditor(), nullptr);
    EXPECT_TRUE(g.grid.MemoEditor()->isVisible());
    EXPECT_EQ(g.grid.MemoEditor()->toPlainText().toStdString(), "memo 2\nsecond line");
}

TEST(ExGridEditing, SearchBoxStaysHiddenOverOurDatasets)
{
    EditGrid g;
    g.grid.SetSearchMode(true);
    // Row 0 is the title row, so this clicks the title of Name.
    const TRect r = g.grid.CellRect(g.grid.DataToRawColumn(1), 0);
    const int x = (r.Left + r.Right) / 2, y = (r.Top + r.Bottom) / 2;
    g.grid.MouseDown(mbLeft, 0, x, y);
    g.grid.MouseUp(mbLeft, 0, x, y);
    ASSERT_NE(g.grid.SearchEdit(), nullptr);
    EXPECT_FALSE(g.grid.SearchEdit()->isVisible());
}

// A window that frees itself when it is closed, as the program's data windows do.
class SelfFreeingWindow : public QWidget {
protected:
    void closeEvent(QCloseEvent* e) override
    {
        e->accept();
        // Deletion waits for the event loop, so the window is still there when closeEvent returns.
        deleteLater();
    }
};

// The user presses Space on a memo or date cell and at once clicks the window's close box: the close waits
// until the editor is open (the opening lets pending messages through), then closes the window.
TEST(ExGridEditing, AWindowCloseQueuedAsAnEditorOpensWaitsUntilTheEditorIsOpen)
{
    TApplication app;
    for (const std::string column : {"Notes", "Born"}) {
        MemoDataSet data;
        data.columns = {{"ID", ftInteger, 0}, {"Notes", ftMemo, 0}, {"Born", ftDate, 0}};
        data.seed = {{"1", "\x01", "2020-01-01"}};
        TDataSource source;
        source.SetDataSet(&data);
        data.Open();
        // QPointer turns null when the window is deleted, which lets the test see whether the
        // window still exists.
        QPointer<QWidget> window = new SelfFreeingWindow;
        // The window owns the grid; source and data are declared earlier and outlive both.
        auto* grid = new TExRxDBGrid(window);
        grid->resize(500, 200);
        window->show();
        grid->SetDataSource(&source);
        grid->setFocus();
        grid->SetSelectedIndex(data.FieldByName(column)->Index());

        // Queued before the key so that it is already pending when opening the editor lets
        // messages through. postEvent takes ownership, hence the heap allocation.
        QCoreApplication::postEvent(window, new QCloseEvent);
        std::uint16_t space = VK_SPACE;
        grid->KeyDown(space, 0);
        // Still alive here, so the close was held back while the editor opened.
        ASSERT_TRUE(window) << column;
        QWidget* editor = column == "Notes" ? static_cast<QWidget*>(grid->MemoEditor()) : grid->DateEditor();
        ASSERT_NE(editor, nullptr) << column;
        EXPECT_TRUE(editor->isVisible()) << column;
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();  // back in the event loop
        EXPECT_FALSE(window) << column;
        // Normally null by now, which makes this a no-op; if the expectation above failed, it
        // frees the window and its grid.
        delete window;
    }
}

}  // namespace
