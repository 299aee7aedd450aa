// The grid's dialogs: the column chooser (check marks applied, the hide-all warning, cancel and Escape, one
// item per field on every activation), the query-by-form and sort-by-form warnings, the date editor's border.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QToolButton>

#include "grids/dialogs/ex_col_select.h"
#include "grids/dialogs/ex_date_time_picker.h"
#include "grids/ex_rx_db_grid.h"
#include "platform/db/data_source.h"
#include "platform/db/fields.h"
#include "platform/ui/dialogs.h"
#include "tests/platform/db/fake_dataset.h"

namespace {

// History is cleared on entry so that counts start at zero. Unused answers are dropped on exit,
// because a handler that captured a finished test's locals must not run in a later one.
struct ScriptedDialogs {
    ScriptedDialogs() { Dialogs().SetScripted(true); Dialogs().History.clear(); }
    ~ScriptedDialogs() { Dialogs().ClearAnswers(); Dialogs().SetScripted(false); }
};

// Three fields over two rows, bound to a grid. Members are destroyed in reverse order, so the grid
// goes before the source and the source before the dataset.
struct Cities {
    Cities()
    {
        data.columns = {{"ID", ftInteger, 0}, {"Name", ftString, 20}, {"City", ftString, 20}};
        data.seed = {{"1", "Ana", "Split"}, {"2", "Marko", "Zadar"}};
        data.Open();
        source.SetDataSet(&data);
        grid.SetDataSource(&source);
        grid.resize(400, 200);
    }
    // Visibility in field order, read from the dataset's fields rather than the grid, since that
    // is where the chooser's result ends up.
    std::vector<bool> Visible()
    {
        std::vector<bool> v;
        for (TField* f : data.Fields())
            v.push_back(f->Visible());
        return v;
    }
    FakeDataSet data;
    TDataSource source;
    TExRxDBGrid grid;
};

// Numbers under which MenuItem finds the grid's menu actions; they have to keep step with the
// grid's own numbering.
constexpr int kQueryByForm = 25, kSortByForm = 26, kCustomize = 31;

}  // namespace

TEST(ColumnChooser, AppliesTheChecksUnlessAllAreCleared)
{
    const struct {
        std::vector<bool> checks;
        // Ignored when escape is set: the last case has ok true, yet no button is clicked and
        // nothing is hidden.
        bool ok;               // OK, else Cancel
        bool escape;           // Escape in the list instead of a button
        std::vector<bool> visible;
        bool warned;
    } cases[] = {
        {{true, true, false}, true, false, {true, true, false}, false},
        {{false, false, false}, true, false, {true, true, true}, true},
        {{false, true, false}, false, false, {true, true, true}, false},
        {{false, true, false}, true, true, {true, true, true}, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Cities c;
        ScriptedDialogs scripted;
        const auto& k = cases[i];
        int listed = 0;
        Dialogs().AnswerModal([&](QDialog& dialog) {
            auto& form = static_cast<TExColSelectFrm&>(dialog);
            // The list must be rebuilt rather than extended, so listed has to be 3 and not 6.
            form.FormActivate();  // activated again (the user came back from another program)
            listed = form.ColList->count();
            for (int row = 0; row < listed; ++row)
                form.ColList->item(row)->setCheckState(k.checks[std::size_t(row)] ? Qt::Checked : Qt::Unchecked);
            if (k.escape) {
                // sendEvent delivers at once and does not take ownership, so the event can live on
                // the stack.
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(form.ColList, &esc);
            } else {
                (k.ok ? form.OkBtn : form.CancelBtn)->click();
            }
        });
        // The chooser runs inside trigger, so listed and the visible flags are final when it
        // returns.
        c.grid.MenuItem(kCustomize)->trigger();
        EXPECT_EQ(listed, 3);
        EXPECT_EQ(c.Visible(), k.visible);
        bool warned = false;
        // The whole history is searched because the warning's position among the entries does not
        // matter here.
        for (const auto& shown : Dialogs().History)
            warned = warned || shown.Text == "You Cannot Hide All The Columns.";
        EXPECT_EQ(warned, k.warned);
    }
}

TEST(QueryByForm, WarnsOnDatasetsThatAreNoTables)
{
    const struct {
        bool bound;
        int item;
        const char* warning;
    } cases[] = {
        {true, kQueryByForm, "QBF called for a DbGrid with a DataSource that is not a Table"},
        {true, kSortByForm, "QBF called for a DbGrid with a DataSource that is not a Table"},
        {false, kSortByForm, "QBF called for a DbGrid without any Fields"},
    };
    for (const auto& k : cases) {
        Cities c;
        ScriptedDialogs scripted;
        // Without a data source the grid has no fields, which selects the third warning; the
        // dataset's own fields stay visible.
        if (!k.bound)
            c.grid.SetDataSource(nullptr);
        c.grid.MenuItem(k.item)->trigger();
        // Stops the test here if nothing was shown, since the next line reads entry 0.
        ASSERT_EQ(Dialogs().History.size(), 1u);
        EXPECT_EQ(Dialogs().History[0].Text, k.warning);
        EXPECT_EQ(c.Visible(), (std::vector<bool>{true, true, true}));
    }
}

TEST(DateEditor, BorderTakesTheColour)
{
    TExDateTimePicker picker;
    picker.resize(120, 22);
    picker.SetBorderColor(clRed);
    const QImage shot = picker.grab().toImage();
    // At 120 by 22 pixels the last pixel is (119, 21). The point (1, 1) requires the border to be
    // at least two pixels thick at that corner.
    for (QPoint at : {QPoint(0, 0), QPoint(1, 1), QPoint(119, 21), QPoint(60, 0), QPoint(0, 11)})
        EXPECT_EQ(shot.pixelColor(at), QColor(Qt::red)) << at.x() << "," << at.y();
}
